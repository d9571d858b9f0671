// HB_Context's filters on its own pixel buffer: fades, masks, channel conversions, colour
// adjustments, blurs, smoothing passes and noise. Each does nothing without a pixel buffer; the
// results stay premultiplied (no colour channel above its alpha).
#include "DSP/HB_FastRandom.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <vector>

namespace
{

HB_SharedFastRandom gNoiseRandom; // process-wide, as addNoise draws from one sequence

// unpremultiplied[a][v] = (v 255 + v / 2) / a for 0 < a, v <= a
const std::vector<uint8_t>& unpremultiplyTable()
{
    static std::vector<uint8_t> table;
    static std::once_flag built;
    // Concurrent first callers wait here until one of them has built the table; after that it is
    // only read.
    std::call_once(built,
                   []
                   {
                       // Entries with v above a, and the whole row for a = 0, stay 0, so a reader
                       // must limit v to a first. Example: a = 128, v = 64 gives (16320 + 32) /
                       // 128 = 127.
                       table.assign(256 * 256, 0);
                       for (int a = 1; a < 256; ++a)
                           for (int v = 0; v <= a; ++v)
                               table[static_cast<size_t>(a * 256 + v)] =
                                   static_cast<uint8_t>(std::min((v * 255 + v / 2) / a, 255));
                   });
    return table;
}

// Truncates instead of rounding: 99.9 gives 99. Callers pass the pixel's alpha as high to keep it
// premultiplied, so 200.9 with an alpha of 180 gives 180. The negated test sends not-a-number to
// 0.
uint8_t clampedByte(double v, double high = 255.0)
{
    if (!(v > 0.0)) return 0;
    return static_cast<uint8_t>(std::min(v, high));
}

// A float to an int that never overflows (not-a-number gives 0).
int safeInt(double v)
{
    // Values out of range give 0 too, and are not held at the nearest limit.
    if (!(v > -1e9 && v < 1e9)) return 0;
    return static_cast<int>(v);
}

// One line of pixels: count pixels from first, step pixels apart.
struct PixelLine
{
    uint8_t* first;
    int count;
    // Counted in pixels: 1 along a row, the buffer's stride along a column. at() turns it into
    // bytes.
    int step;

    uint8_t* at(int i) const { return first + static_cast<ptrdiff_t>(i) * step * 4; }
};

// y := y + w (x - y) along a line, forward or backward, y starting at 0 for each channel; w may
// change along the line (the edge smear ramps it).
template <class Weight> void smoothLine(const PixelLine& line, bool forward, Weight weight)
{
    // Starting from 0 makes the pass fade in from the border: 200, 200, 200 with w = 0.5 becomes
    // 100, 150, 175. The state stays in floats while truncated bytes are stored, so truncation
    // doesn't feed into the next pixel. A weight of 1 leaves a pixel as it is.
    float y[4] = {0.f, 0.f, 0.f, 0.f};
    for (int k = 0; k < line.count; ++k)
    {
        const int i = forward ? k : line.count - 1 - k;
        uint8_t* p = line.at(i);
        // The weight gets the step count from where the pass begins, not the pixel index, so a
        // backward pass has its k = 0 at the far end.
        const float w = weight(k);
        for (int ch = 0; ch < 4; ++ch)
        {
            y[ch] += w * (static_cast<float>(p[ch]) - y[ch]);
            p[ch] = clampedByte(y[ch]);
        }
        // Done after all four channels, since the alpha to compare with is stored last.
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = std::min(p[ch], p[3]);
    }
}

// Runs a pass over every row (rows true) or every column.
template <class Pass>
void forEachLine(uint32_t* pixels, int width, int height, int stride, bool rows, Pass pass)
{
    // Lines span the width and height, so padding between the width and the stride is not visited.
    for (int index = 0; index < (rows ? height : width); ++index)
        pass(rows ? PixelLine{reinterpret_cast<uint8_t*>(pixels + static_cast<ptrdiff_t>(index) * stride),
                              width, 1}
                  : PixelLine{reinterpret_cast<uint8_t*>(pixels + index), height, stride});
}

} // namespace

