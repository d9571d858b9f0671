/*
 * Checks the desktop and platform helpers on Linux: a lock with a guard, language and bundle
 * lookup, conversions of geometry, strings and file URLs, the trash, the opener and link
 * resolving. Behaviour that depends on the environment is driven by setting variables through a
 * guard that puts them back. The trash tests point the home and data folders at temporary ones,
 * and the opener tests put their own script first on PATH, so the user's trash and applications
 * stay out of it. That script runs in another process and reports through a file, which the tests
 * wait for.
 */
#include "Core/Text/HB_Cocoa.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_MacUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Sets environment variables for one test and puts the old values back.
class EnvGuard
{
  public:
    // Goes backwards because a name can be set twice. With "original" and then "first" saved for
    // one variable, undoing the later entry first leaves "original" in place at the end.
    ~EnvGuard()
    {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it)
            apply(it->first, it->second);
    }
    void set(const std::string& name, std::optional<std::string> value)
    {
        const char* old = std::getenv(name.c_str());
        // Copies the old value before apply runs, since changing the environment may invalidate
        // the pointer from getenv. An unset variable is kept apart from an empty one, so it is
        // unset again later.
        mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        apply(name, value);
    }

  private:
    static void apply(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// A missing file gives an empty string, which waitForFile treats as not written yet.
std::string readMacFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits up to 2 s for a file that another process writes.
bool waitForFile(const fs::path& path)
{
    // 200 steps of 10 ms make the 2 s. A file that exists but is still empty does not count as
    // there.
    for (int step = 0; step < 200; ++step)
    {
        if (fs::exists(path) && !readMacFile(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// ---- the lock

TEST(MacUtilsLock, GuardReleasesWhenCalledAndWhenDroppedUncalled)
{
    HB_MacUtils::UnfairLock lock;
    {
        auto unlock = HB_MacUtils::UnfairLock::lock_guarded(lock);
        // try_lock answers false instead of waiting, so the lock can be probed from the thread
        // that already holds it.
        EXPECT_FALSE(lock.try_lock());
        unlock();
        // A successful probe takes the lock, so it has to be released again before the next block
        // locks it.
        EXPECT_TRUE(lock.try_lock());
        lock.unlock();
    }
    {
        auto unlock = HB_MacUtils::UnfairLock::lock_guarded(lock);
        (void)unlock; // dropped without the call, as after an early return
    }
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(MacUtilsLock, GuardReleasesOnlyOnce)
{
    HB_MacUtils::UnfairLock lock;
    auto first = HB_MacUtils::UnfairLock::lock_guarded(lock);
    first();
    lock.lock(); // someone else holds it now
    first();     // must not release their lock
    EXPECT_FALSE(lock.try_lock());
    {
        // The moved guard goes out of scope here, and its destructor must leave the lock alone
        // because the guard was already used.
        auto moved = std::move(first); // an empty guard releases nothing either
    }
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
}

TEST(MacUtilsLock, ExcludesOtherThreads)
{
    HB_MacUtils::UnfairLock lock;
    // A plain integer, so two threads inside the lock at once could lose an increment and the
    // total would fall short.
    int64_t counter = 0; // guarded by lock
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    // Alternates between the two ways of locking, which must also exclude each
                    // other. Four threads with 20000 rounds each give the 80000 checked below.
                    if (i % 2)
                    {
                        auto unlock = HB_MacUtils::UnfairLock::lock_guarded(lock);
                        ++counter;
                        unlock();
                    }
                    else
                    {
                        std::lock_guard<HB_MacUtils::UnfairLock> held(lock);
                        ++counter;
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

// ---- language, names, bundle

TEST(MacUtils, LanguageCodeFromLocaleVariables)
{
    struct Case
    {
        std::optional<std::string> all, messages, lang;
        std::string expected;
    };
    // The variables are asked in the order LC_ALL, LC_MESSAGES, LANG. The code is the part before
    // the country, encoding or modifier, in lower case, and it must be two or three letters:
    // "EN_us" gives "en", while "english" and "e1_XX" give nothing. C and POSIX name no language.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "de"},
        {"fr_FR", std::nullopt, "de_DE", "fr"},        // LC_ALL comes first
        {"", "it_IT@euro", "de_DE", "it"},             // an empty value counts as unset
        {std::nullopt, std::nullopt, "fil_PH", "fil"}, // three-letter codes
        {std::nullopt, std::nullopt, "EN_us", "en"},
        {std::nullopt, std::nullopt, "C.UTF-8", ""},
        {std::nullopt, std::nullopt, "POSIX", ""},
        {"C", std::nullopt, "de_DE", ""}, // the first one set decides
        {std::nullopt, std::nullopt, "english", ""},
        {std::nullopt, std::nullopt, "e1_XX", ""},
        {std::nullopt, std::nullopt, "../../etc", ""},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so every case starts from the original environment. Variables
        // without a value are unset, which keeps the locale of the machine out of the result.
        EnvGuard env;
        env.set("LC_ALL", c.all);
        env.set("LC_MESSAGES", c.messages);
        env.set("LANG", c.lang);
        EXPECT_EQ(HB_MacUtils::getLanguageCode(), c.expected) << c.lang.value_or("(unset)");
    }
}

TEST(MacUtils, BundlePathOfModule)
{
    struct Case
    {
        const char* module;
        const char* bundle;
    };
    // The bundle is the folder above Contents when the module lies two levels below it, as in
    // P.component/Contents/MacOS/P. Otherwise the module is its own bundle: in the last row
    // nothing stands above Contents, and Contents.so is merely a file name.
    const Case cases[] = {
        {"/Library/Audio/Plug-Ins/Components/P.component/Contents/MacOS/P",
         "/Library/Audio/Plug-Ins/Components/P.component"},
        {"/home/u/.vst3/Quenta3.vst3/Contents/x86_64-linux/Quenta3.so", "/home/u/.vst3/Quenta3.vst3"},
        {"/home/u/.clap/Quenta3.clap", "/home/u/.clap/Quenta3.clap"},
        {"/usr/lib/Contents.so", "/usr/lib/Contents.so"},
        {"Contents/x/y.so", "Contents/x/y.so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_MacUtils::detail::bundlePathOfModule(c.module), c.bundle) << c.module;
}

TEST(MacUtils, ProcessSystemAndModuleNames)
{
    // This is the name of the test program itself, so renaming the program means changing this
    // line.
    EXPECT_EQ(HB_MacUtils::getProcessName(), "test_HarbelFrame");
    EXPECT_EQ(HB_MacUtils::getOSVersionString().rfind("Linux ", 0), 0u);
    const std::string bundle = HB_MacUtils::getBundlePath(); // this test program is its own module
    ASSERT_FALSE(bundle.empty());
    // Compares the files, not the spelling of the paths, as /proc/self/exe is a link to the
    // running program.
    EXPECT_TRUE(fs::equivalent(bundle, "/proc/self/exe"));
    EXPECT_EQ(HB_MacUtils::getBundlePath(), bundle);
}

// ---- conversions

TEST(MacUtilsCocoa, GeometryKeepsItsOrderAndWidth)
{
    // These values are exact in both float and double, so comparing with == is sound.
    const CGRect wide = HB_Cocoa::toNSRect({1.5f, -2.f, 30.25f, 40.f});
    EXPECT_EQ(wide.origin.x, 1.5);
    EXPECT_EQ(wide.origin.y, -2.0);
    EXPECT_EQ(wide.size.width, 30.25);
    EXPECT_EQ(wide.size.height, 40.0);
    // 0.1 has no exact form, so it is compared with 0.1f after narrowing. 1e40 is beyond the float
    // range of about 3.4e38 and becomes infinity.
    const HB_Rect narrow = HB_Cocoa::fromNSRect({{0.1, 2.0}, {3.0, 1e40}});
    EXPECT_EQ(narrow.x, 0.1f);
    EXPECT_EQ(narrow.y, 2.f);
    EXPECT_EQ(narrow.w, 3.f);
    EXPECT_TRUE(std::isinf(narrow.h));
    const CGPoint point = HB_Cocoa::toNSPoint({7.f, -8.f});
    EXPECT_EQ(point.x, 7.0);
    EXPECT_EQ(point.y, -8.0);
}

TEST(MacUtilsCocoa, PlatformStringsBecomeDecomposedUtf8)
{
    const std::u16string precomposed = u"caf\u00E9";
    // The length counts UTF-16 units, and the accented letter is one of the four. In the result it
    // is an "e" followed by the combining accent U+0301, whose bytes are CC 81.
    CFStringRef cafe = CFStringCreateWithCharacters(kCFAllocatorDefault, precomposed.data(), 4);
    EXPECT_EQ(HB_Cocoa::toStdString(cafe), "cafe\xCC\x81");
    // A string from a Create function belongs to the caller, who has to release it.
    CFRelease(cafe);
    // D800 is half of a surrogate pair and has no UTF-8 form without the other half. The whole
    // result is then empty, not just that character.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    CFStringRef broken = CFStringCreateWithCharacters(kCFAllocatorDefault, lone, 3);
    EXPECT_EQ(HB_Cocoa::toStdString(broken), "");
    CFRelease(broken);
    EXPECT_EQ(HB_Cocoa::toStdString(nullptr), "");
}

TEST(MacUtilsCocoa, PathFromURL)
{
    struct Case
    {
        const char* url;
        std::optional<std::string> path;
    };
    // The host must be empty or localhost, and the scheme may be in any case. Query and fragment
    // are cut off, and %C3%A9 becomes two bytes. A broken escape such as "%2" or "%zz" rejects the
    // whole URL instead of being kept as text.
    const Case cases[] = {
        {"file:///Users/a%20b/x.txt", "/Users/a b/x.txt"},
        {"FILE:///x", "/x"},
        {"file://localhost/x", "/x"},
        {"file:///a?query#fragment", "/a"},
        {"file:///%C3%A9", "/\xC3\xA9"},
        {"file://host/x", std::nullopt},
        {"http://x/y", std::nullopt},
        {"file:", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt}, // no path holds a zero byte
        {"file:///%FF", std::nullopt},   // not UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_Cocoa::pathFromURL(c.url), c.path) << c.url;
}

TEST(MacUtilsCocoa, FileURLFromPath)
{
    EXPECT_EQ(HB_Cocoa::fileURLFromPath("/a b/x.txt", false), "file:///a%20b/x.txt");
    EXPECT_EQ(HB_Cocoa::fileURLFromPath("/a b", true), "file:///a%20b/");
    TempFolder dir;
    EXPECT_EQ(HB_Cocoa::fileURLFromPath(dir.path()).back(), '/'); // asks the file system
    // Nothing exists at this path, so it gets no trailing slash and ends in the last letter of
    // "missing".
    EXPECT_EQ(HB_Cocoa::fileURLFromPath(dir.path() + "/missing").back(), 'g');
    EXPECT_EQ(HB_Cocoa::fileURLFromPath("rel", false),
              HB_Cocoa::fileURLFromPath(fs::current_path() / "rel", false));
    // Holds characters with a meaning in shells and in URLs. Left unescaped, "#" or "?" would cut
    // the path short on the way back and "%" would read as an escape.
    const std::string odd = "/t/;$(x) `y` 'q'\n\xC3\xA9%#?.txt";
    EXPECT_EQ(HB_Cocoa::pathFromURL(HB_Cocoa::fileURLFromPath(odd, false)), odd);
}

// ---- trash

class MacUtilsTrash : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        env.set("HOME", home.path());
        env.set("XDG_DATA_HOME", data.path());
    }
    fs::path make(const std::string& name, const std::string& text = "x")
    {
        const fs::path path = fs::path(work.path()) / name;
        std::ofstream(path) << text;
        return path;
    }
    fs::path trash() const { return fs::path(data.path()) / "Trash"; }

    // Declared before env and therefore destroyed after it, so the variables are back to their old
    // values before the folders they pointed to go away.
    TempFolder home, data, work;
    EnvGuard env;
};

TEST_F(MacUtilsTrash, FileGoesToTrashWithItsInfo)
{
    // The space and the percent sign must be escaped in the info file, while the trashed file
    // keeps its plain name.
    const fs::path file = make("a b%.txt", "content");
    EXPECT_TRUE(HB_FilesystemSupport::moveToTrash(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readMacFile(trash() / "files" / "a b%.txt"), "content");
    const std::string info = readMacFile(trash() / "info" / "a b%.txt.trashinfo");
    const std::string expectedPath =
        "Path=" + HB_Cocoa::fileURLFromPath(file.string(), false).substr(7) + "\n";
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u);
    EXPECT_NE(info.find(expectedPath), std::string::npos);
    EXPECT_NE(info.find("%20b%25.txt"), std::string::npos);
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos);
    EXPECT_EQ(fs::status(trash()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(MacUtilsTrash, SecondItemOfTheSameNameGetsANumber)
{
    EXPECT_TRUE(HB_FilesystemSupport::moveToTrash(make("x.vqp", "1")));
    EXPECT_TRUE(HB_FilesystemSupport::moveToTrash(make("x.vqp", "2"), false));
    EXPECT_EQ(readMacFile(trash() / "files" / "x.vqp"), "1");
    // The number goes before the extension, and the info file uses the same new name, so the two
    // stay paired.
    EXPECT_EQ(readMacFile(trash() / "files" / "x 2.vqp"), "2");
    EXPECT_TRUE(fs::exists(trash() / "info" / "x 2.vqp.trashinfo"));
}

TEST_F(MacUtilsTrash, FoldersAndDanglingLinksGoToo)
{
    const fs::path folder = fs::path(work.path()) / "folder";
    fs::create_directories(folder / "inner");
    const fs::path link = fs::path(work.path()) / "dangling";
    fs::create_symlink("nowhere", link);
    // With the slash at the end the last path component is empty, so the name has to be found
    // without it.
    EXPECT_TRUE(HB_FilesystemSupport::moveToTrash(folder.string() + "/", true));
    // fs::exists would call this link missing, so the link itself has to be looked at. It is moved
    // as a link and not followed.
    EXPECT_TRUE(HB_FilesystemSupport::moveToTrash(link));
    EXPECT_TRUE(fs::is_directory(trash() / "files" / "folder" / "inner"));
    EXPECT_TRUE(fs::is_symlink(trash() / "files" / "dangling"));
}

TEST_F(MacUtilsTrash, RefusalsLeaveEverythingInPlace)
{
    const fs::path file = make("keep.txt");
    EXPECT_FALSE(HB_FilesystemSupport::moveToTrash(fs::path(work.path()) / "missing"));
    EXPECT_FALSE(HB_FilesystemSupport::moveToTrash(""));
    // The trash lies inside this folder, so the move would put the folder into itself.
    EXPECT_FALSE(HB_FilesystemSupport::moveToTrash(data.path())); // the folder that holds the trash
    EXPECT_TRUE(fs::is_directory(trash()));
    {
        EnvGuard noHome; // a relative data home is ignored, and without a home there is no trash
        noHome.set("XDG_DATA_HOME", "relative");
        noHome.set("HOME", std::nullopt);
        EXPECT_FALSE(HB_FilesystemSupport::moveToTrash(file));
    }
    fs::remove_all(trash());
    // A regular file now stands where the trash folder belongs, so the folder cannot be made and
    // the item has to stay where it is.
    std::ofstream(trash()) << "not a folder";
    EXPECT_FALSE(HB_FilesystemSupport::moveToTrash(file));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(MacUtilsTrash, RelativeDataHomeFallsBackToHome)
{
    // Sets the variable a second time on the same guard, which is the case that needs the restore
    // in reverse order.
    env.set("XDG_DATA_HOME", "relative");
    EXPECT_TRUE(HB_FilesystemSupport::moveToTrash(make("r.txt")));
    EXPECT_TRUE(fs::exists(fs::path(home.path()) / ".local/share/Trash/files/r.txt"));
}

// ---- opener

// A stand-in "xdg-open" first on PATH that writes its arguments, one per line, to a file.
class MacUtilsOpener : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const fs::path script = fs::path(bin.path()) / "xdg-open";
        // Writes the number of arguments first and then each argument on its own line. The text
        // goes to a .tmp file that is renamed when complete, so waitForFile cannot see half of it.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record().string()
                              << ".tmp'\nmv '" << record().string() << ".tmp' '" << record().string()
                              << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        // The usual folders stay on PATH because the script itself needs mv.
        env.set("PATH", bin.path() + ":/usr/bin:/bin");
    }
    fs::path record() const { return fs::path(work.path()) / "opened.txt"; }
    // The arguments the opener got, or "" when it did not run within 2 s.
    std::string opened()
    {
        const std::string text = waitForFile(record()) ? readMacFile(record()) : "";
        // Removed after each read, so that the next call waits for a new run and does not read the
        // old answer.
        fs::remove(record());
        return text;
    }

    TempFolder bin, work;
    EnvGuard env;
    LogCapture log;
};

TEST_F(MacUtilsOpener, PathIsOneArgumentNeverACommand)
{
    // If this name went through a shell, the embedded commands would run and create the files
    // checked for below.
    const fs::path file = fs::path(work.path()) / "we ird;$(touch pwned)`touch pwned2`'.txt";
    std::ofstream(file) << "x";
    EXPECT_TRUE(HB_FilesystemSupport::openWithDefaultApplication(file));
    // The leading "1" shows that the space did not split the path into two arguments.
    EXPECT_EQ(opened(), "1\n" + file.string() + "\n");
    EXPECT_FALSE(fs::exists(fs::path(work.path()) / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST_F(MacUtilsOpener, RelativePathsBecomeAbsoluteSoNoneReadsAsAnOption)
{
    EXPECT_TRUE(HB_FilesystemSupport::openWithDefaultApplication("-rf"));
    // As an absolute path the argument starts with a slash and not with a dash.
    EXPECT_EQ(opened(), "1\n" + (fs::current_path() / "-rf").string() + "\n");
}

TEST_F(MacUtilsOpener, FileViewerShowsTheRightFolder)
{
    const fs::path folder = fs::path(work.path()) / "sub";
    fs::create_directory(folder);
    const fs::path file = folder / "f.vqp";
    std::ofstream(file) << "x";
    struct Case
    {
        fs::path path;
        bool select;
        std::string shown;
    };
    // Selecting shows the folder that holds the item, so for sub it is the one above, while
    // opening a folder shows the folder itself. For a file, present or missing, both show its
    // parent. When the parent is missing too, as in the checks after the loop, the answer is
    // false.
    const Case cases[] = {
        {file, true, folder.string()},
        {file, false, folder.string()},
        {folder, true, work.path()},
        {folder, false, folder.string()},
        {folder / "missing.vqp", true, folder.string()},
        {folder / "missing.vqp", false, folder.string()},
    };
    for (const Case& c : cases)
    {
        const bool started = c.select ? HB_FilesystemSupport::selectInFileViewer(c.path)
                                      : HB_FilesystemSupport::openInFileViewer(c.path);
        EXPECT_TRUE(started) << c.path;
        EXPECT_EQ(opened(), "1\n" + c.shown + "\n") << c.path << " select " << c.select;
    }
    EXPECT_FALSE(HB_FilesystemSupport::selectInFileViewer(folder / "missing" / "x.vqp"));
    EXPECT_FALSE(HB_FilesystemSupport::openInFileViewer(folder / "missing" / "x.vqp"));
    // a status that cannot be read for another reason than not found reaches the caller
    fs::create_symlink("cycle", folder / "cycle");
    EXPECT_THROW(HB_FilesystemSupport::selectInFileViewer(folder / "cycle"), fs::filesystem_error);
}

TEST_F(MacUtilsOpener, MissingOpenerIsAFailure)
{
    // PATH now leads to a folder without an opener, and the failure to start it must reach the
    // caller.
    env.set("PATH", work.path());
    EXPECT_FALSE(HB_FilesystemSupport::openWithDefaultApplication(work.path()));
}

// ---- links

TEST(MacUtilsLinks, ResolveSystemLink)
{
    TempFolder dir;
    const fs::path root(dir.path());
    std::ofstream(root / "file.txt") << "x";
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "file.txt", root / "to-file");
    fs::create_symlink("to-file", root / "to-link"); // a chain, relative
    fs::create_directory_symlink(root / "folder", root / "to-folder");
    struct Case
    {
        fs::path path;
        fs::path result;
        bool differs, isFolder;
    };
    // differs is true only where a link leads to a file. to-link goes through to-file to file.txt,
    // so the chain is followed to its end. A link to a folder keeps its own path but is still
    // reported as a folder.
    const Case cases[] = {
        {root / "file.txt", root / "file.txt", false, false},
        {root / "folder", root / "folder", false, true},
        {root / "to-folder", root / "to-folder", false, true}, // a folder gives itself
        {root / "to-file", root / "file.txt", true, false},
        {root / "to-link", root / "file.txt", true, false},
    };
    for (const Case& c : cases)
    {
        // differs starts out true, so the rows that expect false show that the function sets it.
        bool differs = true, isFolder = false;
        const auto resolved = resolveSystemLink(c.path, differs, isFolder);
        ASSERT_TRUE(resolved) << c.path;
        EXPECT_EQ(*resolved, c.result);
        EXPECT_EQ(differs, c.differs) << c.path;
        EXPECT_EQ(isFolder, c.isFolder) << c.path;
    }
}

TEST(MacUtilsLinks, PathsThatLeadNowhereGiveNothingAndALogLine)
{
    TempFolder dir;
    const fs::path root(dir.path());
    fs::create_symlink(root / "missing", root / "dangling");
    fs::create_symlink("cycle-b", root / "cycle-a");
    fs::create_symlink("cycle-a", root / "cycle-b");
    for (const fs::path& path : {root / "missing", root / "dangling", root / "cycle-a", fs::path()})
    {
        // A new capture for each path, so exactly one line is expected each time.
        LogCapture log;
        // Both start out true, to show that they are reset on failure as well.
        bool differs = true, isFolder = true;
        EXPECT_FALSE(resolveSystemLink(path, differs, isFolder)) << path;
        EXPECT_FALSE(differs);
        EXPECT_FALSE(isFolder);
        // The message names the path that was passed in, not the target of the link, and a cycle
        // is reported in the same words as a missing file.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Error: Could not resolveSystemLink, file '" +
                                                        path.string() + "' does not exist."});
    }
}

} // namespace
