#pragma once
/* globalData: the per-block render state of one engine.

   The engine owns exactly one; HB_AudioMan::engage places it at the start of one tracked block
   and carves the variable areas its pointers lead to right after the fixed part. Every circuit
   and module process function receives a pointer to it, and the voice circuit keeps private
   copies (memcpy), so the record is plain data: standard layout, trivially copyable, no lock.

   Threads: the wrappers write the sample-rate group and the transport group on the render
   thread before each render call; modules read them on the audio thread and the voice workers
   during the render. The musical clock (setCurrentQuarter, beginBlock, advance, endBlock) runs
   on the audio thread only.

   Units: positions in quarter notes, tempo in quarter notes per minute, ticks of 16 samples,
   a sub-block of at most 64 samples (4 ticks), modulation values one per 4 samples (16 per
   sub-block). */

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class HB_AudioObject;
class HB_MidiEventChain;
class HB_GateEventChain;
struct HB_ModSourceName;

// One modulation-signal record: a value per 4 samples of the 64-sample sub-block.
using HB_ModSignalRecord = float[16];

class globalData
{
  public:
    // Sample-rate group: written together by the wrappers' sample-rate setters.
    float sampleRate = 0.f;   // Hz
    float samplePeriod = 0.f; // 1 / sampleRate
    float rateRefValue = 0.f; // kept by modules; the setters leave it alone
    float rateRefRatio = 0.f; // rateRefValue / sampleRate, recomputed by every setter
    double sampleRateD = 0.0;
    double samplePeriodD = 0.0; // seconds per sample
    int32_t sampleRateInt = 0;  // truncated

    // Transport group: written by the wrappers before each render, advanced by the clock.
    double tempo = 120.0;             // quarter notes per minute; 120 after engage
    double songPosition = 0.0;        // quarters at the start of the current sub-block
    double lastPosition = 0.0;        // host position last taken over
    double hostQuarter = 0.0;         // the host's position this block
    double previousHostQuarter = 0.0; // and the block before
    double blockEndPosition = 0.0;    // position after the current sub-block
    double blockQuarters = 0.0;       // advance of the sub-block: quarters, or swing cycles with swing
    int32_t swingNoteLength = 0;      // 0..23, row of the swing note-length table ("SBase")
    float swingAmount = 0.f;          // 0..100; above 0 enables swing ("Swing")
    double effectiveTempo = 0.0;      // tempo of swung time in this sub-block, at least 1
    double beatCounter = 0.0;         // swing cycles reached (quarters without swing); 0 after re-anchor
    float beatGate = 0.f;             // 1 while the shaped phase is past 0.5, else 0; 1 without swing
    int32_t swingAnchored = 0;        // non-zero: swing cycles count from swingAnchor ("STrig")
    double swingAnchor = 0.0;         // quarters
    double beatPhase = 0.0;           // 0..1 within the swing cycle at the end of the sub-block
    double shapedPhase = 0.0;         // beatPhase after swing shaping
    float quartersPerBar = 4.f;       // numerator * 4 / denominator; 4 after engage
    double barStart = 0.0;            // quarters at which the current bar began
    double previousBarStart = 0.0;    // barStart before its latest change
    int32_t playing = 0;              // 1 while the host transport plays
    uint8_t transportStarted = 0;     // from a transport start to the end of the next sub-block
    double loopStart = 0.0;           // host loop range in quarters
    double loopEnd = 0.0;
    int32_t loopActive = 0;

    // Block group.
    uint64_t totalTicks = 0;    // ticks rendered since the last reset: the render's time base
    int32_t remainingTicks = 0; // ticks of the current host block not yet rendered, never < 0
    uint8_t blockOpen = 0;      // 1 from beginBlock to the end of the first sub-block
    int32_t subBlockTicks = 0;  // ticks of the current sub-block
    uint32_t version = 0;       // the revision the modules see
    float* paramArea = nullptr; // the parameter manager's value area

