/*
 * Computes lines, labels and snapping directly from the two division counts, with no stored
 * positions. Access to the counts goes through columns and rowSteps, which keep the divisors at 1
 * or more. The logarithmic grid inherits the row side, including snapY.
 */
#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// Pointer positions may be anything (a drag far outside the view, a damaged curve): the count
// stays inside int range and NaN counts as 0.
int truncated(float value)
{
    // Infinity ends here too, giving 0 rather than the clamp's limit.
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, -1.0e6f, 1.0e6f));
}

} // namespace

int UNO_Grid_NormalizedAdjustable::columns() const
{
    return std::max(columnsPerUnit, int32_t{1});
}

int UNO_Grid_NormalizedAdjustable::rowSteps() const
{
    return std::max(rows, int32_t{1});
}

void UNO_Grid_NormalizedAdjustable::prepare(float, float) {}

int UNO_Grid_NormalizedAdjustable::getNumColumns(float curveWidth)
{
    // The extra 1 is the line at X = 0: 4 columns per unit give 5 lines for width 1 and 11 for
    // width 2.5.
    return truncated(static_cast<float>(columns()) * curveWidth + 1.f);
}

float UNO_Grid_NormalizedAdjustable::getColumnX(int i)
{
    return static_cast<float>(i) / static_cast<float>(columns());
}

void UNO_Grid_NormalizedAdjustable::getColumnLabel(int i, char* text, int size)
{
    if (text == nullptr || size <= 0) return;
    const auto n = static_cast<size_t>(size);
    if (plainColumnLabels)
        std::snprintf(text, n, "%d", i + 1);
    else
        std::snprintf(text, n, "%d.%d", i / columns() + 1, i % columns() + 1);
}

bool UNO_Grid_NormalizedAdjustable::isMajorColumn(int i)
{
    return i % columns() == 0;
}

int UNO_Grid_NormalizedAdjustable::getNumRows()
{
    return rowSteps() + 1;
}

float UNO_Grid_NormalizedAdjustable::getRowY(int i)
{
    return static_cast<float>(i) / static_cast<float>(rowSteps());
}

void UNO_Grid_NormalizedAdjustable::getRowLabel(int i, char* text, int size)
{
    if (text == nullptr || size <= 0) return;
    // Labels run opposite to Y: the row at 0.25 reads 0.75 and the top row 0.00.
    std::snprintf(text, static_cast<size_t>(size), "%.2f", 1.f - getRowY(i));
}

// The rows are tried up to one step above the top, so a drag above the curve area lands there.
float UNO_Grid_NormalizedAdjustable::snapY(float y)
{
    // A NaN never compares as closer, so it comes back unchanged.
    float best = y, bestDistance = 100000.f;
    const int last = getNumRows();
    for (int i = 0; i <= last; ++i)
    {
        const float distance = std::fabs(getRowY(i) - y);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = getRowY(i);
        }
    }
    return best;
}

vecT<float> UNO_Grid_NormalizedAdjustable::snap(vecT<float> position, bool snapX, bool snapY)
{
    vecT<float> result = position;
    if (snapX)
    {
        const int count = getNumColumns(position.x);
        const int k = std::max(count, 0);
        const float a = getColumnX(k);
        const int neighbour = count < 1 || position.x > a ? k + 1 : k - 1;
        const float b = getColumnX(neighbour);
        // An exact tie goes to a, so 0.375 snaps to 0.5.
        result.x = std::fabs(b - position.x) < std::fabs(a - position.x) ? b : a;
    }
    if (snapY) result.y = this->snapY(position.y);
    return result;
}

vecT<float> UNO_Grid_NormalizedAdjustable::toGridPosition(int* cycleOut, vecT<float> position)
{
    const float perUnit = static_cast<float>(columns());
    const vecT<float> plain{perUnit * position.x, position.y * static_cast<float>(rowSteps())};
    // On this path cycleOut is left unwritten, so the caller has to initialise it.
    if (cycleOut == nullptr || plainColumnLabels) return plain;
    // With 4 columns, X = 1.6 is 6.4 grid units: floor 6, divided by 4, gives cycle 1. cycleOut
    // becomes 2 and the returned X is 2.4 within that cycle.
    const int cycle = truncated(std::floor(plain.x)) / columns();
    if (cycle < 0) return plain;
    *cycleOut = cycle + 1;
    return {plain.x - static_cast<float>(cycle) * perUnit, plain.y};
}
