#pragma once
/* Memory that the render touches first (delay lines it clears, voice records a first chord
   fills) is mapped on the main thread so that the audio thread takes no page fault. The kernel
   maps a whole block in one call where it offers that (MADV_POPULATE_WRITE, Linux 5.14 on), and
   each page is then touched: on a virtual machine a fault per page costs some 15 us, the call
   and the touch about half of that, while the call alone leaves part of the cost (the host's
   first access to each page) to whoever touches the page first, the audio thread's first
   block included. Either way the bytes stay as they are. */

#include "Core/System/HB_STD_Memory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include <sys/mman.h>
#include <unistd.h>

namespace HB_PageMapping
{

inline constexpr uintptr_t kHugePageBytes = uintptr_t(2) << 20;

// The whole huge pages inside [begin, end): [first, last), empty (first == last) when none fits.
struct HugeStretch
{
    uintptr_t first = 0;
    uintptr_t last = 0;
};
constexpr HugeStretch hugeStretchWithin(uintptr_t begin, uintptr_t end) noexcept
{
    const uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t last = end & ~(kHugePageBytes - 1);
    return first < last && first >= begin ? HugeStretch{first, last} : HugeStretch{};
}

// bytes as whole huge pages when they fill one or more, else as they are.
constexpr size_t roundUpToHugePages(size_t bytes) noexcept
{
    return bytes < kHugePageBytes ? bytes : (bytes + kHugePageBytes - 1) & ~size_t(kHugePageBytes - 1);
}

// Asks for huge pages where the block holds whole ones; only worth it for memory that is written
// whole (a huge page is resident as a whole).
inline void adviseHugePages(void* block, size_t bytes) noexcept
{
    const auto begin = reinterpret_cast<uintptr_t>(block);
    const HugeStretch stretch = hugeStretchWithin(begin, begin + bytes);
    if (stretch.first != stretch.last)
        madvise(reinterpret_cast<void*>(stretch.first), stretch.last - stretch.first, MADV_HUGEPAGE);
}

inline void mapNow(void* block, size_t bytes) noexcept
{
    if (!block || bytes == 0) return;
    adviseHugePages(block, bytes);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(block) + bytes;
    // refused on older systems: the touch alone then maps the pages
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    HB_STD::touchPages(block, bytes);
}

// Frees an array made by makeMapped.
template <class T> struct MappedDeleter
{
    size_t count = 0;
    void operator()(T* items) const noexcept
    {
        std::destroy_n(items, count);
        ::operator delete(static_cast<void*>(items), std::align_val_t{alignof(T)});
    }
};
template <class T> using MappedArray = std::unique_ptr<T[], MappedDeleter<T>>;

// count value-initialised records, as make_unique<T[]> gives them, on memory mapped in one call
// before their constructors write it: for large records built whole at construction.
template <class T> MappedArray<T> makeMapped(size_t count)
{
    static_assert(std::is_nothrow_default_constructible_v<T>);
    void* raw = ::operator new(sizeof(T) * count, std::align_val_t{alignof(T)});
    mapNow(raw, sizeof(T) * count);
    T* items = static_cast<T*>(raw);
    std::uninitialized_value_construct_n(items, count);
    return MappedArray<T>(items, MappedDeleter<T>{count});
}

// Frees an array made by makeUntouched.
template <class T> struct UntouchedDeleter
{
    size_t bytes = 0;
    void operator()(T* items) const noexcept { munmap(static_cast<void*>(items), bytes); }
};
template <class T> using UntouchedArray = std::unique_ptr<T[], UntouchedDeleter<T>>;

// count zero records on pages of their own that stay unmapped until written or mapNow maps them:
// for memory only a module that runs writes. Throws std::bad_alloc when the system refuses.
template <class T> UntouchedArray<T> makeUntouched(size_t count)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    const size_t bytes = sizeof(T) * (count > 0 ? count : 1);
    void* raw = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    return UntouchedArray<T>(static_cast<T*>(raw), UntouchedDeleter<T>{bytes});
}

} // namespace HB_PageMapping
