// HB_CLAP_Plugin's parameters: the engine's published parameters by published identifier, in
// plain (not normalised) values: count, info, value, the text conversions and the flush.

#include "HB_CLAP_Plugin.h"

#include "Core/HB_Types.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_ValueToString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

uint32_t clapFlags(const HB_parameter& d)
{
    uint32_t flags = 0;
    const uint32_t type = d.type & 0xFF;
    if (type == k_int || type == k_target) flags |= CLAP_PARAM_IS_STEPPED;
    if (d.flags & kParamFlagLocked) flags |= CLAP_PARAM_IS_READONLY;
    if (!(d.flags & kParamFlagAutomatable)) return flags;
    flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (!(d.extraFlags & kParamExtraHostModulatable)) return flags;
    flags |= CLAP_PARAM_IS_MODULATABLE;
    if (d.extraFlags & 0x40)
        flags |= CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID | CLAP_PARAM_IS_MODULATABLE_PER_KEY;
    if (d.extraFlags & 0x80) flags |= CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL;
    return flags;
}

void copyText(char* to, size_t size, const std::string& text)
{
    std::snprintf(to, size, "%s", text.c_str());
}

constexpr double kMaxScannedSteps = 4096.0;
constexpr int kSearchSteps = 64;

// The numbers a display text shows, in their base units: "250 ms" and "0.25 s" both read 0.25,
// "1 : 26.00" reads 1 and 26.
std::vector<double> shownNumbers(const std::string& text)
{
    std::vector<double> numbers;
    const char* p = text.c_str();
    while (*p)
    {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        if (end == p)
        {
            ++p;
            continue;
        }
        if (!std::isfinite(x)) return {};
        p = end;
        while (*p == ' ')
            ++p;
        numbers.push_back(std::strncmp(p, "ms", 2) == 0 ? x * 1e-3
                                                        : (std::strncmp(p, "kHz", 3) == 0 ? x * 1e3 : x));
    }
    return numbers;
}

// The last of them, which the search follows.
std::optional<double> shownNumber(const std::string& text)
{
    const std::vector<double> numbers = shownNumbers(text);
    return numbers.empty() ? std::nullopt : std::optional<double>(numbers.back());
}

bool sameNumbers(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-9 * std::fabs(b[i])) return false;
    return true;
}

// The value in [lo, hi] whose display shows the number the text shows, for displays that grow or
// shrink with the value (times, frequencies, levels).
std::optional<double> searchShownNumber(const std::function<std::string(double)>& display, double lo,
                                        double hi, const std::string& wanted)
{
    const std::optional<double> target = shownNumber(wanted);
    const std::optional<double> low = shownNumber(display(lo)), high = shownNumber(display(hi));
    if (!target || !low || !high || *low == *high) return std::nullopt;
    const bool rising = *high > *low;
    for (int i = 0; i < kSearchSteps; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const std::optional<double> shown = shownNumber(display(mid));
        if (!shown) return std::nullopt;
        if ((*shown < *target) == rising)
            lo = mid;
        else
            hi = mid;
    }
    for (double v : {hi, lo})
        if (display(v) == wanted) return v;
    if (sameNumbers(shownNumbers(display(hi)), shownNumbers(wanted))) return hi;
    return std::nullopt;
}

} // namespace

uint32_t HB_CLAP_Plugin::paramsCount() const
{
    return engine ? static_cast<uint32_t>(std::max(engine->getNumParameters(true), 0)) : 0;
}

