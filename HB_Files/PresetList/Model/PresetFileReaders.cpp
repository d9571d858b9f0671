/*
 * Takes the engine state out of the bytes of three preset formats and the pitches out of a tuning
 * text. The preset readers answer with a part of the given bytes, a decoded state, or an error
 * text. For tuning texts, tuningTextFault judges the bytes and tuningValues reads them without
 * judging, so the check belongs first.
 */
#include "PresetList/Model/PresetFileReaders.h"

#include "Core/Log/HB_STD_Log.h"
#include "NKS/NKS_File.h"
#include "Voices/Tuning/HB_TuningTable.h"

#include <fmt/format.h>

#include <cstring>

namespace PresetFileReaders
{
namespace
{

// Starts at the last byte, which is the most significant: the bytes 30 01 (hex) with width 2 give
// 0x0130, or 304. The caller must have checked that the range lies inside the file.
uint64_t readLittleEndian(std::string_view bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The cast to an unsigned byte keeps values from 0x80 up from being sign-extended into the higher
// bits.
uint32_t readBigEndian32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The code needs at least four characters; "ostl" gives 0x6F73746C.
uint32_t fourCharCode(const char* code)
{
    return readBigEndian32(code, 0);
}

} // namespace

// Follows the header to the chunk list and walks its entries until the component state is found.
PresetFileState vstPresetState(std::string_view file)
{
    // header: "VST3", version, 32-character class ID, 64-bit offset of the chunk list
    constexpr size_t kHeaderBytes = 48, kEntryBytes = 20;
    if (file.size() < kHeaderBytes || file.substr(0, 4) != "VST3")
        return PresetFileState::failed("not a VST3 preset");
    const uint64_t listAt = readLittleEndian(file, 40, 8);
    // The offset is compared first, so the subtraction cannot wrap. The 8 bytes required are the
    // "List" mark and the entry count.
    if (listAt > file.size() || file.size() - listAt < 8 || file.substr(listAt, 4) != "List")
        return PresetFileState::failed("loading failed obviously.");
    const uint64_t count = readLittleEndian(file, listAt + 4, 4);
    // Dividing the space left avoids a product that could overflow. With the list at 100 in a file
    // of 168 bytes, (168 - 100 - 8) / 20 allows 3 entries.
    if (count > (file.size() - listAt - 8) / kEntryBytes)
        return PresetFileState::failed("loading failed obviously.");
    for (uint64_t i = 0; i < count; ++i)
    {
        // An entry is a 4-byte chunk ID, an 8-byte offset and an 8-byte size.
        const size_t entry = listAt + 8 + i * kEntryBytes;
        const uint64_t offset = readLittleEndian(file, entry + 4, 8),
                       size = readLittleEndian(file, entry + 12, 8);
        // Checked for each entry visited, so a bad one ahead of the component state fails the
        // whole file.
        if (offset > file.size() || size > file.size() - offset)
            return PresetFileState::failed("chunk beyond the end");
        if (file.substr(entry, 4) == "Cont")
        {
            HB_STD::debugPrint("loading Steinberg::Vst::kControllerState...");
            HB_STD::debugPrint("size: %d", static_cast<int>(size));
        }
        if (file.substr(entry, 4) != "Comp") continue;
        HB_STD::debugPrint("loading Steinberg::Vst::kComponentState...");
        HB_STD::debugPrint("size: %d", static_cast<int>(size));
        const std::string_view data = file.substr(offset, size);
        // A state of 200 bytes starting with "VstW" yields its last 24. Data shorter than 4 bytes
        // cannot match the mark and fails the size check that follows.
        const size_t skip = data.substr(0, 4) == "VstW" ? 176 : 4;
        if (size < skip) return PresetFileState::failed("component state shorter than its header");
        return PresetFileState::inside(data.substr(skip));
    }
    return PresetFileState::failed("no component state");
}

PresetFileState nksState(std::string_view file, std::optional<int32_t> pluginID)
{
    NKS_RiffFile riff = NKS_RiffFile::fromBytes(std::string(file));
    NKS_Data data;
    // The ID has to be in place before read() runs on this data.
    if (pluginID) data.pluginInfo.setIntValue(&PLID::vstMagic, *pluginID);
    NKS_File(&riff, &data).read();
    return PresetFileState::decoded(data.getPluginState());
}

// The six checked fields are big-endian 32-bit numbers at offsets 0 to 20; the rest of the 56
// bytes is skipped unchecked.
PresetFileState vuvState(std::string_view file, const std::string& path, std::optional<int32_t> pluginID)
{
    if (file.size() < kVuvHeaderBytes) return PresetFileState::failed("shorter than its 56-byte header");
    struct Field
    {
        const char* what;
        uint64_t expected;
    };
    // Without a known plug-in ID the expected value is UINT64_MAX, which no 32-bit field can
    // equal, so the file is refused. A known ID goes through uint32_t first, or a negative one
    // would be widened to a number that never matches.
    const Field fields[] = {
        {"filesize", file.size()},
        {"version", 1},
        {"manufacturer", fourCharCode("QVfX")},
        {"product", fourCharCode("Q3MD")},
        {"pluginID", pluginID ? static_cast<uint32_t>(*pluginID) : UINT64_MAX},
        {"chunk ID", fourCharCode("ostl")},
    };
    for (size_t i = 0; i < std::size(fields); ++i)
    {
        const uint32_t stored = readBigEndian32(file, i * 4);
        if (stored == fields[i].expected) continue;
        const char* label = i == 0 ? "file" : "expected";
        return PresetFileState::failed(fmt::format("Error reading {}: {} mismatch. {}: {} header: {}.", path,
                                                   fields[i].what, label, fields[i].expected, stored));
    }
    return PresetFileState::inside(file.substr(kVuvHeaderBytes));
}

// The first fault found is the one reported. The section names are searched for anywhere in the
// text, with exact case.
std::string tuningTextFault(std::string_view text)
{
    if (text.empty()) return "the file is empty";
    if (text.find('\0') != std::string_view::npos) return "the file holds a NUL byte (damaged)";
    if (text.find("[Tuning]") == std::string_view::npos &&
        text.find("[Exact Tuning]") == std::string_view::npos)
        return "no [Tuning] section";
    return {};
}

void tuningValues(std::string_view text, float (&values)[128])
{
    // Cuts at the first NUL; when there is none, find() gives npos and the whole text is kept.
    const std::string terminated(text.substr(0, text.find('\0'))); // the file carries no terminator
    const HB_TuningTable table(terminated.c_str());
    for (int note = 0; note < 128; ++note)
        values[note] = table.getPitch(note);
}

} // namespace PresetFileReaders
