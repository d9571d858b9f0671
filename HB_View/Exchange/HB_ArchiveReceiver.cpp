/*
 * Checks sound-set archives and folders that are dropped or chosen in a file dialog, then
 * installs, unpacks or packs them on a worker thread. A drag runs through dragEntered,
 * evaluateDrop and handleDrop, each relying on the state the one before it left. Starting an
 * operation sets the shared context, announces its progress and launches the worker. From then on
 * onTimer polls the context: it answers the worker's questions, and once the worker is done it
 * joins the thread, finalises and has the receiver destroyed. Destroying the receiver earlier goes
 * through endOperation, which waits for the worker.
 */
#include "Exchange/HB_ArchiveReceiver.h"

#include "Archives/HB_DisplayInfo.h"
#include "Archives/HB_FileArchive.h"
#include "Archives/HB_FileArchiveInstall.h"
#include "Archives/HB_FileArchivePack.h"
#include "Archives/HB_FileArchiveThreads.h"
#include "Archives/HB_FileArchiveVerify.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_SpecialFolders.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Input/HB_ViewManDrops.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace HB_FileArchive;

namespace
{

// The fields are fixed-size arrays that may be filled to the last byte without a terminating zero,
// so the length is bounded by the array's size.
std::string fieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Separates with a comma and a space: "A" and "B" give "A, B", and an empty list gives an empty
// text.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The unpromised File entries of the types, one per item. Paths come from other applications:
// only absolute ones are taken, without "." or ".." elements.
std::vector<fs::path> archivePaths(HB_Clipboard::Clipboard& clipboard, std::vector<HB_Clipboard::Type> types)
{
    std::vector<fs::path> paths;
    for (const std::string& text :
         clipboard.getPaths(HB_Clipboard::Filter{HB_Clipboard::DataKind::File, std::move(types), false}))
    {
        const fs::path path(text);
        // A relative path is logged and skipped while the others are kept. Normalising works on
        // the text alone: "/sets/../pads" becomes "/pads" without a look at the disk, so symbolic
        // links stay unresolved.
        if (path.is_absolute())
            paths.push_back(path.lexically_normal());
        else
            HB_STD::debugPrintText(
                fmt::format("ERROR: archive path '{}' is not absolute", printableText(text)));
    }
    return paths;
}

bool isFolder(const fs::path& path)
{
    // The overload with an error code does not throw on file-system errors: a missing or
    // unreadable path simply counts as no folder.
    std::error_code error;
    return fs::is_directory(path, error);
}

// Fills the context with copies, so the worker does not depend on the view manager's description.
void copyIdentity(const HB_ProcessDescription& product, std::string& manufacturer, std::string& mainProduct,
                  std::string& subProduct, bool& isSynth)
{
    manufacturer = fieldText(product.manufacturer, sizeof(product.manufacturer));
    mainProduct = fieldText(product.main, sizeof(product.main));
    subProduct = fieldText(product.sub, sizeof(product.sub));
    isSynth = product.isSynth;
}

// The locale's wording of a message with named fields; the key's own when the locale's does not
// format.
template <class... Args>
std::string translatedMessage(HB_ViewMan& viewMan, const char* key, const Args&... args)
{
    try
    {
        // The wording is known only at run time, so a wrong field name or brace in a translation
        // shows up as a format_error here. The key itself is then used as the format, with the
        // same arguments.
        return fmt::format(fmt::runtime(std::string(viewMan.translateView(key))), args...);
    }
    catch (const fmt::format_error&)
    {
        return fmt::format(fmt::runtime(key), args...);
    }
}

ChoiceDialog choiceDialogOf(HB_ViewMan& viewMan)
{
    // Captures the view manager by reference, so the returned function must not outlive it;
    // onTimer uses it up within one call.
    return [&viewMan](const std::string& title, const std::string& message,
                      const std::vector<std::string>& buttons) {
        return HB_Dialog::showChoice(viewMan, {title, 1}, {message, 1}, buttons, 2);
    };
}

// The editor is going: every question gets its last answer, the one that changes least ("Stop",
// "Skip").
std::string cancellingAnswer(const std::string&, const std::string&, const std::vector<std::string>& buttons)
{
    return buttons.empty() ? std::string() : buttons.back();
}

} // namespace

HB_ArchiveReceiver::HB_ArchiveReceiver(HB_ViewMan* viewMan) : viewMan(viewMan)
{
    // From here on the tick may call onTimer, which does nothing until an operation has set the
    // context.
    viewMan->getTickRequests().addTimerClient(this);
}

