// Voices that start together read their first wave off the curve once: the others take the wave
// kept for the same key. A kept wave must be taken only for the very key it was read for, and a
// voice must play the bits it would have read itself.

#include "Oscillator/OscillatorTestRig.h"
#include "Oscillator/Q3O_SharedWave.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

using osctest::kFreeRow;
using osctest::Osc;
using osctest::OscRig;
using osctest::restartSharedDraws;

namespace
{

std::vector<float> rampWave(float slope)
{
    std::vector<float> wave(Q3O_SharedWave::kLength);
    for (int i = 0; i < Q3O_SharedWave::kLength; ++i)
        wave[i] = slope * float(i) - 1.0f;
    return wave;
}

} // namespace

TEST(OscSharedWave, TakesOnlyTheKeyItKept)
{
    const Q3O_SharedWave::Key kept{7, std::bit_cast<uint32_t>(37.5f), 1, 7};
    struct Case
    {
        const char* name;
        Q3O_SharedWave::Key key;
        bool taken;
    };
    const Case cases[] = {
        {"the same key", kept, true},
        {"another generation", {8, kept.positionBits, 1, 7}, false},
        {"another position", {7, std::bit_cast<uint32_t>(37.25f), 1, 7}, false},
        {"another curve maths", {7, kept.positionBits, 2, 7}, false},
        {"another instruction set", {7, kept.positionBits, 1, 6}, false},
    };
    Q3O_SharedWave shared;
    const std::vector<float> wave = rampWave(0.001f);
    std::vector<float> out(Q3O_SharedWave::kLength, 0.0f);
    EXPECT_FALSE(shared.take(kept, out.data())) << "nothing kept yet";
    shared.keep(kept, wave.data());
    for (const Case& c : cases)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        EXPECT_EQ(shared.take(c.key, out.data()), c.taken) << c.name;
        if (c.taken)
        {
            EXPECT_EQ(out, wave) << c.name;
        }
    }
    // a later wave replaces the kept one
    const std::vector<float> later = rampWave(0.0005f);
    shared.keep(cases[1].key, later.data());
    EXPECT_FALSE(shared.take(kept, out.data()));
    ASSERT_TRUE(shared.take(cases[1].key, out.data()));
    EXPECT_EQ(out, later);
}

namespace
{

constexpr int kRestarts = 6;
constexpr int kBlocksPerNote = 6;
constexpr int32_t kPosRow = kFreeRow;

// What changes before restart r of the one voice (its first wave then read again).
struct RestartCase
{
    const char* name;
    std::function<void(OscRig&)> setup;
    std::function<void(OscRig&, int)> beforeRestart;
};

// The voice restarted kRestarts times, each note kBlocksPerNote blocks: both channels of every block.
std::vector<float> playRestarts(const RestartCase& c, bool shared)
{
    Osc::allowSharedWaves(shared);
    restartSharedDraws();
    OscRig rig;
    rig.engine.globals.lastVoice = -1; // no voice shown: the plot's builds read for themselves
    rig.setKey(55.0);
    rig.set(Osc::kPosSrc, kPosRow);
    rig.set(Osc::kPosDpt, 100.f);
    std::fill_n(rig.row(kPosRow), 16, 0.f);
    if (c.setup) c.setup(rig);
    std::vector<float> out;
    for (int r = 0; r < kRestarts; ++r)
    {
        c.beforeRestart(rig, r);
        rig.voice().restart = 1;
        for (int b = 0; b < kBlocksPerNote; ++b)
        {
            rig.block();
            out.insert(out.end(), rig.engine.channel(0), rig.engine.channel(0) + 64);
            out.insert(out.end(), rig.engine.channel(1), rig.engine.channel(1) + 64);
        }
    }
    Osc::allowSharedWaves(true);
    return out;
}

// A curve of two points from (0, y0) to (1, y1).
void setLine(OscRig& rig, int32_t curve, float y0, float y1)
{
    UnoSpline::Array line;
    line.numPoints = 2;
    line.points[0].XY = {0.f, y0};
    line.points[1].XY = {1.f, y1};
    rig.osc->getGeometry()->setParameterComplex(curve, &line, sizeof(line));
}

} // namespace

// Every restart reads its first wave as a voice of its own would: at a morph position moved by
// modulation alone, after the curves were edited, in another curve-maths mode, and at a position
// that stands (where the kept wave serves).
TEST(OscSharedWave, RestartedVoicePlaysTheWaveItWouldRead)
{
    const RestartCase cases[] = {
        {"position stands", nullptr, [](OscRig&, int) {}},
        {"position moved by modulation", nullptr,
         [](OscRig& rig, int r) { std::fill_n(rig.row(kPosRow), 16, float(r % 3) * 0.45f); }},
        {"curves edited between notes", nullptr,
         [](OscRig& rig, int r) { setLine(rig, 1, 0.1f * float(r), 1.f - 0.1f * float(r)); }},
        {"curve maths switched", nullptr, [](OscRig& rig, int r) { rig.set(Osc::kCrvMath, float(r % 3)); }},
        {"instruction set switched", [](OscRig& rig) { rig.set(Osc::kCrvMath, 0); },
         [](OscRig& rig, int r) { rig.engine.globals.instructionSet = r % 2 == 0 ? 5 : 0; }},
    };
    for (const RestartCase& c : cases)
    {
        const std::vector<float> alone = playRestarts(c, false);
        const std::vector<float> shared = playRestarts(c, true);
        ASSERT_EQ(alone.size(), shared.size());
        for (size_t i = 0; i < alone.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(shared[i]), std::bit_cast<uint32_t>(alone[i]))
                << c.name << " sample " << i;
    }
}
