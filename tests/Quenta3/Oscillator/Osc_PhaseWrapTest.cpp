// The renderer's phase wrap: every lane must hold the bits of phase - L floor(phase / L) (0 for a
// phase that is not finite), whichever road its group of four takes.

#include "Oscillator/Q3O_PhaseWrap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

constexpr int kLength = 2048;

float wrappedByFormula(float phase)
{
    if (!std::isfinite(phase)) return 0.0f;
    return phase - static_cast<float>(kLength) * std::floor(phase * (1.0f / static_cast<float>(kLength)));
}

// Phases a block leaves, and the edges of the truncating road and past them (2147483520 is the
// last float below 2^31; from 2^34 on every float holds whole cycles).
const std::vector<float>& phases()
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    static const std::vector<float> values = {0.0f,
                                              -0.0f,
                                              std::numeric_limits<float>::denorm_min(),
                                              1e-30f,
                                              0.5f,
                                              1.0f,
                                              2047.0f,
                                              2047.9999f,
                                              2048.0f,
                                              2048.5f,
                                              4095.75f,
                                              6143.125f,
                                              1e6f + 0.3f,
                                              16777215.0f,
                                              16777216.0f,
                                              16777218.0f,
                                              1e9f,
                                              2147483520.0f,
                                              2147483648.0f,
                                              4294967296.0f,
                                              17179869184.0f,
                                              3e38f,
                                              -1e-30f,
                                              -1.0f,
                                              -2047.5f,
                                              -2048.0f,
                                              -2048.5f,
                                              -1e9f,
                                              -3e38f,
                                              kInf,
                                              -kInf,
                                              std::numeric_limits<float>::quiet_NaN(),
                                              -std::numeric_limits<float>::quiet_NaN()};
    return values;
}

void expectWrapped(const float (&in)[4], const float (&out)[4], const char* what)
{
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(std::bit_cast<uint32_t>(out[lane]), std::bit_cast<uint32_t>(wrappedByFormula(in[lane])))
            << what << ": lane " << lane << " from " << in[lane];
}

} // namespace

TEST(OscPhaseWrap, EveryLaneHoldsTheFormulasBits)
{
    const std::vector<float>& values = phases();
    // each value with ordinary phases beside it, so that its group takes the road it leads to
    for (float value : values)
        for (int lane = 0; lane < 4; ++lane)
        {
            float in[4] = {100.25f, 2100.5f, 0.0f, 3.0f};
            in[lane] = value;
            float out[4] = {in[0], in[1], in[2], in[3]};
            Q3O::wrapFour<kLength>(out);
            expectWrapped(in, out, "beside ordinary phases");
        }
    // and every four in a row, across the table
    for (size_t i = 0; i < values.size(); ++i)
    {
        float in[4];
        for (size_t k = 0; k < 4; ++k)
            in[k] = values[(i + k) % values.size()];
        float out[4] = {in[0], in[1], in[2], in[3]};
        Q3O::wrapFour<kLength>(out);
        expectWrapped(in, out, "four of the table");
    }
}
