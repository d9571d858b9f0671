#pragma once
/* X events of the editor's windows in plain terms. Modifier bits are the editor's own:
   1 Shift, 2 Control (the Super key), 4 Option (Alt), 8 Command (Ctrl). Key text is UTF-8 of the
   key's character, whatever the script. */

#include "Platform/x11/X11Connection.h"

#include <cstdint>

namespace x11
{

struct Event
{
    enum class Type
    {
        Other,
        Press,
        Release,
        Move,
        KeyDown,
        KeyUp,
        Exposed,
        FocusGained,
        FocusLost,
        PointerIn,
        PointerOut,
        Resized,
        Gone,
    };
    Type type = Type::Other;
    WindowId window = 0;
    int x = 0, y = 0;         // window pixels; the exposed or configured rectangle's origin
    int rootX = 0, rootY = 0; // screen pixels
    int width = 0, height = 0; // Exposed and Resized
    int button = 0;            // 1 left, 2 middle, 3 right, 4..7 wheel
    uint32_t modifiers = 0;    // editor bits, see above
    uint32_t buttonsHeld = 0;  // 1 left, 2 middle, 4 right, before this event
    uint64_t timeMs = 0;       // server time
    uint64_t serial = 0;       // the last of this connection's requests the server had handled when it sent the event
    uint32_t keysym = 0;
    char text[8] = {};         // UTF-8, zero-terminated
};

// The editor's modifier bits from an X state word (ShiftMask 1, ControlMask 4, Mod1Mask 8,
// Mod4Mask 64).
uint32_t modifierBits(uint32_t xState);
// UTF-8 of a key symbol's character: Latin-1 and Unicode key symbols; 0 bytes for the others.
int keysymToUtf8(uint32_t keysym, char out[8]);

// Takes the next queued event of the connection; false when none is queued (as
// Connection::pending counts them, the socket too or not).
bool nextEvent(Connection& connection, Event* event, bool socketToo = true);

} // namespace x11
