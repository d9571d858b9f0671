/*
 * Draws a set of curves from a raw data block supplied through a parameter, and in some modes
 * keeps altered traces of earlier renders behind them. The timer calls renderGraph, which reads
 * the block, ages the persistence layer as the graph mode asks, draws the curves onto it through a
 * cached curve layer and masks the result. draw then composites that layer over the background.
 * The block is borrowed, so readRecord must succeed before curves or points are taken from it. The
 * mode is shared by the whole class and renderGraph refreshes it from the preference, so a menu
 * choice is written there too.
 */
#include "Controls/Graphs/HB_View_MultiDataGraph.h"

#include "Controls/Graphs/HB_DataGraphPixels.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The order matters: curve records name their colour by index, so moving an entry recolours
// existing data.
const HB_Name32 kMultiGraphColourNames[HB_View_MultiDataGraph::kNumColours] = {
    "Graph Colour 0", "Graph Colour 1", "Graph Colour 2", "Graph Colour 3", "Graph Colour 4",
    "Graph Colour 5", "Graph Colour 6", "Graph Colour 7", "Graph Colour 8", "Graph Colour 9",
    "Background",     "Border",         "Marks",          "Grid",           "Blur"};
// The positions are the arguments of getGraphic: 0 is painted behind the curves, 1 masks the
// persistence layer.
const HB_Name32 kMultiGraphGraphicNames[] = {"DataGraphBackground", "DataGraphAlphaMask"};
const int32_t kMultiGraphComplexKinds[] = {k_complex};
const int32_t kMultiGraphMeterKinds[] = {k_meter};
const int32_t kMultiGraphFloatKinds[] = {k_float};
const HB_PortDescriptor kMultiGraphPorts[HB_View_MultiDataGraph::kNumPorts] = {
    {0, "RenderData", 1, kMultiGraphComplexKinds},
    {1, "RenderConfig", 1, kMultiGraphComplexKinds},
    {2, "DoUpdate", 1, kMultiGraphMeterKinds},
    {3, "Blur", 1, kMultiGraphFloatKinds},
};
// The position of a name is its mode number, so the order must match the kMode constants. The
// empty name ends the loops over the table.
const HB_Name32 kMultiGraphModeNames[10] = {"eco", "fast", "glow", "fire", "wind", ""};
constexpr int32_t kModeEco = 0, kModeFast = 1, kModeGlow = 2, kModeFire = 3, kModeWind = 4;
// Replaces a zero bound on a logarithmic axis, where log10(0) would be minus infinity.
constexpr double kTinyBound = 1e-13;

// Class-wide, on the GUI thread.
int32_t gMode = kModeFast;
std::unique_ptr<HB_PreferenceDescriptor> gMultiGraphDescriptor;

// One axis: value to a fraction of the span (before the inset), in the precision the layout fixes.
float axisFraction(float v, float lo, float hi, bool logarithmic)
{
    if (!logarithmic)
    {
        // With lo = -1, hi = 1 and v = 0.5 the result is 1.5 * 0.5 = 0.75. Nothing is clamped: a
        // value outside the range yields a fraction below 0 or above 1, and its point lands
        // outside the inset.
        const float span = hi - lo;
        const double reciprocal =
            span != 0.f ? 1.0 / static_cast<double>(span) : 0.0; // an empty range: at the edge
        return static_cast<float>(static_cast<double>(v - lo) * reciprocal);
    }
    // With lo = 20, hi = 20000 and v = 200 the result is log10(10) / log10(1000), about 0.33:
    // equal ratios take equal distances.
    const float low = lo == 0.f || hi == 0.f ? static_cast<float>(kTinyBound) : lo;
    const float span = std::log10(hi) - std::log10(low);
    // A range with equal bounds has no logarithmic span; the large finite factor avoids a division
    // by zero.
    const double factor = span == 0.f ? 1e13 : 1.0 / static_cast<double>(span);
    // The small addend keeps v = 0 finite. For lo = 0 and hi = 1 the axis covers 13 decades: v = 0
    // maps to about 0 and v = 1 to about 1.
    const auto difference =
        static_cast<float>(std::log10(static_cast<double>(v) + kTinyBound) - std::log10(low));
    return static_cast<float>(static_cast<double>(difference) * factor);
}

} // namespace

