#pragma once
/* Drops into one editor window. The platform view owns the session core and calls these as a drag
   enters, moves, drops or leaves; here are the current drag's session, the receiver that covers
   the whole editor during it (a drag of sound archives, HB_ArchiveReceiver) and the receiver
   control under the pointer. A receiver whose operation has not been finalised when another
   replaces it is kept until it releases itself.

   On Linux the window keeps delivering the pointer's motion and release to the control that
   started a drag inside the editor, so the receiver under the pointer is tracked beside the mouse
   control rather than in its place. GUI thread only. */

#include "Exchange/HB_DragDrop.h"

#include <cstdint>
#include <memory>
#include <vector>

class HB_ArchiveReceiver;
class HB_ViewControl;
class HB_ViewMan;

class HB_ViewManDrops
{
  public:
    explicit HB_ViewManDrops(HB_ViewMan& viewMan);
    ~HB_ViewManDrops();
    HB_ViewManDrops(const HB_ViewManDrops&) = delete;
    HB_ViewManDrops& operator=(const HB_ViewManDrops&) = delete;

    // A new session on the core for a drag that entered or started here, with its drop receiver.
    void beginDropSession(HB_DragDrop::SessionCore& core);
    // A new session on the core, replacing the previous one; no receiver is chosen.
    HB_DragDrop::Session& openDragSession(HB_DragDrop::SessionCore& core);
    HB_DragDrop::Session* getDragSession() const { return mSession.get(); }
    // The operation the drop would perform at the session's position.
    int32_t dragUpdated();
    bool performDrop();
    void dragExited();
    // Replaces the drop receiver with the view manager's archive receiver when the session
    // carries sound archives.
    void setUpDropReceiver(HB_DragDrop::Session& session);
    // Every archive receiver goes, each after its worker has been joined.
    void releaseDropReceiver();
    HB_DragDrop::Receiver* getDropReceiver() const;
    // The receiver becomes the current one, as for a drag; returns it.
    HB_ArchiveReceiver* adoptArchiveReceiver(std::unique_ptr<HB_ArchiveReceiver> receiver);
    // Destroys that receiver (its operation has been finalised).
    void releaseArchiveReceiver(HB_ArchiveReceiver* receiver);
    // An archive operation runs (or waits to be finalised).
    bool isOperationRunning() const;
    void forgetControl(const HB_ViewControl* control);

  private:
    HB_ViewMan& mViewMan;
    std::unique_ptr<HB_DragDrop::Session> mSession;
    std::unique_ptr<HB_ArchiveReceiver> mReceiver;
    std::vector<std::unique_ptr<HB_ArchiveReceiver>> mRunning; // replaced while their operation runs
    HB_ViewControl* mTarget = nullptr; // borrowed: the receiver control under the pointer
};
