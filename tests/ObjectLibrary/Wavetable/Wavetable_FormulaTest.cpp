/*
 * Runs short scripts through HB_WavLoader and compares single samples, return codes and clamped
 * ranges with values worked out by hand. Constructing a FormulaRun already executes the script, so
 * a test looks at the result first and then reads samples of Main. Each run owns a fresh loader,
 * so tables, envelopes and seeds carry over between the lines of one script but not between runs.
 * The blend test needs no script and calls blendFrame directly on one sample.
 */
#include "Wavetable/HB_WavLoader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

constexpr int kFormulaFrame = HB_WavLoader::kSamplesPerFrame;

// A loader after a script of the given lines over `frames` frames.
struct FormulaRun
{
    // Must stay declared before result: members are initialised in declaration order, and the
    // initialiser of result already calls the loader.
    HB_WavLoader loader;
    int result;
    FormulaRun(const std::string& script, int frames = 4) : result(loader.executeScript(frames, 2048, script.c_str(), nullptr)) {}
    const float* main(int frame) const { return loader.frame(HB_WavLoader::Main, frame); }
};

} // namespace

TEST(WavetableBlend, EveryModeCombinesAsDefined)
{
    // Min and Max go by magnitude: of 0.3 and -0.5, Min keeps 0.3 and Max takes -0.5.
    const struct
    {
        uint32_t mode;
        float d, s, expected;
    } cases[] = {
        {HB_WavLoader::Replace, 0.3f, -0.5f, -0.5f},
        {HB_WavLoader::Add, 0.3f, -0.5f, 0.3f - 0.5f},
        {HB_WavLoader::Sub, 0.3f, -0.5f, 0.3f + 0.5f},
        {HB_WavLoader::Multiply, 0.3f, -0.5f, -0.15f},
        {HB_WavLoader::MultiplyAbs, 0.3f, -0.5f, 0.15f},
        {HB_WavLoader::Divide, 0.3f, -0.5f, 0.75f},  // whatever d is
        {HB_WavLoader::Divide, -9.0f, -0.5f, 0.75f},
        {HB_WavLoader::DivideAbs, -0.5f, 0.5f, -0.75f},
        {HB_WavLoader::Min, 0.3f, -0.5f, 0.3f},
        {HB_WavLoader::Max, 0.3f, -0.5f, -0.5f},
        {99, 0.3f, -0.5f, -0.5f}, // an unknown code replaces
    };
    for (const auto& c : cases)
    {
        // blendFrame writes its result over the destination, so each case works on a copy of d.
        float d = c.d;
        HB_WavLoader::blendFrame(&d, &c.s, 1, c.mode);
        EXPECT_FLOAT_EQ(d, c.expected) << c.mode;
    }
}

TEST(WavetableFormula, WaveFillsTheRangeWithItsBlend)
{
    // Without a range the first line fills all four frames; Start and End are both inclusive, so
    // frames 1 and 2 are replaced. Sample 512 is phase 0.25, the peak of the sine.
    FormulaRun replace("Wave 'sin(2*pi*phase)'\nWave Start=1 End=2 Value=0");
    ASSERT_EQ(replace.result, 0) << replace.loader.getInfo();
    EXPECT_NEAR(replace.main(0)[512], 1.0f, 1e-6);
    EXPECT_EQ(replace.main(1)[512], 0.0f);
    EXPECT_EQ(replace.main(2)[512], 0.0f);
    EXPECT_NEAR(replace.main(3)[512], 1.0f, 1e-6);

    FormulaRun add("Wave 'sin(2*pi*phase)'\nWave Start=1 End=2 Value=0 Blend=Add");
    EXPECT_NEAR(add.main(1)[512], 1.0f, 1e-6);

    // value builds up over repeated evaluations of a sample and does not run on along the frame,
    // or sample 1000 would differ from sample 0.
    FormulaRun warmUp("Wave End=0 Value=value+1", 1);
    for (int i : {0, 1000, 2047})
        EXPECT_EQ(warmUp.main(0)[i], 16.0f) << i;

    FormulaRun backward("Wave End=0 Value=phase Direction=Backward", 1);
    EXPECT_EQ(backward.main(0)[2047], 0.0f);
    EXPECT_FLOAT_EQ(backward.main(0)[0], 2047.0f / 2048.0f);

    FormulaRun perFrame("Wave 'table + frame'");
    EXPECT_FLOAT_EQ(perFrame.main(2)[7], 2.5f); // two of four frames done, frame 2

    // table is 0 at Start and grows by 1/4 per frame, so frame 0, the last of four, gets 3/4.
    FormulaRun backwards("Wave Start=3 End=0 Value=table");
    EXPECT_EQ(backwards.main(3)[0], 0.0f); // the range runs from Start towards End
    EXPECT_FLOAT_EQ(backwards.main(0)[0], 0.75f);
}