HB_ViewControl* HB_View_MultiDataGraph::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_MultiDataGraph(viewMan, bounds);
}

HB_View_MultiDataGraph::HB_View_MultiDataGraph(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setNumberedName("MultiDataGraph");
    // The counts must agree with the tables passed beside them; the 2 is the length of
    // kMultiGraphGraphicNames.
    setup(0, kNumPorts, kMultiGraphPorts, 0, nullptr, kNumColours, kMultiGraphColourNames, 2, kMultiGraphGraphicNames, true);
    invalidate();
}

HB_View_MultiDataGraph::~HB_View_MultiDataGraph()
{
    gMultiGraphDescriptor.reset();
}

int32_t HB_View_MultiDataGraph::getGraphMode()
{
    return gMode;
}
// The value holds until the next renderGraph that finds a known mode name in the preference, which
// then replaces it.
void HB_View_MultiDataGraph::setGraphMode(int32_t mode)
{
    gMode = mode;
}

int HB_View_MultiDataGraph::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the first n entries and the two below follow, so the caller's array
    // needs room for both sets. The entries carry the addresses of this control's fields and must
    // not outlive it.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = describe("Line Width Normal", kFloat, nullptr, &mLineWidthNormal, 0.5f, 5.f, 1.f, 0.1f);
    d[n++] = describe("Line Width Thick", kFloat, nullptr, &mLineWidthThick, 0.5f, 5.f, 1.f, 0.1f);
    return n;
}

void HB_View_MultiDataGraph::providePreferenceDescriptors(
    std::vector<const HB_PreferenceDescriptor*>& descriptors)
{
    // Built once and then shared by the controls of the class, so the first one to ask decides the
    // option count below.
    if (!gMultiGraphDescriptor)
    {
        gMultiGraphDescriptor = std::make_unique<HB_PreferenceDescriptor>();
        std::strncpy(gMultiGraphDescriptor->section, "MultiDataGraph", sizeof gMultiGraphDescriptor->section);
        std::strncpy(gMultiGraphDescriptor->key, "Graph Mode", sizeof gMultiGraphDescriptor->key);
        std::strncpy(gMultiGraphDescriptor->defaultValue, "glow", sizeof gMultiGraphDescriptor->defaultValue);
        gMultiGraphDescriptor->id = 1;
        gMultiGraphDescriptor->kind = 1;
        gMultiGraphDescriptor->flag = 1;
        // The options are the same table that renderGraph compares the stored text with, so the
        // two cannot drift apart.
        gMultiGraphDescriptor->options = kMultiGraphModeNames;
        // Fire and wind, the last two modes, are offered when the render data port is connected;
        // mouseDown applies the same split.
        gMultiGraphDescriptor->optionCount = getParamInfo(kPortRenderData) ? 5 : 3;
    }
    // The list gets a borrowed pointer; gMultiGraphDescriptor keeps ownership.
    descriptors.push_back(gMultiGraphDescriptor.get());
}

// --------------------------------------------------------------------------- records

bool HB_View_MultiDataGraph::readRecord(DataRecord& out)
{
    // Forgetting the old block first means that a failed read leaves mRecord null, which axes and
    // mapCurvePoints test before they touch it.
    mRecord = nullptr;
    mRecordSize = 0;
    const HB_parameter* p = getParamInfo(kPortRenderData);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!p || !bridge) return false;
    const auto* data = static_cast<const uint8_t*>(bridge->getParameterValue(p->paramNumber));
    // For this port the parameter's maximum carries the size of the block in bytes.
    const auto size = static_cast<int64_t>(p->maxValue);
    if (!data || size < static_cast<int64_t>(kRecordBytes)) return false;
    out = {};
    // Copying the header avoids any demand on the alignment of the block.
    std::memcpy(&out, data, kRecordBytes);
    // The block is not copied, just its header. Curves and points are later read through this
    // pointer, so it is refreshed at the start of each render.
    mRecord = data;
    mRecordSize = size;
    return true;
}

