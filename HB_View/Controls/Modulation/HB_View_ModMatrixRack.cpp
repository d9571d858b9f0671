/*
 * Shows the matrix slots that pass a filter, plus one free slot, as a rack of panes cloned from a
 * prototype and bound to each slot's parameters. The cache groups and sorts the slots; the control
 * turns the result into member names such as "MM3" and hands them to the stacked rack. Slot edits,
 * matrix deletions, the sort port and filter edits lead back to that refresh. Panes can be built
 * only once the prototype is known, and port listening has to come off before panes are deleted,
 * since taking it off walks them.
 */
#include "Controls/Modulation/HB_View_ModMatrixRack.h"

#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/ModMatrix_Complete_Undo.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "ViewMan/Tick/HB_Exec.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fmt/format.h>

namespace HB_View_ModMatrixRack
{

namespace
{

const int32_t kRackModeKinds[] = {0};
const HB_PortDescriptor kRackPorts[] = {{0, "Mode", 1, kRackModeKinds}};
const HB_Name32 kSortNames[] = {"Slot", "Source", "Target", ""};
// A name's position is the stored value: 1 is "Module", the only mode in which updateFilterNames
// collects names.
const HB_Name32 kFilterModeNames[] = {"None", "Module", "Selection", ""};
const HB_Name32 kFilterTargetNames[] = {"Both", "Source", "Target", ""};
// The reconnect entry is matched by its whole id, prototype entries by the low 16 bits. The low
// half of 0x10005 is 5, not 16, so the two cannot be confused.
constexpr int32_t kItemReconnect = 0x10005, kItemPrototype = 16;
constexpr uint32_t kDisposeMark = 0x1000000;
constexpr HB_AOMessage kMessageControlCreated = 202;

bool endsWith(const char* text, const char* tail)
{
    // The length test comes first, as the pointer would otherwise land before the text. Copied
    // controls carry their pane's name in front, so "MM3 SlotDeleteButton" is recognised by its
    // tail.
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

bool inList(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The module part of a destination's text: up to its first ':'.
std::string moduleOfText(const std::string& text)
{
    // "Filter:Cutoff" gives "Filter". Without a colon find returns npos and the whole text is
    // kept.
    return text.substr(0, text.find(':'));
}

// Visits prototype and copy in step: a node, its first child's subtree, then its next sibling.
void walkInStep(HB_ViewControl* p, HB_ViewControl* q,
                const std::function<void(HB_ViewControl*, HB_ViewControl*)>& visit)
{
    // Siblings are walked by the loop and children by recursion. It stops as soon as one side runs
    // out, so the pairs are right only for trees of the same shape. It also goes on to the
    // siblings of the nodes it starts from.
    while (p && q)
    {
        visit(p, q);
        walkInStep(HB_ViewControl::controlOf(p->getFirstChild()),
                   HB_ViewControl::controlOf(q->getFirstChild()), visit);
        p = HB_ViewControl::controlOf(p->getNextSibling());
        q = HB_ViewControl::controlOf(q->getNextSibling());
    }
}

} // namespace

bool ModMatrixInfo::hasDestination() const
{
    // Only -1 counts as no destination here; isSlotEmpty and lessByMode treat 0 and -1 alike.
    return std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.dest != -1; });
}

bool ModMatrixInfo::hasSampleAndHold() const
{
    return std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.sh != 0; });
}

// --- cache ---

HB_View_Modulation::Interface* Cache::matrix()
{
    HB_View_Interface* bridge = mViewMan ? mViewMan->getViewInterface() : nullptr;
    return bridge ? bridge->getModMatrixLayout() : nullptr;
}

