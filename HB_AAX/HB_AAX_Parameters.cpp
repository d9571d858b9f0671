// HB_AAX_Parameters: life, the host parameters in both directions, texts and notifications.

#include "HB_AAX_Parameters.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "HB_AAX_CStateDisplayDelegate.h"
#include "HB_AAX_Describe.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Links the host's parameters to the engine in both directions. EffectInit creates the engine and
// one host parameter for each published parameter that isn't a meter. Host edits then enter
// through UpdateParameterNormalizedValue, and engine changes return through hostCallback. Both
// sides find each other by an identifier, the published number in hexadecimal. The master bypass
// stays outside this path: it has no engine parameter and reaches the process procedure as a
// packet from GenerateCoefficients. The engine exists from EffectInit to Uninitialize, and
// ResetFieldData lends its address to the algorithm.
constexpr const char* kBypassOffText = "bypass";
constexpr const char* kBypassOnText = "on";

// The kind sits in the low byte of type; the higher bits are masked off so that they don't disturb
// the comparisons.
uint32_t paramType(const HB_parameter& info)
{
    return info.type & 0xFF;
}

bool isIntegerKind(const HB_parameter& info)
{
    return paramType(info) == k_int || paramType(info) == k_target;
}

// A text cut to the host's maximum length.
void setCut(AAX_CString* text, const std::string& value, int32_t maxLength)
{
    if (!text) return;
    // The length counts bytes. A negative maximum is raised to 0 and gives an empty text, where a
    // direct cast to size_t would turn it into a huge length and cut nothing.
    text->Set(value.substr(0, static_cast<size_t>(std::max(maxLength, 0))).c_str());
}

std::string formatComplex(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

} // namespace

HB_AAX_Parameters::HB_AAX_Parameters(int32_t row)
{
    Quenta3_initialiseTables();
    // A row outside the table falls back to row 0, so the object always has a definition to read
    // its code from.
    const HB_PluginDefinition& definition = gPluginDefinitions[row >= 0 && row < kMaxPluginDefinitions ? row : 0];
    pluginID = definition.pluginID;
    const char* name = definition.productName ? definition.productName : "";
    HB_STD::debugPrint("inPlugDef name %s sub %s", name, name);
}

HB_AAX_Parameters::~HB_AAX_Parameters()
{
    // The engine is still set only if the host never called Uninitialize after EffectInit. A
    // virtual call in a destructor resolves to this class's own version.
    if (engine) HB_CATCH_AT_BOUNDARY("HB_AAX_Parameters::~HB_AAX_Parameters", Uninitialize());
}

void* HB_AAX_Parameters::create(int32_t row)
{
    HB_STD::debugPrint("Create %d", row);
    // Stays null unless the construction completes, so the caller gets either a whole object or
    // null.
    void* made = nullptr;
    HB_CATCH_AT_BOUNDARY("HB_AAX_Parameters::create", made = new HB_AAX_Parameters(row));
    return made;
}

std::unique_ptr<Quenta3_AudioMan> HB_AAX_Parameters::makeEngine(uint32_t plugInCode)
{
    return std::make_unique<Quenta3_AudioMan>(static_cast<int32_t>(plugInCode));
}

HB_AudioMan* HB_AAX_Parameters::getEngine() const
{
    return engine.get();
}

// Writes the published number in lower-case hexadecimal: 31 becomes "1f". decodeParameterID is the
// inverse, and both have to change together. A number of -1 becomes "ffffffff" and decodes back to
// -1.
HB_AAX_Parameters::ParameterID HB_AAX_Parameters::aaxParameterID(const HB_parameter& parameter)
{
    ParameterID id{};
    std::snprintf(id.data(), id.size(), "%x", static_cast<uint32_t>(parameter.publishedNumber));
    return id;
}

