// The controller side: the parameter list with its MIDI-controller and program parameters, texts
// and conversions, the echo rule, units and programs, restart flags and the main-thread tick.

#include "Vst3TestRig.h"
#include "OstrelParameter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Drives a live processor through the calls a host makes on its controller and checks the answers
// against the engine behind it. The fixture builds a fresh rig for each of its tests, so values,
// pending flags and queued controllers never carry over from one to the next; the run-loop test
// builds its own rigs because it varies what the host offers. Tests act either as the host,
// through parameter, unit and program calls, or as the engine, through hostCallbackHandler, and
// then read the other side. Parameter indexes run through the published engine parameters first,
// then the MIDI controllers, then the program parameter if there is one.
struct ControllerTest : ::testing::Test
{
    // A fatal failure here makes googletest skip the test body, so no test touches a processor
    // that did not start.
    void SetUp() override { ASSERT_TRUE(rig.initialized); }
    int32 published() { return rig.processor->getEngine()->getNumParameters(true); }
    std::string text(ParamID id, double x)
    {
        // The buffer starts zeroed, so a refused call yields empty text rather than stray
        // characters. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        String128 s{};
        EXPECT_EQ(rig.processor->getParamStringByValue(id, x, s), kResultOk);
        return utf16ToUtf8(s, 128, 256);
    }
    vst3test::ProcessorRig rig;
};

TEST_F(ControllerTest, ControllerAndProgramParametersFollowTheEngineParameters)
{
    const int32 n = published();
    // 130 controllers on 16 channels make 2080 parameters, and the program parameter makes 2081.
    EXPECT_EQ(rig.processor->getParameterCount(), n + 2081);
    ParameterInfo info{};
    struct Case
    {
        int32 index;
        ParamID id;
        const char* title;
        int32 flags;
    };
    // A controller's offset is 16 * controller + zero-based channel, and its ID is 200000 plus
    // that offset: controller 127 on the last channel gives 16 * 127 + 15 = 2047. The cases sit
    // where the controller number passes 127 and where the controllers give way to the program
    // parameter, whose ID does not continue the series.
    for (const Case& k : {Case{n, 200000, "CC 0, CH 1", 0}, Case{n + 2047, 202047, "CC 127, CH 16", 0},
                          Case{n + 2048, 202048, "CC 128, CH 1", 0}, Case{n + 2080, 400001, "Program", ParameterInfo::kIsProgramChange}})
    {
        ASSERT_EQ(rig.processor->getParameterInfo(k.index, info), kResultOk) << k.index;
        EXPECT_EQ(info.id, k.id);
        EXPECT_EQ(utf16ToUtf8(info.title, 128, 256), k.title);
        EXPECT_EQ(info.stepCount, 127);
        EXPECT_EQ(info.flags, k.flags);
    }
    EXPECT_EQ(rig.processor->getParameterInfo(n + 2081, info), kInvalidArgument);
    EXPECT_EQ(text(200000, 1.0), "127");
    // Half of 127 is 63.5, so plain truncation to 63 would fail here.
    EXPECT_EQ(text(200000, 0.5), "64");
    ParamValue x = 0.0;
    String128 s{};
    copyAsciiToUtf16(s, 128, "none");
    EXPECT_EQ(rig.processor->getParamValueByString(200000, s, x), kInvalidArgument);
    copyAsciiToUtf16(s, 128, "127");
    EXPECT_EQ(rig.processor->getParamValueByString(200000, s, x), kResultOk);
    EXPECT_DOUBLE_EQ(x, 1.0);

    // Under this host name the program parameter is left out. The list then ends with the last
    // controller, at offset 16 * 129 + 15 = 2079.
    vst3test::ProcessorRig listing(0, "Cubase");
    const int32 m = listing.processor->getEngine()->getNumParameters(true);
    EXPECT_EQ(listing.processor->getParameterCount(), m + 2080);
    ASSERT_EQ(listing.processor->getParameterInfo(m + 2079, info), kResultOk);
    EXPECT_EQ(info.id, 202079u);
    EXPECT_EQ(utf16ToUtf8(info.title, 128, 256), "CC 129, CH 16");
}

