// HB_AAX_Describe: the effect, component and meter descriptions of every definition row.

#include "HB_AAX_Describe.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "HB_AAX_Parameters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace
{

// Turns the rows of a plug-in definition table into the effect descriptions an AAX host reads.
// GetEffectDescriptions initialises the tables and passes them to HB_AAX_describeEffects; for each
// row describeEffect adds the components, through describeComponent, then the creators and the
// meter descriptions. Three constant tables have to agree: kStemFormats gives the formats and
// their procedures, kMeterIds the meters of each format, and kMeterDescriptions the name and type
// of each meter. A failure passed to reportStep is asserted and the work goes on, while a missing
// effect, component or meter property map makes that row fail.
constexpr const char* kDescribeSource = "HB_AAX/HB_AAX_Describe";
constexpr uint32_t kManufacturerCode = AAX_FourCC("QVfX");
constexpr uint32_t kProductCode = AAX_FourCC("Q3MD");

struct StemFormatRow
{
    AAX_EStemFormat format;
    // Goes into the low byte of the native identifier for rows with more than two formats. The
    // numbers have gaps, so they can't be replaced by the row's position in the table.
    uint32_t nativeIndex;
    AAX_CProcessProc proc;
};

// The order matters: describeEffect takes the first n rows, where n comes from stemFormatCount. A
// count of 2 gives mono and stereo, a count of 6 gives everything up to 5.1. A new format in the
// middle would shift what existing products describe.
constexpr StemFormatRow kStemFormats[kHB_AAX_NumStemFormats] = {
    {AAX_eStemFormat_Mono, 0, processMono},       {AAX_eStemFormat_Stereo, 1, processStereo},
    {AAX_eStemFormat_LCR, 2, processLCR},         {AAX_eStemFormat_Quad, 4, processQuad},
    {AAX_eStemFormat_5_0, 5, process5_0},         {AAX_eStemFormat_5_1, 6, process5_1},
    {AAX_eStemFormat_7_0_DTS, 11, process7_0_DTS}, {AAX_eStemFormat_7_1_DTS, 12, process7_1_DTS},
};

// Linear search over the eight rows. A format outside the table gives null, which callers have to
// handle: HB_AAX_nativeID then uses index 0 and describeComponent registers a null procedure.
const StemFormatRow* findStemFormat(AAX_EStemFormat format)
{
    for (const StemFormatRow& row : kStemFormats)
        if (row.format == format) return &row;
    return nullptr;
}

// Meter ids of the channels in the stem format's order, per group.
struct MeterIds
{
    AAX_EStemFormat format;
    // Columns past the format's channel count stay null, so a reader must stop at that count.
    // HB_AAX_meterIds takes it from the low 16 bits of the format.
    const char* ids[3][8]; // inputs, outputs, gain reduction
};

// Each id has to match an entry of kMeterDescriptions character for character, including case and
// trailing spaces, because the two tables are joined by nothing but the four-character code.
constexpr MeterIds kMeterIds[] = {
    {AAX_eStemFormat_Mono, {{"MIn "}, {"MOut"}, {"GR  "}}},
    {AAX_eStemFormat_Stereo, {{"InL ", "InR "}, {"OutL", "OutR"}, {"GR L", "GR R"}}},
    {AAX_eStemFormat_LCR, {{"InL ", "InC ", "InR "}, {"OutL", "OutC", "OutR"}, {"GR L", "GR C", "GR R"}}},
    {AAX_eStemFormat_Quad,
     {{"InL ", "InR ", "inSl", "inSr"}, {"OutL", "OutR", "OuSl", "OuSr"}, {"GR L", "GR R", "GRSl", "GRSr"}}},
    {AAX_eStemFormat_5_0,
     {{"InL ", "InC ", "InR ", "inSl", "inSr"},
      {"OutL", "OutC", "OutR", "OuSl", "OuSr"},
      {"GR L", "GR C", "GR R", "GRSl", "GRSr"}}},
    {AAX_eStemFormat_5_1,
     {{"InL ", "InC ", "InR ", "inSl", "inSr", "inLF"},
      {"OutL", "OutC", "OutR", "OuSl", "OuSr", "OuLF"},
      {"GR L", "GR C", "GR R", "GRSl", "GRSr", "GRLF"}}},
    {AAX_eStemFormat_7_0_DTS,
     {{"InL ", "InC ", "InR ", "inSl", "inSr", "iSsl", "iSsr"},
      {"OutL", "OutC", "OutR", "OuSl", "OuSr", "oSsl", "oSsr"},
      {"GR L", "GR C", "GR R", "GRSl", "GRSr", "gSsl", "gSsr"}}},
    {AAX_eStemFormat_7_1_DTS,
     {{"InL ", "InC ", "InR ", "inSl", "inSr", "iSsl", "iSsr", "inLF"},
      {"OutL", "OutC", "OutR", "OuSl", "OuSr", "oSsl", "oSsr", "OuLF"},
      {"GR L", "GR C", "GR R", "GRSl", "GRSr", "gSsl", "gSsr", "GRLF"}}},
};

// Packs the first character into the highest byte: "MIn " becomes 0x4D496E20. The text needs at
// least four characters. The uint8_t casts keep a character above 127 from being sign-extended
// over the other bytes.
AAX_CTypeID fourCC(const char* text)
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// The meter descriptions: id, name, type and when a row with n stem formats describes it.
struct MeterDescription
{
    const char* id;
    const char* name;
    AAX_EMeterType type;
    // Receives the number of stem formats the row describes, from 1 to 8, and not the channel
    // count of a single format. It decides whether describeEffect adds the entry.
    bool (*described)(int32_t n);
};

bool always(int32_t)
{
    return true;
}
bool withCentre(int32_t n)
{
    return n == 3 || n > 4;
}
bool withLfe(int32_t n)
{
    return n == 6 || n == 8;
}
bool withSurround(int32_t n)
{
    return n > 3;
}
bool withSideSurround(int32_t n)
{
    return n > 6;
}

// Describes meters per effect, while kMeterIds lists them per component. The gain-reduction
// entries are added for every row, even one whose components carry no reduction meters.
constexpr MeterDescription kMeterDescriptions[] = {
    {"MIn ", "Input", AAX_eMeterType_Input, always},
    {"InL ", "LeftIn", AAX_eMeterType_Input, always},
    {"InR ", "RightIn", AAX_eMeterType_Input, always},
    {"InC ", "CenterIn", AAX_eMeterType_Input, withCentre},
    {"inLF", "LfeIn", AAX_eMeterType_Input, withLfe},
    {"inSl", "SurroundLeftIn", AAX_eMeterType_Input, withSurround},
    {"inSr", "SurroundRightIn", AAX_eMeterType_Input, withSurround},
    {"iSsl", "SurroundSideLeftIn", AAX_eMeterType_Input, withSideSurround},
    {"iSsr", "SurroundSideRightIn", AAX_eMeterType_Input, withSideSurround},
    {"MOut", "Output", AAX_eMeterType_Output, always},
    {"OutL", "LeftOut", AAX_eMeterType_Output, always},
    {"OutR", "RightOut", AAX_eMeterType_Output, always},
    {"OutC", "CenterOut", AAX_eMeterType_Output, withCentre},
    {"OuLF", "LfeOut", AAX_eMeterType_Output, withLfe},
    {"OuSl", "SurroundLeftOut", AAX_eMeterType_Output, withSurround},
    {"OuSr", "SurroundRightOut", AAX_eMeterType_Output, withSurround},
    {"oSsl", "SurroundSideLeftOut", AAX_eMeterType_Output, withSideSurround},
    {"oSsr", "SurroundSideRightOut", AAX_eMeterType_Output, withSideSurround},
    {"GR  ", "GainReductionMono", AAX_eMeterType_CLGain, always},
    {"GR L", "GainReductionLeft", AAX_eMeterType_CLGain, always},
    {"GR R", "GainReductionRight", AAX_eMeterType_CLGain, always},
    {"GR C", "GainReductionCenter", AAX_eMeterType_CLGain, always},
    {"GRLF", "GainReductionLFE", AAX_eMeterType_CLGain, always},
    {"GRSl", "GainReductionSurroundLeft", AAX_eMeterType_CLGain, always},
    {"GRSr", "GainReductionSurroundRight", AAX_eMeterType_CLGain, always},
    {"gSsl", "GainReductionSurroundSideLeft", AAX_eMeterType_CLGain, always},
    {"gSsr", "GainReductionSurroundSideRight", AAX_eMeterType_CLGain, always},
};

// Reports a failed step to the host and returns, so the description carries on with the next step.
// The caller passes its own __LINE__, since one taken here would name this helper for every
// failure.
void reportStep(AAX_Result err, int32_t line, const char* condition)
{
    if (err != AAX_SUCCESS) AAX_HostServices::Assert(kDescribeSource, line, condition);
}

// Turns the row's channel maximum into the number of kStemFormats rows to describe. The clamp
// keeps the loop inside the table and gives at least mono: 0 becomes 1, 6 stays 6 and 12 becomes
// 8.
int32_t stemFormatCount(const HB_PluginDefinition& row)
{
    return std::clamp(row.channelsPerBusMax, 1, kHB_AAX_NumStemFormats);
}

// A registered creator is a plain function pointer with nowhere to pass a row number, so the
// number is built into the function: the pack expands to one instance of HB_AAX_createParameters
// per row, 0 to 15, and the array index equals the row.
template <size_t... Row> constexpr std::array<AAX_CProcPtr, sizeof...(Row)> makeCreators(std::index_sequence<Row...>)
{
    return {&HB_AAX_createParameters<int32_t(Row)>...};
}
constexpr auto kCreators = makeCreators(std::make_index_sequence<kHB_AAX_NumCreators>{});

// The editor container is not built on Linux: no AAX host shows one here.
void* createEffectGUI()
{
    HB_STD::debugPrint("AAX: no editor container on this platform");
    return nullptr;
}

} // namespace

