#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"

#include "Controls/Generic/Scroll/HB_View_ScrollView.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_PathGeometry.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kSplineSelectDescriptorKinds[] = {k_complex};
const int32_t kSplineSelectPositionsKinds[] = {k_complex | 0xA00};
const int32_t kSplineSelectCurveKinds[] = {k_complex | 0x200};
const int32_t kMorphKinds[] = {k_float, k_continuous};
const HB_PortDescriptor kSplineSelectPorts[HB_View_UnoSplineSelect::kNumPorts] = {{0, "Module Descriptor", 1, kSplineSelectDescriptorKinds},
                                                                      {1, "Curve Position", 1, kSplineSelectPositionsKinds},
                                                                      {2, "RenderCurve", 1, kSplineSelectCurveKinds},
                                                                      {3, "CurveMorph", 2, kMorphKinds}};
const HB_Name32 kSplineSelectColourNames[HB_View_UnoSplineSelect::kNumColourSlots] = {
    "Background",       "Border",         "Legend",      "SelectLine",       "SelectDot",           "SelectHighlight",
    "Connector",        "PreviewBack",    "PreviewLine", "PreviewHighlight", "SelectLineMouseOver", "SelectedCurveHighlight"};
const HB_Name32 kSplineSelectGraphicNames[HB_View_UnoSplineSelect::kNumGraphicSlots] = {
    "Background", "Indicator", "IndicatorHighlight", "CurveBack", "CurveHighlight", "CurveBackSml", "CurveHighlightSml"};
const HB_Name32 kStyleNames[] = {"Line", "Dots", "Ticks", "Rings", ""};

constexpr int kRenderPeriod = 5;      // ticks between two requests after a bind
constexpr int kRefreshPeriod = 10;    // ticks after all stale previews were requested
constexpr float kPreviewTolerance = 0.002f;
constexpr int kRelaxationPasses = 50;

// Whether two records hold the same curve: the fields before the points, the points in use and the
// fields after the slots. A slot past the count is never read, so a change there shows nothing; the
// comparison reads a few lines of a 9 kB record instead of all of it.
bool sameCurve(const UnoSpline::Array& a, const UnoSpline::Array& b)
{
    constexpr size_t kHead = offsetof(UnoSpline::Array, points);
    constexpr size_t kTail = offsetof(UnoSpline::Array, name);
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    if (std::memcmp(x, y, kHead) != 0) return false; // the counts among them
    const size_t used = static_cast<size_t>(a.pointCount()) * sizeof(UnoSpline::Point);
    return std::memcmp(x + kHead, y + kHead, used) == 0 &&
           std::memcmp(x + kTail, y + kTail, sizeof(UnoSpline::Array) - kTail) == 0;
}

std::string moduleFieldName(const char (&field)[ModuleDescriptor::kNameSize])
{
    return std::string(field, strnlen(field, sizeof(field)));
}

bool isStraightHandle(UnoSpline::Vec2 v)
{
    return v.x == v.y;
}

} // namespace

HB_ViewControl* HB_View_UnoSplineSelect::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_UnoSplineSelect(viewMan, bounds);
}

HB_View_UnoSplineSelect::HB_View_UnoSplineSelect(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setName("UnoSplineSelect");
    setup(0, kNumPorts, kSplineSelectPorts, 0, nullptr, kNumColourSlots, kSplineSelectColourNames, kNumGraphicSlots, kSplineSelectGraphicNames, false);
    setTimerActive(true);
    mCurvePositions[0] = {0.f, CurveEntry::kUsed};
    mCurvePositions[1] = {100.f, CurveEntry::kUsed};
}

