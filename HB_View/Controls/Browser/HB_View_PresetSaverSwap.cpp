// HB_View_PresetSaver: the swap actions. The saver's module owns a table of member modules (a
// grid lists its members); each member gets one action that exchanges its settings with the next
// member of the same preset type.

#include "Controls/Browser/HB_View_PresetSaver.h"

#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Input/HB_InputState.h"

#include <fmt/format.h>

#include <cstring>

namespace
{

constexpr int kMemberSlots = 32;
constexpr uint32_t kExtraNoSwapTarget = 0x1000, kExtraHostModulatable = 0x20;
constexpr uint32_t kFlagModulationTarget = 0x8, kFlagAutomatable = 0x4;
constexpr uint32_t kTypeFloat = 1, kTypeOption = 5;

// The first member after slot `from` whose preset type is that of the module in slot `from`.
const HB_ModuleInfo* findSwapPartner(HB_View_Interface& bridge, const HB_ModuleInfo& owner, int from)
{
    const HB_ModuleInfo* a = bridge.getModuleInfo(owner.ownedModules[from]);
    if (!a) return nullptr;
    const std::string type = presetTypeFromModuleName(a->key);
    for (int slot = 0; slot < kMemberSlots && owner.ownedModules[slot] != -1; ++slot)
    {
        if (owner.ownedModules[slot] <= owner.ownedModules[from]) continue;
        const HB_ModuleInfo* b = bridge.getModuleInfo(owner.ownedModules[slot]);
        if (b && presetTypeFromModuleName(b->key) == type) return b;
    }
    return nullptr;
}

// The parameters of the module that options may point at, in parameter order.
std::vector<int32_t> swapTargets(HB_View_Interface& bridge, int32_t moduleId)
{
    std::vector<int32_t> indexes;
    for (int32_t i = 0; i < bridge.getNumParameters(); ++i)
    {
        const HB_parameter* p = bridge.getParamInfo(i, false);
        if (!p || p->moduleNumber != moduleId || (p->extraFlags & kExtraNoSwapTarget)) continue;
        const bool modulatable = (p->type & 0xFF) == kTypeFloat && (p->flags & kFlagModulationTarget);
        const bool automatable = (p->extraFlags & kExtraHostModulatable) && (p->flags & kFlagAutomatable);
        if (modulatable || automatable) indexes.push_back(i);
    }
    return indexes;
}

void remapOptionTargets(HB_View_Interface& bridge, int32_t moduleA, int32_t moduleB)
{
    const std::vector<int32_t> targetsA = swapTargets(bridge, moduleA),
                               targetsB = swapTargets(bridge, moduleB);
    if (targetsA.empty() || targetsB.empty()) return; // no first index to measure the distance from
    const int32_t distance = targetsB.front() - targetsA.front();
    const auto contains = [](const std::vector<int32_t>& v, int32_t x)
    { return std::find(v.begin(), v.end(), x) != v.end(); };
    for (int32_t i = 0; i < bridge.getNumParameters(); ++i)
    {
        const HB_parameter* p = bridge.getParamInfo(i, false);
        const auto* value = p && (p->type & 0xFF) == kTypeOption
                                ? static_cast<const float*>(bridge.getParameterValue(i))
                                : nullptr;
        if (!value) continue;
        const auto target = static_cast<int32_t>(*value);
        float moved = 0.f;
        if (target >= 0 && contains(targetsA, target))
            moved = static_cast<float>(target + distance);
        else if (contains(targetsB, target))
            moved = static_cast<float>(target - distance);
        else
            continue;
        bridge.view_setParameter(i, &moved);
    }
}

} // namespace

void HB_View_PresetSaver::getButtonActions(std::vector<View_ButtonAction*>& list)
{
    HB_View_Interface* b = bridge();
    size_t capacity = 0;
    if (const HB_parameter* p = getParamInfo(kPortModulePreset))
    {
        if (p->paramNumber == mActionsBuiltFor) return;
        mActionsBuiltFor = p->paramNumber;
        capacity = static_cast<size_t>(std::max(p->maxValue, 0.f));
    }
    deleteButtonActions();
    const HB_ModuleInfo* owner =
        b && !mModuleShortName.empty() ? b->findModule(mModuleShortName.c_str()) : nullptr;
    for (int slot = 0; owner && slot < kMemberSlots; ++slot)
    {
        if (owner->ownedModules[slot] == -1) continue;
        const HB_ModuleInfo* a = b->getModuleInfo(owner->ownedModules[slot]);
        const HB_ModuleInfo* partner = a ? findSwapPartner(*b, *owner, slot) : nullptr;
        if (!partner) continue;
        for (const HB_ModuleInfo* module : {a, partner})
            if (!b->getModulePresetList(module->longName))
                b->createModulePresetLists(module->longName, module->key, ModulePresetList::kModulePresets,
                                           capacity);
        addButtonAction(new HB_View_PresetSaver_SwapModule(
            this, fmt::format("Swap {} with {}", a->key, partner->key), a, partner, getViewMan()));
    }
    View_AbstractButtonActionProvider::getButtonActions(list);
}

void HB_View_PresetSaver_SwapModule::executeAction(View_ButtonActionClient* /*client*/)
{
    if (!mViewMan || !mModuleA || !mModuleB) return;
    const bool shift = (mViewMan->getInput().lastModifiers & HB_View_PresetSaver::kShift) != 0;
    swapModules(*mViewMan, *mModuleA, *mModuleB, true, !shift);
}

void HB_View_PresetSaver_SwapModule::swapModules(HB_ViewMan& viewMan, const HB_ModuleInfo& moduleA,
                                                 const HB_ModuleInfo& moduleB, bool withUndo,
                                                 bool remapTargets)
{
    HB_View_Interface* bridge = viewMan.getViewInterface();
    if (!bridge) return;
    const std::vector<uint8_t> stateA = bridge->getStateInfo(moduleA.longName);
    const std::vector<uint8_t> stateB = bridge->getStateInfo(moduleB.longName);
    if (withUndo) viewMan.addUndo(new HB_ViewControl_StateUndo(&viewMan, "preset", nullptr));
    bridge->setStateInfo(stateB.data(), static_cast<int32_t>(stateB.size()), moduleA.longName, 0);
    bridge->setStateInfo(stateA.data(), static_cast<int32_t>(stateA.size()), moduleB.longName, 0);
    if (remapTargets) remapOptionTargets(*bridge, moduleA.moduleID, moduleB.moduleID);
    bridge->refreshModuleControls(moduleA.moduleID, false);
    bridge->refreshModuleControls(moduleB.moduleID, false);
}
