#include "Archives/HB_FileArchivePack.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_PathHelpers.h"

#include <fmt/format.h>
#include <stdexcept>

namespace fs = std::filesystem;

namespace HB_FileArchive
{

namespace
{
constexpr const char* kUnpackPrefix = "ERROR: ";
constexpr const char* kSyncedPrefix = "ERROR[HB_FileArchive::unpackSynced]: ";

void verboseLog(Verbose verbose, const std::string& text)
{
    if (verbose == Verbose::yes) HB_STD::debugPrintText(text);
}

bool itemAt(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::string stemOf(const fs::path& path)
{
    return path.stem().string();
}

std::string withoutTrailingSlash(std::string text)
{
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// One entry into folder; false (logged with prefix) when it could not be written.
bool unpackEntry(Reader& reader, const Entry& entry, const fs::path& folder, const fs::path& archive,
                 const char* prefix, Verbose verbose)
{
    const fs::path target = folder / entry.path;
    // archives need not list a folder before the files and folders in it; those made for a file
    // that is then refused go again
    MadeFolders made;
    if (checkConfinedPath(folder, target.parent_path()).empty()) made.make(target.parent_path());
    if (entry.isFolder)
    {
        try
        {
            if (!checkConfinedPath(folder, target).empty() || !fs::create_directory(target))
            {
                HB_STD::debugPrintText(fmt::format("{}could not create directory {}:{}.", prefix,
                                                   archive.string(), target.string()));
                return false;
            }
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrintText(fmt::format("{}could not create directory {}:{} - {}.", prefix,
                                               archive.string(), target.string(), e.what()));
            return false;
        }
        return true;
    }
    if (!reader.extractFile(entry.path, target, folder))
    {
        made.removeAll();
        HB_STD::debugPrintText(fmt::format("{}could not copy file {}:{} to {}. {}", prefix, archive.string(),
                                           entry.path, target.string(), reader.lastError));
        return false;
    }
    verboseLog(verbose, fmt::format("unpack: copied archive file {} to {}.", entry.path, target.string()));
    return true;
}

// Every entry of one pair; false when any failed (the folder keeps what was written).
bool unpackPair(const fs::path& archive, const fs::path& folder, Verbose verbose,
                HB_DisplayInfo::Progress& progress)
{
    std::unique_ptr<Reader> reader = createReader(archive);
    if (!reader)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: unpack failed, source path '{}' has no reader.", archive.string()));
        return false;
    }
    if (!reader->load(archive, Reader::RootPathType::folder))
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: unpack failed, source path '{}' could not be loaded.", archive.string()));
        return false;
    }
    std::error_code error;
    MadeFolders made; // the folder, when nothing is unpacked into it
    const bool created = !fs::exists(fs::symlink_status(folder, error));
    if (made.make(folder))
    {
        HB_STD::debugPrintText(fmt::format(
            "ERROR: unpack failed, can't create destination directories for path {}.", folder.string()));
        return false;
    }
    if (created) verboseLog(verbose, fmt::format("unpack: created path '{}'.", folder.string()));
    progress.setText(fmt::format("unpacking '{}'", stemOf(archive)));
    HB_STD::debugPrintText(fmt::format("unpacking '{}' into '{}'.", archive.string(), folder.string()));
    bool result = true;
    const std::vector<Entry>& entries = reader->getEntries();
    for (size_t j = 0; j < entries.size(); ++j)
    {
        result = unpackEntry(*reader, entries[j], folder, archive, kUnpackPrefix, verbose) && result;
        progress.setPercent(float(j) / float(entries.size()) * 100.f);
    }
    if (!result) made.removeAll();
    progress.setText(result ? fmt::format("soundset '{}' unpacked", stemOf(archive))
                            : fmt::format("unpacking '{}' failed", stemOf(archive)));
    return result;
}

// What to do about an existing destination: true when it was moved to the trash.
bool replaceExisting(const fs::path& existing, PackThreadContext& context, const std::string& title,
                     const std::string& message, Verbose verbose)
{
    if (context.overwriteMode == ask) waitForAnswer(context, existsPrompt(context, title, message));
    if (context.overwriteMode != replace && context.overwriteMode != remove) return false;
    verboseLog(verbose, fmt::format("pack: '{}' already exists, will remove.", existing.string()));
    HB_FilesystemSupport::moveToTrash(existing);
    return true;
}

// Adds every visible entry; throws with the reason when one cannot be added. held keeps the bytes
// the writer references until its next flush or close.
void packEntries(Reader& reader, Writer& writer, const fs::path& archivePath, Verbose verbose,
                 HB_DisplayInfo::Progress& progress, std::vector<HB_FileView::Buffer>& held)
{
    const std::vector<Entry>& entries = reader.getEntries();
    for (size_t j = 0; j < entries.size(); ++j)
    {
        const Entry& entry = entries[j];
        if (isHiddenPath(entry.path)) continue;
        const std::string where = fmt::format("'{}' to archive '{}'", entry.path, archivePath.string());
        if (entry.isFolder)
        {
            if (!writer.addDirectory(entry.path))
                throw std::runtime_error("could not add dir " + where + ".");
            verboseLog(verbose, fmt::format("pack: adding dir '{}' to archive.", entry.path));
        }
        else if (const fs::path file = reader.sourceFile(entry); !file.empty())
        {
            // read when the archive is written: one pass over the files, nothing held meanwhile
            if (!writer.addFileFromPath(entry.path, file, false))
                throw std::runtime_error("could not write file " + where + ".");
            verboseLog(verbose, fmt::format("pack: adding file '{}' to archive.", entry.path));
        }
        else
        {
            std::optional<HB_FileView::Buffer> data = reader.readFile(entry.path);
            if (!data || data->size() != entry.size)
                throw std::runtime_error(fmt::format("could not get file '{}' in archive '{}'.", entry.path,
                                                     archivePath.string()));
            held.push_back(std::move(*data));
            if (!writer.addFile(entry.path, held.back(), false))
                throw std::runtime_error("could not write file " + where + ".");
            verboseLog(verbose, fmt::format("pack: adding file '{}' to archive.", entry.path));
            if (held.size() >= kPackFlushCount)
            {
                if (!writer.flush())
                    throw std::runtime_error("could not write archive '" + archivePath.string() + "'.");
                held.clear();
            }
        }
        progress.setPercent(float(j) / float(entries.size()) * 100.f);
    }
}

bool packPair(Type type, const fs::path& source, const fs::path& folder, Verbose verbose,
              HB_DisplayInfo::Progress& progress, PackThreadContext& context)
{
    std::unique_ptr<Writer> writer = createWriter(type);
    if (!writer)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: pack failed, no writer for archive type {}.", int32_t(type)));
        return false;
    }
    const bool isFolder = getType(source) == typeDirectory;
    const fs::path archivePath =
        folder / ((isFolder ? source.filename().string() : stemOf(source)) + writer->getExtension());
    progress.setText(fmt::format("preparing packing '{}'", stemOf(archivePath)));
    std::unique_ptr<Reader> reader = createReader(source);
    if (!reader)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: pack failed, source dir '{}' has not archive format or doesn't exists.",
                        source.string()));
        return false;
    }
    std::error_code error;
    if (!fs::exists(folder, error))
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: pack failed, destination dir '{}' doesn't exists.", folder.string()));
        return false;
    }
    HB_STD::debugPrintText(fmt::format("packing '{}' into '{}'", source.string(), archivePath.string()));
    reader->withChecksums = false; // the writer computes its own while it writes
    if (!reader->load(source, Reader::RootPathType::folder))
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: pack failed, could not load source file list for '{}'.", source.string()));
        return false;
    }
    if (itemAt(archivePath) &&
        !replaceExisting(archivePath, context, "File already exists",
                         fmt::format("Soundarchive '{}' already exists.", archivePath.string()), verbose))
    {
        HB_STD::debugPrintText(fmt::format("ERROR: pack failed, destination archive '{}' already exists.",
                                           archivePath.string()));
        progress.setText(fmt::format("packing '{}' aborted", stemOf(archivePath)));
        return false;
    }
    if (!writer->create(archivePath))
    {
        HB_STD::debugPrintText(fmt::format("ERROR: pack failed, writer could not create archive at '{}'.",
                                           archivePath.string()));
        return false;
    }
    progress.setText(fmt::format("packing '{}'", stemOf(archivePath)));
    writer->onWriting = [&](double share) { progress.setPercent(float(share * 100.0)); };
    bool failed = false;
    std::vector<HB_FileView::Buffer> held; // outlives the writer's close below
    try
    {
        packEntries(*reader, *writer, archivePath, verbose, progress, held);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: pack failed, {}.", e.what()));
        failed = true;
    }
    progress.setText(fmt::format("writing '{}'", stemOf(archivePath)));
    failed = !writer->close() || failed;
    if (failed)
    {
        fs::remove(archivePath, error); // no half archive is left as if packed
        progress.setText(fmt::format("packing '{}' failed", stemOf(archivePath)));
        return false;
    }
    verboseLog(verbose, fmt::format("soundset '{}' packed.", archivePath.string()));
    progress.setText(fmt::format("soundset '{}' packed", stemOf(archivePath)));
    return true;
}
} // namespace

