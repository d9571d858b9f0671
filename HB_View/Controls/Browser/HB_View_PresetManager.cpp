#include "Controls/Browser/HB_View_PresetManager.h"

#include "Controls/Generic/Scroll/HB_ScrollBar.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace
{

const HB_Name32 kManagerColourNames[HB_View_PresetManager::kNumColourSlots] = {
    "PresetManagerBackground", "Text", "HiliteBack", "HiliteText", "ScrollBorder", "ScrollBar"};
const HB_Name32 kManagerGraphicNames[] = {"PresetManagerBackground"};
const int32_t kManagerListKinds[] = {0x604};
const HB_PortDescriptor kManagerPorts[] = {{0, "MPreset", 1, kManagerListKinds}};
const HB_Name32 kManagerAlignNames[] = {"left", "center", "right", ""};
const HB_Name32 kManagerVAlignNames[] = {"top", "center", "bottom", ""};

std::string keyStem(const char* shortName)
{
    std::string stem = shortName ? shortName : "";
    while (!stem.empty() && (stem.back() == ' ' || (stem.back() >= '0' && stem.back() <= '9')))
        stem.pop_back();
    return stem;
}

} // namespace

HB_ViewControl* HB_View_PresetManager::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_PresetManager(viewMan, bounds);
}

HB_View_PresetManager::HB_View_PresetManager(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setName("PresetManager");
    setup(kFlagTimer, 1, kManagerPorts, 0, nullptr, kNumColourSlots, kManagerColourNames, 1,
          kManagerGraphicNames, true);
    if (viewMan && !getColour(kColourText)) setColour(viewMan->getColour("black"), kColourText);
}

HB_View_PresetManager::~HB_View_PresetManager() = default;

int HB_View_PresetManager::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    const Descriptor own[] = {
        describe("Line Height", kFloat, nullptr, &mLineHeight, 6.f, 99.f, 16.f, 1.f),
        describe("Text Size", kFloat, nullptr, &mTextSize, 4.f, 99.f, 11.f, 1.f),
        describe("Text Y Correction", kFloat, nullptr, &mTextYCorrection, -40.f, 40.f, 3.f, 1.f),
        describe("Scrollbar Width", kFloat, nullptr, &mScrollbarWidth, 0.f, 99.f, 16.f, 1.f),
        describe("Row Intend per Level", kFloat, nullptr, &mRowIndentPerLevel, 0.f, 99.f, 16.f, 1.f),
        describe("Text Distance to Icon", kFloat, nullptr, &mTextDistanceToIcon, 0.f, 99.f, 12.f, 1.f),
        describe("Text Alignment", kInteger, kManagerAlignNames, &mTextAlignment, 0.f, 2.f, 0.f, 1.f),
        describe("Text V-Alignment", kInteger, kManagerVAlignNames, &mTextVAlignment, 0.f, 2.f, 1.f, 1.f),
    };
    return appendProperties(d, 0, own, static_cast<int>(std::size(own)));
}

// --- the list ---

void HB_View_PresetManager::connectList()
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    mList = bridge && !mModuleName.empty() ? bridge->getModulePresetList(mModuleName) : nullptr;
    forgetFolders();
    if (mList && mList->hasDatabase() && !mList->getDatabase(ModulePresetList::kReadAccess))
        mWaitingForDatabase = true;
    wakeTimer(); // a resting timer watches the words of the list it had
}

bool HB_View_PresetManager::connectParameterPort(int i, const HB_parameter* parameter)
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (i == 0 && parameter && bridge)
    {
        mModuleName = parameter->longName;
        if (bridge->getModulePresetList(mModuleName))
            HB_STD::debugPrintText(
                fmt::format("ERROR: Module '{}' got connected again with ModulePresetList in PresetManager",
                            mModuleName));
        else
            bridge->createModulePresetLists(mModuleName, keyStem(parameter->shortName),
                                            ModulePresetList::kModulePresets,
                                            static_cast<size_t>(std::max(parameter->maxValue, 0.f)));
        connectList();
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

void HB_View_PresetManager::setModuleName(const std::string& name)
{
    mModuleName = name;
    if (!mModuleName.empty()) connectList();
    invalidate();
}

void HB_View_PresetManager::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    const bool before = isVisible(true);
    HB_ViewControl::setVisible(on, layerMask, withSiblings);
    if (before == isVisible(true)) return;
    if (mModuleName.empty())
    {
        mModuleName = "Presets"; // a tree that no script connected shows the patch list
        connectList();
    }
    else if (mList)
        mList->notifyPresetFoldersChanged();
}

