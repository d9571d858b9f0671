#pragma once
/* The AAX stand-in's description objects, as GetEffectDescriptions fills them when a host scans:
   the collection, effect and component descriptors, property maps and the host's assertion
   service. They record every call so that the tests can read what a host would have learnt; a
   test makes a named step fail (its name in `failing`) or withholds descriptors and maps. */

#include "Platform/aax/AAX.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Stem formats: format index * 65536 + channels.
enum AAX_EStemFormat : uint32_t
{
    AAX_eStemFormat_Mono = (0u << 16) | 1u,
    AAX_eStemFormat_Stereo = (1u << 16) | 2u,
    AAX_eStemFormat_LCR = (2u << 16) | 3u,
    AAX_eStemFormat_Quad = (4u << 16) | 4u,
    AAX_eStemFormat_5_0 = (5u << 16) | 5u,
    AAX_eStemFormat_5_1 = (6u << 16) | 6u,
    AAX_eStemFormat_7_0_DTS = (11u << 16) | 7u,
    AAX_eStemFormat_7_1_DTS = (12u << 16) | 8u,
};

enum AAX_EMIDINodeType : int32_t
{
    AAX_eMIDINodeType_LocalInput = 0,
    AAX_eMIDINodeType_LocalOutput = 1,
    AAX_eMIDINodeType_Transport = 3,
};

enum AAX_EMeterType : int32_t
{
    AAX_eMeterType_Input = 0,
    AAX_eMeterType_Output = 1,
    AAX_eMeterType_CLGain = 2, // gain reduction
};

inline constexpr uint32_t AAX_eProperty_ManufacturerID = 11;
inline constexpr uint32_t AAX_eProperty_ProductID = 12;
inline constexpr uint32_t AAX_eProperty_PlugInID_Native = 13;
inline constexpr uint32_t AAX_eProperty_InputStemFormat = 51;
inline constexpr uint32_t AAX_eProperty_OutputStemFormat = 52;
inline constexpr uint32_t AAX_eProperty_CanBypass = 60;
inline constexpr uint32_t AAX_eProperty_SupportsSideChainInput = 116;
inline constexpr uint32_t AAX_eProperty_Meter_Type = 200;
inline constexpr uint32_t AAX_eProperty_Meter_Orientation = 201;

inline constexpr int32_t AAX_eProcPtrID_Create_EffectParameters = 0;
inline constexpr int32_t AAX_eProcPtrID_Create_EffectGUI = 1;
inline constexpr int32_t AAX_eDataInPortType_Unbuffered = 1;

// The native process procedure: a batch of instances, each a pointer to its algorithm context.
using AAX_CProcessProc = void (*)(void* const inInstancesBegin[], const void* inInstancesEnd);
using AAX_CProcPtr = void* (*)();

// The host's assertion service: records each report (file, line, condition text).
namespace AAX_HostServices
{
struct Assertion
{
    std::string file;
    int32_t line;
    std::string condition;
};
void Assert(const char* file, int32_t line, const char* condition);
std::vector<Assertion> takeAssertions(); // and forgets them
} // namespace AAX_HostServices

class AAX_IPropertyMap
{
  public:
    AAX_Result AddProperty(uint32_t id, int64_t value);
    std::map<uint32_t, int64_t> properties;
};

// A test's knobs: the steps named here fail with AAX_ERROR_PLUGIN_INTERNAL.
struct AAX_DescriptionFailures
{
    std::set<std::string> failing;
    bool withholdComponentDescriptor = false;
    bool withholdComponentPropertyMap = false;
    bool withholdMeterPropertyMap = false;
    bool fails(const char* step) const { return failing.count(step) != 0; }
};

struct AAX_FieldRecord
{
    std::string kind{}; // the Add... call without "Add"
    AAX_CFieldIndex field = -1;
    std::vector<AAX_CTypeID> meterIds{};
    uint32_t size = 0;  // packet size or private data size
    int32_t type = 0;   // port type, node type or options
    uint32_t mask = 0;  // MIDI channel mask
    std::string name{}; // MIDI node name
};

class AAX_IComponentDescriptor
{
  public:
    explicit AAX_IComponentDescriptor(const AAX_DescriptionFailures& failures) : mFailures(failures) {}
    AAX_Result Clear();
    AAX_Result AddAudioIn(AAX_CFieldIndex field);
    AAX_Result AddAudioOut(AAX_CFieldIndex field);
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field);
    AAX_Result AddSideChainIn(AAX_CFieldIndex field);
    AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* ids, uint32_t count);
    AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t portType);
    AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, uint32_t channelMask);
    AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, int32_t options);
    AAX_IPropertyMap* NewPropertyMap(); // owned by the descriptor; none when withheld
    AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties, void* instanceInit,
                                     void* backgroundProc, void* contextSize);

    // what the calls recorded since the last Clear
    std::vector<AAX_FieldRecord> fields;
    AAX_CProcessProc processProc = nullptr;
    const AAX_IPropertyMap* processProperties = nullptr;

  private:
    AAX_Result record(const char* step, AAX_FieldRecord entry);
    const AAX_DescriptionFailures& mFailures;
    std::vector<std::unique_ptr<AAX_IPropertyMap>> mMaps;
};

// One component as the effect keeps it: the descriptor's records and its properties.
struct AAX_ComponentRecord
{
    std::vector<AAX_FieldRecord> fields;
    AAX_CProcessProc processProc = nullptr;
    std::map<uint32_t, int64_t> properties;
};

struct AAX_MeterRecord
{
    AAX_CTypeID id;
    std::string name;
    std::map<uint32_t, int64_t> properties;
};

class AAX_IEffectDescriptor
{
  public:
    explicit AAX_IEffectDescriptor(const AAX_DescriptionFailures& failures) : mFailures(failures) {}
    AAX_IComponentDescriptor* NewComponentDescriptor(); // owned by the descriptor
    AAX_Result AddName(const char* name);
    AAX_Result AddCategory(uint32_t category);
    AAX_Result AddComponent(AAX_IComponentDescriptor* component);
    AAX_Result AddProcPtr(AAX_CProcPtr proc, int32_t procId);
    AAX_IPropertyMap* NewPropertyMap();
    AAX_Result AddMeterDescription(AAX_CTypeID id, const char* name, AAX_IPropertyMap* properties);

    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<AAX_ComponentRecord> components;
    std::map<int32_t, AAX_CProcPtr> procPtrs;
    std::vector<AAX_MeterRecord> meters;

  private:
    const AAX_DescriptionFailures& mFailures;
    std::vector<std::unique_ptr<AAX_IComponentDescriptor>> mComponents;
    std::vector<std::unique_ptr<AAX_IPropertyMap>> mMaps;
};

class AAX_ICollection
{
  public:
    AAX_IEffectDescriptor* NewDescriptor(); // owned by the collection
    AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* effect);
    AAX_Result SetManufacturerName(const char* name);
    AAX_Result AddPackageName(const char* name);
    AAX_Result SetPackageVersion(uint32_t version);

    AAX_DescriptionFailures failures;
    std::vector<std::pair<std::string, const AAX_IEffectDescriptor*>> effects;
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;

  private:
    std::vector<std::unique_ptr<AAX_IEffectDescriptor>> mDescriptors;
};
