// The MSEG in the framework's voice circuit: the default curve and its sustain loop measured from
// the control values, the release modes, "Global" placement, morphing between geometry curves,
// damaged curves, the rate-limited alert of implausible segment counts, Single voices on every
// worker, voice ending, and the editor data (descriptor, plot, meter, visibility).

#include "Modulation/Quenta3_MSEG.h"
#include "Modulation/Quenta3_MSEG_Geometry.h"

#include "ModulatorTestRig.h"
#include "Patch/HB_ModSourceName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using MSEG = Quenta3_MSEG;
using UnoSpline::Array;

// A voice circuit holding one MSEG. With 16 control values a block and one value every four
// samples, a block lasts 64 samples, or 1.33 ms at 48 kHz; the block counts in the tests below are
// chosen from that.
struct MsegRig : modrig::ModRig
{
    // The order matters: the module is added before the circuit is engaged, and the time base is
    // set after the defaults, which would otherwise overwrite it. In seconds, a curve's X equals
    // the time since the note's start, so the tests can look up a level by its X.
    explicit MsegRig(int32_t voices = 4) : ModRig(voices)
    {
        mseg = add(new MSEG(&engine, "MSEG1: MSEG 1", 0));
        engage();
        applyDefaults(mseg);
        set(MSEG::kParamTimeBase, MSEG::kSeconds);
    }
    // Apart from the last test, no test calls prepareBlock itself; they rely on this hook for it.
    void beforeBlock() override { mseg->prepareBlock(); }
    void set(int32_t index, float value) { setStored(mseg, index, value); }
    double controlRate() const { return engine.globals.sampleRateD / 4.0; }
    // The index is cut down to a whole control value and not checked, so the trace must reach past
    // the time asked for: 0.5 s at 48 kHz reads value 6000, which takes at least 376 blocks.
    float at(const std::vector<float>& v, double seconds) const
    {
        return v[static_cast<size_t>(seconds * controlRate())];
    }
    // The number is the geometry's parameter index and counts from 1: curve 1 belongs to the first
    // entry of setPositions and curve 2 to the second, whereas tryReadCurve counts from 0.
    void setCurve(int32_t curve, const Array& record)
    {
        mseg->getGeometry()->setParameterComplex(curve, &record, static_cast<int32_t>(sizeof(record)));
    }
    void setPositions(std::initializer_list<HB_UnorderedSpline_Geometry::CurvePosition> entries)
    {
        // The table is zeroed and handed over whole, so a curve without an entry has no used flag
        // and takes no part in the morph. Pass at most kNumCurves entries; the copy loop does not
        // check.
        HB_UnorderedSpline_Geometry::CurvePosition all[Quenta3_MSEG_Geometry::kNumCurves] = {};
        size_t i = 0;
        for (auto e : entries)
            all[i++] = e;
        // The position table is addressed as one parameter that comes after those of the curves
        // and guides, hence the sum plus 1.
        Quenta3_MSEG_Geometry* geometry = mseg->getGeometry();
        geometry->setParameterComplex(geometry->getNumCurves() + geometry->getNumGuides() + 1, all,
                                      static_cast<int32_t>(sizeof(all)));
    }

    MSEG* mseg;
};

// A level that does not depend on time, so a test can tell which curve plays, or how two are
// mixed, from any value before the end. The damaged records below also start from it.
Array flatCurve(float y, float length)
{
    Array c;
    c.numPoints = 2;
    c.points[0].XY = {0.f, y};
    c.points[0].flags = UnoSpline::kFlagFirst;
    c.points[1].XY = {length, y};
    c.points[1].flags = UnoSpline::kFlagLast;
    return c;
}

