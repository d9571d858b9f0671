// HB_View_PresetManager: folders dragged or copied out of the tree (the pressed folder, written
// where it is dropped when it was promised), drops onto folder rows, and scrolling while a drag
// hovers near the top or bottom edge. The folders decide what a drop means for them.

#include "Controls/Browser/HB_View_PresetManager.h"

#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{

// Only the difference between two readings means anything. The steady clock never runs backwards,
// so a change of the system time neither stalls nor rushes the auto-scroll.
double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::string HB_View_PresetManager::getSourceName() const
{
    return mList ? mList->getName() : std::string();
}

HB_Clipboard::DragLabelStyle HB_View_PresetManager::getDragLabelStyle(const HB_Clipboard::DataEntry& entry) const
{
    if (entry.kind != HB_Clipboard::DataKind::File || !mList) return {};
    PresetFolder* folder = nullptr;
    // A promised entry has no path to look up yet, so the pressed folder stands for it; an entry
    // with a path is searched for in the list's tree. When neither gives a folder, the default
    // style goes back.
    if (entry.promised)
        folder = mPressedFolder;
    else if (const auto* path = std::get_if<HB_Clipboard::Path>(&entry.value); path && mList->getRootFolder())
        folder = mList->getRootFolder()->findFSPathInPresets(path->path);
    if (!folder) return {};
    HB_Clipboard::DragLabelStyle style;
    style.frame = {0.f, 0.f, getBounds().w - 16.f, mLineHeight};
    style.iconFrame = {0.f, 2.5f, mLineHeight - 2.f, mLineHeight - 2.f};
    // a folder packed into an archive is no longer that folder: no folder icon
    if (PresetListEditor* editor = mList->getEditor(); editor && entry.type != HB_Clipboard::kFolderPacked)
        style.icon = folder->getIcon(*editor, true);
    style.textFrame = {mTextDistanceToIcon, mTextVOffset, 0.f, mLineHeight};
    style.text = folder->getDisplayName();
    style.fontSize = mTextSize;
    return style;
}

uint32_t HB_View_PresetManager::getAllowedOperations() const
{
    // The answer depends on the mode stored when the drag started, not on the keys held now.
    return mPressedFolder ? mPressedFolder->getDragType(mDragMode) : HB_DragDrop::kOperationCopy;
}

void HB_View_PresetManager::startFolderDrag(vecT<float> point, uint32_t flags)
{
    if (!mPressedFolder || !mPressedFolder->canStartDrag(flags) || !getViewMan()) return;
    // The mask drops other modifiers before the comparison: shift alone gives 1, shift with
    // command 2, and command alone stays 0.
    const uint32_t shiftCommand = flags & (kModifierFine | kModifierCommand); // Fine is the shift key
    mDragMode = shiftCommand == kModifierFine                        ? 1
                : shiftCommand == (kModifierFine | kModifierCommand) ? 2
                                                                     : 0;
    // Counting from the start of the drag holds the first auto-scroll step back for at least a
    // tenth of a second, even when the pressed row lies in an edge zone.
    mLastStepTime = secondsNow();
    getViewMan()->startDrag(this, point);
}

void HB_View_PresetManager::writeItems(HB_Clipboard::Clipboard& clipboard)
{
    if (!mPressedFolder) return;
    mPressedFolder->copyToClipboard(clipboard, this, mDragMode);
    // The position describes one row, so it is attached only when the folder wrote exactly one
    // item.
    if (clipboard.getNumItems() != 1) return;
    // where the dragged row is, for a drop target that shows the folder flying back
    const Rows all = rows();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [this](const auto& row) { return row.second == mPressedFolder; });
    const int32_t index = static_cast<int32_t>(found - all.begin());
    const int32_t lastRow = static_cast<int32_t>(std::trunc(getBounds().h / mLineHeight));
    // A row scrolled out of view is pinned to the nearest edge. With a height of 100 and rows of
    // 16, lastRow is 6; index 9 with first row 2 gives 7, which becomes 6. A folder missing from
    // the rows has index all.size() and is pinned the same way.
    const int32_t i = std::clamp(index - mFirstRow, 0, std::max(0, lastRow));
    const int32_t depth = found == all.end() ? 0 : found->first;
    const HB_Rect& b = getBounds();
    // For depth 2 and visible row 3 with the default sizes, this is b.x + 32 + 12 and b.y + 48 +
    // 8, halfway down the row.
    const vecT<float> position{b.x + static_cast<float>(depth) * mRowIndentPerLevel + mTextDistanceToIcon,
                               b.y + static_cast<float>(i) * mLineHeight + 8.f};
    clipboard.getItem(0)->setUserData(HB_Clipboard::kPathItemPosition, position);
}

