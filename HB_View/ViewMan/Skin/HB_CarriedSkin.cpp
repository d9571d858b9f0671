#include "ViewMan/Skin/HB_CarriedSkin.h"

#include "Core/Log/HB_STD_Log.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace fs = std::filesystem;

extern const char kCarriedSkinZip[];
extern const char kCarriedSkinZipEnd[];
extern const char kCarriedSkinSha256[];

namespace
{

constexpr const char* kCompleteMark = ".complete";   // written last: a folder without it is unfinished
constexpr uint64_t kMostUnpackedBytes = 64ull << 20; // no skin of ours comes near; a bad zip stops here

// A name inside the folder: relative, no "." or ".." steps.
bool isSafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/') return false;
    for (const fs::path& part : fs::path(name))
        if (part == ".." || part == ".") return false;
    return true;
}

bool writeEntry(zip_t* archive, zip_uint64_t index, const fs::path& target, uint64_t& budget)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size > budget)
        return false;
    budget -= stat.size;
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return false;
    std::vector<char> bytes(stat.size);
    const zip_int64_t read = stat.size ? zip_fread(file, bytes.data(), stat.size) : 0;
    zip_fclose(file);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) return false;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// The zip held in memory, opened for reading; null (with a log line) when it is no zip.
zip_t* openZip(std::string_view zip)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive)
    {
        if (source) zip_source_free(source);
        HB_STD::debugPrintFmt("ERROR: the carried skin cannot be read: {}", zip_error_strerror(&error));
    }
    zip_error_fini(&error);
    return archive;
}

// A real folder (no link) of this user that no one else may enter.
bool isPrivateFolder(const fs::path& folder)
{
    struct stat info{};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

// Closes a folder of this user's from before that others could enter but not write into; opened
// without following a link, so nothing planted at the name is changed.
void closeOwnFolder(const fs::path& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info{};
    if (fstat(fd, &info) == 0 && info.st_uid == getuid() && (info.st_mode & 022) == 0 && (info.st_mode & 077) != 0)
        fchmod(fd, 0700);
    close(fd);
}

// A fresh folder made before by this user, name-XXXXXX in the temporary folder and private as
// privateTemporaryBase wants it (anyone may plant such a name, but no one else can make it a real
// folder of this user); the first by name, empty when there is none. Each process that finds the
// name held would otherwise unpack a skin of its own there and leave it behind.
fs::path earlierFreshFolder(const fs::path& temporary, const std::string& name)
{
    constexpr size_t kSuffixLength = 7; // "-XXXXXX"
    std::error_code error;
    fs::path first;
    for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error))
    {
        const std::string entry = it->path().filename().string();
        if (entry.size() == name.size() + kSuffixLength && entry.starts_with(name + "-") &&
            isPrivateFolder(it->path()) && (first.empty() || it->path() < first))
            first = it->path();
    }
    return first;
}

// The folder of this user in the shared temporary folder, ostrel-<uid>, made with no access for
// others. Anyone may create names there, so the name is used only when it is a private folder of
// this user; when someone else holds it (a link, another user's folder, one open to others), a
// fresh folder of this user's serves instead: one made before (by this process or another), else
// a new one (mkdtemp). Empty when neither can be had.
fs::path privateTemporaryBase()
{
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) return {};
    const std::string name = "ostrel-" + std::to_string(getuid());
    const fs::path base = temporary / name;
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
    closeOwnFolder(base);
    if (isPrivateFolder(base)) return base;
    static std::mutex freshMutex;
    static fs::path fresh; // made once a process (and again when it went), so each editor finds it unpacked
    const std::lock_guard<std::mutex> lock(freshMutex);
    if (fresh.empty() || fresh.parent_path() != temporary || !isPrivateFolder(fresh))
    {
        fresh = earlierFreshFolder(temporary, name);
        std::string pattern = (temporary / (name + "-XXXXXX")).string();
        if (fresh.empty()) fresh = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
        HB_STD::debugPrintFmt("ERROR: {} is not a private folder of this user (a link, another user's folder, "
                              "or open to others): the carried skin is unpacked into {}",
                              base.string(), fresh.empty() ? std::string("no folder") : fresh.string());
    }
    return fresh;
}

// $XDG_CACHE_HOME, else ~/.cache; empty when neither is known.
fs::path userCacheBase()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return cache;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache";
    return {};
}

fs::path skinFolderIn(const fs::path& base, const std::string& product)
{
    return base / "ostrel" / product / (std::string("Skin-") + std::string(kCarriedSkinSha256).substr(0, 16));
}

