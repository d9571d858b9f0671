/*
 * Sends learn and channel choices to the engine and keeps a local copy for display. Each command
 * goes through send, which looks the engine's parameter up anew and reports whether it was there.
 * The channel methods touch their list only after a successful send, so the list does not claim a
 * choice that was never passed on.
 */
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include "Core/Interface/HB_View_Interface.h"

#include <algorithm>

bool HB_ViewManMidiLearn::send(int32_t first, int32_t mode)
{
    const HB_parameter* midiC = mViewInterface ? mViewInterface->findParameter("VAzad", "MidiC") : nullptr;
    if (!midiC) return false;
    // view_setParameter is handed the address of this local pair, in the fixed order id or channel
    // first, mode second.
    const int32_t request[2] = {first, mode};
    mViewInterface->view_setParameter(midiC->paramNumber, request);
    return true;
}

void HB_ViewManMidiLearn::midiLearn(int32_t parameterId)
{
    if (send(parameterId, 1)) mTarget = parameterId;
}

void HB_ViewManMidiLearn::midiUnlearn(int32_t parameterId)
{
    if (send(parameterId, 0)) mTarget = -1;
}

bool HB_ViewManMidiLearn::isMidiLearnSelected(int32_t parameterId) const
{
    // mTarget is -1 while nothing learns, so without this check an id of -1 would count as
    // selected.
    if (parameterId < 0) return false;
    return parameterId == mTarget ||
           std::find(mTargets.begin(), mTargets.end(), parameterId) != mTargets.end();
}

void HB_ViewManMidiLearn::setMidiLearnTarget(int32_t parameterId)
{
    send(parameterId, 1);
    mTarget = parameterId;
    // Replaces the whole selection, which keeps mTarget equal to its first entry.
    mTargets.assign(1, parameterId);
}

void HB_ViewManMidiLearn::addMidiLearnTarget(int32_t parameterId)
{
    send(parameterId, 3);
    // Only the first one added becomes the learn target: adding 7 and then 9 to an empty selection
    // leaves mTarget at 7 and the list at 7, 9.
    if (mTargets.empty()) mTarget = parameterId;
    if (static_cast<int>(mTargets.size()) < kMaxMidiLearnTargets) mTargets.push_back(parameterId);
}

void HB_ViewManMidiLearn::unlearnMidi(int32_t parameterId)
{
    // Only tells the engine; the local selection stays as it was.
    send(parameterId, 0);
}

void HB_ViewManMidiLearn::clearMidiLearnTarget()
{
    send(-1, 1);
    mTarget = -1;
    mTargets.clear();
}

void HB_ViewManMidiLearn::setMidiChannel(int32_t channel)
{
    if (send(channel, 1)) setMidiChannelLocal(channel);
}

void HB_ViewManMidiLearn::addMidiChannel(int32_t channel)
{
    if (!send(channel, 3)) return;
    // The engine has already been told, so a ninth channel reaches it but is not listed here.
    if (mChannelCount < kMaxMidiChannels) mChannels[static_cast<size_t>(mChannelCount++)] = channel;
}

void HB_ViewManMidiLearn::setMidiChannelExclusive(int32_t channel)
{
    if (send(channel, 0)) clearMidiChannelList();
}

void HB_ViewManMidiLearn::setMidiChannelsNone()
{
    if (send(0, 4)) clearMidiChannelList();
}

// "All" is kept as an empty list, so hasMidiChannel then answers false for each channel.
void HB_ViewManMidiLearn::setMidiChannelsAll()
{
    if (send(-1, 1)) clearMidiChannelList();
}

void HB_ViewManMidiLearn::clearMidiChannelList()
{
    mChannels.fill(-1);
    mChannelCount = 0;
}

void HB_ViewManMidiLearn::setMidiChannelLocal(int32_t channel)
{
    clearMidiChannelList();
    mChannels[0] = channel;
    mChannelCount = 1;
}

bool HB_ViewManMidiLearn::hasMidiChannel(int32_t channel) const
{
    // Searches the used slots only; the rest hold -1, which would otherwise be found as a channel.
    const auto end = mChannels.begin() + mChannelCount;
    return std::find(mChannels.begin(), end, channel) != end;
}
