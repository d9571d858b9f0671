/*
 * Runs an X11 editor window and its view manager on a real display and checks painting, input,
 * cursors, text entry and teardown. Each rig embeds the editor in a host's window, with a host
 * loop that merely notes registrations, so time advances when a test calls tick(). Input comes
 * either from the real pointer, which needs ticks or descriptor calls to be read, or as hand-made
 * events given straight to the window. What reaches the view manager is logged as short strings
 * that the tests compare. Setting up comes before embedding, and closing detaches the window
 * before the view manager is deleted.
 */
#include "Support/ViewCoreTestRig.h"
#include "Core/Interface/HB_View_Interface.h"
#include "TestSupport.h"
#include "Drawing/HB_X11_Context.h"
#include "Drawing/HB_X11_Graphic.h"
#include "ViewMan/Core/HB_DirtyRegions.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using viewcoretest::TestControl;
using x11test::HostRig;

namespace
{

// Runs no loop of its own: the tests call the timer and descriptor entry points themselves.
// Registrations and their endings share one list, so their order can be checked as well as their
// number.
class FakeHostLoop : public HB_X11_HostLoop
{
  public:
    // The id 7 is written and the timer counted even when the answer is false. The same 7 has to
    // come back in unregisterTimer, which shows that the view manager kept the id it was given.
    bool registerTimer(uint32_t periodMs, uint32_t* timerId) override
    {
        calls.push_back("timer " + std::to_string(periodMs));
        *timerId = 7;
        timers = 1;
        return offersTimer;
    }
    // The live count goes into the text at the moment of the call. Read afterwards, it could not
    // tell whether the view manager still existed when the host was told.
    void unregisterTimer(uint32_t timerId) override
    {
        calls.push_back("untimer " + std::to_string(timerId) + " live " + std::to_string(HB_X11_ViewMan::getLiveCount()));
        timers = 0;
    }
    // The descriptor is noted even when the answer is false; -1 stands for none registered.
    bool registerFd(int fd) override
    {
        calls.push_back("fd");
        this->fd = fd;
        return offersFd;
    }
    void unregisterFd(int) override
    {
        calls.push_back("unfd");
        fd = -1;
    }
    // The answers to the two registrations. Change them before EditorRig::open(), because the view
    // manager registers during that call.
    bool offersTimer = true, offersFd = true;
    int timers = 0, fd = -1;
    std::vector<std::string> calls;
};

// A root that paints its area one colour, and a view manager that records what reaches it.
class ColourRoot : public TestControl
{
  public:
    ColourRoot(HB_ViewMan* viewMan, HB_Rect bounds) : TestControl(viewMan, bounds) {}
    // Fills the whole bounds whatever rectangle is asked for, and reads the colour at paint time.
    // A test can therefore change the colour and tell from a pixel whether a repaint reached it.
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(colour);
        context->fillRect(getBounds());
    }
    uint32_t colour = 0x2080c0ffu; // script word RGBA
};

// Mouse downs and ticks still go through the base class. Drags, ups, moves, double clicks and
// wheel turns end here as a log entry, so no control in the tree sees them.
class RecordingViewMan : public HB_X11_ViewMan
{
  public:
    using HB_X11_ViewMan::HB_X11_ViewMan;
    // The base class runs first for its effects, such as committing an open text field, but its
    // answer is dropped. The test decides through takesMouseDown whether the press counts as
    // accepted.
    bool handleMouseDown(vecT<float> p, uint32_t m) override
    {
        HB_X11_ViewMan::handleMouseDown(p, m);
        calls.push_back("down " + point(p) + " m" + std::to_string(m));
        return takesMouseDown;
    }
    void handleMouseDrag(vecT<float> p) override { calls.push_back("drag " + point(p)); }
    void handleMouseUp(vecT<float> p) override { calls.push_back("up " + point(p)); }
    void handleMouseMoved(vecT<float> p) override { calls.push_back("move " + point(p)); }
    bool acceptsDoubleClick(vecT<float>, uint32_t) override { return acceptsDouble; }
    void handleDoubleClick(vecT<float> p, uint32_t) override { calls.push_back("double " + point(p)); }
    // The deltas are cut to whole numbers, so a turn of less than one step would be logged as 0.
    void handleMouseWheel(vecT<float>, uint32_t m, float dx, float dy, int) override
    {
        calls.push_back("wheel " + std::to_string(static_cast<int>(dx)) + "," + std::to_string(static_cast<int>(dy)) +
                        " m" + std::to_string(m));
    }
    // Counts the ticks that onViewTimer lets through, which is how the start delay becomes visible
    // to a test.
    void timerTick() override
    {
        ++ticks;
        HB_X11_ViewMan::timerTick();
    }
    static std::string point(vecT<float> p)
    {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    bool takesMouseDown = true, acceptsDouble = false;
    int ticks = 0;
    std::vector<std::string> calls;
};

// The view manager and the window point at each other, and the view manager also uses the loop.
// The destructor body deletes the view manager before the members are destroyed, so window and
// loop outlive it.
struct EditorRig
{
    // Builds the tree but opens nothing, which leaves room to change the loop's answers before
    // open(). A bridge passed in must outlive the rig.
    explicit EditorRig(HB_View_Interface* bridge = nullptr)
    {
        viewMan = new RecordingViewMan(bridge, 0, nullptr, &window);
        window.setViewMan(viewMan, false);
        root = new ColourRoot(viewMan, {0.f, 0.f, 200.f, 100.f});
        root->setEditFlags(0); // play mode: no editor frame over the colour
        viewMan->addTopControl(root, false);
        // a skin of no controls: the window keeps the root's size (without any skin it would show
        // the installation message at the message's size)
        const std::string skin = skinFolder.path() + "/Rig.txt";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the skin is complete on disk before its path is handed over.
        std::ofstream(skin) << "COLOUR name='rigColour' rgba='000000ff'\n";
        viewMan->getResources().setResourcePath(kResourceMainSkin, skin);
    }
    ~EditorRig() { close(); }
    bool ready() const { return host.ready() && window.isConnected(); }
    // set-up and embedding, as a format layer does it
    bool open()
    {
        // Set-up fills in bounds, here 200 x 100 from the root, and embed() takes the window's
        // size from it. The other order would embed with an empty rectangle.
        viewMan->setUpGUI(nullptr, &bounds, &loop);
        return window.embed(host.parentId(), bounds);
    }
    // Null in viewMan marks a closed rig, so a test may close early and the destructor's call then
    // does nothing.
    void close()
    {
        if (!viewMan) return;
        // Detaching comes first so that no later event is sent to a view manager that is going
        // away. beforeDelete() must run while the object is still whole.
        window.setViewMan(nullptr, false);
        viewMan->beforeDelete();
        delete viewMan;
        viewMan = nullptr;
    }
    // Passes a time one second ahead, beyond the 0.3 s start delay, so even the first tick of a
    // test does its work without waiting.
    void tick() { viewMan->onViewTimer(HB_X11_ViewMan::Clock::now() + std::chrono::seconds(1)); }
    // Times are given by hand, so the gap between two clicks does not depend on how fast the test
    // runs. Fields not set here, such as modifiers, held buttons and serial, keep their defaults
    // until the test sets them. Without an embedded window the id is 0.
    x11::Event event(x11::Event::Type type, int x = 0, int y = 0, int button = 0, uint64_t timeMs = 1000)
    {
        x11::Event e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.button = button;
        e.timeMs = timeMs;
        e.window = window.window() ? window.window()->id() : 0;
        return e;
    }

