/*
 * Sends pointer, button and key events through the XTEST extension on a display connection of its
 * own, and reads back the screen and the rows of open pop-up menus. The constructor opens the
 * connection and puts an error handler in place, which the destructor takes out again. The methods
 * in between use the connection without checking it, so they need one that opened. Menus are found
 * by a property on their windows, and their positions come back in root coordinates, ready for
 * moveTo with window 0.
 */
#include "q3host/Gui/XTestInput.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <sstream>

namespace q3host
{

namespace
{

Display* dpy(void* display)
{
    return static_cast<Display*>(display);
}

// The rows a pop-up menu window lists in its property: "y height title" per line, window pixels.
// With an empty title, any window that lists menu rows matches, at y 0.
bool menuRowIn(Display* display, ::Window window, Atom rowsAtom, const std::string& title, int& y)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 256 KiB are read. A window without the property
    // still returns Success, but with no data, and is then no menu.
    if (XGetWindowProperty(display, window, rowsAtom, 0, 1 << 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success ||
        !data)
        return false;
    std::istringstream rows(std::string(reinterpret_cast<const char*>(data), count));
    XFree(data);
    if (title.empty())
    {
        y = 0;
        return true;
    }
    for (std::string line; std::getline(rows, line);)
    {
        // The title is the rest of the line after the blanks, so it may hold blanks itself. A line
        // without two numbers and a title is passed over.
        std::istringstream fields(line);
        int top = 0, height = 0;
        std::string rowTitle;
        if (!(fields >> top >> height) || !std::getline(fields >> std::ws, rowTitle)) continue;
        if (rowTitle != title) continue;
        // Aims at the middle of the row: "40 20 Copy" gives y = 50.
        y = top + height / 2;
        return true;
    }
    return false;
}

// main thread: set while an XTestInput is open; the session thread's error callbacks read them
Display* gInputDisplay = nullptr;
// Xlib has one error handler for the whole process, so the earlier one is kept for errors of other
// connections.
XErrorHandler gHandlerBefore = nullptr;

// Errors on the input connection are dropped, since a menu can close between being listed and
// being asked about. Xlib's default handler would end the process there.
int onError(Display* display, XErrorEvent* event)
{
    if (display == gInputDisplay) return 0;
    return gHandlerBefore ? gHandlerBefore(display, event) : 0;
}

} // namespace

// Has to run before other Xlib calls in the process, because the session thread and the main
// thread both use Xlib.
void XTestInput::initThreads()
{
    XInitThreads();
}

XTestInput::XTestInput()
{
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTEST no input can be sent, so the connection is closed and mDisplay stays null, the
    // same as when no display opens.
    if (display && !XTestQueryExtension(display, &event, &error, &major, &minor))
    {
        XCloseDisplay(display);
        display = nullptr;
    }
    mDisplay = display;
    if (!display) return;
    gInputDisplay = display;
    gHandlerBefore = XSetErrorHandler(&onError);
}

XTestInput::~XTestInput()
{
    if (!mDisplay) return;
    // Has to come before the handler is put back; a late error would otherwise reach the earlier
    // handler.
    XSync(dpy(mDisplay), False); // the errors still on their way reach onError
    XSetErrorHandler(gHandlerBefore);
    gInputDisplay = nullptr;
    gHandlerBefore = nullptr;
    XCloseDisplay(dpy(mDisplay));
}

void XTestInput::moveTo(unsigned long window, int x, int y)
{
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    Display* display = dpy(mDisplay);
    if (window == 0)
        rootX = x, rootY = y;
    else
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    // Screen -1 means the one the pointer is on, and the last argument asks for no delay.
    XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
    XFlush(display);
}

// From where the pointer stands, as an absolute move: the server accelerates relative moves by
// their timing, so a loaded machine would stretch a drag.
void XTestInput::moveBy(int dx, int dy)
{
    Display* display = dpy(mDisplay);
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                       &buttons))
        return;
    XTestFakeMotionEvent(display, -1, rootX + dx, rootY + dy, 0);
    // handled before the session goes on, so the editor's next pump sees the motion and warps a hidden
    // pointer back before the next move reads where the pointer stands
    XSync(display, False);
}