TEST(MsegDefault, RisesFallsToTheSustainPointHoldsAndReleases)
{
    MsegRig rig;
    rig.noteOn(60);
    std::vector<float> v = rig.trace(0, rig.mseg, 800); // 1.07 s at 48 kHz
    // Another 3000 blocks add 4 s, which takes the trace to 5.07 s. That is two seconds beyond the
    // sustain point, so the last value shows a hold and not a slow pass through 0.5.
    for (int b = 0; b < 3; ++b)
    {
        const std::vector<float> more = rig.trace(0, rig.mseg, 1000);
        v.insert(v.end(), more.begin(), more.end());
    }
    EXPECT_NEAR(rig.at(v, 1.0), 1.f, 0.01f) << "the peak at X 1";
    EXPECT_NEAR(rig.at(v, 3.0), 0.5f, 0.01f) << "the sustain point at X 3";
    EXPECT_NEAR(v.back(), 0.5f, 1e-3f) << "held while the gate is open";
    EXPECT_EQ(rig.activity(0, rig.mseg), 1);
    rig.noteOff(60);
    // The release runs from X 3 to the curve's end at X 4, one second; 800 blocks last 1.07 s,
    // just enough to see both the exact 0 and the activity drop.
    const std::vector<float> release = rig.trace(0, rig.mseg, 800);
    EXPECT_LT(rig.at(release, 0.5), 0.3f);
    EXPECT_EQ(release.back(), 0.f);
    EXPECT_EQ(rig.activity(0, rig.mseg), 0) << "past the curve's end";
}

TEST(MsegDefault, GeometryDefaultsAreTheEnvelopeShape)
{
    MsegRig rig;
    Array curve;
    ASSERT_TRUE(rig.mseg->getGeometry()->tryReadCurve(0, curve));
    ASSERT_EQ(curve.numPoints, 4);
    EXPECT_EQ(curve.modeBits, UnoSpline::kModeLoopRegion);
    // Start and end coincide, so the loop has no length: the voice stands at X 3 while the gate is
    // open instead of cycling.
    EXPECT_EQ(curve.loopStartX, 3.f);
    EXPECT_EQ(curve.loopEndX, 3.f);
    EXPECT_FLOAT_EQ(curve.points[1].IV.y, 0.85f);
    EXPECT_FLOAT_EQ(curve.points[2].OV.x, 0.1f);
    EXPECT_STREQ(rig.mseg->getGeometry()->getName(), "M1Geo1: MSEG1 Geometry 1");
}

TEST(MsegRelease, ModesDecideWhereTheReleaseStarts)
{
    struct Case
    {
        int32_t mode;
        const char* name;
    };
    // All three modes get the same note-off at 0.5 s, halfway up the attack, where the curve is
    // still rising. The value right after it tells them apart: higher than before, at the level of
    // X 3, or unchanged.
    for (const Case c : {Case{MSEG::kContinue, "Continue"}, Case{MSEG::kImmediate, "Immediate"},
                         Case{MSEG::kAdaptive, "Adaptive"}})
    {
        MsegRig rig;
        rig.set(MSEG::kParamReleaseMode, static_cast<float>(c.mode));
        rig.noteOn(60);
        const std::vector<float> attack = rig.trace(0, rig.mseg, 375); // 0.5 s, inside the attack
        const float before = attack.back();
        rig.noteOff(60);
        const std::vector<float> after = rig.trace(0, rig.mseg, 2);
        const float next = after[1];
        if (c.mode == MSEG::kContinue)
            EXPECT_GT(next, before) << c.name << ": plays on towards the peak";
        else if (c.mode == MSEG::kImmediate)
            EXPECT_NEAR(next, 0.5f, 0.01f) << c.name << ": from the loop end";
        else
            EXPECT_NEAR(next, before, 0.01f) << c.name << ": from the level it had";
    }
}

// The time base is quarters here, so the song position is the curve's X without any conversion.
// The expected level is read from the curve itself, and the tolerance covers the little the voice
// moves on.
TEST(MsegTrigger, GlobalPlacesTheVoiceBySongPosition)
{
    MsegRig rig;
    rig.set(MSEG::kParamTrigger, MSEG::kGlobal);
    rig.set(MSEG::kParamTimeBase, MSEG::kQuarters);
    rig.engine.globals.songPosition = 1.5; // half of the 3-quarter attack part
    rig.noteOn(60);
    rig.render();
    Array curve;
    ASSERT_TRUE(rig.mseg->getGeometry()->tryReadCurve(0, curve));
    EXPECT_NEAR(rig.row(0, rig.mseg)[0], curve.valueAt(true, 1.5f), 0.01f);
}

