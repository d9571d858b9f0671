/*
 * Keeps a preset browser's child controls in step with the module's preset list and places its
 * columns. Broadcasts come in through receiveMessage, which passes them to small update methods;
 * these ask presetList() for the current list and push its state into the children. findChildren
 * fills the child pointers, so until it has run the update methods find null and skip their work.
 * Layout takes two steps: updateLayout records weights and raises mLayoutDirty, and the next draw
 * distributes the columns. Search edits made while the database is busy are held back and released
 * by the ready message.
 */
#include "Controls/Browser/HB_View_PresetBrowser.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Basic/HB_View_TextInput.h"
#include "Controls/Browser/HB_View_PresetManager.h"
#include "Controls/Browser/HB_View_PresetSelector.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace
{

// The order must follow ColourSlot, since slots are addressed by number: background 0, border 1,
// the four idle indicator colours 2 to 5, the four scanning ones 6 to 9. A name inserted in the
// middle would shift the later colours.
const HB_Name32 kBrowserColourNames[HB_View_PresetBrowser::kNumColourSlots] = {
    "Background",          "Border",         "Scan Off:Background",
    "Scan Off:Frame",      "Scan Off:Text",  "Scan Off:Progress",
    "Scan On :Background", "Scan On :Frame", "Scan On :Text",
    "Scan On :Progress"};
const HB_Name32 kBrowserGraphicNames[] = {"Background"};

// Gives null both when no control has the name and when the control found is of another type, so a
// skin that uses a name for a different kind of control is treated as having none.
template <class T> T* childNamed(HB_ViewControl* browser, const char* name)
{
    return dynamic_cast<T*>(HB_GuiObject::findByName(browser, name));
}

} // namespace

HB_ViewControl* HB_View_PresetBrowser::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_PresetBrowser(viewMan, bounds);
}

HB_View_PresetBrowser::HB_View_PresetBrowser(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setName("PresetBrowser");
    setup(kFlagTimer, 0, nullptr, 0, nullptr, kNumColourSlots, kBrowserColourNames, 1, kBrowserGraphicNames,
          true);
    // The layer change subscribed to here arrives in receiveMessage as kMsgPaneVisibility, whose
    // value is taken from the same constant.
    listenFor(kListenedLayerChanged);
}

HB_View_PresetBrowser::~HB_View_PresetBrowser() = default;

// Null without a view manager or a view interface, so callers test the result on each use. Menu
// actions ask again when they run instead of capturing the pointer.
ModulePresetList* HB_View_PresetBrowser::presetList() const
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    return bridge ? bridge->getModulePresetList("Presets") : nullptr;
}

// The descriptors carry the addresses of the members themselves, and getProperties forwards here,
// so a setting added to this list appears in both. The caller's array must have room for all the
// entries written; the return value is their number.
int HB_View_PresetBrowser::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = describe("columns", kInteger, nullptr, &mColumns, 0.f, 99.f, 1.f, 1.f);
    d[n++] = describe("spacing", kFloat, nullptr, &mSpacing, 0.f, 99.f, 0.f, 1.f);
    d[n++] = describe("margin H", kFloat, nullptr, &mMarginH, 0.f, 99.f, 0.f, 1.f);
    d[n++] = describe("margin V", kFloat, nullptr, &mMarginV, 0.f, 99.f, 0.f, 1.f);
    return n;
}

// --- children ---

