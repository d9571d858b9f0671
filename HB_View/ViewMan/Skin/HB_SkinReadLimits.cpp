/*
 * Keeps running totals for one outermost script and the files nested in it, and turns a file or
 * control away once a total passes its limit. The stack that enter and leave maintain marks where
 * a read starts, so admitFile has to come before enter: on an empty stack it clears the totals.
 */
#include "ViewMan/Skin/HB_SkinReadLimits.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Skin/HB_SkinLocation.h"

#include <algorithm>

bool HB_SkinReadLimits::admitFile(const std::string& key, const std::string& path)
{
    // A repeated or too deep file is skipped without setting mStopped, so the rest of the read
    // goes on.
    if (std::find(mBeingRead.begin(), mBeingRead.end(), key) != mBeingRead.end() ||
        mBeingRead.size() >= static_cast<size_t>(kMaxNesting))
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::loadSetup): '%s' is already being read, not read again.",
                           path.c_str());
        return false;
    }
    if (mBeingRead.empty())
    {
        mControls = 0;
        mBytes = 0;
        mScripts = 0;
        mStopped = false;
        return true;
    }
    if (mStopped) return false;
    if (++mScripts <= kMostScriptReads) return true;
    HB_STD::debugPrintFmt("ERROR: {}, line {}: {} is not read: a skin may read no more than {} scripts",
                          mBeingRead.back(), mLine, path, kMostScriptReads);
    mStopped = true;
    return false;
}

bool HB_SkinReadLimits::admitBytes(uintmax_t size, const std::string& path)
{
    // The min keeps the unsigned subtraction from wrapping once an outermost file, admitted at any
    // size, has passed the limit. With 6 MiB read of 8, a nested 2 MiB fits.
    if (mBeingRead.empty() || size <= kMostScriptBytes - std::min(mBytes, kMostScriptBytes)) return true;
    HB_STD::debugPrintFmt(
        "ERROR: {}, line {}: {} is not read: the scripts read would hold more than {} bytes",
        mBeingRead.back(), mLine, path, kMostScriptBytes);
    mStopped = true;
    return false;
}

void HB_SkinReadLimits::enter(const std::string& key, uintmax_t size)
{
    mBytes += size;
    mBeingRead.push_back(key);
}

bool HB_SkinReadLimits::admitControl()
{
    if (mBeingRead.empty()) return true; // a built-in script, not a skin's
    if (mStopped) return false;
    if (++mControls <= kMostSkinControls) return true;
    HB_STD::debugPrintFmt("ERROR: {}, line {}: more controls than a skin may hold ({}); the rest is not read",
                          mBeingRead.back(), mLine, kMostSkinControls);
    mStopped = true;
    return false;
}
