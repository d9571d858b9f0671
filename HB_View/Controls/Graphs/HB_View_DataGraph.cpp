/*
 * Decides when a data graph redraws, and reads the inputs that decision needs. Connecting a data
 * port sets the graph type, and engine values are fetched through the view interface at each use.
 * On each visible tick timer() ends in redrawNow(), in forcedRedraw(), or in neither, and a tick
 * without a regular redraw may put the timer to sleep through standByAsleep(); timerSleptFor()
 * then corrects the countdown. forcedRedraw() drops its redraw when outOfWindow() or
 * keepForcedInputs() shows that it would change nothing. The graph mode and the preference
 * descriptor are file-level state, so a change made through one graph reaches all of them.
 */
#include "Controls/Graphs/HB_View_DataGraph.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Indexed by the Colour enum, so both have to keep the same order.
const HB_Name32 kColourNames[HB_View_DataGraph::kNumColours] = {"Background", "Border", "Value",  "Value2",
                                                                "Marks",      "Grid",   "Value3", "Value4"};
const HB_Name32 kGraphicNames[] = {"DataGraphBackground", "DataGraphAlphaMask"};
const int32_t kBlockKinds[] = {260};
const int32_t kComplexKinds[] = {k_complex};
const int32_t kMeterKinds[] = {k_meter};
const int32_t kFloatKinds[] = {k_float};
const int32_t kIntKinds[] = {k_int};
const int32_t kPointKinds[] = {1796};
const int32_t kTextKinds[] = {1540};
// Row positions and the leading numbers follow the Port enum; a port added to one has to be added
// to the other at the same place.
const HB_PortDescriptor kPorts[HB_View_DataGraph::kNumPorts] = {
    {0, "DataGraph Value", 1, kBlockKinds},
    {1, "Oscilloscope", 1, kBlockKinds},
    {2, "DoUpdate", 1, kMeterKinds},
    {3, "Plain Spectrum", 1, kComplexKinds},
    {4, "Blur", 1, kFloatKinds},
    {5, "Meter Value (On)", 1, kMeterKinds},
    {6, "Points", 1, kPointKinds},
    {7, "Meter Value (Off)", 1, kMeterKinds},
    {8, "ScopeSource1", 1, kIntKinds},
    {9, "ScopeSource2", 1, kIntKinds},
    {10, "ScopeSource3", 1, kIntKinds},
    {11, "ScopeSource4", 1, kIntKinds},
    {12, "Wheel", 1, kFloatKinds},
    {13, "Grid Y Level", 1, kIntKinds},
    {14, "Sample Path", 1, kTextKinds},
};
// The position of a name is its GraphMode value, from 0 for "eco" to 4 for "wind".
const HB_Name32 kModeNames[10] = {"eco", "fast", "glow", "fire", "wind", ""};
constexpr int32_t kSpectrumBytes = sizeof(HB_DataGraphSpectrum);

// Shared by every data graph of the process, on the GUI thread.
int32_t gGraphMode = HB_View_DataGraph::kModeEco;
// Built by the first graph asked for preferences and dropped by the destructor of any graph, so
// pointers to it must not be held beyond that.
std::unique_ptr<HB_PreferenceDescriptor> gDescriptor;

// The match is exact and case-sensitive; without a view manager no name matches.
bool isProduct(HB_ViewMan* viewMan, std::initializer_list<const char*> names)
{
    if (!viewMan) return false;
    const char* name = viewMan->getProcessDescription().name;
    return std::any_of(names.begin(), names.end(),
                       [name](const char* n) { return std::strcmp(n, name) == 0; });
}

} // namespace

HB_ViewControl* HB_View_DataGraph::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_DataGraph(viewMan, bounds);
}

HB_View_DataGraph::HB_View_DataGraph(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setNumberedName("DataGraph");
    setup(0, kNumPorts, kPorts, 0, nullptr, kNumColours, kColourNames, 2, kGraphicNames, true);
    mAlternatePalette = isProduct(viewMan, {"Drumlin", "Tamzor", "DrumlinKX"});
    // Fills the height table and wakes the timer. No off-screen bitmap exists yet, so nothing is
    // rendered here.
    boundsChanged();
}

