/*
 * Checks what registerControls() leaves behind: the order and sizes of the control type table,
 * then the colours, converters, cursors and type records a view manager can look up, and last that
 * layout types can be created by name. The first test reads the table alone. The other two build a
 * view manager over a TableBridge and start a LogCapture before registering, because a type that
 * is skipped or has no class shows up only in the log.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_Colour.h"
#include "Model/HB_ValueToString.h"
#include "Scripts/HB_ControlTypeTable.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

TEST(HB_ViewManControls, TheTypeTableKeepsItsOrderAndSizes)
{
    const auto table = getControlTypeTable();
    ASSERT_EQ(table.size(), 97u);
    EXPECT_STREQ(table.front().name, "BumpFilter");
    const struct
    {
        const char* name;
        float w, h;
    } cases[] = {{"Layout-Spacer", 10, 10}, {"ShapeEditView", 300, 100}, {"EditMenus", 64, 12},
                 {"Display", 64, 12},       {"Knob", 48, 48},            {"Grid", 200, 100},
                 {"KeyboardV2", 720, 108}};
    for (const auto& c : cases)
    {
        const HB_ControlTypeRow* row = nullptr;
        // The search runs to the end, so the last row of a given name is the one compared. A
        // missing name leaves the pointer null, and the ASSERT stops the test before it is
        // dereferenced.
        for (const HB_ControlTypeRow& r : table)
            if (std::strcmp(r.name, c.name) == 0) row = &r;
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->defaultWidth, c.w) << c.name;
        EXPECT_EQ(row->defaultHeight, c.h) << c.name;
    }
    int flagged = 0;
    for (const HB_ControlTypeRow& r : table)
        flagged += r.flags == 0x1700;
    EXPECT_EQ(flagged, 55);
}

TEST(HB_ViewManControls, AnEditorGetsColoursConvertersAndCursors)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    LogCapture log;
    viewMan.registerControls();

    const struct
    {
        const char* name;
        // Channels are fractions of 255, so 127 gives about 0.498 and 128 about 0.502. The saved
        // column is compared with isOutputEnabled().
        float red, alpha;
        bool saved;
    } colours[] = {{"black", 0, 1, false},        {"trans grey", 127.f / 255, 128.f / 255, false},
                   {"greyC0", 192.f / 255, 1, false}, {"WireC1", 1, 1, true},
                   {"CC select", 0, 1, true}};
    for (const auto& c : colours)
    {
        HB_Colour* colour = viewMan.getColour(c.name);
        ASSERT_NE(colour, nullptr) << c.name;
        EXPECT_FLOAT_EQ(colour->getRed(), c.red) << c.name;
        EXPECT_FLOAT_EQ(colour->getAlpha(), c.alpha) << c.name;
        EXPECT_EQ(colour->isOutputEnabled(), c.saved) << c.name;
    }
    int count = 0;
    // A null name yields the head of the sibling list of colours, so the loop counts them all;
    // adding or removing a registered colour changes the 29.
    for (HB_Tree* node = viewMan.getColour(nullptr); node; node = node->getNextSibling())
        ++count;
    EXPECT_EQ(count, 29);

    for (const char* name : {"generic", "ratio", "dbval", "onoff", "empty", "onetwo", "bipolarUnipolar"})
        EXPECT_NE(viewMan.getRegistry()->findValueToString(name), nullptr) << name;
    EXPECT_EQ(viewMan.getSkin().getCursors().size(), 12u);
    EXPECT_EQ(viewMan.getSkin().getCursors().begin()->first, "System.Arrow");
    EXPECT_TRUE(viewMan.getSkin().getCursors().count("System.OpenHand"));

    // every row of the table has its class
    EXPECT_FALSE(log.contains("is not built yet"));
    EXPECT_NE(viewMan.getRegistry()->findControlTypeInfo("UnoSplineSelect"), nullptr);
}

TEST(HB_ViewManControls, TheLayoutTypesJoinAndSkinsCreateThem)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    LogCapture log;
    viewMan.registerControls();
    for (const char* name : {"Layout-LineFlow", "Layout-Stack", "Layout-Spacer"})
    {
        EXPECT_FALSE(log.contains(std::string("control type ") + name + " skipped")) << name;
        const HB_ControlTypeInfo* type = viewMan.getRegistry()->findControlTypeInfo(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_EQ(type->menuCategory, uint32_t(kMenuLayout)) << name;
        // Null bounds make the control take its type's default size, which the width check relies
        // on. The test owns the control and destroys it before the view manager.
        std::unique_ptr<HB_ViewControl> control(viewMan.createControl(name, nullptr));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_STREQ(control->getTypeName(), name);
        EXPECT_EQ(control->getBounds().w, type->defaultWidth) << name;
    }
}
