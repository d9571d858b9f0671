#include "q3host/Gui/GuiCommand.h"

#include "Platform/png/PngWriter.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11Event.h"
#include "Platform/x11/X11Window.h"
#include "q3host/Play/AudioThread.h"
#include "q3host/Clap/ClapLibrary.h"
#include "q3host/Gui/GuiSession.h"
#include "q3host/Gui/GuiTimings.h"
#include "q3host/Clap/HostEdits.h"
#include "q3host/Play/LiveAudio.h"
#include "q3host/Play/Player.h"
#include "q3host/Clap/PluginInstance.h"
#include "q3host/Play/Score.h"
#include "q3host/Clap/StateFile.h"
#include "q3host/Vst3/Vst3HostObjects.h"
#include "q3host/Vst3/Vst3Instance.h"
#include "q3host/Vst3/Vst3Library.h"
#include "q3host/Gui/XTestInput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace q3host
{

namespace
{

int fail(const std::string& message)
{
    std::fprintf(stderr, "q3host gui: %s\n", message.c_str());
    return 1;
}

constexpr uint32_t kMaxEditorSide = 8192; // a larger answer is the plug-in's fault, not a frame size
constexpr uint32_t kGuiMaxFrames = 1024;
constexpr double kClosingSeconds = 0.05; // the audio goes on this long after the editor closed
// The main loop sleeps on the plug-in's descriptors until its next timer is due, as a host's loop
// does, so an idle editor costs what the plug-in's own timers cost. It wakes at least this often
// for what the audio thread asks of it (request_callback, the recording), and every few
// milliseconds while a session plays, whose steps wait for whole serving steps.
constexpr int kLongestWaitMs = 50;
constexpr int kSessionWaitMs = 5;

bool usableSize(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= kMaxEditorSide && height <= kMaxEditorSide;
}

std::unique_ptr<x11::Window> makeFrame(x11::Connection& display, uint32_t width, uint32_t height)
{
    auto frame = std::make_unique<x11::Window>(display, 0, x11::Window::Kind::TopLevel, 0, 0,
                                               static_cast<int>(width), static_cast<int>(height));
    frame->setTitle("q3host editor");
    frame->show();
    display.sync();
    return frame;
}

// A session's steps, played from a thread of their own while the main thread serves the plug-in.
class SessionPlayer
{
  public:
    bool load(const HostOptions& options, std::string& error)
    {
        return options.session.empty() || GuiSession::load(options.session, mSteps, error);
    }
    bool active() const { return !mSteps.empty(); }
    // How long one serving step may wait, given the host's next timer.
    template <class Host> int waitMs(const Host& host) const
    {
        return active() && !mDone ? kSessionWaitMs : host.msUntilNextTimer(kLongestWaitMs);
    }
    // The input's connection is made here, on the thread that serves the plug-in (see XTestInput).
    // midi hands the controller and note steps to the sound (LiveAudio::sendMidi).
    void start(unsigned long window, std::FILE* out, MidiSink midi)
    {
        mInput = std::make_unique<XTestInput>();
        mThread = std::thread(
            [this, window, out, midi = std::move(midi)]
            {
                XTestInput& input = *mInput;
                mPlayed = input.isOpen() &&
                          GuiSession::play(input, window, mSteps, out, [this] { awaitServed(); }, midi, mError);
                if (input.isOpen()) GuiSession::closeOpenMenus(input);
                if (!input.isOpen()) mError = "no XTest on this display";
                mDone = true;
            });
    }
    bool done() const { return mDone; }
    // main thread: one serving step (a wait for the plug-in's descriptors, then its events) is over
    void served() { mServed.fetch_add(1, std::memory_order_release); }

    // Joins the thread; false with the step's error when the session failed.
    bool finish(std::string& error)
    {
        if (mThread.joinable()) mThread.join();
        mInput.reset();
        error = mError;
        return !active() || mPlayed;
    }
    ~SessionPlayer()
    {
        if (mThread.joinable()) mThread.join();
    }

  private:
    // session thread: until a whole serving step began after this call (the one under way may have
    // looked at the descriptors before); a menu's own loop holds the steps, so the wait gives up
    // after a while rather than hang the session
    void awaitServed() const
    {
        const uint64_t until = mServed.load(std::memory_order_acquire) + 2;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (mServed.load(std::memory_order_acquire) < until && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::vector<GuiStep> mSteps;
    std::unique_ptr<XTestInput> mInput; // the session thread's while it runs
    std::thread mThread;
    std::atomic<bool> mDone{false};
    std::atomic<uint64_t> mServed{0};
    bool mPlayed = false;
    std::string mError;
};

// Serves the plug-in (wait, then one main-loop step) until stop answers true, and until the session
// is played or, without one, the time is up.
void serve(const HostOptions& options, SessionPlayer& session, x11::Connection& display,
           const std::function<bool()>& stop, const std::function<void()>& step)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    while ((session.active() ? !session.done() : std::chrono::steady_clock::now() < end) && !stop())
    {
        step();
        session.served();
        x11::Event event;
        while (x11::nextEvent(display, &event))
        {
        } // the frame's own events: nothing to do
    }
}

// "param ID VALUE "NAME"" per parameter, values in the parameter's own units.
void printClapParams(PluginInstance& plugin, std::FILE* out)
{
    const auto* params = plugin.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (!params) return;
    for (const ParamInfo& p : plugin.params())
    {
        double value = 0.0;
        if (!params->get_value(plugin.plugin(), p.id, &value)) continue;
        std::fprintf(out, "param %u %.6g \"%s/%s\"\n", p.id, value, p.module.c_str(), p.name.c_str());
    }
}

void printVst3Params(Vst3Instance& plugin, std::FILE* out)
{
    Steinberg::Vst::IEditController* controller = plugin.controller();
    for (const Vst3ParamInfo& p : plugin.params())
        std::fprintf(out, "param %u %.6g \"%s\"\n", p.id,
                     controller->normalizedParamToPlain(p.id, controller->getParamNormalized(p.id)),
                     p.title.c_str());
}

// The state file asked for, handed to the plug-in before its editor opens; false with error set.
template <typename Plugin>
bool loadStateFile(const HostOptions& options, const Plugin& plugin, std::string& error)
{
    if (options.loadState.empty()) return true;
    std::vector<uint8_t> state;
    if (!StateFile::read(options.loadState, state, error)) return false;
    if (plugin.loadState(state)) return true;
    error = "the plug-in refused the state in " + options.loadState;
    return false;
}

// The plug-in's state after the session, written to the file asked for; 0, or 1 after a message.
template <typename Plugin>
int saveStateFile(const HostOptions& options, const Plugin& plugin, std::FILE* out)
{
    if (options.saveState.empty()) return 0;
    std::vector<uint8_t> state;
    std::string error;
    if (!plugin.saveState(state)) return fail("the plug-in gave no state to save");
    if (!StateFile::write(options.saveState, state, error)) return fail(error);
    std::fprintf(out, "q3host gui: state %s\n", options.saveState.c_str());
    return 0;
}

// The gestures and values among the events a flush brought out.
void tallyEdits(const clap_event_header& e, HostEdits& edits)
{
    if (e.space_id != CLAP_CORE_EVENT_SPACE_ID) return;
    if ((e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e.type == CLAP_EVENT_PARAM_GESTURE_END) &&
        e.size >= sizeof(clap_event_param_gesture))
    {
        const auto& gesture = reinterpret_cast<const clap_event_param_gesture&>(e);
        e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? edits.begin(gesture.param_id)
                                                 : edits.end(gesture.param_id);
    }
    else if (e.type == CLAP_EVENT_PARAM_VALUE && e.size >= sizeof(clap_event_param_value))
        edits.value(reinterpret_cast<const clap_event_param_value&>(e).param_id);
}

// A host that is not processing flushes the parameters when the plug-in asks; while it processes,
// the next block carries what the plug-in has to send.
void flushIfAsked(PluginInstance& plugin, const LiveAudio& live, HostEdits& edits)
{
    if (plugin.host().takeFlushRequest() && !live.running())
        plugin.flushOutput([&](const clap_event_header& e) { tallyEdits(e, edits); });
}

// The score as the live audio's first blocks.
bool startLiveAudio(const HostOptions& options, const Score& score, LiveAudio& live, std::string& error)
{
    if (live.start(score.blocks(options.sampleRate, options.block, 0.0), options.sampleRate, options.block,
                   !options.record.empty()))
        return true;
    error = "the plug-in would not start processing";
    return false;
}

// What the live audio played, and the recording when one was asked for; 0 or 1.
int reportLiveAudio(const HostOptions& options, const LiveAudio& live, std::FILE* out)
{
    std::fprintf(out, "q3host gui: played %.2f s of audio in real time (%llu blocks late)\n", live.secondsPlayed(),
                 static_cast<unsigned long long>(live.lateBlocks()));
    if (live.errorBlocks() > 0) return fail("process failed in " + std::to_string(live.errorBlocks()) + " blocks");
    if (options.record.empty()) return 0;
    std::string error;
    if (!Player::writeWav(options.record, live.recorded(), options.sampleRate, error)) return fail(error);
    const Loudness l = Player::measure(live.recorded(), options.sampleRate);
    std::fprintf(out, "q3host gui: recorded %.2f s into %s: peak %.3f (%.1f dBFS)%s\n", l.seconds,
                 options.record.c_str(), l.peak, 20.0 * std::log10(std::max(l.peak, 1e-12)),
                 live.droppedFrames() > 0 ? ", with gaps where the host fell behind" : "");
    return 0;
}

// 0, or 1 after a message when the screenshot asked for could not be written.
int saveScreenshot(const HostOptions& options, x11::Connection& display, x11::Window& frame, std::FILE* out)
{
    if (options.screenshot.empty()) return 0;
    display.sync();
    const std::vector<uint32_t> pixels = frame.readPixels({0, 0, frame.width(), frame.height()});
    if (pixels.empty() ||
        !HB_Png::writeFile(options.screenshot, reinterpret_cast<const uint8_t*>(pixels.data()), frame.width(),
                           frame.height(), static_cast<size_t>(frame.width()) * 4))
        return fail("the screenshot could not be written to " + options.screenshot);
    std::fprintf(out, "q3host gui: screenshot %s\n", options.screenshot.c_str());
    return 0;
}

} // namespace

int GuiCommand::run(const HostOptions& options, std::FILE* out)
{
    SessionPlayer session;
    std::string error;
    if (!session.load(options, error)) return fail(error);
    ClapLibrary library;
    if (!library.open(options.plugin)) return fail(library.error());
    AudioThread audio;
    PluginInstance plugin(library, audio);
    if (!plugin.create(options.pluginId)) return fail(plugin.error());
    if (!plugin.activate(options.sampleRate, 1, std::max(kGuiMaxFrames, options.block)))
        return fail("the plug-in could not be activated");
    if (!loadStateFile(options, plugin, error)) return fail(error);
    HostEdits edits;
    LiveAudio live(plugin, audio);
    const clap_plugin* p = plugin.plugin();
    const auto* gui = plugin.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    if (gui == nullptr || !gui->is_api_supported(p, CLAP_WINDOW_API_X11, false))
        return fail("the plug-in has no embeddable x11 editor");
    x11::Connection display;
    if (!display.isOpen()) return fail("no X display could be opened (is DISPLAY set?)");
    if (!gui->create(p, CLAP_WINDOW_API_X11, false)) return fail("the plug-in could not create its editor");
    uint32_t width = 0, height = 0;
    if (!gui->get_size(p, &width, &height) || !usableSize(width, height))
    {
        gui->destroy(p);
        return fail("the editor answered no usable size");
    }
    auto frame = makeFrame(display, width, height);
    // the frame follows the editor's size (a new GUI scale)
    plugin.host().onResizeRequest = [&frame](uint32_t w, uint32_t h)
    {
        if (!usableSize(w, h)) return false;
        frame->resize(static_cast<int>(w), static_cast<int>(h));
        return true;
    };
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = frame->id();
    if (!gui->set_parent(p, &window) || !gui->show(p))
    {
        gui->destroy(p);
        return fail("the editor could not be embedded");
    }
    Score score; // the options' notes, MIDI file and parameter changes
    if (!Player::buildScore(options, plugin, score, error) || !startLiveAudio(options, score, live, error))
    {
        gui->destroy(p);
        return fail(error);
    }
    std::fprintf(out, "q3host gui %s: editor %u x %u\n", options.plugin.c_str(), width, height);
    if (session.active()) session.start(frame->id(), out, [&live](const MidiMessage& m) { live.sendMidi(m); });
    GuiTimings timings(options.timings);
    const auto serveStep = [&]
    {
        plugin.host().waitForFds(session.waitMs(plugin.host()));
        plugin.pump();
        live.drain(edits);
        flushIfAsked(plugin, live, edits);
        timings.step(*frame);
    };
    serve(options, session, display, [&] { return plugin.host().guiClosed(); }, serveStep);
    const bool played = session.finish(error);
    int status = saveScreenshot(options, display, *frame, out);
    timings.beforeClose();
    gui->hide(p);
    gui->destroy(p);
    plugin.host().onResizeRequest = nullptr; // the frame goes with this call
    timings.afterClose();
    timings.print(out);
    // the blocks after the close carry what the editor still held (its last gestures' ends)
    const auto closed = std::chrono::steady_clock::now() + std::chrono::duration<double>(kClosingSeconds);
    while (std::chrono::steady_clock::now() < closed)
        serveStep();
    live.stop(edits);
    plugin.pump();
    flushIfAsked(plugin, live, edits);
    if (reportLiveAudio(options, live, out) != 0) status = 1;
    if (options.printParams)
    {
        printClapParams(plugin, out);
        edits.valuesRescanned(plugin.host().valueRescans());
        edits.markedDirty(plugin.host().dirtyMarks());
        edits.print(out);
    }
    if (status == 0) status = saveStateFile(options, plugin, out);
    if (!played) status = fail("session " + options.session + " " + error);
    return status;
}

} // namespace q3host

namespace q3host
{

int GuiCommand::runVst3(const HostOptions& options, std::FILE* out)
{
    SessionPlayer session;
    std::string error;
    if (!session.load(options, error)) return fail(error);
    Vst3Library library;
    if (!library.open(options.plugin)) return fail(library.error());
    AudioThread audio;
    Vst3Instance plugin(library, audio, "q3host", !options.withholdRunLoop);
    if (!plugin.create()) return fail(plugin.error());
    if (!loadStateFile(options, plugin, error)) return fail(error);
    Score score; // the options' notes
    for (const std::string& notes : options.notes)
        if (!Score::parseNotes(notes, score, error)) return fail(error);
    if (!plugin.activate(options.sampleRate, static_cast<Steinberg::int32>(std::max(kGuiMaxFrames, options.block))))
        return fail("the plug-in could not be activated");
    LiveAudio live(plugin, audio);
    HostEdits ignored; // the component handler counts this format's edits
    Steinberg::IPlugView* view = plugin.controller()->createView("editor");
    if (view == nullptr ||
        view->isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
    {
        if (view) view->release();
        return fail("the plug-in has no embeddable x11 editor");
    }
    x11::Connection display;
    if (!display.isOpen())
    {
        view->release();
        return fail("no X display could be opened (is DISPLAY set?)");
    }
    Steinberg::ViewRect size{};
    view->getSize(&size);
    const auto width = static_cast<uint32_t>(std::max(size.right - size.left, 0));
    const auto height = static_cast<uint32_t>(std::max(size.bottom - size.top, 0));
    if (!usableSize(width, height))
    {
        view->release();
        return fail("the editor answered no usable size");
    }
    auto frame = makeFrame(display, width, height);
    Vst3PlugFrame plugFrame(plugin.host());
    plugFrame.onResize = [&frame](int w, int h)
    {
        if (usableSize(static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0)))) frame->resize(w, h);
    };
    const int timersBefore = plugin.host().timerCount();
    view->setFrame(&plugFrame);
    if (view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(frame->id())),
                       Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultOk)
    {
        view->setFrame(nullptr);
        view->release();
        return fail("the editor could not be embedded");
    }
    if (!startLiveAudio(options, score, live, error))
    {
        view->removed();
        view->setFrame(nullptr);
        view->release();
        return fail(error);
    }
    std::fprintf(out, "q3host gui %s: editor %u x %u\n", options.plugin.c_str(), width, height);
    if (session.active()) session.start(frame->id(), out, [&live](const MidiMessage& m) { live.sendMidi(m); });
    GuiTimings timings(options.timings);
    const auto serveStep = [&]
    {
        plugin.host().waitForFds(session.waitMs(plugin.host()));
        plugin.pump();
        live.drain(ignored);
        timings.step(*frame);
    };
    serve(options, session, display, [] { return false; }, serveStep);
    const bool played = session.finish(error);
    int status = saveScreenshot(options, display, *frame, out);
    timings.beforeClose();
    view->removed();
    view->setFrame(nullptr);
    view->release();
    timings.afterClose();
    timings.print(out);
    live.stop(ignored);
    if (reportLiveAudio(options, live, out) != 0) status = 1;
    if (plugin.host().timerCount() != timersBefore || plugin.host().fdHandlerCount() > 0 ||
        plugFrame.references() != 1)
        return fail("the editor left a timer, a descriptor or a frame reference behind");
    if (options.printParams)
    {
        printVst3Params(plugin, out);
        plugin.handler().edits.print(out);
    }
    if (status == 0) status = saveStateFile(options, plugin, out);
    if (!played) status = fail("session " + options.session + " " + error);
    return status;
}

} // namespace q3host