TEST_F(ControllerTest, EngineParametersReportConsistentInfos)
{
    ParameterInfo info{};
    for (int32 i = 0; i < published(); ++i)
    {
        ASSERT_EQ(rig.processor->getParameterInfo(i, info), kResultOk);
        // Engine IDs stay well below 200000, so they cannot collide with the controller or program
        // IDs.
        EXPECT_LT(info.id, 100000u);
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
        // Unit 0 is the root, which shifts each engine module up by one.
        EXPECT_EQ(info.unitId, rig.processor->getEngine()->getParamInfo(i, true)->moduleNumber + 1);
        EXPECT_EQ(info.flags & ParameterInfo::kIsBypass, 0); // this product switches bypass detection off
    }
}

// A host's reset to default gives the start-up sound: each default is the value a fresh instance
// holds (the start-up patch's), not the record's, and stays so when the values move.
TEST_F(ControllerTest, EachDefaultIsTheFreshInstancesValue)
{
    ParameterInfo info{};
    std::vector<double> fresh;
    int32 differFromRecord = 0;
    for (int32 i = 0; i < published(); ++i)
    {
        ASSERT_EQ(rig.processor->getParameterInfo(i, info), kResultOk);
        fresh.push_back(rig.processor->getParamNormalized(info.id));
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, fresh.back()) << i;
        const HB_parameter* p = rig.processor->getEngine()->getParamInfo(i, true);
        // Counts the parameters whose fresh value differs from their record's default. Were there
        // none, the comparison above could not tell which of the two sources the reported default
        // came from.
        if (fresh.back() != HB_VST3_normalize(*p, p->defaultValue)) ++differFromRecord;
    }
    EXPECT_GT(differFromRecord, 0); // the start-up patch sets values of its own
    ASSERT_EQ(rig.processor->getParameterInfo(0, info), kResultOk);
    // Moves the first parameter to the end farther from its fresh value, a change of at least 0.5.
    // A default that followed the live value would then show clearly below.
    rig.processor->setParamNormalized(info.id, fresh[0] > 0.5 ? 0.0 : 1.0);
    ASSERT_EQ(rig.processor->getParameterInfo(0, info), kResultOk);
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, fresh[0]);
}

TEST_F(ControllerTest, AnIntegerParameterShowsTheNameItsNormalisedValueSelects)
{
    // an integer parameter 0..3 with four names: 0.6 selects floor(min(3, 4 * 0.6)) = 2
    auto& engine = rig.processor->engine();
    // The first match ends the search, and -1 left over means there was none. The index found
    // among the published parameters also serves as the parameter ID.
    int32 id = -1;
    for (int32 i = 0; i < published() && id < 0; ++i)
        if (const HB_parameter* p = engine.getParamInfo(i, true);
            (p->type & 0xFF) == k_int && p->maxValue - p->minValue == 3.f)
            id = i;
    ASSERT_GE(id, 0) << "no integer parameter with four values";
    engine.setFakeNames(id, {"zero", "one", "two", "three"});
    EXPECT_EQ(text(static_cast<ParamID>(id), 0.6), "two");
    EXPECT_EQ(text(static_cast<ParamID>(id), 0.0), "zero");
    // At 1.0 the product is 4, one past the last name, and the min with 3 keeps it on "three".
    EXPECT_EQ(text(static_cast<ParamID>(id), 1.0), "three");
}

