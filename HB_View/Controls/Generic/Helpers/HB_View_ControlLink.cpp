/*
 * Relays the mouse, wheel, keyboard and MIDI learn traffic of one control to two others, either of
 * which may be absent. A press tests both linked controls for a hit on a matrix spot and stores
 * the result; drags and the release read that stored result, so a gesture keeps its targets from
 * press to release. Wheel steps and double clicks test afresh. A press with the context modifier
 * takes its own path, to a menu or to a linked control. Links are set from the edit menu or from
 * script lines by name, and cleared when a linked control reports that it is going.
 */
#include "Controls/Generic/Helpers/HB_View_ControlLink.h"

#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Modulation/HB_View_ModClient.h"
#include "Controls/Sliders/HB_View_Slider.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Control/HB_ViewControlTyping.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kLinkIntegerKinds[] = {0};
const HB_PortDescriptor kLinkPorts[] = {{0, "dummyParam", 1, kLinkIntegerKinds}};
// Indexed by the Graphic enum, so the order must follow it.
const HB_Name32 kLinkGraphicNames[HB_View_ControlLink::kNumGraphics] = {"ControlLinkBackground",
                                                                        "ControlLinkActiveState"};
constexpr int kReturn = 13, kEnter = 3;

// All four edges count as inside: with x 10 and w 20, both 10 and 30 hit. A point on the shared
// edge of two touching controls therefore lies in both, and the caller's order of tests decides.
bool contains(const HB_ViewControl* control, vecT<float> p)
{
    const HB_Rect& b = control->getBounds();
    return p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h;
}

// The cast yields null for a null control or one without a matrix spot. It has to be tested first,
// because contains() dereferences the control.
bool spotHit(HB_ViewControl* control, vecT<float> p)
{
    auto* client = dynamic_cast<HB_View_ModClient*>(control);
    return client && contains(control, p) && client->hitsMatrixSpot(p) && client->isMatrixSpotVisible();
}

// A null control gives false, since dynamic_cast passes null through.
bool isKnobOrSlider(HB_ViewControl* control)
{
    return dynamic_cast<HB_View_Knob*>(control) || dynamic_cast<HB_View_Slider*>(control);
}

} // namespace

HB_ViewControl* HB_View_ControlLink::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_ControlLink(viewMan, bounds);
}

HB_View_ControlLink::HB_View_ControlLink(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("ControlLink");
    setup(0, 1, kLinkPorts, 0, nullptr, 0, nullptr, kNumGraphics, kLinkGraphicNames, true);
}

// Writes three entries, so the caller's array needs room for them. They hold the addresses of
// members and must not be used after the control is gone. The third number of each entry agrees
// with the member's initial value in the class.
int HB_View_ControlLink::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    d[0] = {kBoolean, "isMidiLearnable", nullptr, &mMidiLearnable, 0.f, 1.f, 1.f, 1.f};
    d[1] = {kBoolean, "switchProportionalCtrl", nullptr, &mSwitchProportional, 0.f, 1.f, 0.f, 1.f};
    d[2] = {kBoolean, "forwardRightClick", nullptr, &mForwardRightClick, 0.f, 1.f, 0.f, 1.f};
    return 3;
}

void HB_View_ControlLink::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // Only the pointers are compared. Both links are tested because the same control may be linked
    // twice, and the sender check keeps a null sender from counting as a match for an empty link.
    if (message == kMessageControlGone && sender)
        for (HB_ViewControl** linked : {&mLinked1, &mLinked2})
            if (sender == static_cast<HB_Object*>(*linked)) *linked = nullptr;
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// The first control wins if the point lies on a visible spot of both.
HB_View_ControlLink::Spot HB_View_ControlLink::findMatrixSpotHit(vecT<float> p) const
{
    if (mLinked1 && spotHit(mLinked1, p)) return Spot::First;
    if (mLinked2 && spotHit(mLinked2, p)) return Spot::Second;
    return Spot::None;
}

// At most one flag ends up set; a miss clears both, which storedSpot() reads back as None, meaning
// that both controls are reached.
void HB_View_ControlLink::storeSpot(Spot spot)
{
    mSpot1Hit = spot == Spot::First;
    mSpot2Hit = spot == Spot::Second;
}

