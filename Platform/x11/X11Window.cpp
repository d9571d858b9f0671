/*
 * Owns an X window plus a client-side image of the same size, and shows pictures by converting
 * RGBA words into that image and putting the changed part on the window. The constructor makes the
 * window, reads the colour positions from the visual and then builds the image; a resize throws
 * the image away and builds another. The image lives in shared memory when the server can attach
 * it, otherwise in ordinary heap memory. A window id of 0 marks a window that was not made or has
 * gone, and drawing, moving and reading then return without touching the server.
 */
#include "Platform/x11/X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <emmintrin.h>
#include <immintrin.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace x11
{

namespace
{

constexpr int kMaxSide = 16384;
// The limit is inclusive: 16384 by 2048 is exactly 2^25 pixels and passes, 16384 by 2049 is
// refused.
constexpr int64_t kMaxPixels = int64_t{1} << 25; // 128 MB of image

// Gives the position of a colour mask's lowest set bit: 0xff0000 gives 16, 0xff gives 0. An empty
// mask also gives 0, as the loop tests for it before shifting.
int lowestBit(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1u))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The casts to unsigned and the int product mWidth * 4 further down rely on this check: a side is
// at least 1 and at most 16384, so a line is at most 65536 bytes.
bool sizeAllowed(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && int64_t{width} * height <= kMaxPixels;
}

Display* dpy(Connection& connection)
{
    return static_cast<Display*>(connection.native());
}

// RGBA words to the usual visual's words, four at a time (SSE2 is the build's baseline); gives how
// many it converted.
int swapRedBlueWide(const uint32_t* source, uint32_t* target, int count)
{
    int x = 0;
    // Green keeps its place while red and blue change ends. For 0xff332211 (red 0x11, green 0x22,
    // blue 0x33) the parts are 0x110000, 0x2200 and 0x33, together 0x00112233; the alpha byte is
    // left out.
    const __m128i green = _mm_set1_epi32(0xff00), low = _mm_set1_epi32(0xff);
    for (; x + 4 <= count; x += 4)
    {
        // Loads and stores are the unaligned kind, because a blit may start at any column and so
        // at any multiple of four bytes.
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        const __m128i red = _mm_slli_epi32(_mm_and_si128(p, low), 16);
        const __m128i blue = _mm_and_si128(_mm_srli_epi32(p, 16), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x),
                         _mm_or_si128(_mm_or_si128(red, blue), _mm_and_si128(p, green)));
    }
    return x;
}

// The same eight at a time, one byte shuffle each.
__attribute__((target("avx2"))) int swapRedBlueAvx2(const uint32_t* source, uint32_t* target, int count)
{
    // The shuffle works inside each 16-byte half, so the second half repeats the indices 0 to 14
    // instead of going on from 16. An index with its top bit set, such as -128, writes a zero and
    // so clears the alpha byte.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128, 2, 1, 0,
                                           -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x), _mm256_shuffle_epi8(p, order));
    }
    return x;
}

// The eight-wide loop is compiled for AVX2 whatever the build's baseline is, so it must not run
// before this test has passed. The processor is asked once and the answer kept.
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

} // namespace

// Each step takes over where the wider one stopped. Of 15 pixels AVX2 converts 8, SSE2 the next 4
// and the last loop 3; without AVX2 it is 12 and 3. A count of 0 writes nothing.
void toUsualVisualRow(const uint32_t* source, uint32_t* target, int count)
{
    int x = hasAvx2() ? swapRedBlueAvx2(source, target, count) : 0;
    x += swapRedBlueWide(source + x, target + x, count - x);
    for (; x < count; ++x)
        target[x] = toVisualPixel(source[x], 16, 8, 0);
}

// The one-pixel form the wide loops must agree with: 0xff332211 with shifts 16, 8, 0 gives
// 0x112233, with shifts 0, 8, 16 it gives 0x332211.
uint32_t toVisualPixel(uint32_t rgba, int redShift, int greenShift, int blueShift)
{
    const uint32_t r = rgba & 0xff, g = (rgba >> 8) & 0xff, b = (rgba >> 16) & 0xff;
    return (r << redShift) | (g << greenShift) | (b << blueShift);
}

Window::Window(Connection& connection, WindowId parent, Kind kind, int x, int y, int width, int height)
    : mConnection(connection)
{
    // Returning here leaves the id, the size and the image at their empty defaults, which is what
    // isValid() reports.
    if (!connection.isOpen() || !sizeAllowed(width, height)) return;
    mWidth = width;
    mHeight = height;
    Display* display = dpy(connection);
    // The parent passed in counts for a Child alone; the other kinds, and a Child without a
    // parent, go under the root window.
    if (kind != Kind::Child || parent == 0) parent = connection.rootWindow();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, connection.screen());
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | StructureNotifyMask;
    attributes.override_redirect = kind == Kind::OverrideRedirect ? True : False;
    // XCreateWindow hands back an id without waiting for the server, so a bad parent shows up as
    // an error afterwards and not in the return value.
    ErrorTrap trap(connection);
    const ::Window created = XCreateWindow(display, parent, x, y, static_cast<unsigned>(mWidth),
                                           static_cast<unsigned>(mHeight), 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect,
                                           &attributes);
    if (trap.failed() || created == 0)
    {
        // an invalid parent: the id, if any, was never made
        mWidth = mHeight = 0;
        return;
    }
    // Stored after the check, so the destructor has no id to destroy when creation failed.
    mWindow = created;
    mGC = XCreateGC(display, created, 0, nullptr);
    Visual* visual = DefaultVisual(display, connection.screen());
    mRedShift = lowestBit(visual->red_mask);
    mGreenShift = lowestBit(visual->green_mask);
    mBlueShift = lowestBit(visual->blue_mask);
    createImage();
}