HB_View_DataGraph::~HB_View_DataGraph()
{
    gDescriptor.reset(); // the next graph asked builds it anew
}

int32_t HB_View_DataGraph::getGraphMode()
{
    return gGraphMode;
}
// Stores the value without a range check and wakes no timer; graphs pick it up at their next tick
// or paint.
void HB_View_DataGraph::setGraphMode(int32_t mode)
{
    gGraphMode = mode;
}
const HB_Name32* HB_View_DataGraph::graphModeNames()
{
    return kModeNames;
}

// Appends 19 entries after those of the base class, so the caller's array needs room for both. The
// entries are given the addresses of this object's members and must not be used after it is gone.
int HB_View_DataGraph::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = describe("min dB", kFloat, nullptr, &mMinDb, -100.f, 10.f, -24.f, 1.f);
    d[n++] = describe("range dB", kFloat, nullptr, &mRangeDb, 6.f, 120.f, 48.f, 1.f);
    d[n++] = describe("Line Width Graph", kFloat, nullptr, &mLineWidthGraph, 0.5f, 5.f, 1.f, 0.1f);
    d[n++] = describe("Line Width Normal", kFloat, nullptr, &mLineWidthNormal, 0.5f, 5.f, 1.f, 0.1f);
    d[n++] = describe("Line Width Thick", kFloat, nullptr, &mLineWidthThick, 0.5f, 5.f, 1.f, 0.1f);
    d[n++] =
        describe("Redraws before Standby", kInteger, nullptr, &mRedrawsBeforeStandby, 1.f, 100.f, 5.f, 0.1f);
    d[n++] = describe("PolygonLine", kInteger, nullptr, &mPolygonLine, 0.f, 5.f, 0.f, 1.f);
    d[n++] = describe("OffsetFunction", kInteger, nullptr, &mOffsetFunction, 0.f, 5.f, 0.f, 1.f);
    d[n++] = describe("OffsetFunctionDepth", kFloat, nullptr, &mOffsetFunctionDepth, 0.f, 100.f, 0.f, 1.f);
    d[n++] = describe("Poly Xoff", kFloat, nullptr, &mPolyXoff, -10.f, 10.f, 0.f, 0.05f);
    d[n++] = describe("Poly Yoff", kFloat, nullptr, &mPolyYoff, 0.5f, 10.f, 1.f, 0.05f);
    d[n++] = describe("AverageFactor", kFloat, nullptr, &mAverageFactor, 1.f, 20.f, 7.f, 0.1f);
    d[n++] = describe("xResolution", kFloat, nullptr, &mXResolution, 0.1f, 1.f, 0.1f, 0.1f);
    d[n++] = describe("Label Position", kInteger, nullptr, &mLabelPosition, 0.f, 2.f, 0.f, 1.f);
    d[n++] = describe("hexagonClip", kFloat, nullptr, &mHexagonClip, 0.f, 50.f, 0.f, 0.1f);
    d[n++] = describe("Glow Function", kInteger, nullptr, &mGlowFunction, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("Screen", kInteger, nullptr, &mScreen, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("Point Threshold", kFloat, nullptr, &mPointThreshold, 1.f, 50.f, 10.f, 0.1f);
    d[n++] = describe("Point Radius", kFloat, nullptr, &mPointRadius, 1.f, 10.f, 2.5f, 0.1f);
    return n;
}

// --------------------------------------------------------------------------- ports

bool HB_View_DataGraph::connectParameterPort(int i, const HB_parameter* parameter)
{
    // The base call comes first so that the test sees the bindings left after the disconnect. The
    // type falls back to no graph only when none of the four data ports is bound; otherwise it
    // stays as it was.
    if (!parameter)
    {
        const bool connected = HB_FontControl::connectParameterPort(i, nullptr);
        if (!isBound(kPortValue) && !isBound(kPortOscilloscope) && !isBound(kPortSpectrum) &&
            !isBound(kPortPoints))
            mGraphType = GraphType_NoGraph;
        return connected;
    }
    // For a block parameter maxValue carries the size in bytes. It must equal the 32840 bytes of
    // HB_DataGraphSpectrum exactly, since the data is later read through that layout.
    if (i == kPortSpectrum && parameter->maxValue != static_cast<float>(kSpectrumBytes))
    {
        HB_STD::debugPrint("HB_View_DataGraph::connectParameterPort %s Param 3 / %s is wrong type", getName(),
                           parameter->longName);
        // The first curve is emptied so that old points are not taken for this spectrum, and the
        // refusal comes before the base class sees the parameter.
        mCurvePointCount[0] = 0;
        return false;
    }
    if (!HB_FontControl::connectParameterPort(i, parameter)) return false;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // The list of source names is fetched once, by the first scope source port that connects;
    // while it is still empty, a later connection tries again.
    if (i >= kPortScopeSource1 && i <= kPortScopeSource4 && mScopeSourceNames.empty() && bridge)
        for (const auto& name : bridge->buildModulatorList(parameter))
            mScopeSourceNames.push_back(name);
    if (i == kPortValue) mGraphType = GraphType_HorizontalPath;
    if (i == kPortOscilloscope) mGraphType = GraphType_ScopeMinMax;
    if (i == kPortSpectrum) mGraphType = GraphType_AnalyserSpectrum2048;
    if (i == kPortPoints) mGraphType = GraphType_PointCloud;
    return true;
}

const void* HB_View_DataGraph::getPortParameterValue(int i)
{
    // engine values are read through the bridge, never through these words
    return i >= 0 && i < kNumPorts ? &mPortWords[static_cast<size_t>(i)] : nullptr;
}

// Looks the block up anew on each call. The result is null when the port is unbound or there is no
// view interface, so callers test it before reading.
const void* HB_View_DataGraph::portData(int port)
{
    const HB_parameter* p = getParamInfo(port);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    return p && bridge ? bridge->getParameterValue(p->paramNumber) : nullptr;
}

// An unreachable value reads as 0, which looks like a real 0; timer() therefore checks isBound()
// first.
float HB_View_DataGraph::portValue(int port)
{
    const HB_parameter* p = getParamInfo(port);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    return p && bridge ? bridge->getParameterValueBits(p->paramNumber) : 0.f;
}

float HB_View_DataGraph::normalisedPortValue(int port)
{
    const HB_parameter* p = getParamInfo(port);
    // An empty range would divide by zero.
    if (!p || p->maxValue == p->minValue) return 0.f;
    const float v = (portValue(port) - p->minValue) / (p->maxValue - p->minValue);
    // clamp would let a NaN through, so finiteness is tested first. With a range of -60 to 0, a
    // value of -15 gives 0.75.
    return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
}

// --------------------------------------------------------------------------- the graph mode

void HB_View_DataGraph::providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors)
{
    // The default and the number of options come from whichever graph builds the descriptor, and
    // the others share the result.
    if (!gDescriptor)
    {
        gDescriptor = std::make_unique<HB_PreferenceDescriptor>();
        std::strncpy(gDescriptor->section, "DataGraph", sizeof gDescriptor->section);
        std::strncpy(gDescriptor->key, "Graph Mode", sizeof gDescriptor->key);
        const bool fast = isProduct(getViewMan(), {"Quenta3", "Quentalina3"});
        std::strncpy(gDescriptor->defaultValue, fast ? "fast" : "glow", sizeof gDescriptor->defaultValue);
        gDescriptor->id = 1;
        gDescriptor->kind = 1;
        gDescriptor->flag = 1;
        gDescriptor->options = kModeNames;
        // Without an oscilloscope bound only the first three names are offered: "eco", "fast" and
        // "glow".
        gDescriptor->optionCount = isBound(kPortOscilloscope) ? 5 : 3;
    }
    // The list borrows the pointer; ownership stays with gDescriptor.
    descriptors.push_back(gDescriptor.get());
}

