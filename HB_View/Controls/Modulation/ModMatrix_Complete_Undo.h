#pragma once
// One undo step for an edit that may move modulations between matrix slots (a deletion packs the
// slots, an edit of a Source or Dest may free one): the whole matrix before and after, every slot's
// Active, Source, Via and the seven values of every target. One per edit; a second is dropped.

#include "Core/Objects/HB_UndoObject.h"

#include <vector>

class ModMatrix_Complete_Undo : public HB_UndoObject
{
  public:
    explicit ModMatrix_Complete_Undo(HB_ViewMan* viewMan);
    const char* getTypeName() const override { return "ModMatrix Complete Undo"; }
    bool canMerge() const override { return true; }
    void captureInitialState() override { mBefore = snapshot(); }
    bool captureFinalState() override;
    void undo() override { apply(mBefore); }
    void redo() override { apply(mAfter); }

  private:
    using Snapshot = std::vector<float>; // per slot: 3 slot values, then 7 per target
    Snapshot snapshot() const;
    void apply(const Snapshot& values);

    Snapshot mBefore, mAfter;
};
