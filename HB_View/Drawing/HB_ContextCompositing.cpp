// HB_Context's compositing: this context's pixels drawn into a target context, 1:1, scaled with a
// bicubic filter of the Mitchell-Netravali family, or sampled nearest or bilinearly.
#include "Drawing/HB_BlendModes.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_PixelRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Shared by every context in the process. compositeAt sets it to zero on entry and stores its own
// count at the end, so it tells of the latest such call and is not a running sum; the
// compositeScaled calls leave it alone. Relaxed ordering is enough because no other data is
// published through it.
std::atomic<int64_t> gCompositedPixels{0};

uint8_t* pixelAt(HB_Context& c, int x, int y)
{
    // The stride counts pixels, not bytes, because the offset is added before the cast to bytes.
    // Widening y first keeps the product from overflowing an int. Nothing is checked here, so x
    // and y must already be clipped.
    return reinterpret_cast<uint8_t*>(c.getPixels() + static_cast<ptrdiff_t>(y) * c.getStride() + x);
}

struct CubicFilter
{
    double b, c;

    // Expects a distance of zero or more, which is why taps passes absolute values. With b = 0 and
    // c = 0.5 the weight is 1 at distance 0 and 0 at distance 1, so whole positions give the
    // source pixel itself. With b = 1 and c = 0 these are 2/3 and 1/6, which softens even there.
    double weight(double d) const
    {
        if (d < 1.0)
            return ((12 - 9 * b - 6 * c) * d * d * d + (-18 + 12 * b + 6 * c) * d * d + (6 - 2 * b)) / 6;
        if (d < 2.0)
            return ((-b - 6 * c) * d * d * d + (6 * b + 30 * c) * d * d + (-12 * b - 48 * c) * d +
                    (8 * b + 24 * c)) /
                   6;
        return 0.0;
    }

    // The four weights of the source pixels floor(x) - 1 .. floor(x) + 2.
    std::array<double, 4> taps(double x) const
    {
        const double f = x - std::floor(x);
        // Halfway between two pixels (f = 0.5), with b = 0 and c = 0.5, this gives -0.0625,
        // 0.5625, 0.5625, -0.0625. Negative outer weights are normal for this filter and sharpen
        // edges.
        std::array<double, 4> w{weight(std::fabs(f + 1)), weight(std::fabs(f)), weight(std::fabs(1 - f)),
                                weight(std::fabs(2 - f))};
        const double sum = w[0] + w[1] + w[2] + w[3];
        // The family's weights add up to 1 already, so this corrects just a noticeable drift and
        // can't divide by zero.
        if (sum > 0 && std::fabs(sum - 1) > 0.001)
            for (double& v : w)
                v /= sum;
        return w;
    }
};

CubicFilter filterFor(int interpolation, double stepX, double stepY)
{
    switch (interpolation)
    {
    case 2: // "Cubic"
        return {1.0, 0.0};
    case 3: // "Catrom"
        return {0.0, 0.5};
    case 4: // "Mitchell"
        return {1.0 / 3, 1.0 / 3};
    default:
        // A step above 1 means several source pixels per target pixel. Shrinking on either axis
        // picks the softer filter for both axes; otherwise the one that keeps the source pixels
        // exact is used.
        return stepX > 1 || stepY > 1 ? CubicFilter{1.0 / 3, 1.0 / 3} : CubicFilter{0.0, 0.5};
    }
}

// Rounding a target outward can add a pixel and spoil a 1:1 draw. 100 source pixels over 101
// target pixels give 0.9901, which snaps to 1 and takes the plain copy path; 1.5 stays 1.5.
double snapStep(double step)
{
    const double nearest = std::round(step);
    return std::fabs(step - nearest) < 0.01 ? nearest : step;
}

// A device coordinate to an int, limited to a sane range (not-a-number gives lo).
int toPixel(double v, int lo, int hi)
{
    // The negated test also catches not-a-number. Both limits are checked before the cast, since
    // casting a double outside the range of int is undefined.
    if (!(v >= lo)) return lo;
    return v >= hi ? hi : static_cast<int>(v);
}

// Large enough for real coordinates, yet the difference of two limited edges (at most 1 << 29)
// still fits an int.
constexpr int kFar = 1 << 28;

} // namespace

int64_t HB_Context::getCompositedPixels()
{
    return gCompositedPixels.load(std::memory_order_relaxed);
}

void HB_Context::compositeScaled(HB_Context* target, const HB_Rect& dest, int mode)
{
    compositeScaledInto(target, dest, mode, nullptr);
}

