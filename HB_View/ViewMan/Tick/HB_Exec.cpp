#include "ViewMan/Tick/HB_Exec.h"

#include <algorithm>
#include <map>
#include <set>

namespace HB_Exec
{

void Queue::remove(uint64_t key)
{
    std::erase_if(mTasks, [key](const Task& task) { return task.key == key; });
}

void Queue::run(HB_ViewMan* viewMan)
{
    if (mTasks.empty()) return;          // an idle tick's pass: no map, set or vectors made for nothing
    std::map<uint64_t, int> latestCount; // modes 1 and 3 share one count per key
    std::set<uint64_t> released;
    for (const Task& task : mTasks)
    {
        if (task.mode == Mode::LatestOnly || task.mode == Mode::LatestHeld) ++latestCount[task.key];
        if (task.mode == Mode::Release) released.insert(task.key);
    }
    std::vector<Task> taken;
    taken.swap(mTasks);
    std::vector<Task> kept;
    const auto runOrKeep = [&](Task& task)
    {
        if (task.callback(viewMan) == Repeat::Again) kept.push_back(std::move(task));
    };
    const auto isLatest = [&](const Task& task)
    {
        int& count = latestCount[task.key];
        if (count == 1) return true;
        --count;
        return false;
    };
    for (Task& task : taken)
    {
        switch (task.mode)
        {
        case Mode::Always:
            runOrKeep(task);
            break;
        case Mode::LatestOnly:
            if (isLatest(task)) runOrKeep(task);
            break;
        case Mode::LatestHeld:
            if (!isLatest(task)) break;
            [[fallthrough]];
        case Mode::Held:
            if (released.count(task.key))
                runOrKeep(task);
            else
                kept.push_back(std::move(task));
            break;
        default: // Release and unknown modes are dropped
            break;
        }
    }
    for (Task& task : kept) mTasks.push_back(std::move(task));
}

} // namespace HB_Exec
