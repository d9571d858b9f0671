#include "Model/HB_StructureGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// A walker that meets an edit stays out; an edit waits for the walkers inside; a walking thread's
// own edit does not wait for itself.
TEST(StructureGate, WalkersStayOutOfAnEditAndEditsWaitForWalkers)
{
    HB_StructureGate gate;
    {
        const HB_StructureGate::Walk walk(gate);
        EXPECT_TRUE(walk.walking());
    }

    {
        const HB_StructureGate::Edit edit(gate);
        bool walked = true;
        std::thread([&] { walked = HB_StructureGate::Walk(gate).walking(); }).join();
        EXPECT_FALSE(walked) << "a walk during an edit";
    }
    EXPECT_TRUE(HB_StructureGate::Walk(gate).walking()) << "the edit's end lets walkers in again";

    std::atomic<bool> edited{false};
    std::thread editor;
    {
        const HB_StructureGate::Walk walk(gate);
        ASSERT_TRUE(walk.walking());
        editor = std::thread(
            [&]
            {
                const HB_StructureGate::Edit edit(gate);
                edited = true;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(edited) << "the edit began under a walker";
    }
    editor.join();
    EXPECT_TRUE(edited);

    const HB_StructureGate::Walk walk(gate);
    const HB_StructureGate::Edit ownEdit(gate); // returns at once on the walking thread
    SUCCEED();
}

// Walkers count per thread: an edit waits for the walkers of every thread, more threads than the
// gate has slots among them, and begins only once the last of them has left.
TEST(StructureGate, AnEditWaitsForTheWalkersOfEveryThread)
{
    HB_StructureGate gate;
    constexpr int32_t kThreads = HB_StructureGate::kWalkerSlots + 3;
    std::atomic<int32_t> inside{0};
    std::atomic<int32_t> released{0}; // threads 0 .. released - 1 may leave
    std::vector<std::thread> walkers;
    for (int32_t t = 0; t < kThreads; ++t)
        walkers.emplace_back(
            [&, t]
            {
                const HB_StructureGate::Walk walk(gate);
                EXPECT_TRUE(walk.walking());
                ++inside;
                while (released.load() <= t)
                    std::this_thread::yield();
            });
    while (inside.load() < kThreads)
        std::this_thread::yield();

    std::atomic<bool> edited{false};
    std::thread editor(
        [&]
        {
            const HB_StructureGate::Edit edit(gate);
            edited = true;
        });
    for (int32_t t = 0; t < kThreads; ++t)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(edited) << "the edit began with walkers of threads " << t << " and after inside";
        released = t + 1;
        walkers[static_cast<size_t>(t)].join();
    }
    editor.join();
    EXPECT_TRUE(edited);
}
