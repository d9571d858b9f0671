#pragma once
/* HB_View_DPad::Table: the D-pad's table of choices, a plain grid with no view code. The engine
   publishes it as a blob {int32 rows; int32 columns; int32 cells[rows × columns]} row by row. A
   cell holds v + 1 or −(v + 1) for a Mode value v; neighbouring cells of a row with equal
   magnitudes form one span (one wide choice), whose anchor is a positive cell. The blob comes
   from the engine, so fromBlob checks its head against the bytes there are and refuses zero
   cells; every lookup checks its coordinates. GUI thread only. */

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HB_View_DPad
{

// Sent as the 8 bytes of the "Coord" parameter.
struct Coord
{
    int32_t row = -1;
    int32_t column = -1;
    bool operator==(const Coord&) const = default;
};
static_assert(sizeof(Coord) == 8);

class Table
{
  public:
    static constexpr int32_t kMaxCells = 4096; // far beyond any skin's grid; bounds the copy
    // Step modes of stepLeft and stepRight.
    enum StepMode : int32_t
    {
        kStop = 0,    // stop at the row's end
        kWrapRow = 1, // wrap inside the row
        kReadOn = 2,  // continue into the neighbouring row (reading order)
    };
    struct Span
    {
        int32_t value;  // the Mode value, |cell| − 1
        int32_t anchor; // the column that stands for the span
        int32_t first, last;
    };

    // The table of a blob of `bytes` bytes; empty with the reason in `error` when the head does
    // not fit the bytes, a dimension is not positive or a cell is zero.
    static std::optional<Table> fromBlob(const void* data, size_t bytes, std::string* error);
    Table(int32_t rows, int32_t columns, std::vector<int32_t> cells);

    int32_t getRows() const { return mRows; }
    int32_t getColumns() const { return mColumns; }
    bool contains(Coord c) const
    {
        return c.row >= 0 && c.row < mRows && c.column >= 0 && c.column < mColumns;
    }
    // The raw cell; 0 outside the table.
    int32_t cell(Coord c) const;
    // The Mode value of a cell, |cell| − 1; −1 outside the table.
    int32_t valueAt(Coord c) const;
    // Throws std::runtime_error "table not valid!" on a zero cell or outside the table.
    Span spanAt(Coord c) const;
    // The next cell of another value to the left or right, at its span's anchor; none when the
    // walk stops or comes back to the start.
    std::optional<Coord> stepLeft(Coord from, int32_t mode) const;
    std::optional<Coord> stepRight(Coord from, int32_t mode) const;
    // The first cell, row by row, that shows the value.
    std::optional<Coord> find(int32_t value) const;

  private:
    std::optional<Coord> step(Coord from, int32_t mode, int32_t direction) const;

    int32_t mRows;
    int32_t mColumns;
    std::vector<int32_t> mCells; // row by row
};

} // namespace HB_View_DPad
