// HB_ViewControl: the standard part of a play-mode context menu (lock, MIDI learn, meta
// assignment) as model menus and as native items, and the context menu's command codes.
#include "Core/Control/HB_ViewControl.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include <cmath>
#include <cstring>

namespace
{

// Builds the lock, MIDI learn and wheel entries of a context menu in two forms from one parameter
// summary. Model menu actions carry closures that act directly. Native items carry a number, with
// the command in the low 16 bits and an argument above it, plus a parameter pointer for the learn
// entries; handleMenuPerformed takes both apart and calls the same lock, learn and wheel
// functions. Both builders keep the same order of entries, so a change to one needs the same
// change in the other.
constexpr uint32_t kNotLearnableFlags = kParamFlagHidden | kParamFlagNoKeyboard | kParamFlagNoMidiLearn;
// Differs from the learnable mask in its last flag, so a parameter barred from presets can still
// be learned and one barred from MIDI learn can still be locked.
constexpr uint32_t kNotLockableFlags = kParamFlagHidden | kParamFlagNoKeyboard | kParamFlagNoPreset;
// The checked value is the checkable bit 0x20000 plus 0x40000; handleMenuPerformed tests 0x40000
// alone to see how the lock item was drawn.
constexpr uint32_t kItemCheckable = 0x20000, kItemChecked = 0x60000;
constexpr int32_t kContextMenu = 0;

// The kind sits in the low byte; higher bits must be masked off before comparing with the k_
// constants, so 0x103 compares as 3.
uint32_t typeOf(const HB_parameter* p)
{
    return p->type & 0xFF;
}

// Holds borrowed parameter pointers in port order. The lock state counts lockable parameters only,
// so a locked flag on a meter does not turn the entry into "Locked".
struct ParameterSummary
{
    std::vector<const HB_parameter*> learnable;
    bool lockable = false;
    bool anyLocked = false;
};

// Null entries are allowed: both predicates reject them, which is why the flags can be read after
// the isLockable test without another check.
ParameterSummary summarise(const HB_parameter* const* params, int count)
{
    ParameterSummary s;
    for (int i = 0; i < count; ++i)
    {
        const HB_parameter* p = params[i];
        if (HB_ViewControl::isMidiLearnable(p)) s.learnable.push_back(p);
        if (!HB_ViewControl::isLockable(p)) continue;
        s.lockable = true;
        s.anyLocked |= (p->flags & kParamFlagLocked) != 0;
    }
    return s;
}

constexpr const char* kWheelSection = "All";
constexpr const char* kWheelPreference = "MouseWheel Raster";
constexpr int32_t kWheelItemCode = 0x10022; // command 34, argument 1

// Exactly "YES": anything else, "YES " included, reads as not rastered.
bool isWheelRastered(HB_ViewMan* viewMan)
{
    const char* value = viewMan->getPreference(kWheelSection, kWheelPreference, 0);
    return value && std::strcmp(value, "YES") == 0;
}

// Reads the preference again at each call instead of keeping a state. A missing value or any text
// but "YES" becomes "YES".
void toggleWheelRaster(HB_ViewMan* viewMan)
{
    viewMan->setPreference(kWheelSection, kWheelPreference, isWheelRastered(viewMan) ? "NO" : "YES", 0, 0,
                           false);
}

// Position 2 with command 5 gives 0x20005. The position only makes the codes differ; the handler
// finds the parameter through the item's data pointer.
int32_t learnCode(size_t position, int32_t command)
{
    return static_cast<int32_t>((position << 16) + static_cast<uint32_t>(command));
}

} // namespace

bool HB_ViewControl::isMidiLearnable(const HB_parameter* p)
{
    if (!p) return false;
    const uint32_t type = typeOf(p);
    if (type == k_meter || type == k_complex || type == k_target) return false;
    if (p->flags & kNotLearnableFlags) return false;
    // Equal bounds, such as 0 and 0, leave a controller nothing to move.
    return !(p->maxValue == p->minValue); // a NaN bound counts as different
}

// Looser than isMidiLearnable: a single-value range and the kinds k_complex and k_target do not
// prevent locking.
bool HB_ViewControl::isLockable(const HB_parameter* p)
{
    return p && typeOf(p) != k_meter && !(p->flags & kNotLockableFlags);
}

