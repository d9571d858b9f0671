#include "Files/HB_FileTree.h"

#include <filesystem>

#include <vector>

namespace
{

// Stored names from below the root down to node.
std::vector<const std::string*> namesBelowRoot(const HB_FileTree* node)
{
    std::vector<const std::string*> names;
    for (; node && node->parent(); node = node->parent())
        names.push_back(&node->getStoredName());
    return {names.rbegin(), names.rend()};
}

const HB_FileTree* rootOf(const HB_FileTree* node)
{
    while (node && node->parent())
        node = node->parent();
    return node;
}

std::string joined(const std::vector<const std::string*>& names, std::string path)
{
    for (const std::string* name : names)
    {
        // the append rule of filesystem paths: no doubled separator on either side
        if (!path.empty() && path.back() != '/' && (name->empty() || name->front() != '/')) path += '/';
        path += *name;
    }
    return path;
}

} // namespace

std::string HB_FileTree::getFullPath(const HB_FileTree* node)
{
    const HB_FileTree* root = rootOf(node);
    return root ? joined(namesBelowRoot(node), root->getStoredName()) : std::string();
}

std::string HB_FileTree::getRelativePath(const HB_FileTree* node)
{
    return joined(namesBelowRoot(node), std::string());
}

HB_FileTree* HB_FileTree::findByFullPath(HB_FileTree* node, const std::string& path)
{
    const std::filesystem::path wanted(path);
    for (; node; node = node->nextSibling())
    {
        if (std::filesystem::path(getFullPath(node)) == wanted) return node;
        if (HB_FileTree* found = findByFullPath(node->firstChild(), path)) return found;
    }
    return nullptr;
}

void HB_FileTree::collectNeighbours(HB_FileTree* node, Neighbours& found)
{
    const HB_FileTree* currentParent = found.current ? found.current->parent() : nullptr;
    for (; node; node = node->nextSibling())
    {
        if (node == found.current)
        {
            found.passedCurrent = true;
        }
        else if (!node->isFolder())
        {
            const bool otherFolder = node->parent() != currentParent;
            found.lastFile = node;
            if (!found.firstFile) found.firstFile = node;
            if (!found.passedCurrent)
            {
                found.previousFile = node;
                if (otherFolder) found.previousFolderFile = node;
            }
            else
            {
                if (!found.nextFile) found.nextFile = node;
                if (!found.nextFolderFile && otherFolder) found.nextFolderFile = node;
            }
        }
        collectNeighbours(node->firstChild(), found);
    }
}