    TempFolder skinFolder;
    HostRig host;
    HB_X11_EditorWindow window;
    FakeHostLoop loop;
    RecordingViewMan* viewMan = nullptr;
    ColourRoot* root = nullptr;
    HB_Rect bounds{};
};

bool sameRect(const HB_Rect& a, const HB_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string rectText(const HB_Rect& r)
{
    return std::to_string(static_cast<int>(r.x)) + "," + std::to_string(static_cast<int>(r.y)) + " " +
           std::to_string(static_cast<int>(r.w)) + "x" + std::to_string(static_cast<int>(r.h));
}

// Sorted as text, so the order of collection does not matter. Expected lists must be in text order
// too: "39,29 12x22" comes before "39,49 62x12".
std::vector<std::string> updateRects(const HB_X11_EditorWindow& window)
{
    std::vector<std::string> out;
    for (int i = 0; i < window.getNumUpdateRects(); ++i) out.push_back(rectText(window.getUpdateRect(i)));
    std::sort(out.begin(), out.end());
    return out;
}

// A bridge without preset lists that records which list was asked for, and what the open text
// field's buffer held at that moment.
class PresetQueryBridge : public HB_View_Interface
{
  public:
    // Reads the buffer through the pointer at the time of the query, so the entry shows whether
    // the text had been committed by then. Without a buffer it says "nothing".
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        asked.push_back(name + " while the buffer holds " + (buffer ? buffer : "nothing"));
        return nullptr;
    }
    const char* buffer = nullptr;
    std::vector<std::string> asked;
};

// Restores the process-wide update strategy the test changed.
struct ScopedStrategy
{
    // The destructor puts ECO, strategy 0, in force also when an ASSERT leaves the test early.
    // Otherwise the strategy would carry over into the next test, since it belongs to the process.
    explicit ScopedStrategy(const char* text) { HB_X11_ViewMan::applyViewUpdatePreference(text); }
    ~ScopedStrategy() { HB_X11_ViewMan::applyViewUpdatePreference("ECO"); }
};

} // namespace

TEST(HB_X11_ViewMan, SetUpOpensTheEditorInTheHostsWindowAndRegistersTimerAndConnection)
{
    LogCapture log;
    EditorRig rig;
    X11_REQUIRE(rig);
    // Set-up happens somewhere between before and after. 299 ms after the earlier time is too soon
    // whatever the exact moment was, and 300 ms after the later one is late enough, so the delay
    // is checked without a tolerance.
    const auto before = HB_X11_ViewMan::Clock::now();
    ASSERT_TRUE(rig.open());
    const auto after = HB_X11_ViewMan::Clock::now();
    EXPECT_TRUE(sameRect(rig.bounds, {0.f, 0.f, 200.f, 100.f}));
    EXPECT_TRUE(log.contains("guiBounds: 200 100"));
    EXPECT_TRUE(log.contains("ViewTimer started (60 FPS)."));
    // At 60 ticks a second the period is 16.67 ms, which becomes 17 in whole milliseconds. The
    // timer is registered before the descriptor.
    EXPECT_EQ(rig.loop.calls, (std::vector<std::string>{"timer 17", "fd"}));
    EXPECT_EQ(rig.loop.fd, rig.window.fd());

    // the editor's window is a child of the host's, of the set-up's size
    auto* display = static_cast<Display*>(rig.host.host.native());
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Window ids hold for the whole server, so the host's connection can ask about a window that
    // the editor's connection made. Xlib allocates the list of children, which has to be freed
    // even though it is not used.
    XQueryTree(display, rig.window.window()->id(), &root, &parent, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parent, rig.host.parentId());
    XWindowAttributes attributes;
    XGetWindowAttributes(display, rig.window.window()->id(), &attributes);
    EXPECT_EQ(attributes.width, 200);
    EXPECT_EQ(attributes.height, 100);

    // the first tick comes 0.3 s after set-up, not before
    rig.viewMan->onViewTimer(before + std::chrono::milliseconds(299));
    EXPECT_EQ(rig.viewMan->ticks, 0);
    rig.viewMan->onViewTimer(after + std::chrono::milliseconds(300));
    EXPECT_EQ(rig.viewMan->ticks, 1);
}