void HB_View_PresetBrowser::findChildren()
{
    // Runs on kMsgViewInitialized and again on draws in edit mode, so it must stand repetition.
    // The pointers are assigned anew, found or not, which turns one to a child that has since been
    // removed or renamed into null.
    mPresetManagerStack = childNamed<HB_Layout::Stack>(this, "_PresetManagerStack");
    mPresetSelectorStack = childNamed<HB_Layout::Stack>(this, "_PresetSelectorStack");
    mPresetInspectorStack = childNamed<HB_Layout::Stack>(this, "_PresetInspectorStack");
    mPresetManagerFrameStack = childNamed<HB_Layout::Stack>(this, "_PresetManagerFrameStack");
    mTagFilterFrameStack = childNamed<HB_Layout::Stack>(this, "_TagFilterFrameStack");
    mDisplayRootStack = childNamed<HB_Layout::Stack>(this, "_DisplayRootStack");
    mDirectoryButton = childNamed<HB_View_Button>(this, "_DirectoryButton");
    mSearchButton = childNamed<HB_View_Button>(this, "_SearchButton");
    mViewMenuButtonPS = childNamed<HB_View_Button>(this, "_ViewMenuButtonPS");
    mViewMenuButtonPI = childNamed<HB_View_Button>(this, "_ViewMenuButtonPI");
    mPresetManagerView = childNamed<HB_View_PresetManager>(this, "_PresetManagerView");
    mPresetSelectorView = childNamed<HB_View_PresetSelector>(this, "_PresetSelectorView");
    mShowJunkButton = childNamed<HB_View_Button>(this, "_ShowJunkButton");
    mShowTagInspectorButton = childNamed<HB_View_Button>(this, "_ShowTagInspectorButton");
    mRestoreButton = childNamed<HB_View_Button>(this, "_RestoreButton");
    mRestoreLabel = childNamed<HB_View_Label>(this, "_RestoreLabel");
    mDisplayPathLabel = childNamed<HB_View_Label>(this, "_DisplayPathLabel");
    mSearchTextInput = childNamed<HB_View_TextInput>(this, "_SearchTextInput");
    mDatabaseUpdateIndicator = childNamed<HB_StateButton::Control>(this, "_DatabaseUpdateIndicator");
    // any control whose name begins so serves as the tag filter
    mTagFilterView = dynamic_cast<HB_View_TagFilter*>(findByNamePrefix("_TagFilterView", 0));
    if (mTagFilterView) mTagFilterView->delegate = this;

    if (mDirectoryButton) mDirectoryButton->setCommand(kCommandDirectory, "DIRECTORY", false);
    if (mSearchButton) mSearchButton->setCommand(kCommandSearch, "SEARCH", false);
    if (mRestoreButton) mRestoreButton->setCommand(kCommandRestore, "RESTORE", false);
    if (mPresetManagerView)
    {
        // The same module name that presetList() asks for, so that the embedded tree and the
        // browser work on one list.
        mPresetManagerView->setModuleName("Presets");
        mPresetManagerView->setDisplayRootOnDoubleClick(true); // the embedded tree opens folders as roots
        mPresetManagerView->setResizeTypeV(HB_Layout::kFlexible);
    }
    for (HB_View_Button* button : {mViewMenuButtonPS, mViewMenuButtonPI})
        if (button) button->menuDelegate = this;
    ModulePresetList* list = presetList();
    if (mSearchTextInput)
    {
        mSearchTextInput->textDelegate = this;
        // a database not readable yet dims the field; what is typed meanwhile waits for it
        mSearchTextInput->setEnabled(list && list->hasDatabase());
        mSearchTextInput->setDimmed(!list || !list->getDatabase(ModulePresetList::kReadAccess));
    }
    if (mDatabaseUpdateIndicator)
    {
        mDatabaseUpdateIndicator->progressDelegate = this;
        mDatabaseUpdateIndicator->setStateCount(2);
        // Copies the browser's own colours into the indicator's two states. State 0 takes slots 2
        // to 5 and state 1 slots 6 to 9; for example state 1, slot 3 reads 2 + 4 + 3 = 9, the last
        // colour.
        for (int state = 0; state < 2; ++state)
            for (int slot = 0; slot < 4; ++slot)
                mDatabaseUpdateIndicator->setStateColour(
                    state, slot, getColour(kColourScanOffBackground + 4 * state + slot));
        if (list) list->reportDatabaseState();
    }
    // These read the pointers assigned above and so come last. The view menu buttons are not in
    // the row because updateLayout refreshes them itself.
    updateShowTagInspectorButton();
    updateLayout();
    updateShowJunkButton();
    updateDisplayRootBar();
    updateRestoreLabel();
}

// --- columns ---

