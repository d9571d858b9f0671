/*
 * Lists, reads and writes ZIP archives through libzip. Both ways of loading end in one listing
 * pass that fills entries or drops the archive, and openEntry later turns a listed entry into a
 * stream over the still open archive. Writing runs from create through the add calls to flush or
 * close; the add calls only register sources, whose content libzip reads when the archive is
 * closed. A source belongs to libzip once it is accepted and to the caller while it is not, hence
 * the zip_source_free on failure paths.
 */
#include "Archives/HB_FileArchiveZip.h"

#include "Core/Log/HB_STD_Log.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace HB_FileArchive::ZIP
{

namespace
{
// The text belongs to the error object, so it is copied into a string before zip_error_fini
// releases it.
std::string errorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Folds A to Z only ('K', 75, becomes 'k', 107) and leaves other bytes as they are, so UTF-8
// sequences stay intact and the result does not depend on the locale.
std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Owns one open libzip file. read and error need it open; close may be called again and then
// returns empty text, which lets the destructor call it in any state.
class ZipStream : public HB_FileArchive::Reader::Stream
{
  public:
    explicit ZipStream(zip_file_t* file) : mFile(file) {}
    ~ZipStream() override { close(); }

    // Passes on libzip's result: the number of bytes read, 0 at the end of the entry, -1 on
    // failure, after which error() has the reason.
    int64_t read(uint8_t* target, uint64_t capacity) override { return zip_fread(mFile, target, capacity); }
    std::string error() override { return zip_error_strerror(zip_file_get_error(mFile)); }
    std::string close() override
    {
        if (!mFile) return {};
        const int code = zip_fclose(mFile);
        // Cleared whatever the code says, because zip_fclose frees the handle even when it reports
        // an error.
        mFile = nullptr;
        return code == 0 ? std::string() : errorText(code);
    }

  private:
    zip_file_t* mFile; // owned until close
};

// Why a listed item may not be part of an archive we accept; empty when it may.
std::string checkStat(const zip_stat_t& stat, zip_t* archive, uint64_t index)
{
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    // libzip marks in valid which fields it filled in; the checks below and the listing use these
    // four, so an item lacking one is turned down first.
    if ((stat.valid & kNeeded) != kNeeded) return "lacks its name, sizes or checksum";
    if (std::string reason = checkEntryPath(stat.name); !reason.empty()) return reason;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return "is encrypted";
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // For items made on Unix the upper 16 bits of the attributes hold the file mode: 0xA1FF0000
    // shifted gives 0xA1FF, octal 120777, whose type bits 120000 mean a symbolic link.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
        return "is a link";
    if (stat.size > kMaxEntrySize)
        return fmt::format("declares {} bytes, more than {}", stat.size, kMaxEntrySize);
    // Dividing the size avoids both an overflowing product and a division by a comp_size of 0.
    // Were the ratio limit 100, 5000 bytes packed into 49 would be refused (50 > 49) and packed
    // into 50 accepted. Sizes up to kRatioFloor are exempt.
    if (stat.size > kRatioFloor && stat.size / kMaxRatio > stat.comp_size)
        return fmt::format("inflates {} bytes to {}", stat.comp_size, stat.size);
    const std::string_view name(stat.name);
    if (stat.size > 0 && (name.back() == '/' || name.back() == '\\')) return "is a folder with content";
    return {};
}

// A folder is a name ending with a separator, whatever its size says: an empty file is a file.
bool namesFolder(const zip_stat_t& stat)
{
    const std::string_view name(stat.name);
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Brings names to one form for comparing: "Drums\Kick\" becomes "Drums/Kick". The folder test
// looks at the raw name, so the final separator can be dropped here without losing that fact.
std::string entryPath(const zip_stat_t& stat)
{
    std::string text = stat.name;
    std::replace(text.begin(), text.end(), '\\', '/');
    if (namesFolder(stat)) text.pop_back();
    return text;
}
} // namespace

// The error object must outlive the messages built from it and be released on each way out.
zip_t* openZip(const fs::path& archivePath, int flags)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(archivePath.c_str(), 0, -1, &error);
    if (!source)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Could not open archive-file {} - {}", archivePath.string(),
                                           zip_error_strerror(&error)));
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, flags, &error);
    if (!archive)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Could not open archive {} - {}", archivePath.string(),
                                           zip_error_strerror(&error)));
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it and it must not be freed here.
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return archive;
}

// close keeps the handle when it fails, so the archive is then discarded to free it.
Reader::~Reader()
{
    if (archive && !close()) zip_discard(archive);
}

