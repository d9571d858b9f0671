/*
 * Holds the script records in the order they were added and searches them from the front, so the
 * earliest match wins. The pointers returned lead into the vector, and a later addScript may move
 * its records and leave them dangling.
 */
#include "ViewMan/Skin/HB_SkinScripts.h"

#include <algorithm>

void HB_SkinScripts::addScript(const std::string& path, const std::string& name, int32_t themeIndex,
                               int32_t flag)
{
    // A second add of a path changes nothing: the first name, theme index and flag stay.
    if (!findScriptByPath(path)) mRecords.push_back({path, name, themeIndex, flag});
}

const HB_ScriptRecord* HB_SkinScripts::getScript(size_t position) const
{
    return position < mRecords.size() ? &mRecords[position] : nullptr;
}

const HB_ScriptRecord* HB_SkinScripts::findScriptByName(const char* name) const
{
    // Comparing a std::string with a null pointer is undefined, hence the early return.
    if (name == nullptr) return nullptr;
    const auto found = std::find_if(mRecords.begin(), mRecords.end(),
                                    [&](const HB_ScriptRecord& record) { return record.name == name; });
    return found == mRecords.end() ? nullptr : &*found;
}

const HB_ScriptRecord* HB_SkinScripts::findScriptByPath(const std::string& path) const
{
    const auto found = std::find_if(mRecords.begin(), mRecords.end(),
                                    [&](const HB_ScriptRecord& record) { return record.path == path; });
    return found == mRecords.end() ? nullptr : &*found;
}

std::string HB_SkinScripts::findScriptNameByPath(const std::string& path) const
{
    const HB_ScriptRecord* record = findScriptByPath(path);
    return record ? record->name : std::string();
}