std::optional<std::string> HB_View_PresetManager::fulfilPromise(HB_Clipboard::Item& item,
                                                                HB_Clipboard::Type type,
                                                                const std::string& folder)
{
    mPromisedPath = mPressedFolder
                        ? mPressedFolder->getPromisedPaths(item, static_cast<int32_t>(type), folder)
                        : std::string();
    return mPromisedPath;
}

void HB_View_PresetManager::dragEntered(HB_DragDrop::Session& /*session*/)
{
    // Stored answers belong to the items of one drag, so a new drag must not meet those of the
    // last.
    mDropAnswers.clear();
}

HB_DragDrop::DropEvaluation HB_View_PresetManager::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation answer;
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || viewMan->isPresetSystemBusy()) return answer;
    // drags inside the editor: only this list's own folders and presets
    if (const HB_Clipboard::Initiator* initiator = session.getClipboard().getInitiator();
        initiator && (!mList || initiator->getSourceName() != mList->getName()))
        return answer;
    if (!mList) return answer;
    const HB_Rect& b = getBounds();
    const float y = session.getPosition().y;
    // The zone scrolls only while rows are hidden above. Once the first row shows, the same points
    // fall through to the normal hit test, so that row can take a drop right up to its edge.
    if (y < b.y + kAutoScrollZone && mFirstRow > 0)
    {
        startAutoScroll(1);
        return answer;
    }
    if (y > b.y + b.h - kAutoScrollZone && mFirstRow + mVisibleRows < mRowCount)
    {
        startAutoScroll(2);
        return answer;
    }
    // Past both zones the pointer is over the rows proper, so a scroll begun at an edge stops
    // here.
    mAutoScroll = 0;
    mVisibleRows = static_cast<int32_t>(b.h / mLineHeight);
    const Rows all = rows();
    const int32_t index = rowIndexAt(y);
    PresetFolder* folder = index >= 0 && index < static_cast<int32_t>(all.size())
                               ? all[static_cast<size_t>(index)].second
                               : nullptr;
    // This has to compare with the old target before the lines below replace it.
    if (folder != mDropTargetFolder) invalidate();
    if (!folder)
    {
        mDropTargetFolder = nullptr;
        return answer;
    }
    // The modifiers are part of the key because pressing a key over the same row can change what
    // the drop would do.
    const auto key = std::make_pair(folder, session.getModifiers());
    const auto known = mDropAnswers.find(key);
    answer = known != mDropAnswers.end() ? known->second : mDropAnswers[key] = folder->evaluateDrop(session);
    // An operation of 0 is a refusal, and a refusing folder is not kept as the target.
    mDropTargetFolder = answer.operation != 0 ? folder : nullptr;
    return answer;
}

void HB_View_PresetManager::dragExited(HB_DragDrop::Session& /*session*/)
{
    mDropTargetFolder = nullptr;
    mDropAnswers.clear();
    mAutoScroll = 0;
    mDragInProgress = false;
    invalidate();
}

bool HB_View_PresetManager::handleDrop(HB_DragDrop::Session& session)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || viewMan->isPresetSystemBusy() || !mList) return false;
    const Rows all = rows();
    const int32_t index = rowIndexAt(session.getPosition().y);
    // The row is found afresh from the drop position, not taken from mDropTargetFolder; a drop
    // below the last row is refused.
    if (index < 0 || index >= static_cast<int32_t>(all.size())) return false;
    const std::vector<std::string> dropped = all[static_cast<size_t>(index)].second->handleDrop(session);
    dragExited(session); // the drag ends here
    return !dropped.empty();
}

void HB_View_PresetManager::startAutoScroll(int32_t direction)
{
    mAutoScroll = direction;
    wakeTimer(); // its steps are the timer's
}

void HB_View_PresetManager::stepAutoScroll()
{
    if (mAutoScroll == 0) return;
    const double now = secondsNow();
    // However often the timer ticks, rows move at most once per interval.
    if (now - mLastStepTime <= kAutoScrollStepSeconds) return;
    mLastStepTime = now;
    if (mAutoScroll == 2)
    {
        // With 20 rows and 6 visible, scrolling stops at first row 14. If the tree has shrunk to 4
        // rows, the else branch turns -2 into 0.
        if (mFirstRow < mRowCount - mVisibleRows)
        {
            ++mFirstRow;
            invalidate();
        }
        else
            mFirstRow = std::max(0, mRowCount - mVisibleRows);
    }
    else if (mFirstRow > 0)
    {
        --mFirstRow;
        invalidate();
    }
}