int32_t HB_View_DataGraph::graphModeFromPreference()
{
    HB_ViewMan* viewMan = getViewMan();
    const char* text = viewMan ? viewMan->getPreference("DataGraph", "Graph Mode", 1) : nullptr;
    // A null text skips the loop, and the scan ends at the first name that starts with a zero
    // character, so the mode stays as it was in both cases.
    for (int32_t k = 0; text && kModeNames[k][0]; ++k)
        if (std::strcmp(text, kModeNames[k]) == 0)
        {
            // "glow" with a glow function set is stored as 10 plus its number, so function 1 gives
            // 11, which is kModeGlowFunction. The property of the asking graph decides this for
            // the shared mode.
            gGraphMode = k == kModeGlow && mGlowFunction != 0 ? 10 + mGlowFunction : k;
            break;
        }
    return gGraphMode;
}

void HB_View_DataGraph::preferenceChanged(const char*, const char*)
{
    // Key and value are ignored: the preference is read again whatever changed.
    graphModeFromPreference();
    wakeTimer(); // the mode sets how it redraws
}

// --------------------------------------------------------------------------- bounds and timer

void HB_View_DataGraph::boundsChanged()
{
    // Marking the graph empty and its emptiness not armed makes the next visible tick arm redraws
    // even if no new data comes.
    mEmptyGraph = true;
    mEmptinessArmed = false;
    wakeTimer();
    const float h = getBounds().h;
    // Maps a byte to a height with 0 at the bottom edge and 255 at the top: at a height of 100,
    // byte 51 lands at y = 80.
    for (int k = 0; k < 256; ++k)
        mYTable[static_cast<size_t>(k)] = h - static_cast<float>(k) * h / 255.f;
    HB_ViewMan* viewMan = getViewMan();
    if (mOffscreen && viewMan)
    {
        const float scale = viewMan->getGUIScale();
        const int w = HB_ViewMan::offscreenSide(getBounds().w * scale);
        const int hp = HB_ViewMan::offscreenSide(h * scale);
        // An unchanged pixel size leaves the bitmap alone, and with it the trail it holds.
        if (w != mOffscreen->getPixelWidth() || hp != mOffscreen->getPixelHeight())
        {
            mOffscreen->setSize(w, hp);
            mOffscreen->setScale(scale, static_cast<float>(w), static_cast<float>(hp));
            // Where painting copies the bitmap, the resized one needs a frame before the
            // invalidate below asks for a paint. This condition has to agree with directDrawing().
            if (gGraphMode > kModeFast || !isBound(kPortValue)) renderFrame();
        }
    }
    invalidate();
}

