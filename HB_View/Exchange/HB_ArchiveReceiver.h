#pragma once
/* HB_ArchiveReceiver: the drop receiver that covers the whole editor while sound archives are
   dragged over it, so no control under the pointer judges them. This is the part the view manager
   relies on: the test that decides whether a drag gets one, and whether an operation it started
   still runs (the preset system is busy until it ends). The receiver that installs, unpacks and
   packs is made by HB_ViewMan::createArchiveReceiver. GUI thread only. */

#include "Exchange/HB_DragDrop.h"

#include <string>

struct HB_ProcessDescription;
namespace HB_FileArchive
{
class Reader;
}

class HB_ArchiveReceiver : public HB_DragDrop::Receiver
{
  public:
    // A sound-set file among the items, or unpromised folders (one per item) that all hold an
    // archive configuration.
    static bool wantsSession(HB_DragDrop::Session& session);

    // An install, unpack or verify-and-pack it started has not ended.
    virtual bool isOperationRunning() const = 0;

    // The configuration's "title" when it is a text, else the stem of the archive's path.
    static std::string titleOf(const HB_FileArchive::Reader& reader);
    // Whether a loaded sound set may be installed into the product the description names (its
    // component and sub names and version); every refusal is logged with the set's title.
    static bool isSoundsetCompatible(HB_FileArchive::Reader& reader, const HB_ProcessDescription& product,
                                     const std::string& title);
};
