#pragma once
/* HB_ModulatorRest: a quiet voice leaves out the runs of its modulators that its rest stamps stand for.

   A finished voice that the engine shows keeps running its modulators, so their values and the
   state the next note starts from stay those of a full render. Most of them soon stand still: a
   released envelope only lets its level fall below 0, toward its floor, and outputs 0. A module
   offers a rest (HB_RestRun): its key, given only while its outputs cannot change as long as
   what it reads stands (the rows and engine fields it reads), and its stamp, which does to the
   voice state what such a run does (clock fields, the falling level) without the outputs.
   The rest is found, never assumed: a run is measured, and when the state after it equals the
   state before it with the stamp applied, the run did nothing but what the stamp does. The next
   run that sees the same inputs (the same parameter block as the module saw it, modulated; the
   same key; the same span and ended bit) and the same state would do the same, so it is left out:
   the stamp is applied and the measured run's outputs (its rows over the span, their activity
   flags and the ended bit) are written again. Anything that differs (a gate event writing the
   state, a parameter, a row, modulation arriving, the module switched or fading) runs the module
   again. A slot stays true while other runs come between (an idle run, a fade): it states what
   the module does from one state with one set of inputs.

   A module that matrix slots modulate is measured with its block as modulated. When the slots'
   calls rest (HB_ModMatrix::getRestingAmount), what the modulation pass starts from (the stored
   block and each slot's entry and amount, the pass key) decides the modulated block, so a run
   whose pass key, key, span and state are the measured run's is left out before the pass
   (restBeforePass): no copy of the block, no pass; its key and stamp read the measured run's
   modulated block, which the pass would write again.

   Memory: one slot per run position, inside this object (no allocation); a module whose
   parameter block, voice state, key or outputs exceed a slot always runs.

   Threads: the owner voice's lane alone uses the slots. One quiet voice at a time asks to rest
   (the voice the engine shows), and only in its own render; any other run of the owner voice
   gives the slots up. */

#include "Model/HB_AudioObject.h"

#include <array>
#include <atomic>
#include <cstdint>

struct circuitModule;
class globalData;

class HB_ModulatorRest
{
  public:
    static constexpr int32_t kMaxPositions = 64;
    static constexpr int32_t kMaxBlockBytes = 256;
    static constexpr int32_t kMaxStateBytes = 512;
    static constexpr int32_t kMaxKeyBytes = 512;
    static constexpr int32_t kMaxOutputs = 2;
    static constexpr int32_t kMaxPassBytes = 512;
    static constexpr int32_t kNoOwner = -1;

    // The calling voice's claim before its positions run: quiet true takes the slots for voice
    // (forgetting another voice's), false gives them up when voice holds them.
    void claim(int32_t voice, bool quiet) noexcept;
    bool owns(int32_t voice) const noexcept { return mOwner.load(std::memory_order_relaxed) == voice; }

    // Before position p's module call, with the record as the module will see it (its modulated
    // parameter block): false when the call is left out (the stamp and the outputs are written
    // already); true when it must run (its state is kept to compare after the run).
    // pass, passBytes: the run's pass key (passBytes -1: none, its slots do not rest).
    bool beforeRun(int32_t p, const HB_RestRun& rest, circuitModule& record, int32_t start, int32_t count,
                   globalData& g, const uint8_t* pass = nullptr, int32_t passBytes = -1) noexcept;
    // Before position p's modulation pass, with the record as stored: true when the call is left
    // out because its pass key, key, span and state are those of the measured run (the stamp and
    // the outputs are written as beforeRun writes them); false changes nothing.
    bool restBeforePass(int32_t p, const HB_RestRun& rest, circuitModule& record, int32_t start,
                        int32_t count, globalData& g, const uint8_t* pass, int32_t passBytes) noexcept;
    // What beforeRun does for a call whose key is refused, for a call left out without asking.
    void refuse(int32_t p) noexcept
    {
        ++mAsks;
        if (p >= 0 && p < kMaxPositions)
            mSlots[static_cast<size_t>(p)].resting = mSlots[static_cast<size_t>(p)].measured = false;
    }
    // Whether beforeRun kept position p's inputs and state for afterRun (false after a refused key).
    bool measures(int32_t p) const noexcept
    {
        return p >= 0 && p < kMaxPositions && mSlots[static_cast<size_t>(p)].measured;
    }
    // After a call that beforeRun let run: whether it changed nothing, and what it wrote.
    void afterRun(int32_t p, const HB_RestRun& rest, const circuitModule& record, int32_t start,
                  int32_t count, globalData& g) noexcept;

