/*
 * Stands between the editor's controls and the engine's parameters. Initialize derives tables from
 * the engine's records, sized by the modules copied before it, so copyEngineModules has to come
 * first. Controls hang their ports into per-parameter slots with connect; a value arriving through
 * view_setParameter or extern_setParameter is brought into range and handed to the ports found
 * there. Name look-ups run over an index built on demand and checked against the live records, and
 * reads for the display can go through a per-pass cache or through addresses laid out beforehand.
 */
#include "Core/Interface/HB_View_Interface.h"

#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Control/HB_ViewControl.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_ParaMan.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManInfoRecords.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{

// Kinds are compared by the low byte alone; higher bits of a type are dropped first.
constexpr uint32_t kInterfaceTypeMask = 0xFF;
// Of these bits a selector may carry 0x10 and no other: flags 0x30 pass, since 0x20 lies outside
// the mask, but 0x110 fails on 0x100.
constexpr uint32_t kInterfaceSelectorFlagMask = 0x101e0110;
constexpr uint32_t kSelectorFlags = 0x10;
constexpr uint32_t kFlagMetaSelector = 0x40;
constexpr uint32_t kFlagPresetParameter = 0x2000;
constexpr uint32_t kExtraNoUnconnectedInfo = 0x800;
constexpr uint32_t kComplexTextType = 0x604; // a complex value that holds a text

uint32_t interfaceTypeOf(const HB_parameter* info)
{
    return info->type & kInterfaceTypeMask;
}

bool isComplex(const HB_parameter* info)
{
    return interfaceTypeOf(info) == k_complex;
}

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2, where std::round would give
// -3.
float roundHalfUp(float value)
{
    return std::floor(value + 0.5f);
}

bool allows(const HB_parameter* info, int64_t value)
{
    if (value < 0 || value >= HB_parameter::kNumMappedValues) return false; // the mask covers 0..127
    // The mask is packed 32 values to a word: value 70 is bit 6 of word 2.
    return (info->allowedMask[value / 32] >> (value % 32)) & 1u;
}

// Alternative names follow the first one's terminator; the list ends at an empty name. A module
// keeps each alias in a slot of (key length + 1) bytes, a parameter packs them one after another.
bool nameListHas(const char* field, size_t fieldSize, const char* name, bool walkAliases, bool fixedSlots)
{
    // The comparison is bounded by the field, so a name filling it needs no terminator. Such a
    // name also matches longer names that begin with it, which is what the cut names of the index
    // reproduce.
    if (std::strncmp(field, name, fieldSize) == 0) return true;
    if (!walkAliases) return false;
    // The first name's length sets the step for fixed slots, whatever the length of the aliases
    // themselves.
    const size_t slot = strnlen(field, fieldSize) + 1;
    for (size_t offset = slot; offset < fieldSize;)
    {
        const char* alias = field + offset;
        const size_t room = fieldSize - offset;
        if (alias[0] == 0) return false;
        if (std::strncmp(alias, name, room) == 0) return true;
        // Fixed slots: "AB1", "AB2" stand at offsets 0 and 4, and the next is looked for at 8.
        // Packed: after "Vol" at 0 and "Volume" at 4 the next begins at 11.
        offset += fixedSlots ? slot : strnlen(alias, room) + 1;
    }
    return false;
}

bool moduleMatches(const HB_ModuleInfo& module, const char* name)
{
    return nameListHas(module.key, sizeof module.key, name, module.hasAliases != 0, true);
}

bool parameterMatches(const HB_parameter& p, const char* name)
{
    // Without this an empty search name would match each record that has no name.
    if (p.shortName[0] == 0) return false;
    return nameListHas(p.shortName, sizeof p.shortName, name, p.hasAlias != 0, false);
}

// Calls visit(name, cut) for each name nameListHas answers a parameter's field to: cut when the name
// fills the field to its end, so that every longer name it begins matches too.
template <class Visit> void forEachParameterName(const HB_parameter& p, Visit&& visit)
{
    // Must visit exactly the names that parameterMatches accepts: one left out here would make the
    // index miss a parameter that the plain walk finds.
    constexpr size_t kField = sizeof p.shortName;
    if (p.shortName[0] == 0) return; // parameterMatches refuses such a record
    const size_t length = strnlen(p.shortName, kField);
    visit(std::string_view(p.shortName, length), length == kField);
    if (!p.hasAlias) return;
    for (size_t offset = length + 1; offset < kField;)
    {
        const char* alias = p.shortName + offset;
        const size_t room = kField - offset;
        if (alias[0] == 0) return;
        const size_t aliasLength = strnlen(alias, room);
        visit(std::string_view(alias, aliasLength), aliasLength == room);
        offset += aliasLength + 1;
    }
}

// The same for a module's key and the aliases in its fixed slots (as moduleMatches reads them).
template <class Visit> void forEachModuleName(const HB_ModuleInfo& m, Visit&& visit)
{
    constexpr size_t kField = sizeof m.key;
    const size_t length = strnlen(m.key, kField);
    visit(std::string_view(m.key, length), length == kField);
    if (!m.hasAliases) return;
    // The step stays the key's length plus one, as in the fixed-slot case of nameListHas.
    for (size_t offset = length + 1; offset < kField; offset += length + 1)
    {
        const char* alias = m.key + offset;
        const size_t room = kField - offset;
        if (alias[0] == 0) return;
        const size_t aliasLength = strnlen(alias, room);
        visit(std::string_view(alias, aliasLength), aliasLength == room);
    }
}

} // namespace

// A cache over the engine's names. It is thrown away when the parameter or module count no longer
// fits, and a hit is checked against the live record, because a rename changes no count.
struct HB_View_Interface::ParameterNames
{
    // Together with std::equal_to<> this lets find take a string_view; without is_transparent a
    // std::string would be built for each look-up.
    struct NameHash // looks names up without copying them
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    int32_t indexed = 0; // parameters the index was made from
    // One map per module number, so that two modules may use the same short name. Each map leads
    // to the lowest parameter index bearing the name.
    std::vector<std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>> byModule;
    struct CutName // a name that fills its field: it matches every name it begins (rare)
    {
        // For module names both numbers hold the module id.
        int32_t moduleId, index;
        std::string prefix;
    };
    std::vector<CutName> cutNames;
    // the modules' keys and aliases the same way, by module id
    int32_t modulesIndexed = 0;
    // Leads from a key or alias to the lowest module id that carries it.
    std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> modules;
    std::vector<CutName> cutModules;
};

