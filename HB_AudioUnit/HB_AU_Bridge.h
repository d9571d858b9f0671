#pragma once
/* HB_AU_Bridge: what the two Audio Unit classes share. HarbelMD (the music device,
   HarbelAU_MD.h) and HarbelAU (the effect, HarbelAU.h) each own one and hand it their calls:
   the engine's life, the sample-rate fields and the host transport, the parameter bridge
   (published ids 0..P-1 and internal indexes 10000 + i, change notices both ways), the private
   properties through which the editor reaches the unit (100000..100008, 200000 + i,
   300000 + i), the standard properties both answer alike and the class-info state.

   Threads: everything here runs on the host's main thread except readTransport and
   writeSampleRate, which the render calls; the engine's callbacks arrive on the thread that
   made the change. Nothing here takes a lock. */

#include "Engine/Quenta3_AudioMan.h"
#include "Model/HB_ValueToString.h"
#include "Platform/ausdk/AUBase.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A value-text request of the editor (private properties 100003 and 100008), answered in place.
struct HB_ValueTextRequest
{
    int32_t index;  // internal parameter index
    int32_t kind;   // 0 or -1: the value is an integer; other: a float
    uint32_t value; // int32 or float bits
    HB_ValueToString::ValueString text;
    int32_t option; // the engine's format option
    int32_t unit;   // alternative unit (100008 only)
};

// The private property ids.
enum HB_AU_PrivateProperty : AudioUnitPropertyID
{
    kHBProperty_Engine = 100000,
    kHBProperty_ParameterTable = 100001,
    kHBProperty_ModuleList = 100002,
    kHBProperty_ValueText = 100003,
    kHBProperty_ProcessDescription = 100004,
    kHBProperty_StateBlock = 100006,
    kHBProperty_ProcessId = 100007,
    kHBProperty_ConvertedValueText = 100008,
    kHBProperty_ParameterValue = 200000,
    kHBProperty_ParameterRecord = 300000,
};

class HB_AU_Bridge
{
  public:
    enum class Flavour
    {
        MusicDevice,
        Effect,
    };
    using EngineMaker = std::function<std::unique_ptr<Quenta3_AudioMan>(int32_t pluginID)>;
    static std::unique_ptr<Quenta3_AudioMan> makeProductEngine(int32_t pluginID);
    // The clock of the restore window: seconds, monotonic. Tests set their own.
    static std::function<double()> clock;

    static constexpr AudioUnitParameterID kInternalBase = 10000;
    static constexpr double kRestoreWindowSeconds = 1.5;

    HB_AU_Bridge(ausdk::AUBase& unit, Flavour flavour) : mUnit(unit), mFlavour(flavour) {}
    HB_AU_Bridge(const HB_AU_Bridge&) = delete;
    HB_AU_Bridge& operator=(const HB_AU_Bridge&) = delete;

    // Construction steps 3 to 9: the engine with the component's sub-type, its host callback,
    // host name, plug-in API, engage and the published parameters in the SDK's store.
    void createEngine(const EngineMaker& maker, const char* pluginAPI, HB_HostCallback callback, void* user);
    void recordCreationTime() { mCreationTime = clock(); }
    bool withinRestoreWindow() const { return clock() - mCreationTime < kRestoreWindowSeconds; }
    // The destructor's part: the pointer is cleared first, then the bank cache and shutdown.
    void destroyEngine();
    HB_AudioMan* engine() const { return mEngine.get(); }
    Quenta3_AudioMan* productEngine() const { return mEngine.get(); }

    // The sample-rate fields of globalData from output bus 0's format.
    void writeSampleRate();
    // Tempo, meter, position and bar start from the host's callbacks; the cycle when asked.
    void readTransport(uint32_t frames, bool withCycle);
    // A stream format changed to another channel count (non-interleaved or interleaved).
    static AudioStreamBasicDescription withChannels(const AudioStreamBasicDescription& format, uint32_t channels,
                                                    bool nonInterleaved);

    // --- properties: none when the id is not the bridge's ---
    std::optional<OSStatus> getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                            uint32_t& size, bool& writable);
    std::optional<OSStatus> getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        void* data);
    std::optional<OSStatus> setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        const void* data, uint32_t size);

    // --- parameters ---
    OSStatus getParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& count);
    OSStatus getParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info);
    OSStatus getParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id, CFArrayRef* strings);
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, float& value);
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, float value,
                          uint32_t offset);

    // --- MIDI and notes: engine events; nothing once the engine is gone ---
    void queueEvent(int32_t type, int32_t channel, uint32_t offset, float first, float second);
    void startNoteEvent(MusicDeviceGroupID group, uint32_t offset, const MusicDeviceNoteParams& params);
    void stopNoteEvent(MusicDeviceGroupID group, NoteInstanceID note, uint32_t offset);
    void pitchWheel(uint8_t channel, uint8_t lsb, uint8_t msb, uint32_t offset);
    void pressure(uint8_t channel, int32_t key, uint8_t value, uint32_t offset); // key -1: the channel
    void programChange(uint8_t program);
    // kAudioUnitProperty_OfflineRender: the log lines and the engine's render mode.
    void offlineRender(const void* data, uint32_t size);
    // The process description's latency in seconds at output bus 0's rate.
    double latencySeconds() const;

    // --- the engine's host callback: 1 parameter, 2 preset name, 3 latency ---
    void handleHostCallback(int32_t type, int32_t identifier);
    // The present preset {-1, name} through the SDK's property dispatch, then its notice.
    void setPresentPreset(const char* name);

    // --- class info ---
    OSStatus saveState(ausdk::Plist* out);
    // A foreign or malformed dictionary: kAudioUnitErr_InvalidPropertyValue, nothing touched.
    OSStatus checkRestore(const ausdk::Plist& list) const;
    // "HB_STATE" to the engine (with the restore-window flag); false when the engine refused it.
    bool restoreEngineState(const ausdk::PlistData& state);
    void restoreRenderSettings(const ausdk::Plist& list);

  private:
    const HB_parameter* recordFor(AudioUnitParameterID id) const; // below 10000 published, else internal
    std::optional<OSStatus> getPrivateProperty(AudioUnitPropertyID id, void* data);
    OSStatus getClumpName(void* data);
    OSStatus getValueFromString(void* data);
    void parameterChangeNotice(int32_t index);
    bool isMusicDevice() const { return mFlavour == Flavour::MusicDevice; }

    ausdk::AUBase& mUnit;
    Flavour mFlavour;
    std::unique_ptr<Quenta3_AudioMan> mEngine;
    double mCreationTime = 0.0;
    // the editor's state block (100006): copied from the engine at a size query (its buffer
    // changes with the next state call), handed out by the read that follows
    std::vector<char> mStateBlock;
    bool mStateBlockReady = false;
};
