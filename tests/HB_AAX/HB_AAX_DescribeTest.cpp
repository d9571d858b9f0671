// What an AAX host learns when it scans: effects, components, meters, identifiers and the
// reports of failing steps.

#include "Engine/Instances/HB_PluginDefinition.h"
#include "HB_AAX_Describe.h"
#include "HB_AAX_Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{

// Runs the description code against a recording AAX collection and compares what it registered
// with the expected effects, components, fields, meters and identifiers. The first test goes
// through GetEffectDescriptions and the product's own table, the others pass small tables made
// with describeRow to HB_AAX_describeEffects or call the identifier and category functions
// directly. A table ends with a default-constructed row that is included in the count passed but
// yields no effect. Reports of failing steps are gathered in AAX_HostServices, outside the
// collection, so they are shared by all collections a test creates.
constexpr uint32_t kQ3MD = AAX_FourCC("Q3MD");

// The channelsPerBusMax field serves as the number of stem formats the row offers: 2 gives a mono
// and a stereo component. Category 0 is the one that becomes 0x800 on the AAX side.
HB_PluginDefinition describeRow(const char* name, int32_t stemFormats)
{
    HB_PluginDefinition row;
    row.category = 0;
    row.pluginID = kQ3MD;
    row.productName = name;
    row.channelsPerBusMax = stemFormats;
    return row;
}

// Unpacks each identifier from its highest byte down, so 0x51334D44 reads "Q3MD". Padding spaces
// are kept, which is why the expected texts include "MIn " and "GR  ".
std::vector<std::string> idTexts(const std::vector<AAX_CTypeID>& ids)
{
    std::vector<std::string> texts;
    for (AAX_CTypeID id : ids)
        texts.push_back({char(id >> 24), char(id >> 16), char(id >> 8), char(id)});
    return texts;
}

// Returns null when the component has no such field, which the tests use to check absence as well
// as presence. The pointer refers into the component's own list and is valid only as long as that
// list is unchanged.
const AAX_FieldRecord* findField(const AAX_ComponentRecord& component, AAX_CFieldIndex field)
{
    for (const AAX_FieldRecord& record : component.fields)
        if (record.field == field) return &record;
    return nullptr;
}

std::vector<std::string> describedMeters(const AAX_IEffectDescriptor& effect)
{
    std::vector<AAX_CTypeID> ids;
    for (const AAX_MeterRecord& meter : effect.meters)
        ids.push_back(meter.id);
    return idTexts(ids);
}

TEST(AaxDescriptions, TheProductIsOneEffectWithAMonoAndAStereoComponent)
{
    AAX_ICollection collection;
    ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
    ASSERT_EQ(collection.effects.size(), 1u);
    EXPECT_EQ(collection.effects[0].first, "com.ostrel.Quenta3.aax.effect.id");
    EXPECT_EQ(collection.manufacturerName, "ostrel");
    EXPECT_EQ(collection.packageNames, std::vector<std::string>{"Quenta3"});
    EXPECT_EQ(collection.packageVersion, 1u);

    const AAX_IEffectDescriptor& effect = *collection.effects[0].second;
    EXPECT_EQ(effect.names, std::vector<std::string>{"Quenta3"});
    EXPECT_EQ(effect.categories, std::vector<uint32_t>{0x800});
    ASSERT_EQ(effect.components.size(), 2u);
    struct Expected
    {
        uint32_t format;
        std::vector<std::string> meters;
        AAX_CProcessProc proc;
    };
    // Listed in the order in which the components are described, since the loop below pairs them
    // by index.
    const Expected expected[] = {{AAX_eStemFormat_Mono, {"MIn ", "MOut"}, processMono},
                                 {AAX_eStemFormat_Stereo, {"InL ", "InR ", "OutL", "OutR"}, processStereo}};
    for (size_t i = 0; i < 2; ++i)
    {
        const AAX_ComponentRecord& component = effect.components[i];
        // The maps are compared whole, so an additional property fails the test just as a missing
        // or different one does.
        const std::map<uint32_t, int64_t> properties = {
            {AAX_eProperty_ManufacturerID, AAX_FourCC("QVfX")},
            {AAX_eProperty_ProductID, kQ3MD},
            {AAX_eProperty_InputStemFormat, expected[i].format},
            {AAX_eProperty_OutputStemFormat, expected[i].format},
            {AAX_eProperty_CanBypass, 1},
            {AAX_eProperty_PlugInID_Native, uint32_t(kQ3MD + 8u * expected[i].format)}};
        EXPECT_EQ(component.properties, properties) << i;
        EXPECT_EQ(component.processProc, expected[i].proc) << i;
        const AAX_FieldRecord* meters = findField(component, HB_AAX_ProcessContext::kMeters);
        // An ASSERT leaves the test at once, so the pointer is not dereferenced when the field is
        // missing.
        ASSERT_TRUE(meters);
        EXPECT_EQ(idTexts(meters->meterIds), expected[i].meters);
        EXPECT_FALSE(findField(component, HB_AAX_ProcessContext::kSideChainIndex)) << "no side chain";
        const AAX_FieldRecord* bypass = findField(component, HB_AAX_ProcessContext::kBypass);
        ASSERT_TRUE(bypass);
        EXPECT_EQ(bypass->size, 4u);
        EXPECT_EQ(bypass->type, AAX_eDataInPortType_Unbuffered);
        const AAX_FieldRecord* slot = findField(component, HB_AAX_ProcessContext::kEngineSlot);
        ASSERT_TRUE(slot);
        // The slot carries a pointer to the engine, hence 8 bytes on a 64-bit platform.
        EXPECT_EQ(slot->size, 8u);
        const AAX_FieldRecord* transport = findField(component, HB_AAX_ProcessContext::kTransport);
        ASSERT_TRUE(transport);
        EXPECT_EQ(transport->name, "Quenta3 MIDI Transport");
        EXPECT_EQ(transport->mask, 0xFFFFu);
    }
    EXPECT_EQ(effect.procPtrs.count(AAX_eProcPtrID_Create_EffectParameters), 1u);
    EXPECT_EQ(effect.procPtrs.count(AAX_eProcPtrID_Create_EffectGUI), 1u);
    // The effect describes the meters of both components together, six for input and output plus
    // nine for gain reduction, while each component lists only its own. The order is checked too.
    EXPECT_EQ(describedMeters(effect),
              (std::vector<std::string>{"MIn ", "InL ", "InR ", "MOut", "OutL", "OutR", "GR  ", "GR L", "GR R", "GR C",
                                        "GRLF", "GRSl", "GRSr", "gSsl", "gSsr"}));
    // at() throws when the orientation is absent, so a meter without the property fails here as
    // well.
    for (const AAX_MeterRecord& meter : effect.meters)
        EXPECT_EQ(meter.properties.at(AAX_eProperty_Meter_Orientation), 0);
    // A normal scan must leave no reports. Any left untaken by code that ran earlier in the
    // process could also show up here.
    EXPECT_TRUE(AAX_HostServices::takeAssertions().empty());
}

