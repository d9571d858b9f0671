/*
 * Reads entries out of sound archives, into memory or onto disk, and holds the path and name
 * checks that guard those writes. The reading code here reaches an archive solely through
 * openEntry and the Stream it returns, so the size and checksum checks are the same for a ZIP file
 * and a folder. readFile looks an entry up and collects its bytes, while extractFile first vets
 * the destination and then streams in chunks. A loaded reader is needed, since lookups search the
 * entries list. Failures in extraction leave their reason in lastError; readEntry logs its own.
 */
#include "Archives/HB_FileArchive.h"

#include "Archives/HB_FileArchiveDir.h"
#include "Archives/HB_FileArchiveZip.h"
#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_PathHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace HB_FileArchive
{

namespace
{
// 65536 bytes: the size of one read, and the most that readEntry reserves on the word of a
// declared size.
constexpr uint64_t kChunkBytes = 1 << 16;

// symlink_status looks at the link itself, so a link whose target is gone still counts; a path
// that does not exist is no link.
bool isLink(const fs::path& p)
{
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(p, error));
}

// Writes all bytes; false on a write error.
bool writeAll(int fd, const uint8_t* data, size_t size)
{
    // write may take fewer bytes than asked, so the rest is offered again; a call interrupted by a
    // signal is simply repeated. Size 0 succeeds without a write.
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}
} // namespace

// Compares as paths, element by element, so "a//b" finds "a/b"; letter case counts. The first
// match wins. The pointer leads into entries and dies when that vector is changed.
const Entry* Reader::findEntry(const std::string& name) const
{
    const fs::path wanted(name);
    for (const Entry& entry : entries)
        if (fs::path(entry.path) == wanted) return &entry;
    return nullptr;
}

std::optional<std::vector<uint8_t>> Reader::readEntry(const Entry& entry)
{
    std::unique_ptr<Stream> stream = openEntry(entry);
    if (!stream)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: Can't open file {} in zip archive `{}'", entry.path, path));
        return std::nullopt;
    }
    // grown as bytes arrive, so a header that lies about the size cannot make us allocate it
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(std::min<uint64_t>(entry.size, kChunkBytes)));
    std::vector<uint8_t> chunk(kChunkBytes);
    uint64_t count = 0;
    for (;;)
    {
        const int64_t got = stream->read(chunk.data(), chunk.size());
        if (got < 0)
        {
            HB_STD::debugPrintText(fmt::format("ERROR: while loading file {} in zip archive `{}': {}.",
                                               entry.path, path, stream->error()));
            return std::nullopt;
        }
        // The count grows before the test, so an overrun is counted but its chunk is not kept.
        // With a declared size of 100 and two reads of 60, count ends at 120, 60 bytes are held,
        // and the comparison after the loop refuses the entry.
        if (got == 0 || (count += uint64_t(got)) > entry.size) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    if (count != entry.size)
    {
        HB_STD::debugPrintText(fmt::format(
            "ERROR: while loading file {} in zip archive `{}'. Decompressed lenght is {} but expected {}.",
            entry.path, path, count, entry.size));
        return std::nullopt;
    }
    if (const std::string closeError = stream->close(); !closeError.empty())
    {
        // a failed checksum means the bytes are not the archive's: they are not handed out
        HB_STD::debugPrintText(fmt::format("ERROR: while closing file {} in zip archive `{}': {}.",
                                           entry.path, path, closeError));
        return std::nullopt;
    }
    return bytes;
}

std::optional<HB_FileView::Buffer> Reader::readFile(const std::string& name)
{
    const Entry* entry = findEntry(name);
    if (!entry) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = readEntry(*entry);
    if (!bytes) return std::nullopt;
    return HB_FileView::Buffered(std::move(*bytes));
}

// All checks on the destination come before the entry is opened, so a refusal creates nothing on
// disk. An empty confineTo skips the confinement check.
bool Reader::extractFile(const std::string& name, const fs::path& destination, const fs::path& confineTo)
{
    if (!confineTo.empty())
    {
        if (std::string reason = checkConfinedPath(confineTo, destination); !reason.empty())
        {
            lastError = fmt::format("Destination '{}' refused: {}.", destination.string(), reason);
            return false;
        }
    }
    std::error_code error;
    // Asks about the name itself, so even a link that leads nowhere counts as an existing file.
    if (fs::exists(fs::symlink_status(destination, error)))
    {
        lastError = fmt::format("Destination file '{}' already exists.", destination.string());
        return false;
    }
    // The parent folder is not made here; the caller makes it first. A bare file name has an empty
    // parent path and is refused.
    if (!fs::is_directory(destination.parent_path(), error))
    {
        lastError = fmt::format("Destination parent directory '{}' does not exist.",
                                destination.parent_path().string());
        return false;
    }
    const Entry* entry = findEntry(name);
    if (!entry)
    {
        lastError = fmt::format("Could not read file '{}' from archive.", name);
        return false;
    }
    return streamToFile(*entry, destination);
}

