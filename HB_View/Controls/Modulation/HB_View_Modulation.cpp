/*
 * Finds the modules that serve as matrix slots, reads and writes their parameters by name, and
 * answers which source drives which parameter. A slot object keeps borrowed pointers and no
 * values, so its getters ask the view interface each time. The scan run by the constructor stores
 * the slots with a first module id and a parameter stride, and the index lookups are plain
 * arithmetic on these two. Writes go through one function that opens a gesture per parameter and
 * leaves closing to the end of the outermost group, so a caller can bundle a whole slot change.
 */
#include "Controls/Modulation/HB_View_Modulation.h"

#include "Core/Objects/HB_Commands.h"
#include "Core/Params/HB_ParamValue.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

namespace
{

// Both tables are indexed directly by the ModMatrixSlot enumerators, so their order has to follow
// the enums.
const char* const kSlotParameterNames[ModMatrixSlot::kNumSlotParameters] = {"Active", "Source", "Via"};
const char* const kTargetStems[ModMatrixSlot::kNumTargetFields] = {"Dest", "Depth", "Curve", "Qntze",
                                                                   "Rect", "Slew",  "SH"};
// clearTarget resets in the engine's declaration order
const int kClearOrder[ModMatrixSlot::kNumTargetFields] = {
    ModMatrixSlot::kDest, ModMatrixSlot::kDepth, ModMatrixSlot::kQntze, ModMatrixSlot::kCurve,
    ModMatrixSlot::kRect, ModMatrixSlot::kSH,    ModMatrixSlot::kSlew};

// The whole key has to match: "MM12" passes, "MM" and "MM1a" do not. The static pattern is
// compiled on the first call only.
bool isSlotModuleName(const char* key)
{
    static const std::regex slotName("MM[\\d]+", std::regex::ECMAScript);
    return std::regex_match(key, slotName);
}

} // namespace

