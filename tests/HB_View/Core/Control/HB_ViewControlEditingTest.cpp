/*
 * Exercises the editing operations of a control: cloning, undo records, the edit menu, layer
 * masks, drops of modulation sources and copies that follow their prototype. Many tests build an
 * EditingRig, which has numbered parameters, a top control and one control type that the registry
 * can make, then run an operation and check the tree, bounds or values. Undo goes through the view
 * manager in a fixed order: an operation leaves a pending record, commitPendingUndo closes it, and
 * undo then takes it back. Menu tests first call performEditMenu to fill the native menu and then
 * hand a chosen entry to handleMenuPerformed.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Core/Layout/HB_LayoutStack.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Drawing/HB_Colour.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// A control class the registry can make again, with one editable property.
class CloneableControl : public TestControl
{
  public:
    // Takes a pointer to match the factory's signature and dereferences it at once, so the bounds
    // must not be null.
    CloneableControl(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    // The same name that EditingRig registers with the factory; the two strings have to stay equal
    // for the control to be made again.
    const char* getTypeName() const override { return "EditingCloneable"; }
    int getProperties(HB_View_Property::Descriptor* d) override
    {
        // Reset first, so the descriptor fields not set below hold defaults rather than what the
        // caller's array contained.
        d[0] = {};
        d[0].type = HB_View_Property::kFloat;
        std::strcpy(d[0].name, "Gain");
        // Points at the live member, so a property copied through the descriptor lands in this
        // control. The pointer is good just as long as the control exists.
        d[0].value = &gain;
        d[0].defaultValue = 1.f;
        return 1;
    }
    float gain = 1.f;
};

// A type without a factory: cloning it fails.
class UnregisteredControl : public TestControl
{
  public:
    using TestControl::TestControl;
    const char* getTypeName() const override { return "EditingUnregistered"; }
};

// Each port descriptor below points to this array and gives its length as 4, so a change in size
// has to be made in all ten.
const int32_t kEditingNumeric[] = {0, 1, 2, 5};
const HB_PortDescriptor kTenPorts[] = {
    {0, "P0", 4, kEditingNumeric}, {1, "P1", 4, kEditingNumeric}, {2, "P2", 4, kEditingNumeric},
    {3, "P3", 4, kEditingNumeric}, {4, "P4", 4, kEditingNumeric}, {5, "P5", 4, kEditingNumeric},
    {6, "P6", 4, kEditingNumeric}, {7, "P7", 4, kEditingNumeric}, {8, "P8", 4, kEditingNumeric},
    {9, "P9", 4, kEditingNumeric}};

class TenPortControl : public HB_ViewControl
{
  public:
    explicit TenPortControl(HB_ViewMan* viewMan, HB_Rect bounds = {0.f, 0.f, 20.f, 20.f}) : HB_ViewControl(viewMan, &bounds)
    {
        // The 10 must match the length of kTenPorts, which is passed as a bare pointer.
        setup(0, 10, kTenPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() const override { return "EditingTenPorts"; }
};

HB_ViewControl* makeCloneable(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new CloneableControl(viewMan, bounds);
}

struct EditingRig
{
    explicit EditingRig(int extraModules = 0)
    {
        // P0 to P43 take the numbers 0 to 43, so a name tells its parameter number. The cloning
        // test relies on this: 40 plus an offset of 3 has to be a valid parameter.
        for (int i = 0; i < 44; ++i)
            bridge.add(floatParameter(("P" + std::to_string(i)).c_str(), 0.f, 1.f), 0, 0.f);
        // Two parameters with one name in modules 0 and 1, for the cloning mode that looks for the
        // counterpart in the next module.
        cutFirst = bridge.add(floatParameter("Cut", 0.f, 1.f), 0, 0.f);
        cutNext = bridge.add(floatParameter("Cut", 0.f, 1.f), 1, 0.f);
        for (int i = 0; i < extraModules; ++i) bridge.addModule(("Mod" + std::to_string(i)).c_str());
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        HB_ControlTypeInfo info{};
        std::strcpy(info.name, "EditingCloneable");
        info.defaultWidth = info.defaultHeight = 20.f;
        info.factory = makeCloneable;
        viewMan->getRegistry()->registerControlType(info, sizeof(CloneableControl), 0);
        top = new TestControl(viewMan.get(), {0.f, 0.f, 400.f, 300.f});
        viewMan->addTopControl(top, false);
    }
    // Without a parent the control goes under the top control. The bounds are in view coordinates
    // even when a parent is given.
    CloneableControl* cloneable(HB_Rect bounds, HB_ViewControl* parent = nullptr)
    {
        auto* control = new CloneableControl(viewMan.get(), &bounds);
        (parent ? parent : top)->addChildControl(control);
        return control;
    }

    TableBridge bridge;
    int32_t cutFirst = 0, cutNext = 0;
    std::unique_ptr<HB_ViewMan> viewMan;
    TestControl* top;
};

} // namespace

TEST(HB_ViewControlEditing, ClonesBindPortsByTheCloningOffset)
{
    EditingRig rig;
    CloneableControl* source = rig.cloneable({10.f, 10.f, 20.f, 20.f});
    // A small mode is an offset on the parameter number: 40 + 3 gives 43. Mode 17 is not added but
    // leads from "Cut" in module 0 to "Cut" in module 1. Mode 0 leaves the copy's port unbound,
    // which the test writes as -1.
    const struct
    {
        int32_t mode, from, expected;
    } cases[] = {{3, 40, 43}, {17, rig.cutFirst, rig.cutNext}, {0, 40, -1}};
    for (const auto& c : cases)
    {
        source->connectParameterPort(0, rig.bridge.getParamInfo(c.from, false));
        rig.viewMan->getEditState().setCloningMode(c.mode);
        // The last two arguments shift the copy, so it starts at 10 + 5 = 15.
        HB_ViewControl* copy = source->clone(false, nullptr, 5.f, 0.f);
        ASSERT_NE(copy, nullptr);
        // Null when the port is unbound, hence the test before paramNumber is read.
        const HB_parameter* bound = copy->getPort(0)->parameter;
        EXPECT_EQ(bound ? bound->paramNumber : -1, c.expected) << c.mode;
        EXPECT_EQ(copy->getPrototype(), source);
        EXPECT_FLOAT_EQ(copy->getBounds().x, 15.f);
    }
}

TEST(HB_ViewControlEditing, AClonedSelectionCopiesChildrenPropertiesAndTheChain)
{
    EditingRig rig;
    rig.viewMan->setEditMode(true);
    CloneableControl* a = rig.cloneable({10.f, 10.f, 50.f, 50.f});
    CloneableControl* child = rig.cloneable({5.f, 5.f, 10.f, 10.f}, a);
    CloneableControl* b = rig.cloneable({100.f, 10.f, 20.f, 20.f});
    a->gain = 0.25f;
    child->gain = 0.5f;
    rig.viewMan->selectControl(a, true);
    rig.viewMan->selectControl(b, true);
    ASSERT_EQ(rig.viewMan->getSelectionHead(), a);
    // The selection is a linked chain from its head, a to b, and cloning the head walks that
    // chain.
    ASSERT_EQ(a->getLinkedControl(), b);
    const int before = rig.top->getNumChildren();
    auto* copy = dynamic_cast<CloneableControl*>(a->clone(false, nullptr, 0.f, 30.f));
    ASSERT_NE(copy, nullptr);
    // The child's copy is not among the two, as it sits under a's copy and not under the top
    // control.
    EXPECT_EQ(rig.top->getNumChildren(), before + 2); // a's copy and b's copy
    EXPECT_FLOAT_EQ(copy->gain, 0.25f);
    // The selection moves from the originals to the copies, so a following edit works on the new
    // controls.
    EXPECT_TRUE(copy->isSelected());
    EXPECT_FALSE(a->isSelected());
    auto* childCopy = dynamic_cast<CloneableControl*>(copy->getFirstChild());
    ASSERT_NE(childCopy, nullptr);
    EXPECT_FLOAT_EQ(childCopy->gain, 0.5f);
    // The child is shifted as well, from 5 to 35, because its bounds are not relative to its
    // parent.
    EXPECT_FLOAT_EQ(childCopy->getBounds().y, child->getBounds().y + 30.f);
    // New children are appended, so b's copy is the last sibling. If it had not been made, the
    // walk would end at a control that was there before or at a's copy, and the checks below would
    // fail.
    HB_Tree* last = rig.top->getFirstChild();
    while (last->getNextSibling()) last = last->getNextSibling();
    ASSERT_NE(last, b);
    EXPECT_FLOAT_EQ(dynamic_cast<HB_ViewControl*>(last)->getBounds().y, 40.f); // b's copy, same offset
}

TEST(HB_ViewControlEditing, AChildWithoutFactoryIsLeftOutOfTheCopy)
{
    EditingRig rig;
    CloneableControl* parent = rig.cloneable({10.f, 10.f, 50.f, 50.f});
    parent->addChildControl(new UnregisteredControl(rig.viewMan.get()));
    // Stdout is captured around the clone call alone, as the failure is reported there and not
    // through the return value.
    testing::internal::CaptureStdout();
    HB_ViewControl* copy = parent->clone(false, nullptr, 0.f, 0.f);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFirstChild(), nullptr);
    EXPECT_NE(out.find("ERROR: couldn't clone child of"), std::string::npos);
    // Cloned directly rather than as a child, the same type gives null, even with a parent passed
    // in.
    EXPECT_EQ(UnregisteredControl(rig.viewMan.get()).clone(false, rig.top, 0.f, 0.f), nullptr);
}

TEST(HB_ViewControlEditing, TheEditorSelectedModuleIsKeptEvenWhenOdd)
{
    LogCapture log;
    HB_ViewControl::setEditorSelectedModule(101);
    EXPECT_EQ(HB_ViewControl::getEditorSelectedModule(), 101);
    EXPECT_TRUE(log.contains("setEditor_SelectedModule 101"));
    // The selected module is static and outlives this test, so it is set back to -1 for the tests
    // that follow.
    HB_ViewControl::setEditorSelectedModule(-1);
}

TEST(HB_ViewControlEditing, BoundsAndDeletionRecordsMarkALayoutForArrangement)
{
    EditingRig rig;
    const HB_Rect area{0.f, 0.f, 100.f, 100.f};
    auto* stack = new HB_Layout::Stack(rig.viewMan.get(), &area);
    rig.top->addChildControl(stack);
    const struct
    {
        int kind;
        bool dirty;
    } cases[] = {{HB_ViewControl::kEditUndoMove, true}, {HB_ViewControl::kEditUndoResize, true}, {2, false}};
    for (const auto& c : cases)
    {
        // An explicit layout clears the dirty flag, so each row starts clean and the flag read
        // below comes from its own undo record.
        stack->layout(nullptr, &area);
        ASSERT_FALSE(stack->isLayoutDirty());
        stack->addEditUndo("move", c.kind, false, false);
        EXPECT_EQ(stack->isLayoutDirty(), c.dirty) << c.kind;
        // Closes the record, so the next row does not add to one still pending.
        rig.viewMan->commitPendingUndo();
    }
    // a deletion both marks and records: undoing it brings the container back
    stack->layout(nullptr, &area);
    stack->deleteControl();
    EXPECT_TRUE(stack->isLayoutDirty());
    rig.viewMan->commitPendingUndo();
    // The deleted container is still read after the commit and comes back on undo, so a deletion
    // marks the object for disposal and does not free it at once.
    EXPECT_NE(stack->getEditFlags() & HB_ViewControl::kEditDisposal, 0u);
    rig.viewMan->undo();
    EXPECT_EQ(stack->getParent(), rig.top);
}

// Each box is moved from x 10 to 15 and widened from 20 to 20 * 2.5 = 50. Undoing restores x to 10
// in both rows, but the width returns to 20 just for the resize record and stays 50 for the move
// record.
TEST(HB_ViewControlEditing, UndoingAResizeRecordRestoresSizeAndAMoveRecordOnlyThePlace)
{
    EditingRig rig;
    const struct
    {
        int kind;
        float undoneWidth;
    } cases[] = {{HB_ViewControl::kEditUndoResize, 20.f}, {HB_ViewControl::kEditUndoMove, 50.f}};
    for (const auto& c : cases)
    {
        auto* box = new TestControl(rig.viewMan.get(), {10.f, 10.f, 20.f, 20.f});
        rig.top->addChildControl(box);
        // Recorded before the changes, since the record has to hold the bounds to go back to.
        box->addEditUndo("edit", c.kind, false, false);
        box->moveBy(false, false, 5.f, 5.f);
        box->scaleBy(false, false, 2.5f, 1.f);
        rig.viewMan->commitPendingUndo();
        rig.viewMan->undo();
        EXPECT_EQ(box->getBounds().x, 10.f) << c.kind;
        EXPECT_EQ(box->getBounds().w, c.undoneWidth) << c.kind;
    }
}

TEST(HB_ViewControlEditing, ManyModulesAndPortsShowOneModuleAtATime)
{
    EditingRig rig(9); // 11 modules with the bridge's own two
    rig.viewMan->setEditMode(true);
    auto* control = new TenPortControl(rig.viewMan.get());
    rig.top->addChildControl(control);
    control->performEditMenu({0.f, 0.f}, true);
    bool moduleLine = false, selectModule = false;
    // Menu entries are numbered from 1 to the count, both included. A title may be null, so it is
    // tested before it is compared.
    for (int32_t n = 1; n <= rig.viewMan->getNativeMenuCount(); ++n)
    {
        const char* title = rig.viewMan->getNativeMenuEntry(n)->title;
        moduleLine |= title && std::strcmp(title, "Module: VAzad") == 0;
        selectModule |= title && std::strcmp(title, "Select Module") == 0;
    }
    EXPECT_TRUE(moduleLine);
    EXPECT_TRUE(selectModule);
}

TEST(HB_ViewControlEditing, TheLayerMaskKeepsItsLastLayer)
{
    EditingRig rig;
    CloneableControl* control = rig.cloneable({0.f, 0.f, 10.f, 10.f});
    control->setLayerMask(0x4);
    // The rows build on each other's mask, so their order matters. Layer 2 is the last one in 0x4
    // and stays; layer 0 is added to give 0x5; now layer 2 can go, which leaves 0x1; argument 32
    // switches on all layers.
    const struct
    {
        int32_t argument;
        uint32_t mask;
    } cases[] = {{2, 0x4}, {0, 0x5}, {2, 0x1}, {32, 0xFFFFFFFF}};
    for (const auto& c : cases)
    {
        // The entry id holds the command in its low 16 bits and the argument above them: argument
        // 2 gives 15 + 131072 = 131087.
        const HB_NativeMenuEntry item{"layer", 0, 15 + (c.argument << 16), nullptr, nullptr};
        EXPECT_EQ(control->handleMenuPerformed({}, HB_ViewControl::kEditMenuSource, true, &item), 1);
        EXPECT_EQ(control->getLayerMask(), c.mask) << c.argument;
    }
}

TEST(HB_ViewControlEditing, ModulationSourceDropsSetSelectorsAndOnlyNameTargets)
{
    TableBridge bridge;
    HB_parameter selector("Src", "Source", k_int, kUnitGeneric, 0.f, 8.f, 0.f);
    selector.flags |= kParamFlagModSource;
    selector.hasMask = 1;
    // Of the nine bits for the values 0 to 8, bit 3 is cleared: 0x1FF becomes 0x1F7.
    selector.allowedMask[0] = 0x1FF & ~(1u << 3); // source 3 is not allowed
    const int32_t src = bridge.add(selector, 0, 1.f);
    HB_parameter target = floatParameter("Amt", 0.f, 1.f);
    target.flags |= 0x8;
    const int32_t amt = bridge.add(target, 0, 0.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    bridge.createModulatorList(bridge.getParamInfo(src, false));
    TestControl control(&viewMan);
    control.connectParameterPort(0, bridge.getParamInfo(src, false));

    EXPECT_FALSE(control.findModSourceSelectorPort(HB_ViewControl::kDropOnSelector, nullptr, 3));
    control.applyModSourceDrop(HB_ViewControl::kDropOnSelector, nullptr, 3);
    // The refused source must not leave an undo record either, or the user would have an undo step
    // that changes nothing.
    EXPECT_EQ(viewMan.getUndo().getPending(), nullptr);
    // Source 5 is allowed, but the control has just a selector port, so a drop aimed at a target
    // finds no selector to set.
    EXPECT_FALSE(control.findModSourceSelectorPort(HB_ViewControl::kDropOnTarget, nullptr, 5));
    ASSERT_TRUE(control.findModSourceSelectorPort(HB_ViewControl::kDropOnSelector, nullptr, 5));
    control.applyModSourceDrop(HB_ViewControl::kDropOnSelector, nullptr, 5);
    EXPECT_FLOAT_EQ(bridge.values[size_t(src)], 5.f);
    // The drop leaves its record pending; it has to be committed before undo can return the value
    // from 5 to 1.
    viewMan.commitPendingUndo();
    viewMan.undo();
    EXPECT_FLOAT_EQ(bridge.values[size_t(src)], 1.f); // one step back to the old source

    // a target port before the selector decides: the base only names it
    TestControl both(&viewMan);
    both.connectParameterPort(0, bridge.getParamInfo(amt, false));
    both.connectParameterPort(1, bridge.getParamInfo(src, false));
    EXPECT_TRUE(both.findModTargetPort(HB_ViewControl::kDropOnTarget, nullptr, 5));
    EXPECT_EQ(both.getModTargetParamInfo(HB_ViewControl::kDropOnTarget, nullptr, 5), bridge.getParamInfo(amt, false));
    LogCapture log;
    // With the target at port 0 ahead of the selector at port 1, the drop is only logged with the
    // name given as its base. The selector keeps the value 1 that the undo restored.
    both.applyModSourceDrop(HB_ViewControl::kDropOnSelector, "Lfo", 5);
    EXPECT_TRUE(log.contains("doesn't know how to actually handle Lfo"));
    EXPECT_FLOAT_EQ(bridge.values[size_t(src)], 1.f);
    // A source that is neither known by name nor given by number, here -1, matches no port.
    EXPECT_FALSE(both.findModSourceSelectorPort(HB_ViewControl::kDropOnSelector, "no such source", -1));
}

TEST(HB_ViewControlEditing, OnlyPageContainersOfferToCreateControls)
{
    class PageControl : public TestControl
    {
      public:
        PageControl(HB_ViewMan* viewMan, HB_Rect bounds) : TestControl(viewMan, bounds) { mIsPageContainer = true; }
    };
    EditingRig rig;
    rig.viewMan->setEditMode(true);
    auto* page = new PageControl(rig.viewMan.get(), {100.f, 50.f, 200.f, 200.f});
    rig.top->addChildControl(page);
    // Searches the native menu as the latest performEditMenu call filled it, and gives null when
    // no entry has the title.
    auto findEntry = [&rig](const char* title) -> const HB_NativeMenuEntry*
    {
        for (int32_t n = 1; n <= rig.viewMan->getNativeMenuCount(); ++n)
            if (const HB_NativeMenuEntry* e = rig.viewMan->getNativeMenuEntry(n); e->title && std::strcmp(e->title, title) == 0)
                return e;
        return nullptr;
    };
    CloneableControl* plain = rig.cloneable({0.f, 0.f, 10.f, 10.f});
    plain->performEditMenu({0.f, 0.f}, true);
    EXPECT_EQ(findEntry("create control"), nullptr);

    page->performEditMenu({0.f, 0.f}, true);
    ASSERT_NE(findEntry("create control"), nullptr);
    // The entry is titled with the type name from the registry, so the type registered by the rig
    // can be chosen here.
    const HB_NativeMenuEntry* item = findEntry("EditingCloneable");
    ASSERT_NE(item, nullptr);
    // The point passed here places the new control, not the (0, 0) given to performEditMenu. It is
    // taken as view coordinates: the page's own origin of 100, 50 is not added.
    EXPECT_EQ(page->handleMenuPerformed({130.f, 70.f}, HB_ViewControl::kEditMenuSource, true, item), 1);
    auto* created = dynamic_cast<CloneableControl*>(page->getFirstChild());
    ASSERT_NE(created, nullptr);
    EXPECT_FLOAT_EQ(created->getBounds().x, 130.f); // where the menu was opened
    EXPECT_FLOAT_EQ(created->getBounds().y, 70.f);
    EXPECT_NE(created->getEditFlags() & HB_ViewControl::kEditMode, 0u);
    EXPECT_TRUE(created->isVisible());
}

namespace
{

// Sets the page container flag, without which the menu would have no "create control" entry.
class ModuleFillPage : public TestControl
{
  public:
    ModuleFillPage(HB_ViewMan* viewMan, HB_Rect bounds) : TestControl(viewMan, bounds) { mIsPageContainer = true; }
};

} // namespace

TEST(HB_ViewControlEditing, ModuleItemsListTheEnginesModulesAndAskForTheirControls)
{
    TableBridge bridge;
    // The bridge starts with two modules of its own, so this one gets index 2, the module that
    // "Attack" is added to below.
    bridge.addModule("Env1");
    bridge.add(viewcoretest::floatParameter("Attack", 0, 1), 2, 0.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    // Registers the real control types in place of the rig's single test type, since filling a
    // page has to create a Knob.
    viewMan.registerControls();
    auto* top = new TestControl(&viewMan, {0.f, 0.f, 400.f, 300.f});
    viewMan.addTopControl(top, false);
    viewMan.setEditMode(true);
    auto* page = new ModuleFillPage(&viewMan, {10.f, 10.f, 200.f, 200.f});
    top->addChildControl(page);
    page->performEditMenu({20.f, 20.f}, true);

    // the "module" submenu of "create control": one item per module, in the engine's order
    int32_t submenu = -1;
    // Stops at the first entry titled "module" that also has the submenu flag, so an ordinary item
    // with the same title is passed over.
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount() && submenu < 0; ++n)
        if (const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
            e->title && std::strcmp(e->title, "module") == 0 && (e->flags & kNativeMenuSubMenu))
            submenu = e->id;
    ASSERT_GE(submenu, 0);
    std::vector<const HB_NativeMenuEntry*> items;
    // An entry names the submenu it belongs to in the low byte of its flags, which is compared
    // with the submenu's id.
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
        if (const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n); int32_t(e->flags & 0xFF) == submenu)
            items.push_back(e);
    const char* keys[] = {"VAzad", "Osc1", "Env1"};
    ASSERT_EQ(items.size(), std::size(keys));
    for (size_t m = 0; m < items.size(); ++m)
    {
        EXPECT_STREQ(items[m]->title, keys[m]);
        // Command 3 in the low 16 bits and the module index above them: for Env1, index 2, the id
        // is 3 + 131072 = 131075.
        EXPECT_EQ(items[m]->id, 3 + (int32_t(m) << 16)) << keys[m];
    }

    // choosing a module fills the page with that module's controls
    EXPECT_EQ(page->handleMenuPerformed({20.f, 20.f}, HB_ViewControl::kEditMenuSource, true, items[2]), 1);
    auto* knob = dynamic_cast<HB_ViewControl*>(page->getFirstChild());
    ASSERT_NE(knob, nullptr);
    EXPECT_STREQ(knob->getTypeName(), "Knob");
    ASSERT_NE(knob->getParamInfo(0), nullptr);
    EXPECT_STREQ(knob->getParamInfo(0)->shortName, "Attack");
}

// With the construction history on, a copy follows the bounds of the control it was made from and
// of none other; when that one goes, the copy follows the one it came from in turn.
TEST(HB_ViewControlEditing, ACopyFollowsOnlyItsPrototypeAndThenThePrototypesOwn)
{
    EditingRig rig;
    // Switched on before any copy is made; with it, changes to a control's bounds are passed to
    // its copies.
    rig.viewMan->getEditState().setConstructionHistory(true);
    CloneableControl* source = rig.cloneable({10.f, 10.f, 20.f, 20.f});
    CloneableControl* other = rig.cloneable({100.f, 10.f, 20.f, 20.f});
    HB_ViewControl* copy = source->clone(false, nullptr, 0.f, 40.f);
    ASSERT_NE(copy, nullptr);
    HB_ViewControl* copyOfCopy = copy->clone(false, nullptr, 0.f, 40.f);
    ASSERT_NE(copyOfCopy, nullptr);
    ASSERT_EQ(copyOfCopy->getPrototype(), copy);

    // The arguments are changes, not new bounds: this one widens the other control by 7, which
    // must not reach the copy.
    other->setBounds(false, 0.f, 0.f, 7.f, 0.f);
    EXPECT_FLOAT_EQ(copy->getBounds().w, 20.f) << "another control's change";
    // The change runs down the chain, source to copy to copyOfCopy, and is applied once at each
    // step: 20 + 5 = 25, not 30 at the end.
    source->setBounds(false, 0.f, 0.f, 5.f, 0.f);
    EXPECT_FLOAT_EQ(copy->getBounds().w, 25.f) << "its prototype's change";
    EXPECT_FLOAT_EQ(copyOfCopy->getBounds().w, 25.f) << "passed on through the copy";

    // Taken out of the tree before it is deleted, so that its parent does not keep a pointer to
    // it.
    copy->unlink();
    delete copy;
    // Deleting the copy hands its own prototype on, so the later copy is not left pointing at a
    // destroyed control.
    EXPECT_EQ(copyOfCopy->getPrototype(), source);
    // Reaches the remaining copy directly now: 25 + 3 = 28.
    source->setBounds(false, 0.f, 0.f, 3.f, 0.f);
    EXPECT_FLOAT_EQ(copyOfCopy->getBounds().w, 28.f) << "the prototype's own, once its prototype went";
}
