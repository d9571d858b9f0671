// The lit primitive's shading and its two renderers: one downward ray per pixel of the off-screen
// buffer, and the sphere renderer that lights a disc from the lights' directions alone.

#include "Controls/Lights/HB_ViewPrimitive.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

using RenderVec3 = HB_ViewPrimitive::Vec3;
// Capacity of the fixed array renderSphere fills; its gathering loop stops once that many lights
// are held. shade has no such limit.
constexpr int kMaxSphereLights = 32;

float renderDot(const RenderVec3& a, const RenderVec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero vector comes back unchanged instead of being divided by zero. That can happen when a
// light direction and the view direction cancel in a half-vector sum.
RenderVec3 renderNormalised(const RenderVec3& v)
{
    const float length = std::sqrt(renderDot(v, v));
    return length > 0.f ? RenderVec3{v[0] / length, v[1] / length, v[2] / length} : v;
}

// A null colour counts as white, so multiplying by it leaves the other factor as it is. alphaOf
// follows the same rule with an alpha of 1.
RenderVec3 rgbOf(const HB_Colour* c)
{
    return c ? RenderVec3{c->getRed(), c->getGreen(), c->getBlue()} : RenderVec3{1.f, 1.f, 1.f};
}

float alphaOf(const HB_Colour* c)
{
    return c ? c->getAlpha() : 1.f;
}

// One pixel word (red in the low byte) over the old one at coverage alpha 0..255.
uint32_t blendPixel(uint32_t old, const RenderVec3& rgb, int alpha)
{
    // At alpha 255 the old channel's share becomes (old * 0 + 127) >> 8 = 0, so the new colour
    // replaces it. At alpha 127, a full channel over an old 200 gives 127 + ((200 * 128 + 127) >>
    // 8) = 127 + 100 = 227.
    uint32_t word = 0;
    for (int k = 0; k < 3; ++k)
    {
        // The finite test has to come before the clamp: std::clamp passes a NaN through, and
        // converting that to an unsigned integer is undefined.
        const float c = std::clamp(std::isfinite(rgb[size_t(k)]) ? rgb[size_t(k)] : 0.f, 0.f, 1.f);
        const uint32_t oldChannel = (old >> (8 * k)) & 0xffu;
        const auto v = static_cast<uint32_t>(c * static_cast<float>(alpha) + 0.5f) +
                       ((oldChannel * static_cast<uint32_t>(255 - alpha) + 127u) >> 8);
        word |= std::min(v, 255u) << (8 * k);
    }
    const uint32_t oldAlpha = old >> 24;
    const uint32_t a =
        static_cast<uint32_t>(alpha) + ((oldAlpha * static_cast<uint32_t>(255 - alpha) + 127u) >> 8);
    return word | std::min(a, 255u) << 24;
}

} // namespace

// Starts from the ambient share and adds a diffuse and a specular share per light that reaches P.
// V and the light direction u both point towards the surface while N points away from it, hence
// the negated dot products below.
RenderVec3 HB_ViewPrimitive::shade(HB_Context* scene, const RenderVec3& V, const RenderVec3& P, const RenderVec3& N)
{
    const RenderVec3 ambient = rgbOf(mAmbientColour), diffuse = rgbOf(mDiffuseColour),
               specular = rgbOf(mSpecularColour);
    RenderVec3 sum{mAmbient * ambient[0], mAmbient * ambient[1], mAmbient * ambient[2]};
    const int lights = scene ? scene->getRegisteredCount() : 0;
    for (int k = 0; k < lights; ++k)
    {
        HB_ViewLight* light = HB_ViewLight::lightAt(scene, k);
        RenderVec3 u{0.f, 0.f, 0.f};
        float I = 0.f;
        // A null entry or a light whose illuminate returns false adds nothing, so a point that no
        // light reaches keeps its ambient share.
        if (!light || !light->illuminate(scene, this, u.data(), &I, {P[0], P[1]}, P[2])) continue;
        // With N = (0, 0, 1) and light falling straight down, u = (0, 0, -1), lambda is 1; it
        // turns negative for a surface facing away, and the diffuse share is then skipped.
        const float lambda = -renderDot(N, u);
        const float d = mDiffuse * alphaOf(mDiffuseColour) * lambda;
        const HB_Colour* lightColour = light->getLightColour();
        const RenderVec3 L = rgbOf(lightColour);
        I *= alphaOf(lightColour);
        if (d > 0.f)
        {
            const float k2 = I * d * mDiffuse;
            for (size_t c = 0; c < 3; ++c)
                sum[c] += k2 * L[c] * diffuse[c];
        }
        // Half-way direction between light and view. The highlight has its own test and does not
        // depend on the diffuse one above.
        const RenderVec3 h = renderNormalised({u[0] + V[0], u[1] + V[1], u[2] + V[2]});
        const float s = -renderDot(N, h);
        // The base of the power must stay positive, since a negative one with a fractional
        // exponent gives NaN.
        if (s <= 0.f) continue;
        // A larger exponent narrows the highlight: s = 0.9 gives about 0.66 at exponent 4 and
        // about 0.43 at exponent 8.
        const float e = mSpecularExponent * light->getSoftnessFactor();
        const float sp = std::pow(s, e) * I * light->getSpecularity() * alphaOf(mSpecularColour);
        for (size_t c = 0; c < 3; ++c)
            sum[c] += sp * L[c] * specular[c];
    }
    return sum;
}

