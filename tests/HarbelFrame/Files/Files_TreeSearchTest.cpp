/*
 * Checks the depth-first search over file trees, first on a tree scanned from disk and then on one
 * built by hand whose predicates record every node they are asked about. A last test checks that a
 * folder look-up can take its names from a process description.
 */
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_FileTree.h"
#include "Files/HB_SpecialFolders.h"
#include "Files/HB_TreeSearch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const std::vector<std::string> kTreeSearchExtensions = {".qvmodal", ".csv"};

void makeTreeSearchFile(const fs::path& path)
{
    // The parent folders must exist first, since opening a stream does not create them. The
    // temporary stream closes at the end of its statement, so the content is written before any
    // scan.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "1;0";
}

} // namespace

TEST(FileTreeSearch, FindsTheFirstLeafDepthFirstAndGivesItsPaths)
{
    TempFolder dir;
    const fs::path root(dir.path());
    makeTreeSearchFile(root / "a" / "deep" / "bell.qvmodal");
    makeTreeSearchFile(root / "b" / "bell.qvmodal");
    makeTreeSearchFile(root / "plate.csv");
    HB_FileTree tree;
    HB_FileTree::scanDirectory(&tree, dir.path(), kTreeSearchExtensions, true, nullptr, nullptr);

    // Builds a predicate that holds its own copy of the name, so it does not depend on the
    // caller's string. Requiring no first child passes over folders with content, though an empty
    // folder would still qualify.
    const auto byName = [](const std::string& name) {
        return [name](const HB_FileTree& node) { return !node.firstChild() && node.getStoredName() == name; };
    };
    // Both bell files match. The one below a wins because the search finishes a's subtree before
    // it reaches the sibling b.
    const HB_FileTree* bell = findInTree(tree.firstChild(), byName("bell.qvmodal"));
    ASSERT_NE(bell, nullptr);
    EXPECT_EQ(HB_FileTree::getRelativePath(bell), "a/deep/bell.qvmodal");
    EXPECT_EQ(HB_FileTree::getFullPath(bell), dir.path() + "/a/deep/bell.qvmodal");
    EXPECT_EQ(findInTree(tree.firstChild(), byName("Bell.qvmodal")), nullptr); // names are case-sensitive
    EXPECT_EQ(HB_FileTree::getRelativePath(&tree), "");
    EXPECT_EQ(HB_FileTree::getFullPath(&tree), dir.path());
    // The type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(findInTree<HB_FileTree>(nullptr, byName("x")), nullptr);
}

// Pre-order along the sibling chain: each node is asked once, before its children; a search
// nothing satisfies asks every node of the chain and their subtrees exactly once.
TEST(FileTreeSearch, VisitsEachNodeOnceInPreOrder)
{
    HB_FileTree root("root", true);
    auto* a = new HB_FileTree("a", true);
    auto* b = new HB_FileTree("b", false);
    auto* a1 = new HB_FileTree("a1", false);
    auto* a2 = new HB_FileTree("a2", true);
    auto* a21 = new HB_FileTree("a21", false);
    root.add(a);
    root.add(b);
    a->add(a1);
    a->add(a2);
    a2->add(a21);
    std::vector<std::string> asked;
    const auto none = [&asked](const HB_FileTree& node) {
        asked.push_back(node.getStoredName());
        return false;
    };
    // The search starts at a, so root is never asked, but a's sibling b is. The whole subtree of
    // a2 comes before b.
    EXPECT_EQ(findInTree(a, none), nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "a1", "a2", "a21", "b"}));
    asked.clear();
    const auto folderA2 = [&asked](const HB_FileTree& node) {
        asked.push_back(node.getStoredName());
        return node.getStoredName() == "a2";
    };
    // The search ends at the match: neither a21, the match's own child, nor b is asked.
    EXPECT_EQ(findInTree(a, folderA2), a2);
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "a1", "a2"}));
}

TEST(FileTreeSearch, FolderForADefinitionUsesItsNames)
{
    TempFolder dir;
    ScopedXdgFolders xdg(dir.path());
    HB_ProcessDescription d;
    std::strcpy(d.manufacturer, "maker");
    std::strcpy(d.main, "product");
    std::strcpy(d.sub, "product");
    // The main and sub names are both product, yet the expected path holds it once: for this kind
    // the sub name adds no level.
    const HB_OptionalPath folder =
        SFindDirectoryForDefinition(kFolderModalProfiles, kDomainUser, &d, kPathOnly);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->string(), dir.path() + "/data/maker/product/Modal Profiles");
    // A null definition gives an empty result instead of a path without names.
    EXPECT_FALSE(SFindDirectoryForDefinition(kFolderModalProfiles, kDomainUser, nullptr, kPathOnly));
}