HB_ArchiveReceiver::~HB_ArchiveReceiver()
{
    // Comes first, so no tick can reach the receiver while its operation is being wound up.
    viewMan->getTickRequests().removeTimerClient(this);
    try
    {
        // Finalising may throw, and an exception leaving a destructor would end the process.
        endOperation();
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: archive operation ended with {}", error.what()));
    }
}

// Blocks until the worker has finished, then finalises without showing dialogs. Does nothing when
// no operation was started or onTimer has already completed it.
void HB_ArchiveReceiver::endOperation()
{
    if (!context) return;
    // Set before finalising, because completeInstall reads it to skip its dialogs and the updates
    // of the interface.
    mClosing = true;
    if (context->thread && context->thread->joinable())
    {
        // A plain join could hang here: the worker may be waiting for an answer that no later tick
        // will give. So its questions are answered in this loop, with a pause of 1 ms when there
        // was none.
        while (context->state != ThreadContext::done)
            if (!answerPrompt(*context, cancellingAnswer))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        context->thread->join();
    }
    // Moving the context out leaves the member null while the final step runs, and the local
    // reference keeps alive the object that onFinalize reaches through a raw pointer.
    const std::shared_ptr<ThreadContext> ended = std::move(context);
    ended->finalize();
}

// One sound-set file is enough, promised or not. Without one, each folder must hold a
// configuration file: a single ordinary folder among them turns the whole session down, and so
// does a session with neither kind.
bool HB_ArchiveReceiver::wantsSession(HB_DragDrop::Session& session)
{
    using namespace HB_Clipboard;
    Clipboard& clipboard = session.getClipboard();
    if (clipboard.countItems(Filter{DataKind::File, {kSoundset}, std::nullopt}) > 0) return true;
    bool anyFolder = false;
    for (Item* item : clipboard.findItems(Filter{DataKind::File, {kFolder}, false}))
    {
        const DataEntry* entry = item->find(Filter{DataKind::File, {kFolder}, false});
        const auto* path = entry ? std::get_if<Path>(&entry->value) : nullptr;
        // Also refuses an item whose entry holds something other than a path.
        if (!path || !HB_FileArchive::hasConfigFile(path->path)) return false;
        anyFolder = true;
    }
    return anyFolder;
}

std::string HB_ArchiveReceiver::titleOf(const HB_FileArchive::Reader& reader)
{
    if (std::optional<std::string> title = reader.getString("title")) return *title;
    // Falls back to the file name without its last extension: "/sets/Warm Pads.ostrel-soundset"
    // gives "Warm Pads".
    return std::filesystem::path(reader.getPath()).stem().string();
}

// Tests the main product, then the minimum version, then the sub-products, and logs the first one
// that fails. The title serves the log messages only.
bool HB_ArchiveReceiver::isSoundsetCompatible(HB_FileArchive::Reader& reader,
                                              const HB_ProcessDescription& description,
                                              const std::string& title)
{
    const std::string product = fieldText(description.main, sizeof(description.main));
    const std::string subProduct = fieldText(description.sub, sizeof(description.sub));
    const std::optional<std::string> main = reader.getString("main_product");
    if (!main)
    {
        // a previews-only archive names no product
        if (HB_FileArchive::isNksPreviewsArchive(reader, subProduct)) return true;
        HB_STD::debugPrintFmt("ERROR: soundset '{}' hasn't required key '{}'", title, "main_product");
        return false;
    }
    // Set when the archive names another main product. One pair of names is let through below, and
    // it then meets a stricter sub-product test.
    const bool edition = *main != product;
    if (edition)
    {
        if (product != "QuentaVX" || *main != "Quenta2")
        {
            HB_STD::debugPrintFmt("ERROR: soundset '{}' product {} not compatible with product {}", title,
                                  *main, product);
            return false;
        }
        HB_STD::debugPrintFmt("NOTE: found QuentaVX compatible soundset");
    }
    // another type than the packed version throws, as the configuration reader never stores one
    if (reader.hasUserData("min_product_version"))
        if (const auto required = reader.get<uint32_t>("min_product_version"); description.Version < required)
        {
            // Only a smaller version is refused: a required 5 accepts 5 and above. An archive
            // without the key has no lower limit.
            HB_STD::debugPrintFmt(
                "ERROR: product version {} is smaller than required value {} in soundset '{}' key "
                "'{}'",
                description.Version, required, title, "min_product_version");
            return false;
        }
    // Required of each archive that names a main product; the previews-only case has already
    // returned.
    if (!reader.hasUserData("sub_product"))
    {
        HB_STD::debugPrintFmt("ERROR: soundset '{}' hasn't required key '{}'", title, "sub_product");
        return false;
    }
    try
    {
        // Throws when the stored value is not a list of strings, and the handler below turns that
        // into "not compatible".
        const auto subs = reader.get<std::vector<std::string>>("sub_product");
        if (!edition)
        {
            // For the same main product one matching entry in the list is enough.
            if (std::find(subs.begin(), subs.end(), subProduct) != subs.end()) return true;
            HB_STD::debugPrintFmt("ERROR: subproduct {} not compatible with soundset '{}' subproducts '{}'",
                                  subProduct, title, joined(subs));
            return false;
        }
        // For the other product the list must hold exactly the one name: two entries are refused
        // even if that name is among them.
        if (subs.size() == 1 && subs[0] == "Quenta2") return true;
        HB_STD::debugPrintFmt("ERROR: can only install Quenta2 only soundsets in QuentaVX. Soundset '{}' has "
                              "subproduts '{}'",
                              title, joined(subs));
        return false;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR: soundset '{}' produced error {}", title, error.what());
        return false;
    }
}