TEST(HB_X11_ViewMan, TheHostHearsOfTheTimerAndConnectionEndingBeforeTheViewManagerGoes)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    // The count covers the whole process, so the test compares against this value and not against
    // a fixed number.
    const int liveBefore = HB_X11_ViewMan::getLiveCount();
    rig.close();
    EXPECT_EQ(rig.loop.timers, 0);
    EXPECT_EQ(rig.loop.fd, -1);
    // Opening made the first two entries and closing the other two. The assertion stops the test
    // before the indexing below could run past the end.
    ASSERT_EQ(rig.loop.calls.size(), 4u);
    EXPECT_EQ(rig.loop.calls[2], "untimer 7 live " + std::to_string(liveBefore)) << "unregistered while alive";
    EXPECT_EQ(rig.loop.calls[3], "unfd");
    EXPECT_EQ(HB_X11_ViewMan::getLiveCount(), liveBefore - 1);
}

// A host that takes the descriptor reads the socket in its wait; one that takes it and never calls
// back still has the timer read the events, a few ticks later.
TEST(HB_X11_ViewMan, WithoutHostDescriptorCallsTheTimerReadsTheEvents)
{
    const struct
    {
        const char* what;
        bool offersFd;
    } cases[] = {{"no descriptor taken", false}, {"the descriptor taken, never served", true}};
    for (const auto& c : cases)
    {
        EditorRig rig;
        X11_REQUIRE(rig);
        // Has to come before open(), where the descriptor is offered to the host.
        rig.loop.offersFd = c.offersFd;
        ASSERT_TRUE(rig.open());
        // painted and at rest: from here on only a read of the socket finds the events
        for (int i = 0; i < 10; ++i)
            rig.tick();
        rig.host.movePointer(50, 40);
        rig.host.button(1, true);
        rig.host.button(1, false);
        // Real pointer events reach the editor's socket some time after they are sent, so the test
        // ticks until the release shows up. The press was sent earlier and must be in the log by
        // then.
        x11test::pumpUntil(
            [&] { rig.tick(); },
            [&] { return std::count(rig.viewMan->calls.begin(), rig.viewMan->calls.end(), "up 50,40") > 0; });
        EXPECT_NE(std::find(rig.viewMan->calls.begin(), rig.viewMan->calls.end(), "down 50,40 m0"),
                  rig.viewMan->calls.end())
            << c.what;
        EXPECT_NE(std::find(rig.viewMan->calls.begin(), rig.viewMan->calls.end(), "up 50,40"),
                  rig.viewMan->calls.end())
            << c.what;
    }
}

TEST(HB_X11_ViewMan, WithHostDescriptorsTheTimerStillDrainsWhatARoundTripQueued)
{
    const struct
    {
        const char* what;
        bool byTimer; // else the host's descriptor call
    } cases[] = {{"the timer", true}, {"the host's descriptor call", false}};
    for (const auto& c : cases)
    {
        EditorRig rig;
        X11_REQUIRE(rig);
        ASSERT_TRUE(rig.open());
        rig.host.movePointer(30, 20);
        rig.host.button(1, true);
        rig.host.button(1, false);
        // the round trip moves the events into Xlib's queue, where the host's poll no longer sees them
        rig.window.connection().sync();
        // Each case uses one route alone, so one cannot cover for the other. In the second case no
        // tick runs at all, and onHostFd() has to empty Xlib's queue although the socket may have
        // nothing left to read.
        x11test::pumpUntil([&] { c.byTimer ? rig.tick() : rig.viewMan->onHostFd(); },
                           [&] { return std::count(rig.viewMan->calls.begin(), rig.viewMan->calls.end(), "up 30,20") > 0; });
        EXPECT_NE(std::find(rig.viewMan->calls.begin(), rig.viewMan->calls.end(), "down 30,20 m0"), rig.viewMan->calls.end())
            << c.what;
        EXPECT_NE(std::find(rig.viewMan->calls.begin(), rig.viewMan->calls.end(), "up 30,20"), rig.viewMan->calls.end())
            << c.what;
    }
}

TEST(HB_X11_ViewMan, ATickPaintsAndThePixelsOnScreenAreTheContextsBuffer)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    rig.viewMan->requestRedraw();
    rig.tick();
    EXPECT_EQ(rig.window.getNumUpdateRects(), 0) << "the tick painted what was asked for";
    HB_X11_Context& context = rig.viewMan->getWindowContext();
    ASSERT_EQ(context.getWidth(), 200);
    rig.window.connection().sync();
    const std::vector<uint32_t> shown = rig.window.window()->readPixels({0, 0, 200, 100});
    ASSERT_EQ(shown.size(), 200u * 100u);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
        {
            // The context's rows are a stride apart, while the pixels read back are packed at 200
            // a row: pixel (3,2) is at 2 * stride + 3 in one and at 403 in the other. Alpha is set
            // to ff on the drawn side because the window's pixels are read back as opaque.
            const uint32_t drawn = context.getPixels()[static_cast<size_t>(y) * context.getStride() + x];
            ASSERT_EQ(shown[static_cast<size_t>(y) * 200 + x], (drawn & 0x00ffffffu) | 0xff000000u) << x << "," << y;
        }
    // The index is 199 + 99 * 200 = 19999, the bottom right pixel.
    EXPECT_EQ(shown[0], shown[199 * 1 + 99 * 200]) << "the root's one colour everywhere";

    // a tick with nothing dirty sends nothing
    rig.root->colour = 0xff0000ffu;
    // The colour changed but nothing was invalidated. A tick that painted anyway would show red in
    // the first pixel.
    rig.tick();
    rig.window.connection().sync();
    EXPECT_EQ(rig.window.window()->readPixels({0, 0, 1, 1})[0], shown[0]);
}