bool Reader::load(const fs::path& archivePath, RootPathType, const SkipFilter& skip)
{
    if (archive) close();
    entries.clear();
    // the consistency check compares every local header with the central directory
    archive = openZip(archivePath, ZIP_RDONLY | ZIP_CHECKCONS);
    return opened(archivePath.string(), skip);
}

bool Reader::loadBytes(const void* bytes, size_t size, const std::string& name)
{
    if (archive) close();
    entries.clear();
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes: they stay the caller's and are read in place.
    zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
    archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Could not open archive {} - {}", name, zip_error_strerror(&error)));
        if (source) zip_source_free(source);
    }
    zip_error_fini(&error);
    return opened(name, {});
}

// Common end of load and loadBytes. The configuration is loaded only once the listing has passed.
bool Reader::opened(const std::string& name, const SkipFilter& skip)
{
    if (!archive)
    {
        lastError = fmt::format("Could not open archive '{}'.", name);
        return false;
    }
    // Set before listing because refuse quotes path in its message.
    path = name;
    if (!listEntries(skip)) return false;
    loadConfig();
    return true;
}

bool Reader::listEntries(const SkipFilter& skip)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // The sign is tested before the cast, which would turn -1 into a huge count.
    if (count < 0 || uint64_t(count) > kMaxEntries)
        return refuse(fmt::format("it lists {} entries, more than {}", count, kMaxEntries));
    std::unordered_set<std::string> fileNames;
    uint64_t total = 0;
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0)
            return refuse(fmt::format("entry {} cannot be read", index));
        // A skipped item goes through none of the checks below, adds nothing to the total and is
        // absent from entries.
        if (skip && skip(fs::path(stat.name))) continue;
        if (std::string reason = checkStat(stat, archive, zip_uint64_t(index)); !reason.empty())
            return refuse(fmt::format("entry '{}' {}", stat.name, reason));
        // The archive's own index is stored because skipping shifts positions: with item 0
        // skipped, item 1 becomes entries[0], yet openEntry must still ask libzip for 1.
        Entry entry{entryPath(stat), stat.size, stat.comp_size, stat.crc, true, zip_uint64_t(index),
                    namesFolder(stat)};
        // names that differ in letter case only would land on one file where case is folded
        if (!entry.isFolder && !fileNames.insert(lowerAscii(entry.path)).second)
            return refuse(fmt::format("entry '{}' repeats the name of another file", entry.path));
        // Summed entry by entry, so listing stops at the first one that passes the limit.
        if ((total += entry.size) > kMaxTotalSize)
            return refuse(fmt::format("its entries hold more than {} bytes", kMaxTotalSize));
        entries.push_back(std::move(entry));
    }
    return refuseFileAndFolderOfOneName(fileNames);
}

// A file and a folder (named, or implied by a path below it) of one name cannot both be unpacked:
// refused at load, before the first entry is written.
bool Reader::refuseFileAndFolderOfOneName(const std::unordered_set<std::string>& fileNames)
{
    // Walks from each entry up through its parents. With a file "Kit" and an entry
    // "kit/Snare.wav", the parent "kit" is found among the lower-case file names and the archive
    // is refused. A file starts at its parent, or it would match itself. The walk ends at the
    // empty parent of a relative path; the root is its own parent, so absolute paths must not get
    // this far.
    for (const Entry& entry : entries)
    {
        fs::path folder(entry.path);
        if (!entry.isFolder) folder = folder.parent_path();
        for (; !folder.empty(); folder = folder.parent_path())
            if (fileNames.count(lowerAscii(folder.string())) != 0)
                return refuse(fmt::format("'{}' names both a file and a folder", folder.string()));
    }
    return true;
}

// Returns false so that callers can return its result directly. It empties entries, so a caller
// looping over them must leave at once. The message is built before path is cleared.
bool Reader::refuse(const std::string& reason)
{
    lastError = fmt::format("Archive '{}' refused: {}.", path, reason);
    HB_STD::debugPrintText("ERROR: " + lastError);
    entries.clear();
    zip_discard(archive);
    archive = nullptr;
    path.clear();
    return false;
}

// False also when nothing is open. After a failure the handle and path are kept for the
// destructor; entries stay listed after a success, but openEntry then returns null.
bool Reader::close()
{
    if (!archive) return false;
    if (zip_close(archive) != 0)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Can't close zip archive `{}'", path));
        return false;
    }
    archive = nullptr;
    path.clear();
    return true;
}