// Returns false on every path. When the menu is opened, mContextPress stays set so that
// mouseDrag() and mouseUp() skip their drag step; the forwarding path clears it again before
// returning.
bool HB_View_ControlLink::contextPress(vecT<float> p, uint32_t modifiers)
{
    mContextPress = true;
    mPressed = false;
    HB_ViewMan* viewMan = getViewMan();
    // Also taken when there is no link or no view manager, and so nothing to build a menu for. In
    // that case nothing is forwarded unless mForwardRightClick is set. Where the linked controls
    // overlap, only the first gets the press.
    if (mForwardRightClick || (!mLinked1 && !mLinked2) || !viewMan)
    {
        if (mForwardRightClick)
        {
            if (mLinked1 && contains(mLinked1, p)) mLinked1->mouseDown(&p, modifiers);
            else if (mLinked2 && contains(mLinked2, p)) mLinked2->mouseDown(&p, modifiers);
        }
        invalidate();
        mContextPress = mPressed = false;
        return false;
    }
    // The link's own learn and lock items have to be added between fetching the main menu and
    // showing it.
    viewMan->getMainMenu(this, p, 0);
    addNativeMIDIandLockItems(0);
    viewMan->popUpMenu(0, 0);
    return false;
}

bool HB_View_ControlLink::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    mPressed = true;
    mActiveTicks = kActiveTicks;
    mPressPoint = *p;
    // The two conditions cancel each other: the command key alone mirrors, the property alone
    // mirrors, both together do not. The choice is made once per press, so letting go of the key
    // during a drag does not reverse the first control.
    mMirrorFirst = ((modifiers & kModifierCommand) != 0) != mSwitchProportional;
    if (modifiers & kModifierContext) return contextPress(*p, modifiers);
    mContextPress = false;
    const Spot spot = findMatrixSpotHit(*p);
    storeSpot(spot);
    bool taken = false;
    // The |= operator does not short-circuit, so the second control gets the press even when the
    // first has already taken it.
    if (reachesFirst(spot)) taken |= mLinked1->handleMouseDown(p, modifiers);
    if (reachesSecond(spot)) taken |= mLinked2->handleMouseDown(p, modifiers);
    invalidate();
    // If neither control wants the press, the link must not stay pressed; it then shows as active
    // only until the ticks run out.
    if (!taken) mContextPress = mPressed = false;
    return taken;
}

// Shared by mouseDrag() and mouseUp(). The modifiers are read at this moment instead of being
// handed in by the caller.
void HB_View_ControlLink::dragStep(vecT<float> p)
{
    mActiveTicks = kActiveTicks;
    const Spot spot = storedSpot();
    const uint32_t modifiers = getMouseModifiers();
    if (reachesFirst(spot))
    {
        // Reflects the point through the press point on both axes. Pressed at x 100 and dragged to
        // 130, the first control sees 2 * 100 - 130 = 70, while the second sees 130.
        const vecT<float> mirrored{2.f * mPressPoint.x - p.x, 2.f * mPressPoint.y - p.y};
        mLinked1->mouseDrag(mMirrorFirst ? &mirrored : &p, modifiers);
    }
    if (reachesSecond(spot)) mLinked2->mouseDrag(&p, modifiers);
    invalidate();
}

bool HB_View_ControlLink::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!mContextPress) dragStep(*p);
    return false;
}

void HB_View_ControlLink::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    // A last drag step brings both controls to the release point before they are told of the
    // release. The test must come before the next line, which clears the flag.
    if (!mContextPress) dragStep(*p);
    mContextPress = mPressed = false;
    const Spot spot = storedSpot();
    if (reachesFirst(spot)) mLinked1->handleMouseUp(p, modifiers);
    if (reachesSecond(spot)) mLinked2->handleMouseUp(p, modifiers);
    invalidate();
}

void HB_View_ControlLink::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    const Spot spot = findMatrixSpotHit(*p);
    // Stored as for a press, so that a drag or release after the double click reaches the same
    // controls.
    storeSpot(spot);
    if (reachesFirst(spot)) mLinked1->handleDoubleClick(p, modifiers);
    if (reachesSecond(spot)) mLinked2->handleDoubleClick(p, modifiers);
    invalidate();
}

void HB_View_ControlLink::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    mActiveTicks = kActiveTicks;
    HB_ViewMan* viewMan = getViewMan();
    // The view manager's mouse position is preferred for the spot test; the passed point is read
    // here only when there is no view manager.
    const Spot spot = findMatrixSpotHit(viewMan ? viewMan->getMousePosition() : *p);
    // Only the property reverses the wheel, not the command key. With it set, a step of 1 reaches
    // the first control as -1 and the second as 1.
    const int sign = mSwitchProportional ? -1 : 1;
    if (reachesFirst(spot)) mLinked1->mouseWheel(dx * sign, dy * sign, modifiers, p, phase);
    if (reachesSecond(spot)) mLinked2->mouseWheel(dx, dy, modifiers, p, phase);
    invalidate();
}

// The linked controls' own answers are ignored; the link accepts the hover either way.
bool HB_View_ControlLink::mouseEnter(vecT<float> previous, vecT<float> point)
{
    if (mLinked1) mLinked1->mouseEnter(previous, point);
    if (mLinked2) mLinked2->mouseEnter(previous, point);
    return true;
}

