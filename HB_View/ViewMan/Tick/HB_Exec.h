#pragma once
/* Deferred work of one editor: tasks that run at fixed points of the editor's own thread (each
   GUI tick, the end of each user event). A task carries a key, as a rule the address of the
   object it is about, and a coalescing mode, so that a burst of requests for one thing runs once
   and a task can wait for another to release it. Owner thread only: no lock. */

#include <cstdint>
#include <functional>
#include <vector>

class HB_ViewMan;

namespace HB_Exec
{

enum class Repeat : int32_t
{
    Again = 0, // stays queued for the next pass
    Done = 1,  // any other value counts as done too
};

enum class Mode : int32_t
{
    Always = 0,
    LatestOnly = 1, // only the last task of its key among modes 1 and 3 runs
    Held = 2,       // waits for a Release of its key
    LatestHeld = 3, // LatestOnly, then Held
    Release = 4,    // never runs; releases Held and LatestHeld tasks of its key for one pass
};

struct Task
{
    std::function<Repeat(HB_ViewMan*)> callback;
    uint64_t key = 0; // 0: no coalescing
    Mode mode = Mode::Always;
};

class Queue
{
  public:
    void add(Task&& task) { mTasks.push_back(std::move(task)); }
    void addCopy(const Task& task) { mTasks.push_back(task); }
    // Every task of that key goes; the others keep their order.
    void remove(uint64_t key);
    // One pass. Tasks added by callbacks run at the next pass, ahead of the ones this pass keeps.
    void run(HB_ViewMan* viewMan);

    size_t size() const { return mTasks.size(); }
    bool empty() const { return mTasks.empty(); }

  private:
    std::vector<Task> mTasks;
};

} // namespace HB_Exec