bool HB_View_MultiDataGraph::readCurve(const DataRecord& data, uint32_t i, CurveRecord& out, int64_t& at)
{
    // offsets, strides and counts come from outside: every record must lie inside the block, and
    // records may not overlap (a stride of 0 would repeat one curve four billion times)
    if (data.firstCurve < 0 || data.stride < 0 || data.firstCurve > mRecordSize) return false;
    // The stride is irrelevant to the first curve, so a block with a single curve may leave it at
    // 0.
    if (i > 0 && data.stride < static_cast<int64_t>(kCurveBytes)) return false;
    // Dividing instead of multiplying keeps i * stride from overflowing. With 1000 bytes,
    // firstCurve = 100 and i = 3, a stride up to 300 passes; at 300 the record would start at
    // 1000, which the end check below refuses.
    if (i > 0 && data.stride > (mRecordSize - data.firstCurve) / static_cast<int64_t>(i)) return false;
    // Set before the last check, so the caller may use it only when the result is true.
    at = data.firstCurve + static_cast<int64_t>(i) * data.stride;
    if (at > mRecordSize - static_cast<int64_t>(kCurveBytes)) return false;
    out = {};
    std::memcpy(&out, mRecord + at, kCurveBytes);
    return true;
}

HB_View_MultiDataGraph::Axes HB_View_MultiDataGraph::axes()
{
    Axes a;
    const HB_parameter* config = getParamInfo(kPortRenderConfig);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const void* configData = config && bridge ? bridge->getParameterValue(config->paramNumber) : nullptr;
    // A connected config port takes full precedence: if its data is absent or too short, the
    // default axes are returned and the ranges in the data record are not consulted.
    if (config)
    {
        if (configData && config->maxValue >= static_cast<float>(kAxisBytes))
        {
            AxisConfig c;
            std::memcpy(&c, configData, kAxisBytes);
            // In both sources the first pair of ranges belongs to y and the second to x, as
            // mapCurvePoints reads them.
            std::copy(c.ranges, c.ranges + 4, a.ranges);
            a.xLog = c.xLog != 0;
            a.yLog = c.yLog != 0;
        }
        return a;
    }
    DataRecord data{};
    if (mRecord) std::memcpy(&data, mRecord, kRecordBytes);
    if (mRecord && data.axesValid)
    {
        std::copy(data.ranges, data.ranges + 4, a.ranges);
        a.xLog = data.xLog != 0;
        a.yLog = data.yLog != 0;
    }
    return a;
}

// Converts the curve's samples to control coordinates and returns their number, or 0 if they do
// not fit in the block. The vector is reused from curve to curve, so callers must go by the
// returned count and not by its size.
int HB_View_MultiDataGraph::mapCurvePoints(const CurveRecord& curve, int64_t at, std::vector<vec2>& points)
{
    if (!mRecord || curve.points < 0 || curve.points > mRecordSize - at) return 0;
    // The points offset counts from the curve's own record, not from the start of the block.
    const int64_t first = at + curve.points;
    // Each point is two floats, 8 bytes. With 84 bytes left, 10 points fit and a count of 11 is
    // refused; the division also avoids overflow for huge counts.
    if (static_cast<int64_t>(curve.count) > (mRecordSize - first) / 8) return 0;
    const Axes a = axes();
    const HB_Rect& b = getBounds();
    const float w = b.w, h = b.h;
    const float top = std::trunc(h - 2.f);
    // One slot more than the count, which the loop below does not fill.
    points.resize(curve.count + 1u);
    for (uint32_t k = 0; k < curve.count; ++k)
    {
        float xy[2];
        std::memcpy(xy, mRecord + first + 8 * static_cast<int64_t>(k), sizeof xy);
        const float fx = axisFraction(xy[0], a.ranges[2], a.ranges[3], a.xLog);
        const float fy = axisFraction(xy[1], a.ranges[0], a.ranges[1], a.yLog);
        // The inset is 2 on each side: for w = 104, fx = 0 gives 2 and fx = 1 gives 102. y grows
        // downwards, so for h = 64 fy = 0 gives 62 and fy = 1 gives 2.
        points[k] = {fx * (w - 4.f) + 2.f, top - fy * (h - 4.f)};
    }
    return static_cast<int>(curve.count);
}