// A matrix filter's type reaches the host by name, and a typed name selects its number again.
TEST_F(ControllerTest, TheMatrixFiltersTypeShowsAndReadsItsNames)
{
    auto& engine = rig.processor->engine();
    const struct
    {
        double value;
        const char* name;
    } types[] = {{1, "Linear LP 12 dB"}, {48, "Ladder LP 24 dB"}, {104, "Phaser 12 Pole"}};
    for (const char* module : {"Filter1", "Filter6"})
    {
        const HB_parameter* mode = engine.findParameter(module, "Mode");
        ASSERT_NE(mode, nullptr) << module;
        // Checked before the cast, since a negative number would turn into a huge unsigned ID.
        ASSERT_GE(mode->publishedNumber, 0) << module;
        const auto id = static_cast<ParamID>(mode->publishedNumber);
        for (const auto& type : types)
        {
            // The round trip goes from plain value to normalised value to name, then from the
            // typed name back to the plain value. The last comparison is exact, so a neighbouring
            // type number would fail.
            const double x = rig.processor->plainParamToNormalized(id, type.value);
            EXPECT_EQ(text(id, x), type.name) << module;
            String128 typed{};
            copyAsciiToUtf16(typed, 128, type.name);
            ParamValue back = -1.0;
            ASSERT_EQ(rig.processor->getParamValueByString(id, typed, back), kResultOk);
            EXPECT_EQ(rig.processor->normalizedParamToPlain(id, back), type.value) << module << " " << type.name;
        }
    }
}

TEST_F(ControllerTest, AHostEchoOfADeliveredControllerIsDroppedOnce)
{
    q3host::Vst3ParamChanges changes;
    // Controller 7 on zero-based channel 2, which is ID 200114.
    changes.add(200000 + 16 * 7 + 2, 0, 0.5);
    rig.process(64, &changes);
    auto& controllers = rig.processor->engine().controllers;
    // Taken after the block has run, so the controller delivered by process is already counted.
    // The vector is held by reference, and later sizes are therefore live.
    const size_t delivered = controllers.size();
    EXPECT_EQ(rig.processor->setParamNormalized(200000 + 16 * 7 + 2, 0.5), kResultOk);
    EXPECT_EQ(controllers.size(), delivered); // the echo
    // A value other than the delivered one is no echo, so it has to reach the engine as one new
    // controller.
    EXPECT_EQ(rig.processor->setParamNormalized(200000 + 16 * 7 + 2, 0.75), kResultOk);
    ASSERT_EQ(controllers.size(), delivered + 1);
    EXPECT_EQ(controllers.back().channel, 2);
    EXPECT_EQ(controllers.back().field1, 7.f);
}

