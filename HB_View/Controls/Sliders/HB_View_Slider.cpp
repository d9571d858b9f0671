#include "Controls/Sliders/HB_View_Slider.h"

#include "Controls/Basic/HB_View_ValueNames.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

const int32_t kSliderValueKinds[] = {1, 2, 0};
const int32_t kSliderMeterKinds[] = {3};
const int32_t kSliderComplexKinds[] = {4};
const HB_PortDescriptor kSliderPorts[HB_View_Slider::kNumPorts] = {
    {0, "Slider Value", 3, kSliderValueKinds}, {1, "Feedback", 1, kSliderMeterKinds}, {2, "Snapping", 1, kSliderComplexKinds}};
const HB_Name32 kSliderColourNames[HB_View_Slider::kNumColourSlots] = {"Background", "Border", "Value"};
const HB_Name32 kSliderGraphicNames[HB_View_Slider::kNumGraphicSlots] = {"SliderBackground", "SliderValue",
                                                                         "SliderHandle"};
// "Iterative Mode" lives in the section "Slider"; its choices are "Off", "Only Buttons", "All"
const HB_PreferenceHandlerRecord kSliderPreferences[] = {{"Slider", "Iterative Mode", "Off", 0, 4}};

enum SliderEditItem : int32_t
{
    kSliderItemVertical = 0x10005,
    kItemUpsideDown = 0x20005,
};
constexpr int32_t kValueToStringCode = 16;       // "None" of the value-to-text choice
constexpr int32_t kConverterCode = 0x10000 | 16; // one of the registered converters
constexpr int32_t kLinkItemKind = 16;
constexpr int32_t kSliderNativeItem = 0x20000, kSliderNativeChecked = 0x40000, kSliderNativeSeparator = 0x80000;
constexpr uint32_t kEditTrackRGBA = 0xff880044;

// 2, 2.5, 5, 10, 20, 25, 50, 100, ...: the round factors of a drag step
float roundFactor(int i)
{
    static const float kMantissas[] = {2.f, 2.5f, 5.f, 10.f};
    return kMantissas[i % 4] * std::pow(10.f, static_cast<float>(i / 4));
}

} // namespace

HB_ViewControl* HB_View_Slider::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Slider(viewMan, bounds);
}

HB_View_Slider::HB_View_Slider(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_View_ModClient(viewMan, bounds)
{
    setNumberedName("Slider");
    setup(0, kNumPorts, kSliderPorts, 0, nullptr, kNumColourSlots, kSliderColourNames, kNumGraphicSlots,
          kSliderGraphicNames, false);
    setWheelEnabled(true);
    registerPrefHandler("Iterative Mode",
                        [this](const char* value)
                        {
                            const std::string v = value ? value : "";
                            mIterativeMode = v == "Only Buttons" ? kIterativeOnlyButtons
                                             : v == "All"        ? kIterativeAll
                                                                 : kIterativeOff;
                        });
}

HB_View_Slider::~HB_View_Slider() = default;

std::span<const HB_PreferenceHandlerRecord> HB_View_Slider::collectPreferenceHandlers() const
{
    return kSliderPreferences;
}

// --- ports and values ---

bool HB_View_Slider::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (parameter && i == kPortFeedback) setTimerActive(true);
    if (parameter && i == kPortValue)
    {
        mMinimum = parameter->minValue;
        mMaximum = parameter->maxValue;
        mDefault = parameter->defaultValue;
        if ((parameter->type & 0xFF) == k_int)
        {
            mIntegerMode = true;
            HB_ViewMan* viewMan = getViewMan();
            mValueTexts = getValueNames(viewMan ? viewMan->getViewInterface() : nullptr, parameter);
        }
    }
    return HB_View_ModClient::connectParameterPort(i, parameter);
}

const void* HB_View_Slider::getPortParameterValue(int /*i*/)
{
    return &mValue;
}

void HB_View_Slider::setParameterValue(int i, const void* value)
{
    if (value) mValue = *static_cast<const float*>(value);
    HB_View_ModClient::setParameterValue(i, value);
    invalidate();
}

void HB_View_Slider::setAndSendParameterValue(int i, const void* value)
{
    if (!value) return;
    const float v = std::clamp(*static_cast<const float*>(value), mMinimum, mMaximum);
    const float range = mMaximum != mMinimum ? mMaximum - mMinimum : 1.f;
    mLayerSelection.selectNormalised((v - mMinimum) / range);
    HB_View_ModClient::setAndSendParameterValue(i, &v);
    if (getParamInfo(kPortValue) && mIntegerMode) showIntegerInfo();
}

