#pragma once
/* HB_ArchiveReceiver: the editor's end of every archive operation. It covers the whole editor
   while sound archives are dragged over it (so no control under the pointer judges them), checks
   them against this plug-in, starts an install, unpack or verify-and-pack worker with a progress
   reporter, answers the worker's questions and finalises the operation from the GUI timer. The
   view manager keeps the receiver of the current drag and every receiver whose operation has not
   been finalised; a receiver that goes while its worker runs cancels the pending question and
   joins the worker first. GUI thread only, except the install's rescan, which runs on the worker.

   The drag evaluation, decided once when the drag enters (dragEntered loads each archive) and
   answered from flags on every update:
     - the unpromised sound-set files and archive folders are the drag's archives; other items
       are left alone; promised items are never fetched;
     - without shift the archives are installed: every one must load and fit this plug-in;
     - with shift, folders alone are verified and packed, sound-set files are unpacked beside
       themselves (neither needs to fit: the result is checked when it is installed);
     - the operation is copy (the archives stay where they are), or the generic one when the
       source allows no copy; the label names what the drop does: "Install Soundset",
       "Unpack Soundset" or "Verify and Pack";
     - while the preset system is busy (an operation runs, or the "Presets" database is not ready
       for writing) the drag is refused. */

#include "Core/System/HB_TimerClient.h"
#include "Exchange/HB_DragDrop.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class HB_ViewMan;
struct HB_ProcessDescription;
namespace HB_DisplayInfo
{
class Progress;
}
namespace HB_FileArchive
{
class Reader;
class ThreadContext;
class InstallThreadContext;
enum class Verbose : int32_t;
} // namespace HB_FileArchive
namespace HB_Presets
{
class Database;
}

class HB_ArchiveReceiver : public HB_DragDrop::Receiver, public HB_TimerClient
{
  public:
    // Messages broadcast through the editor's root control.
    static constexpr int32_t kMsgArchiveProgress = 63;       // data: the ProgressHandle*
    static constexpr int32_t kMsgModuleFolderInstalled = 74; // data: the folder name, zero-terminated
    static constexpr uint32_t kModuleFolderMask = 2048;

    // Registers itself as a timer client of viewMan.
    explicit HB_ArchiveReceiver(HB_ViewMan* viewMan);
    ~HB_ArchiveReceiver() override;
    HB_ArchiveReceiver(const HB_ArchiveReceiver&) = delete;
    HB_ArchiveReceiver& operator=(const HB_ArchiveReceiver&) = delete;

    // A sound-set file among the items, or unpromised folders (one per item) that all hold an
    // archive configuration.
    static bool wantsSession(HB_DragDrop::Session& session);

    // The drag evaluation.
    void dragEntered(HB_DragDrop::Session& session) override;
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    // A failure to start a worker is logged here: it never reaches the platform's drop handling.
    bool handleDrop(HB_DragDrop::Session& session) override;

    // Carries out a drop; true when an operation was started. A worker that cannot be started
    // throws std::system_error.
    bool drop(HB_DragDrop::Session& session);
    // Starts an install of the archive paths (folders or archive files); true.
    bool install(const std::vector<std::filesystem::path>& archives, HB_FileArchive::Verbose verbose);
    // Answers the worker's question, and finalises the operation once the worker is done.
    bool onTimer() override;

    // An operation was started and has not been finalised.
    virtual bool isOperationRunning() const { return context != nullptr; }

    // Each path in order, stopping at the first failure (logged); true for none. The drag's
    // check also wants an archive configuration in each path.
    bool checkArchives(const std::vector<std::filesystem::path>& paths);
    bool canAcceptArchives(const std::vector<std::filesystem::path>& paths);
    bool isSoundsetCompatible(HB_FileArchive::Reader& reader);
    void setTitle(const HB_FileArchive::Reader& reader) { title = titleOf(reader); }
    const std::string& getTitle() const { return title; }
    bool isAccepted() const { return accepted; }
    bool isRefused() const { return refused; }
    bool getPackOnShiftDrop() const { return packOnShiftDrop; }
    std::shared_ptr<HB_FileArchive::ThreadContext> getContext() const { return context; }

    // "Install Soundset...": a file dialog, then the chosen set is checked and installed with
    // its progress shown in the editor. Failures are logged or shown, never thrown.
    static void selectAndInstallSoundset(HB_ViewMan& viewMan);

    // The configuration's "title" when it is a text, else the stem of the archive's path.
    static std::string titleOf(const HB_FileArchive::Reader& reader);
    // Whether a loaded sound set may be installed into the product the description names (its
    // component and sub names and version); every refusal is logged with the set's title.
    static bool isSoundsetCompatible(HB_FileArchive::Reader& reader, const HB_ProcessDescription& product,
                                     const std::string& title);

  private:
    enum class CheckLog
    {
        fileDialog,
        drag
    };
    bool checkEach(const std::vector<std::filesystem::path>& paths, CheckLog messages);
    // A new progress reporter, broadcast to the views that show archive progress.
    std::shared_ptr<HB_DisplayInfo::Progress> startProgress();
    void broadcast(uint32_t mask, int32_t message, void* data);
    // The install's end on the editor thread; quiet when the editor is going (no dialogs, no
    // messages: only the database is made ready again).
    void completeInstall(HB_FileArchive::InstallThreadContext& installed, HB_Presets::Database* database,
                         const std::filesystem::path& backups);
    // Cancels a pending question until the worker is done, joins it and finalises quietly.
    void endOperation();

    bool refused = false;
    bool accepted = false;
    HB_ViewMan* viewMan; // borrowed: the view manager outlives its receivers
    std::string title;
    bool packOnShiftDrop = false;
    std::shared_ptr<HB_FileArchive::ThreadContext> context;

    // what the drag carries, found when it entered
    std::vector<std::filesystem::path> mSoundsets;
    std::vector<std::filesystem::path> mFolders;
    bool mInstallable = false;
    bool mClosing = false;
};
