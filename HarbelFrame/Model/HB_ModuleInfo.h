#pragma once
/* The description record of one module, 136 bytes, handed byte for byte to the editors (the AAX
   wrapper sends the whole array): the layout is fixed. The engine allocates one zeroed record per
   module at engage, sets every ownedModules entry to -1, and each module fills its own record on
   the description message. */

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct HB_ModuleInfo
{
    // The key, NUL-terminated; when hasAliases is set the aliases follow it, each in a slot of
    // (key length + 1) bytes, the list ending at a slot whose first byte is 0.
    char key[32];
    char longName[24]; // the module name's text after its first colon, terminated
    int32_t moduleID;  // index of this record in the engine's array
    int32_t group;
    int32_t attribute;        // module-defined, copied from the module
    int16_t ownedModules[32]; // IDs of the modules this one owns, in array order; -1 after the last
    uint8_t hasAliases;
    uint8_t hasParameters; // 1 when the module has at least one parameter
};

static_assert(std::is_standard_layout_v<HB_ModuleInfo>);
static_assert(std::is_trivially_copyable_v<HB_ModuleInfo>);
static_assert(offsetof(HB_ModuleInfo, key) == 0);
static_assert(offsetof(HB_ModuleInfo, longName) == 32);
static_assert(offsetof(HB_ModuleInfo, moduleID) == 56);
static_assert(offsetof(HB_ModuleInfo, group) == 60);
static_assert(offsetof(HB_ModuleInfo, attribute) == 64);
static_assert(offsetof(HB_ModuleInfo, ownedModules) == 68);
static_assert(offsetof(HB_ModuleInfo, hasAliases) == 132);
static_assert(offsetof(HB_ModuleInfo, hasParameters) == 133);
static_assert(sizeof(HB_ModuleInfo) == 136);
