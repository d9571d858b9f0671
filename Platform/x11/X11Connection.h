#pragma once
/* The editor's X11 layer. Xlib stays inside the .cpp files of this folder: its headers #define names such as
   None, Bool, Status and Always that collide with the framework's, so the headers here speak in
   XIDs and plain numbers.

   One Connection per editor, used only on the host's main thread. Its descriptor goes to the host
   (CLAP posix-fd-support, VST3 IRunLoop) so the plug-in runs no event thread of its own. Xlib's
   default handlers end the process on a protocol error or a lost connection, which would take the
   host down with an editor: requests that may fail run under an ErrorTrap, and a lost connection
   only marks the Connection lost. */

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace x11
{

using WindowId = unsigned long; // an XID

class Connection
{
  public:
    // Opens the named display, or $DISPLAY for null; isOpen() tells whether one could be had.
    explicit Connection(const char* displayName = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return mDisplay != nullptr && !mLost; }
    bool isLost() const { return mLost; }
    int fd() const;
    // The Display* for the units of this folder.
    void* native() const { return mDisplay; }
    int screen() const;
    WindowId rootWindow() const;
    // The default screen's size in pixels; 0, 0 without a display.
    std::pair<int, int> screenSize() const;
    void flush();
    void sync();
    // Whether the id names an existing window; asked under an ErrorTrap.
    bool windowExists(WindowId window);
    // Events read from the socket and not yet handled. While no request went out since the last
    // look that read the socket, a quiet socket is told by a zero-timeout poll, without a read.
    // Without the socket, such a look counts only what the library holds: nothing new can have
    // come there, and what waits on the socket is the next look's (or the host's poll's).
    int pending(bool socketToo = true);
    // The window's input context (XIC) of Xlib's built-in input method, made at the first key (the
    // method reads the locale's compose table, which takes a while); null when none can be had.
    // It turns keys into UTF-8 and composes dead keys.
    void* inputContextFor(WindowId window);
    void forgetWindow(WindowId window);

    // Raw events (an XEvent*) go to these first, in order; one that answers true takes the event
    // (selection traffic of the hidden clipboard window, for instance). Keyed by their owner.
    using RawEventFilter = std::function<bool(void* xevent)>;
    void addEventFilter(const void* owner, RawEventFilter filter);
    void removeEventFilter(const void* owner);
    bool filterRawEvent(void* xevent);

  private:
    static void onConnectionLost(void* display, void* self);
    void* mDisplay = nullptr;
    bool mLost = false;
    // The request serial at the last read of the socket: until a request goes out, the library can
    // have taken no events off the socket besides those it has queued
    unsigned long mRequestAtLastRead = 0;
    void* mInputMethod = nullptr; // XIM
    bool mInputMethodTried = false;
    std::vector<std::pair<WindowId, void*>> mInputContexts;
    std::vector<std::pair<const void*, RawEventFilter>> mEventFilters;
};

// Records the protocol errors of one connection while it lives; the process's error handler
// before the first live trap comes back when the last one ends, and errors of other connections
// go to it. Traps nest per thread: a trap and the connection it watches belong to one thread.
class ErrorTrap
{
  public:
    explicit ErrorTrap(Connection& connection);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server's answers to the requests so far, then tells whether any failed.
    bool failed();
    int firstErrorCode() const { return mErrorCode; }

  private:
    friend struct TrapAccess;
    Connection& mConnection;
    ErrorTrap* mOuter = nullptr; // this thread's trap that was innermost before this one
    int mErrorCode = 0;
};

} // namespace x11
