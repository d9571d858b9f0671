/*
 * Draws a row of step values from -1 to 1 as stairs, a polyline or bars, or, when no steps are
 * connected or the wave mode hides them, a moving vertical line with a fading trail. Incoming
 * values reach mSteps and the mode fields through setParameterValue, while timer polls the meter
 * and wave ports and invalidates the view when the picture has to change. draw and hitTest share
 * one geometry: both must refresh mGraphRect before they call computePitch, valueY, baseY or
 * barRect, since those work from the stored rectangle. Edits travel the other way, with
 * sendParameterValue passing on the whole step block rather than a single step. The random state
 * and the two draw modes are static and so shared by all views.
 */
#include "Controls/Editors/HB_View_GenericStep.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const HB_Name32 kColourNames[HB_View_GenericStep::kNumColourSlots] = {
    "Background", "Border", "Dot", "Line", "Text", "SelectDot", "Meter", "Fill", "SelectStep", "MeterStep",
    "GridLines",  "BaseLine"};
const HB_Name32 kGraphicNames[] = {"Background"};
const int32_t kStepsKinds[] = {0x904};
const int32_t kMeterKinds[] = {HB_ViewControl::kKindMeter};
const int32_t kIntegerKinds[] = {HB_ViewControl::kKindInt};
const HB_PortDescriptor kPorts[HB_View_GenericStep::kNumPorts] = {
    {0, "Steps", 1, kStepsKinds},      {1, "Meter", 1, kMeterKinds},     {2, "NumSteps", 1, kIntegerKinds},
    {3, "StepMode", 1, kIntegerKinds}, {4, "WaveMode", 1, kMeterKinds},  {5, "WaveVal", 1, kMeterKinds},
    {6, "GridLines", 1, kIntegerKinds}, {7, "GridSnap", 1, kIntegerKinds}, {8, "UnipolarEdit", 1, kIntegerKinds}};
// The position in these two lists is the stored value: the drawing code tests mDotShape == 1 for a
// circle and mPixelAlignment == 1 for whole-pixel widths, so the order must not change.
const HB_Name32 kDotShapeNames[] = {"square", "circle", ""};
const HB_Name32 kPixelAlignmentNames[] = {"loose", "perfect", ""};

uint32_t gRandomA = 0;
uint32_t gRandomB = 0;

// Copies the bytes instead of casting the pointer, so the source needs no float alignment. Null
// reads as 0, which is why setParameterValue still checks the pointer before it stores a setting.
float readFloat(const void* value)
{
    float v = 0.f;
    if (value) std::memcpy(&v, value, sizeof v);
    return v;
}

} // namespace

// Being static, both modes apply to every view at once. The constructor also puts modifierDrawMode
// back to kModErase.
int32_t HB_View_GenericStep::drawMode = HB_View_GenericStep::kDrawFreehand;
int32_t HB_View_GenericStep::modifierDrawMode = HB_View_GenericStep::kModErase;

float HB_View_GenericStep::stepRandom()
{
    gRandomA += 0x3336A4C3u;
    gRandomB = gRandomA + (gRandomB ^ 0x8C52Fu);
    // The exponent bits of 1.0 with 23 random mantissa bits form a float in [1, 2). Taking 1 away
    // leaves [0, 1), so the result never reaches 1.
    const uint32_t bits = 0x3F800000u | (gRandomB & 0x7FFFFFu);
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r - 1.f;
}

// Also restarts the random sequence, so the next view created gets the same starting steps as the
// first one after any other reset.
void HB_View_GenericStep::resetSharedState()
{
    gRandomA = gRandomB = 0;
    drawMode = kDrawFreehand;
    modifierDrawMode = kModErase;
}

HB_ViewControl* HB_View_GenericStep::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_GenericStep(viewMan, bounds);
}

HB_View_GenericStep::HB_View_GenericStep(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("GenericStep");
    setup(0, kNumPorts, kPorts, 0, nullptr, kNumColourSlots, kColourNames, 1, kGraphicNames, true);
    // Maps [0, 1) to [-1, 1), for example 0.75 to 0.5. The sequence is shared, so the starting
    // steps of a view depend on how many numbers were drawn before it.
    for (float& step : mSteps) step = 2.f * stepRandom() - 1.f;
    modifierDrawMode = kModErase;
}

