// The lanes the voice circuit tells the grid mixer hold +0 only (those the grid amplifier left
// silent at +0, when it ends the voice's run) must hold +0 only wherever the engine plays: the
// mixer reads them no more, and a lane of -0 or of sound taken for +0 would change the mix.

#include "Engine/Quenta3_GridMixer.h"
#include "Quenta3_KnownZeroPlays.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using q3enginetest::KnownZeroPlay;
using q3enginetest::playKeys;

class Quenta3GridMixerKnownZero : public ::testing::TestWithParam<KnownZeroPlay>
{
  protected:
    void TearDown() override { Quenta3_GridMixer::checkKnownPlusZero(false); }
};

TEST_P(Quenta3GridMixerKnownZero, EveryLaneToldOfHoldsPlusZero)
{
    const KnownZeroPlay& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Plays, Quenta3GridMixerKnownZero, ::testing::ValuesIn(q3enginetest::kKnownZeroPlays),
                         q3enginetest::knownZeroPlayName);

} // namespace
