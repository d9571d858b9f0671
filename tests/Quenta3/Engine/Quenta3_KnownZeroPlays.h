#pragma once
// The plays the known +0 checks of the grid amplifier and the grid mixer share: keys struck
// together, again (restarts and steals) and released, with fewer voices than keys and host blocks
// that split the voices' spans.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace q3enginetest
{

struct KnownZeroPlay
{
    const char* name;
    float voices;  // "Logic1" "Voices": fewer than the keys steal, with a fade
    int32_t keys;  // played together, then again, then released
    int32_t block; // host block: not a whole sub-block splits the voices' spans
};

inline constexpr KnownZeroPlay kKnownZeroPlays[] = {
    {"chord", 8.f, 4, 256},    {"oneVoiceEach", 16.f, 12, 64},
    {"stolen", 2.f, 6, 256},   {"stolenInShortBlocks", 3.f, 5, 48},
    {"oddBlocks", 8.f, 3, 80},
};

inline std::string knownZeroPlayName(const ::testing::TestParamInfo<KnownZeroPlay>& info)
{
    return info.param.name;
}

inline void playKeys(EngineRig& rig, int32_t keys, float velocity)
{
    for (int32_t k = 0; k < keys; ++k)
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, static_cast<uint32_t>(7 * k), 48.f + 5.f * k,
                                        velocity);
}

inline void renderBlocks(EngineRig& rig, int32_t blocks, int32_t block)
{
    for (int32_t b = 0; b < blocks; ++b)
        rig.render(block);
}

} // namespace q3enginetest
