#pragma once
/* The state mark: the first line of every state block this engine writes,
       "#Check=<bytes> <checksum>"
   where <bytes> counts everything after the line and <checksum> is the CRC-32 (zlib's) of exactly
   those bytes, in hexadecimal. It tells a whole block from a cut or altered one before anything
   is applied. Older readers take the line for an unknown header key and pass it by.

   Texts without the line (older saves, presets, the built-in patches) are checked as far as they
   can be: they must hold a module section ("#cm=") or a developer directive line ("!NAME="), and
   show where they end: a binary section that decodes whole, which every save of the writer
   (a text with the "#Endian=" line) carries, or chunks after the terminator (the older layout);
   a text without either must end with a whole line.

   Everything checked here comes from hosts and disks: reads stay within [0, length). A state
   longer than kMaxStateBytes is refused before a byte of it is looked at, and a whole text may
   carry at most kMaxStatePaddingBytes zero bytes behind it. */

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest state or preset file that any reader takes, in bytes. Real states hold about 50 KB and
// the largest the tests make about 10 MB: a file beyond this is refused on its size, unread.
inline constexpr int32_t kMaxStateBytes = 64 << 20;
inline constexpr const char* kMaxStateText = "64 MiB";
// Zero bytes a whole state may carry behind its text: its terminator and a host's alignment.
inline constexpr size_t kMaxStatePaddingBytes = 16;

// The mark line (with its line feed) for the size bytes at body.
std::string stateMarkLine(const char* body, int32_t size);

// Puts the mark line for block[at, size) in front of block[at]; returns the block's new size.
int32_t insertStateMark(std::vector<char>& block, int32_t at, int32_t size);

// True when text[0, length) is whole: a marked block whose counted bytes and checksum agree
// (zero bytes behind them are padding), or an unmarked text that passes the checks above. On
// false, *reason names the damage for the log.
bool isWholeState(const char* text, int32_t length, const char** reason);