// Each known process category maps to a single bit. Category 7 shares the bit of 2, and 8 that of
// 4. Any other value, negative ones included, gives 0.
uint32_t HB_AAX_category(int32_t processCategory)
{
    switch (processCategory)
    {
    case 0: return 0x800;
    case 1: return 0x10;
    case 2:
    case 7: return 0x20;
    case 3: return 0x8;
    case 4:
    case 8: return 0x40;
    case 5: return 0x1;
    case 6: return 0x2;
    default: return 0;
    }
}

// Rows with one or two formats add eight times the format value to the code. Larger rows put
// nativeIndex in the low byte. For code 0x11223344 and 5.1 (index 6), a row with aaxIdVariant
// gives 0x11223306; without it the code moves up a byte, loses its top byte and gives 0x22334406.
uint32_t HB_AAX_nativeID(const HB_PluginDefinition& row, AAX_EStemFormat format)
{
    const uint32_t code = row.pluginID;
    if (stemFormatCount(row) <= 2) return code + 8u * static_cast<uint32_t>(format);
    const StemFormatRow* stem = findStemFormat(format);
    const uint32_t index = stem ? stem->nativeIndex : 0;
    return (row.aaxIdVariant ? (code & ~0xFFu) : (code << 8)) | index;
}

// Writes the ids group by group and returns how many it wrote. Stereo with gain reduction gives
// six: InL, InR, OutL, OutR, GR L, GR R. The caller's array needs room for three groups of eight,
// 24 ids. An unknown format writes nothing and returns 0.
int32_t HB_AAX_meterIds(AAX_EStemFormat format, bool gainReduction, AAX_CTypeID* ids)
{
    const int32_t channels = static_cast<int32_t>(format & 0xFFFF);
    for (const MeterIds& entry : kMeterIds)
    {
        if (entry.format != format) continue;
        int32_t count = 0;
        for (int32_t group = 0; group < (gainReduction ? 3 : 2); ++group)
            for (int32_t c = 0; c < channels; ++c)
                ids[count++] = fourCC(entry.ids[group][c]);
        return count;
    }
    return 0;
}

