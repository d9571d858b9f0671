#pragma once
/* HB_ArchiveReceiver: the drop receiver that covers the whole editor while sound archives are
   dragged over it, so no control under the pointer judges them. This is the part the view manager
   relies on: the test that decides whether a drag gets one, and whether an operation it started
   still runs (the preset system is busy until it ends). The receiver that installs, unpacks and
   packs is made by HB_ViewMan::createArchiveReceiver. GUI thread only. */

#include "Exchange/HB_DragDrop.h"

class HB_ArchiveReceiver : public HB_DragDrop::Receiver
{
  public:
    // A sound-set file among the items, or unpromised folders (one per item) that all hold an
    // archive configuration.
    static bool wantsSession(HB_DragDrop::Session& session);

    // An install, unpack or verify-and-pack it started has not ended.
    virtual bool isOperationRunning() const = 0;
};