HB_View_GenericStep::~HB_View_GenericStep() = default;

// Fills d with eight entries and returns that count, so the caller must provide room for them. The
// entries hold pointers to the live members, so a write through them changes this view directly,
// and they are valid only as long as the view exists.
int HB_View_GenericStep::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = {kFloat, "line width", nullptr, &mLineWidth, 1.f, 10.f, 1.f, 0.1f};
    d[n++] = {kFloat, "dot size", nullptr, &mDotSize, 3.f, 10.f, 5.f, 0.1f};
    d[n++] = {kInteger, "dot shape", kDotShapeNames, &mDotShape, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kFloat, "fader width", nullptr, &mFaderWidth, 1.f, 100.f, 95.f, 1.f};
    d[n++] = {kInteger, "pixel alignment", kPixelAlignmentNames, &mPixelAlignment, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kFloat, "dot sense radius", nullptr, &mDotSenseRadius, 1.f, 10.f, 5.f, 0.1f};
    d[n++] = {kFloat, "grid line width", nullptr, &mGridLineWidth, 0.1f, 5.f, 1.f, 0.1f};
    d[n++] = {kFloat, "base line width", nullptr, &mBaseLineWidth, 0.1f, 5.f, 2.f, 0.1f};
    return n;
}

bool HB_View_GenericStep::connectParameterPort(int i, const HB_parameter* parameter)
{
    // A maximum strictly between 16 and 32 means that the port carries an index into kStepCounts.
    // Any other maximum, 16 and 32 included, means that it carries the step count itself.
    if (parameter && i == kPortNumSteps) mNumStepsFromTable = parameter->maxValue > 16.f && parameter->maxValue < 32.f;
    // The maximum of the steps parameter is its block size in bytes, four per step, so 128 gives
    // 32 steps. This applies only while no table-driven count port has been connected.
    if (parameter && i == kPortSteps && !mNumStepsFromTable)
        mNumSteps = std::clamp(static_cast<int32_t>(parameter->maxValue) / 4, 1, kMaxSteps);
    return HB_ViewControl::connectParameterPort(i, parameter);
}

// Tells whether the steps port has a parameter, which decides between the step display and the
// wave display. The cast is needed because getParamInfo is called here on a non-const object.
bool HB_View_GenericStep::hasSteps() const
{
    return const_cast<HB_View_GenericStep*>(this)->getParamInfo(kPortSteps) != nullptr;
}

void HB_View_GenericStep::setParameterValue(int i, const void* value)
{
    const auto whole = static_cast<int32_t>(readFloat(value));
    switch (i)
    {
    case kPortSteps:
        // A pointer to mSteps itself is skipped: sendParameterValue hands out that very pointer,
        // and memcpy must not be given overlapping source and destination.
        if (value && value != mSteps && hasSteps())
        {
            // the block's declared size is untrusted: never more than the store holds
            const int bytes = std::clamp(static_cast<int>(getParamInfo(kPortSteps)->maxValue), 0, kBlockBytes);
            // Rounds the size down to whole floats, so 130 bytes copy 128 and the loop below
            // handles the same 32 steps.
            std::memcpy(mSteps, value, static_cast<size_t>(bytes) & ~size_t{3});
            // fmax returns the other operand for a NaN, so a NaN step becomes -1. std::clamp would
            // let it through to the drawing coordinates.
            for (int k = 0; k < bytes / 4; ++k) mSteps[k] = std::fmin(1.f, std::fmax(-1.f, mSteps[k]));
        }
        break;
    case kPortNumSteps:
        if (!value) break;
        // Both forms are limited before use: the index to the table, the direct count to
        // 1..kMaxSteps. The count divides the graph width, so it must not become 0.
        mNumSteps = mNumStepsFromTable ? kStepCounts[std::clamp(whole, 0, kNumStepCounts - 1)]
                                       : std::clamp(whole, 1, kMaxSteps);
        break;
    case kPortStepMode:
        if (value) mStepMode = whole;
        break;
    case kPortGridLines:
        if (value) mGridLines = std::max(whole, 1); // levels and snapping divide by it
        break;
    case kPortGridSnap:
        if (value) mGridSnap = whole;
        break;
    case kPortUnipolarEdit:
        if (value) mUnipolarEdit = whole != 0;
        break;
    default:
        break;
    }
    HB_ViewControl::setParameterValue(i, value);
}