// Truncates toward zero, so 3.9 gives 3. NaN, infinities and values outside int32_t give -1,
// because casting them would be undefined; 2147483648.f is exactly 2^31, the first float too
// large.
int32_t wholeMatrixValue(float value)
{
    if (!std::isfinite(value) || value >= 2147483648.f || value < -2147483648.f) return -1;
    return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------------------- slots

std::optional<ModMatrixSlot> ModMatrixSlot::fromModule(HB_View_Interface* viewInterface, HB_ModuleInfo* module)
{
    if (!viewInterface || !module) return std::nullopt;
    // The key may fill its array without a terminator; the extra zeroed byte ends the string for
    // the regex.
    char key[sizeof module->key + 1] = {};
    std::memcpy(key, module->key, sizeof module->key);
    if (!isSlotModuleName(key)) return std::nullopt;
    ModMatrixSlot slot(viewInterface, module);
    // A matching name is not enough: Source, Via and Dest1 must exist. Active is not required, so
    // its lookup can still be null in an accepted slot.
    if (!slot.getParameter(kSource) || !slot.getParameter(kVia) || slot.mNumTargets == 0) return std::nullopt;
    return slot;
}

// Counts upward from Dest1 to the first gap: with Dest1, Dest2 and Dest4 present the slot has two
// targets. The lookup returns null past number 999, which bounds the loop.
ModMatrixSlot::ModMatrixSlot(HB_View_Interface* viewInterface, HB_ModuleInfo* module)
    : mViewInterface(viewInterface), mModule(module)
{
    while (findNumberedParameter("Dest", static_cast<int>(mNumTargets))) ++mNumTargets;
}

std::string ModMatrixSlot::getModuleName() const
{
    return mModule ? std::string(mModule->key, strnlen(mModule->key, sizeof mModule->key)) : std::string();
}

// A null result is a normal answer here; the value getters turn it into 0 and the text getters
// into an empty string.
const HB_parameter* ModMatrixSlot::getParameter(int index) const
{
    if (index < 0 || index >= kNumSlotParameters || !mViewInterface || !mModule) return nullptr;
    return mViewInterface->findParameterInModule(mModule->moduleID, kSlotParameterNames[index]);
}

// Only the field is checked here, to protect the table access; the target's range is checked by
// the function it calls.
const HB_parameter* ModMatrixSlot::getTargetParameter(int field, int target) const
{
    if (field < 0 || field >= kNumTargetFields) return nullptr;
    return findNumberedParameter(kTargetStems[field], target);
}

// Targets count from 0 in code and from 1 in parameter names: stem "Depth" with target 0 looks up
// "Depth1", and target 998 is the last one accepted.
const HB_parameter* ModMatrixSlot::findNumberedParameter(const char* stem, int target) const
{
    if (!mViewInterface || !mModule || !stem || target < 0 || target > 998) return nullptr;
    const std::string name = stem + std::to_string(target + 1);
    return mViewInterface->findParameterInModule(mModule->moduleID, name.c_str());
}

float ModMatrixSlot::valueOf(const HB_parameter* p) const
{
    return p ? mViewInterface->getParameterValueBits(p->paramNumber) : 0.f;
}

// The text is that of the truncated value, so a parameter at 5.7 shows the string for 5.
std::string ModMatrixSlot::textOf(const HB_parameter* p) const
{
    if (!p) return {};
    const int32_t whole = wholeMatrixValue(valueOf(p));
    return mViewInterface->getValueStringForValue(p->paramNumber, HB_ParamValue::fromInt(whole), 0).value;
}

float ModMatrixSlot::getValue(int index) const
{
    return valueOf(getParameter(index));
}

float ModMatrixSlot::getTargetValue(int field, int target) const
{
    return valueOf(getTargetParameter(field, target));
}

std::string ModMatrixSlot::getValueText(int index) const
{
    return textOf(getParameter(index));
}

std::string ModMatrixSlot::getTargetValueText(int field, int target) const
{
    return textOf(getTargetParameter(field, target));
}

// Both halves are needed: a source without a destination, or a destination without a source, is
// not active.
bool ModMatrixSlot::isTargetActive(int target) const
{
    return getValue(kSource) > 0.f && wholeMatrixValue(getTargetValue(kDest, target)) > 0;
}

bool ModMatrixSlot::hasActiveTarget() const
{
    for (uint32_t t = 0; t < mNumTargets; ++t)
        if (isTargetActive(static_cast<int>(t))) return true;
    return false;
}

// Stricter than having no active target: a half-configured slot, with only a source or only a
// destination set, is not free.
bool ModMatrixSlot::isFree() const
{
    if (getValue(kSource) > 0.f) return false;
    for (uint32_t t = 0; t < mNumTargets; ++t)
        if (wholeMatrixValue(getTargetValue(kDest, static_cast<int>(t))) >= 0) return false;
    return true;
}

// Written through the matrix layout, so a reset joins the gesture group open there; with none
// open, each reset is a gesture of its own.
void ModMatrixSlot::resetToDefault(const HB_parameter* p) const
{
    if (!p) return;
    mViewInterface->getModMatrixLayout()->write(p, p->defaultValue);
}

void ModMatrixSlot::clearTarget(int target) const
{
    for (int field : kClearOrder) resetToDefault(getTargetParameter(field, target));
    // Active, Source and Via are shared by the targets, so they are reset only when no other
    // target has a destination. With Dest1 = 40 and Dest2 = 52, clearing target 0 keeps the
    // source, and clearing target 1 afterwards resets it. The cleared target is skipped, so the
    // test does not depend on its new value being readable yet.
    for (uint32_t t = 0; t < mNumTargets; ++t)
        if (static_cast<int>(t) != target && wholeMatrixValue(getTargetValue(kDest, static_cast<int>(t))) > 0) return;
    for (int index = 0; index < kNumSlotParameters; ++index) resetToDefault(getParameter(index));
}

void ModMatrixSlot::clear() const
{
    for (uint32_t t = 0; t < mNumTargets; ++t) clearTarget(static_cast<int>(t));
    // Repeats the reset without any condition, which also covers a slot that has no targets.
    for (int index = 0; index < kNumSlotParameters; ++index) resetToDefault(getParameter(index));
}

// ------------------------------------------------------------------------------------ interface

namespace HB_View_Modulation
{

// Walks the module ids upward, so the slots come out in ascending id order; the scan takes the
// first entry as the base of its arithmetic.
std::vector<ModMatrixSlot> getModMatrixSlots(HB_View_Interface* viewInterface)
{
    std::vector<ModMatrixSlot> slots;
    if (!viewInterface) return slots;
    for (int32_t id = 0; id < viewInterface->getNumModules(); ++id)
        if (auto slot = ModMatrixSlot::fromModule(viewInterface, viewInterface->getModuleInfo(id)))
            slots.push_back(*slot);
    return slots;
}

Interface::Interface(HB_View_Interface* viewInterface) : mViewInterface(viewInterface)
{
    scanSlots();
}

void Interface::scanSlots()
{
    mSlots = getModMatrixSlots(mViewInterface);
    // Has to be set before the stride is worked out, since firstParameterOfSlots reads it.
    mFirstSlotModuleId = mSlots.empty() ? -1 : mSlots.front().getModule()->moduleID;
    mStride = 0;
    // The distance between the first two slots stands for all of them: first parameters at 200 and
    // 224 give a stride of 24.
    if (mSlots.size() >= 2)
        mStride = mViewInterface->getFirstParameter(mSlots[1].getModule()->moduleID) - firstParameterOfSlots();
    else if (mSlots.size() == 1)
    {
        // one slot: the stride is its own parameter count, so locating stays within it
        const int32_t first = firstParameterOfSlots();
        const int32_t n = mViewInterface->getNumParameters();
        // Ends one past the module's last parameter: a run from 200 to 223 leaves 224, a stride of
        // 24. A negative first index skips the loop and gives 0, which the check below rejects.
        int32_t end = first;
        while (end >= 0 && end < n)
        {
            const HB_parameter* p = mViewInterface->getParamInfo(end, false);
            if (!p || p->moduleNumber != mFirstSlotModuleId) break;
            ++end;
        }
        mStride = end - first;
    }
    // Dropping the slots here keeps the lookups from dividing by a zero or negative stride; they
    // then find nothing.
    if (mStride <= 0 && !mSlots.empty())
    {
        HB_STD::debugPrint("modulation matrix: slot modules are not laid out in order, no slots");
        mSlots.clear();
        mFirstSlotModuleId = -1;
        mStride = 0;
    }
}

int32_t Interface::firstParameterOfSlots() const
{
    return mSlots.empty() ? -1 : mViewInterface->getFirstParameter(mFirstSlotModuleId);
}

// Relies on the slot modules having consecutive ids: with the first at 12, module 15 is slot 3.
std::optional<int32_t> Interface::getSlotIndexOfModule(int32_t moduleId) const
{
    const int32_t slot = moduleId - mFirstSlotModuleId;
    if (mFirstSlotModuleId < 0 || slot < 0 || slot >= getNumSlots()) return std::nullopt;
    return slot;
}

std::optional<Interface::ParameterLocation> Interface::locateBelow(int32_t parameterIndex, int32_t limit) const
{
    const int32_t base = firstParameterOfSlots();
    // An index below the base has to be refused before dividing: integer division truncates toward
    // zero, so base - 1 would land in slot 0 with offset -1.
    if (mSlots.empty() || mStride <= 0 || base < 0 || parameterIndex < base) return std::nullopt;
    // With base 200 and stride 24, parameter 251 is 51 past the base: slot 2, offset 3. The limit
    // is exclusive.
    const int32_t slot = (parameterIndex - base) / mStride;
    if (slot >= limit) return std::nullopt;
    return ParameterLocation{slot, (parameterIndex - base) % mStride};
}

std::optional<Interface::ParameterLocation> Interface::locateParameter(int32_t parameterIndex) const
{
    return locateBelow(parameterIndex, getNumSlots());
}

// Packs the slot into the low 32 bits and the target into the high 32, so slot 2 with target 1
// gives 4294967298. The casts to uint32_t stop a slot of -1 from sign-extending over the target
// half.
uint64_t Interface::locateModulation(const ModMatrixModulation& modulation) const
{
    const int32_t slot = modulation.slot.getModule() ? modulation.slot.getModule()->moduleID - mFirstSlotModuleId : -1;
    return static_cast<uint32_t>(slot) | static_cast<uint64_t>(static_cast<uint32_t>(modulation.targetIndex)) << 32;
}

// Searches from the top, so free slots in between do not matter; half-configured slots count as
// used.
std::optional<int32_t> Interface::getLastUsedSlot() const
{
    for (int32_t k = getNumSlots() - 1; k >= 0; --k)
        if (!mSlots[static_cast<size_t>(k)].isFree()) return k;
    return std::nullopt;
}

// Via, Depth and the other fields give false even though they belong to a slot.
bool Interface::isSourceOrDestinationParameter(int32_t parameterIndex) const
{
    for (const ModMatrixSlot& slot : mSlots)
    {
        if (const HB_parameter* source = slot.getParameter(ModMatrixSlot::kSource);
            source && source->paramNumber == parameterIndex)
            return true;
        for (uint32_t t = 0; t < slot.getNumTargets(); ++t)
            if (const HB_parameter* dest = slot.getTargetParameter(ModMatrixSlot::kDest, static_cast<int>(t));
                dest && dest->paramNumber == parameterIndex)
                return true;
    }
    return false;
}

// The slot must be in range and dest not negative; both callers see to that. A dest past the last
// parameter leaves parameter and module null, which they use to drop the entry.
ModMatrixModulation Interface::modulationAt(int32_t sourceIndex, int32_t slot, int32_t target, int32_t dest) const
{
    const HB_parameter* p = dest < mViewInterface->getNumParameters() ? mViewInterface->getParamInfo(dest, false) : nullptr;
    HB_ModuleInfo* module = p ? mViewInterface->getModuleInfo(p->moduleNumber) : nullptr;
    return ModMatrixModulation{sourceIndex, mSlots[static_cast<size_t>(slot)], target, module, p};
}

// Yields one entry per target, ordered by slot and then target, so a slot with two destinations
// appears twice.
std::vector<ModMatrixModulation> Interface::getModulationsFromSource(int32_t sourceIndex) const
{
    std::vector<ModMatrixModulation> found;
    for (int32_t k = 0; k < getNumSlots(); ++k)
    {
        const ModMatrixSlot& slot = mSlots[static_cast<size_t>(k)];
        if (wholeMatrixValue(slot.getValue(ModMatrixSlot::kSource)) != sourceIndex) continue;
        for (uint32_t t = 0; t < slot.getNumTargets(); ++t)
        {
            const int32_t dest = wholeMatrixValue(slot.getTargetValue(ModMatrixSlot::kDest, static_cast<int>(t)));
            if (dest <= 0) continue;
            ModMatrixModulation m = modulationAt(sourceIndex, k, static_cast<int32_t>(t), dest);
            if (m.parameter) found.push_back(m); // a Dest from a damaged preset names nothing
        }
    }
    return found;
}

std::vector<ModMatrixModulation> Interface::getModulationsOfParameter(int32_t parameterIndex) const
{
    std::vector<ModMatrixModulation> found;
    // An unset or unreadable Dest can come out as -1, so a negative index would match such
    // targets.
    if (parameterIndex < 0) return found;
    for (int32_t k = 0; k < getNumSlots(); ++k)
    {
        const ModMatrixSlot& slot = mSlots[static_cast<size_t>(k)];
        for (uint32_t t = 0; t < slot.getNumTargets(); ++t)
        {
            if (wholeMatrixValue(slot.getTargetValue(ModMatrixSlot::kDest, static_cast<int>(t))) != parameterIndex)
                continue;
            // The source is not tested, so a half-configured slot pointing at this parameter is
            // listed too.
            ModMatrixModulation m = modulationAt(wholeMatrixValue(slot.getValue(ModMatrixSlot::kSource)), k,
                                                 static_cast<int32_t>(t), parameterIndex);
            if (m.parameter) found.push_back(m);
        }
    }
    return found;
}

// Tries the command menu, then the value menu, then the modulator list; the first hit wins, and an
// index unknown to all three gives an empty string.
std::string Interface::getModulationSourceName(int32_t sourceIndex) const
{
    if (const HB_Commands::NamedCommand* menu =
            HB_Commands::findObjectCommand(mViewInterface->getViewMan(), "ModulationMenu"))
        if (const HB_Commands::CommandEntry* entry = menu->find(HB_Commands::Command{static_cast<uint32_t>(sourceIndex)}))
            return entry->text;
    HB_ViewMan* viewMan = mViewInterface->getViewMan();
    if (const HB_ValueMenu* menu = viewMan ? viewMan->findValueMenu("ModulationMenu") : nullptr)
        if (const HB_ValueMenuEntry* entry = menu->find(sourceIndex)) return entry->text; // the engine's long names
    const HB_View_Interface::ModulatorList* names = mViewInterface->getModulatorList();
    if (!names || sourceIndex < 0 || static_cast<size_t>(sourceIndex) >= names->size()) return {};
    const auto& name = (*names)[static_cast<size_t>(sourceIndex)];
    return std::string(name.data(), strnlen(name.data(), name.size()));
}

// The destination's targets set the extent: copying a slot with two targets onto one with four
// writes 0, not the defaults, to the fields of the last two.
void Interface::copySlot(int32_t from, int32_t to)
{
    if (from < 0 || to < 0 || from >= getNumSlots() || to >= getNumSlots()) return;
    const ModMatrixSlot& a = mSlots[static_cast<size_t>(from)];
    const ModMatrixSlot& b = mSlots[static_cast<size_t>(to)];
    const auto copy = [this](const HB_parameter* source, const HB_parameter* target)
    {
        if (!target) return;
        write(target, source ? mViewInterface->getParameterValueBits(source->paramNumber) : 0.f);
    };
    for (int index = 0; index < ModMatrixSlot::kNumSlotParameters; ++index)
        copy(a.getParameter(index), b.getParameter(index));
    for (uint32_t t = 0; t < b.getNumTargets(); ++t)
        for (int field = 0; field < ModMatrixSlot::kNumTargetFields; ++field)
            copy(a.getTargetParameter(field, static_cast<int>(t)), b.getTargetParameter(field, static_cast<int>(t)));
}

void Interface::write(const HB_parameter* p, float value)
{
    if (!p) return;
    // This inner group makes a lone write complete: without an outer group, the matching end
    // closes the gesture right after the value is set. Inside one, the gesture stays open, and a
    // second write to the same parameter does not begin it again.
    beginGestureGroup();
    if (std::find(mGroupGestures.begin(), mGroupGestures.end(), p->paramNumber) == mGroupGestures.end())
    {
        mGroupGestures.push_back(p->paramNumber);
        mViewInterface->setParameterGesture(p->paramNumber, true);
    }
    mViewInterface->view_setParameter(p->paramNumber, &value);
    endGestureGroup();
}

void Interface::endGestureGroup()
{
    // An end without a begin is ignored, and an inner end only lowers the depth.
    if (mGroupDepth <= 0 || --mGroupDepth > 0) return;
    // The list is taken out before the callbacks, so a write made during one of them fills a fresh
    // list instead of changing the one being walked.
    const std::vector<int32_t> begun = std::move(mGroupGestures);
    mGroupGestures.clear();
    for (int32_t index : begun) mViewInterface->setParameterGesture(index, false);
}

// Holds the group open for the object's lifetime. A null interface or layout makes it do nothing;
// otherwise the layout has to outlive this object.
GestureGroup::GestureGroup(HB_View_Interface* viewInterface)
    : mMatrix(viewInterface ? viewInterface->getModMatrixLayout() : nullptr)
{
    if (mMatrix) mMatrix->beginGestureGroup();
}

GestureGroup::~GestureGroup()
{
    if (mMatrix) mMatrix->endGestureGroup();
}

bool Interface::hasDeleteListener(const void* key) const
{
    return std::any_of(mDeleteListeners.begin(), mDeleteListeners.end(),
                       [key](const DeleteListener& l) { return l.key == key; });
}

// The key is only compared as an address. One entry goes per call, so a key registered twice needs
// two calls; false means none was found.
bool Interface::removeDeleteListener(const void* key)
{
    const auto found = std::find_if(mDeleteListeners.begin(), mDeleteListeners.end(),
                                    [key](const DeleteListener& l) { return l.key == key; });
    if (found == mDeleteListeners.end()) return false;
    mDeleteListeners.erase(found);
    return true;
}

} // namespace HB_View_Modulation
