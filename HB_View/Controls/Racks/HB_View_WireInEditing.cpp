// Wire inputs under the mouse and in menus: dragging a wire's input end away (disconnecting or
// relinking), loose wires from an unconnected input, shift-cloning, a click for the next colour,
// a double click to disconnect, the play-mode menu (source, style, transparency) and the edit
// menu that makes the missing wire outputs.
#include "Controls/Racks/HB_View_WireIn.h"

#include "Controls/Racks/HB_View_WireOut.h"
#include "Core/Objects/HB_Commands.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <chrono>
#include <cstring>
#include <string>

namespace
{

// Same value as kWireControlsMask in HB_View_WireInBoss.cpp. receiveMessage handles the messages
// sent with either, so the two must stay equal.
constexpr uint32_t kWireEditControlsMask = 2048;
constexpr int32_t kItemSource = 27;
constexpr int32_t kItemSwitch = 5;
// Unpacked as in handleMenuPerformed this is code 5, number 1, the same code as kItemSwitch. Only
// the menu's source tells the two apart.
constexpr int32_t kItemCreateClones = 0x10005;
// Styles and transparencies share the code kItemSwitch and differ by number alone. Ten styles fit
// between 50 and 60 before the ranges would meet.
constexpr int32_t kStyleItemBase = 50;
constexpr int32_t kTransparencyItemBase = 60;
// The position is the number compared with the current look, and the text is what gets stored as
// the preference. Reordering or renaming an entry therefore changes what is saved.
const char* const kWireStyleNames[] = {"thick", "slim", "line", "hair", "natural"};
const char* const kWireTransparencyNames[] = {"solid", "see thru", "x-ray", "ghosted"};

// The code sits in the low 16 bits and the number above it: source item 3 is 27 | (3 << 16) =
// 196635. handleMenuPerformed takes it apart again.
int32_t wireItemId(int32_t code, int32_t number)
{
    return code | (number << 16);
}

HB_ViewControl* controlUnder(HB_ViewMan* viewMan, const vecT<float>* p)
{
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    return root && p ? root->getControlInPoint(p, false, nullptr) : nullptr;
}

vec2 middleOf(const HB_Rect& r)
{
    return {r.x + r.w / 2.f, r.y + r.h / 2.f};
}

} // namespace

// Chooses the gesture that mouseDrag and mouseUp carry on: a menu, shift-cloning through the
// output, pulling off a plugged wire, or a loose wire from an empty input. The choice is kept in
// the shared flags looseEnd and cloning, so these are reset first.
bool HB_View_WireIn::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    Shared& s = shared();
    s.looseEnd = false;
    mDraggingFromSource = false;
    // mouseUp measures from here to tell a click from a longer hold.
    mMouseDownTime = std::chrono::steady_clock::now();
    const HB_parameter* selector = getParamInfo(kPortWireParam);
    // The low byte holds the type; anything but an integer selector takes no wire.
    if (!p || !selector || (selector->type & 0xFF) != k_int) return false;
    HB_ViewMan* viewMan = getViewMan();
    if (modifiers & kModifierContext)
    {
        if (!viewMan) return false;
        viewMan->getMainMenu(this, *p, 0);
        buildSourceMenu(0);
        const auto separator = static_cast<int32_t>(kNativeMenuSeparator);
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
        for (int k = 0; k < HB_Wires::kNumStyles; ++k)
            viewMan->addNativeMenuItem(0, wireItemId(kItemSwitch, kStyleItemBase + k), kWireStyleNames[k], nullptr,
                                       kNativeMenuCheckable | (s.look.style == k ? kNativeMenuChecked : 0), nullptr);
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
        for (int k = 0; k < HB_Wires::kNumTransparencies; ++k)
            viewMan->addNativeMenuItem(0, wireItemId(kItemSwitch, kTransparencyItemBase + k), kWireTransparencyNames[k],
                                       nullptr, kNativeMenuCheckable | (s.look.transparency == k ? kNativeMenuChecked : 0),
                                       nullptr);
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
        addParameterMenus(0);
        viewMan->popUpMenu(0, 0);
        return false;
    }
    // Marks text changes from here on as the editor's own. It stays set after this method returns,
    // and mouseUp has to clear it.
    s.wireEdit = true;
    mBeingDragged = true;
    s.cloning = false;
    if (mSource)
    {
        // The output runs the whole cloning gesture: this press goes to it, and while cloning is
        // set, mouseDrag and mouseUp pass their events on as well.
        if (modifiers & kModifierFine) // shift
        {
            HB_STD::debugPrint("cloning Wire form source");
            s.cloning = true;
            nextWireColour();
            return mSource->mouseDown(p, 0);
        }
        mSource->setWireColour(getColour(kColourWire));
    }
    else
    {
        // Without an output the wire starts at this input and its other end follows the mouse;
        // mouseUp looks for something to plug it into.
        s.looseEnd = true;
        mCloneSource = nullptr;
        nextWireColour();
        raise(true);
    }
    if (mSource)
    {
        // A clone's wire starts at the input it hangs on, not at the output.
        mStart = middleOf(mCloneSource ? mCloneSource->getBounds() : mSource->getBounds());
        mDraggingFromSource = true;
    }
    else
        mStart = middleOf(getBounds());
    mEnd = *p;
    return true;
}

