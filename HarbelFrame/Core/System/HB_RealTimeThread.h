#pragma once
/* Which threads render. The engine's render marks the audio thread and every voice task marks its
   lane for as long as they run: code on those roads must not allocate, block on a lock, touch
   files or print synchronously. The log asks it to choose its road (the ring, drained by the idle
   timer), and the tests' real-time guard attributes allocations and locks by it. */

#include <cstdint>

namespace HB_RealTime
{

enum class Role : uint8_t
{
    kNone = 0,
    kAudio = 1,  // inside HB_AudioMan::render on the host's audio thread
    kWorker = 2, // inside a voice task on a worker or a host pool thread
};

// The calling thread's role; never allocates (initial-exec thread-local storage).
Role currentRole() noexcept;
inline bool onRealTimeThread() noexcept
{
    return currentRole() != Role::kNone;
}

// Marks the calling thread for its lifetime; nested scopes keep the outer role.
class Scope
{
  public:
    explicit Scope(Role role) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    Role mPrevious;
};

} // namespace HB_RealTime
