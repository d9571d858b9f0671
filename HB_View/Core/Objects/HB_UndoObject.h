#pragma once
/* Undo objects: one per undoable edit. An object captures the state before the edit when it is
   handed to the view manager (captureInitialState) and the state after it when the edit ends
   (captureFinalState, which says whether anything changed); undo and redo put either back.

   The view manager keeps the edit in progress as a pending object whose children are further
   objects of the same edit, and the committed edits as a sibling chain, oldest first (see
   HB_ViewManUndo.cpp). As for every GUI object, a node owns its first child and its next sibling.

   Objects that name a control report it through refersTo, so the view manager drops the history
   before such a control goes and no step reaches a freed control. GUI thread only. */

#include "Core/Objects/HB_GuiObject.h"
#include "Core/Objects/HB_Rect.h"

#include <cstdint>
#include <vector>

class HB_ViewControl;
class HB_View_Interface;
struct HB_parameter;

class HB_UndoObject : public HB_GuiObject
{
  public:
    static constexpr uint32_t kUndoClassFlags = 0x100400;

    HB_UndoObject(HB_ViewMan* viewMan, const char* name);

    virtual const char* getTypeName() const { return "UndoObject"; }
    virtual bool canMerge() const { return false; }
    virtual void captureInitialState() {}
    virtual bool captureFinalState() { return false; }
    virtual void undo() {}
    virtual void redo() {}
    virtual const char* getTarget() { return nullptr; }
    // True when a step of this object would reach the control.
    virtual bool refersTo(const HB_ViewControl* /*control*/) const { return false; }

    bool isApplied() const { return mApplied; }
    bool isChanged() const { return mChanged; }
    HB_UndoObject* firstChild() const { return static_cast<HB_UndoObject*>(getFirstChild()); }
    HB_UndoObject* next() const { return static_cast<HB_UndoObject*>(getNextSibling()); }

    // Walks: the object, its children, then (unless alone) its following siblings.
    static void captureInitialStates(HB_UndoObject* object, bool alone);
    static bool captureFinalStates(HB_UndoObject* object, bool alone);
    static void undoAll(HB_UndoObject* object, bool alone);
    static void redoAll(HB_UndoObject* object, bool alone);
    static bool refersToAny(const HB_UndoObject* object, const HB_ViewControl* control);
    // The entry the next undo reverts, and the one the next redo re-applies.
    static HB_UndoObject* findLastApplied(HB_UndoObject* head);
    static HB_UndoObject* findFirstUnapplied(HB_UndoObject* head);

  protected:
    bool mChanged = false; // no kind sets it yet: a kind may report a change without capturing

  private:
    bool mApplied = true;
};

// One parameter's value (or data block) before and after.
class HB_ViewControl_ParameterUndo : public HB_UndoObject
{
  public:
    HB_ViewControl_ParameterUndo(HB_ViewMan* viewMan, const char* name, const HB_parameter* description,
                                 HB_ViewControl* owner);
    bool captureFinalState() override;
    void undo() override { apply(mBefore); }
    void redo() override { apply(mAfter); }
    const char* getTarget() override;
    bool refersTo(const HB_ViewControl* control) const override { return control == mOwner; }

  protected:
    struct Snapshot
    {
        bool present = false;
        float value = 0.f;
        std::vector<uint8_t> data; // data parameters: the whole block of the parameter's maximum size
    };

    HB_View_Interface* bridge() const;
    Snapshot readEngine() const;
    virtual Snapshot readFinal() const { return readEngine(); }
    void apply(const Snapshot& snapshot);

    const HB_parameter* mDescription; // borrowed from the view interface's tables
    HB_ViewControl* mOwner;           // borrowed: the history is dropped before it goes
    Snapshot mBefore, mAfter;
};

// The same for the parameter a control's port shows; the final value is the port's own.
class HB_ViewControl_ParameterUndoPort : public HB_ViewControl_ParameterUndo
{
  public:
    HB_ViewControl_ParameterUndoPort(HB_ViewMan* viewMan, const char* name, int port,
                                     HB_ViewControl* control);

  protected:
    Snapshot readFinal() const override;

  private:
    int mPort;
};

// The engine's whole state before and after; a second one in the same edit is dropped.
class HB_ViewControl_StateUndo : public HB_UndoObject
{
  public:
    HB_ViewControl_StateUndo(HB_ViewMan* viewMan, const char* name, HB_ViewControl* control);
    const char* getTypeName() const override { return "State Undo"; }
    bool canMerge() const override { return true; }
    void captureInitialState() override;
    bool captureFinalState() override;
    void undo() override { apply(mBefore); }
    void redo() override { apply(mAfter); }

  private:
    std::vector<uint8_t> captureState() const;
    void apply(const std::vector<uint8_t>& state);

    std::vector<uint8_t> mBefore, mAfter;
};

class HB_ViewControl_BoundsUndo : public HB_UndoObject
{
  public:
    HB_ViewControl_BoundsUndo(HB_ViewControl* control, const HB_Rect& before, bool resize);
    bool captureFinalState() override;
    void undo() override { moveBack(mBefore); }
    void redo() override { moveBack(mAfter); }
    bool refersTo(const HB_ViewControl* control) const override { return control == mControl; }

  private:
    void moveBack(const HB_Rect& target);

    HB_ViewControl* mControl; // borrowed
    HB_Rect mBefore, mAfter;
    bool mResize;
};

// While applied it owns the deleted control, which is out of the tree.
class HB_ViewControl_DeleteUndo : public HB_UndoObject
{
  public:
    HB_ViewControl_DeleteUndo(HB_ViewControl* control, HB_ViewControl* parent, HB_ViewControl* previous);
    ~HB_ViewControl_DeleteUndo() override;
    bool captureFinalState() override;
    void undo() override;
    void redo() override { captureFinalState(); }
    bool refersTo(const HB_ViewControl* control) const override;

  private:
    HB_ViewControl* mControl;
    HB_ViewControl* mParent;   // borrowed
    HB_ViewControl* mPrevious; // borrowed
    bool mOwnsControl = false;
};