bool HB_View_WireIn::mouseDrag(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    if (shared().cloning && mSource) return mSource->mouseDrag(p, modifiers);
    updateWirePath(false);
    mEnd = *p;
    updateWirePath(true);
    return false; // the pointer stays visible: the wire ends where it is
}

// A plugged wire ends as a click on its own plug, a move to another input or a disconnection; a
// loose wire is connected or dropped. Each path must leave wireEdit false, or later texts would
// pass for the editor's own.
void HB_View_WireIn::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    Shared& s = shared();
    HB_ViewMan* viewMan = getViewMan();
    mDraggingFromSource = false;
    mBeingDragged = false;
    // Kept because the selector is set to 0 further down, before the input that takes over the
    // wire is shown this value.
    const float remembered = static_cast<float>(mSelectedIndex);
    HB_ViewControl* under = controlUnder(viewMan, p);
    auto* input = dynamic_cast<HB_View_WireIn*>(under);
    const bool insideOwn = p && getBounds().contains(*p);
    if (mSource)
    {
        // Another input on the same output cannot take the wire over. Clearing input makes the
        // rest treat this as a drop on empty space, which disconnects the wire.
        if (input && input != this && input->mSource == mSource)
        {
            HB_STD::debugPrint("circular, eh?");
            input = nullptr;
        }
        else if (!insideOwn || s.cloning) // a click on the own plug is no drag: the output keeps out of it
        {
            mSource->mouseUp(p, modifiers);
            // Set again because the output has just handled its own mouse-up and this input's part
            // of the edit still follows. After cloning nothing follows, so the flag is cleared
            // instead.
            s.wireEdit = true;
            if (s.cloning)
            {
                s.wireEdit = false;
                return;
            }
        }
        if (insideOwn)
        {
            const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - mMouseDownTime).count();
            // Only a press shorter than 0.25 seconds on a wire that is no clone changes the
            // colour. A longer hold just redraws.
            if (held < kClickSeconds && !mCloneSource)
            {
                const int before = mColourIndex;
                // Steps on until the index really differs, with kNumColours tries at most so that
                // the loop ends even if it never does.
                for (int k = 0; k < kNumColours && mColourIndex == before; ++k) nextWireColour();
            }
            invalidateWire();
            updateWirePath(true);
            invalidateWire();
            s.wireEdit = false;
            return;
        }
        HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
        // Must go out while mSource and mCloneSource are still set: the receiving input copies
        // this wire's clone source in relink.
        if (root)
            broadcastMessage(kWireEditControlsMask, kMessageRelinkWire, 0,
                                   input && input != this ? input : nullptr);
        if (input && input != this) input->setColourProperty(mColourIndex);
        invalidateWire();
        mSource = nullptr;
        mCloneSource = nullptr;
        setSelector(0.f, true);
        clearColourProperty();
        // Comes after this wire has let go of its output and links, so the boss writes the new
        // state and relinks or unplugs what still hangs on this wire.
        if (mBoss) mBoss->updateWireTexts(this);
        s.wireEdit = false;
        if (input && input != this) input->showSourceValue(remembered);
        return;
    }
    // A loose wire has three ends: on an output it connects there; on a plugged input it becomes
    // that input's clone, with its output and colour; anywhere else it stays unplugged.
    if (s.looseEnd)
    {
        updateWirePath(true);
        if (auto* output = dynamic_cast<HB_View_WireOut*>(under))
        {
            mCloneSource = nullptr;
            setProperty("WireUp!", 0, output->getName());
            setColourProperty(mColourIndex);
        }
        else if (input && input != this)
        {
            // Set before "WireUp!" connects the output and taken back if the other input has none,
            // since a clone needs a plugged wire to hang on.
            mCloneSource = input;
            if (input->mSource)
            {
                setProperty("WireUp!", 0, input->mSource->getName());
                setColourProperty(input->mColourIndex);
            }
            else
                mCloneSource = nullptr;
        }
        if (!mSource) raise(false);
        invalidateWire();
    }
    else if (!insideOwn)
    {
        HB_STD::debugPrint("we dragged the cable somewhere else... disconnecting");
        mSource = nullptr;
        setSelector(0.f, true);
        clearColourProperty();
    }
    s.looseEnd = false;
    if (mBoss) mBoss->updateWireTexts(this);
    s.wireEdit = false;
}

void HB_View_WireIn::showSourceValue(float value)
{
    showParameterValue(kPortWireParam, &value);
}

void HB_View_WireIn::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    (void)p;
    (void)modifiers;
    if (!getParamInfo(kPortWireParam) || !mSource) return;
    // Invalidated first, while the path is still that of the connected wire.
    invalidateWire();
    raise(false);
    setSelector(0.f, false);
    clearColourProperty();
}

