/*
 * Lets an editor drive an Audio Unit purely through property, parameter and listener calls,
 * working on local copies of the unit's tables. Initialize fetches the modules and parameters and
 * must come first; buildNativeConnections then registers the listeners, and
 * releaseNativeConnections takes them away again. Automatable values travel as Audio Unit
 * parameters under their published numbers, the others as private properties numbered by internal
 * index. Edits go out through view_setParameter, while changes in the unit come back through the
 * callbacks at the end and reach extern_setParameter. The connected flag gates the traffic, and
 * skipNextPresetChange swallows the notice that a preset change made here brings back.
 */
#include "HB_AU_View_Interface.h"

#include "Core/Interface/HB_ParameterTableScan.h"
#include "Core/Log/HB_STD_Log.h"
#include "HB_AU_Bridge.h"
#include "HB_AU_PresetFile.h"
#include "PresetList/Model/HB_ModulePresetList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// Only the low byte is compared with k_complex, so higher bits set in the type field do not
// disturb the test.
uint32_t typeOfRecord(const HB_parameter& info)
{
    return info.type & 0xFF;
}

// Asks a global property's size; false (with the unit's status printed) when refused.
bool propertySize(AudioUnit unit, AudioUnitPropertyID id, uint32_t& size, const char* refusal)
{
    const OSStatus status = AudioUnitGetPropertyInfo(unit, id, kAudioUnitScope_Global, 0, &size, nullptr);
    if (status != noErr) std::printf(refusal, static_cast<int>(status));
    return status == noErr;
}

// The size the unit reports back ends in this by-value parameter and is lost, and so is the
// failure itself. Callers therefore zero their buffers beforehand. A null refusal text keeps a
// failure silent.
void readProperty(AudioUnit unit, AudioUnitPropertyID id, void* data, uint32_t size, const char* refusal)
{
    const OSStatus status = AudioUnitGetProperty(unit, id, kAudioUnitScope_Global, 0, data, &size);
    if (status != noErr && refusal) std::printf(refusal, static_cast<int>(status));
}

// A host's text as UTF-8; what cannot be converted becomes '?'.
std::string utf8Text(CFStringRef text)
{
    const CFIndex length = CFStringGetLength(text);
    // A UTF-16 unit needs at most three bytes in UTF-8, so this buffer cannot cut the text short.
    // The resize below trims it to what was written: "é" has length 1, gets 5 bytes and keeps 2.
    std::string bytes(static_cast<size_t>(length) * 4 + 1, '\0');
    CFIndex used = 0;
    CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false,
                     reinterpret_cast<UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()), &used);
    bytes.resize(static_cast<size_t>(used));
    return bytes;
}

// Base name and extension at the last point after the first character; no point: no extension.
std::pair<std::string, std::string> splitAtLastPoint(const std::string& text)
{
    const size_t point = text.rfind('.');
    if (point == std::string::npos || point == 0) return {text, ""};
    return {text.substr(0, point), text.substr(point + 1)};
}

// Filters listener calls by the tag, which releaseNativeConnections sets to 0, so a late call
// after that is dropped. The test reads through the pointer, so the object itself must still
// exist.
HB_AU_View_Interface* liveInterface(void* ref)
{
    if (!ref)
    {
        std::printf("dead end call - NULL!");
        return nullptr;
    }
    auto* self = static_cast<HB_AU_View_Interface*>(ref);
    if (self->getTag() != HB_AU_View_Interface::kTag)
    {
        std::printf("dead end call!");
        return nullptr;
    }
    return self;
}
} // namespace

HB_AU_View_Interface::HB_AU_View_Interface(AudioUnit auUnit) : unit(auUnit)
{
    // The extension presentPresetChanged reports unless the engine's own preset file names
    // another.
    mPresetFileExtension = "aupreset";
}

HB_AU_View_Interface::~HB_AU_View_Interface()
{
    // Frees the tables only. The listeners hold this pointer, so releaseNativeConnections has to
    // run before destruction if buildNativeConnections did.
    releaseTables();
}

