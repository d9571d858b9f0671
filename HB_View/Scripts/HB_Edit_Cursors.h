#pragma once
/* The skin's cursor editor, two views in the editor pane "editCursorViewPane":
   - ListView ("CursorsListView") lists cursor names (those the skin's controls use, or every
     defined cursor) with the cursor's graphic and hot spot; a click shows the name in the detail
     view, its context menu switches icon size and list source and gives the cursor a graphic;
   - DetailView ("CursorsDetailView") previews the cursor with its hot spot, sets the hot spot by
     clicking in the preview or through two inspector riders, sets or drops an explicit size and
     chooses the graphic, making the cursor in the view manager when the name has none yet.
   The views find each other and their labels and riders by fixed control names; a missing one is
   skipped. Cursors belong to the view manager: the views borrow them. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <cstdint>
#include <string>
#include <vector>

class HB_Cursor;
class HB_Graphic;

namespace HB_Edit_Cursors
{

class DetailView;

class ListView : public HB_ViewControl
{
  public:
    enum ColourSlot
    {
        kBackgroundNormal,
        kBackgroundSelected,
        kBorderNormal,
        kBorderSelected,
        kTextNormal,
        kTextSelected,
        kUnsetNormal,
        kUnsetSelected,
        kGfxBkgNormal,
        kGfxBkgSelected,
        kScrollbarBackground,
        kScrollbarKnob,
        kNumColourSlots
    };
    static constexpr float kHotspotColumnWidth = 70.f;

    ListView(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "CursorsListView"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;

    void rebuildList();
    void selectName(const std::string& name);
    // "Large Icons", "Show Defined" and the selected cursor's graphic.
    int32_t optionsMenu(vecT<float> point, uint32_t modifiers, int row);

    // Geometry of the drawn row k (from the first drawn one), and the row under a point (-1: none).
    struct RowRects
    {
        HB_Rect row, icon, name, hotspot;
    };
    RowRects getRowRects(int k) const;
    int rowAt(vecT<float> p) const;
    int firstDrawnRow() const { return mScroll / mRowHeight; }
    static std::string formatHotspot(vecT<float> hotspot);

    const std::vector<std::string>& getNames() const { return mNames; }
    const std::string& getSelectedName() const { return mSelectedName; }
    int32_t getScroll() const { return mScroll; }
    void setScroll(int32_t scroll);
    int32_t getRowHeight() const { return mRowHeight; }
    int32_t getSource() const { return mSource; }
    DetailView* findDetailView();

  private:
    int32_t maxScroll() const;
    HB_Rect listArea() const;
    void drawScrollBar(HB_Context* context);
    void drawRow(HB_Context* context, int index, const RowRects& rects);

    // GUI thread only.
    int32_t mScroll = 0; // pixels from the top of the list
    int32_t mScrollAtPress = 0;
    int32_t mRowHeight = 16;
    float mFontSize = 11.f;
    float mScrollBarWidth = 16.f;
    bool mLargeIcons = false;
    float mKnobInset = 4.f;
    std::vector<std::string> mNames;
    std::string mSelectedName;
    DetailView* mDetailView = nullptr; // borrowed: a sibling's descendant, let go when it goes
    HB_Rect mKnobRect{};
    bool mKnobDragging = false;
    vecT<float> mPressPoint;
    int32_t mSource = 0; // 0: names the controls use, 1: every defined cursor
};

class DetailView : public HB_ViewControl
{
  public:
    enum ColourSlot
    {
        kBackground,
        kBorder,
        kText,
        kUnset,
        kGraphicsBackground,
        kHotspotInner,
        kHotspotOuter,
        kNumColourSlots
    };
    static constexpr int32_t kMaxCustomSize = 999;

    DetailView(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "CursorsDetailView"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    void selectCursor(const std::string& name, HB_Cursor* cursor);
    void setCursorGraphic(HB_Graphic* graphic);
    void setHotspot(vecT<float> point);
    void setCustomSize(int32_t width, int32_t height);
    void updateGraphicLabel();
    void bindHotspotFields();
    void bindSizeFields();
    int32_t optionsMenu(vecT<float> point, uint32_t modifiers);
    vecT<float> hotspotToView(vecT<float> hotspot) const;
    vecT<float> viewToHotspot(vecT<float> point) const;
    HB_Rect previewBox() const;

    HB_Cursor* getCursor() const { return mCursor; }
    const std::string& getShownName() const { return mName; }
    vecT<float> getHotspot() const { return mHotspot; }
    int32_t getCustomWidth() const { return mCustomWidth; }
    int32_t getCustomHeight() const { return mCustomHeight; }
    bool isScaleProportional() const { return mScaleProportional; }

  private:
    HB_ViewControl* findPart(const char* name) const;
    void setLabel(const char* name, const std::string& text);
    HB_Rect fit(float w, float h) const;
    vecT<float> effectiveSize() const;
    void loadCustomSize();
    void followHotspot(); // relativeHotspot from the hot spot and the effective size
    void hotspotFromView(vecT<float> point);
    ListView* findListView();
    void redrawBoth();

    // GUI thread only.
    bool mShowHotspot = true;
    std::string mName;
    vecT<float> mHotspot{0.f, 0.f};
    HB_Cursor* mCursor = nullptr;         // borrowed from the view manager's cursor map
    ListView* mListView = nullptr;        // borrowed: let go when it goes
    int32_t mHotspotX = 0, mHotspotY = 0; // what the hot spot riders show and change
    vecT<float> mRelativeHotspot{0.f, 0.f};
    int32_t mCustomWidth = 0, mCustomHeight = 0; // what the size riders show and change
    bool mScaleProportional = true;
    float mBoxSize = 96.f;
    float mBoxMargin = 4.f;
    bool mHotspotDragging = false;
};

} // namespace HB_Edit_Cursors
