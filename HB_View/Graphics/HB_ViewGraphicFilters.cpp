/*
 * Changes pixels already in the parent's off-screen buffer, in place, at four bytes per pixel and
 * with source colours multiplied by their alpha. A filter's drawHierarchy checks visibility, edit
 * mode, the host and the touched area, runs its pass on that buffer and then goes on to the base
 * class, so whatever the base call draws comes after the pass. The free functions at the top do
 * the work on whole planes and lines, such as blurs, distances and range limits. The filters work
 * on the buffer as they find it, so the order in which they are drawn decides what each one sees.
 */
#include "Graphics/HB_ViewGraphicFilters.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_BlendModes.h"
#include "Drawing/HB_Colour.h"
#include "Graphics/HB_NoiseFunctions.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Sizes the kernel array on the stack in blurPlanePass; the odd count leaves room for a centre
// tap.
constexpr int kMaxPlaneTaps = 2 * HB_Context::kMaxBlurRadius + 1;

struct BumpVector
{
    float x, y, z;
};

BumpVector minus(BumpVector a, BumpVector b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

BumpVector crossProduct(BumpVector a, BumpVector b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector has no direction and comes back unchanged, which avoids dividing by zero.
BumpVector unit(BumpVector v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.f ? BumpVector{v.x / length, v.y / length, v.z / length} : v;
}

// How much a pixel faces the light from the upper left (negative: away), from the heights of its
// 3 x 3 neighbourhood.
float bumpFacing(const uint8_t* bytes, int w, int h, int x, int y)
{
    // Corner indices into the 3 x 3 grid, numbered row by row with 4 as the centre. The triangles
    // all wind the same way, so on flat ground each normal is (0, 0, 1) and the facing is zero;
    // swapping two corners of one would flip its normal and tilt the sum.
    static constexpr int kTriangles[8][3] = {{0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2},
                                             {3, 6, 7}, {3, 7, 4}, {4, 7, 8}, {4, 8, 5}};
    BumpVector points[9];
    for (int i = 0; i < 9; ++i)
    {
        const int dx = i % 3 - 1, dy = i / 3 - 1, px = x + dx, py = y + dy;
        const bool inside = px >= 0 && px < w && py >= 0 && py < h;
        // Height is the alpha byte scaled to 0..1. Pixels beyond the buffer count as height 0, so
        // an object touching the border still has an edge there.
        const float z = inside ? bytes[(static_cast<size_t>(py) * w + px) * 4 + 3] / 255.f : 0.f;
        points[i] = {static_cast<float>(dx), static_cast<float>(dy), z};
    }
    BumpVector sum{0.f, 0.f, 0.f};
    for (const auto& t : kTriangles)
    {
        const BumpVector n = unit(crossProduct(minus(points[t[1]], points[t[2]]), minus(points[t[0]], points[t[1]])));
        sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
    const BumpVector normal = unit(sum);
    // A normal leans away from rising ground, hence the minus sign. Alpha rising 0, 0.5, 1 from
    // left to right gives the normal (-0.447, 0, 0.894) and a facing of about 0.316.
    return -0.70710677f * (normal.x + normal.y);
}

// Felzenszwalb and Huttenlocher's squared distance transform of one line (n samples spaced by
// stride), in place; hull and bounds are scratch of at least n and n + 1 entries.
void distanceTransformLine(float* line, int n, ptrdiff_t stride, std::vector<float>& source, std::vector<int>& hull,
                           std::vector<float>& bounds)
{
    // The last loop overwrites the line while old values are still needed, so the samples are
    // copied first.
    for (int q = 0; q < n; ++q) source[q] = line[q * stride];
    // Position where the parabolas rooted at q and v are equally high; before it v is the lower
    // one, after it q. It needs q > v, which also keeps the divisor above zero.
    auto meet = [&source](int q, int v) {
        return ((source[q] + static_cast<float>(q) * q) - (source[v] + static_cast<float>(v) * v)) /
               static_cast<float>(2 * q - 2 * v);
    };
    // hull[0..k] lists the parabolas of the lower envelope from left to right, and hull[i] is the
    // lowest between bounds[i] and bounds[i + 1]. The infinite last bound stops the search in the
    // final loop without a test on k.
    int k = 0;
    hull[0] = 0;
    bounds[0] = -INFINITY;
    bounds[1] = INFINITY;
    for (int q = 1; q < n; ++q)
    {
        // A parabola that meets the last one at or before that one's own start hides it, so the
        // hidden one is dropped and the meeting point is taken with its predecessor. With samples
        // 0, 10, 10 the third meets the second at 1.5, before 5.5, so the second goes and the
        // third starts at 3.5.
        float cut = meet(q, hull[k]);
        while (k > 0 && cut <= bounds[k]) cut = meet(q, hull[--k]);
        hull[++k] = q;
        bounds[k] = cut;
        bounds[k + 1] = INFINITY;
    }
    // Positions and envelope both run from left to right, so k only moves forward and the line
    // costs linear time. The samples 0, 10, 10 become 0, 1, 4, the squared distances to the first
    // one.
    k = 0;
    for (int q = 0; q < n; ++q)
    {
        while (bounds[k + 1] < static_cast<float>(q)) ++k;
        const float d = static_cast<float>(q - hull[k]);
        line[q * stride] = d * d + source[hull[k]];
    }
}

// Distance of every pixel to the nearest pixel whose alpha is at or below the threshold.
std::vector<float> edgeDistances(const uint8_t* bytes, int w, int h, uint8_t threshold)
{
    // Larger than a squared distance inside the buffer can be, yet finite: with infinity, meet
    // would subtract infinity from infinity and give NaN. If no pixel is at or below the
    // threshold, this value survives and the distances all become the diagonal.
    const float far = static_cast<float>(w) * w + static_cast<float>(h) * h;
    std::vector<float> field(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < field.size(); ++i) field[i] = bytes[4 * i + 3] > threshold ? far : 0.f;
    const int longest = std::max(w, h);
    std::vector<float> source(longest), bounds(longest + 1);
    std::vector<int> hull(longest);
    // Columns first, then rows over the column results. The squares of both directions add up, so
    // the root has to wait until both passes are done. The scratch vectors are as long as the
    // longer side and serve both.
    for (int x = 0; x < w; ++x) distanceTransformLine(field.data() + x, h, w, source, hull, bounds);
    for (int y = 0; y < h; ++y)
        distanceTransformLine(field.data() + static_cast<ptrdiff_t>(y) * w, w, 1, source, hull, bounds);
    for (float& d : field) d = std::sqrt(d);
    return field;
}

// One-pole passes forth and back over a line; start from zero, or from the line's first sample
// and carry the forward result into the backward pass.
void smoothFilterLine(float* line, int n, ptrdiff_t stride, float pole, bool fromZero)
{
    float y = fromZero ? 0.f : line[0];
    for (int i = 0; i < n; ++i)
    {
        float& m = line[i * stride];
        // Keeps the share pole of the previous output: 0 copies the line, values near 1 smear it
        // far. With pole 0.5 and a start from the first sample, 255, 0 becomes 255, 127.5 and,
        // after the backward pass, 191.25, 127.5.
        m = y = m + pole * (y - m);
    }
    if (fromZero) y = 0.f;
    // Running back over the result makes the smear reach both ways instead of trailing to one
    // side.
    for (int i = n - 1; i >= 0; --i)
    {
        float& m = line[i * stride];
        m = y = m + pole * (y - m);
    }
}

const HB_Name32 kNoiseColourNames[] = {"NoiseGradient"};
// The index is the value stored in transfer and handed to blendPixel, and paintValue treats 1
// specially, so the order must stay. The fifteen names match the property's range of 0 to 14.
const HB_Name32 kTransferNames[] = {"Blend",      "Crossfade",    "Multiply",     "Screen",     "Overlay",
                                    "Darken",     "Lighten",      "Colour Dodge", "Colour Burn", "Difference",
                                    "Colour",     "Luminance",    "Behind",       "Alpha",      "Erase",
                                    ""};
// The index is the value stored in algorithm: 1 runs the automaton, 2 samples worleyNoise, and
// other values use perlinOctaveSum.
const HB_Name32 kAlgorithmNames[] = {"Perlin", "Simplex", "Worley 1", "Worley 2", ""};

const HB_Name32 kShadowColourNames[] = {"Shadow Gradient"};

const HB_Name32 kStandardColourNames[] = {"reserved", "Noise Gradient"};
// colourStep goes by the index: 2 colourises, while 0 and 1 both shift and differ in the flag
// passed to shiftHSV.
const HB_Name32 kTintNames[] = {"Shift", "Hue", "Tint", ""};
const HB_Name32 kNoiseTypeNames[] = {"Mono/Gradient", "Coloured", "n/a", "n/a", ""};

// The value argument is the address of the filter's own field, so a descriptor is usable only
// while its filter lives, and type has to fit the field behind it.
HB_View_Property::Descriptor filterDescriptor(const char* name, int32_t type, void* value, float min, float max,
                                              float defaultValue, float step, const HB_Name32* choices = nullptr)
{
    HB_View_Property::Descriptor d;
    d.type = type;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.choices = choices;
    d.value = value;
    d.min = min;
    d.max = max;
    d.defaultValue = defaultValue;
    d.precision = step;
    return d;
}

// Convolves count samples spaced by stride with the kernel, edges clamped, through line.
void convolveLine(float* samples, int count, int stride, const float* kernel, int taps, float* line)
{
    const int half = taps / 2;
    // Results gather in line, which must hold count entries, because later samples still need the
    // old values of their neighbours. At the ends the first or last sample is repeated instead of
    // counting as zero.
    for (int i = 0; i < count; ++i)
    {
        float sum = 0.f;
        for (int j = 0; j < taps; ++j)
            sum += kernel[j] * samples[static_cast<ptrdiff_t>(std::clamp(i - half + j, 0, count - 1)) * stride];
        line[i] = sum;
    }
    for (int i = 0; i < count; ++i) samples[static_cast<ptrdiff_t>(i) * stride] = line[i];
}

// One Gaussian pass, split into rows and then columns, which costs twice taps products per sample
// rather than taps squared.
void blurPlanePass(float* plane, int width, int height, float passRadius, std::vector<float>& line)
{
    const float t = std::max(1.f, passRadius);
    // Rounds to the nearest whole radius: 1.6 gives u = 2 and five taps. The cap on taps keeps the
    // weights within the kernel array.
    const int u = static_cast<int>(t + 0.5f);
    const int taps = std::min(2 * u + 1, kMaxPlaneTaps);
    float kernel[kMaxPlaneTaps];
    HB_Context::gaussianWeights(t, taps, kernel);
    for (int y = 0; y < height; ++y) convolveLine(plane + static_cast<ptrdiff_t>(y) * width, width, 1, kernel, taps, line.data());
    for (int x = 0; x < width; ++x) convolveLine(plane + x, height, width, kernel, taps, line.data());
}

// Maps the plane onto 0..1; a plane of equal values has no range and stays as it is.
void normalisePlane(std::vector<float>& plane)
{
    // The iterators point into the plane, so minimum and range are copied before the loop
    // overwrites those elements. The plane must not be empty; noisePass checks the size before
    // planeNoise gets here.
    const auto [low, high] = std::minmax_element(plane.begin(), plane.end());
    const float minimum = *low, range = *high - *low;
    if (range == 0.f) return;
    for (float& v : plane) v = (v - minimum) / range;
}

// A skin value held to its property's range; NaN counts as the minimum.
float inRange(float value, float minimum, float maximum)
{
    return value >= minimum ? std::min(value, maximum) : minimum;
}

uint8_t toByte(float value)
{
    // The value is limited before the cast, since converting a float outside the target's range is
    // undefined. The fraction is cut off: 254.9 gives 254.
    return static_cast<uint8_t>(inRange(value, 0.f, 255.f));
}

} // namespace

float HB_FilterRandom::next()
{
    // The count of draws enters the state, so the amount added changes from call to call, while an
    // equal seed still repeats the same sequence.
    ++mDraws;
    mState = (mState ^ 0x8c52fu) + mDraws * 859219139u;
    // The low 23 bits fit a float exactly and are divided by 2 to the power of 23, so the result
    // starts at 0 and never reaches 1.
    return static_cast<float>(mState & 0x7fffffu) / 8388608.f;
}

void blurPlane(float* plane, int width, int height, float radius)
{
    if (!plane || width <= 0 || height <= 0) return;
    // A radius of exactly 1 leaves the plane as it is, and the negated test below also turns NaN
    // away. planeNoise relies on this when it adds 1 to a softness of 0.
    float e = radius >= 1.f ? radius - 1.f : radius;
    if (!(e > 0.f)) return;
    // One line buffer as long as the longer side: rows and columns of any length fit.
    std::vector<float> line(static_cast<size_t>(std::max(width, height)));
    while (e > 0.f)
    {
        // A large radius is spread over several passes, each below 16, so the kernel stays short.
        // Radius 20 starts with e = 19: one pass of 15, then e = 5 and a pass of 6, after which
        // the rest is negative and the loop ends.
        const float m = std::min(15.f, e + 1.f);
        const float rest = e - 14.f;
        blurPlanePass(plane, width, height, rest > 0.f && rest < 1.f ? m + rest : m, line);
        e = rest;
    }
}

HB_ViewGraphicFilter::HB_ViewGraphicFilter(HB_ViewMan* viewMan, const HB_Rect* bounds, const char* typeName,
                                           int numColours, const HB_Name32* colourNames)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName(typeName);
    setup(0x8000, 0, nullptr, 0, nullptr, numColours, colourNames, 0, nullptr, false);
}

// With parentBounds set this is the parent's rectangle, but a parent that is no HB_ViewControl has
// none to offer, and the filter's own is used then.
HB_Rect* HB_ViewGraphicFilter::getFilterBounds()
{
    auto* parent = dynamic_cast<HB_ViewControl*>(getParent());
    return parentBounds && parent ? parent->getBoundsPointer() : getBoundsPointer();
}

// Null means no pass this time, and the callers go straight on to the normal drawing. Filters rest
// in edit mode. The parent has to be an HB_OffScreenHost, because its buffer is what a pass works
// on.
HB_OffScreenHost* HB_ViewGraphicFilter::passGate(const HB_Rect& area)
{
    if (!isVisible(true) || (getEditFlags() & kEditMode)) return nullptr;
    auto* host = dynamic_cast<HB_OffScreenHost*>(getParent());
    if (!host || !host->isOffScreenEnabled()) return nullptr;
    return getFilterBounds()->touches(area) ? host : nullptr;
}

// The host must not be null, which the callers ensure by testing the result of passGate. An
// enabled host may still lack a context or pixels, so both are tested, and the message tells which
// filter was left out.
HB_Context* HB_ViewGraphicFilter::pixelContext(HB_OffScreenHost* host, const char* nullMessage)
{
    HB_Context* context = host->getOffScreenContext();
    if (context && context->getPixels()) return context;
    HB_STD::debugPrint("%s", nullMessage);
    return nullptr;
}

// Factor from view units to buffer pixels, so blur lengths and shadow offsets keep their
// proportions when the GUI or backing scale changes; 1 without a view manager.
float HB_ViewGraphicFilter::deviceScale() const
{
    const HB_ViewMan* viewMan = getViewMan();
    return viewMan ? viewMan->getGUIScale() * viewMan->getBackingScale() : 1.f;
}

uint32_t HB_ViewGraphicFilter::nameSeed() const
{
    const char* name = getName();
    uint32_t seed = 0;
    // Weighting by position makes the order of letters count: "AB" sums to 65 + 2 x 66 = 197 and
    // "BA" to 196, each times 16453. The cast to signed char gives the same seed on platforms
    // where plain char is unsigned, and the unsigned sum may wrap.
    for (uint32_t i = 0; i < 32 && name[i]; ++i)
        seed += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i]))) * (i + 1) * 16453u;
    return seed;
}

