/*
 * Handles both sides of an X selection through one hidden window. As owner, it keeps the offers in
 * mTargets; requests reach handleEvent, from the connection's event filter or from waitFor, and
 * are answered by answerRequest, with large data left in mTransfers for continueTransfer to send
 * piece by piece. As reader, convert asks the owner and waitFor blocks until the reply or the
 * deadline, still answering requests to this window. Transfers advance on events alone, so the
 * queue must go on being handled after own.
 */
#include "Platform/x11/X11Selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace x11
{

// One large answer on its way to a requestor in pieces (INCR). Requestor and property together
// identify it, and sent counts the bytes already written.
struct Selection::Transfer
{
    WindowId requestor;
    Atom property;
    Atom type;
    std::string data;
    size_t sent = 0;
    bool ended = false; // the closing empty piece went out
};

namespace
{

Display* displayOf(Connection& connection)
{
    return static_cast<Display*>(connection.native());
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads a whole property of the window; its type is None when it does not exist. The server
// deletes it with the last read, in the same request: a delete of our own after the read could
// remove a piece that arrived in between, unread.
std::pair<Atom, std::string> readProperty(Display* display, Window window, Atom property, bool remove)
{
    std::string bytes;
    Atom type = None;
    long offset = 0;
    for (;;)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 20, remove ? True : False, AnyPropertyType,
                               &actualType, &format, &count, &after, &data) != Success)
            break;
        type = actualType;
        if (data)
        {
            // 32-bit items come as longs in Xlib's memory
            const size_t itemSize = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            bytes.append(reinterpret_cast<const char*>(data), count * itemSize);
            XFree(data);
        }
        if (after == 0 || format == 0) break;
        // Offsets count 32-bit units whatever the format, and so does the length 1 << 20, which is
        // 4 MiB. Of a 5 MiB text the first round brings 4194304 bytes, the offset grows by 4194304
        // * 8 / 32 = 1048576, and the second round brings the rest.
        offset += static_cast<long>(count * static_cast<unsigned long>(format) / 32);
    }
    return {type, bytes};
}

} // namespace

Selection::Selection(Connection& connection, const char* selection) : mConnection(connection)
{
    if (!connection.isOpen()) return;
    Display* display = displayOf(connection);
    mWindow = XCreateSimpleWindow(display, connection.rootWindow(), -10, -10, 1, 1, 0, 0, 0);
    // Property changes on this window announce the pieces that convert waits for in a large read.
    XSelectInput(display, mWindow, PropertyChangeMask);
    mSelection = atom(selection);
    mProperty = atom("HB_SELECTION_DATA");
    // The filter captures this, so the destructor must remove it, even when the connection is
    // lost.
    connection.addEventFilter(this, [this](void* xevent) { return handleEvent(xevent); });
}

Selection::~Selection()
{
    mConnection.removeEventFilter(this);
    if (!mWindow || !mConnection.isOpen()) return;
    disown();
    XDestroyWindow(displayOf(mConnection), mWindow);
    mConnection.flush();
}

unsigned long Selection::atom(const char* name)
{
    return XInternAtom(displayOf(mConnection), name, False);
}

std::string Selection::atomName(unsigned long value)
{
    ErrorTrap trap(mConnection); // a bad atom from a peer is its fault, not ours
    char* name = XGetAtomName(displayOf(mConnection), value);
    std::string text = name ? name : "";
    if (name) XFree(name);
    // An unknown atom comes back as an empty name, which readTargets skips.
    return trap.failed() ? std::string() : text;
}

bool Selection::own(std::vector<SelectionTarget> targets)
{
    if (!mWindow || !mConnection.isOpen()) return false;
    // The new offer replaces the last one as a whole and ends transfers still running from it. No
    // data is made yet: a producer runs when a requestor or read asks for its target.
    mTargets = std::move(targets);
    mTransfers.clear();
    XSetSelectionOwner(displayOf(mConnection), mSelection, mWindow, CurrentTime);
    ++mChangeCount;
    // Setting the owner brings no answer, so the server is asked whether it took effect.
    const bool owned = owns();
    if (!owned) mTargets.clear();
    return owned;
}

void Selection::disown()
{
    if (!mWindow || !mConnection.isOpen()) return;
    // Asked first, because setting the owner to None would also clear a selection that another
    // client has taken since. mChangeCount rises later, when the server's SelectionClear for this
    // is handled.
    if (owns()) XSetSelectionOwner(displayOf(mConnection), mSelection, None, CurrentTime);
    mTargets.clear();
    mTransfers.clear();
}

