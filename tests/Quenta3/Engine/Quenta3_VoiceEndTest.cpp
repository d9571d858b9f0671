// Whatever ends a note (its release, a stolen voice, or the voice leaving the circuit's stacks while
// it sounds, once or again after coming back) the engine's output must fall to silence and stay
// there: a voice that is no longer rendered must not keep adding its last block.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Quenta3_EngineTestRig.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int32_t kEndBlock = 256;
constexpr float kSilence = 1e-6f;

struct VoiceEndCase
{
    const char* name;
    float logicVoices;   // "Logic1" "Voices": fewer than the keys steal
    float circuitVoices; // the circuit's voice count while the keys sound (the voices beyond it are
                         // taken out of their stacks); 0 leaves it
    int32_t keys;
    int32_t rounds; // the keys played (and the voices taken out) this often, the voice count put
                    // back between rounds
};

float blockPeak(const std::vector<float>& x)
{
    float peak = 0.f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

void queueKeys(q3enginetest::EngineRig& rig, int32_t keys, float velocity)
{
    for (int32_t k = 0; k < keys; ++k)
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, static_cast<uint32_t>(5 * k), 48.f + 3.f * k,
                                        velocity);
}

class Quenta3VoiceEnd : public ::testing::TestWithParam<VoiceEndCase>
{
};

TEST_P(Quenta3VoiceEnd, OutputFallsToSilenceAndStays)
{
    const VoiceEndCase& c = GetParam();
    q3enginetest::EngineRig rig;
    rig.readyToPlay(kEndBlock);
    rig.set("Logic1", "Voices", c.logicVoices);
    // straight to the circuit: the engine's own parameter keeps every voice
    HB_SimpleBufferedVoiceCircuit* circuit = rig.engine.getVoiceCircuit();
    const auto setCircuitVoices = [circuit](float value)
    {
        int32_t index = circuit->getNVoicesIndex();
        circuit->parameterChanged(&index, &value, nullptr);
    };
    const float allVoices = static_cast<float>(circuit->getNVoices());
    for (int32_t round = 0; round < c.rounds; ++round)
    {
        if (round > 0) setCircuitVoices(allVoices);
        queueKeys(rig, c.keys, 100.f);
        float loudest = 0.f;
        for (int32_t b = 0; b < 20; ++b)
        {
            rig.render(kEndBlock);
            loudest = std::max(loudest, blockPeak(rig.left));
        }
        ASSERT_GT(loudest, 0.001f) << c.name << " round " << round;
        if (c.circuitVoices > 0.f)
        {
            setCircuitVoices(c.circuitVoices);
            for (int32_t b = 0; b < 4; ++b)
                rig.render(kEndBlock);
        }
        queueKeys(rig, c.keys, 0.f);
        for (int32_t b = 0; b < 200; ++b) // the release and any tail
            rig.render(kEndBlock);
    }
    for (int32_t b = 0; b < 40; ++b)
    {
        rig.render(kEndBlock);
        ASSERT_LE(blockPeak(rig.left), kSilence) << c.name << " block " << b;
        ASSERT_LE(blockPeak(rig.right), kSilence) << c.name << " block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, Quenta3VoiceEnd,
                         ::testing::Values(VoiceEndCase{"released", 8.f, 0.f, 4, 1},
                                           VoiceEndCase{"stolen", 2.f, 0.f, 6, 1},
                                           VoiceEndCase{"leftTheStacks", 8.f, 1.f, 6, 1},
                                           VoiceEndCase{"stolenThenLeftTheStacks", 3.f, 2.f, 6, 1},
                                           VoiceEndCase{"leftTheStacksTwice", 8.f, 1.f, 6, 2}),
                         [](const ::testing::TestParamInfo<VoiceEndCase>& info)
                         { return std::string(info.param.name); });

// A chord that ends while several lanes render has its voices' ends announced once the lanes have
// joined. The notes that later land on those voices (the logic takes the voices in turn) must
// sound like any other: an end announced again at each later join would drop every one of them.
TEST(Quenta3VoiceEndOnLanes, NotesOnVoicesThatEndedOnSeveralLanesSound)
{
    q3enginetest::EngineRig rig;
    rig.readyToPlay(kEndBlock);
    rig.set("Logic1", "Voices", 8.f);
    HB_SimpleBufferedVoiceCircuit* circuit = rig.engine.getVoiceCircuit();
    circuit->getExtraCells()[HB_AbstractBufferedVoiceCircuit::kCellMultiCore] = 1;
    queueKeys(rig, 4, 100.f);
    for (int32_t b = 0; b < 4; ++b)
        rig.render(kEndBlock);
    ASSERT_TRUE(circuit->renderedOnSeveralLanes());
    queueKeys(rig, 4, 0.f);
    for (int32_t b = 0; b < 30; ++b) // the chord's release
        rig.render(kEndBlock);
    // one key at a time until every voice has played again, the chord's own voices last
    for (int32_t k = 0; k < circuit->getVoiceCount(); ++k)
    {
        const float key = 60.f + static_cast<float>(k);
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, key, 100.f);
        // held: every block sounds, not only the one before the first join
        float quietest = 1.f;
        for (int32_t b = 0; b < 6; ++b)
        {
            rig.render(kEndBlock);
            quietest = std::min(quietest, blockPeak(rig.left));
        }
        EXPECT_GT(quietest, 0.05f) << "key " << k;
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, key, 0.f);
        for (int32_t b = 0; b < 30; ++b)
            rig.render(kEndBlock);
    }
}

} // namespace