ModMatrixInfo Cache::summarise(const ModMatrixSlot& slot) const
{
    ModMatrixInfo info;
    info.moduleId = slot.getModule() ? slot.getModule()->moduleID : 0;
    info.source = static_cast<int32_t>(slot.getValue(ModMatrixSlot::kSource));
    info.via = static_cast<int32_t>(slot.getValue(ModMatrixSlot::kVia));
    for (uint32_t t = 0; t < slot.getNumTargets(); ++t)
        info.targets.push_back({static_cast<int32_t>(slot.getTargetValue(ModMatrixSlot::kDest, int(t))),
                                static_cast<int32_t>(slot.getTargetValue(ModMatrixSlot::kSH, int(t)))});
    return info;
}

void Cache::updateFilterNames()
{
    // Clearing comes before the early return: with another mode or no text both lists stay empty,
    // which classifySlots takes as no filter. Filter target 0 fills both lists, 1 only the
    // sources, 2 only the targets.
    sourceFilterNames.clear();
    targetFilterNames.clear();
    if (filterMode != 1 || filterText[0] == 0) return;
    if (filterTarget == 0 || filterTarget == 1) collectModuleNames(filterText, sourceFilterNames);
    if (filterTarget == 0 || filterTarget == 2) collectModuleNames(filterText, targetFilterNames);
}

void Cache::collectModuleNames(const char* text, std::vector<std::string>& list)
{
    HB_View_Interface* bridge = mViewMan ? mViewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    // The text is tried as a name first, then through findModule. No match adds nothing, so an
    // unknown module leaves the rack unfiltered.
    const HB_ModuleInfo* module = bridge->findModuleByName(text);
    if (!module) module = bridge->findModule(text);
    if (!module) return;
    const auto add = [&list](const HB_ModuleInfo& m)
    {
        list.emplace_back(m.longName);
        if (std::strcmp(m.key, m.longName) != 0) list.emplace_back(m.key);
    };
    add(*module);
    // The first id below 1 ends the list: 4, 7, 0, 9 adds modules 4 and 7. Modules owned by those
    // are not followed.
    for (int16_t child : module->ownedModules)
    {
        if (child < 1) break;
        if (const HB_ModuleInfo* owned = bridge->getModuleInfo(child)) add(*owned);
    }
}

// Reads the matrix anew on each call and sorts the slots into groups, keeping slot order within
// each: matched and partial ones are listed, the remainder is where findFreeSlot looks. Without a
// filter, a slot with a source, via, destination or sample-and-hold value is matched and the rest
// is remainder.
Cache::Groups Cache::classifySlots()
{
    Groups groups;
    HB_View_Modulation::Interface* m = matrix();
    if (!m) return groups;
    const bool filtering = filterMode != 0;
    const bool bySource = filtering && !sourceFilterNames.empty();
    const bool byTarget = filtering && !targetFilterNames.empty();
    for (int32_t s = 0; s < m->getNumSlots(); ++s)
    {
        const ModMatrixSlot& slot = m->getSlot(s);
        ModMatrixInfo info = summarise(slot);
        const bool source = info.source != 0, via = info.via != 0;
        const bool destination = info.hasDestination(), sh = info.hasSampleAndHold();
        const std::string sourceText = source ? slot.getValueText(ModMatrixSlot::kSource) : std::string();
        const std::string viaText = via ? slot.getValueText(ModMatrixSlot::kVia) : std::string();
        bool destinationMatch = false;
        for (size_t t = 0; t < info.targets.size(); ++t)
            if (info.targets[t].dest != -1)
                destinationMatch =
                    destinationMatch ||
                    inList(targetFilterNames,
                           moduleOfText(slot.getTargetValueText(ModMatrixSlot::kDest, int(t))));
        std::vector<ModMatrixInfo>* group = nullptr;
        if (!bySource && !byTarget)
            group = source || via || destination || sh ? &groups.matched : &groups.remainder;
        else if (bySource && !byTarget)
        {
            // Source filter alone: a hit on the source, or failing that on the via, is matched
            // with a destination and partial without one. A slot without a source is partial if
            // something else is set; its via is not compared.
            if (!source)
                group = via || destination || sh ? &groups.partial : &groups.remainder;
            else if (inList(sourceFilterNames, sourceText))
                group = destination ? &groups.matched : &groups.partial;
            else if (!via)
                group = &groups.remainder;
            else if (inList(sourceFilterNames, viaText))
                group = destination ? &groups.matched : &groups.partial;
            else
                group = &groups.remainder;
        }
        else if (!bySource && byTarget)
        {
            // Target filter alone: a slot without a destination is partial if something else is
            // set, and so is one with a destination but no source. Only a slot with both is
            // compared with the list.
            if (info.targets.empty() || !destination)
                group = source || via || (!info.targets.empty() && sh) ? &groups.partial : &groups.remainder;
            else if (!source)
                group = &groups.partial;
            else if (destinationMatch)
                group = &groups.matched;
        }
        else
        {
            // Both filters: one hit on source, via or destination is enough, even for an
            // incomplete slot. Without a hit, a slot with just one of source and destination is
            // partial, and one with both or neither goes to the remainder.
            if ((!sourceText.empty() && inList(sourceFilterNames, sourceText)) ||
                (!viaText.empty() && inList(sourceFilterNames, viaText)) || destinationMatch)
                group = &groups.matched;
            else if (!source && !destination)
                group = &groups.remainder;
            else if (!source || !destination)
                group = &groups.partial;
            else
                group = &groups.remainder;
        }
        // group is still null for a slot with source and destination that fails a target-only
        // filter; it lands in no group and so is neither listed nor examined as a free slot.
        if (group) group->push_back(std::move(info));
    }
    return groups;
}

