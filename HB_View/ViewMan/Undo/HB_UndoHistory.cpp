/*
 * Gathers the steps of an edit into one pending object and, on commit, appends it to a linear
 * chain that undo and redo search for their next entry. add fills the pending edit; commitPending
 * closes it, cuts off the undone tail and has trim hold the chain's length. mBusy is up while
 * committed entries are deleted, which makes refersTo answer false meanwhile.
 */
#include "ViewMan/Undo/HB_UndoHistory.h"

#include "Core/Objects/HB_UndoObject.h"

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

void HB_UndoHistory::add(HB_UndoObject* object)
{
    if (!object) return;
    if (!mPending)
        mPending = object;
    else if (object->canMerge() && (sameType(mPending, object) || sameType(mPending->firstChild(), object)))
    {
        // one snapshot of a kind per edit: the first keeps the older "before"
        delete object;
        return;
    }
    else
        mPending->add(object);
    HB_UndoObject::captureInitialStates(object, true);
}

bool HB_UndoHistory::commitPending()
{
    mKeyEditOpen = false;
    HB_UndoObject* pending = mPending;
    if (!pending) return false;
    // Detached before any state is read or entry deleted, so a nested call finds nothing pending.
    mPending = nullptr;
    // An edit that changed nothing ends here, before the redo tail is touched, so redo stays
    // possible.
    if (!HB_UndoObject::captureFinalStates(pending, true))
    {
        const bool busy = mBusy;
        mBusy = true;
        delete pending;
        mBusy = busy;
        return true;
    }
    if (!mHistory)
        mHistory = pending;
    else
    {
        HB_UndoObject* applied = HB_UndoObject::findLastApplied(mHistory);
        HB_UndoObject* redoTail = HB_UndoObject::findFirstUnapplied(mHistory);
        mBusy = true;
        if (redoTail == mHistory)
        {
            delete mHistory; // nothing applied: the whole chain was undone
            mHistory = pending;
        }
        else
        {
            // With A and B applied and C and D undone, C and D go and pending follows B; a null
            // redoTail deletes nothing.
            deleteChainFrom(redoTail);
            applied->addSibling(pending);
        }
        mBusy = false;
    }
    trim();
    return true;
}

void HB_UndoHistory::trim()
{
    int count = 0;
    for (HB_UndoObject* entry = mHistory; entry; entry = entry->next())
        ++count;
    mBusy = true;
    for (; count > kMaxEntries; --count)
    {
        HB_UndoObject* oldest = mHistory;
        // The head moves on first: deleting an entry still linked would take the later ones with
        // it.
        mHistory = oldest->next();
        oldest->unlink();
        delete oldest;
    }
    mBusy = false;
}

void HB_UndoHistory::flush()
{
    if (!mPending && !mHistory) return;
    HB_UndoObject* pending = mPending;
    HB_UndoObject* history = mHistory;
    // Cleared before the deletes, so a nested refersTo or flush finds an empty history.
    mPending = nullptr;
    mHistory = nullptr;
    const bool busy = mBusy;
    mBusy = true;
    delete pending;
    delete history;
    mBusy = busy;
}

bool HB_UndoHistory::refersTo(const HB_ViewControl* control) const
{
    if (mBusy || (!mPending && !mHistory)) return false;
    return HB_UndoObject::refersToAny(mPending, control) || HB_UndoObject::refersToAny(mHistory, control);
}

HB_UndoObject* HB_UndoHistory::lastApplied() const
{
    return HB_UndoObject::findLastApplied(mHistory);
}

HB_UndoObject* HB_UndoHistory::firstUnapplied() const
{
    return HB_UndoObject::findFirstUnapplied(mHistory);
}
