#pragma once
/* Quenta3_AudioMan: the product's engine, the one subclass of HB_AudioMan every format wrapper
   creates (with the plug-in ID 'Q3MD').

   It gives the engine the product's identity from the plug-in definition table
   (Quenta3_PluginDefinitions.h), builds the module tree from the module-set table through the
   factory registry (Quenta3_ModuleSet.h; Quenta3_AudioManModules.cpp does the building), wires
   the modulation sources and the parameters' published face (Quenta3_AudioManWiring.cpp), loads
   the built-in patches (Quenta3_AudioManPatches.cpp, texts in Quenta3_BuiltInPatches.cpp), turns
   per-note parameter events into expressions or per-note modulation
   (Quenta3_AudioManPerNote.cpp), runs the per-block module updates before the framework's
   render, refreshes the bipolar-source bits of globalData and module housekeeping on the 50 ms
   idle timer, hands the "MPE Pitch Bend Range" preference to the MPE module, and converts
   presets of older revisions after a state was set.

   Threads: construction, createModules, connectModules, the built-in patches, idle,
   preferenceChanged and the state conversion run on the main thread; render and the per-note
   events on the audio thread. The module links are set while the modules are built and only
   read afterwards. idle is the one writer of the bipolar-source bits after engage (the parameter
   manager seeds them while engaging, before the first render); it sets and clears single bits
   atomically while the audio thread reads them. */

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_SilenceGate.h"

#include <atomic>
#include <cstdint>
#include <vector>

class HB_GridCircuit;
class HB_MIDI_Feedback;
class HB_ModulationGraph;
class HB_SimpleBufferedVoiceCircuit;
class Quenta3_GridAmp;
class Quenta3_GridMixer;
struct Quenta3_ModuleRow;
struct ParaModList;

class Quenta3_AudioMan : public HB_AudioMan
{
  public:
    static constexpr int32_t kNumBipolarPairs = 16;
    static constexpr int32_t kNumRemoteParams = 6; // "rCA", "rCB", "rCC", "rCD", "rMW", "rPW"
    // State revisions below which a loaded state is converted (the revision that wrote it).
    static constexpr int32_t kRevisionPitchRanges = 19745;
    static constexpr int32_t kRevisionVibratoSwitch = 19968;
    static constexpr int32_t kRevisionPanModes = 20269;

    // One bipolar-source pair: a parameter whose value makes a modulation source bipolar.
    struct BipolarPair
    {
        const char* moduleKey;
        const char* parameter;
        const char* source;
        bool bipolarBelowHalf; // LFO "Polar": bipolar below 0.5; the others exactly at 1.0
        int32_t parameterIndex = -1;
        int32_t sourceIndex = -1;
    };

    explicit Quenta3_AudioMan(int32_t pluginID);
    ~Quenta3_AudioMan() override;

    // "3.0.2": the process-wide version text (64 bytes) the wrappers' factories also read.
    static const char* getVersionText();

    // The framework's handling first, then the state conversion of message 90.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void createModules() override;
    void connectModules() override;
    // After the modules are laid out: the editor categories.
    void modulesReady() override;
    // The framework's round trip, then the start-up patch; resolves the bipolar-source table once
    // and the MIDI module's remote parameters every time.
    void resetState() override;
    // The init patch, behind a meta block naming the author when a text is given.
    void applyInitState(const char* authorText) override;
    // Audio thread: the MIDI module's remote parameters become expression events for the note;
    // any other parameter is modulated for the note by one of the per-note modulators.
    void setParameterValuePerNote(int32_t parameterIndex, bool published, int16_t channel, int16_t key,
                                  int32_t timeStamp, float value, int32_t noteId) override;
    // Audio thread: host modulation of an internal parameter, on the same road as the per-note
    // values; amount in the parameter's units, 0 ends it. The parameter's value stays.
    void setParameterModulation(int32_t index, int32_t reserved, int16_t channel, int16_t key, int32_t timeStamp,
                                int32_t noteId, float amount) override;
    // The modulator of the parameter (or a free one, or the least recently used one) takes the
    // value for (channel, key) at time (ticks of 16 samples); modulators left empty at a new tick
    // are purged first. True when a modulator was newly assigned or a purge emptied one.
    static bool routeParameterModulation(ParaModList& list, int32_t parameterIndex, int16_t channel, int16_t key,
                                         uint64_t time, float value);
    void preferenceChanged(const char* key) override;
    // The object library's audio preferences of the product, shared by its engines.
    HB_RowOwned<HB_IAudioPreferences> obtainPreferences() override;
    void render() override;
    void idle(float milliseconds) override;
    virtual void createModulationRouters(int32_t matrixCount, int32_t xyMatrixCount, int32_t matrixKind);