HB_View_Interface::HB_View_Interface() = default;
// Defined here because ParameterNames is complete only in this file, which the deletion of the
// owned index requires.
HB_View_Interface::~HB_View_Interface()
{
    releaseModulePresetLists();
}

// Null without an engine, so callers test the record before use.
const HB_parameter* HB_View_Interface::getParamInfo(int32_t index, bool automatableNumbering)
{
    HB_AudioMan* engine = getAudioMan();
    return engine ? engine->getParamInfo(index, automatableNumbering) : nullptr;
}

int32_t HB_View_Interface::getNumParameters()
{
    if (HB_AudioMan* engine = getAudioMan()) return engine->getNumParameters();
    HB_STD::debugPrint("HB_View_Interface::getNumParameters() failed...");
    return 0;
}

int32_t HB_View_Interface::getNumParametersOf(bool automatableOnly)
{
    HB_AudioMan* engine = getAudioMan();
    return engine ? engine->getNumParametersOf(automatableOnly) : 0;
}

// Without an engine the copied module records are counted instead.
int32_t HB_View_Interface::getNumModules()
{
    HB_AudioMan* engine = getAudioMan();
    return engine ? engine->getNumModules() : static_cast<int32_t>(mModules.size());
}

// Searches by moduleID and not by position, since copyEngineModules may have passed over missing
// records. The pointer leads into mModules and ends with the next copy.
HB_ModuleInfo* HB_View_Interface::getModuleInfo(int32_t moduleId)
{
    for (HB_ModuleInfo& module : mModules)
        if (module.moduleID == moduleId) return &module;
    return nullptr;
}

// Walks the copies in stored order, so of two modules sharing a name the earlier one answers. The
// pointer has the same lifetime as that of getModuleInfo.
HB_ModuleInfo* HB_View_Interface::findModuleInfo(const char* name, int32_t /*length*/)
{
    if (!name) return nullptr;
    for (HB_ModuleInfo& module : mModules)
        if (moduleMatches(module, name) || (name[0] == 0 && module.key[0] == 0)) return &module;
    return nullptr;
}

// Replaces the module copies, which invalidates pointers handed out before. Modules the engine
// answers null for are skipped, so a copy's position can be lower than its id.
void HB_View_Interface::copyEngineModules(HB_AudioMan& engine)
{
    mModules.clear();
    for (int32_t i = 0, n = engine.getNumModules(); i < n; ++i)
        if (const HB_ModuleInfo* module = engine.getModuleInfo(i))
        {
            mModules.push_back(*module);
            // The in-use bit goes into the copy; the engine's own record stays as it was.
            mModules.back().group |= static_cast<int32_t>(kModuleInUse);
        }
}

// Rebuilds the tables from the engine's current records. The order matters: the first-parameter
// map must be filled before the name look-ups at the end, because findParameterInModule answers
// null for a module without an entry in it.
void HB_View_Interface::Initialize(HB_ViewMan* viewMan)
{
    mViewMan = viewMan;
    const int32_t n = std::max(getNumParameters(), 0);
    // One flat array holds a block of kSlotsPerParameter ports for each parameter. Assigning nulls
    // drops earlier connections, so controls have to connect again afterwards.
    mConnections.assign(static_cast<size_t>(n) * kSlotsPerParameter, nullptr);
    mFirstParameterOfModule.assign(mModules.size(), -1);
    // The old index belongs to the old tables; the first look-up below makes a new one.
    mParameterNames.reset();
    mInterCom = {};
    mSelectorParameters.clear();
    mNumMetaParameters = 0;
    // Walking downwards leaves the lowest index in the map: for a module with parameters 12, 13
    // and 14 the last write is 12. It also puts the selector list in descending order.
    for (int32_t index = n - 1; index >= 0; --index)
    {
        const HB_parameter* info = getParamInfo(index, false);
        if (!info) continue;
        // a module index from the engine's table is checked before it addresses the map
        if (info->moduleNumber >= 0 &&
            static_cast<size_t>(info->moduleNumber) < mFirstParameterOfModule.size())
            mFirstParameterOfModule[static_cast<size_t>(info->moduleNumber)] = index;
        const uint32_t type = interfaceTypeOf(info);
        if (type == k_continuous)
            ++mNumMetaParameters;
        else if ((type == k_int || type == k_target) && (info->flags & kInterfaceSelectorFlagMask) == kSelectorFlags &&
                 info->minValue <= 0.f)
            mSelectorParameters.push_back(index);
    }
    // Counts MT11, MT12 and so on up to MT116 and stops at the first gap: with MT11, MT12 and MT14
    // present the count is 2. Without a continuous parameter it stays 0.
    mNumMetaTargets = 0;
    if (mNumMetaParameters > 0)
        for (int k = 1; k <= 16; ++k)
        {
            char name[16];
            HB_STD::sprintv(name, "MT1%d", k);
            if (!findParameter("VAzad", name)) break;
            ++mNumMetaTargets;
        }
    // A missing parameter yields -1, which no valid index equals, so later comparisons with these
    // members simply fail.
    const auto lookup = [this](const char* name, const char* logFormat)
    {
        const HB_parameter* info = findParameter("VAzad", name);
        if (!info) return -1;
        if (logFormat) HB_STD::debugPrint(logFormat, info->paramNumber);
        return info->paramNumber;
    };
    mModUsage1Param = lookup("ModU1", nullptr);
    mModUsage2Param = lookup("ModU2", nullptr);
    mLedParam = lookup("LED", "LEDParam %d");
    mPageParam = lookup("PAGE", "PAGEParam %d");
    mPagesOnParam = lookup("PagesOn", "PagesOn %d");
}

// Goes by ascending module id, where findModuleInfo goes by stored order; the lowest id that
// matches wins.
HB_ModuleInfo* HB_View_Interface::findModule(const char* key)
{
    if (!key) return nullptr;
    const int32_t modules = getNumModules();
    for (int32_t id = 0; id < modules; ++id)
        if (HB_ModuleInfo* module = getModuleInfo(id); module && moduleMatches(*module, key)) return module;
    return nullptr;
}