// With a time base in seconds the song position, which is in quarters, has to be converted by the
// tempo. At 90 BPM, 2 quarters are 2 * 60 / 90 = 1.33 s; 0, -10 and NaN fall back to 120 and give
// 1 s.
TEST(MsegTrigger, GlobalInSecondsSurvivesAnyHostTempo)
{
    for (double tempo : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), 90.0})
    {
        MsegRig rig;
        rig.set(MSEG::kParamTrigger, MSEG::kGlobal);
        rig.engine.globals.tempo = tempo;
        rig.engine.globals.songPosition = 2.0; // quarters: 1 s at 120 BPM
        rig.noteOn(60);
        rig.render();
        EXPECT_TRUE(std::isfinite(rig.row(0, rig.mseg)[0])) << tempo;
        const double seconds = 2.0 * 60.0 / (std::isfinite(tempo) && tempo > 0.0 ? tempo : 120.0);
        // The state's time is read after one block, so it may already include that block's 1.33
        // ms, well within the tolerance.
        EXPECT_NEAR(rig.mseg->getVoiceState(0)->time, seconds, 0.01) << tempo << ": inside the attack";
    }
}

TEST(MsegTime, HostTempoThatIsNoNumberCountsAs120)
{
    for (double tempo : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN()})
    {
        MsegRig rig;
        rig.set(MSEG::kParamTimeBase, MSEG::kQuarters);
        // Running in quarters follows effectiveTempo, while the Global placement above follows
        // tempo; each test has to set the field its path reads.
        rig.engine.globals.effectiveTempo = tempo;
        rig.noteOn(60);
        const std::vector<float> v = rig.trace(0, rig.mseg, 400);
        EXPECT_NEAR(rig.at(v, 0.5), 1.f, 0.01f) << tempo << ": one quarter at 120 BPM";
    }
}

// Positions outside the used range take the nearest curve, so 0 and 10 play the curve at 20, and
// 100 plays the one at 80. Between them the levels blend linearly: 50 is halfway from 20 to 80,
// giving 0.2 + 0.5 * 0.6 = 0.5.
TEST(MsegMorph, CurvePositionsChooseAndBlendTheCurves)
{
    MsegRig rig;
    rig.setCurve(1, flatCurve(0.2f, 4.f));
    rig.setCurve(2, flatCurve(0.8f, 4.f));
    rig.setPositions({{20.f, HB_UnorderedSpline_Geometry::kPositionUsed},
                      {80.f, HB_UnorderedSpline_Geometry::kPositionUsed}});
    struct Case
    {
        float morph;
        float expected;
    };
    for (const Case c :
         {Case{0.f, 0.2f}, Case{10.f, 0.2f}, Case{50.f, 0.5f}, Case{80.f, 0.8f}, Case{100.f, 0.8f}})
    {
        rig.set(MSEG::kParamCurveMorph, c.morph);
        rig.noteOn(60);
        rig.trace(0, rig.mseg, 3);
        EXPECT_NEAR(rig.row(0, rig.mseg)[8], c.expected, 0.01f) << c.morph;
        rig.noteOff(60);
        rig.trace(0, rig.mseg, 3);
    }
    // Only the two entries marked as used count, not the zeroed rest of the table.
    EXPECT_EQ(rig.mseg->getMorph().getCount(), 2);
}

TEST(MsegMorph, OneEnabledCurvePlaysForEveryPosition)
{
    MsegRig rig;
    rig.setCurve(2, flatCurve(0.3f, 4.f));
    // The first entry has a position but no used flag, so it must not pull the result towards
    // curve 1, even at morph 0 where its position matches exactly.
    rig.setPositions({{0.f, 0u}, {50.f, HB_UnorderedSpline_Geometry::kPositionUsed}});
    for (float morph : {0.f, 50.f, 100.f})
    {
        rig.set(MSEG::kParamCurveMorph, morph);
        rig.noteOn(60);
        rig.render();
        EXPECT_NEAR(rig.row(0, rig.mseg)[8], 0.3f, 1e-4f) << morph;
    }
}

