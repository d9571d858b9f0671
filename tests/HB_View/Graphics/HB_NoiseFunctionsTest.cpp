/*
 * Pins down the noise generators behind the graphic filters by calling them directly and checking
 * properties of the results rather than stored pictures. The Perlin and cellular tests sample
 * small grids of points. The automaton tests first check the neighbour offsets, then run the grid
 * for zero and two steps and compare both results with the seeded random sequence.
 */
#include "Graphics/HB_NoiseFunctions.h"

#include "Graphics/HB_ViewGraphicFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

TEST(HB_NoiseFunctions, PerlinNoiseVanishesOnTheLatticeAndVariesBetween)
{
    double largest = 0.0;
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
        {
            EXPECT_EQ(perlinNoise2(x, y), 0.0) << x << "," << y;
            // The offsets keep each sample off the integer lattice, where the value is 0; without
            // a clearly non-zero sample, a function returning 0 everywhere would pass.
            largest = std::max(largest, std::fabs(perlinNoise2(x + 0.37, y + 0.61)));
            EXPECT_LE(std::fabs(perlinNoise2(x + 0.37, y + 0.61)), 1.0);
        }
    EXPECT_GT(largest, 0.05);
}

TEST(HB_NoiseFunctions, TheOctaveSumAddsScaledOctaves)
{
    const double x = 1.3, y = -2.7;
    EXPECT_EQ(perlinOctaveSum(x, y, 0, 2.0, 2.0), 0.0);
    EXPECT_EQ(perlinOctaveSum(x, y, -1, 2.0, 2.0), 0.0);
    EXPECT_EQ(perlinOctaveSum(x, y, 1, 2.0, 2.0), perlinNoise2(x, y));
    // With arguments 2 and 3, octave k is sampled at 3^k times the point and divided by 2^k,
    // giving divisors 1, 2 and 4.
    EXPECT_DOUBLE_EQ(perlinOctaveSum(x, y, 3, 2.0, 3.0),
                     perlinNoise2(x, y) + perlinNoise2(3 * x, 3 * y) / 2 + perlinNoise2(9 * x, 9 * y) / 4);
}

TEST(HB_NoiseFunctions, CellularNoiseIsAFunctionOfSeedAndPoint)
{
    int defined = 0, undefined = 0;
    for (float y = 0.05f; y < 4.f; y += 0.5f)
        for (float x = 0.1f; x < 4.f; x += 0.45f)
        {
            const float a = worleyNoise(x, y, 7);
            EXPECT_EQ(a, worleyNoise(x, y, 7));
            EXPECT_FALSE(std::isnan(a));
            (a == kUndefinedCellSample ? undefined : defined) += 1;
            if (a != kUndefinedCellSample)
            {
                EXPECT_GE(a, 0.f);
            }
        }
    EXPECT_GT(defined, 0);
    int differing = 0;
    for (float x = 0.1f; x < 4.f; x += 0.45f) differing += worleyNoise(x, 0.3f, 0) != worleyNoise(x, 0.3f, 1);
    EXPECT_GT(differing, 0) << "seeds 0 and 1 place different feature points";
}

TEST(HB_NoiseFunctions, TheAutomatonNeighbourhoodIsADiscOfRadiusFiveOffCentre)
{
    const auto& offsets = automatonNeighbourhood();
    EXPECT_EQ(offsets.size(), 79u);
    EXPECT_EQ(std::count_if(offsets.begin(), offsets.end(), [](const auto& o) { return o.activating; }), 29);
    std::set<std::pair<int, int>> present;
    for (const auto& o : offsets) present.insert({o.dx, o.dy});
    const struct
    {
        int dx, dy;
        // The disc is not symmetric: (-5, 0) belongs to it and (5, 0) does not, although (3, 4) is
        // just as far from the origin.
        bool inside;
    } cases[] = {{5, 0, false}, {0, 5, false}, {-5, 0, true}, {0, -5, true}, {0, 0, true}, {3, 4, true}, {-4, -4, false}};
    for (const auto& c : cases) EXPECT_EQ(present.count({c.dx, c.dy}) == 1, c.inside) << c.dx << "," << c.dy;
}

TEST(HB_NoiseFunctions, TheAutomatonStartsFromTheSeedAndStepsByOne)
{
    std::vector<float> cells, snapshot;
    runAutomaton(cells, snapshot, 6, 4, 11, 0, 1.f, 0.5f);
    HB_FilterRandom random(11);
    ASSERT_EQ(cells.size(), 24u);
    // Cells take one random draw each in index order, so changing the fill order breaks this.
    for (float c : cells) EXPECT_EQ(c, random.next());
    const auto seeded = cells;
    std::vector<float> again;
    runAutomaton(cells, snapshot, 6, 4, 11, 2, 1.f, 0.5f);
    runAutomaton(again, snapshot, 6, 4, 11, 2, 1.f, 0.5f);
    EXPECT_EQ(cells, again);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        // Two steps of plus or minus 1 either cancel out or add up to 2.
        const float change = std::fabs(cells[i] - seeded[i]);
        EXPECT_TRUE(change < 1e-5f || std::fabs(change - 2.f) < 1e-5f) << change;
    }
    // The vector still holds 24 cells here, so a zero width has to empty it.
    runAutomaton(cells, snapshot, 0, 4, 11, 2, 1.f, 0.5f);
    EXPECT_TRUE(cells.empty());
}
