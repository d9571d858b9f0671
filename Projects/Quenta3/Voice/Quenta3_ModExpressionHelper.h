#pragma once
/* The product's expression module "ModX: ModX": ModExpressionHelper plus the product's event
   scaling, the routing of the MPE timbre to one of the four controls, a per-voice smoothing of
   that timbre, and soft limits that keep "CtrlA".."CtrlD" near their ranges.

   The timbre smoothing is a trapezoidal one-pole low-pass run once per modulation value on the
   per-note part of the target control only (the buffer after the framework's process minus the
   channel-wide values copied before it); a rising edge of the voice's "Gate" restarts it at the
   new note's offset. The cutoff follows globalData's MIDI-controller smoothing mode.

   Threads: as ModExpressionHelper. process writes only its own voice's smoothing state, gate
   flag and kept call; the shared coefficients are recomputed by whichever voice first sees a new sample rate
   or mode, all voices writing the same values, so they are stored through atomics. The timbre
   polarity preference and the core settings are read once per sub-block, by the first voice that
   runs in it. What a voice writes in every call lies on lines of its own, apart from other voices'
   and from what every voice reads, so that lanes rendering other voices never share them. */

#include "Patch/HB_ParaMan.h"
#include "Voices/Midi/ModExpressionHelper.h"

#include <atomic>
#include <cstdint>

class Quenta3_ModExpressionHelper : public ModExpressionHelper
{
  public:
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    static constexpr int32_t kNumControls = 4;

    Quenta3_ModExpressionHelper(HB_AudioMan* owner, const char* name);
    ~Quenta3_ModExpressionHelper() override = default;

    // The product's 17 expressions, in their fixed order; once, before engage.
    void registerProductExpressions();

    void init() override;
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override;
    // process without the virtual call: every voice's call of every sub-block takes it
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void activate() override;
    bool handleExpressionEvent(const HB_MidiEvent& event) override;
    bool handleGateChange(const Gate& gate, globalData* g) override;

    // Cutoff constant F of the smoothing (g = tan(F / sample rate)) for a smoothing mode.
    static float cutoffConstant(int32_t mode) noexcept;
    float getCoefficient(int32_t voice) const { return mSmoothing[voice].g.load(std::memory_order_relaxed); }
    float getSmoothingState(int32_t voice) const { return mSmoothing[voice].state; }
    int32_t getGateSource() const { return mGateSource; }
    // The calls left out as kept (KeptCall) since construction; tests and benchmarks read it while
    // no voice renders.
    uint64_t getKeptCallsLeftOut() const noexcept;

  private:
    struct alignas(64) Smoothing
    {
        float state = 0.f;                // the one-pole's state; its own voice only
        std::atomic<float> g{1.f};        // tan(F / sample rate)
        std::atomic<float> inverse{0.5f}; // 1 / (1 + g)
        // whether a state of +0 rests at +0 under g and inverse (stateRestsAtZero): asked by every
        // kept call, worked out where they are stored
        std::atomic<bool> restsAtZero{true};
        uint8_t previousGate = 0; // written by its process and the gate handler
    };
    // A core module setting, found at init: its index (-1 where missing) and where the parameter
    // manager keeps its value (empty where only the engine's call reads it).
    struct CoreSetting
    {
        int32_t index = -1;
        HB_ParamPlace place;
    };
    struct CoreParams
    {
        CoreSetting bipolar[kNumControls]; // "bCA".."bCD"
        CoreSetting timbreTarget;          // "MPE_Tgt"
    };

    bool hasCore() const; // an owner and every core setting found: init keeps it in mHasCore
    CoreSetting findCore(const char* name) const;
    int32_t readCore(const CoreSetting& setting) const; // rounded; 0 where missing
    int32_t readPreference(const char* key, int32_t absent) const;
    // The first expression's source of "CtrlA".."CtrlD"; 0 when none.
    int32_t findControlSource(int32_t control) const;
    // settings: blockSettings' bits.
    static int32_t findTimbreTarget(const int32_t* sources, uint32_t settings);
    bool storeControl(int32_t type, int32_t control, const HB_MidiEvent& event);
    void updateCoefficients(const globalData& g) noexcept;
    void storeCoefficients(const globalData& g) noexcept; // for the sample rate and mode of g
    // The sub-block's "bCA".."bCD" (bits 0-3), timbre polarity and "MPE_Tgt" (1-4, 0 when out of
    // range) in one word: inline where the sub-block's stamp holds them, else read afresh.
    uint32_t blockSettings(const globalData& g) noexcept;
    uint32_t readBlockSettings(uint64_t stamp) noexcept;
    // "MPE Timbre Polarity" other than unipolar, looked up by name only after the engine's
    // preferences changed (or each time where it keeps no count).
    bool isTimbreBipolar() noexcept;
    // Notes the call's last gate for the next; rising (or null) gets each value's rising edge.
    void findGateEdges(int32_t voice, const globalData& g, int32_t first, int32_t n, bool* rising) noexcept;
    // findGateEdges without the edges: the call's last gate only.
    void noteLastGate(int32_t voice, const globalData& g, int32_t first, int32_t n) noexcept;

