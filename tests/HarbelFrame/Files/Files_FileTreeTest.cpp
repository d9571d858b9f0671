/*
 * Builds small folder trees on disk, scans them into HB_FileTree and checks the result through the
 * child and sibling links. The scan tests share a fixture whose temporary folder, root node,
 * counters and log capture are new for each test. The menu tests extend that fixture: their SetUp
 * scans a fixed set of .wav files, then the menu builders run against a recording menu that stores
 * the calls instead of showing anything. Order matters throughout, since name lists and menu
 * entries are compared position by position.
 */
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Files/HB_FileTree.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Both spellings are listed because extensions are matched with their letter case: ".csv" alone
// would leave out "Data.CSV".
const std::vector<std::string> kCsv = {".csv", ".CSV"};

// Creates the parent folders as needed, so a test can name a nested file straight away. The scan
// tests look at names only, so one byte of content is enough.
void makeFile(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Returns the stored names of the direct children in sibling order, so comparing the result also
// checks the sorting. The stored name is used because getName() can differ from it: the root shows
// "Top" but stores its path.
std::vector<std::string> childNames(const HB_FileTree* node)
{
    std::vector<std::string> names;
    for (const HB_FileTree* child = node->firstChild(); child; child = child->nextSibling())
        names.push_back(child->getStoredName());
    return names;
}

// Searches the direct children only and returns nullptr when the name is absent. Several tests use
// the result unchecked, so a node that goes missing there ends in a null access rather than a
// failed expectation.
const HB_FileTree* child(const HB_FileTree* node, const std::string& name)
{
    for (const HB_FileTree* c = node->firstChild(); c; c = c->nextSibling())
        if (c->getStoredName() == name) return c;
    return nullptr;
}

// Gives each test an empty folder and a root to scan it into. Files have to be made before scan()
// is called, as the tree is filled by that call.
class FileTreeScan : public ::testing::Test
{
  protected:
    // Scans the temporary folder; the counters start at junk to show that a root resets them.
    void scan(const std::vector<std::string>& extensions = kCsv)
    {
        folders = files = 99;
        HB_FileTree::scanDirectory(&root, dir.path(), extensions, true, &folders, &files);
    }
    // Turns a path relative to the temporary folder into a full one, the form that also appears in
    // the expected log lines.
    fs::path at(const std::string& relative) const { return fs::path(dir.path()) / relative; }

    TempFolder dir;
    HB_FileTree root;
    int32_t folders = 0, files = 0;
    LogCapture log;
};

TEST_F(FileTreeScan, FilesComeFirstThenFoldersInCaseFoldedOrder)
{
    makeFile(at("b.csv"));
    makeFile(at("A.csv"));
    makeFile(at("x/c.csv"));
    makeFile(at("only-text/readme.txt")); // no wanted file: neither in the tree nor counted
    scan();
    EXPECT_EQ(childNames(&root), (std::vector<std::string>{"A.csv", "b.csv", "x"}));
    const HB_FileTree* x = child(&root, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->isFolder());
    EXPECT_EQ(childNames(x), (std::vector<std::string>{"c.csv"}));
    EXPECT_FALSE(child(&root, "A.csv")->isFolder());
    // Only "x" counts, since "only-text" was dropped and the root is not included. The three files
    // are A.csv, b.csv and x/c.csv, so the counters cover the nested levels too.
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(files, 3);
    EXPECT_STREQ(root.getName(), "Top");
    EXPECT_EQ(root.getStoredName(), dir.path());
    EXPECT_STREQ(x->getName(), "x");
    EXPECT_TRUE(log.contains("x <- " + at("x").string()));
}

TEST_F(FileTreeScan, ExtensionsMatchWithDotAndLetterCase)
{
    makeFile(at("Data.CSV"));
    makeFile(at("plain.csv"));
    makeFile(at("noextension"));
    makeFile(at(".hidden"));
    struct Case
    {
        std::vector<std::string> extensions;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{".csv", ".CSV"}, {"Data.CSV", "plain.csv"}},
        {{".csv"}, {"plain.csv"}},
        {{"csv", "CSV"}, {}},  // without the dot nothing matches
        {{"", ".hidden"}, {}}, // a name without extension never matches, not even ""
    };
    // Each case gets its own tree, so children from an earlier case cannot mix in. The counters
    // are passed as nullptr, which the scan accepts.
    for (const Case& c : cases)
    {
        HB_FileTree tree;
        HB_FileTree::scanDirectory(&tree, dir.path(), c.extensions, true, nullptr, nullptr);
        EXPECT_EQ(childNames(&tree), c.expected) << c.extensions.front();
    }
}