void HB_View_Slider::showIntegerInfo()
{
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!p || !bridge || !record) return;
    const HB_ModuleInfo* module = bridge->getModuleInfo(p->moduleNumber);
    record->setOwner(module ? module->longName : ""); // the info field shows the module's long name
    record->setTitle(p->longName);
    std::string text;
    const auto index = static_cast<int64_t>(mValue - p->minValue);
    if (const HB_ControlPort* port = getPort(kPortValue); port && port->converter)
    {
        HB_ValueToString::ParameterLookup lookup;
        text = port->converter->convertParameter(lookup, p, &mValue, 0).toString();
    }
    else if (index >= 0 && index < static_cast<int64_t>(mValueTexts.size()))
        text = mValueTexts[static_cast<size_t>(index)].data();
    else
        text = std::to_string(static_cast<int32_t>(mValue));
    record->setValueText(text.c_str());
    viewMan->commitInfoDisplayRecord(0, 1);
}

void HB_View_Slider::timer()
{
    const HB_parameter* feedback = getParamInfo(kPortFeedback);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!feedback || !bridge || !isVisible(true)) return;
    const auto* v = static_cast<const float*>(bridge->getParameterValue(feedback->paramNumber));
    if (!v || *v == mFeedbackValue) return; // a NaN differs from everything
    mFeedbackValue = *v;
    invalidate();
}

// --- geometry ---

HB_Rect HB_View_Slider::getTrackRect() const
{
    const HB_Rect& b = *&getBounds();
    return {b.x + mLeftInset, b.y + mTopInset, b.w - (mLeftInset + mRightInset),
            b.h - (mTopInset + mBottomInset)};
}

float HB_View_Slider::trackPosition() const
{
    const float t = (mValue - mMinimum) / (mMaximum - mMinimum);
    return mUpsideDown ? 1.f - t : t;
}

HB_Rect HB_View_Slider::computeHandleRect(float t)
{
    HB_Rect r = getTrackRect();
    HB_Graphic* handle = getGraphic(kGraphicHandle);
    if (handle && handle->getWidth() > 0.f && handle->getHeight() > 0.f)
    {
        if (mVertical)
        {
            const float h = r.w * handle->getHeight() / handle->getWidth();
            r.y += (1.f - t) * (r.h - h);
            r.h = h;
            mHandleExtent = h;
        }
        else
        {
            const float w = r.h * handle->getWidth() / handle->getHeight();
            r.x += t * (r.w - w);
            r.w = w;
            mHandleExtent = w;
        }
    }
    else if (mVertical)
        r.y += (1.f - t) * r.h, r.h = 0.f;
    else
        r.x += t * r.w, r.w = 0.f;
    mHandleRect = r;
    return r;
}

