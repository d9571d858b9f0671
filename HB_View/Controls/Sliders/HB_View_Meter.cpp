/*
 * Polls engine values on the GUI tick, keeps a copy of what was last shown and repaints when that
 * copy goes out of date. timer() runs the polls in a fixed order; they write mShownValue, mLevels
 * and mDivisor, and draw() paints from these copies. Both record ports share mLevels and one
 * countdown. The editor menu and the script properties change the options that polling and drawing
 * branch on, and outputControl() writes them in the form setProperty() reads.
 */
#include "Controls/Sliders/HB_View_Meter.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include <string>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const int32_t kMeterKinds[] = {3};
const int32_t kRecordKinds[] = {260};
const HB_PortDescriptor kMeterPorts[HB_View_Meter::kNumPorts] = {{0, "Meter Value", 1, kMeterKinds},
                                                                 {1, "MultiMeter", 1, kRecordKinds},
                                                                 {2, "SurroundVU", 1, kRecordKinds}};
const HB_Name32 kMeterColourNames[HB_View_Meter::kNumColourSlots] = {
    "Background", "Border", "Value", "Value2", "Value3", "Value4", "Value5", "Value6", "Value7", "Value8"};
const HB_Name32 kMeterGraphicNames[HB_View_Meter::kNumGraphicSlots] = {"MeterBackground", "MeterValue",
                                                                       "MeterHandle"};
// GUI-editor items: the high 16 bits name the option, kind 5
enum EditItem : int32_t
{
    kItemVertical = 0x10005,
    kItemModuleUpdate = 0x20005,
    kItemDimming = 0x30005,
    kItemRunningLight = 0x40005,
};
constexpr int32_t kNativeItem = 0x20000, kNativeChecked = 0x40000, kNativeSeparator = 0x80000;
// A mask of three bits; refreshModule() passes over a parameter that has at least one of them set.
constexpr uint32_t kSkippedOnModuleUpdate = 0x10000500;

bool inWindow(float v, float lo, float hi)
{
    // The upper end is excluded so that neighbouring windows share no value: with [0, 1) and [1,
    // 2) the value 1.0 lights the second lamp and not both.
    return v >= lo && v < hi;
}

} // namespace

HB_ViewControl* HB_View_Meter::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Meter(viewMan, bounds);
}

HB_View_Meter::HB_View_Meter(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Meter");
    setup(0, kNumPorts, kMeterPorts, 0, nullptr, kNumColourSlots, kMeterColourNames, kNumGraphicSlots,
          kMeterGraphicNames, true);
}

HB_View_Interface* HB_View_Meter::viewInterface() const
{
    HB_ViewMan* viewMan = getViewMan();
    return viewMan ? viewMan->getViewInterface() : nullptr;
}

bool HB_View_Meter::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (parameter && i == kPortValue)
    {
        mMinimum = parameter->minValue;
        mMaximum = parameter->maxValue;
        mDefault = parameter->defaultValue;
    }
    // A new binding may log a zero divisor once more; drawMarks() sets the flag again.
    if (i == kPortMultiMeter) mDivisorLogged = false;
    return HB_ViewControl::connectParameterPort(i, parameter);
}

const void* HB_View_Meter::getPortParameterValue(int /*i*/)
{
    return &mShownValue;
}

void HB_View_Meter::setParameterValue(int i, const void* value)
{
    if (value) mShownValue = *static_cast<const float*>(value);
    HB_ViewControl::setParameterValue(i, value);
    invalidate();
}

// --- polling ---

bool HB_View_Meter::pollRecord(int port, bool withDivisor)
{
    // Returns true solely for a missing multi-meter record, which makes timer() give up the tick.
    // An unbound port, a hidden control or a skipped tick returns false, so the remaining ports
    // still get their turn.
    const HB_parameter* p = getParamInfo(port);
    HB_View_Interface* bridge = viewInterface();
    if (!p || !bridge || !isVisible(true)) return false;
    // After an unchanged record the count is 4, so four calls return early and the fifth reads
    // again; at 0 the next call reads at once.
    if (mPollCountdown-- > 0) return false;
    const auto* record = static_cast<const HB_MultiMeterRecord*>(bridge->getParameterValue(p->paramNumber));
    if (!record)
    {
        if (withDivisor) HB_STD::debugPrint("HB_MultiMeterRecord* mr = (HB_MultiMeterRecord*) is NULL");
        return withDivisor; // a missing multi-meter record ends the tick
    }
    // Compared before the levels, because equal levels return early below and a new divisor alone
    // can move the marks.
    if (withDivisor && record->divisor != mDivisor)
    {
        mDivisor = record->divisor;
        mPollCountdown = 0;
        invalidate();
    }
    if (std::memcmp(record->level, mLevels.data(), mLevels.size()) == 0)
    {
        mPollCountdown = kUnchangedPollSkip;
        return false;
    }
    std::memcpy(mLevels.data(), record->level, mLevels.size());
    mPollCountdown = 0;
    invalidate();
    return false;
}

