#pragma once
/* HB_View_DataGraph: the control type "DataGraph". It shows what an engine module publishes for
   display: up to four curves in one plot block (the scope's traces, response or spectral curves, a
   modal profile), an oscilloscope strip of 512 bytes, a 2048-point analyser spectrum, or a cloud of
   points. The last connected data port decides which.

   Update cycle: the timer watches the "DoUpdate" meter; a new value arms "Redraws before
   Standby" redraws (one in "eco"), after which the graph stands by until the next value, a meter
   move, a bounds change or the forced redraw every 120 ticks. In "eco" and "fast" with a plot
   bound, curves are calculated and drawn straight into the editor's context on paint; otherwise
   each redraw renders into an off-screen bitmap that keeps its content, faded, smeared and
   recoloured by the graph mode ("glow", "fire", "wind"), and painting copies the bitmap.

   Where the pieces are: this file's .cpp holds ports, properties, the graph-mode preference, the
   timer and the bounds; HB_View_DataGraphPaths.cpp turns records into points;
   HB_View_DataGraphRibbon.cpp thickens polylines; HB_View_DataGraphDrawing.cpp paints and renders
   frames; HB_View_DataGraphAxes.cpp draws axes, grids and overlays; HB_View_DataGraphInteraction.cpp
   hover, markers, menus, the peaks export and drops; HB_DataGraphPixels the byte-level effects
   shared with the multi-data graph. GUI thread only. */

#include "Core/Control/HB_FontControl.h"
#include "Core/Params/HB_DataGraphPlot.h"
#include "Drawing/HB_PathGeometry.h"
#include "Exchange/HB_DragDrop.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HB_PreferenceDescriptor;

// The analyser record of port 3.
struct HB_DataGraphSpectrum
{
    static constexpr int32_t kMaxSamples = 8192;
    int32_t numSamples; // FFT size; 127 or less reads as 2048
    float sampleRate;   // Hz, 10000..300000, else 44100
    float data[kMaxSamples];
    char name[64];
};
static_assert(sizeof(HB_DataGraphSpectrum) == 32840 && offsetof(HB_DataGraphSpectrum, name) == 32776);

