// The rows of unread modulators that a voice's render leaves unwritten stay as they stood at the
// next refresh, and the graph leaves their shown values, only while the engine's rows they were
// copied from have not moved. Whatever writes the engine's row of such a modulator between two
// blocks and says so (EngineRowWatch::moved; here the test) reaches every voice's row and shown value in
// the next block, as a refresh that copies every row would bring it.

#include "Model/HB_ModulationGraph.h"
#include "Quenta3_EngineTestRig.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

} // namespace

TEST(Quenta3VoiceRows, AWriteOfAnUnreadModulatorsEngineRowReachesEveryVoice)
{
    q3enginetest::EngineRig rig;
    rig.readyToPlay(64);
    HB_AudioObject* lfo = rig.engine.findModuleByName("LFO1");
    ASSERT_NE(lfo, nullptr);
    const int32_t row = lfo->getFirstModulationOutput();
    globalData& g = *rig.engine.getGlobalData();
    ASSERT_GT(row, 0);
    ASSERT_LT(row, std::min(g.modSignalCount, 63));
    for (const float key : {48.f, 55.f, 60.f, 64.f})
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, key, 100.f);
    for (int32_t b = 0; b < 8; ++b)
        rig.render(64);
    const auto& voices = rig.engine.getVoiceCircuit()->getVoiceEntries();
    int32_t leaving = 0;
    for (const auto& voice : voices)
        if (((voice.globals->getLeftRows() >> row) & 1u) != 0) ++leaving;
    ASSERT_GE(leaving, 4) << "the sounding voices leave the unread modulator's row";

    struct Write
    {
        const char* what;
        int32_t quarter; // -1: every quarter
        float value;
    };
    const Write writes[] = {
        {"a new value throughout", -1, 0.25f},
        {"the same value again", -1, 0.25f},
        {"one quarter", 3, -0.5f},
        {"-0 at the last quarter", 15, -0.f},
        {"a NaN at the last quarter", 15, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Write& w : writes)
    {
        SCOPED_TRACE(w.what);
        float* engineRow = g.modSignals[row];
        for (int32_t q = 0; q < 16; ++q)
            if (w.quarter < 0 || w.quarter == q) engineRow[q] = w.value;
        rig.engine.getVoiceCircuit()->engineRowWatch().moved();
        float written[16];
        std::memcpy(written, engineRow, sizeof(written));
        rig.render(64);
        int32_t checked = 0;
        for (const auto& voice : voices)
        {
            if (voice.handle->state == HB_VoiceManager::kVoiceFree || voice.silent != 0) continue;
            const ManagedGlobalData& data = *voice.globals;
            for (int32_t q = 0; q < 16; ++q)
                ASSERT_TRUE(sameBits(data.modSignals[row][q], written[q]))
                    << "voice " << voice.handle->voiceNumber << ", quarter " << q;
            EXPECT_TRUE(sameBits(data.modValues[row], written[15])) << "voice " << voice.handle->voiceNumber;
            ++checked;
        }
        EXPECT_GE(checked, 4);
        EXPECT_TRUE(sameBits(g.modValues[row], written[15])) << "the value the engine shows";
    }
}
