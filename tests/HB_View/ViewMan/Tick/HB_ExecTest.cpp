/*
 * Checks which queued tasks a pass of HB_Exec::Queue runs, drops or keeps, by mode and key. Each
 * task appends a name to one string, so a single comparison shows both the choice and the order. A
 * pass starts with an empty log, while tasks kept in the queue carry over to the next.
 */
#include "ViewMan/Tick/HB_Exec.h"

#include <gtest/gtest.h>

#include <string>

using HB_Exec::Mode;
using HB_Exec::Repeat;

namespace
{

// Queues tasks that append their name to a shared log when they run.
struct ExecLogRig
{
    // The task keeps a pointer to this rig and to the name, so the rig must stay in place and
    // names should be literals.
    void add(const char* name, uint64_t key, Mode mode, Repeat result = Repeat::Done)
    {
        queue.add({[this, name, result](HB_ViewMan*)
                   {
                       ran += name;
                       return result;
                   },
                   key, mode});
    }
    std::string pass()
    {
        ran.clear();
        // The tasks ignore the view manager they are handed, so null will do here.
        queue.run(nullptr);
        return ran;
    }

    HB_Exec::Queue queue;
    std::string ran;
};

constexpr uint64_t kKeyK = 0x1000, kKeyL = 0x2000;

TEST(HB_Exec, TheLatestTaskOfAKeyRunsAlone)
{
    ExecLogRig rig;
    rig.add("a", kKeyK, Mode::LatestOnly);
    rig.add("b", kKeyK, Mode::LatestOnly);
    rig.add("c", kKeyK, Mode::LatestOnly);
    rig.add("l", kKeyL, Mode::LatestOnly);
    rig.add("0", 0, Mode::Always);
    EXPECT_EQ(rig.pass(), "cl0");
    EXPECT_TRUE(rig.queue.empty());
}

TEST(HB_Exec, HeldTasksWaitForARelease)
{
    ExecLogRig rig;
    rig.add("h", kKeyK, Mode::Held);
    EXPECT_EQ(rig.pass(), "");
    EXPECT_EQ(rig.queue.size(), 1u);
    rig.add("r", kKeyK, Mode::Release);
    EXPECT_EQ(rig.pass(), "h");
    EXPECT_TRUE(rig.queue.empty()); // the release is dropped too

    rig.add("1", kKeyL, Mode::LatestOnly);
    // After this, the pass drops '1' as outdated and keeps '3' until a release of the same key
    // arrives.
    rig.add("3", kKeyL, Mode::LatestHeld); // shares the count: the first is dropped
    EXPECT_EQ(rig.pass(), "");
    EXPECT_EQ(rig.queue.size(), 1u);
    rig.add("r", kKeyL, Mode::Release);
    rig.add("x", kKeyL, static_cast<Mode>(9)); // unknown modes never run
    EXPECT_EQ(rig.pass(), "3");
    EXPECT_TRUE(rig.queue.empty());
}

TEST(HB_Exec, RepeatingTasksAndTasksAddedDuringAPass)
{
    ExecLogRig rig;
    int left = 3;
    // Runs in three passes: left goes from 3 to 2 and to 1, asking to run again, then to 0, which
    // ends it.
    rig.queue.add({[&](HB_ViewMan*)
                   {
                       rig.ran += "r";
                       return --left > 0 ? Repeat::Again : Repeat::Done;
                   },
                   0, Mode::Always});
    rig.queue.add({[&](HB_ViewMan*)
                   {
                       rig.ran += "n";
                       // Adds to the queue while it is being run; the new task waits for the next
                       // pass.
                       rig.add("new", 0, Mode::Always);
                       return Repeat::Done;
                   },
                   0, Mode::Always});
    EXPECT_EQ(rig.pass(), "rn");
    EXPECT_EQ(rig.pass(), "newr"); // the added task stands before the one the pass kept
    EXPECT_EQ(rig.pass(), "r");
    EXPECT_EQ(rig.pass(), "");
}

TEST(HB_Exec, RemovingAKeyKeepsTheOthersInOrder)
{
    ExecLogRig rig;
    rig.add("a", kKeyL, Mode::Always);
    rig.add("k", kKeyK, Mode::Always);
    rig.add("b", 0, Mode::Always);
    rig.add("k", kKeyK, Mode::Held);
    // Removes both tasks of the key, whatever their mode.
    rig.queue.remove(kKeyK);
    EXPECT_EQ(rig.pass(), "ab");
}

} // namespace
