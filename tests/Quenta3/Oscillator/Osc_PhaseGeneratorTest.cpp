/*
 * Compares the phase generator with a plain single-threaded version of its formula, first draw by
 * draw and then with eight threads sharing one generator.
 */
#include "Oscillator/Q3O_PhaseGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

// The sequence computed step by step from the formula.
std::vector<float> phaseGeneratorReference(int count)
{
    std::vector<float> out;
    // Both counters rely on unsigned arithmetic wrapping at 32 bits; the wrap is part of the
    // sequence.
    uint32_t a = 0, b = 0;
    for (int i = 0; i < count; ++i)
    {
        a += 859219139u;
        b = (b ^ 0x8C52Fu) + a;
        // The low 23 bits become the fraction of a float between 1 and 2, and subtracting 1 moves
        // it to 0 up to just below 1. Low bits of 0x400000 give 1.5, hence 0.5.
        const uint32_t bits = 0x3F800000u | (b & 0x7FFFFFu);
        float r;
        std::memcpy(&r, &bits, sizeof(r));
        out.push_back(r - 1.0f);
    }
    return out;
}

} // namespace

TEST(OscPhaseGenerator, FollowsItsSequence)
{
    Q3O_PhaseGenerator generator;
    const std::vector<float> expected = phaseGeneratorReference(100);
    for (float value : expected)
    {
        const float r = generator.draw();
        ASSERT_EQ(r, value);
        ASSERT_TRUE(r >= 0.f && r < 1.f);
    }
}

// Voices drawing on several workers at once take every draw of the sequence exactly once.
TEST(OscPhaseGenerator, ConcurrentDrawsAreNeitherLostNorRepeated)
{
    constexpr int kThreads = 8;
    constexpr int kDraws = 4000;
    Q3O_PhaseGenerator generator;
    // Sized before the threads start, and each thread appends only to its own list, so the
    // generator is all they share while drawing.
    std::vector<std::vector<float>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&generator, &drawn, t]
            {
                for (int i = 0; i < kDraws; ++i)
                    drawn[t].push_back(generator.draw());
            });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<float> all;
    for (const auto& values : drawn)
        all.insert(all.end(), values.begin(), values.end());
    std::vector<float> expected = phaseGeneratorReference(kThreads * kDraws);
    // The threads interleave in no fixed order, so only the sorted values can be compared. Sorting
    // keeps duplicates, so a lost or repeated draw still shows.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}
