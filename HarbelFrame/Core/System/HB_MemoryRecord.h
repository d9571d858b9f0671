#pragma once
// The record of live tracked blocks: a ring of the last 10000 user pointers and the counts,
// opened by the first tracked allocation and closed (with a report) at process exit. Blocks
// freed after that are reported as late frees. Guarded by the tracked allocator's mutex.

class HB_MemoryRecord
{
  public:
    static constexpr int kRingSize = 10000;

    static HB_MemoryRecord& instance();

    // Logs the counts and closes; called at process exit, and by tests.
    void close();
    bool isOpen() const { return mOpen; }
    int allocationCount() const { return mAllocationCount; }
    int freeCount() const { return mFreeCount; }
    static int liveCount(); // allocations minus frees over the whole process

    // Under the allocator's mutex only.
    void open();
    void recordAllocation(void* block);
    bool recordFree(void* block); // false: the ring does not know the block

  private:
    HB_MemoryRecord() = default;

    void* mRing[kRingSize] = {};
    int mRingIndex = 0;
    int mAllocationCount = 0;
    int mFreeCount = 0;
    bool mOpen = false;
};
