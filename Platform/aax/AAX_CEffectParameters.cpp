/*
 * Keeps a plug-in's parameters and answers the host's calls with simple defaults. Calls that take
 * a parameter id look it up in the parameter manager and refuse an unknown one; value changes go
 * on to the parameter and are counted. The controller and the packet dispatcher record what they
 * are given. The chunk calls behave as for an effect that stores no chunks.
 */
#include "Platform/aax/AAX_CEffectParameters.h"

#include <cstring>

void AAX_CParameterManager::AddParameter(AAX_IParameter* parameter)
{
    // The list takes ownership, so the caller must not delete the parameter. Identifiers are not
    // checked for duplicates; GetParameterByID finds the one added first.
    if (parameter) mParameters.emplace_back(parameter);
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(const char* identifier) const
{
    if (!identifier) return nullptr;
    for (const auto& parameter : mParameters)
        if (parameter->Identifier() == identifier) return parameter.get();
    return nullptr;
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t position) const
{
    // The negative test must precede the cast to size_t, which would turn -1 into a huge index.
    if (position < 0 || position >= NumParameters()) return nullptr;
    return mParameters[static_cast<size_t>(position)].get();
}

AAX_Result AAX_IController::GetSampleRate(float* rate) const
{
    if (!rate) return AAX_ERROR_NULL_OBJECT;
    // Without a rate the call fails and leaves the caller's variable untouched.
    if (!hasSampleRate) return AAX_ERROR_PLUGIN_INTERNAL;
    *rate = sampleRate;
    return AAX_SUCCESS;
}

AAX_Result AAX_IController::SetSignalLatency(int32_t samples)
{
    signalLatency = samples;
    return AAX_SUCCESS;
}

AAX_Result AAX_IController::PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size)
{
    if (refusePosts) return AAX_ERROR_PLUGIN_INTERNAL;
    // Null is accepted with size 0: the range below is then empty and an empty packet is recorded.
    if (!data && size) return AAX_ERROR_NULL_OBJECT;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the caller may reuse its buffer after the call.
    postedPackets.emplace_back(field, std::vector<uint8_t>(bytes, bytes + size));
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::RegisterPacket(AAX_CParamID identifier, AAX_CFieldIndex field)
{
    if (!identifier) return AAX_ERROR_NULL_OBJECT;
    // Registering the same identifier again replaces its field.
    registered[identifier] = field;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller)
{
    // Stored first so that EffectInit can already use the controller.
    mController = controller;
    return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize()
{
    mParameterManager.RemoveAllParameters();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::NotificationReceived(AAX_CTypeID, const void*, uint32_t)
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterStringFromValue(AAX_CParamID, double, AAX_CString*, int32_t) const
{
    return AAX_ERROR_INVALID_PARAMETER_ID;
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(AAX_CParamID, AAX_CString*, int32_t) const
{
    return AAX_ERROR_INVALID_PARAMETER_ID;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double normalized)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    // A null id ends here too, since the lookup returns null for it.
    if (!parameter) return AAX_ERROR_INVALID_PARAMETER_ID;
    parameter->UpdateNormalizedValue(normalized);
    // Counts accepted calls, even those that repeat the current value; refused ids do not count.
    ++mNumPlugInChanges;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID id, double* normalized) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    // The id is tested before the output pointer, so an unknown id with a null pointer reports the
    // id.
    if (!parameter) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (!normalized) return AAX_ERROR_NULL_OBJECT;
    *normalized = parameter->GetNormalizedValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID id, double normalized)
{
    // The value takes effect within this call and raises the change count as a direct update does.
    return UpdateParameterNormalizedValue(id, normalized);
}

AAX_Result AAX_CEffectParameters::recordGesture(AAX_CParamID id, bool touched)
{
    if (!mParameterManager.GetParameterByID(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    // Gestures are kept in call order, and nothing checks that a touch is followed by its release.
    mGestures.push_back({id, touched});
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID id)
{
    return recordGesture(id, true);
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID id)
{
    return recordGesture(id, false);
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients()
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t size) const
{
    // Zero bytes are the default state of a field; null data or size 0 is accepted and writes
    // nothing.
    if (data && size) std::memset(data, 0, size);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const
{
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID*) const
{
    // GetNumberOfChunks reports 0, so no index is in range, and the output is not written.
    return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, uint32_t*)
{
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*)
{
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*, uint32_t)
{
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk*, bool* isEqual) const
{
    // Reports equality without reading the chunk, in keeping with a chunk count of 0.
    if (isEqual) *isEqual = true;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetCustomData(AAX_CTypeID, uint32_t, void*, uint32_t* written)
{
    // Success with 0 bytes written tells the caller that there is no data, rather than that the
    // call failed.
    if (written) *written = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::DoCustomData(AAX_CTypeID, uint32_t, const void*)
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::EffectInit()
{
    return AAX_SUCCESS;
}