// For the steps port the value argument is ignored and mSteps is sent, so an edit must be stored
// there first. The base class is not called for this port. Without a parameter or an interface
// nothing is sent or shown.
void HB_View_GenericStep::sendParameterValue(int i, const void* value)
{
    if (i != kPortSteps)
    {
        HB_ViewControl::sendParameterValue(i, value);
        return;
    }
    const HB_parameter* p = getParamInfo(kPortSteps);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!p || !viewInterface) return;
    viewInterface->view_setParameter(p->paramNumber, mSteps);
    showStepValue(std::clamp(mEditStep, 0, mNumSteps - 1));
}

// Shows the step counted from 1 and its value in percent: index 3 with 0.25 gives "#4=25.00". An
// index outside the store, or a missing record, leaves the display as it was.
void HB_View_GenericStep::showStepValue(int32_t step)
{
    const HB_parameter* p = getParamInfo(kPortSteps);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!p || !viewInterface || step < 0 || step >= kMaxSteps) return;
    HB_InfoDisplayRecord* record = viewMan->getInfoDisplayRecord(0);
    if (!record) return;
    const HB_ModuleInfo* module = viewInterface->getModuleInfo(p->moduleNumber);
    char text[32];
    HB_STD::sprintv(text, "#%d=%.2f", step + 1, static_cast<double>(mSteps[step] * 100.f));
    record->setOwner(module ? module->longName : ""); // the info field shows the module's long name
    record->setTitle("Step Value");
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(0, 1);
}

// Stores the values as given, without the -1..1 limit that setParameterValue applies. Entries
// beyond kMaxSteps are ignored.
void HB_View_GenericStep::setStepsForTest(const float* values, int count)
{
    for (int i = 0; i < count && i < kMaxSteps; ++i) mSteps[i] = values[i];
}

void HB_View_GenericStep::setSelectedForTest(int i, bool on)
{
    if (i >= 0 && i < kMaxSteps) mSelected[i] = on ? 1 : 0;
}

// --- timer ---

void HB_View_GenericStep::timer()
{
    if (!isVisible()) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!viewInterface) return;
    auto read = [&](int port) { return readFloat(viewInterface->getParameterValue(getParamInfo(port)->paramNumber)); };
    // Without a wave mode port the steps are shown, so the flag starts at 1 on each tick.
    mShowSteps = 1;
    if (getParamInfo(kPortWaveMode))
    {
        const auto show = static_cast<int32_t>(read(kPortWaveMode));
        if (show != mShowSteps) invalidate();
        mShowSteps = show;
    }
    if (mShowSteps != 0 && getParamInfo(kPortMeter))
    {
        const HB_parameter* meter = getParamInfo(kPortMeter);
        float v = read(kPortMeter);
        // A meter above its declared maximum is treated as its minimum, so it cannot mark a step
        // past the range.
        if (v > meter->maxValue) v = meter->minValue;
        mMeterValue = v;
        // Only a change of the whole step repaints: going from 3.2 to 3.9 keeps step 3 marked and
        // costs no redraw.
        if (static_cast<int32_t>(v) != mCurrentStep)
        {
            mCurrentStep = static_cast<int32_t>(v);
            invalidate();
        }
    }
    // The rest serves the wave display. It is skipped while steps are on screen, and also without
    // a meter port, because read would then dereference a null parameter.
    if ((mShowSteps != 0 && hasSteps()) || !getParamInfo(kPortMeter)) return;
    const float v = read(kPortMeter);
    ++mTicksSinceChange;
    // Compares with the last accepted position, not the last tick, so slow drift still adds up:
    // from 0.5000 a reading of 0.5015 is ignored, but 0.5025 is taken.
    if (std::fabs(mWaveX - v) > 0.002f)
    {
        mTicksSinceChange = 0;
        mWaveX = v;
        invalidate();
    }
    else if (mTicksSinceChange < mRedrawTicks)
        invalidate();
    if (getParamInfo(kPortWaveVal)) mWaveY = read(kPortWaveVal);
}

