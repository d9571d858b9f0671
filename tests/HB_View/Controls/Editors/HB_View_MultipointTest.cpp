/*
 * Drives the waveset editor through its parameter ports, direct calls, mouse gestures and context
 * menu, then checks its points, samples, rendered waves and pictures. Each test builds its own
 * rig, and many write straight into the editor's point or sample store to set up a known state
 * before acting on it. The store holds sixteen waves, whose points share one count of up to 32,
 * and 128 samples per wave for the sample mode. A copied waveset is the exception to this
 * separation, since it can be pasted into an editor of another rig.
 */
#include "Controls/Editors/HB_View_Multipoint.h"

#include "Controls/Editors/MultipointTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using multipointtest::Multi;
using multipointtest::WaveRig;

// The port takes an untyped pointer to the value, so the float is passed by address, the same way
// a parameter change arrives.
void setMode(Multi* m, float value)
{
    m->setParameterValue(Multi::kPortMode, &value);
}

} // namespace

TEST(Multipoint, NewControlShowsTheDefaultWaves)
{
    WaveRig r;
    const Multi::PointSet& p = r.multi->getPoints();
    EXPECT_EQ(p.pointCount, 4);
    // The first, a middle and the last wave stand for the set; a new control gives them the same
    // four points.
    for (int w : {0, 7, 15})
    {
        EXPECT_EQ((std::vector<float>(p.pointPos[w], p.pointPos[w] + 4)), (std::vector<float>{0.f, 0.1f, 0.5f, 0.9f}));
        EXPECT_EQ((std::vector<float>(p.pointValue[w], p.pointValue[w] + 4)), (std::vector<float>{0.f, 0.5f, 0.f, -0.5f}));
    }
    EXPECT_STREQ(r.multi->getName(), "Waves");
    r.rig->expectImage("tests/data/HB_View/Controls/multipoint-new.png");
}

TEST(Multipoint, ModeAndSelectValues)
{
    WaveRig r;
    struct Case
    {
        float value;
        int32_t mode;
    };
    // Values are rounded, not cut, so 0.9 gives mode 1. A value of 3 ends up at mode 2, while 4
    // gives mode 0 and is not held at the highest mode.
    for (const Case& c : {Case{0.9f, 1}, Case{2.f, 2}, Case{3.f, 2}, Case{4.f, 0}, Case{0.f, 0}, Case{1.f, 1}})
    {
        setMode(r.multi, c.value);
        EXPECT_EQ(r.multi->getDisplayMode(), c.mode) << c.value;
    }
}

TEST(Multipoint, SelectPicksTheRoundedWaveAndPreviewsTheNext)
{
    // This rig connects the Select port to a parameter, so that a selection made in the editor can
    // be seen going out to the bridge.
    ViewTestRig rig(std::string("CONTROL type='MultiPoint' name='Waves' parent='root' bounds='10 10 200 110'\n"
                                "PARAMETER control='Waves' port='Select' module='Osc1' parameter='Sel'\n"),
                    220, 130, {.parameters = [](RigBridge& b) {
                        b.add(viewcoretest::floatParameter("Sel", 0.f, 15.f), 1, 0.f);
                    }});
    auto* multi = rig.controlAs<Multi>("Waves");
    // 2.5 rounds up to wave 3 while the offset keeps the unrounded 2.5. 15.7 would round to 16 and
    // is held at 15, the last wave.
    const float a = 2.5f, b = 15.7f;
    multi->setParameterValue(Multi::kPortSelect, &a);
    EXPECT_EQ(multi->getCurrentWave(), 3);
    EXPECT_FLOAT_EQ(multi->getSelectOffset(), 2.5f);
    multi->setParameterValue(Multi::kPortSelect, &b);
    EXPECT_EQ(multi->getCurrentWave(), 15);
    multi->selectWave(4);
    EXPECT_FLOAT_EQ(rig.lastSent("Sel"), 4.f);
}

