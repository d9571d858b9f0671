#pragma once
/* The 128-bit class identifiers under which hosts know a plug-in variant. The VST3 factory
   registers the processor under makePluginClassId of the plug-in code, the CLAP entry announces
   the same identifier as each descriptor's VST3 component, and the CLAP state converters name it
   as their VST3 source, so a host can match the formats of one variant. The three fixed words are
   the product's identity: never change them. */

#include <cstdint>
#include <string>

struct HB_ClassId
{
    uint32_t words[4] = {}; // as the VST3 identifier's four 32-bit words

    // The 16 bytes, each word most significant byte first.
    void toBytes(uint8_t bytes[16]) const;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": upper-case hex of the 16 bytes in order.
    std::string toRegistryString() const;
    bool operator==(const HB_ClassId&) const = default;
};

// Three fixed words, then the plug-in code.
void makePluginClassId(HB_ClassId& id, uint32_t pluginCode);
// The identifier the published VST3 rule gives a replacement of a VST 2 plug-in: 32 hex digits,
// "%06X" of "VSE" (controller) or "VST", "%08X" of the code and "%02X" of the first nine bytes of
// the name (00 past its end), read as four words.
void makeCompatibleClassId(HB_ClassId& id, uint32_t pluginCode, const char* name, bool controller);