void XTestInput::button(int number, bool down)
{
    XTestFakeButtonEvent(dpy(mDisplay), static_cast<unsigned>(number), down, 0);
    XFlush(dpy(mDisplay));
}

bool XTestInput::key(const std::string& keysymName, bool down)
{
    Display* display = dpy(mDisplay);
    const KeySym symbol = XStringToKeysym(keysymName.c_str());
    // A key code names a key and not its shifted state: "A" presses the same key as "a", and Shift
    // has to be part of the chord. If the symbol is unknown or on no key, nothing is sent.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, down, 0);
    XFlush(display);
    return true;
}

bool XTestInput::typeCharacter(char32_t character)
{
    Display* display = dpy(mDisplay);
    // Latin-1 characters are their own key symbols; others are 0x01000000 + the code point
    const KeySym symbol = character < 0x100 ? character : 0x01000000 + character;
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) return false;
    // Compares with the key's unshifted symbol: "A" sits on the key whose plain symbol is "a", so
    // Shift is held around the press.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(display, shift, True, 0);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    if (shifted) XTestFakeKeyEvent(display, shift, False, 0);
    XFlush(display);
    return true;
}

void XTestInput::prepare(unsigned long window)
{
    Display* display = dpy(mDisplay);
    char keys[32] = {};
    XQueryKeymap(display, keys);
    // The key map has one bit per key code, and codes start at 8. Code 37 is bit 5 of byte 4. Keys
    // found down are released so that, say, a held Ctrl does not turn typed text into shortcuts.
    for (int code = 8; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            XTestFakeKeyEvent(display, static_cast<unsigned>(code), False, 0);
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    for (unsigned int button = 1; button <= 5; ++button)
        if (mask & (Button1Mask << (button - 1))) XTestFakeButtonEvent(display, button, False, 0);
    // XTEST keys go to whichever window has the focus, so the editor's window gets it here. The
    // sync after it makes the change take effect before the first step.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void XTestInput::sync()
{
    XSync(dpy(mDisplay), False);
}

bool XTestInput::windowSize(unsigned long window, int& width, int& height)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy(mDisplay), window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

// Reads the root window at the window's place, so pop-up menus lying over the editor are in the
// picture too. The area must be on the screen in full, or XGetImage fails and the result is empty.
std::vector<uint8_t> XTestInput::readScreen(unsigned long window, int& width, int& height)
{
    Display* display = dpy(mDisplay);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    const ::Window root = DefaultRootWindow(display);
    XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child);
    XImage* image = XGetImage(display, root, rootX, rootY, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return {};
    width = attributes.width;
    height = attributes.height;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* out =
                &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            // Shifts each channel down by its mask's lowest bit: with a red mask of 0xFF0000 the
            // shift is 16, and 0x336699 gives 0x33.
            out[0] = static_cast<uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = static_cast<uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = static_cast<uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            out[3] = 255;
        }
    XDestroyImage(image);
    return pixels;
}

bool XTestInput::findOpenMenu(int& rootX, int& rootY)
{
    return findMenuRow("", rootX, rootY);
}

bool XTestInput::findMenuRow(const std::string& title, int& rootX, int& rootY)
{
    Display* display = dpy(mDisplay);
    // True asks for an existing atom only. As long as no client has created it, no window can
    // carry the property and the search ends here.
    const Atom rowsAtom = XInternAtom(display, "_HB_MENU_ROWS", True);
    if (rowsAtom == 0) return false;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    bool found = false;
    // the topmost menu (the last opened submenu) first
    for (unsigned int i = count; i-- > 0 && !found;)
    {
        XWindowAttributes attributes{};
        int y = 0;
        // A window that has closed since the list was made fails the query and is skipped, as are
        // hidden ones.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            !menuRowIn(display, children[i], rowsAtom, title, y))
            continue;
        // The windows are children of the root, so their x and y are root coordinates. A menu at x
        // = 100 with a width of 200 is clicked at 200.
        rootX = attributes.x + attributes.width / 2;
        rootY = attributes.y + (title.empty() ? attributes.height / 2 : y);
        found = true;
    }
    if (children) XFree(children);
    return found;
}

} // namespace q3host