TEST(HB_X11_ViewMan, InvalidatedRectanglesGrowOnePixelAndStayInTheRoot)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    struct Case
    {
        HB_Rect dirty;
        const char* request;
    };
    // The position is rounded down and moved back by one, and the size grows by two: 10.5 gives 9,
    // and 9 + 22 = 31 still covers the right edge at 30.5. The result is then cut to the 200 x 100
    // root: 190 + 20 grows to 189..211 and keeps 11 pixels.
    const Case cases[] = {
        {{10.f, 10.f, 20.f, 20.f}, "9,9 22x22"},
        {{10.5f, 10.2f, 20.f, 20.f}, "9,9 22x22"},
        {{0.f, 0.f, 5.f, 5.f}, "0,0 6x6"},
        {{190.f, 90.f, 20.f, 20.f}, "189,89 11x11"},
    };
    for (const Case& c : cases)
    {
        // Paints and empties what has been collected so far, so each case starts with an empty
        // list.
        rig.window.doTimerBasedUpdate();
        rig.viewMan->invalidateRect(&c.dirty);
        EXPECT_EQ(updateRects(rig.window), std::vector<std::string>{c.request}) << rectText(c.dirty);
    }
}

TEST(HB_X11_ViewMan, AroundAnOpenTextEditorOnlyTheStripsAreRequested)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    const HB_Rect textEditor{50.f, 30.f, 40.f, 20.f};
    // The field covers x 50 to 90 and y 30 to 50; the strips below are what is left of each
    // rectangle around it.
    rig.viewMan->getDirtyRegions().setExcluded(&textEditor);
    struct Case
    {
        HB_Rect dirty;
        std::vector<std::string> requests;
    };
    // In the first case the left strip is x 40 to 50 and y 30 to 50, which grows to "39,29 12x22".
    // Growing comes after cutting, so each strip reaches one pixel into the field.
    const Case cases[] = {
        // top, bottom, left, right strips, each grown by a pixel
        {{40.f, 20.f, 60.f, 40.f}, {"39,19 62x12", "39,29 12x22", "39,49 62x12", "89,29 12x22"}},
        {{55.f, 35.f, 10.f, 10.f}, {}}, // inside: nothing
        {{90.f, 35.f, 10.f, 5.f}, {"89,34 12x7"}}, // touching the right edge meets it: the part right of it
        {{120.f, 60.f, 10.f, 10.f}, {"119,59 12x12"}}, // apart: whole
    };
    for (const Case& c : cases)
    {
        rig.window.doTimerBasedUpdate();
        rig.viewMan->drawDirtyRegions(&c.dirty);
        EXPECT_EQ(updateRects(rig.window), c.requests) << rectText(c.dirty);
        // the same rectangle queued in the ring is cut the same way on the tick
        rig.window.doTimerBasedUpdate();
        rig.viewMan->addDirtyRect(&c.dirty);
        // Null means that there is no rectangle besides those queued. Both routes have to give the
        // same strips.
        rig.viewMan->drawDirtyRegions(nullptr);
        EXPECT_EQ(updateRects(rig.window), c.requests) << "queued " << rectText(c.dirty);
    }
}

TEST(HB_X11_ViewMan, CollectedRectanglesMergeAndOverflowToTheWholeWindow)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    ScopedStrategy smooth("SMOOTH");
    ASSERT_EQ(rig.viewMan->getViewUpdateStrategy(), 1);
    rig.window.doTimerBasedUpdate();

    // overlapping: union 10x11 = 110 <= 1.1 x (50 + 50): one entry
    HB_Rect a{0.f, 0.f, 10.f, 5.f}, b{0.f, 6.f, 10.f, 5.f};
    rig.window.flippedUpdateRegion(&a);
    rig.window.flippedUpdateRegion(&b);
    EXPECT_EQ(updateRects(rig.window), std::vector<std::string>{"0,0 10x11"});
    // far apart: two
    HB_Rect c{150.f, 80.f, 4.f, 4.f};
    // The union with the first entry would be 154 x 84 = 12936, far above 1.1 x (110 + 16) =
    // 138.6, so the two stay apart.
    rig.window.flippedUpdateRegion(&c);
    EXPECT_EQ(rig.window.getNumUpdateRects(), 2);
    // wider than the window: clamped
    rig.window.doTimerBasedUpdate();
    HB_Rect wide{0.f, 50.f, 500.f, 10.f};
    rig.window.flippedUpdateRegion(&wide);
    EXPECT_EQ(updateRects(rig.window), std::vector<std::string>{"0,50 200x10"});

    rig.window.doTimerBasedUpdate();
    // Eight columns and four rows, 25 pixels apart. Even the nearest neighbours do not merge,
    // since their union of 27 x 2 = 54 exceeds 1.1 x (4 + 4) = 8.8. The list is full at 32 and the
    // next rectangle overflows it.
    for (int i = 0; i < 32; ++i)
    {
        HB_Rect r{static_cast<float>((i % 8) * 25), static_cast<float>((i / 8) * 25), 2.f, 2.f};
        rig.window.flippedUpdateRegion(&r);
    }
    EXPECT_EQ(rig.window.getNumUpdateRects(), 32);
    HB_Rect last{199.f, 99.f, 1.f, 1.f};
    rig.window.flippedUpdateRegion(&last);
    EXPECT_EQ(rig.window.getNumUpdateRects(), HB_X11_EditorWindow::kUpdateOverflow);
    // The pixel read below, at 100,60, lies in none of the small rectangles. It can turn green
    // only if the overflow made the whole window repaint.
    rig.root->colour = 0x00ff00ffu;
    rig.window.doTimerBasedUpdate();
    EXPECT_EQ(rig.window.getNumUpdateRects(), 0);
    rig.window.connection().sync();
    EXPECT_EQ(rig.window.window()->readPixels({100, 60, 1, 1})[0], 0xff00ff00u) << "the whole window was painted";

    // the classic strategy keeps requests apart
    HB_X11_ViewMan::applyViewUpdatePreference("ECO");
    rig.window.flippedUpdateRegion(&a);
    rig.window.flippedUpdateRegion(&b);
    EXPECT_EQ(rig.window.getNumUpdateRects(), 2);
}