TEST(AaxDescriptions, EachRowOffersItsStemFormatsAndDescribesEveryMeterOnce)
{
    // A row offering n formats must give exactly n components, tried for every n up to the limit.
    for (int32_t formats = 1; formats <= kHB_AAX_NumStemFormats; ++formats)
    {
        const HB_PluginDefinition table[] = {describeRow("Row", formats), HB_PluginDefinition{}};
        AAX_ICollection collection;
        ASSERT_EQ(HB_AAX_describeEffects(collection, table, 2), AAX_SUCCESS);
        ASSERT_EQ(collection.effects.size(), 1u);
        const AAX_IEffectDescriptor& effect = *collection.effects[0].second;
        ASSERT_EQ(effect.components.size(), size_t(formats));
        const std::vector<std::string> meters = describedMeters(effect);
        // A set drops duplicates, so equal sizes prove that no meter was described twice.
        EXPECT_EQ(std::set<std::string>(meters.begin(), meters.end()).size(), meters.size()) << formats;
        // inputs and outputs are described for the largest stem format the row offers
        const AAX_ComponentRecord& largest = effect.components.back();
        for (const std::string& id : idTexts(findField(largest, HB_AAX_ProcessContext::kMeters)->meterIds))
            EXPECT_NE(std::find(meters.begin(), meters.end(), id), meters.end()) << formats << " " << id;
        // Holds for a count of 1 as well: a row with only a mono component still describes the
        // stereo meters.
        EXPECT_GE(meters.size(), 15u) << "the stereo and the nine gain-reduction meters";
    }
}

TEST(AaxDescriptions, NativeIdentifiersFollowTheCountOfStemFormats)
{
    HB_PluginDefinition two = describeRow("Row", 2), eight = describeRow("Row", 8);
    // With two formats, eight times the format value is added to the plug-in ID: 65538 is 0x10002,
    // so 0x51334D44 + 0x80010 gives 0x513B4D54.
    EXPECT_EQ(HB_AAX_nativeID(two, AAX_eStemFormat_Stereo), kQ3MD + 8u * 65538u);
    // With eight formats the ID moves up one byte, losing its first letter in 32 bits, and the
    // format fills the low byte: 0x334D4406.
    EXPECT_EQ(HB_AAX_nativeID(eight, AAX_eStemFormat_5_1), (kQ3MD << 8) | 6u);
    eight.aaxIdVariant = 1;
    // Variant 1 keeps the first three letters and replaces the last one, giving 0x51334D0C. The 12
    // shows that the low byte is not a channel count, as 7.1 has eight channels.
    EXPECT_EQ(HB_AAX_nativeID(eight, AAX_eStemFormat_7_1_DTS), (kQ3MD & ~0xFFu) | 12u);
    struct Category
    {
        int32_t process;
        uint32_t aax;
    };
    // The last pair covers a process category that maps to no AAX category and yields 0.
    for (const Category& c : {Category{0, 0x800}, Category{1, 0x10}, Category{7, 0x20}, Category{3, 0x8},
                              Category{8, 0x40}, Category{5, 0x1}, Category{6, 0x2}, Category{9, 0}})
        EXPECT_EQ(HB_AAX_category(c.process), c.aax) << c.process;
}

