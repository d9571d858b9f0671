/*
 * Checks the plain data side of the multi-stage envelope without a view: the default block, the
 * packed settings word, the curve of a segment, and the reading of raw bytes into a block. Reading
 * is the gate for outside data: it copies no more than a block, fills what a short source lacks
 * from the default block, and repairs values out of range. Most cases start from the fresh block
 * and change a few fields, so its defaults matter to the other tests too.
 */
#include "Controls/Envelopes/HB_MultiStageBlock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

TEST(MultiStageBlock, FreshBlock)
{
    const HB_MultiStageBlock b = makeFreshMultiStageBlock();
    EXPECT_EQ(b.numSegments, 16);
    EXPECT_EQ(b.loopStart, 4);
    EXPECT_EQ(b.loopEnd, 12);
    EXPECT_EQ(b.settings, 0u);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_FLOAT_EQ(b.points[i].x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(b.points[i].y, 0.f);
        EXPECT_FLOAT_EQ(b.points[i].bendY, -0.3f);
    }
    // A bend belongs to the segment that starts at its point. Point 32 only ends the last possible
    // segment, so it carries none.
    EXPECT_FLOAT_EQ(b.points[32].bendY, 0.f);
}

TEST(MultiStageBlock, Settings)
{
    // An edit mode beyond the highest one, 2, is brought down to it when unpacked.
    EXPECT_EQ(unpackMultiStageSettings(7).editMode, 2);
    const uint32_t word = packMultiStageSettings({1, 4, 24});
    // One byte per field, edit mode lowest: 1572864 + 1024 + 1 = 1573889.
    EXPECT_EQ(word, 24u * 65536u + 4u * 256u + 1u);
    const HB_MultiStageSettings back = unpackMultiStageSettings(word);
    EXPECT_EQ(back.editMode, 1);
    EXPECT_EQ(back.unitSnap, 4);
    EXPECT_EQ(back.valueSnap, 24);
}

TEST(MultiStageBlock, SegmentShapes)
{
    HB_MultiStageBlock b = makeFreshMultiStageBlock();
    b.points[0] = {0, 0, 0, 0};
    b.points[1] = {3, 1, 0.5f, -0.5f};
    b.points[2] = {6, 0, 0, 0};
    // (0, 0): the straight line
    const HB_MultiStageSegmentCurve line = multiStageSegmentCurve(b, 0);
    for (float t : {0.f, 0.25f, 0.5f, 1.f})
    {
        // Both coordinates grow evenly with t, so the line is straight in its parameter as well as
        // in its shape.
        EXPECT_NEAR(line.at(t).x, 3.f * t, 1e-3f);
        EXPECT_NEAR(line.at(t).y, t, 1e-3f);
    }
    // equal magnitudes take the one-sided form towards (p0.x, p3.y) at strength 0.5
    const HB_MultiStageSegmentCurve bent = multiStageSegmentCurve(b, 1);
    EXPECT_NEAR(bent.c1.x, 3.5f, 1e-4f); // halfway from (4, 0.66667) to (3, 0)
    EXPECT_NEAR(bent.c1.y, 0.33333f, 1e-4f);
    EXPECT_NEAR(bent.c2.x, 4.f, 1e-4f); // halfway from (5, 0.33333) to (3, 0)
    EXPECT_NEAR(bent.c2.y, 0.16667f, 1e-4f);
    EXPECT_NEAR(bent.at(0.f).y, 1.f, 1e-6f);
    EXPECT_NEAR(bent.at(1.f).y, 0.f, 1e-5f);
    // Weighted as a cubic Bezier, the height here is (1 + 3 * 0.33333 + 3 * 0.16667 + 0) / 8 =
    // 0.3125, where the straight line would be at 0.5.
    EXPECT_LT(bent.at(0.5f).y, 0.5f); // fast start: down early
}

