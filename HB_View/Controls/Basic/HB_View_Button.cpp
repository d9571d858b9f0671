/*
 * Runs an on/off button that can drive a parameter, show a pane, execute a command or act as one
 * of a master's group. mValue is what the button shows: parameter changes, clicks, master messages
 * and the pane's visibility all write it, and draw() refreshes it from the pane or the master
 * before painting. A press passes through the menu delegate, the context menu, the master and the
 * toggle in that order, and any of the first three can end it. The timer handles what happens
 * between events: blinking, the delayed release of push buttons and panes opened or closed
 * elsewhere. Skin properties written by outputProperties() are read back by setProperty() under
 * the same names.
 */
#include "Controls/Basic/HB_View_Button.h"

#include "Controls/Basic/HB_View_ValueNames.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Menus/HB_EditorCommands.h"
#include "ViewMan/Core/HB_LayerList.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const HB_Name32 kColourNames[HB_View_Button::kNumColourSlots] = {"Background", "Border", "Text", "BackgroundHilite",
                                                                 "TextHilite"};
const HB_Name32 kGraphicNames[HB_View_Button::kNumGraphicSlots] = {"ButtonBackground", "ButtonForeGround",
                                                                   "ButtonONGraphic", "ButtonOFFGraphic"};
const int32_t kIntegerKinds[] = {0};
const int32_t kContextMenuKinds[] = {2052};
const HB_PortDescriptor kPorts[HB_View_Button::kNumPorts] = {{0, "Button Value", 1, kIntegerKinds},
                                                             {1, "Mirror Value", 1, kIntegerKinds},
                                                             {2, "Context Menu", 1, kContextMenuKinds}};
// Either of these bits on a parameter keeps pressAsSlave() from recording an undo step.
constexpr uint32_t kParamFlagsWithoutUndo = 0x20000000u | 0x40000000u;
constexpr int32_t kHighestUndoableType = 5;
constexpr uint64_t kBlinkCheckMs = 11;

// The steady clock never runs backwards, so the unsigned differences in updateBlink() cannot wrap
// when the system time is changed.
uint64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Taking the array by reference makes sizeof the whole field. Longer text is cut to kTextSize - 1
// characters and terminated; null becomes an empty text.
void copyText(char (&field)[HB_View_Button::kTextSize], const char* text)
{
    std::snprintf(field, sizeof field, "%s", text ? text : "");
}

} // namespace

HB_ViewControl* HB_View_Button::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Button(viewMan, bounds);
}

// The time source is a member so that it can be exchanged; updateBlink() falls back to the steady
// clock when it is empty.
HB_View_Button::HB_View_Button(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds), clock(steadyMilliseconds)
{
    setNumberedName("Button On-Off");
    setup(0, kNumPorts, kPorts, 0, nullptr, kNumColourSlots, kColourNames, kNumGraphicSlots, kGraphicNames, false);
}

// --- values ---

bool HB_View_Button::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (i == kPortMirror && parameter)
    {
        const HB_ControlPort* value = getPort(kPortValue);
        HB_ControlPort* mirror = getPort(kPortMirror);
        // The mirror shares the value port's converter. It can only pick up one that is already
        // there when the mirror is connected.
        if (value && value->converter && mirror) mirror->converter = value->converter;
    }
    if (i == kPortValue && parameter)
    {
        // The order minimum, maximum, default is what setState() indexes, and toggle() and
        // release() take entry 0 as the off value.
        mRange[0] = parameter->minValue;
        mRange[1] = parameter->maxValue;
        mRange[2] = parameter->defaultValue;
        const HB_ControlPort* port = getPort(kPortValue);
        // Names for the single values are fetched only when no specific converter can turn the
        // value into text; showInfo() makes the same choice.
        if (!port || !port->converter || port->converter->getName() == "generic")
        {
            HB_ViewMan* viewMan = getViewMan();
            mValueNames = getValueNames(viewMan ? viewMan->getViewInterface() : nullptr, parameter);
        }
    }
    const bool connected = HB_ViewControl::connectParameterPort(i, parameter);
    // Read after the base class has made the connection, so the button starts from the parameter's
    // actual value.
    if (i == kPortValue && parameter) mValue = getValue(kPortValue);
    return connected;
}