HB_View_StandardFilter::HB_View_StandardFilter(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewGraphicFilter(viewMan, bounds, "StandardFilter", 2, kStandardColourNames)
{
}

int HB_View_StandardFilter::getPropertyDescriptors(HB_View_Property::Descriptor* descriptors)
{
    using namespace HB_View_Property;
    // These ranges describe the properties but do not hold the fields to them, which is why the
    // noise code applies inRange to its values again.
    const Descriptor own[] = {
        filterDescriptor("ParentBounds", kBoolean, &parentBounds, 0.f, 1.f, 1.f, 1.f),
        filterDescriptor("Opacity", kFloat, &opacity, 0.f, 100.f, 100.f, 0.25f),
        filterDescriptor("Brightness", kFloat, &brightness, -100.f, 100.f, 0.f, 0.25f),
        filterDescriptor("Contrast", kFloat, &contrast, -100.f, 100.f, 0.f, 0.25f),
        filterDescriptor("Gamma", kFloat, &gamma, 0.f, 2.f, 1.f, 0.01f),
        filterDescriptor("Tint", kInteger, &tintMode, 0.f, 2.f, 0.f, 1.f, kTintNames),
        filterDescriptor("Hue", kFloat, &hue, -360.f, 360.f, 0.f, 1.f),
        filterDescriptor("Saturation", kFloat, &saturation, -100.f, 100.f, 0.f, 0.25f),
        filterDescriptor("Value", kFloat, &value, -100.f, 100.f, 0.f, 0.25f),
        filterDescriptor("Blur", kFloat, &blurRadius, 1.f, 10.f, 1.f, 0.01f),
        filterDescriptor("Noise Type", kInteger, &noiseType, 0.f, 3.f, 0.f, 1.f, kNoiseTypeNames),
        filterDescriptor("Noise", kFloat, &noise, 0.f, 100.f, 0.f, 0.25f),
        filterDescriptor("Noise Softness", kFloat, &noiseSoftness, 0.f, 100.f, 0.f, 0.25f),
    };
    return copyDescriptors(own, descriptors);
}

void HB_View_StandardFilter::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf,
                                           bool drawOverlays, bool withSiblings)
{
    if (HB_OffScreenHost* host = passGate(area))
    {
        auto* parent = dynamic_cast<HB_ViewControl*>(getParent());
        if (!parent || !parent->getBoundsPointer()->touches(area)) return;
        if (HB_Context* offScreen = pixelContext(host, "Standard on NULL")) runPass(offScreen);
    }
    HB_ViewControl::drawHierarchy(context, area, drawSelf, drawOverlays, withSiblings);
}

