#pragma once
/* Naming files: joining folder, name and extension, finding a path that does not exist yet,
   checking and cleaning file names, and a few small text operations the file code shares.

   Names are joined to their folder as one more path element: a leading "/" in a name never
   replaces the folder. Existence tests see every kind of entry (a dangling link included), so a
   path handed out as free never writes through a link. Linux file systems are case-sensitive:
   "Take 2" and "take 2" are different names. */

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace HB_STD
{

// folder / (name + "." + extension); no dot is added when extension begins with ".".
std::filesystem::path composeFilePath(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& extension);

// folder / wantedName when that is free, else the first free folder / nameMaker(n) for n from
// firstCounter up to 9998. Nothing (and a log line) when every name is taken or a status
// cannot be read.
std::optional<std::filesystem::path> uniquePath(const std::filesystem::path& folder,
                                                const std::string& wantedName,
                                                const std::function<std::string(int32_t)>& nameMaker,
                                                int32_t firstCounter);

inline constexpr size_t kNoNameLimit = ~size_t(0);

// The first free folder / (base + counter + extension), where a counter found at the end of name
// (after the last separator) is continued with its zero padding, else counting starts at
// firstCounter. Names are kept shorter than maxNameLength bytes by cutting the base at a
// character boundary. Nothing (and a log line) when the limit leaves no room for the counter
// and extension, or a status cannot be read.
std::optional<std::filesystem::path> uniqueCountedPath(const std::filesystem::path& folder,
                                                       const std::string& name, size_t maxNameLength,
                                                       const std::string& extension, char separator,
                                                       int32_t firstCounter);

// Refused characters: " % * / : < = > ? \ |
bool isValidFileName(std::string_view name);
std::string makeValidFileName(std::string_view name); // each refused character becomes a blank

// Valid UTF-8 without control characters (C0, DEL; a NUL too, which would cut the name).
bool isPrintableUtf8(std::string_view text);

bool isBlank(std::string_view text); // empty, or blanks (32) only; a tab is not a blank

// Right-aligned in width characters, filled on the left: (-7, 3, '0') gives "0-7".
std::string toPaddedString(int32_t value, int width, char fill);

// An optional "-" at position, then decimal digits; nothing without a digit, outside int32 or
// when position is not inside text. Characters after the digits are ignored.
std::optional<int32_t> parseInt(std::string_view text, size_t position);

// Names the calling thread; Linux keeps the first 15 bytes (cut at a character boundary).
void setThreadName(const std::string& name);

} // namespace HB_STD
