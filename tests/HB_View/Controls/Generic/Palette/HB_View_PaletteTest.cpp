// The tool palette: clients in eight slots, the display list built from the first client's items
// and rebuilt when that list changes, script lines, satellites, the grid layout and its animation,
// drawing of every item kind, presses, drags, the wheel, stacks, hover and the editor menu.

#include "Controls/Generic/Palette/HB_View_Palette.h"
#include "Drawing/HB_Graphic.h"
#include "Scripts/iInternalPaletteDrag.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_LayerList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Items keep a pointer to these rows instead of a copy, so the array sits at namespace scope,
// where it outlives the clients that use it.
const char kLevels[][32] = {"Low", "Medium", "High", ""};

// Fills in the fields a test relies on and leaves the others at their defaults. The name is cut to
// fit its array and stays terminated. A graphicValue of 1 is the resting state of an icon, from
// which a hover dips it to 0.
PaletteItem toolItem(int32_t id, int32_t group, const char* name, int32_t kind)
{
    PaletteItem item;
    item.id = id;
    item.group = group;
    std::snprintf(item.name, sizeof item.name, "%s", name);
    item.kind = kind;
    item.visible = item.enabled = true;
    item.graphicValue = 1.f;
    return item;
}

// A client control with items of every kind; it applies toggles and values as a real one would.
class FakeTools : public viewcoretest::TestControl, public iPaletteClient
{
  public:
    FakeTools(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds)
    {
        // An item's group is an index into this list: four items belong to 0 and two to 1. With
        // one heading per group the palette lists 6 + 2 = 8 entries.
        mGroupNames = {"Tools", "Shapes"};
        mPaletteItems = {toolItem(11, 0, "Pen", PaletteItem::kKindPlain),
                         toolItem(12, 0, "Snap", PaletteItem::kKindSwitch),
                         toolItem(13, 0, "Grid", PaletteItem::kKindToggle),
                         toolItem(14, 0, "Level", PaletteItem::kKindChoice),
                         toolItem(15, 1, "Go", PaletteItem::kKindPush),
                         toolItem(16, 1, "Steps", PaletteItem::kKindNumber)};
        mPaletteItems[3].choiceNames = kLevels;
        // The value is an index into the names, so a maximum of 2 matches the three of them.
        mPaletteItems[3].maximum = 2;
        mPaletteItems[5].minimum = -5, mPaletteItems[5].maximum = 10;
    }
    const char* getTypeName() const override { return "FakeTools"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new FakeTools(viewMan, bounds);
    }
    // Counts the request and leaves the list as the test has set it up.
    void updatePaletteItems() override { ++updates; }
    void itemValueChanged(int32_t id, int32_t value) override
    {
        // Recorded ahead of the early return, so a test that switches applyChanges off still sees
        // what was reported.
        changes.emplace_back(id, value);
        if (!applyChanges) return;
        // Only the checked state of switches and toggles is applied here. Numbers and choices are
        // left alone, so a changed value in one of those items was written by the palette.
        for (PaletteItem& item : mPaletteItems)
            if (item.id == id &&
                (item.kind == PaletteItem::kKindSwitch || item.kind == PaletteItem::kKindToggle))
                item.checked = value != 0;
        // The palette has to be told after the items have changed, so that it picks up the new
        // state.
        refreshPalette();
    }
    bool handlePaletteKeyEvent(int charCode, uint32_t) override
    {
        keys.push_back(charCode);
        return true;
    }
    // Hands out the list itself. The palette's entries point into it, so growing it can leave them
    // dangling until the palette rebuilds its list.
    std::vector<PaletteItem>& items() { return mPaletteItems; }
    std::vector<std::string>& groups() { return mGroupNames; }
    // Finds the item by id and throws when there is none, which fails the test at once. The
    // reference holds only until the list grows or is cleared.
    PaletteItem& item(int32_t id)
    {
        for (PaletteItem& i : mPaletteItems)
            if (i.id == id) return i;
        throw std::out_of_range("no item");
    }
    std::vector<std::pair<int32_t, int32_t>> changes;
    std::vector<int> keys;
    int updates = 0;
    // When false, reports are recorded but no item changes, as with a client that ignores them.
    bool applyChanges = true;
};

ViewTestRig::Options withTools()
{
    ViewTestRig::Options options;
    // The name must match the type in the skin's CONTROL line, since the control is created
    // through this entry.
    options.controlTypes.push_back(HB_ControlTypeInfo{"FakeTools", 10, 10, 0, FakeTools::create});
    return options;
}

// The palette is 90 wide, which holds four columns of 22 (88). The client sits at x 380, clear of
// it. Tests append further lines, which may set properties on Pal or add controls.
const std::string kToolsSkin = "CONTROL type='FakeTools' name='Tools' parent='root' bounds='380 0 10 10'\n"
                               "CONTROL type='Palette' name='Pal' parent='root' bounds='10 10 90 200'\n"
                               "PROPERTY control='Pal' name='client' id='0' value='Tools'\n";

// A palette read from a skin, attached to its fake client, animations off.
struct ToolPaletteRig
{
    explicit ToolPaletteRig(const std::string& extra = "", int width = 400, int height = 240)
        : rig(kToolsSkin + extra, width, height, withTools())
    {
        palette = rig.controlAs<HB_View_Palette>("Pal");
        tools = rig.controlAs<FakeTools>("Tools");
        // Must come before the layout below: at speed 0 entries go straight to their places, so
        // tests can read positions without ticking. Tests about gliding raise the speed
        // afterwards.
        rig.viewMan().getAnimationManager().setSpeed(0);
        palette->setEditFlags(0);
        palette->layoutItems();
    }
    // Walks the view manager's linked list of controls that receive ticks. A palette at rest takes
    // itself off that list, which is how the tests see that it is idle.
    bool onTimerChain()
    {
        for (HB_ViewControl* c = rig.viewMan().getTimerChainHead(); c; c = c->getTimerNext())
            if (c == palette) return true;
        return false;
    }
    // Headings stand in the same list and are skipped, so that the id of one cannot be taken for
    // an item's. The result is null for an unlisted id and goes stale when the list is rebuilt, so
    // tests fetch it again after attaching a client.
    PaletteItem* entry(int32_t id)
    {
        for (PaletteItem* e : palette->getDisplayList())
            if (e->kind != PaletteItem::kKindHeading && e->id == id) return e;
        return nullptr;
    }
    // The id must be listed, since the entry is used without a null check. The position is where
    // the entry stands now, which in mid-glide is not yet its target.
    vecT<float> centre(int32_t id)
    {
        const PaletteItem* e = entry(id);
        return {e->x + e->width / 2, e->y + e->height / 2};
    }
    // Returns the script text the palette would save. The stream gets one byte less than the
    // zeroed buffer, so the text is terminated even when it fills the stream.
    std::string written()
    {
        char buffer[8192] = {};
        FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
        palette->outputProperties(file);
        // Closing flushes the stream; before that the buffer may not hold the text yet.
        std::fclose(file);
        return buffer;
    }
    ViewTestRig rig;
    HB_View_Palette* palette = nullptr;
    FakeTools* tools = nullptr;
};