void HB_Context::compositeScaledKept(HB_Context* target, const HB_Rect& dest, int mode, HB_ScaledCopy& copy)
{
    compositeScaledInto(target, dest, mode, &copy);
}

// Maps dest to target pixels, clips it, then takes the cheapest path that fits: a direct 1:1
// blend, the rows kept in copy, or the bicubic filter. copy may be null. The early returns and the
// 1:1 path leave it untouched.
void HB_Context::compositeScaledInto(HB_Context* target, const HB_Rect& dest, int mode, HB_ScaledCopy* copy)
{
    if (!target || !mPixels || !target->getPixels() || mWidth <= 0 || mHeight <= 0) return;
    // Mode 0 stands for the target's current blend mode.
    if (mode == 0) mode = target->getBlendMode();
    const double s = target->getScale();
    const double ox = target->getOriginX(), oy = target->getOriginY();
    // The edges are rounded outward so that partly covered pixels are included: x = 10.5, w = 20
    // at scale 1.5 and origin 0 gives 15.75 to 45.75, hence 15 to 46.
    const int left = toPixel(std::floor((dest.x + ox) * s), -kFar, kFar);
    const int top = toPixel(std::floor((dest.y + oy) * s), -kFar, kFar);
    const int right = toPixel(std::ceil((dest.x + ox) * s + dest.w * s), -kFar, kFar);
    const int bottom = toPixel(std::ceil((dest.y + oy) * s + dest.h * s), -kFar, kFar);
    if (right <= left || bottom <= top) return;
    const HB_Rect clip = *target->getClipRect();
    const int clipLeft = toPixel(std::floor(clip.x * s), 0, target->getWidth());
    const int clipTop = toPixel(std::floor(clip.y * s), 0, target->getHeight());
    // Position and width are rounded separately here: x = 0.5, w = 10 at scale 1 ends at 0 + 10 =
    // 10, not 11. The origin is added to dest alone, not to the clip.
    const int clipRight = toPixel(std::floor(clip.x * s) + std::ceil(clip.w * s), 0, target->getWidth());
    const int clipBottom = toPixel(std::floor(clip.y * s) + std::ceil(clip.h * s), 0, target->getHeight());
    int vl = std::max(left, clipLeft), vt = std::max(top, clipTop);
    int vr = std::min(right, clipRight), vb = std::min(bottom, clipBottom);
    const double stepX = snapStep(double(mWidth) / (right - left)),
                 stepY = snapStep(double(mHeight) / (bottom - top));
    // Source position of the first visible pixel. With left = 10, a clip starting at 30 and a step
    // of 2, sampling starts at source column 40.
    const double sx0 = (vl - left) * stepX, sy0 = (vt - top) * stepY;
    // never read beyond the source's right or bottom edge
    vr = std::min(vr, vl + static_cast<int>(std::ceil((mWidth - sx0) / stepX)));
    vb = std::min(vb, vt + static_cast<int>(std::ceil((mHeight - sy0) / stepY)));
    if (vr <= vl || vb <= vt) return;

    if (stepX == 1.0 && stepY == 1.0)
    {
        const int offX = static_cast<int>(std::floor(sx0 + 0.5)),
                  offY = static_cast<int>(std::floor(sy0 + 0.5));
        // the target columns whose source column exists, found once instead of per pixel
        const int x0 = std::max(vl, vl - offX), x1 = std::min(vr, vl - offX + mWidth);
        if (x1 <= x0) return;
        for (int y = vt; y < vb; ++y)
        {
            const int sy = offY + (y - vt);
            if (sy < 0 || sy >= mHeight) continue;
            const uint8_t* src = pixelAt(*this, offX + (x0 - vl), sy);
            uint8_t* dst = pixelAt(*target, x0, y);
            // Mode 1 can go through the row routine; other modes are blended pixel by pixel.
            if (mode == 1)
                HB_PixelRows::blendNormal(dst, src, x1 - x0);
            else
                for (int n = x1 - x0; n > 0; --n, src += 4, dst += 4)
                    blendPixel(dst, src, mode);
        }
        return;
    }

    const int columns = vr - vl;
    // filtered is one tightly packed row of columns pixels, written from target column vl. It is
    // read only, so a kept row can be blended again later.
    const auto blendRow = [&](int y, const uint8_t* filtered)
    {
        uint8_t* dst = pixelAt(*target, vl, y);
        if (mode == 1)
            HB_PixelRows::blendNormal(dst, filtered, columns);
        else
            for (int i = 0; i < columns; ++i, dst += 4)
                blendPixel(dst, &filtered[4 * static_cast<size_t>(i)], mode);
    };
    // the whole image shows: its filtered pixels depend on nothing but the sizes and the filter
    const bool whole = copy && vl == left && vt == top && right <= clipRight && bottom <= clipBottom;
    const size_t stride = 4 * static_cast<size_t>(columns);
    // The blend mode is not compared, because the copy holds pixels from before blending. The
    // source's pixels aren't compared either: a copy must be dropped by its owner when they
    // change. Matching columns and rows keeps the reads below inside the kept buffer.
    if (whole && copy->destWidth == right - left && copy->destHeight == bottom - top &&
        copy->interpolation == target->getInterpolation() && copy->columns == columns && copy->rows == vb - vt)
    {
        for (int y = vt; y < vb; ++y)
            blendRow(y, &copy->pixels[stride * static_cast<size_t>(y - vt)]);
        return;
    }
    const CubicFilter filter = filterFor(target->getInterpolation(), stepX, stepY);
    // per column, once per call: the four weights and the four source columns, clamped to the edges
    std::vector<std::array<float, 4>> columnWeights(static_cast<size_t>(columns));
    std::vector<std::array<int, 4>> columnIndex(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
    {
        // Multiplying by i, instead of adding the step repeatedly, keeps rounding errors from
        // building up across a wide row.
        const double x = sx0 + i * stepX;
        const std::array<double, 4> w = filter.taps(x);
        const int base = static_cast<int>(std::floor(x)) - 1;
        for (int k = 0; k < 4; ++k)
        {
            columnWeights[static_cast<size_t>(i)][static_cast<size_t>(k)] =
                static_cast<float>(w[static_cast<size_t>(k)]);
            // Clamping repeats the edge pixel: at x = 0 the base is -1 and a source of three or
            // more columns gives 0, 0, 1, 2.
            columnIndex[static_cast<size_t>(i)][static_cast<size_t>(k)] = std::clamp(base + k, 0, mWidth - 1);
        }
    }
    // the filtered pixels of target row y
    const auto filterRow = [&](int y, uint8_t* filtered)
    {
        const double sy = sy0 + (y - vt) * stepY;
        const std::array<double, 4> rowWeights = filter.taps(sy);
        const int rowBase = static_cast<int>(std::floor(sy)) - 1;
        const uint8_t* rows[4];
        float wy[4];
        for (int k = 0; k < 4; ++k)
        {
            // Each pointer starts at source column 0 because columnIndex holds absolute columns.
            rows[k] = pixelAt(*this, 0, std::clamp(rowBase + k, 0, mHeight - 1));
            wy[k] = static_cast<float>(rowWeights[static_cast<size_t>(k)]);
        }
        for (int i = 0; i < columns; ++i)
        {
            const std::array<uint8_t, 4> result = HB_PixelRows::cubicPixel(
                rows, wy, columnWeights[static_cast<size_t>(i)], columnIndex[static_cast<size_t>(i)]);
            std::memcpy(&filtered[4 * static_cast<size_t>(i)], result.data(), 4);
        }
    };
    if (whole) // kept for the next draw at this size
    {
        *copy = {right - left, bottom - top, target->getInterpolation(), columns, vb - vt, {}};
        // The assignment above emptied the pixels, so they are sized here before rows are written
        // into them.
        copy->pixels.resize(stride * static_cast<size_t>(copy->rows));
        for (int y = vt; y < vb; ++y)
        {
            uint8_t* kept = &copy->pixels[stride * static_cast<size_t>(y - vt)];
            filterRow(y, kept);
            blendRow(y, kept);
        }
        return;
    }
    std::vector<uint8_t> filtered(4 * static_cast<size_t>(columns)); // a row's filtered pixels, then blended
    for (int y = vt; y < vb; ++y)
    {
        filterRow(y, filtered.data());
        blendRow(y, filtered.data());
    }
}

// Unlike compositeScaledInto, dest is scaled by this context's own scale and the clip by the
// target's. Sampling is nearest when the sizes agree closely and bilinear otherwise.
void HB_Context::compositeAt(HB_Context* target, const HB_Rect& dest, int mode)
{
    // Reset ahead of the early returns, so a call that draws nothing reports 0.
    gCompositedPixels.store(0, std::memory_order_relaxed);
    if (!target || !mPixels || !target->getPixels() || mWidth <= 0 || mHeight <= 0) return;
    if (mode == 0) mode = target->getBlendMode();
    const double ss = mScale, ts = target->getScale();
    const double dl = (dest.x + target->getOriginX()) * ss, dt = (dest.y + target->getOriginY()) * ss;
    const double dw = dest.w * ss, dh = dest.h * ss;
    // Refuses not-a-number as well as empty sizes, and protects the divisions by dw and dh below.
    if (!(dw > 0) || !(dh > 0)) return;
    const HB_Rect clip = *target->getClipRect();
    const int vl = toPixel(std::floor(std::max(dl, clip.x * ts)), 0, target->getWidth());
    const int vt = toPixel(std::floor(std::max(dt, clip.y * ts)), 0, target->getHeight());
    const int vr =
        toPixel(std::ceil(std::min(dl + dw, (double(clip.x) + clip.w) * ts)), 0, target->getWidth());
    const int vb =
        toPixel(std::ceil(std::min(dt + dh, (double(clip.y) + clip.h) * ts)), 0, target->getHeight());
    if (vr <= vl || vb <= vt) return;
    const double stepX = mWidth / dw, stepY = mHeight / dh;
    int64_t written = 0;
    // Positions outside the source read as transparent, where the bicubic path repeats the edge
    // pixel.
    const auto sourceOrClear = [this](int x, int y, uint8_t out[4])
    {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
            std::memset(out, 0, 4);
        else
            std::memcpy(out, pixelAt(*this, x, y), 4);
    };
    if (std::fabs(dw - mWidth) <= 0.2 && std::fabs(dh - mHeight) <= 0.2)
    {
        // Nearly equal sizes are not enough for whole rows: 10 pixels over 10.15 differ by under
        // 0.2, but the step is 0.985, so they are sampled one by one.
        if (mode == 1 && std::fabs(stepX - 1) < 0.01 && std::fabs(stepY - 1) < 0.01)
        {
            const int offX = static_cast<int>(std::lround(dl)), offY = static_cast<int>(std::lround(dt));
            // Cutting the span to the source's extent here lets the rows be read without bounds
            // checks.
            const int x0 = std::max(vl, offX), x1 = std::min(vr, offX + mWidth);
            for (int y = std::max(vt, offY); y < std::min(vb, offY + mHeight) && x0 < x1;
                 ++y, written += x1 - x0)
                HB_PixelRows::blendNormal(pixelAt(*target, x0, y), pixelAt(*this, x0 - offX, y - offY),
                                          x1 - x0);
        }
        else
        {
            // Adding 0.5 before the floor rounds to the nearest source row. With dt = 10.7 and a
            // step of 1, target row 10 gives -0.2, so row -1 and transparent; row 11 gives 0.8, so
            // row 0.
            double ys = (vt - dt) * stepY + 0.5;
            for (int y = vt; y < vb; ++y, ys += stepY)
            {
                double xs = (vl - dl) * stepX + 0.5;
                for (int x = vl; x < vr; ++x, xs += stepX, ++written)
                {
                    uint8_t src[4];
                    sourceOrClear(static_cast<int>(std::floor(xs)), static_cast<int>(std::floor(ys)), src);
                    blendPixel(pixelAt(*target, x, y), src, mode);
                }
            }
        }
        gCompositedPixels.store(written, std::memory_order_relaxed);
        return;
    }
    double ys = (vt - dt) * stepY;
    for (int y = vt; y < vb; ++y, ys += stepY)
    {
        const int y0 = static_cast<int>(std::floor(ys));
        // floor keeps the fraction at zero or above even left of or above the source, so the
        // weight lies in 0 .. 254.
        const int wy = static_cast<int>((ys - y0) * 255);
        double xs = (vl - dl) * stepX;
        for (int x = vl; x < vr; ++x, xs += stepX, ++written)
        {
            const int x0 = static_cast<int>(std::floor(xs));
            const int wx = static_cast<int>((xs - x0) * 255);
            // Order: top left, top right, bottom left, bottom right, matching corners. For wx =
            // 127 and wy = 0 they are 127, 126, 0, 0.
            const int weights[4] = {((255 - wx) * (255 - wy)) >> 8, (wx * (255 - wy)) >> 8,
                                    ((255 - wx) * wy) >> 8, (wx * wy) >> 8};
            uint8_t corners[4][4];
            sourceOrClear(x0, y0, corners[0]);
            sourceOrClear(x0 + 1, y0, corners[1]);
            sourceOrClear(x0, y0 + 1, corners[2]);
            sourceOrClear(x0 + 1, y0 + 1, corners[3]);
            uint8_t result[4];
            for (int ch = 0; ch < 4; ++ch)
            {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += (corners[k][ch] * weights[k] + 127) >> 8;
                result[ch] = static_cast<uint8_t>(std::min(sum, 255));
            }
            blendPixel(pixelAt(*target, x, y), result, mode);
        }
    }
    gCompositedPixels.store(written, std::memory_order_relaxed);
}