    // What beforeRun does for a call it leaves out, without the look at the parameter block and the
    // key: for a caller that knows they stand as the slot's latest run or rest saw them (a step
    // through silence whose module reads only what holds still). False, changing nothing, unless
    // the slot rests with module, span, ended bit and state as the call has them.
    bool leaveOutResting(int32_t p, const HB_RestRun& rest, circuitModule& record, int32_t start,
                         int32_t count, globalData& g) noexcept;

    // The roads a step through silence took, position by position, for the next step of the same
    // run of steps (HB_ModulationGraph::processStillStep). It stands for the step at ticks of that
    // voice and span, after asks calls that asked for a rest (beforeRun, restBeforePass, refuse):
    // a run of the whole graph asks, and a claim that moves the slots gives the plan up.
    struct StillPlan
    {
        enum Road : uint8_t
        {
            kIdle,    // an unread position's idle run
            kLeftOut, // left out on its rest, reading nothing that moves
            kRun,     // run
        };
        struct Entry
        {
            int16_t position;
            int16_t record; // the run list's record index at the position
            Road road;
        };
        bool valid = false;
        int32_t voice = 0, start = 0, count = 0;
        uint64_t ticks = 0;
        const void* run = nullptr; // the run order and the records it was taken with
        const circuitModule* records = nullptr;
        int32_t recordCount = 0;
        uint32_t words[2] = {};  // the rows in use
        uint64_t moving[2] = {}; // and those that move outside the graph
        int32_t positions = 0;   // of the run order
        uint64_t visit = 0;      // the positions it looked at
        uint64_t rows[2] = {};   // the rows that move, the graph's own movers' too
        uint64_t asks = 0;
        int32_t entries = 0;
        std::array<Entry, kMaxPositions> entry{};
    };
    StillPlan& stillPlan() noexcept { return mStillPlan; }
    uint64_t getAsks() const noexcept { return mAsks; }

    // leaveOutResting for the step right after one that left position p out (a still plan's
    // replay): nothing came between, so the state is the one the slot keeps and the rows and their
    // activity stand as its outputs left them; only the stamp and the kept state move. False,
    // changing nothing, unless the slot rests with module, span and ended bit as the call has them.
    bool leaveOutAgain(int32_t p, const HB_RestRun& rest, circuitModule& record, int32_t start, int32_t count,
                       globalData& g) noexcept;

    // Calls left out since construction (tests and benchmarks read it), in all or of one module.
    uint64_t getRestedRuns() const noexcept { return mRestedRuns; }
    uint64_t getRestedRuns(const HB_AudioObject* module) const noexcept;

  private:
    struct Slot
    {
        bool resting = false;  // the latest run changed nothing
        bool measured = false; // beforeRun kept the inputs and the state before the run
        const HB_AudioObject* module = nullptr;
        int16_t start = 0, count = 0;
        int32_t blockBytes = 0, stateBytes = 0, keyBytes = 0, outputs = 0;
        uint32_t endedIn = 0; // the kVoiceEndedBit the run was given
        uint32_t ended = 0;   // and the one it left
        int32_t activity[kMaxOutputs] = {};
        uint64_t rested = 0; // calls left out in this position, of the module measured last
        alignas(16) float rows[kMaxOutputs][16] = {};
        alignas(16) uint8_t block[kMaxBlockBytes] = {};
        alignas(16) uint8_t state[kMaxStateBytes] = {}; // as the latest run or rest left it
        alignas(16) uint8_t key[kMaxKeyBytes] = {};
        int32_t passBytes = -1; // the measured run's pass key; -1: none
        alignas(16) uint8_t pass[kMaxPassBytes] = {};
    };

    static int32_t outputCount(const circuitModule& record, const globalData& g) noexcept;
    bool inputsMatch(const Slot& slot, const circuitModule& record, int32_t start, int32_t count,
                     int32_t blockBytes, int32_t stateBytes, int32_t keyBytes) const noexcept;
    void restoreOutputs(const Slot& slot, const circuitModule& record, globalData& g) const noexcept;
    // What a left-out call does: the stamp, the ended bit and the outputs of the measured run.
    void leaveOut(Slot& slot, const HB_RestRun& rest, circuitModule& record, globalData& g) noexcept;
    // The key of a call that may be left out into mKey, its size; -1 when it must run.
    static int32_t restKeyOf(const HB_RestRun& rest, const circuitModule& record, int32_t start,
                             int32_t count, globalData& g, uint8_t* out) noexcept;

    // owner lane only
    std::array<Slot, kMaxPositions> mSlots{};
    alignas(16) uint8_t mKey[kMaxKeyBytes] = {};      // the key being compared
    alignas(16) uint8_t mBefore[kMaxStateBytes] = {}; // the state before the measured run
    uint64_t mRestedRuns = 0;
    StillPlan mStillPlan;
    uint64_t mAsks = 0;
    // read by every lane, written by the owner's (or the claimant's) lane
    std::atomic<int32_t> mOwner{kNoOwner};
};
