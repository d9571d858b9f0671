// The AAX parameter object: host parameters, edits in both directions, bypass, latency, chunks,
// notifications and the editor's custom data.

#include "AaxTestRig.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Instances/HB_ProcessDescription.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using aaxtest::ParametersRig;

// A published continuous parameter of the engine: its published id.
int32_t firstFloatParameter(HB_AudioMan& engine)
{
    // The kind sits in the low byte of type, so the higher bits are masked off before comparing.
    // Parameters with an empty range are passed over, because every normalized value would map to
    // the same number and an edit could not be seen. The result is -1 if nothing matches.
    for (int32_t p = 0; p < engine.getNumParameters(true); ++p)
        if (const HB_parameter* info = engine.getParamInfo(p, true);
            info && ((info->type & 0xFF) == k_float || (info->type & 0xFF) == k_continuous) && info->maxValue > info->minValue)
            return p;
    return -1;
}

// Gives the identifier under which the host knows a published parameter: lower-case hexadecimal
// without prefix or padding, so 31 becomes "1f". A 32-bit number needs at most eight digits, which
// fits the buffer with its terminator.
std::string hostID(int32_t published)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", published);
    return text;
}

// Asks for the size first, then fetches the chunk into a buffer of that size plus the header,
// because GetChunkSize counts only the payload. The payload size also goes back to the caller
// through size, which must not be null.
std::vector<char> chunkOf(AAX_CEffectParameters& parameters, uint32_t* size)
{
    EXPECT_EQ(parameters.GetChunkSize(HB_AAX_Parameters::kChunkID, size), AAX_SUCCESS);
    std::vector<char> bytes(sizeof(AAX_SPlugInChunkHeader) + *size);
    EXPECT_EQ(parameters.GetChunk(HB_AAX_Parameters::kChunkID, reinterpret_cast<AAX_SPlugInChunk*>(bytes.data())),
              AAX_SUCCESS);
    return bytes;
}

TEST(AaxParameters, TheBypassComesFirstThenThePublishedParametersByHexIdentifier)
{
    ParametersRig rig;
    AAX_CParameterManager& manager = rig.parameters.Parameters();
    // The lookup of "1f" below needs published parameter 31. With the bypass at index 0 that one
    // sits at index 32, so at least 33 parameters must exist.
    ASSERT_GT(manager.NumParameters(), 32);
    EXPECT_STREQ(manager.GetParameter(0)->Identifier().Get(), "MasterBypassID");
    EXPECT_STREQ(manager.GetParameter(0)->Name().Get(), "Master Bypass");
    EXPECT_EQ(manager.GetParameter(0)->GetNumberOfSteps(), 2u);
    // Host indices are one ahead of the published numbers: index 1 holds published parameter 0.
    EXPECT_STREQ(manager.GetParameter(1)->Identifier().Get(), "0");
    for (int32_t p = 0; p < manager.NumParameters(); ++p)
        EXPECT_TRUE(manager.GetParameter(p)->Automatable()) << p;
    EXPECT_TRUE(manager.GetParameterByID("1f"));
    EXPECT_EQ(rig.parameters.Dispatcher().registered.at("MasterBypassID"), HB_AAX_ProcessContext::kBypass);
    // The controller must already have been told the engine's latency by the time the rig is
    // built; no call here triggers it.
    EXPECT_EQ(rig.controller.signalLatency,
              int32_t(rig.parameters.getEngine()->getProcessDescription()->latencySamples));
    struct Decode
    {
        const char* text;
        int32_t value;
    };
    // Both letter cases count as digits: 1 * 16 + 15 is 31. Decoding stops at the first character
    // that is no hex digit, so "a;9" gives 10. "zz" has no digit at all and gives 0, the same
    // result as the valid identifier "0", so a caller can't tell an unknown text from parameter 0
    // by this number alone.
    for (const Decode& d : {Decode{"0", 0}, Decode{"1f", 31}, Decode{"1F", 31}, Decode{"a;9", 10}, Decode{"zz", 0}})
        EXPECT_EQ(HB_AAX_Parameters::decodeParameterID(d.text), d.value) << d.text;
}

