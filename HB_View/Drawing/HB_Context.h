#pragma once
/* HB_Context: the drawing interface every control, graphic and shape paints through, with its
   complete software renderer over an owned pixel buffer.

   Pixels: 32-bit, row-major, top row first, stride equal to the width; memory order red, green,
   blue, alpha (a little-endian word has red in bits 0-7), colour channels premultiplied. The
   buffer comes 16-byte aligned and zero-filled from the tracked allocator.

   Coordinates handed to operations are logical units: a position becomes device pixels as
   (value + origin) x scale, a size as value x scale. The clip rectangle is kept in logical units
   that already include the origin. Only the clip is saved by saveState (seven levels).

   Where the pieces are: this file's .cpp holds the state and the simple operations;
   HB_ContextShapes.cpp the path, line, rectangle, circle, arc and curve operations;
   HB_ContextCompositing.cpp drawing one context into another; HB_ContextFilters.cpp the filters
   on the own buffer; HB_ContextText.cpp fitting and wrapping text; the coverage
   rasteriser and the fill shadings are HB_Rasteriser; outlining wide lines is HB_LineOutline.
   A platform context derives from this class and answers isValid. One thread at a time. */

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_PathGeometry.h"
#include "Drawing/HB_PixelCover.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class HB_Context;
class HB_Font;
struct HB_RasterState;
struct HB_CoverageGrid;

// Supplies the colour of each pixel of a fill (the per-pixel shading).
class HB_ShadingCallback
{
  public:
    virtual ~HB_ShadingCallback() = default;
    // position: the device pixel centre relative to the context origin; colour arrives preset to the paint
    virtual void shade(const vec2& position, HB_Colour& colour) = 0;
};

// What a context keeps in its two registries; each entry is told when it is added.
class HB_ContextRegistrant
{
  public:
    virtual ~HB_ContextRegistrant() = default;
    virtual void registeredWithContext(HB_Context& context, int32_t value, int32_t count) = 0;
};

// A source's pixels filtered to one size of a scaled composite, kept by the owner of a source that
// never changes (an image's picture), so redrawing it at that size blends the kept pixels instead of
// filtering again.
struct HB_ScaledCopy
{
    int32_t destWidth = 0, destHeight = 0, interpolation = -1; // device pixels; the target's interpolation
    int32_t columns = 0, rows = 0;                             // the pixels kept
    std::vector<uint8_t> pixels;                               // premultiplied, row by row
};

class HB_Context
{
  public:
    static constexpr int kMaxSavedClips = 7;
    static constexpr int kMaxRegisteredObjects = 32;
    static constexpr int kMaxRegisteredItems = 256;
    static constexpr const char* kPixelTag = "source/HB_View/HB_ViewGraphic";

    HB_Context();
    virtual ~HB_Context();
    HB_Context(const HB_Context&) = delete;
    HB_Context& operator=(const HB_Context&) = delete;

