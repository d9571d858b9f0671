// HB_ViewMan: mouse and wheel events of the editor window. Points come in view pixels and are
// turned into GUI units; the view manager picks the control (hit test, the mouse control, the
// open wheel edit, hover), refuses re-entrant and interrupted sequences, and runs the GUI
// editor's selection clicks in edit mode.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_ArchiveReceiver.h"

#include <cmath>
#include <cstring>

namespace
{

// Process-wide: a drag delivered while any editor handles one is dropped.
bool gDragRunning = false;

// Bits of the modifiers argument, which can combine. Extend is tested before clone, so 5 (1 + 4)
// only extends the selection, while 12 (4 + 8) clones with the command variant switched on.
constexpr uint32_t kExtendSelection = 1, kContextClick = 2, kCloneClick = 4, kCommandClick = 8;

// Stored in mInput.eventPhase. EventScope puts kPhaseNone back when its handler ends; the move,
// drag and up handlers write their phase directly.
enum EventPhase : int32_t
{
    kPhaseNone = 0,
    kPhaseMouseDown = 1,
    kPhaseMouseUp = 2,
    kPhaseHoverWithin = 3,
    kPhaseMouseDrag = 6,
    kPhaseWheel = 7,
};

// Halves go outward: 2.5 becomes 3 and -2.5 becomes -3. The constant lies just under one half
// because adding exactly 0.5f to 0.49999997f would round up to 1 in float arithmetic, and a value
// below one half must give 0.
float roundAwayFromZero(float v)
{
    return std::trunc(v + std::copysign(0.49999997f, v));
}

// The control must not be null; callers test it first.
bool isEditing(const HB_ViewControl* control)
{
    return (control->getEditFlags() & HB_ViewControl::kEditMode) != 0;
}

// Counts parents, so a node without a parent has depth 0 and its children 1. Selection painting
// compares these numbers.
int depthOf(const HB_Tree* node)
{
    int depth = 0;
    for (const HB_Tree* p = node->getParent(); p; p = p->getParent()) ++depth;
    return depth;
}

// Accepts a null control. The result is also null when there are no ports, port 0 is empty or the
// port carries no parameter, so callers need one test.
const HB_parameter* firstPortParameter(HB_ViewControl* control)
{
    const HB_ControlPort* port = control && control->getNumPorts() > 0 ? control->getPort(0) : nullptr;
    return port ? port->parameter : nullptr;
}

// Clears the in-event flag and the phase on every way out of a handler.
struct EventScope
{
    // References into mInput: the destructor writes to the view manager's own fields.
    bool& inEvent;
    int32_t& phase;
    EventScope(bool& flag, int32_t& marker, int32_t value) : inEvent(flag), phase(marker)
    {
        inEvent = true;
        phase = value;
    }
    // Resets to fixed values instead of restoring the earlier ones. That works because handlers
    // test inEvent before they create a scope, so scopes do not nest.
    ~EventScope()
    {
        inEvent = false;
        phase = kPhaseNone;
    }
};

} // namespace

// The origin is in view pixels and has to come off before the scale is divided out. With origin 10
// and scale 2, pixel 35 gives 25, then 12.5, and is rounded to 13.
vecT<float> HB_ViewMan::toGUICoordinates(vecT<float> point) const
{
    point.x -= mInput.viewOrigin.x;
    point.y -= mInput.viewOrigin.y;
    if (mGUIScale != 1.f)
    {
        point.x /= mGUIScale;
        point.y /= mGUIScale;
    }
    return {roundAwayFromZero(point.x), roundAwayFromZero(point.y)};
}

// A rectangle without width counts as no open editor, so its leftover position cannot swallow
// events.
bool HB_ViewMan::isInTextEditor(vecT<float> p) const
{
    return mInput.textEditorRect.w > 0.f && mInput.textEditorRect.contains(p);
}

// The hit test gets the address of this by-value copy, so the caller's point stays as it was. The
// result is null without a root control.
HB_ViewControl* HB_ViewMan::controlAt(vecT<float> p) const
{
    return mRootControl ? mRootControl->getControlInPoint(&p, false, nullptr) : nullptr;
}