void HB_View_PresetBrowser::updateLayout()
{
    // Positions nothing itself: it rebuilds the column list, sets the mode's buttons and frames,
    // and leaves the geometry to draw. Call it after a change of mSearchMode, mColumns, the
    // inspector's visibility or the child pointers.
    mColumnItems.clear();
    ModulePresetList* list = presetList();
    // With 4 units and the inspector shown the weights are 1, 2, 1; hidden, they are 1, 3, 0. With
    // 1 unit and the inspector shown, 1 - 1 - 1 = -1 is raised to 0.
    const int32_t inspector = list && list->getShowPresetInspector() ? 1 : 0;
    // a skin with too few units for the columns it shows would give the list a negative width
    const int32_t selector = std::max(0, mColumns - 1 - inspector);
    if (mSearchButton) mSearchButton->setState(mSearchMode ? 1 : 0);
    if (mDirectoryButton) mDirectoryButton->setState(mSearchMode ? 0 : 1);
    if (mTagFilterFrameStack) mTagFilterFrameStack->setLayoutVisible(mSearchMode);
    if (mPresetManagerFrameStack) mPresetManagerFrameStack->setLayoutVisible(!mSearchMode);
    const std::pair<int32_t, HB_Layout::Stack*> columns[] = {
        {1, mPresetManagerStack}, {selector, mPresetSelectorStack}, {inspector, mPresetInspectorStack}};
    // A stack the skin lacks is left out entirely, while a present one with weight 0 stays in the
    // list. getColumnWeights can therefore return fewer than three numbers.
    for (const auto& column : columns)
        if (column.second) mColumnItems.push_back(column);
    // The selector is told at least one column even when its weight is 0.
    if (mPresetSelectorView) mPresetSelectorView->setColumns(std::max(1, selector));
    updateViewMenuButtons();
    mLayoutDirty = true;
    invalidate();
}

std::vector<int32_t> HB_View_PresetBrowser::getColumnWeights() const
{
    std::vector<int32_t> weights;
    for (const auto& [weight, stack] : mColumnItems)
        weights.push_back(weight);
    return weights;
}

// Rounding goes to the nearest row, so the area can be taller or shorter than the bounds by up to
// half a step. With margins of 4, a height of 210 leaves 202, which is 12.6 rows; 13 rows give 13
// * 16 + 8 = 216.
HB_Rect HB_View_PresetBrowser::layoutArea() const
{
    const HB_Rect& b = getBounds();
    const float rows = HB_Layout::nearest((b.h - 2.f * mMarginV) / kHeightStep);
    return {b.x, b.y, b.w, rows * kHeightStep + 2.f * mMarginV};
}

void HB_View_PresetBrowser::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (mLayoutDirty || getEditFlags() != 0)
    {
        // Must precede the copying of the entries, because findChildren rebuilds mColumnItems
        // through updateLayout. That also raises mLayoutDirty again, which is why the flag is
        // cleared only after the columns are distributed.
        if (getEditFlags() & kEditMode) findChildren();
        std::vector<HB_Layout::ColumnEntry> entries;
        for (const auto& [weight, stack] : mColumnItems)
            entries.push_back({weight, stack});
        const float metrics[] = {0.f, mSpacing, mMarginH, mMarginV};
        HB_Layout::distributeColumns(metrics, entries, layoutArea());
        mLayoutDirty = false;
    }
    const HB_Rect& b = getBounds();
    // Painted from back to front: graphic, fill, border. An opaque background colour therefore
    // covers the graphic, and a null graphic or colour just drops its layer.
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        context->strokeRect(b, 2.f);
    }
}

// --- buttons, labels, indicator ---

void HB_View_PresetBrowser::updateDisplayRootBar()
{
    ModulePresetList* list = presetList();
    // Without the path label the whole update is skipped, including the visibility of the stack
    // around it.
    if (!list || !mDisplayPathLabel) return;
    if (mDisplayRootStack)
    {
        const bool shown = list->getDisplayRootFolder() != list->getRootFolder();
        // The bar shows only while the display root differs from the real root. Comparing first
        // avoids a new layout for the list and tree messages that leave this unchanged.
        if (shown != mDisplayRootStack->isLayoutVisible())
        {
            mDisplayRootStack->setLayoutVisible(shown);
            if (mPresetManagerStack) mPresetManagerStack->setLayoutDirty();
            invalidate();
        }
    }
    mDisplayPathLabel->setText(list->getDisplayRootFolderPath().c_str());
}

void HB_View_PresetBrowser::updateShowJunkButton()
{
    ModulePresetList* list = presetList();
    // The state is inverted compared with the tag inspector button: 0 while junk is shown, 1 while
    // it is hidden.
    if (list && mShowJunkButton) mShowJunkButton->setState(list->getShowJunk() ? 0 : 1);
}

void HB_View_PresetBrowser::updateShowTagInspectorButton()
{
    ModulePresetList* list = presetList();
    if (list && mShowTagInspectorButton)
        mShowTagInspectorButton->setState(list->getShowTagInspector() ? 1 : 0);
}

void HB_View_PresetBrowser::updateViewMenuButtons()
{
    // The two buttons stand in for each other, one shown with the inspector and the other without
    // it. A skin that has only one keeps it as it is, so that its menu stays reachable.
    if (!mViewMenuButtonPS || !mViewMenuButtonPI) return;
    ModulePresetList* list = presetList();
    const bool inspector = list && list->getShowPresetInspector();
    mViewMenuButtonPS->setVisible(!inspector, kAllLayers, false);
    mViewMenuButtonPI->setVisible(inspector, kAllLayers, false);
}

