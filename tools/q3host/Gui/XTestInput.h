/* XTestInput: q3host's hands on the X server for a gui session. It plays pointer and key input with
   XTest on a connection of its own (so it may run on a thread beside the one that serves the
   plug-in), reads the screen back, and finds the rows of an open pop-up menu by the row list each
   menu window publishes. Xlib stays inside the .cpp file.
   Xlib is then used from two threads: the host calls initThreads before any other Xlib call, as real
   hosts do, and makes the XTestInput on its main thread before the session thread starts (see the
   constructor). */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q3host
{

class XTestInput
{
  public:
    // Xlib's thread support, which must come before any other Xlib call of the process.
    static void initThreads();

    // Opens the connection and hooks Xlib's process-wide error handler so that errors of this
    // connection's own requests (a window that closed while it was looked at) are ignored rather
    // than ending the process; others go on to the handler before. Make it on the thread that
    // serves the plug-in, so the hook never races the plug-in's own error traps; one at a time.
    XTestInput();
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    // false when no display or no XTest extension can be had
    bool isOpen() const { return mDisplay != nullptr; }
    // The pointer to a point of the window, in its pixels (of the screen for window 0).
    void moveTo(unsigned long window, int x, int y);
    // The pointer moved by dx, dy from wherever it is: a drag that hides and warps the pointer still
    // sees exactly the motion asked for.
    void moveBy(int dx, int dy);
    void button(int number, bool down);
    // A key by its key symbol name ("Return", "z", "F1"); false for a name X does not know.
    bool key(const std::string& keysymName, bool down);
    // One character of text typed as the keyboard gives it (Shift added where the keymap needs it);
    // false for a character no key of the keymap gives.
    bool typeCharacter(char32_t character);
    // Gives the window the keyboard focus, as a window manager gives it to the window in front, and
    // releases every key and button still down: keys then reach the editor under the pointer, plain,
    // whatever an earlier client left focused or pressed.
    void prepare(unsigned long window);
    // Waits until the server has handled everything sent so far.
    void sync();
    // The screen under the window (pop-up menus over it included) as RGBA rows; empty on failure.
    std::vector<uint8_t> readScreen(unsigned long window, int& width, int& height);
    // The window's size in pixels; false when it cannot be asked (it is gone).
    bool windowSize(unsigned long window, int& width, int& height);
    // The screen point at the middle of the open menu row titled `title`; false when no open menu
    // has such a row.
    bool findMenuRow(const std::string& title, int& rootX, int& rootY);
    // The screen point at the middle of the topmost open menu; false when no menu is open.
    bool findOpenMenu(int& rootX, int& rootY);

  private:
    void* mDisplay = nullptr; // Display*, owned
};

} // namespace q3host