// --- geometry and hit test ---

HB_Rect HB_View_GenericStep::getGraphRect() const
{
    const HB_Rect& b = getBounds();
    return {b.x + 5.f, b.y + 5.f, b.w - 10.f, b.h - 10.f};
}

// Widens the plain pitch so that the gap after the last bar falls outside the graph and its right
// edge meets the graph's. With a width of 320, 16 steps and 95 percent bars, the pitch is 20 *
// 1600 / 1595 = 20.06, and 15 pitches plus a 19.06 bar make 320. Perfect alignment rounds this
// down to 20, which leaves a small margin at the right.
float HB_View_GenericStep::computePitch()
{
    const float n = static_cast<float>(std::max(mNumSteps, 1));
    float p = mGraphRect.w / n * (100.f * n) / (100.f * n - (100.f - mFaderWidth));
    if (mPixelAlignment == 1) p = std::floor(p);
    mStepWidth = p;
    return p;
}

// Maps 1 to the top, 0 to the middle and -1 to the bottom. With a top of 5 and a height of 100,
// 0.5 lands at 5 + 50 - 25 = 30. hitTest holds the inverse, so both must change together.
float HB_View_GenericStep::valueY(float v) const
{
    const float hh = mGraphRect.h / 2.f;
    return mGraphRect.y + hh - hh * v;
}

// Drops the fraction of the height before halving it, so a height of 101.6 gives 50.5 below the
// top. This can differ slightly from valueY(0).
float HB_View_GenericStep::baseY() const
{
    return mGraphRect.y + std::trunc(mGraphRect.h) / 2.f;
}

float HB_View_GenericStep::barWidth(float p) const
{
    // Below a pitch of 3 a percentage would give hardly visible bars, so the line width is used
    // instead. Above it the result is at least 1 pixel, even after rounding down.
    if (p < 3.f) return mLineWidth;
    float w = mFaderWidth * p / 100.f;
    if (mPixelAlignment == 1) w = std::floor(w);
    return std::max(w, 1.f);
}

HB_Rect HB_View_GenericStep::barRect(int i, float p) const
{
    const float x = mGraphRect.x + static_cast<float>(i) * p;
    const float y = valueY(mSteps[i]);
    const float yb = baseY();
    // Both ends are pushed out by half a pixel, away from each other. A step lying exactly on the
    // base line therefore still gives a bar 1 pixel high instead of an empty one.
    const bool above = y < yb;
    const float t = above ? y - 0.5f : y + 0.5f;
    const float b = above ? yb + 0.5f : yb - 0.5f;
    return HB_Rect::fromCorners({x, b}, {x + barWidth(p), t});
}

// Turns a point into a step and a value, and tells whether the point is near that step's value.
// Neither result is limited to the valid range: a point right of the last step gives a larger
// index and one above the graph gives a value over 1, so callers must bound both before use. With
// useBackup the nearness is measured against mStepsBackup instead of the live steps.
HB_View_GenericStep::HitResult HB_View_GenericStep::hitTest(vecT<float> point, bool useBackup)
{
    mGraphRect = getGraphRect();
    const float p = computePitch();
    // Half the gap between two bars, so that the border between steps lies in the middle of the
    // gap. With a pitch of 20 and 90 percent bars, g is 1: an offset of 18.9 still gives step 0,
    // and 19.1 gives step 1.
    const float g = (100.f - mFaderWidth) * (p / 2.f) / 100.f;
    HitResult hit{};
    hit.step = std::max(0, static_cast<int32_t>((point.x - mGraphRect.x + g) / p));
    const float hh = mGraphRect.h / 2.f;
    hit.value = (mGraphRect.y + hh - point.y) / hh;
    const float* values = useBackup ? mStepsBackup : mSteps;
    // narrow steps: the neighbour five places to the left decides, as the sense radius spans several
    const int32_t probe = mDotSenseRadius / 2.f <= p ? hit.step : hit.step - 5;
    // An index outside the steps has no value to measure against, so the hit returns with nearDot
    // still false.
    if (probe < 0 || probe >= std::min(mNumSteps, kMaxSteps)) return hit;
    const float dotX = mGraphRect.x + static_cast<float>(probe) * p + p / 2.f;
    // Scales the horizontal distance so that half a pitch counts as 1. With a radius of 5, the
    // edge of a step still allows a vertical distance of about 4.9, so nearness is almost purely a
    // matter of height across the whole step.
    const float dx = (point.x - dotX) / (p > 2.f ? p / 2.f : 1.f);
    const float dy = point.y - valueY(values[probe]);
    hit.nearDot = std::sqrt(dx * dx + dy * dy) <= mDotSenseRadius;
    // Matters for narrow steps, where the probed neighbour replaces the step under the point.
    if (hit.nearDot) hit.step = probe;
    return hit;
}

