/*
 * Keeps the drawing state that fills depend on: pixel buffer, scale, origin, clip, paint and
 * registries. The colour setters end by pointing mPaint at a scratch colour or at the caller's
 * own, and prepareFill later reads that pointer together with the clip to load the rasteriser
 * state. Because the clip is held in logical units, setSize and setScale both reset it, so a
 * caller narrows it with setClipRect afterwards. saveState and restoreState bracket such
 * narrowing.
 */
#include "Drawing/HB_Context.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Drawing/HB_Rasteriser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{

// Larger buffers are refused: w x h x 4 stays far inside the allocator's and int32's range.
constexpr int64_t kMaxContextPixels = int64_t{1} << 26;

// A device coordinate to an integer, limited to lo..hi (not-a-number gives lo).
int32_t clampedPixel(double v, int32_t lo, int32_t hi)
{
    // Written as a negated comparison so that not-a-number fails it too. Both limits are tested
    // before the cast, which would be undefined for a value outside int32's range.
    if (!(v >= lo)) return lo;
    return v >= hi ? hi : static_cast<int32_t>(v);
}

} // namespace

HB_Context::HB_Context()
{
    mPathScratch.reserve(4000);
    // The zero pixel size leaves an empty clip until setSize or a later setScale opens it.
    setScale(1.f, 0.f, 0.f);
}

HB_Context::~HB_Context()
{
    if (mPixels) HB_STD::trackedFree(mPixels, kPixelTag, 0);
}

void HB_Context::setSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Widened before multiplying, since 65536 x 65536 would overflow an int. 8192 x 8192 is
    // exactly the limit and passes; one more row is refused and treated as size 0 x 0.
    if (int64_t{width} * height > kMaxContextPixels)
    {
        HB_STD::debugPrint("HB_Context::setSize %d x %d refused: too large", width, height);
        width = height = 0;
    }
    mClip = {0.f, 0.f, static_cast<float>(width) / mScale, static_cast<float>(height) / mScale};
    // Must be read before the new stride and height are stored. A buffer that is already big
    // enough is kept with its old pixels uncleared: going from 800 x 600 to 400 x 300 allocates
    // nothing. The capacity is then known only as 400 x 300, so growing again allocates afresh.
    const int64_t oldCapacity = mPixels ? int64_t{mStride} * mHeight : 0;
    const int64_t area = int64_t{width} * height;
    mWidth = mStride = width;
    mHeight = height;
    if (oldCapacity >= area) return;
    if (mPixels) HB_STD::trackedFree(mPixels, kPixelTag, 0);
    mPixels = nullptr;
    if (area == 0) return;
    const size_t bytes = static_cast<size_t>(area) * 4;
    mPixels = static_cast<uint32_t*>(HB_STD::trackedMalloc(bytes, 16, kPixelTag, 0));
    if (!mPixels)
    {
        HB_STD::debugPrint("HB_Context::setSize no memory for %d x %d", width, height);
        // With zero dimensions clipPixels yields an empty box, although mClip still holds the
        // requested size.
        mWidth = mStride = mHeight = 0;
        return;
    }
    std::memset(mPixels, 0, bytes);
}

void HB_Context::setOrigin(float x, float y)
{
    mOriginX = x;
    mOriginY = y;
}

void HB_Context::setScale(float scale, float pixelWidth, float pixelHeight)
{
    // The scale must not be zero, as it divides here and in setSize and getStringWidth.
    mScale = scale;
    mClip = {0.f, 0.f, pixelWidth / scale, pixelHeight / scale};
}

void HB_Context::setBlendMode(int mode)
{
    if (mode != 0) mBlendMode = mode;
}

void HB_Context::setColour(const HB_Colour* colour)
{
    if (!colour)
    {
        setRGBA(0.f, 0.f, 0.f, 1.f);
        return;
    }
    mSolidScratch.setGradientType(colour->getGradientType());
    setRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(), colour->getAlpha());
    if (!colour->isTemporary())
    {
        // The pointer is borrowed, so a lasting colour must outlive its use as paint; a temporary
        // one was copied into the scratch above and may go at once.
        mPaint = const_cast<HB_Colour*>(colour); // paints directly: a gradient paints as a gradient
        return;
    }
    if (colour->isGradient())
    {
        HB_STD::debugPrint("temporary colour is gradient, can't paint gradient...");
        HB_STD::printBacktrace();
    }
}

