/*
 * Turns raw X events into the plain Event. nextEvent takes one event off the queue, offers it to
 * the connection's own filters, then to the input method, and translates what neither took; keys
 * go on to translateKey for their symbol and text. A true result means only that an event was
 * consumed: a filtered or untranslated one comes out as Other, so a caller draining the queue goes
 * on until false.
 */
#include "Platform/x11/X11Event.h"

#include "Platform/text/Utf16.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstring>

namespace x11
{

// Bits not tested here, Caps Lock's among them, are dropped. Shift with Super is 1 + 64 = 65 in X
// and 1 | 2 = 3 here.
uint32_t modifierBits(uint32_t xState)
{
    uint32_t bits = 0;
    if (xState & ShiftMask) bits |= 1;
    if (xState & Mod4Mask) bits |= 2;
    if (xState & Mod1Mask) bits |= 4;
    if (xState & ControlMask) bits |= 8;
    return bits;
}

int keysymToUtf8(uint32_t keysym, char out[8])
{
    // 0 stands for no character: Return (0xff0d) fits neither case and gives an empty string, 0xe9
    // gives the two bytes c3 a9, and 0x010020ac gives code point 20ac.
    uint32_t code = 0;
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        code = keysym; // Latin-1 symbols are their code points
    else if ((keysym & 0xff000000u) == 0x01000000u)
        code = keysym & 0x00ffffffu;
    const int n = code == 0 ? 0 : HB_Utf16::encodeUtf8(code, out);
    out[n] = 0;
    return n;
}

namespace
{

uint32_t heldButtons(unsigned state)
{
    return ((state & Button1Mask) ? 1u : 0u) | ((state & Button2Mask) ? 2u : 0u) | ((state & Button3Mask) ? 4u : 0u);
}

// Cuts UTF-8 text to the whole characters that fit the event's text.
void copyWholeCharacters(const char* text, int length, char out[8])
{
    // Seven bytes leave room for the zero. Three 3-byte characters make 9 bytes: n starts at 7,
    // text[7] is a continuation byte, so n drops to 6 and two characters are copied. Text that
    // fits is not trimmed.
    int n = std::min(length, 7);
    while (n > 0 && n < length && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = 0;
}

void translateKey(Connection& connection, XKeyEvent& key, Event* event)
{
    KeySym keysym = 0;
    char latin[8] = {};
    XLookupString(&key, latin, sizeof latin - 1, &keysym, nullptr); // applies Shift and Caps Lock
    event->keysym = static_cast<uint32_t>(keysym);
    // Xutf8LookupString is defined for key presses only, so a release gets its text from the
    // symbol.
    auto context = key.type == KeyPress ? static_cast<XIC>(connection.inputContextFor(key.window)) : nullptr;
    if (!context)
    {
        keysymToUtf8(event->keysym, event->text);
        return;
    }
    // the input method knows every script's symbols, not only Latin-1 and Unicode ones
    char text[32];
    Status status = 0;
    const int n = Xutf8LookupString(context, &key, text, sizeof text - 1, &keysym, &status);
    // The status tells which outputs are valid. When there is neither symbol nor text, or the text
    // overflows the buffer, the symbol from XLookupString stands.
    if (status == XLookupKeySym || status == XLookupBoth) event->keysym = static_cast<uint32_t>(keysym);
    if ((status == XLookupChars || status == XLookupBoth) && n > 0)
        copyWholeCharacters(text, n, event->text);
    else
        keysymToUtf8(event->keysym, event->text);
}

} // namespace

bool nextEvent(Connection& connection, Event* event, bool socketToo)
{
    // XNextEvent blocks on an empty queue, which would stall the host's main thread.
    if (connection.pending(socketToo) == 0) return false;
    XEvent x;
    XNextEvent(static_cast<Display*>(connection.native()), &x);
    *event = Event{};
    event->window = x.xany.window;
    event->serial = x.xany.serial;
    if (connection.filterRawEvent(&x)) return true; // taken by a filter of ours: Other
    // The input method has to see a key before translateKey looks it up, or dead keys would not
    // compose.
    if (XFilterEvent(&x, 0)) return true; // a dead key taken by the input method: Other
    switch (x.type)
    {
    case ButtonPress:
    case ButtonRelease:
        event->type = x.type == ButtonPress ? Event::Type::Press : Event::Type::Release;
        event->x = x.xbutton.x;
        event->y = x.xbutton.y;
        event->rootX = x.xbutton.x_root;
        event->rootY = x.xbutton.y_root;
        event->button = static_cast<int>(x.xbutton.button);
        event->modifiers = modifierBits(x.xbutton.state);
        event->buttonsHeld = heldButtons(x.xbutton.state);
        event->timeMs = x.xbutton.time;
        break;
    case MotionNotify:
        event->type = Event::Type::Move;
        event->x = x.xmotion.x;
        event->y = x.xmotion.y;
        event->rootX = x.xmotion.x_root;
        event->rootY = x.xmotion.y_root;
        event->modifiers = modifierBits(x.xmotion.state);
        event->buttonsHeld = heldButtons(x.xmotion.state);
        event->timeMs = x.xmotion.time;
        break;
    case KeyPress:
    case KeyRelease:
        event->type = x.type == KeyPress ? Event::Type::KeyDown : Event::Type::KeyUp;
        event->modifiers = modifierBits(x.xkey.state);
        event->timeMs = x.xkey.time;
        translateKey(connection, x.xkey, event);
        break;
    case Expose:
        event->type = Event::Type::Exposed;
        event->x = x.xexpose.x;
        event->y = x.xexpose.y;
        event->width = x.xexpose.width;
        event->height = x.xexpose.height;
        break;
    case FocusIn: event->type = Event::Type::FocusGained; break;
    case FocusOut: event->type = Event::Type::FocusLost; break;
    case EnterNotify:
    case LeaveNotify:
        event->type = x.type == EnterNotify ? Event::Type::PointerIn : Event::Type::PointerOut;
        event->x = x.xcrossing.x;
        event->y = x.xcrossing.y;
        break;
    case ConfigureNotify:
        event->type = Event::Type::Resized;
        // xany.window is the window the event was reported to, which can be the parent; this is
        // the one that changed.
        event->window = x.xconfigure.window;
        event->x = x.xconfigure.x;
        event->y = x.xconfigure.y;
        event->width = x.xconfigure.width;
        event->height = x.xconfigure.height;
        break;
    case DestroyNotify:
        event->type = Event::Type::Gone;
        event->window = x.xdestroywindow.window;
        break;
    default: break;
    }
    return true;
}

} // namespace x11
