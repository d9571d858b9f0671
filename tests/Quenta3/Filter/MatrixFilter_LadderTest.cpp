// The Ladder kernels' recorded output: every type, plain and FM, at three rates, through a note
// with a trigger inside the first call, ramped parameters and a retrigger. Each case's output
// stays within the error bound of its stored reference audio; on request its bits also hash to
// the value recorded on the machine where the kernels were checked (ReferenceAudio.h).
#include "Filter/Q3LadderKernels.h"
#include "MatrixFilterKernelRig.h"
#include "ReferenceAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace MatrixFilterDSP;
using matrixfiltertest::InPlaceBlock;
using Quenta3_MatrixFilter::Parameter;

namespace
{

// FNV-1a over the bits of the output, which is also kept for the reference comparison.
void hashInto(uint64_t& h, const std::vector<float>& frames, std::vector<float>& kept)
{
    kept.insert(kept.end(), frames.begin(), frames.end());
    for (float x : frames)
    {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
}

struct LadderSetup
{
    UniversalFourPoleFilter record;
    TypeConstants constants;
};

// The record and constants as the voice prepares them for a type at an oversampled rate.
void prepare(LadderSetup& s, LadderType type, float rate)
{
    s.record.setSampleRate(rate);
    switch (type)
    {
    case LadderType::kLP24:
    case LadderType::kLP12:
        s.record.setFeedbackHighPass(50.f);
        s.record.setBias(0.02f, 0.0199973173f, 0.08f, 0.0798288733f);
        s.constants = {1.f, -0.5f, 1.5f, 1.f};
        break;
    case LadderType::kBP12:
    case LadderType::kBP6:
        s.record.setFeedbackHighPass(50.f);
        s.constants = {type == LadderType::kBP12 ? 2.f : 1.5f, -0.5f, -1.f, 0.f};
        break;
    default:
        s.record.setFeedbackHighPass(150.f);
        s.constants = {1.f, -0.5f, 1.f, 0.f};
        break;
    }
}

// Three calls of one type: a triggered start, a call with moving parameters, a retrigger.
uint64_t renderNote(LadderType type, bool fm, float hostRate, int32_t factor, std::vector<float>& output)
{
    Parameter p{};
    p.Cut = 52.f;
    p.Res = 87.f;
    p.Drv = 30.f;
    p.FM1 = 12.f;
    p.FM2 = -7.f;
    p.KeyScl = 50.f;
    p.filtFM = fm ? 9.f : 0.f;
    InPlaceBlock b(p, factor, hostRate);
    float mod1[16], mod2[16], pitch[16];
    for (int g = 0; g < 16; ++g)
    {
        mod1[g] = 0.05f * float(g) - 0.3f;
        mod2[g] = std::sin(0.4f * float(g));
        pitch[g] = 0.25f;
    }
    b.call.mod1 = mod1;
    b.call.mod2 = mod2;
    b.call.pitch = pitch;
    for (size_t i = 0; i < b.samples(); ++i)
    {
        b.sideL[i] = std::sin(0.013f * float(i));
        b.sideR[i] = std::cos(0.021f * float(i));
    }
    b.withSideChain();
    LadderSetup s;
    prepare(s, type, b.call.runRate);
    LadderFrame frame;
    Ramps ramps;
    uint64_t h = 0xcbf29ce484222325ull;

    b.call.triggerGroup = 5;
    runLadder(type, s.record, frame, ramps, s.constants, b.call, fm);
    EXPECT_TRUE(b.finite());
    hashInto(h, b.frames, output);

    b.next();
    b.call.triggerGroup = kNoTrigger;
    p.Cut = 81.f;
    p.Res = 96.f;
    p.Drv = 65.f;
    p.FM1 = -20.f;
    runLadder(type, s.record, frame, ramps, s.constants, b.call, fm);
    EXPECT_TRUE(b.finite());
    hashInto(h, b.frames, output);

    b.signal();
    b.call.resetPending = true;
    b.call.triggerGroup = 9;
    p.Res = 63.f;
    runLadder(type, s.record, frame, ramps, s.constants, b.call, fm);
    EXPECT_TRUE(b.finite());
    hashInto(h, b.frames, output);
    return h;
}

} // namespace

TEST(MatrixFilterLadder, KernelsKeepTheirRecordedOutput)
{
    struct Case
    {
        LadderType type;
        bool fm;
        uint64_t at48k;  // factor 4
        uint64_t at96k;  // factor 2
        uint64_t at44k1; // factor 4
    };
    const Case cases[] = {
        {LadderType::kLP24, false, 0xfbc97fcaf84b75d4, 0x84c1dba081bfdcc2, 0xc5fdf0fbc0238c65},
        {LadderType::kLP24, true, 0x02f4a0028357d3b4, 0x95c6c07a8f14d923, 0x7ed5e9f9f5ad6a46},
        {LadderType::kLP12, false, 0xefb7f84b796d9e8b, 0xd18ffd73ebe37775, 0x9dbe40233ca0c8e2},
        {LadderType::kLP12, true, 0xdd699af85270956f, 0xcca657ae65694ef7, 0x6ed0839fe7c5824f},
        {LadderType::kBP12, false, 0x0d2b33d3651476c2, 0x0409d28121b8d133, 0x7f6740789c563d28},
        {LadderType::kBP12, true, 0x78460abc25cabfe1, 0x59963d090986fc25, 0xd1c7680be5f309b5},
        {LadderType::kBP6, false, 0x0c28e7ba2c886e46, 0xf5ea1553ad55ed89, 0x6852fa860bdcb36d},
        {LadderType::kBP6, true, 0xf500a5664d4dc312, 0x4409e526e3be61f4, 0x33396251b730b823},
        {LadderType::kHP24, false, 0xa39838a83b806ded, 0x3a4f4135e32d2746, 0xd2adca7527e42b9c},
        {LadderType::kHP24, true, 0x49820411452ace57, 0x3586d61624b6c5f6, 0x00dce10b9a236991},
        {LadderType::kHP12, false, 0x4fb9641e4be4b454, 0xbf98ef44931a5cf3, 0x534bf37e0b16af6c},
        {LadderType::kHP12, true, 0x1899673137f73df1, 0x234c29a1178cb1c0, 0x4696c15476f98909},
    };
    for (const Case& c : cases)
    {
        std::vector<float> output; // the three rates in turn
        const uint64_t hashes[] = {renderNote(c.type, c.fm, 48000.f, 4, output),
                                   renderNote(c.type, c.fm, 96000.f, 2, output),
                                   renderNote(c.type, c.fm, 44100.f, 4, output)};
        const std::string name = "ladder_" + std::to_string(int(c.type)) + (c.fm ? "_fm" : "");
        EXPECT_TRUE(q3reference::matchesReference(name, output));
        if (!q3reference::exactPinsRequested()) continue;
        EXPECT_EQ(hashes[0], c.at48k) << int(c.type) << " fm " << c.fm;
        EXPECT_EQ(hashes[1], c.at96k) << int(c.type) << " fm " << c.fm;
        EXPECT_EQ(hashes[2], c.at44k1) << int(c.type) << " fm " << c.fm;
    }
}