    // Channel group: buffers of this host block, null where a channel is absent.
    float* outputs[16] = {};
    float* inputs[16] = {};
    float* sideChains[16] = {};
    uint64_t numInputs = 0; // non-null entries, counted by the render
    uint64_t numOutputs = 0;
    uint64_t numSideChains = 0;
    float* busScratch = nullptr;       // 64 floats per buffer, numChannels + channelsPerBusMax buffers
    float* busBuffers = nullptr;       // 256 floats per bus channel
    float* channelPositions = nullptr; // stereo position per output channel (routed render)

    // Modulation and module group.
    HB_ModSignalRecord* modSignals = nullptr; // modSignalCount records; record 0 reserved
    float modValues[128] = {};                // value of each signal at the sub-block's last quarter
    HB_AudioObject** moduleTable = nullptr;   // moduleCount entries, indexed by module ID
    HB_MidiEventChain* midiSink = nullptr;    // first receivers of the engine's event chains
    HB_GateEventChain* gateSink = nullptr;
    int32_t modSignalCount = 0; // starts at 1
    int32_t numChannels = 0;
    int32_t moduleCount = 0;
    int32_t modSourceCount = 0; // starts at 1: source 0 means none
    int32_t* sourceTableA = nullptr;
    int32_t* sourceTableB = nullptr;
    int32_t* gateFlags = nullptr;               // per signal: 1 while a gate-like signal is open
    HB_ModSourceName* modSourceTable = nullptr; // 32-byte records: name and flags
    uint32_t activeSignals[2] = {};             // signals 1..23 -> bits 0..22, 24..46 -> bits 0..22
    uint32_t voiceSources[2] = {};              // sources 0..22 -> bits 0..22, 23..45 -> bits 0..22
    int32_t flaggedSourceCount = 0;
    int32_t* flaggedSources = nullptr;
    int32_t flaggedParamCount = 0;
    float* flaggedParams[8] = {}; // value pointers; at most 8

    // Engine group.
    int32_t numSamples = 0;     // current host block, written by the wrapper before each render
    int32_t instructionSet = 5; // 0 scalar, 5 SSE, 6 AVX, 7 AVX2, 8 AVX-512F, 9 AVX-512 DQ/BW/VL
    int32_t cpuFlags = 0;       // 7 with SSE3, else 3
    int32_t lastVoice = 0;      // the voice whose values global modules and displays see
    uint8_t restarting = 0;     // in a voice's private copy: a stolen voice renders its new note
    int32_t midiSmoothing = 0;  // 0 "OFF", 1 "LIGHT", 2 "SMOOTH"
    int32_t voiceSlots = 0;
    int32_t groupedCount = 0;
    void* slotRecords = nullptr; // voiceSlots records of 64 bytes
    int32_t* groupTable = nullptr;
    int32_t* ownGroupCounts = nullptr;
    int32_t* ownGroupLists = nullptr; // voiceSlots entries per group
    int32_t* matchGroupCounts = nullptr;
    int32_t* matchGroupLists = nullptr;

    // IO-routing group.
    int32_t speakerLayout = 0; // 0..8
    int32_t passCenter = 0;
    int32_t passLFE = 0;
    int32_t pairedInputs = 0;
    int32_t multiInput = 0;
    int32_t monoOutput = 0;
    int32_t monoInput = 0;
    int32_t channelState[16] = {}; // speaker state 0..8 per channel

    // Tail.
    uint8_t arrangementAdapted = 0; // the host's bus arrangement was adapted (VST3)
    uint8_t surroundAdapted = 0;    // one-shot: a quadro arrangement became 5.0 or 5.1
    uint8_t surroundAdapted2 = 0;   // one-shot: the second adaptation flag
    uint8_t barCrossed = 0;         // a bar starts (or the host jumped back) inside the current sub-block
    double lastBarMark = 0.0;       // position of the bar start last announced
    uint64_t lastBarTick = 0;       // totalTicks at that announcement