void HB_View_Button::setParameterValue(int i, const void* value)
{
    // the mirror only follows this button's own clicks
    if (i != kPortValue || !value) return;
    // An incoming value is stored, passed to the base class, and then handed on to the slaves and
    // the pane. The message to the slaves carries a whole number.
    mValue = *static_cast<const float*>(value);
    HB_ViewControl::setParameterValue(i, value);
    if (mIsMaster) broadcastMessage(0, kMessageMasterValue, static_cast<int32_t>(mValue), nullptr);
    if (mClientPane) syncPane(mValue);
}

void HB_View_Button::setState(int index)
{
    if (index < 0 || index > 2)
    {
        HB_STD::debugPrint("HB_View_Button::setState: no state %d", index);
        return;
    }
    // Index 0 is the minimum, 1 the maximum and 2 the default. Only the shown value changes;
    // nothing is sent to the parameter.
    mValue = mRange[index];
    // the hint belongs to the button under the pointer: an owner setting a state while the skin
    // loads must not put it over the info display
    if (mPointerInside) showInfo();
}

// One text serves both the on and the off label. For a link command that text is also the argument
// runCommand() passes on.
void HB_View_Button::setCommand(uint32_t code, const char* text, bool pushOnly)
{
    copyText(mOnText, text);
    copyText(mOffText, text);
    mPushOnly = pushOnly ? 1 : 0;
    mCommand = code;
}

// Needs a client pane; the callers test for it. Zero hides the pane and any other value shows it.
void HB_View_Button::syncPane(float value)
{
    mClientPane->invalidate();
    if (value == 0.f)
    {
        mClientPane->setPaneVisible(false, kAllLayers);
        return;
    }
    mClientPane->setPaneVisible(true, kAllLayers);
    // a pane on a layer comes in front of the open panes of its own and lower layers
    HB_ViewMan* viewMan = getViewMan();
    // Panes on layer 0 are not layered, so there is no order to change for them.
    if (mClientPane->getLayer() == 0 || !viewMan) return;
    viewMan->getLayers().addLayeredControl(mClientPane, false, false);
    viewMan->getLayers().addLayeredControl(mClientPane, true, false);
}

void HB_View_Button::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    HB_ViewControl::receiveMessage(sender, message, value, data);
    // Once the view is ready, the pane is brought in line with the connected parameter. Without a
    // parameter it keeps its own visibility.
    if (message == kMessageViewInitialized && mClientPane && getParamInfo(kPortValue)) syncPane(getValue(kPortValue));
    // Only the button's own master is listened to, so several groups can coexist. The value is
    // stored without being sent on, since the master deals with the parameter.
    if (message == kMessageMasterValue && mMaster && sender == mMaster)
    {
        mValue = static_cast<float>(value);
        invalidate();
    }
}

// --- mouse ---