// Appends without clearing the list and without a limit, so a caller that needs a bound cuts the
// result itself. Empty ports drop out through the null test in isMidiLearnable.
void HB_ViewControl::getMidiLearnableParams(std::vector<const HB_parameter*>& list)
{
    for (int i = 0; i < getNumPorts(); ++i)
        if (const HB_parameter* p = getParamInfo(i); isMidiLearnable(p)) list.push_back(p);
}

// Gives every lockable port the same state, including ports beyond the kMaxMenuParameters that a
// menu looks at. With no bridge it only logs and repaints.
void HB_ViewControl::lockParameters(bool lock)
{
    HB_View_Interface* viewInterface = bridge();
    for (int i = 0; i < getNumPorts(); ++i)
    {
        const HB_parameter* p = getParamInfo(i);
        if (!p)
            HB_STD::debugPrint("Port %d empty", i);
        else if (!isLockable(p))
            HB_STD::debugPrint("CAN NOT LOCK %s", p->longName);
        else
        {
            HB_STD::debugPrint("LOCKING %s", p->longName);
            if (viewInterface) viewInterface->lockParameter(p, lock);
        }
    }
    invalidate();
}

// The actions keep raw pointers to the control, the view manager and its MIDI learn object, so
// these must outlive the menu. A null control drops just the lock entry; a null menu or view
// manager adds nothing.
void HB_ViewControl::addMIDIandLockMenu(HB_Menu::Menu* menu, HB_ViewMan* viewMan, HB_ViewControl* control,
                                        const HB_parameter* const* params, int count)
{
    if (!menu || !viewMan) return;
    const ParameterSummary s = summarise(params, count);
    bool separatorOwed = false;
    if (s.lockable && control)
    {
        // One locked parameter is enough to turn the choice into unlocking: with three lockable
        // ports and one locked, the entry reads "Locked" and choosing it unlocks all three. The
        // direction is fixed when the menu is built.
        const bool unlock = s.anyLocked;
        HB_Menu::Action* lock = menu->addAction(unlock ? "Locked" : "Lock",
                                                [control, unlock] { control->lockParameters(!unlock); });
        lock->setChecked(unlock);
        separatorOwed = true;
    }
    // This exit also leaves out the wheel entry. The separator is added after it, so a menu
    // holding only the lock entry does not end in a line.
    if (viewMan->hasMidiLearnPane() || s.learnable.empty()) return;
    if (separatorOwed) menu->addSeparator();
    HB_ViewManMidiLearn* midi = &viewMan->getMidiLearn();
    // The outer lambda copies the id into a new closure, so each entry made in the loop below
    // keeps its own parameter number.
    auto learn = [midi](int32_t id) { return [midi, id] { midi->midiLearn(id); }; };
    auto unlearn = [midi](int32_t id) { return [midi, id] { midi->midiUnlearn(id); }; };
    if (s.learnable.size() == 1)
    {
        const int32_t id = s.learnable.back()->paramNumber;
        menu->addAction("MidiLearn", learn(id));
        menu->addAction("MidiUnLearn", unlearn(id));
        // A lone learn pair with no lock entry runs straight on into the wheel entry, without a
        // line between them.
        if (s.lockable) menu->addSeparator();
    }
    else
    {
        HB_Menu::Menu* learnMenu = menu->addSubMenu("MidiLearn", false, nullptr);
        HB_Menu::Menu* unlearnMenu = menu->addSubMenu("MidiUnLearn", false, nullptr);
        for (const HB_parameter* p : s.learnable)
        {
            learnMenu->addAction(p->longName, true, learn(p->paramNumber));
            unlearnMenu->addAction(p->longName, true, unlearn(p->paramNumber));
        }
        menu->addSeparator();
    }
    HB_Menu::Action* wheel =
        menu->addAction("MouseWheel is rastered", [viewMan] { toggleWheelRaster(viewMan); });
    wheel->setChecked(isWheelRastered(viewMan));
}

namespace
{

// Keeps null for an empty port. The limit counts ports, not parameters, so empty ports use up
// places.
std::vector<const HB_parameter*> portParameters(HB_ViewControl& control)
{
    std::vector<const HB_parameter*> params;
    for (int i = 0; i < control.getNumPorts() && i < HB_ViewControl::kMaxMenuParameters; ++i)
        params.push_back(control.getParamInfo(i));
    return params;
}

} // namespace

