/*
 * Plays the host and the user for the X11 tests: it owns a connection with a parent window,
 * injects input through XTest, and reads back what the server shows or holds. The input methods
 * and destroyParent() end with a sync, so the server has handled the request before the test looks
 * at another connection. pumpUntil() is the polling loop with which tests wait for the effects to
 * arrive.
 */
#include "X11TestRig.h"

#include "Platform/png/PngWriter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <X11/extensions/XTest.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>
#include <thread>

namespace x11test
{

HostRig::HostRig(int width, int height)
{
    // With no connection, parent stays null; ready() then answers false and parentId() 0.
    if (!host.isOpen()) return;
    parent = std::make_unique<x11::Window>(host, 0, x11::Window::Kind::TopLevel, 0, 0, width, height);
    parent->show();
    // The parent must exist on the server before an editor on another connection names its id.
    host.sync();
}

namespace
{

// The X-Resource requests by hand: the client library of the extension is not among the project's.
// Xlib's request macros expect the display as `dpy`.
std::vector<xXResClient> queryResourceClients(Display* dpy, int opcode)
{
    xXResQueryClientsReq* request = nullptr;
    GetReq(XResQueryClients, request);
    // GetReq has put the request number into reqType, but an extension's requests carry the major
    // opcode the server assigned at run time there, with the request number in the second field.
    request->reqType = static_cast<CARD8>(opcode);
    request->XResReqType = X_XResQueryClients;
    xXResQueryClientsReply reply{};
    std::vector<xXResClient> clients;
    // Asks for the fixed part of the reply only and leaves the rest in the stream. The _XRead
    // below must take exactly that rest, or the next reply on this connection would be read from
    // the wrong place.
    if (!_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse)) return clients;
    clients.resize(reply.num_clients);
    _XRead(dpy, reinterpret_cast<char*>(clients.data()), static_cast<long>(clients.size()) * sz_xXResClient);
    return clients;
}

std::vector<xXResType> queryClientResources(Display* dpy, int opcode, CARD32 client)
{
    xXResQueryClientResourcesReq* request = nullptr;
    GetReq(XResQueryClientResources, request);
    request->reqType = static_cast<CARD8>(opcode);
    request->XResReqType = X_XResQueryClientResources;
    // Any id within a client's range names that client, so the caller passes its resource base.
    request->xid = client;
    xXResQueryClientResourcesReply reply{};
    std::vector<xXResType> types;
    if (!_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse)) return types;
    types.resize(reply.num_types);
    _XRead(dpy, reinterpret_cast<char*>(types.data()), static_cast<long>(types.size()) * sz_xXResType);
    return types;
}

} // namespace

std::map<std::string, long> HostRig::serverResources()
{
    auto* dpy = static_cast<Display*>(host.native()); // the name Xlib's request macros expect
    std::map<std::string, long> totals;
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (!dpy || !XQueryExtension(dpy, "X-Resource", &opcode, &firstEvent, &firstError)) return totals;
    std::vector<xXResType> types;
    // The hand-written requests use Xlib's internals, which expect the display to be locked by the
    // caller. XGetAtomName takes the lock itself, so types are only gathered here and their names
    // looked up after unlocking.
    LockDisplay(dpy);
    const std::vector<xXResClient> clients = queryResourceClients(dpy, opcode);
    for (const xXResClient& client : clients)
        for (const xXResType& type : queryClientResources(dpy, opcode, client.resource_base))
            types.push_back(type);
    UnlockDisplay(dpy);
    SyncHandle();
    totals["clients"] = static_cast<long>(clients.size());
    for (const xXResType& type : types)
        if (char* name = XGetAtomName(dpy, type.resource_type))
        {
            // Adds up over the clients: one with 3 windows and one with 5 give 8 under "WINDOW".
            totals[name] += static_cast<long>(type.count);
            XFree(name);
        }
    return totals;
}

void HostRig::movePointer(int rootX, int rootY)
{
    // Screen -1 stands for the screen the pointer is on; the last argument is a delay of 0 ms.
    XTestFakeMotionEvent(static_cast<Display*>(host.native()), -1, rootX, rootY, 0);
    host.sync();
}

void HostRig::button(int number, bool down)
{
    XTestFakeButtonEvent(static_cast<Display*>(host.native()), static_cast<unsigned>(number), down, 0);
    host.sync();
}

