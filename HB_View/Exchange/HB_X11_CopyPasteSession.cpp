#include "Exchange/HB_X11_CopyPasteSession.h"

#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_X11_Clipboard.h"

namespace HB_X11
{

CopySession::~CopySession()
{
    commitLogged(); // while this is still the X11 session, so its system write runs
}

void CopySession::writeToSystemClipboard()
{
    if (!mSelection || !mSelection->isValid()) return;
    if (!mSelection->own(HB_X11_Clipboard::makeTargets(target())))
        HB_STD::debugPrintFmt("X11 copy session: the clipboard selection could not be owned");
    // also after a failure: what the selection holds now is not another application's change
    if (mSeen) mSeen();
}

PasteSession::PasteSession(x11::Selection* selection, HB_Clipboard::Clipboard* clipboard,
                           std::function<void()> seen)
    : HB::Paste::Session(clipboard), mSelection(selection), mSeen(std::move(seen))
{
    PasteSession::readFromSystemClipboard();
}

void PasteSession::readFromSystemClipboard()
{
    if (mRead || !mSelection || !mSelection->isValid() || mSelection->owns() || !clipboard()) return;
    mRead = true;
    clipboard()->clear();
    HB_X11_Clipboard::addItemsFromSelection(*clipboard(), *mSelection);
    if (mSeen) mSeen();
}

} // namespace HB_X11
