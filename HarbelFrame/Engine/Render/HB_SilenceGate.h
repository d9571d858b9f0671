#pragma once
/* HB_SilenceGate: lets the main loop sleep through silence.

   When the main loop's output has been exactly zero for kQuietSeconds of audio in a row and
   nothing stirred the engine meanwhile (no event, no parameter written, no voice holding or
   sounding, no preset fade, no transport running), the main loop's sub-blocks clear their output
   slots and run only the modules that move in silence (HB_AudioObject::movesInSilence: a reverb's
   modulation, an oscillator of an effect, a used random source) and every module after the first
   of them, instead of the whole module tree. What holds still would come out of a silent render
   as it went in. Exact zero is what the render's sanitizer and the modules' own denormal flush
   leave once every tail has died; the span is longer than any delay line or reverb ring of the
   effects, so a tail still travelling through a delay has come out before the gate closes.

   Sound on the inputs wakes the loop in the same sub-block, and so does an event delivered or a
   value written before it; whatever stirs the engine starts the quiet span again, so parameter
   changes in silence are rendered. The modules resume from the state they slept in: a note after
   the silence gives the bits of an engine that never slept; after a value changed in silence, the
   voice the engine shows (kept without a render meanwhile) may differ far below hearing.

   While it sleeps and every module that moves can step through silence in one call
   (HB_AudioObject::canStepSilence: the plate reverb at rest; the voice circuit while no voice
   sounds, by its own render of the voice the engine shows), a host block of whole grid blocks
   with nothing to deliver is not rendered at all (skipsBlock, from the product engine's render):
   its outputs are cleared and the time line moves on sub-block by sub-block as the render moves
   it, the countdown to the next collection of the active modules with it. The movers' steps
   through its grid blocks are owed: the gate keeps the time line each owed block began from and
   later steps them all together as the render would (the voice circuit one grid block at a time
   inside the time line's step, the other movers through all of a block's grid blocks inside its
   last), so the state is the same bits. Of the voice circuit's steps only the catch-up's last is
   its whole render, which publishes what an editor reads; the ones before run the shown voice's
   modulators alone, its resting modules that read nothing that moves left out on their rest
   (HB_SimpleBufferedVoiceCircuit::stepShownStill), unless a value was written or the routing
   changed since the last whole step. A step woken after the host's thread slept finds the
   voice's module tree out of the caches; a few blocks of steps in a row pay that once. The owed
   steps are taken before a block of the same size would owe more than a kStepsPerSecond-th of a
   second of audio while an editor is shown (what it reads of the shown voice lags by no more), a
   kHiddenStepsPerSecond-th while none is (nothing else reads what the steps publish; the bound
   keeps the steps a waking block takes short), before a collection of the modules, and before
   anything else the engine does with a block: a block not taken first takes them, so the next
   note starts in its sample from the bits of an engine that never slept.
   A value written from another thread wakes the gate, so the next block takes the steps owed
   before it renders; the plate at rest steps under the values it last applied, so its owed steps
   keep their bits whatever was written meanwhile, while steps of the voice the engine shows read
   the new value. Other blocks render around the sleeping loop as always. The meters and the scope
   have fallen to silence before it sleeps.

   Threads: every call runs on the render thread but setEditorShown, which any thread may make. */

#include <atomic>
#include <cstddef>
#include <cstdint>

class HB_AudioMan;
class HB_AbstractBufferedVoiceCircuit;
class HB_SimpleBufferedVoiceCircuit;
struct circuitModule;
class globalData;

class HB_SilenceGate
{
  public:
    static constexpr double kQuietSeconds = 30.0;
    static constexpr int32_t kStepsPerSecond = 60;       // the owed steps are taken at least this often
    static constexpr int32_t kHiddenStepsPerSecond = 15; // ... while no editor is shown
    static constexpr int32_t kMaxOwedBlocks = 64;        // host blocks: 1/15 s of 64 samples fits
    static constexpr size_t kTimeLineBytes = 256;        // the globalData fields a block's time line moves

    // The engine whose events, values and fade wake the gate, and the voices whose notes do; none
    // of either: the gate never sleeps. Render thread, before the engine's render.
    void attach(HB_AudioMan* engine, HB_AbstractBufferedVoiceCircuit* voices) noexcept;
    // Once per host block before the engine's render: events waiting for the block or values
    // written since the last block start the quiet span again.
    void beginBlock() noexcept;
    // The main loop's sub-block [first, first + ticks) of 16 samples: true when the gate sleeps
    // through it, with the output slots cleared; false when the modules are to run.
    bool sleepsThrough(int32_t first, int32_t ticks, const circuitModule& loop, globalData& g) noexcept;
    // After the modules ran that sub-block: counts it as quiet when every output sample is 0.
    void listen(int32_t first, int32_t ticks, const circuitModule& loop, const globalData& g) noexcept;
    // The engine's whole block of n host samples while the loop sleeps: true when it was taken
    // here, the host's outputs cleared and the time line moved on as a silent render moves it;
    // false when the engine is to render it (something stirred, sound on the inputs, the output
    // gain still moving, a mover that cannot step, or a block that does not fill whole grid blocks).
    bool skipsBlock(HB_AudioMan& engine, int32_t n) noexcept;

