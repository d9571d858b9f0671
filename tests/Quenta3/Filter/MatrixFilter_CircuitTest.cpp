// The matrix filter inside the framework's voice circuit: every voice runs its own filter voice,
// on one lane or on four, and a new note restarts that voice's filter.
#include "Filter/Q3MatrixFilterImpl.h"
#include "Filter/Q3MatrixFilterImpl_FVoice.h"

#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using simplevoicetest::SimpleVoiceRig;

namespace
{

constexpr int32_t kCircuitVoices = 8;

struct FilteredVoiceRig : SimpleVoiceRig
{
    explicit FilteredVoiceRig(bool multiCore) : SimpleVoiceRig(kCircuitVoices)
    {
        addTone();
        filter = Q3MatrixFilterImpl::create(&engine, "Filter1: Filter 1");
        circuit->add(filter);
        filter->setHost(engine.getHost());
        engage();
        setMultiCore(multiCore);
        auto& p = *static_cast<Quenta3_MatrixFilter::Parameter*>(filter->getDataBlock());
        p.Mode = 48;
        p.Cut = 60.f;
        p.Res = 80.f;
        p.Drv = 30.f;
    }

    Q3MatrixFilterImpl* filter = nullptr;
};

} // namespace

TEST(MatrixFilterCircuit, EveryVoiceFiltersAloneOnAnyNumberOfLanes)
{
    FilteredVoiceRig one(false);
    FilteredVoiceRig four(true);
    EXPECT_EQ(one.filter->getNumVoices(), kCircuitVoices);
    double energy = 0.0;
    for (int32_t block = 0; block < 40; ++block)
    {
        for (FilteredVoiceRig* rig : {&one, &four})
        {
            if (block == 0)
                for (int32_t v = 0; v < kCircuitVoices; ++v)
                    rig->noteOn(v % 4, 40 + 5 * v, 90.f, static_cast<uint32_t>(v * 8));
            if (block == 20) rig->noteOn(0, 90, 100.f, 17); // a further note restarts a voice
            rig->render();
        }
        for (int32_t v = 0; v < kCircuitVoices; ++v)
            for (int32_t c = 0; c < 2; ++c)
            {
                const float* a = one.voiceChannel(v, c);
                const float* b = four.voiceChannel(v, c);
                ASSERT_TRUE(a && b);
                for (int32_t i = 0; i < 64; ++i)
                {
                    ASSERT_TRUE(std::isfinite(a[i])) << block << " " << v;
                    ASSERT_EQ(a[i], b[i]) << "block " << block << " voice " << v << " sample " << i;
                    energy += std::fabs(a[i]);
                }
            }
    }
    EXPECT_GT(energy, 1.0);
    for (int32_t v = 0; v < kCircuitVoices; ++v)
    {
        const auto* voice = static_cast<const Q3MatrixFilterImpl::FVoice*>(four.filter->getVoice(v));
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->getRunRate(), 4.f * 44100.f) << "the ladder ran in voice " << v;
    }
}