TEST(AaxParameters, IntegerParametersShowTheirOptionNamesOrTheirNumber)
{
    ParametersRig rig;
    HB_AudioMan& engine = *rig.parameters.getEngine();
    bool named = false, numbered = false;
    // The search ends as soon as one parameter with names and one without have been checked.
    for (int32_t p = 0; p < engine.getNumParameters(true) && !(named && numbered); ++p)
    {
        const HB_parameter* info = engine.getParamInfo(p, true);
        if (!info || ((info->type & 0xFF) != k_int && (info->type & 0xFF) != k_target)) continue;
        // Points at rows of 32 characters each. getOptionNames sets the pointer and returns the
        // number of rows; 0 means that the parameter has no names.
        const char(*names)[32] = nullptr;
        const int32_t count = engine.getOptionNames(p, &names, true);
        const AAX_IParameter* host = rig.parameters.Parameters().GetParameterByID(hostID(p).c_str());
        ASSERT_TRUE(host) << p;
        EXPECT_EQ(host->GetType(), AAX_eParameterType_Discrete);
        // Both ends of the range are values, hence the + 1: a range of 0 to 3 has 4 steps.
        EXPECT_EQ(host->GetNumberOfSteps(), uint32_t(int32_t(info->maxValue) - int32_t(info->minValue) + 1));
        int32_t value = 0;
        ASSERT_TRUE(host->GetValueAsInt32(&value));
        AAX_CString shown;
        ASSERT_TRUE(host->GetValueString(32, &shown));
        // The names are counted from the minimum, not from zero: with a minimum of 1, value 2
        // shows names[1].
        const int32_t option = value - int32_t(info->minValue);
        // A parameter that has names but whose value lies beyond them meets neither branch and
        // does not count for either flag.
        if (count > 0 && option >= 0 && option < count)
        {
            EXPECT_STREQ(shown.Get(), names[option]) << p;
            named = true;
        }
        else if (count == 0)
        {
            EXPECT_EQ(std::atoi(shown.Get()), value) << p;
            numbered = true;
        }
    }
    // Without this the test would pass even if the loop had found nothing to compare.
    EXPECT_TRUE(named && numbered) << "the product has both kinds";
}

TEST(AaxParameters, AHostEditReachesTheEngineOnceAndIsNotEchoed)
{
    ParametersRig rig;
    HB_AudioMan& engine = *rig.parameters.getEngine();
    const int32_t published = firstFloatParameter(engine);
    ASSERT_GE(published, 0);
    const HB_parameter* info = engine.getParamInfo(published, true);
    AAX_IParameter* host = rig.parameters.Parameters().GetParameterByID(hostID(published).c_str());
    ASSERT_TRUE(host);
    // Taken as a baseline, since setting up the object may already have counted changes.
    const int32_t changes = rig.parameters.ChangeCount();
    ASSERT_EQ(rig.parameters.UpdateParameterNormalizedValue(hostID(published).c_str(), 0.25), AAX_SUCCESS);
    // The normalized value maps linearly onto the range: from -12 to 12, 0.25 would give -6.
    EXPECT_FLOAT_EQ(engine.getParameterValue(published, true), info->minValue + 0.25f * (info->maxValue - info->minValue));
    // This count rises only for sets coming from the plug-in's side, as the engine's own change
    // further down shows. An echo here would make the host see its own edit as a new one.
    EXPECT_EQ(host->pluginSetCount, 0u) << "no echo back to the host";
    EXPECT_EQ(rig.parameters.ChangeCount(), changes + 1);
    // An unknown identifier must be rejected and not decoded to 0, which would edit the first
    // published parameter.
    EXPECT_EQ(rig.parameters.UpdateParameterNormalizedValue("zz-unknown", 0.5), AAX_ERROR_INVALID_PARAMETER_ID);

    // the engine's own change reaches the host parameter of that identifier
    engine.setParameterValue(info->paramNumber, false, info->maxValue);
    // The false in the call before selects the engine's full numbering, so both calls take
    // info->paramNumber and not the published id. The object has to translate it back to find the
    // host parameter.
    engine.callHostCallback(1, info->paramNumber);
    EXPECT_EQ(host->pluginSetCount, 1u);
    EXPECT_DOUBLE_EQ(host->GetNormalizedValue(), 1.0);
}

