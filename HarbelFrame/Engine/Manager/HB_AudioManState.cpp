// The engine's side of the host state: the entry points every wrapper calls, the two-phase
// prepare/fetch form, the guards around a load (the render standing aside, playing-state reset,
// sustain replay, preset fade); the prepared copy and the preset adapters are kept by
// HB_AudioManStateExchange.
//
// The state text itself is written and read by the parameter manager (HB_ParaManState.cpp,
// HB_ParaManReader.cpp). Nothing here throws: a host gets "" or keeps its state instead.

#include "Engine/Manager/HB_AudioManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Patch/HB_ParaMan.h"
#include "Patch/HB_StateMark.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

namespace
{
constexpr int32_t kSustainController = 64;
constexpr float kPedalDown = 127.f;
constexpr int32_t kMidiChannels = 16;
constexpr int32_t kRestoreKeepingPlayState = 1;
} // namespace

const char* HB_AudioMan::getStateInfo(int32_t* length, int32_t option, const char* prefix)
{
    if (mRender.rendering.load(std::memory_order_relaxed))
        HB_STD::debugPrint("ALERT getStateInfo INTERRUPTS RENDER");
    int32_t size = 0;
    const char* text = "";
    try
    {
        if (!mRecords.paraMan)
            throw std::runtime_error("ParameterInterface was NULL. Cannot get state info.");
        text = mRecords.paraMan->getStateInfo(&size, option, prefix);
    }
    catch (const std::exception& e)
    {
        // a host's save call must never see an exception: it gets an empty state
        HB_STD::debugPrint("%s", e.what());
        size = 0;
        text = "";
    }
    if (length) *length = size;
    return text;
}

int32_t HB_AudioMan::prepareStateInfo(const char* prefix)
{
    int32_t length = 0;
    const char* text = getStateInfo(&length, 1, prefix);
    return mStateExchange.prepare(text, length);
}

const char* HB_AudioMan::fetchStateInfo(int32_t* length)
{
    return mStateExchange.fetch(length);
}

bool HB_AudioMan::setStateInfo(const void* data, int32_t length, int32_t option)
{
    return loadState(data, length, option, {});
}

bool HB_AudioMan::loadState(const void* data, int32_t length, int32_t option, const std::vector<char>& returnTo)
{
    if (!data || length < 0) length = 0; // nothing readable
    std::vector<char> text;
    const char* damage = "";
    try
    {
        // the reader works on zero-terminated text and never reads past the terminator's index
        text.assign(static_cast<size_t>(length) + 1, '\0');
        if (length > 0) std::memcpy(text.data(), data, static_cast<size_t>(length));
        if (!isWholeState(text.data(), length, &damage))
        {
            // refused before anything changed: the sound plays on as it was
            HB_STD::debugPrint("setStateInfo: state refused (%s)", damage);
            return false;
        }
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("setStateInfo failed: %s", e.what());
        return false;
    }

    muteForPresetLoad(); // silent until the fade-in below
    bool read = false;
    {
        // from here to the fade-in the render stands aside: its blocks keep the host's events
        const HB_StateLoadHold hold(*this);
        read = readHeldState(text, length, option, returnTo);
    }
    presetLoadFinished();
    return read;
}

// The load itself, while the render stands aside: the state to return to, the read, and the
// sustain replay.
bool HB_AudioMan::readHeldState(const std::vector<char>& text, int32_t length, int32_t option,
                                const std::vector<char>& returnTo)
{
    std::vector<char> previous;
    if (returnTo.empty())
    {
        try
        {
            int32_t previousLength = 0;
            const char* current = getStateInfo(&previousLength, 0, nullptr);
            previous.assign(current, current + std::max(previousLength, 0));
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrint("setStateInfo failed: %s", e.what());
            return false;
        }
    }
    const std::vector<char>& fallback = returnTo.empty() ? previous : returnTo;

    if (mStateExchange.markSetting()) HB_STD::debugPrint("ALERT: setStateInfo interrupts setStateInfo");
    const uint8_t previousLoading = mStateExchange.swapLoading(static_cast<uint8_t>(option));
    const bool read = readStateText(text.data(), length, option);
    if (!read)
    {
        HB_STD::debugPrint("setStateInfo: the read failed, the previous state returns");
        readStateText(fallback.data(), static_cast<int32_t>(fallback.size()), kRestoreKeepingPlayState);
    }
    mStateExchange.swapLoading(previousLoading);
    countRoutingChange(); // whatever the read wrote past the parameter manager's own stores

    for (int32_t c = 0; c < kMidiChannels; ++c)
        queueMidiEventFields(kMidiEventSustain, c, 0, static_cast<float>(kSustainController),
                             mSustainDown[c] ? kPedalDown : 0.f);
    mStateExchange.clearSetting();
    return read;
}

// One read of a checked, zero-terminated text; false when it failed or threw.
bool HB_AudioMan::readStateText(const char* text, int32_t length, int32_t option)
{
    try
    {
        // the play state belongs to the render, which may be running: its next block resets it,
        // before it takes the events queued after this read
        if (option == 0) requestVoiceReset();
        if (mRecords.paraMan) return mRecords.paraMan->setStateInfo(text, length, option);
        HB_STD::debugPrint("ParameterInterface was NULL. Cannot set state info.");
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("setStateInfo failed: %s", e.what());
    }
    return false;
}

void HB_AudioMan::resetState()
{
    reapplyOwnState();
}

std::vector<char> HB_AudioMan::reapplyOwnState()
{
    int32_t length = 0;
    const char* text = getStateInfo(&length, 0, nullptr);
    std::vector<char> own;
    try
    {
        own.assign(text, text + std::max(length, 0));
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("setStateInfo failed: %s", e.what());
        return {};
    }
    // nothing changes between the write and the read, so the text is also the state to return to
    loadState(own.data(), static_cast<int32_t>(own.size()), kRestoreKeepingPlayState, own);
    return own;
}

void HB_AudioMan::importStateInfo()
{
    HB_STD::debugPrint("Call to deprecated method HB_AudioMan::importStateInfo()");
}

bool HB_AudioMan::addPresetAdapter(HB_PresetAdapter* adapter)
{
    return mStateExchange.addPresetAdapter(adapter);
}

HB_PresetAdapter* HB_AudioMan::findPresetAdapter(const char* name)
{
    return mStateExchange.findPresetAdapter(name);
}