TEST_F(FileTreeScan, NamesSortAfterDecompositionAndByteTiesAreStable)
{
    // Precomposed e-acute decomposes to "e" + U+0301 and so sorts between e and f; A and a fold
    // to the same key and keep byte order between them.
    for (const char* name : {"f.csv", "\xC3\xA9.csv", "e.csv", "a.csv", "A.csv"})
        makeFile(at(name));
    scan();
    // "e.csv" comes before the accented name because after the shared "e" the dot (0x2E) is
    // compared with the first byte of U+0301 (0xCC). "A.csv" precedes "a.csv" because their folded
    // keys are equal and 0x41 is less than 0x61.
    EXPECT_EQ(childNames(&root),
              (std::vector<std::string>{"A.csv", "a.csv", "e.csv", "\xC3\xA9.csv", "f.csv"}));
}

// The bytes 0xFE and 0xFF never occur in UTF-8, so these two names cannot be decomposed or folded.
// They must still appear in the tree, after all valid names and in byte order between themselves.
TEST_F(FileTreeScan, NamesThatAreNotUtf8SortLastWithALogLine)
{
    makeFile(at("\xFF.csv"));
    makeFile(at("z.csv"));
    makeFile(at("\xFE.csv"));
    makeFile(at("a.csv"));
    scan();
    EXPECT_EQ(childNames(&root), (std::vector<std::string>{"a.csv", "z.csv", "\xFE.csv", "\xFF.csv"}));
    EXPECT_TRUE(log.contains("is not valid UTF-8, sorted last"));
}

TEST_F(FileTreeScan, LinksAreFollowedAndCyclesLeftOut)
{
    // A second temporary folder, so that "linked" leads out of the scanned tree and is not a
    // cycle.
    TempFolder outside;
    makeFile(fs::path(outside.path()) / "far.csv");
    makeFile(at("sub/deep/d.csv"));
    fs::create_directory_symlink(outside.path(), at("linked"));
    fs::create_directory_symlink(dir.path(), at("sub/deep/back-to-root")); // cycle through the root
    fs::create_directory_symlink(at("sub"), at("sub/self"));               // cycle to its own folder
    fs::create_symlink(at("missing.csv"), at("dangling.csv"));             // leads nowhere: a file
    // The relative target is resolved in the link's own folder, so the link points to itself.
    fs::create_symlink("loop.csv", at("loop.csv"));                        // endless chain: a file
    scan();
    EXPECT_EQ(childNames(&root), (std::vector<std::string>{"dangling.csv", "loop.csv", "linked", "sub"}));
    EXPECT_EQ(childNames(child(&root, "linked")), (std::vector<std::string>{"far.csv"}));
    const HB_FileTree* sub = child(&root, "sub");
    EXPECT_EQ(childNames(sub), (std::vector<std::string>{"deep"}));
    EXPECT_EQ(childNames(child(sub, "deep")), (std::vector<std::string>{"d.csv"}));
    // The folders are linked, sub and deep; the files are dangling.csv, loop.csv, far.csv and
    // d.csv. The two folder links that form cycles count as neither.
    EXPECT_EQ(folders, 3);
    EXPECT_EQ(files, 4);
    EXPECT_TRUE(log.contains("link cycle at '" + at("sub/deep/back-to-root").string() + "' not followed"));
    EXPECT_TRUE(log.contains("link cycle at '" + at("sub/self").string() + "' not followed"));
    // The self-referring link is logged like a folder cycle, although it stays in the tree as a
    // file.
    EXPECT_TRUE(log.contains("link cycle at '" + at("loop.csv").string() + "' not followed"));
}