// Reads hexadecimal digits up to the first other character: "1F" gives 1 * 16 + 15 = 31. Null,
// empty or non-hexadecimal text gives 0, which is also a valid number, so the result alone doesn't
// show that the text was an identifier. Past eight digits the unsigned arithmetic drops the
// highest ones.
int32_t HB_AAX_Parameters::decodeParameterID(const char* text)
{
    uint32_t value = 0;
    for (const char* c = text; c && *c; ++c)
    {
        int32_t digit = -1;
        if (*c >= '0' && *c <= '9') digit = *c - '0';
        else if (*c >= 'a' && *c <= 'f') digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F') digit = *c - 'A' + 10;
        if (digit < 0) break;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}

// Builds the host's version of one published parameter. It needs the engine for the module, the
// value and the option names. The new object belongs to the parameter manager once EffectInit adds
// it.
AAX_IParameter* HB_AAX_Parameters::makeHostParameter(int32_t published, const HB_parameter& info)
{
    const ParameterID id = aaxParameterID(info);
    char name[160];
    const HB_ModuleInfo* module = engine->getModuleInfo(info.moduleNumber);
    // The key is a fixed-size field that may lack a terminator, so strnlen limits how much of it
    // is printed. A name too long for the buffer is cut.
    if (engine->getProcessDescription()->prefixParameterNames && module)
        std::snprintf(name, sizeof(name), "%.*s:%s", static_cast<int>(strnlen(module->key, sizeof(module->key))),
                      module->key, info.longName);
    else
        std::snprintf(name, sizeof(name), "%s", info.longName);
    const float value = engine->getParameterValue(published, true);
    if (isIntegerKind(info))
    {
        const int32_t low = static_cast<int32_t>(info.minValue), high = static_cast<int32_t>(info.maxValue);
        const char(*names)[32] = nullptr;
        const int32_t count = engine->getOptionNames(published, &names, true);
        AAX_IParameter* parameter = nullptr;
        // With option names the display shows names[0] for low, names[1] for low + 1 and so on.
        // Without them the plain number is shown.
        if (count > 0 && names)
            parameter = new AAX_CParameter<int>(id.data(), name, static_cast<int>(value),
                                                AAX_CStateTaperDelegate<int>(low, high),
                                                HB_AAX_CStateDisplayDelegate<int>(count, names, low), true);
        else
            parameter = new AAX_CParameter<int>(id.data(), name, static_cast<int>(value),
                                                AAX_CLinearTaperDelegate<int, 1>(low, high),
                                                AAX_CNumberDisplayDelegate<int, 2u, 0u>(), true);
        // Both ends count: a range of 0 to 4 has five steps. The lower limit of 1 covers a range
        // whose maximum lies below its minimum.
        parameter->SetNumberOfSteps(static_cast<uint32_t>(std::max(high - low + 1, 1)));
        parameter->SetType(AAX_eParameterType_Discrete);
        return parameter;
    }
    auto* parameter = new AAX_CParameter<float>(id.data(), name, value,
                                                AAX_CLinearTaperDelegate<float, 0>(info.minValue, info.maxValue),
                                                AAX_CNumberDisplayDelegate<float, 2u, 0u>(), true);
    // A hundred steps per unit: -60 to 12 gives 7200. A reversed range is held at 0, because
    // converting a negative float to unsigned is undefined.
    parameter->SetNumberOfSteps(static_cast<uint32_t>(std::max((info.maxValue - info.minValue) * 100.f, 0.f)));
    parameter->SetType(AAX_eParameterType_Continuous);
    return parameter;
}

AAX_Result HB_AAX_Parameters::EffectInit()
{
    HB_STD::debugPrint("EffectInit");
    masterBypassID.Set(kMasterBypassID);
    // Added first, so it takes position 0 in the manager. UpdateParametersInHost relies on this
    // and starts at 1.
    auto* bypass = new AAX_CParameter<bool>(kMasterBypassID, "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                            AAX_CBinaryDisplayDelegate<bool>(kBypassOffText, kBypassOnText), true);
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    mParameterManager.AddParameter(bypass);

    // The engine has to exist before the loop below, which takes names, ranges and starting values
    // from it. The callback is set before the host parameters exist; a change reported until then
    // finds no match by identifier and is dropped.
    engine = makeEngine(pluginID);
    engine->setPluginAPI("AAX");
    engine->engage();
    engine->setHostMayProcess(true); // the host renders whenever it likes: nothing brackets it here
    engine->setHostName("Pro Tools");
    engine->setHostCallback(&HB_AAX_Parameters::hostCallback, this);

    const int32_t count = engine->getNumParameters(true);
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_parameter* info = engine->getParamInfo(i, true);
        // Meters get no host parameter, so a position in the manager can't be used as a published
        // number.
        if (!info || paramType(*info) == k_meter) continue;
        mParameterManager.AddParameter(makeHostParameter(i, *info));
    }
    mPacketDispatcher.RegisterPacket(kMasterBypassID, HB_AAX_ProcessContext::kBypass);
    reportLatency();
    engine->createBypassDelays();
    HB_STD::debugPrint("done EffectInit");
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::Uninitialize()
{
    HB_STD::debugPrint("HB_AAX_Parameters::Uninitialize  1 ");
    if (engine)
    {
        // The engine is closed and destroyed before the base class shuts down. A second call finds
        // no engine and goes straight to the base class.
        engine->closeForHost();
        engine.reset();
    }
    HB_STD::debugPrint("HB_AAX_Parameters::Uninitialize  2 ");
    const AAX_Result result = AAX_CEffectParameters::Uninitialize();
    HB_STD::debugPrint("HB_AAX_Parameters::Uninitialize  3 ");
    return result;
}

void HB_AAX_Parameters::reportLatency()
{
    const HB_ProcessDescription* description = engine->getProcessDescription();
    // The conversion drops any fraction of a sample. Without a controller nothing is sent.
    const int32_t latency = static_cast<int32_t>(description->latencySamples);
    HB_STD::debugPrint("%s AAX telling %s about %d samples latency", description->sub, engine->getHostName(), latency);
    if (AAX_IController* controller = Controller()) controller->SetSignalLatency(latency);
}

// A plain function, as the engine takes a function pointer, with the object passed back through
// self. Type 1 is a change of one parameter, 2 refreshes them all and 3 reports the latency again;
// index matters for type 1 alone.
void HB_AAX_Parameters::hostCallback(int32_t type, int32_t index, void* self)
{
    auto* object = static_cast<HB_AAX_Parameters*>(self);
    if (!object || !object->engine) return;
    switch (type)
    {
    case 1:
        // While the host is setting a value, the engine's report of that same change is ignored.
        // Otherwise it would be written back to the host as a new edit.
        if (!object->inHostUpdate) object->engineParameterChanged(index);
        break;
    case 2: object->UpdateParametersInHost(); break;
    case 3: object->reportLatency(); break;
    default: break;
    }
}

void HB_AAX_Parameters::setHostValue(AAX_IParameter& host, const HB_parameter& info, float value)
{
    if (isIntegerKind(info))
        host.SetValueWithInt32(static_cast<int32_t>(std::floor(value + 0.5f)));
    else
        host.SetValueWithFloat(value);
}

void HB_AAX_Parameters::engineParameterChanged(int32_t index)
{
    // The index follows the engine's own numbering, hence false here and in getParameterValue,
    // while the identifier is built from publishedNumber.
    const HB_parameter* info = engine->getParamInfo(index, false);
    if (!info) return;
    // Complex parameters aren't sent to the host as a value; the change is marked in the parameter
    // manager of the engine.
    if (paramType(*info) == k_complex)
    {
        if (HB_ParaMan* manager = engine->getParaMan()) manager->markComplexParameterChanged(index);
        return;
    }
    if (info->publishedNumber < 0) return; // the editor's, which has no bridge here yet
    // by identifier: positions shift when a meter precedes a published parameter
    if (AAX_IParameter* host = mParameterManager.GetParameterByID(aaxParameterID(*info).data()))
        setHostValue(*host, *info, engine->getParameterValue(index, false));
}

void HB_AAX_Parameters::UpdateParametersInHost()
{
    HB_STD::debugPrint("HB_AAX_Parameters::UpdateParametersInHost()");
    // Skips the master bypass at position 0, whose identifier is no published number.
    for (int32_t p = 1; p < mParameterManager.NumParameters(); ++p)
    {
        AAX_IParameter* host = mParameterManager.GetParameter(p);
        const int32_t published = decodeParameterID(host->Identifier().Get());
        if (const HB_parameter* info = engine->getParamInfo(published, true))
            setHostValue(*host, *info, engine->getParameterValue(published, true));
    }
    HB_STD::debugPrint("/ HB_AAX_Parameters::UpdateParametersInHost()");
}

// Takes an edit from the host. The host parameter is updated first, then either the bypass flag is
// set or the engine gets the value. changesSinceChunk counts the engine edits and
// mNumPlugInChanges the bypass edits too.
AAX_Result HB_AAX_Parameters::UpdateParameterNormalizedValue(AAX_CParamID id, double normalized)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (!parameter) return AAX_ERROR_INVALID_PARAMETER_ID;
    parameter->UpdateNormalizedValue(normalized);
    if (masterBypassID == id)
        bypassChanged = true;
    else if (engine)
    {
        // Holds hostCallback back for the length of the call, in case the engine reports the
        // change while it is being set.
        inHostUpdate = true;
        engine->setParameterValueNormalized(decodeParameterID(id), true, static_cast<float>(normalized));
        inHostUpdate = false;
        ++changesSinceChunk;
    }
    ++mNumPlugInChanges;
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::GenerateCoefficients()
{
    // Nothing is posted until the bypass has been edited, so repeated calls cost little.
    if (!bypassChanged) return AAX_SUCCESS;
    AAX_IParameter* bypass = mParameterManager.GetParameterByID(kMasterBypassID);
    bool on = false;
    if (!bypass || !bypass->GetValueAsBool(&on)) return AAX_SUCCESS;
    // Posted as an int32_t because the kBypass port is declared with 4 bytes and the process
    // context reads it as that type.
    const int32_t state = on ? 1 : 0;
    AAX_IController* controller = Controller();
    if (!controller || controller->PostPacket(HB_AAX_ProcessContext::kBypass, &state, sizeof(state)) != AAX_SUCCESS)
        return AAX_ERROR_NULL_OBJECT; // the flag stays: the next call posts again
    bypassChanged = false;
    return AAX_SUCCESS;
}

// Gives the algorithm its link to the engine. The engine gets the host's sample rate and is reset
// before its address is written. The algorithm just borrows that address, which is no longer valid
// after Uninitialize.
AAX_Result HB_AAX_Parameters::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const
{
    HB_STD::debugPrint("ResetFieldData");
    if (!engine)
    {
        HB_STD::debugPrint("Failed acquiring AudioMan!");
        return AAX_ERROR_INVALID_FIELD_INDEX;
    }
    if (field != HB_AAX_ProcessContext::kEngineSlot || !data) return AAX_ERROR_INVALID_FIELD_INDEX;
    AAX_IController* controller = Controller();
    if (!controller)
    {
        HB_STD::debugPrint("Failed acquiring AAX Controller!");
        return AAX_ERROR_INVALID_FIELD_INDEX;
    }
    float rate = 1.f;
    // If the host can't give a rate, the engine is set to 1.
    if (controller->GetSampleRate(&rate) != AAX_SUCCESS) rate = 1.f;
    engine->getGlobalData()->setSampleRate(rate);
    engine->resetProcessing();
    HB_STD::debugPrint("HB_AAX_Parameters::ResetFieldData AudioMen: %d", static_cast<int32_t>(size / 8));
    HB_AudioMan* pointer = engine.get();
    // Fills each whole pointer-sized slot with the same address: a size of 16 gives two copies. A
    // remainder smaller than a pointer is left untouched.
    for (uint32_t slot = 0; slot + sizeof(pointer) <= size; slot += sizeof(pointer))
        std::memcpy(static_cast<char*>(data) + slot, &pointer, sizeof(pointer));
    return AAX_SUCCESS;
}

const HB_parameter* HB_AAX_Parameters::describedParameter(AAX_CParamID id) const
{
    // The manager is asked first because decodeParameterID turns unknown text into some number,
    // often 0, and would lead to the wrong parameter.
    if (!engine || !mParameterManager.GetParameterByID(id)) return nullptr;
    return engine->getParamInfo(decodeParameterID(id), true);
}

// Gives the text of a value the host proposes, without changing the parameter.
// GetParameterValueString gives that of the current value.
AAX_Result HB_AAX_Parameters::GetParameterStringFromValue(AAX_CParamID id, double normalized, AAX_CString* text,
                                                          int32_t maxLength) const
{
    if (!text) return AAX_ERROR_NULL_OBJECT;
    if (masterBypassID == id)
    {
        // The same two texts as the display delegate from EffectInit; 0.5 itself counts as on.
        text->Set(normalized >= 0.5 ? kBypassOnText : kBypassOffText);
        return AAX_SUCCESS;
    }
    const HB_parameter* info = describedParameter(id);
    if (!info) return AAX_ERROR_INVALID_PARAMETER_ID;
    // A complex parameter shows the normalized number itself with two decimals, so 0.5 reads
    // "0.50".
    if (paramType(*info) == k_complex)
    {
        setCut(text, formatComplex(normalized), maxLength);
        return AAX_SUCCESS;
    }
    // Linear between the limits: for -60 to 12, a normalized 0.5 gives -60 + 72 * 0.5 = -24.
    const float value = info->minValue + (info->maxValue - info->minValue) * static_cast<float>(normalized);
    setCut(text, engine->getDisplayStringForValue(info->paramNumber, HB_ParamValue::fromFloat(value), 0).toString(),
           maxLength);
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::GetParameterValueString(AAX_CParamID id, AAX_CString* text, int32_t maxLength) const
{
    if (!text) return AAX_ERROR_NULL_OBJECT;
    if (masterBypassID == id)
    {
        const AAX_IParameter* bypass = mParameterManager.GetParameterByID(kMasterBypassID);
        return bypass && bypass->GetValueString(maxLength, text) ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
    }
    const HB_parameter* info = describedParameter(id);
    if (!info) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (paramType(*info) == k_complex)
        setCut(text, formatComplex(engine->getParameterValue(info->paramNumber, false)), maxLength);
    else
        setCut(text, engine->getDisplayString(info->paramNumber, 0).toString(), maxLength);
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size)
{
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"ASPv", "AAX_eNotificationEvent_ASPreviewState"},
        {"AXPr", "AAX_eNotificationEvent_ASProcessingState"},
        {"AXdc", "AAX_eNotificationEvent_DelayCompensationState"},
        {"AXgc", "AAX_eNotificationEvent_GUIClosed"},
        {"AXgo", "AAX_eNotificationEvent_GUIOpened"},
        {"AXip", "AAX_eNotificationEvent_InsertPositionChanged"},
        {"AXof", "AAX_eNotificationEvent_EnteringOfflineMode"},
        {"AXox", "AAX_eNotificationEvent_ExitingOfflineMode"},
        {"AXpo", "AAX_eNotificationEvent_PresetOpened"},
        {"AXsl", "AAX_eNotificationEvent_SignalLatencyChanged"},
        {"AXso", "AAX_eNotificationEvent_SessionBeingOpened"},
        {"AXsp", "AAX_eNotificationEvent_SessionPathChanged"},
        {"AXtn", "AAX_eNotificationEvent_TrackNameChanged"},
        {"AXtp", "AAX_eNotificationEvent_TrackPositionChanged"},
        {"AXtu", "AAX_eNotificationEvent_TrackUIDChanged"},
    };
    // Splits the type into its four characters, highest byte first, with a final zero so that an
    // unlisted code can be logged as it is.
    char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
    const char* name = code;
    for (const auto& [four, text] : kNames)
        if (std::memcmp(four, code, 4) == 0) name = text;
    HB_STD::debugPrint("[%x]HB_AAX_Parameters::NotificationReceived(%s, size:%u)",
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)), name, size);
    // The base class sees each notification first. Its result is returned except for the two
    // offline events, which report success.
    const AAX_Result result = AAX_CEffectParameters::NotificationReceived(type, data, size);
    const bool offline = type == AAX_eNotificationEvent_EnteringOfflineMode;
    if (offline || type == AAX_eNotificationEvent_ExitingOfflineMode)
    {
        const int32_t mode = offline ? 1 : 0;
        // The engine is told about a real change of mode, not about a repeat of the current one.
        if (engine && engine->getRenderMode() != mode) engine->renderModeChanged(mode);
        return AAX_SUCCESS;
    }
    // Notes what is being restored: 1 for a preset, 2 for a session. Other notifications leave the
    // last value in place.
    if (type == AAX_eNotificationEvent_PresetOpened) restoreContext = 1;
    if (type == AAX_eNotificationEvent_SessionBeingOpened) restoreContext = 2;
    return result;
}
