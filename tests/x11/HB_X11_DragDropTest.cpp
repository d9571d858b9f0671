/*
 * Runs an embedded editor window against a second X client and checks drops coming in, a drag
 * going out and a drag that stays inside the editor. One control records what it is asked, given
 * and told, an initiator supplies two promised files, and the other client speaks XDND step by
 * step on a thread of its own. The test thread has to keep pumping the editor's window while that
 * thread waits for answers, because the editor replies only from its event handling. What the
 * other thread writes is read after it has been joined.
 */
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/X11/HB_X11_DragDrop.h"
#include "ViewMan/X11/HB_X11_DropRouter.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"
#include "X11XdndPeer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// A control that takes drops of files and shows the drag feedback it is sent.
class DropControl : public viewcoretest::TestControl, public HB_DragDrop::Receiver
{
  public:
    DropControl(HB_ViewMan* viewMan, HB_Rect bounds) : TestControl(viewMan, bounds) {}
    // A default evaluation is the refusal, returned both when there are no files and when no
    // operation suits both sides. Otherwise the operation chosen from the session and the mask
    // below decides the label.
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override
    {
        HB_DragDrop::DropEvaluation evaluation;
        const size_t files = session.getClipboard().countItems({HB_Clipboard::DataKind::File, {}, std::nullopt});
        if (files == 0) return evaluation;
        evaluation.count = static_cast<int32_t>(files);
        // A new evaluation is returned instead of the one begun above, so that a refusal does not
        // carry the file count already stored in it.
        if (evaluation.chooseOperation(session, operations, true) == 0) return HB_DragDrop::DropEvaluation{};
        // The label is a template whose placeholder is filled from name and value: operation 2
        // reads "Move To Pads" in the feedback, another accepted one "Copy To Pads".
        evaluation.label = evaluation.operation == 2 ? "Move To {folder}" : "Copy To {folder}";
        evaluation.name = "folder";
        evaluation.value = "Pads";
        return evaluation;
    }
    bool handleDrop(HB_DragDrop::Session& session) override
    {
        // Paths and operation are kept in members because the tests look at them after the drag's
        // session is over.
        dropped = session.getClipboard().getPaths({HB_Clipboard::DataKind::File, {}, std::nullopt});
        droppedOperation = session.getOperation();
        return true;
    }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // A null pointer is recorded as a word of its own, so it can be told apart from a message
        // whose text is empty, which is what the tests expect at the end of a drag.
        if (message == HB_DragDrop::kMessageDragFeedback)
            feedback.push_back(data ? static_cast<HB_StringProvider*>(data)->getString() : "<cleared>");
        TestControl::receiveMessage(sender, message, value, data);
    }
    // Operations this receiver agrees to. Narrowing the mask to copy (4) makes it refuse a source
    // that offers only a move.
    uint32_t operations = HB_DragDrop::kOperationCopy | HB_DragDrop::kOperationMove;
    std::vector<std::string> dropped;
    // Stays -1 until a drop has been handled.
    int32_t droppedOperation = -1;
    std::vector<std::string> feedback;
};

// Offers two files that do not exist yet: each promise, when called, writes its file into the
// folder it is given and returns the path.
class PromisingInitiator : public HB_Clipboard::Initiator
{
  public:
    void writeItems(HB_Clipboard::Clipboard& clipboard) override
    {
        for (const char* name : {"One.vqp", "Two.vqp"})
        {
            HB_Clipboard::Item& item = clipboard.addItem({});
            // The lambda copies a pointer to a string literal, so it stays valid when the promise
            // is called after this loop has ended.
            item.addFilePromise(
                [name](HB_Clipboard::Item&, const std::string& folder) -> std::optional<std::string> {
                    const std::string path = folder + "/" + name;
                    // The stream is a temporary, closed at the end of this statement, so the file
                    // is complete before its path is returned.
                    std::ofstream(path) << name;
                    return path;
                },
                HB_Clipboard::kVQPPreset);
        }
    }
    uint32_t getAllowedOperations() const override { return HB_DragDrop::kOperationCopy | HB_DragDrop::kOperationMove; }
    void dragEnded(int32_t operation, float, float) override { endedWith = operation; }
    // Stays -1 until the drag's end is reported, then holds the operation it ended with.
    int32_t endedWith = -1;
};

