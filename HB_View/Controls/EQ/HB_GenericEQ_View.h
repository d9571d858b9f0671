#pragma once
/* HB_View_GenericEQ_View ("GenericEQ_View"): an equaliser of up to eight bands drawn as band curves
   with one round handle per band and an output-gain marker. It learns its bands from the engine: an EQ
   module hands it a description record through a complex parameter ("EQ Description"), and the view
   connects its band ports to the parameters the record names; bound without a record, the value names
   of its "EQ Mode" parameter name known layouts.

   Band curves are not filter formulas: they are cut from drawn filter shapes, the skin's four
   multi-frame SVG graphics (one frame per Q step), morphed between neighbouring frames by Q, stretched
   to the band's frequency and gain and cropped to the graph. A band whose family has no frames is drawn
   from analytic shape primitives instead (the fallback).

   Files: this one holds the ports, properties, values, binding and timer; HB_GenericEQ_ViewShapes.cpp
   the shape frames (loadFilterShapes, collectYRanges), makeSpline and the shape primitives;
   HB_GenericEQ_ViewDrawing.cpp the drawing; HB_GenericEQ_ViewEditing.cpp the mouse, value texts and
   the context menu. The band values live in HB_GenericEQ_BandState, the layouts in
   HB_GenericEQ_Layout, the vowel presets in HB_GenericEQ_FormantPresets.

   The design size is 221 x 117: scaleX = width / 221, scaleY = height / 117; frequency f (0..100) lies
   at x0 + 2 f scaleX with x0 = left + 10 scaleX, a gain g (dB) 2 g scaleY above the centre line.
   The EQ clipboard is shared by every view of the process. GUI thread only throughout. */

#include "Controls/EQ/HB_GenericEQ_BandState.h"
#include "Controls/EQ/HB_GenericEQ_FormantPresets.h"
#include "Controls/EQ/HB_GenericEQ_Layout.h"
#include "Core/Control/HB_FontControl.h"
#include "Curves/HB_UnorderedSpline_Morphing.h"
#include "Curves/UnoSpline_Array.h"
#include "Drawing/HB_PathGeometry.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class HB_Graphic;

