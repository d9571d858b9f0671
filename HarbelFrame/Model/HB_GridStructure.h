#pragma once
/* The grid block: the layout of a grid circuit as one 780-byte record, exchanged byte for byte
   between the grid circuit (its writer) and the editor's grid views and module selector. Little-
   endian; the counts and names inside come from presets and the editor, so every reader checks
   them before use. */

#include <cstddef>
#include <cstdint>

struct GridCell
{
    char name[8];   // module key, NUL-terminated when shorter than 8; empty first byte: empty cell
    uint32_t flags; // HB_GridCircuit::kCell...
};

struct GridStructure
{
    static constexpr uint32_t kTag = 0x47524944;        // the bytes "DIRG" in little-endian order
    static constexpr uint32_t kSwappedTag = 0x44495247; // written on a machine of the other order
    static constexpr int32_t kMaxRows = 16;
    static constexpr int32_t kMaxColumns = 4;
    static constexpr int32_t kNumCells = kMaxRows * kMaxColumns;

    uint32_t tag;
    int32_t GridChannels;      // columns, 1 to 4
    int32_t GridRows;          // 1 to 16
    GridCell cells[kNumCells]; // row-major over all 16 rows and 4 columns, whatever the counts say

    // A cell of the grid, or a virtual row of a view: -1 above the grid, the row count below it.
    struct ModuleCoord
    {
        int32_t row;
        int32_t channel;
        bool operator==(const ModuleCoord&) const = default;
    };

    GridCell& at(int32_t row, int32_t column) { return cells[row * kMaxColumns + column]; }
    const GridCell& at(int32_t row, int32_t column) const { return cells[row * kMaxColumns + column]; }
};

// The views' name for a cell.
using GridObject = GridCell;

static_assert(sizeof(GridCell) == 12);
static_assert(offsetof(GridCell, flags) == 8);
static_assert(sizeof(GridStructure) == 780);
static_assert(offsetof(GridStructure, GridChannels) == 4);
static_assert(offsetof(GridStructure, GridRows) == 8);
static_assert(offsetof(GridStructure, cells) == 12);
static_assert(sizeof(GridStructure::ModuleCoord) == 8);