// Another client, Xlib alone, on a thread of its own: drags files onto a window, or is a window
// that takes drops and reads their file list.
class OtherXdndClient : public x11test::XdndDropWindow
{
  public:
    // Lies to the right of the editor's 200 x 100 area, so the screen point (350, 50) is over this
    // window and not over the editor.
    OtherXdndClient() : XdndDropWindow(300, 0, 100, 100) {}
    ~OtherXdndClient() { join(); } // the steps write this class's members

    // Answers of the target, filled step by step. A field keeps its default when its step is not
    // reached, as the finish fields do after a leave.
    struct DropResult
    {
        std::string statusAction;
        bool accepted = false;
        bool finished = false;
        std::string finishedAction;
    };
    // Drags a file list onto target at a screen point and drops it (or leaves).
    void dragOnto(Window target, int rootX, int rootY, std::string uriList, const char* action, bool drop)
    {
        // Cleared before the thread starts, so that a poll cannot see the true left by the
        // previous drag.
        done = false;
        // The earlier thread must have been joined, as assigning to a running std::thread ends the
        // program. The list is copied into the lambda, but action is copied only as a pointer, so
        // its text has to outlive the thread.
        mThread = std::thread([=, this] {
            dragSteps(target, rootX, rootY, uriList, action, drop);
            // Set after an early return of the steps as well, so a drag without an answer does not
            // hold up the waiting test.
            done = true;
        });
    }
    void dragSteps(Window target, int rootX, int rootY, const std::string& uriList, const char* action, bool drop)
    {
        // The selection is owned before the target hears of the drag, because it may ask for the
        // file list from then on.
        XSetSelectionOwner(mDisplay, atom("XdndSelection"), mWindow, CurrentTime);
        // The top byte carries protocol version 5; the clear lowest bit says that the types are
        // listed in this message itself.
        send(target, "XdndEnter", {static_cast<long>(mWindow), 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0});
        // Both screen coordinates share one value, x in the upper 16 bits: (20, 20) becomes 20 *
        // 65536 + 20 = 1310740.
        send(target, "XdndPosition", {static_cast<long>(mWindow), 0, (static_cast<long>(rootX) << 16) | rootY,
                                      CurrentTime, static_cast<long>(atom(action))});
        XEvent event;
        if (!serve(uriList, "XdndStatus", &event, 5)) return;
        // Bit 0 of the second value is the acceptance; the fifth is the action the target would
        // perform, which may differ from the one asked for.
        result.accepted = event.xclient.data.l[1] & 1;
        result.statusAction = name(static_cast<Atom>(event.xclient.data.l[4]));
        if (!drop)
        {
            send(target, "XdndLeave", {static_cast<long>(mWindow), 0, 0, 0, 0});
            return;
        }
        send(target, "XdndDrop", {static_cast<long>(mWindow), 0, CurrentTime, 0, 0});
        if (!serve(uriList, "XdndFinished", &event, 5)) return;
        result.finished = event.xclient.data.l[1] & 1;
        result.finishedAction = name(static_cast<Atom>(event.xclient.data.l[2]));
    }

    // Polled by the test while the thread runs, hence atomic. The result is a plain struct and may
    // be read only after the join.
    std::atomic<bool> done{false};
    DropResult result;
};

// Takes every press, as a control that starts a drag does, and keeps the pointer moves it is sent.
class PressTakingViewMan : public HB_X11_ViewMan
{
  public:
    using HB_X11_ViewMan::HB_X11_ViewMan;
    bool handleMouseDown(vecT<float>, uint32_t) override { return true; }
    void handleMouseDrag(vecT<float>) override {}
    void handleMouseUp(vecT<float>) override {}
    void handleMouseMoved(vecT<float> point) override { moves.push_back(point); }
    std::vector<vecT<float>> moves;
};

