// HB_View_PresetSelector: presets dragged out of the list (as files, or with shift and command as
// one ZIP archive made when the drop target asks for it) and files dropped into the selected
// file folder.

#include "Controls/Browser/HB_View_PresetSelector.h"

#include "Archives/HB_FileArchive.h"
#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "Files/HB_PathHelpers.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{

// Moves presets across the selector's border in both directions. A drag that starts in the list
// calls writeItems, which reads the flags kept by startItemDrag and puts either one promised
// archive or one item per selected preset on the clipboard; the promise ends in writeArchive. A
// drop goes through evaluateDrop and then handleDrop, and both hand the work to the selected
// folder once it proves to be a PresetFileFolder. The tag below marks both kinds of outgoing item.
constexpr int32_t kDropSourcePresetList = 2;

// "<stem> 2<extension>", "<stem> 3<extension>", ... for a name already in the archive.
std::string freeEntryName(const std::filesystem::path& file, const std::set<std::string>& taken)
{
    std::string name = file.filename().string();
    // The number is put on the original stem in each round, so a third "Lead.fxp" becomes "Lead
    // 3.fxp" and not "Lead 2 3.fxp".
    for (int32_t counter = 2; taken.count(name) != 0; ++counter)
        name = fmt::format("{} {}{}", file.stem().string(), counter, file.extension().string());
    return name;
}

} // namespace

// evaluateDrop compares this name with the target list's name to tell the list's own drags from
// those of other lists.
std::string HB_View_PresetSelector::getSourceName() const
{
    return mList ? mList->getName() : std::string();
}

HB_Clipboard::DragLabelStyle HB_View_PresetSelector::getDragLabelStyle(const HB_Clipboard::DataEntry& /*entry*/) const
{
    HB_Clipboard::DragLabelStyle style;
    style.fontSize = mFontSize;
    return style;
}

void HB_View_PresetSelector::writeItems(HB_Clipboard::Clipboard& clipboard)
{
    if (!mList) return;
    // Both modifiers must be down. clickItem treats that pair like a plain click, so pressing on a
    // row of a multiple selection keeps the selection that is to be archived.
    if ((mDragFlags & (kShift | kCommand)) == (kShift | kCommand))
    {
        HB_Clipboard::Item item;
        ModulePresetList* list = mList;
        // The selected paths are read when the promise is redeemed, not here, so the archive gets
        // the selection of that moment. The lambda holds the borrowed list pointer and not the
        // control.
        item.addFilePromise([list](HB_Clipboard::Item&, const std::string& folder)
                            { return writeArchive(list->getSelectedPaths(), folder); },
                            HB_Clipboard::kFolderPacked);
        item.addModuleInfo(*mList);
        item.setUserData("DropSource", kDropSourcePresetList);
        item.setUserData(HB_Clipboard::kDropName, std::string(kArchiveName));
        clipboard.addItem(std::move(item));
        return;
    }
    const HB_Clipboard::Type listType = mList->getClipboardType();
    const float lineHalf = mLineHeight / 2.f;
    const HB_Rect& b = getBounds();
    for (PresetListItem* row : mList->getSelectedItems())
    {
        const std::string path = row->getPath().string();
        HB_Clipboard::Type type = listType;
        // Only the general patch type is refined by the file's path; if the path gives no type,
        // kPatch stays.
        if (type == HB_Clipboard::kPatch)
            type = HB_Clipboard::typeForPath(path, HB_Clipboard::kPatch).value_or(HB_Clipboard::kPatch);
        HB_Clipboard::Item item;
        item.addFile(path, type);
        item.addModuleInfo(*mList);
        item.setUserData("DropSource", kDropSourcePresetList);
        // Rows leave the position at 0, 0. For paging columns it is half a line inside the
        // preset's cell, relative to the first visible column: with cells 100 wide, a line height
        // of 16, 10 visible rows and first column 1, index 25 is column 2, row 5, so x is b.x -
        // 100 + 200 + 8 and y is b.y + 80 + 8.
        vecT<float> position{0.f, 0.f};
        const auto [found, k] = mList->findItemIndexByPath(path, 0);
        if (mOrientation == kColumns && found && mVisibleRows > 0)
        {
            const float w = b.w / static_cast<float>(mColumns);
            position.x = std::trunc(-w * static_cast<float>(mFirstVisible)) +
                         static_cast<float>(k / mVisibleRows) * w + b.x + lineHalf;
            position.y = static_cast<float>(k % mVisibleRows) * mLineHeight + b.y + lineHalf;
        }
        item.setUserData(HB_Clipboard::kPathItemPosition, position);
        clipboard.addItem(std::move(item));
    }
}

