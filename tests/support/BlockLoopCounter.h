#pragma once
/* The stop flag and block count that a test's playing thread shares with the test's own thread:
   the player asks keepPlaying() before each block and counts it with counted(); the test waits
   for some more blocks, or asks the player to stop. Both sides touch only the two atomics. */

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class BlockLoopCounter
{
  public:
    bool keepPlaying() const noexcept { return !mStop.load(); }
    void counted() noexcept { mBlocks.fetch_add(1); }
    void requestStop() noexcept { mStop.store(true); }
    int64_t blocks() const noexcept { return mBlocks.load(); }
    // Returns once the player has counted `count` more blocks, or after ten seconds.
    void waitForBlocks(int64_t count) const
    {
        const int64_t until = blocks() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (blocks() < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

  private:
    std::atomic<bool> mStop{false};
    std::atomic<int64_t> mBlocks{0};
};
