// A steady call (lane 0 alone from two equal tables at held gains) plans its units at once and plays
// them as one run, its wave updates made as copies without a build: the sound, the voice's whole
// record and the lines logged must stay exactly those of the units taken one by one. Two rigs render each
// block in turn, one planning steady calls and one not, and are compared after every block; the blocks are
// split into calls of one to four units, as a host's odd block sizes split them.

#include "Oscillator/OscillatorTestRig.h"
#include "ReadableParamName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using osctest::kFreeRow;
using osctest::kPitchRow;
using osctest::kTriggerRow;
using osctest::noChange;
using osctest::Osc;
using osctest::OscRig;
using osctest::restartSharedDraws;
using osctest::withSettings;

namespace
{

constexpr int kSteadyBlocks = 400;
constexpr int32_t kSourceRow = kFreeRow; // a modulation source for the case's parameter
constexpr int kToneWorksEffect = 2;

struct SteadyCase
{
    const char* name;
    float rate;
    std::function<void(OscRig&)> setup;
    std::function<void(OscRig&, int)> perBlock; // modulation, settings and events before block n
};

// The units of each call of block n: whole blocks and every split of one into two to four calls.
const std::vector<int>& callsOf(int n)
{
    static const std::vector<std::vector<int>> splits = {{4},    {1, 3},       {2, 2},   {4},
                                                         {3, 1}, {1, 1, 1, 1}, {1, 2, 1}};
    return splits[static_cast<size_t>(n) % splits.size()];
}

// One block as the case's calls; the output lands in channels 0 and 1.
void renderBlock(OscRig& rig, int n)
{
    rig.osc->preProcess(&rig.engine.globals);
    std::memset(rig.engine.channel(0), 0, sizeof(float) * 64);
    std::memset(rig.engine.channel(1), 0, sizeof(float) * 64);
    int32_t start = 0;
    for (int units : callsOf(n))
    {
        int32_t first = start, count = units;
        rig.record.process(&first, &count, &rig.record, &rig.engine.globals);
        start += units;
    }
    rig.engine.globals.totalTicks += 4;
    std::fill_n(rig.row(kTriggerRow), 16, 0.f); // a trigger lasts one block
}

// Every few blocks the row takes another value from control value `from` on.
std::function<void(OscRig&, int)> rowSteps(int32_t row, float low, float high, int every, int from)
{
    return [=](OscRig& rig, int n)
    {
        float* values = rig.row(row);
        std::fill_n(values, 16, (n / every) % 2 == 0 ? low : high);
        std::fill_n(values + from, 16 - from, ((n + 1) / every) % 2 == 0 ? low : high);
    };
}

const std::vector<SteadyCase>& steadyCases()
{
    const auto key = [](double k) { return static_cast<float>((k - 60.0) / 60.0); };
    static const std::vector<SteadyCase> cases = {
        {"steady", 48000.f, withSettings({}), noChange},
        {"resolution 0", 48000.f, withSettings({{Osc::kReso, 0}}), noChange},
        {"resolution 2", 48000.f, withSettings({{Osc::kReso, 2}}), noChange},
        {"resolution 0 at 44.1 kHz", 44100.f, withSettings({{Osc::kReso, 0}}), noChange},
        {"resolution 1 at 96 kHz", 96000.f, withSettings({{Osc::kReso, 1}}), noChange},
        // updates closer than a unit: the blend passes its end and is logged
        {"resolution 0 at 22.05 kHz", 22050.f, withSettings({{Osc::kReso, 0}}), noChange},
        {"resolution 0 at 8 kHz", 8000.f, withSettings({{Osc::kReso, 0}}), noChange},
        {"resolution changed", 48000.f, withSettings({}),
         [](OscRig& r, int n) { r.params().resolution = (n / 30) % 3; }},
        {"high key", 48000.f, withSettings({}, [](OscRig& r) { r.setKey(110.0); }), noChange},
        {"key steps inside a block", 48000.f, withSettings({{Osc::kReso, 0}}),
         rowSteps(kPitchRow, key(57.0), key(58.0), 7, 9)},
        {"key steps at the last unit", 48000.f, withSettings({}),
         rowSteps(kPitchRow, key(57.0), key(57.5), 5, 15)},
        {"vibrato", 48000.f, withSettings({}),
         [](OscRig& r, int n) { r.setKey(57.0 + 0.5 * std::sin(n * 0.1)); }},
        {"tune changed", 48000.f, withSettings({}),
         [](OscRig& r, int n) { r.params().pitch = (n / 40) % 2 == 0 ? 0.f : 3.f; }},
        // a row's NaN reads as 0, and the voice's pitch inputs are a NaN of the same bits once "Tune" moves
        {"tune changed over pitch rows that are not a number", 48000.f,
         withSettings({{Osc::kPiMSrc, kSourceRow}, {Osc::kPiMDpt, 2}}),
         [](OscRig& r, int n)
         {
             r.params().pitch = ((n + 5) / 10) % 2 == 0 ? 0.f : 2.f; // moves while the rows are NaN
             const float input = (n / 5) % 2 == 0 ? 0.f : std::numeric_limits<float>::quiet_NaN();
             std::fill_n(r.row(kPitchRow), 16, input);
             std::fill_n(r.row(kSourceRow), 16, input);
         }},
        {"tune modulation row", 48000.f, withSettings({{Osc::kPiMSrc, kSourceRow}, {Osc::kPiMDpt, 2}}),
         rowSteps(kSourceRow, 0.f, 0.5f, 6, 5)},
        {"morph position steps inside a block", 48000.f,
         withSettings({{Osc::kReso, 0}, {Osc::kPosSrc, kSourceRow}, {Osc::kPosDpt, 100}}),
         rowSteps(kSourceRow, 0.2f, 0.8f, 9, 6)},
        {"morph position steps, resolution 1", 48000.f,
         withSettings({{Osc::kPosSrc, kSourceRow}, {Osc::kPosDpt, 100}}),
         rowSteps(kSourceRow, 0.3f, 0.6f, 11, 13)},
        {"volume changed", 48000.f, withSettings({}),
         [](OscRig& r, int n) { r.params().volume = (n / 30) % 2 == 0 ? 50.f : 20.f; }},
        {"effect slots' rows move without an effect", 48000.f,
         withSettings({}, [](OscRig& r) { r.params().fx[0].source = r.params().fx[1].source = kSourceRow; }),
         [](OscRig& r, int n)
         {
             for (int q = 0; q < 16; ++q)
                 r.row(kSourceRow)[q] = static_cast<float>((n * 16 + q) % 23) / 23.f;
         }},
        {"effect switched on and off", 48000.f, withSettings({}),
         [](OscRig& r, int n)
         {
             Q3_OscFXSlot& slot = r.params().fx[0];
             slot.fx = (n / 50) % 2 == 0 ? 0 : kToneWorksEffect;
             slot.value = 60.f;
             slot.bypass = 0;
         }},
        {"DC block switched", 48000.f, withSettings({}),
         [](OscRig& r, int n) { r.params().dcBlock = (n / 60) % 2; }},
        {"curves changed", 48000.f, withSettings({}),
         [](OscRig& r, int n)
         {
             if (n % 45 == 20) r.voice().curvesChanged = 1; // as an edit of the curves marks every voice
         }},
        {"shown in some blocks", 48000.f, withSettings({{Osc::kPlotSrc, 1}}),
         [](OscRig& r, int n) { r.engine.globals.lastVoice = (n / 8) % 3 == 0 ? 0 : -1; }},
        {"volume moves and holds", 48000.f, withSettings({{Osc::kVolSrc, kSourceRow}, {Osc::kVolDpt, 30}}),
         rowSteps(kSourceRow, 0.f, 0.7f, 12, 0)},
        {"pan and width move", 48000.f, withSettings({}),
         [](OscRig& r, int n)
         {
             r.params().pan = (n / 25) % 2 == 0 ? 0.f : -40.f;
             r.params().width = (n / 35) % 2 == 0 ? 50.f : 10.f;
         }},
        {"phase offset changed", 48000.f, withSettings({}),
         [](OscRig& r, int n) { r.params().phaseOffset = static_cast<float>((n / 20) % 4) * 12.5f; }},
        {"detune changed", 48000.f, withSettings({}),
         [](OscRig& r, int n) { r.params().detune = (n / 30) % 2 == 0 ? 0.f : 7.f; }},
        {"unison 2", 48000.f, withSettings({{Osc::kVoices, 2}, {Osc::kDetune, 7}}), noChange},
        {"unison 4", 48000.f, withSettings({{Osc::kVoices, 4}, {Osc::kDetune, 20}}), noChange},
        {"unison 5", 48000.f, withSettings({{Osc::kVoices, 5}, {Osc::kDetune, 20}}), noChange},
        {"unison changed", 48000.f, withSettings({}),
         [](OscRig& r, int n) { r.params().voices = (n / 40) % 2 == 0 ? 1 : 3; }},
        {"restart and trigger", 48000.f, withSettings({{Osc::kPhsRst, 1}}),
         [](OscRig& r, int n)
         {
             if (n % 70 != 35) return;
             r.voice().restart = 1;
             r.row(kTriggerRow)[5] = 1.0f;
         }},
        {"restart with random phases", 48000.f, withSettings({{Osc::kPhsRst, 2}}),
         [](OscRig& r, int n)
         {
             if (n % 90 == 45) r.voice().restart = 1;
         }},
        // fixtures that set a voice's state apart where the renderer would rarely leave it: the
        // run must start from the history and read the table the units would
        {"histories apart", 48000.f, withSettings({{Osc::kReso, 0}}),
         [](OscRig& r, int n)
         {
             if (n % 5 == 2) r.voice().history[n % 2][0] += 0.125f;
         }},
        {"equal tables written apart", 48000.f, withSettings({{Osc::kReso, 0}}),
         [](OscRig& r, int n)
         {
             if (n % 6 == 3)
                 for (float& value : r.voice().tables[(n / 6) % 2])
                     value *= 0.5f;
         }},
    };
    return cases;
}

// A voice's record with what differs between two oscillators alone taken out (and the standing road's marks):
// the effect that last ran in a slot becomes its "FX" number, a key's guides (the geometry's) go, and so do
// the parts of a key that no comparison reads (a slot's record past its "FX" 0, left as it was).
class ComparableRecord
{
  public:
    explicit ComparableRecord(const OscRig& rig) : mRecord(std::make_unique<Osc::Voice>(*rig.osc->voiceAt(0)))
    {
        // which road the next call may take, which only the planning rig notes
        mRecord->standing = 0;
        std::memset(&mRecord->standingParams, 0, sizeof(mRecord->standingParams));
        std::memset(&mRecord->standingPlans, 0, sizeof(mRecord->standingPlans));
        mRecord->standingPlanCount = mRecord->lastStandingPlan = 0;
        for (int slot = 0; slot < 2; ++slot)
        {
            Q3_OscFXState& state = mRecord->fxState[slot];
            intptr_t effect = 0;
            for (int32_t fx = 1; fx <= 21 && state.lastEffect != nullptr; ++fx)
                if (rig.osc->getOscFX(fx) == state.lastEffect) effect = fx;
            state.lastEffect = reinterpret_cast<const Q3_OscFX*>(effect);
            Q3_OscFXSlot& key = mRecord->built.slot[slot];
            if (key.fx == 0)
                key = Q3_OscFXSlot{};
            else
                key.guideWaves = key.guideTables = nullptr;
        }
    }
    bool operator==(const ComparableRecord& other) const
    {
        return std::memcmp(mRecord.get(), other.mRecord.get(), sizeof(Osc::Voice)) == 0;
    }

