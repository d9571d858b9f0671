// Where an editor finds its skin: the user's own wins over the one installed beside the plug-in's
// module, which wins over the caller's fallback (the carried skin); a folder counts only when it
// holds "Scripts", and a damaged one of the user's is passed over with a notice.
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_CarriedSkin.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_SkinReadLimits.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <functional>
#include <optional>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Sets an environment variable for the scope, then puts back what was there.
class SkinLocationEnv
{
  public:
    SkinLocationEnv(const char* name, const std::string& value) : mName(name)
    {
        if (const char* old = std::getenv(name)) mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~SkinLocationEnv()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

  private:
    const char* mName;
    std::optional<std::string> mOld;
};

} // namespace

TEST(HB_SkinLocation, TheUsersSkinWinsThenTheInstalledOneThenTheFallback)
{
    TempFolder data;
    SkinLocationEnv xdg("XDG_DATA_HOME", data.path());
    const fs::path user = fs::path(data.path()) / "ostrel" / "SkinLocationProduct" / "Skin";
    const fs::path installed = HB_moduleFolder() / "SkinLocationProduct.skin";
    ASSERT_FALSE(HB_moduleFolder().empty());
    const fs::path fallback = "/nowhere/fallback";
    struct Case
    {
        const char* what;
        bool userFolder, userScripts, installedScripts;
        fs::path expected;
    } cases[] = {
        {"nothing: the fallback", false, false, false, fallback},
        {"a user folder without scripts does not count", true, false, false, fallback},
        {"installed beside the module", true, false, true, installed},
        {"the user's skin wins", true, true, true, user},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(user);
        fs::remove_all(installed);
        if (c.userFolder) fs::create_directories(user / "Images");
        if (c.userScripts) fs::create_directories(user / "Scripts");
        if (c.installedScripts) fs::create_directories(installed / "Scripts");
        EXPECT_EQ(HB_findSkinFolder("SkinLocationProduct", fallback), c.expected) << c.what;
    }
    fs::remove_all(installed);
    EXPECT_EQ(HB_findSkinFolder(nullptr, fallback), fallback);
}

namespace
{

void writeSkinFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Lines that each make a control.
std::string controlLines(size_t count)
{
    std::string text;
    for (size_t k = 0; k < count; ++k) text += "CONTROL type='Label' name='L" + std::to_string(k) + "' bounds='0 0 8 8'\n";
    return text;
}

// A skin folder made by make, and a part of the check's answer (none: accepted).
struct SkinCheckCase
{
    const char* what;
    std::function<void()> make;
    std::optional<std::string> expected;
};

template <size_t N>
void expectCheckAnswers(const fs::path& skin, const SkinCheckCase (&cases)[N])
{
    for (const SkinCheckCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(skin);
        c.make();
        const std::optional<std::string> found = HB_checkSkinFolder(skin, "Product");
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << found.value_or("");
        if (found)
        {
            EXPECT_NE(found->find(*c.expected), std::string::npos) << *found;
        }
    }
}

} // namespace

