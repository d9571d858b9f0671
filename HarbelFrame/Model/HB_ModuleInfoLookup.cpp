// Look-ups of a module's description record by key, alias or long name. Editors and wrappers
// address modules this way; the module count is asked again for every entry, so records added
// meanwhile are searched too.

#include "Engine/HB_AudioManager.h"

#include "Model/HB_ModuleInfo.h"

#include <cstring>

namespace
{

// Whether text holds exactly length bytes equal to name, within a slot of size bytes.
bool slotEquals(const char* slot, size_t size, const char* name, size_t length)
{
    // the first byte settles most comparisons of a search through every module
    if (size == 0 || slot[0] != (length > 0 ? name[0] : '\0')) return size == 0 && length == 0;
    return strnlen(slot, size) == length && std::memcmp(slot, name, length) == 0;
}

} // namespace

// The key, then (with aliases) the alias slots of key length + 1 bytes that follow it; a slot
// after the first one ends the list when it is empty.
bool HB_AudioMan::moduleKeyMatches(const HB_ModuleInfo& info, const char* name, size_t length)
{
    constexpr size_t kKeySize = sizeof(info.key);
    if (slotEquals(info.key, kKeySize, name, length)) return true;
    if (!info.hasAliases) return false;
    const size_t keyLength = strnlen(info.key, kKeySize);
    const size_t slot = keyLength + 1;
    for (size_t offset = slot; offset < kKeySize; offset += slot)
    {
        const char* alias = info.key + offset;
        if (offset > slot && alias[0] == 0) break;
        if (slotEquals(alias, kKeySize - offset, name, length)) return true;
    }
    return false;
}

HB_ModuleInfo* HB_AudioMan::findModuleInfo(const char* name, int32_t length)
{
    if (getNumModules() < 1 || length < 0 || (length > 0 && !name)) return nullptr;
    const size_t wanted = static_cast<size_t>(length);
    for (int32_t i = 0; i < getNumModules(); ++i)
    {
        HB_ModuleInfo* info = getModuleInfo(i);
        if (info && moduleKeyMatches(*info, length > 0 ? name : "", wanted)) return info;
    }
    return nullptr;
}

HB_ModuleInfo* HB_AudioMan::findModuleInfoByLongName(const char* name)
{
    if (getNumModules() <= 0 || !name) return nullptr;
    for (int32_t i = 0; i < getNumModules(); ++i)
    {
        HB_ModuleInfo* info = getModuleInfo(i);
        if (info && std::strncmp(info->longName, name, sizeof(info->longName)) == 0 &&
            std::strlen(name) < sizeof(info->longName))
            return info;
    }
    return nullptr;
}

int32_t HB_AudioMan::getNumModules()
{
    return mModuleInfoCount;
}