// True means the event must be dropped. A selected skin of 0 or more is a pending request; only a
// negative value lets input through. Mouse moves ask this as well as presses.
bool HB_ViewMan::refusesDuringSetup()
{
    if (mAbsolutelyNoDrawing)
    {
        HB_STD::debugPrint("omg... handleMouseDown during absolutelyNoDrawing");
        return true;
    }
    if (mTickRequests.getSelectedSkin() < 0) return false;
    HB_STD::debugPrint("omg... handleMouseDown during timed setup");
    return true;
}

// Closes the open wheel edit and lifts its hold on undo commits. It commits nothing itself: the
// pending step goes with the next commit, for example in setMouseControl. The timeout returns to
// the user's preference for the next edit.
void HB_ViewMan::endWheelEditNow()
{
    if (!mInput.wheelEditControl) return;
    mInput.wheelEditControl->endWheelEdit();
    mInput.wheelEditControl = nullptr;
    mInput.holdUndoCommit = false;
    mInput.currentWheelTimeout = mEditorPreferences.getMouseWheelTimeout();
}

// Abandons a running drag instead of sending the control a mouse-up. The mouse control stays set;
// only the dragging state ends.
void HB_ViewMan::endOpenEdits()
{
    endWheelEditNow();
    if (mInput.dragging && mInput.mouseControl) mInput.mouseControl->abandonMouseEdit();
    mInput.dragging = false;
}

// Returns true when a drag should follow, either because the control took the press or because
// selection painting began. The press is counted even if it is then refused.
bool HB_ViewMan::handleMouseDown(vecT<float> point, uint32_t modifiers)
{
    ++mInput.mouseDownCount;
    if (mInputBlocked) return false;
    if (mInput.inEvent)
    {
        HB_STD::debugPrint("not taking handleMouseDown Event");
        return false;
    }
    EventScope scope(mInput.inEvent, mInput.eventPhase, kPhaseMouseDown);
    mInput.lastModifiers = modifiers;
    vecT<float> p = toGUICoordinates(point);
    mInput.mousePosition = p;
    // Comes before the refusals below, so a press inside the text editor also closes an open wheel
    // edit.
    endWheelEditNow();
    if (isInTextEditor(p) || refusesDuringSetup()) return false;
    // A drag still marked as running means its mouse-up did not arrive. It has to be finished on
    // the old control before setMouseControl replaces that pointer.
    if (mInput.dragging && mInput.mouseControl)
    {
        // the whole mouse up, so the interrupted edit closes its gestures and undo step too
        HB_STD::debugPrint("dragging was interrupted. sending mouse up");
        mInput.mouseControl->handleMouseUp(&p, modifiers);
    }
    mInput.dragging = false;
    mInput.selectionDrag = false;
    if (mRootControl)
    {
        mInput.keyNavigationMode = 0;
        // A press on empty space sets the mouse control to null, which ends the handler just
        // below.
        setMouseControl(controlAt(p), true);
    }
    if (!mInput.mouseControl) return false;
    if (!isEditing(mInput.mouseControl))
    {
        // Outside edit mode the host gets the first chance at an automatable parameter. If it
        // takes the click, the control does not see the press and no drag starts.
        const HB_parameter* parameter = firstPortParameter(mInput.mouseControl);
        if (parameter && (parameter->flags & kParamFlagAutomatable) && mViewInterface &&
            mViewInterface->handleHostParameterClick(parameter->paramNumber, modifiers))
            return false;
    }
    else if (!(modifiers & kContextClick) && !editModeClick(modifiers))
        return true; // the following drag paints the selection
    // Reached by presses on normal controls, by context clicks in edit mode, which skip the
    // selection step, and by edit-mode clicks that editModeClick lets through.
    dispatchMouseDown(p, modifiers);
    return mInput.dragging;
}