// --------------------------------------------------------------------------- layers

std::unique_ptr<HB_Context> HB_View_MultiDataGraph::makeLayer(float width, float height)
{
    HB_ViewMan* viewMan = getViewMan();
    const float s = viewMan ? viewMan->getGUIScale() : 1.f;
    // The layer is allocated in device pixels: width 100 at a GUI scale of 1.5 asks for 150.
    // setScale then lets callers go on drawing in unscaled units.
    std::unique_ptr<HB_Context> layer =
        viewMan ? viewMan->createOffscreenContext({0.f, 0.f, width * s, height * s}) : nullptr;
    if (!layer) return nullptr;
    layer->setScale(s, static_cast<float>(layer->getPixelWidth()),
                    static_cast<float>(layer->getPixelHeight()));
    layer->clearPixels();
    return layer;
}

void HB_View_MultiDataGraph::resizeLayer(HB_Context& layer, float width, float height)
{
    HB_ViewMan* viewMan = getViewMan();
    const float s = viewMan ? viewMan->getGUIScale() : 1.f;
    const int w = HB_ViewMan::offscreenSide(width * s), h = HB_ViewMan::offscreenSide(height * s);
    layer.setSize(w, h);
    layer.setScale(s, static_cast<float>(w), static_cast<float>(h));
}

// Layers not created yet are skipped, since they are made on first use with the bounds of that
// moment. The mask needs no work here because applyMask compares its size itself.
void HB_View_MultiDataGraph::boundsChanged()
{
    const HB_Rect& b = getBounds();
    for (HB_Context* layer : {mCurves.get(), mBackground.get()})
        if (layer) resizeLayer(*layer, b.w, b.h);
    // This layer follows the graphic's own size, not the control's; drawBackground stretches it to
    // the bounds.
    if (HB_Graphic* graphic = getGraphic(0); graphic && mGraphicLayer)
        resizeLayer(*mGraphicLayer, graphic->getWidth(), graphic->getHeight());
    if (mPersistence)
    {
        resizeLayer(*mPersistence, b.w, b.h);
        renderGraph();
    }
    invalidate();
}

// --------------------------------------------------------------------------- curves and renders

void HB_View_MultiDataGraph::drawCurve(HB_Context& layer, const CurveRecord& curve, int64_t at,
                                       std::vector<vec2>& points)
{
    if (!curve.enabled) return;
    const int n = mapCurvePoints(curve, at, points);
    // Indices and styles come from the data block, so they are checked before use. Colour 10,
    // Background, is accepted besides the ten graph colours.
    if (n <= 0 || curve.colour > 10 || curve.style > 4) return;
    HB_Colour* colour = getColour(static_cast<int>(curve.colour));
    if (!colour) return;
    layer.setColour(colour);
    const float h = getBounds().h;
    switch (curve.style)
    {
    case 0:
    case 1:
        layer.strokePath(points.data(), n, curve.style == 1, mLineWidthNormal);
        break;
    case 2:
        // Filled first, so that the outline lies on top of the fill.
        layer.fillPath(points.data(), n, nullptr);
        layer.strokePath(points.data(), n, false, mLineWidthNormal);
        break;
    default:
        // Styles 3 and 4 draw one line per point: 3 rises from just below the bottom edge, 4 runs
        // in from the left edge.
        for (int k = 0; k < n; ++k)
        {
            const vec2 from = curve.style == 3 ? vec2{points[k].x, h + 2.f} : vec2{0.f, points[k].y};
            layer.drawLine(from, points[k], mLineWidthNormal);
        }
    }
}