bool Selection::owns()
{
    // Asks the server instead of keeping a flag: another client may have taken the selection while
    // its SelectionClear still waits in the queue.
    return mWindow && mConnection.isOpen() && XGetSelectionOwner(displayOf(mConnection), mSelection) == mWindow;
}

const SelectionTarget* Selection::findTarget(unsigned long target)
{
    const std::string name = atomName(target);
    const auto found = std::find_if(mTargets.begin(), mTargets.end(),
                                    [&](const SelectionTarget& offer) { return offer.name == name; });
    // Points into mTargets, so it holds only until own, disown or a SelectionClear changes the
    // list.
    return found == mTargets.end() ? nullptr : &*found;
}

std::vector<unsigned long> Selection::targetAtoms()
{
    // These two are answered by the class itself and so are listed without being in mTargets;
    // readTargets adds the same two.
    std::vector<unsigned long> atoms{atom("TARGETS"), atom("MULTIPLE")};
    for (const SelectionTarget& offer : mTargets) atoms.push_back(atom(offer.name.c_str()));
    return atoms;
}

// Writes the answer into the requestor's property and tells whether it did. The notice to the
// requestor is left to answerRequest, so that MULTIPLE can call this once per pair. The caller
// holds the ErrorTrap for a requestor that is gone.
bool Selection::answerTarget(WindowId requestor, unsigned long property, unsigned long target)
{
    Display* display = displayOf(mConnection);
    if (target == atom("TARGETS"))
    {
        const auto atoms = targetAtoms();
        // Xlib takes format 32 data as an array of long, also where long has 8 bytes.
        std::vector<long> values(atoms.begin(), atoms.end());
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
        return true;
    }
    const SelectionTarget* offer = findTarget(target);
    std::optional<std::string> data = offer && offer->produce ? offer->produce() : std::nullopt;
    if (!data) return false;
    const Atom type = offer->replyType.empty() ? target : atom(offer->replyType.c_str());
    if (data->size() > kIncrChunk)
    {
        // the requestor deletes the property after each piece; we hear it through its events
        XSelectInput(display, requestor, PropertyChangeMask);
        const long size = static_cast<long>(data->size());
        XChangeProperty(display, requestor, property, atom("INCR"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        // No data has gone out yet: the requestor's delete of the INCR property brings the first
        // piece through continueTransfer. The real type is kept for the pieces, as the property
        // now says INCR.
        mTransfers.push_back({requestor, property, type, std::move(*data)});
        return true;
    }
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
    return true;
}

void Selection::answerRequest(const void* event)
{
    const auto& request = *static_cast<const XSelectionRequestEvent*>(event);
    Display* display = displayOf(mConnection);
    ErrorTrap trap(mConnection); // the requestor may be gone or lie about its window
    // obsolete requestors name no property: the target's name serves
    const Atom property = request.property == None ? request.target : request.property;
    bool answered = false;
    if (!mTargets.empty() && request.target == atom("MULTIPLE") && request.property != None)
    {
        auto [type, pairs] = readProperty(display, request.requestor, property, false);
        std::vector<long> values(pairs.size() / sizeof(long));
        std::memcpy(values.data(), pairs.data(), values.size() * sizeof(long));
        // Items are pairs of target and property: 4 values give rounds at 0 and 2, while 3 values
        // give one at 0 only, so a last item without a partner is left alone.
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            if (!answerTarget(request.requestor, static_cast<Atom>(values[i + 1]), static_cast<Atom>(values[i])))
                values[i + 1] = None; // a refused pair says so in place
        XChangeProperty(display, request.requestor, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
        answered = true;
    }
    else if (!mTargets.empty())
        answered = answerTarget(request.requestor, property, request.target);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    // A refusal is answered too, with property None, or the requestor would wait until it gives
    // up.
    reply.xselection.property = answered ? property : None;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    // Errors arrive asynchronously: waiting for the server here brings them in while the trap
    // lives. The result itself is not needed.
    trap.failed();
}

// Runs once for each delete of the property. With data of two and a half chunks, three calls send
// 1, 1 and 0.5 chunks, the fourth writes the empty piece and sets ended, and the fifth, when that
// piece is deleted, drops the transfer.
void Selection::continueTransfer(WindowId window, unsigned long property)
{
    const auto transfer = std::find_if(mTransfers.begin(), mTransfers.end(), [&](const Transfer& t) {
        return t.requestor == window && t.property == property;
    });
    if (transfer == mTransfers.end()) return;
    if (transfer->ended)
    {
        mTransfers.erase(transfer);
        return;
    }
    Display* display = displayOf(mConnection);
    ErrorTrap trap(mConnection);
    const size_t piece = std::min(kIncrChunk, transfer->data.size() - transfer->sent);
    XChangeProperty(display, window, property, transfer->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer->data.data() + transfer->sent),
                    static_cast<int>(piece));
    transfer->sent += piece;
    transfer->ended = piece == 0;
    if (trap.failed()) mTransfers.erase(transfer); // the requestor went away
}

bool Selection::handleEvent(void* xevent)
{
    const XEvent& event = *static_cast<const XEvent*>(xevent);
    switch (event.type)
    {
    case SelectionRequest:
        if (event.xselectionrequest.owner != mWindow) return false;
        answerRequest(&event.xselectionrequest);
        return true;
    case SelectionClear:
        if (event.xselectionclear.window != mWindow || event.xselectionclear.selection != mSelection) return false;
        if (owns()) return true; // a late notice: we took the selection back since, with new content
        mTargets.clear();
        mTransfers.clear();
        ++mChangeCount;
        return true;
    case PropertyNotify:
        if (event.xproperty.state != PropertyDelete) return event.xproperty.window == mWindow;
        for (const Transfer& transfer : mTransfers)
            if (transfer.requestor == event.xproperty.window && transfer.property == event.xproperty.atom)
            {
                // continueTransfer may erase the element the loop stands on, so the loop must end
                // here.
                continueTransfer(event.xproperty.window, event.xproperty.atom);
                return true;
            }
        return event.xproperty.window == mWindow;
    default: return false;
    }
}

// Blocks the calling thread until an event satisfies wanted or the deadline passes. out must point
// to an XEvent and is written only on success. Requests to us are answered meanwhile, which
// handOffToManager relies on: the manager fetches the data before it replies.
bool Selection::waitFor(const std::function<bool(const void*)>& wanted, void* out, int64_t deadlineMs)
{
    Display* display = displayOf(mConnection);
    struct Match
    {
        Selection* self;
        const std::function<bool(const void*)>* wanted;
    } match{this, &wanted};
    // our window's traffic and requests to us; every other event stays queued for the editor
    auto predicate = [](Display*, XEvent* event, XPointer argument) -> Bool {
        const auto* m = reinterpret_cast<const Match*>(argument);
        // Xlib calls this while it searches its queue, and such a predicate must not call Xlib. So
        // it, and wanted with it, only compares fields; handleEvent runs once the event is off the
        // queue.
        if ((*m->wanted)(event)) return True;
        switch (event->type)
        {
        case SelectionRequest: return event->xselectionrequest.owner == m->self->mWindow;
        case SelectionClear: return event->xselectionclear.window == m->self->mWindow;
        case PropertyNotify: return event->xproperty.state == PropertyDelete && !m->self->mTransfers.empty();
        default: return False;
        }
    };
    while (mConnection.isOpen())
    {
        XEvent event;
        if (XCheckIfEvent(display, &event, predicate, reinterpret_cast<XPointer>(&match)))
        {
            if (wanted(&event))
            {
                *static_cast<XEvent*>(out) = event;
                return true;
            }
            handleEvent(&event);
            continue;
        }
        const int64_t left = deadlineMs - nowMs();
        if (left <= 0) return false;
        pollfd descriptor{mConnection.fd(), POLLIN, 0};
        // Waits in slices of at most 20 ms, so the connection and the deadline are looked at again
        // without traffic: with 50 ms left it waits up to 20, with 5 left up to 5.
        poll(&descriptor, 1, static_cast<int>(std::min<int64_t>(left, 20)));
    }
    return false;
}

std::optional<std::pair<unsigned long, std::string>> Selection::convert(unsigned long selection,
                                                                        unsigned long target, int timeoutMs)
{
    if (!mWindow || !mConnection.isOpen()) return std::nullopt;
    Display* display = displayOf(mConnection);
    int64_t deadline = nowMs() + timeoutMs;
    // Clears what an earlier conversion that timed out may have left, which could pass for this
    // answer.
    XDeleteProperty(display, mWindow, mProperty);
    XConvertSelection(display, selection, target, mProperty, mWindow, CurrentTime);
    mConnection.flush();
    XEvent notify;
    const auto isReply = [&](const void* e) {
        const auto* event = static_cast<const XEvent*>(e);
        return event->type == SelectionNotify && event->xselection.requestor == mWindow &&
               event->xselection.selection == selection;
    };
    // Property None means that the owner refused, or that the selection has no owner.
    if (!waitFor(isReply, &notify, deadline) || notify.xselection.property == None) return std::nullopt;
    // Removing the property also tells an INCR owner to send its first piece.
    auto [type, bytes] = readProperty(display, mWindow, mProperty, true);
    if (type != atom("INCR")) return std::make_pair(static_cast<unsigned long>(type), std::move(bytes));
    // pieces follow, each announced by a new value of the property; an empty one ends them
    std::string whole;
    const auto isPiece = [&](const void* e) {
        const auto* event = static_cast<const XEvent*>(e);
        return event->type == PropertyNotify && event->xproperty.window == mWindow &&
               event->xproperty.atom == mProperty && event->xproperty.state == PropertyNewValue;
    };
    for (;;)
    {
        XEvent piece;
        if (!waitFor(isPiece, &piece, deadline)) return std::nullopt;
        auto [pieceType, pieceBytes] = readProperty(display, mWindow, mProperty, true);
        mConnection.flush();
        if (pieceType == None) continue; // an announcement of a property already read
        if (pieceBytes.empty()) return std::make_pair(static_cast<unsigned long>(pieceType), std::move(whole));
        whole += pieceBytes;
        // The total is not known beforehand, so the cap is checked as each piece is added.
        if (whole.size() > kMaxReadBytes) return std::nullopt;
        deadline = nowMs() + timeoutMs; // the timeout is per piece: a slow owner still moving is no dead one
    }
}

std::optional<std::vector<std::string>> Selection::readTargets(int timeoutMs)
{
    if (owns())
    {
        std::vector<std::string> names{"TARGETS", "MULTIPLE"};
        for (const SelectionTarget& offer : mTargets) names.push_back(offer.name);
        return names;
    }
    const auto reply = convert(mSelection, atom("TARGETS"), timeoutMs);
    // No value means no owner, a refusal or a timeout; an empty list means a reply that named no
    // target.
    if (!reply) return std::nullopt;
    std::vector<std::string> names;
    // readProperty hands over atoms as longs: 24 bytes are 3 atoms where long has 8 bytes, and a
    // remainder shorter than a long is left out.
    for (size_t at = 0; at + sizeof(long) <= reply->second.size(); at += sizeof(long))
    {
        long value = 0;
        std::memcpy(&value, reply->second.data() + at, sizeof value);
        const std::string name = atomName(static_cast<unsigned long>(value));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::optional<std::string> Selection::read(const std::string& target, int timeoutMs)
{
    if (owns())
    {
        const SelectionTarget* offer = findTarget(atom(target.c_str()));
        // Calls the producer directly, with no request sent to ourselves; a target that is not
        // offered gives no value.
        return offer && offer->produce ? offer->produce() : std::nullopt;
    }
    const auto reply = convert(mSelection, atom(target.c_str()), timeoutMs);
    if (!reply) return std::nullopt;
    return reply->second;
}

// Lets a clipboard manager copy the offered data, so that it can outlive this window, and waits
// for its reply. False when we own nothing, no manager runs, it refuses, or the time is up.
bool Selection::handOffToManager(int timeoutMs)
{
    if (!owns() || mTargets.empty()) return false;
    Display* display = displayOf(mConnection);
    const Atom manager = atom("CLIPBOARD_MANAGER");
    if (XGetSelectionOwner(display, manager) == None) return false;
    // the manager reads the targets from this property, then asks us for each of them
    std::vector<long> values;
    for (const SelectionTarget& offer : mTargets) values.push_back(static_cast<long>(atom(offer.name.c_str())));
    const Atom list = atom("HB_SAVE_TARGETS");
    XChangeProperty(display, mWindow, list, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    XDeleteProperty(display, mWindow, mProperty);
    XConvertSelection(display, manager, atom("SAVE_TARGETS"), list, mWindow, CurrentTime);
    mConnection.flush();
    XEvent notify;
    const auto isReply = [&](const void* e) {
        const auto* event = static_cast<const XEvent*>(e);
        return event->type == SelectionNotify && event->xselection.requestor == mWindow &&
               event->xselection.selection == manager;
    };
    return waitFor(isReply, &notify, nowMs() + timeoutMs) && notify.xselection.property != None;
}

} // namespace x11