bool HB_View_DataGraph::directDrawing()
{
    return (gGraphMode == kModeEco || gGraphMode == kModeFast) && isBound(kPortValue);
}

void HB_View_DataGraph::redrawNow()
{
    ++mRedrawRequests;
    // This frame may show other inputs than those kept, so the next forced redraw must not be
    // skipped on their account; forcedRedraw() sets the flag again after its own call.
    mForcedInputsKept = false;
    if (directDrawing())
        invalidate();
    else
    {
        // The bitmap has to be rendered before the paint that copies it; in direct drawing the
        // paint itself calculates the curves.
        renderFrame();
        invalidate();
    }
    // Any redraw restarts the countdown, so a forced one comes only after 120 ticks without
    // another.
    mForceCountdown = kForcedRedrawTicks;
}

void HB_View_DataGraph::timer()
{
    // A hidden graph returns before the countdown is touched, so its state stands still.
    if (!isVisible()) return;
    const int32_t oldForce = mForceCountdown--;
    // After a redraw sets 120, the following ticks see 120, 119 and so on, and the 120th sees 1
    // and is forced.
    const bool forced = oldForce < 2;
    bool due = false;
    if (oldForce >= kForcedRedrawTicks + 2) mForceCountdown = kForcedRedrawTicks;
    // Blur and grid level are refreshed on each visible tick but request no redraw themselves; a
    // change shows with the next one, and keepForcedInputs() includes both.
    if (isBound(kPortBlur)) mBlurAmount = portValue(kPortBlur);
    if (isBound(kPortGridLevel)) mGridLevel = static_cast<int32_t>(portValue(kPortGridLevel));
    for (const auto& [port, position] :
         {std::pair{kPortMeterOn, &mMeterOnPosition}, {kPortMeterOff, &mMeterOffPosition}})
    {
        if (!isBound(port)) continue;
        const float v = normalisedPortValue(port);
        // The tolerance keeps rounding noise from causing redraws. A real move redraws in this
        // same tick, without waiting for the idle countdown.
        if (std::fabs(v - *position) > 0.00001f)
        {
            *position = v;
            due = true;
        }
    }
    bool redraw = false;
    if (isBound(kPortDoUpdate))
    {
        const float update = portValue(kPortDoUpdate);
        // Once data has filled the graph, a later emptiness may arm redraws again.
        if (!mEmptyGraph) mEmptinessArmed = false;
        if (update != mLastUpdateValue || (mEmptyGraph && !mEmptinessArmed))
        {
            // With 5 redraws in "fast", and the idle countdown at 1, the next five ticks each
            // redraw and the graph then stands by.
            mRedrawsLeft = gGraphMode == kModeEco ? 1 : mRedrawsBeforeStandby;
            mEmptinessArmed = mEmptyGraph;
        }
        mLastUpdateValue = update;
        if (mRedrawsLeft > 0)
        {
            // Remembers a redraw that is owed while the idle countdown runs. In "eco" the single
            // redraw is used up at once, but a countdown of 2 delays the drawing to the next tick,
            // and without this flag it would be lost.
            mRedrawing = true;
            --mRedrawsLeft;
        }
        if (mRedrawsLeft > 0 || mRedrawing)
        {
            if (mIdleCountdown-- <= 1)
            {
                mIdleCountdown = gGraphMode == kModeEco ? 2 : 1;
                mRedrawing = false;
                redraw = true;
            }
        }
    }
    else if (mIdleCountdown-- < 2 || mEmptyGraph)
    {
        // With no "DoUpdate" bound there is no sign of new data and hence no standby: "eco"
        // redraws every second tick, the other modes every tick, and an empty graph every tick in
        // any mode.
        mIdleCountdown = gGraphMode == kModeEco ? 2 : 1;
        redraw = true;
    }
    mIdleCountdown = std::min(mIdleCountdown, 2);
    // A regular redraw takes precedence over a forced one, as it restarts the countdown anyway.
    if (redraw || due)
        redrawNow();
    else if (forced)
        forcedRedraw();
    updateMarkers();
    // Only a tick that found nothing new may lead to sleep.
    if (!redraw && !due) standByAsleep();
}

