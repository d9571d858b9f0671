/*
 * Tests a cell automaton that is drawn as a grid of grey squares. Painting drives it: a paint may
 * reseed the cells at random, may step them by one generation, and then draws them. The countdown
 * to the next generation is shared by all shapes, so tests that paint reset it first, or earlier
 * paints would shift their results.
 */
#include "Graphics/HB_CellShape.h"

#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

std::vector<float> cellGrid(const HB_CellShape& shape)
{
    std::vector<float> cells;
    for (int r = 0; r < HB_CellShape::kSide; ++r)
        for (int c = 0; c < HB_CellShape::kSide; ++c)
            cells.push_back(shape.cell(r, c));
    return cells;
}

// A small neighbourhood keeps a generation cheap.
std::unique_ptr<HB_CellShape> smallCellShape()
{
    auto shape = std::make_unique<HB_CellShape>(nullptr, 0);
    shape->radius1 = 1.f;
    shape->radius2 = 1.f;
    return shape;
}

} // namespace

TEST(HB_CellShape, ShapesShareOneGenerationEverySixthPaint)
{
    HB_CellShape::resetGenerationCountdown();
    auto a = smallCellShape(), b = smallCellShape();
    std::vector<int> changedAt;
    for (int paint = 1; paint <= 14; ++paint)
    {
        // Odd paints go to a and even ones to b, so paints 1, 7 and 13 all fall on a.
        HB_CellShape& shape = paint % 2 ? *a : *b;
        const auto before = cellGrid(shape);
        shape.drawDefault(nullptr, {0, 0, 256, 256}, 0.f);
        if (cellGrid(shape) != before) changedAt.push_back(paint);
    }
    // the first paint of each reseeds it; generations run on paints 1, 7 and 13 in total
    EXPECT_EQ(changedAt, (std::vector<int>{1, 2, 7, 13}));
    // Only a is checked: b was reseeded at paint 2 but had no generation, so its cells are still
    // random greys.
    for (float v : cellGrid(*a))
        ASSERT_TRUE(v == 0.f || v == 1.f) << "a generation turns cells fully on or off";
}

TEST(HB_CellShape, RestartReseedsOnceAndSpringsBack)
{
    HB_CellShape::resetGenerationCountdown();
    auto shape = smallCellShape();
    shape->drawDefault(nullptr, {0, 0, 256, 256}, 0.f); // reseeds and steps
    EXPECT_FLOAT_EQ(shape->restart, 0.f);
    shape->adjustParameter(shape->findParameter("restart"), 1.f);
    // Setting the parameter to 1 stores 0.1, and the next paint takes that as its request to
    // reseed and puts it back to 0.
    EXPECT_FLOAT_EQ(shape->restart, 0.1f);
    shape->drawDefault(nullptr, {0, 0, 256, 256}, 0.f);
    EXPECT_FLOAT_EQ(shape->restart, 0.f);
    int between = 0;
    for (float v : cellGrid(*shape))
        between += v > 0.f && v < 1.f ? 1 : 0;
    EXPECT_GT(between, 60000) << "fresh random cells, no generation yet";
}

TEST(HB_CellShape, WithoutNeighboursEveryCellFollowsTheOffset)
{
    struct Case
    {
        float offset, expected;
    };
    for (const Case& c : {Case{-1.f, 1.f}, Case{1.f, 0.f}})
    {
        HB_CellShape shape(nullptr, 0);
        // With both radii at 0 no neighbour counts, so the offset alone decides: -1 turns the
        // cells on and 1 turns them off.
        shape.radius1 = shape.radius2 = 0.f;
        shape.offset = c.offset;
        shape.computeGeneration();
        for (float v : cellGrid(shape))
            ASSERT_EQ(v, c.expected) << c.offset;
    }
}

TEST(HB_CellShape, DrawsEachCellInItsGrey)
{
    HB_CellShape::resetGenerationCountdown();
    auto shape = smallCellShape();
    shape->restart = 0.f; // keep the constructor's cells
    PixelTestContext context(256, 256);
    shape->drawDefault(&context, {0, 0, 256, 256}, 0.f);
    for (auto [row, column] : {std::pair{0, 0}, {17, 200}, {255, 255}})
    {
        // The cells are read after the paint, so the expected grey matches the state that was
        // drawn. Adding 0.5 rounds to nearest: 0.5 becomes 128. The column is the pixel's x and
        // the row its y.
        const auto grey = static_cast<uint8_t>(shape->cell(row, column) * 255.f + 0.5f);
        EXPECT_EQ(context.pixel(column, row), (Pixel{grey, grey, grey, 255})) << row << " " << column;
    }
}
