#pragma once
/* HB_GridWiring: the plain rules by which a grid's audio flows, read from the cell flags alone, so
   the grid view's wires can be checked without an editor. An input is fed by the nearest module
   before it (row by row from the top, left to right within a row) that writes the channel the input
   reads; a module with four outputs writes every channel. */

#include "Model/HB_GridStructure.h"

#include <functional>
#include <optional>
#include <vector>

struct HB_GridWiring
{
    using ModuleCoord = GridStructure::ModuleCoord;
    // The cell of a coordinate, virtual rows included; null outside the grid.
    using CellAt = std::function<const GridObject*(ModuleCoord)>;

    struct Source
    {
        ModuleCoord cell;
        int32_t pin; // output pin of the source
    };
    struct Point
    {
        float x, y;
    };

    static constexpr uint32_t kActive = 0x1, kNoInput = 0x10, kNoOutput = 0x20, kSideChain = 0x2000,
                              kTwoInputs = 0x200000, kFourInputs = 0x800000;

    static int32_t inputCount(uint32_t flags);
    static int32_t outputCount(uint32_t flags);
    // The channel named by a one-hot field of four bits from firstBit; -1 unless exactly one is set.
    static int32_t oneHotChannel(uint32_t flags, uint32_t firstBit);
    static int32_t inputChannel(uint32_t flags, int32_t pin);
    static int32_t sideChainChannel(uint32_t flags) { return oneHotChannel(flags, 0x4000); }

    static std::optional<Source> findSignalSource(const CellAt& cellAt, ModuleCoord target, int32_t sourceChannel,
                                                  bool isEffect, int32_t channels, int32_t rows);

    // The points after p0 of the S-curve from p0 to p1 that leaves p0 upwards and meets p1 from below
    // (y grows downwards), bulge in units; empty when the ends are under 2 units apart.
    static std::vector<Point> sCurve(Point p0, Point p1, float bulge);
};