    virtual bool isValid() = 0; // true when the context has a target to draw into
    virtual void beginDrawing() {}
    virtual void endDrawing() {}
    virtual void setSize(int width, int height);
    virtual void setOrigin(float x, float y);
    virtual void flushRect(const HB_Rect&, int) {}
    virtual void setScale(float scale, float pixelWidth, float pixelHeight);
    virtual float getScale() { return mScale; }
    virtual void setBlendMode(int mode);
    virtual int getBlendMode() { return mBlendMode; }
    virtual void setColour(const HB_Colour* colour);
    virtual void setColourAt(const HB_Colour* gradient, float position, float alpha);
    virtual void setRGBA32(uint32_t scriptWordRGBA);
    virtual void setRGBA(float r, float g, float b, float a);
    virtual void setColourWithAlpha(const HB_Colour* colour, float alpha);
    virtual void setTint(const HB_Colour* tint) { mTint = tint; }
    virtual HB_Colour* getTintedColour(const HB_Colour& colour);
    virtual void strokePathWithPaint(const vec2* points, int count, bool closed, float width,
                                     const HB_Colour* paint);
    virtual void strokePath(const vec2* points, int count, bool closed, float width);
    virtual void strokePolyline(std::vector<vec2>& polyline, bool closed, float width);
    // An open polyline whose x never falls (a scope's trace; HB_ContextTrace.cpp). Where its points
    // are two or more to each device pixel column it crosses, its segments lay their exact area at
    // that width into a coverage grid, blended once with a solid paint: the stroke's picture for a
    // fraction of its cost. Anything else is stroked.
    virtual void strokeTrace(const vec2* points, int count, float width);
    virtual void fillPath(const vec2* points, int count, HB_ShadingCallback* callback);
    virtual void fillPath(std::vector<vec2>& inPath);
    virtual void drawLine(const vec2& from, const vec2& to, float width);
    virtual void strokeRect(const HB_Rect& rect, float width);
    virtual void fillRect(const HB_Rect& rect);
    virtual void idleHook() {}
    virtual void fillArc(const vec2& centre, float innerRadius, float outerRadius, float startDegrees,
                         float endDegrees);
    virtual void strokeCircle(const vec2& centre, float radius, float width);
    virtual void fillCircle(const vec2& centre, float radius);
    virtual void strokeCurvePath(SplineArray& path, bool closed, float width);
    virtual void fillCurvePath(SplineArray& path);
    virtual vec2* getPathPoints() { return mPathScratch.data(); }
    virtual std::vector<vec2>* getPathBuffer() { return &mPathScratch; }
    virtual int getPointsDrawn() { return mPointsDrawn; }
    virtual int getPointsDropped() { return mPointsDropped; }
    virtual float getSimplifyTolerance() { return mSimplifyTolerance; }
    virtual void setSimplifyTolerance(float tolerance) { mSimplifyTolerance = tolerance; }
    virtual int getPixelsFilled();
    virtual void resetPixelsFilled();
    virtual void setFont(HB_Font* font) { mFont = font; }
    virtual void setFontSize(float size) { mFontSize = size; }
    virtual float getFontPixelSize();
    virtual float getTextWidth(const char*) { return 0.f; } // device pixels in a platform context
    virtual float getStringWidth(const std::string& text);
    virtual const char* fitText(const char* text, float width);
    virtual std::string elideTextStart(const char* text, float width);
    virtual void setExtraOffset(float x, float y);
    virtual void setTextAntialiasing(bool on) { mTextAntialiasing = on; }
    virtual void drawText(const char* text, const HB_Rect& box, int hAlign, int vAlign);
    virtual void drawTextNative(const char*, const HB_Rect&, int, int) {}
    virtual float drawTextBox(const char* text, const HB_Rect& box, int hAlign, float lineHeight);
    virtual void setClipRectRaw(const HB_Rect& rect) { mClip = rect; }
    virtual void setClipRect(const HB_Rect& rect);
    virtual HB_Rect* getClipRect() { return &mClip; }
    virtual void saveState();
    virtual void restoreState();
    virtual void setInterpolation(int interpolation) { mInterpolation = interpolation; }
    virtual void compositeScaled(HB_Context* target, const HB_Rect& dest, int blendMode);
    // As compositeScaled; where the whole scaled image shows, its filtered pixels come from copy,
    // worked out first when copy holds another size. Only for a source whose pixels never change.
    void compositeScaledKept(HB_Context* target, const HB_Rect& dest, int blendMode, HB_ScaledCopy& copy);
    virtual void compositeAt(HB_Context* target, const HB_Rect& dest, int blendMode);
    virtual uint32_t* getPixels() { return mPixels; }
    virtual int getWidth() { return mWidth; }
    virtual int getStride() { return mStride; }
    virtual int getHeight() { return mHeight; }
    virtual int getPixelWidth() { return mWidth; }
    virtual int getPixelStride() { return mStride; }
    virtual int getPixelHeight() { return mHeight; }
    virtual void setDeviceOrigin(float x, float y);
    virtual void clearPixels();
    virtual void fadePixels(float opacity);
    virtual void maskWith(HB_Context* mask, bool invert, float amount);
    virtual void alphaToGrey(HB_Context* source);
    virtual void filterHook() {}
    virtual void toGreyMagnitude();
    virtual void redToAlpha();
    virtual void blurExponential(float strength, float direction);
    virtual void smearEdges(float leftStart, float rightStart, float topStart, float bottomStart,
                            float leftEnd, float rightEnd, float topEnd, float bottomEnd);
    virtual void smearDirections(float left, float right, float top, float bottom);
    virtual void adjustBrightnessContrast(float brightness, float contrast);
    virtual void applyGamma(float gamma);
    virtual void gaussianBlur(float radius);
    virtual void highPass(float amount);
    virtual void addSeededNoise(float amount, float seed);
    virtual void addNoise(float amount);
    virtual void colouriseHSV(float hue, float saturation, float valueOffset);
    virtual void shiftHSV(bool replaceHue, float hue, float saturation, float value);
    virtual int getRegisteredCount() { return mRegisteredCount; }
    virtual void registerObject(HB_ContextRegistrant* object, int32_t value);
    virtual HB_ContextRegistrant* getRegisteredObject(int index);
    virtual void clearRegistered() { mRegisteredCount = 0; }
    virtual int getItemCount() { return mItemCount; }
    virtual void registerItem(HB_ContextRegistrant* item, int32_t value);
    virtual HB_ContextRegistrant* getItem(int index);
    virtual void clearItems() { mItemCount = 0; }
    virtual void prepareFill(HB_ShadingCallback* callback);

