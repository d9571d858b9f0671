/*
 * Keeps its columns as a list that prepare builds for the current zoom and the other column
 * methods and snap read. prepare therefore has to run before drawing or snapping, and again when
 * the zoom changes. Rows come from the base class.
 */
#include "Controls/CurveEditor/Grids/UNO_Grid_LogarithmicX.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr int kOctaves = 10; // X 0..1 is 1 .. 2^10

float harmonicAt(float x)
{
    return std::exp2(static_cast<float>(kOctaves) * x);
}

} // namespace

void UNO_Grid_LogarithmicX::prepare(float minSpacing, float curveWidth)
{
    if (curveWidth != 1.f) HB_STD::debugPrint("UNO_Grid_LogarithmicX expects noramlized Curvewoidth of 1.0");
    columnX.clear();
    columnX.push_back(0.f);
    // step at most doubles per octave, so it never exceeds half of first: each octave keeps its
    // power of two and at least one column between. With minSpacing 0.01, the last gap of 8..15 is
    // log2(15/14) / 10 = 0.00995, within 0.02, so 16..31 goes in steps of 2.
    int step = 1;
    for (int octave = 1; octave < kOctaves; ++octave)
    {
        const int first = 1 << octave, end = 2 << octave;
        for (int value = first; value < end; value += step)
            columnX.push_back(std::log2(static_cast<float>(value)) / static_cast<float>(kOctaves));
        const float spacing = columnX[columnX.size() - 1] - columnX[columnX.size() - 2];
        if (2.f * minSpacing >= spacing) step *= 2;
    }
    columnX.push_back(1.f);
}

int UNO_Grid_LogarithmicX::getNumColumns(float)
{
    return static_cast<int>(columnX.size());
}

float UNO_Grid_LogarithmicX::getColumnX(int i)
{
    // Indices outside the list give positions far off the 0..1 range on the matching side.
    if (i < 0) return -1.f;
    if (!inList(i)) return 1000.f;
    return columnX[static_cast<size_t>(i)];
}

void UNO_Grid_LogarithmicX::getColumnLabel(int i, char* text, int size)
{
    if (text == nullptr || size <= 0) return;
    const auto n = static_cast<size_t>(size);
    if (!inList(i))
    {
        std::snprintf(text, n, "n/a");
        return;
    }
    // Rounds, because the trip through log2 and exp2 can return slightly less than the whole
    // number.
    std::snprintf(text, n, "%d", static_cast<int>(std::floor(harmonicAt(columnX[static_cast<size_t>(i)]) + 0.5f)));
}

bool UNO_Grid_LogarithmicX::isMajorColumn(int i)
{
    if (!inList(i)) return false;
    const float octaves = static_cast<float>(kOctaves) * columnX[static_cast<size_t>(i)];
    // The tolerance absorbs float error yet stays below the distance of 1023 from its octave,
    // about 0.0014.
    return std::fabs(octaves - std::round(octaves)) < 0.0001f;
}

vecT<float> UNO_Grid_LogarithmicX::snap(vecT<float> position, bool snapX, bool snapY)
{
    vecT<float> result = position;
    if (snapX)
    {
        // Starts from X = 0, which is also the result for an empty list or a NaN position.
        float best = 0.f, bestDistance = std::fabs(position.x);
        for (float x : columnX)
        {
            const float distance = std::fabs(x - position.x);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = x;
            }
        }
        result.x = best;
    }
    if (snapY) result.y = this->snapY(position.y);
    return result;
}

// Leaves cycleOut unwritten, as this grid has no cycles. A non-finite X counts as 0 and gives
// harmonic 1.
vecT<float> UNO_Grid_LogarithmicX::toGridPosition(int*, vecT<float> position)
{
    const float x = std::isfinite(position.x) ? std::clamp(position.x, 0.f, 1.f) : 0.f;
    return {harmonicAt(x), position.y * static_cast<float>(rowSteps())};
}