bool HB_ArchiveReceiver::isSoundsetCompatible(HB_FileArchive::Reader& reader)
{
    // Uses the member title, so setTitle has to run for this reader first, as checkEach does.
    return isSoundsetCompatible(reader, viewMan->getProcessDescription(), title);
}

// Reads the clipboard and loads the archives once per drag; evaluateDrop then works from these
// results however often it is called.
void HB_ArchiveReceiver::dragEntered(HB_DragDrop::Session& session)
{
    using namespace HB_Clipboard;
    mSoundsets = archivePaths(session.getClipboard(), {kSoundset});
    mFolders = archivePaths(session.getClipboard(), {kFolder});
    // Packing needs folders and no sound-set file. In a mixed drag Shift therefore means
    // unpacking, and the folders are left out.
    packOnShiftDrop = mSoundsets.empty() && !mFolders.empty();
    const std::vector<fs::path> archives = archivePaths(session.getClipboard(), {kFolder, kSoundset});
    // loading every archive once here keeps the updates cheap
    mInstallable = !archives.empty() && canAcceptArchives(archives);
    // With no usable path the drag stays refused. Clearing accepted means that a drop with no
    // evaluation before it is rejected.
    refused = archives.empty();
    accepted = false;
}

HB_DragDrop::DropEvaluation HB_ArchiveReceiver::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    const bool shift = (session.getModifiers() & HB_DragDrop::kModifierShift) != 0;
    // Worked out afresh at each call because Shift can change during the drag. Only the install
    // depends on the compatibility check; packing and unpacking need just the right kind of item.
    // drop() reads the result.
    accepted = shift ? packOnShiftDrop || !mSoundsets.empty() : mInstallable;
    // The evaluation returned here is still untouched, without a count, a label or an operation.
    if (refused || !accepted || viewMan->isPresetSystemBusy()) return evaluation;
    if (!shift)
    {
        // An install takes both kinds together: two sound-set files and one folder count as 3.
        evaluation.count = static_cast<int32_t>(mSoundsets.size() + mFolders.size());
        evaluation.label = "Install Soundset";
    }
    else if (packOnShiftDrop)
    {
        evaluation.count = static_cast<int32_t>(mFolders.size());
        evaluation.label = "Verify and Pack";
    }
    else
    {
        // Counts the files only, since folders in a mixed drag are not unpacked.
        evaluation.count = static_cast<int32_t>(mSoundsets.size());
        evaluation.label = "Unpack Soundset";
    }
    // the archives stay where they are
    evaluation.chooseOperation(session, HB_DragDrop::kOperationCopy | HB_DragDrop::kOperationGeneric, false);
    return evaluation;
}

// The boundary for exceptions: a failed start is logged and reported as a drop not taken, so
// nothing is thrown into the drag code.
bool HB_ArchiveReceiver::handleDrop(HB_DragDrop::Session& session)
{
    try
    {
        return drop(session);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: archive operation could not be started: {}", error.what()));
        return false;
    }
}

