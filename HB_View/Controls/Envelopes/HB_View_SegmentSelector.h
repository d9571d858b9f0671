#pragma once
/* HB_View_SegmentSelector ("SegmentSelector"): four rows of eight on/off cells. Each row is one
   integer parameter holding an 8-bit mask, and a meter per row names the playing segment, lit at
   full strength (with an optional soft fade-out). Four linked row buttons (listen ports) form a
   solo group: one row selected for editing, or all rows live. Cells are painted with the mouse,
   toggled with the digit keys, rows picked with "a".."d". GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>

class HB_View_SegmentSelector : public HB_ViewControl
{
  public:
    static constexpr int kRows = 4, kSegments = 8;
    enum Port : int
    {
        kPortSelect = 0, // + row
        kPortMeter = 4,  // + row
        kNumPorts = 8,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourSelectFrame,
        kColourRow1,
        kNumColourSlots = kColourRow1 + kRows,
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_SegmentSelector(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "SegmentSelector"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    void setParameterValue(int i, const void* value) override;
    void listenerValueChanged(int listenPort, const void* value,
                              const HB_PortDescriptor* descriptor) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {} // neither used nor passed on
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void timer() override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    bool isOn(int row, int segment) const { return mCell[row][segment] != 0; }
    float getFade(int row, int segment) const { return mFade[row][segment]; }
    int32_t getPosition(int row) const { return mPosition[row]; }
    int32_t getSelectedRow() const { return mSelectedRow; }
    bool isAllRows() const { return mAllRows; }
    // The plain cell of the unpinched bounds; the pinched handle inside it as drawn.
    HB_Rect cellRect(int row, int segment) const;
    HB_Rect handleRect(int row, int segment) const;

  private:
    // First cell containing p (row, segment), the row taken over by the selected row outside
    // all-rows mode; false when none.
    bool hitCell(const vecT<float>& p, int& row, int& segment) const;
    void sendRow(int row);
    void toggle(int row, int segment);
    void validateRowSelect();
    void recordKeyUndoForRows();
    float strengthOf(int row, int segment) const;
    void drawCell(HB_Context* context, int row, int segment);

    // script properties
    int32_t mLayout = 1;                               // 0 rows, 1 two by two
    int32_t mHandleShape = 0;                          // 0 square, 1 circle
    float mHandleWidth = 100.f, mHandleHeight = 100.f; // percent of a cell
    float mHandleXOff = 0.f, mHandleYOff = 0.f, mPinchX = 0.f, mPinchY = 0.f;
    float mMouseOverInset = 0.5f;
    float mValueHigh = 0.7f, mValueLow = 0.1f, mSoftFade = 0.1f;

    // GUI thread state
    std::array<std::array<uint8_t, kSegments>, kRows> mCell{};
    std::array<std::array<float, kSegments>, kRows> mFade{};
    std::array<int32_t, kRows> mPosition{-1, -1, -1, -1};
    bool mAllRows = true;
    int32_t mSelectedRow = 0;
    int32_t mHoverRow = -1, mHoverSegment = -1;
    uint8_t mPaintValue = 1;
    vecT<float> mLastHover{0.f, 0.f};
    bool mValidating = false;
};