    // On (the default): the gate sleeps as above; off: every block renders in full (tests compare
    // both). Render thread, or before the first render.
    void setEnabled(bool on) noexcept;
    // The fields of globalData that the time line moves per block (the sub-blocks' steps and the
    // host's transport), from one record into another.
    static void moveTimeLine(globalData& to, const globalData& from) noexcept;
    // Whether an editor is shown, which reads what the movers publish of the shown voice: the
    // wrappers tell as theirs is shown and hidden; one that does not tell leaves it shown.
    void setEditorShown(bool shown) noexcept { mEditorShown.store(shown, std::memory_order_relaxed); }
    bool isAsleep() const noexcept { return mAsleep; }
    // Host blocks whose movers' steps are still owed: while any are, the values the movers
    // publish are those of an earlier block.
    int32_t getOwedBlocks() const noexcept { return mOwedCount; }
    uint64_t getSkippedBlocks() const noexcept { return mSkippedBlocks; } // host blocks not rendered

  private:
    void wake() noexcept;
    // True when something since the last look may make sound or change what the modules do.
    bool stirred(const globalData& g) noexcept;
    bool valuesWritten() noexcept;
    bool voicesBusy() noexcept;
    bool takesBlock(HB_AudioMan& engine, int32_t n) noexcept;
    // Whether the movers the loop marked step through the n samples (canStepMovers)
    bool moversStep(const globalData& g, int32_t n) noexcept;
    using TimeLine = unsigned char[kTimeLineBytes];
    // The block of n samples whose time line began as kept in began: the movers' steps through it
    // are owed.
    void oweSteps(const TimeLine& began, int32_t n) noexcept;
    // Steps the movers through the owed blocks; inside the block's turn.
    void catchUp(HB_AudioMan& engine) noexcept;
    // One grid block of the voice circuit's step but for its last work: the voice the engine shows
    // runs its modulators as the step runs them; the kept voices, the meters and the circuit's
    // hooks around the block, which the step of the catch-up's last grid block redoes from the
    // same state, are left out. False, having done nothing, where only the whole step would do.
    bool stepsShownVoice(globalData& g, circuitModule& voices) noexcept;
    // Whether no value was written and the routing stands since the last whole step of the voice
    // circuit (a render or a catch-up's last grid block): then the modules that do not move in
    // silence read what they read then. noteWholeStep marks one, before it reads anything.
    bool standsSinceWholeStep() const noexcept;
    void noteWholeStep() noexcept;
    uint32_t writeCount() const noexcept;
    void catchUpInTurn(HB_AudioMan& engine) noexcept;
    // The output gain the render would keep over n samples without a change of its bits.
    static bool gainSteady(HB_AudioMan& engine, const globalData& g, int32_t n, bool buffered) noexcept;
    // Whether the render is to take the block of n samples, for a collection of the modules that
    // may find another list; else moveCountdown counts the block down as the render would.
    bool collectsNow(HB_AudioMan& engine, int32_t n) noexcept;
    static void moveCountdown(HB_AudioMan& engine, const globalData& g, int32_t n) noexcept;
    static std::atomic_ref<int32_t> countdownOf(HB_AudioMan& engine) noexcept;
    // Whether the block rendered last collected the modules: then the routing count read before it
    // is the one the list stands for.
    void noteRenderedCollection(HB_AudioMan& engine) noexcept;

    HB_AudioMan* mEngine = nullptr;                        // borrowed
    HB_AbstractBufferedVoiceCircuit* mVoices = nullptr;    // borrowed: a module of the engine's tree
    HB_SimpleBufferedVoiceCircuit* mStillVoices = nullptr; // the same, where it steps its shown voice still
    uint32_t mWritesAtWholeStep = 0;                       // the write count and routing count read
    uint64_t mRoutingAtWholeStep = 0;                      // before the last whole step
    bool mWholeStepNoted = false;
    uint32_t mWritesSeen = 0;      // the parameter manager's write count
    uint64_t mHeldChangesSeen = 0; // the voice manager's counts at the last look
    uint32_t mStatusChangesSeen = 0;
    bool mVoicesSeen = false;   // the counts above were taken
    bool mVoicesBusy = false;   // what the voices held at the last look
    double mQuietSamples = 0.0; // output samples in a row that were exactly 0
    uint64_t mSkippedBlocks = 0;
    int32_t mStepRefusedFor = 0;  // host samples before the movers are asked again whether they step
    bool mMoversStep = false;     // the movers as marked said they step, and nothing woke the gate since
    bool mOwesVoiceSteps = false; // the voice circuit is one of the movers as marked

    // the collections of the modules the gate saw the render make
    uint64_t mRoutingCollected = 0;    // the routing count before the last one
    uint64_t mRoutingBeforeRender = 0; // and before the block rendered last, with its countdown
    int32_t mCountdownBeforeRender = 0;
    bool mRendered = false; // the last block was left to the render

    struct OwedBlock
    {
        int32_t samples; // host samples, whole grid blocks
        TimeLine timeLine;
    };
    OwedBlock mOwed[kMaxOwedBlocks]; // the blocks whose movers' steps are owed, oldest first
    int32_t mOwedCount = 0;
    int32_t mOwedSamples = 0;
    bool mAsleep = false;
    bool mEnabled = true;
    // read only to choose how long steps may stay owed: it carries no other data, so relaxed
    std::atomic<bool> mEditorShown{true};
};
