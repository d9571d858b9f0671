#include "Controls/Browser/HB_View_PresetSelector.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/VirtualFolders/PresetFavouriteFolder.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstdio>
#include <cstring>

namespace
{

const HB_Name32 kSelectorColourNames[HB_View_PresetSelector::kNumColourSlots] = {"PresetSelectorBackground",
                                                                                 "Text",
                                                                                 "HiliteBack",
                                                                                 "HiliteText",
                                                                                 "ScrollBorder",
                                                                                 "ScrollBar",
                                                                                 "FavText",
                                                                                 "FavHiliteText",
                                                                                 "FavBack",
                                                                                 "FavHiliteBack",
                                                                                 "JunkText",
                                                                                 "JunkHiliteText",
                                                                                 "JunkBack",
                                                                                 "JunkHiliteBack"};
const HB_Name32 kSelectorGraphicNames[HB_View_PresetSelector::kNumMarkGraphics] = {"PresetSelectorBackground",
                                                                                   "Junk Icon",
                                                                                   "Fav 1 Icon",
                                                                                   "Fav 2 Icon",
                                                                                   "Fav 3 Icon",
                                                                                   "Fav 4 Icon",
                                                                                   "Fav 5 Icon",
                                                                                   "Fav 6 Icon",
                                                                                   "Fav 7 Icon",
                                                                                   "Fav 8 Icon"};
const int32_t kSelectorListKinds[] = {0x604};
const int32_t kSelectorLayerMemKinds[] = {0, 3};
const int32_t kSelectorLayerIndexKinds[] = {0};
const HB_PortDescriptor kSelectorPorts[HB_View_PresetSelector::kNumPorts] = {
    {0, "MPreset", 1, kSelectorListKinds},
    {1, "LayerMem", 2, kSelectorLayerMemKinds},
    {2, "LayerIndex", 1, kSelectorLayerIndexKinds}};
const HB_Name32 kSelectorScrollTypeNames[] = {"vertical", "horizontal", "auto", ""};
const HB_Name32 kSelectorAlignNames[] = {"left", "center", "right", ""};
const HB_Name32 kSelectorVAlignNames[] = {"top", "center", "bottom", ""};

constexpr HB_AOMessage kMsgPaneVisibility = kListenedLayerChanged.message, kMsgCurrentPreset = 71, kMsgPresetList = 72,
                       kMsgFolderTree = 73, kMsgViewInitialized = 75, kMsgDatabaseState = 123,
                       kMsgSelection = 127, kMsgEditorChoice = 34;
constexpr int32_t kEditorChoiceFlag = 4096;
const HB_PreferenceHandlerRecord kSelectorScrollPreferences[] = {
    {"All", "Scroll Horizontal", "invert sliders only", 0, 4}};
constexpr int32_t kColumnsItemKind = 5, kEditorItemKind = 7;
constexpr int32_t kNativeChecked = 0x40000, kNativeItem = 0x20000, kNativeSeparator = 0x80000;

// The module type of a parameter's short name: trailing digits and blanks go.
std::string moduleTypeOf(const char* shortName)
{
    std::string type = shortName ? shortName : "";
    while (!type.empty() && (type.back() == ' ' || (type.back() >= '0' && type.back() <= '9')))
        type.pop_back();
    return type;
}

bool isAncestor(const HB_Tree* candidate, const HB_Tree* node)
{
    for (const HB_Tree* p = node ? node->getParent() : nullptr; p; p = p->getParent())
        if (p == candidate) return true;
    return false;
}

} // namespace

HB_ViewControl* HB_View_PresetSelector::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_PresetSelector(viewMan, bounds);
}

HB_View_PresetSelector::HB_View_PresetSelector(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("PresetSelector");
    setup(0, kNumPorts, kSelectorPorts, 0, nullptr, kNumColourSlots, kSelectorColourNames, kNumMarkGraphics,
          kSelectorGraphicNames, false);
    listenFor(kListenedLayerChanged);
    if (viewMan && !getColour(kColourText)) setColour(viewMan->getColour("black"), kColourText);
}