// --- grid ---

float HB_View_GenericStep::nearestLevel(float v) const
{
    const int32_t n = std::max(mGridLines, 1);
    float best = -1.f;
    float bestDistance = std::fabs(v + 1.f);
    // Goes through the 2n + 1 levels from -1 to 1, the same ones drawGrid draws. With n = 2 they
    // are 0.5 apart, so 0.3 gives 0.5. The strict comparison lets the lower level win a tie: 0.25
    // gives 0.
    for (int32_t j = 1; j <= 2 * n; ++j)
    {
        const float level = -1.f + static_cast<float>(j) / static_cast<float>(n);
        if (std::fabs(v - level) < bestDistance)
        {
            bestDistance = std::fabs(v - level);
            best = level;
        }
    }
    return best;
}

float HB_View_GenericStep::snapToGrid(float v) const
{
    if (mGridSnap == 0) return v;
    const float level = nearestLevel(v);
    if (mGridSnap == 2) return level;
    const float h = getGraphRect().h;
    // The graph height spans 2 units, so 2 * radius / h is the sense radius expressed as a value.
    // With a radius of 5 and a height of 200 this is 0.05: near the level 0.5, 0.46 snaps and 0.44
    // stays. A graph without height never snaps here.
    return h > 0.f && std::fabs(level - v) < 2.f * mDotSenseRadius / h ? level : v;
}

// --- drawing ---

bool HB_View_GenericStep::useColour(HB_Context* context, int slot)
{
    HB_Colour* colour = getColour(slot);
    if (colour) context->setColour(colour);
    return colour != nullptr;
}

void HB_View_GenericStep::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    mGraphRect = getGraphRect();
    if (useColour(context, kColourBackground)) context->fillRect(b);
    if (useColour(context, kColourBorder)) context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (useColour(context, kColourDot))
    {
        const float c = b.y + 2.5f + (b.h - 5.f) / 2.f;
        context->drawLine({b.x + 2.5f, c}, {b.x + b.w - 2.5f, c}, 0.5f);
    }
    drawGrid(context);
    if (mShowSteps != 0 && hasSteps())
    {
        const float p = computePitch();
        switch (mStepMode)
        {
        case 0:
            drawStairs(context, p);
            break;
        case 1:
            drawPolyline(context, p);
            break;
        case 2:
            drawBars(context, p);
            break;
        default:
            HB_STD::debugPrint("unknown step mode in generic Step view");
            break;
        }
        // Drawn after the steps so that it lies on top. The range check is needed because the step
        // count may have dropped since the hover step was stored.
        if (mHoverOnDot && mHoverStep >= 0 && mHoverStep < std::min(mNumSteps, kMaxSteps))
            drawHoverMarker(context, mHoverStep, p);
    }
    else if (getColour(kColourDot))
        drawWave(context);
    mHasDrawn = true;
}

void HB_View_GenericStep::drawGrid(HB_Context* context)
{
    HB_Colour* grid = getColour(kColourGridLines);
    if (!grid) return;
    const int32_t n = std::max(mGridLines, 1);
    auto lineY = [&](int32_t k) {
        const float y = mGraphRect.y + static_cast<float>(k) * mGraphRect.h / static_cast<float>(2 * n);
        return mPixelAlignment != 0 ? std::floor(y + 0.5f) : y;
    };
    context->setColour(grid);
    // The middle line is left out here and drawn last with its own width, in the base line colour
    // if there is one and otherwise in the grid colour.
    for (int32_t k = 0; k <= 2 * n; ++k)
        if (k != n)
            context->drawLine({mGraphRect.x, lineY(k)}, {mGraphRect.x + mGraphRect.w, lineY(k)}, mGridLineWidth);
    HB_Colour* base = getColour(kColourBaseLine);
    context->setColour(base ? base : grid);
    context->drawLine({mGraphRect.x, lineY(n)}, {mGraphRect.x + mGraphRect.w, lineY(n)}, mBaseLineWidth);
}

