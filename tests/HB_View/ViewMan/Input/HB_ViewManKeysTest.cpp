/*
 * Sends key codes to the view manager and checks who gets them: undo shortcuts, the skin editor's
 * own keys, a control that receives keys, or the search that moves the keyboard focus. Two
 * fixtures differ only in whether the product enables the editor. Both build a top control that
 * holds what the tests add, on a bridge with one ranged parameter. The last test calls the focus
 * search directly, without keys, to pin down its edges and ties.
 */
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Input/HB_FocusSearch.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Special keys arrive as small character codes next to plain letters, and the modifiers come as a
// separate bit mask.
constexpr uint32_t kCommandKey = HB_ViewControl::kModifierCommand, kShiftKey = HB_ViewControl::kModifierFine;
constexpr uint32_t kBackspaceCode = 8, kTabCode = 9, kEscapeCode = 27, kLeftCode = 28, kRightCode = 29, kUpCode = 30,
                   kDownCode = 31;

// Takes every key it is offered and keeps it.
class KeyProbe : public TestControl
{
  public:
    using TestControl::TestControl;
    bool handleKeyEvent(int code, uint32_t) override
    {
        keys.push_back(code);
        return true;
    }
    bool mouseDown(const vecT<float>*, uint32_t) override { return true; } // wants the drag
    std::vector<int> keys;
};

class ViewManKeysTest : public testing::Test
{
  protected:
    // The product description is set before any control exists, and its editorEnabled flag is the
    // single difference between this fixture and the play fixture derived from it.
    explicit ViewManKeysTest(bool editorEnabled = true)
    {
        HB_ProcessDescription product{};
        std::strcpy(product.sub, "KeySynth");
        product.editorEnabled = editorEnabled;
        viewMan.setProcessDescription(product);
        top = new TestControl(&viewMan, {0.f, 0.f, 400.f, 300.f});
        viewMan.addTopControl(top, false);
    }
    // Adds a named control under parent, or under top when none is given. New controls go to the
    // end of their parent's children, so the order of calls is the order of siblings.
    TestControl* add(HB_Rect bounds, const char* name, HB_ViewControl* parent = nullptr)
    {
        auto* control = new TestControl(&viewMan, bounds);
        control->setName(name);
        (parent ? parent : top)->addChildControl(control);
        return control;
    }
    // A control that can take the keyboard focus: port 0 shows a ranged parameter.
    TestControl* focusable(HB_Rect bounds, const char* name)
    {
        TestControl* control = add(bounds, name);
        control->connectParameterPort(0, bridge.getParamInfo(level, false));
        return control;
    }
    // Counts the committed undo steps by walking the list from its head. A pending step is not in
    // it, so tests call commitPendingUndo() first.
    int historyLength()
    {
        int n = 0;
        for (HB_UndoObject* e = viewMan.getUndo().getHistory(); e; e = e->next()) ++n;
        return n;
    }

    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    TableBridge bridge;
    // Initialised in the order of declaration: the parameter joins the bridge before viewMan is
    // built on it, and focusable() later looks it up by this index.
    int32_t level = bridge.add(floatParameter("Lvl", 0.f, 100.f), 1, 0.f); // before the view manager
    HB_ViewMan viewMan{&bridge, 0, nullptr};
    TestControl* top;
};

class ViewManPlayKeysTest : public ViewManKeysTest
{
  protected:
    ViewManPlayKeysTest() : ViewManKeysTest(false) {}
};

} // namespace

TEST_F(ViewManKeysTest, CommandShortcutsUndoAndRedoWithoutRunningTasks)
{
    TestControl* box = add({10.f, 10.f, 20.f, 20.f}, "box");
    // The undo object takes the old bounds before the move; the commit then turns it into a step.
    // Undo brings x back to 10, and redo returns it to 15.
    viewMan.addUndo(new HB_ViewControl_BoundsUndo(box, box->getBounds(), false));
    box->moveBy(false, false, 5.f, 0.f);
    viewMan.commitPendingUndo();
    int ran = 0;
    // A task that asks to be repeated sits in the queue throughout. Were a key event to run the
    // queue, ran would no longer be 0.
    viewMan.getTaskQueue().add({[&ran](HB_ViewMan*) { ++ran; return HB_Exec::Repeat{}; }});
    EXPECT_TRUE(viewMan.handleKeyEvent('z', kCommandKey));
    EXPECT_FLOAT_EQ(box->getBounds().x, 10.f);
    EXPECT_TRUE(viewMan.handleKeyEvent('Z', kCommandKey | kShiftKey));
    EXPECT_FLOAT_EQ(box->getBounds().x, 15.f);
    EXPECT_EQ(ran, 0);
}