TEST(Multipoint, WaveOperations)
{
    WaveRig r;
    Multi::PointSet& p = r.multi->pointsForTest();
    // Two flat waves at 0 and 1 make each step between them readable: waves 1, 2 and 3 must become
    // 0.25, 0.5 and 0.75 at whichever point is looked at.
    for (int e = 0; e < 32; ++e)
    {
        p.pointValue[0][e] = 0.f;
        p.pointValue[4][e] = 1.f;
    }
    // The ends are given from high to low on purpose; the waves between them must still be filled
    // in the right direction.
    r.multi->interpolateWaves(4, 0);
    EXPECT_FLOAT_EQ(p.pointValue[1][3], 0.25f);
    EXPECT_FLOAT_EQ(p.pointValue[2][3], 0.5f);
    EXPECT_FLOAT_EQ(p.pointValue[3][3], 0.75f);
    const Multi::PointSet before = p;
    // Neighbours have no wave between them and a wave copied onto itself has nothing to change, so
    // the whole store must stay the same byte for byte.
    r.multi->interpolateWaves(2, 3);
    r.multi->copyWave(5, 5);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
    r.multi->moveWave(4, 1); // 4 lands at 1, 1..3 move up by one
    EXPECT_FLOAT_EQ(p.pointValue[1][0], 1.f);
    EXPECT_FLOAT_EQ(p.pointValue[2][3], 0.25f);
    r.multi->copyWave(1, 9);
    EXPECT_FLOAT_EQ(p.pointValue[9][5], 1.f);
}

TEST(Multipoint, PeaksUseAccumulatedBuckets)
{
    WaveRig r;
    setMode(r.multi, 2.f);
    Multi::SampleSet& s = r.multi->samplesForTest();
    for (int k = 0; k < 128; ++k) s.samples[0][k] = static_cast<float>(k) / 127.f; // rising: each peak ends its bucket
    // 256 rendered values in 20 buckets make 12.8 per bucket. The ends come from the running sum
    // cut to a whole number: 12, 25, 38, 51, 64. A fixed width of 12 would put the fifth end at 60
    // and lose the tail of the wave.
    const float* peaks = r.multi->getWavePeaks(0, 20);
    const int ends[] = {12, 25, 38, 51, 64};
    // The last rendered value before an end is mapped back to a sample. For the first bucket, 11 /
    // 256 * 127 is 5.46, so sample 5 is its peak.
    for (int j = 0; j < 5; ++j)
        EXPECT_FLOAT_EQ(peaks[j], s.samples[0][static_cast<int>(static_cast<float>(ends[j] - 1) / 256.f * 127.f)]) << j;
    EXPECT_FLOAT_EQ(peaks[19], s.samples[0][126]); // the last bucket ends at 256
}

TEST(Multipoint, InsertAndRemoveFollowTheLimits)
{
    WaveRig r;
    const HB_Rect inner = r.multi->getInnerRect();
    // The click lies 2 units right of the inner area. With both modifiers the point is inserted
    // without a menu, and its position is held at 0.999, short of 1.
    r.rig->clickAt({inner.x + inner.w + 2.f, inner.y + inner.h / 2.f + 20.f},
                   Multi::kModifierContext | Multi::kModifierCommand);
    EXPECT_EQ(r.multi->count(), 5);
    EXPECT_FLOAT_EQ(r.multi->getPoints().pointPos[0][4], 0.999f);
    // the other waves keep their lines: the new point sits on them
    EXPECT_NEAR(r.multi->getPoints().pointValue[3][4], r.multi->evaluateSegment(3, 5, 3, 0.999f), 1e-6f);

    Multi::PointSet& p = r.multi->pointsForTest();
    // One point below the limit of 32, the menu still offers the insertion; after it the count is
    // 32 and the entry must be gone.
    p.pointCount = 31;
    for (int i = 0; i < 31; ++i) p.pointPos[0][i] = static_cast<float>(i) / 31.f;
    const vecT<float> empty{inner.x + inner.w * 0.5f + 3.f, inner.y + 8.f};
    r.rig->clickAt(empty, Multi::kModifierContext);
    const std::vector<std::string> items = r.rig->menuItems();
    EXPECT_NE(std::find(items.begin(), items.end(), "insert point"), items.end());
    ASSERT_TRUE(r.rig->chooseMenu("insert point"));
    EXPECT_EQ(r.multi->count(), 32);
    r.rig->clickAt(empty, Multi::kModifierContext);
    const std::vector<std::string> full = r.rig->menuItems();
    EXPECT_EQ(std::find(full.begin(), full.end(), "insert point"), full.end());

    // The lower limit is four points: with five the entry is offered, and after the removal it is
    // not.
    p.pointCount = 5;
    r.rig->clickAt(r.multi->dotPosition(3), Multi::kModifierContext);
    const std::vector<std::string> five = r.rig->menuItems();
    ASSERT_NE(std::find(five.begin(), five.end(), "remove point"), five.end());
    ASSERT_TRUE(r.rig->chooseMenu("remove point"));
    EXPECT_EQ(r.multi->count(), 4);
    r.rig->clickAt(r.multi->dotPosition(2), Multi::kModifierContext);
    const std::vector<std::string> four = r.rig->menuItems();
    EXPECT_EQ(std::find(four.begin(), four.end(), "remove point"), four.end());
}