TEST(HB_X11_ViewMan, UpdateStrategyPreferenceTexts)
{
    LogCapture log;
    ScopedStrategy eco("ECO");
    // The order of the rows matters. Lower-case "smooth" is reported as unknown and the strategy
    // stays at the 1 from the row before; AUTO then gives 0.
    const std::pair<const char*, int> cases[] = {{"SMOOTH", 1}, {"smooth", 1}, {"AUTO", 0}, {"SMOOTH", 1}, {"ECO", 0}};
    for (const auto& [text, strategy] : cases)
    {
        HB_X11_ViewMan::applyViewUpdatePreference(text);
        HB_X11_ViewMan viewMan(nullptr, 0, nullptr, nullptr); // the answer is process-wide
        EXPECT_EQ(viewMan.getViewUpdateStrategy(), strategy) << text;
    }
    EXPECT_TRUE(log.contains("Unknown COCOA_VIEW_UPDATE_STRATEGY: smooth"));
}

TEST(HB_X11_ViewMan, TheUpdateStrategyPreferenceIsReadAgainAfterTheInterval)
{
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    HB_X11_ViewMan viewMan(nullptr, 0, nullptr, nullptr);
    HB_ProcessDescription product{};
    std::strcpy(product.sub, "StrategySynth");
    viewMan.setProcessDescription(product);
    ScopedStrategy eco("ECO"); // as if just read: the next read is an interval away
    viewMan.setPreference("AllViews", "Cocoa View Updates", "SMOOTH", 0, 1, false);
    int calls = 1;
    // calls is the number of the call that first returned the new strategy, since it starts at 1
    // and grows only after a 0. The upper bound ends the loop if the preference is not picked up.
    while (viewMan.getViewUpdateStrategy() == 0 && calls <= 2 * HB_X11_ViewMan::kUpdateStrategyReadInterval)
        ++calls;
    EXPECT_EQ(calls, HB_X11_ViewMan::kUpdateStrategyReadInterval);
    for (int i = 1; i < HB_X11_ViewMan::kUpdateStrategyReadInterval; ++i)
        ASSERT_EQ(viewMan.getViewUpdateStrategy(), 1) << "read again too early, call " << i;
}

TEST(HB_X11_ViewMan, CursorsSwitchOnTheWindowAndNoneShowsTheArrow)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    rig.viewMan->registerControls(); // the system cursors
    auto picture = std::make_shared<HB_X11_Graphic::Picture>();
    picture->pixels = std::make_unique<HB_X11_Context>(16, 16);
    // The bytes are written in memory order red, green, blue, alpha, while the cursor image is
    // read back as an ARGB word, 0xffff0000 for this red. The comparison therefore also catches
    // swapped channels.
    auto* bytes = reinterpret_cast<uint8_t*>(picture->pixels->getPixels());
    for (int i = 0; i < 16 * 16; ++i)
        std::memcpy(bytes + i * 4, "\xff\x00\x00\xff", 4); // opaque red
    auto* graphic = new HB_X11_Graphic(picture, "redCursor");
    rig.viewMan->addGraphic(graphic);
    rig.viewMan->getSkin().addCursor(HB_Cursor("Red", graphic, {3.f, 4.f}, {16.f, 16.f}, true));
    // The server reports the cursor shown at the pointer, so the pointer has to be over the editor
    // for its cursor to be the one read.
    rig.host.movePointer(50, 40);

    struct Shown
    {
        unsigned long serial, width, height, hotX, hotY, firstPixel;
    };
    // The editor's connection is synced first, so the server has handled the cursor change before
    // the host's connection asks for the image. Requests on two connections have no order of their
    // own.
    const auto shown = [&]
    {
        rig.window.connection().sync();
        auto* display = static_cast<Display*>(rig.host.host.native());
        XSync(display, False);
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (image == nullptr) return Shown{};
        // XFixes stores each 32-bit pixel in an unsigned long, which may be 64 bits wide, so the
        // upper half is masked off.
        const Shown s{image->cursor_serial, image->width, image->height, image->xhot, image->yhot,
                      image->pixels[0] & 0xffffffffUL};
        XFree(image);
        return s;
    };
    HB_Cursor* red = rig.viewMan->getSkin().getCursor("Red");
    EXPECT_EQ(rig.viewMan->setCursor(red), red);
    const Shown skin = shown();
    EXPECT_EQ((std::vector<unsigned long>{skin.width, skin.height, skin.hotX, skin.hotY, skin.firstPixel}),
              (std::vector<unsigned long>{16, 16, 3, 4, 0xffff0000UL}));
    EXPECT_TRUE(red->isCurrent());

    // Null is a valid request: it returns null and shows the arrow. The serial tells cursors
    // apart, so equal serials below mean that both routes end at one cursor.
    EXPECT_EQ(rig.viewMan->setCursor(nullptr), nullptr);
    const Shown arrow = shown();
    EXPECT_NE(arrow.serial, skin.serial);
    rig.viewMan->setCursor(rig.viewMan->getSkin().getCursor(HB_Cursor::arrowCursorName()));
    EXPECT_EQ(shown().serial, arrow.serial); // the same system cursor
}

