// The finished voice the engine shows keeps running its modulators, but leaves out the runs that
// would change nothing, and every voice gives a modulator that matrix slots modulate but nothing
// reads its idle run while the slots' calls would rest. Whatever reaches a voice meanwhile (notes,
// parameter changes, host modulation, a reader appearing) must leave the sound and the values the
// engine shows exactly as the full render leaves them: each situation renders twice, with the
// rests and with every run forced, and the two are compared sample for sample.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_ModulationGraph.h"
#include "Quenta3_EngineTestRig.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

struct RestEvent
{
    enum Kind
    {
        kNote,      // value: velocity, 0 ends the note
        kParameter, // module and name: the parameter; value: its new value
        kHostModulation,
        kBend,  // value: the pitch wheel, -1 .. +1
        kTarget // module and name: a matrix slot's target selector; target: the parameter it picks
    };
    int32_t block; // host block the event comes before
    Kind kind;
    const char* module;
    const char* name;
    float key;
    float value;
    const char* targetModule = nullptr;
    const char* targetName = nullptr;
};

struct RestSituation
{
    const char* name;
    int32_t block;  // host block size
    int32_t blocks; // host blocks rendered
    std::vector<RestEvent> events;
    const char* resting; // the module whose rests the phrase exercises; none: sounding voices idle
};

struct RestRender
{
    std::vector<float> samples; // left then right, block by block
    std::vector<float> shown;   // the engine's modulation values after each block
    uint64_t rested = 0;        // modulator runs left out
    uint64_t restedHere = 0;    // those of the situation's resting module
    uint64_t idled = 0;         // modulated modulator runs left at their idle run
};

void applyEvent(q3enginetest::EngineRig& rig, const RestEvent& e)
{
    switch (e.kind)
    {
    case RestEvent::kNote:
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, e.key, e.value);
        break;
    case RestEvent::kParameter:
        ASSERT_GE(rig.index(e.module, e.name), 0) << e.module << " " << e.name;
        rig.set(e.module, e.name, e.value);
        break;
    case RestEvent::kHostModulation:
        ASSERT_GE(rig.index(e.module, e.name), 0) << e.module << " " << e.name;
        rig.engine.setParameterModulation(rig.index(e.module, e.name), 0, -1, -1, 0, -1, e.value);
        break;
    case RestEvent::kBend:
        rig.engine.queueMidiEventFields(kMidiEventPitchBend, 0, 0, 0.f, e.value);
        break;
    case RestEvent::kTarget:
        ASSERT_GE(rig.index(e.targetModule, e.targetName), 0) << e.targetModule << " " << e.targetName;
        rig.set(e.module, e.name, static_cast<float>(rig.index(e.targetModule, e.targetName)));
        break;
    }
}

RestRender renderSituation(const RestSituation& s, bool rests)
{
    q3enginetest::EngineRig rig;
    rig.engine.getVoiceCircuit()->setModulatorsRest(rests);
    rig.readyToPlay(s.block);
    rig.set("GridAmp", "Amp1Src", 5.f); // "Envelope 1" shapes the sound
    rig.engine.getVoiceGrid()->setCellActive(0, 0, 1);
    RestRender r;
    for (int32_t b = 0; b < s.blocks; ++b)
    {
        for (const RestEvent& e : s.events)
            if (e.block == b) applyEvent(rig, e);
        rig.render(s.block);
        r.samples.insert(r.samples.end(), rig.left.begin(), rig.left.end());
        r.samples.insert(r.samples.end(), rig.right.begin(), rig.right.end());
        const globalData& g = *rig.engine.getGlobalData();
        r.shown.insert(r.shown.end(), std::begin(g.modValues), std::end(g.modValues));
    }
    if (auto* graph = dynamic_cast<HB_ModulationGraph*>(rig.engine.findModuleByName("MGraph")))
    {
        r.rested = graph->getRest().getRestedRuns();
        if (s.resting) r.restedHere = graph->getRest().getRestedRuns(rig.engine.findModuleByName(s.resting));
        r.idled = graph->getIdledPasses();
    }
    return r;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// The first value whose bits differ, or -1; values whose index modulo `period` is in `ignored`
// are passed over.
int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b, size_t period = 1,
                        const std::vector<bool>& ignored = {})
{
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i]) && (ignored.empty() || !ignored[i % period]))
            return static_cast<int64_t>(i);
    return -1;
}

