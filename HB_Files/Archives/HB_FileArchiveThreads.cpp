/*
 * Carries a question from an archive worker to the editor and the answer back, and makes the dated
 * folders for backups. The worker stores a prompt in the shared context and sleeps; the editor
 * runs that prompt with its dialog, which sets overwriteMode, and then wakes the worker. The state
 * tells both sides whose turn it is, and the mutex guards the stored prompt.
 */
#include "Archives/HB_FileArchiveThreads.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_PathHelpers.h"

#include <ctime>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace HB_FileArchive
{

ThreadContext::~ThreadContext()
{
    // Destroying a std::thread that is still joinable ends the program, so a started worker has to
    // be joined or detached here.
    if (!thread || !thread->joinable()) return;
    // the worker may hold the last handle when the editor went first: it cannot join itself
    if (thread->get_id() == std::this_thread::get_id())
        thread->detach();
    else
        thread->join();
}

void waitForAnswer(ThreadContext& context, std::function<void(const ChoiceDialog&)> prompt)
{
    {
        // The prompt is stored before the state announces it, so the editor does not see a pending
        // state with an old prompt.
        std::lock_guard<std::mutex> lock(context.mutex);
        context.prompt = std::move(prompt);
        context.state = ThreadContext::promptPending;
    }
    std::unique_lock<std::mutex> lock(context.mutex);
    // The answer may arrive before this wait begins. The condition is tested first, so a
    // notification already sent is not missed, and a spurious wake-up goes back to sleep. There is
    // no timeout.
    context.condition.wait(lock, [&] { return context.state == ThreadContext::answered; });
}

bool answerPrompt(ThreadContext& context, const ChoiceDialog& dialog)
{
    if (context.state != ThreadContext::promptPending) return false;
    std::lock_guard<std::mutex> lock(context.mutex);
    // The prompt runs with the mutex held, so it must not lock context.mutex itself. It sets the
    // decision before the state becomes answered; if the dialog throws, the question stays pending
    // and can be answered again.
    context.prompt(dialog);
    context.state = ThreadContext::answered;
    context.condition.notify_one();
    return true;
}

std::function<void(const ChoiceDialog&)> installPrompt(ThreadContext& context, int32_t conflicts,
                                                       int32_t items)
{
    // The context is captured by reference and must outlive the returned function. A label other
    // than "Replace" or "Skip", such as an empty one, means stop.
    return [&context, conflicts, items](const ChoiceDialog& dialog)
    {
        const std::string answer =
            dialog("Items already exist in the location. Do you want to replace them?",
                   "Replaced files will lose all user defined edits and tags.", {"Replace", "Skip", "Stop"});
        if (answer == "Replace")
        {
            context.overwriteMode = replace;
            HB_STD::debugPrintText(
                fmt::format("installing soundset overwriting {} of {} files.", conflicts, items));
        }
        else if (answer == "Skip")
        {
            context.overwriteMode = skip;
            HB_STD::debugPrintText(fmt::format(
                "installing soundset skipping {} of {} files, that already exist.", conflicts, items));
        }
        else
        {
            context.overwriteMode = stop;
            HB_STD::debugPrintText(fmt::format(
                "installing soundset aborted by user. {} of {} files already exist.", conflicts, items));
        }
    };
}

std::function<void(const ChoiceDialog&)> existsPrompt(ThreadContext& context, const std::string& title,
                                                      const std::string& message)
{
    return [&context, title, message](const ChoiceDialog& dialog) {
        context.overwriteMode = dialog(title, message, {"Replace", "Skip"}) == "Replace" ? replace : skip;
    };
}

std::optional<fs::path> makeBackupFolder(const fs::path& folder, const std::string& operation,
                                         const std::string& title)
{
    const std::optional<std::string> titleName = fileNameForTitle(title);
    if (!titleName) return std::nullopt;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Numbers are not padded: tm_mon 2 and tm_mday 5 give "M3D5".
    const std::string name =
        fmt::format("Y{}M{}D{}h{}m{}s{}-{}-{}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min, local.tm_sec, operation, *titleName);
    std::error_code error;
    std::optional<fs::path> candidate = folder / name;
    if (fs::exists(fs::symlink_status(*candidate, error)))
        candidate = HB_STD::uniqueCountedPath(folder, name, HB_STD::kNoNameLimit, "", ' ', 2);
    if (!candidate) return std::nullopt;
    fs::create_directories(*candidate, error);
    if (error) return std::nullopt;
    return candidate;
}

} // namespace HB_FileArchive
