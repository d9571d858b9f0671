/*
 * Decodes base64 by collecting six bits per digit and emitting a byte whenever eight are waiting.
 */
#include "Core/Format/HB_Base64.h"

#include <cstdint>

namespace
{

int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

bool decodeBase64(std::string_view text, std::string& out)
{
    out.clear();
    uint32_t bits = 0;
    int count = 0;
    for (char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') return true;
        const int digit = base64Digit(c);
        if (digit < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(digit);
        count += 6;
        // For "QQ==" two digits of 16 give 12 bits; the upper eight are 65, 'A', and the remaining
        // four are dropped at '='.
        if (count >= 8)
        {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return true;
}