bool Reader::streamToFile(const Entry& entry, const fs::path& destination)
{
    // Opened before the destination is created, so an entry that cannot be opened leaves no file.
    std::unique_ptr<Stream> stream = openEntry(entry);
    if (!stream)
    {
        lastError = fmt::format("Could not read file '{}' from archive.", entry.path);
        return false;
    }
    // O_EXCL with O_NOFOLLOW: never replaces a file, never follows a link planted at the name
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        lastError = std::strerror(errno);
        HB_STD::debugPrintText(fmt::format("ERROR: Could not open file for writing at '{}' - {}",
                                           destination.string(), lastError));
        return false;
    }
    std::string failure;
    std::vector<uint8_t> chunk(kChunkBytes);
    uint64_t count = 0;
    // The first failure text ends the loop and is the one reported. The size test stands before
    // writeAll, so the file never grows past entry.size: with 100 declared, a second read of 60
    // fails while 60 bytes are on disk.
    while (failure.empty())
    {
        const int64_t got = stream->read(chunk.data(), chunk.size());
        if (got < 0)
            failure = fmt::format("Could not read file '{}' from archive: {}.", entry.path, stream->error());
        else if (got == 0)
            break;
        else if ((count += uint64_t(got)) > entry.size)
            failure = fmt::format("File '{}' in archive is larger than its declared size {}.", entry.path,
                                  entry.size);
        else if (!writeAll(fd, chunk.data(), size_t(got)))
            failure = fmt::format("Could not write '{}': {}.", destination.string(), std::strerror(errno));
    }
    if (failure.empty() && count != entry.size)
        failure =
            fmt::format("File '{}' in archive has {} bytes, but declares {}.", entry.path, count, entry.size);
    // A checksum error can show up as late as here, after all bytes are written, so success waits
    // for this result.
    if (failure.empty())
        if (std::string closeError = stream->close(); !closeError.empty())
            failure = fmt::format("Could not read file '{}' from archive: {}.", entry.path, closeError);
    // close stands first in the condition so that the descriptor is released after a failure too;
    // its own error, such as a delayed write error, counts when nothing failed earlier.
    if (::close(fd) != 0 && failure.empty())
        failure = fmt::format("Could not write '{}': {}.", destination.string(), std::strerror(errno));
    if (failure.empty()) return true;
    // a file cut short must not look installed
    ::unlink(destination.c_str());
    lastError = failure;
    return false;
}

std::string Reader::getTitle() const
{
    if (hasUserData("title")) return get<std::string>("title");
    return fs::path(path).filename().string();
}

// Judges by name, without opening the file. The folder test comes first and follows links, so a
// folder called "Pads.zip" is a typeDirectory. Extensions are compared exactly: ".ZIP" gives
// typeNone.
Type getType(const fs::path& archivePath)
{
    std::error_code error;
    if (fs::is_directory(fs::status(archivePath, error))) return typeDirectory;
    const std::string extension = archivePath.extension().string();
    if (extension == ".ostrel-locale") return typeLocale;
    if (extension == ".ostrel-soundset") return typeSoundSet;
    if (extension == ".zip") return typeZip;
    return typeNone;
}

// The reader comes back unloaded, and null for typeNone, so callers test it before calling load.
std::unique_ptr<Reader> createReader(const fs::path& archivePath)
{
    switch (getType(archivePath))
    {
    case typeZip:
    case typeSoundSet:
    case typeLocale:
        return std::make_unique<ZIP::Reader>();
    case typeDirectory:
        return std::make_unique<DIR::Reader>();
    default:
        return nullptr;
    }
}

// Null for typeDirectory and typeNone: folders can be read but have no writer. The extension
// handed over is what tells the three ZIP kinds apart.
std::unique_ptr<Writer> createWriter(Type type)
{
    switch (type)
    {
    case typeZip:
        return std::make_unique<ZIP::Writer>(".zip");
    case typeSoundSet:
        return std::make_unique<ZIP::Writer>(".ostrel-soundset");
    case typeLocale:
        return std::make_unique<ZIP::Writer>(".ostrel-locale");
    default:
        return nullptr;
    }
}

