// HB_ViewControl: framework messages, and the user's mouse, wheel and key input. In edit mode the
// mouse moves and resizes controls; in play mode every edit is wrapped in host gestures and one
// undo step per parameter, closed together on every path.
#include "Core/HB_ViewControl.h"

#include "Core/HB_STD_Format.h"
#include "Core/HB_STD_Log.h"
#include "Core/HB_Types.h"
#include "Core/HB_UndoObject.h"
#include "Core/HB_View_Interface.h"
#include "Exchange/HB_Clipboard.h"
#include "ViewMan/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr HB_AOMessage kMessageSelectedAnswer = 35, kMessageBeforeSave = 38, kMessagePrototypeBounds = 43,
                       kMessagePrototypeGraphic = 44, kMessagePrototypeColour = 45,
                       kMessageGraphicChanged = 55, kMessageColourChanged = 57, kMessageRename = 68,
                       kMessageModuleOffset = 69, kMessageBoundsChanged = 76, kMessageReveal = 101,
                       kMessageColourAnswer = 109;
constexpr uint32_t kNoUndo = kParamFlagNoUndo;
// The same flag has two effects: a mouse or wheel edit records one whole-state step instead of
// parameter steps, and recordKeyUndo records nothing.
constexpr uint32_t kWholeStateUndo = kParamFlagNoKeyboardUndo;
constexpr int kBackspace = 8, kReturn = 13, kEnter = 3;

// Typing is shared by every control of the process: one text field's worth of digits at a time.
struct TypingState
{
    std::string buffer;
    // True only if the latest key event added to or changed the typed number. Each key event
    // clears it and showTyped sets it again, so any other key, or a mouse press on any control,
    // ends the number.
    bool active = false;
};
TypingState gTyping;

// Drops the higher type bits, so the type word 260 counts as kind 4. The parameter must not be
// null.
uint32_t kindOf(const HB_parameter* p)
{
    return p->type & 0xFF;
}

bool isUndoableKind(uint32_t kind)
{
    return kind == k_int || kind == k_float || kind == k_continuous || kind == k_complex || kind == k_target;
}

// Resize handle -> the edges its drag moves.
constexpr uint32_t kHandleDragBits[8] = {6, 4, 12, 8, 24, 16, 18, 2};

// The layout of the data behind kMessagePrototypeBounds, which is cast from an untyped pointer, so
// field order and sizes must match what the sender fills in. The four floats are edge changes, not
// absolute coordinates.
struct PrototypeMargins
{
    int32_t zero;
    float left, top, right, bottom;
};

} // namespace

// --- framework messages ---

