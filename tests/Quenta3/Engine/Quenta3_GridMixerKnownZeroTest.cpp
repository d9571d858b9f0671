// The lanes the voice circuit tells the grid mixer hold +0 only (those the grid amplifier left
// silent at +0, when it ends the voice's run) must hold +0 only wherever the engine plays: the
// mixer reads them no more, and a lane of -0 or of sound taken for +0 would change the mix.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_GridMixer.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct KnownZeroCase
{
    const char* name;
    float voices;  // "Logic1" "Voices": fewer than the keys steal, with a fade
    int32_t keys;  // played together, then again, then released
    int32_t block; // host block: not a whole sub-block splits the voices' spans
};

class Quenta3GridMixerKnownZero : public ::testing::TestWithParam<KnownZeroCase>
{
  protected:
    void TearDown() override { Quenta3_GridMixer::checkKnownPlusZero(false); }
};

void playKeys(q3enginetest::EngineRig& rig, int32_t keys, float velocity)
{
    for (int32_t k = 0; k < keys; ++k)
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, static_cast<uint32_t>(7 * k), 48.f + 5.f * k,
                                        velocity);
}

TEST_P(Quenta3GridMixerKnownZero, EveryLaneToldOfHoldsPlusZero)
{
    const KnownZeroCase& c = GetParam();
    q3enginetest::EngineRig rig;
    rig.readyToPlay(c.block);
    rig.set("Logic1", "Voices", c.voices);
    // the second column sounds too, panned: its lanes are read, the others' are told of
    rig.set("GridAmp", "Amp2Src", 0.f);
    rig.set("GridAmp", "Pan2", -40.f);
    Quenta3_GridMixer::checkKnownPlusZero(true);
    const auto blocks = [&](int32_t n)
    {
        for (int32_t b = 0; b < n; ++b)
            rig.render(c.block);
    };
    playKeys(rig, c.keys, 100.f);
    blocks(30);
    playKeys(rig, c.keys, 90.f); // each key again: restarts and steals
    blocks(30);
    playKeys(rig, c.keys, 0.f);
    blocks(300); // the release to silence
    const Quenta3_GridMixer::KnownPlusZeroCheck check = Quenta3_GridMixer::getKnownPlusZeroCheck();
    EXPECT_GT(check.lanes, 0u) << c.name;
    EXPECT_EQ(check.misses, 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Plays, Quenta3GridMixerKnownZero,
    ::testing::Values(KnownZeroCase{"chord", 8.f, 4, 256}, KnownZeroCase{"oneVoiceEach", 16.f, 12, 64},
                      KnownZeroCase{"stolen", 2.f, 6, 256}, KnownZeroCase{"stolenInShortBlocks", 3.f, 5, 48},
                      KnownZeroCase{"oddBlocks", 8.f, 3, 80}),
    [](const ::testing::TestParamInfo<KnownZeroCase>& info) { return std::string(info.param.name); });

} // namespace