void HB_View_Meter::timer()
{
    if (pollRecord(kPortMultiMeter, true)) return;
    pollRecord(kPortSurround, false);
    pollValue();
}

void HB_View_Meter::pollValue()
{
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_View_Interface* bridge = viewInterface();
    if (!p || !bridge || !isVisible(true)) return;
    const auto* current = static_cast<const float*>(bridge->getParameterValue(p->paramNumber));
    if (!current) return;
    const float v = *current;
    // Running light: the value is stored at once, so the comparison further down finds no
    // difference and adds no second repaint. With a window from 2 to 3, a step from 2.2 to 2.6
    // repaints only when dimming is on, 2.6 to 3.0 repaints because the lamp goes out, and 3.0 to
    // 4.0 does not repaint.
    if (mRunningLight && v != mShownValue)
    {
        const float lo = mRunningStep, hi = mRunningStep + mRunningRange;
        const bool was = inWindow(mShownValue, lo, hi), now = inWindow(v, lo, hi);
        mShownValue = v;
        // without dimming only entering and leaving the window redraw
        if ((now && (mDimming || !was)) || (was && !now)) setParameterValue(kPortValue, &v);
    }
    else if (mModuleUpdate && !mRunningLight && v != mShownValue)
    {
        mShownValue = v;
        refreshModule(p);
    }
    if (HB_Graphic* strip = getGraphic(kGraphicValue))
    {
        // Only a change of the rounded index into the strip counts. With 11 children f is 10: 0.50
        // and 0.54 both give 5, while 0.56 gives 6 and repaints.
        const auto f = static_cast<float>(strip->getNumChildren() - 1);
        if (std::trunc(f * mShownValue + 0.5f) == std::trunc(f * v + 0.5f)) return;
    }
    else if (!(std::fabs(v - mShownValue) > 0.01f))
        return;
    // Smaller changes are not stored, so slow drift adds up against the last shown value: from
    // 0.500, 0.505 is passed over and 0.512 repaints.
    mShownValue = v;
    invalidate();
}

// Hands every control of the meter's module its parameter's current value again.
void HB_View_Meter::refreshModule(const HB_parameter* meter)
{
    HB_View_Interface* bridge = viewInterface();
    const int32_t count = bridge->getNumParameters();
    // Starts at the module's first parameter: number 42 with module index 5 starts at 37. The walk
    // relies on a module's parameters being numbered without a gap, as it stops at the first one
    // of another module.
    for (int32_t i = std::max(0, meter->paramNumber - meter->moduleParamNumber); i < count; ++i)
    {
        const HB_parameter* p = bridge->getParamInfo(i, false);
        if (!p || p->moduleNumber != meter->moduleNumber) break;
        if ((p->type & 0xFF) == k_meter || (p->flags & kSkippedOnModuleUpdate)) continue;
        if (const void* value = bridge->getParameterValue(i)) bridge->extern_setParameter(i, value, false);
    }
}

// --- drawing ---

void HB_View_Meter::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // The clamp writes back to the member, so drawValue() can count on a value within the limits
    // and needs no lower bound for n.
    mShownValue = std::clamp(mShownValue, mMinimum, mMaximum);
    const HB_Rect& b = *getBoundsPointer();
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    if (getParamInfo(kPortValue)) drawValue(context);
    if (getParamInfo(kPortMultiMeter)) drawMarks(context);
    if (getParamInfo(kPortSurround)) drawSurround(context);
}