int HB_View_UnoSplineSelect::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    Settings& s = mSettings;
    const Descriptor own[] = {
        describe("Legend Height", kFloat, nullptr, &s.legendHeight, 0.f, 32.f, 10.f, 1.f),
        describe("Legend FontSize", kFloat, nullptr, &s.legendFontSize, 6.f, 14.f, 8.f, 1.f),
        describe("Legend Divisions", kInteger, nullptr, &s.legendDivisions, 1.f, 10.f, 10.f, 1.f),
        describe("SelectLine Y", kFloat, nullptr, &s.lineY, 0.f, 50.f, 20.f, 1.f),
        describe("SelectLine Margin X", kFloat, nullptr, &s.lineMarginX, 10.f, 100.f, 50.f, 1.f),
        describe("SelectLine Radius", kFloat, nullptr, &s.lineRadius, 1.f, 8.f, 2.f, 0.02f),
        describe("SelectLine Width", kFloat, nullptr, &s.lineWidth, 1.f, 8.f, 2.f, 0.1f),
        describe("SelectLine Style", kInteger, kStyleNames, &s.lineStyle, 0.f, 3.f, 0.f, 1.f),
        describe("Curve Point Radius", kFloat, nullptr, &s.pointRadius, 1.f, 8.f, 4.f, 0.1f),
        describe("Connectors Height", kFloat, nullptr, &s.connectorsHeight, 0.f, 50.f, 20.f, 1.f),
        describe("Connectors Line Width", kFloat, nullptr, &s.connectorsLineWidth, 0.f, 4.f, 2.f, 0.1f),
        describe("Previews Height", kFloat, nullptr, &s.previewsHeight, 0.f, 100.f, 50.f, 1.f),
        describe("Max Previews Width", kFloat, nullptr, &s.maxPreviewWidth, 50.f, 200.f, 100.f, 1.f),
        describe("Min Previews Width", kFloat, nullptr, &s.minPreviewWidth, 10.f, 200.f, 100.f, 1.f),
        describe("Front Preview Scale", kFloat, nullptr, &s.frontPreviewScale, 100.f, 200.f, 110.f, 1.f),
        describe("Preview Margin X", kFloat, nullptr, &s.previewMarginX, 0.f, 10.f, 8.f, 1.f),
        describe("Preview Margin Y", kFloat, nullptr, &s.previewMarginY, 0.f, 10.f, 8.f, 1.f),
    };
    std::copy(std::begin(own), std::end(own), d);
    return static_cast<int>(std::size(own));
}

// --- ports ---

