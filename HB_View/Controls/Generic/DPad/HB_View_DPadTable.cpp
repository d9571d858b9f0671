/*
 * Validates the engine's blob into a grid of cells and answers questions about it: which value a
 * cell shows, how far its span reaches, and where a step left or right or a search by value ends
 * up. Lookups go through cell, which yields 0 outside the grid, so coordinates can be probed
 * without a check beforehand. The sign of a cell matters only when a span's anchor is chosen; all
 * other comparisons use magnitudes.
 */
#include "Controls/Generic/DPad/HB_View_DPadTable.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace HB_View_DPad
{

std::optional<Table> Table::fromBlob(const void* data, size_t bytes, std::string* error)
{
    const auto fail = [error](const char* why) -> std::optional<Table>
    {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!data || bytes < 8) return fail("no table head");
    int32_t head[2];
    std::memcpy(head, data, sizeof head);
    const int32_t rows = head[0], columns = head[1];
    if (rows <= 0 || columns <= 0) return fail("rows and columns must be positive");
    // Dividing instead of multiplying keeps the test free of overflow: with 50 columns the limit
    // is 4096 / 50 = 81 rows.
    if (rows > kMaxCells / columns) return fail("too many cells");
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    // Surplus bytes after the cells are accepted; only a blob that is too short is refused.
    if (8 + 4 * count > bytes) return fail("rows and columns do not fit the parameter");
    std::vector<int32_t> cells(count);
    std::memcpy(cells.data(), static_cast<const char*>(data) + 8, 4 * count);
    // Zero is what cell returns outside the grid, so it cannot also be a valid entry.
    for (int32_t v : cells)
        if (v == 0) return fail("table not valid!");
    return Table(rows, columns, std::move(cells));
}

Table::Table(int32_t rows, int32_t columns, std::vector<int32_t> cells)
    : mRows(rows), mColumns(columns), mCells(std::move(cells))
{
    // Pads a short vector with zeros and cuts a long one, so every coordinate that passes contains
    // has an element.
    mCells.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
}

int32_t Table::cell(Coord c) const
{
    return contains(c) ? mCells[static_cast<size_t>(c.row * mColumns + c.column)] : 0;
}

int32_t Table::valueAt(Coord c) const
{
    return contains(c) ? std::abs(cell(c)) - 1 : -1;
}

Table::Span Table::spanAt(Coord c) const
{
    // Outside the grid the magnitude is 0 as well, so one test covers both cases.
    const int32_t e = std::abs(cell(c));
    if (e == 0) throw std::runtime_error("table not valid!");
    // The anchor starts at the asked column and stays there if the span has no positive cell. For
    // the row −3, 3, −3, 5, asking at column 0 gives value 2, first 0, last 2 and anchor 1.
    Span span{e - 1, c.column, c.column, c.column};
    for (int32_t k = c.column - 1; k >= 0 && std::abs(cell({c.row, k})) == e; --k)
    {
        span.first = k;
        if (cell({c.row, k}) > 0) span.anchor = k;
    }
    for (int32_t k = c.column + 1; k < mColumns && std::abs(cell({c.row, k})) == e; ++k)
    {
        span.last = k;
        if (cell({c.row, k}) > 0) span.anchor = k; // the rightmost positive cell wins
    }
    return span;
}

std::optional<Coord> Table::step(Coord from, int32_t mode, int32_t direction) const
{
    if (!contains(from)) return std::nullopt;
    const int32_t v = std::abs(cell(from));
    Coord at = from;
    // The bound ends the loop after at most one visit per cell plus one.
    for (int32_t guard = 0; guard <= mRows * mColumns; ++guard)
    {
        const bool atEnd = direction < 0 ? at.column == 0 : at.column == mColumns - 1;
        if (!atEnd)
            at.column += direction;
        else if (mode == kWrapRow)
            at.column = direction < 0 ? mColumns - 1 : 0;
        else if (mode == kReadOn && (direction < 0 ? at.row > 0 : at.row < mRows - 1))
        {
            at.row += direction;
            at.column = direction < 0 ? mColumns - 1 : 0;
        }
        else
            return std::nullopt;
        // A wrapped row has come full circle, so it holds no other value.
        if (at == from) return std::nullopt;
        // Cells of the same magnitude are walked over, so a wide choice counts as one step: in the
        // row 3, −3, 5 a step right from column 0 lands on column 2.
        if (std::abs(cell(at)) != v) return Coord{at.row, spanAt(at).anchor};
    }
    return std::nullopt;
}

std::optional<Coord> Table::stepLeft(Coord from, int32_t mode) const
{
    return step(from, mode, -1);
}

std::optional<Coord> Table::stepRight(Coord from, int32_t mode) const
{
    return step(from, mode, 1);
}

std::optional<Coord> Table::find(int32_t value) const
{
    // Gives the first cell that matches, which need not be the anchor of its span.
    for (int32_t r = 0; r < mRows; ++r)
        for (int32_t c = 0; c < mColumns; ++c)
            if (std::abs(cell({r, c})) - 1 == value) return Coord{r, c};
    return std::nullopt;
}

} // namespace HB_View_DPad