// Finds the module first and the parameter within it. The first module that matches decides: if it
// lacks the parameter, no second module of the same name is tried.
const HB_parameter* HB_View_Interface::findParameter(const char* moduleName, const char* parameterName)
{
    if (!moduleName || !parameterName) return nullptr;
    const int32_t modules = getNumModules();
    // A changed parameter or module count shows that the index is out of date.
    if (!mParameterNames || mParameterNames->indexed != getNumParameters() ||
        mParameterNames->modulesIndexed != modules)
        indexParameterNames();
    const int32_t indexed = findIndexedModule(moduleName);
    const HB_ModuleInfo* candidate = indexed >= 0 ? getModuleInfo(indexed) : nullptr;
    // The hit is confirmed against the live record, since a rename leaves both counts as they
    // were.
    if (candidate && moduleMatches(*candidate, moduleName)) return findParameterInModule(indexed, parameterName);
    // not indexed, or a record renamed since: the walk the index stands in for
    for (int32_t id = 0; id < modules; ++id)
    {
        const HB_ModuleInfo* module = getModuleInfo(id);
        if (module && moduleMatches(*module, moduleName)) return findParameterInModule(id, parameterName);
    }
    return nullptr;
}

// Answers -1 both for an id outside the map and for a module that has no parameters.
int32_t HB_View_Interface::getFirstParameter(int32_t moduleId) const
{
    if (moduleId < 0 || static_cast<size_t>(moduleId) >= mFirstParameterOfModule.size()) return -1;
    return mFirstParameterOfModule[static_cast<size_t>(moduleId)];
}

// A complex parameter's value pointer leads to a block or text, so it is answered with 0 instead
// of being read as a float. An index out of range and a missing value give 0 too.
float HB_View_Interface::getParameterValueBits(int32_t index)
{
    const HB_parameter* info = index >= 0 && index < getNumParameters() ? getParamInfo(index, false) : nullptr;
    if (!info || (info->type & 0xFF) == k_complex) return 0.f;
    const void* value = getParameterValue(index);
    return value ? *static_cast<const float*>(value) : 0.f;
}

// Stores for each plain parameter the address its value can be read from, so that valueRoad needs
// no engine call. The addresses are those of the parameter manager at this moment, so the roads
// have to be laid again if its storage changes place.
void HB_View_Interface::layValueRoads(HB_AudioMan& engine, bool integralRounded)
{
    const auto count = static_cast<size_t>(std::max(getNumParameters(), 0));
    // Starting from empty roads means that whatever is skipped below reads as "no direct place".
    mValueRoads.assign(count, ValueRoad{});
    const HB_ParaMan* values = engine.getParaMan();
    for (size_t i = 0; values && i < count; ++i)
    {
        const HB_parameter* info = getParamInfo(static_cast<int32_t>(i), false);
        // a record numbered otherwise is read as the engine reads it
        if (!info || info->paramNumber != static_cast<int32_t>(i) || (info->type & 0xFF) == k_complex ||
            info->paramNumber >= engine.getNumParameters(false))
            continue;
        const HB_ParamPlace place = values->getValuePlace(info->paramNumber);
        const uint32_t type = info->type & 0xFF;
        // Rounding is noted when the caller asks for it and the kind is a whole-number one.
        mValueRoads[i] = {place.whole, place.word, integralRounded && (type == k_int || type == k_target)};
    }
}

// Null means that there is no direct place and the caller must read another way. Otherwise the
// result is the caller's own scratch, valid as long as that is.
const float* HB_View_Interface::valueRoad(int32_t index, float* scratch) const
{
    if (index < 0 || static_cast<size_t>(index) >= mValueRoads.size()) return nullptr;
    const ValueRoad& road = mValueRoads[static_cast<size_t>(index)];
    if (!road.whole && !road.word) return nullptr;
    // Both addresses go into one place and its read() decides between them; a road flagged
    // integral is then rounded half up, so 6.5 is delivered as 7.
    const float value = HB_ParamPlace{road.whole, road.word}.read();
    *scratch = road.integral ? std::floor(value + 0.5f) : value;
    return scratch;
}

// Tells where a value lies and how many bytes it takes, for watching changes instead of reading.
// The whole-value address is preferred, then the word, and a parameter without either is tried as
// a complex block.
HB_WatchedWord HB_View_Interface::valueWord(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= mValueRoads.size()) return {};
    const ValueRoad& road = mValueRoads[static_cast<size_t>(index)];
    if (road.whole) return {road.whole, sizeof *road.whole};
    if (road.word) return {road.word, sizeof *road.word};
    return complexValueBlock(index);
}

// The module's own block, as the engine's complex read answers first; a block it would build
// for the read instead (a plot) is no place the engine writes.
HB_WatchedWord HB_View_Interface::complexValueBlock(int32_t index)
{
    HB_AudioMan* engine = getAudioMan();
    const HB_parameter* p = engine ? engine->getParamInfo(index, false) : nullptr;
    const globalData* globals = engine ? engine->getGlobalData() : nullptr;
    // The block's size in bytes is the parameter's maxValue. Writing the test as !(maxValue > 0)
    // also turns away NaN, and the upper limit keeps the block within what a watch can hold.
    if (!p || (p->type & 0xFF) != k_complex || !globals || !globals->moduleTable || p->moduleNumber < 0 ||
        p->moduleNumber >= globals->moduleCount || !(p->maxValue > 0.f) ||
        p->maxValue > static_cast<float>(HB_TimerWatches::kMaxBytes))
        return {};
    HB_AudioObject* module = globals->moduleTable[p->moduleNumber];
    const void* block = module ? module->getParameterPointer(p->moduleParamNumber) : nullptr;
    // Address and size go together: a null block is reported with size 0.
    return {block, block ? static_cast<uint32_t>(p->maxValue) : 0u};
}

// Raising the pass number makes the cached values stale at once, without touching the arrays.
// Number 0 is kept for "no pass running".
void HB_View_Interface::beginTimerPass()
{
    if (++mLastTimerPass == 0) // after 2^32 passes the stamps start again
    {
        // The stamps must be cleared on the wrap, or a value stamped 1 long ago would pass for one
        // read in the new pass 1.
        std::fill(mPassOfValue.begin(), mPassOfValue.end(), 0u);
        mLastTimerPass = 1;
    }
    mTimerPass = mLastTimerPass;
}

