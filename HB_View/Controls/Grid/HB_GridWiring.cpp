/*
 * Reads pin counts and channels out of a cell's flags and traces an input back to the output that
 * feeds it; sCurve() separately gives the points for drawing such a wire.
 */
#include "Controls/Grid/HB_GridWiring.h"

#include <cmath>

int32_t HB_GridWiring::inputCount(uint32_t flags)
{
    if (flags & kNoInput) return 0;
    if (flags & kTwoInputs) return 2;
    if (flags & kFourInputs) return 4;
    return 1;
}

int32_t HB_GridWiring::outputCount(uint32_t flags)
{
    // Bits 24 and 25 hold the count less one: 0x3000000 means four outputs, both bits clear mean
    // one.
    return (flags & kNoOutput) ? 0 : static_cast<int32_t>((flags >> 24) & 3u) + 1;
}

int32_t HB_GridWiring::oneHotChannel(uint32_t flags, uint32_t firstBit)
{
    // With firstBit 0x100 the mask is 0xF00: flags 0x400 give 2, while 0x500 equals no single bit
    // and gives -1.
    const uint32_t field = flags & (firstBit * 0xFu);
    for (int32_t k = 0; k < 4; ++k)
        if (field == firstBit << k) return k;
    return -1;
}

int32_t HB_GridWiring::inputChannel(uint32_t flags, int32_t pin)
{
    if (flags & kFourInputs) return pin;
    if (pin == 0) return oneHotChannel(flags, 0x100);
    if (pin == 1) return oneHotChannel(flags, 0x4000);
    return -1;
}

std::optional<HB_GridWiring::Source> HB_GridWiring::findSignalSource(const CellAt& cellAt, ModuleCoord target,
                                                                     int32_t s, bool isEffect, int32_t channels,
                                                                     int32_t rows)
{
    const int32_t ch = target.channel;
    int32_t row = target.row;
    int32_t channel = ch - 1;
    if (ch <= s)
    {
        // Here nothing before the target in its row stands in channel s, so only an active
        // four-output module can feed it from there.
        const GridObject* self = cellAt(target);
        if (target.row < rows && ch > 0 && self && (self->flags & kActive))
            for (int32_t c = ch - 1; c >= 0; --c)
            {
                const GridObject* cell = cellAt({target.row, c});
                if (cell && (cell->flags & 0x3000021u) == 0x3000001u) return Source{{target.row, c}, s};
            }
        row = target.row - 1;
        channel = channels - 1;
    }
    for (; row >= 0; --row, channel = channels - 1)
        for (; channel >= 0; --channel)
        {
            const GridObject* cell = cellAt({row, channel});
            if (!cell || !(cell->flags & kActive)) continue;
            const int32_t m = outputCount(cell->flags);
            if (m == 4) return Source{{row, channel}, s};
            if (channel == s && m == 1) return Source{{row, channel}, 0};
        }
    // An effect grid falls back to channel s of the virtual input row, -1.
    if (isEffect) return Source{{-1, s}, 0};
    return std::nullopt;
}

std::vector<HB_GridWiring::Point> HB_GridWiring::sCurve(Point p0, Point p1, float e)
{
    std::vector<Point> points;
    const float distance = std::hypot(p1.x - p0.x, p1.y - p0.y);
    const int n = static_cast<int>(distance / 2.f);
    if (n < 1) return points;
    // Outer control points of a Catmull-Rom segment. Sharing the x of the opposite end makes the
    // curve vertical at both ends.
    const Point a{p1.x, p0.y + e};
    const Point b{p0.x, p1.y - e};
    auto at = [](float q0, float q1, float qa, float qb, float t) {
        return 0.5f * (2.f * q0 + (q1 - qa) * t + (2.f * qa - 5.f * q0 + 4.f * q1 - qb) * t * t +
                       (3.f * q0 - qa - 3.f * q1 + qb) * t * t * t);
    };
    points.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i)
    {
        // t runs from 1/n to 1, leaving out p0 and ending on p1; 20 units give 10 points.
        const float t = static_cast<float>(i) / static_cast<float>(n);
        points.push_back({at(p0.x, p1.x, a.x, b.x, t), at(p0.y, p1.y, a.y, b.y, t)});
    }
    return points;
}
