#pragma once
/* HB_AU_View_Interface: the editor's bridge when it reaches its engine only through an Audio Unit
   instance. Tables come from the unit's private properties at Initialize; values go out as AU
   parameter sets (automatable) or private properties (the rest); host and engine changes come back
   through the listeners that buildNativeConnections installs and releaseNativeConnections removes.
   Out of a window (released) writes are dropped, reads answer null, gestures are not sent.

   Abstract: the concrete editor view's interface supplies resize and the native view. Main thread
   only, except property notices, which arrive on the thread the unit reports them on. */

#include "Core/Interface/HB_View_Interface.h"
#include "Platform/ausdk/AUHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The listener's object for one automatable parameter: its AU address and what the unit says of it.
// The name string the unit hands over with kAudioUnitParameterFlag_CFNameRelease is the record's.
struct HB_AUParameterRecord
{
    HB_AUParameterRecord() = default;
    HB_AUParameterRecord(const HB_AUParameterRecord&) = delete;
    HB_AUParameterRecord& operator=(const HB_AUParameterRecord&) = delete;
    ~HB_AUParameterRecord()
    {
        if (info.cfNameString && (info.flags & kAudioUnitParameterFlag_CFNameRelease)) CFRelease(info.cfNameString);
    }

    AudioUnitParameter address{};
    AudioUnitParameterInfo info{};
};

class HB_AU_View_Interface : public HB_View_Interface
{
  public:
    static constexpr uint32_t kTag = 0x61755649; // 'auVI'
    static constexpr uint32_t kDefaultStateSize = 1000;

    explicit HB_AU_View_Interface(AudioUnit unit);
    ~HB_AU_View_Interface() override;

    const HB_parameter* getParamInfo(int32_t index, bool byPublishedId) override;
    int32_t getNumParameters() override { return parameterCount; }
    int32_t getNumParametersOf(bool automatableOnly) override
    {
        return automatableOnly ? getNumAutomatable() : parameterCount;
    }
    void resize(float width, float height) override = 0;
    virtual void* getNativeView() = 0;
    virtual void buildNativeConnections();
    virtual void releaseNativeConnections();
    bool isConnected() override { return connected; }
    void Initialize(HB_ViewMan* viewMan) override;
    HB_AudioMan* getAudioMan() override { return nullptr; }
    void view_setParameter(int32_t index, const void* value) override;
    const void* getParameterValue(int32_t index) override;
    using HB_View_Interface::getParameterValue;
    void setParameterGesture(int32_t index, bool begin) override;
    // Value texts of display unit Custom (property 100003) and of alternative units (100008) come
    // from the unit; the empty text when it refuses or the parameter is unknown.
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value, int32_t alternative) override;
    HB_ValueToString::ValueString getConvertedValue(int32_t index, float value, int32_t unit,
                                                    int32_t alternative) override;
    void nativePresetChanged(const char* name) override;
    void presentPresetChanged() override;
    std::vector<uint8_t> getStateInfo() override;
    using HB_View_Interface::getStateInfo;
    bool setStateInfo(const void* data, int32_t size, const char* moduleName, int32_t option) override;
    // The content of an ".aupreset" file: the unit's class info named after the file.
    std::vector<uint8_t> getHostPresetData(const std::string& path);
    void releaseTables();

    // A host or engine change, as the listeners hand it on; the parameter listener's id is a
    // published id below 10000, else 10000 + an internal index.
    void parameterListenerCall(AudioUnitParameterID id, float value);
    void propertyListenerCall(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    uint32_t getTag() const { return tag; }
    AudioUnit getUnit() const { return unit; }

  private:
    bool fetchModules();
    bool fetchParameters();
    AudioUnitParameter addressOf(const HB_parameter& info) const;
    void setStateBlock(const void* data, int32_t size, const char* moduleName);
    HB_ValueToString::ValueString remoteValueText(AudioUnitPropertyID id, int32_t index, float value,
                                                  const int32_t* unit, int32_t alternative);

    uint32_t tag = kTag;
    AudioUnit unit;
    AUEventListenerRef eventListener = nullptr;
    AUParameterListenerRef parameterListener = nullptr;
    bool connected = false;
    bool skipNextPresetChange = false;
    int32_t parameterCount = 0;
    // the unit's records as delivered, kept as bytes: a damaged record is never copy-constructed
    std::vector<std::aligned_storage_t<sizeof(HB_parameter), alignof(HB_parameter)>> parameterTable;
    float valueCell = 0.f;
    std::vector<std::unique_ptr<HB_AUParameterRecord>> parameterRecords; // null for complex and private ones
    std::vector<uint8_t> complexBuffer; // grows, never shrinks
    uint64_t engineAddress = 0;         // stored for a same-process editor; not read here
};

void HB_AUPropertyListenProc(void* ref, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element);
void HB_AUParameterListenerProc(void* ref, void* object, const AudioUnitParameter* parameter, float value);
void HB_AUEventListenerProc(void* ref, void* object, const AudioUnitEvent* event, uint64_t hostTime, float value);