TEST_F(FileTreeScan, AFolderThatCannotBeWalkedThrowsAndAppendsNothing)
{
    makeFile(at("file.csv"));
    // One path does not exist and the other is a regular file; neither can be opened as a folder.
    // The tree must stay without children, so a caller that catches the exception holds no partial
    // result.
    for (const fs::path& bad : {at("missing"), at("file.csv")})
    {
        HB_FileTree tree;
        EXPECT_THROW(HB_FileTree::scanDirectory(&tree, bad.string(), kCsv, true, nullptr, nullptr),
                     fs::filesystem_error);
        EXPECT_EQ(tree.getFirstChild(), nullptr);
    }
}

TEST_F(FileTreeScan, FolderWithoutPermissionsFollowsTheAccessRights)
{
    makeFile(at("locked/in.csv"));
    // The file inside has to exist before this, as an ordinary user could no longer create it
    // afterwards.
    fs::permissions(at("locked"), fs::perms::none);
    // The superuser is not stopped by permission bits, so the expected outcome depends on who runs
    // the test.
    if (geteuid() == 0)
    {
        scan(); // root reads it anyway
        EXPECT_EQ(childNames(&root), (std::vector<std::string>{"locked"}));
    }
    else
    {
        // One unreadable subfolder makes the whole scan throw; it is not skipped.
        EXPECT_THROW(scan(), fs::filesystem_error);
        EXPECT_EQ(root.getFirstChild(), nullptr);
    }
    // Gives the rights back so that an ordinary user can delete the folder's content again. The
    // checks above are EXPECT and not ASSERT, so a failure still reaches this line.
    fs::permissions(at("locked"), fs::perms::owner_all);
}

