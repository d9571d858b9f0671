// HB_View_Grid: pins on the active cells and the signal wires between them, by the rules of
// HB_GridWiring and the cell geometry of HB_View_GridDrawing.cpp.
#include "Controls/Grid/HB_GridWiring.h"
#include "Controls/Grid/HB_View_Grid.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <cmath>
#include <cstdlib>

namespace
{

constexpr int kWireNormal = 0, kWireSideChain = 2;

} // namespace

// Spreads count pins evenly around the middle of the cell. With mPinDistance 10, two pins sit at
// -5 and 5, three at -10, 0 and 10, four at -15, -5, 5 and 15; other counts start at the middle.
vecT<float> HB_View_Grid::pinPosition(ModuleCoord c, int32_t index, bool output, int32_t count) const
{
    const HB_Rect cell = cellRect(c);
    float offset = 0.f;
    if (count == 2) offset = -mPinDistance / 2.f;
    if (count == 3) offset = -mPinDistance;
    if (count == 4) offset = -1.5f * mPinDistance;
    const float x = cell.x + mModuleWidth / 2.f + offset + mPinDistance * static_cast<float>(index);
    // The y is the outer end of the pin, above the cell for inputs and below it for outputs, which
    // is where wires attach.
    return {x, output ? cell.y + mModuleHeight + mPinWidth : cell.y - mPinWidth};
}

// Channels 0 to 3 have their own colour slots and other channels share the first. An empty slot
// falls back to kColourLine, and the result can still be null, so callers have to check it.
const HB_Colour* HB_View_Grid::laneColour(int32_t channel) const
{
    const int slot = kColourLineCh1 + (channel >= 0 && channel < 4 ? channel : 0);
    if (HB_Colour* colour = getColour(slot)) return colour;
    return getColour(kColourLine);
}

void HB_View_Grid::drawPins(HB_Context* context, ModuleCoord c, const GridObject& cell)
{
    auto cellAt = [this](ModuleCoord at) { return gridObjectAt(at); };
    if (HB_Graphic* pin = getGraphic(kGraphicPinInput))
    {
        const int32_t n = HB_GridWiring::inputCount(cell.flags);
        for (int32_t i = 0; i < n; ++i)
        {
            const vecT<float> p = pinPosition(c, i, false, n);
            // mPinHeight is the extent across and mPinWidth the extent down. An input's p.y is
            // already the top edge, so the pin ends at the top of the cell.
            pin->drawDefault(context, {p.x - mPinHeight / 2.f, p.y, mPinHeight, mPinWidth}, 1.f);
        }
        // The side chain pin appears only when its channel leads to a source, so an unconnected
        // one shows nothing.
        if (cell.flags & HB_GridWiring::kSideChain)
            if (auto source = HB_GridWiring::findSignalSource(cellAt, c, HB_GridWiring::sideChainChannel(cell.flags),
                                                              mIsEffect, mChannels, mRows))
            {
                const HB_Rect r = cellRect(c);
                // The pin leans towards its source: right of the middle for a higher channel, left
                // for a lower or equal one. drawWire computes the same offset, and the two must
                // change together or the wire misses the pin.
                const float d = c.channel < source->cell.channel ? mPinDistance : -mPinDistance;
                pin->drawDefault(context, {r.x + mModuleWidth / 2.f + d - mPinHeight / 2.f, r.y - mPinWidth, mPinHeight,
                                           mPinWidth},
                                 1.f);
            }
    }
    if (HB_Graphic* pin = getGraphic(kGraphicPinOutput))
    {
        const int32_t n = HB_GridWiring::outputCount(cell.flags);
        for (int32_t i = 0; i < n; ++i)
        {
            const vecT<float> p = pinPosition(c, i, true, n);
            // For outputs p.y is the lower end, so one mPinWidth is taken off to reach the top
            // edge of the drawn rectangle.
            pin->drawDefault(context, {p.x - mPinHeight / 2.f, p.y - mPinWidth, mPinHeight, mPinWidth}, 1.f);
        }
    }
}

