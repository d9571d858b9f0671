// HB_CLAP_Plugin's editor: the X11 editor window embedded under the host's window, its view
// manager driven by the host's timer, and the X connection's descriptor read through the host's
// posix-fd-support (or on the timer when the host has none). Only "x11", never floating.

#include "HB_CLAP_Plugin.h"
#include "HB_CLAP_View_Interface.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Platform/loader/LazyLibraries.h"
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include <cmath>
#include <cstring>
#include <filesystem>

// Keeps at most one editor, held in `editor`; while that is null, the other calls refuse, do
// nothing or fall back to defaults. The Editor object is also the host loop handed to its view
// manager, so timer and descriptor registrations pass through it to the host. The host's callbacks
// return through onEditorTimer and guiOnFd, which match them against the stored timer id and the
// window's descriptor. The order is create, set parent, show, because showing needs a successful
// embed.
struct HB_CLAP_Plugin::Editor : public HB_X11_HostLoop
{
    Editor(const clap_host* host, const clap_host_timer_support* timers) : host(host), timers(timers)
    {
        const auto* fdSupport = static_cast<const clap_host_posix_fd_support*>(
            host && host->get_extension ? host->get_extension(host, CLAP_EXT_POSIX_FD_SUPPORT) : nullptr);
        // Taken only with both functions present, so registerFd and unregisterFd need to test just
        // the one pointer.
        if (fdSupport && fdSupport->register_fd && fdSupport->unregister_fd) fds = fdSupport;
    }
    // Frees the view manager however far the editor got: a create that threw halfway included.
    ~Editor() override { closeViewManager(); }
    void closeViewManager()
    {
        if (!viewManager) return;
        // The window drops its borrowed pointer before the view manager is deleted. The null set
        // at the end makes a second call, as from the destructor after guiDestroy, return at once.
        window.setViewMan(nullptr, false);
        viewManager->beforeDelete();
        delete viewManager;
        viewManager = nullptr;
    }

    bool registerTimer(uint32_t periodMs, uint32_t* id) override
    {
        // The host writes into a local first, so a refused registration leaves timerId and the
        // caller's id untouched.
        clap_id made = CLAP_INVALID_ID;
        if (!timers || !timers->register_timer(host, periodMs, &made)) return false;
        timerId = made;
        *id = made;
        return true;
    }
    void unregisterTimer(uint32_t id) override
    {
        if (timers) timers->unregister_timer(host, id);
        // A late tick that still carries the old id no longer matches in onEditorTimer.
        timerId = CLAP_INVALID_ID;
    }
    bool registerFd(int fd) override { return fds && fds->register_fd(host, fd, CLAP_POSIX_FD_READ); }
    void unregisterFd(int fd) override
    {
        if (fds) fds->unregister_fd(host, fd);
    }

    const clap_host* host;
    const clap_host_timer_support* timers;
    const clap_host_posix_fd_support* fds = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    // Declared before the window and so destroyed after it; the destructor's body has deleted the
    // view manager before either goes.
    std::unique_ptr<HB_CLAP_View_Interface> viewInterface;
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewManager = nullptr; // borrowed by the window, deleted by the destructor
    // Result of the last embed in guiSetParent; guiShow refuses while it is false.
    bool embedded = false;
};

void HB_CLAP_Plugin::EditorDeleter::operator()(Editor* e) const
{
    delete e;
}

bool HB_CLAP_Plugin::guiIsApiSupported(const char* api, bool floating) const
{
    return !floating && api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
}

HB_CLAP_View_Interface* HB_CLAP_Plugin::getViewInterface() const
{
    return editor ? editor->viewInterface.get() : nullptr;
}

bool HB_CLAP_Plugin::guiCreate(const char* api, bool floating)
{
    if (!guiIsApiSupported(api, floating) || !engine) return false;
    if (!LazyLibraries::load())
    {
        HB_STD::debugPrintText("HB_CLAP_Plugin::guiCreate: " + LazyLibraries::failure());
        return false;
    }
    guiDestroy(); // a second create replaces the editor instead of leaking the first
    // Held locally until everything is set up: an early return or a throw frees it through the
    // deleter, and `editor` stays null.
    auto made = std::unique_ptr<Editor, EditorDeleter>(new Editor(mHost, mHostTimerSupport));
    if (!made->window.isConnected())
    {
        HB_STD::debugPrint("HB_CLAP_Plugin::guiCreate: no X display");
        return false;
    }
    made->viewInterface = std::make_unique<HB_CLAP_View_Interface>(this);
    const HB_ProcessDescription* description = engine->getProcessDescription();
    const HB_PluginDefinition* row = HB_AudioMan::findPluginDefinitionByName(description->sub);
    // Width and height fall back separately: a row with width 900 and height 0 opens at 900 by the
    // default height.
    const float width = row && row->editorWidth > 0 ? static_cast<float>(row->editorWidth) : kDefaultEditorWidth;
    const float height = row && row->editorHeight > 0 ? static_cast<float>(row->editorHeight) : kDefaultEditorHeight;
    made->viewManager = new HB_X11_ViewMan(made->viewInterface.get(), 0, nullptr, &made->window);
    made->window.setViewMan(made->viewManager, false);
    HB_openSkin(*made->viewManager, "Quenta3");
    HB_Rect bounds{0.f, 0.f, width, height};
    made->viewManager->setUpGUI(description, &bounds, made.get());
    made->viewInterface->presentPresetChanged();
    made->viewInterface->takePatchEdit(); // the opening's own writes are no edit
    editor = std::move(made);
    return true;
}

