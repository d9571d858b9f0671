#pragma once
/* The view manager's side of a drag on Linux: finds the receiver under the pointer (the control
   there or its nearest ancestor that takes drops), moves the drag from receiver to receiver,
   asks for evaluations, performs the drop and broadcasts the feedback text as message 62. */

#include "ViewMan/HB_X11_DragDrop.h"

#include <memory>

class HB_ViewMan;

class HB_X11_DropRouter : public HB_X11_DragHandler
{
  public:
    explicit HB_X11_DropRouter(HB_ViewMan& viewMan) : mViewMan(viewMan) {}

    void beginDragSession(HB_DragDrop::SessionCore& core) override;
    int32_t dragUpdated() override;
    bool performDrop() override;
    void dragExited() override;
    void showDragFeedback() override;
    HB_DragDrop::Session* session() const { return mSession.get(); }

  private:
    HB_DragDrop::Receiver* receiverAt(vecT<float> point) const;

    HB_ViewMan& mViewMan;
    std::unique_ptr<HB_DragDrop::Session> mSession; // lives until the next drag starts
    HB_DragDrop::Receiver* mReceiver = nullptr;     // the one the pointer is over
};
