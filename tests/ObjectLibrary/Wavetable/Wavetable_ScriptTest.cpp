/*
 * Runs small wavetable scripts through HB_WavLoader and checks the frames, curves, info text and
 * progress they leave behind. ScriptRun executes its script while it is constructed, so a test can
 * read the loader straight afterwards. The result code and the info text are checked separately
 * because some lines report an error in the text and still return 0.
 */
#include "Wavetable/HB_WavLoader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct ScriptRun
{
    // loader must stay declared before result: members are initialised in declaration order, and
    // the initialiser of result already runs the script on loader.
    HB_WavLoader loader;
    int result;
    explicit ScriptRun(const std::string& script, int capacity = 64, float* progress = nullptr)
        : result(loader.executeScript(capacity, 2048, script.c_str(), progress))
    {
    }
    std::string info() const { return loader.getInfo(); }
};

} // namespace

TEST(WavetableScript, FrameIndexesAreClampedToTheFramesInUse)
{
    // The capacity of 256 is the upper limit and 1 the lower one. A script without NumFrames uses
    // the full capacity.
    const struct
    {
        const char* script;
        int frames;
    } counts[] = {{"NumFrames=300", 256}, {"NumFrames=0", 1}, {"NumFrames=12abc", 12}, {"// nothing", 256}};
    for (const auto& c : counts)
    {
        ScriptRun run(c.script, 256);
        EXPECT_EQ(run.result, 0) << c.script;
        EXPECT_EQ(run.loader.getFrameCount(), c.frames) << c.script;
    }

    // Start is raised to 0 and End lowered to 63, so the first and last frames are both written.
    // Sample 512 of 2048 is phase 0.25, where the sine is 1.
    ScriptRun wide("Wave Start=-5 End=999 'sin(2*pi*phase)'", 64);
    ASSERT_EQ(wide.result, 0);
    for (int f : {0, 63})
        EXPECT_NEAR(wide.loader.frame(HB_WavLoader::Main, f)[512], 1.0f, 1e-6) << f;

    // The first line fills frames 0 and 1. NumFrames=4 then lowers the last frame in use to 3,
    // which the second Wave takes as its End, so frame 4 stays at 0 although the capacity is 8.
    ScriptRun lower("wave end=1 value=1\nNumFrames=4\nWave Start=2 Value=2", 8);
    EXPECT_EQ(lower.loader.frame(HB_WavLoader::Main, 1)[0], 1.0f); // a lower-case command runs
    EXPECT_EQ(lower.loader.frame(HB_WavLoader::Main, 3)[0], 2.0f); // End defaults to the last frame
    EXPECT_EQ(lower.loader.frame(HB_WavLoader::Main, 4)[0], 0.0f);
}

TEST(WavetableScript, ErrorsStopTheScriptWithALine)
{
    const struct
    {
        const char* script;
        int code;
        const char* info;
    } cases[] = {
        {"Info 'fine'\nSeed 5", 8, "Error in Line 2:  (test.qvm)"},
        {"Normalize", 8, "Error in Line 1:  (test.qvm)"},
        {"\n\nBlah x=1", 8, "Error in Line 3: ERROR: Unknown command: Blah (test.qvm)"},
        {"Wave Blend=Mult 'x'", 8, "Error in Line 1: ERROR: Unidentified value 'Mult' for argument 'Blend' (test.qvm)"},
        {"/* a\ncomment */\nWave '('", 9, "Error in Line 3: Parse error (test.qvm)"},
        {"// only\n/* comments\n here */\n", 0, ""},
        {"Interpolate Start=2 End=3", 0, "Error in Line 1: Export error (test.qvm)"},
        {"Info 'ok'\n?\n", 0, "ok"},
    };
    for (const auto& c : cases)
    {
        HB_WavLoader loader;
        // The name has to be set before the run because it is put in parentheses at the end of
        // each error text. ScriptRun sets none, which gives "()".
        loader.setFileName("test.qvm");
        EXPECT_EQ(loader.executeScript(8, 2048, c.script, nullptr), c.code) << c.script;
        EXPECT_EQ(std::string(loader.getInfo()), c.info) << c.script;
    }
    ScriptRun comments("// only\n/* comments */\n");
    EXPECT_EQ(comments.loader.frame(HB_WavLoader::Main, 0)[0], 0.0f);
}