bool HB_ArchiveReceiver::drop(HB_DragDrop::Session& session)
{
    using namespace HB_Clipboard;
    // Asked again because the preset system may have become busy since the last evaluation.
    if (viewMan->isPresetSystemBusy())
    {
        HB_STD::debugPrintText("ERROR: on drop blocked");
        return false;
    }
    if (!accepted || refused)
    {
        HB_STD::debugPrintText("ERROR: on drop archive rejected");
        return false;
    }
    if ((session.getModifiers() & HB_DragDrop::kModifierShift) != 0)
    {
        const HB_ProcessDescription& product = viewMan->getProcessDescription();
        if (packOnShiftDrop)
        {
            // Read anew from this session's clipboard instead of using mFolders, so the list can
            // be empty here in spite of the earlier evaluation.
            std::vector<fs::path> folders = archivePaths(session.getClipboard(), {kFolder});
            if (folders.empty())
            {
                HB_STD::debugPrintText("ERROR[pack]: no folders in clipboard");
                return false;
            }
            auto verifying = std::make_shared<VerifyThreadContext>();
            verifying->overwriteMode = ask;
            verifying->verifyOnly = 1;
            context = verifying;
            std::shared_ptr<HB_DisplayInfo::Progress> progress = startProgress();
            // Filled in before the worker starts, as nothing here locks these fields against it.
            copyIdentity(product, verifying->manufacturer, verifying->mainProduct, verifying->subProduct,
                         verifying->isSynth);
            verifying->verifyOnly = 0; // a pack follows on the same worker
            try
            {
                verifying->thread =
                    verifyAndPack(typeSoundSet, std::move(folders), Verbose::no, progress, verifying);
            }
            catch (...)
            {
                // Without a worker nobody would set the state to done, and a context left behind
                // would keep onTimer waiting for good. The exception goes on to handleDrop.
                context.reset();
                throw;
            }
            return true;
        }
        std::vector<fs::path> archives = archivePaths(session.getClipboard(), {kSoundset});
        if (archives.empty())
        {
            HB_STD::debugPrintText("ERROR[unpack]: no archive in clipboard");
            return false;
        }
        auto unpacking = std::make_shared<PackThreadContext>();
        // Existing files lead to questions here, which onTimer passes to the user; install() uses
        // replace instead.
        unpacking->overwriteMode = ask;
        context = unpacking;
        std::shared_ptr<HB_DisplayInfo::Progress> progress = startProgress();
        try
        {
            unpacking->thread = unpack(std::move(archives), std::nullopt, Verbose::no, progress, unpacking);
        }
        catch (...)
        {
            // Cleared for the same reason as in the packing branch: no worker is left to finish
            // this context.
            context.reset();
            throw;
        }
        return true;
    }
    const std::vector<fs::path> paths = archivePaths(session.getClipboard(), {kFolder, kSoundset});
    // The result of install() needs no look: it returns true or throws.
    if (!paths.empty()) install(paths, Verbose::no);
    return !paths.empty();
}

// Suspends the database, prepares the final step and starts the worker. The final step runs later,
// through the context's finalize, on the thread of onTimer or of the destructor.
bool HB_ArchiveReceiver::install(const std::vector<fs::path>& archives, Verbose verbose)
{
    auto installing = std::make_shared<InstallThreadContext>();
    installing->overwriteMode = replace;
    context = installing;
    ModulePresetList* list =
        viewMan->getViewInterface() ? viewMan->getViewInterface()->getModulePresetList("Presets") : nullptr;
    // the preset manager keeps the database for the process, so the worker may hold it
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kWriteAccess) : nullptr;
    // Must be paired with a resume: completeInstall does it after a worker has run, the handler
    // below when none could be started.
    if (database) database->suspend();
    const HB_ProcessDescription& product = viewMan->getProcessDescription();
    // An empty path stands for a backup folder that could not be found or made; completeInstall
    // tests for it before opening a file viewer.
    const fs::path backups =
        SFindDirectoryForDefinition(kFolderBackups, kDomainLocal, &product, kCreateMissing)
            .value_or(fs::path());
    // the context holds this: a handle to itself would never let it go
    installing->onFinalize = [this, installed = installing.get(), database, backups]
    { completeInstall(*installed, database, backups); };
    std::shared_ptr<HB_DisplayInfo::Progress> progress = startProgress();
    copyIdentity(product, installing->manufacturer, installing->mainProduct, installing->subProduct,
                 installing->isSynth);
    // Captures the database pointer and not the receiver, so this step touches no member of this
    // object.
    InstallDone onDone = [database](std::shared_ptr<InstallThreadContext> done, ProgressHandle reporter)
    {
        // Without a preset database, or when no preset was changed or added, there is nothing to
        // scan.
        if (!database || (done->changedPresets.empty() && done->addedPresets.empty())) return;
        reporter->setText("scanning");
        const auto texts = [](const std::vector<fs::path>& paths)
        {
            std::vector<std::string> strings;
            for (const fs::path& path : paths)
                strings.push_back(path.string());
            return strings;
        };
        // Reports the scan as a percentage: 3 of 12 gives 25. A total of 0 counts as 100, which
        // also avoids dividing by zero.
        database->rescanPresets(
            texts(done->changedPresets), texts(done->addedPresets),
            [reporter](int32_t total, int32_t finished)
            { reporter->setPercent(total > 0 ? 100.f * float(finished) / float(total) : 100.f); });
    };
    try
    {
        installing->thread =
            HB_FileArchive::install(archives, verbose, progress, installing, std::move(onDone));
    }
    catch (...)
    {
        // nothing runs: the database is ready again and nothing is left to finalise
        if (database) database->resume();
        context.reset();
        throw;
    }
    return true;
}

