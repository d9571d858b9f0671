#include "Graphics/HB_View_StackLayers.h"

#include "Core/Format/HB_STD_Format.h"
#include "Drawing/HB_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

void describeLayer(HB_View_Property::Descriptor& d, const char* name, float* value, float min, float max)
{
    d = {};
    d.type = HB_View_Property::kFloat;
    HB_STD::copyString32(d.name, name);
    d.value = value;
    d.min = min;
    d.max = max;
    d.precision = 1.f;
}

// Script values are not clamped on reading: a layer only ever works with its range.
float layerValue(float v, float min, float max)
{
    return std::isfinite(v) ? std::clamp(v, min, max) : 0.f;
}

} // namespace

HB_View_StackBlur::HB_View_StackBlur(HB_ViewMan* viewMan, int themeNumber) : HB_Graphic(viewMan, themeNumber)
{
    setNumberedName("Blur");
}

int HB_View_StackBlur::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    const int n = HB_Graphic::getPropertyDescriptors(d);
    describeLayer(d[n], "Blur", &blur, 0.f, 100.f);
    return n + 1;
}

void HB_View_StackBlur::draw(HB_Context* context, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float)
{
    if (!context) return;
    const float a = layerValue(blur, 0.f, 100.f) * 0.01f;
    if (a > 0.f) context->smearDirections(a, a, a, a);
}

HB_View_StackHSV::HB_View_StackHSV(HB_ViewMan* viewMan, int themeNumber) : HB_Graphic(viewMan, themeNumber)
{
    setNumberedName("HSV");
}

int HB_View_StackHSV::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    // The image adjustments "Hue" and "Saturation" are left out: a script line names a property
    // only by its name, and the layer's own values must be the ones it reaches.
    HB_View_Property::Descriptor adjustments[HB_Graphic::kAdjustmentCount];
    const int count = HB_Graphic::getPropertyDescriptors(adjustments);
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(adjustments[i].name, "Hue") != 0 && std::strcmp(adjustments[i].name, "Saturation") != 0)
            d[n++] = adjustments[i];
    describeLayer(d[n++], "Hue", &hue, -180.f, 180.f);
    describeLayer(d[n++], "Saturation", &saturation, -100.f, 100.f);
    describeLayer(d[n++], "Value", &value, -100.f, 100.f);
    return n;
}

void HB_View_StackHSV::draw(HB_Context* context, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float)
{
    if (!context) return;
    context->shiftHSV(false, layerValue(hue, -180.f, 180.f), layerValue(saturation, -100.f, 100.f) * 0.01f,
                      layerValue(value, -100.f, 100.f) * 0.01f);
}