// Works on the colours and geometry that prepare has set. Rays start at height 1000 and run down,
// so the solid has to lie below that height.
void HB_ViewPrimitive::render(HB_Context* context)
{
    uint32_t* pixels = context ? context->getPixels() : nullptr;
    if (!pixels)
    {
        HB_STD::debugPrint("but not offscreen...");
        return;
    }
    const int width = context->getPixelWidth(), height = context->getPixelHeight();
    // The origin is cut to whole units. At scale 2 with an origin of 10, pixel 30 maps to 30 / 2 -
    // 10 = 5 in the primitive's coordinates.
    const auto ox = static_cast<float>(static_cast<int>(context->getOriginX()));
    const auto oy = static_cast<float>(static_cast<int>(context->getOriginY()));
    const RenderVec3 down{0.f, 0.f, -1.f};
    // a buffer drawn at a GUI scale holds scale x scale pixels per pane unit
    const float scale = context->getScale() > 0.f ? context->getScale() : 1.f;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            // The upward normal is the value shading uses when the shape that was hit writes none
            // of its own.
            RenderVec3 normal{0.f, 0.f, 1.f}, hit{0.f, 0.f, 0.f};
            const RenderVec3 origin{static_cast<float>(i) / scale - ox, static_cast<float>(j) / scale - oy, 1000.f};
            if (!intersect(normal.data(), hit.data(), nullptr, origin, down)) continue;
            uint32_t& pixel =
                pixels[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)];
            // Full coverage: a hit replaces the pixel, so edges are not smoothed here as they are
            // in renderSphere.
            pixel = blendPixel(pixel, shade(context, down, hit, normal), 255);
        }
}

