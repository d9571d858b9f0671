// One bounds sweep over the DSP toolkit's units: zeros, +-1e5 and noise in, finite samples out.

#include "DSP/BaseNL.h"
#include "DSP/DSP_SVF.h"
#include "DSP/HB_Polyphase.h"
#include "DSP/HB_WaveBlend.h"

#include "DSP/Dsp2TestBuffers.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// Every processor here reads and writes exactly this many samples per call, and the wave blend
// also uses it as its table length.
constexpr int kBlock = 64;

// Processes one block of kBlock samples; keeps its state between calls.
using BlockProcessor = std::function<void(const float* in, float* out)>;

// make builds a new processor on each call, so filter memory from one test can't reach another.
// The name becomes part of the test name and must be unique and made of letters and digits.
struct Unit
{
    std::string name;
    std::function<BlockProcessor()> make;
};

// i runs on across blocks instead of restarting at 0, and gen belongs to the running test, which
// keeps the noise repeatable.
struct Input
{
    std::string name;
    std::function<float(int i, std::mt19937& gen)> sample;
};

// The state is held through shared_ptr because std::function copies its target; copies then
// continue with the same filter memory instead of splitting it.
BlockProcessor polyphase(int factor)
{
    auto p = std::make_shared<HB_Polyphase>();
    // Two interleaved channels at the raised rate: 2 * 64 * 32 = 4096 floats at the largest
    // factor.
    auto frames = std::make_shared<AlignedFloats>(2 * kBlock * factor);
    return [p, frames, factor](const float* in, float* out)
    {
        std::vector<float> negated(in, in + kBlock), right(kBlock);
        for (float& x : negated)
            x = -x;
        p->upsample_Interleave(frames->data(), in, negated.data(), kBlock, factor);
        // The raised-rate frames are checked before they are filtered down again. The sweep looks
        // only at out, so a bad value found here is passed on as a NaN.
        bool finite = true;
        for (size_t i = 0; i < frames->size(); ++i)
            finite = finite && std::isfinite((*frames)[i]);
        p->downsample_DeInterleave(out, right.data(), frames->data(), kBlock, factor);
        // Has to follow the downsampling, which would overwrite the mark.
        if (!finite) out[0] = NAN;
    };
}

BlockProcessor svfRecord(int response)
{
    auto c = std::make_shared<DSP_SVF::Coefficients>();
    // tan(pi * 0.1), about 0.325, is the prewarped form of a cutoff at a tenth of the sample rate.
    DSP_SVF::computeCoefficients(*c, response, float(std::tan(M_PI * 0.1)), 0.7f, 2.0f);
    return [c](const float* in, float* out)
    {
        for (int i = 0; i < kBlock; ++i)
            out[i] = c->tick(in[i]);
    };
}

BlockProcessor zeroDelay(int shape)
{
    auto block = std::make_shared<DSP_SVF_ZeroDelay::CoefficientBlock>();
    // The parameters are filled in first, because the two calls below work from the block, and the
    // filter is then built from the finished block.
    block->shape = shape;
    block->cutoff = 0.2f;
    block->resonance = 0.5f;
    block->gain = 6.0f;
    DSP_SVF_ZeroDelay::setShape(*block);
    DSP_SVF_ZeroDelay::computeStepCoefficients(*block);
    auto filter = std::make_shared<DSP_SVF_ZeroDelay>(*block);
    // Capturing the block along with the filter keeps it alive for as long as the filter is used.
    return [block, filter](const float* in, float* out)
    {
        for (int i = 0; i < kBlock; ++i)
            out[i] = filter->tick(in[i]);
    };
}

template <class Shape> BlockProcessor clip(std::function<void(Shape&)> setUp = {})
{
    auto s = std::make_shared<Shape>();
    // An empty std::function throws when called, so shapes without settings skip this step.
    if (setUp) setUp(*s);
    return [s](const float* in, float* out)
    {
        for (int i = 0; i < kBlock; ++i)
            out[i] = s->process(in[i]);
    };
}

// The input block becomes the table; it also drives the lane increments.
BlockProcessor blend(HB_WaveBlend::Kernel kernel, int sizeB)
{
    // The state stores raw pointers into the arrays beside it, so the whole set must stay at one
    // address. It is created on the heap, shared by pointer and never copied.
    struct Lanes
    {
        // Four lanes in 16-byte aligned arrays. The old gains start at 0 and the new ones at 1 and
        // 0.5, so the first block has a gain change to work through.
        AlignedFloats phase{4}, increment{4}, g1Old{4}, g1New{4, 1.0f}, g2Old{4}, g2New{4, 0.5f}, lastA{4},
            lastB{4};
        HB_WaveBlend::State state;
        std::vector<float> table = std::vector<float>(kBlock + 1);
    };
    auto l = std::make_shared<Lanes>();
    l->state = {kBlock,
                sizeB,
                l->phase.data(),
                l->increment.data(),
                l->g1Old.data(),
                l->g1New.data(),
                l->g2Old.data(),
                l->g2New.data(),
                l->lastA.data(),
                l->lastB.data(),
                0.3f,
                0.001f,
                0};
    return [l, kernel](const float* in, float* out)
    {
        std::copy(in, in + kBlock, l->table.begin());
        // One value past the end repeats the first, so interpolating between positions 63 and 64
        // wraps around the table.
        l->table[kBlock] = in[0];
        // The increments come from the input too: with 1e5 the lanes step by 1e5, 2e5, 3e5 and
        // 4e5, far beyond one pass of the table.
        for (int lane = 0; lane < 4; ++lane)
            l->increment[lane] = in[lane] * float(lane + 1);
        std::vector<float> frames(2 * kBlock, 0.0f);
        // table B is the first sizeB + 1 values of the same table
        kernel(l->state, l->table.data(), l->table.data(), 4, kBlock, frames.data(), false);
        // Adding the two channels lets a non-finite value in either one reach the checked output;
        // opposite infinities add up to NaN.
        for (int i = 0; i < kBlock; ++i)
            out[i] = frames[2 * i] + frames[2 * i + 1];
    };
}