TEST_F(ViewManKeysTest, ArrowNudgesOfTheSelectionMakeOneMoveStep)
{
    viewMan.setEditMode(true);
    TestControl* box = add({10.f, 10.f, 20.f, 20.f}, "box");
    viewMan.selectControl(box, true);
    // Each press moves the box by 1: three to the right and one down take it from 10, 10 to 13,
    // 11. The four presses share one pending undo object, which is why a single undo restores both
    // coordinates.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(viewMan.handleKeyEvent(kRightCode, 0));
    EXPECT_TRUE(viewMan.handleKeyEvent(kDownCode, 0));
    EXPECT_FLOAT_EQ(box->getBounds().x, 13.f);
    EXPECT_FLOAT_EQ(box->getBounds().y, 11.f);
    viewMan.commitPendingUndo();
    ASSERT_EQ(historyLength(), 1);
    EXPECT_STREQ(viewMan.getUndo().getHistory()->getName(), "move");
    viewMan.undo();
    EXPECT_FLOAT_EQ(box->getBounds().x, 10.f);
    EXPECT_FLOAT_EQ(box->getBounds().y, 10.f);
    viewMan.selectControl(nullptr, false);
    EXPECT_FALSE(viewMan.handleKeyEvent(kLeftCode, 0)); // nothing selected: not handled
}

TEST_F(ViewManKeysTest, TabWalksVisibleSiblingsAndWrapsToTheFirst)
{
    viewMan.setEditMode(true);
    HB_ViewControl* panel = add({0.f, 0.f, 200.f, 100.f}, "panel");
    TestControl* a = add({0.f, 0.f, 10.f, 10.f}, "a", panel);
    TestControl* b = add({20.f, 0.f, 10.f, 10.f}, "b", panel);
    TestControl* c = add({40.f, 0.f, 10.f, 10.f}, "c", panel);
    const struct
    {
        // From c the walk wraps round to a, or to b when a is hidden; from a it goes on to b, or
        // to c when b is hidden.
        TestControl *start, *hidden, *expected;
    } cases[] = {{c, nullptr, a}, {a, nullptr, b}, {c, a, b}, {a, b, c}};
    for (const auto& t : cases)
    {
        for (TestControl* x : {a, b, c}) x->setVisible(x != t.hidden);
        // Empties the selection first, so that the control found in the previous round is not part
        // of this one.
        viewMan.selectControl(nullptr, false);
        viewMan.selectControl(t.start, true);
        EXPECT_TRUE(viewMan.handleKeyEvent(kTabCode, 0));
        EXPECT_EQ(viewMan.getSelectionHead(), t.expected) << t.start->getName();
    }
}

TEST_F(ViewManKeysTest, EditorKeysToggleEditModeGridAndDeleteTheSelection)
{
    // The grid belongs to the root view, so one must exist before the g key can show it.
    viewMan.rebuildRootView();
    EXPECT_TRUE(viewMan.handleKeyEvent(kEscapeCode, 0));
    EXPECT_TRUE(viewMan.isEditMode());
    EXPECT_TRUE(viewMan.handleKeyEvent('g', 0));
    EXPECT_TRUE(viewMan.getRootView()->isGridVisible());

    TestControl* doomed = add({100.f, 100.f, 20.f, 20.f}, "doomed");
    viewMan.selectControl(doomed, true);
    EXPECT_TRUE(viewMan.handleKeyEvent(kBackspaceCode, 0));
    EXPECT_EQ(HB_GuiObject::findByName(top, "doomed"), nullptr);
    EXPECT_EQ(viewMan.getSelectionHead(), nullptr);
    viewMan.undo();
    // Undo brings back the very same object, not a copy, so deleting through the editor only takes
    // the control out of the tree and the pointer doomed stays usable.
    EXPECT_EQ(HB_GuiObject::findByName(top, "doomed"), doomed);

    LogCapture log;
    EXPECT_FALSE(viewMan.handleKeyEvent('k', 0)); // no cursor pane in this skin
    EXPECT_TRUE(log.contains("no editCursorViewPane detected!"));
    EXPECT_TRUE(viewMan.handleKeyEvent(kEscapeCode, 0));
    EXPECT_FALSE(viewMan.isEditMode());
}