// Redraws the curve layer if the data changed, then composites it onto the target either way.
// Returns false if nothing was composited.
bool HB_View_MultiDataGraph::drawCurves(HB_Context* target)
{
    if (!target || !getParamInfo(kPortRenderData)) return false;
    const HB_Rect& b = getBounds();
    if (!mCurves) mCurves = makeLayer(b.w, b.h);
    DataRecord data;
    if (!mCurves || !readRecord(data)) return false;
    // Skipping needs a valid serial both now and at the last drawing; a source that supplies none
    // gets its curves redrawn at each call.
    const bool unchanged = data.serialValid && mSerialValid && data.serial == mSerial;
    if (!unchanged)
    {
        mSerial = data.serial;
        mSerialValid = data.serialValid != 0;
        mCurves->clearPixels();
        ++mCurveDrawCount;
        std::vector<vec2> points;
        CurveRecord curve;
        int64_t at = 0;
        // The first malformed record ends the loop; curves drawn before it stay.
        for (uint32_t i = 0; i < data.count && readCurve(data, i, curve, at); ++i)
            drawCurve(*mCurves, curve, at, points);
    }
    mCurves->compositeAt(target, {0.f, 0.f, b.w, b.h}, 0);
    return true;
}

// Prepares the persistence layer for the new curves: eco and fast wipe it, the other modes alter
// what earlier renders left there. mPersistence must exist, which renderGraph ensures.
void HB_View_MultiDataGraph::applyMode()
{
    HB_Context& layer = *mPersistence;
    if (gMode == kModeEco || gMode == kModeFast)
    {
        layer.clearPixels();
        return;
    }
    float tint[4] = {0.f, 0.f, 0.f, 0.f};
    if (HB_Colour* blur = getColour(kColourBlur))
    {
        // The colour components are doubled but alpha is not: a red of 0.3 becomes 0.6.
        tint[0] = blur->getRed() * 2.f;
        tint[1] = blur->getGreen() * 2.f;
        tint[2] = blur->getBlue() * 2.f;
        tint[3] = blur->getAlpha();
    }
    // The view refers to the layer's own pixels, so the tint and shift work in place and
    // smearEdges then sees their result.
    const HB_DataGraphPixels::View view{layer.getPixels(), layer.getPixelWidth(), layer.getPixelHeight(),
                                        layer.getPixelStride()};
    if (gMode == kModeGlow)
    {
        HB_DataGraphPixels::tint(view, tint);
        layer.smearEdges(0.2f, 0.2f, 0.8f, 0.8f, 0.2f, 0.2f, 0.1f, 0.1f);
    }
    else if (gMode == kModeFire)
    {
        HB_DataGraphPixels::tint(view, tint);
        layer.smearEdges(0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f);
    }
    else if (gMode == kModeWind)
    {
        HB_DataGraphPixels::shiftWindTinted(view, tint);
        layer.smearEdges(0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f);
    }
}

void HB_View_MultiDataGraph::applyMask()
{
    HB_Graphic* graphic = getGraphic(1);
    HB_ViewMan* viewMan = getViewMan();
    if (!graphic || !viewMan) return;
    const int w = mPersistence->getPixelWidth(), h = mPersistence->getPixelHeight();
    // The cached mask is reused only while the graphic is the same object and its own size equals
    // the layer's size in pixels.
    if (graphic != mMaskSource || !mMask || graphic->getWidth() != static_cast<float>(w) ||
        graphic->getHeight() != static_cast<float>(h))
    {
        mMask = viewMan->createOffscreenContext({0.f, 0.f, static_cast<float>(w), static_cast<float>(h)});
        graphic->draw(mMask.get(), {0.f, 0.f, static_cast<float>(w), static_cast<float>(h)}, nullptr, nullptr,
                      1.f, 0.f, 1.f);
        mMaskSource = graphic;
    }
    mPersistence->maskWith(mMask.get(), false, 1.f);
}