TEST(HB_X11_EditorWindow, ButtonsOwnTheirGestureAndLateEventsReachNobody)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    using T = x11::Event::Type;
    auto& w = rig.window;
    // Eight events make four calls. The button that starts a gesture holds it until its own
    // release, and the other button's press and release in between are both dropped.
    w.handleEvent(rig.event(T::Press, 10, 10, 3));
    w.handleEvent(rig.event(T::Press, 12, 12, 1)); // ignored: the right button owns the gesture
    w.handleEvent(rig.event(T::Release, 12, 12, 1));
    w.handleEvent(rig.event(T::Release, 11, 11, 3));
    w.handleEvent(rig.event(T::Press, 20, 20, 1));
    w.handleEvent(rig.event(T::Press, 22, 22, 3)); // ignored: the left button owns it
    w.handleEvent(rig.event(T::Release, 21, 21, 1));
    w.handleEvent(rig.event(T::Release, 30, 30, 3)); // a release without its press
    EXPECT_EQ(rig.viewMan->calls,
              (std::vector<std::string>{"down 10,10 m2", "up 11,11", "down 20,20 m0", "up 21,21"}));

    rig.viewMan->calls.clear();
    rig.viewMan->takesMouseDown = false; // a declined press ends the gesture at once
    w.handleEvent(rig.event(T::Press, 5, 5, 1, 5000));
    x11::Event drag = rig.event(T::Move, 8, 8);
    // Marks the move as one made with a button down. As the press was declined, it must become
    // neither a drag nor a plain move.
    drag.buttonsHeld = 1;
    w.handleEvent(drag);
    w.handleEvent(rig.event(T::Release, 8, 8, 1));
    EXPECT_EQ(rig.viewMan->calls, std::vector<std::string>{"down 5,5 m0"}) << "no drag, no move while held";

    RecordingViewMan* gone = rig.viewMan;
    // Detaching does not delete the view manager, so its log can still be read through gone. It is
    // attached again at the end so that closing takes its usual path.
    w.setViewMan(nullptr, false);
    const size_t before = gone->calls.size();
    w.handleEvent(rig.event(T::Press, 1, 1, 1, 9000));
    w.handleEvent(rig.event(T::Move, 2, 2));
    w.handleEvent(rig.event(T::KeyDown));
    EXPECT_EQ(gone->calls.size(), before);
    w.setViewMan(gone, false);
}

TEST(HB_X11_EditorWindow, AnAcceptedDoubleClickMakesNoMouseDown)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    using T = x11::Event::Type;
    struct Case
    {
        bool accepts;
        uint64_t secondMs;
        int secondX;
        std::vector<std::string> calls;
    };
    // The first press is at 1000, so 1300 is 300 ms later and counts, while 1500 is 500 ms later
    // and does not. An accepted double click takes the place of the second down, and the release
    // after it is not reported.
    const Case cases[] = {
        {true, 1300, 40, {"down 40,40 m0", "up 40,40", "double 40,40"}},
        {false, 1300, 40, {"down 40,40 m0", "up 40,40", "down 40,40 m0", "up 40,40"}},
        {true, 1500, 40, {"down 40,40 m0", "up 40,40", "down 40,40 m0", "up 40,40"}}, // too late
        {true, 1300, 50, {"down 40,40 m0", "up 40,40", "down 50,40 m0", "up 50,40"}}, // too far
    };
    uint64_t base = 100000;
    for (const Case& c : cases)
    {
        rig.viewMan->calls.clear();
        rig.viewMan->acceptsDouble = c.accepts;
        // Ten seconds between cases keep a first press from pairing with the last press of the
        // case before.
        base += 10000;
        rig.window.handleEvent(rig.event(T::Press, 40, 40, 1, base + 1000));
        rig.window.handleEvent(rig.event(T::Release, 40, 40, 1, base + 1050));
        rig.window.handleEvent(rig.event(T::Press, c.secondX, 40, 1, base + c.secondMs));
        rig.window.handleEvent(rig.event(T::Release, c.secondX, 40, 1, base + c.secondMs + 50));
        EXPECT_EQ(rig.viewMan->calls, c.calls) << c.accepts << " " << c.secondMs << " " << c.secondX;
    }
}

TEST(HB_X11_EditorWindow, ADragOfTenPixelsStartsASessionOnlyWhenLateEnough)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    using T = x11::Event::Type;
    // The move goes 6 right and 4 down, ten pixels with both axes added. At 300 ms after the press
    // it starts a session; at 200 ms the same distance does not.
    const std::pair<uint64_t, bool> cases[] = {{300, true}, {200, false}};
    uint64_t base = 200000;
    for (const auto& [afterMs, starts] : cases)
    {
        base += 10000;
        rig.window.handleEvent(rig.event(T::Press, 40, 40, 1, base));
        // The offer is made while the button is down, since the release ends it.
        rig.window.offerDragItems();
        x11::Event move = rig.event(T::Move, 46, 44, 0, base + afterMs);
        move.buttonsHeld = 1;
        rig.window.handleEvent(move);
        EXPECT_EQ(rig.window.isDragSessionStarted(), starts) << afterMs;
        rig.window.handleEvent(rig.event(T::Release, 46, 44, 1, base + afterMs + 10));
        EXPECT_FALSE(rig.window.isDragSessionStarted()) << "a mouse up ends the offer";
    }
}

TEST(HB_X11_EditorWindow, WheelButtonsReachTheViewManagerShaped)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    struct Case
    {
        int button;
        uint32_t modifiers;
        const char* call;
    };
    // X reports wheel turns as presses of buttons 4 to 7: up, down, left and right. Modifier 1
    // turns the sideways step of button 6 into a vertical one, and modifier 8 turns the vertical
    // step of button 4 sideways. The modifiers themselves are passed on unchanged.
    const Case cases[] = {{4, 0, "wheel 0,1 m0"}, {5, 0, "wheel 0,-1 m0"}, {6, 0, "wheel 1,0 m0"},
                          {7, 0, "wheel -1,0 m0"}, {6, 1, "wheel 0,1 m1"},  {4, 8, "wheel 1,0 m8"}};
    for (const Case& c : cases)
    {
        rig.viewMan->calls.clear();
        x11::Event e = rig.event(x11::Event::Type::Press, 10, 10, c.button);
        e.modifiers = c.modifiers;
        rig.window.handleEvent(e);
        EXPECT_EQ(rig.viewMan->calls, std::vector<std::string>{c.call}) << c.button << " m" << c.modifiers;
    }
}