// The CRC-32 of a regular file (no link), or nothing when it is none or cannot be read.
std::optional<uint32_t> fileCrc(const fs::path& file, uint64_t size)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error)) || fs::file_size(file, error) != size || error)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes(64 << 10);
    uLong crc = crc32(0L, Z_NULL, 0);
    while (in)
    {
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
    return static_cast<uint32_t>(crc);
}

// What makes an unpacked folder differ from the zip (a file missing, changed, a link, or one more);
// none when it holds the zip's files as they are packed. A folder found complete may have been
// damaged since, so it is read no more trustingly than a skin of the user's.
std::optional<std::string> findDifference(zip_t* archive, const fs::path& folder)
{
    size_t files = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !stat.name ||
            !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_CRC))
            return "an entry of the zip cannot be read";
        const std::string name = stat.name;
        if (name.empty() || name.back() == '/') continue;
        ++files;
        if (fileCrc(folder / name, stat.size) != stat.crc) return name + " is missing or changed";
    }
    std::error_code error;
    size_t found = 0;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found += !it->is_directory(error) || it->is_symlink(error);
    if (error) return "the folder cannot be read";
    return found == files + 1 ? std::nullopt : std::optional<std::string>("it holds files the zip does not");
}

// The folder, unpacked now or before; empty when it cannot be made there.
fs::path unpackInto(const fs::path& folder, std::string_view zip, zip_t* archive)
{
    std::error_code error;
    if (fs::is_regular_file(folder / kCompleteMark, error))
    {
        const std::optional<std::string> difference = findDifference(archive, folder);
        if (!difference) return folder;
        HB_STD::debugPrintFmt("the carried skin in {} is unpacked again: {}", folder.string(), *difference);
        // moved aside first: an editor of another process may still read the old files
        const fs::path stale = folder.string() + ".stale-" + std::to_string(getpid());
        fs::remove_all(stale, error);
        fs::rename(folder, stale, error);
        fs::remove_all(error ? folder : stale, error);
    }
    const fs::path partial = folder.string() + ".part-" + std::to_string(getpid());
    fs::remove_all(partial, error);
    fs::create_directories(folder.parent_path(), error);
    const bool unpacked = !error && HB_unpackSkinZip(zip, partial) &&
                          static_cast<bool>(std::ofstream(partial / kCompleteMark) << "unpacked\n");
    if (unpacked) fs::rename(partial, folder, error);
    fs::remove_all(partial, error);
    return fs::is_regular_file(folder / kCompleteMark, error) && !findDifference(archive, folder) ? folder
                                                                                                   : fs::path();
}

} // namespace

bool HB_unpackSkinZip(std::string_view zip, const fs::path& folder)
{
    zip_t* archive = openZip(zip);
    if (!archive) return false;
    std::error_code made;
    bool good = fs::create_directories(folder, made) && !made;
    uint64_t budget = kMostUnpackedBytes;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; good && i < count; ++i)
    {
        const char* entry = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        const std::string name = entry ? entry : "";
        if (!isSafeEntryName(name))
        {
            HB_STD::debugPrintFmt("ERROR: the carried skin holds an entry outside its folder: '{}'", name);
            good = false;
        }
        else if (name.back() == '/')
            fs::create_directories(folder / name, made);
        else
            good = writeEntry(archive, static_cast<zip_uint64_t>(i), folder / name, budget);
    }
    zip_discard(archive);
    if (!good)
        HB_STD::debugPrintFmt("ERROR: the carried skin could not be unpacked into {}", folder.string());
    return good;
}

fs::path HB_carriedSkinFolder(const char* product)
{
    const std::string_view zip(kCarriedSkinZip, static_cast<size_t>(kCarriedSkinZipEnd - kCarriedSkinZip));
    if (zip.empty() || !product || !*product) return {};
    zip_t* archive = openZip(zip);
    if (!archive) return {};
    fs::path unpacked;
    if (const fs::path cache = userCacheBase(); !cache.empty())
        unpacked = unpackInto(skinFolderIn(cache, product), zip, archive);
    // the temporary folder only when the cache cannot be written
    if (unpacked.empty())
        if (const fs::path temporary = privateTemporaryBase(); !temporary.empty())
            unpacked = unpackInto(skinFolderIn(temporary, product), zip, archive);
    zip_discard(archive);
    if (unpacked.empty()) HB_STD::debugPrint("ERROR: the carried skin could not be unpacked anywhere");
    return unpacked;
}
