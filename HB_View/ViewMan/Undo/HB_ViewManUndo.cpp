// HB_ViewMan: the undo history. The pending object collects the edit in progress (later objects
// become its children); committed edits form a sibling chain, oldest first, whose applied entries
// are always a prefix, so undo and redo walk one line.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_UndoObject.h"
#include "Core/HB_ViewControl.h"

#include <cstring>

namespace
{

bool sameType(const HB_UndoObject* a, const HB_UndoObject* b)
{
    return a && b && std::strcmp(a->getTypeName(), b->getTypeName()) == 0;
}

// Deletes entry and every later entry, one at a time, so the chain before it stays.
void deleteChainFrom(HB_UndoObject* entry)
{
    while (entry)
    {
        HB_UndoObject* later = entry->next();
        entry->unlink();
        delete entry;
        entry = later;
    }
}

} // namespace

void HB_ViewMan::addUndo(HB_UndoObject* object)
{
    if (!object) return;
    if (!mPendingUndo)
        mPendingUndo = object;
    else if (object->canMerge() &&
             (sameType(mPendingUndo, object) || sameType(mPendingUndo->firstChild(), object)))
    {
        // one snapshot of a kind per edit: the first keeps the older "before"
        delete object;
        return;
    }
    else
        mPendingUndo->add(object);
    HB_UndoObject::captureInitialStates(object, true);
}

void HB_ViewMan::commitPendingUndo()
{
    mKeyEditOpen = false;
    mNudgeUndoOpen = false; // the next arrow nudge opens a step of its own
    HB_UndoObject* pending = mPendingUndo;
    if (!pending) return;
    mPendingUndo = nullptr;
    if (!HB_UndoObject::captureFinalStates(pending, true))
    {
        const bool busy = mUndoBusy;
        mUndoBusy = true;
        delete pending;
        mUndoBusy = busy;
        updateUndoButtons();
        return;
    }
    if (!mUndoHistory)
        mUndoHistory = pending;
    else
    {
        HB_UndoObject* lastApplied = HB_UndoObject::findLastApplied(mUndoHistory);
        HB_UndoObject* redoTail = HB_UndoObject::findFirstUnapplied(mUndoHistory);
        mUndoBusy = true;
        if (redoTail == mUndoHistory)
        {
            delete mUndoHistory; // nothing applied: the whole chain was undone
            mUndoHistory = pending;
        }
        else
        {
            deleteChainFrom(redoTail);
            lastApplied->addSibling(pending);
        }
        mUndoBusy = false;
    }
    trimUndoHistory();
    updateUndoButtons();
}

void HB_ViewMan::trimUndoHistory()
{
    int count = 0;
    for (HB_UndoObject* entry = mUndoHistory; entry; entry = entry->next())
        ++count;
    mUndoBusy = true;
    for (; count > kMaxUndoEntries; --count)
    {
        HB_UndoObject* oldest = mUndoHistory;
        mUndoHistory = oldest->next();
        oldest->unlink();
        delete oldest;
    }
    mUndoBusy = false;
}

void HB_ViewMan::undo()
{
    HB_STD::debugPrint("undo!\n");
    if (mKeyEditOpen) commitPendingUndo();
    if (HB_UndoObject* entry = HB_UndoObject::findLastApplied(mUndoHistory))
    {
        const bool broadcast = mConstructionHistory;
        if (entry->firstChild()) mConstructionHistory = false;
        HB_UndoObject::undoAll(entry, true);
        mConstructionHistory = broadcast;
    }
    if (mDirtyInUse) drawDirtyRegions(nullptr);
    updateUndoButtons();
}

void HB_ViewMan::redo()
{
    HB_STD::debugPrint("redo!\n");
    if (mKeyEditOpen) commitPendingUndo();
    if (HB_UndoObject* entry = HB_UndoObject::findFirstUnapplied(mUndoHistory))
    {
        const bool broadcast = mConstructionHistory;
        if (entry->firstChild()) mConstructionHistory = false;
        HB_UndoObject::redoAll(entry, true);
        mConstructionHistory = broadcast;
    }
    if (mDirtyInUse) drawDirtyRegions(nullptr);
    updateUndoButtons();
}

void HB_ViewMan::flushUndoHistory()
{
    HB_STD::debugPrint("flushing Undo History");
    HB_UndoObject* pending = mPendingUndo;
    HB_UndoObject* history = mUndoHistory;
    mPendingUndo = nullptr;
    mUndoHistory = nullptr;
    const bool busy = mUndoBusy;
    mUndoBusy = true;
    delete pending;
    delete history;
    mUndoBusy = busy;
    updateUndoButtons();
}

void HB_ViewMan::forgetUndoStepsOf(const HB_ViewControl* control)
{
    if (mUndoBusy || (!mPendingUndo && !mUndoHistory)) return;
    // a step that would reach a freed control cannot be kept; the history is linear, so it all goes
    if (HB_UndoObject::refersToAny(mPendingUndo, control) ||
        HB_UndoObject::refersToAny(mUndoHistory, control))
        flushUndoHistory();
}

void HB_ViewMan::updateUndoButtons()
{
    if (!mRootControl || mClosing) return;
    // a key edit's step stays pending to take the keys that follow, yet Ctrl+Z commits and undoes
    // it, and its commit drops the redo tail
    const bool keyEditPending = mKeyEditOpen && mPendingUndo;
    const struct
    {
        const char* button;
        const char* highlight;
        bool available;
    } buttons[] = {
        {"UndoButton", "UndoHighlight", keyEditPending || HB_UndoObject::findLastApplied(mUndoHistory) != nullptr},
        {"RedoButton", "RedoHighlight", !keyEditPending && HB_UndoObject::findFirstUnapplied(mUndoHistory) != nullptr},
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
