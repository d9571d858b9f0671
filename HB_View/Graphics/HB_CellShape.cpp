/*
 * Runs a cellular automaton on a square grid that wraps at its edges and paints the cells as grey
 * rectangles. The constructor fills the grid with random values; draw then restarts it if asked,
 * advances it on some paints and paints the current state. The countdown and the random generator
 * are shared by the shapes, so a paint of one shape also moves the countdown for the others.
 */
#include "Graphics/HB_CellShape.h"

#include "Drawing/HB_Context.h"
#include "DSP/HB_FastRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// GUI thread only, shared by every cell shape
int gGenerationCountdown = 0;
HB_FastRandom gCellRandom;

constexpr size_t kCells = static_cast<size_t>(HB_CellShape::kSide) * HB_CellShape::kSide;

} // namespace

HB_CellShape::HB_CellShape(HB_ViewMan* viewMan, int themeNumber)
    : HB_Shape(viewMan, themeNumber), mGrid(new float[kCells]), mPrevious(new float[kCells]),
      mTotals(new float[kCells])
{
    // new float[] leaves the cells uninitialised, so they are filled before the first generation
    // reads them.
    seed();
}

void HB_CellShape::resetGenerationCountdown()
{
    gGenerationCountdown = 0;
}

void HB_CellShape::seed()
{
    for (size_t i = 0; i < kCells; ++i)
        mGrid[i] = gCellRandom.next();
}

// The array d needs room for six descriptors, and the returned count must match the entries
// written.
int HB_CellShape::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    describe(d[0], "radius1", &radius1, 1.f, 50.f, 10.f, 1.f);
    describe(d[1], "radius2", &radius2, 1.f, 50.f, 10.f, 1.f);
    describe(d[2], "weight1", &weight1, 1.f, 50.f, 1.f, 1.f);
    describe(d[3], "weight2", &weight2, 1.f, 50.f, 1.f, 1.f);
    describe(d[4], "offset", &offset, -10.f, 10.f, 0.f, 0.1f);
    describe(d[5], "restart", &restart, -10.f, 10.f, 0.f, 0.1f);
    return 6;
}

void HB_CellShape::computeGeneration()
{
    std::memcpy(mPrevious.get(), mGrid.get(), kCells * sizeof(float));
    // script radii are not clamped on reading: the neighbourhood never reaches past the grid's size
    const float reach = radius1 + radius2;
    // A radius that is not finite cannot be converted to int and gives 0, which leaves the
    // neighbourhood empty and the totals 0.
    const int R = std::isfinite(reach) ? static_cast<int>(std::clamp(reach, 0.f, float(kSide))) : 0;
    // Splits the disc by squared distance. With both radii 10, R is 20: offsets up to 100 count
    // with weight1, those from 101 to 400 with -weight2.
    const float inner = std::trunc(radius1 * radius1);
    struct Offset
    {
        int dx, dy;
        float weight;
    };
    std::vector<Offset> neighbourhood;
    for (int dy = -R; dy < R; ++dy)
        for (int dx = -R; dx < R; ++dx)
        {
            const int d2 = dx * dx + dy * dy;
            if (d2 <= R * R) neighbourhood.push_back({dx, dy, static_cast<float>(d2) <= inner ? weight1 : -weight2});
        }
    // Wraps the indices, negative ones too, which holds only while kSide is a power of two. With a
    // side of 64, -1 & 63 is 63.
    constexpr int mask = kSide - 1;
    double sum = 0.0;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            float total = 0.f;
            for (const Offset& o : neighbourhood)
                total += o.weight * mPrevious[static_cast<size_t>(((row + o.dy) & mask) * kSide + ((column + o.dx) & mask))];
            mTotals[static_cast<size_t>(row * kSide + column)] = total;
            sum += total;
        }
    // The threshold needs the mean of all totals, so the cells change in a second pass. A step of
    // 1 clamped to 0 and 1 makes a cell of 0.3 either 1 or 0.
    const auto mean = static_cast<float>(sum / static_cast<double>(kCells));
    for (size_t i = 0; i < kCells; ++i)
        mGrid[i] = std::clamp(mPrevious[i] + (mTotals[i] > offset + mean ? 1.f : -1.f), 0.f, 1.f);
}

void HB_CellShape::draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float, float, float)
{
    // Moving the property away from its baseline acts as a trigger: it reseeds once, and putting
    // the value back keeps the next paint from doing it again.
    if (restart != mRestartBaseline)
    {
        seed();
        restart = mRestartBaseline;
    }
    // With a value of 4 the countdown restarts at 3, three paints use it up and the fourth
    // computes again.
    if (gGenerationCountdown-- <= 0)
    {
        computeGeneration();
        gGenerationCountdown = kPaintsPerGeneration - 1;
    }
    // The steps above run without a context too, so the state advances even when nothing can be
    // painted.
    if (!context) return;
    const float w = rect.w / kSide, h = rect.h / kSide;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            const float v = cell(row, column);
            context->setRGBA(v, v, v, 1.f);
            context->fillRect({rect.x + static_cast<float>(column) * w, rect.y + static_cast<float>(row) * h, w, h});
        }
}