bool HB_View_UnoSplineSelect::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (i == kPortPositions && parameter)
    {
        // the size comes from the module; the slot arrays hold 32 curves, so more are cut off
        const float bytes = parameter->maxValue;
        const int fromSize =
            std::isfinite(bytes) && bytes > 0.f ? static_cast<int>(std::min(bytes, 1.0e6f)) / 8 : 0;
        mEntryCount = std::min(fromSize, kMaxEntries);
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

void HB_View_UnoSplineSelect::setParameterValue(int i, const void* value)
{
    if (value == nullptr || i < 0 || i >= kNumPorts) return;
    // a rendered curve repaints only when its preview changed (receiveRenderedCurve)
    if (i == kPortRenderCurve)
        takePortValue(i, value);
    else
        HB_ViewControl::setParameterValue(i, value);
    switch (i)
    {
    case kPortDescriptor:
    {
        uint32_t tag = 0;
        std::memcpy(&tag, value, sizeof(tag));
        if (tag != ModuleDescriptor::kTag)
        {
            HB_STD::debugPrint("HB_View_UnoSplineSelect::setParameterValue Port %d is not an ModuleDescriptor",
                               kPortDescriptor);
            return;
        }
        std::memcpy(&mDescriptor, value, sizeof(mDescriptor));
        return;
    }
    case kPortPositions:
        receivePositions(value);
        return;
    case kPortRenderCurve:
        receiveRenderedCurve(value);
        return;
    default:
        return; // the morph position is only written
    }
}

void HB_View_UnoSplineSelect::receivePositions(const void* value)
{
    if (value != mCurvePositions.data())
        std::memmove(mCurvePositions.data(), value, static_cast<size_t>(mEntryCount) * sizeof(CurveEntry));
    int used = 0, selected = 0, lastSelected = -1;
    for (int i = 0; i < mEntryCount; ++i)
    {
        CurveEntry& e = mCurvePositions[static_cast<size_t>(i)];
        // a damaged record must not place a curve off the line
        e.position = std::isfinite(e.position) ? std::clamp(e.position, 0.f, 100.f) : 0.f;
        used += (e.flags & CurveEntry::kUsed) ? 1 : 0;
        if (e.flags & CurveEntry::kSelected)
        {
            ++selected;
            lastSelected = i;
        }
    }
    if (used < 2)
    {
        mCurvePositions[0].flags |= CurveEntry::kUsed;
        mCurvePositions[1].flags |= CurveEntry::kUsed;
    }
    if (selected > 1) HB_STD::debugPrint("HB_View_UnoSplineSelect::setParameterValue numSelected > 1");
    if (lastSelected != mSelectedCurve || selected > 1)
    {
        mSelectedCurve = lastSelected;
        for (int i = 0; i < kMaxEntries; ++i)
        {
            CurveEntry& e = mCurvePositions[static_cast<size_t>(i)];
            e.flags = i == lastSelected ? (e.flags | CurveEntry::kSelected) : (e.flags & ~CurveEntry::kSelected);
        }
    }
    markAllStale();
    invalidate();
}

void HB_View_UnoSplineSelect::receiveRenderedCurve(const void* value)
{
    if (mRenderIndex < 0 || mRenderIndex >= kMaxEntries) return;
    mNeedsRender[static_cast<size_t>(mRenderIndex)] = 0;
    uint32_t tag = 0;
    std::memcpy(&tag, value, sizeof(tag));
    if (tag != UnoSpline::Array::kTagLow)
    {
        HB_STD::debugPrint("HB_View_UnoSplineSelect::setParameterValue Port %d is not an Unordered Spline",
                           kPortRenderCurve);
        return;
    }
    if (!mReceivedRecord) mReceivedRecord = std::make_unique<UnoSpline::Array>();
    std::memcpy(static_cast<void*>(mReceivedRecord.get()), value, sizeof(UnoSpline::Array));
    mReceivedIndex = mRenderIndex;
    // a copy: the record comes from the module and is repaired before it is read
    auto curve = std::make_unique<UnoSpline::Array>();
    std::memcpy(static_cast<void*>(curve.get()), value, sizeof(UnoSpline::Array));
    curve->sanitize();
    const size_t at = static_cast<size_t>(mRenderIndex);
    if (mPreviewPolylines.size() <= at) mPreviewPolylines.resize(at + 1);
    std::vector<vecT<float>> line = buildPreviewPolyline(*curve);
    // the selected curve is asked for again every few ticks: an unchanged one repaints nothing
    const auto same = [](const vecT<float>& a, const vecT<float>& b) { return a.x == b.x && a.y == b.y; };
    std::vector<vecT<float>>& stored = mPreviewPolylines[at];
    if (std::equal(line.begin(), line.end(), stored.begin(), stored.end(), same)) return;
    stored = std::move(line);
    invalidate();
}

void HB_View_UnoSplineSelect::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_ViewMan::kMessageRefreshParameters) markAllStale();
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_View_UnoSplineSelect::markAllStale()
{
    mNeedsRender.fill(1);
    mRenderCountdown = 0;
    wakeTimer(); // its timer asks for them
}

// --- previews ---

std::vector<vecT<float>> HB_View_UnoSplineSelect::buildPreviewPolyline(const UnoSpline::Array& curve)
{
    std::vector<vecT<float>> line;
    const int n = curve.pointCount();
    if (n == 0) return line;
    const UnoSpline::Point* p = curve.points;
    float largest = p[0].XY.x;
    for (int i = 1; i < n; ++i) largest = std::max(largest, p[i].XY.x);
    const float extent = largest - p[0].XY.x;
    // a curve without X extent keeps its X as stored rather than dividing by zero
    const float scale = extent > 0.f ? 1.f / extent : 1.f;
    line.push_back({p[0].XY.x, p[0].XY.y});
    for (int i = 0; i + 1 < n; ++i)
    {
        const UnoSpline::Point& a = p[i];
        const UnoSpline::Point& b = p[i + 1];
        const float dX = b.XY.x - a.XY.x, dY = b.XY.y - a.XY.y;
        const bool curved = dX != 0.f && dY != 0.f && !(isStraightHandle(a.OV) && isStraightHandle(b.IV));
        if (curved)
        {
            const int steps = static_cast<int>(std::clamp(32.f * dX, 6.f, 16.f));
            const float c1x = a.XY.x + a.OV.x * dX, c1y = a.XY.y + a.OV.y * dY;
            const float c2x = a.XY.x + b.IV.x * dX, c2y = a.XY.y + b.IV.y * dY;
            float t = 0.f;
            for (int k = 1; k < steps; ++k)
            {
                t += 1.f / static_cast<float>(steps);
                const float u = 1.f - t;
                const float w0 = u * u * u, w1 = 3.f * u * u * t, w2 = 3.f * u * t * t, w3 = t * t * t;
                const float x = w0 * a.XY.x + w1 * c1x + w2 * c2x + w3 * b.XY.x;
                const float y = w0 * a.XY.y + w1 * c1y + w2 * c2y + w3 * b.XY.y;
                line.push_back({x * scale, y});
            }
        }
        line.push_back({b.XY.x * scale, b.XY.y});
    }
    simplifyPath(line, 0, kPreviewTolerance);
    return line;
}