// Several controls may ask for the same parameter during one pass; the first request reads it and
// the others get the same value. Outside a pass, and for negative indices, it reads directly.
float HB_View_Interface::getParameterValueBitsOncePerPass(int32_t index)
{
    if (mTimerPass == 0 || index < 0) return getParameterValueBits(index);
    const auto i = static_cast<size_t>(index);
    // The arrays grow at the first request beyond them. New stamps are 0, which no running pass
    // has, so new entries are read before use.
    if (i >= mPassOfValue.size())
    {
        const auto n = static_cast<size_t>(std::max(getNumParameters(), 0));
        if (i >= n) return 0.f;
        mPassOfValue.resize(n, 0u);
        mValueOfPass.resize(n, 0.f);
    }
    if (mPassOfValue[i] != mTimerPass)
    {
        // The value is stored before its stamp is set, so a stamped entry always holds the value
        // read for that pass.
        mValueOfPass[i] = getParameterValueBits(index);
        mPassOfValue[i] = mTimerPass;
    }
    return mValueOfPass[i];
}

// The engine's count is moved up by one, so a count of 0 gives stamp 1 and a reader that starts
// from 0 refreshes on its first look.
uint64_t HB_View_Interface::getRoutingStamp()
{
    const HB_AudioMan* engine = getAudioMan();
    return engine ? engine->getRoutingChanges() + 1 : uncountedRoutingStamp(); // 0 stays "never read"
}

uint64_t HB_View_Interface::getEditorNewsStamp()
{
    const HB_AudioMan* engine = getAudioMan();
    return engine ? engine->getEditorNews() + 1 : uncountedRoutingStamp(); // 0 stays "never read"
}

// Answers from a table with one entry per source, built from the values of the selector parameters
// and rebuilt when the routing stamp changes. Without it each question would walk the whole
// selector list.
bool HB_View_Interface::isSourceSelectedDirectly(int32_t source)
{
    constexpr float kMostSources = 4096.f; // a larger value is no source's index
    const uint64_t stamp = getRoutingStamp();
    if (stamp != mSelectedSourcesStamp)
    {
        // The new stamp is noted before the refill, and the old entries are cleared with the
        // table's size kept.
        mSelectedSourcesStamp = stamp;
        mSelectedSources.assign(mSelectedSources.size(), false);
        for (const int32_t index : mSelectorParameters)
        {
            const float value = getParameterValueBitsOncePerPass(index);
            // Zero selects no source, and fractions, values from 4096 up and NaN are passed over:
            // 5 marks entry 5, while 5.5 marks none. The test comes before the cast, which is
            // undefined for values that do not fit.
            if (!(value > 0.f && value < kMostSources) || value != std::floor(value)) continue;
            const auto k = static_cast<size_t>(value);
            if (k >= mSelectedSources.size()) mSelectedSources.resize(k + 1, false);
            mSelectedSources[k] = true;
        }
    }
    // Source 0 and sources beyond the largest one marked count as not selected.
    return source > 0 && static_cast<size_t>(source) < mSelectedSources.size() &&
           mSelectedSources[static_cast<size_t>(source)];
}

// Made at the first request and owned here, so later calls return the same object.
HB_View_Modulation::Interface* HB_View_Interface::getModMatrixLayout()
{
    if (!mModMatrix) mModMatrix = std::make_unique<HB_View_Modulation::Interface>(this);
    return mModMatrix.get();
}

// Skins and controls look parameters up by name by the thousand, a miss walking every parameter:
// the index answers as that walk does, in one step.
const HB_parameter* HB_View_Interface::findParameterInModule(int32_t moduleId, const char* parameterName)
{
    if (moduleId < 0 || static_cast<size_t>(moduleId) >= mFirstParameterOfModule.size() || !parameterName)
        return nullptr;
    const int32_t first = mFirstParameterOfModule[static_cast<size_t>(moduleId)];
    const int32_t n = getNumParameters();
    if (first < 0 || n <= 0) return nullptr;
    // Needed again here, as callers may come with a module id and without passing through
    // findParameter.
    if (!mParameterNames || mParameterNames->indexed != n) indexParameterNames();
    const auto& names = mParameterNames->byModule[static_cast<size_t>(moduleId)];
    const auto exact = names.find(std::string_view(parameterName));
    int32_t found = exact != names.end() ? exact->second : -1;
    // A cut name with a lower index beats the exact hit, because the walk would have met it first:
    // exact at 30 and cut at 22 answers 22.
    for (const ParameterNames::CutName& cut : mParameterNames->cutNames)
        if (cut.moduleId == moduleId && (found < 0 || cut.index < found) &&
            std::strncmp(cut.prefix.c_str(), parameterName, cut.prefix.size()) == 0)
            found = cut.index;
    if (found < 0) return nullptr;
    const HB_parameter* info = getParamInfo(found, false);
    // The live record has the last word on whether the hit still belongs to this module and still
    // bears the name.
    if (info && info->moduleNumber == moduleId && parameterMatches(*info, parameterName)) return info;
    // a record renamed since: the index is made again at the next look-up
    mParameterNames.reset();
    return scanModuleParameters(moduleId, parameterName);
}

// Does the plain walk, which needs no index. The caller must have checked the module id and that
// the module has a first parameter, since neither is tested here.
const HB_parameter* HB_View_Interface::scanModuleParameters(int32_t moduleId, const char* parameterName)
{
    const int32_t first = mFirstParameterOfModule[static_cast<size_t>(moduleId)];
    const int32_t n = getNumParameters();
    // Starts at the module's first parameter and wraps round, visiting each index once: with 100
    // parameters and a first one of 40 it goes 40 to 99 and then 0 to 39.
    for (int32_t visited = 0, index = first; visited < n; ++visited, index = (index + 1) % n)
    {
        const HB_parameter* info = getParamInfo(index, false);
        if (info && info->moduleNumber == moduleId && parameterMatches(*info, parameterName)) return info;
    }
    return nullptr;
}

