#pragma once
/* Where one editor window's pointer and keys stand between events, kept by the view manager's
   mouse, wheel and key handlers (HB_ViewManMouse.cpp, HB_ViewManWheel.cpp, HB_ViewManKeys.cpp):
   the control that has the mouse and the key focus, the hovered control, a drag or a wheel edit
   in progress, and the run of arrow-key moves. Controls are borrowed: the view manager forgets
   one that goes. GUI thread only. */

#include "Core/Objects/HB_Rect.h"

#include <chrono>
#include <cstdint>

class HB_ViewControl;

struct HB_InputState
{
    HB_ViewControl* mouseControl = nullptr; // also the key focus
    bool mouseDownOwned = false;
    HB_ViewControl* keyReceiver = nullptr;
    HB_ViewControl* keyAnchor = nullptr; // where the current run of arrow moves along one axis began
    int32_t keyNavigationMode = 0;       // the run's direction: 1 left, 2 up, 3 right, 4 down; 0 none
    HB_ViewControl* wheelControl = nullptr; // takes the rest of the current wheel gesture
    vecT<float> mousePosition;
    vecT<float> viewOrigin;
    HB_Rect textEditorRect{}; // a native text editor over it owns the clicks inside; empty: none
    bool inEvent = false;
    int32_t eventPhase = 0;
    uint32_t lastModifiers = 0;
    bool dragging = false;
    bool selectionDrag = false;
    bool selectionDragAdds = false;
    int32_t mouseDownCount = 0;
    HB_ViewControl* hovered = nullptr;
    vecT<float> hoverPoint{-1.f, -1.f};
    bool hoverAccepted = false;
    HB_ViewControl* wheelEditControl = nullptr;
    std::chrono::steady_clock::time_point lastWheelEdit{};
    float currentWheelTimeout = 0.4f;
    int mouseDragMode = 0;
    bool dragCursorLock = false;
    bool nudgeUndoOpen = false;
    bool holdUndoCommit = false; // a wheel gesture's undo stays open until the gesture ends
    bool broadcastEdits = false;
    bool paintAfterKey = false;
    uint32_t modifierState = 0;
    bool horizontalWheelDetected = false;
};