class HB_View_GenericEQ_View : public HB_FontControl
{
  public:
    using Port = HB_GenericEQ_BandState::Port;
    static constexpr int kMaxBands = HB_GenericEQ_BandState::kMaxBands;
    static constexpr int kNumPorts = HB_GenericEQ_BandState::kNumPorts;
    static constexpr float kDesignWidth = 221.f, kDesignHeight = 117.f;
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kColourMeter,
        kColourHandle1,
        kColourHandleOutline = kColourHandle1 + kMaxBands,
        kColourHandleText,
        kColourFill1,
        kColourOutline1 = kColourFill1 + kMaxBands,
        kColourNeutralLine = kColourOutline1 + kMaxBands,
        kColourGainHandle,
        kNumColourSlots,
    };
    static_assert(kNumColourSlots == 32);
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicPeaking,
        kGraphicShelving,
        kGraphicBandpass,
        kGraphicHighpass,
        kNumGraphicSlots,
    };
    // The four shape families, in graphic-slot order.
    enum Family : int
    {
        kFamilyPeak,
        kFamilyShelf,
        kFamilyBandPass,
        kFamilyHighPass,
        kNumFamilies,
    };
    // One family's frames and their levels, in the frames' own curve coordinates (y up).
    struct ShapeFrames
    {
        std::vector<UnoSpline::Array> frames;
        std::vector<float> neutral;       // N: the level the centre line (or the gain) stands for
        std::vector<float> full;          // P: the level a full gain reaches
        std::vector<float> bottoms, tops; // y and y + height of each frame's region bounds
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_GenericEQ_View(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_GenericEQ_View() override;

    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    const char* getTypeName() const override { return "GenericEQ_View"; }
    const void* getPortParameterValue(int i) override;
    void setParameterValue(int i, const void* value) override;
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {} // the wheel is not used
    HB_ViewControl* getWheelTarget() override { return nullptr; }
    void timer() override;
    // Hidden, the timer only keeps the picture of the modulated values current, unless something
    // watches one of their ports.
    bool timerRestsWhileHidden() const override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setBounds(bool withSelection, float left, float top, float right, float bottom) override;
    void scaleBy(bool withSiblings, bool withSelection, float sx, float sy) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    virtual void showBandValueText(int band, int kind);
    // Shape primitives of the fallback drawing: add y offsets (pixels, screen y down) to count points,
    // one point per 2 px; position in points, amount in pixels, q 0..100.
    virtual void addPeakShape(vecT<float>* points, int count, float position, float amount, float q);
    virtual void addLowShelfShape(vecT<float>* points, int count, float position, float amount, float q);
    virtual void addHighShelfShape(vecT<float>* points, int count, float position, float amount, float q);
    virtual void addLowPassShape(vecT<float>* points, int count, float position, float amount, float q);
    virtual void addHighPassShape(vecT<float>* points, int count, float position, float amount, float q);
    virtual void addBandPassShape(vecT<float>* points, int count, float position, float amount, float q);
    virtual void addBandShape(vecT<float>* points, int count, int32_t type, float position, float amount,
                              float q);
    virtual void drawSumCurve(HB_Context* context);
    virtual void setEqMode(int32_t mode);
    virtual void initFormantPresets();

    void addFilterConfigurationForName(int32_t id, const char* name);
    void connectFromDescription(const HB_GenericEQ_Description* description);
    void initialize();
    void applyFormantPreset(const char* name);
    void loadFilterShapes();
    static void collectYRanges(const std::vector<UnoSpline::Array>& curves, std::vector<float>& bottoms,
                               std::vector<float>& tops);
    // The band's curve (set or modulated values; side 0 the band, 1 and 2 its stereo sides) in pixel
    // coordinates into the scratch record; false when its family has no frames.
    bool makeSpline(int band, bool modulated, int side);

    // --- for the tests and the benchmark ---
    const HB_GenericEQ_BandState& bands() const { return mBands; }
    const UnoSpline::Array& scratchCurve() const { return *mScratch; }
    const ShapeFrames& shapeFrames(Family family) const { return mShapes[family]; }
    const std::vector<std::unique_ptr<FilterConfiguration>>& configurations() const
    {
        return mConfigurations;
    }
    bool hasBandPassLayout() const { return mBandPassLayout; }
    const HB_GenericEQ_Description* description() const { return mDescription; }
    int32_t initState() const { return mInitState; }
    int32_t activeBand() const { return mActiveBand; }
    float scaleX() const { return mScaleX; }
    float scaleY() const { return mScaleY; }
    // Left end of the frequency axis and the centre line, in window units.
    float axisLeft() const;
    float centreY() const;
    // Centre of a band's handle.
    vecT<float> handleCentre(int band) const;
    const std::vector<vecT<float>>& summedPoints() const { return mSummed; }
    static std::vector<float>& clipboard(); // the 25 values of ports 0..24; empty until the first Copy

  private:
    void updateScale();
    int bandCount() const;
    bool editsQ(int band) const; // a low- or high-pass handle in EQ mode 0 stands for Q
    float handleLift(int band) const;
    // drawing (HB_GenericEQ_ViewDrawing.cpp)
    bool drawBand(HB_Context* context, int band, int n, bool modulated, int side);
    void drawBandFallback(HB_Context* context, int band, int n, float x0, float y0);
    void addFallbackToSum(int band);
    void fallbackOffsets(int band, bool modulated); // the band's shape offsets into the fallback buffer
    void addFallbackOffsetsToSum();
    void resetSum(float y0);
    void drawHandle(HB_Context* context, int band, float half);
    void drawOutputGainMarker(HB_Context* context, float half);
    void buildSegments(float yb);
    // shapes (HB_GenericEQ_ViewShapes.cpp)
    void loadFamily(Family family, HB_Graphic* graphic);
    void levelPeakAndShelf();
    void levelBandPass();
    void levelHighPass();
    // editing (HB_GenericEQ_ViewEditing.cpp)
    bool hitsBand(int band, const vecT<float>& p, bool gainHeight) const;
    int findBand(const vecT<float>& p) const;
    bool hitsOutputMarker(const vecT<float>& p) const;
    void dragBands(const vecT<float>& p);
    void sendPort(int port, float value);
    bool showContextMenu(const vecT<float>& p, uint32_t modifiers);
    void addModeItems(HB_Menu::Menu& menu);
    void addActionItems(HB_Menu::Menu& menu);
    void copyValues();
    void pasteValues();
    void clearValues();

    HB_GenericEQ_BandState mBands;
    // the record belongs to the engine's EQ module; cleared on a null value and when the port lets go
    const HB_GenericEQ_Description* mDescription = nullptr;
    int32_t mInitState = 0;  // 0 not started, 1 running, 2 done
    int32_t mActiveBand = 0; // -1 none, band count: the output-gain marker
    std::vector<std::unique_ptr<FilterConfiguration>> mConfigurations;
    bool mBandPassLayout = false;
    float mScaleX = 1.f, mScaleY = 1.f;
    // properties
    float mMeterLineWidth = 1.f, mNeutralLineWidth = 0.1f, mHandleSize = 13.f, mBandOutlineWidth = 0.1f;
    float mHandleInactiveAlpha = 0.5f, mBandOutlineAlpha = 0.5f, mHandleHighlightAlpha = 0.1f;
    bool mBandOutlineCompleteEQ = true;
    float mHandleOffAlpha = 0.2f;
    bool mBandDrawStereo = false;
    std::array<vecT<float>, kMaxBands> mHandleSizes;
    // shape frames and the working records of one drawing
    std::array<ShapeFrames, kNumFamilies> mShapes;
    std::unique_ptr<UnoSpline::Array> mScratch;
    std::unique_ptr<UnoSpline::PointByPoint_Morph> mMorph;
    std::unique_ptr<UnoSpline::UNO_MorphLogic::morphData> mMorphData;
    std::vector<vecT<float>> mSummed;      // n points
    std::vector<vecT<float>> mFallback;    // n + 2 points
    SplineArray mSegments, mSegmentsDrawn; // the band curve; the copy the outline stroke consumes
    Polyline mSumPolyline;
    // a press
    std::array<float, kMaxBands> mStartFreq{}, mStartGain{}, mStartQ{};
    vecT<float> mStart{0.f, 0.f};
    float mLastY = 0.f;
    bool mFine = false, mAllBands = false, mQDrag = false, mHandleEditsQ = false, mResetType = false;
    std::optional<HB_GenericEQ_FormantPresets> mFormants;
};
