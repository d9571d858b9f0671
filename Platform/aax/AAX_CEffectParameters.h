#pragma once
/* The AAX stand-in's effect-parameters base: the parameter manager, the packet dispatcher, the
   host controller and the host-visible change counter, with the virtual operations a plug-in's
   parameter object overrides. The host (the tests) calls Initialize with its controller, then
   the operations; the controller records latency and posted packets and answers the rate. */

#include "Platform/aax/AAX.h"
#include "Platform/aax/AAX_Parameters.h"

#include <map>
#include <string>
#include <vector>

class AAX_IController
{
  public:
    AAX_Result GetSampleRate(float* rate) const;
    AAX_Result SetSignalLatency(int32_t samples);
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size);

    // host side
    bool hasSampleRate = true;
    float sampleRate = 48000.f;
    bool refusePosts = false;
    int32_t signalLatency = -1;
    std::vector<std::pair<AAX_CFieldIndex, std::vector<uint8_t>>> postedPackets;
};

class AAX_CPacketDispatcher
{
  public:
    AAX_Result RegisterPacket(AAX_CParamID identifier, AAX_CFieldIndex field);
    std::map<std::string, AAX_CFieldIndex> registered;
};

// Notifications the wrapper reacts to.
inline constexpr AAX_CTypeID AAX_eNotificationEvent_EnteringOfflineMode = AAX_FourCC("AXof");
inline constexpr AAX_CTypeID AAX_eNotificationEvent_ExitingOfflineMode = AAX_FourCC("AXox");
inline constexpr AAX_CTypeID AAX_eNotificationEvent_PresetOpened = AAX_FourCC("AXpo");
inline constexpr AAX_CTypeID AAX_eNotificationEvent_SessionBeingOpened = AAX_FourCC("AXso");

class AAX_CEffectParameters
{
  public:
    virtual ~AAX_CEffectParameters() = default;

    // host: keeps the controller and runs EffectInit
    AAX_Result Initialize(AAX_IController* controller);
    virtual AAX_Result Uninitialize();
    virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size);
    virtual AAX_Result GetParameterStringFromValue(AAX_CParamID id, double normalized, AAX_CString* text,
                                                   int32_t maxLength) const;
    virtual AAX_Result GetParameterValueString(AAX_CParamID id, AAX_CString* text, int32_t maxLength) const;
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double normalized);
    virtual AAX_Result GenerateCoefficients();
    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const;
    virtual AAX_Result GetNumberOfChunks(int32_t* count) const;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const;
    virtual AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size);
    virtual AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk);
    // chunkBytes: what the host holds for the record, header included
    virtual AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk, uint32_t chunkBytes);
    virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const;
    virtual AAX_Result GetCustomData(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written);
    virtual AAX_Result DoCustomData(AAX_CTypeID id, uint32_t size, const void* data);
    virtual AAX_Result EffectInit();
    // The GUI's side: normalised values by identifier, and gestures (recorded for the tests).
    AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* normalized) const;
    // The host answers a set as its automation does: the value comes back through the update.
    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double normalized);
    AAX_Result TouchParameter(AAX_CParamID id);
    AAX_Result ReleaseParameter(AAX_CParamID id);
    struct Gesture
    {
        std::string id;
        bool touched;
    };
    const std::vector<Gesture>& Gestures() const { return mGestures; }

    AAX_IController* Controller() const { return mController; }
    AAX_CParameterManager& Parameters() { return mParameterManager; }
    const AAX_CPacketDispatcher& Dispatcher() const { return mPacketDispatcher; }
    int32_t ChangeCount() const { return mNumPlugInChanges; }

  protected:
    AAX_CParameterManager mParameterManager;
    AAX_CPacketDispatcher mPacketDispatcher;
    int32_t mNumPlugInChanges = 0;

  private:
    AAX_Result recordGesture(AAX_CParamID id, bool touched);

    AAX_IController* mController = nullptr; // borrowed: the host's
    std::vector<Gesture> mGestures;
};
