/*
 * Plays the other side of a drag and drop between X clients, on a connection of its own. XdndPeer
 * sends protocol messages and, through serve(), hands out a URI list to whoever asks for the
 * selection. XdndDropWindow is the target: takeDrops() announces the window and starts a thread
 * that answers positions, fetches the list on a drop and records what it saw. That thread uses the
 * same connection, so call join() before reading its results.
 */
#include "X11XdndPeer.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace x11test
{

XdndPeer::XdndPeer(int x, int y, int width, int height)
{
    mDisplay = XOpenDisplay(nullptr);
    // The window is created but not mapped here; takeDrops() maps it.
    if (mDisplay)
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
}

XdndPeer::~XdndPeer()
{
    // The thread works on mDisplay, so it has to end before the connection closes.
    join();
    if (mDisplay) XCloseDisplay(mDisplay);
}

void XdndPeer::join()
{
    if (mThread.joinable()) mThread.join();
}

Atom XdndPeer::atom(const char* name)
{
    return XInternAtom(mDisplay, name, False);
}

void XdndPeer::send(Window to, const char* type, std::array<long, 5> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = atom(type);
    // Format 32 makes the payload the five longs of data.l.
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(mDisplay, to, False, NoEventMask, &event);
    XFlush(mDisplay);
}

// Answers selection requests while it waits, in one of two ways. With a type it returns true at
// the first client message of that type, copied to out, and ignores stop; without one it runs
// until stop answers true. Other events are dropped, and false means the time ran out.
bool XdndPeer::serve(const std::string& uriList, const char* type, XEvent* out, int timeoutSeconds,
                     const std::function<bool()>& stop)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (!type && stop && stop()) return true;
        while (XPending(mDisplay))
        {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (type && event.type == ClientMessage && event.xclient.message_type == atom(type))
            {
                if (out) *out = event;
                return true;
            }
            if (event.type == SelectionRequest) answer(event.xselectionrequest, uriList);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

XEvent selectionReply(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the conversion was refused. answer() replaces it once the data
    // is in place, so a request for another target gets a refusal instead of no reply.
    reply.xselection.property = None;
    return reply;
}

void XdndPeer::answer(const XSelectionRequestEvent& request, const std::string& uriList)
{
    XEvent reply = selectionReply(request);
    if (request.target == atom("text/uri-list"))
    {
        // The data is written before the notify goes out, since the requestor reads the property
        // as soon as it is told.
        XChangeProperty(mDisplay, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
    XFlush(mDisplay);
}

XdndDropWindow::XdndDropWindow(int x, int y, int width, int height) : XdndPeer(x, y, width, height)
{
    if (mDisplay) XSelectInput(mDisplay, mWindow, PropertyChangeMask);
}

std::string XdndDropWindow::name(Atom value)
{
    if (!value) return "";
    char* text = XGetAtomName(mDisplay, value);
    std::string result = text ? text : "";
    if (text) XFree(text);
    return result;
}

std::string XdndDropWindow::takeProperty(Atom which)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // True deletes the property once it has been read to its end, so a later call does not return
    // the same bytes. The length is counted in 4-byte units: 1 << 20 allows 4 MiB.
    XGetWindowProperty(mDisplay, mWindow, which, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                       &data);
    std::string bytes = data ? std::string(reinterpret_cast<char*>(data), count) : "";
    if (data) XFree(data);
    return bytes;
}

void XdndDropWindow::takeDrops(const char* finishAction, int timeoutSeconds)
{
    // Xlib takes format 32 data as an array of long, even where a long has 64 bits.
    const long version = 5;
    XChangeProperty(mDisplay, mWindow, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapRaised(mDisplay, mWindow);
    // The window is announced and mapped on the server before the thread starts, so a source that
    // looks for a target after this call finds it.
    XSync(mDisplay, False);
    // finishAction is captured as a pointer, not as text, so the string must live until the thread
    // has ended.
    mThread = std::thread([=, this] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            XEvent event;
            // A check that does not block, so the deadline holds even when no message comes.
            // Events of other types stay in the queue, among them the SelectionNotify awaited
            // below.
            if (!XCheckTypedWindowEvent(mDisplay, mWindow, ClientMessage, &event))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const std::string type = name(event.xclient.message_type);
            // The messages a source sends in this protocol carry its window in the first long; the
            // replies go there.
            const Window source = static_cast<Window>(event.xclient.data.l[0]);
            messages.push_back(type);
            // The 1 accepts the drop at this position, and the empty rectangle asks the source to
            // go on sending positions.
            if (type == "XdndPosition")
                send(source, "XdndStatus", {static_cast<long>(mWindow), 1, 0, 0, static_cast<long>(atom(finishAction))});
            if (type != "XdndDrop") continue;
            // The source writes the list into the property DROPPED on this window and then sends
            // SelectionNotify, so the property is read only after the wait below.
            XConvertSelection(mDisplay, atom("XdndSelection"), atom("text/uri-list"), atom("DROPPED"), mWindow,
                              CurrentTime);
            XEvent notify;
            while (!XCheckTypedWindowEvent(mDisplay, mWindow, SelectionNotify, &notify) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            droppedList = takeProperty(atom("DROPPED"));
            // Checked before XdndFinished is sent, because the source may remove its files once it
            // gets that message.
            for (const std::string& path : paths(droppedList))
                filesExistedAtDrop.push_back(std::filesystem::exists(path));
            send(source, "XdndFinished", {static_cast<long>(mWindow), 1, static_cast<long>(atom(finishAction)), 0, 0});
            dropped = true;
            return;
        }
    });
}

std::vector<std::string> XdndDropWindow::paths(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < list.size())
    {
        const size_t end = list.find("\r\n", start);
        const std::string line = list.substr(start, end - start);
        if (line.rfind("file://", 0) == 0) out.push_back(line.substr(7));
        // The last line may lack its line break; substr has already cut it at the end of the text.
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

} // namespace x11test