TEST(Multipoint, SampleCommands)
{
    WaveRig r;
    setMode(r.multi, 2.f);
    Multi::SampleSet& s = r.multi->samplesForTest();
    // The samples run from 0.2 to 0.6. The expected results fit 2 * x / 0.6 - 1, which turns 0.6
    // into 1 and 0.2 into -1/3, so the low end is measured from 0 and not from the smallest
    // sample.
    for (int k = 0; k < 128; ++k) s.samples[0][k] = 0.2f + 0.4f * static_cast<float>(k) / 127.f;
    r.rig->rightClick("Waves");
    EXPECT_EQ(r.rig->menuItems(), (std::vector<std::string>{"blur", "sharpen", "maximize", "copy waveset"}));
    ASSERT_TRUE(r.rig->chooseMenu("maximize"));
    EXPECT_NEAR(s.samples[0][0], -1.f / 3.f, 1e-5f);
    EXPECT_NEAR(s.samples[0][127], 1.f, 1e-5f);
    // A silent wave has no level to scale by. Blurring it must give exact zeros, and since NaN
    // compares unequal to 0, a NaN would lower the count as well.
    std::fill(std::begin(s.samples[1]), std::end(s.samples[1]), 0.f);
    // The command works on the current wave, so wave 1 has to be selected first.
    r.multi->selectWave(1);
    r.multi->performCommand(Multi::kBlur);
    EXPECT_EQ(std::count(std::begin(s.samples[1]), std::end(s.samples[1]), 0.f), 128);
}

TEST(Multipoint, DraggedPointsStopAtTheEdge)
{
    WaveRig r;
    r.multi->pointsForTest().pointValue[0][2] = 0.9f;
    const vecT<float> dot = r.multi->dotPosition(2);
    // The drag below is measured against this height: 20 units are a fifth of it, enough to carry
    // the value from 0.9 past 1, where it must stop.
    ASSERT_FLOAT_EQ(r.multi->getInnerRect().h, 100.f);
    r.rig->press(dot);
    r.rig->moveTo({dot.x, dot.y + 20.f});
    r.rig->release({dot.x, dot.y + 20.f});
    EXPECT_FLOAT_EQ(r.multi->getPoints().pointValue[0][2], 1.f);
    // The pointer moved only vertically, so the position stays as it was.
    EXPECT_FLOAT_EQ(r.multi->getPoints().pointPos[0][2], 0.5f);
}

TEST(Multipoint, PasteWavesetAppearsOnceAnyEditorCopied)
{
    WaveRig a, b;
    // The first look at the menu needs a process in which no editor has copied a waveset before.
    b.rig->rightClick("Waves");
    std::vector<std::string> items = b.rig->menuItems();
    EXPECT_EQ(std::find(items.begin(), items.end(), "paste waveset"), items.end());
    // The default waves do not contain -0.75, so finding it in the other editor proves that the
    // pasted data came from this one.
    a.multi->pointsForTest().pointValue[6][1] = -0.75f;
    a.multi->performCommand(Multi::kCopyWaveset);
    b.rig->rightClick("Waves");
    items = b.rig->menuItems();
    ASSERT_NE(std::find(items.begin(), items.end(), "paste waveset"), items.end());
    ASSERT_TRUE(b.rig->chooseMenu("paste waveset"));
    EXPECT_FLOAT_EQ(b.multi->getPoints().pointValue[6][1], -0.75f);
}

namespace
{

// A record parameter's store as the engine holds it: its declared size, which connecting the port
// copies (up to the view's own store).
class RecordStoreBridge : public RigBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        // Only the record's index gets the raw byte store; other parameters keep the normal path.
        return index == record ? store.data() : RigBridge::getParameterValue(index);
    }
    // Stays at -1 until the parameter is added and its real index is known.
    int32_t record = -1;
    std::vector<char> store;
};

} // namespace