TEST_F(ViewManKeysTest, EditorPanesToggleAndMoveToTheFront)
{
    // Nothing but its name ties this control to the p key.
    TestControl* pane = add({0.f, 0.f, 50.f, 50.f}, "*i*GraphicsLab");
    // A younger sibling, needed for the check below: without it pane would be the last child even
    // if the key did not move it.
    add({60.f, 0.f, 10.f, 10.f}, "later");
    pane->setVisible(false);
    EXPECT_TRUE(viewMan.handleKeyEvent('p', 0));
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->getLayer(), 100);
    EXPECT_EQ(pane->getNextSibling(), nullptr); // moved to the end: drawn last
    EXPECT_TRUE(viewMan.handleKeyEvent('p', 0));
    EXPECT_FALSE(pane->isVisible());
}

TEST_F(ViewManKeysTest, KeysAreRefusedWhileDraggingAndModifierLatchesFlipOnPress)
{
    int flips = 0;
    viewMan.getModifierLatches()[0].listeners.push_back([&flips](bool) { ++flips; });
    const uint32_t changes[] = {4, 0, 4, 5, 0};
    for (uint32_t modifiers : changes) EXPECT_TRUE(viewMan.handleKeyEvent(0, modifiers));
    EXPECT_EQ(flips, 3); // each press of the option key, none on release
    EXPECT_TRUE(viewMan.getModifierLatches()[0].state);
    EXPECT_TRUE(viewMan.getModifierLatches()[1].state); // the shift key was pressed once

    viewMan.setEditMode(false);
    auto* dragged = new KeyProbe(&viewMan, {200.f, 200.f, 20.f, 20.f});
    top->addChildControl(dragged);
    dragged->setEditMode(false);
    // KeyProbe returns true from mouseDown and so holds the drag. There is no mouse up in this
    // test, so the drag is still on when the key arrives.
    ASSERT_TRUE(viewMan.handleMouseDown({205.f, 205.f}, 0));
    // This message goes to standard output rather than the log, so LogCapture is no help here.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(viewMan.handleKeyEvent('a', 0));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no key events while mousing please!"), std::string::npos);
    EXPECT_TRUE(dragged->keys.empty());
}

TEST_F(ViewManPlayKeysTest, BackspaceReachesTheControlOnlyThroughADataPort)
{
    viewMan.setEditMode(false);
    auto* receiver = new KeyProbe(&viewMan, {300.f, 200.f, 10.f, 10.f});
    top->addChildControl(receiver);
    viewMan.getInput().keyReceiver = receiver;
    // This control has no parameter or data port connected. Although it is the mouse control,
    // backspace passes it by and goes to the key receiver, as does an ordinary letter.
    TestControl* plain = add({10.f, 10.f, 20.f, 20.f}, "plain");
    plain->setEditMode(false);
    viewMan.setMouseControl(plain, false);
    EXPECT_TRUE(viewMan.handleKeyEvent(kBackspaceCode, 0));
    EXPECT_EQ(receiver->keys, std::vector<int>{int(kBackspaceCode)});
    EXPECT_TRUE(viewMan.handleKeyEvent('q', 0));
    EXPECT_EQ(receiver->keys.back(), 'q');
}

