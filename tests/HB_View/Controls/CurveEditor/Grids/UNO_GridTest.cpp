// The curve editor's grids: line positions and labels, snapping and the grid units of the
// position text, for the even grid and the logarithmic one.

#include "Controls/CurveEditor/Grids/UNO_Grid_LogarithmicX.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace unogridtest
{

// Takes the abstract grid, so the even and the logarithmic tests share it. The label must come
// back terminated within 16 characters, as the buffer is turned into a string without a length.
std::string columnLabel(Abstract_UNO_Grid& grid, int i)
{
    char text[16];
    grid.getColumnLabel(i, text, sizeof text);
    return text;
}

TEST(UnoGrid, EvenColumnsOverOneUnit)
{
    UNO_Grid_NormalizedAdjustable grid;
    // Four columns per unit make five lines, because the lines at both ends count.
    ASSERT_EQ(grid.getNumColumns(1.f), 5);
    const float x[] = {0.f, 0.25f, 0.5f, 0.75f, 1.f};
    const char* const labels[] = {"1.1", "1.2", "1.3", "1.4", "2.1"};
    const bool major[] = {true, false, false, false, true};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(grid.getColumnX(i), x[i]) << i;
        EXPECT_EQ(columnLabel(grid, i), labels[i]) << i;
        EXPECT_EQ(grid.isMajorColumn(i), major[i]) << i;
    }
    // 2.5 units of four columns are 10 steps, plus the line at 0.
    EXPECT_EQ(grid.getNumColumns(2.5f), 11) << "the part of a unit counts its whole lines";

    // Plain labels drop the unit and show the line index plus one.
    grid.plainColumnLabels = true;
    EXPECT_EQ(columnLabel(grid, 0), "1");
    EXPECT_EQ(columnLabel(grid, 4), "5");

    ASSERT_EQ(grid.getNumRows(), 5);
    char row[8];
    grid.getRowLabel(1, row, sizeof row);
    EXPECT_STREQ(row, "0.75");
    EXPECT_FLOAT_EQ(grid.getRowY(4), 1.f);

    char small[3];
    grid.plainColumnLabels = false;
    grid.getColumnLabel(12345, small, sizeof small);
    EXPECT_STREQ(small, "30") << "a label is cut to the buffer";
}

TEST(UnoGrid, EvenSnapping)
{
    UNO_Grid_NormalizedAdjustable grid;
    struct Case
    {
        const char* what;
        vecT<float> in;
        bool snapX, snapY;
        vecT<float> out;
    };
    // Lines are 0.25 apart on both axes. X 0.45 is 0.05 from 0.5 but 0.2 from 0.25, so it goes
    // right. X may snap beyond the unit, as 1.2 does to 1.25, whereas Y is held between 0 and one
    // step above 1. An axis whose flag is off must come back unchanged.
    const Case cases[] = {
        {"nearer the left line", {0.3f, 0.4f}, true, false, {0.25f, 0.4f}},
        {"nearer the right line", {0.45f, 0.4f}, true, false, {0.5f, 0.4f}},
        {"left of the first line", {-0.1f, 0.4f}, true, false, {0.f, 0.4f}},
        {"past the last line", {1.2f, 0.4f}, true, false, {1.25f, 0.4f}},
        {"Y only", {0.3f, 0.4f}, false, true, {0.3f, 0.5f}},
        {"halfway: the lower row wins", {0.3f, 0.375f}, false, true, {0.3f, 0.25f}},
        {"far above: one step past the top", {0.3f, 5.f}, false, true, {0.3f, 1.25f}},
        {"below the bottom", {0.3f, -2.f}, false, true, {0.3f, 0.f}},
        {"both", {0.6f, 0.9f}, true, true, {0.5f, 1.f}},
        {"neither", {0.61f, 0.93f}, false, false, {0.61f, 0.93f}},
    };
    for (const Case& c : cases)
    {
        const vecT<float> p = grid.snap(c.in, c.snapX, c.snapY);
        EXPECT_FLOAT_EQ(p.x, c.out.x) << c.what;
        EXPECT_FLOAT_EQ(p.y, c.out.y) << c.what;
    }
}

