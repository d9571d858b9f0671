// HB_ViewControl: the user's mouse and wheel input. In edit mode the mouse moves and resizes
// controls; in play mode every edit is wrapped in host gestures and one undo step per parameter,
// closed together on every path.
#include "Core/Control/HB_ViewControl.h"

#include "Controls/Modulation/HB_View_Modulation.h"
#include "Controls/Modulation/ModMatrix_Complete_Undo.h"
#include "ViewMan/Core/HB_EditState.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>

namespace
{

// Carries a press, drag and release, or a wheel turn, from the view manager to the control's own
// handlers, with beginEditGestures before the first change and endEditGestures after the last. The
// ids collected in mGestureIds connect the two, and mMouseEditActive and mWheelEditActive tell
// which kind of edit is open. In edit mode none of this is used: the press stores the start bounds
// and sets drag bits in mEditFlags, which the drag reads and the release clears.
constexpr uint32_t kNoUndo = kParamFlagNoUndo;
constexpr uint32_t kWholeStateUndo = kParamFlagNoKeyboardUndo;
constexpr uint32_t kMatrixCandidate = kParamFlagModSource | 0x10000u; // the matrix layout decides

uint32_t kindOf(const HB_parameter* p)
{
    return p->type & 0xFF;
}

bool isUndoableKind(uint32_t kind)
{
    return kind == k_int || kind == k_float || kind == k_continuous || kind == k_complex || kind == k_target;
}

// An edit of a matrix slot may move modulations between slots: its undo step holds the whole matrix.
bool isMatrixParameter(const HB_parameter* p, HB_View_Interface* viewInterface)
{
    return (p->flags & kMatrixCandidate) && viewInterface &&
           viewInterface->getModMatrixLayout()->locateParameter(p->paramNumber).has_value();
}

// Resize handle -> the edges its drag moves.
constexpr uint32_t kHandleDragBits[8] = {6, 4, 12, 8, 24, 16, 18, 2};

} // namespace

// --- gestures and undo of one mouse or wheel edit ---

void HB_ViewControl::beginEditGestures(bool recordUndo, const char* undoTitle)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = bridge();
    mGestureIds.clear();
    bool recording = recordUndo && viewMan;
    for (int i = 0; i < getNumPorts(); ++i)
    {
        const HB_parameter* p = mPorts[static_cast<size_t>(i)].parameter;
        // Two ports may share one parameter; it gets one gesture and one undo step.
        if (!p || std::find(mGestureIds.begin(), mGestureIds.end(), p->paramNumber) != mGestureIds.end())
            continue;
        // Stored for every parameter, automatable or not; endEditGestures looks at the flag again
        // before it closes anything.
        mGestureIds.push_back(p->paramNumber);
        if ((p->flags & kParamFlagAutomatable) && viewInterface)
            viewInterface->setParameterGesture(p->paramNumber, true);
        // Checked after the gesture has been opened, so a parameter without undo still gets its
        // gesture. For the same reason the loop goes on once recording is switched off.
        if (!recording || (p->flags & kNoUndo)) continue;
        if (p->flags & kWholeStateUndo)
        {
            viewMan->addUndo(new HB_ViewControl_StateUndo(viewMan, "preset", this));
            recording = false; // one whole-state step covers every port
        }
        else if (isMatrixParameter(p, viewInterface))
        {
            viewMan->addUndo(new ModMatrix_Complete_Undo(viewMan));
            recording = false; // the matrix snapshot covers every port
        }
        else if (isUndoableKind(kindOf(p)))
            viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, undoTitle, i, this));
    }
}

void HB_ViewControl::endEditGestures()
{
    HB_View_Interface* viewInterface = bridge();
    // Works from the stored ids and not from the ports, so the gestures that were opened are
    // closed even if a port has been connected to another parameter during the edit. The list is
    // emptied afterwards, which makes a second call do nothing.
    for (int32_t id : mGestureIds)
    {
        const HB_parameter* p = viewInterface ? viewInterface->getParamInfo(id, false) : nullptr;
        if (p && (p->flags & kParamFlagAutomatable)) viewInterface->setParameterGesture(id, false);
    }
    mGestureIds.clear();
}