    // Voice rows group: written in a voice's private copy only (the engine's stay 0).
    // The rows (bit r: row r, below 63) the voice's modulation graph left unwritten in the render
    // so far, their producers idle; kNoGraphRows until a graph call notes its rows.
    uint64_t idleRows = 0;
    // The rows (bit r, below 63) nothing wrote since the voice's last render, whose modValues hold
    // their value at this sub-block's control index already: a graph may leave those values.
    uint64_t standingRows = 0;
    // The channel buffers (bit c: channel c, below 63) known to hold +0 over the whole sub-block:
    // the voice's refresh sets them, and whatever writes a channel after it clears the channel's
    // bit first, so a reader may take a set bit's buffer for +0 without reading it.
    uint64_t plusZeroChannels = 0;
    static constexpr uint64_t kNoGraphRows = uint64_t{1} << 63;

    // Musical clock, once per host block in this order: setCurrentQuarter (by the wrapper),
    // beginBlock, then per sub-block advance, the modules, endBlock. Audio thread; noexcept.
    // Host values are untrusted: a position or bar start that is not finite or lies beyond
    // kMaxPosition keeps the last one taken over; a tempo that is not a finite positive number
    // becomes kDefaultTempo and one above kMaxTempo is cut to it; a bar length that is not a
    // finite positive number becomes 4.
    // The sample-rate group from the host's rate (the wrappers' set-up; main thread).
    void setSampleRate(double rate) noexcept;
    void setCurrentQuarter(bool isPlaying, double inQuarter, double inBarStart) noexcept;
    void beginBlock(uint32_t samples) noexcept;
    void advance(uint32_t samples) noexcept;
    void endBlock() noexcept;
    // Samples from here to the end of the 64-sample main-loop block the stream is in. Sub-blocks
    // end on that grid whatever the host's block lengths, so the control-rate steps fall on the
    // same samples at every host block size.
    int32_t samplesToGridEnd() const noexcept { return 64 - static_cast<int32_t>(totalTicks % 4) * 16; }
    // The re-anchor message: while swingAnchored, the swing grid restarts at songPosition.
    void reanchorSwing() noexcept;

    // Bipolar-source words (voiceSources): source s is bit s of the first word for s <= 22, bit
    // s - 23 of the second above. The product's idle timer sets and clears single bits while the
    // audio thread and the voice workers read them, so both sides go through atomic_ref; sources
    // outside 0 .. 54 are never bipolar and are not written.
    bool isBipolarSource(int32_t source) const noexcept;
    void setBipolarSource(int32_t source, bool bipolar) noexcept;

    // Word k (0 or 1) of activeSignals; the parameter manager stores them on the main thread while
    // the render's threads read them, so every read of the engine's record goes through here.
    uint32_t activeSignal(int32_t k) const noexcept
    {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(activeSignals[k & 1]))
            .load(std::memory_order_relaxed);
    }

    // A whole copy of engine, as a voice takes it, but for modValues [0, below) and [first, after),
    // which keep their values (0 <= below <= first <= after <= 128); the words the main thread
    // stores while the render runs (activeSignals) are read atomically.
    void copyFromKeepingValues(const globalData& engine, int32_t below, int32_t first,
                               int32_t after) noexcept;

    static constexpr double kDefaultTempo = 120.0;
    static constexpr double kMaxTempo = 1000.0;
    static constexpr float kDefaultQuartersPerBar = 4.f;
    static constexpr double kMaxPosition = 1e9; // quarters; far beyond any song, within precision

  private:
    void sanitizeTransport() noexcept;
    void detectBar(double position, double quarters) noexcept;
    void applySwing(double position, double quarters, uint32_t samples) noexcept;
};

static_assert(std::is_standard_layout_v<globalData>);
static_assert(std::is_trivially_copyable_v<globalData>);
