// The parameter bridge and the editor's private properties of both classes: identifiers,
// information, limits, change notices both ways, sizes and buffers of every kind of caller.

#include "AuTestRig.h"
#include "Core/Params/HB_Types.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using autest::BusLayout;
using MDRig = autest::UnitRig<HarbelMD>;
using AURig = autest::UnitRig<HarbelAU>;

// The first parameter (internal index, or published id) whose record passes the test.
template <class Test> int32_t findParameter(HB_AudioMan& engine, bool published, Test test)
{
    // The same published flag picks both the count and the lookup, so i stays within the numbering
    // it belongs to. Null records are skipped and never handed to test.
    for (int32_t i = 0; i < engine.getNumParameters(published); ++i)
        if (const HB_parameter* p = engine.getParamInfo(i, published); p && test(*p)) return i;
    // -1 means that no record passed. The callers check for an index of at least 0 before they
    // build an unsigned id from it, where -1 would wrap to a huge number.
    return -1;
}

// Requires maxValue above minValue, so that a range with room in it is left: a value can be pushed
// over the top and a midpoint lies strictly inside.
bool isRangedFloat(const HB_parameter& p)
{
    // The kind sits in the low byte of type. Without the mask a record that carries higher bits
    // would match no kind.
    const uint32_t type = p.type & 0xFF;
    return (type == k_float || type == k_continuous) && p.maxValue > p.minValue;
}

// Each row looks a parameter up in its own numbering, builds the id a host would use for it and
// compares the information that comes back. The ids just past each numbering follow at the end.
TEST(AuBridge, ParameterInformationByKindAndIdentifierSpace)
{
    AURig rig(BusLayout{1, 1, 2, 2}, 0x61756D66);
    HB_AudioMan& engine = *rig.unit->getEngine();
    struct Case
    {
        const char* what;
        bool published;
        uint32_t type;
        uint32_t flags;
    };
    for (const Case& c : {Case{"integer", true, k_int, 0xC0100000u}, Case{"float", true, k_float, 0xC0B00000u},
                          Case{"meter", false, k_meter, 0x40B00000u}})
    {
        // The search runs in the numbering the row names, so the returned index can be turned
        // straight into an id below.
        const int32_t index =
            findParameter(engine, c.published, [&](const HB_parameter& p) { return (p.type & 0xFF) == c.type; });
        ASSERT_GE(index, 0) << c.what;
        // Published ids go out as they are, internal indices are shifted by 10000. Internal index
        // 12 is therefore asked for as 10012, while published id 12 stays 12.
        const AudioUnitParameterID id = c.published ? AudioUnitParameterID(index) : 10000u + AudioUnitParameterID(index);
        AudioUnitParameterInfo info{};
        ASSERT_EQ(rig.unit->GetParameterInfo(kAudioUnitScope_Global, id, info), noErr) << c.what;
        // The two name bits depend on whether a name is delivered, which has its own check below,
        // so they are taken out before the remaining flags are compared.
        const uint32_t named = kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
        EXPECT_EQ(info.flags & ~named, c.flags) << c.what;
        EXPECT_EQ(info.cfNameString != nullptr, c.published) << c.what << ": a name only for published ids";
        EXPECT_EQ(info.unit, c.type == k_int ? kAudioUnitParameterUnit_Indexed : kAudioUnitParameterUnit_Generic);
        CFRelease(info.cfNameString);
    }
    AudioUnitParameterInfo info{};
    // Published ids run from 0 to the count less one, so the count itself is the first id that
    // must be refused.
    const AudioUnitParameterID past = AudioUnitParameterID(engine.getNumParameters(true));
    EXPECT_EQ(rig.unit->GetParameterInfo(kAudioUnitScope_Global, past, info), kAudioUnitErr_InvalidParameter);
    // 1009999 falls in the shifted numbering as internal index 999999, so the upper limit of that
    // numbering is checked as well.
    EXPECT_EQ(rig.unit->GetParameterInfo(kAudioUnitScope_Global, 10000u + 999999u, info), kAudioUnitErr_InvalidParameter);
}