void HB_View_PresetBrowser::updateRestoreLabel()
{
    ModulePresetList* list = presetList();
    // With no remembered preset the label keeps its previous text; it is not cleared.
    if (mRestoreLabel && list && list->hasRememberedPreset())
        mRestoreLabel->setText(list->getRememberedPreset()->name.c_str());
}

void HB_View_PresetBrowser::showDatabaseState(const char* text, int state, bool busy)
{
    // Stored before the early return below, so that the busy state is also tracked in a skin
    // without an indicator.
    mDatabaseBusy = busy;
    if (mSearchTextInput)
    {
        // dimmed while busy, yet it takes the keys: the entry runs when the database is ready
        mSearchTextInput->setEnabled(true);
        mSearchTextInput->setDimmed(busy);
    }
    if (!mDatabaseUpdateIndicator) return;
    mDatabaseUpdateIndicator->text = text;
    mDatabaseUpdateIndicator->setState(state);
    mDatabaseUpdateIndicator->invalidate();
}

float HB_View_PresetBrowser::progressDelegate_getProgress(HB_ViewControl* /*asking*/)
{
    ModulePresetList* list = presetList();
    if (!list) return 0.f;
    HB_Presets::Database* database = list->getDatabase(ModulePresetList::kReadAccess);
    // The scan progress is a percentage, so 45 becomes 0.45.
    return database ? database->getScanProgress() / 100.f : 1.f;
}

void HB_View_PresetBrowser::timer()
{
    if (!mDatabaseUpdateIndicator) return;
    // Compares widths in whole units, so progress too small to see causes no redraw: on an
    // indicator 50 wide, 40 and 41 percent both give 20. The initial -1 matches no real width,
    // which makes the first tick draw.
    const float width = std::floor(progressDelegate_getProgress(mDatabaseUpdateIndicator) *
                                   mDatabaseUpdateIndicator->getBounds().w);
    if (width == mShownProgressWidth) return;
    mShownProgressWidth = width;
    mDatabaseUpdateIndicator->invalidate();
}

// --- modes and messages ---

void HB_View_PresetBrowser::setMode(bool directory)
{
    // Set before updateLayout, which derives the button states and the visible frame from it.
    mSearchMode = !directory;
    updateLayout();
    if (mPresetManagerStack) mPresetManagerStack->setLayoutDirty();
}

void HB_View_PresetBrowser::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    ModulePresetList* list = presetList();
    switch (message)
    {
    case kMsgPaneVisibility:
        updateViewMenuButtons();
        updateSearchText();
        break;
    case kMsgCurrentPreset:
        updateRestoreLabel();
        break;
    case kMsgPresetList:
    case kMsgFolderTree:
        updateDisplayRootBar();
        updateShowJunkButton();
        break;
    case kMsgViewInitialized:
        findChildren();
        break;
    case kMsgRestore:
        if (list) list->revertToRememberedPreset();
        break;
    case kMsgSearchListChanged:
        // The payload is read as a C string here and for kMsgSelectedFolderChanged, so senders of
        // these two messages must pass one in data.
        checkSearchStillListed(static_cast<const char*>(data));
        break;
    case kMsgSearchEnded:
        endSearch();
        break;
    case kMsgSelectedFolderChanged:
        adoptSelectedSearch(static_cast<const char*>(data));
        break;
    case kMsgTagInspector:
        updateShowTagInspectorButton();
        break;
    case kMsgDatabaseReady:
        // The busy flag is cleared first, so the waiting edits run with the database already
        // marked ready.
        showDatabaseState("ready", 0, false);
        runWaitingEdits();
        break;
    case kMsgDatabaseBusy:
        // Both texts count as busy and use the scanning colours; value 2 shows "wait", other
        // values "scan".
        showDatabaseState(value == 2 ? "wait" : "scan", 1, true);
        break;
    case kMsgDatabaseRefresh:
        showDatabaseState("refresh", 1, true);
        break;
    case kMsgDirectoryMode:
        setMode(true);
        updateSearchText();
        break;
    case kMsgSearchMode:
    case kMsgSearchModeRestart:
        enterSearchMode(message == kMsgSearchModeRestart);
        break;
    case kMsgTaggerShown:
        // One value drives both flags: nonzero sets them and 0 clears them again.
        if (list) list->noGenerationalSave = list->noUserFolderRedirect = value != 0;
        break;
    default:
        break;
    }
    // The base class gets the message too, after the browser's own handling, whether or not a case
    // above matched.
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_View_PresetBrowser::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    // Visibility is asked before and after the base call, because a request may change nothing.
    // Only a real change counts: appearing remembers the current preset, which kMsgRestore can
    // bring back, and disappearing forgets it. Repeated show calls thus do not overwrite the
    // remembered preset.
    const bool before = isVisible(true);
    HB_ViewControl::setVisible(on, layerMask, withSiblings);
    const bool after = isVisible(true);
    ModulePresetList* list = presetList();
    if (before == after || !list) return;
    if (after)
    {
        list->rememberCurrentPreset();
        updateRestoreLabel();
    }
    else
        list->forgetRememberedPreset();
}