void HB_ViewControl::dispatchFrameworkMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                              void* data)
{
    // The cast gives null for a null sender or one that is not a control, and the null test keeps
    // such a sender from matching an unset mPrototype.
    auto* control = dynamic_cast<HB_ViewControl*>(sender);
    const bool fromPrototype = control && control == mPrototype;
    switch (message)
    {
    case kMessageSelectedAnswer:
        if ((mEditFlags & kEditSelected) && sender)
            sender->receiveMessage(this, kMessageSelectedAnswer, value, data);
        break;
    case kMessageBeforeSave:
        if (mEditFlags & kEditDisposal) broadcastMessage(0, kMessageControlGone, 0, nullptr);
        break;
    // The masked comparison asks for two things at once: edit mode set and disposal clear. A
    // control marked for disposal is therefore not written.
    case kMessageWriteProperties:
        if (data && isOutputEnabled() && (mEditFlags & (kEditMode | kEditDisposal)) == kEditMode)
            outputProperties(static_cast<FILE*>(data));
        break;
    case kMessageControlGone:
        // The control moves on to its prototype's own prototype, which keeps the chain joined and
        // avoids a dangling pointer. The sender must still be an HB_ViewControl at this moment, or
        // the cast above yields null and the old pointer stays.
        if (fromPrototype) mPrototype = control->getPrototype();
        break;
    case kMessagePrototypeBounds:
        if (fromPrototype && !(mEditFlags & kEditSelected) && data)
        {
            const auto* m = static_cast<const PrototypeMargins*>(data);
            setBounds(false, m->left, m->top, m->right, m->bottom);
        }
        break;
    case kMessagePrototypeGraphic:
        if (fromPrototype) setGraphic(static_cast<HB_Graphic*>(data), value);
        break;
    case kMessagePrototypeColour:
        if (fromPrototype) setColour(static_cast<HB_Colour*>(data), value);
        break;
    case kMessageGraphicChanged:
        for (HB_Graphic* g : mGraphics)
            if (g && g == data) invalidate();
        break;
    case kMessageColourChanged:
        for (HB_Colour* c : mColours)
            if (c && c == data) invalidate();
        break;
    case kMessageRename:
        renamed(data);
        break;
    case kMessageModuleOffset:
        if (data) moduleOffsetChanged(value, *static_cast<const int32_t*>(data));
        break;
    case kMessageBoundsChanged:
        boundsChanged();
        break;
    case kMessageReveal:
        // A hidden control passes the request upwards with itself as the sender, so the parent can
        // tell which child is to be revealed.
        if (!isVisible(true) && getParent()) getParent()->receiveMessage(this, kMessageReveal, 0, nullptr);
        break;
    case kMessageColourAnswer:
        setColour(static_cast<HB_Colour*>(data), value);
        break;
    default:
        break;
    }
}

// The name buffer is compared by address, not by text: the new name already stands in this
// control's own buffer when the message arrives. Other controls that receive the same message
// ignore it.
void HB_ViewControl::renamed(void* nameBuffer)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!(mEditFlags & kEditMode) || !viewMan || viewMan->getRenameControl() != this ||
        nameBuffer != getName())
        return;
    viewMan->forgetRename();
    const std::string wanted = getName();
    const std::string old = viewMan->getRenameOldName();
    if (wanted == old) return;
    // A name needs at least three characters; "ab" is dropped and the old name put back.
    if (wanted.size() <= 2)
        setName(old);
    else
    {
        setName("###"); // this control must not find itself
        HB_ViewControl* root = viewMan->getRootControl();
        if (root && HB_GuiObject::findByName(root, wanted.c_str()))
        {
            std::printf("A Control called %s already exists!\n", wanted.c_str());
            setName(old);
        }
        else
            setName(wanted);
    }
    invalidate();
}

// A parameter's base id is its number minus the port's module offset. A port on parameter 120 with
// offset 20 has base 100, so the message (100, 40) rebinds it to 140. Ports already at the new
// offset are skipped.
void HB_ViewControl::moduleOffsetChanged(int32_t baseId, int32_t offset)
{
    HB_View_Interface* viewInterface = bridge();
    if (!viewInterface) return;
    for (int i = 0; i < getNumPorts(); ++i)
    {
        Port& port = mPorts[static_cast<size_t>(i)];
        if (!port.parameter || port.moduleOffset == offset) continue;
        if (port.parameter->paramNumber - port.moduleOffset != baseId) continue;
        port.moduleOffset = offset;
        viewInterface->connect(&port, baseId + offset, true);
        port.parameter = viewInterface->getParamInfo(baseId + offset, false);
        // The value comes from the engine, so it enters through setParameterValue; the sending
        // call would return it to the bridge as if the user had edited it.
        if (const void* current = viewInterface->getParameterValue(baseId + offset))
            setParameterValue(i, current);
    }
}

// --- gestures and undo of one mouse or wheel edit ---

