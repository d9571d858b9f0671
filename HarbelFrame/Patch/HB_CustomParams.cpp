#include "Patch/HB_CustomParams.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Files/HB_FileView.h"
#include "Files/HB_SpecialFolders.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// Copies at most maxChars characters and a terminator; the rest of the field is zeroed, since
// parameter records and items are copied byte for byte.
template <size_t N> void copyIntoField(char (&field)[N], const char* source, size_t maxChars)
{
    const size_t n = std::min({std::strlen(source), maxChars, N - 1});
    std::memcpy(field, source, n);
    std::memset(field + n, 0, N - n);
}

// A name field of the process description; such fields need not be terminated.
std::string customFieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

bool isKeyEnd(char c)
{
    return c == '\0' || c == ':' || c == ' ' || c == '\t';
}

// Splits "module:parameter": the colon must come within the first kMaxKeyChars characters; the
// parameter key ends at a blank or colon, or after kMaxKeyChars characters.
bool splitToken(const char* token, char (&moduleKey)[CustomParamTable::kMaxKeyChars + 1],
                char (&parameterKey)[CustomParamTable::kMaxKeyChars + 1])
{
    constexpr int kMax = CustomParamTable::kMaxKeyChars;
    int colon = 0;
    while (colon < kMax && token[colon] != '\0' && token[colon] != ':')
        ++colon;
    if (colon == kMax || token[colon] != ':') return false;
    std::memcpy(moduleKey, token, static_cast<size_t>(colon));
    moduleKey[colon] = '\0';
    const char* rest = token + colon + 1;
    int n = 0;
    while (n < kMax && !isKeyEnd(rest[n]))
        ++n;
    std::memcpy(parameterKey, rest, static_cast<size_t>(n));
    parameterKey[n] = '\0';
    return true;
}

} // namespace

CustomParamTable::CustomParamTable() = default;

CustomParamTable::~CustomParamTable()
{
    release();
}

void CustomParamTable::release()
{
    if (mPublishedToItem) HB_FREE(mPublishedToItem);
    if (mPublishedToParameter) HB_FREE(mPublishedToParameter);
    mPublishedToItem = nullptr;
    mPublishedToParameter = nullptr;
    mItems.clear();
    mCount = 0;
}

void CustomParamTable::setup(HB_AudioMan& engine)
{
    release();
    const int32_t count = std::max(0, engine.getNumParameters(true));
    if (count == 0) return;
    const size_t bytes = static_cast<size_t>(count) * sizeof(int32_t);
    mPublishedToItem = static_cast<int32_t*>(HB_MALLOC(bytes));
    mPublishedToParameter = static_cast<int32_t*>(HB_MALLOC(bytes));
    mItems.resize(static_cast<size_t>(count));
    mCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        ParamTableItem& item = mItems[static_cast<size_t>(i)];
        item.automationIndex = i;
        if (const HB_parameter* p = engine.getParamInfo(i, true))
            copyIntoField(item.displayName, p->longName, ParamTableItem::kNameSize - 1);
        mPublishedToItem[i] = -1;
        mPublishedToParameter[i] = -1;
    }
}

void CustomParamTable::createCrossReference(HB_AudioMan& engine)
{
    readFile(engine);
    fillGaps(engine);
}

void CustomParamTable::readFile(HB_AudioMan& engine)
{
    const HB_ProcessDescription* description = engine.getProcessDescription();
    if (!description) return;
    const std::string maker = customFieldText(description->manufacturer, sizeof(description->manufacturer));
    const std::string sub = customFieldText(description->sub, sizeof(description->sub));
    // Only read here: the machine-wide folder is not the user's to create, and a missing one
    // simply means there is no table.
    const HB_OptionalPath folder =
        SFindDirectory(kFolderMaker, kDomainLocal, maker,
                       customFieldText(description->main, sizeof(description->main)), sub, kPathOnly);
    if (!folder)
    {
        HB_STD::debugPrint("Error(CustomParamTable::createCrossReference): Could not get App Support Dir.");
        return;
    }
    const fs::path file = *folder / ("com." + maker + "." + sub + ".publicparams.txt");
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return; // no table: the automation order stands
    HB_FileView::FileMap view(file);
    if (!view.data() || view.size() == 0)
    {
        HB_STD::debugPrint("Error(CustomParamTable::createCrossReference): Can't load Published");
        return;
    }
    HB_STD::debugPrint("LOADING CUSTOM PARAMS");
    const size_t size = static_cast<size_t>(view.size());
    auto* text = static_cast<char*>(HB_MALLOC(size + 1));
    std::memcpy(text, view.data(), size);
    text[size] = '\0';
    readLines(engine, text);
    HB_FREE(text);
}

void CustomParamTable::readLines(HB_AudioMan& engine, const char* text)
{
    HB_STD::LineReader reader(text, false);
    char line[kMaxLineChars + 1];
    int32_t previous = -1;
    while (reader.readLine(line, kMaxLineChars) > 0)
        readLine(engine, line, previous);
}