TEST(HB_X11_ViewMan, TextInputTakesUtf8KeysAndAClickElsewhereCommitsFirst)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    char buffer[16] = "old";
    // The field writes to this buffer when it commits, so the buffer has to stay alive until then.
    rig.viewMan->startTextInput(buffer, sizeof buffer, {20.f, 20.f, 80.f, 16.f}, false);
    EXPECT_TRUE(rig.viewMan->isInputBlocked());
    ASSERT_NE(rig.viewMan->getTextInput(), nullptr);
    EXPECT_EQ(rig.viewMan->getTextInput()->text(), "old");
    EXPECT_TRUE(rig.viewMan->getTextInput()->hasSelection()) << "the field takes the focus with its text selected";
    x11::Event right = rig.event(x11::Event::Type::KeyDown);
    // The whole text is selected and typing would replace it. Moving the caret right drops the
    // selection, so the letter is added after "old".
    right.keysym = XK_Right;
    rig.window.handleEvent(right); // the caret to the end
    x11::Event key = rig.event(x11::Event::Type::KeyDown);
    key.keysym = XK_eacute;
    std::strcpy(key.text, "\xc3\xa9");
    rig.window.handleEvent(key);
    rig.tick();
    rig.window.connection().sync();
    rig.host.saveScreen("editor-text-field.png", 0, 0, 200, 100);
    EXPECT_EQ(rig.viewMan->getTextInput()->text(), "old\xc3\xa9") << "the whole letter, not its first byte";
    // The click lies outside the field, which spans x 20 to 100 and y 20 to 36. It closes the
    // field and still reaches the view manager as a normal down and up.
    rig.window.handleEvent(rig.event(x11::Event::Type::Press, 150, 80, 1));
    rig.window.handleEvent(rig.event(x11::Event::Type::Release, 150, 80, 1));
    EXPECT_STREQ(buffer, "old\xc3\xa9") << "committed before the click was handled";
    EXPECT_EQ(rig.viewMan->getTextInput(), nullptr);
    EXPECT_FALSE(rig.viewMan->wasTextInputCancelled());
    EXPECT_EQ(rig.viewMan->calls.back(), "up 150,80");
    EXPECT_EQ(rig.viewMan->calls[rig.viewMan->calls.size() - 2], "down 150,80 m0");

    struct Case
    {
        unsigned long keysym;
        const char* text;
        const char* buffer;
        bool cancelled;
    };
    // Return commits the typed text. Escape leaves the buffer as it was and sets the cancelled
    // flag, which is how a caller can tell the two apart.
    const Case cases[] = {{XK_Return, "\r", "typed", false}, {XK_Escape, "\x1b", "old", true}};
    for (const Case& c : cases)
    {
        std::strcpy(buffer, "old");
        rig.viewMan->startTextInput(buffer, sizeof buffer, {20.f, 20.f, 80.f, 16.f}, false);
        rig.viewMan->getTextInput()->setText("typed");
        x11::Event k = rig.event(x11::Event::Type::KeyDown);
        k.keysym = static_cast<uint32_t>(c.keysym);
        std::strcpy(k.text, c.text);
        rig.window.handleEvent(k);
        EXPECT_EQ(rig.viewMan->getTextInput(), nullptr);
        EXPECT_STREQ(buffer, c.buffer);
        EXPECT_EQ(rig.viewMan->wasTextInputCancelled(), c.cancelled);
        EXPECT_FALSE(rig.viewMan->isInputBlocked());
    }
    // losing the focus commits too
    rig.viewMan->startTextInput(buffer, sizeof buffer, {20.f, 20.f, 80.f, 16.f}, false);
    rig.viewMan->getTextInput()->setText("focus");
    rig.window.handleEvent(rig.event(x11::Event::Type::FocusLost));
    EXPECT_STREQ(buffer, "focus");
    EXPECT_FALSE(rig.viewMan->isWindowKey());
    // Eight seconds after the earlier press at the same place, so the two cannot pair up as a
    // double click.
    rig.window.handleEvent(rig.event(x11::Event::Type::Press, 150, 80, 1, 9000));
    EXPECT_TRUE(rig.viewMan->isWindowKey()) << "a click into an inactive editor activates it";
}

TEST(HB_X11_ViewMan, AHiddenPointerDragGivesThePointerBack)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    const std::pair<int, int> start{60, 50};
    enum class End
    {
        MouseUp,
        FocusLost,
        WindowGone,
        EditorClosed
    };
    for (End end : {End::MouseUp, End::FocusLost, End::WindowGone, End::EditorClosed})
    {
        // A fresh editor for each ending, because some of them leave no window or no view manager
        // to go on with.
        EditorRig local;
        ASSERT_TRUE(local.open());
        local.host.movePointer(start.first, start.second);
        // The pointer's place at this first hide, 60,50, is the one to return to. The later moves
        // and the second hide must not replace it with 120,90 or 150,95.
        local.viewMan->applyMouseDragMode(2, nullptr);
        EXPECT_TRUE(local.viewMan->isPointerHidden());
        local.host.movePointer(120, 90);
        local.viewMan->applyMouseDragMode(2, nullptr); // a second hide: hidden once, the first place kept
        local.host.movePointer(150, 95);
        switch (end)
        {
        case End::MouseUp: local.viewMan->applyMouseDragMode(0, nullptr); break;
        case End::FocusLost: local.window.handleEvent(local.event(x11::Event::Type::FocusLost)); break;
        case End::WindowGone: local.window.handleEvent(local.event(x11::Event::Type::Gone)); break;
        case End::EditorClosed: local.close(); break;
        }
        // Closing sets viewMan to null, so in that case only the pointer's place can be checked.
        if (end != End::EditorClosed)
        {
            EXPECT_FALSE(local.viewMan->isPointerHidden());
        }
        EXPECT_EQ(local.host.pointer(), start) << static_cast<int>(end);
    }
}

