/*
 * Connects copy and paste sessions with the X11 selection of the editor window and gives that
 * selection up on release.
 */
#include "ViewMan/HB_X11_ViewMan.h"

#include "Core/HB_STD_Log.h"
#include "Exchange/HB_X11_CopyPasteSession.h"
#include "ViewMan/HB_X11_EditorWindow.h"

namespace
{

x11::Selection* selectionOf(HB_X11_EditorWindow* window)
{
    // Without a window the sessions get a null selection and just the view manager's own
    // clipboard.
    return window ? window->clipboardSelection() : nullptr;
}

} // namespace

std::shared_ptr<HB::Copy::Session> HB_X11_ViewMan::createCopySession()
{
    return std::make_shared<HB_X11::CopySession>(selectionOf(mHostView), &getClipboard());
}

std::shared_ptr<HB::Paste::Session> HB_X11_ViewMan::createPasteSession()
{
    return std::make_shared<HB_X11::PasteSession>(selectionOf(mHostView), &getClipboard());
}

void HB_X11_ViewMan::releaseSystemClipboard()
{
    if (!mHostView || !mHostView->hasClipboardSelection()) return; // never copied: nothing to hand over
    x11::Selection* selection = mHostView->clipboardSelection();
    if (!selection->owns()) return;
    if (selection->handOffToManager())
        HB_STD::debugPrintFmt("Clipboard: a clipboard manager keeps the copied content");
    // Ownership ends whether or not a manager took the content, but the hand-over has to come
    // first, while the selection is still owned.
    selection->disown();
}
