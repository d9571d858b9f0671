// The folder tree's shape: paths and depths, display order, visibility, search, the walk order,
// drop names, file kinds and the rows' display names.

#include "PresetList/PresetList_TestRig.h"

namespace PresetListTest
{
namespace
{

// root: A (A1, A2), B
struct FolderTreeSample
{
    // The root has no parent, and the whole tree hangs from it. Each addChild takes over the
    // unique_ptr and returns a plain pointer, which is kept so that tests can compare folders by
    // address.
    FolderTreeSample() : root(nullptr)
    {
        a = root.addChild(std::make_unique<PlainFolder>("A"));
        a1 = a->addChild(std::make_unique<PlainFolder>("A1"));
        a2 = a->addChild(std::make_unique<PlainFolder>("A2"));
        b = root.addChild(std::make_unique<PlainFolder>("B"));
    }
    PresetRootFolder root;
    // These point into the tree that root owns, so they are valid only as long as this sample
    // lives.
    PresetFolder *a, *a1, *a2, *b;
};

TEST(PresetFolderTree, DisplayOrderFollowsOpenFolders)
{
    FolderTreeSample t;
    // One row fixes A's open state and whether the step may enter closed folders, then names the
    // neighbours expected on both sides of a folder.
    struct Step
    {
        bool aOpen;
        bool intoClosed;
        PresetFolder* from;
        PresetFolder* next;
        PresetFolder* previous;
    };
    // With A open the display order is A, A1, A2, B, so B's previous folder is A2. With A closed
    // the order is A, B and B's previous is A, unless intoClosed is set, which gives A2 again. The
    // root is never a neighbour: A has nullptr before it.
    const std::vector<Step> steps{
        {true, false, t.a, t.a1, nullptr}, {true, false, t.a2, t.b, t.a1},
        {true, false, t.b, nullptr, t.a2}, {true, false, t.a1, t.a2, t.a},
        {false, false, t.a, t.b, nullptr}, {false, true, t.a, t.a1, nullptr},
        {false, false, t.b, nullptr, t.a}, {false, true, t.b, nullptr, t.a2},
    };
    for (const Step& s : steps)
    {
        // The tree is shared by all rows, so each row sets the open state itself and does not
        // depend on the row before it.
        t.a->setOpen(s.aOpen);
        SCOPED_TRACE(s.from->getName() + (s.aOpen ? " open" : " closed") + (s.intoClosed ? " into" : ""));
        EXPECT_EQ(s.from->getNextFolder(s.intoClosed), s.next);
        EXPECT_EQ(s.from->getPreviousFolder(s.intoClosed), s.previous);
    }
}

TEST(PresetFolderTree, PathsDepthsAndWalkOrder)
{
    FolderTreeSample t;
    EXPECT_EQ(t.a1->getPath(), "/A/A1");
    EXPECT_EQ(t.a1->getDepth(), 2);
    EXPECT_EQ(t.b->getDepth(), 1);
    std::vector<std::string> visited;
    PresetRootFolder small(nullptr);
    small.addChild(std::make_unique<PlainFolder>("A"))->addChild(std::make_unique<PlainFolder>("A1"));
    small.addChild(std::make_unique<PlainFolder>("B"));
    // A folder is visited before its children, but the last sibling comes first: B precedes A, and
    // A1 follows A. This differs from the display order, so callers must not rely on it for
    // drawing.
    forEachFolder(&small, [&visited](PresetFolder* f) { visited.push_back(f->getName()); });
    EXPECT_EQ(visited, (std::vector<std::string>{"/", "B", "A", "A1"}));
    // Passing true counts A, A1, A2 and B; passing false does not count what lies inside a closed
    // folder, which leaves A and B.
    EXPECT_EQ(t.root.getNumSubFolders(true), 4u);
    EXPECT_EQ(t.root.getNumSubFolders(false), 2u); // A closed
}

TEST(PresetFolderTree, MovingAFolderMovesItsSubtree)
{
    PresetRootFolder root(nullptr);
    auto local = std::make_unique<PlainFolder>("Local");
    // Bass is added while Local still has no root above it, so the test can see the subtree both
    // detached and attached.
    PresetFolder* bass = local->addChild(std::make_unique<PlainFolder>("Bass"));
    EXPECT_TRUE(bass->getPath().empty()) << "a detached subtree has no path";
    // local is empty after the move, so the returned pointer is the one to use from here on.
    PresetFolder* attached = root.addChild(std::move(local));
    EXPECT_EQ(bass->getPath(), "/Local/Bass");
    EXPECT_EQ(bass->getDepth(), 2);
    // a parent above "Local" changes every path below it
    PresetFolder* group = root.addChild(std::make_unique<PlainFolder>("Group"));
    // Only Local is given a new parent. Bass is not touched, yet its path and depth must follow,
    // from 2 to 3.
    attached->setParent(group);
    EXPECT_EQ(bass->getPath(), "/Group/Local/Bass");
    EXPECT_EQ(bass->getDepth(), 3);
}

TEST(PresetFolderTree, VisibilityAndSearch)
{
    FolderTreeSample t;
    // A folder starts closed, so its children are not visible until it is opened.
    EXPECT_FALSE(t.a1->isVisible());
    t.a->setOpen(true);
    EXPECT_TRUE(t.a1->isVisible());
    // Hiding A outweighs its open flag, and isHiddenInTree reports A1 because of its ancestor, not
    // because of a flag set on A1.
    t.a->setHidden(true);
    EXPECT_FALSE(t.a1->isVisible());
    EXPECT_TRUE(isHiddenInTree(t.a1));

    // a direct child is found before a deeper one even when that comes first in display order
    t.a->addChild(std::make_unique<PlainFolder>("Bass"));
    // Both folders are called Bass. The one under A comes earlier in display order, but this one
    // sits directly below the root and must win the search.
    PresetFolder* fileBass = t.root.addChild(std::make_unique<PresetDBFolder>("Bass", "/nowhere"));
    EXPECT_EQ(t.root.find("Bass", false), fileBass);
    PresetFolder* tagBass = t.b->addChild(std::make_unique<PlainFolder>("Tagged"));
    EXPECT_EQ(t.root.find("Tagged", true), nullptr) << "not a file folder";
    EXPECT_EQ(t.root.find("Tagged", false), tagBass);
    // With false the path lookup accepts folders of any kind; with true it accepts file folders
    // only, so the PlainFolder A2 is not found.
    EXPECT_EQ(t.root.findDBPathInPresets("/A/A2", false), t.a2);
    EXPECT_EQ(t.root.findDBPathInPresets("/A/A2", true), nullptr);
}

TEST(PresetFolderTree, DropNamesAndFileKinds)
{
    struct DropCase
    {
        std::string title;
        int32_t mode;
        std::string name;
    };
    // The name must be usable on disk: mode 2 appends .zip, a leading dot becomes an underscore so
    // the result is not a hidden file, a title of blanks falls back to "folder", and the
    // separators / and : turn into spaces.
    for (const DropCase& c : std::vector<DropCase>{{"Leads", 2, "Leads.zip"},
                                                   {".Hidden", 0, "_Hidden"},
                                                   {"   ", 0, "folder"},
                                                   {"a/b:c", 1, "a b c"}})
        EXPECT_EQ(makeFolderDropName(c.title, c.mode), c.name) << c.title;

    struct KindCase
    {
        const char* path;
        bool anyPreset, tuning;
    };
    // The extension decides alone, and its case matters: x.VQP is not taken for a preset. A tuning
    // file is not a preset file either.
    for (const KindCase& c : std::vector<KindCase>{{"x.vuv", true, false},
                                                   {"x.VQP", false, false},
                                                   {"x.tun", false, true},
                                                   {"x.nksfx", true, false},
                                                   {"x", false, false}})
    {
        EXPECT_EQ(isAnyPresetFile(c.path), c.anyPreset) << c.path;
        EXPECT_EQ(isTuningFile(c.path), c.tuning) << c.path;
    }
    // Kinds without a filter give a null pointer, not an empty text, so callers have to check
    // before using it.
    EXPECT_EQ(presetFileFilterForKind(3), nullptr);
    EXPECT_EQ(presetFileFilterForKind(9), nullptr);
}

TEST(PresetListItemTest, DisplayNamesAndPaths)
{
    struct ItemCase
    {
        const char* file;
        const char* shown;
    };
    // Known extensions are dropped, some leaving a format mark such as (AU). Unknown ones, and the
    // upper case .VQP, stay in the name so the row still shows what the file is.
    for (const ItemCase& c : std::vector<ItemCase>{{"Pad.vqp", "Pad"},
                                                   {"Pad.aupreset", "Pad (AU)"},
                                                   {"Pad.VQP", "Pad.VQP"},
                                                   {"Pad", "Pad"},
                                                   {"Pad.txt", "Pad.txt"},
                                                   {"Pad.nksfx", "Pad (NKSFX)"},
                                                   {"Pad.tun", "Pad"}})
    {
        PresetListItem item(3, fs::path("/d") / c.file, "/Local", nullptr);
        EXPECT_EQ(item.getDisplayName(), c.shown) << c.file;
        EXPECT_EQ(item.getPath(), fs::path("/d") / c.file);
    }
    std::vector<PresetListItem> rows;
    rows.emplace_back(1, "/d/x.vqp", "/", nullptr);
    // A row moved out of its vector must keep its name and id.
    PresetListItem moved(std::move(rows.front()));
    EXPECT_EQ(moved.getName(), "x");
    EXPECT_EQ(moved.getPresetID(), 1);

    std::vector<std::unique_ptr<HB_Presets::PresetEntry>> none;
    EXPECT_TRUE(makePresetListItems(none, nullptr).empty());
}

} // namespace
} // namespace PresetListTest