bool HB_ViewControl::handleMouseDown(const vecT<float>* p, uint32_t modifiers)
{
    stopTyping();
    mMouseDownPoint = *p;
    mMouseDownModifiers = modifiers;
    HB_ViewMan* viewMan = getViewMan();
    if (mEditFlags & kEditMode)
    {
        // Removes drag bits left from an earlier press, so the new drag starts with exactly one
        // action.
        mEditFlags &= ~kEditDragMask;
        if (modifiers & kModifierContext) return false; // the editor's menu, not a move
        if (mEditFlags & kEditClickThrough)
        {
            HB_STD::debugPrint("Achtung! HB_EditMode_ClickThru should not be sued by any Control.");
            mouseDown(p, modifiers);
        }
        showBoundsInfo();
        // A fixed control still shows its bounds above, but no drag begins.
        if (mEditFlags & kEditFixed) return false;
        mDragStartBounds = mBounds;
        HB_ViewControl* first = viewMan && viewMan->getSelectionHead() ? viewMan->getSelectionHead() : this;
        const int handle = !(mEditFlags & kEditNoHandles) && viewMan && viewMan->getEditState().isLiveScale()
                               ? mBounds.resizeHandleAt(*p)
                               : -1;
        // Recorded before the first drag event changes anything, so the step holds the bounds to
        // return to. The last argument tells a resize from a move.
        if (viewMan) viewMan->addUndo(new HB_ViewControl_BoundsUndo(first, first->getBounds(), handle >= 0));
        // Bit 1 moves the control; 2, 4, 8 and 16 drag the left, top, right and bottom edge.
        // Handle 0 gives 6, which is left and top together.
        mEditFlags |= handle >= 0 ? kHandleDragBits[handle] : 1u;
        return true;
    }
    mMouseEditActive = true;
    beginEditGestures(true, "Change Parameter");
    // A disabled control skips mouseDown but the press still counts as taken, so its gestures stay
    // open until handleMouseUp closes them.
    if (mEnabled && !mouseDown(p, modifiers))
    {
        // The control refused the press, so the edit is closed here and not left for a release.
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
    // Measured from the press and not from the last event, so rounding or the minimum size cannot
    // add up during a long drag.
    const float dx = p->x - mMouseDownPoint.x, dy = p->y - mMouseDownPoint.y;
    const HB_Rect& start = mDragStartBounds;
    const HB_Rect& now = target->getBounds();
    // Moves by what is still missing: with a start of 100, dx 30 and the control now at 120, it
    // moves by 10 to 130.
    if (mEditFlags & 1u) target->moveBy(false, spread, start.x + dx - now.x, start.y + dy - now.y);
    // setBounds takes outward margins, so dragging the left edge inwards gives a negative one:
    // from 100 with dx 10 the margin is -10, and x becomes 110 with the width 10 smaller.
    if (mEditFlags & 2u) target->setBounds(spread, target->getBounds().x - (start.x + dx), 0.f, 0.f, 0.f);
    if (mEditFlags & 4u) target->setBounds(spread, 0.f, target->getBounds().y - (start.y + dy), 0.f, 0.f);
    // The margin is the wanted right edge minus the present one. A corner handle has two bits set
    // and runs two of these calls, each reading the bounds afresh.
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
    // mouseUp comes first because it may still change values, which must happen inside the
    // gestures and before the undo step is committed.
    if (mEnabled) mouseUp(p, modifiers);
    endEditGestures();
    mMouseEditActive = false;
    if (getViewMan()) getViewMan()->commitPendingUndo();
}

void HB_ViewControl::abandonMouseEdit()
{
    if (!mMouseEditActive) return;
    // Called while the gestures are still open, so the control can settle its own state within
    // them. mouseUp is not called on this path.
    mouseEditAbandoned();
    endEditGestures();
    mMouseEditActive = false;
}

void HB_ViewControl::handleDoubleClick(const vecT<float>* p, uint32_t modifiers)
{
    if (!mEnabled) return;
    // True only while doubleClick runs, so code called from there can tell it from a plain press.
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
    // During a mouse edit the gestures are already open, and beginEditGestures would empty the id
    // list that edit still needs to close them.
    if (!mMouseEditActive && mWheelEnabled) beginEditGestures(true, "Wheel Parameter");
}

void HB_ViewControl::endWheelEdit()
{
    // An end without a begin does nothing, and the flag is cleared even if the wheel is switched
    // off.
    if (mWheelEditActive && mWheelEnabled)
    {
        endEditGestures();
        if (getViewMan()) getViewMan()->commitPendingUndo();
    }
    mWheelEditActive = false;
}
