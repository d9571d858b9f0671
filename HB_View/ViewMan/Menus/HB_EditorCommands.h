#pragma once
/* The editor commands that skin buttons run, by four-character code; the view manager's
   executeCommand runs them and its registerCommands lists them in a native menu. */

#include <cstdint>
#include <span>

namespace HB_EditorCommands
{

struct Record
{
    uint32_t code;
    char name[32];
};

constexpr uint32_t fourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

std::span<const Record> getList();

} // namespace HB_EditorCommands