void HB_View_Grid::drawWires(HB_Context* context)
{
    // The row index runs up to and including mRows, one further than the racks go. Coordinates
    // where gridObjectAt gives null are skipped.
    for (int32_t r = 0; r <= mRows; ++r)
        for (int32_t c = 0; c < mChannels; ++c)
        {
            const GridObject* cell = gridObjectAt({r, c});
            if (!cell || !(cell->flags & HB_GridWiring::kActive)) continue;
            const int32_t n = HB_GridWiring::inputCount(cell->flags);
            for (int32_t i = 0; i < n; ++i)
                drawWire(context, {r, c}, i, HB_GridWiring::inputChannel(cell->flags, i), kWireNormal);
            // The pin index 0 is only a filler, since drawWire places side chain wires without it.
            if (cell->flags & HB_GridWiring::kSideChain)
                drawWire(context, {r, c}, 0, HB_GridWiring::sideChainChannel(cell->flags), kWireSideChain);
        }
}

// Draws one wire backwards, from an input of the target cell t to the output that findSignalSource
// finds for channel s. Without a source nothing is drawn.
void HB_View_Grid::drawWire(HB_Context* context, ModuleCoord t, int32_t pin, int32_t s, int mode)
{
    auto cellAt = [this](ModuleCoord at) { return gridObjectAt(at); };
    const GridObject* target = gridObjectAt(t);
    const auto found = target ? HB_GridWiring::findSignalSource(cellAt, t, s, mIsEffect, mChannels, mRows) : std::nullopt;
    if (!found) return;
    const GridObject* source = gridObjectAt(found->cell);
    if (!source) return;
    const int32_t m = HB_GridWiring::outputCount(source->flags);
    // A straight line is possible only within one channel and when neither cell has one of these
    // flag bits.
    const bool curved = (target->flags & 0xA00010u) || (source->flags & 0x3000020u) || found->cell.channel != t.channel;
    if (mode != kWireSideChain && !curved)
    {
        const HB_Colour* colour = laneColour(t.channel);
        if (!colour) return;
        // Both ends share the middle of the lane, so the line is vertical, from the tip of the
        // input pin up to the tip of the output pin.
        const float x = cellRect(t).x + mModuleWidth / 2.f;
        context->setColour(colour);
        context->drawLine({x, cellRect(t).y - mPinWidth}, {x, cellRect(found->cell).y + mModuleHeight + mPinWidth}, 1.f);
        return;
    }
    HB_GridWiring::Point p0{};
    float bulge = 0.f;
    if (mode == kWireSideChain)
    {
        const HB_Rect r = cellRect(t);
        const float d = t.channel < found->cell.channel ? mPinDistance : -mPinDistance;
        p0 = {r.x + mModuleWidth / 2.f + d, r.y - mPinWidth};
        bulge = 5.f * rowPitch();
    }
    else
    {
        const vecT<float> p = pinPosition(t, pin, false, HB_GridWiring::inputCount(target->flags));
        p0 = {p.x, p.y};
        // Directly adjacent cells in a channel get a flat curve of 2 module heights. Otherwise the
        // bulge starts at 5 and grows by 2 per channel crossed: 5 for cells three rows apart in
        // one channel, 9 for cells two channels apart.
        const bool neighbours = found->cell.channel == t.channel && std::abs(t.row - found->cell.row) == 1;
        const float g = neighbours ? 2.f : 2.f * static_cast<float>(std::abs(t.channel - found->cell.channel)) + 5.f;
        bulge = g * mModuleHeight;
    }
    const vecT<float> q = pinPosition(found->cell, found->pin, true, m);
    const HB_Colour* colour = getColour(kColourSideChainLine);
    if (!colour) colour = laneColour(m > 1 ? found->pin : found->cell.channel);
    if (!colour) return;
    context->setColour(colour);
    // The curve is drawn as short straight pieces, with each point joined to the one before,
    // beginning at the target's pin.
    HB_GridWiring::Point previous = p0;
    for (const HB_GridWiring::Point& next : HB_GridWiring::sCurve(p0, {q.x, q.y}, bulge))
    {
        context->drawLine({previous.x, previous.y}, {next.x, next.y}, 1.f);
        previous = next;
    }
}
