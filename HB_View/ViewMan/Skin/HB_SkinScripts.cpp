#include "ViewMan/Skin/HB_SkinScripts.h"

#include <algorithm>

void HB_SkinScripts::add(const std::string& path, const std::string& name, int32_t themeIndex, int32_t flag)
{
    if (!findByPath(path)) mRecords.push_back({path, name, themeIndex, flag});
}

const HB_SkinScripts::Record* HB_SkinScripts::get(size_t position) const
{
    return position < mRecords.size() ? &mRecords[position] : nullptr;
}

const HB_SkinScripts::Record* HB_SkinScripts::findByName(const char* name) const
{
    if (name == nullptr) return nullptr;
    const auto found =
        std::find_if(mRecords.begin(), mRecords.end(), [&](const Record& record) { return record.name == name; });
    return found == mRecords.end() ? nullptr : &*found;
}

const HB_SkinScripts::Record* HB_SkinScripts::findByPath(const std::string& path) const
{
    const auto found =
        std::find_if(mRecords.begin(), mRecords.end(), [&](const Record& record) { return record.path == path; });
    return found == mRecords.end() ? nullptr : &*found;
}