// Menu entries are numbered from 1 up to and including the count. A title may be null, so it is
// tested before the comparison.
bool hasSubmenu(const HB_ViewMan& viewMan, const char* title)
{
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
        if ((e->flags & kNativeMenuSubMenu) && e->title && std::strcmp(e->title, title) == 0) return true;
    }
    return false;
}

// Records every text drawn and where.
class PaletteTextContext : public PixelTestContext
{
  public:
    using PixelTestContext::PixelTestContext;
    void drawText(const char* text, const HB_Rect& box, int hAlign, int vAlign) override
    {
        // Recorded first and then passed on, so the text is still painted as usual.
        texts.push_back({text, box, hAlign, vAlign});
        PixelTestContext::drawText(text, box, hAlign, vAlign);
    }
    struct Drawn
    {
        std::string text;
        HB_Rect box;
        int hAlign, vAlign;
    };
    // Compares the whole text, so a shortened heading is found only by its shortened form. The
    // pointer is into the list and does not survive further drawing.
    const Drawn* find(const std::string& text) const
    {
        for (const Drawn& d : texts)
            if (d.text == text) return &d;
        return nullptr;
    }
    std::vector<Drawn> texts;
};

// An icon that counts its drawings.
class CountingIcon : public HB_Graphic
{
  public:
    // The name matters because the palette finds icons by it.
    CountingIcon(HB_ViewMan* viewMan, const char* name) : HB_Graphic(viewMan, 0) { setName(name); }
    // Paints nothing; it notes the phase and alpha of the latest call next to the count.
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float value, float, float alpha) override
    {
        ++draws;
        lastPhase = value, lastAlpha = alpha;
    }
    int draws = 0;
    // Before the first drawing both are -1, a value the tests never expect from a real one.
    float lastPhase = -1.f, lastAlpha = -1.f;
};

} // namespace

// Attaching a client that is already attached detaches it first, so it ends up in one slot and not
// two. A full palette ignores a further client without giving it a palette pointer.
TEST(HB_View_Palette, AttachingKeepsOneSlotPerClientAndEightAtMost)
{
    ToolPaletteRig p;
    EXPECT_EQ(p.palette->getClient(0), p.tools);
    EXPECT_EQ(p.tools->getPalette(), p.palette);
    {
        LogCapture log;
        p.palette->connectClient(p.tools, true);
        EXPECT_TRUE(log.contains("disConnect!"));
        EXPECT_TRUE(log.contains(std::string("Palette ") + p.palette->getName() + " -> NULL"));
        EXPECT_TRUE(log.contains("inConnect nullptr"));
    }
    int slots = 0;
    for (int i = 0; i < HB_View_Palette::kMaxClients; ++i)
        slots += p.palette->getClient(i) == p.tools;
    EXPECT_EQ(slots, 1);

    // With the rig's own client in slot 0, the first seven of these fill slots 1 to 7 and the
    // eighth is one too many. The list is declared after the rig, so these clients are destroyed,
    // and detach, while the palette still exists.
    std::vector<std::unique_ptr<FakeTools>> more;
    const HB_Rect bounds{0.f, 0.f, 5.f, 5.f};
    for (int i = 0; i < 8; ++i)
    {
        more.push_back(std::make_unique<FakeTools>(&p.rig.viewMan(), &bounds));
        p.palette->connectClient(more.back().get(), true);
    }
    EXPECT_EQ(p.palette->getClient(7), more[6].get());
    EXPECT_FALSE(p.palette->hasClient(more[7].get())) << "a ninth client does nothing";
    EXPECT_EQ(more[7]->getPalette(), nullptr);
    // more[3] went into slot 4, one further along because of the rig's client.
    more[3].reset(); // a client that goes detaches itself
    EXPECT_EQ(p.palette->getClient(4), nullptr);
}

TEST(HB_View_Palette, AClientMovesFromOnePaletteToAnother)
{
    ToolPaletteRig p("CONTROL type='Palette' name='Other' parent='root' bounds='200 10 90 200'\n");
    auto* other = p.rig.controlAs<HB_View_Palette>("Other");
    LogCapture log;
    // One call does both halves: the client leaves its old palette before it belongs to the new
    // one, so a client never counts as attached to two.
    other->connectClient(p.tools, true);
    EXPECT_TRUE(log.contains(std::string("inConnect! ") + other->getName()));
    EXPECT_TRUE(log.contains(std::string("disconnecting ") + p.palette->getName()));
    EXPECT_EQ(p.tools->getPalette(), other);
    EXPECT_FALSE(p.palette->hasClient(p.tools));
    EXPECT_TRUE(p.palette->getDisplayList().empty()) << "without a first client nothing is listed";
}

TEST(HB_View_Palette, TheDisplayListFollowsTheClientsItemListWhenItChanges)
{
    // Entries are pointers into the client's list. The check below accepts an entry only if its
    // address lies inside the list's present storage; headings are the palette's own and are left
    // out.
    ToolPaletteRig p;
    const auto pointsIntoClient = [&p]
    {
        const std::vector<PaletteItem>& items = p.tools->items();
        for (const PaletteItem* e : p.palette->getDisplayList())
            if (e->kind != PaletteItem::kKindHeading &&
                (e < items.data() || e >= items.data() + items.size()))
                return false;
        return true;
    };
    ASSERT_TRUE(pointsIntoClient());
    EXPECT_EQ(p.palette->getDisplayList().size(), 8u);
    // Drops spare capacity, so that adding an item has to move the list and leaves the old entries
    // pointing at freed storage. The palette must notice this before it next uses them.
    p.tools->items().shrink_to_fit();
    p.tools->items().push_back(toolItem(17, 1, "More", PaletteItem::kKindPlain)); // moves the storage
    p.palette->timer();
    PixelTestContext context(400, 240);
    p.palette->draw(&context, p.palette->getBounds());
    EXPECT_TRUE(pointsIntoClient());
    EXPECT_EQ(p.palette->getDisplayList().size(), 9u);
    // A point far outside. The result itself is of little interest: the call walks the rebuilt
    // list and must come back with an index or -1.
    EXPECT_GE(p.palette->hitTest({1000.f, 1000.f}), -1);
}