// Must stay a strict order, as std::sort requires: equal slots answer false both ways. Source and
// via break each other's ties.
bool Cache::lessByMode(int32_t mode, const ModMatrixInfo& a, const ModMatrixInfo& b)
{
    switch (mode)
    {
    case kSortSource:
        return a.source != b.source ? a.source < b.source : a.via < b.via;
    case kSortVia:
        return a.via != b.via ? a.via < b.via : a.source < b.source;
    case kSortTarget:
        // The first differing target decides: with destinations 5, none against 5, 8 the second
        // slot comes first, as none counts as INT_MAX.
        for (size_t t = 0; t < a.targets.size() && t < b.targets.size(); ++t)
        {
            // no destination sorts last
            const int32_t da = a.targets[t].dest <= 0 ? INT_MAX : a.targets[t].dest;
            const int32_t db = b.targets[t].dest <= 0 ? INT_MAX : b.targets[t].dest;
            if (da != db) return da < db;
        }
        return false;
    default:
        return a.moduleId < b.moduleId;
    }
}

std::vector<ModMatrixInfo> Cache::getListedSlots()
{
    Groups groups = classifySlots();
    const int32_t mode = getSortMode();
    std::sort(groups.matched.begin(), groups.matched.end(),
              [mode](const ModMatrixInfo& a, const ModMatrixInfo& b) { return lessByMode(mode, a, b); });
    // Partial slots follow the sorted ones and are not sorted themselves, so they keep slot order.
    // The remainder is not listed.
    groups.matched.insert(groups.matched.end(), groups.partial.begin(), groups.partial.end());
    return groups.matched;
}

bool Cache::isSlotEmpty(int32_t moduleId)
{
    HB_View_Modulation::Interface* m = matrix();
    const std::optional<int32_t> index = m ? m->getSlotIndexOfModule(moduleId) : std::nullopt;
    if (!index) return false;
    const ModMatrixInfo info = summarise(m->getSlot(*index));
    if (info.source > 0 || info.via > 0) return false;
    return std::none_of(info.targets.begin(), info.targets.end(),
                        [](const ModMatrixInfo::Target& t) { return t.dest > 0 || t.sh > 0; });
}

std::optional<int32_t> Cache::findFreeSlot()
{
    // The remainder can hold used slots that a filter rejected, hence the second test. The group
    // is in slot order, so the first empty slot in it is taken.
    for (const ModMatrixInfo& info : classifySlots().remainder)
        if (isSlotEmpty(info.moduleId)) return info.moduleId;
    return std::nullopt;
}

