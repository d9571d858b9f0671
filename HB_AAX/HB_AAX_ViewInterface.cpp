/*
 * Gives an editor access to an engine through an AAX effect's parameter and custom-data calls.
 * Initialize first copies the module and parameter records into local tables, then registers this
 * object with the effect. The value, gesture and text calls look up their record in those tables
 * and do nothing, or return an empty result, when it is absent. The record's type picks the route:
 * normalised host value, single float or whole block. Releasing withdraws the registration and
 * empties the tables, so later lookups by index find no record.
 */
#include "HB_AAX_ViewInterface.h"

#include "Core/Interface/HB_ParameterTableScan.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "HB_AAX_Parameters.h"
#include "Platform/aax/AAX_CEffectGUI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

HB_AAX_ViewInterface::HB_AAX_ViewInterface(HB_AAX_Parameters* parameters, AAX_CEffectGUI* container)
    : effectParameters(parameters), gui(container)
{
    mPresetFileExtension = "vuv";
}

HB_AAX_ViewInterface::~HB_AAX_ViewInterface()
{
    // Initialize gave the effect this object's address; it has to be withdrawn before the object's
    // memory goes.
    releaseNativeConnections();
}

void HB_AAX_ViewInterface::releaseNativeConnections()
{
    // The payload is the pointer value itself, passed by address, so unregistering sends a
    // pointer-sized null and not an empty block.
    const void* none = nullptr;
    if (effectParameters) effectParameters->DoCustomData(HB_AAX_Parameters::k_ViewInterface, sizeof(none), &none);
    parameterTable.clear();
    // Must fall together with the table: getParamInfo checks indexes against this count, not
    // against the vector's size.
    parameterCount = 0;
    mAutomatableTable.clear();
    complexBuffer = {};
}

const HB_parameter* HB_AAX_ViewInterface::getParamInfo(int32_t index, bool byPublishedId)
{
    // A published ID is first translated to a table index. With mAutomatableTable {3, 7},
    // published ID 1 becomes index 7, which then still passes the ordinary range check below.
    if (byPublishedId)
    {
        if (index < 0 || static_cast<size_t>(index) >= mAutomatableTable.size()) return nullptr;
        index = mAutomatableTable[static_cast<size_t>(index)];
    }
    if (index < 0 || index >= parameterCount) return nullptr;
    return reinterpret_cast<const HB_parameter*>(&parameterTable[static_cast<size_t>(index)]);
}

// A block whose size the effect reports through the size query; false when it refuses the query.
bool HB_AAX_ViewInterface::fetchBlock(uint32_t block, std::vector<uint8_t>& out, const char* refusal)
{
    // One word serves both directions: it carries the block's ID in and the block's size in bytes
    // out.
    uint32_t word = block, written = 0;
    const AAX_Result status =
        effectParameters ? effectParameters->GetCustomData(HB_AAX_Parameters::k_PropertySize, sizeof(word), &word,
                                                           &written)
                         : AAX_ERROR_NULL_OBJECT;
    if (status != AAX_SUCCESS)
    {
        // The refusal text is the printf format itself, so it must hold exactly one int
        // conversion.
        std::printf(refusal, static_cast<int>(status));
        return false;
    }
    // Zero-filled to the reported size, so bytes the effect does not write read as 0. A size of 0
    // counts as success with an empty result.
    out.assign(word, 0);
    if (!out.empty()) effectParameters->GetCustomData(block, word, out.data(), &written);
    return true;
}