TEST(MsegBadInput, DamagedCurvesPlayRepairedAndFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // X runs 0, 3, 1, so the last segment would have a negative length.
    Array descending = flatCurve(0.5f, 4.f);
    descending.numPoints = 3;
    descending.points[1].XY = {3.f, 1.f};
    descending.points[2].XY = {1.f, 0.f};
    Array notANumber = flatCurve(0.5f, 4.f);
    notANumber.points[1].XY.y = nan;
    notANumber.points[0].OV = {nan, nan};
    // Two points share X 2, so the segment between them has length 0, a division by zero for
    // anything that interpolates over it.
    Array zeroLength = flatCurve(0.5f, 4.f);
    zeroLength.numPoints = 3;
    zeroLength.points[1].XY = {2.f, 0.7f};
    zeroLength.points[2].XY = {2.f, 0.1f};
    // The count claims 100000 points although only two are filled in; trusting it would read far
    // outside the record.
    Array tooMany = flatCurve(0.5f, 4.f);
    tooMany.numPoints = 100000;
    for (const Array* bad : {&descending, &notANumber, &zeroLength, &tooMany})
    {
        MsegRig rig;
        rig.setCurve(1, *bad);
        rig.noteOn(60);
        const std::vector<float> v = rig.trace(0, rig.mseg, 400);
        // Only the range and finiteness are checked, not a shape, so the repair is free to choose
        // how it mends a curve.
        for (float x : v)
            ASSERT_TRUE(std::isfinite(x) && x >= 0.f && x <= 1.f) << x;
    }
}

TEST(MsegBadInput, ImplausibleSegmentCountsSilenceWithAnAlertEveryFiveHundredCalls)
{
    MsegRig rig(1); // one voice: one call per block
    Array onePoint = flatCurve(0.5f, 4.f);
    onePoint.numPoints = 1; // a record that bypassed the geometry's repair
    // Written straight into the pre-listen buffer, because setParameterComplex would repair the
    // record first. The getter returns a const reference, hence the cast; setting Listen to kEdit
    // then makes the voice play this buffer.
    auto& preListen = const_cast<HB_VersionedCopy<Array>&>(rig.mseg->getGeometry()->getPreListenBuffer());
    preListen.write(onePoint);
    rig.set(MSEG::kParamListen, MSEG::kEdit);
    rig.noteOn(60);
    LogCapture log;
    // One point makes 0 segments, the number in the alert's text. 1001 blocks is the shortest run
    // that reaches the third alert, and the log capture has to exist before the first of them.
    std::vector<float> v = rig.trace(0, rig.mseg, 1001);
    int32_t alerts = 0;
    for (const std::string& line : log.lines())
        if (line.find("ALERT! MSEG1: MSEG 1 with implausible segments: 0") != std::string::npos) ++alerts;
    EXPECT_EQ(alerts, 3); // calls 1, 501 and 1001
    EXPECT_EQ(*std::max_element(v.begin(), v.end()), 0.f);
    EXPECT_EQ(rig.activity(0, rig.mseg), 0);
}

TEST(MsegVoices, SingleVoicesShareOneStateOnEveryWorker)
{
    MsegRig rig(8);
    rig.setMultiCore(true);
    rig.set(MSEG::kParamTrigger, MSEG::kSingle);
    for (int32_t note = 60; note < 68; ++note)
        rig.noteOn(note);
    // Sixty blocks are 80 ms, all inside the attack, so the level keeps moving and a voice one
    // step ahead or behind would show. The comparison is exact because the voices share a state
    // rather than compute equal ones.
    for (int32_t block = 0; block < 60; ++block)
    {
        rig.render();
        const float* first = rig.row(0, rig.mseg);
        for (int32_t voice = 1; voice < 8; ++voice)
        {
            const float* other = rig.row(voice, rig.mseg);
            ASSERT_TRUE(first && other);
            for (int32_t i = 0; i < 16; ++i)
                ASSERT_EQ(first[i], other[i]) << "block " << block << " voice " << voice;
        }
    }
}

