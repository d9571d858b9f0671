// HB_ViewMan: the MIDI channels the engine listens on, chosen through VAzad "MidiC" with a
// (channel, mode) pair, the local list kept in step.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/HB_View_Interface.h"

#include <algorithm>

namespace
{

// false when the engine has no "MidiC": the list then stays as it is
bool sendMidiChannel(HB_View_Interface* viewInterface, int32_t channel, int32_t mode)
{
    const HB_parameter* midiC = viewInterface ? viewInterface->findParameter("VAzad", "MidiC") : nullptr;
    if (!midiC) return false;
    const int32_t request[2] = {channel, mode};
    viewInterface->view_setParameter(midiC->paramNumber, request);
    return true;
}

} // namespace

void HB_ViewMan::setMidiChannel(int32_t channel)
{
    if (sendMidiChannel(mViewInterface, channel, 1)) setMidiChannelLocal(channel);
}

void HB_ViewMan::addMidiChannel(int32_t channel)
{
    if (!sendMidiChannel(mViewInterface, channel, 3)) return;
    if (mMidiChannelCount < kMaxMidiChannels) mMidiChannels[static_cast<size_t>(mMidiChannelCount++)] = channel;
}

void HB_ViewMan::setMidiChannelExclusive(int32_t channel)
{
    if (sendMidiChannel(mViewInterface, channel, 0)) clearMidiChannelList();
}

void HB_ViewMan::setMidiChannelsNone()
{
    if (sendMidiChannel(mViewInterface, 0, 4)) clearMidiChannelList();
}

void HB_ViewMan::setMidiChannelsAll()
{
    if (sendMidiChannel(mViewInterface, -1, 1)) clearMidiChannelList();
}

void HB_ViewMan::clearMidiChannelList()
{
    mMidiChannels.fill(-1);
    mMidiChannelCount = 0;
}

void HB_ViewMan::setMidiChannelLocal(int32_t channel)
{
    clearMidiChannelList();
    mMidiChannels[0] = channel;
    mMidiChannelCount = 1;
}

bool HB_ViewMan::hasMidiChannel(int32_t channel) const
{
    const auto end = mMidiChannels.begin() + mMidiChannelCount;
    return std::find(mMidiChannels.begin(), end, channel) != end;
}