// Fills a cleared component for one stem format. The field numbers are positions in
// HB_AAX_ProcessContext, so the additions here and that struct have to change together.
void describeComponent(AAX_EStemFormat format, AAX_IComponentDescriptor& component, const HB_PluginDefinition& row)
{
    using Field = HB_AAX_ProcessContext;
    // An unknown format is asserted but doesn't stop the description: the meter list is then empty
    // and the procedure null.
    const StemFormatRow* stem = findStemFormat(format);
    if (!stem)
        AAX_HostServices::Assert(
            kDescribeSource, __LINE__,
            "inStemFormat == AAX_eStemFormat_Mono || inStemFormat == AAX_eStemFormat_Stereo || inStemFormat == "
            "AAX_eStemFormat_LCR || inStemFormat == AAX_eStemFormat_Quad || inStemFormat == AAX_eStemFormat_5_0 || "
            "inStemFormat == AAX_eStemFormat_5_1 || inStemFormat == AAX_eStemFormat_7_0_DTS || inStemFormat == "
            "AAX_eStemFormat_7_1_DTS");
    reportStep(component.AddAudioIn(Field::kAudioIn), __LINE__, "err == AAX_SUCCESS");
    reportStep(component.AddAudioOut(Field::kAudioOut), __LINE__, "err == AAX_SUCCESS");
    reportStep(component.AddAudioBufferLength(Field::kBufferLength), __LINE__, "err == AAX_SUCCESS");
    // Goes with the SupportsSideChainInput property below. Both test for exactly two input busses,
    // so the field and the property appear together or not at all.
    if (row.inputBusses == 2) component.AddSideChainIn(Field::kSideChainIndex);

    AAX_CTypeID ids[24];
    const int32_t count = HB_AAX_meterIds(format, row.hasGainReductionMeter != 0, ids);
    reportStep(component.AddMeters(Field::kMeters, ids, static_cast<uint32_t>(count)), __LINE__, "err == AAX_SUCCESS");
    // The 4 bytes are the int32_t bypass state that HB_AAX_Parameters::GenerateCoefficients posts
    // to this field.
    reportStep(component.AddDataInPort(Field::kBypass, 4, AAX_eDataInPortType_Unbuffered), __LINE__,
               "err == AAX_SUCCESS");

    // node names fit 32-byte fields: a longer product name is cut, never written past them
    const char* name = row.productName ? row.productName : "";
    char nodeName[32];
    std::snprintf(nodeName, sizeof(nodeName), "%s MIDI In", name);
    reportStep(component.AddMIDINode(Field::kMidiIn, AAX_eMIDINodeType_LocalInput, nodeName, 0xFFFF), __LINE__,
               "err == 0");
    std::snprintf(nodeName, sizeof(nodeName), "%s MIDI Out", name);
    reportStep(component.AddMIDINode(Field::kMidiOut, AAX_eMIDINodeType_LocalOutput, nodeName, 0xFFFF), __LINE__,
               "err == 0");
    std::snprintf(nodeName, sizeof(nodeName), "%s MIDI Transport", name);
    reportStep(component.AddMIDINode(Field::kTransport, AAX_eMIDINodeType_Transport, nodeName, 0xFFFF), __LINE__,
               "err == 0");

    HB_STD::debugPrint("outDesc.AddPrivateData");
    // Room for one 8-byte pointer. HB_AAX_Parameters::ResetFieldData writes the engine's address
    // into it.
    reportStep(component.AddPrivateData(Field::kEngineSlot, 8, 0), __LINE__, "err == AAX_SUCCESS");
    HB_STD::debugPrint("/ outDesc.AddPrivateData");

    // The process procedure is registered with this map, so without a map the function ends before
    // any procedure is added.
    AAX_IPropertyMap* properties = component.NewPropertyMap();
    if (!properties)
    {
        AAX_HostServices::Assert(kDescribeSource, __LINE__, "properties");
        return;
    }
    properties->AddProperty(AAX_eProperty_ManufacturerID, kManufacturerCode);
    properties->AddProperty(AAX_eProperty_ProductID, kProductCode);
    // Input and output use the same format: a component never changes the channel count.
    properties->AddProperty(AAX_eProperty_InputStemFormat, format);
    properties->AddProperty(AAX_eProperty_OutputStemFormat, format);
    properties->AddProperty(AAX_eProperty_CanBypass, 1);
    if (row.inputBusses == 2) properties->AddProperty(AAX_eProperty_SupportsSideChainInput, 1);
    const uint32_t nativeID = HB_AAX_nativeID(row, format);
    HB_STD::debugPrint("aax NativeID %d", static_cast<int32_t>(nativeID));
    properties->AddProperty(AAX_eProperty_PlugInID_Native, nativeID);
    reportStep(component.AddProcessProc_Native(stem ? stem->proc : nullptr, properties, nullptr, nullptr, nullptr),
               __LINE__, "err == AAX_SUCCESS");
}

