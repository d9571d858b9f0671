#include "Model/HB_StructureGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
