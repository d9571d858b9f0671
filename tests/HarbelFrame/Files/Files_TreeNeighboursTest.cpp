/*
 * Checks that a file tree joins node names into paths, resolves a full path back to its node, and
 * finds the files around a current node. The neighbour tests set current in a Neighbours record
 * and let collectNeighbours walk from the root to fill in the rest. NeighbourTree supplies a small
 * fixed tree, built in memory without touching the disk.
 */
#include "Files/HB_FileTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The node is handed to the parent through add and is not deleted here; the returned pointer
// serves for look-ups and comparisons. Siblings keep the order in which they are added.
HB_FileTree* addNeighbourNode(HB_FileTree* parent, const char* name, bool folder)
{
    auto* node = new HB_FileTree(name, folder);
    parent->add(node);
    return node;
}

// root "/tables/" holding loose.wav, then folders A (a1 a2 a3) and B (b1 b2), with B/deep (d1).
struct NeighbourTree
{
    // Members are initialised in declaration order, so each folder must stand above the nodes
    // added to it. Read in tree order, the files are loose, a1, a2, a3, b1, b2, d1.
    HB_FileTree root{"/tables/", true};
    HB_FileTree* loose = addNeighbourNode(&root, "loose.wav", false);
    HB_FileTree* a = addNeighbourNode(&root, "A", true);
    HB_FileTree* a1 = addNeighbourNode(a, "a1.wav", false);
    HB_FileTree* a2 = addNeighbourNode(a, "a2.wav", false);
    HB_FileTree* a3 = addNeighbourNode(a, "a3.wav", false);
    HB_FileTree* b = addNeighbourNode(&root, "B", true);
    HB_FileTree* b1 = addNeighbourNode(b, "b1.wav", false);
    HB_FileTree* b2 = addNeighbourNode(b, "b2.wav", false);
    HB_FileTree* deep = addNeighbourNode(b, "deep", true);
    HB_FileTree* d1 = addNeighbourNode(deep, "d1.wav", false);

    // Uses a fresh record for each call, since the walk leaves its findings in it, and sets
    // current before walking.
    HB_FileTree::Neighbours around(const HB_FileTree* current)
    {
        HB_FileTree::Neighbours found;
        found.current = current;
        HB_FileTree::collectNeighbours(&root, found);
        return found;
    }
};

// Turns a missing neighbour into text, so null can be compared and printed like a name. Comparing
// names is enough because they are unique in NeighbourTree.
std::string nameOf(const HB_FileTree* node)
{
    return node ? node->getStoredName() : std::string("(none)");
}

} // namespace

TEST(FileTreePaths, JoinWithoutDoubledSeparators)
{
    NeighbourTree tree;
    EXPECT_EQ(HB_FileTree::getRelativePath(&tree.root), "");
    EXPECT_EQ(HB_FileTree::getFullPath(&tree.root), "/tables/");
    EXPECT_EQ(HB_FileTree::getFullPath(tree.loose), "/tables/loose.wav");
    EXPECT_EQ(HB_FileTree::getFullPath(tree.d1), "/tables/B/deep/d1.wav");
    EXPECT_EQ(HB_FileTree::getRelativePath(tree.d1), "B/deep/d1.wav");

    // Without a trailing slash on the root the separator is added; with one, as above, it is not
    // doubled.
    HB_FileTree plain("/tables", true);
    HB_FileTree* file = addNeighbourNode(&plain, "x.wav", false);
    EXPECT_EQ(HB_FileTree::getFullPath(file), "/tables/x.wav");
}

TEST(FileTreePaths, FindsANodeByItsFullPathElementByElement)
{
    NeighbourTree tree;
    EXPECT_EQ(HB_FileTree::findByFullPath(&tree.root, "/tables/B/deep/d1.wav"), tree.d1);
    EXPECT_EQ(HB_FileTree::findByFullPath(&tree.root, "/tables//A/a2.wav"), tree.a2);
    EXPECT_EQ(HB_FileTree::findByFullPath(&tree.root, "/tables/A"), tree.a);
    EXPECT_EQ(HB_FileTree::findByFullPath(&tree.root, "/tables/A/A2.wav"), nullptr); // case-sensitive
    // A file called a1.wav does exist below A, but the path must match from the root on.
    EXPECT_EQ(HB_FileTree::findByFullPath(&tree.root, "/elsewhere/a1.wav"), nullptr);
    EXPECT_EQ(HB_FileTree::findByFullPath(nullptr, "/tables"), nullptr);
}

TEST(FileTreeNeighbours, StepWithinAndAcrossFolders)
{
    NeighbourTree tree;
    struct Case
    {
        HB_FileTree* current;
        HB_FileTree* next;
        HB_FileTree* previous;
        HB_FileTree* nextFolder;
        HB_FileTree* previousFolder;
    };
    // A file's folder is its direct parent, so nested folders count as different ones. From b1 the
    // next folder file is d1 in B/deep, passing over b2, and from d1 the previous one is b2, back
    // in B. The root counts too: from a2 the previous folder file is loose. Null means that
    // nothing lies in that direction.
    const Case cases[] = {
        // the root: every file lies after it
        {&tree.root, tree.loose, nullptr, tree.loose, nullptr},
        // the last file of A: both next steps land on B's first file
        {tree.a3, tree.b1, tree.a2, tree.b1, tree.loose},
        // the middle of A: the next file stays in A, the next folder file is still B's first
        {tree.a2, tree.a3, tree.a1, tree.b1, tree.loose},
        // B's first file: the previous folder file is the end of A, not its start
        {tree.b1, tree.b2, tree.a3, tree.d1, tree.a3},
        {tree.d1, nullptr, tree.b2, nullptr, tree.b2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(nameOf(c.current));
        const HB_FileTree::Neighbours found = tree.around(c.current);
        EXPECT_TRUE(found.passedCurrent);
        EXPECT_EQ(nameOf(found.nextFile), nameOf(c.next));
        EXPECT_EQ(nameOf(found.previousFile), nameOf(c.previous));
        EXPECT_EQ(nameOf(found.nextFolderFile), nameOf(c.nextFolder));
        EXPECT_EQ(nameOf(found.previousFolderFile), nameOf(c.previousFolder));
        EXPECT_EQ(found.firstFile, c.current == tree.loose ? tree.a1 : tree.loose);
        // The current file is not offered as the last one: d1 ends the tree, so when it is current
        // the answer is b2.
        EXPECT_EQ(found.lastFile, c.current == tree.d1 ? tree.b2 : tree.d1);
    }
}

TEST(FileTreeNeighbours, AnEmptyTreeOffersNothing)
{
    HB_FileTree root("/empty", true);
    HB_FileTree::Neighbours found;
    // The current node is the root folder itself, which does not count as a file. A caller must
    // therefore expect null in each of these fields.
    found.current = &root;
    HB_FileTree::collectNeighbours(&root, found);
    EXPECT_EQ(found.firstFile, nullptr);
    EXPECT_EQ(found.lastFile, nullptr);
    EXPECT_EQ(found.nextFile, nullptr);
}