void HB_View_GenericStep::drawStairs(HB_Context* context, float p)
{
    const int n = std::clamp(mNumSteps, 1, kMaxSteps);
    const float yb = baseY() + 0.5f;
    auto x = [&](int i) { return mGraphRect.x + static_cast<float>(i) * p; };
    if (useColour(context, kColourFill))
    {
        // Holds two corners for each step and the two ends on the base line, which is exactly full
        // at kMaxSteps steps. The limit on n above keeps the writes inside.
        vecT<float> polygon[2 * kMaxSteps + 2];
        int k = 0;
        polygon[k++] = {mGraphRect.x, yb};
        for (int i = 0; i < n; ++i)
        {
            const float y = valueY(mSteps[i]) + 0.5f;
            polygon[k++] = {x(i) + 0.5f, y};
            polygon[k++] = {x(i) + 0.5f + p, y};
        }
        polygon[k++] = {x(n - 1) + 0.5f + p, yb};
        context->fillPath(polygon, k, nullptr);
    }
    if (useColour(context, kColourLine))
    {
        // Starting from the base line makes the first riser come up from it. Each later riser
        // joins the previous level to the new one, and the line after the loop drops back to the
        // base.
        float level = yb;
        for (int i = 0; i < n; ++i)
        {
            const float y = valueY(mSteps[i]) + 0.5f;
            context->drawLine({x(i) + 0.5f, level}, {x(i) + 0.5f, y}, mLineWidth);
            context->drawLine({x(i) + 0.5f, y}, {x(i) + 0.5f + p, y}, mLineWidth);
            level = y;
        }
        context->drawLine({x(n - 1) + 0.5f + p, level}, {x(n - 1) + 0.5f + p, yb}, mLineWidth);
    }
    if (getColour(kColourDot))
        for (int i = 0; i < n; ++i) drawValueDot(context, i, p);
}

void HB_View_GenericStep::drawPolyline(HB_Context* context, float p)
{
    const int n = std::clamp(mNumSteps, 1, kMaxSteps);
    const float yb = baseY() + 0.5f;
    auto x = [&](int i) { return mGraphRect.x + static_cast<float>(i) * p; };
    const float firstY = valueY(mSteps[0]) + 0.5f;
    if (useColour(context, kColourFill))
    {
        vecT<float> polygon[kMaxSteps + 3];
        int k = 0;
        polygon[k++] = {mGraphRect.x, yb};
        for (int i = 0; i < n; ++i) polygon[k++] = {x(i), valueY(mSteps[i]) + 0.5f};
        // The outline ends at the value of the first step, one pitch after the last, which shows
        // the pattern as a loop that starts again.
        polygon[k++] = {x(n - 1) + p, firstY};
        polygon[k++] = {x(n - 1) + p, yb};
        context->fillPath(polygon, k, nullptr);
    }
    if (useColour(context, kColourLine))
    {
        for (int i = 1; i < n; ++i)
            context->drawLine({x(i - 1) + 0.5f, valueY(mSteps[i - 1]) + 0.5f}, {x(i) + 0.5f, valueY(mSteps[i]) + 0.5f},
                              mLineWidth);
        const float lastX = x(n - 1) + 0.5f;
        // Continues one pitch beyond the last point by mirroring the one before it. With a single
        // step there is none, so the closing line has no length.
        const float nextX = n > 1 ? 2.f * lastX - (x(n - 2) + 0.5f) : lastX;
        context->drawLine({lastX, valueY(mSteps[n - 1]) + 0.5f}, {nextX, firstY}, mLineWidth);
    }
    if (getColour(kColourDot))
        for (int i = 0; i < n; ++i) drawValueDot(context, i, p);
}

