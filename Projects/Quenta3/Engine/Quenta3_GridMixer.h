#pragma once
/* Quenta3_GridMixer, the module "GridMix: Grid Mixer": gathers every voice's four stereo grid
   lanes (after the grid amplifier) into the main loop's four stereo buses Main, Bus 1, Bus 2 and
   Bus 3 (eight lanes from its output lane). Each lane goes whole to the bus its "L%Out" names;
   the part of a voice that goes to Main is also sent to Bus 1..3 at "Send1".."Send3" percent.

   The sends are taken per voice slot: a voice captures the module's values when its gate opens
   (or at a trigger while still armed) and keeps them for the note, the modulation entries that
   target the mixer are applied per voice to that copy (the circuit applies none: isActive is
   false), and each send is ramped per slot over one call.

   Threads: runs on the audio thread in the main loop after the voice circuit has finished every
   voice of the sub-block, so it reads the voices' records without a lock. The voice circuit
   hands it the voice source on the set-up thread. Its one log line goes, from the audio thread,
   through the log ring. */

#include "Engine/Quenta3_GainRamp.h"
#include "Model/HB_AudioObject.h"
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"

#include <atomic>
#include <cstdint>

class Quenta3_GridMixer : public HB_AudioObject, public HB_ABufferedVoiceMixer
{
  public:
    enum Param : int32_t // persisted in presets: never renumber
    {
        kParamL1Out,
        kParamL2Out,
        kParamL3Out,
        kParamL4Out,
        kParamSend1,
        kParamSend2,
        kParamSend3,
        kNumParams
    };
    static_assert(kNumParams == 7);
    static constexpr int32_t kNumLanes = 8;      // Main L/R, Bus 1..3 L/R
    static constexpr int32_t kNumVoiceLanes = 4; // stereo lanes of a voice
    static constexpr int32_t kNumSends = 3;
    static constexpr int32_t kMaxSlots = 32;     // voices mixed; more are ignored
    static constexpr int32_t kMaxRestores = 101; // the walk back stops here (a looped chain)

    // The parameter block: four lane outputs (int32), three sends (float, percent).
    struct Params
    {
        int32_t laneOut[kNumVoiceLanes];
        float send[kNumSends];
    };
    static_assert(sizeof(Params) == 28);

    struct Slot
    {
        Quenta3_GainRamp sends[kNumSends];
        Params working;  // this call's set, after modulation
        Params captured; // taken at the voice's last capture
        uint8_t armed;
        uint8_t gateWasOpen;
        // the last call found the voice silent, its gate closed and its sends at rest, without
        // slots of the mixer's own: while that stays so, a call only adds the +0 a silent voice adds
        uint8_t silentAtRest;
        // the last call found the sends at rest (1; 2: at rest at 0) with no chain applied: while no
        // capture, change of sends or chain comes, neither the ramps nor the working sends move
        // (0: not known)
        uint8_t sendsRest;
    };

    struct State
    {
        Slot slots[kMaxSlots];
        float lastSends[kNumSends];
        uint8_t sendsChanged;
        uint8_t noRamp;
        uint64_t lastBlockTicks; // totalTicks of the sub-block last written
        int32_t lastBlockStart;  // its start tick; -1 after init
        int32_t gateSource;      // engine source index; -1 unresolved
        int32_t triggerSource;
        int32_t resetFrom; // the slots from here on hold what init gave them
        // the slots the last call passed over whose trigger rows rest throughout, and the voice
        // circuit's sub-block it ran in (0: not known)
        uint32_t restWhole;
        uint64_t restSubBlock;
    };

    Quenta3_GridMixer(HB_AudioMan* owner, const char* name);

    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(State)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    // The sample-rate step: the next call jumps to the send targets.
    void activate() override;
    // The circuit applies no modulation to the mixer's block; the mixer applies it per voice.
    bool isActive() override { return false; }
    void setVoiceStateProvider(HB_BufferedVoiceCircuitStateProvider* provider) override;
    // Every voice's stereo lanes, from channel 0 on.
    uint64_t getVoiceChannelsRead() const override { return spreadChannels(1, 2 * kNumVoiceLanes); }

    static void mixVoices(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

    HB_BufferedVoiceCircuitStateProvider* getVoiceSource() const { return mVoices.load(); }

    // Tests: on, every mixer also reads the lanes the voice circuit tells it hold +0 only and counts
    // those that do not (misses) beside all it was told of (lanes); off, the default, it reads none.
    struct KnownPlusZeroCheck
    {
        uint64_t lanes;
        uint64_t misses;
    };
    static void checkKnownPlusZero(bool on) noexcept;
    static KnownPlusZeroCheck getKnownPlusZeroCheck() noexcept;

    // Tests: off, a voice whose one sounding lane goes to Main with its sends at 0 takes the general
    // road of the buses' sums; on, the default, the short one.
    static void takeOneLaneRoad(bool on) noexcept;

  private:
    State* state();
    void mix(int32_t start, int32_t count, State& s, const Params& module, globalData& g,
             int32_t out) noexcept;
    void resolveSources(State& s) noexcept;
    ModulationEntry* chainStart() noexcept;
    // Applies the chain to the slot's working set; the last entry applied, or none.
    ModulationEntry* applyChain(ModulationEntry* chain, int32_t voice, int32_t controlIndex, globalData* u,
                                Params& working) noexcept;
    void restoreChain(ModulationEntry* last) noexcept;

    std::atomic<HB_BufferedVoiceCircuitStateProvider*> mVoices{nullptr}; // set-up thread writes
    std::atomic<bool> mLoopBroken{false}; // a looped chain was reported; a clean one clears it
};
