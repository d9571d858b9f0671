#include "X11TestRig.h"

#include "Platform/png/PngWriter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <filesystem>
#include <string>
#include <vector>
#include <X11/extensions/XTest.h>
#include <thread>

namespace x11test
{

HostRig::HostRig(int width, int height)
{
    if (!host.isOpen()) return;
    parent = std::make_unique<x11::Window>(host, 0, x11::Window::Kind::TopLevel, 0, 0, width, height);
    parent->show();
    host.sync();
}

void HostRig::movePointer(int rootX, int rootY)
{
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
    parent.reset();
    host.sync();
}

bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end)
    {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace x11test