// Builds the new index aside and moves it into place when complete, replacing any earlier one.
void HB_View_Interface::indexParameterNames()
{
    auto index = std::make_unique<ParameterNames>();
    index->indexed = getNumParameters();
    // Sized like the first-parameter map, so a module id checked against that map also fits
    // byModule.
    index->byModule.resize(mFirstParameterOfModule.size());
    // a module's first parameter is its lowest index, so the walk from it meets the lowest first
    for (int32_t i = 0; i < index->indexed; ++i)
    {
        const HB_parameter* info = getParamInfo(i, false);
        // Records with a module number outside the map are left out, just as findParameterInModule
        // refuses such modules.
        if (!info || info->moduleNumber < 0 || static_cast<size_t>(info->moduleNumber) >= index->byModule.size())
            continue;
        auto& names = index->byModule[static_cast<size_t>(info->moduleNumber)];
        forEachParameterName(*info,
                             [&](std::string_view name, bool cut)
                             {
                                 if (cut)
                                     index->cutNames.push_back({info->moduleNumber, i, std::string(name)});
                                 else
                                     names.emplace(name, i); // an earlier index keeps the name
                             });
    }
    index->modulesIndexed = getNumModules();
    for (int32_t id = 0; id < index->modulesIndexed; ++id)
        if (const HB_ModuleInfo* module = getModuleInfo(id))
            forEachModuleName(*module,
                              [&](std::string_view name, bool cut)
                              {
                                  if (cut)
                                      index->cutModules.push_back({id, id, std::string(name)});
                                  else
                                      index->modules.emplace(name, id); // a lower id keeps the name
                              });
    mParameterNames = std::move(index);
}

// Gives the lowest module id whose exact or cut name fits, or -1. The answer is a candidate from
// the index, which findParameter still compares with the record.
int32_t HB_View_Interface::findIndexedModule(const char* moduleName) const
{
    if (!mParameterNames) return -1;
    const auto exact = mParameterNames->modules.find(std::string_view(moduleName));
    int32_t found = exact != mParameterNames->modules.end() ? exact->second : -1;
    for (const ParameterNames::CutName& cut : mParameterNames->cutModules)
        if ((found < 0 || cut.moduleId < found) &&
            std::strncmp(cut.prefix.c_str(), moduleName, cut.prefix.size()) == 0)
            found = cut.moduleId;
    return found;
}

// Null for a negative index or one whose whole block does not lie inside mConnections. The pointer
// holds until Initialize assigns the array anew.
HB_ControlPort** HB_View_Interface::slotsOf(int32_t index)
{
    // The end of the block is tested, not its start, so that the loops over kSlotsPerParameter
    // entries stay inside the array.
    if (index < 0 || static_cast<size_t>(index + 1) * kSlotsPerParameter > mConnections.size())
        return nullptr;
    return mConnections.data() + static_cast<size_t>(index) * kSlotsPerParameter;
}

// Moves a port from its old parameter's slots to those of index, or just releases it when
// connecting is false. The slots hold plain pointers and port->parameter is not changed here, so
// the caller keeps that member in step and releases a port before destroying it.
bool HB_View_Interface::connect(HB_ControlPort* port, int32_t index, bool connecting)
{
    if (!port) return false;
    const auto emptyFirst = [port](HB_ControlPort** slots)
    {
        if (!slots) return;
        auto* found = std::find(slots, slots + kSlotsPerParameter, port);
        if (found != slots + kSlotsPerParameter) *found = nullptr;
    };
    // The old binding is released first; otherwise values of the former parameter would still
    // reach the port.
    if (port->parameter) emptyFirst(slotsOf(port->parameter->paramNumber));
    if (!connecting) return true;
    HB_ControlPort** slots = slotsOf(index);
    const HB_parameter* info = getParamInfo(index, false);
    if (slots)
    {
        // Clearing the port from the target as well keeps it from standing there twice, which
        // would deliver each value to it twice.
        emptyFirst(slots);
        // The first gap is reused, so the order of the slots need not be the order of connecting.
        auto* free = std::find(slots, slots + kSlotsPerParameter, nullptr);
        if (free != slots + kSlotsPerParameter)
        {
            *free = port;
            return true;
        }
    }
    // Reached when the slots are full and also when index has no slots; in the second case the
    // record may be null, hence the empty name. The port has lost its old slot by then.
    HB_STD::debugPrint(
        "Error: HB_View_Interface::connect, no empty slot found to connect parameter. param: %s",
        info ? info->longName : "");
    return false;
}

// True when at least one slot of the parameter holds a port. refreshModuleControls relies on this
// to pass over parameters that no control shows.
bool HB_View_Interface::findFreeConnection(int32_t index)
{
    HB_ControlPort** slots = slotsOf(index);
    return slots &&
           std::any_of(slots, slots + kSlotsPerParameter, [](HB_ControlPort* p) { return p != nullptr; });
}

// A missing view manager counts as closing too, so values are not handed out before Initialize has
// set one.
bool HB_View_Interface::isBeingDeleted() const
{
    return !mViewMan || mViewMan->isClosing();
}

// Turns a caller's index into an internal one and checks it against the parameter count, or logs
// the reason and answers -1. The caller's name goes into the last message.
int32_t HB_View_Interface::resolveIndex(int32_t index, bool automatableNumbering, const char* caller)
{
    int32_t resolved = index;
    bool ok = true;
    if (index < 0)
    {
        HB_STD::debugPrint("HB_View_Interface::getParameterIdSafe with paramID %d", index);
        ok = false;
    }
    else if (automatableNumbering)
    {
        // Published numbers need the automatable table; without one they are refused and not taken
        // for internal indices.
        if (!mHasAutomatableTable)
        {
            HB_STD::debugPrint("HB_View_Interface::getParameterIdSafe no automatable table available!");
            ok = false;
        }
        else if (index >= mNumAutomatable || static_cast<size_t>(index) >= mAutomatableTable.size())
        {
            HB_STD::debugPrint("HB_View_Interface::getParameterIdSafe with numAutomatable paramID %d (>=%d)",
                               index, mNumAutomatable);
            ok = false;
        }
        else
            resolved = mAutomatableTable[static_cast<size_t>(index)];
    }
    // Checked after the translation, so the table's entries are held to the same limits. An entry
    // of -1, a published number that no parameter claims, ends in the branch below.
    if (ok && resolved >= getNumParameters())
    {
        HB_STD::debugPrint("HB_View_Interface::getParameterIdSafe with excessive paramID %d", resolved);
        ok = false;
    }
    else if (ok && resolved < 0)
    {
        HB_STD::debugPrint(
            "HB_View_Interface::getParameterIdSafe with paramID %d after resolving to automatable ID",
            resolved);
        ok = false;
    }
    if (ok) return resolved;
    HB_STD::debugPrint("HB_View_Interface::%s didn't successfully resolve paramID %d", caller,
                       index < 0 ? -1 : resolved);
    return -1;
}

