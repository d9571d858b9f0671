#pragma once
/* HB_X11_ViewMan: the view manager of an editor on Linux, one per open editor. It adds what needs
   the platform to HB_ViewMan: the drawing context over the window's pixel buffer, the view timer
   that the host drives, turning dirty rectangles into update requests of the editor window
   (HB_X11_EditorWindow, which paints them on the tick), text input in the editor's own text
   widget, and the hidden-pointer drag.

   Nothing here runs a loop or a thread: the timer and the X connection's descriptor are
   registered with the host through HB_X11_HostLoop at set-up and unregistered in beforeDelete,
   before the view manager goes, so no host call can reach a deleted one. Everything runs on the
   host's main thread, painting included. */

#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/X11/HB_X11_PopupMenu.h"
#include "ViewMan/X11/HB_X11_TextInput.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class HB_X11_DragDrop;
class HB_X11_DropRouter;
class HB_X11_EditorWindow;
class HB_X11_ModalLoop;
namespace HB_Dialog::Impl
{
class PanelDelegate;
}

// The host's main loop as the editor sees it (CLAP timer-support and posix-fd-support, VST3
// IRunLoop). Registrations answer false when the host lacks the service.
class HB_X11_HostLoop
{
  public:
    virtual ~HB_X11_HostLoop() = default;
    virtual bool registerTimer(uint32_t periodMs, uint32_t* timerId) = 0;
    virtual void unregisterTimer(uint32_t timerId) = 0;
    virtual bool registerFd(int fd) = 0;
    virtual void unregisterFd(int fd) = 0;
};

class HB_X11_ViewMan : public HB_ViewMan
{
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirstTickDelay{300};
    static constexpr int kLinuxRefreshRate = 60; // X reports no refresh rate

    // hostView: the editor window that shows this view manager; borrowed, outlives it.
    HB_X11_ViewMan(HB_View_Interface* viewInterface, uint64_t flags, void* host, HB_X11_EditorWindow* hostView);
    ~HB_X11_ViewMan() override;

    // Initialises the editor, answers its bounds (device pixels), registers the view timer and
    // the connection with the host loop; the first tick comes kFirstTickDelay later.
    void setUpGUI(const HB_ProcessDescription* description, HB_Rect* guiBounds, HB_X11_HostLoop* loop);
    void beforeDelete() override;
    // The host's timer: ticks once the first delay has passed; reads the queued events before and
    // after the tick, whether or not the host watches the descriptor.
    void onViewTimer(Clock::time_point now);
    void onHostFd();
    // Whether the host still calls us: false once the connection was lost (or before set-up).
    bool isRegisteredWithHost() const { return mLoop != nullptr; }
    void timerTick() override;

    HB_Context* getContext() override { return &mContext; }
    HB_X11_Context& getWindowContext() { return mContext; }
    void drawDirtyRegions(const HB_Rect* rect) override;
    void requestRedraw() override;
    // The window follows the new scale at once; the host is asked to follow too.
    void setGUIScale(float scale) override;
    // GUI units to an update request of the window: one pixel wider on each side, in the root.
    void invalidateRect(const HB_Rect* rect);
    // Paints a rectangle of view pixels into the context: the root control's tree.
    void paintRegion(const HB_Rect* rect);
    // 1 when the window collects its update rectangles ("SMOOTH"), 0 when each is kept apart.
    // Reads the preference again every 600 calls, so a change takes effect without a reopen.
    int32_t getViewUpdateStrategy();
    static constexpr int32_t kUpdateStrategyReadInterval = 600;
    // The preference "Cocoa View Updates" text: "SMOOTH", "ECO" or "AUTO"; the next read is due
    // after the interval.
    static void applyViewUpdatePreference(const char* text);
    uint32_t getPreferredFrameRate() const { return clampFrameRate(kLinuxRefreshRate); }
    static uint32_t clampFrameRate(int refreshRateHz);
    uint32_t getTimerPeriodMs() const;
    static int32_t getLiveCount();

    // --- input (the editor window translates X events into these) ---
    bool handleMouseDown(vecT<float> point, uint32_t modifiers) override;
    void handleMouseMoved(vecT<float> point) override;
    bool handleKeyEvent(uint32_t key, uint32_t modifiers) override;
    // A change shows the cursor on the window (none: the arrow); answers the current cursor.
    HB_Cursor* setCursor(HB_Cursor* cursor) override;
    void applyMouseDragMode(int mode, HB_ViewControl* control) override;
    vecT<float> getMouseLocation() override;
    void onWindowDidBecomeKey();
    void onWindowDidResignKey();
    bool isWindowKey() const { return mWindowIsKey; }
    bool isPointerHidden() const { return mPointerHidden; }
    // A drag that ended without its mouse up (window gone, focus lost, editor closed).
    void endDragAbnormally();