// Fills menu with the values this selector can take, from the command list if there is one,
// otherwise from the value names, and ticks the current one.
void HB_View_WireIn::buildSourceMenu(int32_t menu)
{
    shared().lastMenuWire = this;
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !getParamInfo(kPortWireParam)) return;
    // Without a command list a long range gets no menu: 0 to 20 is still shown, 0 to 21 is not.
    if (mMax - mMin > 20 && !mModulationMenu) return;
    const auto flagsOf = [this](int value)
    { return static_cast<int32_t>(kNativeMenuCheckable | (value == mSelectedIndex ? kNativeMenuChecked : 0)); };
    if (!mModulationMenu)
    {
        // The item carries the offset from mMin, not the value. With mMin 1, name 2 stands for
        // value 3, and handleMenuPerformed adds mMin back.
        for (size_t k = 0; k < mValueNames.size(); ++k)
            viewMan->addNativeMenuItem(menu, wireItemId(kItemSource, static_cast<int32_t>(k)), mValueNames[k].c_str(),
                                       nullptr, flagsOf(mMin + static_cast<int>(k)) | kNativeMenuCopyTitle, nullptr);
        return;
    }
    for (const HB_Commands::CommandEntry& entry : mModulationMenu->commands)
    {
        if (entry.text == "-")
        {
            viewMan->addNativeMenuItem(menu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
            continue;
        }
        // An entry called "default" stands for the selector's default value; other entries must
        // carry a value of their own.
        const int value = entry.text == "default" ? mDefault : static_cast<int>(entry.value.value());
        viewMan->addNativeMenuItem(menu, wireItemId(kItemSource, value - mMin), entry.text.c_str(), nullptr,
                                   flagsOf(value) | kNativeMenuCopyTitle, nullptr);
    }
}

// Stores the choice, reads it back through readPreferences and tells the other wire inputs to do
// the same. Number 52 is style 2, "line"; a number outside both ranges changes nothing.
void HB_View_WireIn::applyStyleItem(int number)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!viewMan) return;
    if (number >= kStyleItemBase && number < kStyleItemBase + HB_Wires::kNumStyles)
        viewMan->setPreference(kPreferenceSection, "WireWeight", kWireStyleNames[number - kStyleItemBase], 0, 0, true);
    else if (number >= kTransparencyItemBase && number < kTransparencyItemBase + HB_Wires::kNumTransparencies)
        viewMan->setPreference(kPreferenceSection, "WireTransparency",
                               kWireTransparencyNames[number - kTransparencyItemBase], 0, 0, true);
    else
        return;
    readPreferences();
    if (root) broadcastMessage(kWireEditControlsMask, kMessagePreferencesChanged, 0, nullptr);
    invalidateWire();
}

int HB_View_WireIn::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 0;
    const int32_t code = item->id & 0xffff;
    const int32_t number = item->id >> 16;
    if (source == 0 && code == kItemSource)
    {
        const int value = number + mMin;
        // Choosing the current value counts as handled but leaves no empty undo step.
        if (value == mSelectedIndex) return 1;
        HB_ViewMan* viewMan = getViewMan();
        // Recorded before the selector changes, so that undo gets the old value, and committed
        // after it as one step.
        const bool recorded = addParameterUndo(kPortWireParam);
        setSelector(static_cast<float>(value), false);
        if (recorded && viewMan) viewMan->commitPendingUndo();
        return 1;
    }
    if (source == 0 && code == kItemSwitch)
    {
        applyStyleItem(number);
        return 1;
    }
    if (source == kEditMenuSource && item->id == kItemCreateClones) createSourceClones();
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

void HB_View_WireIn::createSourceClones()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root || !mSource) return;
    // Written as k + 1 < size because size() - 1 would wrap round to a huge number on an empty
    // list.
    for (size_t k = 0; k + 1 < mValueNames.size(); ++k)
    {
        const std::string name = std::string(HB_View_WireOut::kNamePrefix) + mValueNames[k];
        // Outputs that exist are left alone, so the command can be repeated without making
        // doubles.
        if (root->findByName(name.c_str())) continue;
        HB_ViewControl* copy = mSource->clone(false, nullptr, 0.f, 0.f);
        if (!copy) continue;
        // Wires look for their output by this name, so the copy must not keep the one it was
        // cloned with.
        copy->setName(name.c_str());
        copy->setLabelText(mValueNames[k].c_str());
    }
}

// With popUp the menu is started, filled and shown here; without it the items are only added to a
// menu the caller has begun, and 1 is returned.
int32_t HB_View_WireIn::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Passes false so that the base class only adds its items; the menu is shown once, at the end.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    // Offered only with a connected output, because that output is the one createSourceClones
    // copies.
    if (mSource) viewMan->addNativeMenuItem(0, kItemCreateClones, "Create WireSource clones", nullptr, 0, nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}
