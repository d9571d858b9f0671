/*
 * Keeps the integer settings of a voice logic in a table keyed by registration order, and answers
 * the engine's questions about count, info, option names and storage from it. A derived class
 * fills the table through addParameter. After that, the engine speaks in table indices, and
 * parameterChanged translates an index into the id the derived class registered before calling
 * onParameterChanged. Rendering does nothing here.
 */
#include "Voices/Manager/HB_VoiceManager.h"

#include "Core/Format/HB_STD_Format.h"

#include <algorithm>
#include <cmath>

namespace HB_VoiceManager
{

VoiceLogicModule::VoiceLogicModule(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
}

VoiceLogicModule::~VoiceLogicModule() = default;

namespace
{

void idleProcess(int32_t*, int32_t*, circuitModule*, globalData*) noexcept
{
}

} // namespace

void VoiceLogicModule::process(int32_t*, int32_t*, circuitModule*, globalData*) noexcept
{
}

HB_ProcessFunction VoiceLogicModule::getProcessFunction(globalData*)
{
    // isIdleProcess compares against this very address, so returning another function, even an
    // empty one, would end the match.
    return &idleProcess;
}

bool VoiceLogicModule::isIdleProcess(HB_ProcessFunction process) noexcept
{
    return process == &idleProcess;
}

void VoiceLogicModule::onParameterChanged(int32_t /*id*/, float /*value*/)
{
}

void VoiceLogicModule::addParameter(int32_t id, const HB_parameter& info, int32_t* storage)
{
    addParameter(id, info, storage, {});
}

void VoiceLogicModule::addParameter(int32_t id, const HB_parameter& info, int32_t* storage,
                                    const std::vector<const char*>& valueNames)
{
    // Entries are only ever added, so the size before insertion gives gapless keys 0, 1, 2 that
    // serve as parameter indices.
    const int32_t key = (int32_t)parameterTable.size();
    // Counts the whole numbers within the limits: 0 to 3 gives 3 - 0 + 1 = 4, while 0.2 to 0.8
    // gives floor 0 minus ceil 1, a negative range, and so 0.
    const double range = std::floor((double)info.maxValue) - std::ceil((double)info.minValue);
    ParameterEntry entry{id, info, storage, nullptr, range >= 0.0 ? (int32_t)range + 1 : 0};
    if (!valueNames.empty())
    {
        // Readers take `count` names: never fewer entries than that, missing ones empty.
        const size_t size = std::max((size_t)std::max(entry.count, 0), valueNames.size());
        entry.names = std::make_unique<HB_Name32[]>(size);
        for (size_t i = 0; i < valueNames.size(); ++i)
            HB_STD::copyString32(entry.names[i], valueNames[i]);
    }
    parameterTable.emplace(key, std::move(entry));
}

const VoiceLogicModule::ParameterEntry* VoiceLogicModule::findEntry(int32_t key) const
{
    auto it = parameterTable.find(key);
    return it == parameterTable.end() ? nullptr : &it->second;
}

int32_t VoiceLogicModule::countParameters(bool withFollowing)
{
    const int32_t entries = (int32_t)parameterTable.size();
    // Entries registered since the last call are announced here, before the base class counts.
    if (getNumParameters() != entries) setModuleProperties(kAOFlagAudioObject, entries, 0, 0, 0);
    return HB_AudioObject::countParameters(withFollowing);
}

void VoiceLogicModule::parameterChanged(int32_t* index, float* value, float* /*secondValue*/)
{
    if (!index || !value) return;
    if (const ParameterEntry* entry = findEntry(*index)) onParameterChanged(entry->id, *value);
}

const HB_parameter* VoiceLogicModule::getParamInfo(int32_t index)
{
    const ParameterEntry* entry = findEntry(index);
    return entry ? &entry->info : nullptr;
}

int32_t VoiceLogicModule::getOptionNames(int32_t index, const HB_Name32** names)
{
    const ParameterEntry* entry = findEntry(index);
    // Without value names the result is 0 and the caller's pointer stays untouched.
    if (!entry || !entry->names) return 0;
    if (names) *names = entry->names.get();
    return entry->count;
}

void* VoiceLogicModule::getParameterPointer(int32_t index)
{
    const ParameterEntry* entry = findEntry(index);
    return entry ? entry->storage : nullptr;
}

} // namespace HB_VoiceManager