std::string HB_View_UnoSplineSelect::curveParameterName(int index) const
{
    // the format comes from the module: only a single %d is ever expanded
    const std::string format = moduleFieldName(mDescriptor.curveParameterFormat);
    const size_t at = format.find("%d");
    if (at == std::string::npos || format.find('%', at + 2) != std::string::npos) return format;
    return format.substr(0, at) + std::to_string(index + 1) + format.substr(at + 2);
}

const HB_parameter* HB_View_UnoSplineSelect::findCurveParameter(int index) const
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!viewInterface) return nullptr;
    const std::string module = moduleFieldName(mDescriptor.curveModule), name = curveParameterName(index);
    return viewInterface->findParameter(module.c_str(), name.c_str());
}

bool HB_View_UnoSplineSelect::requestCurve(int index)
{
    const HB_parameter* found = findCurveParameter(index);
    if (found)
    {
        mRenderIndex = index;
        mReceivedIndex = -1;
        // connecting loads the parameter's current record into the port, so the polyline comes at once
        HB_ViewControl::connectParameterPort(kPortRenderCurve, nullptr);
        HB_ViewControl::connectParameterPort(kPortRenderCurve, found);
    }
    if (!found || mReceivedIndex != index)
    {
        // no record (a slot past the module's curves, or one it leaves empty): an empty preview, not
        // asked for again until something marks it, or the filling of the previews and the stale
        // ones' requests would stop at it, asking every few ticks for ever
        const auto at = static_cast<size_t>(index);
        mNeedsRender[at] = 0;
        if (mPreviewPolylines.size() <= at) mPreviewPolylines.resize(at + 1);
    }
    return found != nullptr;
}

bool HB_View_UnoSplineSelect::selectedRecordUnchanged()
{
    if (mRenderIndex != mSelectedCurve || mReceivedIndex != mSelectedCurve) return false;
    const void* current = getPortParameterValue(kPortRenderCurve);
    return current && sameCurve(*static_cast<const UnoSpline::Array*>(current), *mReceivedRecord);
}

bool HB_View_UnoSplineSelect::animatePreviews()
{
    bool moved = false;
    const auto approach = [&moved](float& value, float target)
    {
        if (value == target) return;
        const float remaining = target - value;
        value = std::fabs(remaining) < 0.5f ? target : value + remaining * 0.5f;
        moved = true;
    };
    for (int i = 0; i < mEntryCount; ++i)
    {
        if (!isUsed(i)) continue;
        Rect& r = mPreviewRects[static_cast<size_t>(i)];
        approach(r.x, mTargetX[static_cast<size_t>(i)]);
        approach(r.width, mTargetWidth[static_cast<size_t>(i)]);
    }
    return moved;
}

// Woken from its sleep (its next look at the selected curve is due, a value came, a layout moved a
// target, the previews went stale, another curve was selected): the countdown goes on as the ticks
// asleep would have taken it.
void HB_View_UnoSplineSelect::timerSleptFor(uint32_t ticks)
{
    const int64_t runs = ticks > 0 ? static_cast<int64_t>(ticks) - 1 : 0; // all but the waking one
    mRenderCountdown = static_cast<int>(std::max<int64_t>(mRenderCountdown - runs, 0));
}