// One pixel of the screen as 0xRRGGBB, read from the server.
uint32_t dragDropScreenPixel(x11test::HostRig& rig, int x, int y)
{
    auto* display = static_cast<Display*>(rig.host.native());
    XImage* image = XGetImage(display, rig.host.rootWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
    // 0 reads as black, so a failed read cannot pass for the grey the test looks for.
    if (!image) return 0;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffffu;
    XDestroyImage(image);
    return pixel;
}

// An editor with one receiver that fills its 200 x 100 area, so a drop at any point inside reaches
// it.
struct XdndEditor
{
    XdndEditor()
    {
        viewMan = new PressTakingViewMan(nullptr, 0, nullptr, &window);
        window.setViewMan(viewMan, false);
        // the feedback goes out from the root to the other controls
        auto* root = new viewcoretest::TestControl(viewMan, {0.f, 0.f, 200.f, 100.f});
        root->setEditFlags(0);
        drop = new DropControl(viewMan, {0.f, 0.f, 200.f, 100.f});
        drop->setEditFlags(0);
        root->add(drop);
        viewMan->addTopControl(root, false);
    }
    ~XdndEditor()
    {
        // The window lets go of the view manager first: as a member it outlives this destructor's
        // body and would otherwise keep a pointer to a deleted object.
        window.setViewMan(nullptr, false);
        viewMan->beforeDelete();
        delete viewMan;
    }
    bool open()
    {
        viewMan->setUpGUI(nullptr, &bounds, &loop);
        // The drag-and-drop object is part of the condition because the tests use it without
        // checking for null.
        return window.embed(host.parentId(), bounds) && viewMan->getDragDrop();
    }
    void pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        // Does not report whether the condition was met or the time ran out, so the tests check
        // the outcome again afterwards.
        x11test::pumpUntil([&] { window.pumpEvents(); }, done, timeoutMs);
    }

    // Refuses timers and file descriptors, so the window's events are handled only when a test
    // pumps them.
    struct NoLoop : HB_X11_HostLoop
    {
        bool registerTimer(uint32_t, uint32_t*) override { return false; }
        void unregisterTimer(uint32_t) override {}
        bool registerFd(int) override { return false; }
        void unregisterFd(int) override {}
    } loop;
    // Declared before the window, so it is destroyed after it and the parent window outlives the
    // embedded one.
    x11test::HostRig host;
    HB_X11_EditorWindow window;
    PressTakingViewMan* viewMan = nullptr;
    DropControl* drop = nullptr;
    HB_Rect bounds{};
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself.
#define XDND_REQUIRE(editor, other)                                                                                 \
    if (!(editor).host.ready() || !(editor).window.isConnected() || !(other).ready())                              \
    GTEST_SKIP() << "no X display: run under xvfb-run"

} // namespace

TEST(HB_X11_DragDrop, OperationsAndXdndActionsMapBothWays)
{
    using x11::XdndAction;
    const std::pair<int32_t, XdndAction> out[] = {
        {4, XdndAction::Copy}, {2, XdndAction::Move}, {8, XdndAction::Link}, {16, XdndAction::Private},
        {32, XdndAction::Private}, {1, XdndAction::Copy}, {0, XdndAction::NoAction}};
    for (const auto& [operation, action] : out) EXPECT_EQ(HB_X11_DragDrop::actionForOperation(operation), action) << operation;
    // The way back gives sets, since several operations share an action: 4 and 1 both leave as
    // Copy, so Copy returns 4 | 1 = 5, and Private returns 16 | 32 = 48.
    const std::pair<XdndAction, uint32_t> in[] = {
        {XdndAction::Copy, 4u | 1u}, {XdndAction::Move, 2u}, {XdndAction::Link, 8u}, {XdndAction::Private, 16u | 32u},
        {XdndAction::NoAction, 0u}};
    for (const auto& [action, operations] : in) EXPECT_EQ(HB_X11_DragDrop::operationsForAction(action), operations);
}

