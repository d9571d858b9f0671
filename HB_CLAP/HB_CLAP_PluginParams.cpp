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
#include <cstring>
#include <string>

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

bool HB_CLAP_Plugin::paramsTextToValue(clap_id id, const char* text, double* value) const
{
    if (!engine || !text || !value || id > 0x7FFFFFFF) return false;
    const auto [v, ok] = engine->getValueForText(static_cast<int32_t>(id), text, true, false);
    if (ok) *value = v;
    return ok;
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