HB_View_PresetSelector::~HB_View_PresetSelector() = default;

// --- binding ---

bool HB_View_PresetSelector::connectParameterPort(int i, const HB_parameter* parameter)
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (i == kPortModulePreset && parameter && bridge)
    {
        mListName = parameter->longName;
        const size_t maxNameLength = static_cast<size_t>(std::max(parameter->maxValue, 0.f));
        bridge->createModulePresetLists(mListName, moduleTypeOf(parameter->shortName),
                                        ModulePresetList::kModulePresets, maxNameLength);
        mList = bridge->getModulePresetList(mListName);
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

void HB_View_PresetSelector::setModulePresetList(const std::string& name, HB_PresetSelectorSaverLink* saver)
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    mListName = name;
    mLinkedSaver = saver;
    mList = bridge ? bridge->getModulePresetList(name) : nullptr;
    invalidate();
}

void HB_View_PresetSelector::bindFromName()
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (!mList && bridge) mList = bridge->getModulePresetList(mListName);
}

bool HB_View_PresetSelector::isReadable() const
{
    return mList && (!mList->hasDatabase() || mList->getDatabase(ModulePresetList::kReadAccess));
}

bool HB_View_PresetSelector::isWritable() const
{
    return mList && (!mList->hasDatabase() || mList->getDatabase(ModulePresetList::kWriteAccess));
}

std::vector<PresetListItem*> HB_View_PresetSelector::allItems() const
{
    return mList ? mList->getItems(0) : std::vector<PresetListItem*>{};
}

std::pair<PresetListItem*, int32_t> HB_View_PresetSelector::currentItem() const
{
    return mList ? mList->findCurrentItemWithinLimit(0) : std::pair<PresetListItem*, int32_t>{nullptr, -1};
}

void HB_View_PresetSelector::fillMarkIcons()
{
    mMarkIcons.clear();
    PresetListEditor* editor = mList ? mList->getEditor() : nullptr;
    if (!editor) return;
    for (int32_t mark = 0; mark < mList->getNumFavourites(); ++mark)
        mMarkIcons.push_back(getFavouriteMarkIcon(mark, *editor));
}

void HB_View_PresetSelector::tellSaver()
{
    if (!mLinkedSaver || !mList) return;
    mLinkedSaver->setPortText(mList->getCurrentPresetName());
}

void HB_View_PresetSelector::broadcastFromRoot(HB_AOMessage message, int32_t value, void* data)
{
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    HB_ObjectHost* host = root ? root->getHost() : nullptr;
    if (host) host->broadcast(root, 0, message, value, data);
}

// --- columns and orientation ---

void HB_View_PresetSelector::deriveOrientation()
{
    if (mScrollType == kScrollHorizontal)
        mOrientation = kColumns;
    else if (mScrollType == kScrollAuto)
        mOrientation = mColumns == 1 ? kRows : kColumns;
    else
        mOrientation = kRows;
}

void HB_View_PresetSelector::setColumns(int32_t count)
{
    if (count == mColumns || count < 1) return;
    mColumns = count;
    const int32_t before = mOrientation;
    if (mScrollType == kScrollAuto) deriveOrientation();
    if (mOrientation != before) scrollToCurrent();
}

// --- properties ---

int HB_View_PresetSelector::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    const Descriptor own[] = {
        describe("Columns", kInteger, nullptr, &mColumns, 1.f, 10.f, 1.f, 1.f),
        describe("ScrollType", kInteger, kSelectorScrollTypeNames, &mScrollType, 0.f, 2.f, 0.f, 1.f),
        describe("Line Height", kFloat, nullptr, &mLineHeight, 4.f, 99.f, 16.f, 1.f),
        describe("Font Size", kFloat, nullptr, &mFontSize, 4.f, 99.f, 11.f, 1.f),
        describe("Text V-Offset", kFloat, nullptr, &mTextVOffset, -40.f, 40.f, -2.f, 1.f),
        describe("Label Text Alignment", kInteger, kSelectorAlignNames, &mLabelAlign, 0.f, 2.f, 0.f, 1.f),
        describe("Label Text V-Alignment", kInteger, kSelectorVAlignNames, &mLabelVAlign, 0.f, 2.f, 1.f, 1.f),
    };
    return appendProperties(d, 0, own, static_cast<int>(std::size(own)));
}