// Each step works on the result of the one before, so the order shows. Noise follows the blur and
// is therefore not softened by gaussianBlur, and the fade comes last so that it also takes in the
// noise and the fill.
void HB_View_StandardFilter::runPass(HB_Context* context)
{
    HB_STD::debugPrint("start standard");
    if (brightness != 0.f || contrast != 0.f) context->adjustBrightnessContrast(brightness * 0.01f, contrast * 0.01f);
    if (gamma != 1.f) context->applyGamma(gamma);
    if (blurRadius > 0.f) context->gaussianBlur(deviceScale() * blurRadius);
    if (noise > 0.f) noisePass(context);
    if (hue != 0.f || saturation != 0.f || value != 0.f) colourStep(context);
    if (getColour(0)) fillReserved(context);
    if (opacity < 100.f) context->fadePixels(opacity * 0.01f);
}

void HB_View_StandardFilter::colourStep(HB_Context* context)
{
    // The property runs from -360 to 360; a negative angle is replaced by its positive equal, so
    // -90 becomes 270.
    const float h = hue < 0.f ? hue + 360.f : hue;
    if (tintMode == 2)
        context->colouriseHSV(h, saturation * 0.01f, value * 0.01f);
    else
        context->shiftHSV(tintMode != 0, h, saturation * 0.01f, value * 0.01f);
}