// The local list may end with this call because the actions keep parameter numbers and the
// control, not the list.
void HB_ViewControl::addParameterMenuItems(HB_Menu::Menu* menu)
{
    const auto params = portParameters(*this);
    addMIDIandLockMenu(menu, getViewMan(), this, params.data(), static_cast<int>(params.size()));
}

// No control is passed on: the native lock item holds only its command, and the control whose
// handleMenuPerformed receives it does the locking.
void HB_ViewControl::addParameterMenus(int32_t nativeMenu)
{
    const auto params = portParameters(*this);
    addMIDIandLockNativeItems(nativeMenu, getViewMan(), params.data(), static_cast<int>(params.size()));
}

namespace
{

// The learn and unlearn entries: flat for one parameter, submenus of long names for several.
void addLearnEntries(HB_ViewMan* viewMan, int32_t nativeMenu,
                     const std::vector<const HB_parameter*>& learnable)
{
    if (learnable.size() == 1)
    {
        auto* p = const_cast<HB_parameter*>(learnable[0]); // handed back with the choice, never written
        viewMan->addNativeMenuItem(nativeMenu, learnCode(0, HB_ViewControl::kCommandMidiLearn), "MidiLearn",
                                   nullptr, 0, p);
        viewMan->addNativeMenuItem(nativeMenu, learnCode(0, HB_ViewControl::kCommandMidiUnlearn),
                                   "MidiUnLearn", nullptr, 0, p);
        return;
    }
    for (int32_t command : {HB_ViewControl::kCommandMidiLearn, HB_ViewControl::kCommandMidiUnlearn})
    {
        const int32_t sub = viewMan->addNativeSubMenu(
            nativeMenu, command == HB_ViewControl::kCommandMidiLearn ? "MidiLearn" : "MidiUnLearn", nullptr,
            false);
        // The parameter pointer goes along as the item's data, and the handler ignores the
        // position. The third parameter, k = 2, gets a code with 2 in its upper half.
        for (size_t k = 0; k < learnable.size(); ++k)
            viewMan->addNativeMenuItem(sub, learnCode(k, command), learnable[k]->longName, nullptr, 0,
                                       const_cast<HB_parameter*>(learnable[k]));
    }
}

} // namespace

// The checkmark has a second use here: the lock item's flags come back with the choice and tell
// the handler whether to lock or unlock.
void HB_ViewControl::addMIDIandLockNativeItems(int32_t nativeMenu, HB_ViewMan* viewMan,
                                               const HB_parameter* const* params, int count)
{
    if (!viewMan) return;
    const ParameterSummary s = summarise(params, count);
    if (s.lockable)
        viewMan->addNativeMenuItem(nativeMenu, kCommandLock, s.anyLocked ? "Locked" : "Lock", nullptr,
                                   static_cast<int32_t>(s.anyLocked ? kItemChecked : kItemCheckable),
                                   nullptr);
    if (viewMan->hasMidiLearnPane() || s.learnable.empty()) return;
    if (s.lockable)
        viewMan->addNativeMenuItem(nativeMenu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator),
                                   nullptr);
    addLearnEntries(viewMan, nativeMenu, s.learnable);
    // The line before the wheel entry is left out only when a flat learn pair stands alone, as in
    // the model menu.
    if (s.learnable.size() > 1 || s.lockable)
        viewMan->addNativeMenuItem(nativeMenu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator),
                                   nullptr);
    viewMan->addNativeMenuItem(nativeMenu, kWheelItemCode, "MouseWheel is rastered", nullptr,
                               static_cast<int32_t>(isWheelRastered(viewMan) ? kItemChecked : kItemCheckable),
                               nullptr);
}

// Adds learn entries alone, with no lock or wheel entry and no test for a learn pane. The limit is
// applied after filtering, so empty or unlearnable ports take no places here.
void HB_ViewControl::addMidiLearnNativeItems(int32_t nativeMenu)
{
    std::vector<const HB_parameter*> learnable;
    getMidiLearnableParams(learnable);
    if (learnable.size() > static_cast<size_t>(kMaxMenuParameters)) learnable.resize(kMaxMenuParameters);
    if (!learnable.empty() && getViewMan()) addLearnEntries(getViewMan(), nativeMenu, learnable);
}