bool HB_View_PresetManager::isReadable() const
{
    return mList && (!mList->hasDatabase() || mList->getDatabase(ModulePresetList::kReadAccess));
}

bool HB_View_PresetManager::isWritable() const
{
    return mList && (!mList->hasDatabase() || mList->getDatabase(ModulePresetList::kWriteAccess));
}

HB_View_PresetManager::Rows HB_View_PresetManager::rows() const
{
    return mList ? mList->getVisibleFolders(false) : Rows{};
}

void HB_View_PresetManager::forgetFolders()
{
    mPressedFolder = mMenuFolder = mDropTargetFolder = nullptr;
    mDropAnswers.clear();
}

// --- geometry ---

float HB_View_PresetManager::textAreaWidth() const
{
    return std::trunc(std::trunc(getBounds().w) - mScrollbarWidth);
}

int32_t HB_View_PresetManager::rowIndexAt(float y) const
{
    return mFirstRow + static_cast<int32_t>(std::trunc((y - getBounds().y) / mLineHeight));
}

void HB_View_PresetManager::scrollSelectedFolderIntoView()
{
    if (!mList) return;
    const Rows all = rows();
    mRowCount = static_cast<int32_t>(all.size());
    PresetFolder* selected = mList->getSelectedFolder();
    const auto found =
        std::find_if(all.begin(), all.end(), [selected](const auto& row) { return row.second == selected; });
    if (found == all.end()) return;
    const auto index = static_cast<int32_t>(found - all.begin());
    if (index < mFirstRow)
    {
        mFirstRow = index;
        return;
    }
    mVisibleRows = static_cast<int32_t>(getBounds().h / mLineHeight);
    if (index >= mFirstRow + mVisibleRows) mFirstRow = index - mVisibleRows + 1;
}

// --- drawing ---

void HB_View_PresetManager::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (!isReadable()) return;
    const HB_Rect& b = getBounds();
    context->setFontSize(mTextSize);
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    mVisibleRows = static_cast<int32_t>(b.h / mLineHeight);
    const Rows all = rows();
    mRowCount = static_cast<int32_t>(all.size());
    if (all.empty()) return;
    if (mRowCount - mFirstRow < mVisibleRows) mFirstRow = std::max(0, mRowCount - mVisibleRows);
    const int32_t last = std::min(mRowCount, mFirstRow + mVisibleRows);
    const bool scrolling = mVisibleRows < mRowCount;
    context->saveState();
    context->setClipRect({b.x, b.y, b.w - (scrolling ? mScrollbarWidth : 0.f), b.h});
    forEachFolder(mList->getRootFolder(), [](PresetFolder* f) { f->drawnInView = false; });
    const float width = textAreaWidth();
    float y = b.y + mTextVOffset;
    for (int32_t i = mFirstRow; i < last; ++i, y += mLineHeight)
        drawRow(context, all[static_cast<size_t>(i)].first, all[static_cast<size_t>(i)].second, y, width);
    context->restoreState();
    if (scrolling)
        drawScrollBar(context, width);
    else
        mScrollStep = 0.f;
}