// Shown again after resting: the previews stand where their glide would have ended, and the
// selected curve is asked for in the tick that paints them.
void HB_View_UnoSplineSelect::timerWakes()
{
    mRenderCountdown = 0;
    for (int i = 0; i < mEntryCount; ++i)
    {
        if (!isUsed(i)) continue;
        mPreviewRects[static_cast<size_t>(i)].x = mTargetX[static_cast<size_t>(i)];
        mPreviewRects[static_cast<size_t>(i)].width = mTargetWidth[static_cast<size_t>(i)];
    }
}

void HB_View_UnoSplineSelect::timer()
{
    const bool moved = animatePreviews();
    bool current = false; // every preview filled, none stale, the selected one as the engine holds it
    if (mRenderCountdown-- <= 0)
    {
        mRenderCountdown = kRenderPeriod;
        const int stored = static_cast<int>(mPreviewPolylines.size());
        if (stored < mEntryCount)
            requestCurve(stored);
        else if (std::any_of(mNeedsRender.begin(), mNeedsRender.begin() + mEntryCount, [](int32_t n) { return n != 0; }))
        {
            for (int i = 0; i < mEntryCount; ++i)
                if (mNeedsRender[static_cast<size_t>(i)]) requestCurve(i);
            mRenderCountdown = kRefreshPeriod;
        }
        else if (mSelectedCurve >= 0 && mSelectedCurve < mEntryCount && !selectedRecordUnchanged())
            requestCurve(mSelectedCurve);
        else
            current = true;
    }
    mRestsOutOfWindow = false; // awake
    if (moved)
        invalidate();
    else if (current && outOfWindow())
        // nothing it looks at is shown: it rests until it is scrolled back in (boundsChanged)
        mRestsOutOfWindow = sleepTimerUntilWoken(0);
    else if (current)
        // until its next look at the selected curve, which the module may rewrite unannounced;
        // every write through the bound port (the curve editor's, the host's, a relayed one)
        // reaches the selector as a value and wakes it at once
        sleepTimerUntilWoken(kRenderPeriod + 1);
}

// Wholly outside the editor's window or the scroll view that holds it: nothing of it is painted.
bool HB_View_UnoSplineSelect::outOfWindow()
{
    const auto apart = [](const HB_Rect& r, const HB_Rect& w)
    { return r.x >= w.x + w.w || r.y >= w.y + w.h || r.x + r.w <= w.x || r.y + r.h <= w.y; };
    const HB_Rect r = getScreenBounds();
    HB_ViewMan* viewMan = getViewMan();
    const HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (root && root != this && apart(r, root->getBounds())) return true;
    for (HB_ViewControl* p = controlOf(getParent()); p; p = controlOf(p->getParent()))
        if (dynamic_cast<const HB_View_ScrollView*>(p) && apart(r, p->getBounds())) return true;
    return false;
}

void HB_View_UnoSplineSelect::wakeIfInWindow()
{
    if (!mRestsOutOfWindow || outOfWindow()) return;
    mRestsOutOfWindow = false;
    wakeTimer(); // its sleep out of the window has no end of its own
}

// --- layout ---

std::vector<int> HB_View_UnoSplineSelect::listUsedCurves() const
{
    std::vector<int> used;
    for (int i = 0; i < mEntryCount; ++i)
        if (isUsed(i)) used.push_back(i);
    std::stable_sort(used.begin(), used.end(),
                     [this](int a, int b) { return entry(a).position < entry(b).position; });
    return used;
}

void HB_View_UnoSplineSelect::computeLineGeometry()
{
    const HB_Rect& b = getBounds();
    mBandTop = b.y + mSettings.legendHeight;
    mLineLeft = b.x + mSettings.lineMarginX;
    mLineLength = b.w - 2.f * mSettings.lineMarginX;
    mBandHeight = mSettings.lineY;
    const float lineY = mBandTop + mBandHeight * 0.5f;
    mLineStart = {mLineLeft, lineY};
    mLineEnd = {mLineLeft + mLineLength, lineY};
    for (int i = 0; i < mEntryCount; ++i)
        mDotPositions[static_cast<size_t>(i)] = {mLineLeft + entry(i).position * mLineLength / 100.f, lineY};
}

