#pragma once
/* Copy and paste sessions of a Linux editor: a copy's commit makes the editor's hidden window own
   the CLIPBOARD selection with the committed content; a paste first refills the editor's
   clipboard from the selection's owner when that is another application. While we own the
   selection the editor's clipboard is used unchanged, with the promises, user data and initiator
   that the selection does not carry. GUI thread only. */

#include "Exchange/HB_CopyPasteSession.h"
#include "Platform/x11/X11Selection.h"

#include <functional>

namespace HB_X11
{

class CopySession : public HB::Copy::Session
{
  public:
    // selection: the editor's; null on an editor without a display (the clipboard stays inside).
    // seen: called after each write of the selection, so the editor stores its change count.
    CopySession(x11::Selection* selection, HB_Clipboard::Clipboard* target, std::function<void()> seen = {})
        : HB::Copy::Session(target), mSelection(selection), mSeen(std::move(seen))
    {
    }
    ~CopySession() override;

  protected:
    void writeToSystemClipboard() override;

  private:
    x11::Selection* mSelection; // borrowed: the editor window's, which outlives its sessions
    std::function<void()> mSeen;
};

class PasteSession : public HB::Paste::Session
{
  public:
    // seen: called after the session read another application's content.
    PasteSession(x11::Selection* selection, HB_Clipboard::Clipboard* clipboard,
                 std::function<void()> seen = {});
    // Once per session: a caller that asks again after the constructor read costs nothing.
    void readFromSystemClipboard() override;

  private:
    x11::Selection* mSelection; // borrowed
    std::function<void()> mSeen;
    bool mRead = false;
};

} // namespace HB_X11