const HB_parameter* HB_AU_View_Interface::getParamInfo(int32_t index, bool byPublishedId)
{
    // A filled table is enough, even before mInitialised is set: Initialize itself looks
    // parameters up while it is still running.
    if (!mInitialised && parameterTable.empty()) return nullptr;
    if (byPublishedId)
    {
        if (index < 0 || static_cast<size_t>(index) >= mAutomatableTable.size()) return nullptr;
        // A published id is a position in the automatable table, whose entry is the internal
        // index. With a table of {4, 9}, published id 1 leads to parameter 9, which then passes
        // the same range check as a direct index.
        index = mAutomatableTable[static_cast<size_t>(index)];
    }
    if (index < 0 || index >= parameterCount) return nullptr;
    // The pointer leads into parameterTable, so it is void once the table is fetched again or
    // released.
    return reinterpret_cast<const HB_parameter*>(&parameterTable[static_cast<size_t>(index)]);
}

bool HB_AU_View_Interface::fetchModules()
{
    uint32_t size = 0;
    if (!propertySize(unit, kHBProperty_ModuleList, size,
                      "well... AudioUnitGetProperty( editAU, 100002, 0, 0, NULL, &numModules ) says %d\n"))
        return false;
    const size_t count = size / sizeof(HB_ModuleInfo);
    // A unit without modules is no failure; Initialize goes on to the parameters.
    if (count == 0) return true;
    if (!mModules.empty())
        HB_STD::debugPrint("Warning: Probably a double Initialize of HB_AU_View_Interface ( ModuleInfo != nullptr )");
    mModules.assign(count, HB_ModuleInfo{});
    readProperty(unit, kHBProperty_ModuleList, mModules.data(), static_cast<uint32_t>(count * sizeof(HB_ModuleInfo)),
                 "well... AudioUnitGetProperty( editAU, 100002, 0, 0, &ModuleInfo, &size ) says %d\n");
    // The in-use bit is set on the local copies only; the unit's own list is not written.
    for (HB_ModuleInfo& module : mModules)
        module.group |= static_cast<int32_t>(kModuleInUse);
    return true;
}

bool HB_AU_View_Interface::fetchParameters()
{
    uint32_t size = 0;
    if (!propertySize(unit, kHBProperty_ParameterTable, size,
                      "well... AudioUnitGetProperty( editAU, 100001, 0, 0, NULL, &numParams ) says %d\n"))
        return false;
    const size_t count = size / sizeof(HB_parameter);
    parameterCount = static_cast<int32_t>(count);
    if (count == 0) return true;
    // Clearing first destroys the records of an earlier Initialize; resize alone would keep them.
    // Afterwards there is one empty slot per parameter, and only automatable ones get a record.
    parameterRecords.clear();
    parameterRecords.resize(count);
    if (!parameterTable.empty())
        HB_STD::debugPrint("Warning: Probably a double Initialize of HB_AU_View_Interface ( ParamInfo != nullptr )");
    parameterTable.assign(count, {});
    readProperty(unit, kHBProperty_ParameterTable, parameterTable.data(),
                 static_cast<uint32_t>(count * sizeof(HB_parameter)),
                 "well... AudioUnitGetProperty( editAU, 100001, 0, 0, &myAudioMan, &size ) says %d\n");
    return true;
}

