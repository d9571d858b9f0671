#pragma once
/* Drag and drop between X clients (XDND, version 5). A DropTarget marks one window XdndAware and
   turns the messages of a drag that comes from another client into calls of its listener; the
   dragged data is read from the XdndSelection of the source. A DragSource offers data of our own
   to the window under the pointer: it owns XdndSelection with the given targets, follows the
   pointer from window to window and drops where the target accepted. XDND has no file promises:
   callers make promised files before they offer them. Main thread only. */

#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11Selection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace x11
{

enum class XdndAction
{
    NoAction,
    Copy,
    Move,
    Link,
    Private,
};
inline constexpr int kXdndVersion = 5;

class DropTarget
{
  public:
    class Listener
    {
      public:
        virtual ~Listener() = default;
        // A drag entered; types in the source's order. Data can be read from here on.
        virtual void dropEntered(const std::vector<std::string>& types) = 0;
        // The pointer in window pixels with the editor's modifier bits, the action the source
        // proposes and the ones it lists (the proposed one at least); answers the action a drop
        // would perform (NoAction: refused).
        virtual XdndAction dropPosition(int x, int y, uint32_t modifiers, XdndAction proposed,
                                        const std::vector<XdndAction>& offered) = 0;
        virtual void dropLeft() = 0;
        // The drop itself; answers whether something was taken, with the action performed.
        virtual bool dropPerformed(XdndAction action) = 0;
    };

    DropTarget(Connection& connection, WindowId window, Listener& listener);
    ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // One type of the current drag's data; nothing outside a drag or without an answer in time.
    std::optional<std::string> read(const std::string& type, int timeoutMs = Selection::kDefaultTimeoutMs);
    bool handleEvent(void* xevent);

  private:
    void onEnter(const void* message);
    void onPosition(const void* message);
    void onDrop(const void* message);
    void sendToSource(const char* type, const long data[5]);

    Connection& mConnection;
    WindowId mWindow;
    Listener& mListener;
    Selection mReader;
    WindowId mSource = 0;
    XdndAction mAnswered = XdndAction::NoAction;
};

class DragSource
{
  public:
    explicit DragSource(Connection& connection);
    ~DragSource();
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    // The window messages come from and XdndSelection belongs to.
    WindowId window() const { return mSelection.window(); }
    bool begin(std::vector<SelectionTarget> targets, std::vector<XdndAction> actions);
    // The pointer at screen pixels; the XDND window under it (not one of ignore) hears of it.
    void motion(int rootX, int rootY, XdndAction proposed, WindowId ignore);
    WindowId currentTarget() const { return mTarget; }
    bool isAccepted() const { return mAccepted; }
    // The button went up: drops where the target accepted and waits for its answer. Answers the
    // action performed; NoAction when nobody took the drop.
    XdndAction release(int timeoutMs = Selection::kDefaultTimeoutMs);
    void cancel();
    bool handleEvent(void* xevent);

  private:
    WindowId xdndWindowAt(int rootX, int rootY);
    void send(WindowId to, const char* type, const long data[5]);
    void leave();

    Connection& mConnection;
    Selection mSelection;
    std::vector<std::string> mTypes;
    std::vector<XdndAction> mActions;
    bool mActive = false;
    WindowId mTarget = 0;
    bool mAccepted = false;
    XdndAction mTargetAction = XdndAction::NoAction;
    std::optional<std::pair<bool, XdndAction>> mFinished;
};

const char* xdndActionName(XdndAction action);
XdndAction xdndActionFromName(const std::string& name);

} // namespace x11