void HostRig::key(unsigned long keysym, bool down)
{
    auto* display = static_cast<Display*>(host.native());
    // The symbol must be on the current keyboard map, as XKeysymToKeycode gives 0 otherwise. Only
    // the key itself is pressed: a symbol that needs Shift takes a separate press of Shift by the
    // caller.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down, 0);
    host.sync();
}

std::pair<int, int> HostRig::pointer()
{
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(static_cast<Display*>(host.native()), host.rootWindow(), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

bool HostRig::findMenuRow(const std::string& title, int& rootX, int& rootY)
{
    auto* display = static_cast<Display*>(host.native());
    // True means the atom is only looked up, not made. If no client has created it, there can be
    // no menu with rows, and the search ends at once.
    const Atom rowsAtom = XInternAtom(display, "_HB_MENU_ROWS", True);
    ::Window root = 0, parentWindow = 0, *children = nullptr;
    unsigned int count = 0;
    if (rowsAtom == 0 || !XQueryTree(display, host.rootWindow(), &root, &parentWindow, &children, &count)) return false;
    bool found = false;
    // XQueryTree lists children from bottom to top, so counting down meets the topmost first.
    for (unsigned int i = count; i-- > 0 && !found;) // the topmost window first
    {
        XWindowAttributes attributes{};
        Atom type = 0;
        int format = 0;
        unsigned long length = 0, after = 0;
        unsigned char* data = nullptr;
        // Windows that are not on screen, or that lack the property (data stays null), are passed
        // over.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            XGetWindowProperty(display, children[i], rowsAtom, 0, 1 << 16, False, AnyPropertyType, &type, &format,
                               &length, &after, &data) != Success ||
            !data)
            continue;
        std::istringstream rows(std::string(reinterpret_cast<const char*>(data), length));
        XFree(data);
        for (std::string line; !found && std::getline(rows, line);)
        {
            std::istringstream fields(line);
            int top = 0, height = 0;
            std::string rowTitle;
            // A line is top, height and title, and the title takes the rest of the line, so it may
            // hold spaces. Lines that do not parse are skipped.
            if (!(fields >> top >> height) || !std::getline(fields >> std::ws, rowTitle) || rowTitle != title) continue;
            // These windows are children of the root, so their position is in screen pixels. The
            // row "24 20 Copy" in a menu at (100, 50), 80 wide, gives (140, 84).
            rootX = attributes.x + attributes.width / 2;
            rootY = attributes.y + top + height / 2;
            found = true;
        }
    }
    if (children) XFree(children);
    return found;
}

void HostRig::saveScreen(const char* name, int x, int y, int width, int height)
{
    auto* display = static_cast<Display*>(host.native());
    XImage* image = XGetImage(display, host.rootWindow(), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            const unsigned long p = XGetPixel(image, px, py); // 24-bit TrueColor, red highest
            // Swaps red and blue and makes the pixel opaque: 0x112233 becomes 0xff332211, which
            // lies in little-endian memory as the bytes 11 22 33 ff, the RGBA order of the PNG
            // writer.
            pixels[static_cast<size_t>(py) * width + px] =
                ((p >> 16) & 0xff) | (p & 0xff00) | (p & 0xff) << 16 | 0xff000000u;
        }
    XDestroyImage(image);
    std::filesystem::create_directories(Q3_X11_SCREENS);
    HB_Png::writeFile(std::string(Q3_X11_SCREENS) + "/" + name, reinterpret_cast<const uint8_t*>(pixels.data()), width,
                      height, static_cast<size_t>(width) * 4);
}

void HostRig::destroyParent()
{
    // Destroying a window destroys its children on the server too, including those other clients
    // made in it.
    parent.reset();
    host.sync();
}

bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is checked first, so step does not run at all when it already holds.
    while (!done() && std::chrono::steady_clock::now() < end)
    {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more, so that what the last step brought in counts even when the time ran out.
    return done();
}

} // namespace x11test

// Fontconfig keeps pieces of the configuration it parses at start-up for the life of the process;
// a sanitized run's leak check would report them at exit (288 bytes, however many editors opened).
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker finds this function by its name and drops leaks whose call stack passes
    // through a matching module.
    return "leak:libfontconfig.so\n";
}
