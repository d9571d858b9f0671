#pragma once
// The view manager's private state: its owner thread, the deferred task queue, the ring
// through which other threads hand over ports whose exec lists must run, and the layout clients.

#include "ViewMan/Tick/HB_Exec.h"
#include "ViewMan/Skin/HB_SkinImages.h"
#include "ViewMan/Tick/HB_PortExecRing.h"
#include "ViewMan/Core/HB_ViewManPresetListEditor.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class HB_LayoutClient;
class HB_ViewControl;
class HB_ViewMan;

struct HB_ViewManImpl
{
    // an idle tick reads the ring's count alone, in the ring's first cache line, and the fields
    // from the task queue to the layout flag, in the one line after the ring
    HB_PortExecRing portExecRing;
    HB_Exec::Queue taskQueue; // owner thread only
    std::thread::id ownerThread = std::this_thread::get_id();
    // set by invalidations from other threads; the owner's tick repaints the window
    std::atomic<bool> foreignRedrawRequested{false};
    // owner thread: a client asked for the next layout pass, or came (read by every tick)
    bool layoutPassAsked = false;
    std::vector<HB_LayoutClient*> layoutClients; // borrowed: clients remove themselves
    std::vector<HB_LayoutClient*> layoutPass;    // the clients a tick's pass calls; its buffer kept

    explicit HB_ViewManImpl(HB_ViewMan& viewMan) : images(viewMan) {}

    // the skin's images and their loader (owner thread)
    HB_SkinImages images;

    // the window's first picture: 0 before the page settled, 1 settled and being painted, 2 painted
    int firstFrameStage = 0;

    // the editor side of the view interface's preset lists, from construction to beforeDelete
    std::unique_ptr<HB_ViewManPresetListEditor> presetListEditor;
};