bool ensureDirectory(const fs::path& folder)
{
    try
    {
        if (!fs::exists(folder)) fs::create_directories(folder);
        return fs::is_directory(folder);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintText(
            fmt::format("Error: exception for desintation dir {} - {}", folder.string(), e.what()));
        return false;
    }
}

bool isHiddenPath(const fs::path& path)
{
    for (const fs::path& element : path)
    {
        const std::string text = element.string();
        if (!text.empty() && text[0] == '.') return true;
    }
    return false;
}

bool __unpack(const PathPairs& pairs, Verbose verbose, ProgressHandle progress,
              std::shared_ptr<PackThreadContext> context)
{
    HB_STD::setThreadName("com.ostrel.unpack-soundarchive");
    Finisher finisher(progress, context);
    progress->setTotal(int32_t(pairs.size()));
    bool result = true;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const auto& [archive, folder] = pairs[i];
        progress->setCurrent(int32_t(i + 1));
        progress->setText(fmt::format("preparing unpacking '{}'", stemOf(archive)));
        if (itemAt(folder) &&
            !replaceExisting(folder, *context, "Error",
                             fmt::format("Folder '{}' already exists.", folder.string()), verbose))
        {
            HB_STD::debugPrintText(
                fmt::format("ERROR: pack failed, destination archive '{}' already exists.", folder.string()));
            progress->setText(fmt::format("unpacking '{}' aborted", stemOf(folder)));
            result = false;
            continue;
        }
        result = unpackPair(archive, folder, verbose, *progress) && result;
    }
    return result;
}