bool HB_CLAP_Plugin::paramsInfo(uint32_t index, clap_param_info* info) const
{
    if (!engine || !info || index > 0x7FFFFFFF) return false;
    const HB_parameter* d = engine->getParamInfo(static_cast<int32_t>(index), true);
    if (!d) return false;
    std::memset(info, 0, sizeof(*info));
    info->id = static_cast<clap_id>(d->publishedNumber);
    info->cookie = nullptr;
    std::string module;
    if (const HB_ModuleInfo* m = engine->getModuleInfo(d->moduleNumber))
        module = shortModuleName ? std::string(m->key, strnlen(m->key, sizeof(m->key)))
                                 : std::string(m->longName, strnlen(m->longName, sizeof(m->longName)));
    const std::string longName(d->longName, strnlen(d->longName, sizeof(d->longName)));
    copyText(info->name, sizeof(info->name),
             prefixParamNamesWithModule && !module.empty() ? module + "/" + longName : longName);
    copyText(info->module, sizeof(info->module), module);
    info->min_value = d->minValue;
    info->max_value = d->maxValue;
    info->default_value = d->defaultValue;
    info->flags = clapFlags(*d);
    return true;
}

bool HB_CLAP_Plugin::paramsValue(clap_id id, double* value) const
{
    if (!engine || !value || id > 0x7FFFFFFF) return false;
    const HB_parameter* d = engine->getParamInfo(static_cast<int32_t>(id), true);
    if (!d) return false;
    float v = engine->getParameterValue(static_cast<int32_t>(id), true);
    v = std::min(v, d->maxValue);
    v = std::max(v, d->minValue);
    *value = v;
    return true;
}

bool HB_CLAP_Plugin::paramsValueToText(clap_id id, double value, char* buffer, uint32_t size) const
{
    if (!engine || !buffer || size == 0 || id > 0x7FFFFFFF) return false;
    const HB_parameter* d = engine->getParamInfo(static_cast<int32_t>(id), true);
    if (!d) return false;
    if ((d->type & 0xFF) == k_complex)
        std::snprintf(buffer, size, "%.2f", value);
    else
        copyText(buffer, size,
                 engine
                     ->getDisplayStringForValue(d->paramNumber,
                                                HB_ParamValue::fromFloat(static_cast<float>(value)), 0)
                     .toString());
    return true;
}

// The engine's reading when its value shows the same text again; otherwise the value whose display
// is that text: a scan of a stepped parameter's steps, or a search along a number-showing one;
// refused when none shows it.
bool HB_CLAP_Plugin::paramsTextToValue(clap_id id, const char* text, double* value) const
{
    if (!engine || !text || !value || id > 0x7FFFFFFF) return false;
    const HB_parameter* d = engine->getParamInfo(static_cast<int32_t>(id), true);
    if (!d) return false;
    char shown[256];
    const auto display = [&](double v)
    {
        paramsValueToText(id, v, shown, sizeof(shown));
        return std::string(shown);
    };
    const std::string wanted(text);
    const auto [v, ok] = engine->getValueForText(static_cast<int32_t>(id), text, true, false);
    if (ok && std::isfinite(v) && display(v) == wanted) return *value = v, true;
    if ((clapFlags(*d) & CLAP_PARAM_IS_STEPPED) && d->maxValue - d->minValue <= kMaxScannedSteps)
        for (double step = d->minValue; step <= d->maxValue; step += 1.0)
            if (display(step) == wanted) return *value = step, true;
    if (const std::optional<double> found = searchShownNumber(display, d->minValue, d->maxValue, wanted))
        return *value = *found, true;
    return false; // no value shows this text: a host would otherwise store one that reads differently
}

void HB_CLAP_Plugin::paramsFlush(const clap_input_events* in, const clap_output_events* out)
{
    if (!engine) return reportFailure("HB_CLAP_Plugin::paramsFlush", "AudioMan is NULL");
    // the editor's records wait for a block when the flush runs on the main thread
    if (out && (hasThreadCheck() ? isAudioThread() : !isMainThread())) sendGuiEvents(out);
    if (!in || !in->size || !in->get) return;
    const uint32_t n = in->size(in);
    for (uint32_t i = 0; i < n; ++i)
    {
        const clap_event_header* e = in->get(in, i);
        if (e && e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_PARAM_VALUE &&
            e->size >= sizeof(clap_event_param_value))
            applyHostParameterValue(*reinterpret_cast<const clap_event_param_value*>(e));
    }
}