    // Shows the native menu table built since getMainMenu at the pointer, the selected entry under
    // it, hands the chosen entry (0 when dismissed) to handleMenuResult and releases the table.
    int32_t popUpMenu(int32_t selectedIndex, int32_t place) override;
    // Shows a table (entry 0 the root) the same way and hands the chosen entry, or 0, to onChosen.
    void showNativeMenu(const std::vector<HB_X11_MenuEntry>& table, int32_t selectedIndex,
                        const std::function<void(int32_t)>& onChosen);

    // --- text input in the editor's own widget; the result goes into the caller's buffer ---
    void startTextInput(char* buffer, int32_t length, const HB_Rect& bounds, bool multiLine);
    HB_X11_TextInput* getTextInput() { return mTextInput.get(); }
    void commitTextInput();
    void abortTextInput(bool cancelled) override;
    // Ctrl+X, C, V and A in the text widget (the host's menu bar never delivers them to a plug-in
    // window); false for every other key (HB_X11_ViewManClipboard.cpp).
    bool handleTextShortcut(uint32_t key, uint32_t modifiers);
    bool wasTextInputCancelled() const { return mTextInputCancelled; }

    // --- dialogs: the open dialog's panel (drawn over the editor, taking its presses and keys),
    // and the window the nested loop of alerts and the file panel runs on ---
    HB_Dialog::Impl::PanelDelegate* getDialogPanel() const;
    HB_X11_EditorWindow* getHostView() const { return mHostView; }

    // --- the system clipboard: the CLIPBOARD selection of the editor window's connection
    // (HB_X11_ViewManClipboard.cpp) ---
    std::shared_ptr<HB::Copy::Session> createCopySession() override;
    std::shared_ptr<HB::Paste::Session> createPasteSession() override;
    // The editor closes: a running clipboard manager keeps what we own; otherwise it ends here.
    void releaseSystemClipboard();
    // Stores the selection's change count, our own: it moves when we take and when we lose the
    // selection. The sessions call it after a copy and after a paste read another application's.
    void storePasteboardChangeCount() override;

    // --- drag and drop with other clients (XDND) on the editor window, made once it exists
    // (HB_X11_ViewManDragDrop.cpp); null before ---
    HB_X11_DragDrop* getDragDrop();
    HB_X11_DropRouter* getDropRouter() const { return mDropRouter.get(); }
    // A control offers its items for dragging from a point, in a new session; the platform drag
    // starts when the pointer has gone far enough, late enough, with the button held.
    HB_DragDrop::Session* startDrag(HB_Clipboard::Initiator* initiator, vecT<float> point) override;
    // A drag from another client gets a new session and its drop receiver; the editor's own drag,
    // now begun on the platform, keeps the session its offer opened.
    HB_DragDrop::Session* dragEntered(HB_DragDrop::SessionCore& core) override;

  private:
    void requestAroundTextEditor(HB_Rect w);
    // The "Presets" list picks up preset-database changes before an inactive editor is used.
    void syncPresetList();
    void showCursor(const HB_Cursor& cursor);
    void unregisterFromHost();
    // Handles every queued event; a lost connection takes the descriptor and timer off the host.
    void pumpEvents(bool socketToo = true);

    HB_X11_Context mContext;
    HB_X11_EditorWindow* mHostView; // borrowed
    HB_X11_HostLoop* mLoop = nullptr; // borrowed: the format layer's
    uint32_t mTimerId = 0;
    bool mTimerRegistered = false;
    int mRegisteredFd = -1;
    int mTicksSinceSocketRead = 0; // ticks whose socket the host's wait was left to read
    Clock::time_point mFirstTickDue{};
    bool mSetUp = false;
    bool mWindowIsKey = false;
    bool mFirstPaint = true;
    Clock::time_point mCreated = Clock::now();

    int mMouseDragMode = 0;
    bool mPointerHidden = false;
    int mHiddenAtX = 0, mHiddenAtY = 0; // screen pixels where the pointer was hidden

    std::unique_ptr<HB_X11_TextInput> mTextInput;
    char* mTextBuffer = nullptr; // borrowed from the requester
    int32_t mTextBufferLength = 0;
    HB_Rect mTextBounds{};
    bool mTextInputCancelled = false;

    std::unique_ptr<HB_X11_ModalLoop> mModalLoop; // from setUpGUI to beforeDelete
    std::unique_ptr<HB_X11_DropRouter> mDropRouter;
    std::unique_ptr<HB_X11_DragDrop> mDragDrop; // goes before the router it calls
};
