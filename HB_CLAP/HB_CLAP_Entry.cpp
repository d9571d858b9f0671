// The bundle's CLAP entry: factories, one descriptor per definition row, and the records CLAP
// wrappers of other formats read. Plain module-wide state, built by init and emptied by deinit.

#include "HB_CLAP_Entry.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_PluginClassIds.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "HB_CLAP_Plugin.h"
#include "HB_CLAP_PresetDiscovery.h"
#include "HB_CLAP_StateConverter.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{

// A plug-in's id is this prefix plus the product name. createPlugin takes it off again by its
// length, so both sides must use the same constant.
constexpr char kIdPrefix[] = "com.ostrel.";
constexpr char kVendorUrl[] = "https://www.ostrel.example";
constexpr char kVendorEmail[] = "support@ostrel.example";

// The entry holds pointers into itself: descriptor.id points to id, and vst3.componentId to
// componentId. A copied or moved entry would still point into the old one, so it must stay where
// fillEntry filled it.
struct HB_CLAP_DescriptorEntry
{
    clap_plugin_descriptor descriptor{};
    clap_plugin_info_as_vst3 vst3{};
    uint8_t componentId[16] = {};
    clap_plugin_info_as_auv2 auv2{};
    char id[128] = {};
};

std::string gPluginPath;
uint32_t gPluginCount = 0;
std::vector<HB_CLAP_DescriptorEntry>& descriptors()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // constructed.
    static std::vector<HB_CLAP_DescriptorEntry> list;
    return list;
}

uint32_t countDefinitions()
{
    // The count is cached once it is above zero and entryDeinit does not clear it, so a second
    // init skips the tables. On the first call they must be initialised before they are counted.
    if (gPluginCount != 0) return gPluginCount;
    Quenta3_initialiseTables();
    gPluginCount = static_cast<uint32_t>(countPluginDefinitions());
    return gPluginCount;
}

// Apart from the id, the texts are borrowed from the definition row, not copied, so the row must
// live as long as the entry.
void fillEntry(HB_CLAP_DescriptorEntry& e, const HB_PluginDefinition& row)
{
    std::snprintf(e.id, sizeof(e.id), "%s%s", kIdPrefix, row.productName);
    e.descriptor.clap_version = CLAP_VERSION_1_2_6;
    e.descriptor.id = e.id;
    e.descriptor.name = row.productName;
    e.descriptor.vendor = row.makerName;
    e.descriptor.url = row.productUrl;
    e.descriptor.manual_url = row.manualUrl;
    e.descriptor.support_url = row.supportUrl;
    e.descriptor.version = row.version.text;
    e.descriptor.description = row.description;
    e.descriptor.features = row.features;
    HB_ClassId classId;
    makePluginClassId(classId, row.pluginID);
    classId.toBytes(e.componentId);
    e.vst3.vendor = row.makerName;
    e.vst3.componentId = &e.componentId;
    e.vst3.features = nullptr;
    // Five bytes are four characters and the terminator.
    std::memcpy(e.auv2.au_type, row.category == 0 ? "aumu" : "aumf", 5);
    // The highest byte comes first: a pluginID of 0x41424344 is shifted by 24, 16, 8 and 0 and
    // gives "ABCD". The terminator is set separately, since the text is also printed as a string.
    for (int b = 0; b < 4; ++b)
        e.auv2.au_subt[b] = static_cast<char>(row.pluginID >> (24 - 8 * b));
    e.auv2.au_subt[4] = 0;
}

// --- plug-in factory ---

uint32_t getPluginCount(const clap_plugin_factory*)
{
    return countDefinitions();
}

const clap_plugin_descriptor* getPluginDescriptor(const clap_plugin_factory*, uint32_t index)
{
    // Before init and after deinit the list is empty, so every index gives null.
    return index < descriptors().size() ? &descriptors()[index].descriptor : nullptr;
}

const clap_plugin* createPlugin(const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
    // The comparison leaves out the terminator counted by sizeof, so it covers just the 11
    // characters of the prefix.
    if (!host || !pluginId || std::strncmp(pluginId, kIdPrefix, sizeof(kIdPrefix) - 1) != 0) return nullptr;
    if (host->clap_version.major == 0)
    {
        std::cerr << pluginId << " is incompatible with " << (host->name ? host->name : "")
                  << " due to incompatible versions: plugin:" << 1 << "." << 2 << "." << 6
                  << " vs host:" << host->clap_version.major << "." << host->clap_version.minor << "."
                  << host->clap_version.revision << std::endl;
        return nullptr;
    }
    const char* product = pluginId + sizeof(kIdPrefix) - 1;
    // The list of descriptors is also a limit, so after deinit, when it is empty, nothing can be
    // created although the cached count remains.
    const size_t count = std::min<size_t>(countDefinitions(), descriptors().size());
    for (size_t row = 0; row < count; ++row)
        if (std::strcmp(product, gPluginDefinitions[row].productName) == 0)
        {
            // The caller is a C interface, so no exception may pass it. A failed construction
            // becomes a null result, and new frees the memory itself.
            try
            {
                // The matching row number is what ties the new object to its definition. With
                // equal product names the first row wins.
                return (new HB_CLAP_Plugin(static_cast<int32_t>(row), host))->clapPlugin();
            }
            catch (...)
            {
                HB_STD::debugPrint("[CLAP] %s could not be created", pluginId);
                return nullptr;
            }
        }
    std::cerr << pluginId << " not found within " << gPluginPath << std::endl;
    return nullptr;
}