// Tells the user the outcome, frees the database and then brings the preset list up to date. While
// the receiver is closing only the database part runs.
void HB_ArchiveReceiver::completeInstall(InstallThreadContext& installed, HB_Presets::Database* database,
                                         const fs::path& backups)
{
    if (!mClosing && installed.errorCount > 0)
        HB_Dialog::showMessage(
            *viewMan, {"Error During Installation!", 1},
            {translatedMessage(*viewMan, "{ErrorCount} errors during install, first error: {SystemMessage}",
                               fmt::arg("ErrorCount", installed.errorCount),
                               fmt::arg("SystemMessage", installed.firstError)),
             0},
            1, 0);
    // a failed install put nothing of its archive in place: there is no backup to speak of
    if (!mClosing && installed.errorCount == 0 && installed.foundModifiedFiles &&
        HB_Dialog::showChoice(*viewMan, {"Installation completed", 1},
                              {"Some modified files were found and have been backed up", 1},
                              {"OK", "Show Backups..."}, 1) == "Show Backups..." &&
        !backups.empty())
        HB_FilesystemSupport::selectInFileViewer(backups);
    // Runs even while closing: the database outlives this receiver and would otherwise stay
    // suspended. It is resumed before its folder cache is rebuilt.
    if (database)
    {
        database->resume();
        database->rebuildFolderCache();
    }
    if (mClosing) return;
    // Looked up again instead of being kept from install(), so no pointer to the list has to stay
    // valid while the worker runs.
    ModulePresetList* list =
        viewMan->getViewInterface() ? viewMan->getViewInterface()->getModulePresetList("Presets") : nullptr;
    if (list)
    {
        list->notifyPresetChanged();
        list->notifyPresetListChanged();
        list->notifyPresetFoldersChanged();
        list->rescanPresets();
    }
    // The loop copies each name because broadcast takes a pointer to non-const data. The copy
    // lives for one round only, so a receiver must not keep the pointer.
    for (std::string name : installed.moduleFolders)
        broadcast(kModuleFolderMask, kMsgModuleFolderInstalled, name.data());
    // Comes after the rescan request. Of several installed sets the last one is selected: "A" then
    // "B" selects "B".
    if (list && !installed.installedTitles.empty())
        list->selectUserSubfolder(installed.installedTitles.back());
}

bool HB_ArchiveReceiver::onTimer()
{
    if (!context) return true;
    // The worker has nothing more to do, so the join below does not hold up the tick for long.
    if (context->state == ThreadContext::done)
    {
        if (context->thread && context->thread->joinable()) context->thread->join();
        // Caught here so that a failing final step still reaches the release below; otherwise the
        // receiver would finalise again at the next tick.
        try
        {
            context->finalize();
        }
        catch (const std::exception& error)
        {
            HB_STD::debugPrintText(
                fmt::format("ERROR: archive operation could not be finished: {}", error.what()));
        }
        // Emptied before the release, so the destructor's endOperation finds nothing left to wind
        // up.
        context.reset();
        // No member may be touched after this call; the return value is a constant for that
        // reason.
        viewMan->getDrops().releaseArchiveReceiver(this); // destroys this
        return true;
    }
    // The question is shown from the tick, not from the worker, which gets its answer through the
    // context.
    if (context->state == ThreadContext::promptPending) answerPrompt(*context, choiceDialogOf(*viewMan));
    return true;
}

