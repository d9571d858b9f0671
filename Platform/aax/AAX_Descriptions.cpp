/*
 * Records what a plug-in declares during a scan, at nested levels: the collection makes effect
 * descriptors, those make component descriptors, and both descriptor kinds make property maps.
 * Each maker keeps what it hands out, so the raw pointers stay valid only while the maker lives. A
 * component is filled in first and AddComponent then copies it into its effect, whereas AddEffect
 * keeps just a pointer to the effect. Descriptors made this way refer to the collection's one set
 * of failure switches, so a switch changed midway affects the calls that follow.
 */
#include "Platform/aax/AAX_Descriptions.h"

#include <mutex>
#include <utility>

namespace
{
// Guards gAssertions for both reporting and collecting, so assertions may arrive from several
// threads.
std::mutex gAssertionMutex;
std::vector<AAX_HostServices::Assertion> gAssertions;
} // namespace

void AAX_HostServices::Assert(const char* file, int32_t line, const char* condition)
{
    const std::lock_guard<std::mutex> lock(gAssertionMutex);
    gAssertions.push_back({file ? file : "", line, condition ? condition : ""});
}

std::vector<AAX_HostServices::Assertion> AAX_HostServices::takeAssertions()
{
    const std::lock_guard<std::mutex> lock(gAssertionMutex);
    // The list is moved out and replaced by an empty one under a single lock, so a report made at
    // the same moment lands either in this result or in the next, never in both or neither.
    return std::exchange(gAssertions, {});
}

AAX_Result AAX_IPropertyMap::AddProperty(uint32_t id, int64_t value)
{
    // A repeated id overwrites the earlier value, so the map holds the last one given.
    properties[id] = value;
    return AAX_SUCCESS;
}

bool AAX_IPropertyMap::GetProperty(uint32_t id, int64_t* value) const
{
    const auto found = properties.find(id);
    if (found == properties.end() || !value) return false;
    *value = found->second;
    return true;
}

// Empties the records so the same descriptor can describe another component. mMaps is left alone:
// maps handed out earlier stay allocated until the descriptor is destroyed.
AAX_Result AAX_IComponentDescriptor::Clear()
{
    fields.clear();
    processProc = nullptr;
    processProperties = nullptr;
    return AAX_SUCCESS;
}

// The step name serves twice, as the key looked up in the failure set and as the stored kind. With
// "AudioIn" in the set, AddAudioIn returns the error and leaves fields unchanged. Records keep
// call order, and a field index used twice gives two records.
AAX_Result AAX_IComponentDescriptor::record(const char* step, AAX_FieldRecord entry)
{
    if (mFailures.fails(step)) return AAX_ERROR_PLUGIN_INTERNAL;
    entry.kind = step;
    fields.push_back(std::move(entry));
    return AAX_SUCCESS;
}

AAX_Result AAX_IComponentDescriptor::AddAudioIn(AAX_CFieldIndex field)
{
    return record("AudioIn", {.field = field});
}
AAX_Result AAX_IComponentDescriptor::AddAudioOut(AAX_CFieldIndex field)
{
    return record("AudioOut", {.field = field});
}
AAX_Result AAX_IComponentDescriptor::AddAudioBufferLength(AAX_CFieldIndex field)
{
    return record("AudioBufferLength", {.field = field});
}
AAX_Result AAX_IComponentDescriptor::AddSideChainIn(AAX_CFieldIndex field)
{
    return record("SideChainIn", {.field = field});
}
AAX_Result AAX_IComponentDescriptor::AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* ids, uint32_t count)
{
    // Null ids are accepted with a count of 0 and give an empty list. This test runs before
    // record, so null ids with a count of 2 report the null error even when "Meters" is set to
    // fail.
    if (!ids && count) return AAX_ERROR_NULL_OBJECT;
    return record("Meters", {.field = field, .meterIds = std::vector<AAX_CTypeID>(ids, ids + count)});
}
AAX_Result AAX_IComponentDescriptor::AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t portType)
{
    return record("DataInPort", {.field = field, .size = packetSize, .type = portType});
}
AAX_Result AAX_IComponentDescriptor::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                                                 uint32_t channelMask)
{
    // A std::string cannot be built from a null pointer, so a null name is recorded as empty text.
    return record("MIDINode", {.field = field, .type = type, .mask = channelMask, .name = name ? name : ""});
}
AAX_Result AAX_IComponentDescriptor::AddPrivateData(AAX_CFieldIndex field, int32_t size, int32_t options)
{
    return record("PrivateData", {.field = field, .size = static_cast<uint32_t>(size), .type = options});
}

