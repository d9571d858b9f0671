#pragma once
/* HB_X11_Context: the editor's drawing context on Linux. It always owns its pixel buffer (the
   window context one of the window's pixel size, which the platform blits; an off-screen context
   one of its bitmap's size), so every shape, gradient and composite takes the software road of
   HB_Context. Text is measured and drawn with FreeType through the fonts of the skin's font list;
   a context without a usable font draws with the fallback family that Fontconfig resolves.

   Images (the decoded pictures of image graphics) are themselves off-screen contexts and are
   drawn scaled, or turned about their centre with an opacity.

   The drop shadow, while on, casts a blurred black copy of the text drawn, 3 pixels right and
   3 down. One thread at a time. */

#include "Drawing/HB_Context.h"
#include "fonts/FontFace.h"

#include <vector>

class HB_X11_Context : public HB_Context
{
  public:
    // The window context: acquire is called as a redraw begins and release as it ends, with the
    // context and the user data (the platform blits what was drawn on release).
    using DrawCallback = void (*)(HB_X11_Context* context, void* user);
    HB_X11_Context(DrawCallback acquire, DrawCallback release, void* user);
    // An off-screen context over a buffer of width x height pixels.
    HB_X11_Context(int width, int height);

    bool isValid() override { return getPixels() != nullptr; }
    void beginDrawing() override;
    void endDrawing() override;
    void setFont(HB_Font* font) override;
    float getTextWidth(const char* text) override; // device pixels
    // The window draws text as a platform context without a buffer would; an off-screen context
    // takes text through drawTextNative only, as the base rule for buffered contexts says.
    void drawText(const char* text, const HB_Rect& box, int hAlign, int vAlign) override;
    void drawTextNative(const char* text, const HB_Rect& box, int hAlign, int vAlign) override;

    void setDropShadow(bool on);
    bool hasDropShadow() const { return mDropShadow; }
    void drawImage(HB_Context& image, const HB_Rect& rect);
    // angle in degrees, counter-clockwise on screen; alpha scales the image's opacity
    void drawImageRotated(HB_Context& image, const HB_Rect& rect, float angle, float alpha);

    static constexpr float kShadowAlpha = 0.75f;
    static constexpr int kShadowOffset = 3; // pixels right and down
    static constexpr int kShadowBlur = 3;

  private:
    HB_Fonts::FontFace* currentFace();
    void drawLineMask(const std::vector<uint8_t>& mask, int maskWidth, int left, int top,
                      const uint8_t premultiplied[4]);

    DrawCallback mAcquire = nullptr, mRelease = nullptr;
    void* mUser = nullptr;
    bool mWindow = false;
    bool mDropShadow = false;
    std::vector<HB_Fonts::PlacedGlyph> mPlaced; // the text line under way
    std::vector<uint8_t> mMask, mShadowMask;
};