// centre and R are in buffer pixels; neither the context's scale nor its origin is applied. Lights
// are gathered once up front, then each pixel averages up to four samples, without any shadow
// test.
void HB_ViewPrimitive::renderSphere(HB_Context* context, vecT<float> centre, float R)
{
    uint32_t* pixels = context ? context->getPixels() : nullptr;
    if (!pixels)
    {
        HB_STD::debugPrint("but not offscreen...");
        return;
    }
    struct SphereLight
    {
        RenderVec3 direction, rgb;
        float intensity;
    };
    std::array<SphereLight, kMaxSphereLights> lights{};
    int count = 0;
    HB_ViewMan* viewMan = getViewMan();
    for (int k = 0; k < context->getRegisteredCount() && count < kMaxSphereLights; ++k)
    {
        HB_ViewLight* light = HB_ViewLight::lightAt(context, k);
        if (!light) continue;
        const auto [x, y, z] = light->getOffsets();
        HB_Colour* colour = light->getColour(0);
        if (!colour && viewMan) colour = viewMan->getColour("white");
        SphereLight& s = lights[size_t(count++)];
        // Cubing keeps the sign of an offset and stretches larger ones: with centre.x = 20, an x
        // of 3 gives 27 - 20 = 7 and an x of -2 gives -8 - 20 = -28.
        s.direction = renderNormalised({x * x * x - centre.x, y * y * y - centre.y, z * z * z});
        s.rgb = rgbOf(colour);
        s.intensity = light->getBrightness() * alphaOf(colour);
        HB_STD::debugPrint("light %d %f %f %f x %f", k, s.direction[0], s.direction[1], s.direction[2],
                           s.intensity);
    }
    HB_Colour* slot0 = getColour(kColourDiffuse);
    HB_Colour* slot1 = getColour(kColourSpecular);
    HB_Colour* slot2 = getColour(kColourAmbient);
    // Stands in for empty slots as a default-constructed colour, so the null case of rgbOf is not
    // used for these three.
    const HB_Colour fallback;
    const RenderVec3 diffuseRGB = rgbOf(slot0 ? slot0 : &fallback), specularRGB = rgbOf(slot1 ? slot1 : &fallback),
               ambientRGB = rgbOf(slot2 ? slot2 : &fallback);
    // The default mSpecular of 5 gives (0.4 * 5) squared = 4.
    const float exponent = (0.4f * mSpecular) * (0.4f * mSpecular);
    const int width = context->getPixelWidth(), height = context->getPixelHeight();
    // The square around the disc, widened by a pixel and cut to the buffer. For a disc wholly off
    // to the right, i0 exceeds i1 and the loop does not run.
    const int i0 = std::max(0, static_cast<int>(centre.x - R - 1.f)),
              i1 = std::min(width - 1, static_cast<int>(centre.x + R + 1.f));
    const int j0 = std::max(0, static_cast<int>(centre.y - R - 1.f)),
              j1 = std::min(height - 1, static_cast<int>(centre.y + R + 1.f));
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
        {
            // Samples lie at most about 0.71 from the pixel's corner, so the extra 1 cannot reject
            // a pixel that has a covered sample.
            if (std::hypot(static_cast<float>(i) - centre.x, static_cast<float>(j) - centre.y) > R + 1.f)
                continue;
            int n = 0;
            RenderVec3 diffuseSum{0.f, 0.f, 0.f};
            float highlight = 0.f;
            for (float sy : {0.f, 0.5f})
                for (float sx : {0.f, 0.5f})
                {
                    const float px = static_cast<float>(i) + sx, py = static_cast<float>(j) + sy;
                    const float dist2 = (centre.x - px) * (centre.x - px) + (centre.y - py) * (centre.y - py);
                    if (dist2 > R * R) continue;
                    ++n;
                    // The sample is already counted, so without lights the disc is still drawn, in
                    // its ambient colour.
                    if (count == 0) continue;
                    // Points from the sample into the sphere, so the dot products below need no
                    // negation, unlike in shade. The distance test above keeps the root's argument
                    // from going negative.
                    const RenderVec3 N = renderNormalised({centre.x - px, centre.y - py, -std::sqrt(R * R - dist2)});
                    for (int k = 0; k < count; ++k)
                    {
                        const SphereLight& l = lights[size_t(k)];
                        const float d = std::max(0.f, renderDot(N, l.direction)) * l.intensity;
                        for (size_t c = 0; c < 3; ++c)
                            diffuseSum[c] += d * l.rgb[c];
                        const RenderVec3 half = renderNormalised({l.direction[0], l.direction[1], l.direction[2] - 1.f});
                        const float q = std::clamp(renderDot(N, half), 0.f, 1.f);
                        highlight += std::pow(q, exponent) * l.intensity;
                    }
                }
            if (n == 0) continue;
            // One, two, three or four covered samples give 63, 127, 191 or 255.
            const int alpha = std::min(255, static_cast<int>(static_cast<float>(n) * 255.f * 0.25f));
            RenderVec3 rgb{};
            // Sums are divided by the covered samples, not by four: a rim pixel keeps its full
            // colour and only alpha thins it.
            for (size_t c = 0; c < 3; ++c)
                rgb[c] = mDiffuse * (diffuseSum[c] / static_cast<float>(n)) * diffuseRGB[c] +
                         mSpecDepth * (highlight / static_cast<float>(n)) * specularRGB[c] +
                         mAmbient * ambientRGB[c];
            uint32_t& pixel =
                pixels[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)];
            pixel = blendPixel(pixel, rgb, alpha);
        }
}