void HB_Context::setColourAt(const HB_Colour* gradient, float position, float alpha)
{
    if (!gradient)
    {
        setRGBA(0.f, 0.f, 0.f, alpha);
        return;
    }
    mSolidScratch.setFromGradient(gradient, position, alpha);
    // The scratch is handed its own channels so that setRGBA also makes it the current paint.
    setRGBA(mSolidScratch.getRed(), mSolidScratch.getGreen(), mSolidScratch.getBlue(),
            mSolidScratch.getAlpha());
}

void HB_Context::setRGBA32(uint32_t word)
{
    setRGBA(static_cast<float>((word >> 24) & 255) / 255.f, static_cast<float>((word >> 16) & 255) / 255.f,
            static_cast<float>((word >> 8) & 255) / 255.f, static_cast<float>(word & 255) / 255.f);
}

void HB_Context::setRGBA(float r, float g, float b, float a)
{
    mSolidScratch.setRGBA(r, g, b, a);
    mPaint = &mSolidScratch;
}

void HB_Context::setColourWithAlpha(const HB_Colour* colour, float alpha)
{
    if (!colour || !colour->isGradient())
    {
        setColourAt(colour, 0.f, alpha);
        return;
    }
    if (alpha == 1.f)
    {
        setColour(colour);
        return;
    }
    // Alpha is scaled on a private copy, leaving the caller's gradient untouched.
    mGradientScratch.copyFrom(colour, true);
    // the copy keeps the stops where they are: copyFrom leaves the locations alone
    for (int i = 0; i < colour->getNumElements(); ++i)
        mGradientScratch.getElement(i)->setLocation(colour->getElement(i)->getLocation());
    mGradientScratch.multiplyAlpha(alpha);
    mPaint = &mGradientScratch;
}

HB_Colour* HB_Context::getTintedColour(const HB_Colour& colour)
{
    // One scratch serves each call, so the next call overwrites the colour returned here. The
    // current paint does not change.
    mTintScratch.setRGBA(colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha());
    mTintScratch.setGradientType(colour.getGradientType());
    if (mTint) mTintScratch.tintWith(mTint);
    return &mTintScratch;
}

int HB_Context::getPixelsFilled()
{
    return mRaster ? mRaster->pixelsFilled : 0;
}

void HB_Context::resetPixelsFilled()
{
    if (mRaster) mRaster->pixelsFilled = 0;
}

float HB_Context::getFontPixelSize()
{
    return std::floor(mScale * mFontSize);
}

float HB_Context::getStringWidth(const std::string& text)
{
    return getTextWidth(text.c_str()) / mScale;
}

void HB_Context::setExtraOffset(float x, float y)
{
    mExtraOffsetX = x;
    mExtraOffsetY = y;
}

void HB_Context::drawText(const char* text, const HB_Rect& box, int hAlign, int vAlign)
{
    if (!mPixels) drawTextNative(text, box, hAlign, vAlign);
}

HB_Rect HB_Context::meetClip(const HB_Rect& clip, const HB_Rect& r)
{
    const float right = clip.x + clip.w, bottom = clip.y + clip.h;
    const float rRight = r.x + r.w, rBottom = r.y + r.h;
    // Clip {0, 0, 100, 50} met with {80, 10, 40, 60} gives {80, 10, 20, 40}. Rectangles that
    // merely touch pass this test and give a zero width or height.
    if (r.y <= bottom && r.x <= right && clip.x <= rRight && clip.y <= rBottom)
    {
        const float x = std::max(clip.x, r.x), y = std::max(clip.y, r.y);
        return {x, y, std::min(right, rRight) - x, std::min(bottom, rBottom) - y};
    }
    return {clip.x, clip.y, 0.f, 0.f};
}

void HB_Context::setClipRect(const HB_Rect& r)
{
    mClip = meetClip(mClip, r);
}

HB_PixelBox HB_Context::clipPixels(const HB_Rect& clip) const
{
    const double s = mScale;
    HB_PixelBox box;
    // Rounds outwards so that partly covered pixels stay in: at scale 1.5, x 1 and width 2 span
    // 1.5 to 4.5, giving columns 1 up to but excluding 5.
    box.x0 = clampedPixel(clip.x * s, 0, mWidth);
    box.y0 = clampedPixel(clip.y * s, 0, mHeight);
    box.x1 = std::max(box.x0, clampedPixel(std::ceil((double(clip.x) + clip.w) * s), 0, mWidth));
    box.y1 = std::max(box.y0, clampedPixel(std::ceil((double(clip.y) + clip.h) * s), 0, mHeight));
    return box;
}