void HB_Context::clearPixels()
{
    // Sized by the stride, so padding at the row ends is cleared as well.
    if (mPixels) std::memset(mPixels, 0, static_cast<size_t>(mHeight) * mStride * 4);
}

void HB_Context::fadePixels(float opacity)
{
    if (!mPixels) return;
    const int e = static_cast<int16_t>(safeInt(opacity * 255.f));
    if (e < 1)
    {
        clearPixels();
        return;
    }
    // Near full opacity the buffer is left alone, because (255 * 255) >> 8 would already turn 255
    // into 254.
    if (e > 254) return;
    auto* bytes = reinterpret_cast<uint8_t*>(mPixels);
    // Alpha and colours are scaled alike, which keeps the order between them. An opacity of 0.5
    // gives e = 127, so 200 becomes 25400 >> 8 = 99.
    for (size_t i = 0; i < static_cast<size_t>(mWidth) * mHeight * 4; ++i)
        bytes[i] = static_cast<uint8_t>((bytes[i] * e) >> 8);
}

// Multiplies all four channels by the mask's alpha, or by its complement when invert is set. Just
// the area both contexts share, from the top left corner, is changed.
void HB_Context::maskWith(HB_Context* mask, bool invert, float amount)
{
    if (!mPixels || !mask || !mask->getPixels()) return;
    const int width = std::min(mWidth, mask->getWidth()), height = std::min(mHeight, mask->getHeight());
    // amount scales the mask and does not mix in the unmasked pixel: at 0 the factor below is so
    // small that every channel becomes 0, inverted or not.
    const int k = safeInt(amount * 255.f) & 255;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto* p = reinterpret_cast<uint8_t*>(mPixels + y * mStride + x);
            const int m = reinterpret_cast<const uint8_t*>(mask->getPixels() + y * mask->getWidth() + x)[3];
            for (int ch = 0; ch < 4; ++ch)
            {
                const int c = p[ch];
                if (invert)
                    p[ch] = static_cast<uint8_t>((c * ((255 - m) * k + 255) + 255) >> 16);
                else if (k == 255)
                    p[ch] = static_cast<uint8_t>((c * m + 255) >> 8);
                else
                    p[ch] = static_cast<uint8_t>((c * (m * k + 255) + 255) >> 16);
            }
        }
}

void HB_Context::alphaToGrey(HB_Context* source)
{
    if (!mPixels || !source || !source->getPixels()) return;
    const int width = std::min(mWidth, source->getWidth()), height = std::min(mHeight, source->getHeight());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t a =
                reinterpret_cast<const uint8_t*>(source->getPixels() + y * source->getWidth() + x)[3];
            // Alpha goes into all four bytes, so the result is a grey whose colour equals its
            // alpha, which is validly premultiplied. Pixels outside the shared area keep their
            // content.
            std::memset(mPixels + y * mStride + x, a, 4);
        }
}

// Uses the length of the colour vector, not an average, so greys get brighter: 100, 100, 100 at
// full alpha becomes 173, and white reaches 441 before it is held to 255.
void HB_Context::toGreyMagnitude()
{
    if (!mPixels) return;
    for (int i = 0; i < mWidth * mHeight; ++i)
    {
        auto* p = reinterpret_cast<uint8_t*>(mPixels + i);
        if (p[3] == 0) continue;
        // magnitudes above the alpha are held to it
        const uint8_t grey = clampedByte(std::sqrt(double(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])), p[3]);
        p[0] = p[1] = p[2] = grey;
    }
}

void HB_Context::redToAlpha()
{
    if (!mPixels) return;
    for (int i = 0; i < mWidth * mHeight; ++i)
    {
        auto* p = reinterpret_cast<uint8_t*>(mPixels + i);
        if (p[3] == 0) continue;
        p[3] = p[0];
        // The new alpha may be lower than the other colours, so they are held to it: 80, 120, 40,
        // 255 becomes 80, 80, 40, 80. The first channel equals the alpha and needs no limit.
        p[1] = std::min(p[1], p[3]);
        p[2] = std::min(p[2], p[3]);
    }
}