// The function answers "strictly before", so false in both directions means that neither name goes
// first. Invalid names get that answer against "a", which alone would not place them; the scan has
// to put them last by its own rule.
TEST(FileTree, CompareNames)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool before;
    };
    const Case cases[] = {
        {"a", "b", true},
        {"b", "a", false},
        {"a", "a", false},
        {"B", "a", true},                 // no case folding here: the tree folds first
        {"e\xCC\x81", "\xC3\xA9", false}, // the same letter, decomposed and precomposed
        {"\xC3\xA9", "e\xCC\x81", false},
        {"\xC3\xA9", "f", true}, // decomposed e-acute sorts before f
        {"\xFF", "a", false},    // not UTF-8: never before, in both directions
        {"a", "\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_FileTree::compareNames(c.a, c.b), c.before) << c.a << " / " << c.b;
}

// Records what the builders add.
class RecordingMenu : public HB_NativeMenuTable
{
  public:
    // One recorded call. Fields that a kind of call does not supply are zero or null: items have
    // number 0, submenus have itemId 0 and no data.
    struct Entry
    {
        bool isSubmenu;
        int32_t parent;
        int32_t itemId;
        std::string title;
        int32_t flags;
        void* data;
        int32_t number; // submenu number for submenus
    };

    // Returns the entry's index, which counts submenus as well because both kinds share one list.
    int32_t addNativeMenuItem(int32_t parentMenu, int32_t itemId, const char* title, HB_Graphic*,
                              int32_t flags, void* data) override
    {
        entries.push_back({false, parentMenu, itemId, title, flags, data, 0});
        return static_cast<int32_t>(entries.size()) - 1;
    }
    // Numbers submenus from 1, so parent 0 stays free for the top level. The flags field is reused
    // here to hold copyTitle as 1 or 0.
    int32_t addNativeSubMenu(int32_t parentMenu, const char* title, HB_Graphic*, bool copyTitle) override
    {
        entries.push_back({true, parentMenu, 0, title, copyTitle ? 1 : 0, nullptr, ++submenus});
        return submenus;
    }

    std::vector<Entry> entries;
    int32_t submenus = 0;
};

// Scans this tree for the menu tests: Saw.wav, then x with Sine.wav and the folder y holding
// Tri.wav, then z with Noise.wav.
class FileTreeMenu : public FileTreeScan
{
  protected:
    void SetUp() override
    {
        makeFile(at("Saw.wav"));
        makeFile(at("x/Sine.wav"));
        makeFile(at("x/y/Tri.wav"));
        makeFile(at("z/Noise.wav"));
        scan({".wav"});
        x = const_cast<HB_FileTree*>(child(&root, "x"));
        tri = const_cast<HB_FileTree*>(child(child(x, "y"), "Tri.wav"));
    }
    HB_FileTree* x = nullptr;
    HB_FileTree* tri = nullptr;
    RecordingMenu menu;
};

TEST_F(FileTreeMenu, NestedMenuWithHiddenExtensions)
{
    HB_FileTree::addToMenu(root.firstChild(), 0, &menu, tri, true, true);
    // Entries arrive depth first: Saw, x, Sine, y, Tri, z, Noise. The count is asserted because
    // the lines below index up to 6.
    ASSERT_EQ(menu.entries.size(), 7u);
    const auto& e = menu.entries;
    EXPECT_EQ(e[0].title, "Saw");
    EXPECT_EQ(e[0].flags, 0x120000); // shortened: the table keeps its own copy
    EXPECT_EQ(e[0].itemId, 5);
    // The entry carries the node's address, so the tree has to outlive a menu built from it.
    EXPECT_EQ(e[0].data, root.firstChild());
    EXPECT_TRUE(e[1].isSubmenu);
    EXPECT_EQ(e[1].title, "x");
    EXPECT_EQ(e[1].flags, 0); // the name is used in place
    EXPECT_EQ(e[2].title, "Sine");
    EXPECT_EQ(e[2].parent, e[1].number);
    EXPECT_TRUE(e[3].isSubmenu);
    EXPECT_EQ(e[3].parent, e[1].number);
    EXPECT_EQ(e[4].title, "Tri");
    EXPECT_EQ(e[4].parent, e[3].number);
    // 0x160000 is the 0x120000 of a shortened name plus 0x40000 for the check mark.
    EXPECT_EQ(e[4].flags, 0x160000); // the selected file carries the check mark
    EXPECT_EQ(e[4].data, tri);
    EXPECT_TRUE(e[5].isSubmenu);
    EXPECT_EQ(e[5].parent, 0);
    EXPECT_EQ(e[6].title, "Noise");
}

TEST_F(FileTreeMenu, FullNamesAreUsedInPlaceAndWithoutSiblingsOnlyOneNodeIsAdded)
{
    HB_FileTree::addToMenu(root.firstChild(), 3, &menu, nullptr, false, false);
    ASSERT_EQ(menu.entries.size(), 1u);
    EXPECT_EQ(menu.entries[0].title, "Saw.wav");
    // The full name needs no copy, so 0x100000 is absent compared with the shortened titles above.
    EXPECT_EQ(menu.entries[0].flags, 0x20000);
    EXPECT_EQ(menu.entries[0].parent, 3);
}

TEST_F(FileTreeMenu, FolderListChecksTheFolderOfTheSelectedFile)
{
    HB_FileTree::addFoldersToMenu(root.firstChild(), 2, &menu, tri, true);
    std::vector<std::string> titles;
    for (const auto& entry : menu.entries)
    {
        titles.push_back(entry.title);
        EXPECT_EQ(entry.parent, 2);
        EXPECT_FALSE(entry.isSubmenu);
        // Only "y", the direct folder of Tri.wav, gets the extra 0x40000; its ancestor "x" stays
        // unchecked. All three folders share parent 2, so the nesting is flattened.
        EXPECT_EQ(entry.flags, entry.title == "y" ? 0x60000 : 0x20000) << entry.title;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(FileTreeMenu, FileListSkipsFolders)
{
    // The children of x are Sine.wav and the folder y. The folder is passed over and not entered,
    // so Tri.wav does not show up either.
    HB_FileTree::addFilesToMenu(x->firstChild(), 1, &menu, nullptr, true, false);
    ASSERT_EQ(menu.entries.size(), 1u);
    EXPECT_EQ(menu.entries[0].title, "Sine.wav");
    // Without this, index 0 would still be the entry of the first call.
    menu.entries.clear();
    HB_FileTree::addFilesToMenu(root.firstChild(), 1, &menu, root.firstChild(), false, true);
    ASSERT_EQ(menu.entries.size(), 1u);
    EXPECT_EQ(menu.entries[0].flags, 0x160000);
}

} // namespace