TEST(WavetableScript, InfoTextAndProgress)
{
    // A text too long for the info field does not stop the script, so the next Info replaces the
    // error text.
    ScriptRun tooLong("Info '" + std::string(300, 'i') + "'\nInfo 'still running'");
    EXPECT_EQ(tooLong.result, 0);
    EXPECT_EQ(tooLong.info(), "still running");
    ScriptRun longLine("Info '" + std::string(300, 'i') + "'");
    EXPECT_EQ(longLine.info(), "Error in Line 1: Text too long for info field ()");

    float progress = 0.0f;
    ScriptRun run("Info 'a'\nInfo 'b'\nInfo 'c'\n", 8, &progress);
    // Three commands plus the empty rest after the last newline make four parts: 0.2 + 0.6 * 3 / 4
    // = 0.65.
    EXPECT_FLOAT_EQ(progress, 0.2f + 0.6f * 3.0f / 4.0f);

    // a line over 1023 characters keeps its first 1023 and the script goes on
    ScriptRun overlong("Info 'x" + std::string(2000, ' ') + "'\nInfo 'next'");
    EXPECT_EQ(overlong.result, 0);
    EXPECT_EQ(overlong.info(), "next");
}

TEST(WavetableScript, CurveCommandsBuildCurves)
{
    // Coordinates are the hexadecimal bits of 32-bit floats: 3F800000 is 1, 3F400000 is 0.75 and
    // 3F000000 is 0.5.
    ScriptRun text("Curve ID = 1\nPX XY = '0/3F800000' OV = '3EAAAAAB/3EAAAAAB'\nPX XY = '3F800000/0' IV = "
                   "'3F2AAAAB/3F2AAAAB'");
    ASSERT_EQ(text.result, 0) << text.info();
    ASSERT_EQ(text.loader.getCurves().size(), 1u);
    const UnoSpline::Array& curve = text.loader.getCurves()[0];
    ASSERT_EQ(curve.numPoints, 2);
    EXPECT_EQ(curve.points[0].XY.y, 1.0f);
    EXPECT_EQ(curve.points[1].XY.x, 1.0f);
    EXPECT_EQ(curve.morphType, UnoSpline::kMorphPeaksAndValleys);

    // Naming curve 1 a second time adds no curve, so three remain, in the order 1, 3, 2. The last
    // PX therefore joins curve 2 and not curve 1.
    ScriptRun order("Curve ID=1\nCurve ID=3 MorphType='Closest X' MorphPosition=0.5\nCurve ID=2\nPX XY='3F000000/0'\n"
                    "Curve ID=1\nPX XY='3E800000/0'");
    const auto& curves = order.loader.getCurves();
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_EQ(curves[2].curveID, 2); // a new curve goes to the end, and PX always adds to the last
    EXPECT_EQ(curves[2].numPoints, 2);
    EXPECT_EQ(curves[1].morphType, UnoSpline::kMorphClosestX);
    EXPECT_EQ(order.loader.getMorphPosition(3), 0.5f);

    ScriptRun loop("Curve ID=1\nPX XY='0/0' LoopStart='yes'\nPX XY='3F000000/0'\nPX XY='3F400000/0' LoopEnd='yes'\n"
                   "PX XY='zz'");
    const UnoSpline::Array& looped = loop.loader.getCurves()[0];
    EXPECT_EQ(looped.loopStartX, 0.0f);
    EXPECT_EQ(looped.loopEndX, 0.75f);
    EXPECT_EQ(looped.numPoints, 4); // the unreadable XY is a point at (0, 0)
    EXPECT_EQ(looped.points[0].IV.x, UnoSpline::kTwoThirds);

    // A PX ahead of the first Curve does not stop the script, and an unreadable End counts as 0.
    ScriptRun region("PX XY='0/0'\nCurve ID=4\nLoopRegion Start=3F800000 End=junk");
    EXPECT_EQ(region.loader.getCurves()[0].loopStartX, 1.0f);
    EXPECT_EQ(region.loader.getCurves()[0].loopEndX, 0.0f);

    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "Curve ID=" + std::to_string(i) + "\n";
    // Reaching the limit is an error, but the curves made up to then are kept.
    ScriptRun tooMany(many);
    EXPECT_EQ(tooMany.result, HB_WavLoader::kParseError);
    EXPECT_EQ(tooMany.loader.getCurves().size(), size_t(HB_WavLoader::kMaxCurves));
}
