#pragma once
/* A window of the editor's own connection: the editor's child of the host's window, or a
   top-level one (q3host's editor frame, pop-up menus). It receives the pictures the renderer drew
   as premultiplied RGBA and converts them to the visual's pixel format: through a shared-memory
   image when the server offers MIT-SHM on a local connection, else through XPutImage. */

#include "Platform/x11/X11Connection.h"

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

namespace x11
{

// borrowed, premultiplied RGBA, byte 0 red; stride in pixels
struct PixelView
{
    const uint32_t* pixels;
    int32_t width, height, stride;
};

struct PixelRect
{
    int32_t x, y, width, height;
};

class Window
{
  public:
    enum class Kind
    {
        Child,        // embedded under a host's window
        TopLevel,     // a frame of its own
        OverrideRedirect // placed by us, outside the window manager (pop-up menus)
    };
    // Creates the window; isValid() is false when the parent does not exist or the size is 0,
    // wider or higher than 16384 or above 2^25 pixels (a resize to such a size is ignored).
    Window(Connection& connection, WindowId parent, Kind kind, int x, int y, int width, int height);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool isValid() const { return mWindow != 0; }
    WindowId id() const { return mWindow; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    bool usesSharedMemory() const { return mShmSegment != nullptr; }

    void show();
    void hide();
    void resize(int width, int height);
    // Places the window's top-left corner at x, y of its parent (the screen for pop-ups).
    void move(int x, int y);
    void setTitle(const char* title);
    // A text property of the window (8-bit, type STRING), replaced whole.
    void setTextProperty(const char* name, const std::string& text);
    // Takes the pointer and the keyboard for a pop-up; false when another client holds them.
    bool grabPointer();
    void ungrabPointer();
    // The window has gone (its parent was destroyed): calls on it do nothing from now on.
    void forget() { mWindow = 0; }

    // Sends the part r of the picture, drawn for the window's top-left corner, to the window.
    void blit(const PixelView& picture, PixelRect r);
    // Where the window lies on the screen (its top-left corner in root coordinates, and its size);
    // empty when that cannot be asked.
    PixelRect rectOnScreen();
    // Reads back what the server shows in r, as RGBA with byte 3 = 255; empty when it cannot.
    std::vector<uint32_t> readPixels(PixelRect r);

  private:
    void createImage();
    void releaseImage();

    Connection& mConnection;
    WindowId mWindow = 0;
    int mWidth = 0, mHeight = 0;
    void* mImage = nullptr;      // XImage* of the window's size
    void* mShmSegment = nullptr; // XShmSegmentInfo* while the image is shared
    void* mGC = nullptr;
    int mRedShift = 16, mGreenShift = 8, mBlueShift = 0;
};

// Converts one premultiplied RGBA pixel (byte 0 red) to a 24-bit TrueColor pixel given the
// positions of the red, green and blue bytes; the window is opaque, so alpha only darkens.
uint32_t toVisualPixel(uint32_t premultipliedRGBA, int redShift, int greenShift, int blueShift);
// toVisualPixel over count pixels for the usual visual (red in the third byte, blue in the first),
// as wide a step as the processor takes (eight pixels with AVX2, four with SSE2).
void toUsualVisualRow(const uint32_t* source, uint32_t* target, int count);

} // namespace x11
