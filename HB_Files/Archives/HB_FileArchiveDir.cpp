#include "Archives/HB_FileArchiveDir.h"

#include "Core/Log/HB_STD_Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace HB_FileArchive::DIR
{

namespace
{
class FileStream : public HB_FileArchive::Reader::Stream
{
  public:
    explicit FileStream(int fd) : mFd(fd) {}
    ~FileStream() override { close(); }

    int64_t read(uint8_t* target, uint64_t capacity) override
    {
        for (;;)
        {
            const ssize_t got = ::read(mFd, target, capacity);
            if (got >= 0 || errno != EINTR) return got;
        }
    }
    std::string error() override { return std::strerror(errno); }
    std::string close() override
    {
        if (mFd >= 0) ::close(mFd);
        mFd = -1;
        return {};
    }

  private:
    int mFd; // owned until close
};

Entry folderEntry(const std::string& relative)
{
    return Entry{relative, 0, 0, 0, false, 0, true};
}
} // namespace

bool Reader::load(const fs::path& archivePath, RootPathType rootType, const SkipFilter& skip)
{
    entries.clear();
    path = archivePath.string();
    const fs::path folder = archivePath.lexically_normal();
    rootPath = folder;
    if (rootType == RootPathType::parent)
    {
        // a trailing separator leaves an empty last element: the folder is the one before it
        const fs::path named = folder.has_filename() ? folder : folder.parent_path();
        rootPath = named.parent_path();
        entries.push_back(folderEntry(named.filename().string()));
    }
    try
    {
        walk(skip);
    }
    catch (const std::exception& error)
    {
        lastError = fmt::format("Could not list folder '{}': {}", path, error.what());
        HB_STD::debugPrintText("ERROR: " + lastError);
        return false;
    }
    loadConfig();
    return true;
}

void Reader::walk(const SkipFilter& skip)
{
    std::error_code error;
    const fs::path start = fs::path(path).lexically_normal();
    fs::recursive_directory_iterator items(start, error);
    if (error) return; // a root that cannot be opened lists nothing
    for (; items != fs::recursive_directory_iterator(); items.increment(error))
    {
        if (error) throw fs::filesystem_error("walk", start, error);
        const fs::directory_entry& item = *items;
        // relative to the root: the folders above it (a hidden ~/.local among them) are no business of a
        // filter
        const std::string relative = item.path().lexically_relative(rootPath).generic_string();
        if (skip && skip(fs::path(relative))) continue;
        if (item.is_symlink())
        {
            HB_STD::debugPrintText(fmt::format("note: leaving out link {}.", item.path().string()));
            continue;
        }
        if (item.is_directory())
            entries.push_back(folderEntry(relative));
        else if (item.is_regular_file())
        {
            const uint64_t size = item.file_size();
            const uint32_t crc = withChecksums ? HB_FileView::FileMap(item.path()).crc32() : 0;
            entries.push_back(Entry{relative, size, size, crc, withChecksums, 0});
        }
    }
}

std::optional<HB_FileView::Buffer> Reader::readFile(const std::string& name)
{
    const fs::path file = rootPath / name;
    if (std::string reason = checkEntryPath(name);
        !reason.empty() || !checkConfinedPath(rootPath, file).empty())
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: refused to read '{}' from folder '{}'.", name, rootPath.string()));
        return HB_FileView::Buffer();
    }
    return HB_FileView::FileMap(file);
}

std::unique_ptr<HB_FileArchive::Reader::Stream> Reader::openEntry(const Entry& entry)
{
    const fs::path file = rootPath / entry.path;
    if (!checkConfinedPath(rootPath, file).empty()) return nullptr;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<FileStream>(fd);
}

} // namespace HB_FileArchive::DIR
