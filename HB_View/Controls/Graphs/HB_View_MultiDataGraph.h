#pragma once
/* HB_View_MultiDataGraph: the control type "MultiDataGraph". It draws the curves that another part
   of the system publishes as one record in a complex parameter ("RenderData"), each with its own
   points, colour index and style, on axes that are linear or logarithmic per axis (from the record
   or a second parameter, "RenderConfig"). Frames are rendered into a persistence layer that keeps a
   fading trace in "glow", "fire" and "wind", tinted by the "Blur" colour; the mode is one preference
   shared by every multi-data graph, chosen in the context menu. The record is read in place: every
   offset, stride and count is checked against the parameter's size before it is followed, and a
   record whose serial did not change is not drawn again. GUI thread only. */

#include "Core/Control/HB_FontControl.h"
#include "Drawing/HB_PathGeometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct HB_PreferenceDescriptor;

class HB_View_MultiDataGraph : public HB_FontControl
{
  public:
    // The record of "RenderData" (little-endian); curves and points lie at the offsets it names.
    struct DataRecord
    {
        uint8_t unused1[8];
        uint32_t count;
        uint8_t unused2[4];
        int64_t firstCurve; // bytes from the start of the record
        int64_t stride;     // bytes between curve records
        float ranges[4];    // y minimum, y maximum, x minimum, x maximum
        int32_t xLog, yLog;
        uint8_t axesValid;
        uint8_t unused3[3];
        uint8_t serialValid;
        uint8_t unused4[3];
        uint32_t serial;
    };
    struct CurveRecord
    {
        uint8_t unused1[8];
        int64_t points; // bytes from the start of this curve record to its (x, y) float pairs
        uint8_t unused2[4];
        uint32_t count;
        uint8_t enabled;
        uint8_t unused3[3];
        uint32_t colour; // 0..10
        uint32_t style;  // 0 open, 1 closed, 2 filled, 3 stems from below, 4 bars from the left
    };
    struct AxisConfig
    {
        float ranges[4];
        int32_t xLog, yLog;
    };
    static_assert(offsetof(DataRecord, count) == 8 && offsetof(DataRecord, firstCurve) == 16);
    static_assert(offsetof(DataRecord, stride) == 24 && offsetof(DataRecord, ranges) == 32);
    static_assert(offsetof(DataRecord, xLog) == 48 && offsetof(DataRecord, axesValid) == 56);
    static_assert(offsetof(DataRecord, serialValid) == 60 && offsetof(DataRecord, serial) == 64);
    static constexpr size_t kRecordBytes = 68, kCurveBytes = 36,
                            kAxisBytes = 24; // as laid out, without padding
    static_assert(offsetof(CurveRecord, points) == 8 && offsetof(CurveRecord, count) == 20);
    static_assert(offsetof(CurveRecord, enabled) == 24 && offsetof(CurveRecord, colour) == 28);
    static_assert(offsetof(CurveRecord, style) == 32 && sizeof(AxisConfig) == kAxisBytes);

    enum Port : int
    {
        kPortRenderData,
        kPortRenderConfig,
        kPortDoUpdate,
        kPortBlur,
        kNumPorts
    };
    enum Colour : int
    {
        kColourBackground = 10,
        kColourBorder,
        kColourMarks,
        kColourGrid,
        kColourBlur,
        kNumColours
    };
    static constexpr int32_t kMenuItem = 5, kMenuModeBase = 50;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_MultiDataGraph(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_MultiDataGraph() override;

    const char* getTypeName() const override { return "MultiDataGraph"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>*, uint32_t) override {}
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {}
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void boundsChanged() override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) override;
    void preferenceChanged(const char*, const char*) override {}
    bool handlesPreference(const char*) override { return true; }

    // The pixel positions of the points of the curve record found at byte `at` of the record; their
    // count, 0 when the points do not lie inside the block.
    virtual int mapCurvePoints(const CurveRecord& curve, int64_t at, std::vector<vec2>& points);
    virtual void renderGraph();
    virtual void drawBackground(HB_Context* target);
    virtual void drawExtras(HB_Context*) {}
    virtual bool drawCurves(HB_Context* target);

    static int32_t getGraphMode();
    static void setGraphMode(int32_t mode);
    HB_Context* getPersistenceLayer() const { return mPersistence.get(); }
    int32_t getCurveDrawCount() const { return mCurveDrawCount; }
    int32_t getRenderCount() const { return mRenderCount; }

  private:
    struct Axes
    {
        float ranges[4] = {0.f, 1.f, 0.f, 1.f};
        bool xLog = false, yLog = false;
    };
    Axes axes();
    // Copies of the records (the block may be unaligned); false when they do not lie inside it.
    bool readRecord(DataRecord& out);
    bool readCurve(const DataRecord& data, uint32_t i, CurveRecord& out, int64_t& at);
    std::unique_ptr<HB_Context> makeLayer(float width, float height);
    void resizeLayer(HB_Context& layer, float width, float height);
    void applyMode();
    void applyMask();
    void drawCurve(HB_Context& layer, const CurveRecord& curve, int64_t at, std::vector<vec2>& points);

    // GUI thread only.
    int32_t mRepaintCountdown = 0, mRepaintReload = 1;
    int32_t mRenderCountdown = 0;
    float mLineWidthNormal = 1.f, mLineWidthThick = 1.f;
    std::unique_ptr<HB_Context> mPersistence, mCurves, mMask, mBackground, mGraphicLayer;
    const HB_Graphic* mMaskSource = nullptr; // only compared
    const uint8_t* mRecord = nullptr; // borrowed: the parameter's data, valid during one render or paint
    int64_t mRecordSize = 0;          // bytes of that data
    uint32_t mSerial = 0;
    bool mSerialValid = false;
    int32_t mCurveDrawCount = 0, mRenderCount = 0;
};
