// HB_AAX_Parameters: the state as the host's chunk and the editor's custom-data channel. Every
// block written is checked against the room the caller gave: a short buffer gets an error and
// nothing written.

#include "HB_AAX_Parameters.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Model/HB_ModuleInfo.h"

#include <cstring>
#include <unistd.h>

namespace
{

// Written into each chunk by GetChunk as the manufacturer id; SetChunk does not look at it.
constexpr AAX_CTypeID kManufacturerCode = AAX_FourCC("QVfX");
// The host's chunkBytes counts header and data together, while fSize counts the data alone, so
// SetChunk takes this off before it compares the two.
constexpr uint32_t kChunkHeaderBytes = sizeof(AAX_SPlugInChunkHeader);

// Copies bytes into the caller's block when they fit; refuses otherwise.
AAX_Result answerBlock(void* data, uint32_t size, const void* source, uint32_t bytes, uint32_t* written)
{
    // The room is tested before anything is touched, so a refusal leaves both the block and
    // written as they were. An empty answer passes even with a null block.
    if (bytes > size || (bytes && !data)) return AAX_ERROR_INVALID_ARGUMENT;
    // A null source with a size still answers: the caller gets that many zero bytes, so the block
    // agrees with the size it was told.
    if (bytes && source) std::memcpy(data, source, bytes);
    else if (bytes) std::memset(data, 0, bytes);
    *written = bytes;
    return AAX_SUCCESS;
}

} // namespace