void HB_Context::blurExponential(float strength, float direction)
{
    if (!mPixels) return;
    // Selects the axes: 0 both, 1 columns, 2 rows. A direction of 0.5 gives 1 and 0.8 gives 2;
    // exactly 1.0 gives 3 and is folded into 2. Any other result runs no pass.
    int d = safeInt(direction * 3.f);
    if (d == 3) d = 2;
    // smoothLine takes the share of the new pixel, so a strength of 0 means a weight of 1.
    const float k = 1.f - strength;
    const auto constant = [k](int) { return k; };
    if (d == 0 || d == 2)
        forEachLine(mPixels, mWidth, mHeight, mStride, true,
                    [&](const PixelLine& line)
                    {
                        // One pass drags colours along its own direction; the second runs back
                        // over the result to even that out.
                        smoothLine(line, true, constant);
                        smoothLine(line, false, constant);
                    });
    if (d == 0 || d == 1)
        forEachLine(mPixels, mWidth, mHeight, mStride, false,
                    [&](const PixelLine& line)
                    {
                        smoothLine(line, true, constant);
                        smoothLine(line, false, constant);
                    });
}

void HB_Context::smearEdges(float leftStart, float rightStart, float topStart, float bottomStart,
                            float leftEnd, float rightEnd, float topEnd, float bottomEnd)
{
    if (!mPixels) return;
    // Builds a weight that runs linearly from 1 - start towards 1 - end. With start 0.8, end 0.2
    // and length 100 it is 0.2 at k = 0 and 0.5 at k = 50.
    const auto ramp = [](float start, float end, int length)
    {
        return [start, end, length](int k)
        { return 1.f - start + (start - end) / static_cast<float>(length) * k; };
    };
    // With both strengths at 0 the weight would be 1 throughout, so the pass is skipped. The four
    // passes work in place, each on the result of the one before.
    if (leftStart > 0.f || leftEnd > 0.f)
        forEachLine(mPixels, mWidth, mHeight, mStride, true,
                    [&](const PixelLine& line) { smoothLine(line, true, ramp(leftStart, leftEnd, mWidth)); });
    // Run backward, so rightStart applies at the right edge and rightEnd at the left.
    if (rightStart > 0.f || rightEnd > 0.f)
        forEachLine(mPixels, mWidth, mHeight, mStride, true,
                    [&](const PixelLine& line)
                    { smoothLine(line, false, ramp(rightStart, rightEnd, mWidth)); });
    if (topStart > 0.f || topEnd > 0.f)
        forEachLine(mPixels, mWidth, mHeight, mStride, false,
                    [&](const PixelLine& line) { smoothLine(line, true, ramp(topStart, topEnd, mHeight)); });
    if (bottomStart > 0.f || bottomEnd > 0.f)
        forEachLine(mPixels, mWidth, mHeight, mStride, false,
                    [&](const PixelLine& line)
                    { smoothLine(line, false, ramp(bottomStart, bottomEnd, mHeight)); });
}

// Each direction is a single one-way pass at constant strength, so it leaves a trail instead of
// the balanced blur of blurExponential. A strength of 0 or less skips its pass.
void HB_Context::smearDirections(float left, float right, float top, float bottom)
{
    if (!mPixels) return;
    // The weight is captured by value because strength no longer exists once this returns.
    const auto constant = [](float strength) { return [w = 1.f - strength](int) { return w; }; };
    if (left > 0.f)
        forEachLine(mPixels, mWidth, mHeight, mStride, true,
                    [&](const PixelLine& line) { smoothLine(line, true, constant(left)); });
    if (right > 0.f)
        forEachLine(mPixels, mWidth, mHeight, mStride, true,
                    [&](const PixelLine& line) { smoothLine(line, false, constant(right)); });
    if (top > 0.f)
        forEachLine(mPixels, mWidth, mHeight, mStride, false,
                    [&](const PixelLine& line) { smoothLine(line, true, constant(top)); });
    if (bottom > 0.f)
        forEachLine(mPixels, mWidth, mHeight, mStride, false,
                    [&](const PixelLine& line) { smoothLine(line, false, constant(bottom)); });
}

