#pragma once
/* What one editor window's GUI editor (edit mode) keeps between its actions: the designer flag,
   the clone drag, whether undo steps broadcast their construction, live scaling, the colours and
   the graphic an inspector last chose, the cloning mode, whether a save is optimised, the template
   control, the shape lab's last shape and the control being renamed in place with its old name. Everything here is borrowed: the colour tree, the
   graphic list and the control tree own it, and the view manager forgets what goes. GUI thread
   only. */

#include "Core/Format/HB_STD_Format.h"

#include <cstdint>

class HB_Colour;
class HB_Graphic;
class HB_ViewControl;

class HB_EditState
{
  public:
    // True at construction; the edit-mode key 'h' toggles it.
    bool getDesignerFlag() const { return mDesignerFlag; }
    void setDesignerFlag(bool on) { mDesignerFlag = on; }
    void setDesignerToggle(bool on) { mDesignerToggle = on; }
    bool isCloneDrag() const { return mCloneDrag; }
    void setCloneDrag(bool on) { mCloneDrag = on; }
    bool isConstructionHistory() const { return mConstructionHistory; }
    void setConstructionHistory(bool on) { mConstructionHistory = on; }
    bool isLiveScale() const { return mLiveScale; }
    void setLiveScale(bool on) { mLiveScale = on; }
    HB_Colour* getEditorColour() const { return mEditorColour; }
    void setEditorColour(HB_Colour* colour) { mEditorColour = colour; }
    // The colour and graphic last chosen in an inspector menu (null after "None").
    HB_Colour* getRecentColour() const { return mRecentColour; }
    void setRecentColour(HB_Colour* colour) { mRecentColour = colour; }
    HB_Graphic* getRecentGraphic() const { return mRecentGraphic; }
    void setRecentGraphic(HB_Graphic* graphic) { mRecentGraphic = graphic; }
    int32_t getCloningMode() const { return mCloningMode; }
    void setCloningMode(int32_t mode) { mCloningMode = mode; }
    // Set for a whole "save optimised" write: slot lines loading restores anyway are left out.
    bool isOptimisedOutput() const { return mOptimisedOutput; }
    void setOptimisedOutput(bool on) { mOptimisedOutput = on; }
    HB_ViewControl* getTemplateControl() const { return mTemplateControl; }
    void setTemplateControl(HB_ViewControl* control) { mTemplateControl = control; }
    HB_Graphic* getLastShapeLabShape() const { return mLastShapeLabShape; }
    void setLastShapeLabShape(HB_Graphic* shape) { mLastShapeLabShape = shape; }

    // In-place renaming: the control and its name before the edit.
    void beginRename(HB_ViewControl* control, const char* oldName)
    {
        mRenameControl = control;
        HB_STD::copyString32(mRenameOldName, oldName ? oldName : "");
    }
    HB_ViewControl* getRenameControl() const { return mRenameControl; }
    const char* getRenameOldName() const { return mRenameOldName; }
    void forgetRename() { mRenameControl = nullptr; }

    void forgetColour(const HB_Colour* colour)
    {
        if (mRecentColour == colour) mRecentColour = nullptr;
        if (mEditorColour == colour) mEditorColour = nullptr;
    }
    void forgetControl(const HB_ViewControl* control)
    {
        if (mTemplateControl == control) mTemplateControl = nullptr;
        if (mRenameControl == control) mRenameControl = nullptr;
    }

  private:
    bool mDesignerFlag = true;
    bool mDesignerToggle = false;
    bool mCloneDrag = false;
    bool mConstructionHistory = false;
    bool mLiveScale = false;
    HB_Colour* mEditorColour = nullptr;
    HB_Colour* mRecentColour = nullptr;
    HB_Graphic* mRecentGraphic = nullptr;
    int32_t mCloningMode = 0;
    bool mOptimisedOutput = false;
    HB_ViewControl* mTemplateControl = nullptr;
    HB_Graphic* mLastShapeLabShape = nullptr;
    HB_ViewControl* mRenameControl = nullptr;
    char mRenameOldName[32] = {};
};