TEST(HB_X11_DragDrop, AFileDroppedByAnotherClientReachesTheReceiver)
{
    XdndEditor editor;
    OtherXdndClient other;
    XDND_REQUIRE(editor, other);
    ASSERT_TRUE(editor.open());
    TempFolder temp;
    const std::string file = temp.path() + "/Dropped.vqp";
    std::ofstream(file) << "x";

    struct Case
    {
        const char* action;
        uint32_t receiverOperations;
        // Also the expected acceptance: the case that is refused leaves instead of dropping.
        bool drop;
        const char* expectedAction;
        std::vector<std::string> feedback;
    } cases[] = {
        // one message per change of the text: the receiver's label, then none at the end
        {"XdndActionCopy", 4 | 2, true, "XdndActionCopy", {"Copy To Pads", ""}},
        {"XdndActionMove", 4 | 2, true, "XdndActionMove", {"Move To Pads", ""}},
        {"XdndActionMove", 4, false, "", {""}}, // refused: the receiver only copies
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        editor.drop->operations = c.receiverOperations;
        editor.drop->dropped.clear();
        editor.drop->feedback.clear();
        other.dragOnto(editor.window.window()->id(), 20, 20, "file://" + file + "\r\n", c.action, c.drop);
        // Joining at once would block the thread that has to answer the drag, and the other client
        // would wait in vain for its status.
        editor.pumpUntil([&] { return other.done.load(); });
        other.join();
        editor.pumpUntil([] { return false; }, 200); // a leave comes after the last answer
        EXPECT_EQ(other.result.statusAction, c.expectedAction);
        if (c.drop)
        {
            EXPECT_TRUE(other.result.finished);
            EXPECT_EQ(other.result.finishedAction, c.expectedAction);
            EXPECT_EQ(editor.drop->dropped, std::vector<std::string>{file});
        }
        EXPECT_EQ(other.result.accepted, c.drop);
        // Compares the whole list, so a message repeated without a change of text fails too.
        EXPECT_EQ(editor.drop->feedback, c.feedback);
        EXPECT_EQ(editor.viewMan->getDragDrop()->core().getSourceState(), HB_DragDrop::kSourceNone);
        // The steps leave fields untouched when they return early, so an old answer could
        // otherwise pass for the next case's.
        other.result = {};
    }
}

TEST(HB_X11_DragDrop, ADragOutOffersEveryPromisedFileMadeFirstAndAMoveOutsideEndsTheSession)
{
    XdndEditor editor;
    OtherXdndClient other;
    XDND_REQUIRE(editor, other);
    ASSERT_TRUE(editor.open());
    // The other client has to be ready as a target before the drag starts; it answers with a move,
    // which is the operation the initiator must hear of at the end.
    other.takeDrops("XdndActionMove");
    PromisingInitiator initiator;
    HB_X11_DragDrop* dragDrop = editor.viewMan->getDragDrop();
    dragDrop->offer(&initiator, {10.f, 10.f});
    ASSERT_TRUE(dragDrop->startDrag());
    editor.pumpUntil([&] {
        // The move is repeated on each round because the acceptance comes from another client and
        // arrives some time after the position was sent.
        dragDrop->dragMoved(350, 50, {350.f, 50.f}, 0); // over the other client's window
        return dragDrop->source().isAccepted();
    });
    ASSERT_TRUE(dragDrop->source().isAccepted()); // the drag's picture beside the pointer hides nothing
    editor.host.host.sync();
    // Reads the screen at (359, 65), just right of and below the pointer at (350, 50).
    const uint32_t band = dragDropScreenPixel(editor.host, 350 + 8 + 1, 50 + 8 + 7);
    // Checks blue, green and red in turn; each must lie between 100 and 104, and equal channels
    // make grey.
    for (const int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((band >> shift) & 0xffu), 102, 2) << "the picture's grey band";
    // Nothing pumps the editor after this call, so the exchange with the other client has to be
    // completed within it for the checks below to hold.
    dragDrop->dragReleased({350.f, 50.f});
    other.join();

    const auto paths = OtherXdndClient::paths(other.droppedList);
    ASSERT_EQ(paths.size(), 2u) << other.droppedList; // both promised items, not only the last
    EXPECT_EQ(fs::path(paths[0]).filename(), "One.vqp");
    EXPECT_EQ(fs::path(paths[1]).filename(), "Two.vqp");
    // Noted by the other client at the drop. With the last check of this test it shows that the
    // files lived from before the drop until the drag's end.
    EXPECT_EQ(other.filesExistedAtDrop, (std::vector<bool>{true, true}));
    EXPECT_EQ(initiator.endedWith, HB_DragDrop::kOperationMove);
    EXPECT_EQ(dragDrop->core().getSourceState(), HB_DragDrop::kSourceNone);
    EXPECT_EQ(dragDrop->core().clipboard().getNumItems(), 0u);
    EXPECT_EQ(dragDrop->core().evaluation().label, HB_DragDrop::kNotAllowed);
    // An assertion, because front and back of an empty list are undefined.
    ASSERT_FALSE(other.messages.empty());
    EXPECT_EQ(other.messages.front(), "XdndEnter");
    EXPECT_EQ(other.messages.back(), "XdndDrop");
    for (const auto& path : paths) EXPECT_FALSE(fs::exists(path)) << "the temporary files go with the drag";
}