// Covers the parent's rectangle with the "reserved" colour in the context's current blend mode.
void HB_View_StandardFilter::fillReserved(HB_Context* context)
{
    // Read before the fill and set again at its end, so the steps after it find the mode the pass
    // had.
    const int blendMode = context->getBlendMode();
    HB_STD::debugPrint("useContext->originX %f", static_cast<double>(context->getOriginX()));
    const HB_Rect r = *getFilterBounds();
    std::vector<vec2> path = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    context->setColour(getColour(0));
    context->fillPath(path);
    context->setColour(nullptr);
    context->setBlendMode(blendMode);
}

void HB_View_StandardFilter::noisePass(HB_Context* context)
{
    if (context->getWidth() <= 0 || context->getHeight() <= 0) return;
    // Seeded afresh from the name in each pass, so a repaint at the same size shows the same grain
    // instead of flickering. Types other than 1 all take the single-plane noise.
    HB_FilterRandom random(nameSeed());
    if (noiseType == 1)
        colouredNoise(context, random);
    else
        planeNoise(context, random);
}

void HB_View_StandardFilter::colouredNoise(HB_Context* context, HB_FilterRandom& random)
{
    const int count = context->getWidth() * context->getHeight();
    auto* bytes = reinterpret_cast<uint8_t*>(context->getPixels());
    for (int p = 0; p < count; ++p, bytes += 4)
    {
        // Noise is scaled by the pixel's own alpha, so clear pixels stay clear. Alpha 200 at noise
        // 50 gives amount 100; a draw of 0.5 then makes a channel of 50 under a source alpha of
        // 100, and no channel can exceed that alpha.
        const float amount = bytes[3] * inRange(noise, 0.f, 100.f) / 100.f;
        // The braces fix the order of evaluation, so the draws go to red, green and blue in turn
        // and the pattern stays repeatable.
        const uint8_t source[4] = {toByte(std::floor(random.next() * amount)), toByte(std::floor(random.next() * amount)),
                                   toByte(std::floor(random.next() * amount)), toByte(amount)};
        blendPixel(bytes, source, kBlendNormal);
    }
}