void HB_View_ControlLink::mouseExit(vecT<float> previous, vecT<float> point)
{
    if (mLinked1) mLinked1->mouseExit(previous, point);
    if (mLinked2) mLinked2->mouseExit(previous, point);
}

// Returns false without changing anything if a link, a parameter or the first control's value is
// missing. handleKeyEvent() relies on that to pass the key on to the second control instead. The
// value of port 0 is copied as it is, with no conversion between the two parameters' ranges.
bool HB_View_ControlLink::copyFirstIntoSecond()
{
    const HB_parameter* second = mLinked2 ? mLinked2->getParamInfo(0) : nullptr;
    if (!mLinked1 || !mLinked1->getParamInfo(0) || !second) return false;
    const auto* v = static_cast<const float*>(mLinked1->getPortParameterValue(0));
    if (!v) return false;
    const float value = *v;
    HB_STD::debugPrint("setting %s to %f", second->longName, static_cast<double>(value));
    mLinked2->setAndSendParameterValue(0, &value);
    return true;
}

bool HB_View_ControlLink::handleKeyEvent(int charCode, uint32_t modifiers)
{
    bool handled = false;
    if (mLinked1 && mLinked1->handleKeyEvent(charCode, modifiers))
    {
        // Typed characters build the first control's value: the second must not type them too.
        if ((charCode >= '0' && charCode <= '9') || charCode == '.' || charCode == ';') return true;
        // A minus belongs to the typed number only while a value is being typed. Otherwise it goes
        // on to the second control like other keys.
        if (charCode == '-' && HB_ViewControl_isTypingValue()) return true;
        // The first control has already handled the key by now, so the value copied is the one it
        // holds afterwards.
        if ((charCode == kReturn || charCode == kEnter) && copyFirstIntoSecond()) return true;
        handled = true;
    }
    // The second control is asked even if the first handled the key; the base class only if
    // neither did.
    if (mLinked2) handled |= mLinked2->handleKeyEvent(charCode, modifiers);
    return handled || HB_ViewControl::handleKeyEvent(charCode, modifiers);
}

void HB_View_ControlLink::timer()
{
    // Set to 3, the counter runs 2, 1, 0 and asks for one redraw on reaching 0. The first test
    // keeps it from going negative and from redrawing on idle ticks.
    if (mActiveTicks > 0 && --mActiveTicks == 0) invalidate();
}

void HB_View_ControlLink::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, getBounds(), nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Graphic* g = getGraphic(kGraphicActiveState); g && isActive())
        g->draw(context, getBounds(), nullptr, nullptr, 1.f, 0.f, 1.f);
}

// Draws a single marker: the first link stands for both, the second steps in when there is no
// first, and the base class when there is neither.
void HB_View_ControlLink::drawMidiAssignMarker(HB_Context* context, const HB_Rect& rect)
{
    if (!mMidiLearnable) return;
    if (mLinked1) return mLinked1->drawMidiAssignMarker(context, rect);
    if (mLinked2) return mLinked2->drawMidiAssignMarker(context, rect);
    HB_ViewControl::drawMidiAssignMarker(context, rect);
}

HB_ViewControl* HB_View_ControlLink::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    HB_ViewControl* found = HB_ViewControl::getControlInPoint(p, relative, best);
    // While findControlBelow() searches, the link hides itself from the hit test, except in edit
    // mode.
    return mSearchingBelow && !(getEditFlags() & kEditMode) && found == this ? nullptr : found;
}

HB_ViewControl* HB_View_ControlLink::findControlBelow()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return nullptr;
    const HB_Rect& b = getBounds();
    const vecT<float> centre{b.x + b.w * 0.5f, b.y + b.h * 0.5f};
    // The flag must be cleared right after the search. Left set, it would keep ordinary hit tests
    // from finding the link outside edit mode.
    mSearchingBelow = true;
    HB_ViewControl* below = root->getControlInPoint(&centre, false, nullptr);
    mSearchingBelow = false;
    return below;
}

void HB_View_ControlLink::getMidiLearnableParams(std::vector<const HB_parameter*>& list)
{
    if (!mMidiLearnable) return;
    if (mLinked1) mLinked1->getMidiLearnableParams(list);
    if (mLinked2) mLinked2->getMidiLearnableParams(list);
}

// --- menus ---

void HB_View_ControlLink::addNativeMIDIandLockItems(int32_t parentMenu)
{
    // The list is a member, so the array handed to addMIDIandLockNativeItems() still exists after
    // this call, until the next menu rebuilds it.
    mMenuParameters.clear();
    for (HB_ViewControl* control : {mLinked1, mLinked2})
        if (control && isKnobOrSlider(control))
            if (const HB_parameter* p = control->getParamInfo(0)) mMenuParameters.push_back(p);
    // There are never more than two entries. The comparison is by character code, so "Zoom" sorts
    // before "attack"; equal names keep the order of the links.
    if (mMenuParameters.size() == 2)
        std::stable_sort(mMenuParameters.begin(), mMenuParameters.end(),
                         [](const HB_parameter* a, const HB_parameter* b) { return std::strcmp(a->longName, b->longName) < 0; });
    addMIDIandLockNativeItems(parentMenu, getViewMan(), mMenuParameters.data(), static_cast<int>(mMenuParameters.size()));
}