HB_PixelBox HB_Context::opaqueFillPixels(const HB_Rect& rect, const HB_Colour* paint) const
{
    if (!paint || paint->isGradient() || !(paint->getAlpha() >= 1.f) || mBlendMode != 1 || !fillsRect(rect))
        return {};
    // the corners as toDevicePolygon takes them; a pixel wholly inside has full coverage
    const float left = (rect.x + mOriginX) * mScale, right = ((rect.x + rect.w) + mOriginX) * mScale;
    const float top = (rect.y + mOriginY) * mScale, bottom = ((rect.y + rect.h) + mOriginY) * mScale;
    // Rounds inwards, the reverse of clipPixels: edges at 0.5 and 10.5 leave columns 1 up to but
    // excluding 10.
    return {clampedPixel(std::ceil(double(left)), 0, mWidth), clampedPixel(std::ceil(double(top)), 0, mHeight),
            clampedPixel(std::floor(double(right)), 0, mWidth), clampedPixel(std::floor(double(bottom)), 0, mHeight)};
}

void HB_Context::saveState()
{
    // Counts even when no slot is left, so that nested restores stay paired with their saves.
    // Slots 1 to 7 are used, and the message appears only on entering level 8.
    ++mSaveDepth;
    if (mSaveDepth <= kMaxSavedClips)
        mSavedClips[mSaveDepth] = mClip;
    else if (mSaveDepth == kMaxSavedClips + 1)
        HB_STD::debugPrint("HB_Context::saveState nested deeper than %d levels", kMaxSavedClips);
}

void HB_Context::restoreState()
{
    // levels beyond the slots saved nothing: the clip stays as the deeper level left it
    if (mSaveDepth <= kMaxSavedClips) mClip = mSavedClips[mSaveDepth];
    if (mSaveDepth > 0) --mSaveDepth;
}

void HB_Context::setDeviceOrigin(float x, float y)
{
    mDeviceOriginX = x;
    mDeviceOriginY = y;
}

void HB_Context::registerObject(HB_ContextRegistrant* object, int32_t value)
{
    // A full table drops the object without calling it back.
    if (!object || mRegisteredCount >= kMaxRegisteredObjects) return;
    mRegistered[mRegisteredCount++] = object;
    // Called after the count has risen, so the first object is told 1 though its index is 0.
    object->registeredWithContext(*this, value, mRegisteredCount);
}

HB_ContextRegistrant* HB_Context::getRegisteredObject(int index)
{
    return index >= 0 && index < mRegisteredCount ? mRegistered[index] : nullptr;
}

void HB_Context::registerItem(HB_ContextRegistrant* item, int32_t value)
{
    if (!item || mItemCount >= kMaxRegisteredItems) return;
    mItems[mItemCount++] = item;
    item->registeredWithContext(*this, value, mItemCount);
}

HB_ContextRegistrant* HB_Context::getItem(int index)
{
    return index >= 0 && index < mItemCount ? mItems[index] : nullptr;
}

void HB_Context::prepareFill(HB_ShadingCallback* callback)
{
    // Made even without a pixel buffer, so mRaster exists after any call.
    if (!mRaster) mRaster = std::make_unique<HB_RasterState>();
    if (!mPixels) return;
    HB_RasterState& r = *mRaster;
    const HB_PixelBox clip = clipPixels(mClip);
    r.x0 = clip.x0;
    r.y0 = clip.y0;
    r.x1 = clip.x1;
    r.y1 = clip.y1;
    r.covered = mCovered;
    r.pixels = reinterpret_cast<uint8_t*>(mPixels);
    r.stride = mWidth * 4;
    if (!mPaint) setColour(&mSolidScratch);
    // A gradient with a non-zero direction wins over the callback, which is then not used;
    // direction 0 falls through to the branches below.
    if (mPaint->isGradient() && mPaint->getGradientType() != 0)
        HB_Raster::useGradient(r, mPaint, {0.f, 0.f}, {0.f, 0.f});
    else if (callback)
        HB_Raster::useCallback(r, mPaint, callback, {0.5f - mOriginX, 0.5f - mOriginY});
    else
        HB_Raster::usePaint(r, mPaint);
}