void HB_View_StandardFilter::planeNoise(HB_Context* context, HB_FilterRandom& random)
{
    const int w = context->getWidth(), h = context->getHeight();
    std::vector<float> plane(static_cast<size_t>(w) * h);
    for (float& v : plane) v = random.next();
    // Softness beyond its property range would only cost passes.
    blurPlane(plane.data(), w, h, deviceScale() * inRange(noiseSoftness, 0.f, 100.f) + 1.f);
    // Blurring averages the values and pulls them together; stretching them again lets soft noise
    // use the whole gradient or grey range.
    normalisePlane(plane);
    const HB_Colour* gradient = getColour(1);
    HB_Colour sample;
    auto* bytes = reinterpret_cast<uint8_t*>(context->getPixels());
    for (float v : plane)
    {
        const float amount = bytes[3] * inRange(noise, 0.f, 100.f) / 100.f;
        if (gradient)
        {
            sample.setFromGradient(gradient, v, 1.f);
            // The colour is multiplied by the gradient's own alpha and then by level, the strength
            // of the noise at this pixel; the alpha takes the same factor, which keeps the source
            // premultiplied.
            const uint8_t a = toByte(sample.getAlpha() * 255.f);
            const int level = static_cast<int>(amount);
            const uint8_t source[4] = {
                static_cast<uint8_t>(blendProduct(toByte(sample.getRed() * a), level)),
                static_cast<uint8_t>(blendProduct(toByte(sample.getGreen() * a), level)),
                static_cast<uint8_t>(blendProduct(toByte(sample.getBlue() * a), level)),
                static_cast<uint8_t>(blendProduct(a, level))};
            blendPixel(bytes, source, kBlendNormal);
        }
        else
        {
            // Without a gradient v turns into grey between 0 and amount: v = 0.5 at amount 100
            // gives 50 with alpha 100.
            const uint8_t g = toByte(std::floor(v * amount));
            const uint8_t source[4] = {g, g, g, toByte(amount)};
            blendPixel(bytes, source, kBlendNormal);
        }
        bytes += 4;
    }
}

HB_View_BumpFilter::HB_View_BumpFilter(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewGraphicFilter(viewMan, bounds, "BumpFilter", 0, nullptr)
{
}

int HB_View_BumpFilter::getPropertyDescriptors(HB_View_Property::Descriptor* descriptors)
{
    using namespace HB_View_Property;
    const Descriptor own[] = {
        filterDescriptor("ParentBounds", kBoolean, &parentBounds, 0.f, 1.f, 1.f, 1.f),
        filterDescriptor("highLight", kFloat, &highLight, 0.f, 10.f, 0.5f, 0.01f),
        filterDescriptor("shade", kFloat, &shade, 0.f, 10.f, 0.5f, 0.01f),
    };
    return copyDescriptors(own, descriptors);
}

void HB_View_BumpFilter::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                       bool withSiblings)
{
    if (HB_OffScreenHost* host = passGate(area))
        if (HB_Context* offScreen = pixelContext(host, "Bump on NULL"))
        {
            HB_STD::debugPrint("start bump");
            bumpPass(offScreen);
            HB_STD::debugPrint("finish bump");
        }
    HB_ViewControl::drawHierarchy(context, area, drawSelf, drawOverlays, withSiblings);
}

void HB_View_BumpFilter::bumpPass(HB_Context* context)
{
    const int w = context->getWidth(), h = context->getHeight();
    if (w <= 0 || h <= 0) return;
    auto* bytes = reinterpret_cast<uint8_t*>(context->getPixels());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float facing = bumpFacing(bytes, w, h, x, y);
            const bool lit = facing >= 0.f;
            // NaN strengths act as 0: no light, no shade
            const float strength = std::min(1.f, std::fabs(facing) * (lit ? highLight : shade));
            // With highLight at 0.5, a facing of 0.316 gives a strength of 0.158 and e = 40,
            // painted as white at alpha 40. A facing of -0.316 with shade at 0.5 gives black at
            // the same alpha, and flat ground gives e = 0.
            const int e = strength > 0.f ? static_cast<int>(strength * 255.f) : 0;
            const auto white = static_cast<uint8_t>(lit ? e : 0);
            const uint8_t source[4] = {white, white, white, static_cast<uint8_t>(e)};
            blendPixel(bytes + (static_cast<size_t>(y) * w + x) * 4, source, kBlendNormal);
        }
}

// Holds w * h smoothed alpha values, row by row. The limits start outside or at the end of the
// byte range, so that smoothMask can narrow them to the real ones; they are not valid before it
// has run.
struct HB_View_Shadow::Mask
{
    int w, h;
    std::vector<float> values;
    float minimum = 1000.f, maximum = 0.f;
};

