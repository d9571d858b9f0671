#pragma once
/* The scope's WAV export of traces 0 and 1: naming the file and choosing the frames. The module
   side (HB_Scope::exportWave, HB_ScopeExport.cpp) finds the folder, reads the recent-history
   rings over the window of the last main-plot build and writes through HB_WaveFileWriter.

   The export name is a text parameter that presets and host state can set: it is cleaned to one
   file-name element (no separators, no "..", no control characters) before it is joined to the
   export folder, so the file always lands inside that folder. */

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace HB_ScopeExport
{

inline constexpr int32_t kMaxNameLength = 511; // of the text parameter
// Bytes of the name part in the file name: with "Sample ", the time stamp, a counter and ".wav"
// the file name stays within Linux's 255 bytes.
inline constexpr size_t kMaxNameBytes = 200;
inline constexpr float kStartLevel = 0.0009765625f;     // 2^-10: the first louder value starts the file
inline constexpr float kEndLevel = 0.0000152587890625f; // 2^-16: quieter trailing values are dropped
inline constexpr int32_t kSilentFrames = 48;

// The name part, safe to use as (part of) one file name; cut at a character boundary.
std::string safeExportName(std::string_view name);

// "Sample <name> <dd-mm-YYYY HH-MM-SS>.wav"; counter > 1 adds " (counter)" before ".wav".
std::string exportFileName(const std::string& safeName, const std::tm& localTime, int32_t counter);

struct Frames
{
    int32_t first; // offset of the first frame from the window start
    int32_t count; // frames to write
    float gain;    // 1 / peak, 1 for silence
};

// Over length values of both rings from ring index start (wrapping at ringSize). The frames
// always lie inside the window.
Frames chooseFrames(const float* ring0, const float* ring1, int32_t ringSize, int32_t start,
                    int32_t length) noexcept;

} // namespace HB_ScopeExport