// A skin folder is refused, with the file and line that show why, when a script holds bytes no
// text has, is larger than a script may be, makes more controls than a skin may hold, or the main
// script is missing.
TEST(HB_SkinLocation, ADamagedSkinIsNamedByFileAndLine)
{
    TempFolder temp;
    const fs::path skin = fs::path(temp.path()) / "Skin";
    const fs::path main = skin / "Scripts" / "Product.txt";
    const std::string good = "COLOUR name='a' rgba='102030ff'\n\tCONTROL type='Pane' name='Main'\r\n";
    const SkinCheckCase cases[] = {
        {"a good skin", [&] { writeSkinFile(main, good); }, std::nullopt},
        {"random bytes", [&] { writeSkinFile(main, std::string("\x89\x01\xfe\x00garbage", 12)); },
         main.string() + ", line 1: bytes that are no script text"},
        {"a damaged third line", [&] { writeSkinFile(main, good + std::string("PROPERTY \x02\x03\n", 12)); },
         main.string() + ", line 3: "},
        {"an included script damaged",
         [&]
         {
             writeSkinFile(main, good);
             writeSkinFile(skin / "Scripts" / "Part.txt", std::string("\n\n\n\n\x7f"));
         },
         (skin / "Scripts" / "Part.txt").string() + ", line 5: "},
        {"an over-large script", [&] { writeSkinFile(main, std::string(kMostScriptBytes + 1, 'A')); },
         "bytes is more than a skin script may hold"},
        {"as many controls as a skin may hold", [&] { writeSkinFile(main, controlLines(kMostSkinControls)); }, std::nullopt},
        {"one control more", [&] { writeSkinFile(main, controlLines(kMostSkinControls + 1)); },
         main.string() + ", line 12001: more controls than a skin may hold (12000)"},
        {"one control more, written as the reader takes them",
         [&]
         {
             writeSkinFile(main, controlLines(kMostSkinControls - 4) +
                                     "\tCONTROL type='Label'\n  CONTROL type=Label\r/* note */CONTROL type='Label'\n"
                                     "'CONTROL' type='Label'\nCONTROL type='Label'\n");
         },
         main.string() + ", line 12001: more controls than a skin may hold (12000)"},
        {"one control more over two scripts",
         [&]
         {
             writeSkinFile(main, controlLines(kMostSkinControls - 2));
             writeSkinFile(skin / "Scripts" / "Part.txt", "// more\n" + controlLines(3));
         },
         "more controls than a skin may hold"},
        {"no main script", [&] { writeSkinFile(skin / "Scripts" / "Other.txt", good); },
         "line 1: the main script is missing"},
        {"images are not read",
         [&]
         {
             writeSkinFile(main, good);
             writeSkinFile(skin / "Scripts" / "Knob.png", std::string("\x89PNG\r\n\x1a\n", 8));
         },
         std::nullopt},
    };
    expectCheckAnswers(skin, cases);
}

