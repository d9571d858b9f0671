// A voice whose render throws is silent for that block, on the audio thread's lane and on the
// workers'; the other voices render, the failure is logged, and the lanes go on.

#include "ReadableParamName.h"
#include "TestSupport.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

namespace
{

constexpr int32_t kExceptionVoices = 8;

float voiceExceptionPeak(voicetest::VoiceRig& rig, int32_t voice)
{
    const float* samples = rig.voiceChannel(voice, 0);
    float peak = 0.f;
    for (int32_t i = 0; samples && i < 64; ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

class VoiceException : public ::testing::TestWithParam<bool> // multi-core
{
};

} // namespace

TEST_P(VoiceException, AThrowingVoiceIsSilentForItsBlockAndTheOthersPlay)
{
    voicetest::VoiceRig rig(kExceptionVoices);
    rig.addLogic();
    voicetest::TestVoiceModule* module = rig.addModule("Osc: Osc");
    rig.engage();
    rig.setMultiCore(GetParam());
    for (int32_t v = 0; v < kExceptionVoices; ++v)
    {
        module->level[static_cast<size_t>(v)] = 1.f;
        rig.noteOn(0, 40 + v);
    }
    rig.render();

    LogCapture log;
    for (int32_t round = 0; round < 3; ++round)
    {
        rig.circuit->throwingVoice = round % kExceptionVoices;
        rig.render();
        for (int32_t v = 0; v < kExceptionVoices; ++v)
            EXPECT_EQ(voiceExceptionPeak(rig, v), v == rig.circuit->throwingVoice ? 0.f : 1.f) << v;
    }
    EXPECT_TRUE(log.contains("ERROR: voice render: voice hook failed")) << log.text();

    rig.circuit->throwingVoice = -1;
    rig.render();
    for (int32_t v = 0; v < kExceptionVoices; ++v)
        EXPECT_EQ(voiceExceptionPeak(rig, v), 1.f) << v;
}

INSTANTIATE_TEST_SUITE_P(Lanes, VoiceException, ::testing::Bool(), ReadableParamName());
