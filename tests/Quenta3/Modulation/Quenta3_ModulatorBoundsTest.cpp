// Every modulation source over one table of scenarios: each module with every parameter pushed to
// zero, to +-1e5, to NaN and to random values, rendered through the voice circuit, must write
// finite control values and allocate nothing while rendering.

#include "Modulation/Quenta3_Envelope.h"
#include "Modulation/Quenta3_LFO.h"
#include "Modulation/Quenta3_MSEG.h"
#include "Modulation/Quenta3_ModMath.h"
#include "Modulation/Quenta3_ModulatorSupport.h"

#include "AllocationCounter.h"
#include "ModulatorTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace
{

// Crosses four kinds of modulator with five ways of filling their parameters and renders each pair
// for 200 blocks, checking every value of two voices. scenarios() builds the pairs, BoundsRig
// makes the module of one pair in its own engine, and fillValue() picks what each numeric
// parameter receives. The order of the Fill values matters, because scenarioName() uses them as
// indexes into its table of names. A separate test covers controlSpan(), which turns a start and
// count in ticks into a range of control values.
enum class Fill
{
    kZero,
    kHuge,
    kNegativeHuge,
    kNaN,
    kRandom,
};

struct Scenario
{
    const char* name;
    // A factory rather than a module, since each test has to construct its module with the engine
    // of its own rig.
    std::function<HB_AudioObject*(HB_AudioMan*)> make;
    Fill fill;
};

struct BoundsRig : modrig::ModRig
{
    explicit BoundsRig(const Scenario& s)
    {
        module = add(s.make(&engine));
        engage();
        applyDefaults(module);
        // Null for the other modulators, which makes beforeBlock() do nothing for them.
        mseg = dynamic_cast<Quenta3_MSEG*>(module);
    }
    void beforeBlock() override
    {
        if (mseg) mseg->prepareBlock();
    }
    HB_AudioObject* module;
    Quenta3_MSEG* mseg = nullptr;
};

float fillValue(Fill fill, const HB_parameter& info, std::mt19937& random)
{
    // The low byte of the type tells the kind of parameter; the higher bits are masked off before
    // comparing.
    const bool isInt = (info.type & 0xFF) == k_int;
    switch (fill)
    {
    case Fill::kZero:
        return 0.f;
    case Fill::kHuge:
        return isInt ? 1000.f : 1e5f;
    case Fill::kNegativeHuge:
        return isInt ? -1000.f : -1e5f;
    case Fill::kNaN:
        // Converting NaN to an integer is undefined in C++, so integer parameters get -1 instead.
        return isInt ? -1.f : std::numeric_limits<float>::quiet_NaN();
    case Fill::kRandom:
    default:
        // Reaches 5 beyond both ends: a range of 0 to 1 is drawn from -5 to 6, so values inside
        // and outside the range both occur.
        return std::uniform_real_distribution<float>(info.minValue - 5.f, info.maxValue + 5.f)(random);
    }
}

class ModulatorBounds : public ::testing::TestWithParam<Scenario>
{
};

TEST_P(ModulatorBounds, FiniteOutputAndNoAllocation)
{
    BoundsRig rig(GetParam());
    // The fixed seed gives the same random parameters on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int32_t i = 0; i < rig.module->getNumParameters(); ++i)
    {
        const HB_parameter* info = rig.module->getParamInfo(i);
        // A parameter without info is treated as complex, so the next line skips it before info is
        // dereferenced.
        const uint32_t type = info ? info->type & 0xFF : k_complex;
        if (type != k_int && type != k_float) continue;
        // selectors stay within the engine's rows: they are checked by the parameter manager
        const bool selector = (info->flags & kParamFlagModSource) != 0;
        rig.setStored(rig.module, i, selector ? 3.f : fillValue(GetParam().fill, *info, random));
    }
    rig.noteOn(60);
    rig.noteOn(67, 30.f);
    const bool counting = AllocationCounter::available();
    // Construction, parameter stores and note starts may allocate; counting covers the blocks
    // only.
    if (counting) AllocationCounter::start();
    for (int32_t block = 0; block < 200; ++block)
    {
        // The first note is held for 120 blocks and released for the other 80, while the second is
        // held throughout, so both states are rendered.
        if (block == 120) rig.noteOff(60);
        rig.render();
        for (int32_t voice = 0; voice < 2; ++voice)
        {
            const float* row = rig.row(voice, rig.module);
            ASSERT_NE(row, nullptr);
            for (int32_t q = 0; q < 16; ++q)
            {
                // Stops at the first bad value, and the message gives its block, voice and value.
                ASSERT_TRUE(std::isfinite(row[q]))
                    << "block " << block << " voice " << voice << " " << row[q];
            }
        }
    }
    if (counting)
    {
        EXPECT_EQ(AllocationCounter::stop(), 0);
    }
}

std::vector<Scenario> scenarios()
{
    const std::pair<const char*, std::function<HB_AudioObject*(HB_AudioMan*)>> makers[] = {
        {"Envelope", [](HB_AudioMan* e) { return new Quenta3_Envelope(e, "Env1: Envelope 1"); }},
        {"LFO", [](HB_AudioMan* e) { return new Quenta3_LFO(e, "LFO1: LFO 1"); }},
        {"MSEG", [](HB_AudioMan* e) { return new Quenta3_MSEG(e, "MSEG1: MSEG 1", 0); }},
        {"ModMath", [](HB_AudioMan* e) { return new Quenta3_ModMathImpl(e, "MMath1: ModMath 1"); }},
    };
    const std::pair<const char*, Fill> fills[] = {{"Zero", Fill::kZero},
                                                  {"Huge", Fill::kHuge},
                                                  {"NegativeHuge", Fill::kNegativeHuge},
                                                  {"NaN", Fill::kNaN},
                                                  {"Random", Fill::kRandom}};
    std::vector<Scenario> all;
    // Four makers times five fills give 20 scenarios.
    for (const auto& m : makers)
        for (const auto& f : fills)
            all.push_back({m.first, m.second, f.second});
    return all;
}

std::string scenarioName(const ::testing::TestParamInfo<Scenario>& info)
{
    static const char* kFillNames[] = {"Zero", "Huge", "NegativeHuge", "NaN", "Random"};
    // Gives names such as "LFO_NaN"; the parts hold only letters and the underscore, as GoogleTest
    // requires, and each pair is unique.
    return std::string(info.param.name) + "_" + kFillNames[static_cast<int>(info.param.fill)];
}

INSTANTIATE_TEST_SUITE_P(Modulators, ModulatorBounds, ::testing::ValuesIn(scenarios()), scenarioName);

// A source's call renders a span only where it lies inside the sub-block's four ticks and holds one
// at least: every start and count near the ends, and the extremes, whose sum would overflow.
TEST(ModulatorSpan, ASpanIsTakenOnlyInsideTheSubBlock)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    const int32_t values[] = {kMin, kMin + 1, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 8, kMax - 1, kMax};
    for (const int32_t start : values)
        for (const int32_t count : values)
        {
            // Added in 64 bits, because kMax + kMax does not fit in 32. For example, 3 + 1 ends at
            // 4 and is inside, while 3 + 2 ends at 5 and is not.
            const int64_t end = int64_t{start} + count;
            const bool inside = start >= 0 && count >= 1 && end <= 4;
            int32_t first = -1, n = -1;
            ASSERT_EQ(Q3Mod::controlSpan(&start, &count, first, n), inside) << start << " " << count;
            if (inside)
            {
                // Each tick holds four control values: start 1 with count 2 gives first 4 and n 8,
                // and the full span of 0 and 4 gives all 16.
                EXPECT_EQ(first, 4 * start);
                EXPECT_EQ(n, 4 * count);
            }
        }
    int32_t first = 0, n = 0;
    // As a start or as a count, 1 is valid, so the null pointer is the only reason for a refusal.
    const int32_t one = 1;
    EXPECT_FALSE(Q3Mod::controlSpan(nullptr, &one, first, n));
    EXPECT_FALSE(Q3Mod::controlSpan(&one, nullptr, first, n));
}

} // namespace