// The modulation sources whose values differ between two instances that render alike (the note's
// random value and the noise draw from generators every instance of the process shares).
std::vector<bool> sourcesThatDiffer(const RestRender& a, const RestRender& b)
{
    std::vector<bool> differ(128, false);
    for (size_t i = 0; i < a.shown.size() && i < b.shown.size(); ++i)
        if (!sameBits(a.shown[i], b.shown[i])) differ[i % 128] = true;
    return differ;
}

// Notes on and off with long rests between them, parameters changed and host modulation arriving
// and leaving while the voice rests, each followed by a note that shows what its envelope kept.
std::vector<RestEvent> restingPhrase(int32_t scale)
{
    const auto at = [scale](int32_t block64) { return block64 / scale; };
    return {
        {0, RestEvent::kParameter, "Env1", "Release", 0.f, 6.f}, // short: the release reaches its floor soon
        {at(60), RestEvent::kNote, nullptr, nullptr, 60.f, 100.f},
        {at(100), RestEvent::kNote, nullptr, nullptr, 60.f, 0.f},
        {at(310), RestEvent::kParameter, "Env1", "Var2Typ", 0.f, 1.f}, // "Gain"
        {at(320), RestEvent::kParameter, "Env1", "Var2Dpt", 0.f, -50.f},
        {at(340), RestEvent::kNote, nullptr, nullptr, 64.f, 80.f},
        {at(380), RestEvent::kNote, nullptr, nullptr, 64.f, 0.f},
        {at(600), RestEvent::kHostModulation, "Env1", "Sustain", 0.f, -30.f},
        {at(640), RestEvent::kHostModulation, "Env1", "Attack", 0.f, 20.f},
        {at(700), RestEvent::kNote, nullptr, nullptr, 67.f, 120.f},
        {at(720), RestEvent::kHostModulation, "Env1", "Sustain", 0.f, 0.f},
        {at(760), RestEvent::kNote, nullptr, nullptr, 67.f, 0.f},
        {at(980), RestEvent::kParameter, "Env1", "Var2Typ", 0.f, 0.f},
        {at(1000), RestEvent::kNote, nullptr, nullptr, 60.f, 100.f},
        {at(1030), RestEvent::kNote, nullptr, nullptr, 60.f, 0.f},
        {at(1300), RestEvent::kParameter, "Env1", "Release", 0.f, 60.f},
        {at(1400), RestEvent::kNote, nullptr, nullptr, 48.f, 90.f},
        {at(1420), RestEvent::kNote, nullptr, nullptr, 48.f, 0.f},
    };
}

// Glides that start from the pitch a resting voice left, the wheel, a vibrato and a tuning offset
// arriving while it rests, and notes played again after each rest.
std::vector<RestEvent> glidePhrase(int32_t scale)
{
    const auto at = [scale](int32_t block64) { return block64 / scale; };
    return {
        {0, RestEvent::kParameter, "Env1", "Release", 0.f, 6.f},
        {0, RestEvent::kParameter, "PG1", "GldAmt", 0.f, 40.f}, // about a third of a second
        {at(40), RestEvent::kNote, nullptr, nullptr, 60.f, 100.f},
        {at(80), RestEvent::kNote, nullptr, nullptr, 60.f, 0.f},
        {at(300), RestEvent::kNote, nullptr, nullptr, 67.f, 100.f}, // glides up from 60
        {at(330), RestEvent::kNote, nullptr, nullptr, 67.f, 0.f},   // released mid-glide
        {at(480), RestEvent::kBend, nullptr, nullptr, 0.f, 0.5f},
        {at(520), RestEvent::kBend, nullptr, nullptr, 0.f, 0.f},
        {at(560), RestEvent::kParameter, "PG1", "VibDpt", 0.f, 40.f},
        {at(600), RestEvent::kParameter, "PG1", "VibDpt", 0.f, 0.f},
        {at(700), RestEvent::kParameter, "PG1", "TpFine", 0.f, 20.f},
        {at(760), RestEvent::kParameter, "PG1", "GldCrv", 0.f, 60.f},
        {at(800), RestEvent::kNote, nullptr, nullptr, 55.f, 90.f},
        {at(880), RestEvent::kNote, nullptr, nullptr, 55.f, 0.f},
        {at(1100), RestEvent::kParameter, "PG1", "TuType", 0.f, 3.f}, // "Hertz": no glide
        {at(1120), RestEvent::kNote, nullptr, nullptr, 62.f, 90.f},
        {at(1150), RestEvent::kNote, nullptr, nullptr, 62.f, 0.f},
    };
}

