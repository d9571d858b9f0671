// Look-ups of a module's description record by key, alias or long name. Editors and wrappers
// address modules this way; the module count is asked again for every entry, so records added
// meanwhile are searched too.

#include "Engine/Manager/HB_AudioManager.h"

#include "Model/HB_ModuleInfo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

// Whether text holds exactly length bytes equal to name, within a slot of size bytes.
bool slotEquals(const char* slot, size_t size, const char* name, size_t length)
{
    // the first byte settles most comparisons of a search through every module
    if (size == 0 || slot[0] != (length > 0 ? name[0] : '\0')) return size == 0 && length == 0;
    return strnlen(slot, size) == length && std::memcmp(slot, name, length) == 0;
}

// The key, then (with aliases) the alias slots of key length + 1 bytes that follow it; a slot
// after the first one ends the list when it is empty. visit(slot, size) returns true to stop.
template <class Visit> bool visitModuleNames(const HB_ModuleInfo& info, Visit visit)
{
    constexpr size_t kKeySize = sizeof(info.key);
    if (visit(info.key, kKeySize)) return true;
    if (!info.hasAliases) return false;
    const size_t keyLength = strnlen(info.key, kKeySize);
    const size_t slot = keyLength + 1;
    for (size_t offset = slot; offset < kKeySize; offset += slot)
    {
        const char* alias = info.key + offset;
        if (offset > slot && alias[0] == 0) break;
        if (visit(alias, kKeySize - offset)) return true;
    }
    return false;
}

} // namespace

bool HB_AudioMan::moduleKeyMatches(const HB_ModuleInfo& info, const char* name, size_t length)
{
    return visitModuleNames(info, [&](const char* slot, size_t size)
                            { return slotEquals(slot, size, name, length); });
}

// The readers look a module up by key once per section: a sorted index instead of a scan.
void HB_AudioMan::indexModuleKeys()
{
    mRecords.moduleKeyIndex.clear();
    mRecords.moduleKeyIndexCount = -1;
    if (!mRecords.moduleInfos || mRecords.moduleInfoCount <= 0) return;
    for (int32_t i = 0; i < mRecords.moduleInfoCount; ++i)
        visitModuleNames(mRecords.moduleInfos[i],
                         [&](const char* slot, size_t size)
                         {
                             mRecords.moduleKeyIndex.emplace_back(std::string(slot, strnlen(slot, size)), i);
                             return false;
                         });
    // the lowest record first among equal names: the first match of a scan
    std::sort(mRecords.moduleKeyIndex.begin(), mRecords.moduleKeyIndex.end());
    mRecords.moduleKeyIndexCount = mRecords.moduleInfoCount;
}

// The record index, -1 when none matches; a scan while the index stands for other records.
int32_t HB_AudioMan::lookUpModuleKey(const char* name, size_t length) const
{
    if (mRecords.moduleKeyIndexCount != mRecords.moduleInfoCount)
    {
        for (int32_t i = 0; i < mRecords.moduleInfoCount; ++i)
            if (moduleKeyMatches(mRecords.moduleInfos[i], name, length)) return i;
        return -1;
    }
    const std::string_view wanted(name, length);
    const auto found =
        std::lower_bound(mRecords.moduleKeyIndex.begin(), mRecords.moduleKeyIndex.end(), wanted,
                         [](const std::pair<std::string, int32_t>& entry, std::string_view key)
                         { return std::string_view(entry.first) < key; });
    if (found == mRecords.moduleKeyIndex.end() || found->first != wanted) return -1;
    return found->second;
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
    return mRecords.moduleInfoCount;
}
