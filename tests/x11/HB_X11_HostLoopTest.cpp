// The editor under a host's own main loop, as CLAP posix-fd-support and VST3's IRunLoop run it:
// the host polls the registered descriptor and fires the registered timer, nothing else. Another
// client's XDND and clipboard exchanges are answered while the editor paints on every tick, and a
// lost X server leaves the host idle.
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/X11/HB_X11_DragDrop.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"
#include "X11XdndPeer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

using LoopClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A host's main loop: poll() on the registered descriptor with the time to the next timer as
// its timeout; a readable descriptor calls onHostFd, a due timer onViewTimer.
class PollingHost : public HB_X11_HostLoop
{
  public:
    bool registerTimer(uint32_t periodMs, uint32_t* timerId) override
    {
        mPeriod = milliseconds(periodMs);
        mNextTimer = LoopClock::now() + mPeriod;
        mTimer = true;
        *timerId = 1;
        return true;
    }
    void unregisterTimer(uint32_t) override { mTimer = false; }
    bool registerFd(int fd) override
    {
        mFd = fd;
        return true;
    }
    void unregisterFd(int) override { mFd = -1; }

    // Runs the loop for the view manager until done answers true or the time is up.
    void run(HB_X11_ViewMan& viewMan, const std::function<bool()>& done, milliseconds limit)
    {
        const auto end = LoopClock::now() + limit;
        while (!done() && LoopClock::now() < end)
        {
            const auto now = LoopClock::now();
            const auto wake = mTimer ? std::min(mNextTimer, end) : end;
            const int timeoutMs =
                static_cast<int>(std::max<int64_t>(0, std::chrono::duration_cast<milliseconds>(wake - now).count()));
            pollfd descriptor{mFd, POLLIN, 0};
            const int ready = poll(mFd >= 0 ? &descriptor : nullptr, mFd >= 0 ? 1 : 0, std::min(timeoutMs, 20));
            if (ready > 0 && mFd >= 0)
            {
                ++fdCalls;
                viewMan.onHostFd();
            }
            if (mTimer && LoopClock::now() >= mNextTimer)
            {
                ++timerCalls;
                mNextTimer += mPeriod;
                viewMan.onViewTimer(LoopClock::now());
            }
        }
    }
    bool hasFd() const { return mFd >= 0; }
    bool hasTimer() const { return mTimer; }

    int fdCalls = 0, timerCalls = 0;

  private:
    int mFd = -1;
    bool mTimer = false;
    milliseconds mPeriod{16};
    LoopClock::time_point mNextTimer{};
};

// Fills the whole window and asks to be painted again on every tick: each tick then blits, and
// each blit's sync reads whatever the other client sent meanwhile into Xlib's queue.
class RepaintingRoot : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x203040ffu + (static_cast<uint32_t>(++frames & 0x3f) << 8));
        context->fillRect(getBounds());
    }
    void timer() override { invalidate(); }
    int frames = 0;
};

struct LoopEditor
{
    explicit LoopEditor(const char* display = nullptr) : host(600, 400), window(display)
    {
        viewMan = new HB_X11_ViewMan(nullptr, 0, nullptr, &window);
        window.setViewMan(viewMan, false);
        root = new RepaintingRoot(viewMan, {0.f, 0.f, 600.f, 400.f});
        root->setEditFlags(0);
        root->setTimerActive(true);
        viewMan->addTopControl(root, false);
    }
    ~LoopEditor()
    {
        window.setViewMan(nullptr, false);
        viewMan->beforeDelete();
        delete viewMan;
    }
    bool open()
    {
        HB_Rect bounds{};
        viewMan->setUpGUI(nullptr, &bounds, &loop);
        return window.embed(host.parentId(), bounds) && viewMan->getDragDrop();
    }

    x11test::HostRig host;
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewMan = nullptr;
    RepaintingRoot* root = nullptr;
    PollingHost loop;
};

// Another application: asks the editor's window XDND positions and its clipboard for text, one
// exchange at a time, each waiting for its answer; records how long each took.
class AskingClient : public x11test::XdndPeer
{
  public:
    AskingClient() : XdndPeer(700, 0, 50, 50) {}
    ~AskingClient() { join(); } // the exchanges write latencies

    void start(Window target, int exchanges)
    {
        mThread = std::thread([this, target, exchanges] {
            for (int i = 0; i < exchanges; ++i)
            {
                // irregular gaps, so the requests fall on every phase of the editor's ticks
                std::this_thread::sleep_for(std::chrono::microseconds(1000 + (i * 7919) % 9000));
                latencies.push_back(i % 2 == 0 ? dragOver(target) : askClipboard());
            }
            done = true;
        });
    }

    std::vector<milliseconds> latencies; // milliseconds::max(): never answered
    std::atomic<bool> done{false};

  private:
    static constexpr milliseconds kGiveUp{1000};