void HB_ViewControl::beginEditGestures(bool recordUndo, const char* undoTitle)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = bridge();
    // The list filled here is what endEditGestures later closes, so calling this again before the
    // end would forget gestures that are still open.
    mGestureIds.clear();
    bool recording = recordUndo && viewMan;
    for (int i = 0; i < getNumPorts(); ++i)
    {
        const HB_parameter* p = mPorts[static_cast<size_t>(i)].parameter;
        // Several ports may show one parameter; the host must see a single gesture begin for it,
        // matching the single end, and one undo step is enough.
        if (!p || std::find(mGestureIds.begin(), mGestureIds.end(), p->paramNumber) != mGestureIds.end())
            continue;
        mGestureIds.push_back(p->paramNumber);
        if ((p->flags & kParamFlagAutomatable) && viewInterface)
            viewInterface->setParameterGesture(p->paramNumber, true);
        if (!recording || (p->flags & kNoUndo)) continue;
        if (p->flags & kWholeStateUndo)
        {
            viewMan->addUndo(new HB_ViewControl_StateUndo(viewMan, "preset", this));
            // Only undo recording stops; gestures still open for the remaining ports. With ports
            // of float, whole-state and float kind, the first adds a parameter step, the second
            // the state step, and the third a gesture alone.
            recording = false; // one whole-state step covers every port
        }
        else if (isUndoableKind(kindOf(p)))
            viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, undoTitle, i, this));
    }
}

// Works from the stored ids, not from the ports, so a port rebound during the edit still gets its
// original gesture closed. The list is cleared at the end, which makes a repeated call do nothing.
void HB_ViewControl::endEditGestures()
{
    HB_View_Interface* viewInterface = bridge();
    for (int32_t id : mGestureIds)
    {
        const HB_parameter* p = viewInterface ? viewInterface->getParamInfo(id, false) : nullptr;
        if (p && (p->flags & kParamFlagAutomatable)) viewInterface->setParameterGesture(id, false);
    }
    mGestureIds.clear();
}

bool HB_ViewControl::handleMouseDown(const vecT<float>* p, uint32_t modifiers)
{
    gTyping.active = false;
    mMouseDownPoint = *p;
    mMouseDownModifiers = modifiers;
    HB_ViewMan* viewMan = getViewMan();
    if (mEditFlags & kEditMode)
    {
        // Old drag bits go first, so that the early returns below leave no move or resize armed
        // for handleMouseDrag.
        mEditFlags &= ~kEditDragMask;
        if (modifiers & kModifierContext) return false; // the editor's menu, not a move
        if (mEditFlags & kEditClickThrough)
        {
            HB_STD::debugPrint("Achtung! HB_EditMode_ClickThru should not be sued by any Control.");
            mouseDown(p, modifiers);
        }
        showBoundsInfo();
        if (mEditFlags & kEditFixed) return false;
        mDragStartBounds = mBounds;
        HB_ViewControl* first = viewMan && viewMan->getSelectionHead() ? viewMan->getSelectionHead() : this;
        const int handle = !(mEditFlags & kEditNoHandles) && viewMan && viewMan->isLiveScale()
                               ? mBounds.resizeHandleAt(*p)
                               : -1;
        // The step is created before the first drag event changes anything and belongs to the
        // selection head when there is one, since that is the control the drag acts on.
        if (viewMan) viewMan->addUndo(new HB_ViewControl_BoundsUndo(first, first->getBounds(), handle >= 0));
        // Bit 1 moves the whole control; 2, 4, 8 and 16 move the left, top, right and bottom
        // edges. Handle 0 gives 6, left and top together, and handle -1 gives a plain move.
        mEditFlags |= handle >= 0 ? kHandleDragBits[handle] : 1u;
        return true;
    }
    mMouseEditActive = true;
    beginEditGestures(true, "Change Parameter");
    // A press that mouseDown declines closes its gestures and undo step at once. A disabled
    // control skips mouseDown and keeps them open until handleMouseUp closes them.
    if (mEnabled && !mouseDown(p, modifiers))
    {
        if (viewMan) viewMan->commitPendingUndo();
        endEditGestures();
        mMouseEditActive = false;
        return false;
    }
    return true;
}