HB_View_Shadow::HB_View_Shadow(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewGraphicFilter(viewMan, bounds, "Shadow", 1, kShadowColourNames)
{
}

int HB_View_Shadow::getPropertyDescriptors(HB_View_Property::Descriptor* descriptors)
{
    using namespace HB_View_Property;
    const Descriptor own[] = {
        filterDescriptor("ParentBounds", kBoolean, &parentBounds, 0.f, 1.f, 1.f, 1.f),
        filterDescriptor("distance", kFloat, &distance, 0.f, 20.f, 3.f, 1.f),
        filterDescriptor("blur", kFloat, &blurAmount, 0.f, 100.f, 50.f, 1.f),
        filterDescriptor("alpha", kFloat, &shadowAlpha, 0.f, 100.f, 75.f, 1.f),
        filterDescriptor("expand", kFloat, &expand, 0.f, 10.f, 0.f, 0.1f),
        filterDescriptor("threshold", kFloat, &threshold, 0.f, 255.f, 128.f, 1.f),
        filterDescriptor("object transparency", kFloat, &objectTransparency, 0.f, 50.f, 4.f, 0.1f),
        filterDescriptor("inside", kBoolean, &inside, 0.f, 1.f, 0.f, 1.f),
    };
    return copyDescriptors(own, descriptors);
}

void HB_View_Shadow::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                   bool withSiblings)
{
    // Makes the same kind of tests as passGate, but always against the parent's bounds.
    auto* host = dynamic_cast<HB_OffScreenHost*>(getParent());
    auto* parent = dynamic_cast<HB_ViewControl*>(getParent());
    if (isVisible(true) && !(getEditFlags() & kEditMode) && host && parent && host->isOffScreenEnabled() &&
        parent->getBoundsPointer()->touches(area))
        if (HB_Context* offScreen = host->getOffScreenContext()) paintShadow(offScreen, area);
    HB_ViewControl::drawHierarchy(context, area, drawSelf, drawOverlays, withSiblings);
}

void HB_View_Shadow::paintShadow(HB_Context* context, const HB_Rect& /*area*/)
{
    if (!context->getPixels())
    {
        HB_STD::debugPrint("HB_View_Shadow::paintShadow without OffScreenContext");
        return;
    }
    const int w = maskWidth = context->getWidth(), h = maskHeight = context->getHeight();
    if (w <= 0 || h <= 0) return;
    auto* bytes = reinterpret_cast<uint8_t*>(context->getPixels());
    const float s = deviceScale();
    // out-of-range skin values (negative, NaN, huge) are held to the properties' ranges
    const std::vector<float> distances = edgeDistances(bytes, w, h, toByte(threshold));
    // The distance is cut to whole view units and then scaled: 3.7 at scale 2 gives 3 x 2 = 6
    // pixels.
    const int off = static_cast<int>(s * static_cast<float>(static_cast<int>(inRange(distance, 0.f, 20.f))));
    Mask mask{w, h, std::vector<float>(static_cast<size_t>(w) * h)};
    // Each cell takes the alpha found off pixels further up and left, which moves the shadow down
    // and right. Clamping repeats the first row and column in the strip this uncovers.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.values[static_cast<size_t>(y) * w + x] =
                bytes[(static_cast<size_t>(std::min(h - 1, std::max(0, y - off))) * w + std::min(w - 1, std::max(0, x - off))) * 4 + 3];
    smoothMask(mask);
    // compositeShadow divides by this range, and an even mask, such as that of an empty buffer,
    // has none.
    if (mask.maximum - mask.minimum == 0.f)
    {
        HB_STD::debugPrint("no shadow");
        return;
    }
    for (size_t i = 0; i < mask.values.size(); ++i) compositeShadow(bytes + 4 * i, mask, i, distances[i]);
}

void HB_View_Shadow::smoothMask(Mask& mask) const
{
    const float length = inRange(blurAmount, 0.f, 100.f) * 0.01f * 20.f * deviceScale();
    // A blurAmount of 50 at scale 1 gives length 10 and a pole of about 0.63; over that many
    // samples an old value fades to exp(-4.6051702), about 0.01. Length 0 gets pole 0, which
    // copies the mask and avoids dividing by zero.
    const float pole = length > 0.f ? std::exp(-4.6051702f / length) : 0.f;
    // For an inner shadow the lines start from zero, so the surroundings of the buffer count as
    // empty; otherwise the border values act as if they went on.
    for (int y = 0; y < mask.h; ++y)
        smoothFilterLine(mask.values.data() + static_cast<ptrdiff_t>(y) * mask.w, mask.w, 1, pole, inside);
    for (int x = 0; x < mask.w; ++x) smoothFilterLine(mask.values.data() + x, mask.h, mask.w, pole, inside);
    for (float v : mask.values)
    {
        mask.minimum = std::min(mask.minimum, v);
        mask.maximum = std::max(mask.maximum, v);
    }
}

