/*
 * Intersects rays with a sphere, a cylinder or a box standing on the plane z = 0 or centred above
 * it, and keeps the colours and material values for lighting. Entering a context runs prepare,
 * which derives the centre, box corners, bevel width and colours from the properties; the
 * intersection code reads these cached values, so it must run after prepare. One entry point picks
 * the routine by base shape. Rays straight down the z axis get their own branches in the cylinder
 * and the box, with cap normals, while lights send slanted rays and use only the hit and the
 * depth.
 */
#include "Controls/Lights/HB_ViewPrimitive.h"

#include "Drawing/HB_Colour.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

using PrimitiveVec3 = HB_ViewPrimitive::Vec3;

const int32_t kValueKinds[] = {1};
const HB_PortDescriptor kPrimitivePorts[] = {{0, "Value", 1, kValueKinds}};
const HB_Name32 kPrimitiveColourNames[HB_ViewPrimitive::kNumColourSlots] = {"Diffuse", "Specular", "Ambient",
                                                                            "Reflection"};
const HB_Name32 kPrimitiveGraphicNames[] = {"Shape", "ReflectionMap"};
// Below this a direction's z part counts as level, which avoids dividing by it. The cylinder also
// holds the squared horizontal part against it to find upright rays.
constexpr float kParallel = 0.001f;

float primitiveDot(const PrimitiveVec3& a, const PrimitiveVec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

PrimitiveVec3 primitiveMinus(const PrimitiveVec3& a, const PrimitiveVec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The factor s is a distance only if d has unit length. The segment test passes the whole segment
// as d instead, so there s runs from 0 to 1.
PrimitiveVec3 primitiveAlong(const PrimitiveVec3& o, const PrimitiveVec3& d, float s)
{
    return {o[0] + s * d[0], o[1] + s * d[1], o[2] + s * d[2]};
}

PrimitiveVec3 primitiveNormalised(const PrimitiveVec3& v)
{
    const float length = std::sqrt(primitiveDot(v, v));
    return length > 0.f ? PrimitiveVec3{v[0] / length, v[1] / length, v[2] / length} : v;
}

// Outputs are optional: null means the caller does not want the value.
void put(float* out, const PrimitiveVec3& v)
{
    if (out) std::copy(v.begin(), v.end(), out);
}

void put(float* out, float v)
{
    if (out) *out = v;
}

// Ignores z, which makes it the distance from a vertical axis.
float horizontalDistance(const PrimitiveVec3& a, const PrimitiveVec3& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

} // namespace

HB_ViewControl* HB_ViewPrimitive::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_ViewPrimitive(viewMan, bounds);
}

HB_ViewPrimitive::HB_ViewPrimitive(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("ViewPrimitive");
    setup(HB_ViewLight::kFlagLitScene, 1, kPrimitivePorts, 0, nullptr, kNumColourSlots, kPrimitiveColourNames,
          2, kPrimitiveGraphicNames, false);
}

HB_ViewPrimitive* HB_ViewPrimitive::primitiveAt(HB_Context* scene, int index)
{
    return scene ? dynamic_cast<HB_ViewPrimitive*>(scene->getItem(index)) : nullptr;
}

// The array needs room for fifteen entries, each of which points into this object.
int HB_ViewPrimitive::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = describe("specular", kFloat, nullptr, &mSpecular, 0.f, 100.f, 50.f, 1.f);
    d[n++] = describe("specDepth", kFloat, nullptr, &mSpecDepth, 0.f, 1.f, 0.1f, 0.01f);
    d[n++] = describe("ambient", kFloat, nullptr, &mAmbient, 0.f, 1.f, 0.8f, 0.01f);
    d[n++] = describe("diffuse", kFloat, nullptr, &mDiffuse, 0.f, 1.f, 0.1f, 0.01f);
    d[n++] = describe("reflection", kFloat, nullptr, &mReflection, 0.f, 1.f, 0.f, 0.01f);
    d[n++] = describe("baseShape", kInteger, nullptr, &mBaseShape, 0.f, 3.f, 0.f, 1.f);
    d[n++] = describe("capStyle", kInteger, nullptr, &mCapStyle, 0.f, 2.f, 0.f, 1.f);
    d[n++] = describe("radius", kFloat, nullptr, &mRadius, 0.2f, 10.f, 1.f, 0.1f);
    d[n++] = describe("bevel", kFloat, nullptr, &mBevel, 0.f, 1.f, 0.1f, 0.01f);
    d[n++] = describe("extrusion", kFloat, nullptr, &mExtrusion, 0.f, 100.f, 10.f, 1.f);
    d[n++] = describe("extent1", kFloat, nullptr, &mExtent1, 0.1f, 1.f, 0.5f, 0.01f);
    d[n++] = describe("extent2", kFloat, nullptr, &mExtent2, 0.1f, 1.f, 0.4f, 0.01f);
    d[n++] = describe("parent bounds", kBoolean, nullptr, &mParentBounds, 0.f, 1.f, 1.f, 1.f);
    d[n++] = describe("anisotropy_density", kFloat, nullptr, &mAnisotropyDensity, 0.1f, 4.f, 1.f, 0.01f);
    d[n++] = describe("anisotropy_height", kFloat, nullptr, &mAnisotropyHeight, 0.f, 2.f, 1.f, 0.01f);
    return n;
}