void HB_AAX_ViewInterface::Initialize(HB_ViewMan* viewMan)
{
    std::vector<uint8_t> bytes;
    if (!fetchBlock(HB_AAX_Parameters::k_ModuleList, bytes,
                    "well... AudioUnitGetProperty( editAU, 100002, 0, 0, NULL, &numModules ) says %d\n"))
        return;
    // The division rounds down, so a trailing partial record is dropped and the copy stays within
    // the received bytes.
    mModules.assign(bytes.size() / sizeof(HB_ModuleInfo), HB_ModuleInfo{});
    if (!mModules.empty()) std::memcpy(mModules.data(), bytes.data(), mModules.size() * sizeof(HB_ModuleInfo));
    for (HB_ModuleInfo& module : mModules)
        module.group |= static_cast<int32_t>(kModuleInUse);

    if (!fetchBlock(HB_AAX_Parameters::k_ParamInfoList, bytes,
                    "well... AudioUnitGetProperty( editAU, 100001, 0, 0, NULL, &numParams ) says %d\n"))
        return;
    parameterCount = static_cast<int32_t>(bytes.size() / sizeof(HB_parameter));
    parameterTable.assign(static_cast<size_t>(parameterCount), {});
    if (parameterCount > 0) std::memcpy(parameterTable.data(), bytes.data(), parameterTable.size() * sizeof(HB_parameter));

    // The parameter table is filled before the base class starts, so record lookups made from here
    // on can be answered.
    HB_View_Interface::Initialize(viewMan);
    const HB_ParameterTableScan scan =
        scanParameterTable(reinterpret_cast<const HB_parameter*>(parameterTable.data()), parameterCount);
    if (scan.numAutomatable != 0)
    {
        HB_STD::debugPrint("numAutomatable %d - numParams %d", scan.numAutomatable, parameterCount);
        mNumAutomatable = scan.numAutomatable;
        mAutomatableTable = scan.automatableTable;
        mHasAutomatableTable = true;
    }
    if (scan.modulatorBase) createModulatorList(scan.modulatorBase);
    // Registered only once the tables are in place; a refused block above returns before the
    // effect learns this address.
    const void* self = this;
    effectParameters->DoCustomData(HB_AAX_Parameters::k_ViewInterface, sizeof(self), &self);

    int64_t effectProcess = 0;
    uint32_t written = 0;
    // An engine address means something only inside the process that owns it. The process ID is
    // therefore compared first, and the short-circuit keeps the address from being requested on a
    // mismatch.
    if (effectParameters->GetCustomData(HB_AAX_Parameters::k_ProcessID, sizeof(effectProcess), &effectProcess,
                                        &written) == AAX_SUCCESS &&
        effectProcess == HB_STD::getProcessId() &&
        effectParameters->GetCustomData(HB_AAX_Parameters::k_AudioMan, sizeof(engineAddress), &engineAddress,
                                        &written) == AAX_SUCCESS)
    {
        mInitialised = true;
        return;
    }
    // Without a shared process the interface still counts as initialised; getAudioMan then returns
    // null, and values keep travelling through the effect parameters.
    engineAddress = nullptr;
    HB_STD::debugPrint("Failed to fetch HB_AudioMan");
    mInitialised = true;
}

// In a range of -12 to 12 the value 6 gives 18 / 24 = 0.75. The empty range is answered first to
// avoid a division by zero.
double HB_AAX_ViewInterface::normalise(const HB_parameter& info, float value)
{
    if (info.maxValue == info.minValue) return 0.0;
    const double place = (double(value) - info.minValue) / (double(info.maxValue) - info.minValue);
    return std::clamp(place, 0.0, 1.0);
}

// Inverse of normalise: 0.75 in -12 to 12 gives -12 + 24 * 0.75 = 6. The input is not limited
// here.
float HB_AAX_ViewInterface::denormalise(const HB_parameter& info, double normalised)
{
    if (info.maxValue == info.minValue) return info.minValue;
    return static_cast<float>(info.minValue + (double(info.maxValue) - info.minValue) * normalised);
}

void HB_AAX_ViewInterface::view_setParameter(int32_t index, const void* value)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || !value || !effectParameters) return;
    // The low byte of type holds the kind. For a complex parameter maxValue is the block size in
    // bytes, and a negative one is raised to 0 before the unsigned cast.
    if ((info->type & 0xFF) == k_complex)
        effectParameters->DoCustomData(static_cast<uint32_t>(index), static_cast<uint32_t>(std::max(info->maxValue, 0.f)),
                                       value);
    else if (isAutomatableValue(*info))
        effectParameters->SetParameterNormalizedValue(HB_AAX_Parameters::aaxParameterID(*info).data(),
                                                      normalise(*info, *static_cast<const float*>(value)));
    else
        effectParameters->DoCustomData(static_cast<uint32_t>(index), sizeof(float), value);
    // Reached only after the value was passed to the effect; an unknown index or null value
    // returns before the base class hears of it.
    HB_View_Interface::view_setParameter(index, value);
}