// --- clicks and menus ---

bool HB_View_PresetBrowser::mouseDown(const vecT<float>* p, uint32_t flags)
{
    ModulePresetList* list = presetList();
    if (!p || !list || !mDisplayPathLabel || !mDisplayPathLabel->getBounds().contains(*p)) return false;
    if (flags & kModifierContext) return performPathMenu(*p, flags) != 0;
    // A plain click on the path label selects the display root unless it is selected already, and
    // still returns false. Only a context click whose menu gives a nonzero result returns true.
    if (list->getSelectedFolder() != list->getDisplayRootFolder())
        list->setSelectedFolder(list->getDisplayRootFolder(), true);
    return false;
}

int32_t HB_View_PresetBrowser::performPathMenu(vecT<float> point, uint32_t flags)
{
    ModulePresetList* list = presetList();
    HB_ViewMan* viewMan = getViewMan();
    if (!list || !viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    // Climbs from the display root to the top, so "/A/B" lists B, A and "/". The parent of "/" is
    // "/" itself; it is replaced by an empty path, without which the loop would not end.
    for (std::filesystem::path p = list->getDisplayRootFolderPath(); !p.empty();
         p = p == "/" ? std::filesystem::path() : p.parent_path())
    {
        const std::string path = p.string();
        // Captured by value, since the loop's path has moved on by the time an entry is chosen.
        menu.addAction(p == "/" ? std::string("/") : p.filename().string(), true,
                       [this, path]
                       {
                           if (ModulePresetList* target = presetList())
                               target->setDisplayRootFolderByPath(path, true);
                       });
    }
    return viewMan->showMenuAt(point, static_cast<int32_t>(flags), menu);
}

uint32_t HB_View_PresetBrowser::menuDelegate_performMenu(HB_ViewControl* /*control*/, vecT<float>* point,
                                                         uint32_t flags)
{
    ModulePresetList* list = presetList();
    HB_ViewMan* viewMan = getViewMan();
    if (!list || !viewMan || !point) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    // Toggling the inspector changes the column weights, so the action calls updateLayout
    // afterwards.
    HB_Menu::Action* info = menu.addAction("Show Preset Info",
                                           [this]
                                           {
                                               if (ModulePresetList* target = presetList())
                                                   target->toggleShowPresetInspector();
                                               updateLayout();
                                           });
    info->setCheckable();
    info->setChecked(list->getShowPresetInspector());
    // The description is requested only from a list with a database; otherwise the tag entry below
    // is omitted, as it is with fewer than two tag groups.
    const HB_Tags::Description* tags = list->hasDatabase() ? list->getTagsDescription() : nullptr;
    if (tags && tags->groups().size() >= 2)
    {
        HB_Menu::Action* tagInfo = menu.addAction("Show Tags In Preset Info",
                                                  [this]
                                                  {
                                                      if (ModulePresetList* target = presetList())
                                                          target->toggleShowTagInspector();
                                                      updateLayout();
                                                  });
        tagInfo->setCheckable();
        tagInfo->setChecked(list->getShowTagInspector());
        // The tags are part of the preset info, so the entry stays visible but disabled while the
        // inspector is hidden.
        tagInfo->setEnabled(list->getShowPresetInspector());
    }
    const int32_t result = viewMan->showMenuAt(*point, static_cast<int32_t>(flags), menu);
    // The menu result sits above the low eight bits that hold the handled flag: result 3 gives 3 *
    // 256 + 1 = 769, and result 0 still reports the click as handled.
    return (static_cast<uint32_t>(result) << 8) | kHandled;
}