void HB_ViewPrimitive::registeredWithContext(HB_Context& /*context*/, int32_t /*value*/, int32_t /*count*/)
{
    prepare();
}

int HB_ViewPrimitive::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                          const HB_NativeMenuEntry* item)
{
    if (HB_ViewLight::takesMenuItemWithoutEffect(source, chosen, item)) return 1;
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

void HB_ViewPrimitive::prepare()
{
    HB_ViewMan* viewMan = getViewMan();
    // Diffuse has to be settled first, because the other three colours fall back to it when their
    // slot is empty.
    mDiffuseColour = getColour(kColourDiffuse);
    if (!mDiffuseColour && viewMan) mDiffuseColour = viewMan->getColour("white");
    const auto orDiffuse = [this](int slot) { return getColour(slot) ? getColour(slot) : mDiffuseColour; };
    mSpecularColour = orDiffuse(kColourSpecular);
    mAmbientColour = orDiffuse(kColourAmbient);
    mReflectionColour = orDiffuse(kColourReflection);
    // The square spreads the property over a wide range: 50 gives 20 * 20 = 400, and 100 gives
    // 1600.
    mSpecularExponent = (0.4f * mSpecular) * (0.4f * mSpecular);
    const HB_Rect& b = getBounds();
    const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f;
    // The centre lies at the height of the extrusion, so it is the middle of the sphere and also
    // the centre of the cylinder's top cap.
    mCentre = {cx, cy, mExtrusion};
    // The extents are half sizes as a share of the bounds: extent1 0.5 spans the full width. The
    // box always starts at z = 0.
    mBoxMin = {cx - mExtent1 * b.w, cy - mExtent2 * b.h, 0.f};
    mBoxMax = {cx + mExtent1 * b.w, cy + mExtent2 * b.h, mExtrusion};
    // With a width of 100 and a bevel of 0.1 the sloping rim is 2 units wide.
    mBevelWidth = 0.2f * b.w * mBevel;
}

// --- normals and intersections ---

PrimitiveVec3 HB_ViewPrimitive::getCapNormal(const PrimitiveVec3& centre, const PrimitiveVec3& point) const
{
    const PrimitiveVec3 d = primitiveMinus(centre, point);
    if (mCapStyle == kCapDome)
    {
        // The dome takes its z part from a sphere of radius R. With R 100 and a point 60 to the
        // right of the centre, d is (-60, 0, 0) and z is 80, which gives (-0.6, 0, 0.8). Beyond R
        // the root would be of a negative number, so the normal is flat there.
        const float R = width() * mRadius;
        const float q = R * R - primitiveDot(d, d);
        return q < 0.f ? PrimitiveVec3{0.f, 0.f, 1.f} : primitiveNormalised({d[0], d[1], std::sqrt(q)});
    }
    if (mCapStyle == kCapRipple)
    {
        const float r = std::sqrt(primitiveDot(d, d));
        if (r == 0.f) return {0.f, 0.f, 1.f}; // the very centre of the ripple is flat
        // The tilt follows a sine of the distance from the centre, in radians, so at density 1 the
        // rings repeat about every 6.28 units. A larger mAnisotropyHeight raises z and makes the
        // ripple look flatter.
        const float s = std::sin(mAnisotropyDensity * r), c = std::cos(mAnisotropyDensity * r);
        return primitiveNormalised({s * d[0] / r, s * d[1] / r, mAnisotropyHeight * (1.f + c)});
    }
    return {0.f, 0.f, 1.f};
}

// D must have unit length, since the dot product serves as the distance to Q, the point of the ray
// nearest the centre. The depth is negative inside and positive outside. With R 50, passing 30
// from the centre gives depth -20 and a hit 40 before Q; passing at 60 gives depth 10 and no hit.
bool HB_ViewPrimitive::intersectSphere(float* outNormal, float* outHit, float* outDepth, const PrimitiveVec3& O,
                                       const PrimitiveVec3& D) const
{
    const float R = width() * mRadius;
    const PrimitiveVec3 Q = primitiveAlong(O, D, primitiveDot(primitiveMinus(mCentre, O), D));
    const PrimitiveVec3 off = primitiveMinus(mCentre, Q);
    const float dd = std::sqrt(primitiveDot(off, off));
    put(outDepth, dd - R);
    if (dd > R)
    {
        put(outHit, Q); // how narrowly the ray missed, for soft shadows
        return false;
    }
    const PrimitiveVec3 hit = primitiveAlong(Q, D, -std::sqrt(R * R - dd * dd));
    put(outHit, hit);
    put(outNormal, primitiveNormalised(primitiveMinus(hit, mCentre)));
    return true;
}

// The axis is vertical, from z = 0 up to the centre's height, and D must have unit length. A ray
// straight down is answered by the top cap alone, with a normal; other rays yield only a hit and a
// depth.
bool HB_ViewPrimitive::intersectCylinder(float* outNormal, float* outHit, float* outDepth, const PrimitiveVec3& O,
                                         const PrimitiveVec3& D) const
{
    const float R = width() * mExtent2;
    const float cz = mCentre[2];
    const PrimitiveVec3 top = mCentre, bottom{mCentre[0], mCentre[1], 0.f};
    const bool flat = std::fabs(D[2]) < kParallel;
    // These are the distances along the ray to the planes of the top and bottom caps. A level ray
    // never crosses them, so 0 stands in.
    const float m = flat ? 0.f : (cz - O[2]) / D[2];
    const float m2 = flat ? 0.f : (0.f - O[2]) / D[2];
    const PrimitiveVec3 T = primitiveAlong(O, D, m), B = primitiveAlong(O, D, m2);
    if (D[0] == 0.f && D[1] == 0.f && D[2] == -1.f && horizontalDistance(T, top) <= R)
    {
        put(outHit, T);
        put(outDepth, horizontalDistance(T, top) - R);
        put(outNormal, getCapNormal(top, T));
        return true;
    }
    // the closest approach of the ray to the axis
    float zr = 0.f, a = 0.f;
    // This is the squared horizontal length of D, the divisor below. It nears 0 for upright rays,
    // which therefore take a separate path with zr left at 0.
    const float across = primitiveDot(D, D) - D[2] * D[2];
    const PrimitiveVec3 w0 = primitiveMinus(O, top);
    if (across < kParallel)
        a = D[2] > 1.f ? primitiveDot(w0, D) / D[2] : O[2] - cz;
    else
    {
        // zr is the distance along the ray to its closest approach to the axis, and a is the
        // height of that approach measured from the top. For w0 (-30, 10, 5) and D (1, 0, 0), zr
        // is 30 and a is 5, and the ray passes 10 from the axis, above the top.
        zr = (D[2] * w0[2] - primitiveDot(D, w0)) / across;
        a = (w0[2] - D[2] * primitiveDot(D, w0)) / across;
    }
    const PrimitiveVec3 Q = primitiveAlong(O, D, zr);
    const float dd = horizontalDistance(Q, top);
    float depth = dd - R;
    bool hit = false;
    PrimitiveVec3 at = Q;
    // Steps back from the closest approach by half the chord: with R 50 and dd 30 that is 40.
    const auto side = [&]
    {
        hit = dd < R;
        if (hit) at = primitiveAlong(Q, D, -std::sqrt(R * R - dd * dd));
    };
    if (flat)
    {
        // A level ray above the top or below the bottom cannot hit, so its depth stays positive
        // even when it crosses the axis.
        if (a > 0.f)
            depth = std::max(-a, dd);
        else if (std::fabs(cz) + a < 0.f)
            depth = std::max(-(std::fabs(cz) + a), dd);
        else
            side();
    }
    else if (D[2] < 0.f && horizontalDistance(T, top) <= R)
    {
        hit = true, at = T;
        // If the cap is crossed only after the closest approach, the crossing's distance from the
        // rim sets the depth in place of the approach itself.
        if (m > zr && dd - R != 0.f) depth = horizontalDistance(T, top) - R;
    }
    else if (D[2] > 0.f && horizontalDistance(B, bottom) <= R)
    {
        hit = true, at = B;
        if (m2 > zr && dd - R != 0.f) depth = horizontalDistance(B, bottom) - R;
    }
    else if (zr > std::min(m, m2) && zr < std::max(m, m2))
        side();
    else
        depth = 10000.f;
    put(outHit, at);
    put(outDepth, depth);
    return hit;
}

bool HB_ViewPrimitive::intersectBox(float* outNormal, float* outHit, float* outDepth, const PrimitiveVec3& O,
                                    const PrimitiveVec3& D) const
{
    if (D[2] == -1.f)
    {
        // The comparisons are strict, so a ray exactly on an edge misses.
        const bool inside = O[0] > mBoxMin[0] && O[0] < mBoxMax[0] && O[1] > mBoxMin[1] && O[1] < mBoxMax[1];
        if (!inside) return false;
        const PrimitiveVec3 hit{O[0], O[1], mExtrusion};
        put(outHit, hit);
        if (!outNormal) return true;
        PrimitiveVec3 n = getCapNormal(mCentre, hit);
        // Within the rim the normal turns from straight up to straight outwards. With b 2, a point
        // 0.5 from the left edge gets x = -0.75 and z = 0.25 on a flat cap, about (-0.95, 0, 0.32)
        // once normalised. The y edges multiply z instead of setting it, so both slopes combine in
        // a corner.
        const float b = mBevelWidth;
        if (b > 0.f)
        {
            if (const float e = O[0] - mBoxMin[0]; e < b) n[0] = e / b - 1.f, n[2] = e / b;
            if (const float e = mBoxMax[0] - O[0]; e < b) n[0] = 1.f - e / b, n[2] = e / b;
            if (const float e = O[1] - mBoxMin[1]; e < b) n[2] *= e / b, n[1] = e / b - 1.f;
            if (const float e = mBoxMax[1] - O[1]; e < b) n[2] *= e / b, n[1] = 1.f - e / b;
        }
        put(outNormal, n[2] != 1.f ? primitiveNormalised(n) : n);
        return true;
    }
    PrimitiveVec3 hit{0.f, 0.f, 0.f}, normal{0.f, 0.f, 0.f};
    // The ray is cut to a segment of 4000 units, and a box beyond that is not met.
    const bool met = intersectSegmentBox(mBoxMin, mBoxMax, O, primitiveAlong(O, D, 4000.f), hit.data(), normal.data());
    // The box knows no near misses, so it reports fixed depths. In a soft light of size 2, -100 /
    // 4 is clamped to -1, and the shadow is fully dark with a hard edge.
    put(outDepth, met ? -100.f : 100.f);
    if (met) put(outHit, hit);
    put(outNormal, normal);
    return met;
}

bool HB_ViewPrimitive::intersect(float* outNormal, float* outHit, float* outDepth, const PrimitiveVec3& origin,
                                 const PrimitiveVec3& direction) const
{
    if (mBaseShape == kCylinder) return intersectCylinder(outNormal, outHit, outDepth, origin, direction);
    if (mBaseShape == kBox) return intersectBox(outNormal, outHit, outDepth, origin, direction);
    // A base shape that is neither cylinder nor box is treated as a sphere.
    return intersectSphere(outNormal, outHit, outDepth, origin, direction);
}

bool intersectSegmentBox(const PrimitiveVec3& lo, const PrimitiveVec3& hi, const PrimitiveVec3& S, const PrimitiveVec3& E, float* outHit,
                         float* outNormal)
{
    // Both ends beyond the same face rule out a hit without any division.
    for (size_t a = 0; a < 3; ++a)
        if ((S[a] < lo[a] && E[a] < lo[a]) || (S[a] > hi[a] && E[a] > hi[a])) return false;
    const bool inside =
        S[0] > lo[0] && S[0] < hi[0] && S[1] > lo[1] && S[1] < hi[1] && S[2] > lo[2] && S[2] < hi[2];
    if (inside)
    {
        // A segment that starts inside hits at its start. No face was crossed, so outNormal is
        // left as the caller set it.
        put(outHit, S);
        return true;
    }
    // the faces the segment moves towards: z first, then x, then y
    for (size_t a : {size_t(2), size_t(0), size_t(1)})
    {
        const float delta = E[a] - S[a];
        if (delta == 0.f) continue;
        const bool fromAbove = delta < 0.f;
        // Only the face turned towards the start can be the entry. For z from 0 to 10 and a
        // segment from 30 to -10, the plane is 10, t is (10 - 30) / -40 = 0.5 and the normal
        // points up.
        const float plane = fromAbove ? hi[a] : lo[a];
        const float t = (plane - S[a]) / delta;
        if (t < 0.f || t > 1.f) continue;
        const PrimitiveVec3 p = primitiveAlong(S, {E[0] - S[0], E[1] - S[1], E[2] - S[2]}, t);
        // The other two axes, in cyclic order: the crossing must lie strictly within the face on
        // both.
        const size_t u = (a + 1) % 3, v = (a + 2) % 3;
        if (!(p[u] > lo[u] && p[u] < hi[u] && p[v] > lo[v] && p[v] < hi[v])) continue;
        PrimitiveVec3 n{0.f, 0.f, 0.f};
        n[a] = fromAbove ? 1.f : -1.f;
        put(outHit, p);
        put(outNormal, n);
        return true;
    }
    return false;
}
