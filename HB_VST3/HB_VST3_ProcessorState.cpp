// HB_VST3_Processor's state: one state for component and controller. Saving writes the engine's
// state behind the "#pgm=" program-name line. Loading reads the whole stream, finds where the
// engine's text starts even when a host wrapped it ("VstW" chunk, "CcnK" bank or program
// container, a 4-byte length), falls back to the known markers, and names the program after the
// host's preset file. A state the engine refuses is answered kResultFalse and changes nothing.

#include "HB_VST3_Processor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Patch/HB_StateMark.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A view of the stream as text: every test stops at a zero byte or the stream's end.
struct StateBytes
{
    const std::vector<char>& bytes;

    size_t length() const { return bytes.size(); }
    size_t textLength(size_t at) const
    {
        return at < bytes.size() ? strnlen(bytes.data() + at, bytes.size() - at) : 0;
    }
    bool tagAt(size_t at, const char* tag) const
    {
        if (at > bytes.size() || bytes.size() - at < 4) return false;
        const char reversed[4] = {tag[3], tag[2], tag[1], tag[0]};
        return std::memcmp(bytes.data() + at, tag, 4) == 0 || std::memcmp(bytes.data() + at, reversed, 4) == 0;
    }
    bool startsWith(size_t at, const char* marker) const
    {
        const size_t n = std::strlen(marker);
        return at <= bytes.size() && bytes.size() - at >= n && std::memcmp(bytes.data() + at, marker, n) == 0;
    }
};

// Where the engine's text starts: container offsets checked against the stream's end.
size_t locateState(const StateBytes& s)
{
    size_t offset = 0;
    if (s.tagAt(0, "VstW") && s.length() >= 8)
    {
        uint32_t size = 0;
        std::memcpy(&size, s.bytes.data() + 4, 4); // little-endian
        if (size >= (1u << 24)) size >>= 24;       // a big-endian size below 256
        if (static_cast<uint64_t>(size) + 8 <= s.length())
            offset = size + 8;
        else
            HB_STD::debugPrint("VST3 state: wrapper size %u past the stream's end", size);
    }
    if (s.tagAt(offset, "CcnK") && s.tagAt(offset + 8, "FBCh"))
    {
        if (offset + 160 <= s.length())
        {
            offset += 160;
            HB_STD::debugPrint("FXB Bank Offset measured %d, strlen %d", static_cast<int32_t>(offset),
                               static_cast<int32_t>(s.textLength(offset)));
        }
        else
            HB_STD::debugPrint("VST3 state: bank container past the stream's end");
    }
    else if (s.tagAt(offset, "CcnK") && s.tagAt(offset + 8, "FPCh"))
    {
        const size_t length = s.textLength(60);
        HB_STD::debugPrint("FXP Preset Offset measured %d, strlen %d", 60, static_cast<int32_t>(length));
        if (length > 100 && offset + 60 <= s.length()) offset += 60;
    }
    if (offset == 0 && s.textLength(0) < 5) offset = std::min<size_t>(4, s.length());

    if (s.textLength(offset) <= 99 && offset + 99 < s.length())
    {
        HB_STD::debugPrint("somehow still not a valid ostrel state after %d offset - trying alternatives",
                           static_cast<int32_t>(offset));
        for (const char* marker : {"#pgm=", "/*@Meta", "/*@meta", "#HB="})
            for (size_t at = offset; at + 32 < s.length(); ++at)
                if (s.startsWith(at, marker))
                {
                    HB_STD::debugPrint("alternative successful: found '%s' after %d bytes", marker,
                                       static_cast<int32_t>(at));
                    return at;
                }
    }
    return offset;
}

// The host's preset file behind the stream, as a program name ("" without one).
std::string presetNameFromAttributes(IBStream* stream)
{
    TUID id;
    writeId(IStreamAttributes::iid, id);
    IStreamAttributes* attributes = nullptr;
    if (stream->queryInterface(id, reinterpret_cast<void**>(&attributes)) != kResultOk || !attributes)
    {
        HB_STD::debugPrint("No streamAttributes pointer");
        return {};
    }
    std::string name;
    if (IAttributeList* list = attributes->getAttributes())
    {
        char16 path[1024] = {};
        if (list->getString("FilePathString", path, sizeof(path)) == kResultOk)
        {
            path[1023] = 0;
            std::string text = utf16ToUtf8(path, 1024, 1023);
            HB_STD::debugPrint("Preset path: '%s'", text.c_str());
            std::vector<char> buffer(text.begin(), text.end());
            buffer.push_back('\0');
            HB_STD::stripExtension(buffer.data(), "vstpreset,fxp,fxb,vqp");
            name = HB_STD::fileNameOf(buffer.data());
            HB_STD::debugPrint("Preset name: '%s'", name.c_str());
        }
        else
            HB_STD::debugPrint("No PresetAttributes::kFilePathStringType");
    }
    else
        HB_STD::debugPrint("No streamAttributes attributes");
    attributes->release();
    return name;
}

