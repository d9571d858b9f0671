/*
 * Times blocks on one lane and on several in turn and keeps the mode that wins. blockRendered
 * counts down between trials and sums the times during one; decide then closes the trial and sets
 * the wait before the next.
 */
#include "Voices/HB_LaneChooser.h"

#include <algorithm>

void HB_LaneChooser::blockRendered(double seconds, int32_t voices) noexcept
{
    if (!isTiming())
    {
        mSameVoices = voices == mLastVoices ? mSameVoices + 1 : 0;
        mLastVoices = voices;
        const bool changed = voices != mVoices && mSameVoices >= kSettleBlocks;
        if (--mCountdown > 0 && !changed) return;
        if (changed) mStretch = kSteadyBlocks;
        mTrialBlock = 0;
        mSum[0] = mSum[1] = mLongest[0] = mLongest[1] = 0.0;
        return;
    }
    const int32_t mode = mTrialBlock & 1;
    mSum[mode] += seconds;
    mLongest[mode] = std::max(mLongest[mode], seconds);
    ++mTrialBlock;
    if (mTrialBlock < 2 * kTrialBlocks && !(mTrialBlock == 2 * kQuickBlocks && isClear())) return;
    mVoices = voices;
    decide();
}

bool HB_LaneChooser::isClear() const noexcept
{
    const double one = mSum[0] - mLongest[0];
    const double many = mSum[1] - mLongest[1];
    return many <= kClearlyFaster * one;
}

void HB_LaneChooser::decide() noexcept
{
    const double one = mSum[0] - mLongest[0];
    const double busy = mSum[1] - mLongest[1];
    const bool many = busy < kManyMustTake * one;
    // A trial that confirms the current mode doubles the stretch up to kLongestStretch; a switch
    // returns to kSteadyBlocks. The old mMany is needed here, so it is overwritten afterwards.
    mStretch = many == mMany ? std::min(2 * mStretch, kLongestStretch) : kSteadyBlocks;
    mMany = many;
    mTrialBlock = -1;
    mCountdown = mStretch;
}