Window::~Window()
{
    // Done while the connection object is still usable; releaseImage() itself copes with a lost
    // connection.
    releaseImage();
    mConnection.forgetWindow(mWindow);
    Display* display = dpy(mConnection);
    // the GC's record is the client's memory: freed on a lost connection too, where Xlib sends nothing
    if (mGC && display) XFreeGC(display, static_cast<GC>(mGC));
    if (!mConnection.isOpen()) return;
    if (mWindow)
    {
        ErrorTrap trap(mConnection); // the host may have destroyed it with its parent
        XDestroyWindow(display, mWindow);
    }
}

// Expects mWidth and mHeight to be set and no image to be held. Each failure on the shared path
// falls through to the heap image, and if that fails too mImage stays null and blit() does
// nothing.
void Window::createImage()
{
    Display* display = dpy(mConnection);
    Visual* visual = DefaultVisual(display, mConnection.screen());
    const int depth = DefaultDepth(display, mConnection.screen());
    if (depth < 24) return; // no 24-bit TrueColor visual: nothing is blitted
    if (XShmQueryExtension(display))
    {
        auto* segment = new XShmSegmentInfo{};
        XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, segment,
                                        static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight));
        if (image)
        {
            // Sized from the image's own line length, which includes any padding Xlib chose.
            segment->shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
                                    IPC_CREAT | 0600);
            if (segment->shmid >= 0)
            {
                segment->shmaddr = image->data = static_cast<char*>(shmat(segment->shmid, nullptr, 0));
                segment->readOnly = False;
                ErrorTrap trap(mConnection); // a remote server refuses the attach
                // shmat reports failure as -1, not null, and the attach is skipped then. A refusal
                // by the server arrives as an X error, so the trap is asked as well.
                const bool attached = segment->shmaddr != reinterpret_cast<char*>(-1) &&
                                      XShmAttach(display, segment) && !trap.failed();
                // This has to come after the server's attach. It also runs when the attach failed,
                // so no segment outlives the process in either case.
                shmctl(segment->shmid, IPC_RMID, nullptr); // freed when both sides detach
                if (attached)
                {
                    mImage = image;
                    mShmSegment = segment;
                    return;
                }
                if (segment->shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment->shmaddr);
            }
            // The pixels were shared memory and are unmapped by now, so the image must not keep a
            // pointer to them.
            image->data = nullptr;
            XDestroyImage(image);
        }
        delete segment;
    }
    const int bytesPerLine = mWidth * 4;
    // Has to come from the malloc family: the image takes the buffer over and XDestroyImage
    // releases it with free().
    char* data = static_cast<char*>(std::calloc(static_cast<size_t>(bytesPerLine) * mHeight, 1));
    if (!data) return;
    mImage = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                          static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 32, bytesPerLine);
    if (!mImage) std::free(data);
}

// Leaves both pointers null, so a second call does nothing. A segment is recorded together with
// its image, which is why the image is used unchecked in the shared branch.
void Window::releaseImage()
{
    auto* image = static_cast<XImage*>(mImage);
    auto* segment = static_cast<XShmSegmentInfo*>(mShmSegment);
    if (segment)
    {
        // The server is told to detach while the segment is still mapped here. On a lost
        // connection that request is skipped, but our own mapping still has to go.
        if (mConnection.isOpen()) XShmDetach(dpy(mConnection), segment);
        shmdt(segment->shmaddr);
        image->data = nullptr;
        delete segment;
    }
    if (image) XDestroyImage(image); // frees a non-shared image's data
    mImage = mShmSegment = nullptr;
}

void Window::show()
{
    if (mWindow && mConnection.isOpen()) XMapRaised(dpy(mConnection), mWindow);
}

void Window::hide()
{
    if (mWindow && mConnection.isOpen()) XUnmapWindow(dpy(mConnection), mWindow);
}