// Returns true when the press should go on to the control, false when the coming drag paints the
// selection instead. It may replace mInput.mouseControl with a selected ancestor or a fresh clone.
bool HB_ViewMan::editModeClick(uint32_t modifiers)
{
    HB_ViewControl* control = mInput.mouseControl;
    if (modifiers & kExtendSelection)
    {
        // The root view is not toggled, but a drag can still start on it.
        if (control != mRootView)
        {
            control->setEditFlags(control->getEditFlags() ^ HB_ViewControl::kEditSelected);
            control->invalidate();
            rebuildSelection(nullptr, false);
        }
        // Read after the toggle, so the pressed control decides the direction: pressing an
        // unselected one makes the drag select others, pressing a selected one makes it deselect
        // them.
        mInput.selectionDragAdds = control->isSelected();
        mInput.selectionDrag = true;
        return false;
    }
    // A control inside a selected one hands the press to its ancestors, climbing until the inside
    // flag is gone or there is no parent control, so that dragging a child moves the selected
    // container.
    if (!control->isSelected())
    {
        while ((control->getEditFlags() & HB_ViewControl::kEditInsideSelected) && HB_ViewControl::controlOf(control->getParent()))
            control = HB_ViewControl::controlOf(control->getParent());
        mInput.mouseControl = control;
    }
    else
        rebuildSelection(control, false);
    if ((modifiers & kCloneClick) && mSelectionHead)
    {
        // The clone mode must surround the clone call and be switched off again afterwards,
        // otherwise later clones would run in it too.
        mEditState.setCloneDrag((modifiers & kCommandClick) != 0);
        HB_ViewControl* copy = mSelectionHead->clone(false, nullptr, 0.f, 0.f);
        rebuildSelection(nullptr, false);
        // The press is dispatched to mInput.mouseControl, so from here the drag acts on the copy
        // and the original stays put. If cloning fails, the original keeps the press.
        if (copy) mInput.mouseControl = copy;
        mEditState.setCloneDrag(false);
        return true;
    }
    // With first clicks disabled, an unselected control takes the press at once. Otherwise only a
    // selected one does, and a press elsewhere starts painting.
    if (!mFirstClickEnabled) return true;
    if (control->isSelected())
    {
        HB_STD::debugPrint("firstClickEnabled");
        return true;
    }
    mInput.selectionDrag = true;
    mInput.selectionDragAdds = true;
    return false;
}

// Needs a mouse control that is not null. The control's answer decides whether later drag and
// mouse-up events reach it.
void HB_ViewMan::dispatchMouseDown(vecT<float> p, uint32_t modifiers)
{
    HB_ViewControl* control = mInput.mouseControl;
    if (control->isOutputEnabled() && !isEditing(control)) rebuildSelection(control, true);
    mInput.dragging = control->handleMouseDown(&p, modifiers);
    // Reads mInput.mouseControl again instead of the local pointer, because the control's handler
    // may have changed it; firstPortParameter copes with null.
    if (const HB_parameter* parameter = firstPortParameter(mInput.mouseControl)) mRecentParameters.touch(parameter);
}

// Sends enter, over and exit to the control under the pointer. It does not set inEvent, so
// hovering does not make a press count as re-entrant.
void HB_ViewMan::handleMouseMoved(vecT<float> point)
{
    if (mInputBlocked) return;
    mInput.eventPhase = kPhaseHoverWithin;
    const vecT<float> p = toGUICoordinates(point);
    // Served ahead of the tests below, so moves over the text editor or during setup still let a
    // wheel edit run out.
    serveWheelEditTimeout();
    if (isInTextEditor(p) || refusesDuringSetup()) return;
    // Hover stays frozen while a control is being dragged.
    if (mInput.dragging && mInput.mouseControl)
    {
        HB_STD::debugPrint("dragging was interrupted. sending mouse up");
        return;
    }
    HB_ViewControl* under = controlAt(p);
    const vecT<float> previous = mInput.hoverPoint;
    mInput.hoverPoint = p;
    // The old control hears its exit before the new one hears its enter, and only if it had
    // accepted the hover.
    if (mInput.hovered && mInput.hovered != under)
    {
        if (mInput.hoverAccepted) mInput.hovered->mouseExit(previous, p);
        mInput.hovered = nullptr;
    }
    if (under && under != mInput.hovered)
    {
        mInput.hoverAccepted = under->mouseEnter(previous, p);
        // Recorded even when mouseEnter declined, so the control is not asked again on each move;
        // it gets no mouseOver or mouseExit until the pointer leaves and returns.
        mInput.hovered = under;
    }
    else if (under && mInput.hoverAccepted)
        under->mouseOver(previous, p);
}

