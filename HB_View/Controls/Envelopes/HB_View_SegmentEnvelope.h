#pragma once
/* HB_View_SegmentEnvelope ("SegmentEnvelope"): the editor of a step-based segment envelope, one 904-byte
   block (SegmentEnvelopeData) on a complex parameter. It shows the whole envelope across its width; a
   second instance can be linked as its magnifier, which shows one step enlarged between insets and edits
   the source's block directly. Level handles, hover tools, clicks, drags, the wheel, keys and a shape
   menu edit the segments, as the usage profile allows; three listen ports mirror the selected segment's
   shape to buttons as a radio group. Every edit sends the whole block.

   Files: this one holds the block, geometry, properties, magnifier link and shape buttons;
   HB_View_SegmentEnvelopeEditing.cpp the input; HB_View_SegmentEnvelopeDrawing.cpp the drawing.
   GUI thread only throughout. */

#include "Controls/Envelopes/HB_SegmentEnvelopeData.h"
#include "Core/Layout/HB_RectPath.h"
#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_PathGeometry.h"

#include <array>

class HB_View_SegmentEnvelope : public HB_ViewControl
{
  public:
    static constexpr int kNumColourSlots = 9;
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourSeglineLeft,
        kColourSeglineRight,
        kColourLine,
        kColourLineSelected,
        kColourFill,
        kColourTool,
        kColourToolSelected,
    };
    enum SegmentPart : int32_t
    {
        partNone = 0,
        partMaxHandle = 1,
        partMinHandle = 2,
        partShapeTool = 4,
        partCurveTool = 5,
        partRatchetTool = 6,
        partSelect = 7,
    };
    struct Flags
    {
        bool highlightHover, showHandles, showTools, dragLevelsAcross, clickEditsCurve, secondaryClickMenu,
            wheelEditsRatchet, secondaryDragRatchet, wheelCyclesShape;
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_SegmentEnvelope(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_SegmentEnvelope() override;

    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    const char* getTypeName() const override { return "SegmentEnvelope"; }
    void setParameterValue(int i, const void* value) override;
    void listenerValueChanged(int listenPort, const void* value,
                              const HB_PortDescriptor* descriptor) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    HB_ViewControl* getWheelTarget() override { return this; }
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    bool canTakeKeyFocus() override { return true; }
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    virtual void showEditInfo(const char* label, float value);

    HB_Rect segmentRect(int i, int* span = nullptr) const;
    int segmentAtPoint(vecT<float> p) const;
    int32_t hitTestSegment(vecT<float> p, int i) const;
    HB_Rect toolRect(int i, int32_t tool) const;
    void syncShapeListeners();
    static void setMagnifyStep(HB_View_SegmentEnvelope* magnifier, HB_View_SegmentEnvelope* source, int step);
    // The cut-corner outline of the bounds (hexagonClip percent); empty without a clip.
    void buildBackgroundOutline(HB_PointList& points) const;
    void applyUsageProfile();

    // --- for the tests and the benchmark ---
    const SegmentEnvelopeData& envelope() const { return *mEnvelope; }
    SegmentEnvelopeData& envelopeForEditing() { return *mEnvelope; }
    int selectedSegment() const { return mSelectedSegment; }
    int magnifyStep() const { return mMagnifyStep; }
    HB_View_SegmentEnvelope* magnifier() const { return mMagnifier; }
    const Flags& flags() const { return mFlags; }

  private:
    float slotWidth() const;
    float slotOrigin() const;
    void sendAndRedraw();
    void redrawLinked();
    void moveMagnifierTo(int s);
    void dragStep(vecT<float> p);
    int dragSegmentAt(vecT<float> p) const;
    bool showShapeMenu(vecT<float> p, int s);
    bool selectNeighbour(bool next);
    // drawing (HB_View_SegmentEnvelopeDrawing.cpp)
    // Strokes one segment's separators and curve; false when it lies out of view.
    bool drawSegment(HB_Context* context, int i, const HB_PointList& clip);
    void drawTools(HB_Context* context, int i);

    SegmentEnvelopeData mOwnBlock;
    SegmentEnvelopeData* mEnvelope = &mOwnBlock; // the own block, or in a magnifier its source's
    bool mUpdatingListeners = false;
    int mHoveredSegment = -1, mSelectedSegment = -1;
    int32_t mHoverPart = partNone, mClickPart = partNone;
    int mMenuSegment = -1;
    bool mDragActive = false, mCurveInverted = false;
    float mDragStartValue = 0.f;
    int mMagnifyStep = -1;
    vecT<float> mDragStartPoint{0.f, 0.f};
    int32_t mUsageProfile = 2;
    float mHandleWidth = 20.f, mHandleHeight = 10.f, mToolSize = 10.f;
    Flags mFlags{};
    HB_View_SegmentEnvelope* mMagnifier = nullptr;       // borrowed: a sibling in the control tree
    HB_View_SegmentEnvelope* mMagnifierSource = nullptr; // borrowed: a sibling in the control tree
    float mMagnifyInset = 40.f;
    float mHexagonClip = 0.f;
    // drawing scratch, reused from one drawing to the next
    SplineArray mSegmentPath;
};