void HB_View_Meter::drawValue(HB_Context* context)
{
    const HB_Rect& b = *getBoundsPointer();
    const float range = mMaximum - mMinimum;
    if (range == 0.f) return;
    const float n = std::min(1.f, (mShownValue - mMinimum) / range);
    const float offset = mShownValue - mRunningStep;
    const bool lit = offset >= 0.f && offset < mRunningRange;
    if (HB_Graphic* strip = getGraphic(kGraphicValue))
    {
        // A running light uses just the two ends of the strip, 1 or 0; otherwise the normalised
        // value is passed. The strip replaces both bar and handle.
        strip->draw(context, b, nullptr, nullptr, mRunningLight ? (lit ? 1.f : 0.f) : n, 0.f, 1.f);
        return;
    }
    if (mRunningLight && !lit) return;
    // Serves as the level of a plain meter and as the brightness of a lamp. Dimming fades across
    // the window: step 4, range 1 and value 4.25 give 0.75.
    const float brightness = !mRunningLight ? n : mDimming ? 1.f - offset / mRunningRange : 1.f;
    const HB_Rect bar{b.x + 1.f, b.y + 1.f, b.w - 2.f, b.h - 2.f};
    if (HB_Colour* c = getColour(kColourValue))
    {
        if (mRunningLight)
        {
            context->setRGBA(c->getRed(), c->getGreen(), c->getBlue(), c->getAlpha() * brightness);
            context->fillRect(bar);
        }
        else if (mVertical)
        {
            context->setColour(c);
            // The bar grows from the position of value 0, not from the edge. With limits -1 and 1
            // and a height of 100, y0 lies 50 above the bottom; value 0.5 gives h = 25 going up,
            // -0.5 the same length going down.
            const float y0 = bar.y + bar.h + mMinimum * bar.h / range;
            const float h = std::fabs(mShownValue / range) * bar.h;
            context->fillRect({bar.x, mShownValue > 0.f ? y0 - h : y0, bar.w, h});
        }
        else
        {
            context->setColour(c);
            const float x0 = bar.x - mMinimum * bar.w / range;
            const float w = std::fabs(mShownValue / range) * bar.w;
            context->fillRect({mShownValue < 0.f ? x0 - w : x0, bar.y, w, bar.h});
        }
    }
    HB_Graphic* handle = getGraphic(kGraphicHandle);
    // Width or height is a divisor below, depending on the direction, so a handle lacking either
    // is not drawn.
    if (!handle || handle->getWidth() <= 0.f || handle->getHeight() <= 0.f) return;
    // The handle fills the meter's breadth and keeps its proportions. A 20 by 10 picture in a
    // vertical meter 40 wide and 120 high becomes 20 high, and brightness 0.25 puts it 75 below
    // the top.
    HB_Rect r = b;
    if (mVertical)
        r.h = b.w * handle->getHeight() / handle->getWidth(), r.y = b.y + (1.f - brightness) * (b.h - r.h);
    else
        r.w = b.h * handle->getWidth() / handle->getHeight(), r.x = b.x + brightness * (b.w - r.w);
    handle->draw(context, r, nullptr, nullptr, brightness, 0.f, 1.f);
}

void HB_View_Meter::drawMarks(HB_Context* context)
{
    const HB_Rect& b = *getBoundsPointer();
    float scale = kDefaultScale;
    // Without a divisor 254 is full scale, one below the 255 that marks an absent channel. The
    // message appears once until the next binding, not on each repaint.
    if (mDivisor != 0)
        scale = 1.f / static_cast<float>(mDivisor);
    else if (!mDivisorLogged)
    {
        HB_STD::debugPrint("div not set - %d", mDivisor);
        mDivisorLogged = true;
    }
    for (int k = 0; k < 8; ++k)
    {
        const uint8_t level = mLevels[static_cast<size_t>(k)];
        if (level == HB_MultiMeterRecord::kAbsent) continue;
        if (HB_Colour* c = getColour(kColourValue + k)) context->setColour(c);
        // levels above the divisor come from the engine: keep the mark inside the bounds
        const float at = std::clamp(static_cast<float>(level) * scale, 0.f, 1.f);
        // One pixel is taken off the length so that the mark stays inside at both ends: at height
        // 100, at = 1 gives offset 0 and at = 0 gives 99.
        if (mVertical)
            context->fillRect({b.x, b.y + (1.f - at) * (b.h - 1.f), b.w, 1.f});
        else
            context->fillRect({b.x + at * (b.w - 1.f), b.y, 1.f, b.h});
    }
}

void HB_View_Meter::drawSurround(HB_Context* context)
{
    HB_Graphic* lamp = getGraphic(kGraphicValue);
    if (!lamp) return;
    const HB_Rect& b = *getBoundsPointer();
    // Rounds an eighth of a whole width up: 100 gives 107 / 8, cut to 13.
    const float cellW = std::trunc((b.w + 7.f) * 0.125f);
    const float cellH = std::trunc(b.h * 0.5f);
    for (int k = 0; k < 8; ++k)
    {
        const uint8_t level = mLevels[static_cast<size_t>(k)];
        const float x = b.x + static_cast<float>(k) * cellW;
        // High nibble for the upper lamp, low nibble for the lower: 0xA5 draws 10/15 above and
        // 5/15 below. Here 255 means both lamps full, not an absent channel.
        lamp->draw(context, {x, b.y, cellW, cellH}, nullptr, nullptr, static_cast<float>(level >> 4) / 15.f,
                   0.f, 1.f);
        lamp->draw(context, {x, b.y + cellH, cellW, cellH}, nullptr, nullptr,
                   static_cast<float>(level & 15) / 15.f, 0.f, 1.f);
    }
}

