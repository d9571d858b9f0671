#pragma once
/* HB_AAX_Parameters: the AAX parameter object of one plug-in instance. It owns the engine,
   publishes the engine's published parameters behind a master bypass, keeps host and engine
   values in step both ways (a host edit never comes back as an echo), reports latency, fills the
   algorithm context's private data with the engine pointer, keeps the state as the host's chunk,
   follows the host's notifications and serves the editor's custom-data channel.

   Threads: the host's main thread for everything here, except the engine's type-2 callback (a
   program change in the MIDI), which can come from the audio thread and republishes host values
   there. Files: HB_AAX_Parameters.cpp life, parameters and notifications; HB_AAX_ParametersData.cpp
   chunks and custom data. */

#include "Model/HB_ValueToString.h"
#include "Platform/aax/AAX_CEffectParameters.h"

#include <array>
#include <cstdint>
#include <memory>

class HB_AudioMan;
class Quenta3_AudioMan;
struct HB_parameter;

// A value-text request of the editor (custom data 1000003 and 1000009), answered in place.
struct HB_AAX_ValueTextRequest
{
    HB_ValueToString::ValueString result;
    int32_t option; // the engine's format option
    int32_t index;  // internal parameter index
    int32_t kind;   // 0 integer, other float; a negative kind k counts as -k - 1
    uint32_t value; // int32 or float bits
    int32_t unit;   // alternative unit (1000009 only)
};

class HB_AAX_Parameters : public AAX_CEffectParameters
{
  public:
    static constexpr AAX_CTypeID kChunkID = AAX_FourCC("os-l");
    static constexpr const char* kMasterBypassID = "MasterBypassID";
    // custom-data block ids; any other id is an internal parameter index
    enum CustomData : AAX_CTypeID
    {
        k_PropertySize = 1000000,
        k_ParamInfoList,
        k_ModuleList,
        k_ValueString,
        k_ProcessDescription,
        k_State,
        k_ViewInterface,
        k_AudioMan,
        k_ProcessID,
        k_ConvertedValueString,
    };
    using ParameterID = std::array<char, 32>;

    explicit HB_AAX_Parameters(int32_t definitionRow);
    ~HB_AAX_Parameters() override;
    static void* create(int32_t definitionRow); // a creation function's body: logs "Create %d"

    AAX_Result EffectInit() override;
    AAX_Result Uninitialize() override;
    AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
    AAX_Result GetParameterStringFromValue(AAX_CParamID id, double normalized, AAX_CString* text,
                                           int32_t maxLength) const override;
    AAX_Result GetParameterValueString(AAX_CParamID id, AAX_CString* text, int32_t maxLength) const override;
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double normalized) override;
    AAX_Result GenerateCoefficients() override;
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk, uint32_t chunkBytes) override;
    AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const override;
    AAX_Result GetCustomData(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written) override;
    AAX_Result DoCustomData(AAX_CTypeID id, uint32_t size, const void* data) override;

    // Every host value from the engine.
    void UpdateParametersInHost();
    HB_AudioMan* getEngine() const;
    int32_t getRestoreContext() const { return restoreContext; }

    // The host identifier of a published parameter: its published id in lower-case hexadecimal.
    static ParameterID aaxParameterID(const HB_parameter& parameter);
    // Hexadecimal digits of either case from the start; 0 when the text starts with none.
    static int32_t decodeParameterID(const char* text);

  protected:
    virtual std::unique_ptr<Quenta3_AudioMan> makeEngine(uint32_t plugInCode);

  private:
    static void hostCallback(int32_t type, int32_t index, void* self);
    void reportLatency();
    void engineParameterChanged(int32_t index);
    void setHostValue(AAX_IParameter& host, const HB_parameter& info, float value);
    AAX_IParameter* makeHostParameter(int32_t published, const HB_parameter& info);
    const HB_parameter* describedParameter(AAX_CParamID id) const;
    uint32_t propertySize(AAX_CTypeID id);
    AAX_Result answerValueText(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written) const;
    AAX_Result getParameterData(int32_t index, uint32_t size, void* data, uint32_t* written) const;

    // main thread
    AAX_CString masterBypassID;
    bool bypassChanged = false;
    uint32_t pluginID = 0;
    std::unique_ptr<Quenta3_AudioMan> engine;
    int32_t changesSinceChunk = 0;
    const char* preparedState = nullptr; // the engine's buffer, valid until its next state call
    uint32_t preparedStateLength = 0;
    uint32_t answeredChunkSize = 0; // the room the host made for the next GetChunk
    const void* viewInterface = nullptr;        // borrowed: the editor's, registered through 1000006
    int32_t restoreContext = 0;                 // 1 preset opened, 2 session being opened
    bool inHostUpdate = false;                  // a host value on its way to the engine: no echo
};

template <int32_t Row> void* HB_AAX_createParameters()
{
    return HB_AAX_Parameters::create(Row);
}