// Gives a copy of the list, which stays as it is when ports are connected or dropped later; the
// controls and descriptors in it are still only pointed at.
std::vector<HB_View_Interface::ConnectedControl>
HB_View_Interface::getConnectedControls(int32_t index, bool automatableNumbering)
{
    std::vector<ConnectedControl> list;
    if (isBeingDeleted())
    {
        HB_STD::debugPrint(
            "HB_View_Interface::getConnectedControls: cannot set parameter because ViewMan is null or "
            "about do be deleted!");
        return list;
    }
    // A failed resolve gives -1, for which slotsOf answers null, so the list comes back empty.
    HB_ControlPort** slots = slotsOf(resolveIndex(index, automatableNumbering, "getConnectedControls"));
    if (!slots) return list;
    for (int s = 0; s < kSlotsPerParameter; ++s)
    {
        const HB_ControlPort* port = slots[s];
        if (!port) continue;
        // An empty slot is merely skipped, but a port without owner or descriptor ends the list.
        // extern_setParameter takes its snapshot by the same rule.
        if (!port->owner || !port->descriptor) break;
        list.push_back({port->owner, port->descriptor});
    }
    return list;
}

// Brings a value into the form a control may show, in a fixed order: NaN, range, rounding, then
// the mask of allowed options. The mask test needs a whole number already in range.
float HB_View_Interface::convertExternValue(const HB_parameter* info, float value)
{
    const uint32_t type = interfaceTypeOf(info);
    // Complex values, meters and kinds beyond k_target pass through unchanged.
    if (type == k_complex || type > k_target || type == k_meter) return value;
    // Must come before the clamp: comparisons with NaN are false, so the clamp would let it
    // through to the integer cast.
    if (std::isnan(value)) value = 0.f;
    // option values are clamped too: an unclamped 300 or -3 would index past the allowed-value mask
    value = std::clamp(value, info->minValue, std::max(info->minValue, info->maxValue));
    // Rounding follows the clamp, so 7.6 within 0..7 becomes 7 and not 8.
    if (type == k_int || type == k_target) value = roundHalfUp(value);
    // The mask is consulted for modulation sources that declare one; other parameters keep the
    // rounded value.
    const bool masked = (info->flags & kParamFlagModSource) &&
                        (info->hasMask || (info->extraFlags & kParamExtraMappedValues));
    if (!masked || allows(info, static_cast<int64_t>(value))) return value;
    const auto v = static_cast<int64_t>(value);
    const auto top = static_cast<int64_t>(std::max(value, info->maxValue));
    // The nearest allowed value above is taken first, and one below only if there is none. With 0,
    // 1, 5 and 9 allowed in 0..12, 3 becomes 5 although 1 is just as near, and 10 becomes 9.
    for (int64_t up = v + 1; up <= top; ++up)
        if (allows(info, up)) return static_cast<float>(up);
    for (int64_t down = v - 1; down >= static_cast<int64_t>(info->minValue); --down)
        if (allows(info, down)) return static_cast<float>(down);
    // With nothing allowed in the whole range the value is returned as it came.
    return value;
}

// Delivers a value to the controls connected to a parameter. For numeric kinds value must point at
// a float, for complex ones at the block or text itself. It does not write to the engine.
void HB_View_Interface::extern_setParameter(int32_t index, const void* value, bool automatableNumbering)
{
    if (isBeingDeleted()) return;
    if (!value)
    {
        HB_STD::debugPrint("HB_View_Interface::extern_setParameter with NULL value");
        return;
    }
    const int32_t resolved = resolveIndex(index, automatableNumbering, "extern_setParameter");
    if (resolved < 0) return;
    const HB_parameter* info = getParamInfo(resolved, false);
    if (!info)
    {
        HB_STD::debugPrint("HB_View_Interface::extern_setParameter with inParamInfo NULL %d", resolved);
        return;
    }
    // The highlight is requested from the tick and not carried out here.
    if (mViewMan && isSelectorParameter(info)) mViewMan->getTickRequests().requestModulationHighlight(resolved);
    // Runs before the slots are looked at, so the LED and page parameters take effect even with no
    // control connected.
    handleSpecialParameter(resolved, value);
    // a snapshot on the stack (a control may connect or drop ports while it takes the value); a
    // drag step passes here on every move, so nothing is allocated
    std::array<ConnectedControl, kSlotsPerParameter> controls;
    int count = 0;
    // The slots are read after the special handling, so the snapshot includes connections changed
    // by a page switch.
    if (HB_ControlPort** slots = slotsOf(resolved))
        for (int s = 0; s < kSlotsPerParameter; ++s)
        {
            const HB_ControlPort* port = slots[s];
            if (!port) continue;
            if (!port->owner || !port->descriptor) break;
            controls[static_cast<size_t>(count++)] = {port->owner, port->descriptor};
        }
    const bool numeric = interfaceTypeOf(info) != k_complex && interfaceTypeOf(info) <= k_target;
    // Only a numeric value is read through the float pointer; a complex one keeps its original
    // pointer, as its bytes are no float.
    float converted = numeric ? convertExternValue(info, *static_cast<const float*>(value)) : 0.f;
    const void* handed = numeric ? static_cast<const void*>(&converted) : value;
    // A converted value lives on this stack, so the pointer handed over is good for the duration
    // of the call.
    for (int i = 0; i < count; ++i)
        controls[static_cast<size_t>(i)].control->setParameterValue(controls[static_cast<size_t>(i)].port->index, handed);
}

