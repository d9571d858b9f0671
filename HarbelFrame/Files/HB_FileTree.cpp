#include "Files/HB_FileTree.h"

#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <locale>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kRootName = "Top";

std::string lowerCased(const std::string& name)
{
    const std::locale locale;
    std::string lowered = name;
    for (char& c : lowered)
        c = std::tolower(c, locale);
    return lowered;
}

// NFD of text; false when text is not valid UTF-8 (the normaliser then answers "").
bool normalised(const std::string& text, std::string& result)
{
    result = HB_STD::normalizeUtf8(text.c_str());
    return !result.empty() || text.empty();
}

int collate(const std::string& a, const std::string& b)
{
    const auto& facet = std::use_facet<std::collate<char>>(std::locale());
    return facet.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

// A node waiting to be appended, with its sort key computed once.
struct SortItem
{
    std::unique_ptr<HB_FileTree> node;
    std::string key; // NFD of the case-folded name
    bool valid;      // false: the name is not valid UTF-8

    explicit SortItem(std::unique_ptr<HB_FileTree> made) : node(std::move(made))
    {
        valid = normalised(lowerCased(node->getStoredName()), key);
        if (!valid)
            HB_STD::debugPrint("HB_FileTree: name '%s' is not valid UTF-8, sorted last",
                               node->getStoredName().c_str());
    }
};

// Collated order; names that cannot be normalised go last in byte order, and byte order breaks
// ties, so the sort always sees a strict weak order.
bool sortsBefore(const SortItem& a, const SortItem& b)
{
    if (a.valid != b.valid) return a.valid;
    if (a.valid)
        if (const int order = collate(a.key, b.key); order != 0) return order < 0;
    return a.node->getStoredName() < b.node->getStoredName();
}

void appendSorted(HB_FileTree* parent, std::vector<SortItem>& items)
{
    std::sort(items.begin(), items.end(), sortsBefore);
    for (SortItem& item : items)
        parent->add(item.node.release());
}

// One leaf per equal entry of the list, as a name listed twice asks for.
size_t countMatches(const fs::path& entry, const std::vector<std::string>& extensions)
{
    const std::string extension = entry.extension().string();
    if (extension.empty()) return 0;
    return static_cast<size_t>(std::count(extensions.begin(), extensions.end(), extension));
}

} // namespace

const char* HB_FileTree::getName() const
{
    return getParent() ? mName.c_str() : kRootName;
}

void HB_FileTree::scanDirectory(HB_FileTree* node, const std::string& folder,
                                const std::vector<std::string>& extensions, bool isRoot, int32_t* folderCount,
                                int32_t* fileCount)
{
    if (isRoot)
    {
        node->mName = folder;
        if (folderCount) *folderCount = 0;
        if (fileCount) *fileCount = 0;
    }
    else
    {
        node->mName = fs::path(folder).filename().string();
        HB_STD::debugPrint("%s <- %s", node->mName.c_str(), folder.c_str());
    }
    node->mIsFolder = true;
    std::vector<FolderId> openFolders;
    scanFolder(node, folder, extensions, folderCount, fileCount, openFolders);
}

void HB_FileTree::scanFolder(HB_FileTree* node, const std::string& folder,
                             const std::vector<std::string>& extensions, int32_t* folderCount,
                             int32_t* fileCount, std::vector<FolderId>& openFolders)
{
    struct stat own = {};
    const bool known = ::stat(folder.c_str(), &own) == 0;
    if (known) openFolders.push_back({own.st_dev, own.st_ino});

    std::vector<SortItem> files, folders;
    // throws when the folder cannot be walked
    for (const fs::directory_entry& item : fs::directory_iterator(folder))
    {
        const fs::path& entry = item.path();
        std::error_code error;
        const fs::file_status status = fs::status(entry, error);
        if (status.type() == fs::file_type::none)
        {
            if (error.value() != ELOOP)
                throw fs::filesystem_error("HB_FileTree::scanDirectory", entry, error);
            // a link chain without end leads nowhere, like a dangling link
            HB_STD::debugPrint("HB_FileTree: link cycle at '%s' not followed", entry.string().c_str());
        }
        if (fs::is_directory(status))
        {
            struct stat target = {};
            if (::stat(entry.c_str(), &target) == 0 &&
                std::find(openFolders.begin(), openFolders.end(), FolderId{target.st_dev, target.st_ino}) !=
                    openFolders.end())
            {
                HB_STD::debugPrint("HB_FileTree: link cycle at '%s' not followed", entry.string().c_str());
                continue;
            }
            auto child = std::make_unique<HB_FileTree>(entry.filename().string(), true);
            HB_STD::debugPrint("%s <- %s", child->mName.c_str(), entry.string().c_str());
            scanFolder(child.get(), entry.string(), extensions, folderCount, fileCount, openFolders);
            if (child->getFirstChild()) folders.emplace_back(std::move(child));
        }
        else
        {
            for (size_t n = countMatches(entry, extensions); n > 0; --n)
                files.emplace_back(std::make_unique<HB_FileTree>(entry.filename().string(), false));
        }
    }
    if (known) openFolders.pop_back();

    appendSorted(node, files);
    appendSorted(node, folders);
    if (folderCount) *folderCount += static_cast<int32_t>(folders.size());
    if (fileCount) *fileCount += static_cast<int32_t>(files.size());
}

