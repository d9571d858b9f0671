/*
 * Opens files and folders through the desktop's opener program, moves files to the user's trash,
 * and resolves symbolic links. The opening functions all end in startDetached, which reports
 * whether the program could be executed, not what it did afterwards. Trashing runs in a fixed
 * order: the trash folders are made, a name is reserved by writing its info file, and only then is
 * the source moved under that name. The functions keep no state between calls; what a repeated
 * call meets is what lies on disk.
 */
#include "Files/HB_DesktopFiles.h"

#include "Core/Text/HB_Cocoa.h"
#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FilesystemSupport.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kOpener = "xdg-open";
// The first try is the plain name, so the last suffix tried is " 10000".
constexpr int kMaxTrashNames = 10000; // "name 2" ... before giving up

// Starts program with args, detached: a short-lived child starts the grandchild and exits, so
// nothing is left to reap and the caller never waits for the program itself. True once exec
// succeeded.
bool startDetached(const std::vector<std::string>& args)
{
    // Built before the fork, since allocating is not allowed in the child. The pointers borrow the
    // strings of args, which outlive the exec.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // Both ends are close-on-exec, so a successful exec closes the grandchild's write end without
    // a byte written.
    int report[2]; // the grandchild writes its errno here when exec fails
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child == 0)
    {
        // only async-signal-safe calls from here on
        const pid_t grandchild = fork();
        if (grandchild == 0)
        {
            // A session of its own detaches the program from the caller's terminal and its
            // signals.
            setsid();
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0) dup2(null, STDIN_FILENO);
            execvp(argv[0], argv.data());
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            // _exit, not exit: the exit handlers and stdio buffers copied from the parent must not
            // run or flush here.
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    // Without this the parent would hold a write end itself, and the read below would never see
    // the end of the pipe.
    close(report[1]);
    int status = 0;
    bool started = child > 0;
    while (started && waitpid(child, &status, 0) < 0)
        if (errno != EINTR) started = false;
    // The child's exit code tells only whether the second fork worked; a failed exec comes through
    // the pipe.
    started = started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    int execError = 0;
    ssize_t got;
    do
        got = read(report[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    return started && got == 0; // the pipe closed at exec: the program runs
}

bool openWithOpener(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error); // never begins with "-" nor a scheme
    if (error) return false;
    return startDetached({kOpener, absolute.string()});
}

bool showInFileViewer(const fs::path& path, bool select)
{
    if (!fs::exists(path))
    {
        // Only one level up is tried: for a missing /a/b/c.txt, /a/b is opened if it exists, never
        // /a.
        const fs::path parent = fs::absolute(path).parent_path();
        return fs::exists(parent) && openWithOpener(parent);
    }
    // With select even a folder is shown through its parent: /a/b opens /a, while without select
    // it opens /a/b itself.
    if (select || !fs::is_directory(path)) return openWithOpener(fs::absolute(path).parent_path());
    return openWithOpener(path);
}

// $XDG_DATA_HOME/Trash, the data home defaulting to ~/.local/share; empty without a home.
fs::path trashFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME decides.
    if (dataHome && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / "Trash";
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return fs::path(home) / ".local" / "share" / "Trash";
}

bool makePrivateFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    // Only the last folder gets mode 0700; missing parents get the default mode. EEXIST also comes
    // back for a plain file, hence the folder check.
    return (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && fs::is_directory(folder, error);
}

std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// "name", "name 2", ... keeping the extension last.
std::string trashName(const fs::path& name, int n)
{
    if (n == 1) return name.string();
    // "report.txt" with n = 2 gives "report 2.txt"; ".profile" has no extension and gives
    // ".profile 2".
    return name.stem().string() + " " + std::to_string(n) + name.extension().string();
}

// Reserves a name by creating its info file (exclusively, as the trash wants); empty when none.
std::string reserveTrashName(const fs::path& trash, const fs::path& source)
{
    const std::string info =
        "[Trash Info]\nPath=" +
        HB_Cocoa::fileURLFromPath(source.string(), false).substr(7) + // the URL's escaped path
        "\nDeletionDate=" + localTimeNow() + "\n";
    for (int n = 1; n <= kMaxTrashNames; ++n)
    {
        const std::string name = trashName(source.filename(), n);
        std::error_code error;
        // symlink_status does not follow links, so a dangling link in the trash still counts as a
        // taken name.
        if (fs::exists(fs::symlink_status(trash / "files" / name, error))) continue;
        const fs::path infoPath = trash / "info" / (name + ".trashinfo");
        // O_EXCL makes the claim atomic: of two processes after the same name, one gets EEXIST and
        // goes on to the next number.
        const int file = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file < 0)
        {
            if (errno == EEXIST) continue;
            // Any other error, such as a missing permission, would meet the next name as well.
            return {};
        }
        const bool written = ::write(file, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        ::close(file);
        // A short write counts as failure, and the incomplete info file is removed so that it does
        // not hold the name.
        if (written) return name;
        ::unlink(infoPath.c_str());
        return {};
    }
    return {};
}

} // namespace