void HB_View_Interface::handleSpecialParameter(int32_t index, const void* value)
{
    // only the LED and page parameters hold a float here; any other value may be text or a block
    if (!value || !mViewMan || index < 0 || (index != mLedParam && index != mPageParam)) return;
    const float v = *static_cast<const float*>(value);
    if (index == mLedParam) mViewMan->getInfoRecords().setLedValue(v);
    if (index != mPageParam) return;
    // The page switch depends on PagesOn being exactly 1. If the engine has no such parameter its
    // index is -1 and the switch is made regardless.
    const void* pagesOn = mPagesOnParam >= 0 ? getParameterValue(mPagesOnParam) : nullptr;
    if (mPagesOnParam != -1 && !(pagesOn && *static_cast<const float*>(pagesOn) == 1.f)) return;
    char page[32];
    // The fraction is cut off: 3.7 selects "#page3". Infinity and NaN are turned into page 0
    // before the cast, which could not represent them.
    HB_STD::sprintv(page, "#page%d", std::isfinite(v) ? static_cast<int>(v) : 0);
    HB_STD::debugPrint("touch selecting page '%s'", page);
    mViewMan->setPageName(page);
}

// Does what extern_setParameter does and then shows the value to the user: through the control in
// the parameter's first slot, or in the info display if that slot is empty. The index is an
// internal one.
void HB_View_Interface::view_setParameter(int32_t index, const void* value)
{
    const HB_parameter* info = getParamInfo(index, false);
    extern_setParameter(index, value, false);
    if (!info) return;
    // Fetched after the value has been delivered, since a control may have changed its connections
    // on receiving it.
    HB_ControlPort** slots = slotsOf(index);
    HB_ControlPort* first = slots ? slots[0] : nullptr;
    if (first)
    {
        if (first->owner)
            first->owner->showParameterValue(first->descriptor ? first->descriptor->index : 0, value);
        else
            HB_STD::debugPrint("No owner for parameter %d", index);
    }
    else if (!isComplex(info) && !(info->extraFlags & kExtraNoUnconnectedInfo))
        showUnconnected(index, info);
    // Raised for connected and unconnected parameters alike.
    if ((info->flags & kFlagPresetParameter) && mViewMan)
        mViewMan->getInfoRecords().raisePresetParameterFlag();
}

// Marks the patch as edited. Meters do not count, and hidden or no-keyboard parameters count only
// if they hold one of the patch's meta texts.
void HB_View_Interface::notePatchEdit(const HB_parameter& info)
{
    if (interfaceTypeOf(&info) == k_meter) return;
    if (!(info.flags & (kParamFlagHidden | kParamFlagNoKeyboard)) || holdsMetaText(info)) mPatchEdited = true;
}

// The patch's meta texts (author, description, tags, ...) are hidden parameters, yet the saved state
// keeps them: the parameter manager holds each in a buffer of its own, which the parameter points at.
bool HB_View_Interface::holdsMetaText(const HB_parameter& info)
{
    HB_AudioMan* engine = getAudioMan();
    const HB_ParaMan* paraMan = engine ? engine->getParaMan() : nullptr;
    // The addresses are compared, not the contents: two texts that read the same are still
    // different parameters.
    const void* held = paraMan ? engine->getParameterValueComplex(info.paramNumber) : nullptr;
    if (!held) return false;
    for (int32_t which = 0; which < 7; ++which) // getMetaText's 0..6
        if (held == paraMan->getMetaText(which)) return true;
    return false;
}

// Answers true whenever a comparison is impossible, so a value that cannot be checked is treated
// as changed.
bool HB_View_Interface::differsFromEngine(const HB_parameter& info, const void* value)
{
    HB_AudioMan* engine = getAudioMan();
    const void* held = engine ? engine->getParameterValueComplex(info.paramNumber) : nullptr;
    if (!held || !value) return true;
    // a block is as large as the parameter declares; a text ends at its terminator
    const auto size = static_cast<size_t>(std::max(0.f, info.maxValue));
    // For a text the bytes behind the terminator do not count: "abc" followed by different
    // leftovers is equal. Other blocks are compared over their full declared size, so value must
    // supply that many bytes.
    if ((info.type & 0xFFFF) == kComplexTextType)
        return std::strncmp(static_cast<const char*>(held), static_cast<const char*>(value), size) != 0;
    return std::memcmp(held, value, size) != 0;
}

// Puts title and value of a parameter without a control into info record 0.
void HB_View_Interface::showUnconnected(int32_t index, const HB_parameter* info)
{
    // Thins out the log: one message, then silence until the countdown has run through
    // kUnconnectedWarningPeriod further calls.
    if (--mUnconnectedCountdown <= 0)
    {
        HB_STD::debugPrint("Param %d is not connected to any control", index);
        mUnconnectedCountdown = kUnconnectedWarningPeriod;
    }
    if (!mViewMan) return;
    HB_InfoDisplayRecord* record = mViewMan->getInfoDisplayRecord(0);
    if (!record) return;
    record->setTitle(info->longName);
    record->setValueText(getValueString(index, 0).toString().c_str());
    // Mode 0 leaves the plain value. Mode 1 adds the converted one as second text, and other modes
    // put it in place of the plain value unless it is empty.
    const int mode = mViewMan->getConvertUnitsMode();
    if (mode != 0 && info->numAltUnits > 0)
    {
        const int32_t* units = info->altUnits;
        // The smallest unit number in the list is chosen, whatever its position: 7, 3, 5 gives 3.
        // The count is capped at kMaxAltUnits so that the search stays within the array.
        const int32_t unit =
            *std::min_element(units, units + std::min(info->numAltUnits, HB_parameter::kMaxAltUnits));
        const std::string converted = getConvertedValueString(index, unit, 0).toString();
        if (mode == 1)
            record->setSecondText(converted.c_str());
        else if (!converted.empty())
            record->setValueText(converted.c_str());
    }
    // Comes last, when title and texts are complete.
    mViewMan->commitInfoDisplayRecord(0, 1);
}

