// HB_ViewMan: key presses of the editor window. Undo and redo shortcuts first; then, in products
// that allow skin editing, the GUI editor's shortcut table; otherwise the control under the mouse,
// arrow-key navigation between controls, and the window's key receiver.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Preferences/HB_Preferences.h"
#include "ViewMan/Input/HB_FocusSearch.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr uint32_t kShift = 1, kCommand = 8;
constexpr uint32_t kBackspaceKey = 8, kTab = 9, kEscape = 27, kLeft = 28, kRight = 29, kUp = 30, kDown = 31;
constexpr int32_t kPaneLayer = 100;
constexpr int32_t kKeyPhase = 8;

// Relies on the four arrow codes being consecutive, 28 to 31.
bool isArrow(uint32_t code)
{
    return code >= kLeft && code <= kDown;
}

// Escape closes every chooser left open (a module selector stays open behind later menus otherwise).
bool closeOpenChoosers(HB_ViewControl* root)
{
    bool closed = false;
    forEachViewControl(root, [&closed](HB_ViewControl* control) {
        if (control->closeOnEscape()) closed = true;
    });
    return closed;
}

} // namespace

// Runs one key through a chain of checks in which the first that applies decides, and returns
// whether the key was taken. Blocked input, modifier reports and nested calls are settled before
// the event state is touched.
bool HB_ViewMan::handleKeyEvent(uint32_t code, uint32_t modifiers)
{
    if (mInputBlocked)
    {
        HB_STD::debugPrint("handleKeyEventDuringModal...");
        return handleTextInputKey(code, modifiers);
    }
    // Code 0 reports modifiers alone. The latches are toggled only when the word differs from the
    // last such report, as a repeated word would flip them again. This stands before the inEvent
    // test, so reports get through during another event.
    if (code == 0)
    {
        if (modifiers != mInput.modifierState)
        {
            mModifierLatches.toggleModifierLatches(modifiers);
            mInput.modifierState = modifiers;
        }
        return true;
    }
    if (mInput.inEvent)
    {
        HB_STD::debugPrint("not taking Key Event");
        return false;
    }
    HB_STD::debugPrint("HB_ViewMan::handleKeyEvent - '%d' - %d", static_cast<int>(static_cast<int8_t>(code)), modifiers);
    // Clears the event state on every return path below. It is created only after the inEvent
    // test, so a refused nested key does not clear the state of the event still in progress.
    struct KeyScope
    {
        HB_ViewMan& viewMan;
        ~KeyScope()
        {
            viewMan.mInput.inEvent = false;
            viewMan.mInput.eventPhase = 0;
        }
    } scope{*this};
    mInput.inEvent = true;
    mInput.eventPhase = kKeyPhase;
    mInput.lastModifiers = modifiers;
    // While a text editor is open no key is taken here, undo and redo included.
    if (mInput.textEditorRect.w > 0.f) return false;
    if (mInput.dragging)
    {
        std::printf("no key events while mousing please!\n");
        return false;
    }
    // Command with Z is undo, or redo with Shift; Command with u is undo and with r redo. Other
    // Command keys go on to the handling below with their modifiers.
    if (modifiers & kCommand)
    {
        if (code == 'Z' || code == 'z')
        {
            (modifiers & kShift) ? redo() : undo();
            return true;
        }
        if (code == 'u' || code == 'r')
        {
            code == 'u' ? undo() : redo();
            return true;
        }
    }
    if (!mProduct.editorEnabled)
    {
        const bool handled = handlePlayModeKey(code, modifiers);
        if (mUndo.isKeyEditOpen()) updateUndoButtons(); // a typed value is undoable at once
        return handled;
    }
    bool handled = false;
    // A true result skips the closing steps below: deferred tasks, the undo commit and the
    // repaint.
    if (handleEditorShortcut(code, modifiers, handled)) return handled; // answered at once
    runDeferredTasks();
    // An open run of nudges keeps its undo pending, so that further arrow presses can join the
    // same step.
    if (mUndo.getPending() && !mInput.nudgeUndoOpen) commitPendingUndo();
    if (mInput.paintAfterKey) drawDirtyRegions(nullptr);
    return handled;
}

