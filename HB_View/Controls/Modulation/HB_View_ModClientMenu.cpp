// The modulation client's menu: add a source, remove one route or all, and make a route the
// spot's matrix target. Callbacks run after the menu closed: they capture the client and copies of
// the routes, and locate a route again before removing it, since the matrix may have changed.

#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_ModClient.h"
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Controls/Modulation/ModMatrix_Complete_Undo.h"
#include "Core/Objects/HB_Commands.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{

constexpr uint32_t kClientExcludedFromModulation = 0x1000; // second flag word

// A parameter qualifies in one of two ways: it is float or continuous and MIDI learnable, or it is
// of whatever type and both host modulatable and automatable. The exclusion bit overrules both,
// and null answers false.
bool takesModulation(const HB_parameter* p)
{
    if (!p || (p->extraFlags & kClientExcludedFromModulation)) return false;
    const uint32_t type = p->type & 0xFF;
    return ((type == k_float || type == k_continuous) && (p->flags & kParamFlagMidiLearnable)) ||
           ((p->extraFlags & kParamExtraHostModulatable) && (p->flags & kParamFlagAutomatable));
}

// The source entries to offer: the product's "ModulationMenu" list, else the modulator list.
std::vector<std::pair<int32_t, std::string>> sourceEntries(HB_ViewMan* viewMan, HB_View_Interface* bridge)
{
    std::vector<std::pair<int32_t, std::string>> entries;
    // The first list that exists wins, even an empty one; the lists are not merged. The number of
    // an entry is the source index later written to the matrix.
    if (const HB_Commands::NamedCommand* menu = HB_Commands::findObjectCommand(viewMan, "ModulationMenu"))
    {
        for (const HB_Commands::CommandEntry& entry : menu->commands) entries.emplace_back(entry.value.value(), entry.text);
        return entries;
    }
    // the engine's value menu of its sources: the long names the matrix shows
    if (const HB_ValueMenu* menu = viewMan->findValueMenu("ModulationMenu"))
    {
        for (int32_t k = 0; k < menu->getCount(); ++k)
            entries.emplace_back(menu->getEntries()[k].value, menu->getEntries()[k].text);
        return entries;
    }
    // The position in the list is the source index, so the scan starts at 1, leaving out index 0,
    // and ends at the first empty name. The last element is not read: of 5 entries, 1 to 3 are
    // candidates. strnlen bounds a name that fills its 32 characters without a terminator.
    if (const HB_View_Interface::ModulatorList* names = bridge->getModulatorList())
        for (size_t v = 1; v + 1 < names->size() && (*names)[v][0]; ++v)
            entries.emplace_back(static_cast<int32_t>(v), std::string((*names)[v].data(), strnlen((*names)[v].data(), 32)));
    return entries;
}

std::string routeName(HB_View_Modulation::Interface& matrix, const ModMatrixModulation& m)
{
    // targetIndex counts from 0 but is shown from 1: source "LFO 1" at target 0 of a module named
    // "MM3" gives "LFO 1 (MM3:1)".
    return matrix.getModulationSourceName(m.sourceIndex) + " (" + m.slot.getModuleName() + ":" +
           std::to_string(m.targetIndex + 1) + ")";
}

// The route's place in the matrix as it is now: the slot module with that target still sending
// `source` to `dest`; none once the route has gone.
std::optional<uint64_t> relocate(HB_View_Modulation::Interface& matrix, int32_t source, int32_t dest,
                                 const ModMatrixModulation& route)
{
    // Asks the matrix afresh, since positions may have shifted after the menu was built. A match
    // on source, target index and slot module wins; failing that, the first route from the same
    // source to dest is taken.
    const auto current = matrix.getModulationsOfParameter(dest);
    for (const ModMatrixModulation& m : current)
        if (m.sourceIndex == source && m.targetIndex == route.targetIndex &&
            m.slot.getModule() == route.slot.getModule())
            return matrix.locateModulation(m);
    for (const ModMatrixModulation& m : current)
        if (m.sourceIndex == source) return matrix.locateModulation(m); // the slot moved when others went
    return std::nullopt;
}

std::vector<HB_View_ModAssigner*> assignersOf(HB_ViewMan* viewMan, int32_t source)
{
    std::vector<HB_View_ModAssigner*> found;
    HB_View_ModAssigner::forEachAssigner(viewMan->getRootControl(), [&](HB_View_ModAssigner* a) {
        if (a->getSourceIndex() == source) found.push_back(a);
    });
    return found;
}

