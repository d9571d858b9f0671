/*
 * Takes the engine state out of preset files. A caller maps the file first, then hands its bytes
 * to the reader for its container; the result is either a view of the state or an error text. The
 * program-file reader points into the bytes it was given, so the mapping must outlive the result,
 * while the property-list reader decodes into a string that the result owns.
 */
#include "Files/HB_PresetContainers.h"

#include "Core/Format/HB_Base64.h"
#include "Patch/HB_StateMark.h"

#include <fmt/format.h>

#include <system_error>

PresetFileState PresetFileState::failed(std::string why)
{
    PresetFileState state;
    state.error = std::move(why);
    return state;
}

PresetFileState PresetFileState::decoded(std::string bytes)
{
    PresetFileState state;
    state.owned = std::move(bytes);
    state.bytes = state.owned;
    return state;
}

namespace PresetFileReaders
{

namespace
{

std::string tooLarge(uint64_t bytes)
{
    return fmt::format("the file holds {} bytes, more than the {} a preset may hold", bytes, kMaxStateText);
}

} // namespace

HB_FileView::Buffer mapPresetFile(const std::filesystem::path& path, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    // fs::status follows links, so a link to a regular file passes. The size is asked only of a
    // regular file; anything else counts as 0 and is refused below.
    const uint64_t size = fs::is_regular_file(status) ? fs::file_size(path, failure) : 0;
    if (failure || !fs::is_regular_file(status) || size == 0)
    {
        *error = "missing, unreadable or empty file";
        return {};
    }
    if (size > static_cast<uint64_t>(kMaxStateBytes))
    {
        *error = tooLarge(size);
        return {};
    }
    HB_FileView::FileMap file(path);
    if (!file.data()) *error = "missing, unreadable or empty file";
    if (file.size() > static_cast<uint64_t>(kMaxStateBytes)) // grown since its size was taken
    {
        *error = tooLarge(file.size());
        return {};
    }
    return file;
}

PresetFileState fxpState(std::string_view file)
{
    // Exactly 60 bytes pass and give an empty state that still counts as ok.
    if (file.size() < kFxpHeaderBytes)
        return PresetFileState::failed("shorter than the 60-byte program header");
    return PresetFileState::inside(file.substr(kFxpHeaderBytes));
}

PresetFileState auPresetState(std::string_view file)
{
    if (file.substr(0, 6) == "bplist") return PresetFileState::failed("binary property list");
    if (file.find("<plist") == std::string_view::npos) return PresetFileState::failed("not a property list");
    constexpr std::string_view key = "<key>HB_STATE</key>";
    size_t at = file.find(key);
    if (at == std::string_view::npos)
        return PresetFileState::failed("could not extract state data from AU preset.");
    // Only white space may stand between the key and its data element.
    at = file.find_first_not_of(" \t\r\n", at + key.size());
    if (at == std::string_view::npos || file.substr(at, 6) != "<data>")
        return PresetFileState::failed("could not extract state data from AU preset.");
    const size_t end = file.find("</data>", at);
    if (end == std::string_view::npos) return PresetFileState::failed("unterminated data");
    std::string state;
    // The opening tag is 6 characters long: with it at 100 and the closing tag at 150, the text is
    // the 44 characters from 106.
    if (!decodeBase64(file.substr(at + 6, end - at - 6), state))
        return PresetFileState::failed("bad base64 data");
    return PresetFileState::decoded(std::move(state));
}

} // namespace PresetFileReaders