// --- control ---

HB_ViewControl* Control::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new Control(viewMan, bounds);
}

Control::Control(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_View_StackedRack(viewMan, bounds, 1, kRackPorts), mCache(std::make_unique<Cache>(viewMan))
{
}

Control::~Control()
{
    // The delete listener and the port tasks both hold a pointer to this rack and have to go here.
    // Taking off the port tasks walks the slot panes, so it must run while the children still
    // exist.
    HB_View_Modulation::Interface* m = mCache->matrix();
    if (m) m->removeDeleteListener(this);
    unregisterPortListening();
}

// Slot 0 is "MM1". The name serves as pane name, associated module and rack member key, and
// menuDelegate_performMenu reads the number back by skipping two characters, so a prefix of
// another length would break deletion.
std::string slotName(int32_t slot)
{
    return "MM" + std::to_string(slot + 1);
}

// Has a side effect besides the names: it switches each pane to the layer for its slot's state. A
// slot whose pane is not built yet is still named.
std::vector<std::string> Control::collectMemberNames()
{
    std::vector<std::string> names;
    HB_View_Modulation::Interface* m = mCache->matrix();
    if (!m) return names;
    const auto nameOf = [m](int32_t moduleId)
    { return slotName(m->getSlotIndexOfModule(moduleId).value_or(0)); };
    for (const ModMatrixInfo& info : mCache->getListedSlots())
    {
        names.push_back(nameOf(info.moduleId));
        auto* pane = dynamic_cast<HB_View_Pane*>(findItem(names.back()));
        if (!pane || pane->getNumLayers() < 2) continue;
        const ModMatrixSlot& slot = m->getSlot(*m->getSlotIndexOfModule(info.moduleId));
        const bool active = static_cast<int32_t>(slot.getValue(ModMatrixSlot::kActive)) != 0;
        // Layer 0 is for an active slot, layer 2 for an inactive one and layer 1 for the free slot
        // below. A pane with two layers shows 0 in both states, not the free slot's layer.
        pane->switchToLayer(active ? 0 : pane->getNumLayers() >= 3 ? 2 : 0);
    }
    if (const std::optional<int32_t> free = mCache->findFreeSlot())
    {
        names.push_back(nameOf(*free));
        if (auto* pane = dynamic_cast<HB_View_Pane*>(findItem(names.back()));
            pane && pane->getNumLayers() >= 2)
            pane->switchToLayer(1);
    }
    return names;
}

void Control::updateMembers()
{
    setMembers(collectMemberNames(), static_cast<AnimHint>(0));
}

bool Control::reconnectParameter(HB_ViewControl* control, int32_t moduleId, int port,
                                 const HB_parameter* parameter)
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    const HB_ModuleInfo* module = bridge ? bridge->getModuleInfo(moduleId) : nullptr;
    // The prototype's parameter lends only its short name; the parameter of that name in the
    // slot's own module is what gets connected. If there is none, the port is not touched and the
    // caller gets false.
    const HB_parameter* found = module ? bridge->findParameter(module->key, parameter->shortName) : nullptr;
    if (!found)
    {
        HB_STD::debugPrintFmt("[ERROR]: reconnectParameter can't find parameter '{}' '{}'",
                              module ? module->key : "", parameter->shortName);
        return false;
    }
    return control->connectParameterPort(port, found);
}