std::optional<std::string> HB_View_PresetSelector::writeArchive(const std::vector<std::string>& presetPaths,
                                                                const std::filesystem::path& folder)
{
    const std::optional<std::filesystem::path> archive = HB_STD::uniquePath(
        folder, kArchiveName, [](int32_t n) { return fmt::format("{} {}{}", "Presets", n, ".zip"); }, 1);
    if (!archive) return std::nullopt;
    std::unique_ptr<HB_FileArchive::Writer> writer = HB_FileArchive::createWriter(HB_FileArchive::typeZip);
    if (!writer || !writer->create(*archive))
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: could not create zip archive at '{}'.", archive->string()));
        return std::nullopt;
    }
    // presets of one name from different folders all go in, numbered
    std::set<std::string> added;
    // A file that cannot be mapped or added is logged and skipped, and the others still go in. Its
    // name is not recorded, so a later file of the same name can have it unnumbered.
    for (const std::string& path : presetPaths)
    {
        const std::string name = freeEntryName(path, added);
        HB_FileView::FileMap bytes(path);
        if (bytes.data() && writer->addFile(name, bytes, false))
            added.insert(name);
        else
            HB_STD::debugPrintText(
                fmt::format("ERROR: Could not add file '{}' to archive '{}'.", path, archive->string()));
        // Flushed inside the loop, while the file mapping of this round still exists.
        writer->flush();
    }
    // The writer is destroyed before the path is handed out, so the caller gets the path only
    // after the writer has let go of the archive.
    writer.reset();
    return archive->string();
}

// Each refusal returns the default answer; only when all the checks pass does the folder decide.
HB_DragDrop::DropEvaluation HB_View_PresetSelector::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation answer;
    HB_ViewMan* viewMan = getViewMan();
    if (!mList || !viewMan || viewMan->isPresetSystemBusy()) return answer;
    HB_Clipboard::Clipboard& clipboard = session.getClipboard();
    // drags inside the editor come from a list: only this list's own are taken
    if (const HB_Clipboard::Initiator* initiator = clipboard.getInitiator();
        initiator && initiator->getSourceName() != mList->getName())
        return answer;
    const HB_Clipboard::Filter files{HB_Clipboard::DataKind::File, mList->getClipboardTypes(), std::nullopt};
    if (clipboard.countItems(files) == 0) return answer;
    if (!isWritable()) return answer;
    PresetFolder* folder = mList->getSelectedFolder();
    // The cast also yields null when no folder is selected, so this one test covers both cases.
    if (!dynamic_cast<PresetFileFolder*>(folder)) return answer;
    return folder->evaluateDrop(session);
}

bool HB_View_PresetSelector::handleDrop(HB_DragDrop::Session& session)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!mList || !viewMan || viewMan->isPresetSystemBusy()) return false;
    PresetFolder* folder = mList->getSelectedFolder();
    if (!dynamic_cast<PresetFileFolder*>(folder)) return false;
    const std::vector<std::string> paths = folder->handleDrop(session);
    // The view moves only if none of the dropped presets is in sight, and then to the first one;
    // one visible path is enough to leave the scroll position alone.
    if (!paths.empty() && !isAnyPathVisible(paths)) scrollToPath(paths.front());
    invalidate();
    return !paths.empty();
}
