#include "Platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <poll.h>
#include <mutex>
#include <vector>

namespace x11
{

namespace
{

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);

// Xlib has one error handler and one IO error handler for the whole process, and calls them on
// the thread that reads the failing connection's replies. The editors use their connections on
// the host's main thread, but the host (or a test's second client) may use its own connections on
// other threads meanwhile, with traps of its own. So each thread keeps its own chain of traps, and
// the handlers and the list of our connections are changed under one lock.
thread_local ErrorTrap* tInnermostTrap = nullptr;
std::mutex gHandlersLock;
int gLiveTraps = 0;                          // under gHandlersLock, on every thread
ErrorHandler gHandlerBeforeTraps = nullptr;  // under gHandlersLock: the handler the first trap replaced
std::vector<Display*> gOurDisplays;          // under gHandlersLock
IOErrorHandler gPreviousIOHandler = nullptr; // under gHandlersLock

// Xlib's default IO error handler ends the process. Ours returns for the editors' connections,
// so their exit handler only marks them lost; other connections (the host's) keep the handler
// they had.
int onIOError(Display* display)
{
    IOErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(gHandlersLock);
        if (std::find(gOurDisplays.begin(), gOurDisplays.end(), display) != gOurDisplays.end()) return 0;
        previous = gPreviousIOHandler;
    }
    return previous ? previous(display) : 0;
}

void adopt(Display* display)
{
    std::lock_guard<std::mutex> guard(gHandlersLock);
    if (gOurDisplays.empty()) gPreviousIOHandler = XSetIOErrorHandler(onIOError);
    gOurDisplays.push_back(display);
}

void release(Display* display)
{
    std::lock_guard<std::mutex> guard(gHandlersLock);
    gOurDisplays.erase(std::remove(gOurDisplays.begin(), gOurDisplays.end(), display), gOurDisplays.end());
    if (!gOurDisplays.empty()) return;
    const IOErrorHandler current = XSetIOErrorHandler(gPreviousIOHandler);
    if (current != onIOError) XSetIOErrorHandler(current); // someone installed theirs after us: keep it
}

} // namespace

struct TrapAccess
{
    // The innermost trap of this thread for the connection takes the error; an error of any other
    // connection goes to the handler that was there before the traps.
    static int onError(Display* display, XErrorEvent* error)
    {
        for (ErrorTrap* trap = tInnermostTrap; trap; trap = trap->mOuter)
        {
            if (trap->mConnection.native() != display) continue;
            if (trap->mErrorCode == 0) trap->mErrorCode = error->error_code;
            return 0;
        }
        ErrorHandler previous = nullptr;
        {
            std::lock_guard<std::mutex> guard(gHandlersLock);
            previous = gHandlerBeforeTraps;
        }
        return previous ? previous(display, error) : 0;
    }
};

Connection::Connection(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display) return;
    mDisplay = display;
    adopt(display);
    XSetIOErrorExitHandler(
        display, [](Display* d, void* self) { onConnectionLost(d, self); }, this);
}

Connection::~Connection()
{
    if (!mDisplay) return;
    for (auto& [window, context] : mInputContexts) XDestroyIC(static_cast<XIC>(context));
    if (mInputMethod) XCloseIM(static_cast<XIM>(mInputMethod));
    XCloseDisplay(static_cast<Display*>(mDisplay));
    release(static_cast<Display*>(mDisplay));
}

void Connection::onConnectionLost(void*, void* self)
{
    // Returning from the exit handler leaves the display dead instead of ending the process.
    static_cast<Connection*>(self)->mLost = true;
}

int Connection::fd() const
{
    return mDisplay ? ConnectionNumber(static_cast<Display*>(mDisplay)) : -1;
}

int Connection::screen() const
{
    return mDisplay ? DefaultScreen(static_cast<Display*>(mDisplay)) : 0;
}

WindowId Connection::rootWindow() const
{
    return mDisplay ? RootWindow(static_cast<Display*>(mDisplay), screen()) : 0;
}

std::pair<int, int> Connection::screenSize() const
{
    if (!mDisplay) return {0, 0};
    auto* display = static_cast<Display*>(mDisplay);
    return {DisplayWidth(display, screen()), DisplayHeight(display, screen())};
}

