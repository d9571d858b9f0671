#pragma once
/* HB_View_UnoSplineSelect ("UnoSplineSelect"): the strip that shows every curve of one
   curve-owning module twice, as a dot on a select line at its morph position (0..100) and as a
   small preview below, and lets the user pick, arrange, add and remove curves. Positions and flags
   live in the module ("CrvPos", port 1); the selector's copy is overwritten whenever the module
   sends it. Previews are rendered one curve at a time by rebinding port 2 to the curve parameters.
   GUI thread only.

   Files: HB_View_UnoSplineSelect.cpp (construction, ports, previews, layout, timer),
   HB_View_UnoSplineSelectDrawing.cpp (drawing), HB_View_UnoSplineSelectCommands.cpp (mouse, keys,
   menus and the curve commands). */

#include "Core/Control/HB_ViewControl.h"
#include "Curves/UNO_ModuleDescriptor.h"
#include "Curves/UnoSpline_Array.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class HB_View_UnoSplineSelect : public HB_ViewControl
{
  public:
    enum Port
    {
        kPortDescriptor,
        kPortPositions,
        kPortRenderCurve,
        kPortCurveMorph,
        kNumPorts
    };
    static_assert(kNumPorts == 4);
    static constexpr int kMaxEntries = 32; // every per-curve array holds this many slots
    static constexpr int kNumColourSlots = 12;
    static constexpr int kNumGraphicSlots = 7;
    enum NewCurveSource
    {
        Morphed,
        Duplicate,
        Empty,
        Paste
    };
    struct Rect
    {
        float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
    };
    struct Settings
    {
        float legendHeight = 10.f, legendFontSize = 8.f;
        int32_t legendDivisions = 10;
        float lineY = 20.f, lineMarginX = 50.f, lineRadius = 2.f, lineWidth = 2.f;
        int32_t lineStyle = 0; // 0 line, 1 dots, 2 ticks and dots, 3 dots and rings
        float pointRadius = 4.f, connectorsHeight = 20.f, connectorsLineWidth = 2.f, previewsHeight = 50.f;
        float maxPreviewWidth = 100.f, minPreviewWidth = 100.f, frontPreviewScale = 110.f; // percent
        float previewMarginX = 8.f, previewMarginY = 8.f;
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_UnoSplineSelect(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_UnoSplineSelect() override = default;

    // --- HB_ViewControl ---
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    const char* getTypeName() const override { return "UnoSplineSelect"; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {}
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void timer() override;
    // The timer only keeps the previews current (their glide, the curves they show): hidden, it rests.
    bool timerRestsWhileHidden() const override { return true; }
    // Scrolled into the window while it rests out of it: it wakes, and looks before the tick paints.
    void boundsChanged() override { wakeIfInWindow(); }
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool canTakeKeyFocus() override { return true; }
    int32_t performEditMenu(vecT<float> point, bool ownMenu) override;

    // --- shared with the commands and the tests ---
    std::vector<int> listUsedCurves() const;
    int hitTest(vecT<float> point) const;
    int hitTestPreview(vecT<float> point) const;
    int performContextMenu(vecT<float> point, uint32_t flags, int hit);
    void addCurve(NewCurveSource source, float position);
    UnoSpline::Array fetchCurve(int index);
    void deleteCurve(int entry);
    void distributeEvenly();
    void reverseOrder();
    void layout();

    static void makeDefaultCurve(UnoSpline::Array& curve, int32_t curveKind);
    // The normalised polyline a preview shows (x and y 0..1), simplified.
    static std::vector<vecT<float>> buildPreviewPolyline(const UnoSpline::Array& curve);

    const ModuleDescriptor& getDescriptor() const { return mDescriptor; }
    int getEntryCount() const { return mEntryCount; }
    const CurveEntry& entry(int i) const { return mCurvePositions[static_cast<size_t>(i)]; }
    int getSelectedCurve() const { return mSelectedCurve; }
    const Rect& previewRect(int i) const { return mPreviewRects[static_cast<size_t>(i)]; }
    float targetX(int i) const { return mTargetX[static_cast<size_t>(i)]; }
    float targetWidth(int i) const { return mTargetWidth[static_cast<size_t>(i)]; }
    vecT<float> dotPosition(int i) const { return mDotPositions[static_cast<size_t>(i)]; }
    int getPolylineCount() const { return static_cast<int>(mPreviewPolylines.size()); }
    const std::vector<vecT<float>>& polyline(int i) const { return mPreviewPolylines[static_cast<size_t>(i)]; }
    // The legend texts of the current divisions, left to right.
    std::vector<std::string> legendTexts() const;
    Settings& settings() { return mSettings; }

  private:
    using Positions = std::array<float, kMaxEntries>;
    bool isUsed(int i) const { return (mCurvePositions[static_cast<size_t>(i)].flags & CurveEntry::kUsed) != 0; }
    float& positionOf(int i) { return mCurvePositions[static_cast<size_t>(i)].position; }
    void receivePositions(const void* value);
    void receiveRenderedCurve(const void* value);
    bool requestCurve(int index);
    bool selectedRecordUnchanged();
    bool animatePreviews();
    void timerWakes() override;
    void timerSleptFor(uint32_t ticks) override;
    void markAllStale();
    bool outOfWindow();
    void wakeIfInWindow();
    std::string curveParameterName(int index) const;
    const HB_parameter* findCurveParameter(int index) const;

    void selectCurve(int c);
    void sendEntries();
    void setMorphPosition(float position);
    void showInfo(const char* title, float value);
    int pointerPercent(vecT<float> point) const;
    void pushCurve(int k, float q, float step);
    void moveCurve(int k, float step);
    void recordKeyUndo();
    bool selectNeighbour(int direction);
    bool passKeyToSibling(int charCode, uint32_t modifiers);
    bool morphNeighbours(float q, UnoSpline::Array& out);

    void computeLineGeometry();
    void drawLegend(HB_Context* context);
    void drawSelectLine(HB_Context* context);
    void drawPreviews(HB_Context* context);
    void drawPreview(HB_Context* context, int c);
    void drawEditGuides(HB_Context* context);

    // GUI thread only, as is everything here.
    ModuleDescriptor mDescriptor;
    int mEntryCount = kMaxEntries;
    std::array<CurveEntry, kMaxEntries> mCurvePositions{};
    int mSelectedCurve = -1, mFrontCurve = 0;
    std::array<vecT<float>, kMaxEntries> mDotPositions{};
    std::vector<std::vector<vecT<float>>> mPreviewPolylines; // indexed by curve
    std::array<int32_t, kMaxEntries> mNeedsRender{};
    int mRenderCountdown = 0, mRenderIndex = -1;
    bool mRestsOutOfWindow = false; // asleep with no end until it is scrolled into the window
    // the record of mRenderIndex as it came, before its repair: the periodic request of the
    // selected curve compares the engine's record with it and passes while they agree
    std::unique_ptr<UnoSpline::Array> mReceivedRecord;
    int mReceivedIndex = -1;
    std::array<Rect, kMaxEntries> mPreviewRects{};
    Positions mTargetX{}, mTargetWidth{};
    float mBandTop = 0.f, mBandHeight = 0.f, mLineLeft = 0.f, mLineLength = 0.f;
    vecT<float> mLineStart{}, mLineEnd{};
    Settings mSettings;

    // pointer state
    bool mMouseOver = false, mOverBand = false, mFrontEnlarged = false;
    int mHoverPercent = -1, mHoverPreview = -1;
    Positions mDragStartPositions{};
    vecT<float> mDownPoint{};
    bool mDraggingCurve = false, mDownOnPreview = false;
};