// A graph standing by (its redraws done, its emptiness settled, no markers to follow) has nothing
// to do until an input word moves or its next forced redraw: it sleeps on those words.
void HB_View_DataGraph::standByAsleep()
{
    // Without "DoUpdate" no input word would announce new data, so such a graph keeps ticking. The
    // two emptiness flags differ when the next tick still has to arm redraws or disarm the
    // emptiness.
    if (!isBound(kPortDoUpdate) || mRedrawsLeft > 0 || mRedrawing || mEmptyGraph != mEmptinessArmed ||
        mSpectralCurves)
        return;
    // until the tick whose forced redraw is due, counted as the countdown would count it
    sleepTimer({kPortDoUpdate, kPortBlur, kPortGridLevel, kPortMeterOn, kPortMeterOff},
               static_cast<uint32_t>(std::max(mForceCountdown, 1)));
}

// The formula counts the waking tick among those slept. From a countdown of 119, waking after 20
// ticks gives 100, which the 20th tick would have seen; sleeping all 119 gives 1, so that tick is
// forced.
void HB_View_DataGraph::timerSleptFor(uint32_t ticks)
{
    // the countdown the ticks asleep would have taken
    const int64_t left = static_cast<int64_t>(mForceCountdown) - static_cast<int64_t>(ticks) + 1;
    // The floor of 1 makes an overslept graph redraw on its next tick.
    mForceCountdown = static_cast<int32_t>(std::max<int64_t>(left, 1));
}

// Wholly outside the editor's window (below the visible part of a rack that scrolls), a graph whose
// curves go straight into the context paints nothing, and coming into sight it is drawn afresh
// from its inputs: its forced redraw needs neither a redraw nor the read of its inputs.
bool HB_View_DataGraph::outOfWindow()
{
    HB_ViewMan* viewMan = getViewMan();
    const HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    // Without a root to compare with, or as the root itself, the graph counts as in the window, so
    // its redraw is not dropped.
    if (!root || root == this) return false;
    const HB_Rect r = getScreenBounds(), w = root->getBounds();
    // Bounds that merely touch an edge of the window count as outside.
    return r.x >= w.x + w.w || r.y >= w.y + w.h || r.x + r.w <= w.x || r.y + r.h <= w.y;
}

