#include "ViewMan/Skin/HB_CarriedSkin.h"

#include "Core/HB_STD_Log.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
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

// The folder of this user in the shared temporary folder, made with no access for others. Anyone
// may create names there, so a name found there is used only when it is a real folder (no link)
// of this user that no one else can enter; one of ours from before that others could only read is
// closed first. Empty (with a log line) when it is not so.
fs::path privateTemporaryBase()
{
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) return {};
    const fs::path base = temporary / ("ostrel-" + std::to_string(getuid()));
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info{};
    const int folder = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool own = folder >= 0 && fstat(folder, &info) == 0 && info.st_uid == getuid() && (info.st_mode & 022) == 0;
    if (own && (info.st_mode & 077) != 0) own = fchmod(folder, 0700) == 0;
    if (folder >= 0) close(folder);
    if (own && lstat(base.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
        (info.st_mode & 077) == 0)
        return base;
    HB_STD::debugPrintFmt("ERROR: {} is not a private folder of this user (a link, another user's folder, or "
                          "open to others): the carried skin is not unpacked there",
                          base.string());
    return {};
}

std::vector<fs::path> cacheCandidates(const std::string& product)
{
    std::vector<fs::path> bases;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        bases.emplace_back(cache);
    else if (const char* home = std::getenv("HOME"); home && *home)
        bases.push_back(fs::path(home) / ".cache");
    if (fs::path temporary = privateTemporaryBase(); !temporary.empty()) bases.push_back(std::move(temporary));
    const std::string name = std::string("Skin-") + std::string(kCarriedSkinSha256).substr(0, 16);
    std::vector<fs::path> folders;
    for (const fs::path& base : bases)
        folders.push_back(base / "ostrel" / product / name);
    return folders;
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
    for (const fs::path& folder : cacheCandidates(product))
        if (unpacked = unpackInto(folder, zip, archive); !unpacked.empty()) break;
    zip_discard(archive);
    if (unpacked.empty()) HB_STD::debugPrint("ERROR: the carried skin could not be unpacked anywhere");
    return unpacked;
}