void HB_Context::adjustBrightnessContrast(float brightness, float contrast)
{
    if (!mPixels) return;
    for (int i = 0; i < mWidth * mHeight; ++i)
    {
        auto* p = reinterpret_cast<uint8_t*>(mPixels + i);
        if (p[3] == 0)
        {
            p[0] = p[1] = p[2] = 0;
            continue;
        }
        const float alpha = p[3] / 255.f;
        const int a = safeInt(alpha * 255.f) & 255;
        for (int ch = 0; ch < 3; ++ch)
        {
            // Dividing by alpha gives the straight colour, so translucent pixels are adjusted like
            // opaque ones.
            const float x = (p[ch] / 255.f) / alpha;
            // Contrast pivots around mid grey: 0 keeps the slope, -1 flattens everything to 0.5
            // plus brightness. With contrast 1 and brightness 0, 0.75 becomes 0.25 * 2 + 0.5 = 1.
            const float y = std::clamp((x - 0.5f) * (contrast + 1.f) + brightness + 0.5f, 0.f, 1.f);
            p[ch] = clampedByte(y * static_cast<float>(a), p[3]); // not-a-number settings give 0
        }
    }
}

void HB_Context::applyGamma(float gamma)
{
    if (!mPixels) return;
    uint8_t t[256];
    // The curve needs computing for 256 byte values rather than per pixel. A gamma above 1
    // brightens: for gamma 2, 64 maps to 128.
    for (int i = 0; i < 256; ++i)
        t[i] = clampedByte(std::pow(i / 255.0, 1.0 / gamma) * 255.0 + 0.5);
    const std::vector<uint8_t>& unpremultiplied = unpremultiplyTable();
    for (int i = 0; i < mWidth * mHeight; ++i)
    {
        auto* p = reinterpret_cast<uint8_t*>(mPixels + i);
        const int a = p[3];
        if (a == 0) continue;
        for (int ch = 0; ch < 3; ++ch)
        {
            // The limit to a matters because table entries above the alpha hold 0, which would
            // turn such a colour black.
            const int straight = unpremultiplied[static_cast<size_t>(a * 256 + std::min<int>(p[ch], a))];
            // No limit is needed: even for t = 255, (255 * a + 127) >> 8 does not exceed a.
            p[ch] = static_cast<uint8_t>((t[straight] * a + 127) >> 8);
        }
    }
}

// weights must have room for taps values, and radius must be above 0 or sigma makes the divisions
// meaningless. An odd count puts the peak on the middle tap.
void HB_Context::gaussianWeights(double radius, int taps, float* weights)
{
    const double sigma = radius / 3.0;
    std::vector<double> kernel(static_cast<size_t>(taps));
    double sum = 0.0;
    for (int j = 0; j < taps; ++j)
    {
        const int i = j - taps / 2;
        sum += kernel[static_cast<size_t>(j)] =
            std::exp(-i * i / (2 * sigma * sigma)) / std::sqrt(2 * std::numbers::pi * sigma * sigma);
    }
    // Dividing by the sum makes the weights add up to 1, so flat areas keep their brightness
    // although the curve is cut off. Radius 1 with 3 taps gives about 0.011, 0.978, 0.011.
    for (int j = 0; j < taps; ++j)
        weights[j] = static_cast<float>(kernel[static_cast<size_t>(j)] / sum);
}