// Adds one "assign to" submenu for each float port that carries kParamFlagMidiLearnable. Without a
// bridge or meta parameters the menu stays as it was.
void HB_ViewControl::addMetaAssignMenu(HB_Menu::Menu* menu)
{
    HB_View_Interface* viewInterface = bridge();
    if (!menu || !viewInterface) return;
    const int32_t metas = viewInterface->getNumMetaParameters();
    if (metas <= 0) return;
    const int32_t slots = viewInterface->getter();
    for (int port = 0; port < getNumPorts(); ++port)
    {
        const HB_parameter* p = getParamInfo(port);
        if (!p || typeOf(p) != k_float || !(p->flags & kParamFlagMidiLearnable)) continue;
        HB_Menu::Menu* assign = menu->addSubMenu("assign to", false, nullptr);
        viewInterface->getNumMetaParameters(); // restarts the name iteration for each port
        // The names come from an iterator, so each pass must fetch exactly one; skipping a pass
        // would put later names beside the wrong index.
        for (int32_t m = 0; m < metas; ++m)
        {
            bool assigned = false;
            // A checkmark means that at least one slot of this meta parameter already targets the
            // port's parameter. Choosing a checked entry assigns again; it does not remove
            // anything.
            for (int32_t slot = 0; slot < slots; ++slot)
                assigned |= viewInterface->getModulationTarget(m, slot) == p->paramNumber;
            HB_Menu::Action* action = assign->addAction(viewInterface->getNextMetaParameterName(), true,
                                                        [this, port, m] { assignToMeta(port, m); });
            if (assigned) action->setChecked(true);
        }
    }
}

// Looks the parameter up when the choice is made, because menu entries carry a port number and the
// port may have changed since. Returns 1 once a parameter is found, even when no bridge is there
// to take the assignment.
int HB_ViewControl::assignToMeta(int port, int32_t meta)
{
    if (port >= getNumPorts())
    {
        HB_STD::debugPrint("AssignMeta Parameter Port exceeded");
        return 0;
    }
    const HB_parameter* p = getParamInfo(port);
    if (!p)
    {
        HB_STD::debugPrint("AssignMeta Parameter Port empty");
        return 0;
    }
    if (HB_View_Interface* viewInterface = bridge())
        viewInterface->getModulationTargetName(meta, p->paramNumber, -1);
    return 1;
}

// A context menu closed without a choice returns 1, while an unknown source or a choice without an
// item returns 0.
int HB_ViewControl::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                        const HB_NativeMenuEntry* item)
{
    if (source == kEditMenuSource) return chosen ? handleEditMenuCommand(point, item) : 1;
    if (source != kContextMenu) return 0;
    if (!chosen) return 1;
    if (!item) return 0;
    const int32_t command = item->id & 0xFFFF;
    // The unsigned cast keeps the argument within 0 to 65535 even when the top bit of the id is
    // set. For example, 0x10022 splits into command 34 and argument 1.
    const int32_t argument = static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16);
    const auto* p = static_cast<const HB_parameter*>(item->data);
    switch (command)
    {
    case kCommandAssignMeta:
        // Port and meta get eight bits each, so an argument of 0x0302 means port 3 and meta 2, and
        // neither can exceed 255.
        return assignToMeta((argument >> 8) & 0xFF, argument & 0xFF); // port, meta
    case kCommandSetParameter:
        if (p && bridge())
        {
            HB_STD::debugPrint("setting Param %d to %d", p->paramNumber, argument);
            // The value comes from the upper half of the id, so only whole numbers from 0 to 65535
            // can be set this way.
            const float value = static_cast<float>(argument);
            bridge()->view_setParameter(p->paramNumber, &value);
        }
        return 0;
    case kCommandMidiLearn:
        if (p && getViewMan()) getViewMan()->getMidiLearn().midiLearn(p->paramNumber);
        return 1;
    case kCommandMidiUnlearn:
        if (p && getViewMan()) getViewMan()->getMidiLearn().midiUnlearn(p->paramNumber);
        return 1;
    case kCommandLock:
        // An item built as checked has 0x40000 set and therefore unlocks; one built as merely
        // checkable locks. The state shown in the menu decides, even if a parameter has changed
        // since.
        lockParameters(!(item->flags & 0x40000));
        return 1;
    case kCommandWheelRaster:
        if (argument == 1 && getViewMan()) toggleWheelRaster(getViewMan());
        return 0;
    default:
        return 0;
    }
}
