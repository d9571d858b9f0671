#pragma once
// Another X client for the drag-and-drop tests, Xlib alone: a display and a small window of its
// own. It sends XDND messages and answers requests for the file list it drags. A test's steps run
// on the peer's thread (mThread), which alone uses the display; a derived class whose steps touch
// its own members joins that thread in its destructor. XdndDropWindow is such a peer that takes
// drops and reads their file list.

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace x11test
{

// The answer to a selection request as a refusal (no property); a caller that writes the
// requested data sets the property before sending it.
XEvent selectionReply(const XSelectionRequestEvent& request);

class XdndPeer
{
  public:
    // The window's place and size on the screen.
    XdndPeer(int x, int y, int width, int height);
    ~XdndPeer();
    XdndPeer(const XdndPeer&) = delete;
    XdndPeer& operator=(const XdndPeer&) = delete;
    bool ready() const { return mDisplay != nullptr; }
    Window window() const { return mWindow; }
    void join();

  protected:
    Atom atom(const char* name);
    void send(Window to, const char* type, std::array<long, 5> data);
    // Handles the window's events until a client message of the type arrives (copied into out when
    // given) or, with no type, until stop answers true, answering requests for the file list
    // meanwhile; false when the time ran out first.
    bool serve(const std::string& uriList, const char* type, XEvent* out, int timeoutSeconds,
               const std::function<bool()>& stop = {});
    void answer(const XSelectionRequestEvent& request, const std::string& uriList);

    Display* mDisplay = nullptr;
    Window mWindow = 0;
    std::thread mThread;
};

class XdndDropWindow : public XdndPeer
{
  public:
    XdndDropWindow(int x, int y, int width, int height);
    ~XdndDropWindow() { join(); } // the steps write this class's members
    // Shows the window as a drop target that answers every position with finishAction and, on a
    // drop, reads the file list and finishes with that action; gives up after timeoutSeconds.
    void takeDrops(const char* finishAction, int timeoutSeconds = 5);
    // The paths of a text/uri-list's file URLs.
    static std::vector<std::string> paths(const std::string& list);

    std::vector<std::string> messages; // the XDND messages heard, in order
    std::string droppedList;
    std::vector<bool> filesExistedAtDrop;
    std::atomic<bool> dropped{false};

  protected:
    std::string name(Atom value);
    // The window's property, deleted as it is read.
    std::string takeProperty(Atom which);
};

} // namespace x11test