AAX_Result describeEffect(AAX_IEffectDescriptor& effect, const HB_PluginDefinition& row, int32_t rowIndex)
{
    // One descriptor serves all formats of the row. It is cleared before each one, so that fields,
    // meters and properties of the previous format don't carry over into the next.
    AAX_IComponentDescriptor* component = effect.NewComponentDescriptor();
    if (!component) return AAX_ERROR_NULL_OBJECT;
    effect.AddName(row.productName);
    HB_STD::debugPrint("AAX processCategory %d", row.category);
    effect.AddCategory(HB_AAX_category(row.category));

    const int32_t formats = stemFormatCount(row);
    for (int32_t f = 0; f < formats; ++f)
    {
        component->Clear();
        describeComponent(kStemFormats[f].format, *component, row);
        reportStep(effect.AddComponent(component), __LINE__, "err == AAX_SUCCESS");
    }

    // The fallback is row 0's creator, used with a log line when the row lies outside 0 to 15. A
    // table with more than 16 rows needs a larger kHB_AAX_NumCreators for each row to get its own.
    AAX_CProcPtr creator = kCreators[0];
    if (rowIndex >= 0 && rowIndex < kHB_AAX_NumCreators)
        creator = kCreators[static_cast<size_t>(rowIndex)];
    else
        HB_STD::debugPrint("AAX: Invalid indexInPlugDef %d", rowIndex);
    // Logs the low 32 bits of the address; the full pointer is what gets registered.
    HB_STD::debugPrint("iProcPtr %X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(creator)));
    reportStep(effect.AddProcPtr(creator, AAX_eProcPtrID_Create_EffectParameters), __LINE__, "err == AAX_SUCCESS");
    HB_STD::debugPrint("Describing HB_AAX_EffectGUI_...");
    reportStep(effect.AddProcPtr(&createEffectGUI, AAX_eProcPtrID_Create_EffectGUI), __LINE__, "err == AAX_SUCCESS");

    for (const MeterDescription& meter : kMeterDescriptions)
    {
        // With two formats the centre, LFE and surround meters for input and output are left out;
        // with eight all of them are added.
        if (!meter.described(formats)) continue;
        AAX_IPropertyMap* properties = effect.NewPropertyMap();
        if (!properties) return AAX_ERROR_NULL_OBJECT;
        properties->AddProperty(AAX_eProperty_Meter_Type, meter.type);
        properties->AddProperty(AAX_eProperty_Meter_Orientation, 0);
        const AAX_Result result = effect.AddMeterDescription(fourCC(meter.id), meter.name, properties);
        reportStep(result, __LINE__, meter.type == AAX_eMeterType_CLGain ? "result == AAX_SUCCESS" : "err == AAX_SUCCESS");
    }
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_describeEffects(AAX_ICollection& collection, const HB_PluginDefinition* table, int32_t rows)
{
    HB_STD::debugPrint("GetEffectDescriptions()");
    AAX_Result result = AAX_SUCCESS;
    // The name is tested before the row is used, because describeEffect passes productName on
    // without a null check.
    for (int32_t i = 0; i < rows && table[i].productName; ++i)
    {
        AAX_IEffectDescriptor* effect = collection.NewDescriptor();
        result = effect ? describeEffect(*effect, table[i], i) : AAX_ERROR_NULL_OBJECT;
        // A row that failed is not added to the collection, and the loop goes on, so one bad row
        // doesn't hide the rows after it.
        if (result != AAX_SUCCESS) continue;
        char identifier[64]; // cut, never written past, for a long product name
        // The fixed text takes 25 of the 63 usable characters, so a product name of up to 38
        // characters keeps the whole ending.
        std::snprintf(identifier, sizeof(identifier), "com.ostrel.%s.aax.effect.id", table[i].productName);
        HB_STD::debugPrint("%d - %s", i, identifier);
        collection.AddEffect(identifier, effect);
    }
    collection.SetManufacturerName("ostrel");
    collection.AddPackageName("Quenta3");
    collection.SetPackageVersion(1);
    HB_STD::debugPrint("GetEffectDescriptions() Done!");
    return result;
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
    if (!collection) return AAX_ERROR_NULL_OBJECT;
    // Has to come before gPluginDefinitions is walked. The HB_AAX_Parameters constructor makes the
    // same call before it reads its row.
    Quenta3_initialiseTables();
    AAX_Result result = AAX_SUCCESS;
    HB_CATCH_AT_BOUNDARY("GetEffectDescriptions",
                         result = HB_AAX_describeEffects(*collection, gPluginDefinitions, kMaxPluginDefinitions));
    return result;
}