TEST(UnoGrid, EvenGridPositionCountsCycles)
{
    UNO_Grid_NormalizedAdjustable grid;
    int cycle = 0;
    // 1.375 * 4 = 5.5 columns: one whole unit of 4, so the second cycle, with 1.5 columns left
    // over. Y 0.5 is 2 of the four rows.
    vecT<float> g = grid.toGridPosition(&cycle, {1.375f, 0.5f});
    EXPECT_EQ(cycle, 2);
    EXPECT_FLOAT_EQ(g.x, 1.5f);
    EXPECT_FLOAT_EQ(g.y, 2.f);

    // Reset first, so that an unwanted write by the plain-label call would show.
    cycle = 0;
    grid.plainColumnLabels = true;
    g = grid.toGridPosition(&cycle, {1.375f, 0.5f});
    EXPECT_EQ(cycle, 0) << "plain labels count no cycles";
    EXPECT_FLOAT_EQ(g.x, 5.5f);

    grid.plainColumnLabels = false;
    // A null cycle pointer is allowed; with nowhere to put the cycle, X keeps the undivided count
    // of 5.5.
    g = grid.toGridPosition(nullptr, {1.375f, 0.5f});
    EXPECT_FLOAT_EQ(g.x, 5.5f);
    // -2 * 4 = -8 stays whole, and cycle still holds the 0 from above.
    g = grid.toGridPosition(&cycle, {-2.f, 0.5f});
    EXPECT_EQ(cycle, 0) << "a negative cycle is not written";
    EXPECT_FLOAT_EQ(g.x, -8.f);
}

// Counts come from the module's descriptor; a damaged one must not divide by zero or overflow.
TEST(UnoGrid, EvenGridSurvivesBadSettingsAndPositions)
{
    UNO_Grid_NormalizedAdjustable grid;
    grid.columnsPerUnit = 0;
    grid.rows = -3;
    EXPECT_EQ(grid.getNumColumns(1.f), 2);
    EXPECT_FLOAT_EQ(grid.getColumnX(1), 1.f);
    EXPECT_TRUE(grid.isMajorColumn(1));
    EXPECT_EQ(columnLabel(grid, 1), "2.1");
    EXPECT_EQ(grid.getNumRows(), 2);
    EXPECT_TRUE(std::isfinite(grid.getRowY(1)));

    // Valid counts again, so the checks below test bad positions and widths on their own.
    grid.columnsPerUnit = 4;
    grid.rows = 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(grid.getNumColumns(nan), 0);
    // Converting 1e30 to int is undefined in C++, so the count has to be limited before the
    // conversion. The same holds for NaN, which gives no lines at all.
    EXPECT_LE(grid.getNumColumns(1e30f), 1000000);
    const vecT<float> far = grid.snap({1e30f, 0.5f}, true, false);
    EXPECT_TRUE(std::isfinite(far.x));
    int cycle = 0;
    EXPECT_TRUE(std::isfinite(grid.toGridPosition(&cycle, {nan, 0.5f}).y));
}