TEST(Multipoint, BadRecordsAreRefusedOrBound)
{
    constexpr size_t kDeclaredBytes = 100000;
    RecordStoreBridge bridge;
    // The store must have its full declared size before the rig is built, because connecting the
    // port reads from it. Declaring the bridge ahead of the rig also makes it outlive the rig.
    bridge.store.assign(kDeclaredBytes, 0);
    ViewTestRig rig("CONTROL type='MultiPoint' name='Waves' parent='root' bounds='10 10 200 110'\n"
                    "PARAMETER control='Waves' port='Wavetables' module='Osc1' parameter='Tables'\n",
                    220, 130,
                    {.parameters =
                         [&](RigBridge& b)
                     {
                         // The parameter's maximum carries the size of the record in bytes.
                         bridge.record = b.add(HB_parameter("Tables", "Tables", 0x404, kUnitGeneric, 0.f,
                                                            static_cast<float>(kDeclaredBytes), 0.f),
                                               1, 0.f);
                     },
                     .bridge = &bridge});
    auto* multi = rig.controlAs<Multi>("Waves");
    testing::internal::CaptureStdout();
    multi->setParameterValue(Multi::kPortCurve, nullptr);
    // 25000 floats fill the declared 100000 bytes, so the source covers the whole size the editor
    // is told about.
    std::vector<float> big(kDeclaredBytes / 4, 0.5f);
    multi->setParameterValue(Multi::kPortWavetables, big.data());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("HB_View_Multipoint::setParameterValue ( int inNumPort, void* inValue ) value NULL"),
              std::string::npos);
    EXPECT_NE(out.find("oops... Wavevalues size is 100000"), std::string::npos);
    // The last sample of the last wave is filled, so an oversized record is cut to the editor's
    // store and not refused outright.
    EXPECT_FLOAT_EQ(multi->getSamples().samples[15][127], 0.5f);
    multi->pointsForTest().pointCount = 5000;
    EXPECT_EQ(multi->count(), 32);
    rig.paintAll(); // a damaged count draws within the 32 slots
    multi->renderWave(3);
}

TEST(Multipoint, StoredPositionsOutOfRangeStillRender)
{
    // host state or a preset can carry any float as a point's position
    const float positions[] = {std::nanf(""), 1e30f, -1e30f, INFINITY, -INFINITY, 3e9f};
    // NaN, the infinities and 3e9, which is above the int32_t maximum of about 2.1e9, have no
    // int32_t value. Converting one without a check is undefined behaviour.
    for (float bad : positions)
    {
        WaveRig r;
        Multi::PointSet& p = r.multi->pointsForTest();
        // Giving two neighbouring points the same position also leaves a segment without a usable
        // width, a second way to reach a non-finite result.
        p.pointPos[2][1] = bad;
        p.pointPos[2][2] = bad;
        // A count of 0 asks for the full rendered wave instead of peaks, hence the kRenderSize
        // values read below.
        const float* wave = r.multi->getWavePeaks(2, 0);
        EXPECT_TRUE(std::all_of(wave, wave + Multi::kRenderSize, [](float v) { return std::isfinite(v); })) << bad;
    }
}

TEST(Multipoint, ModePictures)
{
    {
        WaveRig r;
        setMode(r.multi, 1.f);
        Multi::PointSet& p = r.multi->pointsForTest();
        for (int i = 0; i < 4; ++i) p.smoothIn[0][i] = p.smoothOut[0][i] = 1.f / 3.f;
        r.rig->clickAt(r.multi->dotPosition(2));
        r.rig->expectImage("tests/data/HB_View/Controls/multipoint-one-shot.png");
    }
    {
        WaveRig r;
        setMode(r.multi, 2.f);
        Multi::SampleSet& s = r.multi->samplesForTest();
        for (int k = 0; k < 128; ++k)
        {
            // Wave 0 gets one full sine period and wave 1 a square, so the two cannot be confused
            // in the picture.
            s.samples[0][k] = std::sin(static_cast<float>(k) * 6.2831853f / 128.f) * 0.8f;
            s.samples[1][k] = k < 64 ? 0.6f : -0.6f;
        }
        // Writing into the store directly does not tell the view, so the repaint is requested by
        // hand.
        r.multi->invalidate();
        r.rig->expectImage("tests/data/HB_View/Controls/multipoint-samples.png");
    }
}
