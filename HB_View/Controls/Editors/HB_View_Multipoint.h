#pragma once
/* HB_View_Multipoint: the control type "MultiPoint", a waveset editor of 16 waves. Each wave is
   either a curve through up to 32 points (cyclic or one-shot) or 128 samples drawn freehand; both
   stores live in the control and travel whole through the "Curve" and "Wavetables" ports. The
   "Select" port picks the current wave (its fraction previews a morph to the next), "Mode" the
   display. A multi-order strip can attach to reorder, copy and blend waves through the wave
   operations below.

   The waveset clipboard and the render buffer are shared by every editor of the process (GUI
   thread only); tests empty the clipboard with resetSharedState. */

#include "Core/Control/HB_ViewControl.h"

#include <cstdint>

class HB_View_MultiOrder;

class HB_View_Multipoint : public HB_ViewControl
{
  public:
    static constexpr int kNumWaves = 16;
    static constexpr int kMaxPoints = 32;
    static constexpr int kNumSamples = 128;
    static constexpr int kRenderSize = 256;

    struct PointSet
    {
        float pointPos[kNumWaves][kMaxPoints];
        float pointValue[kNumWaves][kMaxPoints]; // -1 on the top edge, +1 on the bottom
        float smoothIn[kNumWaves][kMaxPoints];
        float smoothOut[kNumWaves][kMaxPoints];
        int32_t pointCount; // untrusted when it comes from outside: read through count()
    };
    struct SampleSet
    {
        float samples[kNumWaves][kNumSamples]; // +1 on the top edge
    };
    static_assert(sizeof(PointSet) == 8196);
    static_assert(sizeof(SampleSet) == 8192);

    enum Port : int
    {
        kPortCurve,
        kPortWavetables,
        kPortSelect,
        kPortMode,
        kNumPorts
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourDot,
        kColourLine,
        kColourText,
        kColourSelectDot,
        kColourMorphCurve,
        kColourCurveFill,
        kNumColourSlots
    };
    enum Command : int32_t
    {
        kCopyWaveset = 0x20,
        kPasteWaveset = 0x21,
        kInsertPoint = 0x23,
        kRemovePoint = 0x24,
        kSmooth = 0x28,
        kLinear = 0x29,
        kPeaks = 0x2A,
        kDistributeAll = 0x2D,
        kLineUpOrClear = 0x2E,
        kBlur = 0x32,
        kSharpen = 0x33,
        kMaximize = 0x34
    };
    static constexpr int32_t itemId(int32_t command) { return (command << 16) | 5; }

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Multipoint(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Multipoint() override;

    static void resetSharedState();
    static bool isWavesetClipboardFull();

    const char* getTypeName() const override { return "MultiPoint"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    int getProperties(HB_View_Property::Descriptor* d) override { return getPropertyDescriptors(d); }
    bool canWriteScript() const override { return true; }
    void setParameterValue(int i, const void* value) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {}
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    // --- wave operations (the strip's road in) ---
    virtual int32_t getCurrentWave() const { return mCurrentWave; }
    virtual void selectWave(int32_t wave);
    virtual void moveWave(int32_t from, int32_t to);
    virtual void copyWave(int32_t from, int32_t to);
    virtual void interpolateWaves(int32_t a, int32_t b);
    virtual void setMultiOrder(HB_View_MultiOrder* strip);
    virtual const float* getWavePeaks(int32_t wave, int32_t n);
    virtual void renderWave(int32_t wave);
    virtual void dragTo(vecT<float> point, bool send);

    void insertPoint(float x, float v);
    void removePoint(int32_t r);
    float evaluateSegment(int32_t a, int32_t b, int32_t wave, float x) const;
    void performCommand(int32_t command);

    // --- state ---
    const PointSet& getPoints() const { return mPoints; }
    const SampleSet& getSamples() const { return mSamples; }
    int32_t count() const { return mPoints.pointCount < 0 ? 0 : mPoints.pointCount > kMaxPoints ? kMaxPoints : mPoints.pointCount; }
    int32_t getDisplayMode() const { return mDisplayMode; }
    float getSelectOffset() const { return mSelectOffset; }
    bool isSelected(int i) const { return i >= 0 && i < kMaxPoints && mSelected[i] != 0; }
    int32_t getSelectedCount() const { return mSelectedCount; }
    HB_Rect getInnerRect() const;
    // The window centre of point i of the current wave (i = count: the wrap dot).
    vecT<float> dotPosition(int32_t i) const;
    // Test access to the stores, as the engine would deliver them.
    PointSet& pointsForTest() { return mPoints; }
    SampleSet& samplesForTest() { return mSamples; }

  private:
    struct SegmentEnds
    {
        float x0, x1, a, b, p, n, so, si;
    };
    SegmentEnds segmentEnds(int32_t i, const float (&pos)[kMaxPoints], const float (&val)[kMaxPoints],
                            const float (&in)[kMaxPoints], const float (&out)[kMaxPoints]) const;
    void morphedWave(int32_t v, float f, float (&pos)[kMaxPoints], float (&val)[kMaxPoints], float (&in)[kMaxPoints],
                     float (&out)[kMaxPoints]) const;
    int sampleSegment(int32_t i, int32_t v, float f, int maxPoints, vecT<float>* out) const;
    void drawCurves(HB_Context* context, int32_t v, float f);
    void drawSamples(HB_Context* context, int32_t v, float f);
    bool useColour(HB_Context* context, int slot);

    int32_t hitDot(vecT<float> p) const;
    bool pressSamples(vecT<float> p, uint32_t modifiers);
    bool pressCurve(vecT<float> p, uint32_t modifiers);
    void openMenu(vecT<float> p, int32_t hit);
    void setDragLimits();
    void dragSamples(vecT<float> p, bool send);
    void movePoints(float ux, float uv);
    void swapPoints(int32_t wave, int32_t i, int32_t j, bool withSelection);
    void clearSelection();
    void setSmoothing(float value);
    void lineUp();
    void filterSamples(float side, float centre);
    void maximize();
    void sendPoints();
    void sendSamples();
    void refreshStrip();
    int32_t waveOrder(int32_t from, int32_t to);

    PointSet mPoints{};
    SampleSet mSamples{};
    HB_Rect mInner;
    vecT<float> mPressPoint{0.f, 0.f};
    vecT<float> mLastPointer{0.f, 0.f};
    vecT<float> mPressPointCopy{0.f, 0.f};
    vecT<float> mPressMouseLocation{0.f, 0.f};
    int32_t mSelected[kMaxPoints] = {};
    int32_t mSelectedCount = 0;
    int32_t mCurrentWave = 0;
    float mSelectOffset = 0.f;
    int32_t mAnchorSample = -1;
    int32_t mDragMode = 0;
    bool mDragging = false;
    HB_Rect mDragRect;
    int32_t mRubberBand = 0;
    int32_t mDisplayMode = 0;
    HB_View_MultiOrder* mStrip = nullptr; // borrowed: the strip attaches and detaches itself
    int32_t mPointToRemove = 0;
    vecT<float> mInsertPosition{0.f, 0.f};
    float mLineWidth = 1.f;
    float mDotSize = 5.f;
    int32_t mDotShape = 0;
};