void HB_AU_View_Interface::Initialize(HB_ViewMan* viewMan)
{
    if (!unit || !fetchModules()) return; // no unit: no component, so nothing to fetch

    uint64_t unitProcess = 0;
    uint32_t size = sizeof(unitProcess);
    // The engine property yields a raw address, which means something only inside the process that
    // owns the engine. It is therefore asked for only when the unit reports this very process id;
    // otherwise the editor carries on through properties alone.
    const bool sameProcess =
        AudioUnitGetProperty(unit, kHBProperty_ProcessId, kAudioUnitScope_Global, 0, &unitProcess, &size) == noErr &&
        unitProcess == static_cast<uint64_t>(HB_STD::getProcessId());
    // The call above may have changed size, so it is set anew for the next property.
    size = sizeof(engineAddress);
    if (sameProcess &&
        AudioUnitGetProperty(unit, kHBProperty_Engine, kAudioUnitScope_Global, 0, &engineAddress, &size) == noErr)
        HB_STD::debugPrint("Fetched AudioMan sucessfully");
    else
        HB_STD::debugPrint("Failed to fetch HB_AudioMan");

    if (!fetchParameters()) return;
    HB_View_Interface::Initialize(viewMan);

    const HB_ParameterTableScan scan =
        scanParameterTable(reinterpret_cast<const HB_parameter*>(parameterTable.data()), parameterCount);
    for (int32_t index = 0; index < parameterCount; ++index)
    {
        const HB_parameter& info = *getParamInfo(index, false);
        parameterRecords[static_cast<size_t>(index)].reset();
        if (!isAutomatableValue(info)) continue;
        // Records live on the heap because their address serves as the listener object:
        // AUListenerAddParameter and AUListenerRemoveParameter must be given the same pointer, and
        // it must not move in between.
        auto record = std::make_unique<HB_AUParameterRecord>();
        record->address = addressOf(info);
        uint32_t infoSize = sizeof(record->info);
        // For this property the element argument carries the parameter id. If the unit refuses,
        // the info is zeroed but the record stays, so the parameter is still listened to.
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                 static_cast<AudioUnitElement>(info.publishedNumber), &record->info,
                                 &infoSize) != noErr)
            record->info = {};
        parameterRecords[static_cast<size_t>(index)] = std::move(record);
    }
    connected = true;
    if (scan.numAutomatable != 0)
    {
        if (!mAutomatableTable.empty())
            HB_STD::debugPrint(
                "Warning: Probably a double Initialize of HB_AU_View_Interface ( automatableTable != nullptr )");
        mNumAutomatable = scan.numAutomatable;
        mAutomatableTable = scan.automatableTable;
        mHasAutomatableTable = true;
    }
    if (scan.modulatorBase) createModulatorList(scan.modulatorBase);
    // Set last, so that presentPresetChanged ignores notices until the tables are complete. The
    // early returns above skip this line.
    mInitialised = true;
}

AudioUnitParameter HB_AU_View_Interface::addressOf(const HB_parameter& info) const
{
    return {unit, static_cast<AudioUnitParameterID>(info.publishedNumber), kAudioUnitScope_Global, 0};
}

void HB_AU_View_Interface::buildNativeConnections()
{
    // a view that leaves its window and enters another listens again
    tag = kTag;
    // This listener is also the sender of the gesture events in setParameterGesture.
    OSStatus status = AUEventListenerCreate(HB_AUEventListenerProc, this, 0.1f, 0.1f, &eventListener);
    if (status != noErr)
        std::printf("HB_AU_View_Interface::buildNativeConnections - AUEventListenerCreate failed with error code %d\n",
                    static_cast<int>(status));
    status = AudioUnitAddPropertyListener(unit, kAudioUnitProperty_PresentPreset, HB_AUPropertyListenProc, this);
    if (status != noErr)
        std::printf("HB_AU_View_Interface::buildNativeConnections - AudioUnitAddPropertyListener %d, Property "
                    "kAudioUnitProperty_PresentPreset\n",
                    static_cast<int>(status));
    status = AUListenerCreate(HB_AUParameterListenerProc, this, 0.1f, &parameterListener);
    if (status != noErr)
        std::printf("HB_AU_View_Interface::buildNativeConnections - AUListenerCreate %d, Property "
                    "kCFRunLoopDefaultMode\n",
                    static_cast<int>(status));
    // A parameter gets one of two routes: with a record it is watched by the parameter listener,
    // without one by a property listener on 200000 plus its internal index, so index 12 listens on
    // 200012. releaseNativeConnections has to choose by the same test. A refused registration is
    // printed and the loop goes on.
    for (int32_t index = 0; index < parameterCount; ++index)
    {
        const HB_parameter& info = *getParamInfo(index, false);
        if (HB_AUParameterRecord* record = parameterRecords[static_cast<size_t>(index)].get())
        {
            status = AUListenerAddParameter(parameterListener, record, &record->address);
            if (status != noErr)
                std::printf("HB_AU_View_Interface::buildNativeConnections - AUListenerAddParameter %d paramID: %d "
                            "AU: %d\n",
                            static_cast<int>(status), index, info.publishedNumber);
            continue;
        }
        const AudioUnitPropertyID id = kHBProperty_ParameterValue + static_cast<AudioUnitPropertyID>(index);
        status = AudioUnitAddPropertyListener(unit, id, HB_AUPropertyListenProc, this);
        if (status != noErr)
            std::printf("HB_AU_View_Interface::buildNativeConnections - AudioUnitAddPropertyListener err: %d "
                        "paramID: %d\n",
                        static_cast<int>(status), static_cast<int>(id));
    }
    connected = true;
}

