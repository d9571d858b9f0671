#pragma once
/* The platform view's drag handler on Linux: hands each step of a drag to the view manager's drop
   targets and broadcasts the feedback text as message 62. */

#include "ViewMan/X11/HB_X11_DragDrop.h"

class HB_ViewMan;

class HB_X11_DropRouter : public HB_X11_DragHandler
{
  public:
    explicit HB_X11_DropRouter(HB_ViewMan& viewMan) : mViewMan(viewMan) {}

    void beginDragSession(HB_DragDrop::SessionCore& core) override;
    int32_t dragUpdated() override;
    bool performDrop() override;
    void dragExited() override;
    void dragSourceEnded(vecT<float> point) override;
    void showDragFeedback() override;

  private:
    HB_ViewMan& mViewMan;
};