HB_View_Pane* Control::createModMatrixView(int32_t slot)
{
    HB_View_Modulation::Interface* m = mCache->matrix();
    if (!mSlotPrototype || !m) return nullptr;
    auto* pane = dynamic_cast<HB_View_Pane*>(mSlotPrototype->clone(false, this, 0.f, 0.f));
    if (!pane) return nullptr;
    const std::string name = slotName(slot);
    pane->setName(name.c_str());
    pane->setAssociatedModule(name.c_str());
    pane->setModMatrixSlot(true);
    // Children get the pane's name in front, as in "MM3 SlotDeleteButton". The walk starts at the
    // first children because walkInStep also visits siblings: started at the prototype itself, it
    // would run on into the controls beside it.
    walkInStep(controlOf(mSlotPrototype->getFirstChild()), controlOf(pane->getFirstChild()),
               [&name](HB_ViewControl* p, HB_ViewControl* q)
               { q->setName((name + " " + p->getName()).c_str()); });
    if (getEditFlags() != 0) pane->setEditFlags(kDisposeMark);
    pane->setSelectionFlags(false, true, false);
    HB_View_Interface* bridge = getViewMan()->getViewInterface();
    // Relies on the slots' modules having consecutive ids: with a first id of 40, slot 2 is module
    // 42.
    const int32_t moduleId = m->getFirstSlotModuleId() + slot;
    const auto rebind = [&](HB_ViewControl* p, HB_ViewControl* q)
    {
        q->setEditFlags(kDisposeMark);
        for (int k = 0; k < p->getNumPorts(); ++k)
            if (const HB_parameter* parameter = p->getParamInfo(k);
                parameter && !reconnectParameter(q, moduleId, k, parameter))
            {
                const HB_ModuleInfo* module = bridge->getModuleInfo(moduleId);
                HB_STD::debugPrintFmt(
                    "[ERROR] ModMatrixRack '{}' could not connect to parameter '{}' of module '{}'.",
                    getName(), parameter->longName, module ? module->longName : "");
            }
        // Pads to two digits: slot 8 reads "09" and slot 9 reads "10".
        if (auto* label = dynamic_cast<HB_View_Label*>(q); label && endsWith(q->getName(), "SlotIndexLabel"))
            label->setText(((slot <= 8 ? "0" : "") + std::to_string(slot + 1)).c_str());
        if (auto* button = dynamic_cast<HB_View_Button*>(q);
            button && endsWith(q->getName(), "SlotDeleteButton"))
            button->menuDelegate = this;
    };
    // The pane's own ports are bound by a separate call, since the walk starts below it.
    rebind(mSlotPrototype, pane);
    walkInStep(controlOf(mSlotPrototype->getFirstChild()), controlOf(pane->getFirstChild()), rebind);
    // With a source module filter, assigners in the pane that have no source start on the filter's
    // module; one with a source keeps it. The filter names are read here, so they have to be up to
    // date before panes are built.
    if (mCache->filterMode == 1 && !mCache->sourceFilterNames.empty() &&
        !mCache->sourceFilterNames[0].empty())
    {
        const char* filter = mCache->sourceFilterNames[0].c_str();
        const HB_ModuleInfo* module = bridge->findModule(filter);
        if (!module) module = bridge->findModuleByName(filter);
        const int32_t source = module ? bridge->findModulatorIndex(module->longName) : -1;
        if (source >= 0)
            HB_View_ModAssigner::forEachAssigner(pane,
                                                 [source](HB_View_ModAssigner* assigner)
                                                 {
                                                     if (assigner->getSourceIndex() <= 0)
                                                         assigner->setSourceIndex(source);
                                                 });
    }
    return pane;
}

void Control::rebuildSlotViews()
{
    // Listening comes off first because that walks the old panes' ports. The member list is
    // emptied before the panes are deleted, and filled again only after the new ones exist, as
    // updateMembers looks them up by name to set their layers.
    unregisterPortListening();
    if (getFirstChild())
    {
        forgetRemovedMembers();
        setMembers({}, static_cast<AnimHint>(0));
        // Reads the first child anew on each round and relies on a deleted control leaving its
        // parent's list.
        while (HB_ViewControl* child = controlOf(getFirstChild()))
            delete child;
    }
    HB_View_Modulation::Interface* m = mCache->matrix();
    for (int32_t i = 0; mSlotPrototype && m && i < m->getNumSlots(); ++i)
        createModMatrixView(i);
    updateMembers();
    if (isVisible(false)) registerPortListening();
}