void HB_View_GenericStep::drawDot(HB_Context* context, vecT<float> centre)
{
    const float r = mDotSize / 2.f;
    const HB_Rect square{centre.x - r, centre.y - r, mDotSize, mDotSize};
    const HB_Rect& b = getBounds();
    // Skips a dot that lies wholly outside the view; one that overlaps the edge is still drawn.
    if (square.x > b.x + b.w || square.x + square.w < b.x || square.y > b.y + b.h || square.y + square.h < b.y) return;
    if (mDotShape == 1)
        context->fillCircle(centre, r);
    else
        context->fillRect(square);
}

void HB_View_GenericStep::drawValueDot(HB_Context* context, int i, float p)
{
    // The last available slot wins: a selected dot takes Meter, then SelectDot, then Dot. In
    // selection mode the current step gets no mark of its own.
    useColour(context, kColourDot);
    if (i == mCurrentStep && !mSelectionMode) useColour(context, kColourMeter);
    if (mSelectionMode && mSelected[i])
    {
        useColour(context, kColourSelectDot);
        useColour(context, kColourMeter);
    }
    drawDot(context, {mGraphRect.x + static_cast<float>(i) * p, valueY(mSteps[i])});
}

namespace
{

// 23 points: the half circle around a from the top through the left, the one around b from the
// bottom through the right, and the first point again.
int makeCapsulePath(vecT<float> a, vecT<float> b, float r, vecT<float>* out)
{
    constexpr float kPi = 3.1415927f;
    int k = 0;
    for (int j = 0; j <= 10; ++j)
    {
        const float t = static_cast<float>(j) * 0.1f * kPi;
        out[k++] = {a.x - r * std::sin(t), a.y - r * std::cos(t)};
    }
    for (int j = 0; j <= 10; ++j)
    {
        const float t = static_cast<float>(j) * 0.1f * kPi;
        out[k++] = {b.x + r * std::sin(t), b.y + r * std::cos(t)};
    }
    // Both callers reserve exactly 23 points, so a finer arc needs larger arrays in drawBars and
    // drawHoverMarker too.
    out[k] = out[0];
    return k + 1;
}

} // namespace

void HB_View_GenericStep::drawBars(HB_Context* context, float p)
{
    const int n = std::clamp(mNumSteps, 1, kMaxSteps);
    if (getColour(kColourLine))
        for (int i = 0; i < n; ++i)
        {
            const bool chosen = mSelectionMode && mSelected[i];
            // The hovered bar takes MeterStep, and falls back to the line colour if that slot is
            // empty.
            if (!(i == mHoverStep && useColour(context, kColourMeterStep))) useColour(context, kColourLine);
            if (i == mCurrentStep && !chosen)
            {
                useColour(context, kColourMeter);
                useColour(context, kColourMeterStep);
            }
            // The order sets the priority, with SelectStep strongest and SelectDot weakest.
            // Selection also overrides the mark of the current step, which is skipped for chosen
            // bars.
            if (chosen)
                for (int slot : {kColourSelectDot, kColourMeter, kColourMeterStep, kColourSelectStep})
                    useColour(context, slot);
            context->fillRect(barRect(i, p));
        }
    if (!useColour(context, kColourDot)) return;
    const float r = mDotSize / 2.f;
    vecT<float> cap[23];
    for (int i = 0; i < n; ++i)
    {
        if (!(i == mCurrentStep && useColour(context, kColourMeter))) useColour(context, kColourDot);
        if (mSelectionMode && mSelected[i])
        {
            if (i != mCurrentStep) useColour(context, kColourMeter);
            useColour(context, kColourSelectDot);
        }
        const HB_Rect bar = barRect(i, p);
        const float y = valueY(mSteps[i]);
        // A bar no wider than the dot gets a plain dot at its centre. Only wider bars get a cap
        // across their width, so the capsule ends, moved in by r on both sides, cannot cross.
        if (mDotSize >= bar.w)
            drawDot(context, {bar.x + bar.w / 2.f, y});
        else if (mDotShape == 1)
            context->fillPath(cap, makeCapsulePath({bar.x + r, y}, {bar.x + bar.w - r, y}, r, cap), nullptr);
        else
        {
            const vecT<float> box[5] = {
                {bar.x, y + r}, {bar.x, y - r}, {bar.x + bar.w, y - r}, {bar.x + bar.w, y + r}, {bar.x, y + r}};
            context->fillPath(box, 5, nullptr);
        }
    }
}

