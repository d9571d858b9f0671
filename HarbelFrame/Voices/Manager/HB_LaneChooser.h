#pragma once

#include <cstdint>

// Whether a block of voices renders on one lane or on every lane it may use. Handing voices to
// other threads costs their wake-up and the join, so with little work per block one lane is the
// faster. The chooser keeps one mode, and tries the two in alternate blocks when the number of
// voices to render has changed (once that has held for a while) or after a long stretch; it keeps
// the faster, several lanes only when clearly faster, since they also take other cores. A trial
// renders its one-lane blocks at one lane's pace, so while trials keep confirming several lanes the
// stretch between them doubles, up to kLongestStretch. One lane keeps the shortest stretch: the
// trial that chose it may have had its several-lane blocks slowed by other programs on the
// workers' cores, and the next finds several lanes faster once those have gone; a trial on one
// lane costs only its several-lane blocks. A trial whose first kQuickBlocks per mode
// already show several lanes far faster stops there: its one-lane blocks are then the trial's
// cost, and every change of the voice count brings a trial. The other way round the whole trial
// runs, since a few blocks with a preempted worker would look the same. Between trials several
// lanes are watched: when their blocks, over kWatchBlocks of the tried voice count, take longer
// than the last trial's one lane (the workers lost their cores to other programs, say), the next
// trial comes at once. Audio thread only; nothing allocates. Its counters move every block, so it
// keeps lines of its own: the fields around it in its owner are the ones every lane reads.
class alignas(64) HB_LaneChooser
{
  public:
    static constexpr int32_t kSteadyBlocks = 512;    // blocks between trials: about 0.7 s of 64-sample blocks
    static constexpr int32_t kSettleBlocks = 48;     // blocks a new voice count holds before its trial
    static constexpr int32_t kTrialBlocks = 16;      // blocks per mode in one trial
    static constexpr int32_t kQuickBlocks = 4;       // blocks per mode after which a clear trial ends
    static constexpr double kClearlyFaster = 0.6;    // of one lane's time, at most, for a quick end
    static constexpr double kManyMustTake = 0.9;     // of one lane's time, at most, for several lanes to win
    static constexpr int32_t kLongestStretch = 8192; // blocks: about 11 s of 64-sample blocks
    static constexpr int32_t kWatchBlocks = 64;      // several lanes' blocks per look at their pace

    // The lanes of the next block, at most `most`.
    int32_t lanesFor(int32_t most) const noexcept { return isManyNext() ? most : 1; }
    // Whether the next block is a trial block, whose wall time blockRendered wants.
    bool isTiming() const noexcept { return mTrialBlock >= 0; }
    // Whether blockRendered wants the next block's wall time: in a trial, and while several lanes
    // render (they are watched against one lane).
    bool wantsTime() const noexcept { return isTiming() || mMany; }
    // Called after each block that lanesFor answered for, with the voices it rendered; `seconds`
    // only counts in a trial.
    void blockRendered(double seconds, int32_t voices) noexcept;
    bool usesManyLanes() const noexcept { return mMany; }

  private:
    bool isManyNext() const noexcept { return isTiming() ? (mTrialBlock & 1) != 0 : mMany; }
    void decide() noexcept;
    // After kQuickBlocks per mode: several lanes took at most kClearlyFaster of one lane's time.
    bool isClear() const noexcept;
    void startTrial() noexcept;
    // Counts a block rendered on several lanes between trials; true when the last kWatchBlocks of
    // the tried voice count took longer, but for the longest, than one lane did in the trial.
    bool isManySlowerThanOne(double seconds, int32_t voices) noexcept;
    void clearWatch() noexcept;

    bool mMany = true;
    int32_t mCountdown = kSteadyBlocks;
    int32_t mStretch = kSteadyBlocks; // blocks from one trial to the next
    int32_t mVoices = 0;              // the voice count of the last trial
    int32_t mLastVoices = 0;          // of the last block
    int32_t mSameVoices = 0;          // blocks the current voice count has held
    int32_t mTrialBlock = -1;         // the next block's index in the trial, -1 between trials
    double mSum[2] = {};              // one lane, several lanes
    double mLongest[2] = {};          // left out of the sum: one preempted block would decide alone
    double mOneLaneBlock = 0.0;       // s a block took on one lane in the last trial; 0: not watched
    double mWatchSum = 0.0;           // several lanes' blocks since the last look
    double mWatchLongest = 0.0;
    int32_t mWatchBlocks = 0;
};