const void* HB_AAX_ViewInterface::getParameterValue(int32_t index)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || !effectParameters) return nullptr;
    uint32_t written = 0;
    if ((info->type & 0xFF) == k_complex)
    {
        const size_t size = static_cast<size_t>(std::max(info->maxValue, 0.f));
        // The buffer is shared by all complex parameters, so a returned pointer holds only until
        // the next complex read, which overwrites or may move it.
        if (complexBuffer.size() < size) complexBuffer.resize(size);
        effectParameters->GetCustomData(static_cast<uint32_t>(index), static_cast<uint32_t>(complexBuffer.size()),
                                        complexBuffer.data(), &written);
        return complexBuffer.data();
    }
    // Cleared first, so a read that delivers nothing yields 0 and not the previous parameter's
    // value.
    valueCell = 0.f;
    if (isAutomatableValue(*info))
    {
        double normalised = 0.0;
        effectParameters->GetParameterNormalizedValue(HB_AAX_Parameters::aaxParameterID(*info).data(), &normalised);
        valueCell = denormalise(*info, normalised);
    }
    else
        effectParameters->GetCustomData(static_cast<uint32_t>(index), sizeof(valueCell), &valueCell, &written);
    // NaN to 0, limited, whole where whole, and selectors moved onto an allowed value
    valueCell = convertExternValue(info, valueCell);
    // Points at the one shared cell: the caller must copy the float before reading another
    // parameter.
    return &valueCell;
}

void HB_AAX_ViewInterface::setParameterGesture(int32_t index, bool begin)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || !effectParameters || !isAutomatableValue(*info)) return;
    const HB_AAX_Parameters::ParameterID id = HB_AAX_Parameters::aaxParameterID(*info);
    if (begin)
        effectParameters->TouchParameter(id.data());
    else
        effectParameters->ReleaseParameter(id.data());
}

HB_ValueToString::ValueString HB_AAX_ViewInterface::remoteValueText(uint32_t block, int32_t index,
                                                                    float value, int32_t unit,
                                                                    int32_t alternative)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || !effectParameters) return {};
    // The same struct carries the question out and the text back, so an answer counts only if the
    // effect succeeded and wrote the whole struct.
    HB_AAX_ValueTextRequest request{};
    request.result = HB_ValueToString::ValueString();
    request.option = alternative;
    request.index = index;
    request.unit = unit;
    const HB_ParamValue tagged = remoteTaggedValue(*info, value);
    request.kind = tagged.kind;
    request.value = tagged.value;
    uint32_t written = 0;
    if (effectParameters->GetCustomData(block, sizeof(request), &request, &written) != AAX_SUCCESS ||
        written != sizeof(request))
        return {};
    // The text arrives as raw bytes from the effect, so its end is secured before it is used as a
    // string.
    terminateRemoteValueString(request.result);
    return request.result;
}

HB_ValueToString::ValueString HB_AAX_ViewInterface::getCustomValueString(int32_t index, float value,
                                                                         int32_t alternative)
{
    return remoteValueText(HB_AAX_Parameters::k_ValueString, index, value, 0, alternative);
}

HB_ValueToString::ValueString HB_AAX_ViewInterface::getConvertedValue(int32_t index, float value,
                                                                      int32_t unit, int32_t alternative)
{
    return remoteValueText(HB_AAX_Parameters::k_ConvertedValueString, index, value, unit, alternative);
}

bool HB_AAX_ViewInterface::getProcessDescription(HB_ProcessDescription* out)
{
    uint32_t written = 0;
    if (!out || !effectParameters ||
        effectParameters->GetCustomData(HB_AAX_Parameters::k_ProcessDescription, sizeof(*out), out,
                                        &written) != AAX_SUCCESS ||
        written != sizeof(*out))
        return false;
    out->sub[sizeof(out->sub) - 1] = 0; // names the skin's files: never read past it
    return true;
}

void HB_AAX_ViewInterface::resize(float width, float height)
{
    // AAX points take the vertical coordinate first, hence height before width. Without a GUI or a
    // container the call does nothing.
    if (AAX_IViewContainer* container = gui ? gui->GetViewContainer() : nullptr) container->SetViewSize({height, width});
}
