#include "Archives/HB_FileArchiveInstall.h"

#include "Archives/HB_FileArchivePlan.h"
#include "Archives/HB_FileArchiveReceipts.h"
#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_PathHelpers.h"

#include <ctime>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace fs = std::filesystem;

namespace HB_FileArchive
{

namespace
{
struct PlannedArchive
{
    Reader* reader;
    std::string title;
    InstallPlan plan;
};

bool installsNksContent(const Reader& reader, const FolderMap& map,
                        const std::vector<std::string>& subProducts)
{
    if (reader.hasUserData("install_nks_content")) return true;
    for (const std::string& sub : subProducts)
        if (const FolderMapping* mapping = findFolderMapping(map, "NKS Presets", sub))
        {
            std::error_code error;
            if (fs::exists(mapping->folder, error)) return true;
        }
    return false;
}

template <class T> T configValueOr(const Reader& reader, const char* key, T fallback)
{
    return reader.hasUserData(key) ? reader.get<T>(key) : fallback;
}

// Loads every archive; nothing when one has no reader or does not load.
std::optional<std::vector<std::unique_ptr<Reader>>> loadArchives(const std::vector<fs::path>& archives)
{
    std::vector<std::unique_ptr<Reader>> readers;
    for (const fs::path& archive : archives)
    {
        std::unique_ptr<Reader> reader = createReader(archive);
        if (!reader)
        {
            HB_STD::debugPrintText(
                fmt::format("ERROR: install failed, archive path '{}' has no reader.", archive.string()));
            return std::nullopt;
        }
        if (!reader->load(archive, Reader::RootPathType::folder))
        {
            HB_STD::debugPrintText(
                fmt::format("ERROR: install failed to load archive at path '{}'.", archive.string()));
            return std::nullopt;
        }
        readers.push_back(std::move(reader));
    }
    return readers;
}

const char* closingText(int32_t mode, int32_t items, int32_t conflicts, int32_t toCopy)
{
    if (mode == stop) return "soundset installation aborted";
    if (items == 0 && conflicts == 0 && toCopy == 0) return "could not install soundset";
    if (toCopy == 0) return "soundset already installed";
    return "soundsets installed";
}

bool runInstall(std::vector<std::unique_ptr<Reader>>& readers, Verbose verbose,
                HB_DisplayInfo::Progress& progress, InstallThreadContext& context,
                const std::function<void()>& onDone)
{
    progress.setText("preparing installation");
    int32_t conflicts = 0, items = 0, toCopy = 0;
    std::vector<PlannedArchive> planned;
    for (std::unique_ptr<Reader>& reader : readers)
    {
        const auto subProducts = reader->get<std::vector<std::string>>("sub_product");
        const FolderMap map = buildFolderMap(context.manufacturer, context.mainProduct, subProducts);
        const bool installNks = installsNksContent(*reader, map, subProducts);
        const std::string title = reader->getTitle();
        // the title names the record and the backup folder: refuse the install before anything is written
        if (!fileNameForTitle(title))
            throw std::runtime_error(fmt::format(
                "ERROR: install failed, archive title '{}' is no usable file name.", printableText(title)));
        const auto [lastStarted, lastFinished] =
            getReceiptDates(readReceipt(context.manufacturer, context.mainProduct, title));
        InstallPlan plan = buildInstallPlan(*reader, verbose, map, int64_t(lastStarted),
                                            int64_t(lastFinished), context.moduleFolders, installNks);
        conflicts += plan.conflicts;
        items += int32_t(plan.items.size());
        toCopy += plan.toCopy;
        context.installedTitles.push_back(title);
        planned.push_back({reader.get(), title, std::move(plan)});
    }
    if (conflicts != 0)
    {
        context.foundModifiedFiles = true;
        if (context.overwriteMode == ask) waitForAnswer(context, installPrompt(context, conflicts, items));
        if (context.overwriteMode == stop) return false;
    }
    const OverwriteMode mode = OverwriteMode(context.overwriteMode.load());
    const HB_OptionalPath backupRoot =
        SFindDirectory(kFolderBackups, kDomainLocal, context.manufacturer, context.mainProduct,
                       context.subProduct, kCreateMissing);
    progress.setTotal(int32_t(planned.size()));
    for (size_t i = 0; i < planned.size(); ++i)
    {
        const PlannedArchive& archive = planned[i];
        const int64_t started = std::time(nullptr);
        progress.setCurrent(int32_t(i + 1));
        progress.setText(fmt::format("installing '{}'", archive.title));
        std::optional<fs::path> backupFolder;
        if (backupRoot && conflicts != 0 && mode == replace)
            backupFolder = makeBackupFolder(*backupRoot, "install", archive.title);
        if (!executeInstallPlan(archive.plan, backupFolder, *archive.reader, mode, verbose, context,
                                progress))
        {
            // nothing of this archive was put in place: no record, and the failure is the closing text
            HB_STD::debugPrintText(
                fmt::format("ERROR: install of '{}' failed: {}", archive.title, context.firstError));
            progress.setText(fmt::format("could not install '{}'", archive.title));
            return false;
        }
        const int64_t finished = std::time(nullptr);
        writeReceipt(context.manufacturer, context.mainProduct, context.subProduct,
                     configValueOr<uint32_t>(*archive.reader, "min_product_version", 0), archive.title,
                     configValueOr<int32_t>(*archive.reader, "revision", 0), started, finished);
        progress.setText(fmt::format("'{}' installed", archive.title));
    }
    progress.setTotal(0);
    progress.setCurrent(0);
    if (onDone) onDone();
    progress.setText(closingText(context.overwriteMode, items, conflicts, toCopy));
    return true;
}
} // namespace

bool __install(std::vector<std::unique_ptr<Reader>>& readers, Verbose verbose, ProgressHandle progress,
               std::shared_ptr<InstallThreadContext> context, const InstallDone& onDone)
{
    HB_STD::setThreadName("com.ostrel.install-soundarchive");
    try
    {
        Finisher finisher(progress, context); // runs before the message below is logged
        return runInstall(readers, verbose, *progress, *context,
                          [&]
                          {
                              if (onDone) onDone(context, progress);
                          });
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintText(fmt::format("{}", e.what()));
        return false;
    }
}

std::unique_ptr<std::thread> install(std::vector<fs::path> archives, Verbose verbose, ProgressHandle progress,
                                     std::shared_ptr<InstallThreadContext> context, InstallDone onDone)
{
    return std::make_unique<std::thread>(
        [archives = std::move(archives), verbose, progress, context, onDone = std::move(onDone)]
        {
            try
            {
                std::optional<std::vector<std::unique_ptr<Reader>>> readers = loadArchives(archives);
                if (readers)
                {
                    __install(*readers, verbose, progress, context, onDone);
                    return;
                }
            }
            catch (const std::exception& e)
            {
                HB_STD::debugPrintText(fmt::format("ERROR: install failed, {}", e.what()));
            }
            // the editor still has to see the end
            Finisher::finish(*progress, *context);
        });
}

} // namespace HB_FileArchive