// Writes all bytes; false when the stream refuses or takes fewer.
bool writeAll(IBStream* stream, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto chunk = static_cast<int32>(std::min<size_t>(size, std::numeric_limits<int32>::max()));
        int32 written = 0;
        if (stream->write(const_cast<char*>(data), chunk, &written) != kResultOk || written <= 0 || written > chunk)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

tresult HB_VST3_Processor::setComponentState(IBStream*)
{
    return kResultOk; // component and controller share one state
}

tresult HB_VST3_Processor::getState(IBStream* stream)
{
    if (!stream) return kInvalidArgument;
    if (!engine) return kNotInitialized;
    tickMainThread(false);
    try
    {
        char header[128];
        std::snprintf(header, sizeof(header), "#pgm=%s", engine->getProgramNameForState().c_str());
        int32_t size = 0;
        const char* data = engine->getStateInfo(&size, 1, header);
        // a host whose stream cannot take the state hears so: it would otherwise store a damaged one
        if (!writeAll(stream, data, data && size > 0 ? static_cast<size_t>(size) : 0))
        {
            HB_STD::debugPrint("HB_VST3_Processor::getState: the host's stream refused the state");
            return kInternalError;
        }
        return kResultOk;
    }
    catch (...)
    {
        HB_STD::logBoundaryException("HB_VST3_Processor::getState");
        return kInternalError;
    }
}

tresult HB_VST3_Processor::setState(IBStream* stream)
{
    HB_STD::debugPrint("setState called on processor");
    if (!stream) return kInvalidArgument;
    if (!engine) return kNotInitialized;
    tickMainThread(false);
    int64 end = -1;
    if (stream->seek(0, kIBSeekEnd, &end) != kResultOk)
    {
        HB_STD::debugPrint("Failed to seek the plugin state stream end");
        HB_STD::debugPrint("Getting stream length failed.");
        return kInternalError;
    }
    if (stream->seek(0, kIBSeekSet, nullptr) != kResultOk)
    {
        HB_STD::debugPrint("Failed to rewind plugin state");
        HB_STD::debugPrint("Getting stream length failed.");
        return kInternalError;
    }
    if (end == 0)
    {
        // nothing was loaded: a host told of success would take the instance for restored
        HB_STD::debugPrint("Plugin state has length of 0; refused");
        return kInvalidArgument;
    }
    if (end < 0)
    {
        HB_STD::debugPrint("Getting stream length failed.");
        return kInternalError;
    }
    if (end > kMaxStateBytes)
    {
        HB_STD::debugPrint("HB_VST3_Processor::setState: the state is larger than %s; refused",
                           kMaxStateText);
        return kInvalidArgument;
    }
    if (end <= 8)
    {
        HB_STD::debugPrint("Incorrect plugin state, streamLength: %d", static_cast<int32_t>(end));
        return kInvalidArgument;
    }
    try
    {
        std::vector<char> bytes(static_cast<size_t>(end));
        int32 read = 0;
        const tresult result = stream->read(bytes.data(), static_cast<int32>(end), &read);
        if (result != kResultOk || read != static_cast<int32>(end))
        {
            HB_STD::debugPrint("Failed to read plugin state");
            return result != kResultOk ? result : kInternalError;
        }
        const StateBytes s{bytes};
        const size_t offset = locateState(s);
        // a project restores its instances' state in the second they are made
        const bool inSong = static_cast<int64_t>(nowSeconds()) <= static_cast<int64_t>(createdTime) ||
                            strcasecmp(engine->getHostName(), "Cakewalk") == 0;
        if (inSong) HB_STD::debugPrint("IN SONG!");
        if (s.startsWith(0, "#pgm="))
        {
            const size_t stop = std::min({s.textLength(5), static_cast<size_t>(28)});
            const std::string name(bytes.data() + 5, strnlen(bytes.data() + 5, stop));
            const std::string line = name.substr(0, name.find('\n'));
            HB_STD::debugPrint("hasProgramName %s", line.c_str());
        }
        else
            HB_STD::debugPrint("hasProgramName false");
        HB_STD::debugPrint("setting stateinfo startOffset %d streamLength %d inSong %d", static_cast<int32_t>(offset),
                           static_cast<int32_t>(end), inSong ? 1 : 0);
        HB_STD::debugPrint("strlen of state %d", static_cast<int32_t>(s.textLength(offset)));
        // the engine loads all or nothing: a state it cannot read leaves the instance as it was
        if (!engine->setStateInfo(bytes.data() + offset, static_cast<int32_t>(bytes.size() - offset), inSong ? 1 : 0))
        {
            HB_STD::debugPrint("HB_VST3_Processor::setState: the engine refused the state");
            return kResultFalse;
        }
        const std::string preset = presetNameFromAttributes(stream);
        if (!preset.empty()) engine->setPresetName(preset.c_str());
        presetChangedForEditor();
        HB_STD::debugPrint("done with setState on processor");
        return kResultOk;
    }
    catch (...)
    {
        HB_STD::logBoundaryException("HB_VST3_Processor::setState");
        return kInternalError;
    }
}
