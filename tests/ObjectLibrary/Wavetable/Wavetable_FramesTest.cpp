#include "Wavetable/HB_WavLoader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Frame f of Main holds the constant f + 1 before each command under test; every run takes a
// fresh loader, as every caller does.
struct FramesLoader : ::testing::Test
{
    std::unique_ptr<HB_WavLoader> current;
    LogCapture log;

    int run(const std::string& commands, int frames = 12)
    {
        current = std::make_unique<HB_WavLoader>();
        return current->executeScript(frames, 2048, ("Wave Value=frame+1\n" + commands).c_str(), nullptr);
    }
    const HB_WavLoader& loader() const { return *current; }
    float at(int frame, int index = 0) const { return current->frame(HB_WavLoader::Main, frame)[index]; }
    std::vector<float> firsts(int count) const
    {
        std::vector<float> v;
        for (int f = 0; f < count; ++f)
            v.push_back(at(f));
        return v;
    }
};

double sineLevelAt(const float* frame, int bin)
{
    double s = 0.0, c = 0.0;
    for (int i = 0; i < 2048; ++i)
    {
        s += frame[i] * std::sin(2.0 * M_PI * bin * i / 2048.0);
        c += frame[i] * std::cos(2.0 * M_PI * bin * i / 2048.0);
    }
    return std::hypot(s, c) * 2.0 / 2048.0;
}

// The sine part of a bin: (2/N) sum x[n] sin(w n).
double sinePartOf(const float* frame, int bin)
{
    double s = 0.0;
    for (int i = 0; i < 2048; ++i)
        s += frame[i] * std::sin(2.0 * M_PI * bin * i / 2048.0);
    return s * 2.0 / 2048.0;
}

} // namespace

