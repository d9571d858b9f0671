#include "Controls/Modulation/HB_View_ModMatrixRack.h"

#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Modulation/ModulationTestRig.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Controls/Racks/ModMatrixPaneObserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

const char* kMatrixRackSkin =
    "CONTROL type='Pane' name='Proto' parent='root' bounds='0 260 180 20'\n"
    "CONTROL type='Label' name='SlotIndexLabel' parent='Proto' bounds='0 0 20 12'\n"
    "CONTROL type='Button On-Off' name='SlotDeleteButton' parent='Proto' bounds='30 0 20 12'\n"
    "CONTROL type='TestModClient' name='SlotSource' parent='Proto' bounds='60 0 40 12'\n"
    "PARAMETER control='SlotSource' port='Value' module='MM1' parameter='Source'\n"
    "CONTROL type='ModMatrixRack' name='Rack' parent='root' bounds='200 0 180 250'\n"
    "PROPERTY control='Rack' name='SlotPrototype' id='1' value='Proto'\n";

// A rack over twelve slots; the prototype has three layers (active, free, inactive).
struct MatrixRackRig
{
    MatrixRackRig() : m(kMatrixRackSkin, 12, 420, 300)
    {
        auto* proto = m.rig->controlAs<HB_View_Pane>("Proto");
        proto->addLayer();
        proto->addLayer();
        rack = m.rig->controlAs<HB_View_ModMatrixRack::Control>("Rack");
        rack->setVisible(false);
        rack->setVisible(true);
    }
    void use(int slot, float source, float dest, float via = 0.f)
    {
        const std::string key = "MM" + std::to_string(slot);
        m.bridge.set(key.c_str(), "Source", source);
        m.bridge.set(key.c_str(), "Dest1", dest);
        m.bridge.set(key.c_str(), "Via", via);
    }
    // five slots whose sources, destinations and vias sort apart in every mode
    void useFiveSlots()
    {
        use(1, 4.f, 30.f, 2.f);
        use(2, 3.f, 40.f, 2.f);
        use(3, 2.f, 20.f, 1.f);
        use(4, 1.f, 0.f, 1.f);
        use(5, 1.f, -1.f, 3.f);
    }
    std::vector<std::string> members() { return rack->collectMemberNames(); }

    modtest::ModulationRig m;
    HB_View_ModMatrixRack::Control* rack = nullptr;
};

std::vector<std::string> rackSlotNames(std::initializer_list<int> slots)
{
    std::vector<std::string> names;
    for (int s : slots)
        names.push_back("MM" + std::to_string(s));
    return names;
}

} // namespace