void HB_View_Shadow::compositeShadow(uint8_t* bytes, const Mask& mask, size_t i, float distanceToEdge) const
{
    const float t = objectTransparency;
    float f = 1.f;
    // distanceToEdge is 0 outside the object and grows inwards. The outer shadow fades over the
    // first t pixels inside the edge and is dropped beyond them: t = 4 and distance 1 give 0.75.
    // The inner one runs the other way, from 0 at the edge to full at t.
    if (t > 0.f && !inside)
    {
        if (distanceToEdge > t) return;
        f = 1.f - distanceToEdge / t;
    }
    else if (t > 0.f)
        f = distanceToEdge < t ? distanceToEdge / t : 1.f;
    // The inner shadow uses the mask reversed, so it is strongest where the shifted and blurred
    // object is thinnest.
    const float term = inside ? mask.maximum - mask.values[i] : mask.values[i] - mask.minimum;
    // Stretches the mask's range to 0..255 and multiplies by 2 to the power of expand. With a
    // range of 0 to 200, a value of 50 and expand 1, q is 50 x 2 x 1.275 = 127.5.
    const float q = term * std::exp2(inRange(expand, 0.f, 10.f)) * (255.f / (mask.maximum - mask.minimum));
    // Less than one level paints nothing, and the negated form turns NaN away as well.
    if (!(q >= 1.f)) return;
    f *= std::min(255.f, q);
    const float alpha = inRange(shadowAlpha, 0.f, 100.f);
    // Without a gradient the shadow is black and f sets its alpha: shadowAlpha 75 and f = 127.5
    // give 95.
    int shadow[4] = {0, 0, 0, static_cast<int>(alpha * 0.01f * f)};
    const HB_Colour* gradient = getColour(0);
    if (gradient && gradient->isGradient())
    {
        HB_Colour sample;
        // With a gradient f only picks the position, so the fading has to come from the gradient's
        // own colours and alpha.
        sample.setFromGradient(gradient, f / 255.f, 1.f);
        const uint8_t ac = toByte(sample.getAlpha() * 255.f);
        const int a = toByte(255.f * alpha * 0.01f);
        shadow[0] = blendProduct(toByte(sample.getRed() * ac), a);
        shadow[1] = blendProduct(toByte(sample.getGreen() * ac), a);
        shadow[2] = blendProduct(toByte(sample.getBlue() * ac), a);
        shadow[3] = blendProduct(ac, a);
    }
    shadow[3] = std::clamp(shadow[3], 0, 255);
    if (inside)
    {
        const uint8_t source[4] = {static_cast<uint8_t>(shadow[0]), static_cast<uint8_t>(shadow[1]),
                                   static_cast<uint8_t>(shadow[2]), static_cast<uint8_t>(shadow[3])};
        blendPixel(bytes, source, kBlendNormal);
        return;
    }
    // The outer shadow goes underneath: a pixel takes only as much as its alpha leaves open, so an
    // opaque one has behind = 0 and keeps its colour.
    const int behind = 255 - bytes[3];
    for (int k = 0; k < 4; ++k)
        bytes[k] = static_cast<uint8_t>(std::min(255, bytes[k] + blendProduct(shadow[k], behind)));
}

HB_View_PNoise::HB_View_PNoise(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewGraphicFilter(viewMan, bounds, "PNoise", 1, kNoiseColourNames)
{
}

int HB_View_PNoise::getPropertyDescriptors(HB_View_Property::Descriptor* descriptors)
{
    using namespace HB_View_Property;
    const Descriptor own[] = {
        filterDescriptor("ParentBounds", kBoolean, &parentBounds, 0.f, 1.f, 1.f, 1.f),
        filterDescriptor("Opacity", kFloat, &opacity, 0.f, 100.f, 100.f, 0.25f),
        filterDescriptor("Transfer", kInteger, &transfer, 0.f, 14.f, 0.f, 1.f, kTransferNames),
        filterDescriptor("Algorithm", kInteger, &algorithm, 0.f, 3.f, 0.f, 1.f, kAlgorithmNames),
        filterDescriptor("Complexity", kInteger, &complexity, 1.f, 10.f, 8.f, 1.f),
        filterDescriptor("Alpha", kFloat, &octaveAlpha, 0.f, 9.f, 2.f, 0.01f),
        filterDescriptor("Beta", kFloat, &octaveBeta, 0.f, 9.f, 2.f, 0.01f),
        filterDescriptor("Zoom", kFloat, &zoom, -10.f, 10.f, 0.f, 0.1f),
        filterDescriptor("Ratio", kFloat, &ratio, -10.f, 10.f, 0.f, 0.1f),
        filterDescriptor("Shift X", kFloat, &shiftX, -100.f, 100.f, 0.f, 0.1f),
        filterDescriptor("Shift Y", kFloat, &shiftY, -100.f, 100.f, 0.f, 0.1f),
        filterDescriptor("Seed", kFloat, &seed, 0.f, 100.f, 1.f, 0.1f),
    };
    return copyDescriptors(own, descriptors);
}

void HB_View_PNoise::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                   bool withSiblings)
{
    if (HB_OffScreenHost* host = passGate(area))
        if (HB_Context* offScreen = pixelContext(host, "Perlin on NULL"))
        {
            if (algorithm == 1)
                automatonTexture(offScreen);
            else
            {
                HB_STD::debugPrint("start pn %d %d", offScreen->getWidth(), offScreen->getHeight());
                sampledTexture(offScreen);
            }
        }
    HB_ViewControl::drawHierarchy(context, area, drawSelf, drawOverlays, withSiblings);
}

void HB_View_PNoise::sampleScale(float zoom, float ratio, double* fx, double* fy)
{
    // Both settings are powers of two. Zoom 1 and ratio 1 give z = 2 and r = 2, so fx = 4 and fy =
    // 1: ratio stretches one axis against the other, and a larger zoom covers more of the noise,
    // which makes its features smaller.
    const double z = std::exp2(static_cast<double>(zoom)), r = std::exp2(static_cast<double>(ratio));
    *fx = z * r;
    *fy = z / r;
}

