/*
 * Drives the undo history through the view manager and checks the values, bounds, tree order and
 * button faces it puts back. An edit has three steps whose order matters: an undo object is added
 * while the old state still stands, the change is made, and the pending object is committed. The
 * commit compares or records the new state, so an edit that changed nothing leaves no entry. Undo
 * and redo then walk the committed entries, and several objects added before one commit form a
 * single step.
 */
#include "Core/Objects/HB_UndoObject.h"

#include "Drawing/HB_MultiFrameGraphic.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// One graphic slot, number 0, which the button test reads to see whether a highlight is shown.
const HB_Name32 kUndoButtonSlots[] = {"Face"};

// Buttons are told apart by name alone: the tests use UndoButton and RedoButton and connect
// nothing else to the history.
class UndoButton : public TestControl
{
  public:
    UndoButton(HB_ViewMan* viewMan, const char* name) : TestControl(viewMan)
    {
        setup(0, 0, nullptr, 0, nullptr, 0, nullptr, 1, kUndoButtonSlots, false);
        setName(name);
    }
};

// A view manager with one float parameter, starting at 0, and a root control to hang others on.
// The bridge is declared before the view manager that points to it, so it is destroyed after it.
struct UndoRig
{
    UndoRig()
    {
        level = bridge.add(floatParameter("Lvl", 0.f, 100.f), 1, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        root = new TestControl(viewMan.get(), {0.f, 0.f, 400.f, 300.f});
        viewMan->addTopControl(root, false);
    }
    // One edit of the level parameter from its value to value.
    void edit(float value)
    {
        // Must come before the value is set, since the object needs the parameter's old value; the
        // commit after the change closes the step.
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan.get(), "Change Parameter",
                                                          bridge.getParamInfo(level, false), nullptr));
        bridge.view_setParameter(level, &value);
        viewMan->commitPendingUndo();
    }
    float current() { return bridge.values[static_cast<size_t>(level)]; }
    // Counts undone entries too: they stay in the list as the redo tail until a real edit cuts
    // them off.
    int historyLength()
    {
        int n = 0;
        for (HB_UndoObject* e = viewMan->getUndo().getHistory(); e; e = e->next())
            ++n;
        return n;
    }

    TableBridge bridge;
    int32_t level;
    std::unique_ptr<HB_ViewMan> viewMan;
    TestControl* root; // owned by the view manager
};

TEST(HB_ViewManUndo, UnchangedEditsLeaveNoEntryAndKeepTheRedoTail)
{
    UndoRig rig;
    rig.edit(10.f);
    rig.edit(20.f);
    rig.viewMan->undo();
    EXPECT_FLOAT_EQ(rig.current(), 10.f);
    // The value is 10 after the undo and is set to 10 again, so the commit finds no change, adds
    // nothing and leaves the step to 20 ready for redo.
    rig.edit(10.f); // ends on its start value
    EXPECT_EQ(rig.historyLength(), 2);
    rig.viewMan->redo();
    EXPECT_FLOAT_EQ(rig.current(), 20.f);
    rig.viewMan->undo();
    rig.edit(30.f); // a real edit after undo: the undone step is gone
    // The entries are now 0 to 10 and 10 to 30; the step to 20 gave way to the new one.
    EXPECT_EQ(rig.historyLength(), 2);
    // The newest entry is already applied, so this redo has nothing to do and the value stays at
    // 30.
    rig.viewMan->redo();
    EXPECT_FLOAT_EQ(rig.current(), 30.f);
    rig.viewMan->undo();
    rig.viewMan->undo();
    EXPECT_FLOAT_EQ(rig.current(), 0.f);
    rig.viewMan->undo(); // nothing applied: nothing moves
    EXPECT_FLOAT_EQ(rig.current(), 0.f);
}

// What the host hears of undo and redo: each a gesture around the value it puts back.
class UndoGestureBridge : public TableBridge
{
  public:
    // Only logs the call, so the list shows whether each begin has its end around the value.
    void setParameterGesture(int32_t index, bool begin) override
    {
        heard.push_back((begin ? "begin " : "end ") + std::to_string(index));
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        // Cut to an int so the expected text reads 0 or 40 without decimals; this suits whole
        // values only.
        heard.push_back("value " + std::to_string(index) + " " +
                        std::to_string(static_cast<int>(*static_cast<const float*>(value))));
        TableBridge::view_setParameter(index, value);
    }
    std::vector<std::string> heard;
};

