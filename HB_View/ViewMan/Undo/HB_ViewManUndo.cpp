// HB_ViewMan: undo and redo over its history (HB_UndoHistory), and the skin's undo and redo
// buttons that show what is available.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Core/HB_EditState.h"

void HB_ViewMan::addUndo(HB_UndoObject* object)
{
    mUndo.add(object);
}

void HB_ViewMan::commitPendingUndo()
{
    mInput.nudgeUndoOpen = false; // the next arrow nudge opens a step of its own
    mInput.holdUndoCommit = false; // and the next wheel gesture records its own
    if (mUndo.commitPending()) updateUndoButtons();
}

void HB_ViewMan::undo()
{
    HB_STD::debugPrint("undo!\n");
    if (mUndo.isKeyEditOpen()) commitPendingUndo();
    if (HB_UndoObject* entry = mUndo.lastApplied())
    {
        const bool broadcast = mEditState.isConstructionHistory();
        if (entry->firstChild()) mEditState.setConstructionHistory(false);
        HB_UndoObject::undoAll(entry, true);
        mEditState.setConstructionHistory(broadcast);
    }
    if (mDirtyRegions.isInUse()) drawDirtyRegions(nullptr);
    updateUndoButtons();
}

void HB_ViewMan::redo()
{
    HB_STD::debugPrint("redo!\n");
    if (mUndo.isKeyEditOpen()) commitPendingUndo();
    if (HB_UndoObject* entry = mUndo.firstUnapplied())
    {
        const bool broadcast = mEditState.isConstructionHistory();
        if (entry->firstChild()) mEditState.setConstructionHistory(false);
        HB_UndoObject::redoAll(entry, true);
        mEditState.setConstructionHistory(broadcast);
    }
    if (mDirtyRegions.isInUse()) drawDirtyRegions(nullptr);
    updateUndoButtons();
}

void HB_ViewMan::flushUndoHistory()
{
    HB_STD::debugPrint("flushing Undo History");
    mUndo.flush();
    updateUndoButtons();
}

void HB_ViewMan::updateUndoButtons()
{
    if (!mRootControl || mClosing) return;
    // a key edit's step stays pending to take the keys that follow, yet Ctrl+Z commits and undoes
    // it, and its commit drops the redo tail
    const bool keyEditPending = mUndo.isKeyEditOpen() && mUndo.getPending();
    const struct
    {
        const char* button;
        const char* highlight;
        bool available;
    } buttons[] = {
        {"UndoButton", "UndoHighlight", keyEditPending || mUndo.lastApplied() != nullptr},
        {"RedoButton", "RedoHighlight", !keyEditPending && mUndo.firstUnapplied() != nullptr},
    };
    for (const auto& b : buttons)
    {
        auto* control = dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(mRootControl, b.button));
        if (!control) continue;
        if (!b.available)
            control->setGraphic(nullptr, 0);
        else if (HB_Graphic* highlight = getGraphic(b.highlight))
            control->setGraphic(highlight, 0);
        control->invalidate();
    }
}