const clap_plugin_factory kPluginFactory = {getPluginCount, getPluginDescriptor, createPlugin};

// --- records of the CLAP-to-VST3 and CLAP-to-Audio-Unit wrappers ---

const clap_plugin_info_as_vst3* getVst3Info(const clap_plugin_factory_as_vst3*, uint32_t index)
{
    return index < descriptors().size() ? &descriptors()[index].vst3 : nullptr;
}

// Not constant, unlike the other factories: entryInit fills in the vendor from the first
// definition.
clap_plugin_factory_as_vst3 gVst3Factory = {nullptr, kVendorUrl, kVendorEmail, getVst3Info};

bool getAuv2Info(const clap_plugin_factory_as_auv2*, uint32_t index, clap_plugin_info_as_auv2* info)
{
    // A bad index or a null record is refused before anything is written to the caller's record.
    if (index >= descriptors().size() || !info) return false;
    const clap_plugin_info_as_auv2& own = descriptors()[index].auv2;
    HB_STD::debugPrint("get_auv2_info(%d) -> '%s'/'%s'", static_cast<int32_t>(index), own.au_type,
                       own.au_subt);
    std::memcpy(info->au_type, own.au_type, sizeof(own.au_type));
    std::memcpy(info->au_subt, own.au_subt, sizeof(own.au_subt));
    return true;
}

const clap_plugin_factory_as_auv2 kAuv2Factory = {"QVfX", "ostrel", getAuv2Info};

uint32_t midiChannels(const clap_plugin* plugin, uint32_t notePort)
{
    // The cast relies on createPlugin making HB_CLAP_Plugin objects and nothing else.
    auto* p = static_cast<HB_CLAP_Plugin*>(clap::helpers::Plugin::from(plugin));
    // Only note port 0 has channels, and only if the plug-in has note ports at all; any other port
    // answers 0.
    return p && notePort == 0 && p->implementsNotePorts() ? 16 : 0;
}

uint32_t noteExpressions(const clap_plugin* plugin)
{
    auto* p = static_cast<HB_CLAP_Plugin*>(clap::helpers::Plugin::from(plugin));
    return p && p->implementsNotePorts() ? 0x7F : 0;
}

const clap_plugin_as_vst3 kPluginAsVst3 = {midiChannels, noteExpressions};

// --- the entry ---

bool entryInit(const char* path)
{
    // Any exception turns into a failed init, because the host calls this through a C function
    // pointer.
    try
    {
        gPluginPath = path ? path : "";
        const uint32_t count = countDefinitions();
        if (count == 0) return false;
        // Clearing first makes a repeated init start from fresh entries instead of those filled
        // before.
        descriptors().clear();
        descriptors().resize(count); // entries point into themselves: sized once, never grown
        for (uint32_t i = 0; i < count; ++i)
            fillEntry(descriptors()[i], gPluginDefinitions[i]);
        // Row 0 exists here because a count of zero has already returned.
        gVst3Factory.vendor = gPluginDefinitions[0].makerName;
        clearStateConverters();
        // The preset registry is built only if the converters succeeded; a failure of either fails
        // the init.
        return buildStateConverters() && buildPresetProviderRegistry();
    }
    catch (...)
    {
        return false;
    }
}

// The parts are released in the reverse order of entryInit. Descriptor pointers handed out earlier
// are invalid afterwards.
void entryDeinit()
{
    freePresetProviderRegistry();
    clearStateConverters();
    descriptors().clear();
}

// The factories are static or come from their own modules. An unknown id gives null, which tells
// the host that the extension is not offered. The current and the compatibility id of preset
// discovery lead to the same factory.
const void* entryGetFactory(const char* id)
{
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kPluginFactory;
    if (std::strcmp(id, CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID) == 0) return getStateConverterFactory();
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_INFO_VST3) == 0) return &gVst3Factory;
    if (std::strcmp(id, CLAP_PLUGIN_AS_VST3) == 0) return &kPluginAsVst3;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_INFO_AUV2) == 0) return &kAuv2Factory;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0) return getPresetDiscoveryFactory();
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0) return getPresetDiscoveryFactory();
    return nullptr;
}

} // namespace

// Gives a descriptor only between init and deinit, since it reads the same list as the factory.
// The null factory argument is fine because getPluginDescriptor does not use it.
const clap_plugin_descriptor* HB_CLAP_getDescriptor(int32_t row)
{
    return row >= 0 ? getPluginDescriptor(nullptr, static_cast<uint32_t>(row)) : nullptr;
}

// CLAP hosts look this symbol up by its exact name, so it needs C linkage and must not be renamed.
extern "C" const clap_plugin_entry clap_entry = {CLAP_VERSION_1_2_6, entryInit, entryDeinit, entryGetFactory};
