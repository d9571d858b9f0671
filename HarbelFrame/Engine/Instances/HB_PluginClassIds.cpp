/*
 * Builds 128-bit class identifiers as four 32-bit words, either from fixed words plus the plug-in
 * code or from the code and name, and converts them to bytes and text.
 */
#include "Engine/Instances/HB_PluginClassIds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// the product's identity towards VST3 hosts: fixed for ever
constexpr uint32_t kClassIdWords[3] = {0x4F535452, 0x514E5433, 0x9C1E5A07};
} // namespace

void HB_ClassId::toBytes(uint8_t bytes[16]) const
{
    // Shifts of 24, 16, 8 and 0 make the order independent of the machine: 0x11223344 becomes 11
    // 22 33 44.
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (24 - 8 * b));
}

std::string HB_ClassId::toRegistryString() const
{
    uint8_t b[16];
    toBytes(b);
    char text[40];
    std::snprintf(text, sizeof(text),
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

void makePluginClassId(HB_ClassId& id, uint32_t pluginCode)
{
    id.words[0] = kClassIdWords[0];
    id.words[1] = kClassIdWords[1];
    id.words[2] = kClassIdWords[2];
    id.words[3] = pluginCode;
}

void makeCompatibleClassId(HB_ClassId& id, uint32_t pluginCode, const char* name, bool controller)
{
    const uint32_t prefix = controller ? ('V' << 16 | 'S' << 8 | 'E') : ('V' << 16 | 'S' << 8 | 'T');
    char text[40];
    int at = std::snprintf(text, sizeof(text), "%06X%08X", prefix, pluginCode);
    const size_t length = name ? std::strlen(name) : 0;
    // Six, eight and eighteen digits make 32, which fit in text. The uint8_t cast keeps a negative
    // char from printing as eight digits.
    for (size_t i = 0; i < 9; ++i)
        at += std::snprintf(text + at, sizeof(text) - static_cast<size_t>(at), "%02X",
                            i < length ? static_cast<uint8_t>(name[i]) : 0u);
    for (int w = 0; w < 4; ++w)
    {
        // The ninth byte stays zero to terminate the eight digits for strtoul.
        char word[9] = {};
        std::memcpy(word, text + w * 8, 8);
        id.words[w] = static_cast<uint32_t>(std::strtoul(word, nullptr, 16));
    }
}
