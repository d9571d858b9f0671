#include "Wavetable/HB_FrameDissimilarity.h"
#include "Wavetable/HB_FrameSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace WaveAnalysis;

namespace
{

// One bin of weight 1: a column's single value v makes pair values max/min of the two values.
SpectrumMatrix oneBinColumns(const std::vector<double>& values)
{
    SpectrumMatrix X(1, Eigen::Index(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        X(0, Eigen::Index(i)) = values[i];
    return X;
}

std::vector<uint64_t> listOf(const IndexVector& v)
{
    return std::vector<uint64_t>(v.data(), v.data() + v.size());
}

const RealVector kUnitWeight = RealVector::Ones(1);

} // namespace

TEST(WavetableSelection, GroupsSplitEvenlyAndPickTheirOddOneOut)
{
    // ten columns, K = 3: groups 0-3, 4-6, 7-9; one outlier per group
    const SpectrumMatrix X = oneBinColumns({1, 1, 9, 1, 1, 1, 8, 7, 1, 1});
    EXPECT_EQ(listOf(selectFramesByGroups(X, kUnitWeight, 3)), (std::vector<uint64_t>{2, 6, 7}));
    // chain: group 0 as above, then against the previous pick: 9 is farthest from a 1, 7 from 1
    EXPECT_EQ(listOf(selectFramesByChain(X, kUnitWeight, 3)), (std::vector<uint64_t>{2, 4, 7}));

    const SpectrumMatrix same = oneBinColumns({1, 1, 1, 1});
    EXPECT_EQ(listOf(selectFramesByGroups(same, kUnitWeight, 4)), (std::vector<uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(listOf(selectFramesByChain(same, kUnitWeight, 4)), (std::vector<uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(listOf(selectFramesByGroups(same, kUnitWeight, 2)), (std::vector<uint64_t>{0, 2})); // ties: earliest
    for (auto mode : {selectFramesByGroups, selectFramesByChain})
    {
        try
        {
            mode(same, kUnitWeight, 5);
            ADD_FAILURE() << "no error";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "The Signal is too short for this mode");
        }
        EXPECT_EQ(mode(SpectrumMatrix(1, 0), kUnitWeight, 0).size(), 0); // no candidates, no division
    }
}

TEST(WavetableSelection, BisectionAndNeighboursFinishWithTheBestK)
{
    // middle column most dissimilar: both sides are single columns, never picked
    EXPECT_EQ(listOf(selectFramesByBisection(oneBinColumns({1, 5, 1}), kUnitWeight, 3)), (std::vector<uint64_t>{1}));
    // between neighbours: 0 and 2 from the start, 1 picked between them; the finish keeps the two
    // with the highest neighbour scores
    const SpectrumMatrix three = oneBinColumns({1, 4, 2});
    // scores: s0 = 2*4 = 8, s1 = 4 + 2 = 6, s2 = 2*2 = 4: columns 0 and 1 stay
    EXPECT_EQ(listOf(selectFramesBetweenNeighbours(three, kUnitWeight, 2)), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(listOf(selectFramesBetweenNeighbours(three, kUnitWeight, 3)), (std::vector<uint64_t>{0, 1, 2}));

    const SpectrumMatrix many = oneBinColumns({1, 2, 1, 3, 1, 1, 6, 1, 2, 1, 1, 4});
    const IndexVector bisected = selectFramesByBisection(many, kUnitWeight, 4);
    EXPECT_LE(bisected.size(), 4);
    EXPECT_TRUE(std::is_sorted(bisected.data(), bisected.data() + bisected.size()));
    EXPECT_EQ(selectFramesBetweenNeighbours(many, kUnitWeight, 4).size(), 4);
    EXPECT_EQ(selectFramesByBisection(many, kUnitWeight, 0).size(), 0);

    // a rising row: each interval's most dissimilar column is its first, so every pick leaves the
    // rest as the next interval (totals 20 of 13.7, 9 of 7.7, 5 of 4.7, 2.75 of 2.7); the finish
    // keeps 0, 1 and 2 (neighbour scores 4, 3.5, 2.83 and 2.67)
    EXPECT_EQ(listOf(selectFramesByBisection(oneBinColumns({1, 2, 3, 4, 5, 6}), kUnitWeight, 3)),
              (std::vector<uint64_t>{0, 1, 2}));

    EXPECT_THROW(selectFramesByBisection(SpectrumMatrix(1, 0), kUnitWeight, 2), std::runtime_error);
    EXPECT_THROW(selectFramesBetweenNeighbours(oneBinColumns({1, 2}), kUnitWeight, 2), std::runtime_error);
}