TEST(HB_X11_DragDrop, ADragInsideTheEditorStartsLateEnoughAndDropsOnItsOwnReceiver)
{
    XdndEditor editor;
    // Takes no part in the drag; it is there for the macro, which checks two clients.
    OtherXdndClient unused;
    XDND_REQUIRE(editor, unused);
    ASSERT_TRUE(editor.open());
    PromisingInitiator initiator;
    HB_X11_DragDrop* dragDrop = editor.viewMan->getDragDrop();
    // Hands made-up events straight to the window, so the times are chosen by the test and no real
    // waiting is needed. A move names no button but has the first one held; a press or release is
    // the reverse.
    const auto event = [&](x11::Event::Type type, int x, int y, uint64_t timeMs) {
        x11::Event e;
        e.type = type;
        e.x = e.rootX = x; // the host's window sits at the screen's origin
        e.y = e.rootY = y;
        e.button = type == x11::Event::Type::Move ? 0 : 1;
        e.buttonsHeld = type == x11::Event::Type::Move ? 1 : 0;
        e.timeMs = timeMs;
        e.window = editor.window.window()->id();
        editor.window.handleEvent(e);
    };
    event(x11::Event::Type::Press, 40, 40, 100000);
    editor.viewMan->startDrag(&initiator, {40.f, 40.f});
    event(x11::Event::Type::Move, 60, 60, 100100); // far enough, too early
    EXPECT_EQ(dragDrop->core().clipboard().getNumItems(), 0u);
    // Now 300 ms after the press, against 100 ms for the move before, with nearly the same
    // distance. The drag starts, and only now is the initiator asked for its two items.
    event(x11::Event::Type::Move, 62, 60, 100300);
    EXPECT_EQ(dragDrop->core().clipboard().getNumItems(), 2u);
    EXPECT_EQ(editor.drop->feedback, std::vector<std::string>{"Move To Pads"});
    event(x11::Event::Type::Release, 62, 60, 100400);

    EXPECT_EQ(editor.drop->droppedOperation, HB_DragDrop::kOperationMove);
    EXPECT_EQ(initiator.endedWith, HB_DragDrop::kOperationMove);
    EXPECT_EQ(dragDrop->core().getSourceState(), HB_DragDrop::kSourceNone);
    // the drag's end ends the press: the pointer is reported where it was released
    ASSERT_EQ(editor.viewMan->moves.size(), 1u);
    EXPECT_EQ(editor.viewMan->moves[0].x, 62.f);
    EXPECT_EQ(editor.viewMan->moves[0].y, 60.f);

    // an offer whose button goes up before the drag starts ends with it, and no drag ended
    event(x11::Event::Type::Press, 40, 40, 200000);
    editor.viewMan->startDrag(&initiator, {40.f, 40.f});
    // No move came in between, so the offer never became a drag, and the list of moves keeps its
    // single entry.
    event(x11::Event::Type::Release, 41, 40, 200050);
    EXPECT_EQ(dragDrop->core().getSourceState(), HB_DragDrop::kSourceNone);
    EXPECT_EQ(editor.viewMan->moves.size(), 1u);
}