// The check follows INCLUDE and THEME lines as the reader does: a script named ten times is read ten
// times and counts so, whatever its name ends in; a script already being read or beyond the reader's
// nesting is passed over as the reader passes it over; a named script that is missing or empty, or
// reads that together hold more bytes than a script may, refuse the folder.
TEST(HB_SkinLocation, TheCheckCountsEveryReadOfANamedScript)
{
    TempFolder temp;
    const fs::path skin = fs::path(temp.path()) / "Skin";
    const fs::path scripts = skin / "Scripts";
    const fs::path main = scripts / "Product.txt";
    const auto includes = [](const std::string& name, size_t count)
    {
        std::string text;
        for (size_t k = 0; k < count; ++k)
            text += "INCLUDE filename='" + name + "'\n";
        return text;
    };
    const std::string overLimit = "more controls than a skin may hold (12000)";
    const std::string pad = "# padding\n" + std::string(kMostScriptBytes / 4, ' ') + "\n";
    const SkinCheckCase cases[] = {
        {"a part read six times: as many controls as a skin may hold",
         [&]
         {
             writeSkinFile(scripts / "Part.txt", controlLines(2000));
             writeSkinFile(main, includes("Part.txt", 6));
         },
         std::nullopt},
        {"a part read seven times",
         [&]
         {
             writeSkinFile(scripts / "Part.txt", controlLines(2000));
             writeSkinFile(main, includes("Part.txt", 7));
         },
         main.string() + ", line 7 (through " + (scripts / "Part.txt").string() + ", line 1): " + overLimit},
        {"a part its name does not mark as a script, read seven times",
         [&]
         {
             writeSkinFile(scripts / "Part.skin", controlLines(2000));
             writeSkinFile(main, includes("Part.skin", 7));
         },
         main.string() + ", line 7 (through " + (scripts / "Part.skin").string() + ", line 1): " + overLimit},
        {"a damaged part its name does not mark as a script",
         [&]
         {
             writeSkinFile(scripts / "Part.skin", std::string("\n\x01", 2));
             writeSkinFile(main, includes("Part.skin", 1));
         },
         (scripts / "Part.skin").string() + ", line 2: bytes that are no script text"},
        {"nested reads: 2 x 3 x 2000 controls and one more",
         [&]
         {
             writeSkinFile(scripts / "Part.txt", controlLines(2000));
             writeSkinFile(scripts / "Page.txt", "# a page\n" + includes("Part.txt", 3));
             writeSkinFile(main, includes("Page.txt", 2) + controlLines(1));
         },
         main.string() + ", line 3: " + overLimit},
        {"a theme named by an alternative, read seven times",
         [&]
         {
             writeSkinFile(scripts / "Dark.txt", controlLines(2000));
             std::string text = "ALTERNATIVE filename='Dark.txt' name='Dark'\n";
             for (int k = 0; k < 7; ++k)
                 text += "THEME name='Dark'\n";
             writeSkinFile(main, text);
         },
         main.string() + ", line 8 (through " + (scripts / "Dark.txt").string() + ", line 1): " + overLimit},
        {"a cycle is read once, as the reader reads it",
         [&]
         {
             writeSkinFile(scripts / "Part.txt",
                           includes("Product.txt", 2) + includes("Part.txt", 2) + controlLines(6000));
             writeSkinFile(main, includes("Product.txt", 1) + includes("Part.txt", 1) + controlLines(5999));
         },
         std::nullopt},
        {"a cycle with one control too many",
         [&]
         {
             writeSkinFile(scripts / "Part.txt", includes("Product.txt", 2) + controlLines(6001));
             writeSkinFile(main, includes("Part.txt", 1) + controlLines(6000));
         },
         main.string() + ", line 6001: " + overLimit},
        {"beyond the reader's nesting nothing is read",
         [&]
         {
             // named apart from the folder's own scripts, so only the chain reaches them
             for (int k = 1; k < HB_SkinReadLimits::kMaxNesting; ++k)
                 writeSkinFile(scripts / ("Deep" + std::to_string(k) + ".part"),
                               includes("Deep" + std::to_string(k + 1) + ".part", 1));
             writeSkinFile(scripts / ("Deep" + std::to_string(HB_SkinReadLimits::kMaxNesting) + ".part"),
                           controlLines(kMostSkinControls + 1));
             writeSkinFile(main, includes("Deep1.part", 1));
         },
         std::nullopt},
        {"the default choice read seven times",
         [&]
         {
             writeSkinFile(scripts / "Productdefault.txt", controlLines(2000));
             writeSkinFile(main, includes("default", 7));
         },
         main.string() + ", line 7 (through " + (scripts / "Productdefault.txt").string() +
             ", line 1): " + overLimit},
        {"a missing part", [&] { writeSkinFile(main, controlLines(2) + includes("Gone.txt", 1)); },
         main.string() + ", line 3: the script 'Gone.txt' is missing, empty or unreadable"},
        {"an empty part",
         [&]
         {
             writeSkinFile(scripts / "Empty.txt", "");
             writeSkinFile(main, includes("Empty.txt", 1));
         },
         main.string() + ", line 1: the script 'Empty.txt' is missing, empty or unreadable"},
        {"parts outside the folder are not read, nor counted",
         [&] { writeSkinFile(main, includes("../Scripts/Product.txt", 1) + includes("/etc/hostname", 1)); },
         std::nullopt},
        {"reads holding just under the byte limit",
         [&]
         {
             writeSkinFile(scripts / "Pad.txt", pad);
             writeSkinFile(main, includes("Pad.txt", 3));
         },
         std::nullopt},
        {"reads holding more than the byte limit",
         [&]
         {
             writeSkinFile(scripts / "Pad.txt", pad);
             writeSkinFile(main, includes("Pad.txt", 4));
         },
         main.string() + ", line 4: the scripts it reads hold more than a skin script may (8388608 bytes)"},
        {"an empty main script", [&] { writeSkinFile(main, ""); },
         main.string() + ", line 1: the main script is empty"},
        {"a tiny part read as often as a skin may read",
         [&]
         {
             writeSkinFile(scripts / "Tiny.txt", "# tiny\n");
             writeSkinFile(main, includes("Tiny.txt", kMostScriptReads));
         },
         std::nullopt},
        {"a tiny part read once more",
         [&]
         {
             writeSkinFile(scripts / "Tiny.txt", "# tiny\n");
             writeSkinFile(main, includes("Tiny.txt", kMostScriptReads + 1));
         },
         main.string() + ", line 1001: it reads more scripts than a skin may (1000)"},
        {"a chain of 17 tiny scripts, each naming the next twice",
         [&]
         {
             for (int k = 1; k < 17; ++k)
                 writeSkinFile(scripts / ("Chain" + std::to_string(k) + ".part"),
                               includes("Chain" + std::to_string(k + 1) + ".part", 2));
             writeSkinFile(scripts / "Chain17.part", "# the end\n");
             writeSkinFile(main, includes("Chain1.part", 1));
         },
         "it reads more scripts than a skin may (1000)"},
    };
    expectCheckAnswers(skin, cases);
}