// The stream draws on the open archive, so it has to be read before the reader is closed or loads
// again.
std::unique_ptr<HB_FileArchive::Reader::Stream> Reader::openEntry(const Entry& entry)
{
    if (!archive) return nullptr;
    zip_file_t* file = zip_fopen_index(archive, entry.archiveIndex, 0);
    if (!file) return nullptr;
    return std::make_unique<ZipStream>(file);
}

// Closing writes what was added, and the result is lost here; a caller that must know whether
// writing worked calls close itself.
Writer::~Writer()
{
    if (archive) close();
}

bool Writer::create(const fs::path& archivePath)
{
    if (archive)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Zip archive already open at {}.", path));
        return false;
    }
    std::error_code error;
    // symlink_status looks at the name itself, so even a link pointing nowhere counts as existing.
    if (fs::exists(fs::symlink_status(archivePath, error)))
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Archive {} already exists.", archivePath.string()));
        return false;
    }
    // libzip writes nothing until close, so a missing folder would otherwise only fail at the very end
    const fs::path folder = archivePath.parent_path().empty() ? fs::path(".") : archivePath.parent_path();
    if (!fs::is_directory(folder, error))
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Archive folder {} does not exist.", folder.string()));
        return false;
    }
    return open(archivePath, ZIP_CREATE | ZIP_EXCL);
}

// Shared by create and flush. The progress callback belongs to one archive handle, so it is
// registered anew at each opening.
bool Writer::open(const fs::path& archivePath, int flags)
{
    archive = openZip(archivePath, flags);
    if (!archive)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Could not create archive at {}.", archivePath.string()));
        return false;
    }
    path = archivePath.string();
    // libzip keeps the raw this pointer, so the writer must stay at its address while the archive
    // is open. onWriting is looked up at each report and may therefore be set or changed after
    // create.
    zip_register_progress_callback_with_state(
        archive, 0.001, // a tenth of a percent: a large archive still reports every second
        [](zip_t*, double share, void* writer)
        {
            if (auto& report = static_cast<Writer*>(writer)->onWriting) report(share);
        },
        nullptr, this);
    return true;
}

// zip_close does the actual writing. Unlike in the reader, a failure discards the handle and the
// pending additions, so the writer ends up closed either way.
bool Writer::close()
{
    if (!archive) return false;
    const bool written = zip_close(archive) == 0;
    if (!written)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Can't close zip archive `{}'", path));
        zip_discard(archive);
    }
    archive = nullptr;
    path.clear();
    return written;
}

bool Writer::flush()
{
    if (!archive) return false;
    // Copied first, since close clears path.
    const std::string reopen = path;
    // ZIP_CREATE is needed because libzip leaves no file for an archive without entries; ZIP_EXCL
    // would fail on the file just written.
    return close() && open(reopen, ZIP_CREATE | ZIP_CHECKCONS);
}

bool Writer::addFile(const std::string& name, const void* data, uint64_t size, bool overwrite)
{
    if (!archive) return false;
    // The final 0 means the bytes are neither copied nor freed by libzip: data must stay valid and
    // unchanged until flush or close has returned.
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (!source)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: Could not add file {} to archive, zip_source_buffer failed. - {}.", name,
                        zip_strerror(archive)));
        return false;
    }
    // Without overwrite, a name already in the archive makes the call fail.
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | (overwrite ? ZIP_FL_OVERWRITE : 0)) <
        0)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: Could not add file {} to archive, zip_file_add failed - {}.", name,
                        zip_strerror(archive)));
        zip_source_free(source);
        return false;
    }
    return true;
}

bool Writer::addFileFromPath(const std::string& name, const fs::path& source, bool overwrite)
{
    std::error_code error;
    zip_source_t* file = nullptr;
    // a link is never followed into the archive
    if (archive && fs::is_regular_file(fs::symlink_status(source, error)))
        file = zip_source_file(archive, source.c_str(), 0, -1);
    if (!file)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: Could not add file {} to archive, could not load file {}.",
                                           name, source.string()));
        return false;
    }
    if (zip_file_add(archive, name.c_str(), file, ZIP_FL_ENC_UTF_8 | (overwrite ? ZIP_FL_OVERWRITE : 0)) < 0)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: Could not add file {} to archive, zip_file_add failed - {}.", name,
                        zip_strerror(archive)));
        zip_source_free(file);
        return false;
    }
    return true;
}

// libzip adds the trailing slash when name lacks one, and fails if the folder is already there.
bool Writer::addDirectory(const std::string& name)
{
    if (!archive) return false;
    if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: Could not add directory {} to archive, zip_dir_add failed - {}.", name,
                        zip_strerror(archive)));
        return false;
    }
    return true;
}

} // namespace HB_FileArchive::ZIP
