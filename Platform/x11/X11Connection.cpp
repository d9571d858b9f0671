#include "Platform/x11/X11Connection.h"

#include <X11/Xlib.h>

namespace x11
{

namespace
{

using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorTrap* gInnermostTrap = nullptr; // main thread only, as every X call of the editor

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
    XSetIOErrorExitHandler(
        display, [](Display* d, void* self) { onConnectionLost(d, self); }, this);
}

Connection::~Connection()
{
    if (mDisplay) XCloseDisplay(static_cast<Display*>(mDisplay));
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

} // namespace x11