namespace HB_FilesystemSupport
{

bool moveToTrash(const fs::path& path, std::optional<bool>)
{
    std::error_code error;
    // The link itself is checked, not its target, so a dangling link can be trashed too.
    if (!fs::exists(fs::symlink_status(path, error))) return false;
    fs::path source = fs::absolute(path, error).lexically_normal();
    if (error) return false;
    if (!source.has_filename()) source = source.parent_path(); // "folder/" names the folder
    const fs::path trash = trashFolder();
    // The root folder still has no file name after the step above and is refused here.
    if (trash.empty() || !source.has_filename() || !makePrivateFolder(trash) ||
        !makePrivateFolder(trash / "files") || !makePrivateFolder(trash / "info"))
        return false;

    const std::string name = reserveTrashName(trash, source);
    if (name.empty()) return false;
    const fs::path target = trash / "files" / name;
    if (::rename(source.c_str(), target.c_str()) == 0) return true;
    // another volume: copied into the home trash, then removed
    if (errno == EXDEV && HB_FilesystemSupport::move(source, target)) return true;
    // The source was not moved, so the reservation is withdrawn.
    fs::remove(trash / "info" / (name + ".trashinfo"), error);
    return false;
}

bool selectInFileViewer(const fs::path& path)
{
    return showInFileViewer(path, true);
}

bool openInFileViewer(const fs::path& path)
{
    return showInFileViewer(path, false);
}

bool openWithDefaultApplication(const fs::path& path)
{
    return openWithOpener(path);
}

} // namespace HB_FilesystemSupport

std::optional<fs::path> resolveSystemLink(const fs::path& path, bool& targetDiffers, bool& targetIsFolder)
{
    targetDiffers = false;
    targetIsFolder = false;
    std::error_code error;
    // status follows links, so a link whose target is gone counts as missing here.
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
    {
        HB_STD::debugPrintFmt("Error: Could not resolveSystemLink, file '{}' does not exist.", path.string());
        return std::nullopt;
    }
    // This also catches a link to a folder: it comes back as given, with targetDiffers left false.
    if (fs::is_directory(status))
    {
        targetIsFolder = true;
        return path;
    }
    // Only the last component is looked at; a file reached through a linked parent folder is
    // returned unchanged.
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    // canonical follows a chain of links to its end and gives an absolute path.
    const fs::path target = fs::canonical(path, error);
    if (error)
    {
        HB_STD::debugPrintFmt("Error: Could not resolve bookmark data for '{}', error: {}.", path.string(),
                              "'" + error.message() + "'");
        return std::nullopt;
    }
    targetDiffers = target != path;
    targetIsFolder = fs::is_directory(target, error);
    return target;
}