TEST(WavetableFormula, SpectrumAndPhaseWorkOnBins)
{
    // bin 3 at magnitude 1: a sine of 3 periods
    FormulaRun spectrum("Spectrum Lowest=3 Highest=3 Value=1", 1);
    ASSERT_EQ(spectrum.result, 0);
    for (int i : {0, 100, 1111})
        EXPECT_NEAR(spectrum.main(0)[i], std::sin(2.0 * M_PI * 3.0 * i / kFormulaFrame), 1e-4) << i;

    // a quarter turn of bin 3's phase makes the sine a cosine
    FormulaRun phase("Spectrum Lowest=3 Highest=3 Value=1\nPhase Lowest=2 Highest=2 Value=pi/2", 1);
    // Phase counts from bin 1 and Spectrum from bin 0, so index 2 here is the bin that Spectrum
    // calls 3. Sample 0 tells the two shapes apart: 0 for a sine, 1 for a cosine.
    ASSERT_EQ(phase.result, 0);
    EXPECT_NEAR(phase.main(0)[0], 1.0f, 1e-4);

    // A reversed bin range is an error, unlike a reversed frame range, which sets a direction.
    FormulaRun reversed("Spectrum Lowest=5 Highest=3 Value=1", 1);
    EXPECT_EQ(reversed.result, HB_WavLoader::kFormulaError);
    FormulaRun clamped("Spectrum Lowest=2000 Value=1", 1);
    EXPECT_EQ(clamped.loader.lowest, 1023);
    // The top index is one lower than for Spectrum because of the offset by one bin.
    FormulaRun phaseTop("Phase Highest=1023 Value=0", 1);
    EXPECT_EQ(phaseTop.loader.highest, 1022);
}

TEST(WavetableFormula, FailuresStopWithTheirCode)
{
    const struct
    {
        const char* script;
        int code;
    } cases[] = {
        {"Wave 'sin(('", HB_WavLoader::kFormulaError},
        {"Wave 'nosuchname*2'", HB_WavLoader::kFormulaError},
        {"Wave 'sqrt(0-1)'", HB_WavLoader::kFormulaNaN},
        {"Wave '1/0'", HB_WavLoader::kFormulaInfinite},
    };
    for (const auto& c : cases)
    {
        FormulaRun run(c.script, 1);
        EXPECT_EQ(run.result, c.code) << c.script;
        // Formulas that parse but yield NaN or infinity are reported under the same "Parse error"
        // text; the code tells them apart.
        EXPECT_NE(std::string(run.loader.getInfo()).find("Parse error"), std::string::npos) << c.script;
    }
}

TEST(WavetableFormula, FunctionsReadTablesFiltersAndTheEnvelope)
{
    // Aux1 rises by 1/64 per sample, so the reads give 10/64 and, halfway between two samples,
    // 20.5/64.
    FormulaRun tables("Wave Target=Aux1 Value=index/64\nWave Value='aux1_fi(0, 10) + aux1_fp(0, 20.5)'", 2);
    ASSERT_EQ(tables.result, 0) << tables.loader.getInfo();
    EXPECT_FLOAT_EQ(tables.main(0)[0], 30.5f / 64.0f);

    // a loader of capacity 1 holds one frame: frame 1 reads as 0, as does any frame from 256
    FormulaRun single("Wave Value=1\nWave Value='main_fi(1, 0) + main_fi(256, 0) + main_fi(0, 2048) + 2'", 1);
    // Main was filled with 1 first, so a read that was clamped into the table instead of giving 0
    // would raise the sum above 2.
    EXPECT_EQ(single.main(0)[0], 2.0f);

    // 17 filters in one formula: the 17th is silent, so the sum is 16 constant lowpasses' worth
    std::string seventeen = "Wave End=0 Value='0";
    for (int i = 0; i < 17; ++i)
        seventeen += "+lowpass(0.5,1,0)";
    seventeen += "'";
    FormulaRun filters(seventeen, 1);
    // Going past the filter limit is not an error. A sounding 17th filter would add over 5/16 to
    // the sum, far beyond the tolerance below.
    ASSERT_EQ(filters.result, 0) << filters.loader.getInfo();
    FormulaRun sixteen("Wave End=0 Value='lowpass(0.5,1,0)*16'", 1);
    EXPECT_NEAR(filters.main(0)[2047], sixteen.main(0)[2047], 1e-4);
    EXPECT_GT(sixteen.main(0)[2047], 5.0f); // a lowpass settles on its constant input

    FormulaRun envelope("Envelope L0=0 L1=1 T1=100 L2=1\nWave End=0 Value='env(50)+env(-1)*10+env(1e6)*100'", 1);
    // Halfway up the 100 long ramp is 0.5. The factors 10 and 100 would expose any level read
    // before the start or after the end.
    EXPECT_FLOAT_EQ(envelope.main(0)[0], 0.5f + 0.0f + 0.0f);
    // With all times at 0, L8 is read at both positions: 0.25 + 0.25.
    FormulaRun flat("Envelope T1=0 T2=0 T3=0 T4=0 T5=0 T6=0 T7=0 T8=0 L8=0.25\nWave End=0 Value='env(0)+env(77)'", 1);
    EXPECT_FLOAT_EQ(flat.main(0)[0], 0.5f);
}

TEST(WavetableFormula, SeedsRepeatTheirTables)
{
    FormulaRun a("Seed 5\nWave Value='randf + rands + rand'", 2);
    FormulaRun b("Seed =5\nWave Value='randf + rands + rand'", 2);
    FormulaRun c("Seed =6\nWave Value='randf + rands + rand'", 2);
    ASSERT_EQ(a.result, HB_WavLoader::kParseError); // a bare word is no argument
    ASSERT_EQ(b.result, 0);
    // Another spelling of seed 5, which must give exactly the samples of b.
    FormulaRun b2("Seed value=5\nWave Value='randf + rands + rand'", 2);
    for (int i : {0, 777, 2047})
    {
        EXPECT_EQ(b.main(1)[i], b2.main(1)[i]);
        EXPECT_NE(b.main(1)[i], c.main(1)[i]);
        // Three terms, each from 0 up to but excluding 1, stay below 3.
        EXPECT_GE(b.main(1)[i], 0.0f);
        EXPECT_LT(b.main(1)[i], 3.0f);
    }
}