bool hasConfigFile(const fs::path& folder)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(folder / "config.json", error));
}

// Expects a path relative to the packed folder: each element is tested, so a dot folder above the
// root would exclude everything. "Kits/.cache/a.wav" is left out because of its middle element.
bool standardExclusionFilter(const fs::path& path)
{
    if (path.extension() == ".json") return true;
    for (const fs::path& element : path)
    {
        const std::string text = element.string();
        if (text == "__MACOSX" || (!text.empty() && text[0] == '.')) return true;
    }
    return false;
}

std::string checkEntryPath(const std::string& name)
{
    if (name.empty()) return "has no name";
    if (name.size() > kMaxEntryPathLength) return "has a name that is too long";
    std::string text = name;
    for (char& c : text)
    {
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative and being
        // taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "has a control character in its name";
        if (c == '\\') c = '/';
    }
    if (text.front() == '/') return "has an absolute name";
    if (text.size() >= 2 && text[1] == ':') return "names a drive";
    // One '/' is allowed as a folder's mark. "/" alone was refused above, so text is not empty
    // afterwards.
    if (text.back() == '/') text.pop_back();
    size_t start = 0;
    // The <= lets an empty last element be seen: "a//" has become "a/", the second round starts at
    // 2, equal to the size, and finds an empty element. For "a/b" start ends at 4, past the size
    // of 3.
    while (start <= text.size())
    {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view element(text.data() + start, end - start);
        if (element.empty()) return "has an empty path element";
        if (element == "." || element == "..") return "has a '.' or '..' path element";
        if (element.size() > kMaxNameLength) return "has a path element that is too long";
        start = end + 1;
    }
    return {};
}

// First compares the paths as text, then looks for links on disk. For root "/r" and destination
// "/r/a/b.wav" it tests "/r/a" and "/r/a/b.wav", but not "/r" itself. "/r/../x" normalises to "/x"
// and is refused, and so is the root itself, whose relative path is ".".
std::string checkConfinedPath(const fs::path& root, const fs::path& destination)
{
    const fs::path base = root.lexically_normal();
    const fs::path relative = destination.lexically_normal().lexically_relative(base);
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        return "outside the target folder";
    fs::path walk = base;
    for (const fs::path& element : relative)
    {
        if (element == "." || element == "..") return "outside the target folder";
        walk /= element;
        if (isLink(walk)) return fmt::format("'{}' is a link", walk.string());
    }
    return {};
}

// Control characters are looked for in the raw title, before makeValidFileName can change them;
// the length limit applies to the resulting name.
std::optional<std::string> fileNameForTitle(const std::string& title)
{
    for (unsigned char c : title)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    std::string name = HB_STD::makeValidFileName(title);
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxTitleLength) return std::nullopt;
    return name;
}

std::string printableText(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// "Pads.v1.2.zip" becomes "Pads.v1", so a dot inside a title counts as an extension too.
fs::path withoutTwoExtensions(const fs::path& archivePath)
{
    fs::path result = archivePath;
    if (result.has_extension()) result.replace_extension();
    if (result.has_extension()) result.replace_extension();
    return result;
}

std::error_code MadeFolders::make(const fs::path& folder)
{
    std::vector<fs::path> missing;
    std::error_code error;
    // The missing folders are noted before they are made, since afterwards they look like any
    // other. With just "/a" present, "/a/b/c" notes "/a/b/c", then "/a/b".
    for (fs::path walk = folder; !walk.empty() && !fs::exists(fs::symlink_status(walk, error));
         walk = walk.parent_path())
    {
        missing.push_back(walk);
        // A root path is its own parent, so without this the walk would not end.
        if (walk == walk.parent_path()) break;
    }
    fs::create_directories(folder, error);
    mMade.insert(mMade.end(), missing.begin(), missing.end());
    return error;
}

void MadeFolders::removeAll()
{
    // A folder's path is longer than its parent's, so sorting by length empties the parents before
    // their turn comes.
    std::sort(mMade.begin(), mMade.end(),
              [](const fs::path& a, const fs::path& b) { return a.string().size() > b.string().size(); });
    std::error_code error;
    for (const fs::path& folder : mMade)
        if (fs::is_empty(folder, error)) fs::remove(folder, error);
    mMade.clear();
}

} // namespace HB_FileArchive