TEST(AaxParameters, BypassIsPostedAtTheNextCoefficientsAndRetriedAfterAFailedPost)
{
    ParametersRig rig;
    auto& engine = rig.parameters.engine();
    // Counts the values set in the engine so far, to show that the bypass edit takes a path of its
    // own.
    const int32_t sets = engine.valueSets;
    ASSERT_EQ(rig.parameters.UpdateParameterNormalizedValue("MasterBypassID", 1.0), AAX_SUCCESS);
    EXPECT_EQ(engine.valueSets, sets) << "no engine parameter changes";
    EXPECT_TRUE(rig.controller.postedPackets.empty()) << "posted only at coefficient time";
    // The refused post must leave the bypass marked as pending. If the mark were cleared before
    // the result of the post is known, the second GenerateCoefficients would have nothing to send
    // and the packet list would stay empty.
    rig.controller.refusePosts = true;
    EXPECT_EQ(rig.parameters.GenerateCoefficients(), AAX_ERROR_NULL_OBJECT);
    rig.controller.refusePosts = false;
    ASSERT_EQ(rig.parameters.GenerateCoefficients(), AAX_SUCCESS);
    ASSERT_EQ(rig.controller.postedPackets.size(), 1u);
    EXPECT_EQ(rig.controller.postedPackets[0].first, HB_AAX_ProcessContext::kBypass);
    // The packet is a 32-bit 1 with its lowest byte first.
    EXPECT_EQ(rig.controller.postedPackets[0].second, (std::vector<uint8_t>{1, 0, 0, 0}));
    rig.parameters.GenerateCoefficients();
    EXPECT_EQ(rig.controller.postedPackets.size(), 1u) << "posted once";

    AAX_CString text;
    EXPECT_EQ(rig.parameters.GetParameterValueString("MasterBypassID", &text, 32), AAX_SUCCESS);
    EXPECT_STREQ(text.Get(), "on");
    // The text is made from the value passed in, not from the current state: the bypass is still
    // on here, yet 0.0 gives the text for off.
    EXPECT_EQ(rig.parameters.GetParameterStringFromValue("MasterBypassID", 0.0, &text, 32), AAX_SUCCESS);
    EXPECT_STREQ(text.Get(), "bypass");
}

