#pragma once
/* HB_View_PresetSelector: the preset list of the browser, control type "PresetSelector". It shows
   the rows of one preset list model (ModulePresetList) in one or more columns, with favourite and
   junk marks, selection highlights and a scroll bar, and loads a preset on a click or an arrow
   key. It holds no presets: every read and change goes to the bound list model, whose broadcasts
   (71, 72, 73, 123, 127) make it scroll and redraw.

   Two orientations: vertical rows that scroll by lines, or pages of columns that scroll by whole
   columns; "ScrollType" "auto" picks by the column count. The layout values are recomputed by
   every draw, and hit testing is arithmetic on them.

   HB_View_PresetSelector.cpp holds the control, its properties and messages;
   HB_View_PresetSelectorLayout.cpp drawing, hit testing and scrolling;
   HB_View_PresetSelectorInput.cpp mouse, wheel and keys;
   HB_View_PresetSelectorMenu.cpp the options menu, rename, copy and paste;
   HB_View_PresetSelectorDrag.cpp dragging out (files or one ZIP archive) and dropping in.
   Editor thread only. */

#include "Core/Layout/HB_Layout.h"
#include "Core/Control/HB_ViewControl.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_DragDrop.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

class HB_Graphic;
class ModulePresetList;
class PresetListItem;

// What the selector needs of the preset saver that binds it; the saver implements it.
class HB_PresetSelectorSaverLink
{
  public:
    virtual ~HB_PresetSelectorSaverLink() = default;
    // The name of a preset the selector loaded, for the saver's name port.
    virtual void setPortText(const std::string& text) = 0;
};