    // A call that left every control row as it found it: the framework's part gave nothing, the
    // smoothing rested (or there was no target) and every value lay within its limits. A call of
    // the voice with the same settings, span, sources and rows, whose smoothing rests too, leaves
    // them again and only notes its gate. Its own voice's process alone reads and writes it.
    struct alignas(64) KeptCall
    {
        // what the usual call, a whole sub-block of four rows compared on the VEX road, reads: on
        // the first line, and the levels on the next. The sources stand while the row count does,
        // and with them the target and, while the signal rows stay, their places.
        bool valid = false;
        bool whole = false;
        bool levelRows = false; // a whole call's every row k holds levels[k] in each of its values
        uint32_t settings = 0;
        int32_t signalCount = 0;
        int32_t target = -1;                  // findTimbreTarget of the sources and settings
        const float (*signals)[16] = nullptr; // globalData::modSignals of the kept call
        const float* rowsAt[kNumControls] = {};
        uint64_t leftOut = 0;
        float levels[kNumControls] = {};
        int32_t first = 0, n = 0;
        int32_t sources[kNumControls] = {};
        // compared unless every row is one level
        alignas(16) float rows[kNumControls][16] = {};
    };
    static void processVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // process on the VEX road: the usual call with nothing moving left out (leaveOutWholeKept), apart
    // from the rest of process so that its short road sets up no more than it reads, else processMoving.
    void processVex(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // keepsWholeCall, then leaveOutKept: true having left the call out.
    bool leaveOutWholeKept(const int32_t* start, const int32_t* count, const circuitModule* record,
                           const globalData* g) noexcept;
    // process where no kept whole call was left out.
    void processMoving(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    static bool keepsCall(const KeptCall& kept, uint32_t settings, const int32_t* sources, int32_t first,
                          int32_t n, const globalData& g) noexcept;
    // keepsCall for the usual call, a whole sub-block kept whole, read from what the kept call holds.
    static bool keepsWholeCall(const KeptCall& kept, uint32_t settings, int32_t start, int32_t count,
                               const globalData& g) noexcept;
    static void keepCall(KeptCall& kept, uint32_t settings, const int32_t* sources, int32_t target,
                         int32_t first, int32_t n, const globalData& g) noexcept;
    // The rest of a call that keepsCall found kept: true having left it out (only the gate noted),
    // false where the smoothing does not rest at the target.
    bool leaveOutKept(KeptCall& kept, int32_t voice, int32_t target, int32_t first, int32_t n,
                      const globalData& g) noexcept;

    Smoothing mSmoothing[kMaxVoices];
    KeptCall mKept[kMaxVoices];
    std::atomic<int32_t> mSmoothingMode{-1};    // mode of the current coefficients
    std::atomic<double> mSampleRate{0.0};       // rate of the current coefficients
    int32_t mGateSource = -1;                   // "Gate", -1 when absent
    CoreParams mCore;                           // build thread: set in init
    bool mHasCore = false;                      // hasCore, set in init
    int32_t mControlSources[kNumControls] = {}; // findControlSource, set in init
    static constexpr uint32_t kTimbreBipolarBit = 1u << kNumControls;
    static constexpr int32_t kWantedTargetShift = kNumControls + 1;
    static constexpr int32_t kSettingBits = 16;
    // (tick count + 1 of the sub-block that read them) << kSettingBits | blockSettings' bits; on a
    // line of its own, which the lanes write once a sub-block and read for every voice
    struct alignas(64) SettingsStamp
    {
        std::atomic<uint64_t> word{0};
    };
    SettingsStamp mBlockSettings;
    // any lane: (preference change count << 1) | isTimbreBipolar of that count; 0 before a read
    std::atomic<uint64_t> mTimbrePolarity{0};
};
