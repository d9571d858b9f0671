#pragma once
/* HB_View_PresetManager: the folder tree of the preset browser, control type "PresetManager". It
   shows the visible folders below a preset list's display root as rows (expander triangle, icon,
   name), selects a folder on a click, opens and closes folders, scrolls by wheel, keys and a thin
   scroll bar, and keeps the list's idle-time folder counting going for the rows it drew. It holds
   no rows: every draw and input event asks the list (ModulePresetList::getVisibleFolders) again.

   The folder pointers it keeps (pressed, menu and drop-target folder) point into a tree that the
   list rebuilds on its notifications, so every notification of a changed tree or selection
   clears them. Editor thread only.

   Files: HB_View_PresetManager.cpp (rows, drawing, scrolling, selection), HB_View_PresetManagerMenu.cpp
   (the context menu, the folder dialogs, copy and paste), HB_View_PresetManagerDrag.cpp (folders
   dragged out, drops onto folder rows, scrolling at the edges while a drag hovers). */

#include "Core/Layout/HB_Layout.h"
#include "Core/Control/HB_ViewControl.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_DragDrop.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ModulePresetList;
class PresetFileFolder;
class PresetFolder;
namespace HB_Menu
{
class Menu;
}

class HB_View_PresetManager : public HB_ViewControl,
                              public HB_Layout::ResizeSetable,
                              public HB_Clipboard::Initiator,
                              public HB_Clipboard::Promiser,
                              public HB_DragDrop::Receiver
{
  public:
    enum ColourSlot : int
    {
        kColourBackground,
        kColourText,
        kColourHiliteBack,
        kColourHiliteText,
        kColourScrollBorder,
        kColourScrollBar,
        kNumColourSlots,
    };
    enum Message : HB_AOMessage
    {
        kMsgCurrentPreset = 71,
        kMsgPresetList = 72,
        kMsgFolderTree = 73,
        kMsgViewInitialized = 75,
        kMsgDisplayRootUp = 112,
        kMsgDisplayRootTop = 113,
        kMsgSelectedFolder = 117,
        kMsgShowInBrowser = 118,
        kMsgDatabaseReady = 121,
    };
    static constexpr int kKeyReturn = 13, kKeyUp = 30, kKeyDown = 31;
    static constexpr float kAutoScrollZone = 5.28f;       // points from the top or bottom edge
    static constexpr double kAutoScrollStepSeconds = 0.1; // one row per step
    static constexpr int32_t kNameSize = 64;              // the dialogs' name field

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_PresetManager(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_PresetManager() override;

    const char* getTypeName() const override { return "PresetManager"; }
    bool canWriteScript() const override { return true; } // its settings are all descriptors
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void timer() override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool canTakeKeyFocus() override { return true; }
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;

    // The preset browser embeds the tree with this name ("Presets") and double clicks on.
    void setModuleName(const std::string& name);
    void setDisplayRootOnDoubleClick(bool on) { mDisplayRootOnDoubleClick = on; }
    void scrollSelectedFolderIntoView();
    ModulePresetList* getList() const { return mList; }
    int32_t getFirstRow() const { return mFirstRow; }
    int32_t getRowCount() const { return mRowCount; }
    float getScrollStep() const { return mScrollStep; }
    const HB_Rect& getThumb() const { return mScrollThumbRect; }
    const PresetFolder* getPressedFolder() const { return mPressedFolder; }
    float getLineHeight() const { return mLineHeight; }
    int32_t getAutoScroll() const { return mAutoScroll; }
    const PresetFolder* getDropTargetFolder() const { return mDropTargetFolder; }
    const PresetFolder* getMenuFolder() const { return mMenuFolder; }

    // --- context menu, dialogs, copy and paste (HB_View_PresetManagerMenu.cpp) ---
    int32_t performContextMenu(vecT<float>* point, uint32_t flags, PresetFolder* folder);
    void createFolder(PresetFileFolder* folder);
    void renameFolder(PresetFolder* folder);

    // --- drags and drops (HB_View_PresetManagerDrag.cpp) ---
    void writeItems(HB_Clipboard::Clipboard& clipboard) override;
    uint32_t getAllowedOperations() const override;
    // The list's name, which the preset views compare: drags cross no list.
    std::string getSourceName() const override;
    // A dragged folder pictured as its row: icon and name.
    HB_Clipboard::DragLabelStyle getDragLabelStyle(const HB_Clipboard::DataEntry& entry) const override;
    std::optional<std::string> fulfilPromise(HB_Clipboard::Item& item, HB_Clipboard::Type type,
                                             const std::string& folder) override;
    std::optional<HB_Clipboard::Bytes> getPromisedData(HB_Clipboard::Item&, HB_Clipboard::Type) override
    {
        return std::nullopt;
    }
    std::optional<std::string> getPromisedText(HB_Clipboard::Item&, HB_Clipboard::Type) override
    {
        return std::nullopt;
    }
    void dragEntered(HB_DragDrop::Session& session) override;
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    void dragExited(HB_DragDrop::Session& session) override;
    bool handleDrop(HB_DragDrop::Session& session) override;

  private:
    using Rows = std::vector<std::pair<int32_t, PresetFolder*>>;
    Rows rows() const;
    void connectList();
    bool isReadable() const;
    bool isWritable() const;
    int32_t rowIndexAt(float y) const;
    float textAreaWidth() const;
    bool handleRowClick(vecT<float> p, uint32_t flags);
    void toggleFolder(PresetFolder* folder);
    void drawRow(HB_Context* context, int32_t depth, PresetFolder* folder, float y, float width);
    void drawScrollBar(HB_Context* context, float width);
    bool selectNeighbour(int direction);
    void forgetFolders();
    bool copySelectedPresets();
    bool pasteIntoSelectedFolder();
    void startFolderDrag(vecT<float> point, uint32_t flags);
    void startAutoScroll(int32_t direction); // 1 up, 2 down
    void stepAutoScroll();
    // What the timer must do on the next tick whether or not anything tells it: else it rests.
    bool timerHasWork() const;
    void restTimer();
    void addTreeEntries(HB_Menu::Menu& menu, PresetFolder* folder, bool idle);
    void addExpansionMenu(HB_Menu::Menu& menu);
    void addHiddenFoldersMenu(HB_Menu::Menu& menu);

    ModulePresetList* mList = nullptr; // borrowed: the view interface owns the lists
    bool mWaitingForDatabase = false;
    int32_t mTextAlignment = 0;
    int32_t mTextVAlignment = 1;
    float mTextVOffset = -2.f;
    int32_t mRowCount = 0;
    int32_t mFirstRow = 0;
    int32_t mVisibleRows = 0;
    int32_t mThumbDragging = 0;
    vecT<float> mThumbDragAnchor{};
    HB_Rect mScrollTrackRect{};
    HB_Rect mScrollThumbRect{};
    float mScrollStep = 0.f;
    std::string mModuleName;
    bool mDisplayRootOnDoubleClick = false;
    // folders of the list's tree; cleared whenever the list reports a changed tree or selection
    PresetFolder* mDropTargetFolder = nullptr;
    PresetFolder* mPressedFolder = nullptr;
    PresetFolder* mMenuFolder = nullptr;
    // the folders' answers during the drag over the tree, by folder and modifiers: a folder's answer
    // looks at every dragged file on disk, and the pointer crosses the same rows again and again;
    // cleared with the folders and when the database becomes ready
    std::map<std::pair<PresetFolder*, int32_t>, HB_DragDrop::DropEvaluation> mDropAnswers;
    bool mDragInProgress = false;
    int32_t mAutoScroll = 0;    // 0 none, 1 up, 2 down: set while a drag hovers near an edge
    double mLastStepTime = 0.0; // seconds, monotonic: the last auto-scroll step or drag start
    int32_t mDragMode = 0;      // 0 plain, 1 shift, 2 shift and command: from the press
    std::string mPromisedPath;
    float mTextYCorrection = 3.f;
    float mLineHeight = 16.f;
    float mScrollbarWidth = 16.f;
    float mRowIndentPerLevel = 16.f;
    float mTextDistanceToIcon = 12.f;
    float mTextSize = 11.f;
};
