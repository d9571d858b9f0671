/*
 * Speaks both ends of the XDND drag protocol, in client messages between windows, with the dragged
 * data going through the XdndSelection selection. The drop side marks its window as aware, follows
 * one source at a time, answers each of its positions with a status and its drop with a finished
 * message, and leaves the decisions to a listener. The drag side runs from begin() through
 * motion() to release() or cancel(), and learns the target's answers through handleEvent(), which
 * the connection's event filter calls. Messages go out under an error trap, because the other
 * window can vanish at any moment.
 */
#include "Platform/x11/X11Xdnd.h"

#include "Platform/x11/X11Event.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace x11
{

namespace
{

Display* displayOf(Connection& connection)
{
    return static_cast<Display*>(connection.native());
}

Atom atomOf(Connection& connection, const char* name)
{
    return XInternAtom(displayOf(connection), name, False);
}

// No atom, or one the server does not know, gives an empty name; onEnter() skips such types and
// the action lookup turns them into NoAction.
std::string nameOf(Connection& connection, Atom atom)
{
    if (atom == None) return {};
    ErrorTrap trap(connection); // a peer's bad atom
    char* name = XGetAtomName(displayOf(connection), atom);
    std::string text = name ? name : "";
    if (name) XFree(name);
    return trap.failed() ? std::string() : text;
}

// The atoms of a property of another client's window; empty when it has none.
std::vector<Atom> atomList(Connection& connection, WindowId window, const char* property)
{
    ErrorTrap trap(connection);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    // Reads at most 1024 atoms. A window that has gone, or a property in another format, leaves
    // the list empty.
    if (XGetWindowProperty(displayOf(connection), window, atomOf(connection, property), 0, 1024, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
    {
        // Xlib delivers format 32 items as an array of long, eight bytes each on 64-bit Linux, so
        // stepping by 32-bit words would be wrong.
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) atoms.push_back(static_cast<Atom>(values[i]));
    }
    if (data) XFree(data);
    trap.failed();
    return atoms;
}

bool isClientMessage(const XEvent& event, Connection& connection, WindowId window, const char* type)
{
    return event.type == ClientMessage && event.xclient.window == window &&
           event.xclient.message_type == atomOf(connection, type);
}

// Indexed by the numeric value of XdndAction, so the order here must follow the enum.
constexpr const char* kActionNames[] = {"", "XdndActionCopy", "XdndActionMove", "XdndActionLink",
                                        "XdndActionPrivate"};

} // namespace

const char* xdndActionName(XdndAction action)
{
    return kActionNames[static_cast<int>(action)];
}

XdndAction xdndActionFromName(const std::string& name)
{
    // Starts at 1 so that the entry for NoAction is not compared; an unknown name ends as NoAction
    // too.
    for (int i = 1; i < 5; ++i)
        if (name == kActionNames[i]) return static_cast<XdndAction>(i);
    return XdndAction::NoAction;
}

// --- drops onto our window ---

DropTarget::DropTarget(Connection& connection, WindowId window, Listener& listener)
    : mConnection(connection), mWindow(window), mListener(listener), mReader(connection, "XdndSelection")
{
    // Without a window or a connection neither the property nor the filter is set, and no drag
    // will reach this object.
    if (!connection.isOpen() || !window) return;
    // A long, not an int, because Xlib reads format 32 data as longs.
    const long version = kXdndVersion;
    XChangeProperty(displayOf(connection), window, atomOf(connection, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    connection.addEventFilter(this, [this](void* xevent) { return handleEvent(xevent); });
}

DropTarget::~DropTarget()
{
    // The filter holds a raw pointer to this object, so it must not outlive it.
    mConnection.removeEventFilter(this);
}

std::optional<std::string> DropTarget::read(const std::string& type, int timeoutMs)
{
    // Data can be had while a drag is being followed, which includes the listener's
    // dropPerformed(): onDrop() clears the source after that call.
    if (!mSource) return std::nullopt;
    return mReader.read(type, timeoutMs);
}

void DropTarget::sendToSource(const char* type, const long data[5])
{
    ErrorTrap trap(mConnection); // the source may have gone meanwhile
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = mSource;
    event.xclient.message_type = atomOf(mConnection, type);
    event.xclient.format = 32;
    std::copy(data, data + 5, event.xclient.data.l);
    // With no event mask the message goes to the client that created the source window, whatever
    // events it selected.
    XSendEvent(displayOf(mConnection), mSource, False, NoEventMask, &event);
    mConnection.flush();
    trap.failed();
}

void DropTarget::onEnter(const void* message)
{
    const auto& client = *static_cast<const XClientMessageEvent*>(message);
    // Tells the listener that the old drag is over before the new one is announced, so its enter
    // and leave calls stay paired.
    if (mSource) mListener.dropLeft(); // a drag that never said goodbye
    mSource = static_cast<WindowId>(client.data.l[0]);
    // Until a position has been answered a drop counts as refused.
    mAnswered = XdndAction::NoAction;
    std::vector<Atom> atoms;
    // Bit 0 of the second word says the types did not fit into the message and stand in a property
    // of the source's window. Otherwise up to three atoms follow in words 2 to 4, with zero for an
    // unused place.
    if (client.data.l[1] & 1) atoms = atomList(mConnection, mSource, "XdndTypeList"); // more than three
    else
        for (int i = 2; i < 5; ++i)
            if (client.data.l[i]) atoms.push_back(static_cast<Atom>(client.data.l[i]));
    std::vector<std::string> types;
    for (Atom atom : atoms)
        if (auto name = nameOf(mConnection, atom); !name.empty()) types.push_back(std::move(name));
    mListener.dropEntered(types);
}

void DropTarget::onPosition(const void* message)
{
    const auto& client = *static_cast<const XClientMessageEvent*>(message);
    // Root coordinates come packed in one word, x in the upper 16 bits: 0x02800190 is x 640, y
    // 400.
    const int rootX = static_cast<int>((client.data.l[2] >> 16) & 0xffff);
    const int rootY = static_cast<int>(client.data.l[2] & 0xffff);
    int x = 0, y = 0;
    Window child = 0, root = 0;
    XTranslateCoordinates(displayOf(mConnection), DefaultRootWindow(displayOf(mConnection)), mWindow, rootX, rootY,
                          &x, &y, &child);
    // XDND carries no keys: the pointer's state has them
    int ignoredX = 0, ignoredY = 0;
    unsigned int state = 0;
    XQueryPointer(displayOf(mConnection), mWindow, &root, &child, &ignoredX, &ignoredY, &ignoredX, &ignoredY, &state);
    const XdndAction proposed = xdndActionFromName(nameOf(mConnection, static_cast<Atom>(client.data.l[4])));
    // The proposed action comes first and the source's list adds what is new and known. A proposal
    // of copy with a list of copy and move gives copy, move. An unknown proposal stays in front as
    // NoAction.
    std::vector<XdndAction> offered{proposed};
    for (Atom atom : atomList(mConnection, mSource, "XdndActionList"))
        if (const XdndAction action = xdndActionFromName(nameOf(mConnection, atom));
            action != XdndAction::NoAction && std::find(offered.begin(), offered.end(), action) == offered.end())
            offered.push_back(action);
    // Kept for onDrop(), which acts on the answer to the last position and does not ask again.
    mAnswered = mListener.dropPosition(x, y, modifierBits(state), proposed, offered);
    // bit 1: keep sending positions, the answer depends on where the pointer is
    const long status[5] = {static_cast<long>(mWindow), (mAnswered != XdndAction::NoAction ? 1 : 0) | 2, 0, 0,
                            static_cast<long>(mAnswered == XdndAction::NoAction
                                                  ? None
                                                  : atomOf(mConnection, xdndActionName(mAnswered)))};
    // An accepted position sends flags 3 and the action's atom, a refused one flags 2 and None.
    // The rectangle words stay 0.
    sendToSource("XdndStatus", status);
}

void DropTarget::onDrop(const void*)
{
    // A refused drag does not reach dropPerformed(), but the source still gets its finished
    // message, for which it may be waiting as release() does.
    const bool taken = mAnswered != XdndAction::NoAction && mListener.dropPerformed(mAnswered);
    const long finished[5] = {static_cast<long>(mWindow), taken ? 1 : 0,
                              static_cast<long>(taken ? atomOf(mConnection, xdndActionName(mAnswered)) : None), 0, 0};
    sendToSource("XdndFinished", finished);
    // Cleared last, because both the listener's reads and the reply above need the source.
    mSource = 0;
}

// True means the message was ours and is used up. XdndEnter is tested first since it is what sets
// the source; the next branch swallows drag messages from any other window, so a stray drop cannot
// end the drag being followed.
bool DropTarget::handleEvent(void* xevent)
{
    const XEvent& event = *static_cast<const XEvent*>(xevent);
    if (event.type != ClientMessage || event.xclient.window != mWindow) return false;
    if (isClientMessage(event, mConnection, mWindow, "XdndEnter")) onEnter(&event.xclient);
    else if (!mSource || static_cast<WindowId>(event.xclient.data.l[0]) != mSource)
        return event.xclient.message_type == atomOf(mConnection, "XdndPosition") ||
               event.xclient.message_type == atomOf(mConnection, "XdndDrop") ||
               event.xclient.message_type == atomOf(mConnection, "XdndLeave"); // not the drag we follow
    else if (isClientMessage(event, mConnection, mWindow, "XdndPosition")) onPosition(&event.xclient);
    else if (isClientMessage(event, mConnection, mWindow, "XdndDrop")) onDrop(&event.xclient);
    else if (isClientMessage(event, mConnection, mWindow, "XdndLeave"))
    {
        // Cleared before the call, so a read from inside dropLeft() gets nothing.
        mSource = 0;
        mListener.dropLeft();
    }
    else return false;
    return true;
}

// --- drags out of our window ---

DragSource::DragSource(Connection& connection) : mConnection(connection), mSelection(connection, "XdndSelection")
{
    connection.addEventFilter(this, [this](void* xevent) { return handleEvent(xevent); });
}

DragSource::~DragSource()
{
    // The filter goes first, so no event is delivered here while cancel() takes leave of the
    // target and gives up the selection.
    mConnection.removeEventFilter(this);
    cancel();
}

bool DragSource::begin(std::vector<SelectionTarget> targets, std::vector<XdndAction> actions)
{
    mTypes.clear();
    // The names are copied before the targets are moved into the selection further down.
    for (const SelectionTarget& target : targets) mTypes.push_back(target.name);
    mActions = std::move(actions);
    mTarget = 0;
    mAccepted = false;
    mFinished.reset();
    // Ownership comes before any message, because a target fetches the data through this
    // selection. If it fails the drag stays inactive, and motion() and release() do nothing.
    mActive = mSelection.own(std::move(targets));
    if (!mActive) return false;
    Display* display = displayOf(mConnection);
    std::vector<long> types, actionAtoms;
    for (const std::string& type : mTypes) types.push_back(static_cast<long>(atomOf(mConnection, type.c_str())));
    for (XdndAction action : mActions)
        actionAtoms.push_back(static_cast<long>(atomOf(mConnection, xdndActionName(action))));
    // Both lists are put on the window that the messages name as their source, which is where a
    // target looks for them.
    XChangeProperty(display, window(), atomOf(mConnection, "XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
    XChangeProperty(display, window(), atomOf(mConnection, "XdndActionList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(actionAtoms.data()), static_cast<int>(actionAtoms.size()));
    mConnection.flush();
    return true;
}

// Walks from the root to the child under the point, level by level, and stops at the first window
// that carries XdndAware, for example root, window manager frame, application window. A version
// below 3 counts as no target, and so does reaching a window without a child there. The walk ends
// after 32 levels.
WindowId DragSource::xdndWindowAt(int rootX, int rootY)
{
    Display* display = displayOf(mConnection);
    ErrorTrap trap(mConnection); // windows come and go under the pointer
    Window current = DefaultRootWindow(display);
    const Atom aware = atomOf(mConnection, "XdndAware");
    for (int depth = 0; depth < 32 && current; ++depth)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The root itself is not asked, just the windows below it.
        if (depth > 0 && XGetWindowProperty(display, current, aware, 0, 1, False, XA_ATOM, &type, &format, &count,
                                            &after, &data) == Success && data)
        {
            const long version = *reinterpret_cast<const long*>(data);
            XFree(data);
            return version >= 3 ? current : 0;
        }
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display, DefaultRootWindow(display), current, rootX, rootY, &x, &y, &child))
            return 0;
        current = child;
    }
    trap.failed();
    return 0;
}

void DragSource::send(WindowId to, const char* type, const long data[5])
{
    ErrorTrap trap(mConnection);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = atomOf(mConnection, type);
    event.xclient.format = 32;
    std::copy(data, data + 5, event.xclient.data.l);
    XSendEvent(displayOf(mConnection), to, False, NoEventMask, &event);
    mConnection.flush();
    trap.failed();
}

// Clears the acceptance with the target, so the answer of one window cannot lead to a drop on the
// next. Without a target it sends nothing.
void DragSource::leave()
{
    if (!mTarget) return;
    const long data[5] = {static_cast<long>(window()), 0, 0, 0, 0};
    send(mTarget, "XdndLeave", data);
    mTarget = 0;
    mAccepted = false;
}

// Crossing into another window sends leave to the old one, then enter and the first position to
// the new one, all in a single call. Over the ignored window, or where no window is aware, the old
// target is left and nothing more is sent.
void DragSource::motion(int rootX, int rootY, XdndAction proposed, WindowId ignore)
{
    if (!mActive) return;
    WindowId target = xdndWindowAt(rootX, rootY);
    if (target == ignore) target = 0; // our own editor follows the drag itself
    if (target != mTarget)
    {
        leave();
        mTarget = target;
        if (!target) return;
        // The protocol version travels in the top byte and bit 0 marks a longer type list. With
        // four types the first three go into words 2 to 4 and the bit sends the target to the
        // property for the full list.
        long enter[5] = {static_cast<long>(window()), static_cast<long>(kXdndVersion) << 24, 0, 0, 0};
        if (mTypes.size() > 3) enter[1] |= 1; // the target reads XdndTypeList
        for (size_t i = 0; i < mTypes.size() && i < 3; ++i)
            enter[2 + i] = static_cast<long>(atomOf(mConnection, mTypes[i].c_str()));
        send(target, "XdndEnter", enter);
    }
    if (!mTarget) return;
    // Packs the point as onPosition() unpacks it: 640, 400 becomes 0x02800190. y is masked because
    // the sign bits of a negative value would overwrite x.
    const long position[5] = {static_cast<long>(window()), 0, (static_cast<long>(rootX) << 16) | (rootY & 0xffff),
                              CurrentTime, static_cast<long>(atomOf(mConnection, xdndActionName(proposed)))};
    send(mTarget, "XdndPosition", position);
}

XdndAction DragSource::release(int timeoutMs)
{
    if (!mActive) return XdndAction::NoAction;
    // the last status may still be on its way
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Display* display = displayOf(mConnection);
    // Takes from the queue the events of our window and the requests for our selection; others
    // stay there in order. The requests have to be served here, since a target usually fetches the
    // data before it reports that it has finished.
    const auto pumpOurs = [&](const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < deadline && mConnection.isOpen())
        {
            XEvent event;
            // Xlib calls this while it searches its queue, so it must not call Xlib itself.
            const auto ours = [](Display*, XEvent* e, XPointer self) -> Bool {
                const WindowId window = reinterpret_cast<DragSource*>(self)->window();
                return e->xany.window == window || (e->type == SelectionRequest && e->xselectionrequest.owner == window);
            };
            if (XCheckIfEvent(display, &event, ours, reinterpret_cast<XPointer>(this)))
            {
                // Runs the connection's filters, among them handleEvent(), which fills in
                // mFinished and so ends the wait.
                mConnection.filterRawEvent(&event);
                continue;
            }
            pollfd descriptor{mConnection.fd(), POLLIN, 0};
            // Sleeps at most 10 ms at a time, so the deadline and a lost connection are noticed
            // soon even when nothing arrives.
            poll(&descriptor, 1, 10);
        }
    };
    XdndAction result = XdndAction::NoAction;
    if (mTarget && mAccepted)
    {
        const long drop[5] = {static_cast<long>(window()), 0, CurrentTime, 0, 0};
        send(mTarget, "XdndDrop", drop);
        pumpOurs([&] { return mFinished.has_value(); });
        // No answer in time and a refusal both leave NoAction.
        if (mFinished && mFinished->first) result = mFinished->second;
        // A drop already ends the exchange, so the target is dropped without XdndLeave, and
        // cancel() below finds none to leave.
        mTarget = 0;
    }
    else leave();
    // Comes after the wait, because the target can read the data as long as we own the selection.
    cancel();
    return result;
}

// May follow release() or another cancel(): with no target and no active drag it does nothing.
void DragSource::cancel()
{
    leave();
    if (mActive) mSelection.disown();
    mActive = false;
}

bool DragSource::handleEvent(void* xevent)
{
    const XEvent& event = *static_cast<const XEvent*>(xevent);
    if (event.type != ClientMessage || event.xclient.window != window()) return false;
    // A status from a window already left would otherwise set the acceptance for the present
    // target. XdndFinished is let through whatever window it names.
    if (static_cast<WindowId>(event.xclient.data.l[0]) != mTarget && !isClientMessage(event, mConnection, window(), "XdndFinished"))
        return true; // a late answer of a window we left
    if (isClientMessage(event, mConnection, window(), "XdndStatus"))
    {
        mAccepted = event.xclient.data.l[1] & 1;
        mTargetAction = xdndActionFromName(nameOf(mConnection, static_cast<Atom>(event.xclient.data.l[4])));
        return true;
    }
    if (isClientMessage(event, mConnection, window(), "XdndFinished"))
    {
        // version 5 names the action performed; an older target's acceptance stands for it
        const bool taken = event.xclient.data.l[1] & 1;
        // With no action named but the drop taken, the action of the last XdndStatus is reported:
        // a target that agreed to move and then sends just the taken bit counts as a move.
        XdndAction action = xdndActionFromName(nameOf(mConnection, static_cast<Atom>(event.xclient.data.l[2])));
        if (action == XdndAction::NoAction && taken) action = mTargetAction;
        // A refusal is stored as well, so release() stops waiting at once instead of running into
        // its timeout.
        mFinished = std::make_pair(taken, action);
        return true;
    }
    return false;
}

} // namespace x11
