// The wavetable selector's file menu: the folder as a tree (or, with very many files, the folders
// and then the files of one folder), refreshing, showing the folder and unloading.
#include "Controls/Racks/HB_View_WavetableSelector.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_FileTree.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// The kind sits in the low 16 bits and the sub-id above them: kItemRefresh (2) gives 5 + 2 * 65536
// = 131077. handleMenuPerformed takes it apart again with & 0xffff and >> 16, so the kind must
// stay below 65536.
int32_t selectorItemId(int32_t subId)
{
    return HB_View_WavetableSelector::kItemKind + subId * 65536;
}

} // namespace

void HB_View_WavetableSelector::addEntries(HB_FileTree* top, HB_FileTree* current, int32_t menu, bool upperHalf)
{
    HB_ViewMan* viewMan = getViewMan();
    // A top without children is listed itself, and then without siblings, so the entries stay
    // inside the chosen subtree.
    HB_FileTree* first = top->firstChild() ? top->firstChild() : top;
    const bool withSiblings = top->firstChild() != nullptr;
    if (!isManyFilesMode())
    {
        HB_FileTree::addToMenu(first, menu, viewMan, current, withSiblings, mModal);
        return;
    }
    // With very many files the click position picks the half of the menu: folders for the upper
    // line, files of one folder for the lower.
    if (upperHalf)
    {
        HB_FileTree::addFoldersToMenu(top, menu, viewMan, current, false);
        return;
    }
    // The folder picked last wins, then the folder of the current file, then the top. The pick is
    // kept as a path and looked up each time because a refresh rebuilds the tree; a path no longer
    // found falls through to the next choice.
    HB_FileTree* folder = nullptr;
    if (mFolderChosen) folder = HB_FileTree::findByFullPath(tree(), mChosenFolderPath);
    if (!folder && current) folder = current->parent();
    if (!folder) folder = top;
    if (folder->firstChild()) HB_FileTree::addFilesToMenu(folder->firstChild(), menu, viewMan, current, true, mModal);
}

bool HB_View_WavetableSelector::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    (void)modifiers;
    if (p) buildFileMenu(*p);
    return false;
}

void HB_View_WavetableSelector::buildFileMenu(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // Has to come before tree() and currentNode(), which read the shared tree that this call
    // builds when it is missing.
    rescanFolder(false);
    HB_FileTree* root = tree();
    HB_FileTree* current = currentNode();
    // Having no current file is fine as long as a tree exists: the menu then opens with a null
    // current node.
    if (!current)
    {
        HB_STD::debugPrint("current == nullptr");
        if (!root)
        {
            HB_STD::debugPrint("current still == nullptr");
            return;
        }
    }
    else if (!current->parent() && !current->isFolder())
    {
        HB_STD::debugPrint("current still == nullptr");
        return;
    }
    viewMan->getMainMenu(this, point, 0);
    // Folders with a single child are skipped so the menu starts where there is a choice: with
    // root > A > (B, C), top stops at A and the menu lists B and C.
    HB_FileTree* top = root;
    while (top->firstChild() && !top->firstChild()->nextSibling()) top = top->firstChild();
    const HB_Rect& b = getBounds();
    addEntries(top, current, 0, point.y < b.y + b.h / 2.f);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    viewMan->addNativeMenuItem(0, selectorItemId(kItemRefresh), mModal ? "Refresh Modal Profiles" : "Refresh Wavetables",
                               nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, selectorItemId(kItemShowFolder), "Show in File Manager", nullptr, 0, nullptr);
    // A modal slot gets no unload entry, nor does a slot that is already empty.
    if (!mModal && mDescriptor.words[HB_SampleFileDescriptor::kStateWord] != kStateEmpty)
        viewMan->addNativeMenuItem(0, selectorItemId(kItemUnload), "Unload Current", nullptr, 0, nullptr);
    viewMan->popUpMenu(0, 0);
}

// A file is loaded at once, while a folder is only remembered, so that the next click on the lower
// half lists its files.
void HB_View_WavetableSelector::chooseNode(HB_FileTree* node)
{
    if (!node->isFolder())
    {
        // Dropping the picked folder lets the next file list follow the folder of the new file.
        mFolderChosen = false;
        mCurrentPath = HB_FileTree::getFullPath(node);
        const std::string relative = HB_FileTree::getRelativePath(node);
        HB_STD::debugPrint("before pathChanged() %s", mCurrentPath.c_str());
        HB_STD::debugPrint("relative File %s", relative.c_str());
        loadFile(relative);
        invalidate();
        return;
    }
    mChosenFolderPath = HB_FileTree::getFullPath(node);
    mChosenFolderName = node->getStoredName();
    // The cut falls between UTF-8 characters and leaves at most 127 bytes, the limit of a display
    // line.
    cutUtf8(mChosenFolderName, kTextSize - 1);
    mFolderChosen = true;
    invalidate();
}

int HB_View_WavetableSelector::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                   const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 0;
    if (source == kEditMenuSource && (item->id & 0xffff) == 16) return 1;
    if (source != 0 || (item->id & 0xffff) != kItemKind)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    switch (item->id >> 16)
    {
    case kItemFile:
    {
        auto* node = static_cast<HB_FileTree*>(item->data);
        // Folder entries count as a choice only in many-files mode; otherwise a folder is logged
        // and passed on to the base class.
        if (node && (!node->isFolder() || isManyFilesMode()))
        {
            chooseNode(node);
            return 1;
        }
        if (node) HB_STD::debugPrint("user chose wavtebale directory... why?");
        break;
    }
    case kItemRefresh: rescanFolder(true); return 1;
    case kItemShowFolder:
    {
        const fs::path folder = fs::path(mCurrentPath).parent_path();
        std::error_code error;
        // The error_code overload keeps an unreadable path from throwing; an empty or vanished
        // folder opens nothing, yet the item counts as handled.
        if (!folder.empty() && fs::exists(folder, error)) HB_FilesystemSupport::selectInFileViewer(mCurrentPath);
        return 1;
    }
    case kItemUnload:
    {
        HB_SampleFileDescriptor empty;
        empty.clear();
        empty.words[HB_SampleFileDescriptor::kStateWord] = kStateEmpty;
        // The local copy is emptied before sending, so the selector does not depend on the
        // engine's answer to know that the slot is empty.
        mDescriptor = empty;
        mCurrentPath.clear();
        sendDescriptor(empty);
        return 1;
    }
    default: break;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}