// Forgets the hovered control without calling mouseExit on it. The next move enters whatever is
// under the pointer as new, with (-1, -1) as the previous point.
void HB_ViewMan::clearHoverState()
{
    mInput.hovered = nullptr;
    mInput.hoverPoint = {-1.f, -1.f};
    mInput.hoverAccepted = false;
}

// Serves three cases: selection painting, a plain move when no control holds the drag, and the
// drag of the mouse control.
void HB_ViewMan::handleMouseDrag(vecT<float> point)
{
    mInput.eventPhase = kPhaseMouseDrag;
    if (mInput.selectionDrag)
    {
        vecT<float> p = toGUICoordinates(point);
        HB_ViewControl* under = controlAt(p);
        HB_ViewControl* current = mInput.mouseControl;
        // Painting reaches only controls at the same tree depth as the pressed one. Starting on a
        // control at depth 3, it passes over the panel at depth 2 behind it.
        if (!under || under == current || !current || depthOf(under) != depthOf(current)) return;
        const uint32_t flags = under->getEditFlags();
        // The flag is flipped only when it differs from the painting direction, so crossing a
        // control twice does not undo the first pass.
        if (mInput.selectionDragAdds != under->isSelected())
            under->setEditFlags(flags ^ HB_ViewControl::kEditSelected);
        under->invalidate();
        rebuildSelection(nullptr, false);
        return;
    }
    if (!mInput.dragging)
    {
        handleMouseMoved(point);
        return;
    }
    if (mInputBlocked) return;
    // Stops a drag event that arrives while a control is still working on the previous one. The
    // flag is cleared at the end, so no return may be added between.
    if (gDragRunning)
    {
        HB_STD::debugPrint("MOUSE DRAGS TWICE");
        return;
    }
    gDragRunning = true;
    vecT<float> p = toGUICoordinates(point);
    mInput.mousePosition = p;
    if (mInput.mouseControl)
    {
        // Drag events carry no modifiers, so the last stored ones are used. The control's answer
        // becomes pointer mode 1 or 0, which the user's preference can still turn to 0.
        const int requested = mInput.mouseControl->handleMouseDrag(&p, mInput.lastModifiers) ? 1 : 0;
        if (!mInput.dragCursorLock)
        {
            const int mode = filterMouseDragMode(requested);
            if (mode != mInput.mouseDragMode)
            {
                applyMouseDragMode(mode, mInput.mouseControl);
                mInput.mouseDragMode = mode;
            }
        }
    }
    gDragRunning = false;
}

// Ends the press in a fixed order: the control finishes, the pointer returns, deferred tasks run,
// and then the pending undo step is committed, so whatever the first steps left pending goes into
// it.
void HB_ViewMan::handleMouseUp(vecT<float> point)
{
    mInput.eventPhase = kPhaseMouseUp;
    mInput.selectionDrag = false;
    // After selection painting, or a press no control accepted, there is nothing to finish.
    if (!mInput.dragging || mInputBlocked)
    {
        mInput.inEvent = false;
        return;
    }
    vecT<float> p = toGUICoordinates(point);
    mInput.mousePosition = p;
    if (mInput.mouseControl) mInput.mouseControl->handleMouseUp(&p, mInput.lastModifiers);
    if (mInput.mouseDragMode != 0)
    {
        applyMouseDragMode(0, mInput.mouseControl);
        mInput.mouseDragMode = 0;
    }
    runDeferredTasks();
    if (mUndo.getPending()) commitPendingUndo();
    mInput.dragging = false;
    mInput.inEvent = false;
}

