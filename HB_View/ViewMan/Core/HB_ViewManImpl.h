#pragma once
// The view manager's private state: its owner thread, the deferred task queue and the ring
// through which other threads hand over ports whose exec lists must run.

#include "ViewMan/Tick/HB_Exec.h"
#include "ViewMan/Skin/HB_ImageLoader.h"
#include "ViewMan/Tick/HB_PortExecRing.h"
#include "ViewMan/Core/HB_ViewManPresetListEditor.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class HB_ViewControl;

struct HB_ViewManImpl
{
    HB_Exec::Queue taskQueue; // owner thread only
    std::thread::id ownerThread = std::this_thread::get_id();
    HB_PortExecRing portExecRing;
    // set by invalidations from other threads; the owner's tick repaints the window
    std::atomic<bool> foreignRedrawRequested{false};

    // the image loader and its requests (owner thread)
    HB_ImageLoader imageLoader;
    bool loadRequested = false;
    bool loadAtInitialise = true;
    bool repaintAfterLoad = false;
    bool presetDatabaseReady = true; // an editor without a "Presets" list never waits

    // the editor side of the view interface's preset lists, from construction to beforeDelete
    std::unique_ptr<HB_ViewManPresetListEditor> presetListEditor;

    // controls of the layer list raised again to lie above another: a chain of raises ends at one
    // already here (borrowed; at most kMaxLayeredControls)
    std::vector<HB_ViewControl*> recentlySwapped;
};