// "Retrigger" glides only over a note held while another starts: notes overlap and come back after
// each rest, so the trigger rows and the held keys change under a resting voice.
std::vector<RestEvent> retriggerPhrase(int32_t scale)
{
    const auto at = [scale](int32_t block64) { return block64 / scale; };
    return {
        {0, RestEvent::kParameter, "Env1", "Release", 0.f, 6.f},
        {0, RestEvent::kParameter, "PG1", "GldAmt", 0.f, 35.f},
        {0, RestEvent::kParameter, "PG1", "GldTrg", 0.f, 2.f},
        {at(40), RestEvent::kNote, nullptr, nullptr, 60.f, 100.f},
        {at(60), RestEvent::kNote, nullptr, nullptr, 64.f, 100.f},
        {at(70), RestEvent::kNote, nullptr, nullptr, 60.f, 0.f},
        {at(90), RestEvent::kNote, nullptr, nullptr, 64.f, 0.f},
        {at(320), RestEvent::kNote, nullptr, nullptr, 64.f, 110.f}, // the same key after the rest
        {at(340), RestEvent::kNote, nullptr, nullptr, 64.f, 0.f},
        {at(560), RestEvent::kParameter, "PG1", "GldTrg", 0.f, 0.f}, // "Always"
        {at(600), RestEvent::kNote, nullptr, nullptr, 48.f, 90.f},
        {at(660), RestEvent::kNote, nullptr, nullptr, 48.f, 0.f},
    };
}

// Matrix slots switched on and off while the voice rests: one moves the pitch by an LFO, one by a
// modulation maths output that nothing read before.
std::vector<RestEvent> slotPhrase(int32_t scale)
{
    const auto at = [scale](int32_t block64) { return block64 / scale; };
    return {
        {0, RestEvent::kParameter, "Env1", "Release", 0.f, 6.f},
        {0, RestEvent::kParameter, "MM1", "Source", 0.f, 18.f}, // "LFO 1"
        {0, RestEvent::kTarget, "MM1", "Dest1", 0.f, 0.f, "PG1", "TpFine"},
        {0, RestEvent::kParameter, "MM1", "Depth1", 0.f, 30.f},
        {0, RestEvent::kParameter, "MM2", "Source", 0.f, 30.f}, // "ModMath 1"
        {0, RestEvent::kTarget, "MM2", "Dest1", 0.f, 0.f, "PG1", "ModDpt"},
        {0, RestEvent::kParameter, "MM2", "Depth1", 0.f, 50.f},
        {0, RestEvent::kParameter, "MMath1", "x", 0.f, 40.f},
        {at(40), RestEvent::kNote, nullptr, nullptr, 60.f, 100.f},
        {at(80), RestEvent::kNote, nullptr, nullptr, 60.f, 0.f},
        {at(300), RestEvent::kParameter, "MM1", "Active", 0.f, 1.f},
        {at(380), RestEvent::kParameter, "MM1", "Active", 0.f, 0.f},
        {at(600), RestEvent::kParameter, "MM2", "Active", 0.f, 1.f},
        {at(700), RestEvent::kNote, nullptr, nullptr, 64.f, 100.f},
        {at(740), RestEvent::kNote, nullptr, nullptr, 64.f, 0.f},
        {at(960), RestEvent::kParameter, "MM2", "Active", 0.f, 0.f},
        {at(1000), RestEvent::kNote, nullptr, nullptr, 67.f, 100.f},
        {at(1030), RestEvent::kNote, nullptr, nullptr, 67.f, 0.f},
    };
}