// --- editor menu, copying, script ---

void HB_View_Meter::addEditMenuItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kNativeSeparator, nullptr);
    const std::pair<int32_t, bool> items[] = {{kItemVertical, mVertical},
                                              {kItemModuleUpdate, mModuleUpdate},
                                              {kItemDimming, mDimming},
                                              {kItemRunningLight, mRunningLight}};
    const char* titles[] = {"vertical", "ModuleUpdate", "Dimming", "RunningLight"};
    for (size_t i = 0; i < 4; ++i)
        viewMan->addNativeMenuItem(parent, items[i].first, titles[i], nullptr,
                                   kNativeItem | (items[i].second ? kNativeChecked : 0), nullptr);
}

int HB_View_Meter::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                       const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    // Only ids whose low half is 5 are the meter's own: 0x30005 toggles dimming, while other kinds
    // go to the base class.
    if (source != kEditMenuSource || (item->id & 0xffff) != 5)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    switch (item->id)
    {
    case kItemVertical:
        mVertical = !mVertical;
        break;
    case kItemModuleUpdate:
        mModuleUpdate = !mModuleUpdate;
        break;
    case kItemDimming:
        mDimming = !mDimming;
        break;
    case kItemRunningLight:
        mRunningLight = !mRunningLight;
        break;
    default:
        break;
    }
    invalidate();
    return 1;
}

// A copied lamp becomes the next lamp of the chain.
void HB_View_Meter::copyPropertiesTo(HB_ViewControl* copy)
{
    auto* other = dynamic_cast<HB_View_Meter*>(copy);
    if (!other) return;
    other->mVertical = mVertical;
    other->mDimming = mDimming;
    if (!mRunningLight) return;
    // The copy listens to the same parameter, and its window starts where this one ends: step 2
    // and range 1 give the copy step 3. Copying the copy continues the row.
    if (const HB_parameter* p = getParamInfo(kPortValue)) other->connectParameterPort(kPortValue, p);
    other->mRunningLight = true;
    other->mRunningStep = mRunningStep + mRunningRange;
    other->mRunningRange = mRunningRange;
}

void HB_View_Meter::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    if (!file) return;
    const char* name = getName();
    std::fprintf(file, "\nPROPERTY control='%s' name='direction' id='0' value='%s'", name,
                 mVertical ? "vertical" : "horizontal");
    // Options that are off are not written; setProperty() only switches them on, so a missing line
    // stands for off.
    if (mModuleUpdate)
        std::fprintf(file, "\nPROPERTY control='%s' name='ModuleUpdate' id='0' value='Yes'", name);
    if (mDimming) std::fprintf(file, "\nPROPERTY control='%s' name='Dimming' id='0' value='Yes'", name);
    if (!mRunningLight) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='RunningLight' id='0' value='Yes'", name);
    std::fprintf(file, "\nPROPERTY control='%s' name='runningStep' id='0' value='%.2f'", name,
                 static_cast<double>(mRunningStep));
    std::fprintf(file, "\nPROPERTY control='%s' name='runningRange' id='0' value='%.2f'", name,
                 static_cast<double>(mRunningRange));
}

void HB_View_Meter::setProperty(const char* name, int32_t id, const char* value)
{
    const std::string key = name ? name : "";
    const char* text = value ? value : "";
    if (key == "direction") mVertical = std::strcmp(text, "vertical") == 0;
    // The mere presence of these three properties switches the option on; their value is not
    // looked at.
    if (key == "ModuleUpdate") mModuleUpdate = true;
    if (key == "Dimming") mDimming = true;
    if (key == "RunningLight") mRunningLight = true;
    float number = 0.f;
    // A text that is no number leaves the earlier value in place.
    if (key == "runningStep" && SScanf(text, "%f", &number) == 1) mRunningStep = number;
    if (key == "runningRange" && SScanf(text, "%f", &number) == 1) mRunningRange = number;
    HB_ViewControl::setProperty(name, id, value);
}
