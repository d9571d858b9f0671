#pragma once
/* One editor window's undo history. The pending object collects the edit in progress (later
   objects become its children); committed edits form a sibling chain, oldest first, whose applied
   entries are always a prefix, so undo and redo walk one line. At most kMaxEntries committed
   edits are kept. GUI thread only. */

class HB_UndoObject;
class HB_ViewControl;

class HB_UndoHistory
{
  public:
    static constexpr int kMaxEntries = 30;

    HB_UndoHistory() = default;
    ~HB_UndoHistory() { flush(); }
    HB_UndoHistory(const HB_UndoHistory&) = delete;
    HB_UndoHistory& operator=(const HB_UndoHistory&) = delete;

    // Takes ownership; a mergeable kind already in the pending edit is dropped.
    void add(HB_UndoObject* object);
    // Closes the key edit; the pending edit joins the history, dropping the redo tail, unless it
    // changed nothing (then it goes). False when nothing was pending.
    bool commitPending();
    // Drops the pending edit and the whole history.
    void flush();
    // True when a kept step would reach the control (the history is linear: it all has to go);
    // false while steps are being deleted, whose controls' goings need no check.
    bool refersTo(const HB_ViewControl* control) const;
    HB_UndoObject* lastApplied() const;
    HB_UndoObject* firstUnapplied() const;

    HB_UndoObject* getPending() const { return mPending; }
    HB_UndoObject* getHistory() const { return mHistory; }
    // Set while a keyboard edit is open; undo and redo commit it first.
    bool isKeyEditOpen() const { return mKeyEditOpen; }
    void setKeyEditOpen(bool on) { mKeyEditOpen = on; }

  private:
    void trim();

    HB_UndoObject* mPending = nullptr; // owned with its children
    HB_UndoObject* mHistory = nullptr; // owned: the oldest entry, owning the later ones
    bool mKeyEditOpen = false;
    bool mBusy = false; // undo objects are being deleted
};