void HB_View_PresetManager::drawRow(HB_Context* context, int32_t depth, PresetFolder* folder, float y,
                                    float width)
{
    const HB_Rect& b = getBounds();
    folder->drawnInView = true;
    const HB_Rect highlight{b.x, y + mTextYCorrection, width, mLineHeight - 1.f};
    HB_Colour* text = getColour(kColourText);
    if (folder == mList->getSelectedFolder())
    {
        if (HB_Colour* back = getColour(kColourHiliteBack))
        {
            context->setColour(back);
            context->fillRect(highlight);
        }
        if (getColour(kColourHiliteText)) text = getColour(kColourHiliteText);
    }
    else if (folder == mMenuFolder && getColour(kColourHiliteBack))
    {
        context->setColour(getColour(kColourHiliteBack));
        context->strokeRect(highlight, 2.f);
    }
    text ? context->setColour(text) : context->setRGBA32(0x000000FFu);
    if (folder == mDropTargetFolder)
        context->strokeRect({b.x + 0.5f, y + mTextYCorrection + 0.5f, width - 1.f, mLineHeight - 2.f}, 1.f);
    const float indent = static_cast<float>(depth - 1) * mRowIndentPerLevel;
    if (!folder->getChildren().empty())
    {
        const float s = (mLineHeight - 2.f) * 0.45f, x0 = b.x + indent + 2.f;
        const float y0 = y - mTextVOffset + (mLineHeight - s) / 2.f;
        std::vector<vec2> triangle = folder->isOpen()
                                         ? std::vector<vec2>{{x0, y0}, {x0 + s, y0}, {x0 + s / 2.f, y0 + s}}
                                         : std::vector<vec2>{{x0, y0}, {x0 + s, y0 + s / 2.f}, {x0, y0 + s}};
        context->fillPath(triangle);
    }
    float offset = indent + mTextDistanceToIcon;
    PresetListEditor* editor = mList->getEditor();
    if (HB_Graphic* icon = editor ? folder->getIcon(*editor, true) : nullptr)
    {
        icon->draw(context, {b.x + offset, y + mTextYCorrection - 0.5f, mLineHeight - 2.f, mLineHeight - 2.f},
                   nullptr, nullptr, 1.f, 0.f, 1.f);
        text ? context->setColour(text) : context->setRGBA32(0x000000FFu);
        offset += mLineHeight;
    }
    context->drawText(folder->getDisplayName().c_str(), {b.x + offset, y, width, mLineHeight}, mTextAlignment,
                      mTextVAlignment);
}

void HB_View_PresetManager::drawScrollBar(HB_Context* context, float width)
{
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setClipRect(b);
    mScrollTrackRect = {b.x + width + 2.5f, b.y + 2.5f, 11.f, b.h - 5.f};
    if (HB_Colour* border = getColour(kColourScrollBorder))
    {
        context->setColour(border);
        context->strokeRect(mScrollTrackRect, 1.f);
    }
    const float thumb =
        static_cast<float>(mVisibleRows) / static_cast<float>(mRowCount) * (mScrollTrackRect.h - 1.f);
    mScrollStep = (mScrollTrackRect.h - 1.f - thumb) / static_cast<float>(mRowCount - mVisibleRows);
    mScrollThumbRect = {mScrollTrackRect.x + 0.5f,
                        mScrollTrackRect.y + 0.5f + static_cast<float>(mFirstRow) * mScrollStep, 10.f, thumb};
    HB_ScrollBar::drawHandle(context, getColour(kColourScrollBar), &mScrollThumbRect, 1, 0);
    context->restoreState();
}

// --- mouse ---

bool HB_View_PresetManager::mouseDown(const vecT<float>* p, uint32_t flags)
{
    if (!p) return false;
    mThumbDragging = 0;
    mVisibleRows = static_cast<int32_t>(getBounds().h / mLineHeight);
    if (p->x < getBounds().x + textAreaWidth()) return handleRowClick(*p, flags);
    if (mVisibleRows >= mRowCount) return false;
    if (flags & kModifierContext)
    {
        vecT<float> point = *p;
        performContextMenu(&point, flags, nullptr);
        return false;
    }
    if (mScrollStep > 0.f && mScrollThumbRect.contains(*p))
    {
        mThumbDragAnchor = *p;
        mThumbDragging = 1;
        return true;
    }
    mThumbDragAnchor = {p->x, mScrollThumbRect.y + mScrollThumbRect.h / 2.f};
    mThumbDragging = 1;
    mouseDrag(p, flags);
    mouseUp(p, flags);
    return false;
}

void HB_View_PresetManager::toggleFolder(PresetFolder* folder)
{
    folder->setOpen(!folder->isOpen() && !folder->getChildren().empty());
}

