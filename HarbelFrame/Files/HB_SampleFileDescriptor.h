#pragma once
/* HB_SampleFileDescriptor: the 624-byte value of a parameter that names a file below one of the
   product's special folders (a sample, a wavetable, a modal profile). Stored in presets and host
   state as raw bytes, so every field is untrusted: the path may lack its terminator, leave the
   folder or come from a machine of the other byte order (the magic then reads swapped). */

#include <cstdint>
#include <cstring>

struct HB_SampleFileDescriptor
{
    static constexpr uint32_t kMagic = 0x53464472;
    static constexpr uint32_t kSwappedMagic = 0x72444653;
    static constexpr int32_t kPathSize = 512;
    static constexpr int32_t kWords = 27;
    // word 2: how the file was found; word 3: the slot's state
    static constexpr int32_t kFoundWord = 2;
    static constexpr int32_t kStateWord = 3;
    static constexpr int32_t kFoundInTree = 7;
    static constexpr int32_t kStateEmptyRequest = 4;
    static constexpr int32_t kStateEmptied = 5;

    char path[kPathSize]; // relative to the folder, '/' separated, zero-terminated
    uint32_t magic;
    int32_t words[kWords];

    // Path and words zeroed, magic set.
    void clear() noexcept
    {
        std::memset(this, 0, sizeof(*this));
        magic = kMagic;
    }
    bool isSwapped() const noexcept { return magic == kSwappedMagic; }
    // Reverses the bytes of the magic and of every word; the path stays as it is.
    void swapBytes() noexcept;
    // False when the path has no terminator within its field.
    bool hasTerminatedPath() const noexcept { return std::memchr(path, 0, kPathSize) != nullptr; }
};

static_assert(sizeof(HB_SampleFileDescriptor) == 624);

// A descriptor path that names a place inside its folder: relative, without "." or ".."
// elements, without backslashes or control characters, terminated within the field.
bool isConfinedRelativePath(const char* path, int32_t size) noexcept;
