/*
 * Checks cursors of two sorts: system cursors made from a kind number, and skin cursors made from
 * a graphic, a hotspot and an optional size. The current cursor and the hide count are shared by
 * the whole process rather than held by a cursor object, so tests activate a known cursor before
 * they check isCurrent(). The last test gathers the cursor names that a tree of controls asks for.
 */
#include "ViewMan/Input/HB_Cursor.h"

#include "Drawing/HB_Graphic.h"
#include "TestSupport.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

// A graphic with a name and a size but no picture; the cursor code under test reads only these, so
// draw() can stay empty.
class CursorTestGraphic : public HB_Graphic
{
  public:
    CursorTestGraphic(const char* name, float w, float h) : HB_Graphic(nullptr, 0)
    {
        setName(name);
        setWidth(w);
        setHeight(h);
    }
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override {}
};

// Returns what writeCursorLine prints, caught in memory. The stream gets one byte less than the
// zeroed buffer, so the text stays terminated however long it is, and fclose must come before the
// return because it flushes the text into the buffer.
std::string cursorLine(const HB_Cursor& cursor)
{
    char buffer[256] = {};
    FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
    cursor.writeCursorLine(file);
    std::fclose(file);
    return buffer;
}

// A control naming cursors, as the curve editor does.
class CursorUser : public viewcoretest::TestControl, public HB_CursorProtocol
{
  public:
    CursorUser(HB_ViewMan* viewMan, std::vector<std::string> names)
        : viewcoretest::TestControl(viewMan), mNames(std::move(names))
    {
    }
    std::vector<std::string> getCursorNames() const override { return mNames; }

  private:
    std::vector<std::string> mNames;
};

} // namespace

TEST(HB_Cursor, SystemCursorsByKind)
{
    // Kinds 0 and 11 are the ends of the valid range. On either side of it, at -1 and 12, the name
    // is the bare prefix "System." and there is no platform cursor behind it.
    const struct
    {
        int kind;
        const char* name;
        bool platform;
    } cases[] = {{0, "System.Arrow", true},         {1, "System.DragMove", true}, {9, "System.ContextualMenu", true},
                 {11, "System.OpenHand", true},     {12, "System.", false},       {-1, "System.", false}};
    for (const auto& c : cases)
    {
        const HB_Cursor cursor = HB_Cursor::createSystemCursor(c.kind);
        EXPECT_EQ(cursor.getName(), c.name);
        EXPECT_EQ(cursor.isSystemCursor(), c.platform) << c.kind;
        EXPECT_EQ(cursor.getGraphic(), nullptr);
    }
    EXPECT_TRUE(HB_Cursor::createSystemCursor(0).isArrow());

    // A system cursor ignores all three setters: the hotspot stays at 0, the graphic stays null
    // and no size is reported.
    HB_Cursor system = HB_Cursor::createSystemCursor(7);
    CursorTestGraphic graphic("g", 8, 8);
    system.setHotspot({3, 4});
    system.setGraphic(&graphic);
    system.setSize({16, 16}, true);
    EXPECT_EQ(system.getHotspot().x, 0.f);
    EXPECT_EQ(system.getGraphic(), nullptr);
    bool hasSize = true;
    system.getSize(&hasSize);
    EXPECT_FALSE(hasSize);
}

TEST(HB_Cursor, SkinCursorLinesAndSizes)
{
    CursorTestGraphic graphic("handGraphic", 24, 20);
    // With no size given, the effective size is that of the graphic, 24 by 20, and the written
    // line leaves the size out. Once 16 by 16 is set, it takes over in both places.
    HB_Cursor cursor("Hand", &graphic, {3, 4}, {}, false);
    EXPECT_EQ(cursorLine(cursor), "CURSOR name='Hand' graphic='handGraphic' hotspot='3.00, 4.00'\n");
    EXPECT_EQ(cursor.getEffectiveSize().x, 24.f);
    EXPECT_EQ(cursor.getEffectiveSize().y, 20.f);
    EXPECT_FALSE(cursor.isSystemCursor());

    cursor.setSize({16, 16}, true);
    EXPECT_EQ(cursorLine(cursor),
              "CURSOR name='Hand' graphic='handGraphic' hotspot='3.00, 4.00' size='16.00, 16.00'\n");
    EXPECT_EQ(cursor.getEffectiveSize().x, 16.f);

    cursor.setHotspot({1.5f, 2});
    EXPECT_EQ(cursor.getHotspot().x, 1.5f);
    EXPECT_EQ(cursor.getName(), "Hand");
}

TEST(HB_Cursor, MissingGraphicLogsOnceAndCannotBeShown)
{
    LogCapture log;
    HB_Cursor cursor("Lost", nullptr, {3, 4}, {}, false);
    const std::string message = "ERROR(Cursor::Impl): Could not create Cursor without graphic.";
    // Equal first and last positions mean the message was logged once. They are also equal when it
    // is absent altogether, so the next check is needed as well.
    EXPECT_EQ(log.text().find(message), log.text().rfind(message));
    EXPECT_TRUE(log.contains(message));
    EXPECT_FALSE(cursor.hasPlatformCursor());
    EXPECT_EQ(cursorLine(cursor), "");

    const HB_Cursor shown = HB_Cursor::createSystemCursor(5);
    shown.activate();
    // Activating a cursor that has no platform cursor changes nothing, so the one shown before
    // stays current. The same holds for the default-constructed cursor below.
    cursor.activate();
    EXPECT_TRUE(shown.isCurrent());

    const HB_Cursor empty;
    EXPECT_EQ(empty.getName(), "");
    EXPECT_EQ(empty.getHotspot().x, 0.f);
    EXPECT_EQ(empty.getGraphic(), nullptr);
    empty.activate();
    EXPECT_TRUE(shown.isCurrent());
}

TEST(HB_Cursor, HidingNestsAndMovingKeepsTheCurrentCursor)
{
    HB_Cursor first = HB_Cursor::createSystemCursor(8);
    first.activate();
    // Hides are counted: after two hides and one unhide the cursor is still hidden, and only the
    // second unhide shows it.
    HB_Cursor::hide();
    HB_Cursor::hide();
    HB_Cursor::unhide();
    EXPECT_TRUE(HB_Cursor::isHidden());
    EXPECT_FALSE(first.isCurrent());
    HB_Cursor::unhide();
    EXPECT_FALSE(HB_Cursor::isHidden());
    EXPECT_FALSE(first.isCurrent()); // the arrow shows again

    first.activate();
    // The state of being current moves along with the platform cursor, so the moved-from object
    // must no longer claim it.
    HB_Cursor moved(std::move(first));
    EXPECT_TRUE(moved.isCurrent());
    EXPECT_FALSE(first.isCurrent());
}

TEST(HB_Cursor, CollectsSortedDistinctNamesOfATree)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    auto* root = new viewcoretest::TestControl(&viewMan);
    viewMan.addTopControl(root, false);
    // The duplicates are deliberate: one name repeats within a control and another is shared by
    // parent and child. Five names in all come out as three, sorted, and the child without the
    // cursor protocol adds none.
    auto* a = new CursorUser(&viewMan, {"System.OpenHand", "System.Arrow", "System.OpenHand"});
    auto* b = new CursorUser(&viewMan, {"System.Arrow", "Skin.Pen"});
    root->addChildControl(a);
    a->addChildControl(b);
    root->addChildControl(new viewcoretest::TestControl(&viewMan));
    EXPECT_EQ(HB_Cursor::collectCursorNames(root),
              (std::vector<std::string>{"Skin.Pen", "System.Arrow", "System.OpenHand"}));
}