// Span words are read into numbers and written back as words, and an unknown word leaves the item
// as it was. Words run up to Eight; beyond that the parser returns nothing.
TEST(HB_View_Palette, ScriptLinesStoreSpansAndWriteThemBack)
{
    ToolPaletteRig p("PROPERTY control='Pal' name='column' id='12' value='Three'\n"
                     "PROPERTY control='Pal' name='showLabel' id='12' value='Sideways'\n"
                     "PROPERTY control='Pal' name='valueAlign' id='16' value='Right'\n"
                     "PROPERTY control='Pal' name='Vertical' id='0' value='0'\n");
    p.palette->layoutItems();
    EXPECT_EQ(p.entry(12)->spanX, 3);
    EXPECT_EQ(p.entry(12)->label, 0) << "a word outside the table changes nothing";
    // Three columns of 22 less the gap of 2 that follows a cell, which makes 64.
    EXPECT_EQ(p.entry(12)->width, 3 * 22.f - 2.f);
    const std::string text = p.written();
    for (const char* line : {"PROPERTY control='Pal' name='client' id='0' value='Tools'",
                             "PROPERTY control='Pal' name='column' id='12' value='Three'",
                             "PROPERTY control='Pal' name='valueAlign' id='16' value='Right'", "Vertical"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(HB_View_Palette::parseSpanWord("Eight"), 8);
    EXPECT_EQ(HB_View_Palette::parseSpanWord("Nine"), std::nullopt);

    LogCapture log;
    // Names a control of the wrong kind: a palette is no client, and below a client is no palette.
    // The failed cast is logged instead of being used.
    p.palette->setProperty("client", 0, "Pal");
    EXPECT_TRUE(log.contains("NULL -> iPaletteClient* client = dynamic_cast<iPaletteClient*>( inClient );"));
    p.palette->setProperty("satellite", 1, "Tools");
    EXPECT_TRUE(
        log.contains("NULL -> HB_View_Palette* satellite = dynamic_cast<HB_View_Palette*>( inSatellite )"));
}

// A satellite stands between two palettes: it is a client of the mirror that carries one group of
// the owner's client, and it passes reports back to that client.
TEST(HB_View_Palette, ASatelliteMirrorsOneGroupInAnotherPalette)
{
    ToolPaletteRig p("CONTROL type='Palette' name='Mirror' parent='root' bounds='200 10 90 200'\n");
    auto* mirror = p.rig.controlAs<HB_View_Palette>("Mirror");
    mirror->setEditFlags(0);
    p.tools->groups().push_back("Shapes"); // a third group, 2, takes the second's items
    // The groups are now Tools, Empty and Shapes, and items 15 and 16 move to index 2. In the
    // satellite the same items must be in group 0, so the renumbering shows.
    p.tools->groups()[1] = "Empty";
    p.tools->item(15).group = p.tools->item(16).group = 2;
    // Attaching again makes the palette build its list from the changed groups before the
    // satellite is set up.
    p.palette->connectClient(p.tools, true);
    p.palette->setProperty("satellite", 2, "Mirror");
    ASSERT_EQ(p.palette->getSatellites().size(), 1u);
    PaletteSatellite& satellite = *p.palette->getSatellites()[0];
    ASSERT_EQ(satellite.getGroupNames(), (std::vector<std::string>{"Shapes"}));
    std::vector<int32_t> ids;
    for (const PaletteItem& item : satellite.peekPaletteItems())
    {
        ids.push_back(item.id);
        EXPECT_EQ(item.group, 0);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{15, 16}));
    EXPECT_NE(p.written().find("PROPERTY control='Pal' name='satellite' id='2' value='Mirror'"),
              std::string::npos);
    char buffer[4096] = {};
    FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
    mirror->outputProperties(file);
    std::fclose(file);
    // The mirror writes no client line, because the owner's satellite line already restores the
    // link. The client here is the satellite, not a control from the skin.
    EXPECT_EQ(std::string(buffer).find("name='client'"), std::string::npos);
    {
        LogCapture log;
        // A group can be sent out once; a second request is refused with a log line.
        p.palette->satelliteGroup(2, mirror);
        EXPECT_TRUE(log.contains("Group already satellited"));
    }
    // a press in the mirror reaches the owner's client
    mirror->layoutItems();
    // Headings come before the items in the display list. The mirror has one heading, so index 1
    // is its first item, Go.
    const PaletteItem* go = mirror->getDisplayList()[1];
    const vecT<float> at{go->x + 2.f, go->y + 2.f};
    mirror->mouseDown(&at, 0);
    mirror->mouseUp(&at, 0);
    // The report carries the owner's id, 15, and lands in the original client. Go is a push button
    // and so reports 1 on the press.
    EXPECT_EQ(p.tools->changes.back(), std::make_pair(15, 1));
}

// Three groups of four plain cells. A row of four fills the width, so a group takes a heading band
// of 21 and one row of 21, and the next one starts 42 lower. For the third group that puts the
// heading at 84 and the cells at 105.
TEST(HB_View_Palette, GroupsFlowLikeWordsAndEachTakesItsHeadingBand)
{
    ToolPaletteRig p;
    p.tools->groups() = {"A", "B", "C"};
    p.tools->items().clear();
    for (int32_t g = 0; g < 3; ++g)
        for (int32_t k = 0; k < 4; ++k)
            p.tools->items().push_back(toolItem(100 + 10 * g + k, g, "x", PaletteItem::kKindPlain));
    p.palette->connectClient(p.tools, true); // a fresh attach builds the list again
    const HB_Rect b = p.palette->getBounds();
    for (int32_t g = 0; g < 3; ++g)
    {
        const PaletteItem& heading = p.palette->getHeadings()[size_t(g)];
        EXPECT_EQ(heading.y, b.y + 42.f * static_cast<float>(g)) << g;
        EXPECT_EQ(heading.width, b.w) << "each heading spans the palette";
        for (int32_t k = 0; k < 4; ++k)
        {
            const PaletteItem* e = p.entry(100 + 10 * g + k);
            EXPECT_EQ(e->x, b.x + 22.f * static_cast<float>(k)) << g << " " << k;
            EXPECT_EQ(e->y, b.y + 42.f * static_cast<float>(g) + 21.f) << g << " " << k;
        }
    }
    int columns = 0, rows = 0;
    // The 200 units of height less a heading band of 21 leave 179, room for 8 whole rows of 21.
    // The width of 90 holds 4 columns of 22.
    EXPECT_EQ(p.palette->getGridCapacity(1, 1, &columns, &rows), 4 * 8);
    EXPECT_EQ(columns, 4);
}

// With a default span of two rows the band is two cells deep, and single cells fill it downwards
// before moving right. Headings are off, so the first row starts at the palette's top edge.
TEST(HB_View_Palette, ATallDefaultSpanFillsItsBandColumnByColumn)
{
    ToolPaletteRig p("PROPERTY control='Pal' name='Default Cell Span Y' id='0' value='2'\n"
                     "PROPERTY control='Pal' name='Show Headings' id='0' value='0'\n");
    p.tools->groups() = {"A"};
    p.tools->items().clear();
    for (int32_t k = 0; k < 5; ++k)
    {
        p.tools->items().push_back(toolItem(200 + k, 0, "x", PaletteItem::kKindPlain));
        // Set explicitly, so that the item is one row high while the band keeps the default two.
        p.tools->items().back().spanY = 1;
    }
    p.palette->connectClient(p.tools, true);
    const HB_Rect b = p.palette->getBounds();
    // Column and row of each item: k / 2 and k % 2. Item 3 goes to column 1, row 1, so 22 to the
    // right and 21 down.
    const std::pair<int, int> cells[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
    for (int32_t k = 0; k < 5; ++k)
    {
        const PaletteItem* e = p.entry(200 + k);
        EXPECT_EQ(e->x, b.x + 22.f * static_cast<float>(cells[k].first)) << k;
        EXPECT_EQ(e->y, b.y + 21.f * static_cast<float>(cells[k].second)) << k;
    }
}

TEST(HB_View_Palette, CapacityCountsWholeCellsOfASpan)
{
    // 5 columns of 22 and 3 rows of 21 below a heading band of 21
    ToolPaletteRig p;
    p.palette->getBoundsPointer()->w = 5 * 22.f + 2.f;
    p.palette->getBoundsPointer()->h = 3 * 21.f + 21.f;
    int columns = 0, rows = 0;
    // Spans cannot be split: 5 columns hold two spans of 2, and 3 rows hold one, which gives 2 * 1
    // = 2. Dividing the 15 cells by 4 would wrongly give 3. The counts handed back are in single
    // cells, not spans.
    EXPECT_EQ(p.palette->getGridCapacity(2, 2, &columns, &rows), 2);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(rows, 3);
}

// The layout takes the first animation step itself. Moved by 100, an entry has covered 100, 50 or
// 25 units right after the call, depending on the speed choice.
TEST(HB_View_Palette, EntriesGlideUnlessAnimationsAreOff)
{
    const struct
    {
        int choice;
        float afterOneTick; // share of the way covered by the layout's own step
    } cases[] = {{0, 1.f}, {1, 0.5f}, {2, 0.25f}};
    for (const auto& c : cases)
    {
        ToolPaletteRig p;
        p.rig.viewMan().getAnimationManager().setSpeed(c.choice);
        PaletteItem* pen = p.entry(11);
        const float from = pen->y;
        p.palette->getBoundsPointer()->y -= 100.f; // upwards: the entries' positions stay inside
        p.palette->layoutItems();
        EXPECT_EQ(p.palette->isAnimated(), c.choice != 0);
        EXPECT_NEAR(from - pen->y, 100.f * c.afterOneTick, 0.01f) << c.choice;
        for (int i = 0; i < 40; ++i)
            p.palette->timer();
        // Compared exactly on purpose. Quarter steps alone would still leave about 0.00075 of the
        // 100 units after 41 of them, so an entry has to be set onto its target at the end.
        EXPECT_EQ(pen->y, from - 100.f) << c.choice;
    }
}

// A disabled item stays listed and drawn, but a press on it is refused: the palette returns false
// and logs the item's name.
TEST(HB_View_Palette, ADisabledItemFadesToAQuarter)
{
    ToolPaletteRig p;
    p.tools->item(12).enabled = false;
    // The change was made directly in the client's item, so the palette has to be told; the ticks
    // after it carry the fade.
    p.palette->refreshItems();
    for (int i = 0; i < 3; ++i)
        p.palette->timer();
    EXPECT_FLOAT_EQ(p.entry(12)->opacity, 0.25f);
    EXPECT_FLOAT_EQ(p.entry(11)->opacity, 1.f);
    LogCapture log;
    const vecT<float> at = p.centre(12);
    EXPECT_FALSE(p.palette->mouseDown(&at, 0));
    EXPECT_TRUE(log.contains("Click, but item not available: Snap"));
}

TEST(HB_View_Palette, IconsAreFoundByPrefixPreferringSvg)
{
    ToolPaletteRig p;
    auto* svg = new CountingIcon(&p.rig.viewMan(), "Palette_Pen.svg");
    auto* plain = new CountingIcon(&p.rig.viewMan(), "Palette_Pen");
    auto* snap = new CountingIcon(&p.rig.viewMan(), "Palette_Snap");
    // The plain icon is added ahead of the SVG, so the choice cannot come from the order of
    // adding. Snap has no SVG and falls back to its plain name.
    for (HB_Graphic* g :
         {static_cast<HB_Graphic*>(plain), static_cast<HB_Graphic*>(svg), static_cast<HB_Graphic*>(snap)})
        p.rig.viewMan().addGraphic(g);
    // The palette gets its icons in the tick and drawing that follow, so both run before the
    // entries are looked at.
    p.palette->timer();
    PixelTestContext context(400, 240);
    p.palette->draw(&context, p.palette->getBounds());
    EXPECT_EQ(p.entry(11)->graphic, svg);
    EXPECT_EQ(p.entry(12)->graphic, snap);
    EXPECT_FLOAT_EQ(snap->lastAlpha, 0.5f) << "an unselected icon at the unselected alpha";
    EXPECT_EQ(plain->draws, 0);
}

TEST(HB_View_Palette, NumberAndChoiceItemsDrawTheirValues)
{
    ToolPaletteRig p;
    // A negative number, within the item's range of -5 to 10, so that the sign is seen to be
    // drawn.
    p.tools->item(16).value = -3;
    p.tools->item(16).label = 1; // top
    // Three rows high, which gives the name at the top and the value beneath it room of their own.
    p.tools->item(16).spanY = 3;
    p.tools->item(14).value = 2;
    p.tools->groups()[0] = std::string(40, 'h');
    p.palette->connectClient(p.tools, true);
    for (int i = 0; i < 3; ++i)
        p.palette->timer();
    PaletteTextContext context(400, 240);
    p.palette->draw(&context, p.palette->getBounds());
    const PaletteTextContext::Drawn* name = context.find("Steps");
    const PaletteTextContext::Drawn* value = context.find("-3");
    ASSERT_TRUE(name && value);
    EXPECT_EQ(name->vAlign, 0) << "the name at the top";
    EXPECT_EQ(value->box.y, name->box.y + 10.f) << "the value 10 lower";
    // Value 2 picks the third name.
    EXPECT_TRUE(context.find("High")) << "the choice's name at its value";
    EXPECT_TRUE(context.find(std::string(30, 'h'))) << "headings show 30 characters";
    EXPECT_FALSE(context.find(std::string(40, 'h')));
}

// Steps are counted from a point that moves on in whole tens, so the remainder of a drag is kept
// for the next one. A drag reports once, however many steps it covers, and it reports even when
// the limit leaves the value as it was.
TEST(HB_View_Palette, ANumberDraggedUpStepsOncePerTenUnitsWithinItsRange)
{
    ToolPaletteRig p;
    p.tools->item(16).value = 9;
    p.tools->item(16).maximum = 10;
    p.tools->item(16).minimum = 0;
    const vecT<float> at = p.centre(16);
    EXPECT_TRUE(p.palette->mouseDown(&at, 0));
    const vecT<float> up35{at.x, at.y - 35.f}, up45{at.x, at.y - 45.f};
    // 35 units are three steps: 9 + 3 = 12, limited to 10. The step point is now at 30, not at 35.
    p.palette->mouseDrag(&up35, 0);
    EXPECT_EQ(p.tools->changes, (std::vector<std::pair<int32_t, int32_t>>{{16, 10}}));
    p.palette->mouseDrag(&up45, 0);
    EXPECT_EQ(p.tools->changes.size(), 2u) << "every further 10 units report the limit again";
    const vecT<float> down{at.x, at.y - 15.f};
    // The step point had reached 40 units up. Going back to 15 is 25 down, two whole steps, so 10
    // becomes 8. Measured from the pointer's last place at 45 it would be three steps and 7.
    p.palette->mouseDrag(&down, 0);
    EXPECT_EQ(p.tools->changes.back(), std::make_pair(16, 8)) << "down from the last step point";
    p.palette->mouseUp(&down, 0);

    p.tools->changes.clear();
    p.tools->item(16).value = 0;
    // One wheel step down at the minimum. The value cannot fall, yet the client hears of it.
    p.rig.viewMan().handleMouseWheel(at, 0, 0.f, -1.f, 0);
    EXPECT_EQ(p.tools->changes, (std::vector<std::pair<int32_t, int32_t>>{{16, 0}}))
        << "the minimum, reported";
}

TEST(HB_View_Palette, PressesReportByKind)
{
    ToolPaletteRig p;
    // With a client that applies nothing, the cases do not affect one another, and a selection
    // changed by the palette itself would show at the end.
    p.tools->applyChanges = false;
    p.tools->item(12).checked = true;
    const struct
    {
        int32_t id;
        // The reports expected for a press and its release together, so a second report on release
        // would also fail.
        std::vector<std::pair<int32_t, int32_t>> reported;
    } cases[] = {
        {11, {}},        // a plain cell
        {12, {{12, 0}}}, // a selected switch reports 0
        {13, {{13, 1}}}, // an unselected toggle reports 1
        {15, {{15, 1}}}, // a momentary button reports 1 on the press only
    };
    for (const auto& c : cases)
    {
        p.tools->changes.clear();
        const vecT<float> at = p.centre(c.id);
        EXPECT_TRUE(p.palette->mouseDown(&at, 0)) << c.id;
        p.palette->mouseUp(&at, 0);
        EXPECT_EQ(p.tools->changes, c.reported) << c.id;
    }
    EXPECT_TRUE(p.entry(12)->checked) << "the palette leaves the selection to the client";
    const vecT<float> heading{p.palette->getHeadings()[0].x + 3.f, p.palette->getHeadings()[0].y + 3.f};
    // A press on a heading is not taken, although it lies within the palette.
    EXPECT_FALSE(p.palette->mouseDown(&heading, 0));
}

TEST(HB_View_Palette, ADoubleClickOnAToggleTogglesTwice)
{
    ToolPaletteRig p;
    const vecT<float> at = p.centre(13);
    // Refusing the double click is what makes fast clicking work: the second click then arrives as
    // a press of its own and toggles again.
    EXPECT_FALSE(p.rig.viewMan().acceptsDoubleClick(at, 0)) << "the platform sends a second press";
    p.rig.clickAt(at);
    p.rig.clickAt(at);
    // The second report is 0 because the client applied the first one; the palette works out the
    // new state from the item's current one.
    EXPECT_EQ(p.tools->changes, (std::vector<std::pair<int32_t, int32_t>>{{13, 1}, {13, 0}}));
}

TEST(HB_View_Palette, AChoiceMenuListsItsNamesAndSetsTheValue)
{
    ToolPaletteRig p;
    const vecT<float> at = p.centre(14);
    p.palette->mouseDown(&at, 0);
    EXPECT_EQ(p.rig.menuItems(), (std::vector<std::string>{"Low", "Medium", "High"}));
    ASSERT_TRUE(p.rig.chooseMenu("Medium"));
    EXPECT_EQ(p.tools->changes.back(), std::make_pair(14, 1));
    // The fake client does not store choice values, so it was the palette that wrote this one into
    // the client's item.
    EXPECT_EQ(p.tools->item(14).value, 1);
}

// Several items share one cell: the head gives the cell, and the one marked as front stands for
// the stack. The corner arrow or a context press opens the list; a plain press elsewhere acts on
// the front item.
TEST(HB_View_Palette, AStackPopUpListsSeparatorsAndLeavesDisabledEntriesOut)
{
    ToolPaletteRig p;
    auto& items = p.tools->items();
    items.clear();
    items.push_back(toolItem(31, 0, "Line", PaletteItem::kKindSwitch));
    items.push_back(toolItem(32, 0, "sep", PaletteItem::kKindSeparator));
    items.push_back(toolItem(33, 0, "Curve", PaletteItem::kKindSwitch));
    items.push_back(toolItem(34, 0, "Arc", PaletteItem::kKindSwitch));
    // Line is both head and front at the start. The separator is a member too, since it belongs in
    // the pop-up.
    items[0].stackHead = items[0].stackFront = true;
    for (size_t i = 1; i < 4; ++i)
        items[i].stackMember = true;
    items[2].enabled = false;
    p.palette->connectClient(p.tools, true);
    // Fetched after the client is attached again, because that rebuilds the list. Of the two
    // points below, the first is near the upper left of the cell and the second 2 units in from
    // its lower right corner, where the arrow is.
    const PaletteItem* head = p.entry(31);
    const vecT<float> at{head->x + 3.f, head->y + 3.f},
        arrow{head->x + head->width - 2.f, head->y + head->height - 2.f};
    p.palette->mouseDown(&at, 0);
    ASSERT_FALSE(p.tools->changes.empty());
    EXPECT_EQ(p.tools->changes.back(), std::make_pair(31, 1)) << "a plain press outside the arrow toggles";
    p.palette->mouseDown(&arrow, 0);
    EXPECT_EQ(p.rig.menuItems(), (std::vector<std::string>{"Line", "Arc"}))
        << "a press in the arrow opens the stack";
    p.palette->mouseDown(&at, HB_ViewControl::kModifierContext);
    EXPECT_EQ(p.rig.menuItems(), (std::vector<std::string>{"Line", "Arc"}));
    // The rig's item list leaves separators out, so they are counted from the menu entries
    // themselves.
    int separators = 0;
    for (int32_t n = 1; n <= p.rig.viewMan().getNativeMenuCount(); ++n)
        separators += (p.rig.viewMan().getNativeMenuEntry(n)->flags & kNativeMenuSeparator) != 0;
    EXPECT_EQ(separators, 1);
    ASSERT_TRUE(p.rig.chooseMenu("Arc"));
    // Choosing from the stack moves the front mark and also switches the chosen item on. The mark
    // must leave Line, or the stack would have two fronts.
    EXPECT_TRUE(p.entry(34)->stackFront);
    EXPECT_FALSE(p.entry(31)->stackFront);
    EXPECT_EQ(p.tools->changes.back(), std::make_pair(34, 1));
}

TEST(HB_View_Palette, HoverDipsTheIconAndNamesTheItemAndItsGroup)
{
    ToolPaletteRig p;
    p.rig.hover(p.centre(13));
    EXPECT_EQ(p.palette->getHoveredEntry(), p.entry(13));
    // The hover sets the icon's phase to 0 at once; later ticks bring it back to 1.
    EXPECT_EQ(p.entry(13)->graphicValue, 0.f);
    const HB_InfoDisplayRecord* record = p.rig.viewMan().getInfoDisplayRecord(0);
    EXPECT_STREQ(record->getTitle(), "Tools");
    EXPECT_STREQ(record->getValueText(), "Grid");
    EXPECT_TRUE(p.palette->handleKeyEvent('a', 0));
    // Keys typed over the palette go on to the client.
    EXPECT_EQ(p.tools->keys, (std::vector<int>{'a'}));
}

TEST(HB_View_Palette, TheEditorMenuSetsSpansGroupsAndClients)
{
    ToolPaletteRig p("CONTROL type='Palette' name='Empty' parent='root' bounds='200 10 90 200'\n");
    // The menu depends on what lies under the point: a cell offers its spans and alignment, a
    // heading offers palettes to move its group to.
    p.palette->performEditMenu(p.centre(11), true);
    EXPECT_EQ(p.rig.menuItems("Show Groups"), (std::vector<std::string>{"Tools", "Shapes"}));
    EXPECT_FALSE(hasSubmenu(p.rig.viewMan(), "Label")) << "a plain cell has no label choice";
    EXPECT_TRUE(hasSubmenu(p.rig.viewMan(), "Align"));
    ASSERT_TRUE(p.rig.chooseMenu("Three", "Span Columns"));
    EXPECT_EQ(p.entry(11)->spanX, 3);
    EXPECT_NE(p.written().find("PROPERTY control='Pal' name='column' id='11' value='Three'"),
              std::string::npos);

    // a heading offers the empty palettes only
    const PaletteItem& heading = p.palette->getHeadings()[1];
    p.palette->performEditMenu({heading.x + 2.f, heading.y + 2.f}, true);
    // The other palette qualifies because it has no client. Choosing it makes group 1 a satellite
    // there.
    EXPECT_EQ(p.rig.menuItems("Move Group To Empty Palette:"), (std::vector<std::string>{"Empty"}));
    ASSERT_TRUE(p.rig.chooseMenu("Empty", "Move Group To Empty Palette:"));
    EXPECT_NE(p.written().find("name='satellite' id='1' value='Empty'"), std::string::npos);

    p.palette->performEditMenu(p.centre(11), true);
    EXPECT_EQ(p.rig.menuItems("Palette Clients"), (std::vector<std::string>{"Tools"}));
    // An entry in this submenu works as a switch: choosing an attached client detaches it, and
    // choosing it again attaches it.
    ASSERT_TRUE(p.rig.chooseMenu("Tools", "Palette Clients"));
    EXPECT_FALSE(p.palette->hasClient(p.tools));
    // A fixed point inside the palette. With its only client gone the display list is empty, so
    // there is no entry whose centre could be used.
    p.palette->performEditMenu({20.f, 20.f}, true);
    ASSERT_TRUE(p.rig.chooseMenu("Tools", "Palette Clients"));
    EXPECT_TRUE(p.palette->hasClient(p.tools));

    p.tools->groups() = {"Tools"};
    for (PaletteItem& item : p.tools->items())
        item.group = 0;
    p.palette->connectClient(p.tools, true);
    p.palette->performEditMenu(p.centre(11), true);
    EXPECT_FALSE(hasSubmenu(p.rig.viewMan(), "Show Groups")) << "one group: no choice of groups";
}

// Entries of a hidden group are not dropped from the list; they are parked in the bottom row, one
// cell height of 20 above the palette's lower edge.
TEST(HB_View_Palette, HidingAGroupSendsItsEntriesToTheLowestRow)
{
    ToolPaletteRig p;
    p.palette->performEditMenu(p.centre(11), true);
    ASSERT_TRUE(p.rig.chooseMenu("Tools", "Show Groups"));
    p.palette->layoutItems();
    const HB_Rect b = p.palette->getBounds();
    EXPECT_EQ(p.entry(11)->y, b.y + b.h - 20.f);
    // The heading of Shapes now takes the band at the top, which puts its first row 21 below the
    // edge.
    EXPECT_EQ(p.entry(15)->y, b.y + 21.f) << "the next group moves up";
    EXPECT_FALSE(p.palette->getHeadings()[0].visible);
}

TEST(HB_View_Palette, AnimationTicksPaintOnlyTheCellsThatMove)
{
    ToolPaletteRig p;
    // A slow speed is needed here: at 0 the cells would be in place after one step, and there
    // would be no tick in mid-movement to look at.
    p.rig.viewMan().getAnimationManager().setSpeed(2);
    std::vector<CountingIcon*> icons;
    for (PaletteItem& item : p.tools->items())
    {
        icons.push_back(new CountingIcon(&p.rig.viewMan(), item.name));
        p.rig.viewMan().addGraphic(icons.back());
        item.graphic = icons.back();
    }
    p.rig.tick(40);                    // everything settled and painted
    p.tools->item(15).visible = false; // Go fades out and Steps glides into its place
    p.palette->refreshItems();
    // This tick may repaint more than the moving cells, so the counts are cleared after it and the
    // next tick is the one measured.
    p.rig.tick(); // paints the refresh
    for (CountingIcon* icon : icons)
        icon->draws = 0;
    p.rig.tick();
    std::vector<int> draws;
    for (CountingIcon* icon : icons)
        draws.push_back(icon->draws);
    // The counts follow the order of the items, so the last two are Go and Steps.
    EXPECT_EQ(draws, (std::vector<int>{0, 0, 0, 0, 1, 1}))
        << "Go fades and Steps moves; the rest stay unpainted";
    // a fading cell alone repaints alone
    p.rig.tick(40);
    p.tools->item(11).enabled = false;
    p.palette->refreshItems();
    p.rig.tick();
    for (CountingIcon* icon : icons)
        icon->draws = 0;
    p.rig.tick();
    draws.clear();
    for (CountingIcon* icon : icons)
        draws.push_back(icon->draws);
    // Disabling Pen only fades it. No cell changes place, so no neighbour needs painting.
    EXPECT_EQ(draws, (std::vector<int>{1, 0, 0, 0, 0, 0}));
}

// A hidden palette's cells still glide and fade, so they stand in place when it shows, but what lies
// beneath it is not repainted for them.
TEST(HB_View_Palette, AHiddenPaletteAnimatesWithoutRepaints)
{
    ToolPaletteRig p;
    p.rig.viewMan().getAnimationManager().setSpeed(2);
    p.rig.tick(40);
    p.palette->setVisible(false);
    p.tools->item(15).visible = false; // Go fades out and Steps glides into its place
    p.palette->refreshItems();
    // Taken after the refresh, so the count covers the ticks alone.
    const int before = p.rig.viewMan().dirtyRequests;
    p.rig.tick(40);
    EXPECT_EQ(p.rig.viewMan().dirtyRequests, before);
    // An item that is not visible fades to 0, whereas a disabled one stops at a quarter.
    EXPECT_EQ(p.entry(15)->opacity, 0.f);
    EXPECT_EQ(p.entry(16)->y, p.entry(16)->targetY);
    // at rest it waits; a new layout sets it going again
    p.tools->item(16).visible = false;
    p.palette->refreshItems();
    p.rig.tick(40);
    EXPECT_EQ(p.entry(16)->opacity, 0.f);
}

// Hidden and at rest, a palette's timer rests; a new layout sets it going unseen, and a list its
// client changed meanwhile shows, cells faded in, in the tick that shows the palette.
TEST(HB_View_Palette, AHiddenPaletteAtRestRestsAndShowsItsClientsCurrentList)
{
    ToolPaletteRig p;
    p.rig.viewMan().getAnimationManager().setSpeed(2);
    p.rig.tick(40);
    p.palette->setVisible(false);
    p.rig.tick();
    EXPECT_FALSE(p.onTimerChain()) << "hidden at rest, it rests";
    p.tools->item(15).visible = false;
    p.palette->refreshItems();
    p.rig.tick();
    // The palette rejoins the chain within this one tick and stays on it while its cells still
    // have some way to go.
    EXPECT_TRUE(p.onTimerChain()) << "a new layout: its cells move unseen";
    p.rig.tick(40);
    EXPECT_EQ(p.entry(15)->opacity, 0.f);
    EXPECT_FALSE(p.onTimerChain()) << "at rest again";

    p.tools->items().shrink_to_fit();
    // Nobody tells the palette about this. Its entries point at the old storage while it rests, so
    // it must compare lists again before it is shown.
    p.tools->items().push_back(toolItem(17, 1, "More", PaletteItem::kKindPlain)); // moves the storage
    p.rig.tick(3);
    p.palette->setVisible(true);
    p.rig.tick();
    ASSERT_NE(p.entry(17), nullptr) << "the client's current list";
    // Fully opaque after a single tick, although the speed is still the slow one: a cell that
    // appears along with the palette does not fade in before the user's eyes.
    EXPECT_EQ(p.entry(17)->opacity, 1.f);
    EXPECT_EQ(p.entry(15)->opacity, 0.f);
}

// Shown and at rest, a palette's timer rests too; a hover or a new layout sets it going in the
// next tick, and it rests again once the cells are in place and faded in.
TEST(HB_View_Palette, AShownPaletteAtRestRestsUntilAHoverOrALayoutMovesACell)
{
    struct Case
    {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so what a case needs has to
        // come in through the rig.
        void (*wake)(ToolPaletteRig&);
        bool (*done)(ToolPaletteRig&);
    };
    const Case cases[] = {
        {"a hover dips the icon", [](ToolPaletteRig& p) { p.rig.hover(p.centre(13)); },
         [](ToolPaletteRig& p) { return p.entry(13)->graphicValue == 1.f; }},
        {"a layout hides a cell",
         [](ToolPaletteRig& p)
         {
             p.tools->item(15).visible = false;
             p.palette->refreshItems();
         },
         [](ToolPaletteRig& p) { return p.entry(15)->opacity == 0.f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ToolPaletteRig p;
        p.rig.viewMan().getAnimationManager().setSpeed(2);
        p.rig.tick(40);
        // Makes sure the rest seen next is not the one a hidden palette takes.
        ASSERT_TRUE(p.palette->isVisible());
        EXPECT_FALSE(p.onTimerChain()) << "at rest, it rests";
        c.wake(p);
        p.rig.tick();
        EXPECT_TRUE(p.onTimerChain()) << "on its way";
        // One tick must not finish the movement; otherwise being on the chain would say nothing
        // about cells still on their way.
        EXPECT_FALSE(c.done(p));
        p.rig.tick(40);
        EXPECT_TRUE(c.done(p));
        EXPECT_FALSE(p.onTimerChain()) << "at rest again";
    }
}

TEST(HB_View_Palette, PictureOfEveryItemKind)
{
    ToolPaletteRig p("COLOUR name='panel' rgba='2a2e34ff'\nCOLOUR name='line' rgba='6a7078ff'\n"
                     "COLOUR name='head' rgba='3c4450ff'\nCOLOUR name='cell' rgba='454c56ff'\n"
                     "COLOUR name='lit' rgba='e08a2cff'\nCOLOUR name='ink' rgba='e8e8e0ff'\n"
                     "COLOUR name='inkLit' rgba='202020ff'\n"
                     "PROPERTY control='Pal' name='colours' id='0' value='panel'\n"
                     "PROPERTY control='Pal' name='colours' id='1' value='line'\n"
                     "PROPERTY control='Pal' name='colours' id='2' value='head'\n"
                     "PROPERTY control='Pal' name='colours' id='3' value='cell'\n"
                     "PROPERTY control='Pal' name='colours' id='4' value='lit'\n"
                     "PROPERTY control='Pal' name='colours' id='6' value='ink'\n"
                     "PROPERTY control='Pal' name='colours' id='7' value='inkLit'\n"
                     "PROPERTY control='Pal' name='Cell Width' id='0' value='40'\n"
                     "PROPERTY control='Pal' name='Cell Height' id='0' value='30'\n"
                     "PROPERTY control='Pal' name='Label Font Size' id='0' value='10'\n",
                     110, 220);
    // Narrower cells than these would not show the names. The states set below bring in a selected
    // toggle, a choice at its second name, a negative number and a cell two columns wide.
    p.palette->getBoundsPointer()->w = 92.f;
    p.tools->item(13).checked = true;
    p.tools->item(14).value = 1;
    p.tools->item(14).label = 1;
    p.tools->item(16).value = -3;
    p.tools->item(16).label = 1;
    p.tools->item(16).spanX = 2;
    p.palette->connectClient(p.tools, true);
    // The ticks let the palette take up the attached list before it is painted and compared with
    // the stored picture.
    p.rig.tick(3);
    p.rig.paintAll();
    p.rig.expectImage("tests/data/HB_View/Palette/every-kind.png");
}

namespace
{

// A control that takes palette items of one drag type.
class ItemDropTarget : public viewcoretest::TestControl, public iInternalPaletteDrag
{
  public:
    ItemDropTarget(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    const char* getTypeName() const override { return "ItemDropTarget"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new ItemDropTarget(viewMan, bounds);
    }
    // The null test comes first, because a std::string cannot be built from a null pointer.
    bool acceptsPaletteDrag(const char* kind) override { return kind && std::string(kind) == "Colour"; }
    void performPaletteDrop(HB_GuiObject* object, const char* kind) override
    {
        // The kind is copied into a string, since the test overwrites the item's own array for the
        // next case.
        drops.emplace_back(object, kind);
    }
    std::vector<std::pair<HB_GuiObject*, std::string>> drops;
};

} // namespace

// Covers the three ends of a drag: over a control that takes the type, over one that declines it,
// and over empty space. (240, 50) is the centre of the target.
TEST(HB_View_Palette, ADraggableItemIsDroppedOnAControlThatTakesItsType)
{
    ViewTestRig::Options options = withTools();
    options.controlTypes.push_back(HB_ControlTypeInfo{"ItemDropTarget", 10, 10, 0, ItemDropTarget::create});
    ViewTestRig rig(kToolsSkin +
                        "CONTROL type='ItemDropTarget' name='Target' parent='root' bounds='200 10 80 80'\n",
                    400, 240, options);
    auto* palette = rig.controlAs<HB_View_Palette>("Pal");
    auto* tools = rig.controlAs<FakeTools>("Tools");
    auto* target = rig.controlAs<ItemDropTarget>("Target");
    palette->setEditFlags(0);
    // A reference into the client's list, valid throughout because the list never grows here.
    // Changes made through it reach the palette, whose entries point at the same items.
    PaletteItem& pen = tools->item(11);
    pen.draggable = true;
    pen.object = target; // any object stands for the payload
    const struct
    {
        const char* dragKind;
        vecT<float> to;
        const char* logged;
        size_t drops;
    } cases[] = {{"Colour", {240.f, 50.f}, "Yo...", 1},
                 {"Shape", {240.f, 50.f}, "Nay...", 0},
                 {"Colour", {390.f, 230.f}, "Nope...", 0}};
    for (const auto& c : cases)
    {
        std::snprintf(pen.dragKind, sizeof pen.dragKind, "%s", c.dragKind);
        target->drops.clear();
        palette->layoutItems();
        // Two group headings come first, so index 2 is the first item; the assertion below guards
        // that.
        const PaletteItem* e = palette->getDisplayList()[2];
        ASSERT_EQ(e->id, 11);
        const vecT<float> from{e->x + 5.f, e->y + 5.f};
        LogCapture log;
        EXPECT_TRUE(palette->mouseDown(&from, 0));
        palette->mouseDrag(&c.to, 0);
        HB_Rect dragged{};
        // During the drag the palette's bounds are those of the drag image: 40 wide over a control
        // that takes the item and 32 elsewhere.
        palette->copyBounds(&dragged);
        EXPECT_EQ(dragged.w, c.drops ? 40.f : 32.f) << c.dragKind << " a larger image over a taker";
        EXPECT_NE(rig.viewMan().getLayers().findLayeredControl(palette), -1)
            << "the drag image is drawn on top";
        palette->mouseUp(&c.to, 0);
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        EXPECT_EQ(target->drops.size(), c.drops) << c.dragKind;
        // The release must take the palette off the layer list again, whether or not anything was
        // dropped.
        EXPECT_EQ(rig.viewMan().getLayers().findLayeredControl(palette), -1);
    }
    EXPECT_EQ(tools->changes, (std::vector<std::pair<int32_t, int32_t>>{})) << "a plain cell reports nothing";
}

namespace
{

// An item's own mouse handling, as the colour view's swatches bring it.
class RecordingHandler : public iPaletteMouseHandler
{
  public:
    // Takes a press only if this bit is set in its flags. The test's context press has it and the
    // plain press does not.
    bool acceptsMouseDown(uint32_t flags, const PaletteItem&) override { return (flags & 2) != 0; }
    int32_t handleMouseDown(vecT<float>, uint32_t, PaletteItem& item) override
    {
        heard.push_back(std::string("down ") + item.name);
        // After this the test expects the drag and the release here too, even though their flags
        // would not have passed the check above.
        return 1;
    }
    void handleMouseDrag(vecT<float>, uint32_t, PaletteItem& item) override
    {
        heard.push_back(std::string("drag ") + item.name);
    }
    void handleMouseUp(vecT<float>, uint32_t, PaletteItem& item) override
    {
        heard.push_back(std::string("up ") + item.name);
    }
    void mouseEntered(PaletteItem& item) override { heard.push_back(std::string("enter ") + item.name); }
    void mouseExited(PaletteItem& item) override { heard.push_back(std::string("exit ") + item.name); }
    std::vector<std::string> heard;
};

} // namespace

// The handler is chosen at the press and keeps the gesture until the release. The palette still
// keeps track of the hover and tells the handler when it begins and ends.
TEST(HB_View_Palette, AnItemsOwnMouseHandlerTakesItsPressesAndHover)
{
    ToolPaletteRig p;
    RecordingHandler handler;
    p.tools->item(11).mouseHandler = &handler;
    const vecT<float> pen = p.centre(11);
    p.palette->mouseEnter(pen, pen);
    // Near the lower right corner of the palette, below the rows its six items take up.
    const vecT<float> empty{p.palette->getBounds().x + 85.f, p.palette->getBounds().y + 190.f};
    p.palette->mouseOver(pen, empty); // an empty spot keeps the swatch hovered
    EXPECT_EQ(p.palette->getHoveredEntry(), p.entry(11));
    EXPECT_TRUE(p.palette->mouseDown(&pen, HB_ViewControl::kModifierContext));
    p.palette->mouseDrag(&empty, 0);
    p.palette->mouseUp(&empty, 0);
    EXPECT_TRUE(p.palette->mouseDown(&pen, 0)) << "a press it declines is the palette's";
    p.palette->mouseUp(&pen, 0);
    p.palette->mouseExit(pen, empty);
    // The exact list also shows what must not come: no exit while the pointer was over the empty
    // spot, and nothing at all from the second, plain press.
    EXPECT_EQ(handler.heard,
              (std::vector<std::string>{"enter Pen", "down Pen", "drag Pen", "up Pen", "exit Pen"}));
    EXPECT_EQ(p.palette->getHoveredEntry(), nullptr);
}