// Hides a visible pane, or moves a hidden one behind its last sibling in the list and shows it, on
// layer 100 unless keepLayer is set. False means only that no control of that name was found, so
// callers use the result as "handled" for both directions.
bool HB_ViewMan::togglePane(const char* name, bool keepLayer)
{
    HB_ViewControl* pane = mRootControl ? HB_ViewControl::controlOf(HB_GuiObject::findByName(mRootControl, name)) : nullptr;
    if (!pane) return false;
    if (pane->isVisible())
    {
        pane->invalidate();
        pane->setVisible(false, HB_ViewControl::kAllLayers, false);
        return true;
    }
    pane->moveToLast();
    pane->setVisible(true, HB_ViewControl::kAllLayers, false);
    if (!keepLayer) pane->setLayer(kPaneLayer);
    pane->invalidate();
    return true;
}

// Needs a selection; the arrow case checks for one. Only the first nudge of a run adds an undo
// entry: three presses to the right make one entry and three moves of 1.
void HB_ViewMan::nudgeSelection(float dx, float dy)
{
    if (!mInput.nudgeUndoOpen)
        mSelectionHead->addEditUndo("move", HB_ViewControl::kEditUndoMove, false, false);
    mSelectionHead->moveBy(false, true, dx, dy);
    mInput.nudgeUndoOpen = true;
}