bool HB_View_Button::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    vecT<float> point = p ? *p : vecT<float>{0.f, 0.f};
    if (menuDelegate)
    {
        // The menu delegate sees every press first, not just context presses. Only the low 16 bits
        // count: kHandled ends the press here and kResult becomes the return value.
        const uint32_t answer = menuDelegate->menuDelegate_performMenu(this, &point, modifiers) & 0xFFFFu;
        if (answer & HB_View_MenuDelegate::kHandled) return (answer & HB_View_MenuDelegate::kResult) != 0;
    }
    HB_ViewMan* viewMan = getViewMan();
    if (modifiers & kModifierContext)
    {
        // On undo and redo buttons a context press prints the history and does not run the
        // command.
        if (mCommand == kCommandUndo || mCommand == kCommandRedo)
        {
            printUndoHistory();
            return false;
        }
        if (getParamInfo(kPortValue) && viewMan)
        {
            HB_Menu::Menu menu(viewMan, 0);
            addParameterMenuItems(&menu);
            return viewMan->showMenuAt(point, 0, menu) != 0;
        }
    }
    if (mIsMaster) broadcastMessage(0, kMessageMasterValue, static_cast<int32_t>(mOnValue), nullptr);
    // A slave does not toggle itself; its press is carried out on the master's parameter.
    if (mMaster) return pressAsSlave();
    toggle();
    if (mCommand == 0) showInfo();
    if (mClientPane)
    {
        // From here the pane's visibility, not the toggled value, is what the button holds; draw()
        // and timer() follow the same rule.
        mValue = mClientPane->isVisible(true) ? 1.f : 0.f;
        syncPane(mValue);
    }
    // A false answer means the command has used up the press, so neither the button actions nor
    // the push release follow.
    if (mCommand != 0 && !runCommand(point, modifiers)) return false;
    executeButtonActions();
    if (mPushOnly)
    {
        // Starts the minimum time a push button stays pressed. The timer has to run, as it counts
        // the ticks down.
        mReleaseCountdown = kReleaseTicks;
        setTimerActive(true);
        return true;
    }
    // The timer keeps watching the pane, which can be opened or closed without this button.
    if (mClientPane) setTimerActive(true);
    return false;
}

// Sends this button's on value to the master's parameter, so a slave selects and never switches
// off. A slave with on value 2 stores 2 in every slave of the group and then sets the master's
// parameter to 2, however often it is pressed.
bool HB_View_Button::pressAsSlave()
{
    HB_View_Button* master = mMaster;
    const HB_parameter* parameter = master->getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    // Meters, types above the highest undoable one and flagged parameters get no undo step. The
    // step is added before the value changes, so it starts from the old value.
    if (parameter && viewMan && (parameter->type & 0xFF) != kKindMeter &&
        static_cast<int32_t>(parameter->type & 0xFF) <= kHighestUndoableType && !(parameter->flags & kParamFlagsWithoutUndo))
        viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", kPortValue, master));
    master->broadcastMessage(0, kMessageMasterValue, static_cast<int32_t>(mOnValue), nullptr);
    const float on = mOnValue;
    master->setAndSendParameterValue(kPortValue, &on);
    master->showInfo();
    invalidate();
    return false;
}

// Any value other than the on value switches on, and the on value goes back to the minimum. With a
// range of 0 to 3 and an on value of 2, both 0 and 1 lead to 2, and 2 leads to 0.
void HB_View_Button::toggle()
{
    const float next = mValue != mOnValue ? mOnValue : mRange[0];
    if (getParamInfo(kPortMirror)) setAndSendParameterValue(kPortMirror, &next);
    setAndSendParameterValue(kPortValue, &next);
    // Stored here as well, so the button toggles even when no parameter is connected.
    mValue = next;
}

// Returns whether the press should go on. Link and web commands end it; other commands, and a
// button without a view manager, let it continue.
bool HB_View_Button::runCommand(vecT<float> point, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return true;
    if (mCommand == kCommandLink)
    {
        viewMan->executeCommand(mCommand, mOnText);
        return false;
    }
    if (mCommand == kCommandWeb)
    {
        performContextMenu(point, modifiers);
        return false;
    }
    viewMan->executeCommand(mCommand, nullptr);
    return true;
}

// The sign of mReleaseCountdown tells the phase: positive while the button is held, negative once
// it was let go too early. Let go with 3 ticks left, it becomes -3, and the third timer call after
// that reaches 0 and releases. At 0 the minimum time is over and the release is immediate.
void HB_View_Button::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    if (!mPushOnly) return;
    if (mReleaseCountdown <= 0)
        release();
    else
        mReleaseCountdown = -mReleaseCountdown; // the timer releases once the press has lasted its ticks
}

