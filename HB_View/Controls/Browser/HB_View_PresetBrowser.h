#pragma once
/* HB_View_PresetBrowser: the frame of the preset browser, control type "PresetBrowser". The skin
   places the browser's parts inside it as named children (the three column stacks, the preset
   list "_PresetSelectorView", buttons, labels, the search field and the database indicator); the
   browser finds them by name, lays the three columns out side by side by weight, switches between
   directory and search mode, offers the path menu and the view menu, and keeps its buttons, labels
   and indicator in step with the patch list "Presets". It holds no pointer to that list: it asks
   the view interface for it every time.

   The columns share "columns" width units: the folder tree 1, the inspector 1 while shown, the
   preset list the rest (never below 0). Editor thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Controls/Browser/HB_View_TagFilter.h"
#include "Core/Control/HB_ViewControl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HB_View_Button;
class HB_View_Label;
class HB_View_PresetManager;
class HB_View_PresetSelector;
class HB_View_TextInput;
class ModulePresetList;

namespace HB_Layout
{
class Stack;
}
namespace HB_StateButton
{
class Control;
}
namespace HB_Presets
{
struct SearchItem;
}

class HB_View_PresetBrowser : public HB_ViewControl,
                              public HB_View_MenuDelegate,
                              public HB_View_ProgressDelegate,
                              public HB_TextInputDelegate,
                              public HB_TagFilterDelegate
{
  public:
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourScanOffBackground, // the indicator's idle state: background, frame, text, progress
        kColourScanOnBackground = kColourScanOffBackground + 4,
        kNumColourSlots = kColourScanOnBackground + 4,
    };
    // Broadcasts the browser answers.
    enum Message : HB_AOMessage
    {
        kMsgPaneVisibility = kListenedLayerChanged.message,
        kMsgCurrentPreset = 71,
        kMsgPresetList = 72,
        kMsgFolderTree = 73,
        kMsgViewInitialized = 75,
        kMsgRestore = 114,
        kMsgSearchListChanged = 115,
        kMsgSearchEnded = 116,
        kMsgSelectedFolderChanged = 117,
        kMsgTagInspector = 119,
        kMsgDatabaseReady = 121,
        kMsgDatabaseBusy = 122,
        kMsgDatabaseRefresh = 123,
        kMsgDirectoryMode = 124,
        kMsgSearchMode = 125,
        kMsgSearchModeRestart = 126,
        kMsgShowTagGroup = 197,
        kMsgTaggerShown = 196,
    };
    static constexpr uint32_t kCommandDirectory = 0x70625344, kCommandSearch = 0x70625353,
                              kCommandRestore = 0x72657350;
    static constexpr float kHeightStep = 16.f;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_PresetBrowser(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_PresetBrowser() override;

    const char* getTypeName() const override { return "PresetBrowser"; }
    bool canWriteScript() const override { return true; } // its settings are all descriptors
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;

    // The view menu of the two view-menu buttons; (result << 8) | 1, or 0 without the list.
    uint32_t menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags) override;
    // The scan progress for the indicator: 0 without the list, 1 while the database is not readable.
    float progressDelegate_getProgress(HB_ViewControl* asking) override;

    int32_t performPathMenu(vecT<float> point, uint32_t flags);
    void findChildren();
    // The column weights of the last layout request, in the order tree, list, inspector.
    std::vector<int32_t> getColumnWeights() const;
    // The rectangle the columns are laid out in: the height less the margins rounded to whole rows.
    HB_Rect layoutArea() const;

    // --- searches (HB_View_PresetBrowserSearch.cpp) ---
    void startNewSearch(const std::string& text, const std::vector<int64_t>& tagIDs,
                        const std::vector<int64_t>& groupIDs, std::optional<std::string> searchPath);
    void endSearch();
    void adoptSelectedSearch(const char* data);
    void checkSearchStillListed(const char* data);
    // The tag filter's whole selection after the user changed it.
    void tagFilterDelegate_selectionChanged(const std::vector<int64_t>& tagIDs,
                                            const std::vector<int64_t>& groupIDs);
    void tagFilterChanged(const std::vector<int64_t>& tagIDs, const std::vector<int64_t>& groupIDs) override
    {
        tagFilterDelegate_selectionChanged(tagIDs, groupIDs);
    }
    void textInputDelegate_textEntered(HB_ViewControl* input, const std::string& text, bool cancelled);
    void textInputEnded(HB_ViewControl* control, const char* text, bool cancelled) override
    {
        textInputDelegate_textEntered(control, text ? text : "", cancelled);
    }
    void updateSearchText();
    // None for the root "/", else the display root's tree path and "*".
    std::optional<std::string> searchPathForDisplayRoot() const;
    const std::shared_ptr<HB_Presets::SearchItem>& getCurrentSearch() const { return mCurrentSearch; }
    bool getRestartSearch() const { return mRestartSearch; }
    // The tag filter's selection (it owns it); empty without a filter. Copies: a search started
    // from them may reset the filter.
    std::vector<int64_t> getFilterTags() const;
    std::vector<int64_t> getFilterGroups() const;

  private:
    ModulePresetList* presetList() const;
    void updateLayout();
    void updateDisplayRootBar();
    void updateShowJunkButton();
    void updateShowTagInspectorButton();
    void updateViewMenuButtons();
    void updateRestoreLabel();
    void showDatabaseState(const char* text, int state, bool busy);
    // While the database scans or is rewritten, the field's entries and the filter's changes wait;
    // the last of each runs once it is ready, so that the list matches the field and the filter.
    bool searchWaitsForDatabase() const;
    void runWaitingEdits();
    void setMode(bool directory);
    void enterSearchMode(bool restart);
    // Pushes a selection into the tag filter, if any, without its telling the browser back.
    void setFilterSelection(const std::vector<int64_t>& tagIDs, const std::vector<int64_t>& groupIDs);
    void showSearchGroupInFilter(const HB_Presets::SearchItem& item);

    // properties
    int32_t mColumns = 1;
    float mSpacing = 0.f;
    float mMarginH = 0.f;
    float mMarginV = 0.f;

    bool mSearchMode = false; // the tag filter's frame shows; else the folder tree's (directory mode)
    bool mLayoutDirty = false;
    float mShownProgressWidth = -1.f;
    std::vector<std::pair<int32_t, HB_Layout::Stack*>> mColumnItems;

    // the search the field and the tag filter edit; shared with the database's search list
    std::shared_ptr<HB_Presets::SearchItem> mCurrentSearch;
    bool mRestartSearch = false;        // the next edit starts a new search instead of changing this one
    int32_t mSearchStartDepth = 0;      // > 0 while startNewSearch runs: its own 117 must not end it
    bool mDatabaseBusy = false;         // from a busy or refresh report to the next ready one
    struct PendingEntry
    {
        std::string text;
        bool cancelled = false;
    };
    std::optional<PendingEntry> mPendingEntry; // the field's last entry made while the database was busy
    // the filter's last selection (tags, whole groups) made while the database was busy
    std::optional<std::pair<std::vector<int64_t>, std::vector<int64_t>>> mPendingFilter;

    // children found by name; borrowed from the control tree, null when the skin has none
    HB_Layout::Stack* mPresetManagerStack = nullptr;
    HB_Layout::Stack* mPresetSelectorStack = nullptr;
    HB_Layout::Stack* mPresetInspectorStack = nullptr;
    HB_Layout::Stack* mPresetManagerFrameStack = nullptr;
    HB_Layout::Stack* mTagFilterFrameStack = nullptr;
    HB_Layout::Stack* mDisplayRootStack = nullptr;
    HB_View_Button* mDirectoryButton = nullptr;
    HB_View_Button* mSearchButton = nullptr;
    HB_View_Button* mViewMenuButtonPS = nullptr;
    HB_View_Button* mViewMenuButtonPI = nullptr;
    HB_View_PresetManager* mPresetManagerView = nullptr;
    HB_View_PresetSelector* mPresetSelectorView = nullptr;
    HB_View_Button* mShowJunkButton = nullptr;
    HB_View_Button* mShowTagInspectorButton = nullptr;
    HB_View_Button* mRestoreButton = nullptr;
    HB_View_Label* mRestoreLabel = nullptr;
    HB_View_Label* mDisplayPathLabel = nullptr;
    HB_View_TextInput* mSearchTextInput = nullptr;
    HB_View_TagFilter* mTagFilterView = nullptr; // the first control named "_TagFilterView..."
    HB_StateButton::Control* mDatabaseUpdateIndicator = nullptr;
};