AAX_Result HB_AAX_Parameters::GetNumberOfChunks(int32_t* count) const
{
    // One chunk carries the whole state, so index 0 is the one index GetChunkIDFromIndex accepts.
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const
{
    if (index != 0 || !chunkId) return AAX_ERROR_INVALID_CHUNK_INDEX;
    *chunkId = kChunkID;
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size)
{
    // A foreign chunk id counts as success and leaves size unwritten; GetChunk and SetChunk treat
    // such ids the same way.
    if (chunkId != kChunkID) return AAX_SUCCESS;
    if (!size || !engine) return AAX_ERROR_NULL_OBJECT;
    // Must run before GetChunk: it has the engine prepare the state, which fetchStateInfo then
    // collects, and it records the size as the limit for that copy. A negative length from the
    // engine becomes 0.
    answeredChunkSize = static_cast<uint32_t>(std::max(engine->prepareStateInfo(nullptr), 0));
    *size = answeredChunkSize;
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk)
{
    if (chunkId != kChunkID) return AAX_SUCCESS;
    if (!chunk || !engine) return AAX_ERROR_NULL_OBJECT;
    HB_STD::debugPrint("GetChunk");
    int32_t length = 0;
    // Collects the state prepared in GetChunkSize. answeredChunkSize starts at 0, so without that
    // earlier call no data would be copied. If the host was told 500 bytes and the state is now
    // 520, 500 are copied.
    const char* text = engine->fetchStateInfo(&length);
    // never more than the room the host made after GetChunkSize
    const uint32_t bytes = text ? std::min(static_cast<uint32_t>(std::max(length, 0)), answeredChunkSize) : 0;
    // The data length alone, without the header, which is how SetChunk reads it back.
    chunk->fSize = static_cast<int32_t>(bytes);
    chunk->fVersion = 1;
    chunk->fManufacturerID = kManufacturerCode;
    // The product id comes from the first row of the definitions table whichever plug-in runs; the
    // plug-in id below is the running engine's own.
    chunk->fProductID = gPluginDefinitions[0].pluginID;
    chunk->fPlugInID = static_cast<AAX_CTypeID>(engine->getPluginID());
    chunk->fChunkID = kChunkID;
    if (bytes) std::memcpy(chunk->fData, text, bytes);
    HB_STD::debugPrint("/ GetChunk");
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk, uint32_t chunkBytes)
{
    if (chunkId != kChunkID) return AAX_SUCCESS;
    if (!chunk || !engine) return AAX_ERROR_NULL_OBJECT;
    HB_STD::debugPrint("[%x]HB_AAX_Parameters::SetChunk (%d)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)),
                       restoreContext);
    // The order of the tests matters: the subtraction is unsigned and would wrap for a block
    // shorter than the header, and a negative fSize would turn into a huge number in the cast.
    // With a header of H bytes and chunkBytes of H + 100, an fSize of 100 passes and 101 is
    // refused.
    if (chunkBytes < kChunkHeaderBytes || chunk->fSize < 0 ||
        static_cast<uint32_t>(chunk->fSize) > chunkBytes - kChunkHeaderBytes)
    {
        HB_STD::debugPrint("HB_AAX_Parameters::SetChunk: a chunk of %d bytes holds %u", chunk->fSize,
                           chunkBytes < kChunkHeaderBytes ? 0u : chunkBytes - kChunkHeaderBytes);
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    }
    // all or nothing: a damaged state leaves the engine, the host values and the counter alone
    if (!engine->setStateInfo(chunk->fData, chunk->fSize, restoreContext == 2 ? 1 : 0)) return AAX_ERROR_PLUGIN_INTERNAL;
    // The engine now holds the new state while the host still shows the old values, so all of them
    // are republished. The counter is cleared afterwards, so anything counted during the refresh
    // is dropped too.
    UpdateParametersInHost();
    changesSinceChunk = 0;
    return AAX_SUCCESS;
}

// No bytes are compared: the answer is whether the change counter is still 0, the value SetChunk
// gives it. For a null chunk or a foreign id, isEqual keeps what the caller put there.
AAX_Result HB_AAX_Parameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const
{
    if (!isEqual) return AAX_ERROR_NULL_OBJECT;
    if (chunk && chunk->fChunkID == kChunkID) *isEqual = changesSinceChunk == 0;
    return AAX_SUCCESS;
}

// Gives the byte count GetCustomData will need for a block id, so the two switches must agree case
// by case. It is not const because asking for k_State also prepares that state. The caller has
// already checked the engine.
uint32_t HB_AAX_Parameters::propertySize(AAX_CTypeID id)
{
    HB_STD::debugPrint("HB_AAX_Parameters::getPropertySize");
    switch (id)
    {
    case k_ParamInfoList:
    {
        const int32_t count = engine->getNumParameters(false);
        HB_STD::debugPrint("GetCustomData k_ParamInfoList numParameterInfos %d", count);
        return static_cast<uint32_t>(count) * sizeof(HB_parameter);
    }
    case k_ModuleList:
    {
        const int32_t count = engine->getNumModules();
        HB_STD::debugPrint("GetCustomData k_ModuleList numInfos %d", count);
        return static_cast<uint32_t>(count) * sizeof(HB_ModuleInfo);
    }
    case k_ValueString:
    case k_ConvertedValueString: return sizeof(HB_AAX_ValueTextRequest);
    case k_ProcessDescription: return sizeof(HB_ProcessDescription);
    case k_State:
    {
        int32_t length = 0;
        // The size query does the real work: it keeps the engine's buffer and its length for the
        // k_State read that follows. The buffer is borrowed, and the engine's next state call ends
        // its validity.
        preparedState = engine->getStateInfo(&length, 1, nullptr);
        preparedStateLength = preparedState ? static_cast<uint32_t>(std::max(length, 0)) : 0;
        return preparedStateLength;
    }
    case k_AudioMan:
    // Both answers are 8 bytes: a 64-bit pointer and a process id widened to int64.
    case k_ProcessID: return 8;
    default:
    {
        // Any other id is an internal parameter index; an unknown one has size 0. The low byte of
        // type gives the kind of parameter, and for a complex one maxValue holds its size in
        // bytes. The rest travel as a 4-byte float.
        const HB_parameter* info = engine->getParamInfo(static_cast<int32_t>(id), false);
        if (!info) return 0;
        return (info->type & 0xFF) == k_complex ? static_cast<uint32_t>(std::max(info->maxValue, 0.f)) : 4;
    }
    }
}

// The caller's block is both question and answer: the request fields are read from it and the text
// is written into its result field.
AAX_Result HB_AAX_Parameters::answerValueText(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written) const
{
    if (!data || size < sizeof(HB_AAX_ValueTextRequest)) return AAX_ERROR_INVALID_ARGUMENT;
    auto* request = static_cast<HB_AAX_ValueTextRequest*>(data);
    // Folds negative kinds onto the others: -1 becomes 0, an integer, and -2 becomes 1, a float.
    // The value bits are passed on unconverted, so kind alone decides how they are read.
    const int32_t kind = request->kind < 0 ? -request->kind - 1 : request->kind;
    const HB_ParamValue value{kind == 0 ? HB_ParamValue::kInt : HB_ParamValue::kFloat, request->value};
    HB_CATCH_AT_BOUNDARY("HB_AAX_Parameters::GetCustomData",
                         request->result = id == k_ValueString
                                               ? engine->getValueStringForValue(request->index, value, request->option)
                                               : engine->getConvertedValueStringForValue(
                                                     request->index, value, request->unit, request->option));
    *written = sizeof(HB_AAX_ValueTextRequest);
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_Parameters::getParameterData(int32_t index, uint32_t size, void* data, uint32_t* written) const
{
    const HB_parameter* info = engine->getParamInfo(index, false);
    if (!info) return AAX_ERROR_INVALID_PARAMETER_ID;
    // A complex value is copied as raw bytes with the length propertySize reports, and as zeros if
    // the engine has no data for it.
    if ((info->type & 0xFF) == k_complex)
        return answerBlock(data, size, engine->getParameterValueComplex(index),
                           static_cast<uint32_t>(std::max(info->maxValue, 0.f)), written);
    const float value = engine->getParameterValue(index, false);
    return answerBlock(data, size, &value, sizeof(value), written);
}

AAX_Result HB_AAX_Parameters::GetCustomData(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written)
{
    // written is set to 0 before the other checks, so each later error path, and the unprepared
    // k_State, reports no bytes.
    if (!written) return AAX_ERROR_NULL_OBJECT;
    *written = 0;
    if (!engine) return AAX_ERROR_NULL_OBJECT;
    switch (id)
    {
    case k_PropertySize:
    {
        HB_STD::debugPrint("k_PropertySize");
        if (!data || size < sizeof(uint32_t)) return AAX_ERROR_INVALID_ARGUMENT;
        uint32_t block = 0;
        // The block is used both ways: its first four bytes bring the id asked about and are then
        // overwritten with that id's size. The id is copied out first because the answer lands on
        // the same bytes.
        std::memcpy(&block, data, sizeof(block));
        const uint32_t answer = propertySize(block);
        return answerBlock(data, size, &answer, sizeof(answer), written);
    }
    case k_ParamInfoList:
    {
        const int32_t count = engine->getNumParameters(false);
        const uint32_t bytes = static_cast<uint32_t>(count) * sizeof(HB_parameter);
        // The loop writes straight into the block without answerBlock, so the room for the whole
        // list is tested here first.
        if (!data || bytes > size) return AAX_ERROR_INVALID_ARGUMENT;
        for (int32_t i = 0; i < count; ++i)
        {
            const HB_parameter* info = engine->getParamInfo(i, false);
            void* target = static_cast<char*>(data) + static_cast<size_t>(i) * sizeof(HB_parameter);
            // An entry without info is zeroed rather than skipped, which keeps entry i at position
            // i.
            if (info) std::memcpy(target, info, sizeof(HB_parameter));
            else std::memset(target, 0, sizeof(HB_parameter));
        }
        *written = bytes;
        return AAX_SUCCESS;
    }
    case k_ModuleList:
        return answerBlock(data, size, engine->getModuleInfo(0),
                           static_cast<uint32_t>(engine->getNumModules()) * sizeof(HB_ModuleInfo), written);
    case k_ValueString:
    case k_ConvertedValueString: return answerValueText(id, size, data, written);
    case k_ProcessDescription:
        return answerBlock(data, size, engine->getProcessDescription(), sizeof(HB_ProcessDescription), written);
    case k_State:
        // The size of k_State must have been asked for through k_PropertySize first. Without it
        // the call succeeds with written at 0.
        if (!preparedState)
        {
            HB_STD::debugPrint("can not get k_State prior to size query");
            return AAX_SUCCESS;
        }
        return answerBlock(data, size, preparedState, preparedStateLength, written);
    case k_AudioMan:
    {
        // Converted to the base pointer before copying, because the bytes handed over are the
        // pointer itself and the receiver reads them as an HB_AudioMan*.
        HB_AudioMan* pointer = engine.get();
        return answerBlock(data, size, &pointer, sizeof(pointer), written);
    }
    case k_ProcessID:
    {
        const int64_t pid = static_cast<int64_t>(getpid());
        return answerBlock(data, size, &pid, sizeof(pid), written);
    }
    case k_ViewInterface: return AAX_ERROR_INVALID_ARGUMENT;
    default: return getParameterData(static_cast<int32_t>(id), size, data, written);
    }
}

AAX_Result HB_AAX_Parameters::DoCustomData(AAX_CTypeID id, uint32_t size, const void* data)
{
    if (!engine) return AAX_ERROR_NULL_OBJECT;
    if (id == k_ViewInterface)
    {
        // Cleared first, so a null or short block unregisters the editor's interface. The pointer
        // is borrowed and never freed here.
        viewInterface = nullptr;
        if (data && size >= sizeof(void*)) std::memcpy(&viewInterface, data, sizeof(void*));
        return AAX_SUCCESS;
    }
    if (id == k_State)
    {
        if (!data && size) return AAX_ERROR_INVALID_ARGUMENT;
        // Always passes 0 as the last argument, where SetChunk passes 1 while a session is being
        // opened.
        if (!engine->setStateInfo(data, static_cast<int32_t>(size), 0)) return AAX_ERROR_PLUGIN_INTERNAL;
        UpdateParametersInHost();
        return AAX_SUCCESS;
    }
    // The two writable ids returned above, so the rest of 1000000 to 1000009 is refused here and
    // cannot be taken for a parameter index.
    if (id >= k_PropertySize && id <= k_ConvertedValueString) return AAX_ERROR_INVALID_ARGUMENT;
    const HB_parameter* info = engine->getParamInfo(static_cast<int32_t>(id), false);
    if (!info) return AAX_ERROR_INVALID_PARAMETER_ID;
    const int32_t index = static_cast<int32_t>(id);
    if ((info->type & 0xFF) == k_complex)
    {
        // with its length the engine reads no more than the block holds (length 0 would read it whole)
        if (!data || size == 0) return AAX_ERROR_INVALID_ARGUMENT;
        engine->setParameterValueComplex(index, data, static_cast<int32_t>(size));
        return AAX_SUCCESS;
    }
    if (!data || size < sizeof(float)) return AAX_ERROR_INVALID_ARGUMENT;
    float value = 0.f;
    std::memcpy(&value, data, sizeof(value));
    engine->setParameterValue(index, false, value);
    // Setting a parameter with this flag republishes every host value, not just its own.
    if (info->flags & 0x2000) UpdateParametersInHost();
    return AAX_SUCCESS;
}
