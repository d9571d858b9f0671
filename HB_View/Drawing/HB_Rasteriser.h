#pragma once
/* The software context's anti-aliased polygon rasteriser and its fill shadings.

   A fill hands over a polygon in device pixels (sub-paths separated by END_OF_PATH, each closed
   implicitly). Every edge adds exact signed-area contributions to sparse per-row cells; each row
   is then walked left to right, the running sum giving the coverage of each span (non-zero rule
   with coverage: equal windings never exceed full coverage, opposite ones cancel), mapped through
   a shared table powf(i / 255, 0.6) and blended with the shading's colour.

   Shadings: 0 solid or vertical gradient (the paint evaluated once per row), 1 linear gradient
   (per pixel), 3 a per-pixel callback. The one-colour rows of shading 0 leave the covered boxes
   alone (painting still to come covers them); the coverage is worked out as without them, so
   every pixel outside gets the same bytes. Blending here is source-over; the context's blend mode
   applies to compositing, not to fills. */

#include "Drawing/HB_PathGeometry.h"
#include "Drawing/HB_PixelCover.h"

#include <cstdint>
#include <vector>

class HB_Colour;
class HB_ShadingCallback;

struct HB_RasterCell
{
    int32_t x;
    float delta;
};

// Edges run through in the order of the sum of their end points' x (the sum is worked out
// where it is compared: 16 bytes an edge instead of 20 on long paths).
struct HB_RasterEdge
{
    vec2 from, to; // copied from the polygon, so the sorted walk reads no scattered points

    float key() const { return from.x + to.x; }
};

struct HB_RasterState
{
    enum Shading : int32_t
    {
        kSolid = 0,
        kLinearGradient = 1,
        kCallback = 3,
    };

    uint8_t* pixels = nullptr;              // borrowed: the context's buffer
    int32_t stride = 0;                     // bytes per row
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // device clip; x1, y1 exclusive
    int32_t shading = kSolid;
    const HB_PixelCover* covered = nullptr; // borrowed: pixels a one-colour row leaves alone; null for none
    const HB_Colour* paint = nullptr;       // borrowed
    HB_ShadingCallback* callback = nullptr; // borrowed for one fill
    vec2 callbackOrigin{};
    vec2 gradientStart{0.f, 0.f}, gradientEnd{0.f, 1.f};
    vec2 mappedStart{}, mappedEnd{};
    int32_t pixelsFilled = 0;
    std::vector<HB_RasterEdge> edges;
    std::vector<std::vector<HB_RasterCell>> rows;       // y0..y1 inclusive
    int32_t rowsTouchedFirst = 0, rowsTouchedLast = -1; // the rows a fill's edges may have given cells
    std::vector<float> columnSums;                      // x0..x1: scratch of a row's merge, one per column
    std::vector<uint8_t> columnSeen;
    HB_Rect bounds; // of the polygon, device pixels
};

// Coverage worked out elsewhere (a trace's segments laid into it): width x height cells, row by
// row, for the device pixels from (left, top) on; a cell at 1 or more is fully covered.
struct HB_CoverageGrid
{
    int32_t left = 0, top = 0, width = 0, height = 0;
    const float* cells = nullptr; // borrowed
};

namespace HB_Raster
{

void usePaint(HB_RasterState& state, const HB_Colour* paint);
void useGradient(HB_RasterState& state, const HB_Colour* paint, vec2 start, vec2 end);
void useCallback(HB_RasterState& state, const HB_Colour* paint, HB_ShadingCallback* callback, vec2 origin);

// Rasterises one polygon with the prepared shading; fewer than 3 points draw nothing.
void fill(HB_RasterState& state, const std::vector<vec2>& polygon);
// Blends the grid's covered pixels with the prepared solid paint, each coverage mapped as fill maps
// it; other shadings draw nothing.
void fillCoverage(HB_RasterState& state, const HB_CoverageGrid& grid);

} // namespace HB_Raster