TEST(AaxParameters, ChunksRoundTripAndCompareEqualUntilAHostEdit)
{
    ParametersRig rig;
    uint32_t size = 0;
    std::vector<char> chunk = chunkOf(rig.parameters, &size);
    ASSERT_GT(size, 0u);
    // This is a view into the vector's storage, so the vector must keep its size and stay alive
    // while header is used.
    const auto& header = *reinterpret_cast<const AAX_SPlugInChunk*>(chunk.data());
    EXPECT_EQ(header.fSize, int32_t(size));
    EXPECT_EQ(header.fChunkID, AAX_FourCC("os-l"));
    EXPECT_EQ(header.fManufacturerID, AAX_FourCC("QVfX"));
    EXPECT_EQ(header.fProductID, AAX_FourCC("Q3MD"));

    const int32_t published = firstFloatParameter(*rig.parameters.getEngine());
    rig.parameters.UpdateParameterNormalizedValue(hostID(published).c_str(), 0.75);
    // Starting from the opposite of the expected answer shows that the call really writes its
    // result. The second comparison likewise starts from false.
    bool equal = true;
    rig.parameters.CompareActiveChunk(&header, &equal);
    EXPECT_FALSE(equal) << "after a host edit";
    // The size passed here covers header and payload together, while fSize in the header counts
    // the payload only.
    ASSERT_EQ(rig.parameters.SetChunk(HB_AAX_Parameters::kChunkID, &header, uint32_t(chunk.size())), AAX_SUCCESS);
    rig.parameters.CompareActiveChunk(&header, &equal);
    EXPECT_TRUE(equal) << "right after SetChunk";
    rig.parameters.UpdateParameterNormalizedValue("MasterBypassID", 1.0);
    rig.parameters.CompareActiveChunk(&header, &equal);
    EXPECT_TRUE(equal) << "bypass edits do not count";

    int32_t count = 0;
    AAX_CTypeID id = 0;
    EXPECT_EQ(rig.parameters.GetNumberOfChunks(&count), AAX_SUCCESS);
    EXPECT_EQ(count, 1);
    // With a single chunk, 0 is the only valid index and 1 is the first one out of range.
    EXPECT_EQ(rig.parameters.GetChunkIDFromIndex(1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
}

TEST(AaxParameters, DamagedOrForeignChunksAreRefusedWhole)
{
    ParametersRig rig;
    auto& engine = rig.parameters.engine();
    uint32_t size = 0;
    std::vector<char> chunk = chunkOf(rig.parameters, &size);
    auto* header = reinterpret_cast<AAX_SPlugInChunk*>(chunk.data());
    // The list grows with each load the engine performs, so an unchanged length proves that the
    // refusals came before it.
    const size_t loads = engine.loadOptions.size();

    // A foreign chunk identifier is ignored but still answered with success, so only the load
    // count reveals that nothing was applied.
    EXPECT_EQ(rig.parameters.SetChunk(AAX_FourCC("othr"), header, uint32_t(chunk.size())), AAX_SUCCESS);
    EXPECT_EQ(rig.parameters.SetChunk(HB_AAX_Parameters::kChunkID, header, uint32_t(chunk.size()) - 1),
              AAX_ERROR_INCORRECT_CHUNK_SIZE)
        << "fSize beyond the data";
    // Ten bytes do not even hold the header, so the size must be checked before fSize is read.
    EXPECT_EQ(rig.parameters.SetChunk(HB_AAX_Parameters::kChunkID, header, 10), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ(engine.loadOptions.size(), loads) << "the engine was not touched";

    const int32_t published = firstFloatParameter(engine);
    // The edit makes the live state differ from the chunk. Had the damaged chunk been applied in
    // part, the value could have slipped back to the stored one.
    rig.parameters.UpdateParameterNormalizedValue(hostID(published).c_str(), 0.75);
    const float edited = engine.getParameterValue(published, true);
    // The buffer keeps its full length, so the size check passes this time and the refusal has to
    // come from reading the payload itself. For that reason the test asks only for some error, not
    // for a particular one.
    header->fSize = int32_t(size / 2); // cut in the middle
    EXPECT_NE(rig.parameters.SetChunk(HB_AAX_Parameters::kChunkID, header, uint32_t(chunk.size())), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(engine.getParameterValue(published, true), edited) << "the state is kept";
    bool equal = true;
    rig.parameters.CompareActiveChunk(header, &equal);
    EXPECT_FALSE(equal) << "a refused chunk is no restore";
}

TEST(AaxParameters, NotificationsSetTheRestoreContextAndTheRenderMode)
{
    ParametersRig rig;
    auto& engine = rig.parameters.engine();
    uint32_t size = 0;
    std::vector<char> chunk = chunkOf(rig.parameters, &size);
    const auto* header = reinterpret_cast<const AAX_SPlugInChunk*>(chunk.data());

    // The notification must come before SetChunk: it only sets the context that the following load
    // passes on to the engine.
    rig.parameters.NotificationReceived(AAX_eNotificationEvent_PresetOpened, nullptr, 0);
    rig.parameters.SetChunk(HB_AAX_Parameters::kChunkID, header, uint32_t(chunk.size()));
    rig.parameters.NotificationReceived(AAX_eNotificationEvent_SessionBeingOpened, nullptr, 0);
    rig.parameters.SetChunk(HB_AAX_Parameters::kChunkID, header, uint32_t(chunk.size()));
    // Also keeps size() - 2 below from wrapping around when too few loads were recorded.
    ASSERT_GE(engine.loadOptions.size(), 2u);
    EXPECT_EQ(engine.loadOptions[engine.loadOptions.size() - 2], 0) << "a preset is no session";
    EXPECT_EQ(engine.loadOptions.back(), 1) << "a session is being restored";

    const int32_t changes = engine.renderModeChanges;
    rig.parameters.NotificationReceived(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0);
    // The repeated notification must cause no second mode change, hence exactly one more than
    // before.
    rig.parameters.NotificationReceived(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0);
    EXPECT_EQ(engine.renderModeChanges, changes + 1);
    EXPECT_EQ(engine.getRenderMode(), 1);
    rig.parameters.NotificationReceived(AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0);
    EXPECT_EQ(engine.getRenderMode(), 0);
    // An event the object has no use for is accepted and not reported as an error.
    EXPECT_EQ(rig.parameters.NotificationReceived(AAX_FourCC("AXtn"), nullptr, 0), AAX_SUCCESS);
}

TEST(AaxParameters, CustomDataAnswersOnlyIntoTheRoomGiven)
{
    ParametersRig rig;
    HB_AudioMan& engine = *rig.parameters.getEngine();
    uint32_t written = 99;

    // The variable works in both directions: it goes in holding the identifier of the block asked
    // about and comes back holding that block's size in bytes.
    uint32_t query = HB_AAX_Parameters::k_State;
    ASSERT_EQ(rig.parameters.GetCustomData(HB_AAX_Parameters::k_PropertySize, 4, &query, &written), AAX_SUCCESS);
    const uint32_t stateSize = query;
    ASSERT_GT(stateSize, 0u);
    std::vector<char> state(stateSize);
    ASSERT_EQ(rig.parameters.GetCustomData(HB_AAX_Parameters::k_State, stateSize, state.data(), &written), AAX_SUCCESS);
    EXPECT_EQ(written, stateSize);
    std::vector<char> again(stateSize);
    rig.parameters.GetCustomData(HB_AAX_Parameters::k_State, stateSize, again.data(), &written);
    EXPECT_EQ(again, state) << "the block of the last size query again";
    // One byte too few is refused outright instead of being answered with a truncated state, and
    // written is set to 0 so that no caller uses the buffer.
    EXPECT_EQ(rig.parameters.GetCustomData(HB_AAX_Parameters::k_State, stateSize - 1, again.data(), &written),
              AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(written, 0u);

    const int32_t all = engine.getNumParameters(false);
    // Every row starts as a copy of parameter 0, so the last row can only carry the number all - 1
    // if the table was filled to its end.
    std::vector<HB_parameter> table(static_cast<size_t>(all), *engine.getParamInfo(0, false));
    const uint32_t tableBytes = uint32_t(all) * sizeof(HB_parameter);
    EXPECT_EQ(rig.parameters.GetCustomData(HB_AAX_Parameters::k_ParamInfoList, tableBytes - 1, table.data(), &written),
              AAX_ERROR_INVALID_ARGUMENT)
        << "a short buffer is never written past";
    ASSERT_EQ(rig.parameters.GetCustomData(HB_AAX_Parameters::k_ParamInfoList, tableBytes, table.data(), &written),
              AAX_SUCCESS);
    EXPECT_EQ(table.back().paramNumber, all - 1);

    HB_AudioMan* pointer = nullptr;
    // The block is the address of the engine itself, eight bytes long, and not a copy of the
    // object.
    rig.parameters.GetCustomData(HB_AAX_Parameters::k_AudioMan, 8, &pointer, &written);
    EXPECT_EQ(pointer, &engine);
    float value = -1.f;
    EXPECT_EQ(rig.parameters.GetCustomData(3000000, 4, &value, &written),
              AAX_ERROR_INVALID_PARAMETER_ID)
        << "an id that is neither a block nor a parameter";
    // A parameter value is a four-byte float, so two bytes are refused before anything is read as
    // a number.
    EXPECT_EQ(rig.parameters.DoCustomData(0, 2, &value), AAX_ERROR_INVALID_ARGUMENT) << "a short value";

    // a damaged state through the editor's channel is refused whole
    const std::string cut(state.data(), state.size() / 2);
    // Half a state fails to load, and the complete one is still accepted right after it, so a
    // refusal does not block later loads.
    EXPECT_NE(rig.parameters.DoCustomData(HB_AAX_Parameters::k_State, uint32_t(cut.size()), cut.data()), AAX_SUCCESS);
    EXPECT_EQ(rig.parameters.DoCustomData(HB_AAX_Parameters::k_State, uint32_t(state.size()), state.data()),
              AAX_SUCCESS);
}

TEST(AaxParameters, ResetFieldDataFillsTheEngineSlotsAndSetsTheRate)
{
    ParametersRig rig;
    // Must be set before ResetFieldData, which takes the rate from the controller and hands it to
    // the engine.
    rig.controller.sampleRate = 44100.f;
    // The room is given in bytes, so the number of slots to fill follows from it: two pointers
    // here, and both must receive the engine.
    HB_AudioMan* slots[2] = {};
    ASSERT_EQ(rig.parameters.ResetFieldData(HB_AAX_ProcessContext::kEngineSlot, slots, sizeof(slots)), AAX_SUCCESS);
    EXPECT_EQ(slots[0], rig.parameters.getEngine());
    EXPECT_EQ(slots[1], rig.parameters.getEngine());
    EXPECT_EQ(rig.parameters.getEngine()->getGlobalData()->sampleRateInt, 44100);
    // The bypass travels as a posted packet and is no field to be reset, so its index is rejected.
    EXPECT_EQ(rig.parameters.ResetFieldData(HB_AAX_ProcessContext::kBypass, slots, sizeof(slots)),
              AAX_ERROR_INVALID_FIELD_INDEX);
}

} // namespace
