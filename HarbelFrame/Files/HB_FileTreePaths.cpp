#include "Files/HB_FileTree.h"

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
        if (!path.empty() && path.back() != '/') path += '/';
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