TEST(MultiStageBlock, ReadRepairsBlocksOutOfRange)
{
    struct Case
    {
        const char* what;
        void (*damage)(HB_MultiStageBlock&);
        void (*check)(const HB_MultiStageBlock&);
    };
    const Case cases[] = {
        {"count", [](HB_MultiStageBlock& b) { b.numSegments = 40; },
         [](const HB_MultiStageBlock& b) { EXPECT_EQ(b.numSegments, 32); }},
        {"negative count", [](HB_MultiStageBlock& b) { b.numSegments = -3; },
         [](const HB_MultiStageBlock& b)
         {
             // The loop cannot reach past the last segment, so an empty envelope pulls the loop
             // end down to 0 too.
             EXPECT_EQ(b.numSegments, 0);
             EXPECT_EQ(b.loopEnd, 0);
         }},
        {"loops",
         [](HB_MultiStageBlock& b)
         {
             b.loopStart = 14;
             b.loopEnd = 99;
         },
         [](const HB_MultiStageBlock& b)
         {
             // The end is limited to the 16 segments in use, not to the 32 possible; start 14
             // still lies before it and stays.
             EXPECT_EQ(b.loopEnd, 16);
             EXPECT_EQ(b.loopStart, 14);
         }},
        {"crossed loops",
         [](HB_MultiStageBlock& b)
         {
             b.loopStart = 10;
             b.loopEnd = 5;
         },
         [](const HB_MultiStageBlock& b) { EXPECT_EQ(b.loopStart, 5); }},
        {"order",
         [](HB_MultiStageBlock& b)
         {
             // A point earlier than its predecessor is raised to the predecessor's time, here 4,
             // and point 0 is put back to time 0.
             b.points[5].x = 2.f;
             b.points[0].x = 1.f;
         },
         [](const HB_MultiStageBlock& b)
         {
             EXPECT_FLOAT_EQ(b.points[5].x, 4.f);
             EXPECT_FLOAT_EQ(b.points[0].x, 0.f);
         }},
        {"values",
         [](HB_MultiStageBlock& b)
         {
             // NaN needs a replacement since no range comparison catches it; the other two are
             // clamped to the bend limit of 1 and the axis end of 128.
             b.points[3].y = NAN;
             b.points[4].bendX = 7.f;
             b.points[16].x = 900.f;
         },
         [](const HB_MultiStageBlock& b)
         {
             EXPECT_FLOAT_EQ(b.points[3].y, 0.f);
             EXPECT_FLOAT_EQ(b.points[4].bendX, 1.f);
             EXPECT_FLOAT_EQ(b.points[16].x, 128.f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HB_MultiStageBlock damaged = makeFreshMultiStageBlock();
        c.damage(damaged);
        LogCapture log;
        HB_MultiStageBlock read{};
        ASSERT_TRUE(readMultiStageBlock(&damaged, sizeof damaged, read));
        c.check(read);
        EXPECT_TRUE(log.contains("repaired"));
        // Repair returns whether it changed anything, so false here shows that one pass is enough.
        EXPECT_FALSE(repairMultiStageBlock(read)); // repaired once is valid
    }
}

TEST(MultiStageBlock, ReadTakesAtMostTheBlocksSize)
{
    std::vector<uint8_t> big(1000, 0);
    HB_MultiStageBlock source = makeFreshMultiStageBlock();
    source.numSegments = 3;
    source.loopStart = 1;
    source.loopEnd = 2;
    std::memcpy(big.data(), &source, sizeof source);
    HB_MultiStageBlock read{};
    ASSERT_TRUE(readMultiStageBlock(big.data(), big.size(), read));
    EXPECT_EQ(read.numSegments, 3);
    // a short block keeps the fresh block's tail
    ASSERT_TRUE(readMultiStageBlock(&source, 40, read));
    EXPECT_EQ(read.numSegments, 3);
    // Ten points of four floats put point 10 at least 160 bytes in, well past the 40 given, yet it
    // reads 10 and not 0.
    EXPECT_FLOAT_EQ(read.points[10].x, 10.f);
    EXPECT_FALSE(readMultiStageBlock(nullptr, 560, read));
    // Three segments with the loop from 1 to 2 are valid as they stand; points beyond the count do
    // not call for repair.
    EXPECT_FALSE(repairMultiStageBlock(source));
}

} // namespace