void refreshIfChanged(const std::vector<HB_View_ModAssigner*>& assigners)
{
    // updateMatrixClients can change the attachment of clients, the one running the menu action
    // included, which is why the removing methods compare mAssigner with a remembered value
    // afterwards.
    for (HB_View_ModAssigner* a : assigners)
        if (a->refreshMatrixSignature()) a->updateMatrixClients(false);
}

} // namespace

std::unique_ptr<HB_Menu::Menu> HB_View_ModClient::MC_createMenu(const HB_parameter* p)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge || !takesModulation(p)) return nullptr;
    HB_View_Modulation::Interface& matrix = *bridge->getModMatrixLayout();
    const std::vector<ModMatrixModulation> mods = matrix.getModulationsOfParameter(p->paramNumber);
    const int32_t target = p->paramNumber;

    auto add = std::make_unique<HB_Menu::Menu>(viewMan, "Add Modulation", false, nullptr, 0);
    for (const auto& [sourceValue, text] : sourceEntries(viewMan, bridge))
    {
        const auto value = sourceValue; // a structured binding is not captured by clang 14
        // Value 0 gives no entry and -1 stands for a separator, so neither reaches
        // addModulationRoute.
        if (value == 0) continue;
        if (value == -1)
        {
            add->addSeparator();
            continue;
        }
        HB_Menu::Action* action = add->addAction(text, true, [this, value, target] { addModulationRoute(value, target); });
        // The tick only shows that this source already reaches the parameter; choosing the entry
        // still runs addModulationRoute and does not remove the route.
        if (std::any_of(mods.begin(), mods.end(), [value](const ModMatrixModulation& m) { return m.sourceIndex == value; }))
        {
            action->setCheckable();
            action->setChecked(true);
        }
    }
    auto remove = std::make_unique<HB_Menu::Menu>(viewMan, "Remove Modulation", false, nullptr, 0);
    for (const ModMatrixModulation& m : mods)
        remove->addAction(routeName(matrix, m), true, [this, m, target] { removeModulationRoute(m, target); });
    if (add->getNumItems() == 0 && remove->getNumItems() == 0) return nullptr;

    auto menu = std::make_unique<HB_Menu::Menu>(0);
    if (add->getNumItems() > 0) menu->addSubMenu(std::move(*add));
    if (remove->getNumItems() > 0) menu->addSubMenu(std::move(*remove));
    if (mods.empty()) return menu;
    menu->addSeparator();
    const size_t n = mods.size();
    menu->addAction(viewMan->translate("Remove All Modulation") + " (" + std::to_string(n) + " " +
                        viewMan->translate(n == 1 ? "source" : "sources") + ")",
                    true, [this, mods] { removeAllModulationRoutes(mods); });
    menu->addSeparator();
    for (const ModMatrixModulation& m : mods)
    {
        const HB_parameter* depth = m.slot.getTargetParameter(ModMatrixSlot::kDepth, m.targetIndex);
        const float value = m.slot.getTargetValue(ModMatrixSlot::kDepth, m.targetIndex);
        // A negative number brings its own sign, so only zero and above get a plus: 0.5 reads
        // "+0.50" and -0.25 reads "-0.25".
        const std::string text = routeName(matrix, m) + "  |  " + (value >= 0.f ? "+" : "") + fmt::format("{:.2f}", value);
        HB_Menu::Action* action = menu->addAction(text, true, [this, m, depth] { selectModulationRoute(m, depth); });
        // The null test matters: without an attachment mMatrixTarget is null too, and a route
        // without a depth parameter would otherwise be ticked as the current one.
        if (depth && depth == mMatrixTarget)
        {
            action->setCheckable();
            action->setChecked(true);
        }
    }
    return menu;
}

