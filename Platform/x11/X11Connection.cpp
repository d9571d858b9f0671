#include "Platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <vector>

namespace x11
{

namespace
{

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);
// main thread only, as every X call of the editor
ErrorTrap* gInnermostTrap = nullptr;
std::vector<Display*> gOurDisplays;
IOErrorHandler gPreviousIOHandler = nullptr;

// Xlib's default IO error handler ends the process. Ours returns for the editors' connections,
// so their exit handler only marks them lost; other connections (the host's) keep the handler
// they had.
int onIOError(Display* display)
{
    if (std::find(gOurDisplays.begin(), gOurDisplays.end(), display) != gOurDisplays.end()) return 0;
    return gPreviousIOHandler ? gPreviousIOHandler(display) : 0;
}

void adopt(Display* display)
{
    if (gOurDisplays.empty()) gPreviousIOHandler = XSetIOErrorHandler(onIOError);
    gOurDisplays.push_back(display);
}

void release(Display* display)
{
    gOurDisplays.erase(std::remove(gOurDisplays.begin(), gOurDisplays.end(), display), gOurDisplays.end());
    if (!gOurDisplays.empty()) return;
    const IOErrorHandler current = XSetIOErrorHandler(gPreviousIOHandler);
    if (current != onIOError) XSetIOErrorHandler(current); // someone installed theirs after us: keep it
}

} // namespace

struct TrapAccess
{
    static int onError(Display* display, XErrorEvent* error)
    {
        for (ErrorTrap* trap = gInnermostTrap; trap; trap = trap->mOuter)
        {
            if (trap->mConnection.native() != display) continue;
            if (trap->mErrorCode == 0) trap->mErrorCode = error->error_code;
            return 0;
        }
        ErrorTrap* outermost = gInnermostTrap;
        while (outermost && outermost->mOuter) outermost = outermost->mOuter;
        auto previous = outermost ? reinterpret_cast<ErrorHandler>(outermost->mPreviousHandler) : nullptr;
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

int Connection::pending()
{
    return isOpen() ? XPending(static_cast<Display*>(mDisplay)) : 0;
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

ErrorTrap::ErrorTrap(Connection& connection) : mConnection(connection), mOuter(gInnermostTrap)
{
    if (connection.isOpen()) XSync(static_cast<Display*>(connection.native()), False);
    ErrorHandler previous = XSetErrorHandler(&TrapAccess::onError);
    mPreviousHandler = reinterpret_cast<void*>(previous);
    gInnermostTrap = this;
}

ErrorTrap::~ErrorTrap()
{
    failed();
    gInnermostTrap = mOuter;
    XSetErrorHandler(reinterpret_cast<ErrorHandler>(mPreviousHandler));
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