void HB_View_PresetSelector::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (!name || !value) return;
    if (std::strcmp(name, "Columns") == 0)
    {
        int32_t columns = mColumns;
        if (std::sscanf(value, "%d", &columns) == 1) mColumns = std::clamp(columns, 1, 10);
        if (mScrollType == kScrollAuto) deriveOrientation();
    }
    else if (std::strcmp(name, "ScrollType") == 0)
    {
        mScrollType = std::clamp(mScrollType, 0, 2);
        deriveOrientation();
    }
    else if (std::strcmp(name, "Line Height") == 0)
        mLineHeight = std::clamp(mLineHeight, 4.f, 99.f); // a row of 0 would divide by zero
}

HB_ViewControl* HB_View_PresetSelector::clone(bool withSiblings, HB_ViewControl* newParent, float dx,
                                              float dy)
{
    HB_ViewControl* copy = HB_ViewControl::clone(withSiblings, newParent, dx, dy);
    if (auto* selector = dynamic_cast<HB_View_PresetSelector*>(copy))
    {
        selector->mFontSize = mFontSize;
        selector->mLabelAlign = mLabelAlign;
        selector->mLabelVAlign = mLabelVAlign;
        selector->mTextVOffset = mTextVOffset;
        selector->invalidate();
    }
    return copy;
}

std::span<const HB_PreferenceHandlerRecord> HB_View_PresetSelector::collectPreferenceHandlers() const
{
    if (mOrientation != kColumns) return {};
    return kSelectorScrollPreferences;
}

int32_t HB_View_PresetSelector::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x100000, nullptr);
    }
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeSeparator, nullptr);
    const char* titles[] = {"1 Column", "2 Cols", "3 Cols", "4 Cols"};
    for (int32_t count = 1; count <= 4; ++count)
        viewMan->addNativeMenuItem(0, (count << 16) | kColumnsItemKind, titles[count - 1], nullptr,
                                   kNativeItem | (count == mColumns ? kNativeChecked : 0), nullptr);
    HB_ViewControl::performEditMenu(point, false);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_PresetSelector::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                const HB_NativeMenuEntry* item)
{
    if (!mMenuPath.empty())
    {
        mMenuPath.clear();
        invalidate();
    }
    if (chosen && item)
    {
        const int32_t kind = item->id & 0xFFFF, count = item->id >> 16;
        if (kind == kColumnsItemKind && count >= 1 && count <= 4)
        {
            mColumns = count;
            if (mScrollType == kScrollAuto) deriveOrientation();
            invalidate();
        }
        else if (kind == kEditorItemKind || kind == kColumnsItemKind)
            broadcastFromRoot(kMsgEditorChoice, kEditorChoiceFlag, this);
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

// --- messages ---

void HB_View_PresetSelector::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                            void* data)
{
    const bool ownList = data && mList && mListName == static_cast<const char*>(data);
    switch (message)
    {
    case kMsgPaneVisibility:
        if (!isAncestor(dynamic_cast<HB_Tree*>(sender), this)) return;
        if (value != mLastPaneVisibility)
        {
            bindFromName();
            if (isReadable()) HB_ViewControl::receiveMessage(sender, kMsgPresetList, value, data);
            mLastPaneVisibility = value;
        }
        break;
    case kMsgCurrentPreset:
    case kMsgPresetList:
        if (ownList)
        {
            value != 0 ? scrollToCurrent() : clampScroll();
            return;
        }
        break;
    case kMsgFolderTree:
    case kMsgDatabaseState:
        invalidate();
        break;
    case kMsgViewInitialized:
        bindFromName();
        if (mList) fillMarkIcons();
        invalidate();
        break;
    case kMsgSelection:
        if (data == mList && mList && mList->getSelectedPaths().size() == 1) scrollToCurrent();
        break;
    default:
        break;
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}
