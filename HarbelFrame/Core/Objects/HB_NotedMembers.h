#pragma once
/* Members that a note from any thread asks to be served at the owner's next pass: an idle pass
   reads one flag and touches none of them. Adding, removing and serving are the owner's thread's;
   a member served may add or remove members, so a pass serves those there were when it began and
   skips any that left meanwhile. */

#include <algorithm>
#include <atomic>
#include <vector>

template <class Member> class HB_NotedMembers
{
  public:
    void add(Member* member)
    {
        if (member && std::find(mMembers.begin(), mMembers.end(), member) == mMembers.end())
            mMembers.push_back(member);
    }
    void remove(Member* member) { std::erase(mMembers, member); }
    void note() noexcept { mNoted.store(true, std::memory_order_release); } // any thread
    template <class Serve> void serve(Serve serveMember)
    {
        if (!mNoted.exchange(false, std::memory_order_acq_rel)) return;
        for (Member* member : std::vector<Member*>(mMembers))
            if (std::find(mMembers.begin(), mMembers.end(), member) != mMembers.end()) serveMember(*member);
    }

  private:
    std::vector<Member*> mMembers; // borrowed: each leaves before it goes
    std::atomic<bool> mNoted{false};
};