std::shared_ptr<HB_DisplayInfo::Progress> HB_ArchiveReceiver::startProgress()
{
    std::shared_ptr<HB_DisplayInfo::Progress> progress =
        std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
    // Receivers get the address of a local shared pointer. One that wants to follow the progress
    // must copy the shared pointer during the call.
    broadcast(0, kMsgArchiveProgress, &progress);
    return progress;
}

void HB_ArchiveReceiver::broadcast(uint32_t mask, int32_t message, void* data)
{
    // Without a root control the message is dropped silently.
    if (HB_ViewControl* root = viewMan->getRootControl()) root->broadcastMessage(mask, message, 0, data);
}

bool HB_ArchiveReceiver::checkArchives(const std::vector<fs::path>& paths)
{
    return checkEach(paths, CheckLog::fileDialog);
}

bool HB_ArchiveReceiver::canAcceptArchives(const std::vector<fs::path>& paths)
{
    return checkEach(paths, CheckLog::drag);
}

// Passes only if each path does, and stops at the first that fails. An empty list passes, which is
// why dragEntered tests for that itself.
bool HB_ArchiveReceiver::checkEach(const std::vector<fs::path>& paths, CheckLog messages)
{
    const bool drag = messages == CheckLog::drag;
    const auto fail = [](const char* message, const fs::path& path)
    {
        // The message is chosen at run time, so its format is not checked when compiling: each one
        // needs exactly one placeholder, for the path.
        HB_STD::debugPrintText(fmt::format(fmt::runtime(message), printableText(path.string())));
        return false;
    };
    for (const fs::path& path : paths)
    {
        // a folder is an archive by its configuration; a sound-set file shows it when it loads
        if (drag && isFolder(path) && !hasConfigFile(path))
            return fail("ERROR: path '{}' is not an archive", path);
        std::unique_ptr<Reader> reader = createReader(path);
        // The wording tells a drag from a file dialog in the log; the test is the same for both.
        if (!reader)
            return fail(drag ? "ERROR: could not create reader for archive '{}'"
                             : "ERROR: no reader for path '{}'",
                        path);
        reader->withChecksums = false; // the check reads the configuration only
        if (!reader->load(path, Reader::RootPathType::folder))
            return fail(
                drag ? "ERROR: could not load archive '{}'" : "ERROR: reader could not open path '{}'", path);
        // Has to come before the compatibility test, which quotes the member title in its log
        // messages.
        setTitle(*reader);
        if (!isSoundsetCompatible(*reader))
            return fail("ERROR: archive '{}' does not conform to plugin", path);
    }
    return true;
}

// Holds the new receiver itself until all checks have passed, so each early return destroys it and
// takes it off the timer again.
void HB_ArchiveReceiver::selectAndInstallSoundset(HB_ViewMan& viewMan)
{
    try
    {
        const HB_OptionalPath start = SFindDirectoryForDefinition(
            kFolderDownloads, kDomainUser, &viewMan.getProcessDescription(), kMustExist);
        // Opens in the downloads folder when there is one, otherwise wherever the panel chooses.
        const std::optional<std::string> chosen = HB_Dialog::showOpenFilePanel(
            "Select ostrel Soundset", HB_Dialog::FileFilter{"ostrel Soundset", {".ostrel-soundset"}},
            start ? std::optional<std::string>(start->string()) : std::nullopt);
        // No path or an empty one means that nothing was chosen, so it ends without a message.
        if (!chosen || chosen->empty()) return;
        const fs::path path(*chosen);
        auto receiver = std::make_unique<HB_ArchiveReceiver>(&viewMan);
        if (!receiver->checkArchives({path}))
        {
            HB_Dialog::showMessage(viewMan, {"Error During Installation!", 1},
                                   {translatedMessage(viewMan, "Soundarchive '{archive}' not compatible",
                                                      fmt::arg("archive", path.stem().string())),
                                    0},
                                   1, 4);
            return;
        }
        // the install writes the "Presets" database: it waits for no scan or other operation
        if (viewMan.isPresetSystemBusy())
        {
            HB_Dialog::showMessage(viewMan, {"Error During Installation!", 1},
                                   {"The preset database is busy. Please try again when it is ready.", 1}, 1,
                                   4);
            return;
        }
        // Ownership passes on before the install starts, because onTimer later has the receiver
        // released through the same getDrops(). The worker's run outlasts this function, so a
        // local owner would end it too soon.
        viewMan.getDrops().adoptArchiveReceiver(std::move(receiver))->install({path}, Verbose::no);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: soundset could not be installed: {}", error.what()));
    }
}
