#pragma once
/* HB_View_AbstractTableControl: the editor's generic table. Rows are drawn in fixed-height lines,
   one cell per column (AbstractTableColumn), under an optional header, with 1-based row numbers, an
   optional add-row line after the data, a scroll bar and a toolbar of buttons (TableToolbarButton).
   A subclass supplies the row count and re-reads its row list; its columns draw and edit the cells
   through their interactions.

   Tables chain: a master is followed by follower tables side by side, each showing the next window
   of rows, and the chain is paged as one from its first table (the root), whose "next Page" and
   "previous Page" button actions skin buttons trigger. A master link that would close a loop is
   refused, and choosing a new master unlinks the previous partners.

   Files: this one holds construction, layout, chain arithmetic and paging; HB_View_AbstractTableDrawing.cpp
   the drawing; HB_View_AbstractTableInput.cpp mouse, wheel, editor menu and script properties.
   GUI thread only. */

#include "Controls/Modulation/View_ButtonAction.h"
#include "Controls/Tables/AbstractTableColumn.h"
#include "Controls/Tables/TableToolbarButton.h"
#include "Core/Control/HB_FontControl.h"

#include <array>
#include <memory>
#include <vector>

class HB_View_AbstractTableControl : public HB_FontControl, public View_AbstractButtonActionProvider
{
  public:
    static constexpr int kNumOwnColourSlots = 13;
    enum ColourSlot : int
    {
        kBackground,
        kBorder,
        kText,
        kBackgroundInactive,
        kBorderInactive,
        kTextInactive,
        kTextHighLight,
        kScrollbarBG,
        kScrollbarHandle,
        kHeaderTextColour,
        kCurrentRowBG,
        kCurrentRowText,
        kToolbarInactiveBG,
    };
    enum GraphicSlot : int
    {
        kScrollUp,
        kScrollDown,
        kNumOwnGraphicSlots,
    };
    enum RowState : int
    {
        kRowNormal,
        kRowSelected,
        kRowAddLine,
    };
    static constexpr int32_t kMenuMasterTable = 5;
    static constexpr int32_t kMenuAttachPane = 16;

    // Takes ownership of the columns and buttons (at least one column).
    HB_View_AbstractTableControl(HB_ViewMan* viewMan, const HB_Rect* bounds,
                                 std::vector<AbstractTableColumn*> columns,
                                 std::vector<TableToolbarButton*> toolbarButtons);
    ~HB_View_AbstractTableControl() override;

    // --- the table's own operations ---
    virtual bool dragRows(const vecT<float>* p);
    std::string getProviderName() override { return getName(); }
    std::string getProviderTypeName() override { return getTypeName(); }
    virtual void createButtonActions();
    virtual HB_ViewControl* getDeleteAllPane() { return mDeleteAllPane; }
    virtual void setFollowerTable(HB_View_AbstractTableControl* follower);
    virtual void setShowAddRow(bool show);
    virtual void setSelectedRow(int32_t line, bool clearMaster, bool clearFollower);
    virtual void setPage(int32_t page);
    virtual int32_t getPage();
    virtual bool getShowAddRow() { return mShowAddRow; }
    // Drops the add-row line where it is, without scrolling or paging.
    void hideAddRowLine()
    {
        mShowAddRow = false;
        invalidate();
    }
    virtual void drawRows(HB_Context* context);
    virtual void drawRow(HB_Context* context, int32_t absoluteRow, int state, float y);
    virtual int32_t getNumRows() = 0; // data rows, the add-row line not counted
    virtual int32_t toAbsoluteRow(int32_t line);
    virtual int32_t getNumShownRows();
    virtual void updateRows() = 0;
    virtual void notifyFollower();
    virtual void notifyMaster();

    // Makes master the table this one follows; false (with a log line) when that would close a
    // loop. Null unlinks. The previous partners of both are released.
    bool setMasterTable(HB_View_AbstractTableControl* master);
    HB_View_AbstractTableControl* getMasterTable() const { return mMasterTable; }
    HB_View_AbstractTableControl* getFollowerTable() const { return mFollowerTable; }
    HB_View_AbstractTableControl* getRootTable();
    int32_t getChainOffset();
    int32_t getWindowEndRow();
    int32_t getLastPage();
    bool isAddRowLine(int32_t row) { return row == getNumRows(); }
    void updateLayout();
    void drawCellText(HB_Context* context, const char* text, const HB_Colour* frame,
                      const HB_Colour* textColour, const HB_Colour* background, float x, float y, float width,
                      int alignment);
    // Adds names[first..last] to the menu being built (a submenu, or 0 for the top); command
    // (columnId << 16) + 5, entry current checked, the name as the item's data.
    void addValueMenuItems(int32_t menu, int32_t columnId, int32_t first, int32_t last, int32_t current,
                           const HB_Name32* names);
    float getCurrentScrolHandleOffsetY();