bool HB_ViewControl::handleMouseDrag(const vecT<float>* p, uint32_t modifiers)
{
    if (!(mEditFlags & kEditMode)) return mEnabled ? mouseDrag(p, modifiers) : false;
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* head = viewMan ? viewMan->getSelectionHead() : nullptr;
    HB_ViewControl* target = head ? head : this;
    const bool spread = head != nullptr;
    const float dx = p->x - mMouseDownPoint.x, dy = p->y - mMouseDownPoint.y;
    const HB_Rect& start = mDragStartBounds;
    const HB_Rect& now = target->getBounds();
    // Each step is the wanted position minus the present one, so repeated drag events do not add
    // up: start 100, pointer moved by 30, control now at 120 gives a move of 10. For setBounds a
    // positive value pushes that edge outwards, which is why the left and top differences are
    // reversed.
    if (mEditFlags & 1u) target->moveBy(false, spread, start.x + dx - now.x, start.y + dy - now.y);
    if (mEditFlags & 2u) target->setBounds(spread, target->getBounds().x - (start.x + dx), 0.f, 0.f, 0.f);
    if (mEditFlags & 4u) target->setBounds(spread, 0.f, target->getBounds().y - (start.y + dy), 0.f, 0.f);
    if (mEditFlags & 8u)
        target->setBounds(spread, 0.f, 0.f,
                          start.x + start.w + dx - (target->getBounds().x + target->getBounds().w), 0.f);
    if (mEditFlags & 16u)
        target->setBounds(spread, 0.f, 0.f, 0.f,
                          start.y + start.h + dy - (target->getBounds().y + target->getBounds().h));
    if (HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr)
    {
        char text[96];
        const HB_Rect& b = target->getBounds();
        HB_STD::sprintv(text, "x/y %.0f/%.0f w/h %.0fx%.0f", b.x, b.y, b.w, b.h);
        record->setOwner(getName());
        record->setTitle("Bounds");
        record->setValueText(text);
        viewMan->commitInfoDisplayRecord(1, 1);
    }
    return true;
}

void HB_ViewControl::handleMouseUp(const vecT<float>* p, uint32_t modifiers)
{
    if (mEditFlags & kEditMode)
    {
        mEditFlags &= ~kEditDragMask;
        return;
    }
    // mouseUp may still change values, so it runs before the gestures end and the undo step is
    // committed. A disabled control skips it but closes both all the same.
    if (mEnabled) mouseUp(p, modifiers);
    endEditGestures();
    mMouseEditActive = false;
    if (getViewMan()) getViewMan()->commitPendingUndo();
}

void HB_ViewControl::handleDoubleClick(const vecT<float>* p, uint32_t modifiers)
{
    if (!mEnabled) return;
    mInDoubleClick = true;
    doubleClick(p, modifiers);
    mInDoubleClick = false;
}

bool HB_ViewControl::handleKeyDown(int charCode, uint32_t modifiers)
{
    return mEnabled && handleKeyEvent(charCode, modifiers);
}

void HB_ViewControl::beginWheelEdit()
{
    mWheelEditActive = true;
    // During a mouse edit the gestures are already open, and beginning again would empty the list
    // of ids needed to close them.
    if (!mMouseEditActive && mWheelEnabled) beginEditGestures(true, "Wheel Parameter");
}

void HB_ViewControl::endWheelEdit()
{
    if (mWheelEditActive && mWheelEnabled)
    {
        endEditGestures();
        if (getViewMan()) getViewMan()->commitPendingUndo();
    }
    mWheelEditActive = false;
}

// --- keyboard editing of the focused port ---

void HB_ViewControl::recordKeyUndo(const HB_parameter* p)
{
    HB_ViewMan* viewMan = getViewMan();
    // The view manager keeps the recorded mark, so a run of key edits makes one undo step until
    // that mark is reset. Parameters that refuse the step leave the mark untouched.
    if (!viewMan || viewMan->isKeyUndoRecorded()) return;
    if ((p->flags & (kNoUndo | kWholeStateUndo)) || kindOf(p) == k_meter) return;
    viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", mKeyFocusPort, this));
    viewMan->setKeyUndoRecorded(true);
}

