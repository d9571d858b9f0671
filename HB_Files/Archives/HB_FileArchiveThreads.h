#pragma once
/* What an archive worker and the editor share: the thread context with its state, the question
   handed to the editor and its answer, the overwrite decision, and the results the editor reads
   after joining the worker. Every operation body builds a Finisher first, so the progress ends
   finished and the context done on every exit, by return or by exception. */

#include "Archives/HB_DisplayInfo.h"
#include "Archives/HB_FileArchiveConfig.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace HB_FileArchive
{

enum class Verbose : int32_t
{
    yes = 0,
    no = 1,
};

enum OverwriteMode : int32_t
{
    stop = 0,
    skip = 1,
    remove = 2,
    replace = 3,
    ask = 4,
};

// Shows a choice to the user on the editor thread and gives the pressed button's label. The
// editor's dialog service stands behind it; tests answer through a fake.
using ChoiceDialog = std::function<std::string(const std::string& title, const std::string& message,
                                               const std::vector<std::string>& buttons)>;

class ThreadContext
{
  public:
    enum State : int32_t
    {
        running = 0,
        answered = 1,
        promptPending = 2,
        done = 3,
    };

    virtual ~ThreadContext();
    virtual void finalize() {}

    std::atomic<int32_t> state{running};
    std::mutex mutex; // guards the prompt hand-over
    std::condition_variable condition;
    std::function<void(const ChoiceDialog&)> prompt; // runs on the editor thread
    std::unique_ptr<std::thread> thread;             // the worker, set by the caller
    std::atomic<int32_t> overwriteMode{replace};
};

class PackThreadContext : public ThreadContext
{
};

class InstallThreadContext : public ThreadContext
{
  public:
    void finalize() override { onFinalize(); } // an empty onFinalize throws std::bad_function_call

    // written by the worker, read by the editor after the join
    std::vector<std::filesystem::path> changedPresets;
    std::vector<std::filesystem::path> addedPresets;
    std::unordered_set<std::string> moduleFolders;
    std::vector<std::string> installedTitles;
    std::function<void()> onFinalize;
    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
    bool isSynth = false;
    int32_t errorCount = 0;
    std::string firstError;
    bool foundModifiedFiles = false;
};

class VerifyThreadContext : public PackThreadContext
{
  public:
    void finalize() override; // writes the log files (HB_FileArchiveVerify.cpp)

    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
    bool isSynth = false;
    std::vector<VerifyReport> reports;
    int32_t verifyOnly = 1;
    // The module-folder table of the preset manager: a module folder's short module name.
    std::function<std::optional<std::string>(const std::string& folder)> moduleShortName;
};

using ProgressHandle = std::shared_ptr<HB_DisplayInfo::Progress>;

// Ends an operation on every exit of its body: progress finished, then the context done.
class Finisher
{
  public:
    Finisher(ProgressHandle progress, std::shared_ptr<ThreadContext> context)
        : mProgress(std::move(progress)), mContext(std::move(context))
    {
    }
    ~Finisher() { finish(*mProgress, *mContext); }
    Finisher(const Finisher&) = delete;
    Finisher& operator=(const Finisher&) = delete;
    static void finish(HB_DisplayInfo::Progress& progress, ThreadContext& context)
    {
        progress.setFinished();
        context.state = ThreadContext::done;
    }

  private:
    ProgressHandle mProgress;
    std::shared_ptr<ThreadContext> mContext;
};

// Worker: hands the question to the editor and blocks until it has been answered.
void waitForAnswer(ThreadContext& context, std::function<void(const ChoiceDialog&)> prompt);
// Editor: runs a pending question with the dialog and wakes the worker; false when none pends.
bool answerPrompt(ThreadContext& context, const ChoiceDialog& dialog);

// The questions the operations ask; each sets the context's overwriteMode from the answer.
std::function<void(const ChoiceDialog&)> installPrompt(ThreadContext& context, int32_t conflicts,
                                                       int32_t items);
std::function<void(const ChoiceDialog&)> existsPrompt(ThreadContext& context, const std::string& title,
                                                      const std::string& message);

// A new folder "Y{year}M{month}D{day}h{hour}m{minute}s{second}-{operation}-{title}" in folder
// (local time; a blank and a counter from 2 when taken); nothing when it cannot be made.
std::optional<std::filesystem::path> makeBackupFolder(const std::filesystem::path& folder,
                                                      const std::string& operation, const std::string& title);

} // namespace HB_FileArchive
