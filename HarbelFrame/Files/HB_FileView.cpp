#include "Files/HB_FileView.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <boost/iostreams/device/mapped_file.hpp>
#include <zlib.h>

namespace fs = std::filesystem;

namespace HB_FileView
{
namespace
{

// A window of a buffer of total bytes, as (offset, size) in bytes.
struct Window
{
    uint64_t offset = 0;
    uint64_t size = 0;
};

// 0 and 0: everything; size 0: from offset to the end; cut at the end; past the end: nothing.
Window windowOf(uint64_t total, uint64_t offset, uint64_t size)
{
    if (offset == 0 && size == 0) return {0, total};
    if (offset >= total) return {};
    uint64_t rest = total - offset;
    return {offset, size == 0 ? rest : std::min(size, rest)};
}

} // namespace

uint32_t Buffer::crc32() const
{
    if (size() == 0) return 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // crc32_z takes the whole size: windows above 4 GiB are not cut to 32 bits
    return static_cast<uint32_t>(::crc32_z(crc, data(), size()));
}

// ---- FileMap -----------------------------------------------------------------------------------

class FileMap::Impl : public Buffer::Impl
{
  public:
    // skip: bytes between the mapping's page-aligned start and the window
    Impl(boost::iostreams::mapped_file_source source, uint64_t skip, uint64_t size)
        : mSource(std::move(source)), mSkip(skip), mSize(size)
    {
    }

    const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(mSource.data()) + mSkip; }
    uint64_t size() const override { return mSize; }

  private:
    boost::iostreams::mapped_file_source mSource; // read-only, shared with the page cache
    uint64_t mSkip;
    uint64_t mSize;
};

namespace
{

std::unique_ptr<Buffer::Impl> loadWholeFile(const fs::path& path)
{
    try
    {
        // opening a pipe or a device would wait or read forever; a folder cannot be mapped
        std::error_code ignored;
        fs::file_status status = fs::status(path, ignored);
        if (fs::exists(status) && !fs::is_regular_file(status))
        {
            HB_STD::debugPrintFmt("ERROR: FileMap::Impl::load {} failed - {}.", path.string(),
                                  "not a regular file");
            return nullptr;
        }
        boost::iostreams::mapped_file_source source(path.string());
        if (!source.is_open())
        {
            HB_STD::debugPrintFmt("ERROR: FileMap::Impl::load {} failed - is_open() returned false.",
                                  path.string());
            return nullptr;
        }
        uint64_t size = source.size();
        return std::make_unique<FileMap::Impl>(std::move(source), 0, size);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR: FileMap::Impl::load {} failed - {}.", path.string(), error.what());
        return nullptr;
    }
}

std::unique_ptr<Buffer::Impl> mapWindow(const fs::path& path, uint64_t offset, uint64_t size, uint64_t length)
{
    try
    {
        // mappings start on a page boundary; the view skips the bytes before the offset
        uint64_t alignment = boost::iostreams::mapped_file_source::alignment();
        uint64_t start = offset - offset % alignment;
        boost::iostreams::mapped_file_source source(path.string(), offset - start + length,
                                                    static_cast<boost::iostreams::stream_offset>(start));
        if (!source.is_open())
        {
            HB_STD::debugPrintFmt(
                "ERROR: load {} with offset {} and size {} failed - is_open() returned false.", path.string(),
                offset, size);
            return nullptr;
        }
        return std::make_unique<FileMap::Impl>(std::move(source), offset - start, length);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR: load {} with offset {} and size {} failed - {}.", path.string(), offset,
                              size, error.what());
        return nullptr;
    }
}

// The window runs from offset for size bytes (to the end for size 0) and must lie in the file:
// touching a mapping beyond the end of its file kills the process.
std::unique_ptr<Buffer::Impl> loadWindow(const fs::path& path, uint64_t offset, uint64_t size)
{
    uint64_t fileSize = 0;
    try
    {
        fileSize = fs::file_size(path); // refuses folders, pipes and devices
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt(
            "ERROR: load {} with offset {} and size {} failed while getting file size - {}.", path.string(),
            offset, 0, error.what());
        return nullptr;
    }
    if (offset >= fileSize)
    {
        HB_STD::debugPrintFmt("ERROR: load {} with offset {} and file size {} failed - offset >= file size.",
                              path.string(), offset, fileSize);
        return nullptr;
    }
    if (size > fileSize - offset)
    {
        HB_STD::debugPrintFmt("ERROR: load {} with offset {} and size {} failed - {}.", path.string(), offset,
                              size, fmt::format("window ends beyond the file size {}", fileSize));
        return nullptr;
    }
    return mapWindow(path, offset, size, size == 0 ? fileSize - offset : size);
}

} // namespace

FileMap::FileMap(const fs::path& path, uint64_t offset, uint64_t size)
{
    mImpl = offset == 0 && size == 0 ? loadWholeFile(path) : loadWindow(path, offset, size);
}

// ---- Buffered and String -------------------------------------------------------------------------

// Owns a container of bytes and shows a window of it.
template <class Container> class OwnedWindow : public Buffer::Impl
{
  public:
    OwnedWindow(Container&& content, Window window) : mContent(std::move(content)), mSize(window.size)
    {
        // taken from the member: a short text's bytes move with the object
        mData = reinterpret_cast<const uint8_t*>(mContent.data()) + window.offset;
    }

    const uint8_t* data() const override { return mData; }
    uint64_t size() const override { return mSize; }

  private:
    Container mContent;
    const uint8_t* mData;
    uint64_t mSize;
};

class Buffered::Impl : public OwnedWindow<std::vector<uint8_t>>
{
    using OwnedWindow::OwnedWindow;
};

class String::Impl : public OwnedWindow<std::string>
{
    using OwnedWindow::OwnedWindow;
};

Buffered::Buffered(std::vector<uint8_t>&& bytes, uint64_t offset, uint64_t size)
{
    std::vector<uint8_t> content = std::move(bytes); // taken over in every case
    Window window = windowOf(content.size(), offset, size);
    if (window.size > 0) mImpl = std::make_unique<Impl>(std::move(content), window);
}

String::String(std::string&& text, uint64_t offset, uint64_t size)
{
    std::string content = std::move(text); // taken over in every case
    Window window = windowOf(content.size(), offset, size);
    if (window.size > 0) mImpl = std::make_unique<Impl>(std::move(content), window);
}

} // namespace HB_FileView