// A gate event for voice 2 must act on voice 0's state, and only once a message has allowed it:
// kMessageGateOn lets gate-ons through, kMessageGateOnOff gate-offs as well. The order of the
// calls is the test, since each step builds on the state left by the one before.
TEST(MsegVoices, SingleGateEventsWaitForTheEngineMessages)
{
    MsegRig rig;
    rig.set(MSEG::kParamTrigger, MSEG::kSingle);
    int32_t voice = 2, on = 1, off = 0;
    float velocity = 0.5f, key = 60.f;
    rig.mseg->handleGateFields(&voice, &on, &velocity, &key, nullptr);
    EXPECT_EQ(rig.mseg->getVoiceState(0)->needsStart, 0) << "no start without message 83 or 84";
    rig.mseg->receiveMessage(nullptr, MSEG::kMessageGateOn, 0, nullptr);
    rig.mseg->handleGateFields(&voice, &on, &velocity, &key, nullptr);
    EXPECT_EQ(rig.mseg->getVoiceState(0)->needsStart, 1) << "the shared state lives in the first voice";
    EXPECT_EQ(rig.mseg->getVoiceState(2)->needsStart, 0);
    rig.mseg->handleGateFields(&voice, &off, &velocity, &key, nullptr);
    EXPECT_EQ(rig.mseg->getVoiceState(0)->gate, 1) << "gate-off needs message 84";
    rig.mseg->receiveMessage(nullptr, MSEG::kMessageGateOnOff, 0, nullptr);
    rig.mseg->handleGateFields(&voice, &off, &velocity, &key, nullptr);
    EXPECT_EQ(rig.mseg->getVoiceState(0)->gate, 0);
    int32_t outside = 99;
    rig.mseg->handleGateFields(&outside, &on, &velocity, &key, nullptr); // ignored, no access
}

TEST(MsegVoices, InfiniteLoopHoldsUnlessTheMsegEndsVoices)
{
    for (bool ending : {false, true})
    {
        MsegRig rig;
        rig.set(MSEG::kParamInfiniteLoop, 1.f);
        int32_t selected = 0;
        int32_t list[1] = {rig.mseg->getFirstModulationOutput()};
        if (ending)
        {
            // The engine stores pointers to these locals, so they must live through both traces.
            // The parameter slot is typed as a float pointer but carries the address of an
            // int32_t.
            rig.engine.globals.flaggedSources = list;
            rig.engine.globals.flaggedSourceCount = 1;
            rig.engine.globals.flaggedParams[0] = reinterpret_cast<float*>(&selected);
            rig.engine.globals.flaggedParamCount = 1;
        }
        rig.noteOn(60);
        rig.trace(0, rig.mseg, 100);
        rig.noteOff(60);
        // 4000 blocks are 5.33 s, longer than the whole 4 s curve, so an MSEG that ends voices has
        // surely finished, while one that does not must still hold a level above 0.
        const std::vector<float> v = rig.trace(0, rig.mseg, 4000);
        EXPECT_EQ(rig.activity(0, rig.mseg), ending ? 0 : 1) << ending;
        EXPECT_EQ(v.back() == 0.f, ending) << ending;
    }
}