// The undo step is created before the new value is set. The focused port must be connected, which
// handleKeyEvent checks before any editing starts.
void HB_ViewControl::setFocusValue(float value)
{
    recordKeyUndo(mPorts[static_cast<size_t>(mKeyFocusPort)].parameter);
    setAndSendParameterValue(mKeyFocusPort, &value);
}

namespace
{

std::optional<std::string> clipboardText(HB_ViewMan* viewMan)
{
    return viewMan ? viewMan->getClipboard().getText(HB_Clipboard::kText) : std::nullopt;
}

void copyText(HB_ViewMan* viewMan, const std::string& text)
{
    if (!viewMan) return;
    HB_Clipboard::Clipboard& clipboard = viewMan->getClipboard();
    clipboard.clear();
    HB_Clipboard::Item item;
    item.addValue(text, HB_Clipboard::kText);
    clipboard.addItem(std::move(item));
}

// The letter must be given in lower case; for 'c' the second comparison is with 99 - 97 + 65 = 67,
// which is 'C'.
bool isKey(int charCode, char letter)
{
    return charCode == letter || charCode == letter - 'a' + 'A';
}

} // namespace

bool HB_ViewControl::handleKeyEvent(int charCode, uint32_t modifiers)
{
    // Digits survive only from one typing key to the next: "1", "2", Return enters 12, while "1",
    // space, "2" leaves just "2" in the buffer.
    if (!gTyping.active) gTyping.buffer.clear();
    gTyping.active = false;
    HB_STD::debugPrint("inCharCode %d (%X)", charCode, charCode);
    // Once the port is known to be connected, the parameter pointer read below can be used without
    // a null test.
    if (charCode == ' ' || getNumPorts() == 0 || !isConnected(mKeyFocusPort)) return false;
    const HB_parameter* p = mPorts[static_cast<size_t>(mKeyFocusPort)].parameter;
    if (p->flags & kParamFlagNoKeyboard) return false;
    if (kindOf(p) == k_target) return editOptionPort(charCode, modifiers);
    if (kindOf(p) == k_int || kindOf(p) == k_float) return editNumberPort(charCode, modifiers, p);
    return false;
}

bool HB_ViewControl::editOptionPort(int charCode, uint32_t modifiers)
{
    HB_View_Interface* viewInterface = bridge();
    // An exact comparison, so Command together with another modifier is not taken as copy or
    // paste.
    const bool command = modifiers == kModifierCommand;
    if (charCode == kBackspace)
    {
        setFocusValue(-1.f);
        return true;
    }
    if (command && isKey(charCode, 'c'))
    {
        // The port holds its target's parameter number as a float, hence the rounding. Numbers
        // below 1 mean no target, such as the -1 that Backspace sets, and are copied as "none".
        const int32_t id = static_cast<int32_t>(std::lround(getValue(mKeyFocusPort)));
        if (id < 1)
        {
            copyText(getViewMan(), "none");
            return true;
        }
        const HB_parameter* target = viewInterface ? viewInterface->getParamInfo(id, false) : nullptr;
        const HB_ModuleInfo* module = target ? viewInterface->getModuleInfo(target->moduleNumber) : nullptr;
        if (!target)
            HB_STD::debugPrint("Ouch! Param == nullptr");
        else if (!module)
            HB_STD::debugPrint("Ouch! ModuleInfo == nullptr");
        else
            copyText(getViewMan(), std::string(module->key) + ":" + target->shortName);
        return true;
    }
    if (command && isKey(charCode, 'v'))
    {
        const std::string text = clipboardText(getViewMan()).value_or("").substr(0, 30);
        // The search starts at the second character, so the module key cannot be empty: "ab:cd"
        // splits into "ab" and "cd", while ":cd" and "none" are refused. Only the first 30
        // characters of the clipboard are considered.
        const size_t colon = text.size() > 1 ? text.find(':', 1) : std::string::npos;
        if (colon == std::string::npos || !viewInterface) return false;
        const HB_parameter* found =
            viewInterface->findParameter(text.substr(0, colon).c_str(), text.substr(colon + 1).c_str());
        if (!found) return false;
        setFocusValue(static_cast<float>(found->paramNumber));
        return true;
    }
    return false;
}