    // Converts the parameters of a state written by revision `value` (message 90).
    void convertState(int32_t value);
    // Fills the bipolar-source table once (pairs whose parameter or source is missing stay -1).
    void resolveBipolarSources();
    // Reads each resolved pair's parameter and hands the wanted bits to the render (idle).
    void updateBipolarMasks();
    // Sets or clears each resolved source's bit in globalData as the idle last asked: on the
    // audio thread before a block, so no voice copies the words while they change.
    void applyBipolarMasks();

    const BipolarPair* getBipolarPairs() const { return mBipolar; }
    bool isBipolarTableResolved() const { return mBipolarTableResolved; }
    const int32_t* getRemoteParameters() const { return mRemoteParameters; }
    // The rows the module set skipped because their class is not built yet.
    const std::vector<int32_t>& getSkippedRows() const { return mSkippedRows; }
    // The modules marked for module presets, in creation order.
    const std::vector<HB_AudioObject*>& getPresetModules() const { return mPresetModules; }

    HB_SimpleBufferedVoiceCircuit* getVoiceCircuit() const { return mVoice; }
    HB_SilenceGate& getSilenceGate() { return mSilence; }
    HB_GridCircuit* getVoiceGrid() const { return mGrid; }
    HB_GridCircuit* getFXGrid() const { return mFXGrid; }
    Quenta3_GridAmp* getGridAmp() const { return mGridAmp; }
    Quenta3_GridMixer* getGridMixer() const { return mGridMix; }

  private:
    struct RowMember
    {
        const Quenta3_ModuleRow* row;
        int32_t index; // 0-based within the row
    };

    // module set (Quenta3_AudioManModules.cpp)
    void createRow(const Quenta3_ModuleRow& row);
    HB_AudioObject* createMember(const Quenta3_ModuleRow& row, int32_t index);
    void placeMember(const RowMember& m, HB_AudioObject* module);
    void finishMember(const RowMember& m, HB_AudioObject* module);
    void afterRow(const Quenta3_ModuleRow& row);
    void linkModule(const RowMember& m, HB_AudioObject* module);
    void linkPitches(int32_t k);
    void configureVoiceCircuit();
    void configureLayerMemory(HB_AudioObject* module);
    void addToParaModList(class HB_ParaMod* modulator);
    // modulation wiring (Quenta3_AudioManWiring.cpp); a menu mismatch throws the assertion text
    void checkModulationMenu();
    void sizeSourceSelectors();
    void hideModulationOnlyParameters();
    void hideAfterHostModulation();
    void setProductDefaults();
    void hideFromMidiLearn();
    // per-note events (Quenta3_AudioManPerNote.cpp)
    bool queueRemoteExpression(int32_t parameterIndex, int16_t channel, int16_t key, int32_t timeStamp,
                               float value);
    void modulateParameter(int32_t internal, int16_t channel, int16_t key, int32_t timeStamp, float value);
    void resolveRemoteParameters();
    // state conversion
    void setIfPresent(const char* moduleKey, const char* name, float value);
    bool readIfPresent(const char* moduleKey, const char* name, float* value);

    // build thread: module links, set by createModules; the tree owns the modules
    HB_MIDI_Feedback* mMidi = nullptr;
    HB_AudioObject* mTune = nullptr;
    HB_SimpleBufferedVoiceCircuit* mVoice = nullptr;
    HB_ModulationGraph* mModGraph = nullptr;
    HB_GridCircuit* mGrid = nullptr;
    HB_GridCircuit* mFXGrid = nullptr;
    Quenta3_GridAmp* mGridAmp = nullptr;
    Quenta3_GridMixer* mGridMix = nullptr;
    class Quenta3_ModExpressionHelper* mModX = nullptr;
    class Quenta3_Oscillator* mOsc[4] = {};
    class Quenta3_Pitches* mPitch[4] = {};
    class Quenta3_MSEG* mMseg[4] = {};
    HB_AudioObject* mModal[2] = {};
    class HB_ChannelMixer4in1Impl* m4in1[3] = {};
    class HB_ChannelMixer4in4Impl* m4in4[3] = {};
    class Quenta3_HB_UtilityImpl* mUtil[8] = {};
    std::vector<HB_AudioObject*> mPresetModules;
    std::vector<int32_t> mSkippedRows;
    // main thread: resolved once, read by idle and render
    BipolarPair mBipolar[kNumBipolarPairs];
    bool mBipolarTableResolved = false;
    std::atomic<uint32_t> mBipolarWanted{0}; // bit i: pair i bipolar; the idle writes, the render applies
    std::atomic<bool> mBipolarPending{false};
    int32_t mRemoteParameters[kNumRemoteParams] = {-1, -1, -1, -1, -1, -1};
    // render thread: lets the main loop sleep once every sound has died
    HB_SilenceGate mSilence;
};