TEST(UnoGrid, LogarithmicColumnsAndLabels)
{
    UNO_Grid_LogarithmicX grid;
    EXPECT_EQ(grid.getNumColumns(1.f), 0) << "no lines before the first prepare";
    LogCapture log;
    // The first argument is the smallest distance wanted between lines, the second the width of
    // the curve. A distance of 0 thins nothing out, and width 1 is the expected one, so nothing is
    // logged.
    grid.prepare(0.f, 1.f);
    EXPECT_TRUE(log.lines().empty());
    const int n = grid.getNumColumns(1.f);
    ASSERT_EQ(n, 1024) << "0, every value 2 .. 1023, and 1";
    EXPECT_EQ(grid.getNumColumns(7.f), n) << "the width is ignored";

    struct Case
    {
        int index;
        const char* label;
        bool major;
    };
    // Without thinning, line i stands for the value i + 1, and powers of two are the major lines:
    // index 511 is 512. An index outside the table gives "n/a" and is not major.
    const Case cases[] = {{0, "1", true}, {1, "2", true}, {2, "3", false}, {3, "4", true}, {511, "512", true},
                          {1023, "1024", true}, {1024, "n/a", false}, {-1, "n/a", false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(columnLabel(grid, c.index), c.label) << c.index;
        EXPECT_EQ(grid.isMajorColumn(c.index), c.major) << c.index;
    }
    EXPECT_FLOAT_EQ(grid.getColumnX(1023), 1.f);
    // Indexes outside the table return values far from the curve instead of reading past its ends:
    // -1 below, 1000 above.
    EXPECT_FLOAT_EQ(grid.getColumnX(-1), -1.f);
    EXPECT_FLOAT_EQ(grid.getColumnX(1024), 1000.f);
    // X is log2(value) / 10, so the values 1..1024 span 0..1 and the value 3 is at about 0.158.
    EXPECT_FLOAT_EQ(grid.getColumnX(2), std::log2(3.f) / 10.f);
}

TEST(UnoGrid, LogarithmicColumnsThinOutWhenCrowded)
{
    UNO_Grid_LogarithmicX grid;
    grid.prepare(0.f, 1.f);
    // A copy, since the next prepare rebuilds columnX.
    const std::vector<float> dense = grid.columnX;

    // an octave is 0.1 wide: with 0.008 (8 px over 1000 px) the lines of 8 .. 15 are the first
    // closer than twice that, so the step doubles with each octave from 16 on: eight lines each
    grid.prepare(0.008f, 1.f);
    EXPECT_LT(grid.columnX.size(), dense.size());
    // The terms are the value 1, then 2..3, 4..7 and 8..15 in full, eight lines for each of the
    // six octaves from 16 to 1023, and the closing 1024: 64 lines.
    EXPECT_EQ(grid.columnX.size(), 1u + 2u + 4u + 8u + 8u * 6u + 1u);

    grid.prepare(1.f, 1.f);
    // A reference, so it shows the table of the latest prepare. Eight octaves start at 4, 8, up to
    // 512, which makes 3 + 2 * 8 + 1 = 20 lines.
    const std::vector<float>& sparse = grid.columnX;
    // 1, 2, 3; then every octave from 4 on keeps its first line and the one halfway up
    ASSERT_EQ(sparse.size(), 3u + 2u * 8u + 1u);
    // Indexes no longer equal value minus one after thinning, so the octave line is searched by
    // its X and the major flag is asked for with the index found.
    for (int octave = 0; octave <= 10; ++octave)
    {
        const float x = static_cast<float>(octave) / 10.f;
        bool found = false;
        for (size_t i = 0; i < sparse.size(); ++i)
            if (std::fabs(sparse[i] - x) < 1e-6f) found = grid.isMajorColumn(static_cast<int>(i));
        EXPECT_TRUE(found) << "octave line " << octave << " kept as a major line";
    }
    // Strictly rising positions also rule out the same line being stored twice.
    for (size_t i = 1; i < sparse.size(); ++i) EXPECT_LT(sparse[i - 1], sparse[i]) << i;

    LogCapture log;
    grid.prepare(1.f, 2.f);
    ASSERT_EQ(log.lines().size(), 1u);
    // Matches the message letter for letter as the grid writes it, spelling included.
    EXPECT_NE(log.lines()[0].find("UNO_Grid_LogarithmicX expects noramlized Curvewoidth of 1.0"), std::string::npos);
    EXPECT_EQ(grid.columnX.size(), 3u + 2u * 8u + 1u) << "the table is built all the same";
}

TEST(UnoGrid, LogarithmicSnapAndGridPosition)
{
    UNO_Grid_LogarithmicX grid;
    grid.prepare(1.f, 1.f);
    struct Case
    {
        const char* what;
        vecT<float> in;
        bool snapX, snapY;
        vecT<float> out;
    };
    // The lines for the values 2 and 3. X 0.12 is 0.02 from the first and about 0.038 from the
    // second, so it snaps to 0.1.
    const float two = 0.1f, three = std::log2(3.f) / 10.f;
    // X stops at the last line here: 1.7 becomes 1, where the even grid goes on past the unit.
    // Rows follow the even grid's rule, so Y 5 still ends at 1.25.
    const Case cases[] = {
        {"nearest line", {0.12f, 0.4f}, true, false, {two, 0.4f}},
        {"next line", {0.155f, 0.4f}, true, false, {three, 0.4f}},
        {"left of 0", {-0.3f, 0.4f}, true, false, {0.f, 0.4f}},
        {"past the end", {1.7f, 0.4f}, true, false, {1.f, 0.4f}},
        {"rows as the even grid", {0.12f, 5.f}, true, true, {two, 1.25f}},
        {"neither", {0.12f, 0.4f}, false, false, {0.12f, 0.4f}},
    };
    for (const Case& c : cases)
    {
        const vecT<float> p = grid.snap(c.in, c.snapX, c.snapY);
        EXPECT_FLOAT_EQ(p.x, c.out.x) << c.what;
        EXPECT_FLOAT_EQ(p.y, c.out.y) << c.what;
    }

    // A value the grid would not produce, so that any write to it is noticed.
    int cycle = -7;
    vecT<float> g = grid.toGridPosition(&cycle, {0.5f, 0.5f});
    // The inverse of the column formula: 2 to the power of 10 * 0.5 = 32.
    EXPECT_FLOAT_EQ(g.x, 32.f);
    EXPECT_FLOAT_EQ(g.y, 2.f);
    EXPECT_EQ(cycle, -7) << "no cycles on this grid";
    // X is limited to 0..1 before the power is taken, so 3 gives 1024 and -3 gives 1; NaN ends at
    // the lower limit as well.
    EXPECT_FLOAT_EQ(grid.toGridPosition(nullptr, {3.f, 0.f}).x, 1024.f);
    EXPECT_FLOAT_EQ(grid.toGridPosition(nullptr, {-3.f, 0.f}).x, 1.f);
    EXPECT_FLOAT_EQ(grid.toGridPosition(nullptr, {std::numeric_limits<float>::quiet_NaN(), 0.f}).x, 1.f);
}

} // namespace unogridtest