// The order of the last steps matters: applyMode treats the old image first, so the new curves are
// drawn untouched over it, and the mask comes last to cover both.
void HB_View_MultiDataGraph::renderGraph()
{
    if (!getParamInfo(kPortRenderData)) return;
    ++mRenderCount;
    DataRecord data;
    bool enabled = false;
    if (readRecord(data))
    {
        CurveRecord curve;
        int64_t at = 0;
        // A first pass just to learn whether any curve is enabled; drawCurves reads the records
        // again.
        for (uint32_t i = 0; i < data.count && readCurve(data, i, curve, at); ++i)
            enabled = enabled || curve.enabled != 0;
    }
    const HB_Rect& b = getBounds();
    if (!mPersistence) mPersistence = makeLayer(b.w, b.h);
    if (!mPersistence) return;
    if (!enabled)
    {
        // Without this, the traces of curves that have been switched off would stay on screen.
        mPersistence->clearPixels();
        return;
    }
    mPersistence->setClipRect({0.f, 0.f, b.w, b.h});
    HB_ViewMan* viewMan = getViewMan();
    // Reading the preference at each render lets a change made elsewhere take effect here. Text
    // that matches no name leaves the mode as it was.
    if (const char* text = viewMan ? viewMan->getPreference("MultiDataGraph", "Graph Mode", 1) : nullptr)
        for (int32_t k = 0; kMultiGraphModeNames[k][0]; ++k)
            if (std::strcmp(text, kMultiGraphModeNames[k]) == 0) gMode = k;
    applyMode();
    mPersistence->setOrigin(0.f, 0.f);
    drawCurves(mPersistence.get());
    applyMask();
}

// --------------------------------------------------------------------------- painting

void HB_View_MultiDataGraph::drawBackground(HB_Context* target)
{
    const HB_Rect& b = getBounds();
    if (!mBackground) mBackground = makeLayer(b.w, b.h);
    if (!mBackground || !target) return;
    mBackground->clearPixels();
    if (HB_Colour* background = getColour(kColourBackground))
    {
        mBackground->setColour(background);
        mBackground->fillRect({0.f, 0.f, b.w, b.h});
    }
    if (HB_Graphic* graphic = getGraphic(0))
    {
        const HB_parameter* blur = getParamInfo(kPortBlur);
        HB_ViewMan* viewMan = getViewMan();
        HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
        // A parameter value of 30 gives a radius of 3; an unconnected port gives 0, which skips
        // the blur.
        const float radius = blur && bridge ? bridge->getParameterValueBits(blur->paramNumber) * 0.1f : 0.f;
        if (!mGraphicLayer) mGraphicLayer = makeLayer(graphic->getWidth(), graphic->getHeight());
        if (mGraphicLayer)
        {
            mGraphicLayer->clearPixels();
            graphic->draw(mGraphicLayer.get(), {0.f, 0.f, graphic->getWidth(), graphic->getHeight()}, nullptr,
                          nullptr, 1.f, 0.f, 1.f);
            // Blurring comes before scaling, so enlarging the graphic to the bounds enlarges the
            // blur with it.
            if (radius > 0.f) mGraphicLayer->gaussianBlur(radius);
            mGraphicLayer->compositeScaled(mBackground.get(), {0.f, 0.f, b.w, b.h}, 0);
        }
    }
    // The layer is painted from 0,0; the position of the control enters here, through b.
    mBackground->compositeAt(target, b, 0);
}

void HB_View_MultiDataGraph::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (!context) return;
    const HB_Rect& b = getBounds();
    // Taken before renderGraph, which may create the layer. On that first paint the border
    // therefore goes straight to the context; later it goes into the persistence layer, in local
    // coordinates.
    const bool layered = mPersistence != nullptr;
    if (!layered) renderGraph();
    HB_Context* borderTarget = layered ? mPersistence.get() : context;
    const HB_Rect borderRect = layered ? HB_Rect{0.f, 0.f, b.w, b.h} : b;
    HB_Colour* background = getColour(kColourBackground);
    HB_Graphic* graphic = getGraphic(0);
    // The background is composited onto the context before the persistence layer, which would
    // otherwise be covered.
    if (mPersistence && (background || graphic))
        drawBackground(context);
    else if (!mPersistence)
    {
        if (background)
        {
            context->setColour(background);
            context->fillRect(b);
        }
        if (graphic) graphic->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        borderTarget->setColour(border);
        // The half pixel centres the 1 wide line inside the edge: for a width of 100 it runs from
        // 0.5 to 99.5.
        borderTarget->strokeRect(
            {borderRect.x + 0.5f, borderRect.y + 0.5f, borderRect.w - 1.f, borderRect.h - 1.f}, 1.f);
    }
    drawExtras(context);
    if (mPersistence) mPersistence->compositeAt(context, b, 0);
}