void HB_Context::gaussianBlur(float radius)
{
    if (!mPixels) return;
    // the kernel holds 2 r + 1 taps: a larger radius is held at 15 rather than run past it
    const float rho = std::min(std::max(1.f, radius), static_cast<float>(kMaxBlurRadius));
    // The tap count uses the rounded radius, while the curve's width follows the unrounded one:
    // 2.4 gives r = 2 and 5 taps.
    const int r = static_cast<int>(0.5f + rho);
    std::vector<float> weights(static_cast<size_t>(2 * r + 1));
    gaussianWeights(rho, 2 * r + 1, weights.data());
    // the line buffer is sized from the image: lines of any length fit
    // The line is copied out, padded with r transparent pixels at each end (beyond the buffer
    // counts as 0), so the sums need no bounds checks.
    std::vector<float> padded((static_cast<size_t>(std::max(mWidth, mHeight)) + 2 * static_cast<size_t>(r)) *
                              4);
    const auto blurLine = [&](const PixelLine& line)
    {
        // The buffer is shared by all lines, so what an earlier, perhaps longer, line left has to
        // go.
        std::fill(padded.begin(), padded.end(), 0.f);
        for (int x = 0; x < line.count; ++x)
        {
            const uint8_t* p = line.at(x);
            float* q = &padded[static_cast<size_t>(x + r) * 4];
            for (int ch = 0; ch < 4; ++ch)
                q[ch] = p[ch];
        }
        for (int x = 0; x < line.count; ++x)
        {
            float acc[4] = {0.f, 0.f, 0.f, 0.f};
            // Index x in the padded line is image pixel x - r, so the window is centred on pixel
            // x. Reading the copy matters because the line itself is overwritten as the loop
            // advances.
            const float* q = &padded[static_cast<size_t>(x) * 4];
            for (size_t i = 0; i < weights.size(); ++i, q += 4)
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += weights[i] * q[ch];
            uint8_t* out = line.at(x);
            // Alpha is stored first, as the colours are limited to it.
            out[3] = clampedByte(acc[3]);
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = clampedByte(acc[ch], out[3]);
        }
    };
    // A Gaussian splits into a row pass and a column pass over its result, costing 2 (2 r + 1)
    // taps per pixel instead of the square.
    forEachLine(mPixels, mWidth, mHeight, mStride, true, [&](const PixelLine& line) { blurLine(line); });
    forEachLine(mPixels, mWidth, mHeight, mStride, false, [&](const PixelLine& line) { blurLine(line); });
}

void HB_Context::highPass(float amount)
{
    if (!mPixels) return;
    const float k = amount;
    const auto pass = [k](const PixelLine& line, bool forward)
    {
        float y[3] = {0.f, 0.f, 0.f};
        for (int n = 0; n < line.count; ++n)
        {
            uint8_t* p = line.at(forward ? n : line.count - 1 - n);
            for (int ch = 0; ch < 3; ++ch)
            {
                // Subtracts a share of the previous output, so flat areas lose level and changes
                // stand out. y is carried unlimited and may be negative: with k = 0.5, the values
                // 200, 0, 0 give 100, -50, 25 and store 100, 0, 25. An amount of 0 changes
                // nothing, and alpha is never filtered.
                y[ch] = p[ch] * (1.f - k) - y[ch] * k;
                p[ch] = clampedByte(y[ch], p[3]); // stored within 0 .. alpha
            }
        }
    };
    forEachLine(mPixels, mWidth, mHeight, mStride, true,
                [&](const PixelLine& line)
                {
                    pass(line, true);
                    pass(line, false);
                });
    forEachLine(mPixels, mWidth, mHeight, mStride, false,
                [&](const PixelLine& line)
                {
                    pass(line, true);
                    pass(line, false);
                });
}

namespace
{

// draw is a plain function pointer, so a generator's state travels through the untyped pointer.
// scale and offset set the noise range as a fraction of the alpha.
void addNoiseTo(uint32_t* pixels, int count, float (*draw)(void*), void* generator, float scale, float offset)
{
    for (int i = 0; i < count; ++i)
    {
        auto* p = reinterpret_cast<uint8_t*>(pixels + i);
        // One draw per pixel, transparent ones included, so the place in the sequence depends on
        // the pixel index and not on the image.
        const float u = draw(generator); // in [1, 2)
        // The same amount goes to all three colours, so the noise is grey. With scale 0.2, offset
        // -0.1, alpha 255 and u = 1.75 it is 255 * 0.05 = 12.75.
        const float add = p[3] * ((u - 1.f) * scale + offset);
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = clampedByte(p[ch] + add, p[3]); // held to the alpha: the pixel stays premultiplied
    }
}

} // namespace