TEST(MsegEditor, DescriptorPlotAndMeter)
{
    MsegRig rig;
    const uint8_t* d = rig.mseg->getDescriptor();
    // The descriptor is a plain byte block, so numbers are copied out rather than read through a
    // cast pointer. The fixed offsets pin its layout: moving a field breaks these checks even if
    // ModuleDescriptor moves along with it.
    uint32_t magic;
    std::memcpy(&magic, d, 4);
    EXPECT_EQ(magic, MSEG::kDescriptorMagic);
    EXPECT_STREQ(reinterpret_cast<const char*>(d + 12), "MSEG1");
    EXPECT_STREQ(reinterpret_cast<const char*>(d + 28), "M1Geo1");
    EXPECT_STREQ(reinterpret_cast<const char*>(d + 36), "Curve%d");
    EXPECT_STREQ(reinterpret_cast<const char*>(d + 148), "Guide1");
    int32_t tail[4];
    std::memcpy(tail, d + 172, sizeof(tail));
    EXPECT_EQ(tail[0], 2);
    EXPECT_EQ(tail[3], 1);
    ModuleDescriptor read; // as the curve editor takes it
    std::memcpy(&read, d, sizeof(read));
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.curveCount, 8);
    EXPECT_STREQ(read.preListenParameter, "PreList");
    EXPECT_EQ(read.guideParameter[1][0], 0);
    EXPECT_EQ(read.gridXMax, 8);
    EXPECT_EQ(read.curveKind, ModuleDescriptor::kKindEnvelope);

    rig.noteOn(60);
    rig.trace(0, rig.mseg, 100);
    const auto* plot = static_cast<const uint8_t*>(rig.mseg->getParameterData(MSEG::kParamWavePlot));
    ASSERT_NE(plot, nullptr);
    // The values follow a header, which has to be skipped. Value 512 lying at X 1 means 512 values
    // per unit of X, so value 2047 is just short of X 4, where the curve ends at 0.
    const auto* values = reinterpret_cast<const float*>(plot + MSEG::kPlotHeaderBytes);
    EXPECT_NEAR(values[512], 1.f, 0.01f) << "X 1 of a curve 4 long";
    EXPECT_NEAR(values[2047], 0.f, 1e-3f);
    EXPECT_GT(rig.mseg->getMeter(), 0.f);
    rig.set(MSEG::kParamLivePhase, 0.f);
    rig.render();
    // With the live phase switched off the meter reports -1, which cannot be mistaken for a
    // position on the curve.
    EXPECT_EQ(rig.mseg->getMeter(), -1.f);

    rig.setUsed(rig.mseg, false);
    // The plot is requested again after the change, as the earlier pointer is no proof of what an
    // unused module now returns.
    plot = static_cast<const uint8_t*>(rig.mseg->getParameterData(MSEG::kParamWavePlot));
    values = reinterpret_cast<const float*>(plot + MSEG::kPlotHeaderBytes);
    EXPECT_EQ(*std::max_element(values, values + MSEG::kPlotValues), 0.f) << "an unused MSEG plots nothing";
}

TEST(MsegEditor, InfiniteLoopHidesTheReleaseSettings)
{
    MsegRig rig;
    rig.set(MSEG::kParamInfiniteLoop, 1.f);
    // Emptied so that the size check counts only what updateEditorVisibility sends. The index it
    // sends is the engine-wide one, the module's first parameter plus the local number.
    rig.engine.sets.clear();
    rig.mseg->updateEditorVisibility();
    ASSERT_EQ(rig.engine.sets.size(), 1u);
    EXPECT_EQ(rig.engine.sets[0].first, rig.mseg->getFirstParameterIndex() + MSEG::kParamReleaseVisible);
    EXPECT_EQ(rig.engine.sets[0].second, 0.f);
}

TEST(MsegDescription, SourceKindAndStateSetSkipsRendering)
{
    MsegRig rig;
    HB_ModSourceName label{};
    rig.mseg->getModulationSourceLabel(0, &label);
    EXPECT_STREQ(label.label, "MSEG 1");
    EXPECT_EQ(label.flags, 0x490002u);
    // The message's number decides: after 0 prepareBlock returns true, after 22175 it returns
    // false.
    rig.mseg->receiveMessage(nullptr, HB_Message_StateSet, 0, nullptr);
    EXPECT_TRUE(rig.mseg->prepareBlock());
    rig.mseg->receiveMessage(nullptr, HB_Message_StateSet, 22175, nullptr);
    EXPECT_FALSE(rig.mseg->prepareBlock());
}

} // namespace
