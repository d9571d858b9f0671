#include "Patch/HB_ModSourceTables.h"

#include "Core/Log/HB_STD_Log.h"

#include <cctype>
#include <iterator>
#include <utility>

namespace
{

// Both directions of each pair; a name occurs in one pair only, so at most one applies.
constexpr std::pair<const char*, const char*> kLegacyNames[] = {
    {"ArpModulator", "ArpMod"},  {"Pressure", "ATouch"}, {"KeyFollow", "KeyFol"},
    {"Voice", "StackVoice"},     {"ADSR1", "Env1"},      {"ADSR2", "Env2"},
    {"ADSR3", "Env3"},           {"ADSR4", "Env4"},      {"BreathCtrl", "Control A"},
    {"Expression", "Control B"}, {"Breath", "CtrlA"},    {"Xpress", "CtrlB"},
    {"MMap1", "Mapper 1"},       {"MMap2", "Mapper 2"},  {"MMap3", "Mapper 3"},
    {"MMap4", "Mapper 4"},
};

std::string swapPairs(std::string name, const std::pair<const char*, const char*>* pairs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (name == pairs[i].first)
            name = pairs[i].second;
        else if (name == pairs[i].second)
            name = pairs[i].first;
    }
    return name;
}

std::string lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Lower case without blanks.
std::string folded(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) > 32)
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int32_t findFolded(const std::vector<std::string>& list, const std::string& name)
{
    const std::string key = folded(name);
    for (size_t i = 0; i < list.size(); ++i)
        if (folded(list[i]) == key) return static_cast<int32_t>(i);
    return -1;
}

} // namespace

HB_ModSourceTables::HB_ModSourceTables(std::vector<std::string> engineSources,
                                       std::vector<std::string> engineVcaSources)
    : mEngineSources(std::move(engineSources)), mEngineVcaSources(std::move(engineVcaSources))
{
}

void HB_ModSourceTables::setModSourceCount(int32_t count)
{
    mModCount = count > 0 ? count : 0;
    mModTable.assign(static_cast<size_t>(mModCount), 0);
}

void HB_ModSourceTables::setVcaSourceCount(int32_t count)
{
    mVcaCount = count > 0 ? count : 0;
    mVcaTable.assign(static_cast<size_t>(mVcaCount), 0);
}

int32_t HB_ModSourceTables::findModSource(const std::string& name) const
{
    const std::string key = lower(name);
    for (size_t i = 0; i < mEngineSources.size(); ++i)
        if (lower(mEngineSources[i]) == key) return static_cast<int32_t>(i);

    std::string renamed = swapPairs(name, kLegacyNames, std::size(kLegacyNames));
    int32_t found = findFolded(mEngineSources, renamed);
    if (found >= 0) return found;

    if (renamed == "KeyFollow2")
        renamed = "KeyFollow";
    else if (renamed == "StackVoice" || renamed == "VoiceStack" || renamed == "Voice")
        renamed = "Constant";
    return findFolded(mEngineSources, renamed);
}

void HB_ModSourceTables::addModSource(const std::string& name)
{
    if (mModFill >= mModCount) return;
    const int32_t position = mModFill++;
    mModTable[static_cast<size_t>(position)] = 0;
    const int32_t found = findModSource(name);
    if (found < 0)
    {
        HB_STD::debugPrint("ALERT! Can't find Modulation Source '%s'", name.c_str());
        return;
    }
    mModTable[static_cast<size_t>(position)] = found;
}

int32_t HB_ModSourceTables::findVcaSource(const std::string& name) const
{
    const int32_t found = findFolded(mEngineVcaSources, name);
    if (found >= 0) return found;
    static constexpr std::pair<const char*, const char*> kEnvelopes[] = {
        {"ADSR1", "Env1"}, {"ADSR2", "Env2"}, {"ADSR3", "Env3"}, {"ADSR4", "Env4"}};
    const std::string renamed = swapPairs(name, kEnvelopes, std::size(kEnvelopes));
    for (size_t i = 0; i < mEngineVcaSources.size(); ++i)
        if (mEngineVcaSources[i] == renamed) return static_cast<int32_t>(i);
    return -1;
}

void HB_ModSourceTables::addVcaSource(const std::string& name)
{
    if (mVcaFill >= mVcaCount) return;
    const int32_t position = mVcaFill++;
    const int32_t found = findVcaSource(name);
    if (found < 0) HB_STD::debugPrint("ALERT! '%s' is not a known VCA Source", name.c_str());
    mVcaTable[static_cast<size_t>(position)] = found < 0 ? 0 : found;
}

int32_t HB_ModSourceTables::modSourceEntry(int32_t position) const
{
    return position >= 0 && position < mModCount ? mModTable[static_cast<size_t>(position)] : -1;
}

int32_t HB_ModSourceTables::vcaSourceEntry(int32_t position) const
{
    return position >= 0 && position < mVcaCount ? mVcaTable[static_cast<size_t>(position)] : -1;
}

int32_t HB_ModSourceTables::translate(int32_t value, uint32_t flags, float maximum,
                                      const char* longName) const
{
    if (flags & kModSourceSelector)
    {
        if (value >= 0 && value < mModCount)
        {
            value = mModTable[static_cast<size_t>(value)];
        }
        else
        {
            // Sources beyond the text's list keep their distance from the end of the list.
            if (value > mModCount) value = value - mModCount + static_cast<int32_t>(mEngineSources.size());
            if (static_cast<float>(value) > maximum)
                value = 0;
            else
                HB_STD::debugPrint("Param %s can exceed number of ModSources", longName ? longName : "");
        }
    }
    if (flags & kVcaSourceSelector)
        value = value >= 0 && value < mVcaCount ? mVcaTable[static_cast<size_t>(value)] : 0;
    return value;
}
