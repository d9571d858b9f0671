#include "DSP/HB_SampleDelay.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Index of the first non-zero sample, or -1.
int firstNonZero(const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.f) return static_cast<int>(i);
    return -1;
}

struct DelayCase
{
    int64_t length;
    int expectedDelay;
};

class SampleDelayLength : public ::testing::TestWithParam<DelayCase>
{
};

// The impulse comes out exactly the set number of samples later: the delay equals the length.
TEST_P(SampleDelayLength, ImpulseIsDelayedByTheLength)
{
    const DelayCase c = GetParam();
    HB_SampleDelay delay;
    delay.set(c.length);
    std::vector<float> block(5000, 0.f);
    block[0] = 1.f;
    delay.process(block.data(), block.data(), static_cast<int32_t>(block.size()));
    EXPECT_EQ(firstNonZero(block), c.expectedDelay);
    EXPECT_EQ(delay.getLength(), c.expectedDelay);
}

INSTANTIATE_TEST_SUITE_P(SampleDelay, SampleDelayLength,
                         ::testing::Values(DelayCase{0, 0}, DelayCase{1, 1}, DelayCase{16, 16},
                                           DelayCase{4095, 4095}, DelayCase{4096, 4095},
                                           DelayCase{int64_t{1} << 40, 4095}, DelayCase{-5, 0}),
                         [](const auto& info)
                         {
                             const int64_t length = info.param.length;
                             return (length < 0 ? "Minus" + std::to_string(-length)
                                                : "Length" + std::to_string(length));
                         });

TEST(SampleDelay, LengthBeyondTheRingAlerts)
{
    LogCapture log;
    HB_SampleDelay delay;
    delay.set(4095);
    EXPECT_FALSE(log.contains("ALERT!"));
    delay.set(5000);
    EXPECT_TRUE(log.contains("ALERT! sampleDelay::set(): inLen (5000) >= mask (4095)"));
}

// Fed samples and processed samples share one ring, so bypass continues where feeding stopped.
TEST(SampleDelay, ProcessContinuesFromWrittenSamples)
{
    HB_SampleDelay delay;
    delay.set(4);
    const float fed[3] = {1.f, 2.f, 3.f};
    delay.write(fed, 3);
    std::vector<float> block(4, 9.f);
    delay.process(block.data(), block.data(), 4);
    EXPECT_EQ(block, (std::vector<float>{0.f, 1.f, 2.f, 3.f}));
}

TEST(SampleDelay, StartsSilentAndIgnoresEmptyBlocks)
{
    HB_SampleDelay delay;
    std::vector<float> block(8, 0.5f);
    delay.process(block.data(), block.data(), 0);
    delay.write(block.data(), -3);
    EXPECT_EQ(block, std::vector<float>(8, 0.5f));
    delay.process(block.data(), block.data(), 8);
    EXPECT_EQ(block, std::vector<float>(8, 0.f)); // default length 4095: only the zeroed ring
}

} // namespace