// With popUp false the items are only added to a menu the caller has begun, and the result is 1.
// Without a view manager it is 0.
int32_t HB_View_ControlLink::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Called with false because this method starts and shows the menu itself.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    // The submenu has to exist before the broadcast, which carries its id. Both ids are kept so
    // that linkFromMenu() can tell which link a chosen item is meant for.
    mLinkMenuId1 = viewMan->addNativeSubMenu(0, "Linked Control 1", nullptr, false);
    broadcastMessage(kFlagControl, kMessageLinkMenu, mLinkMenuId1, mLinked1);
    mLinkMenuId2 = viewMan->addNativeSubMenu(0, "Linked Control 2", nullptr, false);
    broadcastMessage(kFlagControl, kMessageLinkMenu, mLinkMenuId2, mLinked2);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

bool HB_View_ControlLink::linkFromMenu(const HB_NativeMenuEntry* item)
{
    // The upper 16 bits of an item id hold the submenu, the lower 16 the command. An id of
    // 0x00050010 means submenu 5, command 16, which is kCommandLinkItem. Shifting as unsigned
    // keeps the sign bit from spreading.
    const auto submenu = static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16);
    // The cast is unchecked, so whoever adds an item to these submenus must store a pointer to a
    // control in its data.
    auto* control = static_cast<HB_ViewControl*>(item->data);
    if (!control || (submenu != mLinkMenuId1 && submenu != mLinkMenuId2)) return false;
    const int n = submenu == mLinkMenuId1 ? 1 : 2;
    setLinkedControl(n, control);
    HB_STD::debugPrint(n == 1 ? "linked control 1: %s" : "linked control 2: %s", control->getName());
    invalidate();
    return true;
}

void HB_View_ControlLink::lockLinkedKnobs(bool lock)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    for (HB_ViewControl* control : {mLinked1, mLinked2})
        if (dynamic_cast<HB_View_Knob*>(control) && control->getParamInfo(0) && bridge)
        {
            bridge->lockParameter(control->getParamInfo(0), lock);
            control->invalidate();
        }
    invalidate();
}

int HB_View_ControlLink::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                             const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    const int32_t command = item->id & 0xFFFF;
    // Link items are accepted from both menus, the lock item only from the context menu. What is
    // not handled here goes to the base class.
    if (command == kCommandLinkItem && (source == 0 || source == kEditMenuSource) && linkFromMenu(item)) return 1;
    if (source == 0 && command == kCommandLock)
    {
        // The check mark shows the current state, so choosing a checked item unlocks and an
        // unchecked one locks.
        lockLinkedKnobs(!(item->flags & kNativeMenuChecked));
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

// --- script lines ---

void HB_View_ControlLink::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    if (!file) return;
    // Links are saved by name, and setProperty() looks the name up again on loading.
    if (mLinked1)
        std::fprintf(file, "\nPROPERTY control='%s' name='linkedControl1' id='1' value='%s'", getName(), mLinked1->getName());
    if (mLinked2)
        std::fprintf(file, "\nPROPERTY control='%s' name='linkedControl2' id='1' value='%s'", getName(), mLinked2->getName());
    // Written only when off, because a new link starts out learnable.
    if (!mMidiLearnable) std::fprintf(file, "\nPROPERTY control='%s' name='isMidiLearnable' id='1' value='no'", getName());
}

void HB_View_ControlLink::setProperty(const char* name, int32_t id, const char* value)
{
    if (name && value)
    {
        const bool first = std::strcmp(name, "linkedControl1") == 0;
        if (first || std::strcmp(name, "linkedControl2") == 0)
        {
            HB_ViewMan* viewMan = getViewMan();
            HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
            // The named control must already be in the tree when the line is read. An unknown
            // name, or an object that is not a control, gives null, which clears the link and
            // prints a message.
            auto* found = root ? dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(root, value)) : nullptr;
            setLinkedControl(first ? 1 : 2, found);
            if (!found)
                std::printf(first ? "WOOOPS... %s wants linkedControl1 %s, but it doesn't exist...\n"
                                  : "WOOOPS... %s wants linkedControl2 %s, but it doesn't exist...\n",
                            getName(), value);
        }
        else if (std::strcmp(name, "isMidiLearnable") == 0 && std::strcmp(value, "no") == 0)
            mMidiLearnable = false;
    }
    // The base class sees every property, including those handled above.
    HB_ViewControl::setProperty(name, id, value);
}
