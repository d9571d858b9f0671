/*
 * Follows view managers from construction to destruction and checks what they leave in the engine
 * and in records shared by the process. In most tests a TableBridge stands in for the engine: it
 * supplies parameters such as UI_op and PAGE, takes changes from the host side and keeps what the
 * editor sends. Each bridge is declared before its view manager, so it outlives it. Instance
 * records are matched by product, so the process description is set before initialize. The
 * instance and record counts are process-wide, so an editor left alive by one test would upset
 * another.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Control/HB_ViewControl.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewInstanceRecord.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <gtest/gtest.h>

#include <cstring>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Only the sub name is filled in, cut to leave room for the terminator. It is what makes two
// editors count as the same product here.
HB_ProcessDescription lifecycleProduct(const char* sub)
{
    HB_ProcessDescription description;
    std::strncpy(description.sub, sub, sizeof description.sub - 1);
    return description;
}

TEST(HB_ViewManLifecycle, TheWindowsObjectHostAndItsEngineSide)
{
    TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    EXPECT_STREQ(viewMan.getObjectHost()->getName(), "ViewHost");
    EXPECT_EQ(viewMan.getObjectHost()->getCapacity(), HB_ViewMan::kObjectHostCapacity);
    EXPECT_EQ(viewMan.getHost(), viewMan.getObjectHost()); // registered on its own host
    EXPECT_NE(viewMan.getPrivateEngine(), nullptr);
    EXPECT_TRUE(viewMan.getTickRequests().isModulationHighlightPending()); // the first tick sends one update
    EXPECT_EQ(viewMan.getClipboard().getAllowedOperations(), HB_ViewMan::kDragCopy);
    EXPECT_STREQ(viewMan.getTypeName(), "ViewMan");
    // The call returns false without a root but still leaves a usable size, with a width of 1200.
    HB_Rect size;
    EXPECT_FALSE(viewMan.getScaledWindowSize(&size)); // no root yet
    EXPECT_EQ(size.w, 1200.f);
}

TEST(HB_ViewManLifecycle, OpeningAnEditorCountsItInTheEngine)
{
    TableBridge counted;
    const int32_t opened = counted.add(floatParameter("UI_op", 0.f, 1000.f), 0, 4.f);
    {
        // The inner scope destroys the editor before sent is examined, so the single entry covers
        // its whole life: opening sends the count, closing sends nothing back.
        HB_ViewMan viewMan(&counted, 0, nullptr);
        // This is the value read before counting: the getter gives 4 while the engine is sent 5.
        EXPECT_EQ(viewMan.getUIOpenCounter(), 4);
    }
    ASSERT_EQ(counted.sent.size(), 1u);
    EXPECT_EQ(counted.sent[0], (std::pair<int32_t, float>{opened, 5.f}));

    // An engine without the UI_op parameter gets no message, and the counter reads 0.
    TableBridge plain;
    HB_ViewMan viewMan(&plain, 0, nullptr);
    EXPECT_EQ(viewMan.getUIOpenCounter(), 0);
    EXPECT_TRUE(plain.sent.empty());
}

TEST(HB_ViewManLifecycle, EditorsOfOneProductShareAnInstanceRecord)
{
    // The totals below are absolute, so the test stops at once if another editor is alive.
    ASSERT_EQ(HB_ViewMan::getInstanceCount(), 0);
    TableBridge bridgeA, bridgeB, bridgeC;
    auto first = std::make_unique<HB_ViewMan>(&bridgeA, 0, nullptr);
    auto second = std::make_unique<HB_ViewMan>(&bridgeB, 0, nullptr);
    auto other = std::make_unique<HB_ViewMan>(&bridgeC, 0, nullptr);
    for (HB_ViewMan* viewMan : {first.get(), second.get()})
    {
        viewMan->setProcessDescription(lifecycleProduct("Quenta3"));
        viewMan->initialize();
    }
    other->setProcessDescription(lifecycleProduct("Other"));
    other->initialize();
    EXPECT_EQ(first->getInstanceRecord(), second->getInstanceRecord());
    EXPECT_EQ(first->getInstanceViewCount(), 2u);
    // Three editors but two products, so two records.
    EXPECT_EQ(HB_ViewInstanceRecord::count(), 2);
    EXPECT_EQ(HB_ViewMan::getInstanceCount(), 3);
    {
        LogCapture log;
        first.reset();
        // The 1 in this message is not the total of HB_ViewInstanceRecord::count(), which is still
        // 2 further down.
        EXPECT_TRUE(log.contains("Records Still existing: 1"));
    }
    second.reset();
    EXPECT_EQ(HB_ViewInstanceRecord::count(), 2); // the other product's editor is still open
    LogCapture log;
    // The last editor of the process goes, and only then are both records deleted. Quenta3's
    // record has outlived its own two editors until now.
    other.reset();
    EXPECT_EQ(HB_ViewInstanceRecord::count(), 0);
    EXPECT_TRUE(log.contains("~HB_ViewInstanceRecord for Quenta3"));
    EXPECT_TRUE(log.contains("~HB_ViewInstanceRecord for Other"));
}

TEST(HB_ViewManLifecycle, TopLevelControlsBecomeTheRootAndItsSiblings)
{
    TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    auto* root = new TestControl(&viewMan, {0.f, 0.f, 400.f, 300.f});
    auto* second = new TestControl(&viewMan);
    viewMan.addTopControl(root, false);
    viewMan.addTopControl(second, false);
    EXPECT_EQ(viewMan.getRootControl(), root);
    EXPECT_EQ(root->getNextSibling(), second);
    EXPECT_EQ(second->getHost(), viewMan.getObjectHost());
    viewMan.setGUIScale(2.f);
    // The reciprocal of the GUI scale: 1 / 2. The window goes the other way, 400 * 2 = 800.
    EXPECT_FLOAT_EQ(viewMan.scaleToDevice(), 0.5f);
    HB_Rect size;
    EXPECT_TRUE(viewMan.getScaledWindowSize(&size));
    EXPECT_EQ(size.w, 800.f);
    viewMan.setGUIScale(std::numeric_limits<float>::quiet_NaN()); // refused
    EXPECT_FLOAT_EQ(viewMan.getGUIScale(), 2.f);
}

TEST(HB_ViewManLifecycle, RecentParametersFormARingOfTen)
{
    HB_ViewMan viewMan;
    HB_parameter touched[12] = {
        floatParameter("P0", 0.f, 1.f), floatParameter("P1", 0.f, 1.f), floatParameter("P2", 0.f, 1.f),
        floatParameter("P3", 0.f, 1.f), floatParameter("P4", 0.f, 1.f), floatParameter("P5", 0.f, 1.f),
        floatParameter("P6", 0.f, 1.f), floatParameter("P7", 0.f, 1.f), floatParameter("P8", 0.f, 1.f),
        floatParameter("P9", 0.f, 1.f), floatParameter("PA", 0.f, 1.f), floatParameter("PB", 0.f, 1.f)};
    // Taken by reference on purpose: the ring hands back the addresses it was given, and a loop
    // copy would have no lasting one.
    for (const HB_parameter& p : touched) viewMan.getRecentParameters().touch(&p);
    // Position 1 is the latest touch and higher positions go back in time, so 10 is touched[11 -
    // 9]. The first two of the twelve have been overwritten.
    EXPECT_EQ(viewMan.getRecentParameters().get(1), &touched[11]);
    EXPECT_EQ(viewMan.getRecentParameters().get(10), &touched[2]);
    EXPECT_EQ(viewMan.getRecentParameters().get(0), &touched[2]); // the slot the next touch overwrites
    // Valid positions are 0 to 10. Anything outside gives null and does not wrap round.
    EXPECT_EQ(viewMan.getRecentParameters().get(11), nullptr);
    EXPECT_EQ(viewMan.getRecentParameters().get(-1), nullptr);
}

TEST(HB_ViewManLifecycle, PageNamesAreAnnouncedOldThenNew)
{
    TableBridge bridge;
    const int32_t page = bridge.add(floatParameter("PAGE", 0.f, 8.f), 0, 0.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    auto* root = new TestControl(&viewMan);
    viewMan.addTopControl(root, false);
    std::vector<std::pair<int32_t, std::string>> announced;
    auto* listener = new TestControl(&viewMan);
    root->addChildControl(listener);
    // Value 0 comes with the name of the page being left, 1 with the new one. The text is copied
    // into a string during the call, so the later comparison does not depend on the sender's
    // buffer.
    listener->registerMsgHandler(79, [&](HB_Object*, int32_t value, void* data)
                                 { announced.emplace_back(value, static_cast<const char*>(data)); });
    const float third = 3.f;
    bridge.extern_setParameter(page, &third, false); // the host turns the page
    EXPECT_STREQ(viewMan.getPageName(), "#page3");
    // No page had a name before this change, so the old name is announced as an empty string, not
    // left out.
    EXPECT_EQ(announced, (std::vector<std::pair<int32_t, std::string>>{{0, ""}, {1, "#page3"}}));
    bridge.extern_setParameter(page, &third, false);
    EXPECT_EQ(announced.size(), 2u); // unchanged: nothing announced
}

} // namespace
