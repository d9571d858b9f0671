#pragma once
// The X11 tests' host side: a connection of the "host" and a plain top-level parent window at the
// screen's origin, as a host would embed an editor; pointer and key injection through XTest.
// Tests skip when no display can be opened.

#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace x11test
{

class HostRig
{
  public:
    explicit HostRig(int width = 400, int height = 300);
    bool ready() const { return host.isOpen() && parent && parent->isValid(); }
    x11::WindowId parentId() const { return parent ? parent->id() : 0; }

    // XTest: the pointer to screen pixels, a button, a key by key symbol
    void movePointer(int rootX, int rootY);
    void button(int number, bool down);
    void key(unsigned long keysym, bool down);
    // the pointer's screen position as the host sees it
    std::pair<int, int> pointer();
    // The screen point in the middle of the row titled `title` of an open pop-up menu (the rows a
    // menu window lists for tools; the topmost menu first); false while no shown menu lists it.
    bool findMenuRow(const std::string& title, int& rootX, int& rootY);
    void destroyParent();
    // Saves what the screen shows in a rectangle as Q3_X11_SCREENS/name, for a person to look at.
    void saveScreen(const char* name, int x, int y, int width, int height);
    // What the server holds for all its clients, by resource type ("WINDOW", "PIXMAP", "GC", ...),
    // and "clients" for the connections, through the X-Resource extension; empty without it.
    std::map<std::string, long> serverResources();

    x11::Connection host;
    std::unique_ptr<x11::Window> parent;
};

// Calls step until done answers true or the time passed; answers done's last answer.
bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int timeoutMs = 1000);

// Runs call on this thread, where the editor's connection lives (it may block there in a menu or
// a dialog's nested loop), while the user, a second client made here, acts from a thread of its
// own once delayMs have passed; answers what call answers, after the user is done.
template <typename Call> auto whileUserActs(int delayMs, const std::function<void(HostRig&)>& act, Call call)
{
    HostRig user(10, 10);
    std::thread acting(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            act(user);
        });
    struct Join
    {
        std::thread& thread;
        ~Join() { thread.join(); }
    } join{acting};
    return call();
}

} // namespace x11test

#define X11_REQUIRE(rig)                                                                                            \
    if (!(rig).ready()) GTEST_SKIP() << "no X display: run under xvfb-run"