TEST(HB_ViewManUndo, UndoAndRedoReachTheHostAsGestures)
{
    UndoGestureBridge bridge;
    const int32_t level = bridge.add(floatParameter("Lvl", 0.f, 100.f), 1, 0.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.addTopControl(new TestControl(&viewMan, {0.f, 0.f, 100.f, 100.f}), false);
    viewMan.addUndo(new HB_ViewControl_ParameterUndo(&viewMan, "Change Parameter",
                                                     bridge.getParamInfo(level, false), nullptr));
    const float edited = 40.f;
    bridge.view_setParameter(level, &edited);
    viewMan.commitPendingUndo();
    // The edit itself sent a value through the same bridge; clearing leaves just what undo and
    // redo send.
    bridge.heard.clear();
    viewMan.undo();
    viewMan.redo();
    const std::string id = std::to_string(level);
    EXPECT_EQ(bridge.heard, (std::vector<std::string>{"begin " + id, "value " + id + " 0", "end " + id,
                                                      "begin " + id, "value " + id + " 40", "end " + id}));
}

TEST(HB_ViewManUndo, TheHistoryKeepsTheNewestThirty)
{
    UndoRig rig;
    for (int k = 1; k <= 35; ++k)
        rig.edit(static_cast<float>(k));
    // Edits 6 to 35 remain, as the first five were pushed out.
    EXPECT_EQ(rig.historyLength(), 30);
    // More undos than entries: 30 of them take effect, the last going from 6 back to 5, and the
    // other ten find nothing to undo.
    for (int k = 0; k < 40; ++k)
        rig.viewMan->undo();
    EXPECT_FLOAT_EQ(rig.current(), 5.f); // the state before edit 6, the oldest kept
}

TEST(HB_ViewManUndo, StateSnapshotsMergeWithinOneEdit)
{
    UndoRig rig;
    rig.viewMan->addUndo(new HB_ViewControl_ParameterUndo(
        rig.viewMan.get(), "a", rig.bridge.getParamInfo(rig.level, false), nullptr));
    rig.viewMan->addUndo(new HB_ViewControl_StateUndo(rig.viewMan.get(), "preset", nullptr));
    // The pending step already holds a state snapshot, so this one is not added: below, the first
    // child has no sibling.
    rig.viewMan->addUndo(new HB_ViewControl_StateUndo(rig.viewMan.get(), "preset", nullptr)); // dropped
    HB_UndoObject* pending = rig.viewMan->getUndo().getPending();
    ASSERT_NE(pending, nullptr);
    ASSERT_NE(pending->firstChild(), nullptr);
    EXPECT_STREQ(pending->firstChild()->getTypeName(), "State Undo");
    EXPECT_EQ(pending->firstChild()->next(), nullptr);
    // Clears the step that is still pending, not just the committed history.
    rig.viewMan->flushUndoHistory();
    EXPECT_EQ(rig.viewMan->getUndo().getPending(), nullptr);
}

// An engine whose whole state is a few bytes; a load may be refused.
class UndoStateBridge : public TableBridge
{
  public:
    std::vector<uint8_t> getStateInfo() override { return state; }
    bool setStateInfo(const void* data, int32_t size, const char*, int32_t) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Takes its own copy of the bytes, so the state does not depend on the caller's buffer
        // after the call.
        state.assign(bytes, bytes + size);
        return true;
    }
    std::vector<uint8_t> state{1, 2, 3};
};

TEST(HB_ViewManUndo, AStateSnapshotIsKeptOnlyWhenTheStateChanged)
{
    UndoStateBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.addTopControl(new TestControl(&viewMan, {0.f, 0.f, 100.f, 100.f}), false);

    // The snapshot holds {1, 2, 3}. Nothing changes before the commit, so both sides are equal and
    // no entry is made.
    viewMan.addUndo(new HB_ViewControl_StateUndo(&viewMan, "preset", nullptr));
    viewMan.commitPendingUndo(); // a refused load: the engine kept its state
    EXPECT_EQ(viewMan.getUndo().getHistory(), nullptr);

    viewMan.addUndo(new HB_ViewControl_StateUndo(&viewMan, "preset", nullptr));
    // Changed between add and commit, so the entry holds both states: undo loads {1, 2, 3} and
    // redo loads {4, 5}, a state of another length.
    bridge.state = {4, 5};
    viewMan.commitPendingUndo();
    ASSERT_NE(viewMan.getUndo().getHistory(), nullptr);
    viewMan.undo();
    EXPECT_EQ(bridge.state, (std::vector<uint8_t>{1, 2, 3}));
    viewMan.redo();
    EXPECT_EQ(bridge.state, (std::vector<uint8_t>{4, 5}));
}