// An unset preference counts as "YES" and lets the mode through; any other text turns it into 0.
// An unchanged mode skips the lookup.
int HB_ViewMan::filterMouseDragMode(int requested)
{
    if (requested == mInput.mouseDragMode) return requested;
    const char* hide = getPreference("All", "Hide Mouse On Drag", 0);
    return !hide || std::strcmp(hide, "YES") == 0 ? requested : 0;
}

// Lets a control change the mode itself, under the same lock and preference as handleMouseDrag.
// The stored mode must match the applied one, since mouse-up uses it to decide whether to restore
// the pointer.
void HB_ViewMan::setMouseDragMode(int mode, HB_ViewControl* control)
{
    if (mInput.dragCursorLock) return;
    const int filtered = filterMouseDragMode(mode);
    if (filtered == mInput.mouseDragMode) return;
    applyMouseDragMode(filtered, control);
    mInput.mouseDragMode = filtered;
}

// In edit mode a double click renames the control, except for a "Label" or a control without a
// type name, which receive the click themselves. Outside edit mode it goes to the control.
void HB_ViewMan::handleDoubleClick(vecT<float> point, uint32_t modifiers)
{
    if (mInputBlocked) return;
    if (mInput.inEvent)
    {
        HB_STD::debugPrint("not taking handleDoubleClick Event");
        return;
    }
    EventScope scope(mInput.inEvent, mInput.eventPhase, kPhaseMouseDown);
    mInput.lastModifiers = modifiers;
    vecT<float> p = toGUICoordinates(point);
    HB_ViewControl* control = controlAt(p);
    if (control)
    {
        const char* type = control->getTypeName();
        if (isEditing(control) && type && std::strcmp(type, "Label") != 0)
            mEditState.beginRename(control, control->getName()); // the platform's text input edits the name
        else
            control->handleDoubleClick(&p, modifiers);
    }
    runDeferredTasks();
    if (mUndo.getPending()) commitPendingUndo();
}

// Empty space and controls in edit mode accept; otherwise the control decides.
bool HB_ViewMan::acceptsDoubleClick(vecT<float> point, uint32_t modifiers)
{
    if (mInputBlocked) return false;
    vecT<float> p = toGUICoordinates(point);
    HB_ViewControl* control = controlAt(p);
    return !control || isEditing(control) || control->acceptsFirstMouse(&p, modifiers);
}

void HB_ViewMan::handleMouseWheelVertical(vecT<float> point, uint32_t modifiers, float delta)
{
    handleMouseWheel(point, modifiers, 0.f, delta, 0);
}

void HB_ViewMan::handleMouseWheel(vecT<float> point, uint32_t modifiers, float dx, float dy, int phase)
{
    if (mInputBlocked || mInput.inEvent) return;
    EventScope scope(mInput.inEvent, mInput.eventPhase, kPhaseWheel);
    mInput.lastModifiers = modifiers;
    vecT<float> p = toGUICoordinates(point);
    mInput.mousePosition = p;
    if (isInTextEditor(p)) return;
    const int wholeX = static_cast<int>(dx), wholeY = static_cast<int>(dy); // 0.9 is no step yet
    // While the pointer stays inside the bounds of the open wheel edit, its control gets the steps
    // without a new hit test.
    if (mInput.wheelEditControl && mInput.wheelEditControl->getBounds().contains(p))
    {
        mInput.wheelEditControl->handleMouseWheel(wholeX, wholeY, modifiers, &p, phase);
        // Tested again because the handler may have ended the edit. The time is renewed only while
        // a target remains, so the timeout counts from the last step.
        if (mInput.wheelEditControl && mInput.wheelEditControl->getWheelEditTarget())
            mInput.lastWheelEdit = std::chrono::steady_clock::now();
    }
    else
    {
        endWheelEditNow();
        HB_ViewControl* target = controlAt(p);
        // In focus mode 1, controls that decline a scroll-only wheel pass it to their parents. If
        // all decline, target ends as null and the wheel does nothing.
        if (mEditorPreferences.getWheelFocusMode() == 1)
            while (target && target->declinesScrollOnlyWheel(&p)) target = HB_ViewControl::controlOf(target->getParent());
        if (target)
        {
            beforeWheel();
            target->beginWheelEdit();
            target->handleMouseWheel(wholeX, wholeY, modifiers, &p, phase);
            // The control that holds the edit may differ from the one that was hit, so the target
            // is asked after it has handled the wheel.
            if (HB_ViewControl* editing = target->getWheelEditTarget()) setWheelEditControl(editing);
        }
    }
    // While the commit is held, the steps of one wheel edit gather in a single pending undo step.
    if (mUndo.getPending() && !mInput.holdUndoCommit) commitPendingUndo();
}