TEST_F(ControllerTest, UnitsProgramsAndMidiMapping)
{
    // One unit per engine module plus the root. Valid indexes end at the count minus one, which is
    // why the count itself is refused further down.
    EXPECT_EQ(rig.processor->getUnitCount(), rig.processor->getEngine()->getNumModules() + 1);
    UnitInfo unit{};
    ASSERT_EQ(rig.processor->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(utf16ToUtf8(unit.name, 128, 256), "Root");
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(rig.processor->getUnitInfo(rig.processor->getUnitCount(), unit), kInvalidArgument);
    EXPECT_EQ(rig.processor->selectUnit(0), kResultOk);
    EXPECT_EQ(rig.processor->selectUnit(1), kInvalidArgument);
    ProgramListInfo list{};
    ASSERT_EQ(rig.processor->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 128);
    EXPECT_EQ(rig.processor->getProgramListInfo(1, list), kInvalidArgument);
    String128 name{};
    ASSERT_EQ(rig.processor->getProgramName(0, 5, name), kResultOk);
    // The name carries the zero-based index, so index 5 is not shown as 6.
    EXPECT_EQ(utf16ToUtf8(name, 128, 256), "Program 5");
    ParamID id = 0;
    ASSERT_EQ(rig.processor->getMidiControllerAssignment(0, 3, 7, id), kResultOk);
    // 200000 + 16 * 7 + 3, the same formula as the parameter list; the next case gives its highest
    // controller ID, 200000 + 16 * 129 + 15.
    EXPECT_EQ(id, 200115u);
    ASSERT_EQ(rig.processor->getMidiControllerAssignment(0, 15, 129, id), kResultOk);
    EXPECT_EQ(id, 202079u);
    // the controller hands out its editor view (the view's own cases: HB_VST3_ViewTest.cpp)
    IPlugView* view = rig.processor->createView("editor");
    EXPECT_NE(view, nullptr);
    // The caller owns the reference it was handed and must give it back.
    if (view) view->release();
}

TEST_F(ControllerTest, OneTicksRestartFlagsReachTheHostInOneCall)
{
    // These three reports only collect flags. Nothing reaches the host until code 11 flushes them,
    // joined into a single restart call.
    rig.processor->hostCallbackHandler(2, 0);
    rig.processor->hostCallbackHandler(8, 0);
    rig.processor->hostCallbackHandler(12, 0);
    EXPECT_TRUE(rig.handler.restarts.empty());
    rig.processor->hostCallbackHandler(11, 0);
    ASSERT_EQ(rig.handler.restarts.size(), 1u);
    EXPECT_EQ(rig.handler.restarts[0], kParamValuesChanged | kMidiCCAssignmentChanged | kParamTitlesChanged);
    // The flush also clears what it sent, so a second one with nothing pending makes no call.
    rig.processor->hostCallbackHandler(11, 0);
    EXPECT_EQ(rig.handler.restarts.size(), 1u);
}

// The engine's report of a changed parameter leaves its value exactly as the engine set it (a loaded
// matrix depth of 83 stays 83, not the 83.00001 of its normalised value).
TEST_F(ControllerTest, AnEngineChangeReportedToTheControllerKeepsItsValue)
{
    HB_AudioMan& engine = *rig.processor->getEngine();
    int32_t index = -1;
    // Searches the engine's full list, not the published one, hence the false passed in the calls
    // below. It takes the first automatable float that runs from -100 to 100.
    for (int32_t i = 0, n = engine.getNumParameters(); i < n && index < 0; ++i)
    {
        const HB_parameter* p = engine.getParamInfo(i, false);
        if (p && (p->type & 0xFF) == k_float && (p->flags & kParamFlagAutomatable) && p->minValue == -100.f &&
            p->maxValue == 100.f)
            index = i;
    }
    ASSERT_GE(index, 0);
    for (const float value : {83.f, 8.f, 6.f, -7.f, 35.f, -30.f})
    {
        engine.setParameterValue(index, false, value);
        rig.processor->hostCallbackHandler(1, index);
        // Compared with exact equality on purpose: a trip through the normalised value may change
        // the last bits, and a tolerance would hide that.
        EXPECT_EQ(engine.getParameterValue(index, false), value) << engine.getParamInfo(index, false)->longName;
    }
}

TEST(Vst3RunLoop, TheIdleTickRunsOnTheHostsTimerOrItsMainThreadCalls)
{
    {
        // The last argument decides whether the host offers a run loop. With one, the processor
        // registers a timer and tickMainThread declines to do the work itself.
        vst3test::ProcessorRig rig(0, "q3host", true);
        EXPECT_TRUE(rig.processor->hasRunLoopTimer());
        EXPECT_EQ(rig.host.timerCount(), 1);
        EXPECT_FALSE(rig.processor->tickMainThread(false)); // the timer drives it
        rig.processor->hostCallbackHandler(2, 0);
        // Longer than the 50 ms tick interval, so the timer is due when pump runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        rig.host.pump();
        EXPECT_GE(rig.host.timerFirings(), 1);
        EXPECT_FALSE(rig.handler.restarts.empty()); // the engine's idle flushed the flags
    }
    vst3test::ProcessorRig rig(0, "q3host", false);
    EXPECT_FALSE(rig.processor->hasRunLoopTimer());
    EXPECT_TRUE(rig.processor->tickMainThread(false));
    EXPECT_FALSE(rig.processor->tickMainThread(false)); // not before 50 ms
    // Starts true so that the false expected below can only come from the call. Joining before the
    // read keeps the two threads from sharing the variable.
    bool elsewhere = true;
    std::thread other([&] { elsewhere = rig.processor->tickMainThread(true); });
    other.join();
    EXPECT_FALSE(elsewhere); // never on another thread
    // Past the 50 ms interval, so a tick is due again. The getParamNormalized call uses it up,
    // which is why the direct tick after it returns false; had that call not ticked, the result
    // would be true.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    rig.processor->getParamNormalized(0); // a call hosts make anyway
    EXPECT_FALSE(rig.processor->tickMainThread(false));
}

} // namespace