void HB_CLAP_Plugin::guiDestroy()
{
    if (!editor) return;
    if (engine) engine->getSilenceGate().setEditorShown(false);
    Editor& e = *editor;
    // Done while `editor` is still set, so getViewInterface() keeps answering during the closing;
    // editor.reset() alone would null the pointer before the destructor ran.
    e.closeViewManager(); // ends the edits still open and sends their gesture ends (onViewManClosing)
    e.viewInterface.reset();
    editor.reset();
}

bool HB_CLAP_Plugin::guiGetSize(uint32_t* width, uint32_t* height) const
{
    if (!width || !height) return false;
    // Without an editor the defaults are the answer, so a host can ask for a size before
    // guiCreate.
    HB_Rect size{0.f, 0.f, kDefaultEditorWidth, kDefaultEditorHeight};
    if (editor) editor->viewManager->getScaledWindowSize(&size);
    *width = static_cast<uint32_t>(std::floor(size.w));
    *height = static_cast<uint32_t>(std::floor(size.h));
    return true;
}

bool HB_CLAP_Plugin::guiRequestResize(uint32_t width, uint32_t height) const
{
    const auto* gui = static_cast<const clap_host_gui*>(
        mHost && mHost->get_extension ? mHost->get_extension(mHost, CLAP_EXT_GUI) : nullptr);
    return gui && gui->request_resize && gui->request_resize(mHost, width, height);
}

bool HB_CLAP_Plugin::guiSetSize(uint32_t width, uint32_t height)
{
    // the editor has one size: the skin's
    uint32_t w = 0, h = 0;
    guiGetSize(&w, &h);
    // Before guiCreate every size is accepted; afterwards only the exact one, so with an editor of
    // 900 by 600 a request for 901 by 600 is refused.
    return editor == nullptr || (w == width && h == height);
}

bool HB_CLAP_Plugin::guiSetParent(const clap_window* window)
{
    if (!editor || !window || !window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0)
    {
        hostMisbehaving("Host called guiX11Attach in the wrong order. Please call guiCreate() before guiX11Attach()!");
        return false;
    }
    HB_Rect bounds{};
    editor->viewManager->getScaledWindowSize(&bounds);
    // Only the size is kept: the editor sits at the origin of the host's window.
    bounds.x = bounds.y = 0.f;
    editor->embedded = editor->window.embed(static_cast<x11::WindowId>(window->x11), bounds);
    return editor->embedded;
}

bool HB_CLAP_Plugin::guiShow()
{
    if (!editor || !editor->embedded) return false;
    showEditorControls(true);
    engine->getSilenceGate().setEditorShown(true);
    return true;
}

bool HB_CLAP_Plugin::guiHide()
{
    if (!editor) return false;
    showEditorControls(false);
    engine->getSilenceGate().setEditorShown(false);
    return true;
}

// The skin's controls are shown and hidden with the editor: a hidden editor paints nothing.
void HB_CLAP_Plugin::showEditorControls(bool on)
{
    HB_X11_ViewMan* viewManager = editor->viewManager;
    // The root control can be null; the redraw and flush then still happen.
    if (HB_ViewControl* root = viewManager->getRootControl()) root->setVisible(on, HB_ViewControl::kAllLayers, true);
    viewManager->requestRedraw();
    // X requests are buffered on the client side, so they are pushed out now instead of waiting
    // for later traffic.
    editor->window.connection().flush();
}

void HB_CLAP_Plugin::guiOnFd(int fd)
{
    if (editor && fd == editor->window.fd()) editor->viewManager->onHostFd();
}

bool HB_CLAP_Plugin::onEditorTimer(clap_id id)
{
    // False tells the caller that the tick was not the editor's.
    if (!editor || id != editor->timerId) return false;
    editor->viewManager->onViewTimer(HB_X11_ViewMan::Clock::now()); // its tick drives the view interface's
    return true;
}

bool HB_CLAP_Plugin::hostTakesParameters() const
{
    // All three functions must be there, so requestHostFlush can call its one without a further
    // test.
    return mHostParams && mHostParams->rescan && mHostParams->clear && mHostParams->request_flush;
}

void HB_CLAP_Plugin::requestHostFlush() const
{
    if (hostTakesParameters()) mHostParams->request_flush(mHost);
}