void CustomParamTable::readLine(HB_AudioMan& engine, const char* line, int32_t& previous)
{
    int32_t id = -1; // stays -1 when the line does not start with a number
    char token[kMaxLineChars + 1];
    char name[kMaxLineChars + 1];
    if (SScanf(line, "%d:%s\"%s\" ", &id, token, name) != 3) return;
    if (static_cast<int64_t>(id) != static_cast<int64_t>(previous) + 1)
        HB_STD::debugPrint("WARNING(CustomParamTable::createCrossReference): Out Of order: Param %d after %d",
                           id, previous);
    previous = id;
    if (id < 0 || id >= mCount) return;
    if (mPublishedToParameter[id] != -1)
    {
        HB_STD::debugPrint(
            "WARNING(CustomParamTable::createCrossReference): double assignemnt to Param %d - ignored", id);
        return;
    }
    pinParameter(engine, id, token, name);
}

void CustomParamTable::pinParameter(HB_AudioMan& engine, int32_t id, const char* token, const char* name)
{
    char moduleKey[kMaxKeyChars + 1];
    char parameterKey[kMaxKeyChars + 1];
    if (!splitToken(token, moduleKey, parameterKey)) return;
    const HB_parameter* p = engine.findParameter(moduleKey, parameterKey);
    if (!p) return;
    if (!(p->flags & kParamFlagAutomatable))
    {
        HB_STD::debugPrint(
            "WARNING(CustomParamTable::createCrossReference): non-automatable parameter %s %s can "
            "not be assigned automation slot",
            moduleKey, parameterKey);
        return;
    }
    const int32_t item = p->publishedNumber; // the automation index until a table is applied
    if (item < 0 || item >= mCount) return;
    assign(id, item, p->paramNumber, moduleKey, parameterKey);
    copyIntoField(mItems[static_cast<size_t>(item)].displayName, name, ParamTableItem::kNameSize - 1);
}

void CustomParamTable::fillGaps(HB_AudioMan& engine)
{
    int32_t last = -1;
    for (int32_t id = 0; id < mCount; ++id)
    {
        if (mPublishedToItem[id] != -1) continue;
        int32_t item = last + 1;
        while (item < mCount && mItems[static_cast<size_t>(item)].publishedID != -1)
            ++item;
        if (item == mCount) return; // cannot run short: each pin takes one ID and at most one item
        const HB_parameter* p = engine.getParamInfo(item, true);
        const HB_ModuleInfo* module = p ? engine.getModuleInfo(p->moduleNumber) : nullptr;
        assign(id, item, p ? p->paramNumber : -1, module ? module->key : "", p ? p->shortName : "");
        last = item;
    }
}

void CustomParamTable::assign(int32_t id, int32_t item, int32_t parameter, const char* moduleKey,
                              const char* parameterKey)
{
    ParamTableItem& entry = mItems[static_cast<size_t>(item)];
    entry.publishedID = id;
    entry.assignedAutomationIndex = item;
    entry.parameterIndex = parameter;
    HB_STD::sprintv(entry.keyText, "%s:%s", moduleKey, parameterKey);
    mPublishedToItem[id] = item;
    mPublishedToParameter[id] = parameter;
}

int32_t CustomParamTable::getInternalIDFromPublished(int32_t publishedID) const
{
    if (publishedID < 0 || publishedID >= mCount)
    {
        HB_STD::debugPrint("CustomParamTable::getInternalIDFromPublished out of bounds!");
        return 0;
    }
    return mPublishedToParameter[publishedID];
}

const char* CustomParamTable::getPublishedName(int32_t publishedID) const
{
    if (publishedID < 0 || publishedID >= mCount)
    {
        HB_STD::debugPrint("CustomParamTable::getInternalIDFromPublished out of bounds!");
        return nullptr;
    }
    const int32_t item = mPublishedToItem[publishedID];
    return item < 0 ? nullptr : mItems[static_cast<size_t>(item)].displayName;
}

const ParamTableItem* CustomParamTable::getItem(int32_t automationIndex) const
{
    if (automationIndex < 0 || automationIndex >= mCount) return nullptr;
    return &mItems[static_cast<size_t>(automationIndex)];
}

void CustomParamTable::applyToManager(HB_ParaMan& manager) const
{
    HB_ParamState* state = manager.getState();
    if (!state || !state->table || !state->automation) return;
    const int32_t count = std::min(manager.getAutomatableCount(), mCount);
    // A parameter pinned twice takes two IDs and leaves another without one: that one must not
    // keep an ID that now belongs to someone else.
    for (int32_t id = 0; id < count; ++id)
        if (const int32_t old = state->automation[id]; old >= 0 && old < state->count)
            state->table[old].publishedNumber = -1;
    for (int32_t id = 0; id < count; ++id)
    {
        int32_t parameter = getInternalIDFromPublished(id);
        if (parameter < 0 || parameter >= state->count) parameter = state->automation[id]; // unassigned
        if (parameter < 0 || parameter >= state->count) continue;
        HB_parameter& record = state->table[parameter];
        state->automation[id] = parameter;
        record.publishedNumber = id;
        const char* name = getPublishedName(id);
        if (name && name[0] != '\0') copyIntoField(record.longName, name, kAppliedNameChars);
    }
}