// Prefers a slot without a source that already points at the target, and falls back on the first
// slot with no active target. The chosen slot is cleared, then gets the source and, in target 0,
// the destination, whichever of its targets matched before. The depth is not written here.
void HB_View_ModClient::addModulationRoute(int32_t source, int32_t target)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    HB_STD::debugPrint("Gotta assign ModSource %d here to %d", source, target);
    std::vector<ModMatrixSlot> slots = HB_View_Modulation::getModMatrixSlots(bridge);
    ModMatrixSlot* chosen = nullptr;
    for (ModMatrixSlot& slot : slots)
    {
        if (slot.getValue(ModMatrixSlot::kSource) > 0.f) continue;
        for (uint32_t t = 0; t < slot.getNumTargets() && !chosen; ++t)
            if (wholeMatrixValue(slot.getTargetValue(ModMatrixSlot::kDest, static_cast<int>(t))) == target) chosen = &slot;
        if (chosen) break;
    }
    for (ModMatrixSlot& slot : slots)
        if (!chosen && !slot.hasActiveTarget()) chosen = &slot;
    if (chosen)
    {
        // Declared first in the block, so it is destroyed last: the group spans the clear, both
        // writes and the undo commit.
        const HB_View_Modulation::GestureGroup gestures(bridge);
        chosen->clear();
        const auto write = [&](const HB_parameter* p, float value)
        {
            if (!p) return;
            viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Add Modulation", p, nullptr));
            bridge->getModMatrixLayout()->write(p, value);
        };
        write(chosen->getParameter(ModMatrixSlot::kSource), static_cast<float>(source));
        write(chosen->getTargetParameter(ModMatrixSlot::kDest, 0), static_cast<float>(target));
        viewMan->commitPendingUndo();
    }
    // Sent after the writes, and also when no slot was found, so the chosen source is announced in
    // either case.
    broadcastMessage(HB_View_ModAssigner::kControlClassMask, kMessageSourceSelected, source, nullptr);
}

// The order counts: the undo object is made and the assigners are gathered before the deletion,
// and the refresh follows it. A route that has gone since the menu was built yields no position,
// and nothing is deleted.
void HB_View_ModClient::removeModulationRoute(const ModMatrixModulation& m, int32_t dest)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    HB_View_Modulation::Interface& matrix = *bridge->getModMatrixLayout();
    viewMan->addUndo(new ModMatrix_Complete_Undo(viewMan));
    HB_View_ModAssigner* remembered = mAssigner;
    const std::vector<HB_View_ModAssigner*> assigners = assignersOf(viewMan, m.sourceIndex);
    if (const auto located = relocate(matrix, m.sourceIndex, dest, m)) matrix.deleteModulation(*located);
    viewMan->commitPendingUndo();
    refreshIfChanged(assigners);
    if (mAssigner && mAssigner->showsMatrix())
        HB_View_ModAssigner::revealControlsOf(viewMan, dest);
    invalidate();
    // Only when the refresh left this client with the assigner it had before; a client detached or
    // moved meanwhile is left alone.
    if (remembered && mAssigner == remembered) remembered->updateMatrixClients(true);
}

void HB_View_ModClient::removeAllModulationRoutes(const std::vector<ModMatrixModulation>& mods)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    HB_View_Modulation::Interface& matrix = *bridge->getModMatrixLayout();
    HB_View_ModAssigner* remembered = mAssigner;
    viewMan->addUndo(new ModMatrix_Complete_Undo(viewMan));
    std::vector<HB_View_Modulation::Interface::TargetRef> targets;
    std::vector<HB_View_ModAssigner*> assigners;
    // Collects the positions first and deletes them in one call: removing routes one at a time
    // could move the slots of those still to come and make collected positions stale.
    for (const ModMatrixModulation& m : mods)
    {
        for (HB_View_ModAssigner* a : assignersOf(viewMan, m.sourceIndex)) assigners.push_back(a);
        const int32_t dest = m.parameter ? m.parameter->paramNumber : -1;
        // The located value packs two 32-bit numbers: the low half becomes the first field of the
        // reference and the high half the second, so 0x0000000200000005 gives 5 and 2.
        if (const auto located = relocate(matrix, m.sourceIndex, dest, m))
            targets.emplace_back(static_cast<int32_t>(*located), static_cast<int32_t>(*located >> 32));
    }
    matrix.deleteModulations(targets);
    refreshIfChanged(assigners); // at once, rather than on the assigners' next timer check
    invalidate();
    if (remembered && mAssigner == remembered) remembered->updateMatrixClients(true);
    viewMan->commitPendingUndo();
}

// The broadcast goes first and the attachment last, since a source message can detach clients and
// would undo an attachment made before it.
void HB_View_ModClient::selectModulationRoute(const ModMatrixModulation& m, const HB_parameter* depth)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    broadcastMessage(HB_View_ModAssigner::kControlClassMask, kMessageSourceSelected, m.sourceIndex, nullptr);
    HB_View_ModAssigner* found = nullptr;
    // The first assigner found for the source wins. With none, the depth is still attached and the
    // assigner passed is null.
    HB_View_ModAssigner::forEachAssigner(viewMan->getRootControl(), [&](HB_View_ModAssigner* a) {
        if (!found && a->getSourceIndex() == m.sourceIndex) found = a;
    });
    attach(depth, found);
}