bool HB_View_Slider::getHandleCentre(vecT<float>* centre)
{
    const HB_Rect r = computeHandleRect(trackPosition());
    if (centre) *centre = {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    return true;
}

bool HB_View_Slider::isPointInHandle(vecT<float> p)
{
    if (!getGraphic(kGraphicHandle)) return false;
    const HB_Rect r = computeHandleRect(trackPosition());
    return r.x <= p.x && p.x <= r.x + r.w && r.y <= p.y && p.y <= r.y + r.h;
}

float HB_View_Slider::handleSizeAlongTrack(float length) const
{
    if (!getGraphic(kGraphicHandle)) return 0.f;
    const float h = mVertical ? mHandleRect.h : mHandleRect.w;
    return h == length ? length - 1.f : h;
}

float HB_View_Slider::positionToValue(vecT<float> p)
{
    const HB_Rect track = getTrackRect();
    const float c = mVertical ? p.y : p.x;
    const float s = mVertical ? track.y : track.x;
    const float L = mVertical ? track.h : track.w;
    float n;
    if (mIntegerMode)
        n = std::clamp((c - s) / L, 0.f, 1.f);
    else
    {
        const float h = handleSizeAlongTrack(L);
        n = std::clamp((c - s - h * 0.5f) / (L - h), 0.f, 1.f);
    }
    if (mVertical) n = 1.f - n;
    if (mUpsideDown) n = 1.f - n;
    if (!mIntegerMode) return mMinimum + (mMaximum - mMinimum) * n;
    const float v = std::trunc((mMaximum - mMinimum + 1.f) * n + mMinimum);
    return std::clamp(v, mMinimum, mMaximum);
}

float HB_View_Slider::valuePerPixel()
{
    const HB_Rect track = getTrackRect();
    const float L = mVertical ? track.h : track.w;
    const float r = mMaximum - mMinimum;
    const float T = L - handleSizeAlongTrack(L);
    float f = 1.f;
    if (T <= 0.f || r <= 0.f)
        f = 1.f; // a collapsed track or range: one unit per pixel rather than a division by zero
    else if (r > 1.5f * T)
    {
        int i = 0;
        while (r > 1.5f * T * roundFactor(i))
            ++i;
        f = roundFactor(i);
    }
    else if (r < T)
    {
        int i = 0;
        while (1.5f * T / roundFactor(i) > r)
            ++i;
        f = 1.f / roundFactor(i);
    }
    return mMoveMultiplier != 0.f ? f / mMoveMultiplier : f;
}

// --- drawing ---

void HB_View_Slider::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (mFeedbackIsValue) mValue = mFeedbackValue;
    const HB_Rect& bounds = *getBoundsPointer();
    const float t = trackPosition();
    bool spot = isMatrixSpotVisible();
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
    {
        float b = mBackgroundNeedsValue ? t : 1.f;
        if (mBackgroundSwitchModAssign)
        {
            b = spot ? (hasMatrixTarget() ? 1.f : 0.5f) : 0.f;
            if (spot) spot = hasMatrixTarget();
        }
        background->draw(context, mBackgroundFullRect ? bounds : getTrackRect(), nullptr, nullptr, b, 0.f,
                         1.f);
    }
    if (HB_Graphic* handle = getGraphic(kGraphicHandle))
        handle->draw(context, computeHandleRect(t), nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1.f, bounds.h - 1.f}, 1.f);
    }
    if (HB_Graphic* value = getGraphic(kGraphicValue))
        value->draw(context, bounds, nullptr, nullptr, (mValue - mMinimum) / (mMaximum - mMinimum), 0.f, 1.f);
    drawValueBar(context);
    const bool inset = mLeftInset != 0.f || mTopInset != 0.f || mRightInset != 0.f || mBottomInset != 0.f;
    if ((getEditFlags() & kEditMode) && inset)
    {
        const HB_Rect track = getTrackRect();
        context->setRGBA32(kEditTrackRGBA);
        context->strokeRect({track.x + 0.5f, track.y + 0.5f, track.w - 1.f, track.h - 1.f}, 1.f);
    }
    if (spot) drawMatrixSpot(context);
}

// The bar grows from the value zero in either direction.
void HB_View_Slider::drawValueBar(HB_Context* context)
{
    HB_Colour* colour = getColour(kColourValue);
    if (!colour) return;
    const HB_Rect& b = *getBoundsPointer();
    const HB_Rect bar{b.x + 1.f, b.y + 1.f, b.w - 2.f, b.h - 2.f};
    const HB_parameter* meter = getParamInfo(kPortFeedback);
    const float lo = meter ? meter->minValue : mMinimum;
    const float R = (meter ? meter->maxValue : mMaximum) - lo;
    const float val = meter ? mFeedbackValue : mValue;
    if (R == 0.f || !std::isfinite(val)) return;
    context->setColour(colour);
    if (mVertical)
    {
        const float y0 = bar.y + bar.h + lo * bar.h / R;
        const float h = std::fabs(val / R) * bar.h;
        context->fillRect({bar.x, val > 0.f ? y0 - h : y0, bar.w, h});
    }
    else
    {
        const float x0 = bar.x - lo * bar.w / R;
        const float w = std::fabs(val / R) * bar.w;
        context->fillRect({val < 0.f ? x0 - w : x0, bar.y, w, bar.h});
    }
}

void HB_View_Slider::drawModulation(HB_Context* context, bool half, HB_Colour* beam, HB_Colour* core,
                                    float depth)
{
    if (depth == 0.f) return;
    const HB_Rect& b = *getBoundsPointer();
    const HB_Rect h = computeHandleRect(trackPosition());
    const vec2 c{h.x + h.w * 0.5f, h.y + h.h * 0.5f};
    const float k = half ? 0.5f : 1.f;
    float endY = c.y - depth * 0.01f * k * (b.h - h.h - mTopInset - mBottomInset);
    endY = std::clamp(endY, b.y + h.h * 0.5f, std::max(b.y + h.h * 0.5f, b.y + b.h - h.h * 0.5f));
    const vec2 path[2] = {c, {c.x, endY}};
    if (beam)
    {
        context->setColour(beam);
        context->strokePath(path, 2, false, 3.f);
    }
    if (core)
    {
        context->setColour(core);
        context->strokePath(path, 2, false, 1.5f);
    }
}

// --- messages and menus ---