bool HB_View_PresetManager::handleRowClick(vecT<float> p, uint32_t flags)
{
    const Rows all = rows();
    const int32_t index = rowIndexAt(p.y);
    if (!mList) return false;
    const bool onRow = index >= 0 && index < static_cast<int32_t>(all.size());
    if (flags & kModifierContext)
    {
        performContextMenu(&p, flags, onRow ? all[static_cast<size_t>(index)].second : nullptr);
        return false;
    }
    if (!onRow) return false;
    const auto [depth, folder] = all[static_cast<size_t>(index)];
    const float dx = p.x - getBounds().x;
    const float indent = static_cast<float>(depth - 1) * mRowIndentPerLevel;
    if (dx < indent) return false;
    if (dx < indent + mTextDistanceToIcon)
    {
        toggleFolder(folder);
        PresetFolder* selected = mList->getSelectedFolder();
        // closing a folder that hides the selection selects the closed folder
        if (!folder->isOpen() && selected && isAncestorOrSelf(folder, selected))
            mList->setSelectedFolder(folder, true);
        invalidate();
        return false;
    }
    mList->setSelectedFolder(folder, true);
    if (!mList->getSelectedFolder() && !mList->getSelectedFolderPath().empty())
    {
        const std::filesystem::path parent =
            std::filesystem::path(mList->getSelectedFolderPath()).parent_path();
        if (PresetFolder* found = mList->getRootFolder()->findDBPathInPresets(parent, false))
        {
            const std::vector<PresetFolder*> children = found->getChildren();
            mList->setSelectedFolder(children.empty() ? found : children.front(), true);
        }
    }
    if (!mList->getSelectedFolder()) return false;
    mPressedFolder = mList->getSelectedFolder();
    invalidate();
    if (!isWritable() || !mPressedFolder->canStartDrag(flags)) return false;
    startFolderDrag(p, flags);
    return true;
}

void HB_View_PresetManager::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p || !mDisplayRootOnDoubleClick || !mList) return;
    const HB_Rect& b = getBounds();
    if (!(p->x < b.x + std::trunc(b.w) - mScrollbarWidth)) return;
    const Rows all = rows();
    const int32_t index = rowIndexAt(p->y);
    if (index < 0 || index >= static_cast<int32_t>(all.size())) return;
    const auto [depth, folder] = all[static_cast<size_t>(index)];
    // from where the row's text begins: one indentation step right of the name zone of a press
    if (p->x - b.x >= static_cast<float>(depth) * mRowIndentPerLevel + mTextDistanceToIcon)
        mList->setDisplayRootFolder(folder, true);
}

bool HB_View_PresetManager::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    mDragInProgress = true;
    if (!p || mThumbDragging != 1 || mScrollStep <= 0.f) return false;
    int32_t steps = static_cast<int32_t>(std::trunc((p->y - mThumbDragAnchor.y) / mScrollStep));
    if (steps == 0) return false;
    steps = std::max(steps, -mFirstRow);
    if (mFirstRow + mVisibleRows + steps > mRowCount) steps = mRowCount - mFirstRow - mVisibleRows;
    mFirstRow += steps;
    mThumbDragAnchor.y += mScrollStep * static_cast<float>(steps);
    invalidate();
    return false;
}

void HB_View_PresetManager::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mDragInProgress = false;
}

void HB_View_PresetManager::mouseWheel(int dx, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/,
                                       int /*phase*/)
{
    if (getViewMan()) getViewMan()->applyWheelDirection(dx, dy);
    mFirstRow -= dy;
    if (dy < 0 && mRowCount - mFirstRow < mVisibleRows) mFirstRow = mRowCount - mVisibleRows;
    mFirstRow = std::max(0, mFirstRow);
    invalidate();
}

// --- keys ---

bool HB_View_PresetManager::selectNeighbour(int direction)
{
    const Rows all = rows();
    PresetFolder* selected = mList->getSelectedFolder();
    const auto found =
        std::find_if(all.begin(), all.end(), [selected](const auto& row) { return row.second == selected; });
    int32_t target = -1;
    if (found == all.end())
        target = direction < 0 ? static_cast<int32_t>(all.size()) - 1 : -1;
    else
        target = static_cast<int32_t>(found - all.begin()) + direction;
    if (target < 0 || target >= static_cast<int32_t>(all.size())) return false;
    mList->setSelectedFolder(all[static_cast<size_t>(target)].second, true);
    scrollSelectedFolderIntoView();
    invalidate();
    return true;
}

