/*
 * Makes X cursors, sets them on windows, and hides, finds and warps the pointer. The cursors are
 * server resources kept for reuse: one for each system kind, made when first asked for, and one
 * for the last image. Requests that name a caller's window run under an ErrorTrap, as that window
 * may be gone. The Connection must outlive the object, whose destructor still uses it.
 */
#include "Platform/x11/X11Cursor.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstddef>

namespace x11
{

const SystemCursorName& systemCursorName(int kind)
{
    // A row's position is its kind, so kind 5 gives ew-resize; rows must keep their order and
    // match kSystemCursorKinds in number.
    static const std::array<SystemCursorName, kSystemCursorKinds> names{{
        {"left_ptr", XC_left_ptr},
        {"move", XC_fleur},
        {"copy", XC_plus},
        {"alias", XC_exchange},
        {"not-allowed", XC_X_cursor},
        {"ew-resize", XC_sb_h_double_arrow},
        {"ns-resize", XC_sb_v_double_arrow},
        {"pointer", XC_hand2},
        {"crosshair", XC_crosshair},
        {"context-menu", XC_left_ptr},
        {"grabbing", XC_fleur},
        {"grab", XC_hand1},
    }};
    return names[static_cast<size_t>(kind >= 0 && kind < kSystemCursorKinds ? kind : 0)];
}

Cursors::~Cursors()
{
    // With the connection gone there is nobody to send the frees to; the server drops a client's
    // cursors when it disconnects.
    if (!mConnection.isOpen()) return;
    for (unsigned long cursor : mCursors)
        if (cursor) XFreeCursor(static_cast<Display*>(mConnection.native()), cursor);
    if (mImageCursor) XFreeCursor(static_cast<Display*>(mConnection.native()), mImageCursor);
}

unsigned long Cursors::get(int kind)
{
    if (!mConnection.isOpen()) return 0;
    if (kind < 0 || kind >= kSystemCursorKinds) kind = 0;
    auto& cursor = mCursors[static_cast<size_t>(kind)];
    // A failed load leaves 0 in the slot, so the next call tries again.
    if (cursor) return cursor;
    auto* display = static_cast<Display*>(mConnection.native());
    const SystemCursorName& name = systemCursorName(kind);
    cursor = XcursorLibraryLoadCursor(display, name.themeName);
    if (!cursor) cursor = XCreateFontCursor(display, name.fontShape);
    return cursor;
}

void Cursors::apply(WindowId window, int kind)
{
    const unsigned long cursor = get(kind);
    if (!cursor || !window) return;
    ErrorTrap trap(mConnection);
    XDefineCursor(static_cast<Display*>(mConnection.native()), window, cursor);
}

void Cursors::applyImage(WindowId window, const uint32_t* pixels, int width, int height, int hotX, int hotY)
{
    if (!mConnection.isOpen() || !window || !pixels || width <= 0 || height <= 0) return;
    auto* display = static_cast<Display*>(mConnection.native());
    XcursorImage* image = XcursorImageCreate(width, height);
    if (image == nullptr) return;
    image->xhot = static_cast<XcursorDim>(std::clamp(hotX, 0, width - 1));
    image->yhot = static_cast<XcursorDim>(std::clamp(hotY, 0, height - 1));
    // Reading bytes instead of words gives the same result on either byte order: bytes 10 20 30 ff
    // (hex) become the word ff102030.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) // Xcursor takes premultiplied ARGB words
        image->pixels[i] = XcursorPixel{bytes[i * 4 + 3]} << 24 | XcursorPixel{bytes[i * 4]} << 16 |
                           XcursorPixel{bytes[i * 4 + 1]} << 8 | bytes[i * 4 + 2];
    ErrorTrap trap(mConnection);
    const unsigned long cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    if (!cursor) return;
    // The new cursor is set before the old one is freed, and a failed load returns above, so the
    // window then keeps its last cursor.
    XDefineCursor(display, window, cursor);
    if (mImageCursor) XFreeCursor(display, mImageCursor);
    mImageCursor = cursor;
}

void Cursors::hidePointer(WindowId window)
{
    if (!mConnection.isOpen() || !window) return;
    ErrorTrap trap(mConnection);
    XFixesHideCursor(static_cast<Display*>(mConnection.native()), window);
}

void Cursors::showPointer(WindowId window)
{
    if (!mConnection.isOpen() || !window) return;
    ErrorTrap trap(mConnection);
    XFixesShowCursor(static_cast<Display*>(mConnection.native()), window);
}

// Without a connection the outputs stay unwritten; on another screen they hold the position there
// although the answer is false.
bool Cursors::pointerPosition(int* rootX, int* rootY)
{
    if (!mConnection.isOpen()) return false;
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned mask = 0;
    const bool same = XQueryPointer(static_cast<Display*>(mConnection.native()), mConnection.rootWindow(), &root,
                                    &child, rootX, rootY, &x, &y, &mask);
    return same;
}

uint64_t Cursors::warpPointer(int rootX, int rootY)
{
    if (!mConnection.isOpen()) return 0;
    Display* display = static_cast<Display*>(mConnection.native());
    // Read before the warp, since NextRequest gives the serial the next request will get: at 500
    // the warp is request 500, and events with serial 499 or less predate it.
    const uint64_t serial = NextRequest(display);
    XWarpPointer(display, 0, mConnection.rootWindow(), 0, 0, 0, 0, rootX, rootY);
    mConnection.sync(); // done before anyone asks where the pointer is
    return serial;
}

} // namespace x11