TEST_F(ViewManPlayKeysTest, ArrowsMoveTheFocusAlongTheAnchorsRow)
{
    viewMan.getEditorPreferences().setUp();
    viewMan.setKeyControlEnabled(true);
    // Without key control the arrows would not move the focus, so the test stops here if it could
    // not be switched on.
    ASSERT_TRUE(viewMan.isKeyControlEnabled());
    //  a(tall)  b   c
    //           d
    TestControl* a = focusable({0.f, 0.f, 20.f, 100.f}, "a");
    TestControl* b = focusable({40.f, 0.f, 20.f, 20.f}, "b");
    TestControl* c = focusable({80.f, 0.f, 20.f, 20.f}, "c");
    TestControl* d = focusable({40.f, 60.f, 20.f, 20.f}, "d");
    viewMan.setEditMode(false);
    viewMan.setMouseControl(c, false);
    const struct
    {
        uint32_t key;
        // The third move shows the anchor: a is 100 high and has both b and d to its right, but
        // the walk began in the row of c, so it returns to b. Down and up then change the row on
        // purpose.
        HB_ViewControl* expected;
    } moves[] = {{kLeftCode, b}, {kLeftCode, a}, {kRightCode, b}, {kDownCode, d}, {kUpCode, b}};
    // Drops whatever was sent while the focus was being set up, so that the count below covers the
    // five moves alone.
    bridge.sent.clear();
    for (const auto& m : moves)
    {
        EXPECT_TRUE(viewMan.handleKeyEvent(m.key, 0));
        EXPECT_EQ(viewMan.getMouseControl(), m.expected) << m.key;
    }
    EXPECT_EQ(bridge.sent.size(), std::size(moves)); // each move sends the new control's value again
    viewMan.setMouseControl(c, false);
    EXPECT_TRUE(viewMan.handleKeyEvent(kRightCode, 0)); // nothing to the right: the focus stays
    EXPECT_EQ(viewMan.getMouseControl(), c);
}

TEST_F(ViewManKeysTest, FocusCandidatesFollowEdgesTouchesAndWalkOrder)
{
    viewMan.getEditorPreferences().setUp();
    viewMan.setKeyControlEnabled(true);
    ASSERT_TRUE(viewMan.isKeyControlEnabled());
    HB_FocusSearch search;
    search.rowRect = {100.f, 100.f, 40.f, 20.f}; // centre x 120
    // Row and column start from the same rectangle: x from 100 to 140 and y from 100 to 120, with
    // the centre at 120, 110.
    search.columnRect = search.rowRect;
    const struct
    {
        HB_Rect bounds;
        int direction;
        bool candidate;
    } cases[] = {
        {{100.f, 100.f, 20.f, 20.f}, HB_FocusSearch::kFocusLeft, true},   // right edge on the centre
        {{120.f, 100.f, 20.f, 20.f}, HB_FocusSearch::kFocusRight, true},  // left edge on the centre
        {{121.f, 100.f, 20.f, 20.f}, HB_FocusSearch::kFocusLeft, false},
        {{0.f, 120.f, 20.f, 20.f}, HB_FocusSearch::kFocusLeft, true},     // touches the row at its bottom
        {{0.f, 121.f, 20.f, 20.f}, HB_FocusSearch::kFocusLeft, false},
        {{-300000.f, 100.f, 20.f, 20.f}, HB_FocusSearch::kFocusLeft, false}, // not nearer than 100000
        {{100.f, 0.f, 40.f, 110.f}, HB_FocusSearch::kFocusUp, true},      // bottom on the centre
    };
    for (const auto& c : cases)
    {
        TestControl* control = focusable(c.bounds, "candidate");
        // Each case works on a fresh copy, since a nearer control from an earlier case would
        // otherwise keep its place in best.
        HB_FocusSearch s = search;
        s.considerFocusCandidate(control);
        EXPECT_EQ(s.best[size_t(c.direction)] == control, c.candidate) << c.bounds.x << " " << c.bounds.y;
    }
    // equal distances: the first control of the walk wins; the focused control never counts
    top->setVisible(true);
    TestControl* first = focusable({60.f, 90.f, 20.f, 20.f}, "first");
    // first and second mirror each other about the row: both end at x 80, with centres at y 100
    // and 120, each 10 from the row's centre of 110. Their distances are therefore equal.
    TestControl* second = focusable({60.f, 110.f, 20.f, 20.f}, "second");
    HB_FocusSearch walk = search;
    walk.focused = first;
    walk.findKeyNavigationTargets(top);
    // The controls of the loop above are still children of top and may win here, so the check says
    // only that the focused control does not.
    EXPECT_NE(walk.best[HB_FocusSearch::kFocusLeft], first);
    HB_FocusSearch tie = search;
    tie.considerFocusCandidate(first);
    tie.considerFocusCandidate(second);
    // A later control has to be strictly nearer to replace the best one, so the order of the walk
    // settles a tie.
    EXPECT_EQ(tie.best[HB_FocusSearch::kFocusLeft], first);
    EXPECT_FLOAT_EQ(tie.bestDistance[HB_FocusSearch::kFocusLeft], 10.f); // half of 20
}
