#pragma once
/* BufferedVoiceHandle: the voice manager's view of one voice of a buffered voice circuit.

   The voice manager calls noteOn and noteOff at sample positions inside the 64-sample block;
   the handle turns them into eight lanes of one value per quarter (4 samples, 16 quarters per
   block) that the circuit hands to the voice's modules as per-voice modulation. Events fill the
   lanes up to their own quarter (lastQuarter); finishLanes fills the rest of the block and
   rewinds for the next one. An event never writes a quarter before the last one written, and
   nothing is ever written past quarter 15: an event stamped 64 or later is logged and applied
   at quarter 15.

   The per-note random value and the alternating sign are shared by every handle of the process
   (one sequence over all voices of all circuits). They feed musical values only, so the shared
   state is relaxed atomics: no ordering; the random pair steps by compare-and-swap.

   Threads: noteOn, noteOff and the pressure calls arrive on the audio thread between sub-block
   renders; during a sub-block only the lane that renders the voice calls finishLanes and reads
   the lanes. No lock. */

#include "DSP/HB_FastRandom.h"
#include "Voices/Manager/HB_VoiceManager.h"

#include <atomic>
#include <cstdint>
#include <functional>

class BufferedVoiceHandle : public HB_VoiceManager::AVoiceHandle
{
  public:
    static constexpr int32_t kQuarters = 16;                     // values per lane: one per 4 samples of 64
    static constexpr int32_t kBlockSamples = 64;                 // HB_SIZE_BUFFER
    static constexpr int32_t kMaxSignals = 128;                  // modulation indexes a voice keeps values of
    static constexpr float kKeyFollowPerSemitone = 0.016666668f; // 1/60: five octaves span 1.0

    using Tuning = std::function<float(uint32_t note)>; // note number -> pitch in semitones

    explicit BufferedVoiceHandle(uint32_t voiceIndex);
    ~BufferedVoiceHandle() override;

    // Only note slot 0 changes the handle. time: sample in the 64-sample block. channelAndNote:
    // note in the upper 32 bits, channel in the lower. A note outside 0..127 (a host's -1
    // wildcard among them) is clamped into it, a channel outside 0..15 likewise, a velocity into
    // 0..127. trigger: 1 marks the note's quarter in the trigger lane.
    void noteOn(uint32_t noteSlot, uint32_t time, uint64_t channelAndNote, int32_t velocity,
                uint8_t trigger) override;
    // chokeKind 0 a normal note-off, 1 a choke (release lane stays 0); others are logged and
    // treated as 0.
    void noteOff(uint32_t noteSlot, uint32_t time, int32_t chokeKind) override;
    bool isGateOn() override;
    // latchValues: keeps the values of the sounding note before the voice manager steals or
    // chokes it.
    void captureFadeState() override;

    // Starts a pressure ramp of rampLength quarters at quarter time / 4. A value that is not a
    // finite number is ignored.
    virtual void setPressure(uint32_t time, float value);
    virtual void setPressureImmediate(float value);

    void setTuning(Tuning newTuning);
    // rate: ramp speed per quarter; 0 selects 0.5. rampLength = trunc(1 / (rate * 2.2)), at least 1.
    void setPressureGlide(float rate);
    // The note values and their lanes as a new handle has them (note 60, all values 0): after a
    // start-over the quarters before a voice's next note hold no key or velocity of the sound before.
    void startOver() noexcept;
    // Completes the lanes of this block after its events and rewinds for the next block; lanes
    // at rest (every finished voice's, most blocks) only rewind the ramp's write position.
    void finishLanes()
    {
        if (!lanesRestSteadily()) return finishMovingLanes();
        rampWritten = 0;
    }

    int32_t getNote() const { return note; }
    int32_t getChannel() const { return channel; }
    int32_t getRampLength() const { return rampLength; }
    int32_t getLastQuarter() const { return lastQuarter; }

    // --- lanes of the current block, one value per quarter ---
    float gateLane[kQuarters] = {};
    float triggerLane[kQuarters] = {};
    float keyFollowLane[kQuarters] = {};
    float velocityLane[kQuarters] = {};
    float releaseLane[kQuarters] = {}; // a choke writes -0.0 at its quarter
    float pressureLane[kQuarters] = {};
    float randomLane[kQuarters] = {};
    float alternateLane[kQuarters] = {};

    // Values of the note being stolen or choked, captured by latchValues.
    struct Values
    {
        float keyFollow = 0.f;
        float gate = 0.f;
        float velocity = 0.f;
        float release = 0.f;
        float random = 0.f;
        float alternate = 0.f;
    };
    Values latched;
    Values current; // the values of the note as it stands now
    // Notes started on the voice so far, and whether the last one raised a trigger: the circuit
    // compares them around a note event to tell which voices a gate event goes to.
    uint32_t noteStarts = 0;
    bool lastStartTriggered = false;

    // Kept by the circuit between sub-blocks on the lane that renders the voice: the voice's last
    // value of each modulation index, and globalData::totalTicks of its last render.
    float savedValues[kMaxSignals] = {};
    uint64_t lastRenderTicks = 0;

    // Counts the changes of the lanes and current values: it moves with every event and with every
    // finishLanes that writes, so an unchanged count means unchanged lanes.
    uint32_t getInputChanges() const noexcept { return inputChanges; }
    // True when finishLanes would only rewind the pressure ramp's write position: no event since
    // the last one, the ramp at rest and every lane already holding its values.
    bool lanesRestSteadily() const noexcept
    {
        return lastQuarter < 0 && rampPosition >= rampLength && lanesSteady;
    }

  private:
    // An event changes the lanes or the values they are filled from.
    void laneWritten() noexcept;
    void finishMovingLanes(); // finishLanes for lanes not at rest
    // Fills quarters lastQuarter + 1 .. q - 1 with the current values; lastQuarter = q.
    void advanceTo(int32_t quarter);
    void writeCurrentAt(int32_t quarter);
    // value into lane[from .. kQuarters - 1]
    static void fillQuarters(float* lane, int32_t from, float value) noexcept;
    // Continues the pressure ramp from rampWritten up to (not including) quarter q, then holds.
    void advancePressure(int32_t quarter);
    // The event's quarter, clamped to 15 after logging a time of 64 or more.
    int32_t eventQuarter(uint32_t time);
    static float nextRandom();

    Tuning tuning;
    int32_t lastQuarter = -1; // written last in this block
    int32_t note = 60;
    int32_t channel = 0;
    int32_t rampWritten = 0; // quarters of pressureLane written in this block
    float rampValue = 0.f;
    float rampTarget = 0.f;
    float rampStep = 0.f;     // per quarter
    int32_t rampLength = 0;   // quarters; at least 1 once setPressureGlide ran
    int32_t rampPosition = 0; // == rampLength while the ramp is at rest
    uint32_t inputChanges = 0;
    // every lane holds its current value (pressure: the resting ramp's target) in every quarter,
    // so a block without events and with the ramp at rest rewrites nothing
    bool lanesSteady = false;

    // shared by every handle of the process
    static HB_SharedFastRandom noteRandom;
    static std::atomic<int32_t> alternateSign;
};