void HB_AU_View_Interface::releaseNativeConnections()
{
    // Cleared before any listener is removed, so that parameter notices arriving during the
    // teardown are already turned away by liveInterface.
    tag = 0;
    if (eventListener)
    {
        if (const OSStatus status = AUListenerDispose(eventListener); status != noErr)
            std::printf("HB_AU_View_Interface::~HB_AU_View_Interface() AUListenerDispose error: %d\n",
                        static_cast<int>(status));
        eventListener = nullptr;
    }
    if (const OSStatus status = AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_PresentPreset,
                                                                            HB_AUPropertyListenProc, this);
        status != noErr)
        std::printf("AudioUnitRemovePropertyListenerWithUserData error %d (kAudioUnitProperty_PresentPreset)\n",
                    static_cast<int>(status));
    // Needs parameterRecords as it was when the listeners were added, because the record pointer
    // identifies the registration. Run this before releaseTables, which empties the slots that the
    // loop indexes.
    for (int32_t index = 0; index < parameterCount; ++index)
    {
        if (HB_AUParameterRecord* record = parameterRecords[static_cast<size_t>(index)].get())
        {
            if (const OSStatus status = AUListenerRemoveParameter(parameterListener, record, &record->address);
                status != noErr)
                std::printf("AUListenerRemoveParameter error %d (paramID: %d)\n", static_cast<int>(status),
                            static_cast<int>(record->address.mParameterID));
            continue;
        }
        if (const OSStatus status = AudioUnitRemovePropertyListenerWithUserData(
                unit, kHBProperty_ParameterValue + static_cast<AudioUnitPropertyID>(index), HB_AUPropertyListenProc,
                this);
            status != noErr)
            std::printf("AudioUnitRemovePropertyListenerWithUserData error %d (paramID: %d)\n",
                        static_cast<int>(status), index);
    }
    // Disposed only after the loop, which still removes parameters from it.
    if (parameterListener)
    {
        if (const OSStatus status = AUListenerDispose(parameterListener); status != noErr)
            std::printf("AUListenerDispose error %d\n", static_cast<int>(status));
        parameterListener = nullptr;
    }
    connected = false;
}

void HB_AU_View_Interface::view_setParameter(int32_t index, const void* value)
{
    // The value is a pointer whose target depends on the type: a block of maxValue bytes for a
    // complex parameter, otherwise one float. A missing value, an unknown index or a disconnected
    // unit ends the call before anything is sent.
    const HB_parameter* info = getParamInfo(index, false);
    if (!connected || !info || !value) return;
    OSStatus status = noErr;
    const AudioUnitPropertyID id = kHBProperty_ParameterValue + static_cast<AudioUnitPropertyID>(index);
    if (typeOfRecord(*info) == k_complex)
    {
        // For complex parameters maxValue is the size of the block in bytes, not a limit of the
        // value.
        status = AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, value,
                                      static_cast<uint32_t>(info->maxValue));
        if (status != noErr) std::printf("setting complex param err: %d\n", static_cast<int>(status));
    }
    else if (isAutomatableValue(*info))
    {
        const AudioUnitParameter address = addressOf(*info);
        // AUParameterSet, unlike a bare AudioUnitSetParameter, also notifies the parameter's
        // listeners, which is how a host learns of the edit.
        status = AUParameterSet(parameterListener, this, &address, *static_cast<const float*>(value), 0);
        if (status != noErr) std::printf("got an error: %d\n", static_cast<int>(status));
    }
    else
    {
        status = AudioUnitSetProperty(unit, id, kAudioUnitScope_Global, 0, value, sizeof(float));
        if (status != noErr) std::printf("setting private param err: %d\n", static_cast<int>(status));
    }
    // The base class is told after the unit, whatever status the unit returned.
    HB_View_Interface::view_setParameter(index, value);
}