bool HB_View_PresetManager::handleKeyEvent(int charCode, uint32_t modifiers)
{
    if (!mList) return false;
    PresetFolder* selected = mList->getSelectedFolder();
    switch (charCode)
    {
    case kKeyReturn:
        if (selected) toggleFolder(selected);
        invalidate();
        return true;
    case kKeyUp:
    case kKeyDown:
        if (selectNeighbour(charCode == kKeyUp ? -1 : 1)) return true;
        break;
    case '+':
        if (selected && !selected->isOpen() && !selected->getChildren().empty()) selected->setOpen(true);
        invalidate();
        return true;
    case '-':
        if (selected && selected->isOpen()) selected->setOpen(false);
        invalidate();
        return true;
    case 'C':
    case 'c':
        if (modifiers == kModifierCommand && copySelectedPresets()) return true;
        break;
    case 'V':
    case 'v':
        if (modifiers == kModifierCommand && pasteIntoSelectedFolder()) return true;
        break;
    default:
        break;
    }
    return HB_ViewControl::handleKeyEvent(charCode, modifiers);
}

// --- timer and messages ---

void HB_View_PresetManager::timer()
{
    stepAutoScroll();
    if (mWaitingForDatabase && isReadable())
    {
        mWaitingForDatabase = false;
        HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
        if (HB_ObjectHost* host = root ? root->getHost() : nullptr)
            for (HB_AOMessage message : {kMsgFolderTree, kMsgPresetList, kMsgCurrentPreset})
                host->broadcast(root, 0, message, 0, mModuleName.data());
    }
    else if (mList && mList->isFolderMissing())
        mList->rescanPresets();
    if (mList && !mDragInProgress && mList->updateFolderCounts(isVisible(true))) invalidate();
    if (!timerHasWork()) restTimer();
}

bool HB_View_PresetManager::timerHasWork() const
{
    if (mAutoScroll != 0 || mWaitingForDatabase) return true;
    return mList && (mList->isFolderMissing() || (isVisible(true) && mList->isCountingFolders()));
}

// Nothing to do until the list finds a folder missing or asks for counts, a drag hovers at an edge,
// another list is connected or the tree is shown: the list's two words and the calls that start the
// rest wake the timer.
void HB_View_PresetManager::restTimer()
{
    if (!mList)
    {
        sleepTimerUntilWoken();
        return;
    }
    const HB_WatchedWord words[] = {{&mList->getFolderMissingFlag(), sizeof(bool)},
                                    {&mList->getFolderCountState(), sizeof(int32_t)}};
    sleepTimerOn(words);
}

void HB_View_PresetManager::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    const bool forThisList = data && mModuleName == static_cast<const char*>(data);
    switch (message)
    {
    case kMsgPresetList:
    case kMsgFolderTree:
    case kMsgSelectedFolder:
        forgetFolders(); // the tree may have been rebuilt
        invalidate();
        break;
    case kMsgViewInitialized:
        if (!mModuleName.empty()) connectList();
        scrollSelectedFolderIntoView();
        break;
    case kMsgDisplayRootUp:
    case kMsgDisplayRootTop:
        if (!forThisList || !mList) return;
        if (message == kMsgDisplayRootTop)
            mList->setDisplayRootFolder(mList->getRootFolder(), true);
        else if (PresetFolder* root = mList->getDisplayRootFolder(); root && !root->isRoot())
            mList->setDisplayRootFolder(root->getParent(), true);
        return;
    case kMsgShowInBrowser:
        if (!mList) return;
        scrollSelectedFolderIntoView();
        invalidate();
        break;
    case kMsgDatabaseReady:
        mPressedFolder = nullptr;
        mDropAnswers.clear(); // a folder's answer depends on whether the database can be written
        if (!mList) return;
        if (!(getEditFlags() & kEditMode)) scrollSelectedFolderIntoView();
        invalidate();
        break;
    default:
        break;
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}