// Sends the minimum directly, without going through toggle(), so the result is off whatever the
// button showed before.
void HB_View_Button::release()
{
    const float off = mRange[0];
    setAndSendParameterValue(kPortValue, &off);
    mValue = off;
    showInfo();
    invalidate();
}

// The second press of a double click counts as a full press. A push button is let go at once as
// well, so it cannot stay down if no separate release follows.
void HB_View_Button::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    mouseDown(p, modifiers);
    if (mPushOnly) mouseUp(p, modifiers);
}

// --- timer ---

void HB_View_Button::timer()
{
    // The blink, the release countdown and the pane check are independent, and each call handles
    // all three.
    if (mBlinkPeriod != 0.f) updateBlink();
    if (mReleaseCountdown > 0)
        --mReleaseCountdown;
    else if (mReleaseCountdown < 0 && ++mReleaseCountdown == 0)
        release();
    // mPaneLit remembers the last visibility seen, so value and repaint are touched only when the
    // pane has opened or closed since.
    if (mPaneLit && (!mClientPane || !mClientPane->isVisible(true)))
    {
        HB_STD::debugPrint("resetting button state because client pane is null / not visible");
        mValue = 0.f;
        invalidate();
        mPaneLit = false;
    }
    else if (!mPaneLit && mClientPane && mClientPane->isVisible(true))
    {
        // shown by other means (a menu's command): lit at once, not at the next repaint
        mValue = 1.f;
        invalidate();
        mPaneLit = true;
    }
}

// Derives the phase from the clock itself, not from a start time, so buttons with the same period
// and clock blink in step. With a period of 0.5, time 1250 gives phase 2, even and dark, and time
// 1500 gives phase 3, odd and lit.
void HB_View_Button::updateBlink()
{
    const uint64_t now = clock ? clock() : steadyMilliseconds();
    // Calls that come too soon after the last check are skipped, whatever the timer's rate.
    if (now - mLastBlinkCheck < kBlinkCheckMs) return;
    const auto periodMs = static_cast<uint64_t>(mBlinkPeriod * 1000.f);
    // A period under a millisecond becomes 0 here and must not reach the division.
    if (periodMs > 0)
    {
        const uint64_t phase = now / periodMs;
        if (phase != mLastBlinkPhase)
        {
            mBlinkPhaseOn = (phase & 1u) != 0;
            invalidate();
            mLastBlinkPhase = phase;
        }
    }
    mLastBlinkCheck = now;
}

// --- drawing ---

void HB_View_Button::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (mClientPane)
    {
        // The pane takes precedence over the master as the source of the value. Both are read
        // before drawsOn(), so the picture matches the current state even if a message was missed.
        mPaneLit = mClientPane->isVisible(true);
        mValue = mPaneLit ? 1.f : 0.f;
    }
    else if (mMaster)
        mValue = mMaster->getButtonValue();
    const bool on = drawsOn();
    const HB_Rect& b = getBounds();
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Graphic* g = getGraphic(kGraphicForeground)) g->draw(context, b, nullptr, nullptr, on ? 1.f : 0.f, 0.f, 1.f);
    const bool blinking = mBlinkPeriod != 0.f;
    // Blinking only switches between the on and off graphics; fill and label stay in their on look
    // during the dark phase.
    const bool showOn = on && (!blinking || mBlinkPhaseOn);
    if (HB_Graphic* g = getGraphic(showOn ? kGraphicOn : kGraphicOff)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    // The highlight needs the on state and a colour of its own; otherwise the normal background is
    // used, and with neither there is no fill. The fill lies over the graphics drawn above.
    HB_Colour* fill = on && getColour(kColourBackgroundHilite) ? getColour(kColourBackgroundHilite) : getColour(kColourBackground);
    if (fill)
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    HB_Colour* text = getColour(kColourText);
    // A button without a text colour has no label, even if a highlight text colour is set.
    if (!text) return;
    HB_Colour* textOn = getColour(kColourTextHilite);
    context->setFontSize(mFontSize);
    context->setColour(on && textOn ? textOn : text);
    context->drawText(on ? mOnText : mOffText, {b.x, b.y + mTextOffset, b.w, b.h}, mAlignment[0], mAlignment[1]);
}