const void* HB_AU_View_Interface::getParameterValue(int32_t index)
{
    if (!connected)
    {
        HB_STD::debugPrint("ALERT! HB_AU_View_Interface::getParameterValue() but AU is disconnected");
        return nullptr;
    }
    const HB_parameter* info = getParamInfo(index, false);
    if (!info) return nullptr;
    const AudioUnitPropertyID id = kHBProperty_ParameterValue + static_cast<AudioUnitPropertyID>(index);
    if (typeOfRecord(*info) == k_complex)
    {
        // A negative maxValue would wrap to a huge unsigned size, hence the clamp to 0.
        const uint32_t size = static_cast<uint32_t>(std::max(info->maxValue, 0.f));
        if (complexBuffer.size() < size) complexBuffer.resize(size);
        // The buffer is shared by all complex parameters and only grows here. Without the zeroing,
        // a refused read would return the bytes of the parameter read before.
        std::memset(complexBuffer.data(), 0, size);
        readProperty(unit, id, complexBuffer.data(), size, nullptr);
        return complexBuffer.data();
    }
    valueCell = 0.f;
    if (isAutomatableValue(*info))
        AudioUnitGetParameter(unit, static_cast<AudioUnitParameterID>(info->publishedNumber), kAudioUnitScope_Global,
                              0, &valueCell);
    else
        readProperty(unit, id, &valueCell, sizeof(valueCell), nullptr);
    // The result points to a member that the next call overwrites, so a caller must use or copy it
    // before asking for another parameter.
    return &valueCell;
}

void HB_AU_View_Interface::setParameterGesture(int32_t index, bool begin)
{
    const HB_parameter* info = getParamInfo(index, false);
    // Only automatable parameters have a published number to address the event with, so gestures
    // on others are dropped. Begin and end have to come in pairs, with the value changes between
    // them.
    if (!connected || !info || !isAutomatableValue(*info)) return;
    const AudioUnitEvent event{begin ? kAudioUnitEvent_BeginParameterChangeGesture
                                     : kAudioUnitEvent_EndParameterChangeGesture,
                               addressOf(*info)};
    if (const OSStatus status = AUEventListenerNotify(eventListener, this, &event); status != noErr)
        std::printf("setParameterGesture couldn't send... %d param: %d\n", static_cast<int>(status),
                    info->publishedNumber);
}

// unit: the alternative unit of a converted text; without one, the parameter's own display unit
HB_ValueToString::ValueString HB_AU_View_Interface::remoteValueText(AudioUnitPropertyID id, int32_t index,
                                                                    float value, const int32_t* unit,
                                                                    int32_t alternative)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info) return {};
    const HB_ParamValue tagged = remoteTaggedValue(*info, value);
    // The initialisers follow the field order of HB_ValueTextRequest, so alternative lands in
    // option and the unit comes last. The same struct is the answer: the unit fills in text, and a
    // refused request yields an empty string.
    HB_ValueTextRequest request{index, tagged.kind, tagged.value, HB_ValueToString::ValueString(), alternative,
                                unit ? *unit : static_cast<int32_t>(info->unit)};
    uint32_t size = sizeof(request);
    // The parameter named unit hides the member, so this-> is needed to reach the Audio Unit.
    if (AudioUnitGetProperty(this->unit, id, kAudioUnitScope_Global, 0, &request, &size) != noErr) return {};
    terminateRemoteValueString(request.text);
    return request.text;
}

HB_ValueToString::ValueString HB_AU_View_Interface::getCustomValueString(int32_t index, float value,
                                                                         int32_t alternative)
{
    return remoteValueText(kHBProperty_ValueText, index, value, nullptr, alternative);
}

HB_ValueToString::ValueString HB_AU_View_Interface::getConvertedValue(int32_t index, float value, int32_t unit,
                                                                      int32_t alternative)
{
    return remoteValueText(kHBProperty_ConvertedValueText, index, value, &unit, alternative);
}

void HB_AU_View_Interface::nativePresetChanged(const char* name)
{
    // Raised before the property is set, because the notice may arrive while that call is still
    // running. presentPresetChanged lowers it again when it meets the echo.
    skipNextPresetChange = true;
    const char* text = name ? name : "";
    // A negative preset number marks a user preset, which is known by its name alone. The string
    // is created here, so it is released here once the unit has been told.
    AUPreset preset{-1, CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text),
                                                static_cast<CFIndex>(std::strlen(text)), kCFStringEncodingUTF8,
                                                false)};
    AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, sizeof(preset));
    CFRelease(preset.presetName);
}

