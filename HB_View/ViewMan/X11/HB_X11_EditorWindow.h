#pragma once
/* HB_X11_EditorWindow: the one window class that hosts the editor in every plug-in format on
   Linux. It owns the editor's X connection and its child window under the host's window, turns X
   events into the view manager's handlers (points in view pixels, y down; modifier bits 1 Shift,
   2 Control, 4 Option, 8 Command), and collects update rectangles that it paints and blits on
   the view manager's tick.

   Ownership: a format layer hands its view manager over without ownership and takes it away
   (setViewMan(nullptr)) before it deletes it; from then on late events reach nobody.

   Gestures: the first button pressed owns the gesture until its release; the other button's
   events are ignored meanwhile. The right button adds Control to the press's modifiers.

   Update strategies: collected (1) keeps up to 32 rectangles, merging one into another when their
   union is at most 1.1 times their two areas, and asks for the whole window on overflow; classic
   (0) keeps each request apart. */

#include "Core/Objects/HB_Rect.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11Cursor.h"
#include "Platform/x11/X11Event.h"
#include "Platform/x11/X11Selection.h"
#include "Platform/x11/X11Window.h"

#include <array>
#include <cstdint>
#include <memory>

class HB_X11_ViewMan;

class HB_X11_EditorWindow
{
  public:
    static constexpr int kMaxUpdateRects = 32;
    static constexpr int kUpdateOverflow = 33;
    static constexpr uint64_t kDoubleClickMs = 400;
    static constexpr int kDoubleClickSlop = 4; // pixels
    static constexpr float kDragStartDistance = 10.f; // |dx| + |dy|, pixels
    static constexpr uint64_t kDragStartDelayMs = 250;

    // Opens the editor's own connection (null: $DISPLAY); isConnected() tells whether it could.
    explicit HB_X11_EditorWindow(const char* displayName = nullptr);
    ~HB_X11_EditorWindow();
    HB_X11_EditorWindow(const HB_X11_EditorWindow&) = delete;
    HB_X11_EditorWindow& operator=(const HB_X11_EditorWindow&) = delete;

    bool isConnected() const { return mConnection.isOpen(); }
    x11::Connection& connection() { return mConnection; }
    int fd() const { return mConnection.fd(); }
    // A view manager handed over owned is deleted with the window or when replaced.
    void setViewMan(HB_X11_ViewMan* viewMan, bool responsibleForFree);
    HB_X11_ViewMan* getViewMan() const { return mViewMan; }

    // Creates the child window under parent with the bounds' size and shows it; false with a log
    // line when the parent does not exist or the size is 0.
    bool embed(x11::WindowId parent, const HB_Rect& bounds);
    x11::Window* window() { return mWindow.get(); }
    x11::Cursors& cursors() { return mCursors; }
    // The CLIPBOARD selection on a hidden window of this connection, made at the first use;
    // null without a connection.
    x11::Selection* clipboardSelection();
    bool hasClipboardSelection() const { return mClipboardSelection != nullptr; }

    // Reads and handles every queued event (the socket's too, or only those the library holds).
    void pumpEvents(bool socketToo = true);
    void handleEvent(const x11::Event& event);

    // --- update regions (view pixels, y down) ---
    void flippedUpdateRegion(HB_Rect* rect);
    // Once per tick: paints the collected rectangles through the view manager and blits them.
    void doTimerBasedUpdate();
    int getNumUpdateRects() const { return mNumUpdateRects; }
    const HB_Rect& getUpdateRect(int i) const { return mUpdateRects[static_cast<size_t>(i)]; }

    // --- drags out of the editor: a control offers items; the session starts once the pointer
    // went far enough, late enough ---
    void offerDragItems() { mDragState = 1; }
    bool isDragSessionStarted() const { return mDragState == 2; }
    void setAccumulateMouseDrag(bool on);

    // The wheel's deltas for the view manager; false when the event is dropped. plainWheel: a
    // mouse wheel rather than a touch pad; invertHorizontal: the horizontal scroll preference.
    static bool shapeWheelDelta(float* dx, float* dy, uint32_t modifiers, bool plainWheel, bool invertHorizontal);
    // The view manager's key for an X key symbol and its text: the character's code point,
    // 8 for Delete and BackSpace, 28..31 for the arrows, 0 for modifier keys.
    static uint32_t translateKey(uint32_t keysym, const char* text);

  private:
    vecT<float> viewPoint(const x11::Event& event) const;
    void onPress(const x11::Event& event);
    void onRelease(const x11::Event& event);
    void onMotion(const x11::Event& event);
    void onKey(const x11::Event& event);
    void onWheel(const x11::Event& event);
    void paintAndBlit(const HB_Rect& rect);

    // main thread only, as everything here
    x11::Connection mConnection;
    x11::Cursors mCursors;
    std::unique_ptr<x11::Window> mWindow;
    HB_X11_ViewMan* mViewMan = nullptr;
    bool mOwnsViewMan = false;
    float mWindowHeight = 0.f;

    int mCurrentMouseButton = 0; // 0 none, 1 left, 3 right
    bool mMouseDragType = false;  // the view manager took the press
    uint64_t mLastClickMs = 0;
    vecT<float> mLastClickAt{};
    uint64_t mMouseDownMs = 0;
    vecT<float> mMouseDownAt{};
    int mDragState = 0; // 0 nothing offered, 1 offered, 2 started
    bool mAccumulate = false;
    int mAnchorX = 0, mAnchorY = 0; // screen pixels the hidden pointer is held at
    int mLastRootX = 0, mLastRootY = 0; // screen pixels of the last motion of the hidden drag
    uint64_t mWarpSerial = 0;           // the request of the last warp back to the anchor
    vecT<float> mAccumulated{};
    vecT<float> mAccumulateFrom{};   // view point at which the pointer was hidden
    vecT<float> mLastGesturePoint{}; // the last point of a press or drag handed to the view manager

    std::array<HB_Rect, kMaxUpdateRects> mUpdateRects{};
    int mNumUpdateRects = 0;
    std::unique_ptr<x11::Selection> mClipboardSelection; // goes before the connection
};