void Control::forEachSlotPort(const std::function<void(HB_ViewControl*, int, int32_t)>& function)
{
    HB_View_Modulation::Interface* m = mCache->matrix();
    if (!m || !getFirstChild()) return;
    // Source, active, via, destination and sample-and-hold parameters count, as they decide a
    // slot's group, place or layer. Depth is not among them, so turning a depth does not refresh
    // the member list.
    const auto isListened = [m](int32_t p)
    {
        for (int32_t s = 0; s < m->getNumSlots(); ++s)
        {
            const ModMatrixSlot& slot = m->getSlot(s);
            for (int index : {ModMatrixSlot::kSource, ModMatrixSlot::kActive, ModMatrixSlot::kVia})
                if (const HB_parameter* q = slot.getParameter(index); q && q->paramNumber == p) return true;
            for (uint32_t t = 0; t < slot.getNumTargets(); ++t)
                for (int field : {ModMatrixSlot::kDest, ModMatrixSlot::kSH})
                    if (const HB_parameter* q = slot.getTargetParameter(field, int(t));
                        q && q->paramNumber == p)
                        return true;
        }
        return false;
    };
    forEachViewControl(getFirstChild(),
                       [&](HB_ViewControl* control)
                       {
                           for (int k = 0; k < control->getNumPorts(); ++k)
                               if (const HB_parameter* p = control->getParamInfo(k);
                                   p && isListened(p->paramNumber))
                                   function(control, k, p->paramNumber);
                       });
}

void Control::registerPortListening()
{
    // A second call does nothing. With no panes the flag stays false, so a call after they are
    // built still takes effect.
    if (mPortListening || !getFirstChild()) return;
    const auto key = reinterpret_cast<uint64_t>(this);
    forEachSlotPort(
        [this, key](HB_ViewControl* control, int k, int32_t parameter)
        {
            HB_Exec::Task task;
            task.callback = [this, parameter](HB_ViewMan*)
            {
                onSlotParameterSet(parameter);
                return HB_Exec::Repeat::Done;
            };
            task.key = key;
            task.mode = HB_Exec::Mode::LatestOnly;
            addPortExec(*control->getPort(k), std::move(task));
        });
    mPortListening = true;
}

void Control::unregisterPortListening()
{
    if (!mPortListening) return;
    const auto key = reinterpret_cast<uint64_t>(this);
    // Ports before the queue: in the other order a port could still queue a task after the queue
    // was emptied, and that task holds a pointer to this rack.
    forEachSlotPort([key](HB_ViewControl* control, int k, int32_t)
                    { removePortExec(*control->getPort(k), key); });
    if (getViewMan()) getViewMan()->getTaskQueue().remove(key);
    mPortListening = false;
}

void Control::onSlotParameterSet(int32_t parameter)
{
    HB_View_Modulation::Interface* m = mCache->matrix();
    const auto where = m ? m->locateParameter(parameter) : std::nullopt;
    // A slot that has become free with a used slot after it is deleted. With slots 0 to 2 used,
    // freeing slot 1 leaves 2 as the last used one, so slot 1 goes; freeing slot 2 leaves 1, and
    // only the member list is refreshed. After a deletion the refresh comes through
    // onMatrixDeletion.
    if (where && m->getSlot(where->slot).isFree())
    {
        const std::optional<int32_t> last = m->getLastUsedSlot();
        if (last && *last >= where->slot)
        {
            m->deleteSlot(where->slot);
            return;
        }
    }
    updateMembers();
}

void Control::onMatrixDeletion(HB_View_Modulation::Interface::DeletePhase phase)
{
    if (phase == HB_View_Modulation::Interface::kBeforeDeletion)
    {
        // A slot parameter written during the deletion would otherwise reach onSlotParameterSet,
        // which can start a deletion itself.
        unregisterPortListening();
        return;
    }
    registerPortListening();
    updateMembers();
    HB_View_ModAssigner::refreshAllClients(getViewMan());
}