// The position in this list is the test parameter, so the order must be the same on every call.
// Loop variables are captured by value because the lambdas run after the loops have ended.
std::vector<Unit> units()
{
    std::vector<Unit> u;
    for (int factor : {1, 2, 4, 8, 16, 32})
        u.push_back({"Polyphase" + std::to_string(factor), [factor] { return polyphase(factor); }});
    for (int response = 0; response < DSP_SVF::kNumResponses; ++response)
        u.push_back({"SVFResponse" + std::to_string(response), [response] { return svfRecord(response); }});
    for (int shape = 0; shape < DSP_SVF_ZeroDelay::kNumShapes; ++shape)
        u.push_back({"ZeroDelayShape" + std::to_string(shape), [shape] { return zeroDelay(shape); }});
    u.push_back({"HardClip", [] { return clip<HardClip<ADAA2>>(); }});
    u.push_back({"ParabolaClip", [] { return clip<ParabolaClip<ADAA2>>(); }});
    u.push_back({"FoldbackClip", [] { return clip<FoldbackClip<ADAA2>>(); }});
    u.push_back({"WedgeClip", [] { return clip<WedgeClip<ADAA1>>(); }});
    u.push_back({"CheatClip", [] { return clip<CheatClip<ADAA2>>(); }});
    // Builds both folders twice, once with at most 4 folds and once with the limit off, where
    // inputs of 1e5 may fold without bound.
    for (bool limit : {false, true})
    {
        const std::string suffix = limit ? "Limited" : "Free";
        u.push_back({"Trifolder" + suffix, [limit]
                     {
                         return clip<Trifolder<ADAA2>>([limit](Trifolder<ADAA2>& f)
                                                       { f.limitFolds = limit, f.folds = limit ? 4 : 0; });
                     }});
        u.push_back({"Parafolder" + suffix, [limit]
                     {
                         return clip<Parafolder<ADAA2>>([limit](Parafolder<ADAA2>& f)
                                                        { f.limitFolds = limit, f.folds = limit ? 4 : 0; });
                     }});
    }
    u.push_back(
        {"CenterClip", [] { return clip<CenterClip<ADAA1>>([](CenterClip<ADAA1>& c) { c.width = 0.3; }); }});
    u.push_back({"CenterClipSoft", [] {
                     return clip<CenterClipSoft<StandardNL>>([](CenterClipSoft<StandardNL>& c)
                                                             { c.threshold = 0.5; });
                 }});
    u.push_back({"BlendSingle", [] { return blend(HB_WaveBlend::singleTable, kBlock); }});
    u.push_back({"BlendTwo", [] { return blend(HB_WaveBlend::twoTables, kBlock); }});
    // The second table has half the length, 32, so it uses the first 33 values of the shared 65.
    u.push_back({"BlendSizes", [] { return blend(HB_WaveBlend::twoTableSizes, kBlock / 2); }});
    return u;
}

std::vector<Input> inputs()
{
    // The noise lambdas hold their own copy of this distribution and are mutable because drawing a
    // number changes it.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return {
        {"Zeros", [](int, std::mt19937&) { return 0.0f; }},
        {"PlusBig", [](int, std::mt19937&) { return 1e5f; }},
        {"MinusBig", [](int, std::mt19937&) { return -1e5f; }},
        {"AlternatingBig", [](int i, std::mt19937&) { return i % 2 ? 1e5f : -1e5f; }},
        {"Noise", [unit](int, std::mt19937& gen) mutable { return unit(gen); }},
        {"BigNoise", [unit](int, std::mt19937& gen) mutable { return 1e5f * unit(gen); }},
    };
}

// The first number selects the unit and the second the input.
class Dsp2BoundsSweep : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(Dsp2BoundsSweep, OutputStaysFinite)
{
    // Copies the entry, since the list it comes from is a temporary that is gone after this
    // statement.
    const Unit unit = units()[std::get<0>(GetParam())];
    const Input input = inputs()[std::get<1>(GetParam())];
    BlockProcessor process = unit.make();
    std::mt19937 gen(17);
    std::vector<float> in(kBlock), out(kBlock);
    // 64 blocks of 64 make 4096 samples through one processor, enough for an unstable filter to
    // build up over many calls.
    for (int block = 0; block < 64; ++block)
    {
        for (int i = 0; i < kBlock; ++i)
            in[i] = input.sample(block * kBlock + i, gen);
        process(in.data(), out.data());
        for (int i = 0; i < kBlock; ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << unit.name << " on " << input.name << ", block " << block
                                               << " sample " << i << ": " << out[i];
    }
}

// Pairs every unit with every input. The ranges are sized from the lists themselves, so a new
// entry is picked up without changes here, and a test is named after both, such as HardClip_Zeros.
INSTANTIATE_TEST_SUITE_P(
    AllUnits, Dsp2BoundsSweep,
    ::testing::Combine(::testing::Range(0, int(units().size())), ::testing::Range(0, int(inputs().size()))),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info)
    { return units()[std::get<0>(info.param)].name + "_" + inputs()[std::get<1>(info.param)].name; });

} // namespace
