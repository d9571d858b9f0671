/*
 * Opens a plug-in's editor embedded in a window of the host's own, keeps it going for the time
 * asked for or until the plug-in reports it closed, and can save the result as a PNG. Control runs
 * straight through: load, create, measure, embed, pump, screenshot, tear down. A failure before
 * the pump loop ends the run with status 1, while a failed screenshot still goes through the
 * normal teardown.
 */
#include "q3host/GuiCommand.h"

#include "Platform/png/PngWriter.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11Event.h"
#include "Platform/x11/X11Window.h"
#include "q3host/AudioThread.h"
#include "q3host/ClapLibrary.h"
#include "q3host/PluginInstance.h"

#include <chrono>
#include <memory>

namespace q3host
{

namespace
{

// Returns the exit status, so a failing step can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "q3host gui: %s\n", message.c_str());
    return 1;
}

constexpr uint32_t kMaxEditorSide = 8192; // a larger answer is the plug-in's fault, not a frame size

} // namespace

int GuiCommand::run(const HostOptions& options, std::FILE* out)
{
    // The locals are destroyed in reverse order (frame, display, plug-in, audio thread, library),
    // so each outlives what was built on it.
    ClapLibrary library;
    if (!library.open(options.plugin)) return fail(library.error());
    AudioThread audio;
    PluginInstance plugin(library, audio);
    if (!plugin.create(options.pluginId)) return fail(plugin.error());
    const clap_plugin* p = plugin.plugin();
    const auto* gui = plugin.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    if (gui == nullptr || !gui->is_api_supported(p, CLAP_WINDOW_API_X11, false))
        return fail("the plug-in has no embeddable x11 editor");
    x11::Connection display;
    if (!display.isOpen()) return fail("no X display could be opened (is DISPLAY set?)");
    if (!gui->create(p, CLAP_WINDOW_API_X11, false)) return fail("the plug-in could not create its editor");
    uint32_t width = 0, height = 0;
    // A side of 8192 passes and 8193 is refused. From here on an early return has to destroy the
    // editor first.
    if (!gui->get_size(p, &width, &height) || width == 0 || height == 0 || width > kMaxEditorSide ||
        height > kMaxEditorSide)
    {
        gui->destroy(p);
        return fail("the editor answered no usable size");
    }
    auto frame = std::make_unique<x11::Window>(display, 0, x11::Window::Kind::TopLevel, 0, 0, static_cast<int>(width),
                                               static_cast<int>(height));
    frame->setTitle("q3host editor");
    frame->show();
    // Makes the server handle the frame's creation now, so its id is valid there even if the
    // plug-in uses it over another connection.
    display.sync();
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = frame->id();
    if (!gui->set_parent(p, &window) || !gui->show(p))
    {
        gui->destroy(p);
        return fail("the editor could not be embedded");
    }
    std::fprintf(out, "q3host gui %s: editor %u x %u\n", options.plugin.c_str(), width, height);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    // With 0 seconds the body never runs.
    while (std::chrono::steady_clock::now() < end && !plugin.host().guiClosed())
    {
        plugin.host().waitForFds(5);
        plugin.pump();
        // Drained so that the queue cannot grow while the editor is open.
        x11::Event event;
        while (x11::nextEvent(display, &event))
        {
        } // the frame's own events: nothing to do
    }
    int status = 0;
    if (!options.screenshot.empty())
    {
        display.sync();
        const std::vector<uint32_t> pixels = frame->readPixels({0, 0, frame->width(), frame->height()});
        if (pixels.empty() || !HB_Png::writeFile(options.screenshot, reinterpret_cast<const uint8_t*>(pixels.data()),
                                                 frame->width(), frame->height(),
                                                 static_cast<size_t>(frame->width()) * 4))
            status = fail("the screenshot could not be written to " + options.screenshot);
        else
            std::fprintf(out, "q3host gui: screenshot %s\n", options.screenshot.c_str());
    }
    // The editor goes before frame, the window it is embedded in.
    gui->hide(p);
    gui->destroy(p);
    return status;
}

} // namespace q3host
