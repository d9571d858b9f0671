#include "Exchange/HB_CopyPasteSession.h"

#include "Core/Log/HB_STD_Log.h"

#include <exception>

namespace HB::Copy
{

Session::~Session()
{
    commitLogged();
}

void Session::commitLogged() noexcept
{
    // a destructor that let this escape would end the host with the editor
    try
    {
        commit();
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("Copy session: the clipboard could not be committed - {}", error.what());
    }
    catch (...)
    {
        HB_STD::debugPrintFmt("Copy session: the clipboard could not be committed");
    }
}

void Session::commit()
{
    // nothing added or cleared: the target and the system clipboard keep their content
    if (mStaging.getChangeCount() == mCommittedCount || !mTarget) return;
    mTarget->takeContentOf(mStaging);
    writeToSystemClipboard();
    mCommittedCount = mStaging.getChangeCount();
}

std::shared_ptr<Session> makeSession(HB_Clipboard::Clipboard* target)
{
    return std::make_shared<Session>(target);
}

HB_Clipboard::Clipboard& getClipboard(const std::shared_ptr<Session>& session)
{
    return session->staging();
}

} // namespace HB::Copy

namespace HB::Paste
{

std::shared_ptr<Session> makeSession(HB_Clipboard::Clipboard* clipboard)
{
    return std::make_shared<Session>(clipboard);
}

HB_Clipboard::Clipboard& getClipboard(const std::shared_ptr<Session>& session)
{
    return *session->clipboard();
}

} // namespace HB::Paste
