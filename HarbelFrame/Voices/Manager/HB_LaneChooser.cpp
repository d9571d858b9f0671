/*
 * Chooses between one lane and several by timing both. Between trials blockRendered counts down
 * and watches the pace of several lanes; a countdown that runs out, a settled new voice count or a
 * slow watch starts a trial. In a trial even blocks run on one lane and odd ones on several, until
 * decide picks the winner and sets the next countdown.
 */
#include "Voices/Manager/HB_LaneChooser.h"

#include <algorithm>

void HB_LaneChooser::blockRendered(double seconds, int32_t voices) noexcept
{
    if (!isTiming())
    {
        // The first block of a new count gives 0, so kSettleBlocks of 48 is reached on the 49th
        // equal block.
        mSameVoices = voices == mLastVoices ? mSameVoices + 1 : 0;
        mLastVoices = voices;
        const bool changed = voices != mVoices && mSameVoices >= kSettleBlocks;
        const bool lagging = mMany && !changed && isManySlowerThanOne(seconds, voices);
        if (--mCountdown > 0 && !changed && !lagging) return;
        if (changed || lagging) mStretch = kSteadyBlocks;
        startTrial();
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

void HB_LaneChooser::startTrial() noexcept
{
    mTrialBlock = 0;
    mSum[0] = mSum[1] = mLongest[0] = mLongest[1] = 0.0;
    clearWatch();
}

bool HB_LaneChooser::isManySlowerThanOne(double seconds, int32_t voices) noexcept
{
    if (voices != mVoices || mOneLaneBlock <= 0.0)
    {
        clearWatch();
        return false;
    }
    mWatchSum += seconds;
    mWatchLongest = std::max(mWatchLongest, seconds);
    if (++mWatchBlocks < kWatchBlocks) return false;
    const double many = (mWatchSum - mWatchLongest) / (kWatchBlocks - 1);
    clearWatch();
    return many > mOneLaneBlock;
}

void HB_LaneChooser::clearWatch() noexcept
{
    mWatchSum = mWatchLongest = 0.0;
    mWatchBlocks = 0;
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
    // With one lane's sum at 10 ms, several lanes win at 8.9 ms and lose at 9.5 ms.
    const bool many = busy < kManyMustTake * one;
    // one lane keeps the shortest stretch: a trial while other programs held the workers' cores
    // would otherwise keep heavy voices on one lane for seconds
    mStretch = many && mMany ? std::min(2 * mStretch, kLongestStretch) : kSteadyBlocks;
    // Set only after the stretch, which compares with the previous winner.
    mMany = many;
    // one block of one lane, as the trial's sums count it (each mode's longest left out)
    const int32_t perMode = mTrialBlock / 2;
    // A quick trial ends at mTrialBlock 8: 4 blocks per mode with one left out, so the sum is
    // divided by 3.
    mOneLaneBlock = many && perMode >= 2 ? one / (perMode - 1) : 0.0;
    mTrialBlock = -1;
    mCountdown = mStretch;
}