TEST(HB_View_ModMatrixRack, EverySlotHasAViewAndOnlyTheFirstFreeOneIsOffered)
{
    MatrixRackRig r;
    ASSERT_NE(r.rack->findItem("MM12"), nullptr);
    EXPECT_EQ(r.members(), rackSlotNames({1}));
    auto* first = dynamic_cast<HB_View_Pane*>(r.rack->findItem("MM1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getCurrentLayer(), 1) << "the free slot's look";
    for (int s = 1; s <= 12; ++s)
        r.use(s, float(s), float(100 - s));
    EXPECT_EQ(r.members(), rackSlotNames({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << "no free slot is left";
    EXPECT_EQ(first->getCurrentLayer(), 0);
}

TEST(HB_View_ModMatrixRack, SortModesOrderTheUsedSlots)
{
    struct Case
    {
        int32_t mode;
        std::vector<std::string> expected; // slots comparing equal come in any order: only these are fixed
    };
    const Case cases[] = {
        {HB_View_ModMatrixRack::kSortTarget, rackSlotNames({3, 1, 2})}, // then MM4 (Dest 0) and MM5 (none)
        {HB_View_ModMatrixRack::kSortVia, rackSlotNames({4, 3, 2, 1, 5})},
        {HB_View_ModMatrixRack::kSortSource, rackSlotNames({4, 5, 3, 2, 1})},
        {7, rackSlotNames({1, 2, 3, 4, 5, 6})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        MatrixRackRig r;
        r.useFiveSlots();
        r.rack->getCache().altSortMode = c.mode;
        const std::vector<std::string> listed = r.members();
        ASSERT_EQ(listed.size(), 6u);
        EXPECT_EQ(listed.back(), "MM6") << "the free slot closes the list";
        EXPECT_EQ(
            std::vector<std::string>(listed.begin(), listed.begin() + std::ptrdiff_t(c.expected.size())),
            c.expected);
    }
}

TEST(HB_View_ModMatrixRack, SlotViewsAreNamedAndNumberedAfterTheirSlot)
{
    MatrixRackRig r;
    for (int s = 1; s <= 12; ++s)
    {
        const std::string name = "MM" + std::to_string(s);
        auto* label = dynamic_cast<HB_View_Label*>(r.m.rig->control((name + " SlotIndexLabel").c_str()));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_STREQ(label->getText(),
                     s < 10 ? ("0" + std::to_string(s)).c_str() : std::to_string(s).c_str());
        auto* pane = dynamic_cast<HB_View_Pane*>(r.rack->findItem(name));
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->isModMatrixSlot);
        EXPECT_NE(dynamic_cast<ModMatrixPaneObserver*>(pane->getObservers()), nullptr) << name;
        auto* source = r.m.rig->control((name + " SlotSource").c_str());
        ASSERT_NE(source->getParamInfo(0), nullptr);
        EXPECT_EQ(source->getParamInfo(0)->paramNumber, r.m.bridge.index(name.c_str(), "Source"));
    }
}

TEST(HB_View_ModMatrixRack, TheDeleteButtonDeletesItsSlotWithOneUndoStep)
{
    MatrixRackRig r;
    for (int s = 1; s <= 12; ++s)
        r.use(s, float(s), float(100 + s));
    auto* button = r.m.rig->controlAs<HB_View_Button>("MM12 SlotDeleteButton");
    ASSERT_NE(button, nullptr);
    const size_t before = r.m.rig->undoSteps().size();
    ASSERT_EQ(button->menuDelegate, r.rack);
    vecT<float> p{}; // the press as the button hands it to its delegate
    r.rack->menuDelegate_performMenu(button, &p, 0);
    ASSERT_EQ(r.m.rig->undoSteps().size(), before + 1);
    EXPECT_EQ(r.m.rig->undoSteps().back(), "ModMatrix Complete Undo");
    EXPECT_EQ(r.m.bridge.get("MM12", "Source"), 0.f);
    EXPECT_EQ(r.m.bridge.get("MM11", "Source"), 11.f);
    EXPECT_EQ(r.members().back(), "MM12") << "offered as the free slot";
}

TEST(HB_View_ModMatrixRack, AFreedSlotInTheMiddleIsDeletedAndTheUsedSlotsMoveUp)
{
    MatrixRackRig r;
    for (int s = 1; s <= 5; ++s)
        r.use(s, float(s), float(100 + s));
    r.use(3, 3.f, -1.f); // every Dest of slot 3 cleared, slot 5 still used
    const float none = 0.f;
    r.m.rig->control("MM3 SlotSource")->setAndSendParameterValue(0, &none); // the user clears its Source
    r.m.rig->tick();
    EXPECT_EQ(r.m.bridge.get("MM3", "Source"), 4.f);
    EXPECT_EQ(r.m.bridge.get("MM4", "Source"), 5.f);
    EXPECT_EQ(r.m.bridge.get("MM5", "Source"), 0.f);
    EXPECT_EQ(r.members(), rackSlotNames({1, 2, 3, 4, 5}));

    r.use(4, 0.f, -1.f); // the last used slot only re-lists
    r.rack->onSlotParameterSet(r.m.bridge.index("MM4", "Source"));
    EXPECT_EQ(r.members(), rackSlotNames({1, 2, 3, 4}));
}

TEST(HB_View_ModMatrixRack, ASourceFilterListsTheModulesSlotsFirstAndItsHalfMadeOnesAfter)
{
    MatrixRackRig r;
    r.use(1, 1.f, 30.f); // Env1 with a destination: filtered out
    r.use(2, 4.f, -1.f); // Lfo1 without a destination: partial
    r.use(3, 4.f, 20.f); // Lfo1 with a destination: matched
    r.use(4, 0.f, 25.f); // no source, a destination: partial
    HB_View_ModMatrixRack::Cache& cache = r.rack->getCache();
    cache.filterMode = 1;
    cache.filterTarget = 1;
    std::strcpy(cache.filterText, "Lfo1");
    r.rack->receiveMessage(nullptr, HB_View_StackedRack::kMessagePropertyEdited, 0, cache.filterText);
    EXPECT_EQ(cache.sourceFilterNames, (std::vector<std::string>{"Lfo1"}));
    EXPECT_TRUE(cache.targetFilterNames.empty());
    EXPECT_EQ(r.members(), rackSlotNames({3, 2, 4, 5}));

    std::strcpy(cache.filterText, "NoSuchModule"); // names no module: unfiltered
    r.rack->receiveMessage(nullptr, HB_View_StackedRack::kMessagePropertyEdited, 0, cache.filterText);
    EXPECT_EQ(r.members(), rackSlotNames({1, 2, 3, 4, 5}));
}

TEST(HB_View_ModMatrixRack, HidingReleasesTheMatrixListener)
{
    MatrixRackRig r;
    EXPECT_TRUE(r.m.matrix().hasDeleteListener(r.rack));
    r.rack->setVisible(false);
    EXPECT_FALSE(r.m.matrix().hasDeleteListener(r.rack));
    r.rack->setVisible(true);
    EXPECT_TRUE(r.m.matrix().hasDeleteListener(r.rack));
}

TEST(HB_View_ModMatrixRack, ARackVisibleWhenTheSkinLoadsBuildsItsSlotViewsOnceTheEditorIsInitialised)
{
    modtest::ModulationRig m(kMatrixRackSkin, 12, 420, 300);
    auto* rack = m.rig->controlAs<HB_View_ModMatrixRack::Control>("Rack");
    ASSERT_TRUE(rack->isVisible(false));
    EXPECT_EQ(rack->getFirstChild(), nullptr); // shown before its prototype line was read

    // what the view manager sends once the skin is loaded
    m.rig->root()->broadcastMessage(0, HB_View_StackedRack::kMessageViewInitialized, 0, nullptr);

    EXPECT_EQ(rack->collectMemberNames(), rackSlotNames({1}));
    EXPECT_TRUE(m.rig->control("MM12 SlotSource") != nullptr);
}

// The rack's own timer work (the sort port) comes besides the stacked rack's: the usage hint that
// two clicks show fades with the ticks here too, and a second pair of clicks fades it out quickly.
TEST(HB_View_ModMatrixRack, TheUsageHintFadesWithTheTicks)
{
    MatrixRackRig r;
    r.rack->userHints = 2;
    const vecT<float> low{290.f, 245.f};
    r.rack->mouseDown(&low, 0);
    r.rack->mouseDown(&low, 0);
    ASSERT_EQ(r.rack->getHintAlpha(), 8.f) << "two clicks show the hint";
    r.m.rig->tick();
    EXPECT_FLOAT_EQ(r.rack->getHintAlpha(), 7.99f) << "a tick fades it";
    std::this_thread::sleep_for(std::chrono::milliseconds(260)); // past the guard against a quick click
    r.rack->mouseDown(&low, 0);
    r.rack->mouseDown(&low, 0);
    r.m.rig->tick(60);
    EXPECT_LE(r.rack->getHintAlpha(), 0.f) << "faded out";
}

// With no sort mode waiting and no hint fading the rack's timer rests off the chain, shown or
// hidden; a mode reaching the sort port brings it back, and the next tick sorts the slots by it.
TEST(HB_View_ModMatrixRack, ItsTimerRestsUntilTheSortPortMoves)
{
    for (const bool shown : {true, false})
    {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        MatrixRackRig r;
        r.useFiveSlots();
        if (!shown) r.rack->setVisible(false);
        const auto onChain = [&r]
        {
            for (HB_ViewControl* c = r.m.rig->viewMan().getTimerChainHead(); c; c = c->getTimerNext())
                if (c == r.rack) return true;
            return false;
        };
        r.m.rig->tick();
        EXPECT_FALSE(onChain()) << "nothing to take";
        r.rack->getCache().sortPortConnected = true;
        const float bySource = HB_View_ModMatrixRack::kSortSource;
        r.rack->setParameterValue(0, &bySource); // as the editor hands a port its value
        r.m.rig->tick();
        std::vector<std::string> laidOut; // the rack's members, not a fresh listing
        for (const HB_ViewControl* member : r.rack->getMembers())
            laidOut.push_back(member->getName());
        ASSERT_GE(laidOut.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(laidOut.begin(), laidOut.begin() + 5),
                  rackSlotNames({4, 5, 3, 2, 1}))
            << "the mode taken in the tick";
        EXPECT_FALSE(onChain()) << "taken: it rests again";
    }
}