void Window::resize(int width, int height)
{
    if (!mWindow || !mConnection.isOpen() || !sizeAllowed(width, height)) return;
    // An unchanged size keeps the image and its contents.
    if (width == mWidth && height == mHeight) return;
    XResizeWindow(dpy(mConnection), mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The new image does not carry over the old pixels. That is enough for blit(), which sends
    // just the part it has converted in the same call.
    releaseImage();
    mWidth = width;
    mHeight = height;
    createImage();
}

void Window::move(int x, int y)
{
    if (mWindow && mConnection.isOpen()) XMoveWindow(dpy(mConnection), mWindow, x, y);
}

void Window::setTitle(const char* title)
{
    if (mWindow && mConnection.isOpen()) XStoreName(dpy(mConnection), mWindow, title);
}

void Window::setTextProperty(const char* name, const std::string& text)
{
    if (!mWindow || !mConnection.isOpen()) return;
    const Atom atom = XInternAtom(dpy(mConnection), name, False);
    XChangeProperty(dpy(mConnection), mWindow, atom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// The grab fails on a window that is not viewable, so show() has to come first. With owner_events
// False, pointer events are reported relative to this window even when the pointer is outside it,
// which lets a pop-up notice a click elsewhere.
bool Window::grabPointer()
{
    if (!mWindow || !mConnection.isOpen()) return false;
    const int status = XGrabPointer(dpy(mConnection), mWindow, False,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                    GrabModeAsync, 0, 0, CurrentTime);
    if (status != GrabSuccess) return false;
    XGrabKeyboard(dpy(mConnection), mWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    return true;
}

// Does not ask for mWindow, since the grab belongs to the client and may have to be given up after
// the window has gone. The flush sends the release now instead of with some later request.
void Window::ungrabPointer()
{
    if (!mConnection.isOpen()) return;
    XUngrabPointer(dpy(mConnection), CurrentTime);
    XUngrabKeyboard(dpy(mConnection), CurrentTime);
    mConnection.flush();
}

void Window::blit(const PixelView& picture, PixelRect r)
{
    auto* image = static_cast<XImage*>(mImage);
    if (!mWindow || !image || !mConnection.isOpen() || !picture.pixels) return;
    // The far edges are worked out before the near ones are clamped. With x = -10 and width 50 the
    // right edge is 40, so 40 columns are sent; clamping x first would make it 50.
    const int right = std::min({r.x + r.width, mWidth, picture.width});
    const int bottom = std::min({r.y + r.height, mHeight, picture.height});
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    if (right <= r.x || bottom <= r.y) return;
    // the usual visual (red in the third byte, blue in the first) only swaps two bytes
    const bool usual = mRedShift == 16 && mGreenShift == 8 && mBlueShift == 0;
    for (int y = r.y; y < bottom; ++y)
    {
        // Picture, image and window share one coordinate system, so the same x and y index all
        // three. The picture's stride counts pixels, the image's line length counts bytes.
        const uint32_t* source = picture.pixels + static_cast<size_t>(y) * picture.stride;
        auto* target = reinterpret_cast<uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
        if (usual)
            toUsualVisualRow(source + r.x, target + r.x, right - r.x);
        else
            for (int x = r.x; x < right; ++x)
                target[x] = toVisualPixel(source[x], mRedShift, mGreenShift, mBlueShift);
    }
    Display* display = dpy(mConnection);
    const auto w = static_cast<unsigned>(right - r.x), h = static_cast<unsigned>(bottom - r.y);
    ErrorTrap trap(mConnection); // the window may have gone with its parent
    if (mShmSegment)
    {
        // the server reads the segment later: the sync in the trap's end waits for it before the
        // next blit writes into the image again
        XShmPutImage(display, mWindow, static_cast<GC>(mGC), image, r.x, r.y, r.x, r.y, w, h, False);
    }
    else
    {
        XPutImage(display, mWindow, static_cast<GC>(mGC), image, r.x, r.y, r.x, r.y, w, h);
    }
    // An error is taken to mean that the window is gone; with the id at 0 later calls return
    // early.
    if (trap.failed()) mWindow = 0;
}

// The position is asked of the server by translating the window's own corner 0, 0; the size is the
// one recorded here.
PixelRect Window::rectOnScreen()
{
    if (!mWindow || !mConnection.isOpen()) return {0, 0, 0, 0};
    Display* display = dpy(mConnection);
    ErrorTrap trap(mConnection);
    int x = 0, y = 0;
    ::Window child = 0;
    const bool translated =
        XTranslateCoordinates(display, mWindow, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
    if (trap.failed() || !translated) return {0, 0, 0, 0};
    return {x, y, mWidth, mHeight};
}

std::vector<uint32_t> Window::readPixels(PixelRect r)
{
    std::vector<uint32_t> pixels;
    if (!mWindow || !mConnection.isOpen() || r.width <= 0 || r.height <= 0) return pixels;
    Display* display = dpy(mConnection);
    // XGetImage raises an error when the window is not viewable or r reaches outside it; the trap
    // turns that into an empty result.
    ErrorTrap trap(mConnection);
    XImage* image = XGetImage(display, mWindow, r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (trap.failed() || !image) return pixels;
    pixels.resize(static_cast<size_t>(r.width) * r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            const uint32_t red = (p >> mRedShift) & 0xff, green = (p >> mGreenShift) & 0xff,
                           blue = (p >> mBlueShift) & 0xff;
            // The reverse of toVisualPixel apart from alpha: with shifts 16, 8, 0 the pixel
            // 0x112233 comes back as 0xff332211.
            pixels[static_cast<size_t>(y) * r.width + x] = red | green << 8 | blue << 16 | 0xff000000u;
        }
    XDestroyImage(image);
    return pixels;
}

} // namespace x11