bool HB_FileTree::compareNames(const std::string& a, const std::string& b)
{
    std::string normalA, normalB;
    if (!normalised(a, normalA) || !normalised(b, normalB)) return false;
    return collate(normalA, normalB) < 0;
}

void HB_FileTree::addToMenu(HB_FileTree* node, int32_t menu, HB_NativeMenuTable* viewMan,
                            const HB_FileTree* selected, bool withSiblings, bool hideExtensions)
{
    if (!viewMan) return;
    for (HB_FileTree* x = node; x; x = withSiblings ? x->nextSibling() : nullptr)
    {
        if (x->mIsFolder && x->getFirstChild())
        {
            const int32_t submenu = viewMan->addNativeSubMenu(menu, x->mName.c_str(), nullptr, false);
            if (submenu >= 0) addToMenu(x->firstChild(), submenu, viewMan, selected, true, hideExtensions);
        }
        else
        {
            addFileItem(x, menu, viewMan, selected, hideExtensions);
        }
    }
}

void HB_FileTree::addFoldersToMenu(HB_FileTree* node, int32_t menu, HB_NativeMenuTable* viewMan,
                                   const HB_FileTree* selected, bool withSiblings)
{
    if (!viewMan) return;
    for (HB_FileTree* x = node; x; x = withSiblings ? x->nextSibling() : nullptr)
    {
        if (!x->mIsFolder || !x->getFirstChild()) continue;
        const bool holdsSelected = selected && selected->getParent() == x;
        viewMan->addNativeMenuItem(menu, kMenuCommand, x->mName.c_str(), nullptr,
                                   kNativeMenuCheckable | (holdsSelected ? kNativeMenuChecked : 0), x);
        addFoldersToMenu(x->firstChild(), menu, viewMan, selected, true);
    }
}

void HB_FileTree::addFilesToMenu(HB_FileTree* node, int32_t menu, HB_NativeMenuTable* viewMan,
                                 const HB_FileTree* selected, bool withSiblings, bool hideExtensions)
{
    if (!viewMan) return;
    for (HB_FileTree* x = node; x; x = withSiblings ? x->nextSibling() : nullptr)
        if (!x->mIsFolder) addFileItem(x, menu, viewMan, selected, hideExtensions);
}

void HB_FileTree::addFileItem(HB_FileTree* node, int32_t menu, HB_NativeMenuTable* viewMan,
                              const HB_FileTree* selected, bool hideExtensions)
{
    int32_t flags = kNativeMenuCheckable | (node == selected ? kNativeMenuChecked : 0);
    std::string shortened;
    if (hideExtensions)
    {
        const fs::path name(node->mName);
        if (!name.extension().empty() && !name.stem().empty()) shortened = name.stem().string();
    }
    if (shortened.empty())
    {
        viewMan->addNativeMenuItem(menu, kMenuCommand, node->mName.c_str(), nullptr, flags, node);
        return;
    }
    // the table copies the temporary text before it goes
    viewMan->addNativeMenuItem(menu, kMenuCommand, shortened.c_str(), nullptr, flags | kNativeMenuCopyTitle,
                               node);
}