// Sends the current values to the controls again, for one module or, with a negative id, for the
// whole table. Meters, special complex values and preset-only parameters are left out.
void HB_View_Interface::refreshModuleControls(int32_t moduleId, bool withLinked)
{
    const int32_t n = getNumParameters();
    for (int32_t index = 0; index < n; ++index)
    {
        const HB_parameter* info = getParamInfo(index, false);
        if (!info || (moduleId >= 0 && info->moduleNumber != moduleId)) continue;
        if (interfaceTypeOf(info) == k_meter ||
            info->type == static_cast<uint32_t>(HB_ViewControl::kKindComplexSpecial) ||
            (info->flags & kParamFlagPresetOnly))
            continue;
        // Asked before the value is fetched, which spares the read for parameters without a port.
        if (!findFreeConnection(index)) continue;
        if (const void* value = getParameterValue(index)) extern_setParameter(index, value, false);
    }
    // With a negative id the loop above has already covered the linked modules.
    if (moduleId < 0 || !withLinked) return;
    const HB_ModuleInfo* module = getModuleInfo(moduleId);
    if (!module) return;
    for (const int16_t linked : module->ownedModules)
    {
        // The list of owned modules ends at its first negative entry.
        if (linked < 0) break;
        // Passing false limits the descent to one level, so two modules that own each other cannot
        // recurse for ever.
        refreshModuleControls(linked, false);
    }
}

// Decides whether a change may alter the modulation routing shown. Besides the flags, the two
// parameters that Initialize found as ModU1 and ModU2 count as selectors.
bool HB_View_Interface::isSelectorParameter(const HB_parameter* info)
{
    if (!info) return false;
    return (info->type == k_int && (info->flags & kParamFlagModSource)) ||
           (info->flags & kFlagMetaSelector) || info->paramNumber == mModUsage1Param ||
           info->paramNumber == mModUsage2Param;
}

// Sends a text as the fixed-size block its parameter declares. Null arguments and parameters that
// are not complex are ignored.
void HB_View_Interface::sendStringParameter(const HB_parameter* info, const char* text)
{
    if (!info || !text || !isComplex(info)) return;
    // At least one byte is kept for the terminator, and the upper bound limits the allocation.
    const auto size = static_cast<size_t>(std::clamp(info->maxValue, 1.f, 65536.f));
    std::vector<char> buffer(size, 0);
    // One byte less than the buffer is copied and the rest is already zero, so the text is always
    // terminated: with a maxValue of 8, seven bytes of it survive.
    std::strncpy(buffer.data(), text, size - 1);
    view_setParameter(info->paramNumber, buffer.data());
}

void HB_View_Interface::sendStringParameterById(int32_t index, const char* text)
{
    sendStringParameter(getParamInfo(index, false), text);
}

// A name that is not found gives a null record, which sendStringParameter ignores.
void HB_View_Interface::sendStringParameterByName(const char* moduleName, const char* parameterName,
                                                  const char* text)
{
    sendStringParameter(findParameter(moduleName, parameterName), text);
}

// Formats the parameter's current value. A complex parameter is taken to hold its text directly
// and gets no unit.
HB_ValueToString::ValueString HB_View_Interface::getValueString(int32_t index, int32_t alternative)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info) return {};
    const void* current = getParameterValue(index);
    if (isComplex(info))
    {
        if (!current) return {};
        const auto* text = static_cast<const char*>(current);
        // The declared size bounds the search for the terminator, so a text that fills its block
        // is not read past the end.
        const auto size = static_cast<size_t>(std::clamp(info->maxValue, 0.f, 65536.f));
        return HB_ValueToString::ValueString(std::string_view(text, strnlen(text, size)), "",
                                             "{value} {unit}");
    }
    float value = current ? *static_cast<const float*>(current) : 0.f;
    // Whole-number kinds are rounded before formatting, so a stored 6.9999 is shown as 7.
    if (interfaceTypeOf(info) == k_int || interfaceTypeOf(info) == k_target) value = roundHalfUp(value);
    return getValueStringForValue(index, HB_ParamValue::fromFloat(value), alternative);
}

// Formats a value handed in instead of the current one, so a text can be had without setting the
// parameter. Complex parameters get an empty result.
HB_ValueToString::ValueString HB_View_Interface::getValueStringForValue(int32_t index, HB_ParamValue value,
                                                                        int32_t alternative)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || isComplex(info)) return {};
    // Custom units are outside the general conversion and go to getCustomValueString.
    if (info->unit == kUnitCustom) return getCustomValueString(index, value.toFloat(), alternative);
    HB_ValueToString::ParameterLookup lookup;
    // The look-ups are plain functions without captures, so this object travels as the context
    // pointer and is cast back inside them. It must outlive the conversion call.
    lookup.context = this;
    lookup.getParamInfo = [](void* self, int32_t i)
    { return static_cast<HB_View_Interface*>(self)->getParamInfo(i, false); };
    lookup.getModuleInfo = [](void* self, int32_t m) -> const HB_ModuleInfo*
    { return static_cast<HB_View_Interface*>(self)->getModuleInfo(m); };
    return HB_ValueToString::convertByUnitKind(lookup, info, value, static_cast<uint32_t>(alternative));
}

// Formats the current value in another unit, with the same rounding as getValueString.
HB_ValueToString::ValueString HB_View_Interface::getConvertedValueString(int32_t index, int32_t unit,
                                                                         int32_t alternative)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || isComplex(info)) return {};
    const void* current = getParameterValue(index);
    float value = current ? *static_cast<const float*>(current) : 0.f;
    if (interfaceTypeOf(info) == k_int || interfaceTypeOf(info) == k_target) value = roundHalfUp(value);
    return getConvertedValueStringForValue(index, HB_ParamValue::fromFloat(value), unit, alternative);
}

// Refuses unknown and complex parameters and leaves the conversion itself to getConvertedValue.
HB_ValueToString::ValueString HB_View_Interface::getConvertedValueStringForValue(int32_t index,
                                                                                 HB_ParamValue value,
                                                                                 int32_t unit,
                                                                                 int32_t alternative)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || isComplex(info)) return {};
    return getConvertedValue(index, value.toFloat(), unit, alternative);
}

// Knows no custom units here and answers an empty text whatever the value.
HB_ValueToString::ValueString HB_View_Interface::getCustomValueString(int32_t, float, int32_t)
{
    return {};
}

// Has no conversion here and gives a default ValueString for any unit.
HB_ValueToString::ValueString HB_View_Interface::getConvertedValue(int32_t, float, int32_t, int32_t)
{
    return {};
}