// Matrix slots that modulate modulators: an envelope the sound reads, through a slew limiter from
// another envelope, and an LFO that nothing reads until a change makes the sound read it while the
// voice rests, through a slew limiter whose depth moves just before and a sample-and-hold that
// another LFO triggers while the voice rests.
std::vector<RestEvent> modulatedModulatorPhrase(int32_t scale)
{
    const auto at = [scale](int32_t block64) { return block64 / scale; };
    constexpr float kConstant = 14.f, kLfo1 = 18.f, kLfo2 = 19.f, kLfo3 = 20.f, kEnv2 = 27.f; // sources
    return {
        {0, RestEvent::kParameter, "Env1", "Release", 0.f, 6.f},
        {0, RestEvent::kParameter, "Env2", "Release", 0.f, 10.f},
        {0, RestEvent::kParameter, "LFO1", "Trig", 0.f, 0.f}, // "Free"
        {0, RestEvent::kParameter, "LFO2", "Trig", 0.f, 0.f},
        {0, RestEvent::kParameter, "LFO2", "Rate", 0.f, 1.3f},
        {0, RestEvent::kParameter, "MM1", "Source", 0.f, kEnv2},
        {0, RestEvent::kTarget, "MM1", "Dest1", 0.f, 0.f, "Env1", "Decay"},
        {0, RestEvent::kParameter, "MM1", "Depth1", 0.f, 40.f},
        {0, RestEvent::kParameter, "MM1", "Slew1", 0.f, 2.f}, // "Smooth"
        {0, RestEvent::kParameter, "MM2", "Source", 0.f, kLfo2},
        {0, RestEvent::kParameter, "MM2", "SH1", 0.f, kLfo1},
        {0, RestEvent::kTarget, "MM2", "Dest1", 0.f, 0.f, "LFO3", "Symtry"},
        {0, RestEvent::kParameter, "MM2", "Depth1", 0.f, 90.f},
        {0, RestEvent::kParameter, "MM3", "Source", 0.f, kConstant},
        {0, RestEvent::kTarget, "MM3", "Dest1", 0.f, 0.f, "LFO3", "Rate"},
        {0, RestEvent::kParameter, "MM3", "Depth1", 0.f, 40.f},
        {0, RestEvent::kParameter, "MM3", "Slew1", 0.f, 1.f}, // "Fast"
        {at(40), RestEvent::kNote, nullptr, nullptr, 60.f, 100.f},
        {at(80), RestEvent::kNote, nullptr, nullptr, 60.f, 0.f},
        {at(200), RestEvent::kParameter, "MM1", "Depth1", 0.f, -30.f},
        {at(300), RestEvent::kParameter, "MM3", "Depth1", 0.f, -60.f},      // the slew moves again
        {at(304), RestEvent::kParameter, "GridAmp", "Pan1Src", 0.f, kLfo3}, // read while it moves
        {at(304), RestEvent::kParameter, "GridAmp", "Pan1Mod", 0.f, 80.f},
        {at(360), RestEvent::kNote, nullptr, nullptr, 64.f, 100.f},
        {at(400), RestEvent::kNote, nullptr, nullptr, 64.f, 0.f},
        {at(600), RestEvent::kParameter, "GridAmp", "Pan1Src", 0.f, 0.f}, // nothing reads LFO3
        {at(700), RestEvent::kNote, nullptr, nullptr, 67.f, 120.f},
        {at(760), RestEvent::kNote, nullptr, nullptr, 67.f, 0.f},
        {at(900), RestEvent::kParameter, "GridAmp", "Pan1Src", 0.f, kLfo3}, // read after a trigger
        {at(960), RestEvent::kParameter, "MM2", "SH1", 0.f, 0.f},           // the hold lets go while resting
        {at(1000), RestEvent::kNote, nullptr, nullptr, 60.f, 90.f},
        {at(1030), RestEvent::kNote, nullptr, nullptr, 60.f, 0.f},
    };
}

