#include "ViewMan/Skin/HB_CarriedSkin.h"

#include "Core/Log/HB_STD_Log.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>
#include <zip.h>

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

std::vector<fs::path> cacheCandidates(const std::string& product)
{
    std::vector<fs::path> bases;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        bases.emplace_back(cache);
    else if (const char* home = std::getenv("HOME"); home && *home)
        bases.push_back(fs::path(home) / ".cache");
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (!error) bases.push_back(temporary / ("ostrel-" + std::to_string(getuid())));
    const std::string name = std::string("Skin-") + std::string(kCarriedSkinSha256).substr(0, 16);
    std::vector<fs::path> folders;
    for (const fs::path& base : bases)
        folders.push_back(base / "ostrel" / product / name);
    return folders;
}

// The folder, unpacked now or before; empty when it cannot be made there.
fs::path unpackInto(const fs::path& folder, std::string_view zip)
{
    std::error_code error;
    if (fs::is_regular_file(folder / kCompleteMark, error)) return folder;
    const fs::path partial = folder.string() + ".part-" + std::to_string(getpid());
    fs::remove_all(partial, error);
    fs::create_directories(folder.parent_path(), error);
    const bool unpacked = !error && HB_unpackSkinZip(zip, partial) &&
                          static_cast<bool>(std::ofstream(partial / kCompleteMark) << "unpacked\n");
    if (unpacked) fs::rename(partial, folder, error);
    fs::remove_all(partial, error);
    return fs::is_regular_file(folder / kCompleteMark, error) ? folder : fs::path();
}

} // namespace

bool HB_unpackSkinZip(std::string_view zip, const fs::path& folder)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive)
    {
        if (source) zip_source_free(source);
        HB_STD::debugPrintFmt("ERROR: the carried skin cannot be read: {}", zip_error_strerror(&error));
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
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
    for (const fs::path& folder : cacheCandidates(product))
        if (fs::path unpacked = unpackInto(folder, zip); !unpacked.empty()) return unpacked;
    HB_STD::debugPrint("ERROR: the carried skin could not be unpacked anywhere");
    return {};
}