bool HB_ViewControl::editNumberPort(int charCode, uint32_t modifiers, const HB_parameter* p)
{
    const bool command = modifiers == kModifierCommand;
    const bool isFloat = kindOf(p) == k_float;
    std::string& buffer = gTyping.buffer;
    const float value = getValue(mKeyFocusPort);
    // Typing changes only the buffer and the display; the parameter keeps its value until Return
    // or Enter. Setting active here keeps the buffer alive for the next key.
    auto showTyped = [this, &buffer]
    {
        gTyping.active = true;
        if (HB_InfoDisplayRecord* record = getViewMan() ? getViewMan()->getInfoDisplayRecord(0) : nullptr)
        {
            record->setOwner("");
            record->setTitle("Number");
            record->setValueText(buffer.c_str());
            getViewMan()->commitInfoDisplayRecord(0, 1);
        }
        invalidate();
        return true;
    };
    if (command && isKey(charCode, 'c'))
    {
        char text[64];
        HB_STD::sprintv(text, "%f", value);
        copyText(getViewMan(), text);
        return true;
    }
    if (command && isKey(charCode, 'v'))
    {
        const std::string text = clipboardText(getViewMan()).value_or("");
        char* end = nullptr;
        const float pasted = std::strtof(text.c_str(), &end);
        // No characters were consumed, so the text does not begin with a number. Text after a
        // number is ignored: "12.5 x" pastes 12.5.
        if (end == text.c_str()) return false;
        setFocusValue(pasted);
        return true;
    }
    if ((charCode == kReturn || charCode == kEnter) && !buffer.empty())
    {
        const float typed =
            isFloat ? std::strtof(buffer.c_str(), nullptr) : static_cast<float>(std::atoi(buffer.c_str()));
        // A typed 25 in a range of 0 to 10 becomes 10. For an integer port "3.7" has already
        // become 3, because atoi stops at the point.
        setFocusValue(std::max(std::min(typed, p->maxValue), p->minValue));
        buffer.clear();
        return true;
    }
    // Backspace does not remove a typed digit; it restores the default value, and the pending
    // number is discarded at the next key.
    if (charCode == kBackspace)
    {
        setFocusValue(p->defaultValue);
        return true;
    }
    // For a float port the fine modifier wins over the coarse one; an integer port ignores fine
    // and steps by 1, or by 10 with coarse.
    const float step = isFloat && (modifiers & kModifierFine) ? 0.01f
                       : (modifiers & kModifierCoarse)        ? 10.f
                                                              : 1.f;
    if (charCode == '+')
    {
        // Plus turns a typed "-5" into "5". With an unsigned number or nothing typed it steps the
        // current value instead, up to the maximum.
        if (buffer.size() > 1 && buffer[0] == '-')
        {
            buffer.erase(0, 1);
            return showTyped();
        }
        setFocusValue(std::min(value + step, p->maxValue));
        return true;
    }
    if (charCode == '-')
    {
        // With nothing typed, minus steps the value down, so a negative number is entered digits
        // first: "5" then "-" gives "-5", and another "-" gives "5" again.
        if (buffer.empty())
        {
            setFocusValue(std::max(value - step, p->minValue));
            return true;
        }
        if (buffer[0] == '-')
            buffer.erase(0, 1);
        else
            buffer.insert(buffer.begin(), '-');
        return showTyped();
    }
    if (charCode == ',') charCode = '.';
    if (charCode == '.' || (charCode >= '0' && charCode <= '9'))
    {
        // A character beyond the limit is dropped, but the key still counts as handled and keeps
        // the typed number alive.
        if (buffer.size() < kMaxTypedCharacters) buffer.push_back(static_cast<char>(charCode));
        return showTyped();
    }
    return false;
}