class HB_View_DataGraph : public HB_FontControl, public HB_DragDrop::Receiver
{
  public:
    enum Port : int
    {
        kPortValue,
        kPortOscilloscope,
        kPortDoUpdate,
        kPortSpectrum,
        kPortBlur,
        kPortMeterOn,
        kPortPoints,
        kPortMeterOff,
        kPortScopeSource1,
        kPortScopeSource4 = kPortScopeSource1 + 3,
        kPortWheel,
        kPortGridLevel,
        kPortSamplePath,
        kNumPorts
    };
    static_assert(kNumPorts == 15);
    enum Colour : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kColourValue2,
        kColourMarks,
        kColourGrid,
        kColourValue3,
        kColourValue4,
        kNumColours
    };
    enum GraphType : int32_t
    {
        GraphType_NoGraph,
        GraphType_HorizontalPath,
        GraphType_ScopeMinMax,
        GraphType_AnalyserSpectrum2048,
        GraphType_PointCloud
    };
    enum GraphMode : int32_t
    {
        kModeEco = 0,
        kModeFast = 1,
        kModeGlow = 2,
        kModeFire = 3,
        kModeWind = 4,
        kModeGlowFunction = 11
    };
    static constexpr int kMaxPoints = 32768;
    static constexpr int kMaxLabels = 32;
    static constexpr int kSpectrumColumns = 1024;
    static constexpr int kTitleChars = 63;
    static constexpr int kForcedRedrawTicks = 120;
    static constexpr int kSamplePathChars = 510; // then the terminator, in a 512-byte text
    static constexpr vec2 kSeparator{-10000.f, -10000.f};

    struct Marker
    {
        float frequency, level; // (-1, -1): deleted, removed on the next tick
    };
    struct HoverBalloon
    {
        vec2 anchor{-1.f, -1.f};
        char lines[4][32] = {};
        HB_Rect box{};
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_DataGraph(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_DataGraph() override;

    // --- set-up (HB_View_DataGraph.cpp) ---
    const char* getTypeName() const override { return "DataGraph"; }
    // its settings are all descriptors: edit mode saves it whole
    bool canWriteScript() const override { return true; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    const void* getPortParameterValue(int i) override;
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) override;
    void preferenceChanged(const char* key, const char* value) override;
    bool handlesPreference(const char*) override { return true; }
    void boundsChanged() override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    // The shared graph mode from the preference "DataGraph"/"Graph Mode"; unknown texts leave it.
    int32_t graphModeFromPreference();
    static int32_t getGraphMode();
    static void setGraphMode(int32_t mode);
    static const HB_Name32* graphModeNames();

    // --- paths (HB_View_DataGraphPaths.cpp) ---
    void calculatePath();
    // Ribbons: a closed outline around a polyline (HB_View_DataGraphRibbon.cpp).
    static void buildRibbon(const std::vector<vec2>& in, std::vector<vec2>& out, int law, float width,
                            float depth);
    static void buildRibbonSparse(const std::vector<vec2>& in, std::vector<vec2>& out, int law, float width,
                                  float depth);
    // The level in dB of a bin magnitude by the fast base-2 logarithm.
    static float fastLevelDb(float magnitude);
    static float fastLog2(float x);

    // --- drawing (HB_View_DataGraphDrawing.cpp, HB_View_DataGraphAxes.cpp) ---
    void draw(HB_Context* context, const HB_Rect& area) override;
    void renderFrame();
    HB_Context* getOffscreen() const { return mOffscreen.get(); }

    // --- interaction (HB_View_DataGraphInteraction.cpp) ---
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    vec2 hoverAt(vec2 point, int* curve = nullptr);
    int32_t performContextMenu(vec2 point, uint32_t flags);
    void copyPeaks();
    // The peaks text copyPeaks puts on the clipboard; empty when there are no peaks.
    std::string peaksText();
    void updateMarkers();
    bool findModSourceSelectorPort(int kind, const char* sourceName, int32_t index) override;
    void applyModSourceDrop(int kind, const char* sourceName, int32_t index) override;
    void assignScopeSource(int index);
    // The record of a kind-4 drop: the parameter at index when its first flag bit is set, else null.
    const HB_parameter* droppedSourceRecord(int32_t index);
    // The entry of scopeSourceNames that reads "module:name" of the record; -1 when none does.
    int scopeSourceEntry(const HB_parameter& record);
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    bool handleDrop(HB_DragDrop::Session& session) override;
    void dragExited(HB_DragDrop::Session& session) override;
    // Sends the first WAV path of each item to "Sample Path"; true when one was sent.
    bool sendSamplePaths(HB_Clipboard::Clipboard& clipboard);
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // --- state for tests and the benches ---
    GraphType getGraphType() const { return mGraphType; }
    int32_t getDrawMode() const { return mDrawMode; }
    const vec2* getPoints() const { return mPoints.data(); }
    int32_t getCurveStart(int i) const { return mCurveStart[static_cast<size_t>(i)]; }
    int32_t getCurvePointCount(int i) const { return mCurvePointCount[static_cast<size_t>(i)]; }
    const std::vector<vec2>& getReferencePath(int i) const { return mReferencePaths[static_cast<size_t>(i)]; }
    std::vector<Marker>& markers(int i) { return mMarkers[static_cast<size_t>(i)]; }
    const HoverBalloon& getHoverBalloon() const { return mHoverBalloon; }
    vec2 getHoverPoint() const { return mHoverPoint; }
    int32_t getSelectedCurve() const { return mSelectedCurve; }
    void setHoverMode(int32_t mode) { mHoverMode = mode; }
    float getMaxFrequency() const { return mMaxFrequency; }
    const float* getSpectrumDb() const { return mSpectrumDb.data(); }
    int32_t getNumLabels() const { return mNumLabels; }
    bool hasSpectralCurves() const { return mSpectralCurves; }
    int32_t getPaintCount() const { return mPaintCount; }
    int32_t getRedrawRequests() const { return mRedrawRequests; } // redraws the timer decided on
    int32_t getRenderCount() const { return mRenderCount; }
    bool isAlternatePalette() const { return mAlternatePalette; }
    void setAlternatePalette(bool on) { mAlternatePalette = on; }
    // Frequency at a horizontal position and level of a curve at a height (control coordinates).
    float frequencyAt(float x) const;
    float levelAt(int curve, float y) const;
    // A marker's place on its own curve; (-1, -1) when it has none.
    vec2 markerPosition(const Marker& marker, int curve);
    using PeakLists = std::array<std::vector<Marker>, 4>;
    // The harmonic vote: the peak with the most later whole multiples (within 0.05); 0 when none.
    static float voteFundamental(const PeakLists& lists);
    // The clipboard text of the peaks export.
    static std::string formatPeaks(const PeakLists& lists, const char (*names)[32], float fundamental);

  private:
    bool isBound(int port) { return getParamInfo(port) != nullptr; }
    const void* portData(int port);
    float portValue(int port);
    float normalisedPortValue(int port);
    bool directDrawing(); // eco or fast with a plot bound: curves go straight into the context
    void redrawNow();
    void forcedRedraw(); // passes while the inputs are those of the last forced redraw
    // Keeps the bytes the drawing reads (inputs of every port, the scalars); true when they are
    // those kept at the last forced redraw.
    bool keepForcedInputs();
    bool outOfWindow();
    static size_t bytesDrawn(int port, const HB_parameter& p, const void* data);
    void logConsistency(GraphType type);
    void clearCurveTables();
    // paths
    bool checkPortFor(GraphType type, int port);
    void standByAsleep();
    void timerSleptFor(uint32_t ticks) override;
    void calculateHorizontalPath();
    void copyPlotHead(const HB_DataGraphPlot& plot);
    void calculatePlain(const float* samples, int n);
    void calculateMinMaxBand(const float* samples, int n);
    void calculateEnvelope(const float* samples, int n);
    void calculateRibbons(const HB_DataGraphPlot& plot, const float* samples, int n);
    void calculateModalProfile(const float* samples, int n);
    void calculateScopeMinMax();
    void calculateSpectrum();
    void calculateLabelColumns();
    void calculatePointCloud();
    bool pushPoint(vec2 point); // false once the buffer is full
    void endCurve(int curve, int start);
    vec2 curveOrigin();
    // drawing
    void prepareBitmap();
    void applyPersistence();
    void drawPointsInto(HB_Context* context);
    void drawCurveLines(HB_Context* context);
    void drawCurveAreas(HB_Context* context);
    void drawAxes(HB_Context* context);
    void drawSpectrumAxes(HB_Context* context);
    void drawFrequencyGrid(HB_Context* context);
    void drawCurveGrids(HB_Context* context);
    void drawCurveGrid(HB_Context* context, int curve, float lower, float upper);
    void drawGridLine(HB_Context* context, const std::vector<vec2>& clip, float y, float width, float label,
                      float lower, float upper);
    void drawOverlays(HB_Context* context);
    void drawHoverBalloon(HB_Context* context);
    void drawSection(HB_Context* context, int from, int to, int colour, float width);
    void clipOutline(std::vector<vec2>& out);
    void applyAlphaMask();
    // interaction
    void findPeaks(int curve, std::vector<vec2>& peaks, vec2* highest);
    void writeHoverLines(const vec2& candidate, int curve, const vec2& offset);
    vec2 referenceOffset();
    void placeMarker(vec2 point);
    bool eraseMarkersNear(vec2 point);
    PeakLists automaticPeaks(std::array<vec2, 4>& best);

    // GUI thread only, like the whole control.
    // properties
    float mMinDb = -24.f, mRangeDb = 48.f;
    float mLineWidthGraph = 1.f, mLineWidthNormal = 1.f, mLineWidthThick = 1.f;
    int32_t mRedrawsBeforeStandby = 5;
    int32_t mPolygonLine = 0, mOffsetFunction = 0;
    float mOffsetFunctionDepth = 0.f, mPolyXoff = 0.f, mPolyYoff = 1.2f, mAverageFactor = 7.f,
          mXResolution = 0.1f;
    int32_t mLabelPosition = 0;
    float mHexagonClip = 0.f;
    int32_t mGlowFunction = 0, mScreen = 0;
    float mPointThreshold = 5.f, mPointRadius = 2.5f;
    // the last record
    GraphType mGraphType = GraphType_NoGraph;
    float mMinFrequency = 50.f, mMaxFrequency = 21000.f;
    int32_t mNumLabels = 1;
    std::array<float, kMaxLabels> mLabelFrequencies{};
    std::array<int32_t, kMaxLabels + 1> mLabelColumns{};
    float mAxisUpper = 0.f, mAxisLower = 0.f;
    char mPlotTitle[kTitleChars + 1] = {};
    bool mSpectralCurves = false;
    int32_t mNumCurves = 1;
    std::array<int32_t, 4> mCurvePointCount{}, mCurveStart{};
    std::array<float, 4> mCurveOffset{}, mCurveScale{}, mCurveSampleCount{};
    char mCurveName[4][32] = {};
    std::array<vec2, kMaxPoints> mPoints{};
    int32_t mNumPoints = 0; // points written by the calculation under way
    int32_t mDrawMode = 1;  // 0 dots, 1 lines, 2 areas
    std::array<float, kSpectrumColumns> mSpectrumDb{};
    std::vector<float> mSpectrumScratch; // the copied spectrum, sized once
    char mSpectrumName[64] = {};
    std::array<std::vector<vec2>, 4> mReferencePaths;
    std::vector<vec2> mRibbonIn, mRibbonOut; // reused by every calculation
    int32_t mSelectionStart = 0, mSelectionEnd = 0;
    std::array<float, 256> mYTable{};
    // the update cycle
    int32_t mGridLevel = 1;
    int32_t mIdleCountdown = 0;
    float mLastUpdateValue = 0.111f;
    int32_t mRedrawsLeft = 0;
    bool mRedrawing = false;
    float mMeterOnPosition = 0.f, mMeterOffPosition = 0.f;
    float mBlurAmount = 100.f;
    bool mEmptyGraph = true;
    // the redraws an empty graph arms are armed once: drawn again from unchanged inputs it would
    // stay empty (or, out of sight, never be drawn) and never stand by; a bounds change, or data
    // that fills it, lets the next emptiness arm them again
    bool mEmptinessArmed = false;
    int32_t mForceCountdown = 0;
    // the inputs of the last forced redraw, byte for byte, while mForcedInputsKept (until another redraw)
    std::vector<uint8_t> mForcedInputs;
    bool mForcedInputsKept = false;
    bool mAlternatePalette = false;
    int32_t mPaintCount = 0, mRenderCount = 0, mRedrawRequests = 0;
    // bitmaps (owned)
    std::unique_ptr<HB_Context> mOffscreen, mAlphaMask;
    const HB_Graphic* mAlphaMaskSource = nullptr; // only compared
    // interaction
    int32_t mMarkerDragMode = 0;
    std::array<std::vector<Marker>, 4> mMarkers;
    int32_t mHoverMode = 0;
    vec2 mHoverPoint{-1.f, -1.f};
    HoverBalloon mHoverBalloon;
    int32_t mSelectedCurve = -1;
    int32_t mSourceCursor = 0;
    std::vector<std::array<char, 32>> mScopeSourceNames; // ended by an empty name
    std::array<float, kNumPorts> mPortWords{};           // what getPortParameterValue hands out
};