void HB_AU_View_Interface::presentPresetChanged()
{
    if (!mInitialised)
    {
        HB_STD::debugPrint("HB_AU_View_Interface::presentPresetChanged: I am not initialized!");
        return;
    }
    if (!connected) return;
    AUPreset preset{0, nullptr};
    uint32_t size = sizeof(preset);
    AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size);
    const std::string hostName = utf8Text(preset.presetName);
    // The unit hands over a reference with the name, which the reader must release. This happens
    // before the echo test, so that the early return does not leak it.
    CFRelease(preset.presetName);
    // the notice that follows the editor's own preset name is its echo
    if (skipNextPresetChange)
    {
        skipNextPresetChange = false;
        return;
    }
    std::string extension = mPresetFileExtension;
    if (const HB_parameter* file = findParameter("VAzad", "PFile"))
        if (const auto* text = static_cast<const char*>(getParameterValue(file->paramNumber)))
        {
            // The text is bounded by maxValue, the size of the block, as it may fill the block
            // without a terminator. It is copied at once because it sits in the shared buffer of
            // getParameterValue.
            const std::string whole(text, strnlen(text, static_cast<size_t>(std::max(file->maxValue, 0.f))));
            // the engine's file of the same name tells the list its real type
            if (const auto [name, fileExtension] = splitAtLastPoint(whole); whole.size() >= 5 && name == hostName)
                extension = fileExtension;
        }
    if (ModulePresetList* list = getModulePresetList("Presets")) list->setPendingPresetName(hostName, extension);
}

std::vector<uint8_t> HB_AU_View_Interface::getStateInfo()
{
    uint32_t size = kDefaultStateSize; // kept when the unit gives no size
    // The size query makes the bridge copy the engine's state, and the read below hands out that
    // copy. The two calls belong together in this order, with no other state query between them.
    AudioUnitGetPropertyInfo(unit, kHBProperty_StateBlock, kAudioUnitScope_Global, 0, &size, nullptr);
    std::vector<uint8_t> state(size, 0);
    uint32_t read = size;
    if (const OSStatus status =
            AudioUnitGetProperty(unit, kHBProperty_StateBlock, kAudioUnitScope_Global, 0, state.data(), &read);
        status != noErr)
        std::printf("getStateInfo: the unit refused its state (%d)\n", static_cast<int>(status));
    // After a refused read the caller still gets a block of the requested size, zero-filled, not
    // an empty vector.
    return state;
}

bool HB_AU_View_Interface::setStateInfo(const void* data, int32_t size, const char* moduleName, int32_t)
{
    // Loading a state may bring a notice of the present preset; it is treated as an echo so that
    // it does not become a pending name in the preset list.
    skipNextPresetChange = true;
    const HB_parameter* selector = nullptr;
    const HB_ModuleInfo* module = nullptr;
    // The module is looked up inside the condition, so a selector is found only when module is set
    // too. The dereference below relies on this. Without a module name, or with a list kind other
    // than 2, the block goes in with no selection.
    if (moduleName && getModulePresetListKind(moduleName) == 2 && (module = findModuleByName(moduleName)))
        selector = findParameter("VAzad", "SelMod");
    if (selector)
    {
        const float id = static_cast<float>(module->moduleID);
        view_setParameter(selector->paramNumber, &id);
    }
    const OSStatus status = AudioUnitSetProperty(unit, kHBProperty_StateBlock, kAudioUnitScope_Global, 0, data,
                                                 static_cast<uint32_t>(std::max(size, 0)));
    // The selection only brackets the state block: for a module with id 7 the unit receives 7, the
    // block, then 0. It is undone even if the unit refused the block, since a selection left
    // standing would still be in force at the next load.
    if (selector)
    {
        const float none = 0.f;
        view_setParameter(selector->paramNumber, &none);
    }
    return status == noErr;
}

