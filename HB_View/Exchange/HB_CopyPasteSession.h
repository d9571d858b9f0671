#pragma once
/* Copy and paste sessions. Controls never write the view manager's clipboard directly: a copy
   session stages what is copied in a clipboard of its own and commits it to the target when its
   last holder lets it go (and only when something was added or cleared); a paste session points
   at the clipboard to read. Platform view managers derive sessions that also write and read the
   system clipboard. GUI thread only. */

#include "Exchange/HB_Clipboard.h"

#include <cstdint>
#include <memory>

namespace HB::Copy
{

class Session
{
  public:
    explicit Session(HB_Clipboard::Clipboard* target) : mTarget(target) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Commits; a derived session commits in its own destructor first, so its system write runs.
    virtual ~Session();

    void commit();
    HB_Clipboard::Clipboard& staging() { return mStaging; }

  protected:
    // What destructors call: a failure is logged, never thrown out of them.
    void commitLogged() noexcept;
    virtual void writeToSystemClipboard() {}
    HB_Clipboard::Clipboard* target() const { return mTarget; }

  private:
    HB_Clipboard::Clipboard* mTarget; // borrowed: the view manager's clipboard outlives its sessions
    HB_Clipboard::Clipboard mStaging;
    uint64_t mCommittedCount = 0;
};

std::shared_ptr<Session> makeSession(HB_Clipboard::Clipboard* target);
HB_Clipboard::Clipboard& getClipboard(const std::shared_ptr<Session>& session);

} // namespace HB::Copy

namespace HB::Paste
{

class Session
{
  public:
    explicit Session(HB_Clipboard::Clipboard* clipboard) : mClipboard(clipboard) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    virtual ~Session() = default;

    virtual void readFromSystemClipboard() {}
    HB_Clipboard::Clipboard* clipboard() const { return mClipboard; }

  private:
    HB_Clipboard::Clipboard* mClipboard; // borrowed
};

std::shared_ptr<Session> makeSession(HB_Clipboard::Clipboard* clipboard);
HB_Clipboard::Clipboard& getClipboard(const std::shared_ptr<Session>& session);

} // namespace HB::Paste