void Connection::flush()
{
    if (isOpen()) XFlush(static_cast<Display*>(mDisplay));
}

void Connection::sync()
{
    if (isOpen()) XSync(static_cast<Display*>(mDisplay), False);
}

int Connection::pending(bool socketToo)
{
    if (!isOpen()) return 0;
    auto* display = static_cast<Display*>(mDisplay);
    // the queue's length and the next request's number as XEventsQueued(QueuedAlready) and
    // XNextRequest give them, without taking the display's lock: only this thread uses the display
    if (const int queued = XQLength(display); queued > 0) return queued;
    // Xcb takes events off the socket while it waits for a reply or writes, and queues them where
    // only a read finds them: without a request since the last read there are none, and a socket
    // with nothing to read (no error either) leaves nothing pending.
    if (NextRequest(display) == mRequestAtLastRead)
    {
        if (!socketToo) return 0;
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        if (poll(&socket, 1, 0) == 0) return 0;
    }
    const int read = XPending(display); // flushes the requests and reads what came
    mRequestAtLastRead = NextRequest(display);
    return read;
}

void* Connection::inputContextFor(WindowId window)
{
    if (!isOpen() || window == 0) return nullptr;
    for (auto& [id, context] : mInputContexts)
        if (id == window) return context;
    if (!mInputMethodTried)
    {
        mInputMethodTried = true;
        // no XMODIFIERS lookup of an input method server: Xlib's own method serves any locale
        mInputMethod = XOpenIM(static_cast<Display*>(mDisplay), nullptr, nullptr, nullptr);
    }
    if (!mInputMethod) return nullptr;
    // a key event may name a window that is already gone (a closed pop-up)
    ErrorTrap trap(*this);
    XIC context = XCreateIC(static_cast<XIM>(mInputMethod), XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                            XNClientWindow, window, XNFocusWindow, window, nullptr);
    if (trap.failed())
    {
        if (context) XDestroyIC(context);
        return nullptr;
    }
    if (!context) return nullptr;
    XSetICFocus(context);
    mInputContexts.emplace_back(window, context);
    return context;
}

void Connection::forgetWindow(WindowId window)
{
    for (auto it = mInputContexts.begin(); it != mInputContexts.end(); ++it)
        if (it->first == window)
        {
            if (isOpen()) XDestroyIC(static_cast<XIC>(it->second));
            mInputContexts.erase(it);
            return;
        }
}

bool Connection::windowExists(WindowId window)
{
    if (!isOpen() || window == 0) return false;
    ErrorTrap trap(*this);
    XWindowAttributes attributes;
    const int status = XGetWindowAttributes(static_cast<Display*>(mDisplay), window, &attributes);
    return !trap.failed() && status != 0;
}

ErrorTrap::ErrorTrap(Connection& connection) : mConnection(connection), mOuter(tInnermostTrap)
{
    if (connection.isOpen()) XSync(static_cast<Display*>(connection.native()), False);
    {
        std::lock_guard<std::mutex> guard(gHandlersLock);
        if (gLiveTraps++ == 0) gHandlerBeforeTraps = XSetErrorHandler(&TrapAccess::onError);
    }
    tInnermostTrap = this;
}

ErrorTrap::~ErrorTrap()
{
    failed();
    tInnermostTrap = mOuter;
    std::lock_guard<std::mutex> guard(gHandlersLock);
    if (--gLiveTraps == 0) XSetErrorHandler(gHandlerBeforeTraps);
}

bool ErrorTrap::failed()
{
    if (mConnection.isOpen()) XSync(static_cast<Display*>(mConnection.native()), False);
    return mErrorCode != 0;
}

void Connection::addEventFilter(const void* owner, RawEventFilter filter)
{
    mEventFilters.emplace_back(owner, std::move(filter));
}

void Connection::removeEventFilter(const void* owner)
{
    mEventFilters.erase(std::remove_if(mEventFilters.begin(), mEventFilters.end(),
                                       [owner](const auto& entry) { return entry.first == owner; }),
                        mEventFilters.end());
}

bool Connection::filterRawEvent(void* xevent)
{
    for (const auto& entry : mEventFilters)
        if (entry.second(xevent)) return true;
    return false;
}

} // namespace x11
