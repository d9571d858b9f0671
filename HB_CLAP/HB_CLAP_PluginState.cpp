// HB_CLAP_Plugin's state: the "#pgm=" program-name line, a "#hpv=" line for each host-automatable
// value the engine's patch text leaves out (the wheels), then the engine's state text; loading
// finds the header anywhere in the stream and, once the engine took its state whole, sets the
// program name and those values. A state the engine refuses is answered false and changes
// nothing; one it takes leaves the host's project unmodified (the host itself loaded it). Preset
// loading from a file location.

#include "HB_CLAP_Plugin.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Patch/HB_StateMark.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr char kHeader[] = "#pgm=";
constexpr size_t kHeaderLength = 5;
constexpr size_t kReadChunk = 4096;

// Writes all of the bytes; false when the stream takes none at some point or fails.
bool writeAll(const clap_ostream* stream, const char* data, size_t size)
{
    while (size > 0)
    {
        const uint64_t chunk = std::min<size_t>(size, std::numeric_limits<int32_t>::max());
        const int64_t written = stream->write(stream, data, chunk);
        if (written <= 0 || static_cast<uint64_t>(written) > chunk) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The whole stream; false when a read fails or the stream runs past the largest state, which is
// refused at that point, not read on.
bool readAll(const clap_istream* stream, std::vector<char>& bytes)
{
    char chunk[kReadChunk];
    for (;;)
    {
        const int64_t got = stream->read(stream, chunk, sizeof(chunk));
        if (got == 0) return true;
        if (got < 0 || static_cast<uint64_t>(got) > sizeof(chunk)) return false;
        if (bytes.size() + static_cast<size_t>(got) > static_cast<size_t>(kMaxStateBytes))
        {
            HB_STD::debugPrint("HB_CLAP_Plugin::stateLoad: the state is larger than %s; refused",
                               kMaxStateText);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

constexpr char kHostValue[] = "#hpv=";
constexpr size_t kHostValueLength = 5;

// Automatable for the host, yet skipped by the patch writer: a host restoring its project still
// expects the value back.
bool isCarriedValue(const HB_parameter& d)
{
    const uint32_t type = d.type & 0xFF;
    return (d.flags & kParamFlagAutomatable) && (d.flags & (kParamFlagHidden | kParamFlagNoKeyboard)) &&
           type != k_complex && type != k_meter;
}

// "#hpv=<published id> <float bits in hex>" lines, bit-exact.
std::string carriedValues(HB_AudioMan& engine)
{
    std::string lines;
    const int32_t count = engine.getNumParameters(true);
    for (int32_t id = 0; id < count; ++id)
    {
        const HB_parameter* d = engine.getParamInfo(id, true);
        if (!d || !isCarriedValue(*d)) continue;
        const float value = engine.getParameterValue(id, true);
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        char line[48];
        std::snprintf(line, sizeof(line), "%s%" PRId32 " %08" PRIx32 "\n", kHostValue, id, bits);
        lines += line;
    }
    return lines;
}

// Applies the "#hpv=" lines of a stream; lines naming no carried value, or no finite value, are skipped.
void applyCarriedValues(HB_AudioMan& engine, const std::vector<char>& s)
{
    const std::string text(s.begin(), s.end());
    for (size_t p = text.find(kHostValue); p != std::string::npos; p = text.find(kHostValue, p + 1))
    {
        int32_t id = -1;
        uint32_t bits = 0;
        if (std::sscanf(text.c_str() + p + kHostValueLength, "%" SCNd32 " %" SCNx32, &id, &bits) != 2)
            continue;
        const HB_parameter* d = engine.getParamInfo(id, true);
        float value = 0.f;
        std::memcpy(&value, &bits, sizeof(value));
        if (!d || !isCarriedValue(*d) || !std::isfinite(value)) continue;
        engine.setParameterValue(id, true, std::clamp(value, d->minValue, d->maxValue));
    }
}

// Marks the host's own load for its duration.
class HostLoadScope
{
  public:
    explicit HostLoadScope(bool& loading) : mLoading(loading) { mLoading = true; }
    ~HostLoadScope() { mLoading = false; }
    HostLoadScope(const HostLoadScope&) = delete;
    HostLoadScope& operator=(const HostLoadScope&) = delete;

  private:
    bool& mLoading; // borrowed: the plug-in's flag
};

struct ProgramHeader
{
    bool found = false;
    size_t start = 0;   // the '#'
    size_t lineEnd = 0; // its line feed
};

} // namespace

namespace CLAP
{
// The first "#pgm=" with a line feed after it anywhere in the stream.
ProgramHeader parseProgramNameHeader(const std::vector<char>& s)
{
    ProgramHeader header;
    if (s.size() < kHeaderLength) return header;
    for (size_t p = 0; p + kHeaderLength <= s.size(); ++p)
    {
        if (std::memcmp(s.data() + p, kHeader, kHeaderLength) != 0) continue;
        const void* feed = std::memchr(s.data() + p, '\n', s.size() - p);
        if (!feed) return header; // a "#pgm=" without a line feed: no header at all
        header = {true, p, static_cast<size_t>(static_cast<const char*>(feed) - s.data())};
        return header;
    }
    return header;
}
} // namespace CLAP

bool HB_CLAP_Plugin::stateSave(const clap_ostream* stream)
{
    if (!engine || !stream || !stream->write) return false;
    try
    {
        const std::string header = kHeader + engine->getProgramNameForState() + "\n" + carriedValues(*engine);
        if (!writeAll(stream, header.data(), header.size())) return false;
        int32_t n = 0;
        const char* data = engine->getStateInfo(&n, 0, nullptr);
        return writeAll(stream, data, n > 0 && data ? static_cast<size_t>(n) : 0);
    }
    catch (...)
    {
        return false;
    }
}

bool HB_CLAP_Plugin::stateLoad(const clap_istream* stream)
{
    if (!engine || !stream || !stream->read) return false;
    try
    {
        const HostLoadScope hostLoad(loadingHostState);
        std::vector<char> s;
        if (!readAll(stream, s)) return false; // nothing loaded
        const size_t c = s.empty() ? 0 : strnlen(s.data(), s.size());
        // a text whose first bytes hold a NUL carries a 4-byte prefix; a stream shorter than the
        // prefix has no text at all
        size_t start = c < kHeaderLength ? std::min<size_t>(4, s.size()) : 0;
        const ProgramHeader header = CLAP::parseProgramNameHeader(s);
        if (header.found) start = header.start;
        // a refused state changed nothing: the name and the carried values stay too
        if (!engine->setStateInfo(s.data() + start, static_cast<int32_t>(s.size() - start), 1)) return false;
        if (header.found)
        {
            if (header.lineEnd > header.start + kHeaderLength)
                engine->setProgramName(s.data() + header.start + kHeaderLength,
                                       static_cast<int32_t>(header.lineEnd - header.start - kHeaderLength));
            else
                HB_STD::debugPrint("CLAP::parseProgramNameHeader: failure due to start >= end");
        }
        applyCarriedValues(*engine, s);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool HB_CLAP_Plugin::presetLoadFromLocation(uint32_t locationKind, const char* location, const char*)
{
    if (engine && locationKind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location)
        return engine->loadPreset(location);
    HB_STD::debugPrint(
        !engine ? "HB_CLAP_Plugin::presetLoadFromLocation failed because AudioMan is NULL"
                : "HB_CLAP_Plugin::presetLoadFromLocation failed because the location kind isn't a "
                  "file on disk");
    return false;
}
