#pragma once
/* HB_LazyRecords: a fixed number of large records, each default-constructed the first time it is
   asked for. The storage is reserved at construction and not written, so the pages of records a
   patch never uses are never touched: a curve morph holds megabytes of curve and morph records
   of which a patch mostly uses a few.

   get() builds in place (no allocation, one record's default writes) and may run on the audio
   thread. One record is used by one thread at a time; a record that a later user on another
   thread takes over is seen whole (the build flag is released after the build). */

#include "Model/HB_PageMapping.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

template <typename T> class HB_LazyRecords
{
  public:
    explicit HB_LazyRecords(int count)
        : mCount(count > 0 ? count : 0),
          mStorage(static_cast<T*>(::operator new(sizeof(T) * static_cast<size_t>(mCount), std::align_val_t{alignof(T)}))),
          mBuilt(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(mCount)))
    {
    }
    ~HB_LazyRecords()
    {
        for (int i = 0; i < mCount; ++i)
            if (mBuilt[i].load(std::memory_order_relaxed)) mStorage[i].~T();
        ::operator delete(mStorage, std::align_val_t{alignof(T)});
    }
    HB_LazyRecords(const HB_LazyRecords&) = delete;
    HB_LazyRecords& operator=(const HB_LazyRecords&) = delete;

    // Record i (0 <= i < size()), default-constructed on the first call for it.
    T& get(int i) noexcept
    {
        static_assert(std::is_nothrow_default_constructible_v<T>);
        if (!mBuilt[i].load(std::memory_order_acquire))
        {
            new (&mStorage[i]) T();
            mBuilt[i].store(true, std::memory_order_release);
        }
        return mStorage[i];
    }
    // Builds the first count records now, on the owner's (main) thread: those that most patches
    // use, so that the audio thread's first block does not take their page faults.
    void buildFirst(int count) noexcept
    {
        const int first = count < mCount ? count : mCount;
        if (first > 0) HB_PageMapping::mapNow(mStorage, sizeof(T) * static_cast<size_t>(first));
        for (int i = 0; i < first; ++i)
            get(i);
    }
    bool isBuilt(int i) const noexcept { return mBuilt[i].load(std::memory_order_acquire); }
    int size() const noexcept { return mCount; }

  private:
    const int mCount;
    T* mStorage; // owned: mCount records' room, record i alive while mBuilt[i]
    std::unique_ptr<std::atomic<bool>[]> mBuilt;
};
