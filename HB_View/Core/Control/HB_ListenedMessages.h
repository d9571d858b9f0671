#pragma once
/* The editor's messages that few controls act on, sent to the controls that listen for them alone
   (HB_ViewControl::broadcastToListeners) rather than to every object of the editor: a broadcast to
   all runs every control's message chain, and the opening sends these dozens of times (each copied
   pane's layer, each modulation source's use). A class that acts on one of them, whatever name it
   gives the number, listens for it in its constructor (HB_ViewControl::listenFor); a handler
   registered for one (HB_ViewControl::registerMsgHandler) listens by itself. */

#include "Core/Objects/HB_Object.h"

#include <cstdint>

struct HB_ListenedMessage
{
    HB_AOMessage message;
    uint32_t group; // its listen group: one bit of HB_Object's listen groups
};

// A pane's or rack's current layer or its visibility changed; value: the layer.
inline constexpr HB_ListenedMessage kListenedLayerChanged{46, 1u << 0};
// A modulation source came into use (value 1) or left it (0); data: its name. A rack takes it as a
// command to the layer of that name.
inline constexpr HB_ListenedMessage kListenedSourceInUse{36, 1u << 1};
// The modulation sources' use was worked out again; value: the parameter whose change did it.
inline constexpr HB_ListenedMessage kListenedUsageUpdated{204, 1u << 2};

inline constexpr HB_ListenedMessage kListenedMessages[] = {kListenedLayerChanged, kListenedSourceInUse,
                                                           kListenedUsageUpdated};

// The listen group of a message sent to its listeners alone; 0 for any other message.
constexpr uint32_t listenGroupOf(HB_AOMessage message)
{
    for (const HB_ListenedMessage& listened : kListenedMessages)
        if (listened.message == message) return listened.group;
    return 0;
}