  private:
    std::unique_ptr<Osc::Voice> mRecord;
};

class OscSteadyCalls : public testing::TestWithParam<size_t>
{
};

TEST_P(OscSteadyCalls, SoundAndVoiceExactlyLikeTheUnitsOneByOne)
{
    const SteadyCase& c = steadyCases()[GetParam()];
    OscRig planned(c.rate), oneByOne(c.rate);
    double energy = 0.0;
    for (OscRig* rig : {&planned, &oneByOne})
    {
        rig->engine.globals.lastVoice = -1; // nobody shows the voice unless the case says so
        rig->setKey(57.0);
        c.setup(*rig);
    }
    for (int n = 0; n < kSteadyBlocks; ++n)
    {
        std::vector<std::string> logged[2]; // a blend out of place is logged
        for (OscRig* rig : {&planned, &oneByOne})
        {
            c.perBlock(*rig, n);
            restartSharedDraws(); // both rigs draw the same random phases
            Osc::allowSteadyCalls(rig == &planned);
            LogCapture log;
            renderBlock(*rig, n);
            logged[rig == &planned ? 0 : 1] = log.lines();
        }
        Osc::allowSteadyCalls(true);
        ASSERT_EQ(logged[0], logged[1]) << c.name << ", block " << n;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                const float expected = oneByOne.engine.channel(ch)[i];
                ASSERT_EQ(std::bit_cast<uint32_t>(planned.engine.channel(ch)[i]),
                          std::bit_cast<uint32_t>(expected))
                    << c.name << ", block " << n << ", channel " << ch << ", sample " << i;
                energy += static_cast<double>(expected) * expected;
            }
        ASSERT_TRUE(ComparableRecord(planned) == ComparableRecord(oneByOne))
            << c.name << ": the voice's record differs after block " << n;
        ASSERT_EQ(planned.osc->getWaveUpdateCounter(), oneByOne.osc->getWaveUpdateCounter()) << c.name;
    }
    EXPECT_GT(energy, 1.0) << c.name << ": the case must sound";
}

INSTANTIATE_TEST_SUITE_P(Cases, OscSteadyCalls, testing::Range<size_t>(0, steadyCases().size()),
                         [](const testing::TestParamInfo<size_t>& info)
                         { return readableTestName(info.param, steadyCases()[info.param].name); });

} // namespace