    int32_t getFirstRow() const { return mFirstRow; }
    void setFirstRow(int32_t row) { mFirstRow = row; }
    int32_t getSelectedRow() const { return mSelectedRow; }
    int32_t getSelectedAbsoluteRow() const { return mSelectedAbsoluteRow; }
    int32_t getMaxDisplayedRows() const { return mMaxDisplayedRows; }
    float getRowHeight() { return getFontSize() * mRowHeightFactor; }
    float getRowPitch() const { return mRowPitch; }
    float getRowsHeight() const { return mRowsHeight; }
    float getHeaderOffsetY() const { return mHeaderOffsetY; }
    float getHandleLength() const { return mHandleLength; }
    bool wasDeleteAllPaneVisible() const { return mDeleteAllPaneWasVisible; }
    void clearDeleteAllPaneWasVisible() { mDeleteAllPaneWasVisible = false; }
    const std::vector<AbstractTableColumn*>& getColumns() const { return mColumnList; }
    const std::vector<TableToolbarButton*>& getToolbarButtons() const { return mButtonList; }
    // The resolved colour of one of the table's own slots (the named defaults applied).
    const HB_Colour* getResolvedColour(int slot) const { return mResolved[static_cast<size_t>(slot)]; }

    // --- framework operations ---
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    void draw(HB_Context* context, const HB_Rect& area) override;
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    int declinesScrollOnlyWheel(const vecT<float>*) override { return 0; }
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void outputProperties(FILE* file) override;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

  private:
    struct SlotNames
    {
        std::unique_ptr<HB_Name32[]> names;
        int count = 0;
    };
    void collectSlotNames();
    void assignSlotIndexes(bool colours);
    void applyPropertyDefaults();
    void resolveColours();
    int ownPropertyDescriptors(HB_View_Property::Descriptor* descriptors);
    // The own and the elements' descriptors, at most capacity (a log line when more were declared).
    int tableDescriptors(HB_View_Property::Descriptor* descriptors, int capacity);
    void clampFirstRow();
    void drawHeader(HB_Context* context);
    void drawScrollBar(HB_Context* context);
    void updateScrollGeometry();
    bool handleScrollBarPress(float yr);
    bool pressRows(const vecT<float>* p, uint32_t modifiers, float yr);
    AbstractTableColumn* columnAt(float xr);
    void moveSelectionForPage(int32_t oldPage);
    int32_t updateRowsAboveAndGetLastPage();
    void releaseMaster();
    void readLegacyProperty(const char* name, const char* value);

    bool mShowAddRow = false;
    std::array<const HB_Colour*, kNumOwnColourSlots> mResolved{}; // borrowed from the colour list
    int32_t mFirstRow = 0;
    float mHeaderOffsetY = 10.f;
    float mHeaderFontSize = 10.f;
    float mDisplayTextSize = 10.f; // kept for scripts; nothing reads it
    float mScrollDownTop = 0.f;
    float mScrollHandleOffsetY = 0.f;
    float mScrollUpBottom = 0.f;
    float mTrackLength = 0.f;
    float mHandleLength = 0.f;
    float mRowsHeight = 0.f;
    float mGrabOffset = 0.f;
    float mOffsetYToolbar = 20.f;
    float mOffsetXRowIndex = 10.f;
    float mWidthScrollbar = 10.f;
    float mOffsetXScrollbar = 0.f;
    float mCalculatedOffsetXScrollbar = 0.f;
    int32_t mMaxDisplayedRows = 15;
    float mGapXColumn = 10.f;
    float mGapYRow = 10.f;
    float mRowPitch = 0.f;
    float mHandleStep = 0.f;
    bool mScrollDragging = false;
    float mLastMouseX = 0.f, mLastMouseY = 0.f;
    bool mColoursResolved = false;
    HB_ViewControl* mDeleteAllPane = nullptr; // borrowed: a control of the same window
    bool mDeleteAllPaneWasVisible = false;
    std::vector<HB_ViewControl_Element*> mElements; // borrowed from the two lists below
    std::vector<std::unique_ptr<AbstractTableColumn>> mColumns;
    std::vector<std::unique_ptr<TableToolbarButton>> mToolbarButtons;
    std::vector<AbstractTableColumn*> mColumnList; // the same, in order
    std::vector<TableToolbarButton*> mButtonList;  // the same, in order
    float mRowHeightFactor = 1.2f;
    SlotNames mColourSlotNames;
    SlotNames mGraphicSlotNames;
    HB_View_AbstractTableControl* mMasterTable = nullptr;   // borrowed: a table of the same window
    HB_View_AbstractTableControl* mFollowerTable = nullptr; // borrowed: a table of the same window
    int32_t mPage = 0;
    int32_t mSelectedRow = -1;
    int32_t mSelectedAbsoluteRow = -1;
};