double HB_View_PNoise::sample(double x, double y) const
{
    if (algorithm == 2)
    {
        const float v = worleyNoise(static_cast<float>(x), static_cast<float>(y), wholeSeed());
        // NaN marks a point without a value; sampledTexture keeps it out of the range and reports
        // it to paintValue through defined.
        return v == kUndefinedCellSample ? NAN : v;
    }
    // No seed is passed here, so these textures are varied with the shifts and the octave settings
    // instead.
    return perlinOctaveSum(x, y, octaves(), octaveAlpha, octaveBeta);
}

void HB_View_PNoise::sampledTexture(HB_Context* context)
{
    const int w = context->getWidth(), h = context->getHeight();
    if (w <= 0 || h <= 0) return;
    // At zoom 0 the longer side spans one unit, with the origin in the centre: 200 x 100 pixels
    // start at -0.5 in x and -0.25 in y. The shift is added after scaling, so its size in noise
    // units does not depend on the zoom.
    const double g = 1.0 / std::max(w, h);
    double fx = 0.0, fy = 0.0;
    sampleScale(inRange(zoom, -10.f, 10.f), inRange(ratio, -10.f, 10.f), &fx, &fy);
    const double sx = inRange(shiftX, -100.f, 100.f) + 2048.0, sy = inRange(shiftY, -100.f, 100.f) + 2048.0;
    auto point = [&](int i, int j) {
        return std::pair<double, double>{fx * (-w * g / 2 + i * g) + sx, fy * (-h * g / 2 + j * g) + sy};
    };
    // The whole range must be known before the first pixel can be mapped, so the buffer is walked
    // twice. Samples are computed again rather than stored, which relies on sample returning the
    // same value for the same point.
    double minimum = 100000.0, maximum = -100000.0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const auto [x, y] = point(i, j);
            const double n = sample(x, y);
            if (std::isnan(n)) continue; // undefined cellular samples take no part in the range
            minimum = std::min(minimum, n);
            maximum = std::max(maximum, n);
        }
    // Equal samples have no range to map: they paint as 0.
    const double range = maximum > minimum ? maximum - minimum : 0.0;
    auto* bytes = reinterpret_cast<uint8_t*>(context->getPixels());
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i, bytes += 4)
        {
            const auto [x, y] = point(i, j);
            const double n = sample(x, y);
            const bool defined = !std::isnan(n);
            // The range is also 0 when no sample was defined, because minimum then still lies
            // above maximum.
            const double t = defined && range > 0.0 ? std::clamp((n - minimum) / range, 0.0, 1.0) : 0.0;
            paintValue(bytes, static_cast<float>(t), defined);
        }
}

void HB_View_PNoise::automatonTexture(HB_Context* context)
{
    const int w = context->getWidth(), h = context->getHeight();
    if (w <= 0 || h <= 0) return;
    // The loop below reads w * h cells in row order, so that many must be in automatonCells after
    // this call.
    runAutomaton(automatonCells, automatonSnapshot, w, h, wholeSeed(), octaves(), octaveAlpha, octaveBeta);
    auto* bytes = reinterpret_cast<uint8_t*>(context->getPixels());
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        paintValue(bytes + 4 * i, std::clamp(automatonCells[i], 0.f, 1.f), true);
}

void HB_View_PNoise::paintValue(uint8_t* bytes, float t, bool defined)
{
    const float op = inRange(opacity, 0.f, 100.f) / 100.f;
    // Taken before the crossfade step weakens the pixel, so the source is measured against the
    // alpha found on entry.
    const int a = bytes[3];
    uint8_t source[4];
    if (const HB_Colour* gradient = getColour(0))
    {
        // With a gradient an undefined sample leaves the pixel alone; without one it is painted
        // black, as its t is 0.
        if (!defined) return;
        HB_Colour sample;
        sample.setFromGradient(gradient, t, 1.f);
        sample.multiplyAlpha(a / 255.f * op);
        const uint8_t ac = toByte(sample.getAlpha() * 255.f);
        source[0] = toByte(sample.getRed() * ac);
        source[1] = toByte(sample.getGreen() * ac);
        source[2] = toByte(sample.getBlue() * ac);
        source[3] = ac;
    }
    else
    {
        // With t = 0.5, a = 200 and opacity 50 the source is grey 50 under alpha 100.
        source[0] = source[1] = source[2] = toByte(std::floor(t * a * op));
        source[3] = toByte(std::floor(op * a));
    }
    if (transfer == 1)
    {
        // Weakens the old pixel by the opacity before the source is blended in: opacity 25 keeps
        // floor(255 - 63.75) = 191 parts of 255.
        const int keep = static_cast<int>(std::floor(255.f - op * 255.f));
        for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(blendProduct(bytes[k], keep));
    }
    blendPixel(bytes, source, transfer);
}

int32_t HB_View_PNoise::wholeSeed() const
{
    // The fraction is cut off, so settings of 1.0 and 1.9 give the same seed.
    return static_cast<int32_t>(inRange(seed, 0.f, 100.f));
}

int HB_View_PNoise::octaves() const
{
    return std::clamp(complexity, 1, 10); // each octave or step costs a pass over the buffer
}