// True when the key is answered at once (handled tells how), false to finish the key as usual.
bool HB_ViewMan::handleEditorShortcut(uint32_t code, uint32_t modifiers, bool& handled)
{
    auto paneWithMessage = [this](const char* name, bool raise)
    {
        HB_ViewControl* pane = mRootControl ? HB_ViewControl::controlOf(HB_GuiObject::findByName(mRootControl, name)) : nullptr;
        if (!pane) return false;
        // Lifts a lower pane to layer 100 and leaves a higher one alone: layer 40 becomes 100, 150
        // stays. The toggle is then told to keep the layer, which would otherwise pull 150 down to
        // 100.
        if (raise && pane->getLayer() <= kPaneLayer - 1) pane->setLayer(kPaneLayer);
        togglePane(name, true);
        // Tested after the toggle, so the message goes out when the pane opens and not when it
        // closes.
        if (pane->isVisible() && mRootView)
            mRootView->receiveMessage(this, HB_RootView::kMessageInspectorOpened, 0, &mUIOpenCounter);
        return true;
    };
    switch (code)
    {
    case kBackspaceKey:
        if (!mSelectionHead) return false;
        // Closes the run of moves first, so the deletion does not join its pending undo.
        if (mInput.nudgeUndoOpen) commitPendingUndo();
        mSelectionHead->deleteControl();
        rebuildSelection(nullptr, true);
        handled = true;
        return false;
    case kTab:
    {
        HB_ViewControl* head = mSelectionHead;
        if (!head || head->getLinkedControl()) return false;
        HB_ViewControl* next = head;
        do
        {
            // Steps to the next sibling and wraps to the parent's first child, passing over hidden
            // controls. With siblings A, B (hidden) and C, Tab goes from A to C and from C to A.
            // The loop ends back at the head if no other is visible, and the key still counts as
            // handled.
            HB_Tree* node = next->getNextSibling();
            if (!node && next->getParent()) node = next->getParent()->getFirstChild();
            next = HB_ViewControl::controlOf(node);
        } while (next && next != head && !next->isVisible());
        if (next && next != head)
        {
            selectControl(head, false);
            selectControl(next, true);
        }
        handled = true;
        return false;
    }
    case kEscape:
        setEditMode(!mEditMode);
        handled = true;
        return false;
    case kLeft:
    case kRight:
    case kUp:
    case kDown:
        if (!mSelectionHead) return false;
        nudgeSelection(code == kLeft ? -1.f : code == kRight ? 1.f : 0.f, code == kUp ? -1.f : code == kDown ? 1.f : 0.f);
        handled = true;
        return false;
    case 'C':
        HB_STD::debugPrint("opening Colours Panel!");
        handled = togglePane("*i*Colours", false);
        if (!handled) std::printf("no ColoursPane detected!\n");
        return false;
    case 'c':
        HB_STD::debugPrint("opening ColourLab!");
        handled = togglePane("*i*GradientLab", false);
        if (!handled) std::printf("no colourlab detected!\n");
        return false;
    case 'd': handled = togglePane("editInfoPane", true); return false;
    // The one shortcut that returns true, so it is answered without the closing steps of
    // handleKeyEvent.
    case 'f':
        mFirstClickEnabled = !mFirstClickEnabled;
        handled = true;
        return true;
    case 'g':
        if (mRootView) mRootView->receiveMessage(this, HB_RootView::kMessageToggleGrid, 0, nullptr);
        handled = mRootView != nullptr;
        return false;
    case 'h':
        mInput.broadcastEdits = !mInput.broadcastEdits;
        handled = true;
        return false;
    case 'i': handled = paneWithMessage("*i*Inspector", true); return false;
    case 'k':
        HB_STD::debugPrint("opening Cursors View!");
        handled = togglePane("editCursorViewPane", false);
        if (!handled) HB_STD::debugPrint("no editCursorViewPane detected!\n");
        return false;
    case 'p':
        HB_STD::debugPrint("opening Pictures!");
        handled = togglePane("*i*GraphicsLab", false);
        if (!handled) std::printf("no GraphicsLab detected!\n");
        return false;
    case 's': handled = togglePane("editShapeLabPane", false); return false;
    case 't':
        HB_STD::debugPrint("opening Tree View!");
        handled = togglePane("*i*TreeViewPane", false);
        if (!handled) HB_STD::debugPrint("no TreeViewPane detected!\n");
        return false;
    case 'x':
        handled = paneWithMessage("*i*XFormTools", false);
        if (!handled) HB_STD::debugPrint("no XForms tool available");
        return false;
    default:
        // A key without a shortcut goes to the focused control, whose answer becomes the result.
        HB_ViewControl* focused = mInput.mouseControl;
        handled = focused && focused->handleKeyEvent(static_cast<int>(code), modifiers);
        return false;
    }
}

// Tries the choosers, then the focused control, then arrow navigation, and last the window's key
// receiver. Without a focused control the receiver is asked at once.
bool HB_ViewMan::handlePlayModeKey(uint32_t code, uint32_t modifiers)
{
    // Escape is used up only if a chooser really closed; otherwise it goes on like any other key.
    if (code == kEscape && modifiers == 0 && closeOpenChoosers(mRootControl)) return true;
    if (!mInput.mouseControl) return forwardKeyToReceiver(code, modifiers);
    // Arrows are offered to the focused control in any case, Backspace also when it has a data
    // port, and the remaining keys only with the KeyControl preference on. A control that declines
    // lets the key go on.
    const bool offered = isArrow(code) || isKeyControlEnabled() ||
                         (code == kBackspaceKey && mInput.mouseControl->findDataPort() >= 0);
    if (offered && mInput.mouseControl->handleKeyDown(static_cast<int>(code), modifiers)) return true;
    // The anchor may be null while the mode still records a run, and moveKeyFocus reads its
    // bounds.
    if (!mInput.keyAnchor) mInput.keyAnchor = mInput.mouseControl;
    if (isArrow(code)) return moveKeyFocus(code, modifiers);
    if (code == 'p') return false; // the preset selector takes the focus once preset browsers exist
    // Any key that gets this far ends the run, so the next arrow takes its anchor from the focused
    // control.
    mInput.keyNavigationMode = 0;
    return forwardKeyToReceiver(code, modifiers);
}