// --- hint ---

const char* HB_View_Button::commandHint() const
{
    // These commands give no hint, and showInfo() then leaves the info display alone.
    if (mCommand == kCommandLink || mCommand == kCommandNextPreset || mCommand == kCommandPreviousPreset) return nullptr;
    if (mCommand == kCommandWeb) return "Info";
    if (mCommand == kCommandUndo) return "Undo";
    if (mCommand == kCommandRedo) return "Redo";
    // Any other command takes its name from the editor's command list; an unknown code gives null.
    for (const HB_EditorCommands::Record& record : HB_EditorCommands::getList())
        if (record.code == mCommand) return record.name;
    return nullptr;
}

void HB_View_Button::showInfo()
{
    // Cleared first, so that afterwards it is non-empty only if showHint() put a hint up.
    // mouseExit() relies on this.
    mInfoText.clear();
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // A connected parameter goes to record 0 with module, name and value. Only without one does
    // the button use record 1 for a command name or a pane caption.
    if (const HB_parameter* parameter = getParamInfo(kPortValue))
    {
        HB_InfoDisplayRecord* record = viewMan->getInfoDisplayRecord(0);
        HB_View_Interface* bridge = viewMan->getViewInterface();
        if (!record || !bridge) return;
        const HB_ModuleInfo* module = bridge->getModuleInfo(parameter->moduleNumber);
        record->setOwner(module ? module->longName : ""); // the info field shows the module's long name
        record->setTitle(parameter->longName);
        const HB_ControlPort* port = getPort(kPortValue);
        std::string text;
        if (port && port->converter)
        {
            HB_ValueToString::ParameterLookup lookup;
            text = port->converter->convertParameter(lookup, parameter, &mValue, 0).toString();
        }
        else
        {
            // Value names are counted from the parameter's minimum: with a minimum of 1, value 3
            // picks entry 2. A value outside the list leaves the text empty.
            const auto index = static_cast<int64_t>(mValue - parameter->minValue);
            if (index >= 0 && index < static_cast<int64_t>(mValueNames.size()))
                text = mValueNames[static_cast<size_t>(index)].data();
        }
        record->setValueText(text.c_str());
        viewMan->commitInfoDisplayRecord(0, 1);
        return;
    }
    const char* text = nullptr;
    if (mCommand != 0)
        text = commandHint();
    else if (mClientPane)
        text = mClientPane->getCaption(static_cast<int>(mOnValue));
    if (text) showHint(text);
}

void HB_View_Button::showHint(const char* text)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr;
    if (!record) return;
    record->setOwner("");
    record->setTitle("");
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(1, 1);
    // Kept so that mouseExit() can recognise this button's own hint.
    mInfoText = text;
}

bool HB_View_Button::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    const HB_parameter* parameter = getParamInfo(kPortValue);
    // A hidden parameter without value names has nothing to show, so the button ignores the
    // pointer unless it has a command.
    if (mCommand == 0 && parameter && (parameter->flags & kParamFlagHidden) && mValueNames.empty()) return false;
    mPointerInside = true;
    if (mMaster)
        mMaster->showInfo();
    else
        showInfo();
    return true;
}

void HB_View_Button::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    mPointerInside = false;
    HB_ViewMan* viewMan = getViewMan();
    // The stored text is compared with the displayed one, and the record is cleared only if they
    // are equal.
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr;
    // another control's hint stays
    if (!record || mInfoText.empty() || mInfoText != record->getValueText()) return;
    record->setOwner("");
    record->setTitle("");
    record->setValueText("");
    viewMan->commitInfoDisplayRecord(1, 0);
    mInfoText.clear();
}