void HB_Context::addSeededNoise(float amount, float seed)
{
    if (!mPixels) return;
    struct Seeded
    {
        // A fresh generator per call repeats the same noise for the same seed and leaves the
        // shared one untouched. The seed is truncated, so 3.2 and 3.9 give the same pattern.
        uint32_t state = 0, counter = 0;
    } generator{0u, static_cast<uint32_t>(safeInt(seed) * 286734)};
    // Squaring gives fine control at low settings: 0.5 gives 0.09 and 1 gives 0.36. The offset of
    // minus half centres the noise on zero.
    const float strength = (0.6f * amount) * (0.6f * amount);
    addNoiseTo(
        mPixels, mWidth * mHeight,
        [](void* g)
        {
            auto* s = static_cast<Seeded*>(g);
            return 1.f + HB_FastRandom::toUnit(HB_FastRandom::step(s->state, s->counter));
        },
        &generator, strength, -0.5f * strength);
}

void HB_Context::addNoise(float amount)
{
    if (!mPixels) return;
    // Draws from the shared generator, so repeated calls continue its sequence. Scale and offset
    // spread the noise from -amount to +amount of the alpha.
    addNoiseTo(
        mPixels, mWidth * mHeight, [](void*) { return 1.f + gNoiseRandom.next(); }, nullptr, 2.f * amount,
        -amount);
}

namespace
{

// Un-premultiplies each visible pixel, hands its straight colour to change and premultiplies the
// result again as int(c x alpha byte).
template <class Change> void changeStraightColours(uint32_t* pixels, int count, Change change)
{
    for (int i = 0; i < count; ++i)
    {
        auto* p = reinterpret_cast<uint8_t*>(pixels + i);
        // Transparent pixels have no straight colour, and skipping them avoids a division by zero.
        if (p[3] == 0) continue;
        const float alpha = p[3] / 255.f;
        float rgb[3] = {p[0] / 255.f / alpha, p[1] / 255.f / alpha, p[2] / 255.f / alpha};
        change(rgb);
        // change may return values outside 0 .. 1; the limits here still keep each colour within 0
        // and the alpha.
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = clampedByte(rgb[ch] * static_cast<float>(p[3]), p[3]);
    }
}

} // namespace

// Gives every visible pixel the same hue and saturation; its brightest channel plus valueOffset
// supplies the value, so light and dark survive.
void HB_Context::colouriseHSV(float hue, float saturation, float valueOffset)
{
    if (!mPixels) return;
    // Adds a single turn: -30 becomes 330, but -400 is still negative.
    if (hue < 0.f) hue += 360.f;
    if (saturation < 0.f) saturation = 0.f;
    changeStraightColours(
        mPixels, mWidth * mHeight,
        [&](float rgb[3])
        {
            const float v = std::clamp(std::max({rgb[0], rgb[1], rgb[2]}) + valueOffset, 0.f, 1.f);
            HB_Colour::hsvToRGB(hue, saturation, v, &rgb[0], &rgb[1], &rgb[2]);
        });
}

void HB_Context::shiftHSV(bool replaceHue, float hue, float saturation, float value)
{
    if (!mPixels) return;
    changeStraightColours(mPixels, mWidth * mHeight,
                          [&](float rgb[3])
                          {
                              float h, s, v;
                              HB_Colour::rgbToHSV(rgb[0], rgb[1], rgb[2], &h, &s, &v);
                              if (replaceHue)
                                  h = hue;
                              else
                              {
                                  h += hue;
                                  // One turn is corrected each way, so 350 + 30 = 380 becomes 20.
                                  // This covers shifts within one turn; a replacing hue is used as
                                  // given.
                                  if (h < 0.f) h += 360.f;
                                  if (h >= 360.f) h -= 360.f;
                              }
                              HB_Colour::hsvToRGB(h, std::clamp(s + saturation, 0.f, 1.f),
                                                  std::clamp(v + value, 0.f, 1.f), &rgb[0], &rgb[1], &rgb[2]);
                          });
}