// Needs a focused control and an anchor. Returns true on every path, so an arrow is used up even
// when the focus stays where it is.
bool HB_ViewMan::moveKeyFocus(uint32_t code, uint32_t modifiers)
{
    const int32_t mode = code == kLeft ? 1 : code == kUp ? 2 : code == kRight ? 3 : 4;
    // Odd modes are horizontal and even ones vertical, so equal remainders mean the same axis.
    // Left (1) after right (3) keeps the anchor; up (2) after right sets a new one.
    const bool sameAxis = mInput.keyNavigationMode != 0 && (mInput.keyNavigationMode % 2) == (mode % 2);
    if (!sameAxis) mInput.keyAnchor = mInput.mouseControl;
    mInput.keyNavigationMode = mode;
    HB_FocusSearch search;
    search.focused = mInput.mouseControl;
    search.anchor = mInput.keyAnchor;
    const HB_Rect& m = mInput.mouseControl->getBounds();
    const HB_Rect& a = mInput.keyAnchor->getBounds();
    // The position along the move comes from the focused control, the extent across it from the
    // anchor. With focus {200, 50, 40, 20} and anchor {100, 48, 60, 30}, rowRect is {200, 48, 40,
    // 30}, so small offsets between controls do not add up to a drift out of the row.
    search.rowRect = {m.x, a.y, m.w, a.h};
    search.columnRect = {a.x, m.y, a.w, m.h};
    search.findKeyNavigationTargets(mRootControl);
    // Indexed by mode 1 to 4; entry 0 only fills the place of "none".
    constexpr HB_FocusSearch::FocusDirection kByMode[] = {
        HB_FocusSearch::kFocusLeft, HB_FocusSearch::kFocusLeft, HB_FocusSearch::kFocusUp,
        HB_FocusSearch::kFocusRight, HB_FocusSearch::kFocusDown};
    HB_ViewControl* best = search.best[size_t(kByMode[mode])];
    if (!best)
    {
        // The receiver's answer is not used.
        forwardKeyToReceiver(code, modifiers);
        return true;
    }
    const HB_Rect& b = best->getBounds();
    const vecT<float> centre{b.x + b.w / 2.f, b.y + b.h / 2.f};
    // The focus goes to whatever control the hit test finds at the centre, which need not be the
    // best candidate itself.
    HB_ViewControl* hit = mRootControl->getControlInPoint(&centre, false, nullptr);
    if (!hit) return true;
    const HB_ControlPort* port = hit->getNumPorts() > 0 ? hit->getPort(0) : nullptr;
    // Sets the first port's parameter to the value just read, so the interface gets a set call
    // without a new value.
    if (port && port->parameter && mViewInterface)
        if (const void* value = mViewInterface->getParameterValue(port->parameter->paramNumber))
            mViewInterface->view_setParameter(port->parameter->paramNumber, value);
    setMouseControl(hit, false);
    hit->invalidate();
    return true;
}

bool HB_ViewMan::handleTextInputKey(uint32_t, uint32_t)
{
    return false; // the base opens no text input of its own
}

// Without a key receiver the key counts as not handled.
bool HB_ViewMan::forwardKeyToReceiver(uint32_t code, uint32_t modifiers)
{
    return mInput.keyReceiver && mInput.keyReceiver->handleKeyEvent(static_cast<int>(code), modifiers);
}

// Only the exact text "YES" turns it on; a missing value or any other text means off.
bool HB_ViewMan::isKeyControlEnabled()
{
    const char* value = getPreference("AllViews", "KeyControl", 0);
    return value && std::strcmp(value, "YES") == 0;
}

// Writes the same group and name that isKeyControlEnabled reads, in the spelling it compares with.
void HB_ViewMan::setKeyControlEnabled(bool on)
{
    setPreferenceAndNotify("AllViews", "KeyControl", on ? "YES" : "NO", 0, kPreferenceDescribed, true);
}
