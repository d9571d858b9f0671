/*
 * Answers how much light reaches a surface point, by casting rays from the light through the
 * primitives of a scene. Entering a context runs prepare, which caches the colour and the softness
 * factor, while the position is worked out anew in each query. Hard and four-sample queries share
 * one yes-or-no occlusion test; the soft query instead weighs the signed depth that each primitive
 * reports, even for a ray that misses it. No query changes the light's own state.
 */
#include "Controls/Lights/HB_ViewLight.h"

#include "Controls/Lights/HB_ViewPrimitive.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Drawing/HB_Colour.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

const HB_Name32 kLightColourNames[] = {"Light"};

using Vec3 = HB_ViewLight::Vec3;

float dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// A zero vector comes back unchanged instead of being divided by zero, as when the surface point
// coincides with the light.
Vec3 normalised(const Vec3& v)
{
    const float length = std::sqrt(dot(v, v));
    return length > 0.f ? Vec3{v[0] / length, v[1] / length, v[2] / length} : v;
}

void copyOut(float* out, const Vec3& v)
{
    std::copy(v.begin(), v.end(), out);
}

} // namespace

HB_ViewControl* HB_ViewLight::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_ViewLight(viewMan, bounds);
}

HB_ViewLight::HB_ViewLight(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("ViewLight");
    setup(kFlagLitScene, 0, nullptr, 0, nullptr, 1, kLightColourNames, 0, nullptr, false);
}

// The descriptors hold the addresses of this light's fields, so they must not outlive it. The
// caller's array needs room for eight entries.
int HB_ViewLight::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = describe("x", kFloat, nullptr, &mX, -100.f, 100.f, 0.f, 1.f);
    d[n++] = describe("y", kFloat, nullptr, &mY, -100.f, 100.f, 0.f, 1.f);
    d[n++] = describe("z", kFloat, nullptr, &mZ, -100.f, 100.f, 0.f, 1.f);
    d[n++] = describe("brightness", kFloat, nullptr, &mBrightness, 0.f, 100.f, 1.f, 0.01f);
    d[n++] = describe("fallOff", kFloat, nullptr, &mFallOff, 0.f, 1.f, 1.f, 0.01f);
    d[n++] = describe("specularity", kFloat, nullptr, &mSpecularity, 0.f, 1.f, 1.f, 0.01f);
    d[n++] = describe("softness", kFloat, nullptr, &mSoftness, 0.f, 10.f, 1.f, 0.01f);
    d[n++] = describe("size", kFloat, nullptr, &mSize, 1.f, 100.f, 1.f, 0.01f);
    return n;
}

void HB_ViewLight::registeredWithContext(HB_Context& /*context*/, int32_t /*value*/, int32_t /*count*/)
{
    prepare();
}

// Only the low 16 bits select the kind. From source 0, id 0x320005 is taken here, but 0x10005 goes
// on to the base class.
bool HB_ViewLight::takesMenuItemWithoutEffect(int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return true;
    if ((item->id & 0xffff) != 5) return false;
    return source == kEditMenuSource || (source == 0 && item->id >= 0x320000);
}

// The qualified calls bypass the virtual override. Without them a light with no parent would call
// its own getBoundsPointer, which leads back here without end.
HB_Rect* HB_ViewLight::sceneBounds(HB_ViewControl& member)
{
    auto* parent = dynamic_cast<HB_ViewControl*>(member.getParent());
    return parent ? parent->HB_ViewControl::getBoundsPointer() : member.HB_ViewControl::getBoundsPointer();
}