std::unique_ptr<std::thread> unpack(std::vector<fs::path> archives, std::optional<fs::path> destination,
                                    Verbose verbose, ProgressHandle progress,
                                    std::shared_ptr<PackThreadContext> context)
{
    return std::make_unique<std::thread>(
        [archives = std::move(archives), destination, verbose, progress, context]
        {
            if (destination && !ensureDirectory(*destination))
            {
                Finisher::finish(*progress, *context); // the editor still has to see the end
                return;
            }
            PathPairs pairs;
            for (const fs::path& archive : archives)
            {
                const fs::path name = withoutTwoExtensions(archive);
                pairs.emplace_back(archive, destination ? *destination / name.filename() : name);
            }
            try
            {
                __unpack(pairs, verbose, progress, context);
            }
            catch (const std::exception& e)
            {
                HB_STD::debugPrintText(fmt::format("ERROR: unpack failed, {}", e.what()));
            }
        });
}

bool unpackSynced(const fs::path& archive, const fs::path& destination, bool overwrite)
{
    if (itemAt(destination))
    {
        if (!overwrite)
        {
            HB_STD::debugPrintText(fmt::format("{}pack failed, destination '{}' already exists.",
                                               kSyncedPrefix, destination.string()));
            return false;
        }
        HB_FilesystemSupport::moveToTrash(destination);
    }
    std::unique_ptr<Reader> reader = createReader(archive);
    if (!reader)
    {
        HB_STD::debugPrintText(
            fmt::format("{}unpack failed, source path '{}' has no reader.", kSyncedPrefix, archive.string()));
        return false;
    }
    if (!reader->load(archive, Reader::RootPathType::folder))
    {
        HB_STD::debugPrintText(fmt::format("{}unpack failed, source path '{}' could not be loaded.",
                                           kSyncedPrefix, archive.string()));
        return false;
    }
    MadeFolders made; // the destination, when nothing is unpacked into it
    if (made.make(destination))
    {
        HB_STD::debugPrintText(
            fmt::format("{}unpack failed, can't create destination directories for path {}.", kSyncedPrefix,
                        destination.string()));
        return false;
    }
    HB_STD::debugPrintText(
        fmt::format("unpacking synced '{}' into '{}'.", archive.string(), destination.string()));
    for (const Entry& entry : reader->getEntries())
    {
        if (isHiddenPath(entry.path) || entry.path.substr(0, entry.path.find('/')) == "__MACOSX") continue;
        if (!unpackEntry(*reader, entry, destination, archive, kSyncedPrefix, Verbose::no))
        {
            made.removeAll();
            return false;
        }
    }
    return true;
}

bool packFolders(Type type, const std::vector<fs::path>& sources, const std::optional<fs::path>& destination,
                 Verbose verbose, ProgressHandle progress, std::shared_ptr<PackThreadContext> context)
{
    if (destination && !ensureDirectory(*destination))
    {
        Finisher::finish(*progress, *context);
        return false;
    }
    PathPairs pairs;
    for (const fs::path& source : sources)
    {
        const fs::path cleaned = withoutTrailingSlash(source.string());
        pairs.emplace_back(cleaned, destination ? fs::path(withoutTrailingSlash(destination->string()))
                                                : cleaned.parent_path());
    }
    return __pack(type, pairs, verbose, progress, context);
}

bool __pack(Type type, const PathPairs& pairs, Verbose verbose, ProgressHandle progress,
            std::shared_ptr<PackThreadContext> context)
{
    HB_STD::setThreadName("com.ostrel.pack-archive");
    Finisher finisher(progress, context);
    progress->setTotal(int32_t(pairs.size()));
    bool result = true;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        progress->setCurrent(int32_t(i + 1));
        result = packPair(type, pairs[i].first, pairs[i].second, verbose, *progress, *context) && result;
    }
    return result;
}

} // namespace HB_FileArchive