// One value goes in over the limit and is then read from both places that keep it, the engine and
// the SDK's store. A parameter without a published id and an id past the end follow.
TEST(AuBridge, ValuesAreLimitedToTheRangeAndReadBackAsTheEngineGotThem)
{
    MDRig rig;
    HB_AudioMan& engine = *rig.unit->getEngine();
    const int32_t published = findParameter(engine, true, isRangedFloat);
    ASSERT_GE(published, 0);
    const float top = engine.getParamInfo(published, true)->maxValue;
    // Half a unit above the maximum: with a maximum of 1 the host sends 1.5 and both reads below
    // must give 1.
    ASSERT_EQ(rig.unit->DispatchSetParameter(AudioUnitParameterID(published), kAudioUnitScope_Global, 0, top + 0.5f, 0),
              noErr);
    EXPECT_FLOAT_EQ(engine.getParameterValue(published, true), top);
    float value = 0.f;
    // The qualified call switches off virtual dispatch, so this reads the value the SDK base
    // stores and not the answer of an override that might ask the engine.
    ASSERT_EQ(rig.unit->ausdk::AUBase::GetParameter(AudioUnitParameterID(published), kAudioUnitScope_Global, 0, value),
              noErr);
    EXPECT_FLOAT_EQ(value, top) << "the SDK's store holds what the engine got";

    // A negative publishedNumber marks a parameter that has no published id, so the shifted id is
    // the way to address it here.
    const int32_t hidden = findParameter(engine, false, [](const HB_parameter& p)
                                         { return p.publishedNumber < 0 && isRangedFloat(p); });
    ASSERT_GE(hidden, 0);
    // Taken before the write, so that a parameter added to the SDK's list by the shifted id would
    // show as a higher count afterwards.
    const size_t stored = rig.unit->GlobalParameterCount();
    const HB_parameter& hiddenRecord = *engine.getParamInfo(hidden, false);
    // The midpoint lies inside the range and limiting cannot change it: a range of 0 to 1 gives
    // 0.5, and 0.5 must arrive.
    const float middle = 0.5f * (hiddenRecord.minValue + hiddenRecord.maxValue);
    ASSERT_EQ(rig.unit->DispatchSetParameter(10000u + hidden, kAudioUnitScope_Global, 0, middle, 0), noErr);
    EXPECT_FLOAT_EQ(engine.getParameterValue(hidden, false), middle);
    EXPECT_EQ(rig.unit->GlobalParameterCount(), stored) << "the SDK's list does not change";

    LogCapture log;
    const AudioUnitParameterID past = AudioUnitParameterID(engine.getNumParameters(true));
    // Reading an id past the published ones is no error here: the call returns noErr, gives 0 and
    // leaves a log line. value still holds top from the read above, so the 0 has to be written by
    // this call.
    ASSERT_EQ(rig.unit->DispatchGetParameter(past, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.f);
    EXPECT_TRUE(log.contains("Ouch! HarbelMD::GetParameter 2 (automatable)"));
}

// callHostCallback plays the part of a change inside the engine. An automatable parameter must
// come out as a parameter event, any other simple one as a property notice, and one that does not
// exist as no event.
TEST(AuBridge, EngineChangesReachTheHostAsParameterEventsOrPropertyNotices)
{
    MDRig rig;
    HB_AudioMan& engine = *rig.unit->getEngine();
    // Both searches use internal numbering, because that is what callHostCallback is given below.
    const int32_t automatable = findParameter(engine, false, [](const HB_parameter& p)
                                              { return (p.flags & kParamFlagAutomatable) && p.publishedNumber >= 0; });
    const int32_t plain = findParameter(engine, false, [](const HB_parameter& p)
                                        { return !(p.flags & kParamFlagAutomatable) && (p.type & 0xFF) != k_complex; });
    ASSERT_GE(automatable, 0);
    ASSERT_GE(plain, 0);
    // Taking the events also empties their queue. Both records are emptied here so that nothing
    // left over from building the unit counts in the checks below.
    AUTakeParameterEvents();
    rig.unit->ClearNotices();
    engine.callHostCallback(1, plain);
    EXPECT_TRUE(AUTakeParameterEvents().empty()) << "no parameter event";
    ASSERT_EQ(rig.unit->Notices().size(), 1u);
    // The notice carries 200000 plus the internal index, so internal parameter 7 is announced as
    // property 200007.
    EXPECT_EQ(rig.unit->Notices()[0].id, 200000u + uint32_t(plain));

    engine.callHostCallback(1, automatable);
    const std::vector<AUParameterEvent> events = AUTakeParameterEvents();
    ASSERT_EQ(events.size(), 1u);
    // The change was raised with the internal index, but the host knows the parameter by its
    // published id, so the event must carry the translated number.
    EXPECT_EQ(events[0].parameter.mParameterID, uint32_t(engine.getParamInfo(automatable, false)->publishedNumber));
    EXPECT_EQ(events[0].parameter.mAudioUnit, rig.unit.get());
    engine.callHostCallback(1, 999999); // an index past every parameter
    EXPECT_TRUE(AUTakeParameterEvents().empty());
}

// Follows the two steps of a host: ask for the size with no buffer, then read. The block that was
// read is afterwards written back whole and cut in half.
TEST(AuPrivateProperties, TheStateBlockReadReturnsExactlyWhatTheSizeQueryFetched)
{
    MDRig rig;
    uint32_t size = 0;
    ASSERT_EQ(rig.unit->DispatchGetProperty(kHBProperty_StateBlock, kAudioUnitScope_Global, 0, nullptr, &size), noErr);
    ASSERT_GT(size, 0u);
    // Sixteen guard bytes follow the state. The read is offered size + 16 and must bring ioSize
    // back down to size, with the first guard byte still a '#'.
    std::vector<char> block(size + 16, '#');
    uint32_t ioSize = uint32_t(block.size());
    ASSERT_EQ(rig.unit->DispatchGetProperty(kHBProperty_StateBlock, kAudioUnitScope_Global, 0, block.data(), &ioSize),
              noErr);
    EXPECT_EQ(ioSize, size);
    EXPECT_EQ(block[size], '#') << "nothing past the queried bytes";
    // Exactly the bytes just read must be accepted, which shows that the refusal below is due to
    // the missing half and not to the content.
    EXPECT_EQ(rig.unit->DispatchSetProperty(kHBProperty_StateBlock, kAudioUnitScope_Global, 0, block.data(), size),
              noErr);
    EXPECT_EQ(rig.unit->DispatchSetProperty(kHBProperty_StateBlock, kAudioUnitScope_Global, 0, block.data(), size / 2),
              kAudioUnitErr_InvalidPropertyValue)
        << "a cut block is refused whole";
}

// Reads and writes go through one property per parameter, numbered by internal index, so
// parameters without a published id are reachable too. The record property and oversized blocks
// are checked with the same numbering.
TEST(AuPrivateProperties, ParameterValuesByInternalIndex)
{
    MDRig rig;
    HB_AudioMan& engine = *rig.unit->getEngine();
    const int32_t index = findParameter(engine, false, isRangedFloat);
    ASSERT_GE(index, 0);
    // The property id is a base plus the internal index. A published id added here would address
    // another parameter wherever the two numberings differ.
    const AudioUnitPropertyID id = kHBProperty_ParameterValue + uint32_t(index);
    uint32_t size = 0;
    bool writable = false;
    ASSERT_EQ(rig.unit->DispatchGetPropertyInfo(id, kAudioUnitScope_Global, 0, &size, &writable), noErr);
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(writable);
    const float top = engine.getParamInfo(index, false)->maxValue;
    // One above the maximum: with a maximum of 1 the write sends 2 and the read below must return
    // 1.
    const float two = top + 1.f;
    ASSERT_EQ(rig.unit->DispatchSetProperty(id, kAudioUnitScope_Global, 0, &two, 4), noErr);
    float read = 0.f;
    uint32_t ioSize = 4;
    ASSERT_EQ(rig.unit->DispatchGetProperty(id, kAudioUnitScope_Global, 0, &read, &ioSize), noErr);
    EXPECT_FLOAT_EQ(read, top) << "limited to the parameter's maximum";
    // The value takes four bytes, so a write of two is refused and not padded or partly applied.
    EXPECT_EQ(rig.unit->DispatchSetProperty(id, kAudioUnitScope_Global, 0, &two, 2), kAudioUnitErr_InvalidPropertyValue);

    const HB_parameter* record = nullptr;
    // The size of the pointer itself, not of the record behind it.
    ioSize = 8;
    ASSERT_EQ(rig.unit->DispatchGetProperty(kHBProperty_ParameterRecord + uint32_t(index), kAudioUnitScope_Global, 0,
                                            &record, &ioSize),
              noErr)
        << "an 8-byte buffer receives the record's address";
    // Addresses are compared, not contents: the caller gets the engine's own record, which is
    // valid only in this process and while the engine keeps it.
    EXPECT_EQ(record, engine.getParamInfo(index, false));

    // No assertion here: an engine without a complex parameter gives -1 and the check is passed
    // over.
    const int32_t complex = findParameter(engine, false, [](const HB_parameter& p) { return (p.type & 0xFF) == k_complex; });
    if (complex >= 0)
    {
        // For a complex parameter maxValue is a length in bytes, so a block 64 bytes longer cannot
        // fit.
        const uint32_t max = uint32_t(engine.getParamInfo(complex, false)->maxValue);
        std::vector<char> tooLong(max + 64, 'x');
        EXPECT_EQ(rig.unit->DispatchSetProperty(kHBProperty_ParameterValue + uint32_t(complex), kAudioUnitScope_Global, 0,
                                                tooLong.data(), uint32_t(tooLong.size())),
                  kAudioUnitErr_InvalidPropertyValue)
            << "a block longer than the parameter's is refused";
    }
}

// Covers requests at the edges: ids just outside their ranges, a scope other than global, a buffer
// smaller than the value, a null size, and names asked for parameters and clumps that do not
// exist.
TEST(AuPrivateProperties, UnknownIdsOtherScopesAndShortBuffers)
{
    MDRig rig;
    HB_AudioMan& engine = *rig.unit->getEngine();
    const uint32_t all = uint32_t(engine.getNumParameters(false));
    uint32_t size = 0;
    // Valid indices end at all - 1, so the first id is one past the last value and the second lies
    // six past the last record.
    for (AudioUnitPropertyID id : {kHBProperty_ParameterValue + all, kHBProperty_ParameterRecord + all + 5, 100005u})
        EXPECT_EQ(rig.unit->DispatchGetPropertyInfo(id, kAudioUnitScope_Global, 0, &size, nullptr),
                  kAudioUnitErr_InvalidProperty)
            << id;
    EXPECT_NE(rig.unit->DispatchGetProperty(kHBProperty_Engine, kAudioUnitScope_Input, 0, &size, &size), noErr)
        << "other scopes go to the SDK base";

    // a short buffer gets the first bytes of the description, never more
    char shortBuffer[8] = {};
    // On entry ioSize is the room the caller has, here 8 bytes, and the unit must not write more
    // than that.
    uint32_t ioSize = sizeof(shortBuffer);
    ASSERT_EQ(rig.unit->DispatchGetProperty(kHBProperty_ProcessDescription, kAudioUnitScope_Global, 0, shortBuffer,
                                            &ioSize),
              noErr);
    // The description begins with its name, so the short buffer holds the first characters of it.
    // Seven of them are compared.
    EXPECT_EQ(std::string(shortBuffer, 7), std::string(engine.getProcessDescription()->name, 7));
    // Without a size the unit cannot know how much room the buffer has, so the read is refused
    // even though the property exists.
    EXPECT_EQ(rig.unit->DispatchGetProperty(kHBProperty_Engine, kAudioUnitScope_Global, 0, shortBuffer, nullptr),
              kAudioUnitErr_InvalidPropertyValue);

    // Published ids end one below this one. The same request is used again with id 0 below, so its
    // outString must still be usable after the failure.
    AudioUnitParameterStringFromValue request{AudioUnitParameterID(engine.getNumParameters(true)), nullptr, nullptr};
    ioSize = sizeof(request);
    EXPECT_EQ(rig.unit->DispatchGetProperty(kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                            &request, &ioSize),
              kAudioUnitErr_InvalidParameter);
    request.inParamID = 0;
    ASSERT_EQ(rig.unit->DispatchGetProperty(kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                            &request, &ioSize),
              noErr);
    EXPECT_NE(request.outString, nullptr);
    // The string belongs to whoever asked for it, so it is released here.
    CFRelease(request.outString);

    // One above the module count: with 10 modules this asks for clump 11.
    AudioUnitParameterNameInfo clump{uint32_t(engine.getNumModules() + 1), -1, nullptr};
    ioSize = sizeof(clump);
    EXPECT_NE(rig.unit->DispatchGetProperty(kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, &clump,
                                            &ioSize),
              noErr)
        << "a clump past every module";
    // A failed request leaves outName null, so the caller has nothing to release.
    EXPECT_EQ(clump.outName, nullptr);
}

} // namespace
