#pragma once
/* Mouse cursors and the pointer of the editor's window: the 12 system cursor kinds (arrow, drag
   move, drag copy, drag link, not allowed, resize left-right, resize up-down, pointing hand,
   crosshair, contextual menu, closed hand, open hand) from the user's Xcursor theme, falling back
   to the core font cursors where the theme has none; hiding the pointer (XFixes) and warping it. */

#include "Platform/x11/X11Connection.h"

#include <array>
#include <cstdint>

namespace x11
{

struct SystemCursorName
{
    const char* themeName; // Xcursor theme name
    unsigned fontShape;    // the core cursor font's glyph
};
inline constexpr int kSystemCursorKinds = 12;
// kind 0..11; other kinds answer the arrow's names
const SystemCursorName& systemCursorName(int kind);

class Cursors
{
  public:
    explicit Cursors(Connection& connection) : mConnection(connection) {}
    ~Cursors();
    Cursors(const Cursors&) = delete;
    Cursors& operator=(const Cursors&) = delete;

    // The cursor of a kind, made on first use; 0 when neither the theme nor the font has it.
    unsigned long get(int kind);
    void apply(WindowId window, int kind);
    // A cursor of premultiplied RGBA pixels (byte 0 red) with its hot spot, clamped into the image;
    // it replaces the last such cursor.
    void applyImage(WindowId window, const uint32_t* pixels, int width, int height, int hotX, int hotY);

    void hidePointer(WindowId window);
    void showPointer(WindowId window);
    // Pointer position in screen pixels; false when it is on another screen.
    bool pointerPosition(int* rootX, int* rootY);
    // The serial of the warp's request: events whose serial is below it were sent before it took effect.
    uint64_t warpPointer(int rootX, int rootY);

  private:
    Connection& mConnection;
    std::array<unsigned long, kSystemCursorKinds> mCursors{};
    unsigned long mImageCursor = 0;
};

} // namespace x11