TEST(AaxDescriptions, RowsBeyondTheCreatorsAndEmptyTablesAndLongNames)
{
    // Eighteen rows have indices 0 to 17, so the last two lie beyond the sixteen creators.
    std::vector<HB_PluginDefinition> table(18, describeRow("Row", 2));
    table.push_back(HB_PluginDefinition{});
    AAX_ICollection collection;
    HB_AAX_describeEffects(collection, table.data(), static_cast<int32_t>(table.size()));
    ASSERT_EQ(collection.effects.size(), 18u);
    EXPECT_EQ(collection.effects[17].second->procPtrs.at(AAX_eProcPtrID_Create_EffectParameters),
              collection.effects[0].second->procPtrs.at(AAX_eProcPtrID_Create_EffectParameters))
        << "a row above 15 takes row 0's creator";

    const HB_PluginDefinition empty[] = {HB_PluginDefinition{}};
    AAX_ICollection none;
    EXPECT_EQ(HB_AAX_describeEffects(none, empty, 1), AAX_SUCCESS);
    EXPECT_TRUE(none.effects.empty());

    // At 100 characters the name alone is longer than either field. The lengths expected below, 63
    // and 31, leave one byte for the terminating null.
    const std::string longName(100, 'n');
    const HB_PluginDefinition named[] = {describeRow(longName.c_str(), 1), HB_PluginDefinition{}};
    AAX_ICollection cut;
    ASSERT_EQ(HB_AAX_describeEffects(cut, named, 2), AAX_SUCCESS);
    ASSERT_EQ(cut.effects.size(), 1u);
    EXPECT_EQ(cut.effects[0].first.size(), 63u) << "cut to the 64-byte identifier field";
    for (const AAX_FieldRecord& field : cut.effects[0].second->components[0].fields)
    {
        if (field.kind == "MIDINode") { EXPECT_EQ(field.name.size(), 31u) << "cut to the 32-byte node field"; }
    }
}

TEST(AaxDescriptions, FailingStepsAreReportedAndWithheldObjectsSkipTheRow)
{
    const HB_PluginDefinition table[] = {describeRow("One", 2), describeRow("Two", 2), HB_PluginDefinition{}};
    AAX_ICollection failing;
    // The recording host refuses these steps by name, yet both rows must still be added.
    failing.failures.failing = {"AudioIn", "MIDINode", "MeterDescription"};
    EXPECT_EQ(HB_AAX_describeEffects(failing, table, 3), AAX_SUCCESS) << "single steps do not change the result";
    EXPECT_EQ(failing.effects.size(), 2u);
    // The same condition can be reported once per component and row, so only the distinct texts
    // are compared.
    std::set<std::string> conditions;
    for (const auto& report : AAX_HostServices::takeAssertions())
    {
        EXPECT_EQ(report.file, "HB_AAX/HB_AAX_Describe");
        conditions.insert(report.condition);
    }
    EXPECT_EQ(conditions, (std::set<std::string>{"err == AAX_SUCCESS", "err == 0", "result == AAX_SUCCESS"}));

    AAX_ICollection withheld;
    // Without the property map for a meter the whole effect is dropped and the error is returned,
    // in contrast to the single failing steps above.
    withheld.failures.withholdMeterPropertyMap = true;
    EXPECT_EQ(HB_AAX_describeEffects(withheld, table, 3), AAX_ERROR_NULL_OBJECT);
    EXPECT_TRUE(withheld.effects.empty()) << "both rows tried, neither added";

    AAX_ICollection noMap;
    // A missing component map is milder: the effect is still added and the result is success, but
    // the component has no process procedure.
    noMap.failures.withholdComponentPropertyMap = true;
    EXPECT_EQ(HB_AAX_describeEffects(noMap, table, 3), AAX_SUCCESS);
    ASSERT_EQ(noMap.effects.size(), 2u);
    EXPECT_EQ(noMap.effects[0].second->components[0].processProc, nullptr) << "no map: no procedure";
    const auto reports = AAX_HostServices::takeAssertions();
    // The reports of the previous collection were not taken in between and may be in this list
    // too, so the check looks for one matching entry and not for an exact set.
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const auto& r) { return r.condition == "properties"; }));
}

} // namespace