int HB_ViewLight::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                      const HB_NativeMenuEntry* item)
{
    if (takesMenuItemWithoutEffect(source, chosen, item)) return 1;
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

void HB_ViewLight::prepare()
{
    mLightColour = getColour(0);
    HB_ViewMan* viewMan = getViewMan();
    // With neither a colour in slot 0 nor a view manager the colour stays null.
    if (!mLightColour && viewMan) mLightColour = viewMan->getColour("white");
    // a script may carry any number: the factor stays a finite, positive scale
    mSoftnessFactor = std::exp2f(-std::clamp(std::isfinite(mSoftness) ? mSoftness : 1.f, 0.f, 10.f));
}

HB_ViewLight* HB_ViewLight::lightAt(HB_Context* scene, int index)
{
    return scene ? dynamic_cast<HB_ViewLight*>(scene->getRegisteredObject(index)) : nullptr;
}

// The signed square gives fine steps near the centre and a long reach further out. For bounds with
// x 100 and width 40, an mX of -3 puts the light at 120 - 9 = 111, and an mX of 10 at 220.
Vec3 HB_ViewLight::computePosition() const
{
    const HB_Rect& b = getBounds();
    return {b.x + b.w * 0.5f + mX * std::fabs(mX), b.y + b.h * 0.5f + mY * std::fabs(mY), mZ * std::fabs(mZ)};
}

// The caller must pass a non-null scene. The lit primitive is skipped so that it does not shadow
// itself. Squared distances are compared: for a point 50 away (2500), a blocker hit 20 away (400)
// shadows it and one hit 80 away (6400) does not.
bool HB_ViewLight::occluded(HB_Context* scene, HB_ViewPrimitive* lit, const Vec3& from, const Vec3& direction,
                            float distanceSquared) const
{
    for (int k = 0; k < scene->getItemCount(); ++k)
    {
        HB_ViewPrimitive* other = HB_ViewPrimitive::primitiveAt(scene, k);
        if (!other || other == lit) continue;
        Vec3 hit{0.f, 0.f, 0.f};
        float depth = 0.f;
        if (!other->intersect(nullptr, hit.data(), &depth, from, direction)) continue;
        const Vec3 d = minus(hit, from);
        if (dot(d, d) < distanceSquared) return true;
    }
    return false;
}

// The direction runs from the light to the surface, and the intensity is the full brightness at
// any distance. Both outputs are optional and are written only after the shadow test has passed.
bool HB_ViewLight::illuminateHard(HB_Context* scene, HB_ViewPrimitive* lit, float* outDirection,
                                  float* outIntensity, vecT<float> xy, float z)
{
    if (!scene) return false;
    const Vec3 L = computePosition();
    const Vec3 d = minus({xy.x, xy.y, z}, L);
    const float distanceSquared = dot(d, d);
    const Vec3 u = normalised(d);
    if (occluded(scene, lit, L, u, distanceSquared)) return false;
    if (outDirection) copyOut(outDirection, u);
    if (outIntensity) *outIntensity = mBrightness;
    return true;
}

bool HB_ViewLight::illuminate(HB_Context* scene, HB_ViewPrimitive* lit, float* outDirection,
                              float* outIntensity, vecT<float> xy, float z)
{
    if (mSize == 1.f) return illuminateHard(scene, lit, outDirection, outIntensity, xy, z);
    if (!scene) return false;
    const Vec3 L = computePosition();
    const Vec3 d = minus({xy.x, xy.y, z}, L);
    const float distanceSquared = dot(d, d);
    const Vec3 u = normalised(d);
    // The large starting depth stands for no blocker: at size 2, 1000 / 4 is clamped to 1, which
    // is full brightness.
    float best = distanceSquared, bestDepth = 1000.f;
    for (int k = 0; k < scene->getItemCount(); ++k)
    {
        HB_ViewPrimitive* other = HB_ViewPrimitive::primitiveAt(scene, k);
        if (!other || other == lit) continue;
        Vec3 hit{0.f, 0.f, 0.f};
        float depth = 0.f;
        // The result is ignored on purpose: a near miss still reports how far it passed, which
        // forms the outer half of the penumbra.
        other->intersect(nullptr, hit.data(), &depth, L, u);
        const Vec3 h = minus(hit, L);
        // Of the primitives nearer than the surface point, the one with the smallest depth wins,
        // that is the one the ray enters deepest or misses most narrowly.
        if (distanceSquared > dot(h, h) && bestDepth > depth) best = dot(h, h), bestDepth = depth;
    }
    const float size2 = mSize * mSize;
    // Depth 0, a ray that just grazes, gives half brightness. With size 2, squared distance 400
    // and a blocker at 100, depth -0.5 gives v = -0.5 and a quarter of the brightness, depth 0.5
    // gives three quarters, and depth -1 or less gives none.
    const float v =
        best > 0.f && size2 > 0.f ? std::clamp(bestDepth / size2 * (distanceSquared / best), -1.f, 1.f) : 1.f;
    const float intensity = (v + 1.f) * mBrightness * 0.5f;
    if (outDirection) copyOut(outDirection, normalised(u));
    if (outIntensity) *outIntensity = intensity;
    return intensity != 0.f;
}

bool HB_ViewLight::illuminateArea(HB_Context* scene, HB_ViewPrimitive* lit, float* outDirection,
                                  float* outIntensity, vecT<float> xy, float z)
{
    if (!scene) return false;
    static const Vec3 kOffsets[4] = {{-1.f, -1.f, 0.f}, {1.f, -1.f, 0.f}, {1.f, 1.f, 0.f}, {-1.f, 1.f, 0.f}};
    const Vec3 L = computePosition();
    const Vec3 P{xy.x, xy.y, z};
    // The samples are the corners of a square around the light, offset by the squared size: size 3
    // places them 9 units away on x and y.
    const float spread = mSize * mSize;
    Vec3 sum{0.f, 0.f, 0.f};
    float intensity = 0.f;
    for (const Vec3& o : kOffsets)
    {
        const Vec3 S{L[0] + spread * o[0], L[1] + spread * o[1], L[2] + spread * o[2]};
        const Vec3 d = minus(P, S);
        const Vec3 u = normalised(d);
        if (occluded(scene, lit, S, u, dot(d, d))) continue;
        sum = {sum[0] + u[0], sum[1] + u[1], sum[2] + u[2]};
        intensity += mBrightness;
    }
    if (intensity == 0.f) return false;
    if (outDirection) copyOut(outDirection, normalised(sum));
    // Each corner counts for a quarter, so three visible corners give 0.75 of the brightness. The
    // direction is the mean of the visible rays only.
    if (outIntensity) *outIntensity = 0.25f * intensity;
    return true;
}
