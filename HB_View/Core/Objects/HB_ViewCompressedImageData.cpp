/*
 * Turns a picture into runs of its non-transparent pixels and later writes those runs into another
 * pixel buffer, either replacing what is there or blending over it. clear empties the store,
 * compress fills it, and drawInto and blendInto only read the runs, so one compressed picture can
 * be painted again at other offsets. The two flags record that a step was run, not that it
 * produced pixels: a null context still sets them.
 */
#include "Core/Objects/HB_ViewCompressedImageData.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_BlendModes.h"
#include "Drawing/HB_Context.h"

#include <algorithm>
#include <cmath>

HB_ViewPixelRun::HB_ViewPixelRun(int32_t x, int32_t y, const uint32_t* pixels, uint16_t count)
    : x(x), y(y), pixels(pixels, pixels + count), count(count)
{
    if (count == 0) HB_STD::debugPrint("error: HB_ViewPixelRun::HB_ViewPixelRun -> dataLengthInPixels == 0");
}

void HB_ViewCompressedImageData::clear()
{
    mRuns.clear();
    mCompressed = mDrawn = false;
}

void HB_ViewCompressedImageData::compress(HB_Context* source)
{
    const uint32_t* pixels = source ? source->getPixels() : nullptr;
    const int w = pixels ? source->getWidth() : 0, h = pixels ? source->getHeight() : 0;
    for (int y = 0; y < h; ++y)
    {
        const uint32_t* row = pixels + static_cast<size_t>(y) * w;
        int x = 0;
        while (x < w)
        {
            if ((row[x] >> 24) == 0) // alpha 0 is transparent whatever the colour bits hold
            {
                ++x;
                continue;
            }
            // The pixel at x is known to be non-transparent, so end moves at least one step and
            // the outer loop advances. A stretch of 70000 pixels becomes runs of 65535 and 4465.
            int end = x;
            while (end < w && (row[end] >> 24) != 0 && end - x < HB_ViewPixelRun::kMaxCount) ++end;
            mRuns.push_back(std::make_unique<HB_ViewPixelRun>(x, y, row + x, static_cast<uint16_t>(end - x)));
            x = end;
        }
    }
    mCompressed = true;
}

void HB_ViewCompressedImageData::drawInto(HB_Context* destination, int dx, int dy)
{
    uint32_t* target = destination ? destination->getPixels() : nullptr;
    if (target)
    {
        const int64_t w = destination->getWidth(), h = destination->getHeight();
        for (const auto& run : mRuns)
        {
            const int64_t ty = static_cast<int64_t>(dy) + run->y;
            if (ty < 0 || ty >= h) continue;
            for (int k = 0; k < run->count; ++k)
            {
                // The 64-bit sum keeps a far-off dx from overflowing, so such a pixel just fails
                // the range test.
                const int64_t tx = static_cast<int64_t>(dx) + run->x + k;
                if (tx >= 0 && tx < w) target[ty * w + tx] = run->pixels[k];
            }
        }
    }
    mDrawn = true;
}

void HB_ViewCompressedImageData::blendInto(HB_Context* destination, int dx, int dy)
{
    uint8_t* target = destination ? reinterpret_cast<uint8_t*>(destination->getPixels()) : nullptr;
    if (target)
    {
        const HB_Rect& clip = *destination->getClipRect();
        // Floor and ceil widen a fractional clip to the whole pixels it touches: x 2.5 with width
        // 3 gives columns 2 to 5. The buffer's own limits apply as well, in case the clip reaches
        // past them.
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(std::floor(clip.x)));
        const int64_t top = std::max<int64_t>(0, static_cast<int64_t>(std::floor(clip.y)));
        const int64_t right = std::min<int64_t>(destination->getWidth(), static_cast<int64_t>(std::ceil(clip.x + clip.w)));
        const int64_t bottom =
            std::min<int64_t>(destination->getHeight(), static_cast<int64_t>(std::ceil(clip.y + clip.h)));
        const int64_t stride = destination->getStride();
        for (const auto& run : mRuns)
        {
            const int64_t ty = static_cast<int64_t>(dy) + run->y;
            if (ty < top || ty >= bottom) continue;
            const int64_t x0 = static_cast<int64_t>(dx) + run->x;
            // The run is trimmed once instead of testing each pixel; a run wholly outside the clip
            // gives from >= to and draws nothing.
            const int64_t from = std::max(x0, left), to = std::min(x0 + run->count, right);
            for (int64_t tx = from; tx < to; ++tx)
            {
                const auto* s = reinterpret_cast<const uint8_t*>(&run->pixels[static_cast<size_t>(tx - x0)]);
                blendPixel(target + (ty * stride + tx) * 4, s, kBlendNormal);
            }
        }
    }
    mDrawn = true;
}