// A damaged skin of the user's is passed over for the carried one; the reason is handed to the
// editor once per process, and the next editor opens the carried skin without a word.
TEST(HB_SkinLocation, ADamagedUserSkinFallsBackToTheCarriedOneWithOneNotice)
{
    TempFolder temp;
    SkinLocationEnv data("XDG_DATA_HOME", temp.path() + "/data");
    SkinLocationEnv cache("XDG_CACHE_HOME", temp.path() + "/cache");
    const fs::path user = fs::path(temp.path()) / "data" / "ostrel" / "SkinLocationProduct" / "Skin";
    writeSkinFile(user / "Scripts" / "SkinLocationProduct.txt", std::string("CONTROL\n\x01\x02\x03", 11));
    const fs::path carried = HB_carriedSkinFolder("SkinLocationProduct");
    ASSERT_FALSE(carried.empty());
    EXPECT_TRUE(fs::is_regular_file(carried / "Scripts" / "Quenta3.txt")) << "the product's skin is carried";
    for (int editor = 0; editor < 2; ++editor)
    {
        SCOPED_TRACE(editor);
        HB_ViewMan viewMan;
        HB_openSkin(viewMan, "SkinLocationProduct");
        EXPECT_EQ(viewMan.getResources().getResourcePath(kResourceScripts), (carried / "Scripts").string());
        const std::string notice = HB_takeSkinTrouble(viewMan);
        if (editor == 0)
        {
            EXPECT_NE(notice.find((user / "Scripts" / "SkinLocationProduct.txt").string() + ", line 2"),
                      std::string::npos)
                << notice;
        }
        else
            EXPECT_EQ(notice, "") << "told once";
    }
    fs::remove_all(user);
    writeSkinFile(user / "Scripts" / "SkinLocationProduct.txt", "COLOUR name='a' rgba='102030ff'\n");
    HB_ViewMan viewMan;
    HB_openSkin(viewMan, "SkinLocationProduct");
    EXPECT_EQ(viewMan.getResources().getResourcePath(kResourceScripts), (user / "Scripts").string())
        << "a usable skin of the user's wins";
}

// A cache that cannot be written (a file stands where its folder would be) with a damaged skin of
// the user's: the carried skin still opens, unpacked into the private temporary folder.
TEST(HB_SkinLocation, ACacheThatCannotBeWrittenStillOpensTheCarriedSkin)
{
    TempFolder temp;
    std::ofstream(temp.path() + "/cache") << "not a folder";
    SkinLocationEnv data("XDG_DATA_HOME", temp.path() + "/data");
    SkinLocationEnv cache("XDG_CACHE_HOME", temp.path() + "/cache");
    const fs::path user = fs::path(temp.path()) / "data" / "ostrel" / "SkinLocationNoCache" / "Skin";
    writeSkinFile(user / "Scripts" / "SkinLocationNoCache.txt", std::string("CONTROL\n\x01", 9));
    HB_ViewMan viewMan;
    HB_openSkin(viewMan, "SkinLocationNoCache");
    const fs::path scripts = viewMan.getResources().getResourcePath(kResourceScripts).value_or("");
    EXPECT_TRUE(fs::is_regular_file(scripts / "Quenta3.txt")) << scripts;
    const fs::path privateFolder = fs::temp_directory_path() / ("ostrel-" + std::to_string(getuid()));
    EXPECT_EQ(scripts.string().rfind(privateFolder.string(), 0), 0u) << scripts;
}