TEST(HB_ViewManUndo, MovesAndResizesOfOneEditUndoTogether)
{
    UndoRig rig;
    auto* moved = new TestControl(rig.viewMan.get(), {10.f, 10.f, 20.f, 20.f});
    auto* resized = new TestControl(rig.viewMan.get(), {50.f, 50.f, 20.f, 20.f});
    rig.root->addChildControl(moved);
    rig.root->addChildControl(resized);
    // Both objects get the bounds from before the move and the resize, and the single commit below
    // ties them together, so one undo restores both controls.
    rig.viewMan->addUndo(new HB_ViewControl_BoundsUndo(moved, moved->getBounds(), false));
    rig.viewMan->addUndo(new HB_ViewControl_BoundsUndo(resized, resized->getBounds(), true));
    moved->moveBy(false, false, 5.f, 7.f);
    resized->setBounds(false, 3.f, 0.f, 10.f, 4.f);
    rig.viewMan->commitPendingUndo();
    rig.viewMan->undo();
    EXPECT_FLOAT_EQ(moved->getBounds().x, 10.f);
    EXPECT_FLOAT_EQ(moved->getBounds().y, 10.f);
    const HB_Rect back = resized->getBounds();
    EXPECT_FLOAT_EQ(back.x, 50.f);
    EXPECT_FLOAT_EQ(back.w, 20.f);
    EXPECT_FLOAT_EQ(back.h, 20.f);
    rig.viewMan->redo();
    // The width grew from 20 by 3 and by 10, which makes 33; redo must bring back the resized
    // width and not the original 20.
    EXPECT_FLOAT_EQ(resized->getBounds().w, 33.f);
}

TEST(HB_ViewManUndo, AnUndoneDeletionReturnsBetweenItsNeighbours)
{
    UndoRig rig;
    auto* a = new TestControl(rig.viewMan.get());
    auto* b = new TestControl(rig.viewMan.get());
    auto* c = new TestControl(rig.viewMan.get());
    for (TestControl* t : {a, b, c})
        rig.root->addChildControl(t);
    // Takes the parent and the sibling in front of b, which tell undo where to put it back. No
    // separate unlink is needed: after the commit, a is followed directly by c.
    rig.viewMan->addUndo(new HB_ViewControl_DeleteUndo(b, rig.root, a));
    rig.viewMan->commitPendingUndo();
    EXPECT_EQ(a->getNextSibling(), c);
    rig.viewMan->undo();
    EXPECT_EQ(a->getNextSibling(), b);
    EXPECT_EQ(b->getNextSibling(), c);
    // Back in the tree, b must no longer be marked for disposal, as it belongs to its parent
    // again.
    EXPECT_EQ(b->getEditFlags() & HB_ViewControl::kEditDisposal, 0u);
    rig.viewMan->redo(); // deleted again: the history owns it and frees it when flushed
    rig.viewMan->flushUndoHistory();
    // b is freed by now and must not be touched, so the check goes through a.
    EXPECT_EQ(a->getNextSibling(), c);
}

TEST(HB_ViewManUndo, AControlThatGoesTakesTheHistoryWithIt)
{
    UndoRig rig;
    auto* knob = new TestControl(rig.viewMan.get(), {10.f, 10.f, 20.f, 20.f});
    rig.root->addChildControl(knob);
    rig.edit(5.f);
    rig.viewMan->addUndo(new HB_ViewControl_BoundsUndo(knob, knob->getBounds(), false));
    knob->moveBy(false, false, 5.f, 0.f);
    rig.viewMan->commitPendingUndo();
    ASSERT_EQ(rig.historyLength(), 2);
    knob->unlink();
    delete knob; // e.g. a skin switch rebuilding the tree
    // The whole history goes, including the parameter edit that had nothing to do with the knob.
    // The undo below therefore leaves the level at 5.
    EXPECT_EQ(rig.historyLength(), 0);
    rig.viewMan->undo(); // reaches no freed control
    EXPECT_FLOAT_EQ(rig.current(), 5.f);
}

TEST(HB_ViewManUndo, ButtonsShowTheirHighlightWhileAStepIsAvailable)
{
    UndoRig rig;
    auto* undoButton = new UndoButton(rig.viewMan.get(), "UndoButton");
    auto* redoButton = new UndoButton(rig.viewMan.get(), "RedoButton");
    rig.root->addChildControl(undoButton);
    rig.root->addChildControl(redoButton);
    // The highlights are matched to the buttons by name too, so the names set below are part of
    // what is tested.
    auto* undoHighlight = new HB_MultiFrameGraphic(rig.viewMan.get(), 0);
    auto* redoHighlight = new HB_MultiFrameGraphic(rig.viewMan.get(), 0);
    undoHighlight->setName("UndoHighlight");
    redoHighlight->setName("RedoHighlight");
    rig.viewMan->addGraphic(undoHighlight);
    rig.viewMan->addGraphic(redoHighlight);
    rig.edit(1.f);
    // After one edit a step can be undone and none redone, so only the undo button has a face; the
    // undo below swaps the two.
    EXPECT_EQ(undoButton->getGraphic(0), undoHighlight);
    EXPECT_EQ(redoButton->getGraphic(0), nullptr);
    rig.viewMan->undo();
    EXPECT_EQ(undoButton->getGraphic(0), nullptr);
    EXPECT_EQ(redoButton->getGraphic(0), redoHighlight);
}

} // namespace
