#pragma once
/* The preset containers a preset list reads, each from a file's bytes to the engine state inside
   it: the VST2 program file, the VST3 preset, the NKS preset, the Audio Unit property list and the
   Pro Tools preset. Every offset and size read from a file is checked against the file; a damaged
   or foreign file gives an error text, never a read past its end. */

#include <cstdint>
#include <optional>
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
constexpr size_t kVuvHeaderBytes = 56;

PresetFileState fxpState(std::string_view file);
// The component state entry: from 176 bytes in when its data starts with "VstW", else from 4.
PresetFileState vstPresetState(std::string_view file);
// The plug-in state of an NKS file, with the plug-in's four-character ID when known.
PresetFileState nksState(std::string_view file, std::optional<int32_t> pluginID);
// The data of key "HB_STATE" of an XML property list; a binary list is refused.
PresetFileState auPresetState(std::string_view file);
// Checks the header field by field; the first mismatch is the error.
PresetFileState vuvState(std::string_view file, const std::string& path, std::optional<int32_t> pluginID);
// The 128 pitches, in semitones, that a tuning text gives the notes (at most 150).
void tuningValues(std::string_view text, float (&values)[128]);

} // namespace PresetFileReaders