// The shared temporary folder is open to every local user, so the carried skin's folder there is
// used only when it is a real folder of this user that no one else can enter. Each case plants
// something at that name before an editor with a damaged skin of the user's and no writable cache
// opens: the planted folder is not written into, its scripts are not read, and the editor still
// opens the carried skin, unpacked into a folder of its own (a fresh one beside the planted name).
TEST(HB_SkinLocation, APlantedTemporaryFolderIsNeitherWrittenIntoNorRead)
{
    const std::string product = "SkinLocationPlanted";
    std::string skinName; // Skin-<hash>: the carried skin's folder name, as the cache shows it
    {
        TempFolder temp;
        SkinLocationEnv cache("XDG_CACHE_HOME", temp.path());
        skinName = HB_carriedSkinFolder(product.c_str()).filename().string();
        ASSERT_FALSE(skinName.empty());
    }
    const std::string damaged("CONTROL\n\x01\x02", 10);
    // fills the planted base (or the link's target) with a finished-looking skin of damaged scripts
    const auto plantSkin = [&](const fs::path& base)
    {
        const fs::path skin = base / "ostrel" / product / skinName;
        writeSkinFile(skin / "Scripts" / "Quenta3.txt", damaged);
        writeSkinFile(skin / ".complete", "unpacked\n");
    };
    struct Case
    {
        const char* what;
        std::function<void(const fs::path& base, const fs::path& elsewhere)> plant;
        bool used; // the carried skin opens from the base, unpacked afresh
    };
    const std::vector<Case> cases = {
        {"a link to another folder",
         [&](const fs::path& base, const fs::path& elsewhere)
         {
             fs::create_directories(elsewhere);
             fs::create_symlink(elsewhere, base);
         },
         false},
        {"a link to a finished skin",
         [&](const fs::path& base, const fs::path& elsewhere)
         {
             plantSkin(elsewhere);
             fs::create_symlink(elsewhere, base);
         },
         false},
        {"a folder anyone may write into, holding a finished skin",
         [&](const fs::path& base, const fs::path&)
         {
             plantSkin(base);
             fs::permissions(base, fs::perms::all);
         },
         false},
        {"another user's folder",
         [&](const fs::path& base, const fs::path&)
         {
             plantSkin(base);
             fs::permissions(base, fs::perms::owner_all);
             if (geteuid() == 0)
             {
                 ASSERT_EQ(chown(base.c_str(), 65534, 65534), 0);
             }
         },
         geteuid() != 0},
        {"a folder of this user's from before that others could read, with a damaged skin",
         [&](const fs::path& base, const fs::path&)
         {
             plantSkin(base);
             fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        std::ofstream(temp.path() + "/cache") << "not a folder";
        fs::create_directories(temp.path() + "/tmp");
        SkinLocationEnv data("XDG_DATA_HOME", temp.path() + "/data");
        SkinLocationEnv cache("XDG_CACHE_HOME", temp.path() + "/cache");
        SkinLocationEnv tmp("TMPDIR", temp.path() + "/tmp");
        const fs::path base = fs::path(temp.path()) / "tmp" / ("ostrel-" + std::to_string(getuid()));
        const fs::path elsewhere = fs::path(temp.path()) / "elsewhere";
        c.plant(base, elsewhere);
        writeSkinFile(fs::path(temp.path()) / "data" / "ostrel" / product / "Skin" / "Scripts" / (product + ".txt"),
                      damaged);
        LogCapture log;
        HB_ViewMan viewMan;
        HB_openSkin(viewMan, product.c_str());
        const fs::path scripts = viewMan.getResources().getResourcePath(kResourceScripts).value_or("");
        const fs::path own = c.used ? base : scripts.parent_path().parent_path().parent_path().parent_path();
        EXPECT_EQ(scripts, own / "ostrel" / product / skinName / "Scripts");
        std::ifstream in(scripts / "Quenta3.txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('\x01'), std::string::npos) << "the carried script, not a damaged one";
        EXPECT_EQ(fs::symlink_status(own).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
        if (!c.used)
        {
            EXPECT_EQ(own.parent_path(), base.parent_path());
            EXPECT_TRUE(own.filename().string().starts_with(base.filename().string() + "-")) << own;
            EXPECT_TRUE(log.contains("is not a private folder of this user")) << log.text();
        }
        std::error_code error;
        for (const fs::path& planted : {base, elsewhere})
            if (fs::is_directory(planted, error) && !c.used)
            {
                size_t files = 0;
                for (fs::recursive_directory_iterator it(planted, error), end; !error && it != end;
                     it.increment(error))
                    files += it->is_regular_file(error);
                EXPECT_LE(files, 2u) << planted << ": nothing written into it";
            }
        fs::permissions(base, fs::perms::owner_all, error);
    }
}

// The fresh folder that stands in for a held temporary name is one this user made before, when
// there is one: a process that finds the name held leaves no folder of its own behind. Look-alikes
// that are links or open to others are passed by.
TEST(HB_SkinLocation, AFreshTemporaryFolderMadeBeforeIsUsedAgain)
{
    const std::string product = "SkinLocationReused";
    TempFolder temp;
    std::ofstream(temp.path() + "/cache") << "not a folder";
    const fs::path tmp = fs::path(temp.path()) / "tmp";
    fs::create_directories(tmp);
    SkinLocationEnv data("XDG_DATA_HOME", temp.path() + "/data");
    SkinLocationEnv cache("XDG_CACHE_HOME", temp.path() + "/cache");
    SkinLocationEnv tmpdir("TMPDIR", tmp.string());
    const std::string name = "ostrel-" + std::to_string(getuid());
    fs::create_directories(temp.path() + "/elsewhere");
    fs::create_symlink(temp.path() + "/elsewhere", tmp / name); // the name is held
    fs::create_symlink(temp.path() + "/elsewhere", tmp / (name + "-Aaaaaa"));
    fs::create_directories(tmp / (name + "-Bbbbbb"));
    fs::permissions(tmp / (name + "-Bbbbbb"), fs::perms::all);
    const fs::path earlier = tmp / (name + "-Cccccc");
    fs::create_directories(earlier);
    fs::permissions(earlier, fs::perms::owner_all);
    writeSkinFile(fs::path(temp.path()) / "data" / "ostrel" / product / "Skin" / "Scripts" /
                      (product + ".txt"),
                  std::string("CONTROL\n\x01", 9));
    HB_ViewMan viewMan;
    HB_openSkin(viewMan, product.c_str());
    const fs::path scripts = viewMan.getResources().getResourcePath(kResourceScripts).value_or("");
    EXPECT_EQ(scripts.string().rfind((earlier / "ostrel" / product).string(), 0), 0u) << scripts;
    EXPECT_TRUE(fs::is_regular_file(scripts / "Quenta3.txt")) << scripts;
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(tmp))
        folders += entry.path().filename().string().starts_with(name + "-");
    EXPECT_EQ(folders, 3u) << "no folder made anew";
}

// A carried skin unpacked before into the cache and damaged since (a script changed, a file added,
// a font gone) is not read as it is: the editor unpacks it again, as the plug-in carries it.
TEST(HB_SkinLocation, ADamagedUnpackedCarriedSkinIsUnpackedAgain)
{
    TempFolder temp;
    SkinLocationEnv cache("XDG_CACHE_HOME", temp.path());
    const fs::path carried = HB_carriedSkinFolder("SkinLocationRedo");
    ASSERT_FALSE(carried.empty());
    const auto read = [](const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string script = read(carried / "Scripts" / "Quenta3.txt");
    ASSERT_FALSE(script.empty());
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"a changed script", [&] { writeSkinFile(carried / "Scripts" / "Quenta3.txt", "CONTROL\n\x01"); }},
        {"a file more", [&] { writeSkinFile(carried / "Scripts" / "Planted.txt", "CONTROL\n"); }},
        {"a font gone", [&] { fs::remove(carried / "Fonts" / "DejaVuSans.ttf"); }},
    };
    for (const auto& [what, damage] : damages)
    {
        SCOPED_TRACE(what);
        damage();
        LogCapture log;
        EXPECT_EQ(HB_carriedSkinFolder("SkinLocationRedo"), carried);
        EXPECT_TRUE(log.contains("is unpacked again")) << log.text();
        EXPECT_EQ(read(carried / "Scripts" / "Quenta3.txt"), script);
        EXPECT_FALSE(fs::exists(carried / "Scripts" / "Planted.txt"));
        EXPECT_TRUE(fs::is_regular_file(carried / "Fonts" / "DejaVuSans.ttf"));
    }
    LogCapture log;
    EXPECT_EQ(HB_carriedSkinFolder("SkinLocationRedo"), carried);
    EXPECT_FALSE(log.contains("is unpacked again")) << "a whole one is used as it is";
}

// Neither the cache nor the temporary folder can be written (a file stands where each would be):
// the carried skin is unpacked nowhere, so a damaged skin of the user's leaves the editor without
// skin paths (it then shows that it has no resources), and the notice says the carried skin could
// not be unpacked instead of promising it. The notice is told once per process, so it is looked at
// when this test runs alone, as ctest runs every test.
TEST(HB_SkinLocation, WithNowhereToUnpackADamagedUserSkinLeavesTheEditorWithoutSkin)
{
    TempFolder temp;
    std::ofstream(temp.path() + "/cache") << "not a folder";
    std::ofstream(temp.path() + "/tmp") << "not a folder";
    SkinLocationEnv data("XDG_DATA_HOME", temp.path() + "/data");
    SkinLocationEnv cache("XDG_CACHE_HOME", temp.path() + "/cache");
    SkinLocationEnv tmp("TMPDIR", temp.path() + "/tmp");
    EXPECT_EQ(HB_carriedSkinFolder("SkinLocationNowhere"), fs::path());
    const fs::path user = fs::path(temp.path()) / "data" / "ostrel" / "SkinLocationNowhere" / "Skin";
    writeSkinFile(user / "Scripts" / "SkinLocationNowhere.txt", std::string("CONTROL\n\x01", 9));
    HB_ViewMan viewMan;
    HB_openSkin(viewMan, "SkinLocationNowhere");
    EXPECT_FALSE(viewMan.getResources().getResourcePath(kResourceScripts));
    EXPECT_FALSE(viewMan.getResources().getResourcePath(kResourceImages));
    if (const std::string notice = HB_takeSkinTrouble(viewMan); !notice.empty())
    {
        EXPECT_NE(notice.find("could not be unpacked"), std::string::npos) << notice;
        EXPECT_EQ(notice.find("uses the skin the plug-in carries"), std::string::npos) << notice;
    }
}

// The carried zip is unpacked only inside its folder: an entry that climbs out is refused.
TEST(HB_SkinLocation, TheCarriedSkinsUnpackingStaysInItsFolder)
{
    TempFolder temp;
    const fs::path carried = HB_carriedSkinFolder("SkinLocationZip");
    ASSERT_FALSE(carried.empty());
    EXPECT_TRUE(fs::is_regular_file(carried / "Fonts" / "DejaVuSans.ttf"));
    EXPECT_TRUE(fs::is_directory(carried / "Images"));
    EXPECT_EQ(HB_carriedSkinFolder("SkinLocationZip"), carried) << "unpacked once";
    EXPECT_FALSE(HB_unpackSkinZip("not a zip at all", fs::path(temp.path()) / "bad"));
}