uint32_t Control::menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags)
{
    HB_View_Modulation::Interface* m = mCache->matrix();
    if (dynamic_cast<HB_View_Button*>(control) && endsWith(control->getName(), "SlotDeleteButton") && m)
    {
        const char* name = control->getName();
        int32_t n = 0;
        // Reads the number after the two-character prefix: "MM12 SlotDeleteButton" gives 12, slot
        // index 11. A name of two characters or fewer starts at its terminator and gives 0, which
        // the range test rejects. The bound on n keeps it below 1000000, so it cannot overflow.
        for (const char* c = std::strlen(name) > 2 ? name + 2 : name + std::strlen(name);
             *c >= '0' && *c <= '9' && n < 100000; ++c)
            n = n * 10 + (*c - '0');
        if (n >= 1 && n <= m->getNumSlots())
        {
            getViewMan()->addUndo(new ModMatrix_Complete_Undo(getViewMan()));
            m->deleteSlot(n - 1);
            updateMembers();
        }
    }
    return HB_View_StackedRack::menuDelegate_performMenu(control, point, flags);
}

// --- ports, timer, visibility ---

bool Control::connectParameterPort(int i, const HB_parameter* parameter)
{
    const bool connected = HB_View_StackedRack::connectParameterPort(i, parameter);
    if (i == 0 && parameter) mCache->sortPortConnected = true;
    return connected;
}

void Control::setParameterValue(int i, const void* value)
{
    if (i == 0 && value)
    {
        mCache->portSortMode = static_cast<int32_t>(*static_cast<const float*>(value));
        // The flag goes up after the mode is stored, so a timer tick that sees the flag also finds
        // the new mode. The member list is not touched here.
        mSortChanged.store(true);
        timerRestChanged(); // its timer takes the mode
    }
    HB_View_StackedRack::setParameterValue(i, value);
}

void Control::timer()
{
    HB_View_StackedRack::timer(); // the usage hint's fade
    // read before the exchange: an idle tick leaves the flag's line unwritten
    if (mSortChanged.load(std::memory_order_acquire) && mSortChanged.exchange(false))
    {
        // The flag is already down at this point, so a change arriving during the update is taken
        // on the next tick. Several changes between two ticks cause one update.
        updateMembers();
        timerRestChanged(); // taken: it rests again
    }
}

void Control::initialiseSlotViews()
{
    // Leaves mInitialised false while there is no prototype, so a later call tries again. The
    // filter names are updated before the panes, which read them while being built.
    if (mInitialised || !mSlotPrototype) return;
    mCache->updateFilterNames();
    rebuildSlotViews();
    mInitialised = true;
}

void Control::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    // Catches up with matrix changes made while the rack was hidden and not listening.
    if (on) updateMembers();
    HB_View_StackedRack::setVisible(on, layerMask, withSiblings);
    // The first call, showing or hiding, builds the slot views: the editor's opening walk hides a
    // rack whose page is not shown, and that page then finds them in place when it first shows,
    // instead of building them there and gliding every slot in.
    initialiseSlotViews();
    HB_View_Modulation::Interface* m = mCache->matrix();
    if (!on)
    {
        if (m && m->hasDeleteListener(this)) m->removeDeleteListener(this);
        unregisterPortListening();
        return;
    }
    // setVisible can be called again with the same state; asking first keeps the listener
    // registered once.
    if (m && !m->hasDeleteListener(this))
        m->addDeleteListener(
            {this, [this](HB_View_Modulation::Interface::DeletePhase phase) { onMatrixDeletion(phase); }});
    registerPortListening();
}

// --- properties, menus, messages ---

