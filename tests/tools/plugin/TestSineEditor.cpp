/*
 * Shows a fixed block of colour in a child window of the host's and repaints it when X reports an
 * exposure. The host's create call makes an Editor with its own X connection and puts it in the
 * plug-in's slot; the window follows when the parent is set, and show paints it. Events reach the
 * editor by one of two routes, the host's descriptor callback or the plug-in's timer, depending on
 * whether the host took the descriptor. The gui functions that need an editor look it up in the
 * slot and fail or do nothing when it is empty.
 */
#include "TestSineEditor.h"

#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11Event.h"
#include "Platform/x11/X11Window.h"

#include <cstring>
#include <memory>
#include <vector>

namespace test_sine
{

// Owns the connection and the window. The window is declared after the connection, so it is
// destroyed first, while the connection it was made on still exists.
class Editor
{
  public:
    explicit Editor(const clap_host* host)
        : mHost(host), mPicture(static_cast<size_t>(kEditorWidth) * kEditorHeight, kEditorColour)
    {
        mFdSupport = static_cast<const clap_host_posix_fd_support*>(host->get_extension(host, CLAP_EXT_POSIX_FD_SUPPORT));
    }
    // The destructor's body runs before the members go, so the host lets go of the descriptor
    // before the connection ends.
    ~Editor()
    {
        if (mFdRegistered) mFdSupport->unregister_fd(mHost, mConnection.fd());
    }

    bool connected() const { return mConnection.isOpen(); }

    // A second call replaces the window but keeps the registration, because the descriptor belongs
    // to the connection and not to the window.
    bool embed(x11::WindowId parent)
    {
        mWindow = std::make_unique<x11::Window>(mConnection, parent, x11::Window::Kind::Child, 0, 0, kEditorWidth,
                                                kEditorHeight);
        if (!mWindow->isValid()) return false;
        if (mFdSupport && !mFdRegistered)
            mFdRegistered = mFdSupport->register_fd(mHost, mConnection.fd(), CLAP_POSIX_FD_READ);
        return true;
    }

    void show()
    {
        if (!mWindow) return;
        mWindow->show();
        paint();
    }

    void hide()
    {
        if (mWindow) mWindow->hide();
        mConnection.flush();
    }

    void readEvents()
    {
        x11::Event event;
        // Several exposures in one batch lead to a single paint after the queue is empty.
        bool exposed = false;
        while (x11::nextEvent(mConnection, &event))
        {
            if (event.type == x11::Event::Type::Exposed) exposed = true;
            // Once X reports the editor's own window as gone, the wrapper is told to forget it;
            // events about other windows do not count.
            if (event.type == x11::Event::Type::Gone && mWindow && event.window == mWindow->id()) mWindow->forget();
        }
        if (exposed) paint();
    }

    bool hostTakesFd() const { return mFdRegistered; }

  private:
    // Needs a window: show checks for one, and exposures are expected only after embed has made
    // it.
    void paint()
    {
        mWindow->blit({mPicture.data(), static_cast<int32_t>(kEditorWidth), static_cast<int32_t>(kEditorHeight),
                       static_cast<int32_t>(kEditorWidth)},
                      {0, 0, static_cast<int32_t>(kEditorWidth), static_cast<int32_t>(kEditorHeight)});
        mConnection.flush();
    }

    const clap_host* mHost;
    const clap_host_posix_fd_support* mFdSupport = nullptr;
    bool mFdRegistered = false;
    x11::Connection mConnection;
    std::unique_ptr<x11::Window> mWindow;
    std::vector<uint32_t> mPicture;
};

namespace
{

bool isX11(const char* api, bool floating)
{
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}

bool create(const clap_plugin* p, const char* api, bool floating)
{
    // A reference to the plug-in's slot, so the assignment below stores the editor there. A filled
    // slot refuses a second create until destroyEditor has emptied it.
    Editor*& editor = editorOf(p);
    if (editor || !isX11(api, floating)) return false;
    // Held by a unique_ptr until the connection is known to be open, so a failed create frees the
    // editor and leaves the slot empty.
    auto made = std::make_unique<Editor>(hostOf(p));
    if (!made->connected()) return false;
    editor = made.release();
    return true;
}

bool getSize(const clap_plugin* p, uint32_t* w, uint32_t* h)
{
    if (!editorOf(p) || !w || !h) return false;
    *w = kEditorWidth;
    *h = kEditorHeight;
    return true;
}

bool setParent(const clap_plugin* p, const clap_window* window)
{
    // The window handle is a union in CLAP, so its x11 member may be read only after the api
    // string has been compared.
    Editor* editor = editorOf(p);
    return editor && window && window->api && std::strcmp(window->api, CLAP_WINDOW_API_X11) == 0 &&
           editor->embed(window->x11);
}

} // namespace

void destroyEditor(const clap_plugin* p)
{
    // Deleting null does nothing, so the plug-in can call this at its own end whether or not the
    // host closed the editor before.
    delete editorOf(p);
    editorOf(p) = nullptr;
}

void onEditorTimer(const clap_plugin* p)
{
    if (Editor* editor = editorOf(p); editor && !editor->hostTakesFd()) editor->readEvents();
}

const clap_plugin_gui* guiExtension()
{
    // The entries are matched by position to the fields of clap_plugin_gui, so their order must
    // stay. The size is fixed: scaling and resizing are refused, and set_size accepts only 320 by
    // 200.
    static const clap_plugin_gui gui = {
        [](const clap_plugin*, const char* api, bool floating) { return isX11(api, floating); },
        [](const clap_plugin*, const char** api, bool* floating)
        {
            *api = CLAP_WINDOW_API_X11;
            *floating = false;
            return true;
        },
        create,
        destroyEditor,
        [](const clap_plugin*, double) { return false; },
        getSize,
        [](const clap_plugin*) { return false; },
        [](const clap_plugin*, clap_gui_resize_hints*) { return false; },
        [](const clap_plugin* p, uint32_t* w, uint32_t* h) { return getSize(p, w, h); },
        [](const clap_plugin*, uint32_t w, uint32_t h) { return w == kEditorWidth && h == kEditorHeight; },
        setParent,
        [](const clap_plugin*, const clap_window*) { return false; },
        [](const clap_plugin*, const char*) {},
        [](const clap_plugin* p)
        {
            if (Editor* editor = editorOf(p)) editor->show();
            return editorOf(p) != nullptr;
        },
        [](const clap_plugin* p)
        {
            if (Editor* editor = editorOf(p)) editor->hide();
            return editorOf(p) != nullptr;
        },
    };
    return &gui;
}

const clap_plugin_posix_fd_support* fdExtension()
{
    static const clap_plugin_posix_fd_support support = {[](const clap_plugin* p, int, uint32_t)
                                                         {
                                                             if (Editor* editor = editorOf(p)) editor->readEvents();
                                                         }};
    return &support;
}

} // namespace test_sine
