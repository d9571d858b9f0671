#pragma once
/* Read-only byte views, so that readers parse a file without copying it.

   HB_FileView::Buffer is one interface over three sources: a read-only memory-mapped file
   (FileMap), a byte vector the view takes over (Buffered) and a text the view takes over
   (String). A view owns its implementation alone (movable, not copyable); pointers from data()
   stay valid exactly as long as the view. An empty view (data() null, size() 0) stands for a
   missing or unreadable file; the reason is logged. Views are immutable and may be read from
   several threads. */

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace HB_FileView
{

class Buffer
{
  public:
    class Impl
    {
      public:
        virtual ~Impl() = default;
        virtual const uint8_t* data() const = 0;
        virtual uint64_t size() const = 0; // bytes
    };

    Buffer() = default;
    Buffer(Buffer&&) noexcept = default;
    Buffer& operator=(Buffer&&) noexcept = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    virtual ~Buffer() = default;

    const uint8_t* data() const { return mImpl ? mImpl->data() : nullptr; }
    const uint8_t* begin() const { return data(); }
    uint64_t size() const { return mImpl ? mImpl->size() : 0; }
    // CRC-32 (ISO-HDLC, as zlib computes it) of the window; 0 for an empty view.
    uint32_t crc32() const;

  protected:
    std::unique_ptr<Impl> mImpl; // null: the empty view
};

// A window of a file: offset and size in bytes, 0 and 0 for the whole file, size 0 for the rest
// of the file from offset. A window that does not lie inside the file is refused (empty view).
class FileMap : public Buffer
{
  public:
    class Impl;
    explicit FileMap(const std::filesystem::path& path, uint64_t offset = 0, uint64_t size = 0);
};

// Takes the vector over (the caller's is left empty). The window is cut at the end of the
// bytes; an offset past the end gives an empty view.
class Buffered : public Buffer
{
  public:
    class Impl;
    explicit Buffered(std::vector<uint8_t>&& bytes, uint64_t offset = 0, uint64_t size = 0);
};

// As Buffered for a text; the window never includes the terminating zero.
class String : public Buffer
{
  public:
    class Impl;
    explicit String(std::string&& text, uint64_t offset = 0, uint64_t size = 0);
};

} // namespace HB_FileView