TEST(HB_X11_EditorWindow, EmbeddingIntoABadParentFailsCleanly)
{
    EditorRig rig;
    X11_REQUIRE(rig);
    LogCapture log;
    rig.viewMan->setUpGUI(nullptr, &rig.bounds, &rig.loop);
    // Xlib's default error handler ends the process, so a parent id that names no window must be
    // caught inside embed() and come back as false. The next call has a good parent but a width of
    // 0, which is refused as well.
    EXPECT_FALSE(rig.window.embed(0x3fffff0, rig.bounds));
    EXPECT_FALSE(rig.window.embed(rig.host.parentId(), {0.f, 0.f, 0.f, 100.f}));
    EXPECT_TRUE(log.contains("cannot embed"));
    rig.tick(); // a tick without a window paints nothing and does not fail
    EXPECT_EQ(rig.window.window(), nullptr);
}

// A motion of the hidden drag, as a screen offset from the anchor; "queued" ones were sent before the
// editor's last warp back to the anchor took effect (a busy host reads them late), so they measure from
// the motion before them.
struct HiddenMotion
{
    int dx, dy;
    bool queued;
};

struct HiddenDragCase
{
    const char* name;
    std::vector<HiddenMotion> motions;
    std::pair<int, int> travel; // what the hand moved in all
};

TEST(HB_X11_EditorWindow, AHiddenPointerDragFollowsTheMotionWhileThePointerIsHeld)
{
    // In the second case the queued motions count from the one before: 5,0, then 8,1 less 5,0
    // gives 3,1, then 12,1 less 8,1 gives 4,0. With 0,0 and 2,-3 from the anchor the sum is 14,-2.
    // The first case simply adds up: 5 + 3 - 1 = 7 and 0 - 2 + 10 = 8.
    const HiddenDragCase cases[] = {
        {"each motion after the warp", {{5, 0, false}, {3, -2, false}, {-1, 10, false}}, {7, 8}},
        {"motions queued before the warp", {{5, 0, false}, {8, 1, true}, {12, 1, true}, {0, 0, false}, {2, -3, false}},
         {14, -2}},
    };
    for (const HiddenDragCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditorRig rig;
        X11_REQUIRE(rig);
        ASSERT_TRUE(rig.open());
        rig.host.movePointer(40, 40);
        rig.window.handleEvent(rig.event(x11::Event::Type::Press, 40, 40, 1));
        rig.viewMan->applyMouseDragMode(1, nullptr);
        const std::pair<int, int> anchor = rig.host.pointer();
        for (const HiddenMotion& m : c.motions)
        {
            x11::Event move = rig.event(x11::Event::Type::Move, 0, 0);
            move.rootX = anchor.first + m.dx;
            move.rootY = anchor.second + m.dy;
            move.buttonsHeld = 1;
            // The serial tells whether a motion was sent before or after the last warp. 0 is older
            // than any warp, and the largest value is newer than all of them.
            move.serial = m.queued ? 0 : std::numeric_limits<uint64_t>::max();
            rig.window.handleEvent(move);
            EXPECT_EQ(rig.host.pointer(), anchor) << "the hidden pointer is held where it was hidden";
        }
        ASSERT_FALSE(rig.viewMan->calls.empty());
        // The drag is reported at the press position plus the travel, 47,48 and 54,38, although
        // the real pointer has not left the anchor.
        EXPECT_EQ(rig.viewMan->calls.back(),
                  "drag " + std::to_string(40 + c.travel.first) + "," + std::to_string(40 + c.travel.second));
        rig.viewMan->applyMouseDragMode(0, nullptr);
    }
}

TEST(HB_X11_ViewMan, AnInactiveEditorSyncsThePresetsFirstWhenClickedOrFocused)
{
    PresetQueryBridge bridge; // outlives the view manager
    EditorRig rig(&bridge);
    X11_REQUIRE(rig);
    ASSERT_TRUE(rig.open());
    char buffer[16] = "old";
    // The bridge looks at the very buffer that the field commits to, so "old" in its log proves
    // that the query came before the commit.
    bridge.buffer = buffer;
    rig.viewMan->startTextInput(buffer, sizeof buffer, {20.f, 20.f, 80.f, 16.f}, false);
    rig.viewMan->getTextInput()->setText("typed");
    // Drops the queries made while opening, so the list holds just those caused by the events
    // below.
    bridge.asked.clear();
    rig.window.handleEvent(rig.event(x11::Event::Type::Press, 150, 80, 1));
    rig.window.handleEvent(rig.event(x11::Event::Type::Release, 150, 80, 1));
    EXPECT_EQ(bridge.asked, std::vector<std::string>{"Presets while the buffer holds old"})
        << "the sync comes before the text is committed";
    EXPECT_STREQ(buffer, "typed");
    EXPECT_EQ(rig.viewMan->calls[rig.viewMan->calls.size() - 2], "down 150,80 m0")
        << "and the click after both";

    // a click into the active editor syncs nothing; focus coming back does
    rig.window.handleEvent(rig.event(x11::Event::Type::Press, 150, 80, 1, 9000));
    rig.window.handleEvent(rig.event(x11::Event::Type::Release, 150, 80, 1, 9000));
    EXPECT_EQ(bridge.asked.size(), 1u);
    rig.window.handleEvent(rig.event(x11::Event::Type::FocusLost));
    // Losing the focus made the editor inactive again, so regaining it asks for the presets a
    // second time, without a click.
    rig.window.handleEvent(rig.event(x11::Event::Type::FocusGained));
    EXPECT_EQ(bridge.asked.size(), 2u);
}