class HB_View_PresetSelector : public HB_ViewControl,
                               public HB_Layout::ResizeSetable,
                               public HB_Clipboard::Initiator,
                               public HB_DragDrop::Receiver
{
  public:
    enum Port : int
    {
        kPortModulePreset, // "MPreset": binds a module preset list
        kPortLayerMem,     // "LayerMem": a double click sends 0
        kPortLayerIndex,   // "LayerIndex": declared for skins only
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourText,
        kColourHiliteBack,
        kColourHiliteText,
        kColourScrollBorder,
        kColourScrollBar,
        kColourFavText,
        kColourFavHiliteText,
        kColourFavBack,
        kColourFavHiliteBack,
        kColourJunkText,
        kColourJunkHiliteText,
        kColourJunkBack,
        kColourJunkHiliteBack,
        kNumColourSlots,
    };
    enum ScrollType : int32_t
    {
        kScrollVertical = 0,
        kScrollHorizontal = 1,
        kScrollAuto = 2,
    };
    enum Orientation : int32_t
    {
        kRows = 0,    // lines scroll vertically
        kColumns = 1, // columns page horizontally
    };
    // Modifier flags as controls receive them.
    static constexpr uint32_t kShift = 1, kControl = 2, kOption = 4, kCommand = 8;
    static constexpr float kScrollBarReserve = 16.f;
    static constexpr float kRowPitch = 16.f; // the vertical orientation's fixed row
    static constexpr int32_t kNumMarkGraphics = 10;
    static constexpr const char* kRenameDialog = "HB_View_PresetSelector.rename";
    static constexpr const char* kArchiveName = "Presets.zip";

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_PresetSelector(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_PresetSelector() override;

    const char* getTypeName() const override { return "PresetSelector"; }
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
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool canTakeKeyFocus() override { return true; }
    HB_ViewControl* clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    // Paging columns follow "Scroll Horizontal" of "All"; rows follow no preference.
    std::span<const HB_PreferenceHandlerRecord> collectPreferenceHandlers() const override;

    // --- binding ---
    void setModulePresetList(const std::string& name, HB_PresetSelectorSaverLink* saver);
    ModulePresetList* getList() const { return mList; }
    const std::string& getListName() const { return mListName; }
    HB_PresetSelectorSaverLink* getLinkedSaver() const { return mLinkedSaver; }
    // Called by the browser; the caller redraws.
    void setColumns(int32_t count);
    int32_t getColumns() const { return mColumns; }
    int32_t getScrollType() const { return mScrollType; }
    int32_t getOrientation() const { return mOrientation; }
    int32_t getFirstVisible() const { return mFirstVisible; }
    int32_t getVisibleRows() const { return mVisibleRows; }
    int32_t getTotalLines() const { return mTotalLines; }
    float getStepSize() const { return mStepSize; }
    const HB_Rect& getTrack() const { return mTrack; }
    const HB_Rect& getThumb() const { return mThumb; }
    float getLineHeight() const { return mLineHeight; }

    // --- layout (HB_View_PresetSelectorLayout.cpp) ---
    // The row under a point of the window, or null.
    PresetListItem* itemAtPoint(vecT<float> p);
    // The index under a point; may lie outside the rows (horizontal orientation).
    int32_t indexAtPoint(vecT<float> p) const;
    void scrollToCurrent();
    void clampScroll();
    // Recomputes the rows of the horizontal orientation (as a draw does).
    void updateVisibleRows();

    // --- menu, rename, clipboard (HB_View_PresetSelectorMenu.cpp) ---
    int32_t optionsMenu(vecT<float> point, uint32_t modifiers, PresetListItem* item);
    void handleMenuRename(PresetListItem* item);
    void showCurrentInBrowser();
    bool copySelection();
    bool pasteIntoSelectedFolder();
    const std::string& getMenuPath() const { return mMenuPath; }

    // --- drag and drop (HB_View_PresetSelectorDrag.cpp) ---
    void writeItems(HB_Clipboard::Clipboard& clipboard) override;
    uint32_t getAllowedOperations() const override { return kAllowedDragOperations; }
    std::string getSourceName() const override;
    // Dragged presets keep their file names as labels, in the list's font size.
    HB_Clipboard::DragLabelStyle getDragLabelStyle(const HB_Clipboard::DataEntry& entry) const override;
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    bool handleDrop(HB_DragDrop::Session& session) override;
    // Writes the presets flat into a new archive in the folder ("Presets.zip", else "Presets 1.zip",
    // ...); two files of one name get "<stem> 2<extension>", "<stem> 3<extension>", ...
    static std::optional<std::string> writeArchive(const std::vector<std::string>& presetPaths,
                                                   const std::filesystem::path& folder);
    static constexpr uint32_t kAllowedDragOperations = 55; // every operation but link

  protected:
    // The selector's own drag start; the view manager's platform drag, overridden by tests.
    virtual HB_DragDrop::Session* startDrag(vecT<float> point);

  private:
    void bindFromName();
    void deriveOrientation();
    bool isReadable() const;
    bool isWritable() const;
    std::vector<PresetListItem*> allItems() const;
    std::pair<PresetListItem*, int32_t> currentItem() const;
    int32_t lineOfIndex(int32_t index, int32_t count) const;
    bool isAnyPathVisible(const std::vector<std::string>& paths);
    void scrollToPath(const std::string& path);
    void revealIndex(int32_t index);
    void fillMarkIcons();
    void broadcastFromRoot(HB_AOMessage message, int32_t value, void* data);
    void tellSaver();

    // drawing
    void drawRows(HB_Context* context, const std::vector<PresetListItem*>& items);
    void drawColumns(HB_Context* context, const std::vector<PresetListItem*>& items);
    void drawItem(HB_Context* context, const PresetListItem& item, const HB_Rect& back, const HB_Rect& text,
                  const HB_Rect& icon);
    void drawVerticalScrollBar(HB_Context* context, float columnWidth, size_t count);
    void drawHorizontalScrollBar(HB_Context* context, size_t count);
    void clearScrollBar();
    void drawScrollBar(HB_Context* context, bool horizontal);
    HB_Colour* backgroundFor(const PresetListItem& item, bool selected) const;
    HB_Colour* textColourFor(const PresetListItem& item, bool selected) const;

    // input
    bool trackMouseDown(vecT<float> p);
    void clickItem(PresetListItem* item, uint32_t flags);
    void shiftClick(PresetListItem* item);
    bool startItemDrag(PresetListItem* item, vecT<float> p, uint32_t flags);
    bool loadAt(int32_t index);
    void afterArrow();

    // menu
    void addMarkEntries(HB_Menu::Menu& menu, const std::vector<std::string>& paths, PresetListItem* item,
                        bool canMark);
    void addEditEntries(HB_Menu::Menu& menu, const std::vector<std::string>& paths, PresetListItem* item,
                        bool canEdit);
    void addClipboardEntries(HB_Menu::Menu& menu, const std::vector<std::string>& paths);
    // The rows of the paths as the list holds them now (rows are rebuilt on notifications).
    std::vector<PresetListItem*> rowsOf(const std::vector<std::string>& paths) const;
    void renameTo(const std::string& path, bool wasSelected, const std::string& newName);

    // the bound model and the saver that bound it; both borrowed (the view interface owns the lists)
    ModulePresetList* mList = nullptr;
    std::string mListName = "Presets";
    HB_PresetSelectorSaverLink* mLinkedSaver = nullptr;

    // properties
    int32_t mColumns = 1;
    int32_t mScrollType = kScrollVertical;
    int32_t mOrientation = kRows;
    float mLineHeight = 16.f;
    float mFontSize = 11.f;
    float mTextVOffset = -2.f;
    int32_t mLabelAlign = 0;
    int32_t mLabelVAlign = 1;

    // layout, rebuilt by every draw
    int32_t mFirstVisible = 0;
    int32_t mTotalLines = 0;
    int32_t mVisibleRows = 0;
    HB_Rect mTrack{};
    HB_Rect mThumb{};
    float mStepSize = 0.f;

    // mouse state from a press to its release
    int32_t mThumbDragState = -1;
    vecT<float> mThumbDragAnchor{};
    std::string mPressedPath;
    std::string mMenuPath; // the row whose menu is open, drawn with a frame
    uint32_t mLastMouseFlags = 0;
    uint32_t mDragFlags = 0;
    bool mMovedSinceDown = false;
    bool mDeselectOnUp = false;
    int32_t mLastPaneVisibility = -1;

    std::vector<HB_Graphic*> mMarkIcons; // borrowed from the view manager's graphics; index = mark
};