// --- cloning and script ---

HB_ViewControl* HB_View_Button::clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy)
{
    HB_ViewControl* copy = HB_ViewControl::clone(withSiblings, newParent, dx, dy);
    auto* button = dynamic_cast<HB_View_Button*>(copy);
    if (button && mIsMaster)
    {
        // a copy of a master joins its group
        button->mIsMaster = false;
        button->mMaster = this;
    }
    return copy;
}

int HB_View_Button::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // A slave's on value is sent to the master's parameter, so its limits come from the master's
    // range.
    const float* range = mMaster ? mMaster->mRange : mRange;
    d[0] = {kBoolean, "isMaster", nullptr, &mIsMaster, 0.f, 1.f, 0.f, 1.f};
    d[1] = {kFloat, "onValue", nullptr, &mOnValue, range[0], range[1], 1.f, 1.f};
    // a descriptor default other than a new button's 0 makes every non-blinking button write "0.00"
    d[2] = {kFloat, "blinkFreq", nullptr, &mBlinkPeriod, 0.f, 1.f, 1.f, 0.1f};
    return 3;
}

// Writes only what is set, so a plain button adds no lines for these properties. Pane and master
// are saved by name and the command in hexadecimal, the forms setProperty() reads.
void HB_View_Button::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    if (!file) return;
    const char* name = getName();
    if (mClientPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", name, mClientPane->getName());
    if (mMaster) std::fprintf(file, "\nPROPERTY control='%s' name='master' id='1' value='%s'", name, mMaster->getName());
    if (mCommand != 0) std::fprintf(file, "\nPROPERTY control='%s' name='ActionID' id='1' value='%X'", name, mCommand);
    if (mPushOnly) std::fprintf(file, "\nPROPERTY control='%s' name='PushOnly' id='1' value='YES'", name);
    outputButtonActions(file);
}

void HB_View_Button::setProperty(const char* name, int32_t id, const char* value)
{
    // The base class sees every property first; the names below are handled in addition.
    HB_ViewControl::setProperty(name, id, value);
    if (!name) return;
    const char* text = value ? value : "";
    HB_ViewMan* viewMan = getViewMan();
    HB_Tree* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (std::strcmp(name, "clientpane") == 0)
    {
        // The pane is searched by name from the root, so it has to exist before this property is
        // set. A control of another type counts as not found.
        mClientPane = root ? dynamic_cast<HB_View_Pane*>(HB_GuiObject::findByName(root, text)) : nullptr;
        if (!mClientPane) std::printf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), text);
    }
    else if (std::strcmp(name, "buttonAction") == 0)
        setButtonActionProperty(viewMan, text);
    else if (std::strcmp(name, "master") == 0)
    {
        mMaster = root ? dynamic_cast<HB_View_Button*>(HB_GuiObject::findByName(root, text)) : nullptr;
        // A button named as its own master is left without one, since a slave's press and drawing
        // both go through the master.
        if (mMaster == this) mMaster = nullptr;
        if (!mMaster) std::printf("WOOOPS... %s wants master %s, but it doesn't exist...\n", getName(), text);
    }
    else if (std::strcmp(name, "ActionID") == 0)
    {
        unsigned code = 0;
        // Text that is not a hexadecimal number sets 0, which means no command.
        mCommand = std::sscanf(text, "%X", &code) == 1 ? code : 0;
    }
    else if (std::strcmp(name, "PushOnly") == 0)
        mPushOnly = std::strcmp(text, "Yes") == 0 || std::strcmp(text, "YES") == 0 ? 1 : 0;
    else if (std::strcmp(name, "blinkFreq") == 0 && std::strcmp(text, "0.00") != 0)
        setTimerActive(true);
    else if (std::strcmp(name, "onValue") == 0)
        std::sscanf(text, "%f", &mOnValue); // the skin's value stands: the range is not known before the port is connected
}
