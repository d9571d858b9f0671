#pragma once
/* A mostly transparent off-screen picture (a wire across a large area) kept as horizontal runs of
   its non-transparent pixels, so it can be rendered once off the GUI thread and copied cheaply
   into the window's buffer later. No lock of its own: the owner compresses on its worker and
   paints on the GUI thread under one mutex of its own. */

#include <cstdint>
#include <memory>
#include <vector>

class HB_Context;

// One horizontal run of pixels, copied unchanged.
class HB_ViewPixelRun
{
  public:
    static constexpr int kMaxCount = 65535; // the count is 16 bits wide: longer stretches split

    HB_ViewPixelRun(int32_t x, int32_t y, const uint32_t* pixels, uint16_t count);
    virtual ~HB_ViewPixelRun() = default;

    int32_t x, y;
    std::vector<uint32_t> pixels;
    uint16_t count;
};

class HB_ViewCompressedImageData
{
  public:
    HB_ViewCompressedImageData() = default;
    virtual ~HB_ViewCompressedImageData() = default;

    void clear();
    // Appends the runs of the whole picture of source (callers clear first).
    void compress(HB_Context* source);
    // Copies every run pixel to (dx + x + k, dy + y), replacing what is there; pixels outside the
    // destination are skipped one by one.
    void drawInto(HB_Context* destination, int dx, int dy);
    // Lays every run pixel (premultiplied) over the destination's pixel at (dx + x + k, dy + y) by
    // the "Normal" rule, inside the destination's clip rectangle (device pixels, unscaled
    // destinations only): the picture shown without unpacking it, touching only its own pixels.
    void blendInto(HB_Context* destination, int dx, int dy);
    bool isCompressed() const { return mCompressed; }
    bool wasDrawn() const { return mDrawn; }
    const std::vector<std::unique_ptr<HB_ViewPixelRun>>& getRuns() const { return mRuns; }

  private:
    std::vector<std::unique_ptr<HB_ViewPixelRun>> mRuns; // row order, left to right within a row
    bool mCompressed = false;
    bool mDrawn = false;
};