AAX_IPropertyMap* AAX_IComponentDescriptor::NewPropertyMap()
{
    if (mFailures.withholdComponentPropertyMap) return nullptr;
    mMaps.push_back(std::make_unique<AAX_IPropertyMap>());
    return mMaps.back().get();
}

// Keeps the map's address, not its contents, so properties added to the map between this call and
// AddComponent still reach the effect. The three unnamed pointers are accepted and not recorded.
AAX_Result AAX_IComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties, void*,
                                                           void*, void*)
{
    if (mFailures.fails("ProcessProc_Native")) return AAX_ERROR_PLUGIN_INTERNAL;
    if (!proc || !properties) return AAX_ERROR_NULL_OBJECT;
    processProc = proc;
    processProperties = properties;
    return AAX_SUCCESS;
}

AAX_IComponentDescriptor* AAX_IEffectDescriptor::NewComponentDescriptor()
{
    if (mFailures.withholdComponentDescriptor) return nullptr;
    mComponents.push_back(std::make_unique<AAX_IComponentDescriptor>(mFailures));
    return mComponents.back().get();
}

AAX_Result AAX_IEffectDescriptor::AddName(const char* name)
{
    names.emplace_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result AAX_IEffectDescriptor::AddCategory(uint32_t category)
{
    categories.push_back(category);
    return AAX_SUCCESS;
}

AAX_Result AAX_IEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component)
{
    if (mFailures.fails("Component")) return AAX_ERROR_PLUGIN_INTERNAL;
    if (!component) return AAX_ERROR_NULL_OBJECT;
    // Copies the fields by value, which lets the caller Clear and refill the descriptor without
    // disturbing components already added. A component without a process procedure is accepted,
    // with a null procedure and no properties.
    AAX_ComponentRecord entry{component->fields, component->processProc, {}};
    if (component->processProperties) entry.properties = component->processProperties->properties;
    components.push_back(std::move(entry));
    return AAX_SUCCESS;
}

AAX_Result AAX_IEffectDescriptor::AddProcPtr(AAX_CProcPtr proc, int32_t procId)
{
    if (mFailures.fails("ProcPtr")) return AAX_ERROR_PLUGIN_INTERNAL;
    if (!proc) return AAX_ERROR_NULL_OBJECT;
    // One procedure is kept per id; a second call with the same id replaces the first.
    procPtrs[procId] = proc;
    return AAX_SUCCESS;
}

AAX_IPropertyMap* AAX_IEffectDescriptor::NewPropertyMap()
{
    if (mFailures.withholdMeterPropertyMap) return nullptr;
    mMaps.push_back(std::make_unique<AAX_IPropertyMap>());
    return mMaps.back().get();
}

AAX_Result AAX_IEffectDescriptor::AddMeterDescription(AAX_CTypeID id, const char* name, AAX_IPropertyMap* properties)
{
    if (mFailures.fails("MeterDescription")) return AAX_ERROR_PLUGIN_INTERNAL;
    // The properties are copied now, so they must be in the map before this call; later additions
    // do not reach the meter. A null map gives an empty set.
    meters.push_back({id, name ? name : "", properties ? properties->properties : std::map<uint32_t, int64_t>{}});
    return AAX_SUCCESS;
}

AAX_IEffectDescriptor* AAX_ICollection::NewDescriptor()
{
    mDescriptors.push_back(std::make_unique<AAX_IEffectDescriptor>(failures));
    return mDescriptors.back().get();
}

AAX_Result AAX_ICollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* effect)
{
    if (!effectId || !effect) return AAX_ERROR_NULL_OBJECT;
    // Stores the pointer, so anything added to the effect afterwards is still visible through this
    // entry. The same id given twice makes two entries.
    effects.emplace_back(effectId, effect);
    return AAX_SUCCESS;
}

AAX_Result AAX_ICollection::SetManufacturerName(const char* name)
{
    manufacturerName = name ? name : "";
    return AAX_SUCCESS;
}

AAX_Result AAX_ICollection::AddPackageName(const char* name)
{
    packageNames.emplace_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result AAX_ICollection::SetPackageVersion(uint32_t version)
{
    packageVersion = version;
    return AAX_SUCCESS;
}
