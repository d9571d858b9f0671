#pragma once
/* HB_Colour_ChangeUndo: the undo record of one change to one colour object (renaming, deleting,
   pasting, a component edit). It holds the colour's own values before and after (channels,
   rotation, name, listed and saved flags, the stored hue, saturation, value and location), never
   the gradient's list of elements: each element that changes gets a record of its own.

   The colour is borrowed, but gradient elements can be destroyed while a record still names them
   (deleting an element, pasting a whole gradient), so the record also keeps the colour's life
   token and leaves a destroyed colour alone. GUI thread only. */

#include "Core/Objects/HB_UndoObject.h"

#include <memory>
#include <string>

class HB_Colour;

class HB_Colour_ChangeUndo : public HB_UndoObject
{
  public:
    HB_Colour_ChangeUndo(HB_Colour* target, const char* title);

    void captureInitialState() override;
    // False (no change) when channels, name and flags are all as before, or the colour is gone.
    bool captureFinalState() override;
    void undo() override { restore(mBefore); }
    void redo() override { restore(mAfter); }

    // The colour while it lives, else null.
    HB_Colour* getLiveTarget() const;

  private:
    struct Snapshot
    {
        float red = 0.f, green = 0.f, blue = 0.f, alpha = 0.f;
        int rotation = 0;
        std::string name;
        bool listed = false, saved = false;
        float hue = 0.f, saturation = 0.f, value = 0.f, location = 0.f;
    };

    static Snapshot take(const HB_Colour& colour);
    void restore(const Snapshot& snapshot);

    HB_Colour* mTarget; // borrowed; valid only while mTargetLife has not expired
    std::weak_ptr<void> mTargetLife;
    Snapshot mBefore, mAfter;
};