// The time is set together with the control, so a new edit is not measured against the end of an
// older one.
void HB_ViewMan::setWheelEditControl(HB_ViewControl* control)
{
    mInput.wheelEditControl = control;
    mInput.lastWheelEdit = std::chrono::steady_clock::now();
}

// The pointer is null while the pending undo step is committed, so the commit does not see the old
// control as current. Without a root control it stays null.
void HB_ViewMan::setMouseControl(HB_ViewControl* control, bool byMouseDown)
{
    mInput.mouseDownOwned = byMouseDown;
    HB_ViewControl* old = mInput.mouseControl;
    mInput.mouseControl = nullptr;
    if (mInput.nudgeUndoOpen || mInput.holdUndoCommit) commitPendingUndo();
    if (mRootControl) mInput.mouseControl = control;
    // The control losing the key focus marker is repainted only when a different control takes
    // over.
    if (old && control && old != control && old->hasKeyFocusMarker()) old->invalidate();
    if (!mInput.mouseControl) return;
    if (isKeyControlEnabled() && !isEditing(mInput.mouseControl)) mInput.mouseControl->showFirstPortValue();
    mInput.mouseControl->showBoundsInfo();
}

// Null clears the whole selection and the hover state. Otherwise the flag is set outright, not
// toggled, so repeating a call changes nothing; fixed and unselectable controls and the root view
// are left alone.
void HB_ViewMan::selectControl(HB_ViewControl* control, bool selected)
{
    if (!control)
    {
        rebuildSelection(nullptr, true);
        clearHoverState();
        return;
    }
    if (!control->isOutputEnabled())
    {
        HB_STD::debugPrint("Can't select immutable control");
        return;
    }
    const uint32_t flags = control->getEditFlags();
    if ((flags & (HB_ViewControl::kEditFixed | HB_ViewControl::kEditNotSelectable)) || control == mRootView) return;
    control->setEditFlags(selected ? flags | HB_ViewControl::kEditSelected : flags & ~HB_ViewControl::kEditSelected);
    control->invalidate();
    rebuildSelection(nullptr, false);
}

// The selected flags on the controls are the source and the linked list is derived from them, so
// code that changes a flag must call this afterwards. Without a root control the list ends up
// empty.
void HB_ViewMan::rebuildSelection(HB_ViewControl* primary, bool clear)
{
    mSelectionHead = nullptr;
    HB_ViewControl** tail = &mSelectionHead;
    if (mRootControl) mRootControl->setSelected(tail, primary, false, clear);
}

void HB_ViewMan::dragSourceEnded(vecT<float> point)
{
    // the drag took the press over: its control hears no mouse-up, and a hidden pointer comes back
    if (mInput.mouseDragMode != 0)
    {
        applyMouseDragMode(0, mInput.mouseControl);
        mInput.mouseDragMode = 0;
    }
    // Has to be cleared before handleMouseMoved, which ignores moves during a drag; the hover then
    // picks up at the drop point.
    mInput.dragging = false;
    setMouseControl(nullptr, false);
    handleMouseMoved(point);
    // presets dragged out of a list may have moved or gone: that module's lists read them again
    if (mDrops.getDragSession() && mViewInterface)
    {
        const std::string& source = mDrops.getDragSession()->core().getSourceData();
        if (!source.empty()) mViewInterface->syncModulePresetLists(source);
    }
}

std::unique_ptr<HB_ArchiveReceiver> HB_ViewMan::createArchiveReceiver()
{
    return std::make_unique<HB_ArchiveReceiver>(this);
}
