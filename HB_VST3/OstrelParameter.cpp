/*
 * Presents an engine parameter record as a VST3 parameter and converts between the host's 0..1
 * values and plain ones. Both constructors end in build, which fills the VST3 info from the copied
 * record; the one taking an id first looks the record up through recordOf. The static helpers do
 * the same id and value work on a bare record.
 */
#include "OstrelParameter.h"

#include "Core/Log/HB_STD_Log.h"
#include "HB_VST3_Processor.h"
#include "Model/HB_IParameterProvider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Steinberg;
using namespace Steinberg::Vst;

double HB_VST3_normalize(const HB_parameter& p, double plain)
{
    // An empty range would divide by zero. Otherwise -12..12 with plain 6 gives 18 / 24 = 0.75,
    // and values outside the range are clamped.
    if (p.maxValue == p.minValue) return 0.0;
    return std::clamp(static_cast<float>((plain - p.minValue) / (p.maxValue - p.minValue)), 0.f, 1.f);
}

double HB_VST3_denormalize(const HB_parameter& p, double x)
{
    if (p.maxValue == p.minValue) return p.minValue;
    return static_cast<float>(p.minValue + (p.maxValue - p.minValue) * x);
}

OstrelParameter::OstrelParameter(const HB_parameter& record) : parameter(record), known(true)
{
    build();
}

const HB_parameter* OstrelParameter::recordOf(HB_IParameterProvider& provider, uint32_t id)
{
    const bool published = id < HB_VST3::kInternalIdBase;
    const int32_t index = static_cast<int32_t>(published ? id : id - HB_VST3::kInternalIdBase);
    // Ids above the int32 range are refused before the provider is asked. With the base at 100000,
    // id 100003 asks for internal index 3.
    return id <= 0x7FFFFFFF ? provider.getParamInfo(index, published) : nullptr;
}

OstrelParameter::OstrelParameter(HB_IParameterProvider& provider, uint32_t id)
{
    const HB_parameter* p = recordOf(provider, id);
    if (!p)
    {
        // known stays false and build is skipped, so the info holds nothing of a parameter; check
        // valid() first.
        HB_STD::debugPrint("ALERT! OstrelParameter: no parameter %d", static_cast<int32_t>(id));
        return;
    }
    parameter = *p;
    known = true;
    build();
}

uint32_t OstrelParameter::idOf(const HB_parameter& p)
{
    return (p.flags & kParamFlagAutomatable) ? static_cast<uint32_t>(p.publishedNumber)
                                             : HB_VST3::kInternalIdBase + static_cast<uint32_t>(p.paramNumber);
}

void OstrelParameter::build()
{
    const HB_parameter& p = parameter;
    info.id = idOf(p);
    // The low byte alone selects the kind. A step count of 0 means continuous in VST3.
    switch (p.type & 0xFF)
    {
    case k_int:
        info.stepCount = static_cast<int32>(p.maxValue - p.minValue);
        break;
    case k_meter:
        info.stepCount = 0;
        info.flags |= ParameterInfo::kIsReadOnly;
        break;
    default:
        info.stepCount = 0;
    }
    // Unit 0 is VST3's root unit, so module 0 becomes unit 1.
    info.unitId = p.moduleNumber + 1;
    if (p.flags & kParamFlagAutomatable) info.flags |= ParameterInfo::kCanAutomate;
    info.defaultNormalizedValue = HB_VST3_normalize(p, p.defaultValue);
    copyAsciiToUtf16(info.title, 61, p.longName);
    copyAsciiToUtf16(info.shortTitle, 33, p.shortName);
    copyAsciiToUtf16(info.units, 128, "");
    valueNormalized = toNormalized(p.defaultValue);
}

ParamValue OstrelParameter::toPlain(ParamValue x) const
{
    return plainOf(parameter, x);
}

// Integer parameters step: the step count is max - min, so its warning fires for a range that is
// not whole.
double OstrelParameter::plainOf(const HB_parameter& p, double x)
{
    if ((p.type & 0xFF) != k_int) return HB_VST3_denormalize(p, x);
    const auto stepCount = static_cast<int32>(p.maxValue - p.minValue);
    if (stepCount == 0) return p.minValue;
    const double d = static_cast<double>(p.maxValue) - p.minValue;
    if (d != static_cast<double>(stepCount))
        HB_STD::debugPrint("ALERT! VST3 toPlain stepCount != (double)info.stepCount for Param %s", p.longName);
    // Splits 0..1 into equal parts, one per value: for 0..3, x = 0.5 gives floor(4 * 0.5) = 2. At
    // x = 1 the product is 4, and min holds it at 3.
    return p.minValue + std::floor(std::min(d, (d + 1.0) * x));
}

ParamValue OstrelParameter::toNormalized(ParamValue v) const
{
    return HB_VST3_normalize(parameter, v);
}

void OstrelParameter::toString(ParamValue x, String128 string) const
{
    char text[33];
    std::snprintf(text, sizeof(text), "%.2f", toPlain(x));
    copyAsciiToUtf16(string, 128, text);
}

bool OstrelParameter::fromString(const char16* string, ParamValue& x) const
{
    double number = 0.0;
    // On unreadable text x is left untouched; a number outside the range is clamped by
    // toNormalized.
    if (!scanDouble(string, number)) return false;
    x = toNormalized(number);
    return true;
}

bool OstrelParameter::isAutomatable() const
{
    return (info.flags & ParameterInfo::kCanAutomate) != 0;
}