TEST_F(FramesLoader, MoveCopiesBlocksInTheirDirection)
{
    const struct
    {
        const char* line;
        std::vector<float> expected;
    } cases[] = {
        // forwards within one table: frame 2 runs ahead of itself into 3 .. 6
        {"Move Start=2 End=5 To=3", {1, 2, 3, 3, 3, 3, 3, 8, 9, 10, 11, 12}},
        // backwards: 8 -> 6 first, then 7 -> 5, 6 (now 9) -> 4, 5 (now 8) -> 3
        {"Move Start=5 End=8 To=3", {1, 2, 3, 8, 9, 8, 9, 8, 9, 10, 11, 12}},
        // To at the last frame: one frame
        {"Move Start=0 End=10 To=11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1}},
        // a block that would run past the frames in use from Start is shortened
        {"Move Start=10 End=0 To=2", {1, 2, 11, 12, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"Move Start=1 End=1 To=0 Blend=Add", {3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(firsts(12), c.expected) << c.line;
    }
    ASSERT_EQ(run("Move Start=3 End=3 To=0 Target=Aux1"), 0);
    EXPECT_EQ(loader().frame(HB_WavLoader::Aux1, 0)[9], 4.0f);
}

TEST_F(FramesLoader, NormalizeMeasuresEachFrameOrTheBlock)
{
    ASSERT_EQ(run("Wave End=1 Value='sin(2*pi*phase)*(0.5 - frame*0.25)'\nNormalize End=1 Metric=peak"), 0);
    EXPECT_NEAR(at(0, 512), 1.0f, 1e-5);
    EXPECT_NEAR(at(1, 512), 1.0f, 1e-5);
    ASSERT_EQ(run("Wave End=1 Value='sin(2*pi*phase)*(0.5 - frame*0.25)'\nNormalize End=1 Metric=peak Base=All"), 0);
    EXPECT_NEAR(at(0, 512), 1.0f, 1e-5);
    EXPECT_NEAR(at(1, 512), 0.5f, 1e-5);
    ASSERT_EQ(run("Wave End=0 Value='0.1 + 0.5*phase'\nNormalize End=0 Metric=ptp"), 0);
    EXPECT_NEAR(at(0, 0), 0.1 / (0.5 * 2047.0 / 2048.0), 1e-5); // ptp of 0.1 .. 0.6 - 0.5/2048
    ASSERT_EQ(run("Wave End=0 Value='sin(2*pi*phase)'\nNormalize End=0 dB=-6"), 0);
    EXPECT_NEAR(at(0, 512), std::sqrt(2.0) * std::pow(10.0, -6.0 / 20.0), 1e-4); // rms
    ASSERT_EQ(run("Wave End=0 Value=0\nNormalize End=0"), 0);
    EXPECT_EQ(at(0, 5), 0.0f); // silence stays silent
}

TEST_F(FramesLoader, InterpolateFillsBetweenTheEnds)
{
    ASSERT_EQ(run("Wave Start=4 End=4 Value=5\nInterpolate Start=0 End=4 Type=Crossfade"), 0);
    EXPECT_EQ(firsts(5), (std::vector<float>{1, 2, 3, 4, 5})); // 1 + 4t at t = 0.25, 0.5, 0.75
    ASSERT_EQ(run("Wave Start=4 End=4 Value=9\nInterpolate Start=4 End=0"), 0);
    EXPECT_EQ(firsts(5), (std::vector<float>{1, 3, 5, 7, 9}));

    // phase 3.0 to -3.0 of bin 5: the way through pi
    ASSERT_EQ(run("Wave End=2 Value=0\nSpectrum Start=0 End=0 Lowest=5 Highest=5 Value=1\nPhase Start=0 End=0 Lowest=4 "
                  "Highest=4 Value=3\nSpectrum Start=2 End=2 Lowest=5 Highest=5 Value=1\nPhase Start=2 End=2 Lowest=4 "
                  "Highest=4 Value=-3\nInterpolate Start=0 End=2 Type=Spectrum"),
              0);
    // phase p gives sin(w n + p): through pi the middle frame is -sin(w n), through 0 it would be +sin
    float mid[2048];
    for (int i = 0; i < 2048; ++i)
        mid[i] = at(1, i);
    EXPECT_NEAR(sineLevelAt(mid, 5), 1.0, 1e-3);
    EXPECT_NEAR(sinePartOf(mid, 5), -1.0, 1e-3);

    ASSERT_EQ(run("Wave End=0 Value='sin(2*pi*3*phase)'\nWave Start=4 End=4 Value='sin(2*pi*6*phase)'\n"
                  "Interpolate Start=0 End=4 Type=Morph1"),
              0);
    float morph[2048];
    for (int i = 0; i < 2048; ++i)
        morph[i] = at(2, i);
    // halfway the partial sits between bins 3 and 6 on a log scale, not at both ends
    EXPECT_LT(sineLevelAt(morph, 3), 0.2);
    EXPECT_LT(sineLevelAt(morph, 6), 0.2);
}

TEST_F(FramesLoader, ScriptifyLogsTheStrongestPartials)
{
    ASSERT_EQ(run("Wave End=0 Value='sin(2*pi*3*phase)'\nScriptify MaxHarmonics=1"), 0);
    int lines = 0;
    for (const std::string& line : log.lines())
        if (line.rfind("Wave end=0", 0) == 0)
        {
            ++lines;
            EXPECT_NE(line.find("// Bin 3"), std::string::npos) << line;
            EXPECT_TRUE(line.find("db_lin(0.00)") != std::string::npos || line.find("db_lin(-0.00)") != std::string::npos)
                << line;
        }
    EXPECT_EQ(lines, 1);

    log.clear();
    ASSERT_EQ(run("Wave End=0 Value='sin(2*pi*3*phase) + 0.5*sin(2*pi*7*phase)'\nScriptify MaxHarmonics=99999"), 0);
    // every bin is taken: the first line is bin 0 whatever its level, then only bins 3 and 7 pass
    // the threshold and are added
    std::vector<std::string> added;
    for (const std::string& line : log.lines())
        if (line.rfind("Wave end=0 blend=add", 0) == 0) added.push_back(line.substr(line.find("// Bin")));
    EXPECT_EQ(added, (std::vector<std::string>{"// Bin 3", "// Bin 7"}));
}

TEST_F(FramesLoader, FitCurveAddsItsCurveAndLeavesOthers)
{
    ASSERT_EQ(run("Curve ID=1\nPX XY='0/0'\nWave End=0 Value='phase'\nFitCurve ID=5 MaxPoints=4"), 0);
    const auto& curves = loader().getCurves();
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].numPoints, 1);
    EXPECT_EQ(curves[1].curveID, 5);
    ASSERT_GE(curves[1].numPoints, 2);
    EXPECT_NEAR(curves[1].valueAt(true, 0.5f), 0.5f, 0.01f);
    EXPECT_TRUE(log.contains("CurveFit"));
}
