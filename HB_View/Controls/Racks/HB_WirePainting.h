#pragma once
/* Patch-wire geometry and painting: the sagging path between two plugs, the part of it near a
   redrawn area, and the five wire styles ("thick", "slim", "line", "hair", "natural") in four
   transparencies ("solid", "see thru", "x-ray", "ghosted"). The "natural" style's shaded fill
   (WireShader) is what the wire cache thread renders off screen (HB_WireCacheUpdater.h); the
   editor paints every other style directly. Everything here works on copies and plain colour
   values, so the cache thread may call it. */

#include "Drawing/HB_Context.h"
#include "Drawing/HB_PathGeometry.h"
#include "Core/Objects/HB_Rect.h"

#include <cstdint>

class HB_Graphic;

namespace HB_Wires
{

enum Style : int32_t
{
    kStyleThick,
    kStyleSlim,
    kStyleLine,
    kStyleHair,
    kStyleNatural,
    kNumStyles,
};
enum Transparency : int32_t
{
    kSolid,
    kSeeThru,
    kXRay,
    kGhosted,
    kNumTransparencies,
};

struct WireColour
{
    float r = 0.5f, g = 0.5f, b = 0.5f, a = 1.f;
};

struct WireLook
{
    int32_t style = kStyleSlim;
    int32_t transparency = kSeeThru;
};

static constexpr int kMaxOutputPathPoints = 64;
static constexpr int kMaxInputPathPoints = 256;
static constexpr float kSag = 60.f;            // the curve's control point lies at most this below the lower end
static constexpr int kMaxOutlinePoints = 2000; // a longer outline is left empty

float styleWidth(int32_t style);
// The transparency's alpha; 1 for "solid".
float transparencyAlpha(int32_t transparency);

// The path from `from` to `to` (upper end first), thinned; answers the count (at most capacity,
// which must be 64 or more).
int computeWirePath(vec2 from, vec2 to, vec2* points, int capacity);
// The points before thinning: int(0.1 x length), between 16 and 64.
int wirePathSteps(vec2 from, vec2 to);
// The index range of the path that comes within 20 of the area; false when none.
bool findVisibleWireRange(const HB_Rect& area, const vec2* points, int count, int& first, int& last);
// The rectangle of the points, origin rounded down and size rounded up, grown by margin.
HB_Rect pathBounds(const vec2* points, int count, float margin);

void paintWireInStyle(HB_Context* context, const HB_Rect& area, const vec2* points, int count, WireColour colour,
                      WireLook look);
void paintWireUsingFillPath(HB_Context* context, const vec2* points, int count, WireColour colour, bool shaded,
                            float width, int32_t transparency);
// A plug of a wire input or output (GUI thread): its graphic, filled with the ring colour and
// framed in the inner colour, each only when the skin has it.
void paintPlug(HB_Context* context, const HB_Rect& bounds, HB_Graphic* plug, HB_Colour* ring, HB_Colour* inner);

// The light and tube shading of a "natural" wire: brightest on the centre line, lit from (500, 1240).
class WireShader : public HB_ShadingCallback
{
  public:
    WireShader(const vec2* points, int count, float halfWidth) : mPoints(points), mCount(count), mHalfWidth(halfWidth) {}
    void shade(const vec2& position, HB_Colour& colour) override;

  private:
    const vec2* mPoints; // borrowed: the path being filled
    int mCount;
    float mHalfWidth;
};

} // namespace HB_Wires