    // Painting still to come covers these pixels opaquely: until this is called again, fills leave
    // them alone (borrowed; null for none). Only a caller that paints nothing it reads back sets it.
    virtual void setCoveredPixels(const HB_PixelCover* cover) { mCovered = cover; }
    const HB_PixelCover* getCoveredPixels() const { return mCovered; }
    // The device pixels fillRect(rect) sets to the paint's own colour, whatever lies beneath them:
    // those wholly inside the rectangle, where the paint is one opaque colour and the blend mode
    // Normal; none otherwise. The clip is left to the caller (clipPixels).
    HB_PixelBox opaqueFillPixels(const HB_Rect& rect, const HB_Colour* paint) const;
    // The device pixels a fill may write under clip (logical units, the origin included).
    HB_PixelBox clipPixels(const HB_Rect& clip) const;
    // The clip that setClipRect(r) leaves after clip.
    static HB_Rect meetClip(const HB_Rect& clip, const HB_Rect& r);
    // Whether fillRect draws anything at all for a rectangle this size.
    static bool fillsRect(const HB_Rect& r) { return double(r.w) > 0.1 && double(r.h) >= 0.01; }

    HB_Colour* getColour() { return mPaint; }
    int getInterpolation() const { return mInterpolation; }
    float getOriginX() const { return mOriginX; }
    float getOriginY() const { return mOriginY; }
    float getFontSize() const { return mFontSize; }
    bool getTextAntialiasing() const { return mTextAntialiasing; }
    int getSaveDepth() const { return mSaveDepth; }
    // Pixels written by the last compositeAt (process-wide).
    static int64_t getCompositedPixels();
    static constexpr int kMaxBlurRadius = 15; // gaussianBlur: at most 31 taps
    // The normalised weights of a Gaussian of deviation radius / 3 over taps (odd) samples.
    static void gaussianWeights(double radius, int taps, float* weights);

  protected:
    void compositeScaledInto(HB_Context* target, const HB_Rect& dest, int blendMode, HB_ScaledCopy* copy);
    // Device polygon of a fill: separators kept, points converted and de-duplicated.
    void toDevicePolygon(const vec2* points, int count, std::vector<vec2>& device);
    void rasteriseDevicePolygon(std::vector<vec2>& device, int inputCount);
    void fillPathBase(std::vector<vec2>& inPath);
    void appendCirclePoints(std::vector<vec2>& out, const vec2& centre, float radius, int perQuarter);
    // The trace's coverage in mTraceCells; false where it is to be stroked.
    bool traceCoverage(const vec2* points, int count, float width, HB_CoverageGrid& grid);
    // Each device column's extremes of the trace and how far it travels up and down there.
    void measureColumns(int32_t firstColumn, size_t columns);

    char mName[32] = "Context";
    HB_Font* mFont = nullptr; // borrowed: the font list owns fonts
    float mFontSize = 9.f;
    float mOriginX = 0.f, mOriginY = 0.f;
    float mDeviceOriginX = 0.f, mDeviceOriginY = 0.f;
    std::vector<vec2> mPathScratch;
    std::vector<vec2> mDeviceScratch; // the device polygon of the fill under way
    // a curve's flattened points and a stroke's outline: kept between draws, so long paths do not
    // map fresh pages on every paint
    std::vector<vec2> mCurveScratch, mOutlineScratch;
    std::vector<float> mTraceCells; // a trace's coverage grid, kept between draws
    std::vector<vec2> mTracePoints; // a trace's points in device pixels
    struct TraceColumn
    {
        float low = std::numeric_limits<float>::infinity(), high = -low, travel = 0.f; // device rows
        bool solid = false;                                   // inked from low to high at once
    };
    std::vector<TraceColumn> mTraceColumns;
    char mTextBuffer[256] = {};
    HB_Colour* mPaint = nullptr;      // borrowed: a caller's colour or one of the scratch colours below
    const HB_Colour* mTint = nullptr; // borrowed
    HB_Colour mSolidScratch, mGradientScratch, mTintScratch;
    std::unique_ptr<HB_RasterState> mRaster; // made by the first fill
    int32_t mPointsDrawn = 0, mPointsDropped = 0;
    float mSimplifyTolerance = 0.125f;                             // device pixels
    int32_t mInterpolation = 1;                                    // "Bilinear"
    int32_t mBlendMode = 1;                                        // "Normal"
    uint32_t* mPixels = nullptr;                                   // owned, premultiplied; tracked allocation
    int32_t mWidth = 0, mStride = 0, mHeight = 0;                  // device pixels
    HB_ContextRegistrant* mRegistered[kMaxRegisteredObjects] = {}; // borrowed
    int32_t mRegisteredCount = 0;
    HB_ContextRegistrant* mItems[kMaxRegisteredItems] = {}; // borrowed
    int32_t mItemCount = 0;
    int32_t mSaveDepth = 0;                       // may run past kMaxSavedClips: deeper levels keep no slot
    HB_Rect mSavedClips[kMaxSavedClips + 1] = {}; // slot 0 is never written
    HB_Rect mClip;
    const HB_PixelCover* mCovered = nullptr; // borrowed from the draw walk for one control's draw
    float mScale = 1.f;
    float mExtraOffsetX = 0.f, mExtraOffsetY = 0.f;
    bool mTextAntialiasing = true;
};