int Control::getPropertyDescriptors(HB_View_Property::Descriptor* descriptors)
{
    using namespace HB_View_Property;
    const int n = HB_View_StackedRack::getPropertyDescriptors(descriptors);
    // The four entries follow the base's own and go in together or not at all, so the array is not
    // overrun.
    if (n + 4 > kMaxDescriptors) return n;
    // The descriptors point into the cache, so an edit writes its fields directly; receiveMessage
    // recognises the filter mode and text by the same addresses.
    descriptors[n] =
        describe("Alt Sort Mode", kInteger, kSortNames, &mCache->altSortMode, 0.f, 2.f, 0.f, 1.f);
    descriptors[n + 1] =
        describe("Filter Mode", kInteger, kFilterModeNames, &mCache->filterMode, 0.f, 2.f, 0.f, 1.f);
    descriptors[n + 2] =
        describe("Filter Target", kInteger, kFilterTargetNames, &mCache->filterTarget, 0.f, 2.f, 0.f, 1.f);
    descriptors[n + 3] =
        describe("Filter Text", HB_View_Property::kText, nullptr, mCache->filterText, 0.f, 64.f, 64.f, 1.f);
    descriptors[n + 3].textCapacity = sizeof mCache->filterText;
    return n + 4;
}

void Control::outputProperties(FILE* file)
{
    HB_View_StackedRack::outputProperties(file);
    if (file && mSlotPrototype)
        std::fprintf(file, "\nPROPERTY control='%s' name='SlotPrototype' id='1' value='%s'", getName(),
                     mSlotPrototype->getName());
}

void Control::setProperty(const char* name, int32_t id, const char* value)
{
    HB_View_StackedRack::setProperty(name, id, value);
    if (!name || !value || std::strcmp(name, "SlotPrototype") != 0) return;
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    // Becomes null if no control has that name or the one found is not a pane. A rack that is
    // already built is rebuilt only while its edit flags are set.
    mSlotPrototype = root ? dynamic_cast<HB_View_Pane*>(HB_GuiObject::findByName(root, value)) : nullptr;
    if (mInitialised && getEditFlags() != 0) rebuildSlotViews();
}

int32_t Control::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x20000, nullptr);
    }
    HB_View_StackedRack::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t prototypes = viewMan->addNativeSubMenu(0, "Slot Prototype", nullptr, false);
    // The prototype entries share one id; the control passed as data tells handleMenuPerformed
    // which pane was chosen.
    forEachViewControl(viewMan->getRootControl(),
                       [&](HB_ViewControl* control)
                       {
                           if (std::strcmp(control->getTypeName(), "Pane") == 0)
                               viewMan->addNativeMenuItem(prototypes, kItemPrototype, control->getName(),
                                                          nullptr, 0x20000, control);
                       });
    viewMan->addNativeMenuItem(0, kItemReconnect, "Reconnect Subviews", nullptr, 0x20000, nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int Control::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                 const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    if (source == kEditMenuSource && item && item->id == kItemReconnect)
    {
        rebuildSlotViews();
        return 1;
    }
    if (source == kEditMenuSource && item && (item->id & 0xFFFF) == kItemPrototype)
    {
        // The data went in as an HB_ViewControl pointer and has to come back from void as that
        // same type before the cast to a pane. Choosing a prototype does not rebuild the panes;
        // the reconnect entry does.
        mSlotPrototype = dynamic_cast<HB_View_Pane*>(static_cast<HB_ViewControl*>(item->data));
        invalidate();
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

void Control::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessagePropertyEdited && (data == mCache->filterText || data == &mCache->filterMode))
    {
        mCache->updateFilterNames();
        updateMembers();
    }
    else if (message == kMessageControlCreated &&
             data == static_cast<void*>(static_cast<HB_ViewControl*>(this)))
    {
        mCache->updateFilterNames();
        rebuildSlotViews();
    }
    // The prototype is borrowed: once that control is gone, cloning from it would read freed
    // memory. Null makes rebuildSlotViews and createModMatrixView skip the cloning.
    if (message == kMessageControlGone && sender == static_cast<HB_Object*>(mSlotPrototype))
        mSlotPrototype = nullptr;
    HB_View_StackedRack::receiveMessage(sender, message, value, data);
    // A rack that is visible when the skin loads was shown before its prototype line was read.
    if (message == kMessageViewInitialized && isVisible(false)) initialiseSlotViews();
}

} // namespace HB_View_ModMatrixRack