void HB_View_GenericStep::drawHoverMarker(HB_Context* context, int i, float p)
{
    // Tries SelectDot first and Dot only if that is missing, then falls back to a fixed orange, so
    // the marker shows even without either colour.
    if (!useColour(context, kColourSelectDot) && !useColour(context, kColourDot)) context->setRGBA(1.f, 0.5f, 0.f, 1.f);
    const HB_Rect bar = barRect(i, p);
    // The stroke is 2 pixels wide and centred on the outline, so taking 1 off puts its outer edge
    // on the sense radius: a radius of 5 is stroked from 4 - 1 = 3 to 4 + 1 = 5.
    const float rho = std::max(2.f, mDotSenseRadius - 1.f);
    const float y = valueY(mSteps[i]);
    if (rho >= bar.w)
    {
        const vecT<float> centre{bar.x + bar.w / 2.f, y};
        const HB_Rect square{centre.x - rho, centre.y - rho, 2.f * rho, 2.f * rho};
        const HB_Rect& b = getBounds();
        if (square.x > b.x + b.w || square.x + square.w < b.x || square.y > b.y + b.h || square.y + square.h < b.y)
            return;
        if (mDotShape == 1)
            context->strokeCircle(centre, rho, 2.f);
        else
            context->strokeRect(square, 2.f);
        return;
    }
    vecT<float> outline[23];
    if (mDotShape == 1)
    {
        context->strokePath(outline, makeCapsulePath({bar.x, y}, {bar.x + bar.w, y}, rho, outline), false, 2.f);
        return;
    }
    const vecT<float> box[5] = {{bar.x - rho, y + rho},
                                {bar.x - rho, y - rho},
                                {bar.x + bar.w + rho, y - rho},
                                {bar.x + bar.w + rho, y + rho},
                                {bar.x - rho, y + rho}};
    context->strokePath(box, 5, false, 2.f);
}

void HB_View_GenericStep::drawWave(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    const float x0 = b.x + 2.5f, y0 = b.y + 2.5f, w = b.w - 5.f, h = b.h - 5.f;
    // Must run from the oldest entry down, or the newest position would be copied into every
    // place. The shift happens once per draw, so the length of the trail in time depends on the
    // repaint rate.
    for (int k = 7; k > 0; --k)
    {
        mTrailX[k] = mTrailX[k - 1];
        mTrailY[k] = mTrailY[k - 1];
    }
    float lo = -1.f, hi = 1.f;
    if (const HB_parameter* wave = getParamInfo(kPortWaveVal))
    {
        lo = wave->minValue;
        hi = wave->maxValue;
    }
    // A wave parameter with equal limits would divide by zero below, so its span counts as 1.
    const float span = hi - lo != 0.f ? hi - lo : 1.f;
    // Puts the zero line where 0 falls in the parameter's range: in the middle for -1..1 and at
    // the bottom edge for 0..1. With -1..1 and a height of 90, a value of 0.5 then ends 22.5
    // pixels above it.
    const float zeroY = y0 + h * hi / span;
    mTrailX[0] = x0 + w * mWaveX;
    mTrailY[0] = zeroY - h * mWaveY / span;
    float r = 0.f, g = 0.f, bl = 0.f, a = 1.f;
    getColour(kColourDot)->getRGBA(&r, &g, &bl, &a);
    for (int k = 1; k < 8; ++k)
    {
        // Each older line keeps 0.7 of the opacity of the next newer one: 0.7, 0.49, and about
        // 0.08 for the seventh.
        context->setRGBA(r, g, bl, a * std::pow(0.7f, static_cast<float>(k)));
        // An x of exactly 0 counts as an unused place in the trail and is not drawn.
        if (mTrailX[k] != 0.f) context->drawLine({mTrailX[k], zeroY}, {mTrailX[k], mTrailY[k]}, 2.f);
    }
    useColour(context, kColourDot);
    context->drawLine({mTrailX[0], zeroY}, {mTrailX[0], mTrailY[0]}, 2.f);
}