std::vector<uint8_t> HB_AU_View_Interface::getHostPresetData(const std::string& path)
{
    ausdk::Plist classInfo = ausdk::Plist::dictionary();
    ausdk::Plist* target = &classInfo;
    // The property's data is a pointer to the dictionary, so size is that of the pointer, and the
    // result is then found in classInfo.
    uint32_t size = sizeof(target);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &target, &size) != noErr)
        return {};
    // Replaces the name from the unit, so that the preset is called after its file:
    // "/a/Lead.aupreset" becomes "Lead".
    classInfo.set("name", ausdk::Plist::text(HB_AU_PresetFile::presetName(path)));
    const std::string xml = HB_AU_PresetFile::writeXml(classInfo);
    return std::vector<uint8_t>(xml.begin(), xml.end());
}

void HB_AU_View_Interface::releaseTables()
{
    // Pointers from getParamInfo, and those to complex values from getParameterValue, must not be
    // used after this.
    parameterRecords.clear();
    parameterTable.clear();
    mAutomatableTable.clear();
    complexBuffer = {};
}

void HB_AU_View_Interface::parameterListenerCall(AudioUnitParameterID id, float value)
{
    // Ids below 10000 are published numbers, the rest internal indexes shifted by 10000: id 3
    // means published 3, id 10003 internal 3. The flag is passed on with the index, since the same
    // number names different parameters in the two schemes.
    const bool published = id < HB_AU_Bridge::kInternalBase;
    const int32_t index = static_cast<int32_t>(published ? id : id - HB_AU_Bridge::kInternalBase);
    const HB_parameter* info = getParamInfo(index, published);
    if (!info)
    {
        HB_STD::debugPrint("WTF? - HB_AUParameterListenerProc for non-existing Param %d", static_cast<int>(id));
        return;
    }
    if (typeOfRecord(*info) == k_complex)
        HB_STD::debugPrint("WTF? - HB_AUParameterListenerProc for k_complex Param %d", static_cast<int>(id));
    extern_setParameter(index, &value, published);
}

void HB_AU_View_Interface::propertyListenerCall(AudioUnitPropertyID id, AudioUnitScope scope,
                                                AudioUnitElement element)
{
    if (scope != kAudioUnitScope_Global || element != 0) return;
    if (id == kAudioUnitProperty_PresentPreset)
    {
        presentPresetChanged();
        return;
    }
    // Accepts 200000 to 299999 only, since the parameter records begin at 300000. Id 200012 stands
    // for internal index 12.
    if (id < kHBProperty_ParameterValue || id >= kHBProperty_ParameterValue + 100000) return;
    const int32_t index = static_cast<int32_t>(id - kHBProperty_ParameterValue);
    if (!getParamInfo(index, false))
    {
        HB_STD::debugPrint("WTF? - HB_AUPropertyListenProc for non-existing Param %d", index);
        return;
    }
    // A property notice carries no value, so it is read back from the unit. While disconnected the
    // read gives null and the notice is dropped.
    if (const void* value = getParameterValue(index)) extern_setParameter(index, value, false);
}

void HB_AUPropertyListenProc(void* ref, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element)
{
    if (ref) static_cast<HB_AU_View_Interface*>(ref)->propertyListenerCall(id, scope, element);
}

void HB_AUParameterListenerProc(void* ref, void*, const AudioUnitParameter* parameter, float value)
{
    if (HB_AU_View_Interface* self = liveInterface(ref); self && parameter)
        self->parameterListenerCall(parameter->mParameterID, value);
}

void HB_AUEventListenerProc(void* ref, void* object, const AudioUnitEvent* event, uint64_t, float value)
{
    std::printf("enter HB_AUEventListenerProc");
    // Value changes join the path of the plain parameter listener, including its tag check. For a
    // property change the property id is taken from the field mParameterID. Other events, such as
    // gestures, are ignored.
    if (event && event->mEventType == kAudioUnitEvent_ParameterValueChange)
        HB_AUParameterListenerProc(ref, object, &event->mParameter, value);
    else if (event && event->mEventType == kAudioUnitEvent_PropertyChange && ref)
        static_cast<HB_AU_View_Interface*>(ref)->propertyListenerCall(event->mParameter.mParameterID,
                                                                      event->mParameter.mScope,
                                                                      event->mParameter.mElement);
    std::printf("leave HB_AUEventListenerProc");
}
