// HB_CLAP_Plugin's parameters: the engine's published parameters by published identifier, in
// plain (not normalised) values: count, info, value, the text conversions and the flush.

#include "HB_CLAP_Plugin.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Params/HB_Types.h"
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
constexpr int kScanSteps = 64; // values tried among those that show the wanted number
constexpr int kSegments = 16;  // pieces of the range searched one by one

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

// The shown numbers that change between the two limits, last first: the search follows each in
// turn ("8.06 : 1" follows its first, "A2 (110 Hz)" its frequency; a ratio shown "x : 1" below
// its middle and "1 : x" above follows one number on each side).
std::vector<size_t> changingNumbers(const std::vector<double>& low, const std::vector<double>& high)
{
    std::vector<size_t> changing;
    if (low.size() != high.size()) return changing;
    for (size_t i = low.size(); i-- > 0;)
        if (low[i] != high[i]) changing.push_back(i);
    return changing;
}

bool sameNumbers(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-9 * std::fabs(b[i])) return false;
    return true;
}

// A value the search found: one that shows the very text, or only the same numbers (a typed
// "100" for a display "100 Hz").
struct Found
{
    double value;
    bool exact;
};

std::optional<double> numberAt(const std::string& text, size_t index)
{
    const std::vector<double> numbers = shownNumbers(text);
    return index < numbers.size() ? std::optional<double>(numbers[index]) : std::nullopt;
}

// The value in [lo, hi] whose display is the wanted text, following shown number k, which does
// not fall (or rise) anywhere in the range as the value rises. Two bisections find the values that
// show the wanted number; a scan among them finds the one with the very text (a number may show
// in two units or under two note names).
std::optional<Found> searchAlong(const std::function<std::string(double)>& display, double lo, double hi,
                                 size_t k, const std::string& wanted)
{
    const std::optional<double> target = numberAt(wanted, k);
    const std::optional<double> low = numberAt(display(lo), k), high = numberAt(display(hi), k);
    if (!target || !low || !high) return std::nullopt;
    const bool rising = *high > *low;
    // the first value whose number is at the target (inclusive) or past it
    const auto boundary = [&](bool inclusive) -> std::optional<double>
    {
        double a = lo, b = hi;
        for (int i = 0; i < kSearchSteps; ++i)
        {
            const double mid = 0.5 * (a + b);
            const std::optional<double> shown = numberAt(display(mid), k);
            if (!shown) return std::nullopt;
            const bool before = rising ? (inclusive ? *shown < *target : *shown <= *target)
                                       : (inclusive ? *shown > *target : *shown >= *target);
            (before ? a : b) = mid;
        }
        return b;
    };
    const std::optional<double> first = boundary(true), past = boundary(false);
    if (!first || !past) return std::nullopt;
    for (int i = 0; i <= kScanSteps; ++i)
    {
        const double v = *first + (*past - *first) * i / kScanSteps;
        if (display(v) == wanted) return Found{v, true};
    }
    if (sameNumbers(shownNumbers(display(*first)), shownNumbers(wanted))) return Found{*first, false};
    return std::nullopt;
}

// The value in [lo, hi] whose display is the wanted text, for displays whose numbers follow the
// value (times, frequencies, levels, ratios, notes): first values displays often show by
// themselves (the limits, zero, the numbers of the text), then a search along each changing
// number; failing the very text, a value that shows the same numbers.
std::optional<Found> searchShownNumber(const std::function<std::string(double)>& display, double lo,
                                       double hi, const std::string& wanted)
{
    std::vector<double> likely{lo, hi, 0.0};
    for (double n : shownNumbers(wanted))
        likely.insert(likely.end(), {n, -n});
    for (double v : likely)
        if (v >= lo && v <= hi && display(v) == wanted) return Found{v, true};
    std::optional<Found> near;
    // the whole range, then each of kSegments pieces: a display that wraps ("5.00" shown as
    // "1.00" at the top) or turns (a ratio "x : 1" below the middle, "1 : x" above) follows its
    // numbers piece by piece
    std::vector<std::pair<double, double>> ranges{{lo, hi}};
    const double inset = (hi - lo) / kSegments * 1e-3; // off the ends, where a wrap shows
    for (int i = 0; i < kSegments; ++i)
        ranges.emplace_back(lo + (hi - lo) * i / kSegments + inset,
                            lo + (hi - lo) * (i + 1) / kSegments - inset);
    for (const auto& [from, to] : ranges)
        for (size_t k : changingNumbers(shownNumbers(display(from)), shownNumbers(display(to))))
            if (const std::optional<Found> found = searchAlong(display, from, to, k, wanted))
            {
                if (found->exact) return found;
                if (!near) near = found;
            }
    return near;
}

// A display text with nothing in it shows the value's number instead, which reads back.
std::string withNumber(std::string text, double value)
{
    if (!text.empty()) return text;
    char number[32];
    std::snprintf(number, sizeof(number), "%.6g", value);
    return number;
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
    const auto id = static_cast<size_t>(d->publishedNumber);
    info->default_value =
        id < startupValues.size() && std::isfinite(startupValues[id]) ? startupValues[id] : d->defaultValue;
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
                 withNumber(engine
                                ->getDisplayStringForValue(
                                    d->paramNumber, HB_ParamValue::fromFloat(static_cast<float>(value)), 0)
                                .toString(),
                            value));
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
    if (const std::optional<Found> found = searchShownNumber(display, d->minValue, d->maxValue, wanted))
        return *value = found->value, true;
    return false; // no value shows this text: a host would otherwise store one that reads differently
}

void HB_CLAP_Plugin::paramsFlush(const clap_input_events* in, const clap_output_events* out)
{
    if (!engine) return reportFailure("HB_CLAP_Plugin::paramsFlush", "AudioMan is NULL");
    const bool onAudioThread = hasThreadCheck() ? isAudioThread() : !isMainThread();
    // on the audio thread a flush keeps the rendering rules, as process does
    const HB_RealTime::Scope realTime(onAudioThread ? HB_RealTime::Role::kAudio : HB_RealTime::Role::kNone);
    // as a block: while a state load writes, the values wait for the block after it
    std::optional<HB_HostBlockTurn> turn;
    if (onAudioThread) turn.emplace(*engine);
    // the editor's records wait for a block when the flush runs on the main thread
    if (out && onAudioThread && turn->entered()) sendGuiEvents(out);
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