    // Waits for an event that wanted accepts, answering selection requests (our drag's data) meanwhile.
    milliseconds waitFor(const std::function<bool(const XEvent&)>& wanted, LoopClock::time_point since)
    {
        while (LoopClock::now() - since < kGiveUp)
        {
            while (XPending(mDisplay))
            {
                XEvent event;
                XNextEvent(mDisplay, &event);
                if (wanted(event)) return std::chrono::duration_cast<milliseconds>(LoopClock::now() - since);
                if (event.type == SelectionRequest) refuse(event.xselectionrequest);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return milliseconds::max();
    }
    void refuse(const XSelectionRequestEvent& request)
    {
        XEvent reply = x11test::selectionReply(request);
        XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
        XFlush(mDisplay);
    }
    milliseconds dragOver(Window target)
    {
        XSetSelectionOwner(mDisplay, atom("XdndSelection"), mWindow, CurrentTime);
        const auto since = LoopClock::now();
        send(target, "XdndEnter", {static_cast<long>(mWindow), 5L << 24, static_cast<long>(atom("text/plain")), 0, 0});
        send(target, "XdndPosition", {static_cast<long>(mWindow), 0, (20L << 16) | 20, CurrentTime,
                                      static_cast<long>(atom("XdndActionCopy"))});
        const Atom status = atom("XdndStatus");
        const milliseconds took = waitFor(
            [status](const XEvent& e) { return e.type == ClientMessage && e.xclient.message_type == status; }, since);
        send(target, "XdndLeave", {static_cast<long>(mWindow), 0, 0, 0, 0});
        return took;
    }
    milliseconds askClipboard()
    {
        const auto since = LoopClock::now();
        XConvertSelection(mDisplay, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("ASKED"), mWindow, CurrentTime);
        XFlush(mDisplay);
        return waitFor([](const XEvent& e) { return e.type == SelectionNotify; }, since);
    }
};

// A virtual X server of the test's own, so that it can be taken away under a live editor.
class OwnServer
{
  public:
    OwnServer()
    {
        for (int number = 150; number < 170 && mPid <= 0; ++number) // clear of xvfb-run -a, which counts down from 99
        {
            const std::string display = ":" + std::to_string(number);
            if (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) continue;
            char program[] = "Xvfb";
            std::string name = display;
            char* argv[] = {program, name.data(), nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv, environ) != 0) return;
            // ready once a client gets in
            for (int i = 0; i < 100; ++i)
            {
                if (Display* probe = XOpenDisplay(display.c_str()))
                {
                    XCloseDisplay(probe);
                    mPid = pid;
                    mName = display;
                    break;
                }
                std::this_thread::sleep_for(milliseconds(50));
            }
            if (mPid <= 0)
                killServer(pid, number);
            else
                mNumber = number;
        }
    }
    ~OwnServer() { stop(); }
    bool ready() const { return mPid > 0; }
    const char* name() const { return mName.c_str(); }
    void stop()
    {
        if (mPid <= 0) return;
        killServer(mPid, mNumber);
        mPid = 0;
    }

  private:
    // Killed outright, as a server that goes away under its clients; the lock file and the socket
    // it leaves are removed, so the temporary folder stays as it was.
    static void killServer(pid_t pid, int number)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        unlink(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
        unlink(("/tmp/.X" + std::to_string(number) + "-lock").c_str());
    }

    pid_t mPid = 0;
    int mNumber = 0;
    std::string mName;
};

} // namespace

TEST(HB_X11_HostLoop, AnotherClientsExchangesAreAnsweredWhileTheEditorPaintsEveryTick)
{
    LoopEditor editor;
    AskingClient other;
    if (!editor.host.ready() || !editor.window.isConnected() || !other.ready())
        GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_TRUE(editor.open());
    ASSERT_TRUE(editor.loop.hasFd() && editor.loop.hasTimer());
    {
        auto session = editor.viewMan->createCopySession(); // the editor owns the clipboard
        HB::Copy::getClipboard(session).addItem({}).addValue("owned", HB_Clipboard::kText);
    }
    // past the first tick's delay, so every tick paints
    editor.loop.run(*editor.viewMan, [] { return false; }, HB_X11_ViewMan::kFirstTickDelay + milliseconds(50));
    ASSERT_GT(editor.root->frames, 0);

    constexpr int kExchanges = 400; // 200 XDND positions and 200 clipboard requests
    other.start(editor.window.window()->id(), kExchanges);
    editor.loop.run(*editor.viewMan, [&] { return other.done.load(); }, std::chrono::seconds(60));
    ASSERT_TRUE(other.done);
    ASSERT_EQ(other.latencies.size(), static_cast<size_t>(kExchanges));
    int never = 0;
    milliseconds longest{0};
    for (const milliseconds took : other.latencies)
    {
        never += took == milliseconds::max();
        if (took != milliseconds::max()) longest = std::max(longest, took);
    }
    // an event left in Xlib's queue waits for the next unrelated event: here, forever (the client
    // gives up after a second); how fast the rest are answered is up to the machine's load
    EXPECT_EQ(never, 0) << "exchanges never answered; the longest answered took " << longest.count() << " ms";
}

TEST(HB_X11_HostLoop, ALostServerTakesTheDescriptorAndTimerOffTheHost)
{
    OwnServer server;
    if (!server.ready()) GTEST_SKIP() << "no Xvfb of the test's own could be started";
    LogCapture log;
    auto editor = std::make_unique<LoopEditor>(server.name());
    // the editor's connection is to that server; it is never embedded
    if (!editor->window.isConnected()) GTEST_SKIP() << "the server took no client";
    HB_Rect bounds{};
    editor->viewMan->setUpGUI(nullptr, &bounds, &editor->loop);
    ASSERT_TRUE(editor->loop.hasFd() && editor->loop.hasTimer());
    editor->loop.run(*editor->viewMan, [] { return false; }, milliseconds(400));
    const int fdCallsWhileAlive = editor->loop.fdCalls;

    server.stop();
    editor->loop.run(*editor->viewMan, [] { return false; }, milliseconds(1000));
    EXPECT_FALSE(editor->loop.hasFd()) << "a dead descriptor reads ready forever";
    EXPECT_FALSE(editor->loop.hasTimer());
    EXPECT_FALSE(editor->viewMan->isRegisteredWithHost());
    EXPECT_LT(editor->loop.fdCalls - fdCallsWhileAlive, 10) << "the host went on calling a dead editor";
    EXPECT_TRUE(log.contains("X connection is lost"));
    editor.reset(); // closes cleanly without its server
}