void HB_View_UnoSplineSelect::layout()
{
    computeLineGeometry();
    const HB_Rect& b = getBounds();
    const float rowX = b.x, rowY = mBandTop + mBandHeight + mSettings.connectorsHeight, rowW = b.w;
    const float rowH = mSettings.previewsHeight;
    const std::vector<int> used = listUsedCurves();
    const int n = static_cast<int>(used.size());
    if (n < 2) return;
    const float share = rowW / static_cast<float>(n);
    float W = share, S = share;
    if (mSettings.maxPreviewWidth <= share)
        W = mSettings.maxPreviewWidth;
    else if (mSettings.minPreviewWidth > share)
    {
        W = mSettings.minPreviewWidth;
        S = (rowW - W) / static_cast<float>(n - 1);
    }
    if (W > S)
    {
        for (int k = 0; k < n; ++k)
        {
            mTargetX[static_cast<size_t>(used[size_t(k)])] = rowX + static_cast<float>(k) * S;
            mTargetWidth[static_cast<size_t>(used[size_t(k)])] = W;
        }
    }
    else
    {
        const float left = b.x, right = b.x + b.w - W;
        std::vector<float> x(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            x[size_t(k)] = std::clamp(dotPosition(used[size_t(k)]).x - W * 0.5f, left, std::max(left, right));
        const auto overlapping = [&x, W, n]
        {
            for (int k = 1; k < n; ++k)
                if (x[size_t(k)] - x[size_t(k - 1)] < W) return true;
            return false;
        };
        const auto relax = [&x, W, left](int k)
        {
            const float gap = x[size_t(k)] - (x[size_t(k - 1)] + W);
            if (gap >= 0.f) return;
            const float shift = std::min(50.f, -gap * 0.5f);
            x[size_t(k - 1)] = std::max(left, x[size_t(k - 1)] - shift);
            x[size_t(k)] += shift;
        };
        for (int pass = 0; pass < kRelaxationPasses && overlapping(); ++pass)
        {
            for (int k = 1; k < n; ++k) relax(k);
            for (int k = n - 1; k >= 1; --k) relax(k);
            for (float& v : x) v = std::clamp(v, left, std::max(left, right));
        }
        for (int k = 0; k < n; ++k)
        {
            mTargetX[static_cast<size_t>(used[size_t(k)])] = x[size_t(k)];
            mTargetWidth[static_cast<size_t>(used[size_t(k)])] = W;
        }
    }
    bool gliding = false;
    for (int c : used)
    {
        Rect& r = mPreviewRects[static_cast<size_t>(c)];
        r.y = rowY;
        r.height = rowH;
        r.width = r.width <= mSettings.minPreviewWidth ? mSettings.minPreviewWidth
                                                       : std::min(r.width, mSettings.maxPreviewWidth);
        r.x = std::clamp(r.x, rowX, rowX + rowW);
        gliding |= r.x != targetX(c) || r.width != targetWidth(c);
    }
    if (gliding) wakeTimer(); // its timer glides them there
}

// --- hit tests ---

int HB_View_UnoSplineSelect::hitTestPreview(vecT<float> point) const
{
    int best = -1;
    float bestDistance = 1000.f;
    for (int i = 0; i < mEntryCount; ++i)
    {
        const Rect& r = mPreviewRects[static_cast<size_t>(i)];
        if (!isUsed(i) || point.x < r.x || point.x > r.x + r.width || point.y < r.y || point.y > r.y + r.height)
            continue;
        const float d = std::hypot(point.x - (r.x + r.width * 0.5f), point.y - (r.y + r.height * 0.5f));
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int HB_View_UnoSplineSelect::hitTest(vecT<float> point) const
{
    if (const int preview = hitTestPreview(point); preview >= 0) return preview;
    int best = -1;
    float bestDistance = 1000.f;
    for (int i = 0; i < mEntryCount; ++i)
    {
        if (!isUsed(i)) continue;
        const vecT<float> dot = dotPosition(i);
        const float d = std::hypot(point.x - dot.x, point.y - dot.y);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best >= 0 && bestDistance < 2.f * mSettings.pointRadius ? best : -1;
}