void HB_View_Slider::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message != kMessageLinkMenu) return HB_View_ModClient::receiveMessage(sender, message, value, data);
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || (getEditFlags() & kEditDisposal)) return;
    const int32_t flags = data == this ? kSliderNativeItem | kSliderNativeChecked : 0;
    viewMan->addNativeMenuItem(value, value * 65536 + kLinkItemKind, getName(), nullptr, flags, this);
}

void HB_View_Slider::addEditMenuItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kSliderNativeSeparator, nullptr);
    viewMan->addNativeMenuItem(parent, kSliderItemVertical, "vertical", nullptr,
                               kSliderNativeItem | (mVertical ? kSliderNativeChecked : 0), nullptr);
    viewMan->addNativeMenuItem(parent, kItemUpsideDown, "upsideDown", nullptr,
                               kSliderNativeItem | (mUpsideDown ? kSliderNativeChecked : 0), nullptr);
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kSliderNativeSeparator, nullptr);
    buildValueToStringMenu(kPortValue, "Value To String", kValueToStringCode);
    mLayerSelection.addEditMenuItems(viewMan, 2u);
}

int HB_View_Slider::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                        const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    if (mLayerSelection.handleMenuItem(source, chosen, item)) return 1;
    if (source != kEditMenuSource) return HB_View_ModClient::handleMenuPerformed(point, source, chosen, item);
    switch (item->id)
    {
    case kSliderItemVertical:
        mVertical = !mVertical;
        break;
    case kItemUpsideDown:
        mUpsideDown = !mUpsideDown;
        break;
    case kValueToStringCode:
        getPort(kPortValue)->converter = nullptr;
        break;
    case kConverterCode:
        getPort(kPortValue)->converter = static_cast<const HB_ValueToString::Converter*>(item->data);
        break;
    default:
        return HB_View_ModClient::handleMenuPerformed(point, source, chosen, item);
    }
    invalidate();
    return 1;
}

// --- script ---

int HB_View_Slider::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = HB_View_ModClient::getPropertyDescriptors(d);
    d[n++] = {kFloat, "leftInset", nullptr, &mLeftInset, 0.f, 20.f, 0.f, 1.f};
    d[n++] = {kFloat, "rightInset", nullptr, &mRightInset, 0.f, 20.f, 0.f, 1.f};
    d[n++] = {kFloat, "topInset", nullptr, &mTopInset, 0.f, 20.f, 0.f, 1.f};
    d[n++] = {kFloat, "bottomInset", nullptr, &mBottomInset, 0.f, 20.f, 0.f, 1.f};
    d[n++] = {kBoolean, "feedbackIsValue", nullptr, &mFeedbackIsValue, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kBoolean, "wantRTZ", nullptr, &mReturnToDefault, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kBoolean, "backgroundNeedsValue", nullptr, &mBackgroundNeedsValue, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kBoolean, "BG Full Rect", nullptr, &mBackgroundFullRect, 0.f, 1.f, 1.f, 1.f};
    d[n++] = {kBoolean, "BG Switch ModAssign", nullptr, &mBackgroundSwitchModAssign, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kBoolean, "enableRelative", nullptr, &mRelativeEnabled, 0.f, 1.f, 1.f, 1.f};
    d[n++] = {kFloat, "relativeMoveMultiplier", nullptr, &mMoveMultiplier, 0.1f, 10.f, 1.f, 0.1f};
    return n;
}

void HB_View_Slider::outputControl(FILE* file)
{
    HB_View_ModClient::outputControl(file);
    if (!file) return;
    const char* name = getName();
    std::fprintf(file, "\nPROPERTY control='%s' name='direction' id='0' value='%s'", name,
                 mVertical ? "vertical" : "horizontal");
    if (mUpsideDown)
        std::fprintf(file, "\nPROPERTY control='%s' name='order' id='0' value='upsideDown'", name);
}

void HB_View_Slider::outputProperties(FILE* file)
{
    HB_View_ModClient::outputProperties(file);
    mLayerSelection.writeProperties(file, getName());
}

void HB_View_Slider::setProperty(const char* name, int32_t id, const char* value)
{
    const char* text = value ? value : "";
    if (name && std::strcmp(name, "direction") == 0) mVertical = std::strcmp(text, "vertical") == 0;
    if (name && std::strcmp(name, "order") == 0) mUpsideDown = std::strcmp(text, "upsideDown") == 0;
    mLayerSelection.setProperty(name, id, value, getViewMan());
    HB_View_ModClient::setProperty(name, id, value);
}

void HB_View_Slider::copyPropertiesTo(HB_ViewControl* copy)
{
    auto* other = dynamic_cast<HB_View_Slider*>(copy);
    if (!other) return;
    other->mVertical = mVertical;
    other->mUpsideDown = mUpsideDown;
}
