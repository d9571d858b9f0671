#pragma once
/* The preset containers that both the engine's preset loading and the preset list read the same way:
   each from a file's bytes to the engine state inside it, or an error text; and the one way they
   open a preset file, with its size checked before anything is mapped. */

#include "Files/HB_FileView.h"

#include <filesystem>
#include <string>
#include <string_view>

struct PresetFileState
{
    std::string_view bytes; // the state, inside the file's bytes or inside owned
    std::string owned;      // a state the reader had to decode
    std::string error;      // set: nothing to hand over
    bool ok() const { return error.empty(); }
    static PresetFileState failed(std::string why);
    static PresetFileState inside(std::string_view bytes) { return {bytes, {}, {}}; }
    static PresetFileState decoded(std::string bytes);
};

namespace PresetFileReaders
{

constexpr size_t kFxpHeaderBytes = 60;

// The whole file mapped, or an empty view and *error set: a file larger than kMaxStateBytes
// (HB_StateMark.h) is refused on its size before it is mapped; an empty file, a folder, a pipe or a
// device is not mapped either.
HB_FileView::Buffer mapPresetFile(const std::filesystem::path& path, std::string* error);

// The VST2 program file: the state follows the program header.
PresetFileState fxpState(std::string_view file);
// The data of key "HB_STATE" of an XML property list; a binary list is refused.
PresetFileState auPresetState(std::string_view file);

} // namespace PresetFileReaders