// Held notes whose voices sound throughout while matrix slots modulate two envelopes nothing reads:
// one slot's depth moves, one slews to its amount on the sustain level, and a reader of that
// envelope comes and goes while the notes sound (once while the slew still moves), so its run
// must pick up what the idle runs kept.
std::vector<RestEvent> soundingUnreadPhrase(int32_t scale)
{
    const auto at = [scale](int32_t block64) { return block64 / scale; };
    constexpr float kConstant = 14.f, kLfo1 = 18.f, kEnv2 = 27.f; // sources
    return {
        {0, RestEvent::kParameter, "Env1", "Release", 0.f, 6.f},
        {0, RestEvent::kParameter, "MM1", "Source", 0.f, kLfo1},
        {0, RestEvent::kTarget, "MM1", "Dest1", 0.f, 0.f, "Env3", "Decay"},
        {0, RestEvent::kParameter, "MM1", "Depth1", 0.f, 40.f},
        {0, RestEvent::kParameter, "MM2", "Source", 0.f, kConstant},
        {0, RestEvent::kTarget, "MM2", "Dest1", 0.f, 0.f, "Env2", "Sustain"},
        {0, RestEvent::kParameter, "MM2", "Depth1", 0.f, 30.f},
        {0, RestEvent::kParameter, "MM2", "Slew1", 0.f, 1.f}, // "Fast"
        {at(20), RestEvent::kNote, nullptr, nullptr, 60.f, 100.f},
        {at(200), RestEvent::kParameter, "MM1", "Depth1", 0.f, -20.f},
        {at(300), RestEvent::kParameter, "GridAmp", "Pan1Src", 0.f, kEnv2}, // read while the notes sound
        {at(300), RestEvent::kParameter, "GridAmp", "Pan1Mod", 0.f, 80.f},
        {at(420), RestEvent::kParameter, "GridAmp", "Pan1Src", 0.f, 0.f},
        {at(500), RestEvent::kNote, nullptr, nullptr, 64.f, 100.f},
        {at(560), RestEvent::kParameter, "MM2", "Depth1", 0.f, -10.f}, // the slew moves again, unread
        {at(564), RestEvent::kParameter, "GridAmp", "Pan1Src", 0.f, kEnv2}, // read while it settles
        {at(640), RestEvent::kParameter, "GridAmp", "Pan1Src", 0.f, 0.f},
        {at(700), RestEvent::kNote, nullptr, nullptr, 60.f, 0.f},
        {at(760), RestEvent::kNote, nullptr, nullptr, 64.f, 0.f},
    };
}

const std::vector<RestSituation>& restSituations()
{
    static const std::vector<RestSituation> situations = {
        {"block64", 64, 1600, restingPhrase(1), "Env1"},
        {"block256", 256, 400, restingPhrase(4), "Env1"},
        {"glide64", 64, 1300, glidePhrase(1), "PG1"},
        {"glide256", 256, 325, glidePhrase(4), "PG1"},
        {"retrigger64", 64, 900, retriggerPhrase(1), "PG1"},
        {"slots64", 64, 1300, slotPhrase(1), "PG1"},
        {"slots256", 256, 325, slotPhrase(4), "PG1"},
        {"modulatedModulators64", 64, 1300, modulatedModulatorPhrase(1), "Env1"},
        {"modulatedModulators256", 256, 325, modulatedModulatorPhrase(4), "Env1"},
        {"soundingUnread64", 64, 1000, soundingUnreadPhrase(1), nullptr},
        {"soundingUnread256", 256, 250, soundingUnreadPhrase(4), nullptr},
    };
    return situations;
}

class Quenta3QuietModulatorRest : public ::testing::TestWithParam<size_t>
{
};

TEST_P(Quenta3QuietModulatorRest, RestingModulatorsRenderWhatTheFullRunRenders)
{
    const RestSituation& s = restSituations()[GetParam()];
    const RestRender full = renderSituation(s, false);
    const std::vector<bool> random = sourcesThatDiffer(full, renderSituation(s, false));
    ASSERT_LE(std::count(random.begin(), random.end(), true), 4);
    const RestRender resting = renderSituation(s, true);
    EXPECT_EQ(full.rested, 0u);
    EXPECT_EQ(full.idled, 0u);
    if (s.resting)
    {
        EXPECT_GT(resting.rested, static_cast<uint64_t>(s.blocks / 2))
            << "the situation hardly let a modulator rest";
        EXPECT_GT(resting.restedHere, static_cast<uint64_t>(s.blocks / 4)) << s.resting << " hardly rested";
    }
    else
        EXPECT_GT(resting.idled, static_cast<uint64_t>(s.blocks)) << "the sounding voices hardly idled";
    const int64_t sample = firstDifference(full.samples, resting.samples);
    EXPECT_EQ(sample, -1) << "first differing sample in block " << sample / (2 * s.block);
    const int64_t shown = firstDifference(full.shown, resting.shown, 128, random);
    EXPECT_EQ(shown, -1) << "first differing shown value: block " << shown / 128 << ", source "
                         << shown % 128;
    EXPECT_GT(q3enginetest::blockRms(full.samples), 1e-4f) << "the notes must sound";
}

INSTANTIATE_TEST_SUITE_P(Situations, Quenta3QuietModulatorRest,
                         ::testing::Range<size_t>(0, restSituations().size()),
                         [](const ::testing::TestParamInfo<size_t>& info)
                         { return std::string(restSituations()[info.param].name); });

} // namespace
