#pragma once
/* The preset containers only a preset list reads, each from a file's bytes to the engine state inside
   it: the VST3 preset, the NKS preset (read whole, its plug-in checked) and the Pro Tools preset; the
   containers the engine reads too are in Files/HB_PresetContainers.h. Every offset and size read from a
   file is checked against the file; a damaged or foreign file gives an error text, never a read past
   its end. */

#include "Files/HB_PresetContainers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace PresetFileReaders
{

constexpr size_t kVuvHeaderBytes = 56;

// The component state entry: from 176 bytes in when its data starts with "VstW", else from 4.
PresetFileState vstPresetState(std::string_view file);
// The plug-in state of an NKS file, with the plug-in's four-character ID when known.
PresetFileState nksState(std::string_view file, std::optional<int32_t> pluginID);
// Checks the header field by field; the first mismatch is the error.
PresetFileState vuvState(std::string_view file, const std::string& path, std::optional<int32_t> pluginID);
// Why a file's bytes are no tuning text: empty, holding a NUL byte (the file is damaged), or without
// a "[Tuning]" or "[Exact Tuning]" section (notes it does not set would fall back to equal
// temperament, which the file never asked for); empty when the text can be read.
std::string tuningTextFault(std::string_view text);
// The 128 pitches, in semitones, that a tuning text gives the notes (at most 150).
void tuningValues(std::string_view text, float (&values)[128]);

} // namespace PresetFileReaders