// --------------------------------------------------------------------------- timer and menus

void HB_View_MultiDataGraph::timer()
{
    bool repaint = false;
    // Tested before the decrement, so a reload of 3 gives a repaint on one tick in five: 3, 2, 1
    // and 0 pass, -1 fires. It also counts while the control is hidden.
    if (mRepaintCountdown-- < 0)
    {
        mRepaintCountdown = mRepaintReload;
        repaint = true;
    }
    if (!isVisible()) return;
    // A connected update port replaces the render countdown: rendering then follows its value
    // alone.
    if (const HB_parameter* update = getParamInfo(kPortDoUpdate))
    {
        HB_ViewMan* viewMan = getViewMan();
        HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
        const float value = bridge ? bridge->getParameterValueBits(update->paramNumber) : 0.f;
        if (value != 0.f) // a NaN triggers too
        {
            renderGraph();
            repaint = true;
        }
    }
    else if (mRenderCountdown-- <= 0)
    {
        // Eco renders on every third visible tick, the other modes on every second.
        mRenderCountdown = gMode == kModeEco ? 2 : 1;
        renderGraph();
        repaint = true;
    }
    if (repaint) invalidate();
}

bool HB_View_MultiDataGraph::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!(modifiers & kModifierContext) || !viewMan)
    {
        invalidate();
        return false;
    }
    viewMan->getMainMenu(this, *p, 0);
    const int32_t listed = getParamInfo(kPortRenderData) ? 5 : 3;
    // Stays 0 if the current mode is not listed, for example fire while only three modes are
    // offered.
    int32_t selected = 0;
    for (int32_t k = 0; k < listed && kMultiGraphModeNames[k][0]; ++k)
    {
        const int32_t flags = kNativeMenuCheckable | (k == gMode ? kNativeMenuChecked : 0);
        // The low 16 bits identify this menu and the high 16 bits the mode; handleMenuPerformed
        // takes them apart again.
        viewMan->addNativeMenuItem(0, kMenuItem | (kMenuModeBase + k) << 16, kMultiGraphModeNames[k], nullptr, flags,
                                   nullptr);
        if (k == gMode) selected = k;
    }
    return viewMan->popUpMenu(0, selected) != 0;
}

int HB_View_MultiDataGraph::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    if (source != 0 || (item->id & 0xffff) != kMenuItem)
        return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    // Undoes the packing of mouseDown: a high half of kMenuModeBase + 3 gives 3, fire.
    const int32_t mode = (item->id >> 16 & 0xffff) - kMenuModeBase;
    // the table has room for ten names but holds five: an id past them changes nothing
    HB_ViewMan* viewMan = getViewMan();
    if (mode >= 0 && mode < 10 && kMultiGraphModeNames[mode][0] && viewMan)
    {
        gMode = mode;
        // Setting gMode alone would not last, because the next renderGraph reads the preference
        // back.
        viewMan->setPreferenceAndNotify("MultiDataGraph", "Graph Mode", kMultiGraphModeNames[mode], 1, 1, true);
    }
    return 1;
}

int32_t HB_View_MultiDataGraph::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    // Without a popup the base class does the work and its result is dropped; the comma expression
    // returns 1.
    if (!popUp || !viewMan) return HB_FontControl::performEditMenu(point, false), 1;
    viewMan->getMainMenu(this, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    // Passing false leaves showing the menu to popUpMenu below, after the title and the base class
    // have had their turn.
    HB_FontControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}