void HB_View_DataGraph::forcedRedraw()
{
    // Tested first because it spares the reading and comparing of inputs. The restarted countdown
    // brings the question up again 120 ticks later.
    if (directDrawing() && outOfWindow())
    {
        mForceCountdown = kForcedRedrawTicks;
        return;
    }
    // the same inputs paint the same pixels where no persistence fades the last frame
    if (keepForcedInputs() && gGraphMode <= kModeFast)
    {
        mForceCountdown = kForcedRedrawTicks;
        return;
    }
    redrawNow();
    // redrawNow() has just cleared the flag, but the bytes kept a moment ago are the ones behind
    // this redraw, so they become the reference for the next forced one.
    mForcedInputsKept = true;
}

// The bytes of a port's data that the drawing reads: of a plot record its head and the samples its
// head counts (as the path calculation bounds them), of other records the whole parameter. A 33 kB
// plot block of an empty or short plot is then not read at all past its head.
size_t HB_View_DataGraph::bytesDrawn(int port, const HB_parameter& p, const void* data)
{
    const auto size = static_cast<size_t>(p.maxValue);
    // A block smaller than the head must not be read through the plot layout, so its plain size is
    // returned. The data pointer must not be null.
    if (port != kPortValue || size < static_cast<size_t>(HB_DataGraphPlot::kHeadSize)) return size;
    const auto* plot = static_cast<const HB_DataGraphPlot*>(data);
    // The head comes from the engine, so a negative sample count is raised to 0 and the curve
    // count is held to the maximum. Two curves of 512 samples make 2 * 512 * 4 = 4096 bytes plus
    // the head.
    const int64_t n = std::max(plot->numSamples, 0);
    const int64_t curves = std::clamp(plot->count, 0, HB_DataGraphPlot::kMaxCurves);
    const int64_t used = curves * n * 4 + HB_DataGraphPlot::kHeadSize;
    // Counts that claim more than the block holds are cut to its size, so the compare never reads
    // past its end.
    return used > static_cast<int64_t>(size) ? size : static_cast<size_t>(used);
}

bool HB_View_DataGraph::keepForcedInputs()
{
    // compared and kept piece by piece: a compare of a 33 kB plot block is a tenth of a hash's steps
    size_t at = 0;
    // When nothing valid is kept, this starts false and each piece is copied without a compare.
    bool same = mForcedInputsKept;
    const auto keep = [&](const void* data, size_t size)
    {
        // Newly added bytes have nothing to be compared with, so growth counts as a change.
        if (mForcedInputs.size() < at + size)
        {
            mForcedInputs.resize(at + size);
            same = false;
        }
        // Taken after the resize, which may move the storage.
        uint8_t* kept = mForcedInputs.data() + at;
        // After the first difference the remaining pieces are only copied, since their offsets may
        // have shifted.
        if (!same || std::memcmp(kept, data, size) != 0)
        {
            std::memcpy(kept, data, size);
            same = false;
        }
        at += size;
    };
    for (const int port : {kPortValue, kPortOscilloscope, kPortSpectrum, kPortPoints})
    {
        const HB_parameter* p = getParamInfo(port);
        const void* data = p ? portData(port) : nullptr;
        const size_t size = data && p->maxValue > 0.f ? bytesDrawn(port, *p, data) : 0;
        // Port and size go in front of the data, so a block that appears, vanishes or changes
        // length is noticed; an unbound port is recorded with size 0.
        const size_t piece[] = {static_cast<size_t>(port), size};
        keep(piece, sizeof piece);
        if (size > 0) keep(data, size);
    }
    // The bounds and the shared mode are included because they change the picture while the port
    // data stays the same.
    const float scalars[] = {mBlurAmount, static_cast<float>(mGridLevel), static_cast<float>(gGraphMode),
                             mMeterOnPosition, mMeterOffPosition, getBounds().x, getBounds().y,
                             getBounds().w, getBounds().h};
    keep(scalars, sizeof scalars);
    // A set shorter than the last one counts as a change, and the resize below cuts off the stale
    // tail.
    if (mForcedInputs.size() != at) same = false;
    mForcedInputs.resize(at);
    mForcedInputsKept = true;
    return same;
}
