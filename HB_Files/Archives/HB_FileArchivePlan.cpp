#include "Archives/HB_FileArchivePlan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "Files/HB_FilesystemSupport.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>
#include <strings.h>

namespace fs = std::filesystem;

namespace HB_FileArchive
{

const ContentFolder kContentFolders[7] = {
    {"Presets", kDomainUser, kFolderPresets, true, false},
    {"NKS Presets", kDomainLocal, kFolderNKS, true, false},
    {"NKS Previews", kDomainLocal, kFolderNKS, true, true},
    {"Documentation", kDomainLocal, kFolderDocumentation, false, false},
    {"Modules", kDomainLocal, kFolderModules, false, false},
    {"Wavetables", kDomainLocal, kFolderWavetables, false, false},
    {"Tunefiles", kDomainLocal, kFolderTunefiles, false, false},
};

namespace
{
void planLog(Verbose verbose, const std::string& text)
{
    if (verbose == Verbose::yes) HB_STD::debugPrintText(text);
}

std::vector<std::string> elementsOf(const std::string& entryPath)
{
    std::vector<std::string> elements;
    for (const fs::path& element : fs::path(entryPath))
        elements.push_back(element.string());
    return elements;
}

std::string firstElement(const std::string& entryPath)
{
    return entryPath.substr(0, entryPath.find('/'));
}

std::optional<int64_t> modificationTime(const fs::path& file)
{
    struct stat info;
    if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
    return int64_t(info.st_mtime);
}


struct StagedFile
{
    const InstallPlan::Item* item;
    fs::path staging;
    fs::path destination;
};

fs::path stagingPathFor(const fs::path& destination)
{
    return destination.parent_path() / ("." + destination.filename().string() + ".q3-staging");
}

void countError(InstallThreadContext& context, const std::string& text)
{
    ++context.errorCount;
    if (context.firstError.empty()) context.firstError = text;
}

void reportPercent(HB_DisplayInfo::Progress& progress, size_t index, size_t count)
{
    progress.setPercent(count > 1 ? float(index) / float(count - 1) * 100.f : 100.f);
}

bool isPresetSource(const std::string& source)
{
    return firstElement(source) == "Presets";
}

// Moves the old file out of the way: deleted, or into the backup folder.
void clearDestination(const StagedFile& staged, const std::optional<fs::path>& backupFolder,
                      OverwriteMode mode, Verbose verbose, InstallThreadContext& context)
{
    const fs::path& destination = staged.destination;
    if (mode == remove)
    {
        planLog(verbose, fmt::format("deleting file {}.", destination.string()));
        const fs::path doomed = destination.string() + "_delete";
        fs::rename(destination, doomed);
        fs::remove(doomed);
    }
    else
    {
        const fs::path backup = *backupFolder / staged.item->source;
        planLog(verbose, fmt::format("moving old file {} to {}.", destination.string(), backup.string()));
        fs::create_directories(backup.parent_path());
        if (!HB_FilesystemSupport::move(destination, backup))
            throw std::runtime_error(
                fmt::format("ERROR: could not move {} to {}.", destination.string(), backup.string()));
    }
    if (isPresetSource(staged.item->source)) context.changedPresets.push_back(destination);
}

// Puts one staged file in place; a destination that appeared meanwhile is never replaced.
void commitStaged(const StagedFile& staged, const std::optional<fs::path>& backupFolder, OverwriteMode mode,
                  Verbose verbose, InstallThreadContext& context)
{
    std::error_code error;
    const bool existed = fs::exists(fs::symlink_status(staged.destination, error));
    // an old file that may not be moved stays, and the rename below refuses to replace it
    if (existed && (mode == remove || (mode == replace && backupFolder)))
        clearDestination(staged, backupFolder, mode, verbose, context);
    if (!existed && isPresetSource(staged.item->source)) context.addedPresets.push_back(staged.destination);
    if (::renameat2(AT_FDCWD, staged.staging.c_str(), AT_FDCWD, staged.destination.c_str(),
                    RENAME_NOREPLACE) != 0)
    {
        countError(context, fmt::format("Could not install '{}': {}", staged.destination.string(),
                                        std::strerror(errno)));
        fs::remove(staged.staging, error);
    }
}
} // namespace

FolderMap buildFolderMap(const std::string& manufacturer, const std::string& mainProduct,
                         const std::vector<std::string>& subProducts)
{
    FolderMap map;
    for (const ContentFolder& row : kContentFolders)
        for (const std::string& sub : subProducts)
        {
            const std::string product =
                mainProduct == "QuentaVX" && sub == "Quenta2" ? "Quenta2" : mainProduct;
            HB_OptionalPath folder =
                SFindDirectory(row.kind, row.domain, manufacturer, product, sub, kPathOnly);
            if (!folder)
            {
                HB_STD::debugPrintText(
                    fmt::format("FolderMap: Can't find mapping for sub-dir {}.", row.name));
                continue;
            }
            map.push_back(
                {row.name, row.domain, row.kind, row.perSubProduct, row.previews, folder->string(), sub});
        }
    return map;
}

const FolderMapping* findFolderMapping(const FolderMap& map, const std::string& name,
                                       const std::string& subProduct)
{
    for (const FolderMapping& mapping : map)
        if (mapping.name == name && (!mapping.perSubProduct || mapping.subProduct == subProduct))
            return &mapping;
    return nullptr;
}

std::optional<std::pair<std::string, std::string>> mapEntry(const FolderMap& map,
                                                            const std::string& entryPath,
                                                            const std::vector<std::string>& subProducts,
                                                            bool installNksContent)
{
    const std::vector<std::string> elements = elementsOf(entryPath);
    if (elements.empty()) return std::nullopt;
    const std::string& top = elements[0];
    if (!installNksContent && (top == "NKS Presets" || top == "NKS Previews")) return std::nullopt;
    const FolderMapping* mapping =
        findFolderMapping(map, top, elements.size() > 1 ? elements[1] : std::string());
    if (!mapping) return std::nullopt;
    size_t reached = 0;
    if (mapping->perSubProduct)
    {
        if (elements.size() == 1) return std::nullopt;
        auto isSubProduct = [&](const std::string& element)
        {
            return std::any_of(subProducts.begin(), subProducts.end(),
                               [&](const std::string& sub)
                               { return strcasecmp(sub.c_str(), element.c_str()) == 0; });
        };
        auto found = std::find_if(elements.begin(), elements.end(), isSubProduct);
        if (found == elements.end())
        {
            HB_STD::debugPrintText(fmt::format("ERROR[map]: no subproduct for path {}", entryPath));
            return std::nullopt;
        }
        reached = size_t(found - elements.begin());
    }
    fs::path relative;
    for (size_t i = reached + 1; i < elements.size(); ++i)
        relative /= elements[i];
    if (mapping->previews)
    {
        if (relative.extension() != ".ogg")
            relative /= ".previews";
        else
            relative = relative.parent_path() / ".previews" / relative.filename();
    }
    return std::make_pair(mapping->folder, relative.generic_string());
}

bool isIgnoredEntry(const std::string& entryPath)
{
    if (fs::path(entryPath).extension() == ".json") return true;
    const std::vector<std::string> elements = elementsOf(entryPath);
    if (!elements.empty() && elements[0] == "__MACOSX") return true;
    return std::any_of(elements.begin(), elements.end(),
                       [](const std::string& element) { return !element.empty() && element[0] == '.'; });
}

InstallPlan buildInstallPlan(Reader& reader, Verbose verbose, const FolderMap& map, int64_t lastStarted,
                             int64_t lastFinished, std::unordered_set<std::string>& moduleFolders,
                             bool installNksContent)
{
    const auto subProducts = reader.get<std::vector<std::string>>("sub_product");
    InstallPlan plan;
    for (const Entry& entry : reader.getEntries())
    {
        if (isIgnoredEntry(entry.path))
        {
            planLog(verbose, fmt::format("note: skipping {} by name filter.", entry.path));
            continue;
        }
        const std::string extension = fs::path(entry.path).extension().string();
        if (extension == ".plist" || extension == ".xml") continue;
        const auto mapped = mapEntry(map, entry.path, subProducts, installNksContent);
        if (!mapped) continue;
        const std::vector<std::string> elements = elementsOf(entry.path);
        if (elements[0] == "Modules" && elements.size() > 1) moduleFolders.insert(elements[1]);
        const fs::path destination = fs::path(mapped->first) / mapped->second;
        std::error_code error;
        const bool exists = fs::exists(fs::symlink_status(destination, error));
        InstallPlan::Item item{entry.path, mapped->first, mapped->second, entry.isFolder, exists, false};
        if (item.isDirectory)
        {
            if (exists)
            {
                planLog(verbose, fmt::format("nothing to do for {} - directory already exists.",
                                                destination.string()));
                continue;
            }
            planLog(verbose, fmt::format("marking directory {} for creation.", destination.string()));
            plan.items.push_back(item);
            continue;
        }
        const char* ending = ".";
        if (!exists)
            ++plan.toCopy;
        else
        {
            const std::optional<int64_t> time = modificationTime(destination);
            item.identical = time && *time >= lastStarted && *time <= lastFinished;
            if (!item.identical)
                item.identical = entry.crcValid && entry.crc == HB_FileView::FileMap(destination).crc32();
            if (item.identical)
                ending = ", file already exists, but is identical.";
            else
            {
                ++plan.conflicts;
                ++plan.toCopy;
                ending = ", file already exists.";
            }
        }
        planLog(verbose, fmt::format("marking file {} to install{}", destination.string(), ending));
        plan.items.push_back(item);
    }
    return plan;
}

bool executeInstallPlan(const InstallPlan& plan, const std::optional<fs::path>& backupFolder, Reader& reader,
                        OverwriteMode mode, Verbose verbose, InstallThreadContext& context,
                        HB_DisplayInfo::Progress& progress)
{
    MadeFolders made;
    std::vector<StagedFile> staged;
    const int32_t errorsBefore = context.errorCount;
    auto rollBack = [&]
    {
        std::error_code error;
        for (const StagedFile& file : staged)
            fs::remove(file.staging, error);
        made.removeAll();
    };
    try
    {
        for (size_t i = 0; i < plan.items.size(); ++i)
        {
            const InstallPlan::Item& item = plan.items[i];
            const fs::path root(item.targetFolder);
            const fs::path destination = root / item.relativePath;
            std::error_code error;
            if (item.identical)
                planLog(verbose, fmt::format("skipping identical file {}.", item.source));
            else if (!item.relativePath.empty() && !checkConfinedPath(root, destination).empty())
                countError(context, fmt::format("Refused to write '{}': {}.", destination.string(),
                                                checkConfinedPath(root, destination)));
            else if (item.isDirectory)
            {
                if (!fs::exists(fs::symlink_status(destination, error)))
                {
                    if (fs::exists(destination.parent_path(), error))
                        HB_FilesystemSupport::fixPermissions(destination.parent_path());
                    if (std::error_code made_error = made.make(destination))
                    {
                        countError(context, made_error.message());
                        HB_STD::debugPrintText(
                            fmt::format("Error: Could not create directory at '{}', error: '{}'.",
                                        destination.string(), made_error.message()));
                    }
                }
            }
            else if (fs::exists(fs::symlink_status(destination, error)) && mode == skip)
                planLog(verbose, fmt::format("skipping file {}.", item.source));
            else if (fs::exists(fs::symlink_status(destination, error)) && mode != remove && mode != replace)
                throw std::runtime_error("ERROR: overwrite mode invalid.");
            else if (fs::exists(fs::symlink_status(destination, error)) && mode == replace && !backupFolder)
                // the old file has nowhere to go: known before anything is put in place
                countError(context,
                           fmt::format("Destination file '{}' already exists.", destination.string()));
            else if (std::error_code parentError = made.make(destination.parent_path()))
            {
                const std::string text =
                    fmt::format("Destination parent directory '{}' could not be created. Could not copy "
                                "'{}', error: '{}'",
                                destination.parent_path().string(), item.source, parentError.message());
                countError(context, text);
                HB_STD::debugPrintText("Error: " + text);
            }
            else
            {
                HB_FilesystemSupport::fixPermissions(destination.parent_path());
                const fs::path staging = stagingPathFor(destination);
                fs::remove(staging, error); // a leftover of an interrupted install
                if (reader.extractFile(item.source, staging, root))
                    staged.push_back({&item, staging, destination});
                else
                    countError(context, reader.lastError);
            }
            reportPercent(progress, i, plan.items.size());
        }
    }
    catch (...)
    {
        rollBack();
        throw;
    }
    if (context.errorCount != errorsBefore)
    {
        rollBack();
        return false;
    }
    for (const StagedFile& file : staged)
        commitStaged(file, backupFolder, mode, verbose, context);
    return true;
}

} // namespace HB_FileArchive
