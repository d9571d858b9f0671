// The D-pad: steps over a table of spans, value and coordinates kept consistent both ways,
// tables from the engine that do not fit or hold zero cells, the wheel in reading order, the
// two-line value text and the script lines written only when set; its menu pane of buttons in
// Layer and Window mode, its value menu items and hover information.

#include "Controls/Generic/DPad/HB_View_DPad.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Model/HB_ValueMenu.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using basiccontrolstest::BasicBridge;
using basiccontrolstest::FrameRecordingGraphic;
using HB_View_DPad::Coord;
using HB_View_DPad::Table;

namespace
{

// Packs a table as the engine delivers it: two 32-bit words for rows and columns, then the cells
// row by row. The number of cells is not checked against the head, which lets tests build blobs
// whose head and content disagree.
std::string blobOf(int32_t rows, int32_t columns, const std::vector<int32_t>& cells)
{
    std::vector<int32_t> words{rows, columns};
    words.insert(words.end(), cells.begin(), cells.end());
    // The length is given explicitly because the words are full of zero bytes, at which a plain C
    // string would end. A 2 x 3 table takes (2 + 6) * 4 = 32 bytes.
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

// Row 0 reads 1 2 2 and row 1 reads 3 4 5. The two neighbouring 2s form one span. Cells count from
// 1 and the Mode parameter from 0, so cell 2 stands for Mode 1.
const std::string kTwoByThree = blobOf(2, 3, {1, 2, 2, 3, 4, 5});

// Keeps the coordinates the D-pad sends (8 raw bytes) apart from texts.
class CoordBridge : public BasicBridge
{
  public:
    // A coordinate is noted in coords and then passed on with extern_setParameter. The early
    // return keeps it away from the base method, which handles the other parameters.
    void view_setParameter(int32_t index, const void* value) override
    {
        if (index == coordIndex)
        {
            Coord c;
            // The value arrives as an untyped pointer to raw bytes, so it is copied instead of
            // being read through a cast that would assume alignment.
            std::memcpy(&c, value, sizeof c);
            coords.push_back(c);
            extern_setParameter(index, value, false);
            return;
        }
        BasicBridge::view_setParameter(index, value);
    }
    // Stays -1, which matches no parameter, until the rig has added the coordinate parameter.
    int32_t coordIndex = -1;
    // Holds the pairs in the order they were sent. DPadRig::at() empties it, so a test counts only
    // what came after its starting position.
    std::vector<Coord> coords;
};

// An arrow graphic of a fixed size.
class SizedGraphic : public FrameRecordingGraphic
{
  public:
    // The D-pad takes the size of each arrow area from its graphic, so the size must be set before
    // the layout is asked for.
    SizedGraphic(HB_ViewMan* viewMan, float w, float h) : FrameRecordingGraphic(viewMan)
    {
        setWidth(w);
        setHeight(h);
    }
};

// Builds a D-pad by hand, without a skin. The order counts: the parameters are added and
// published, then the view manager and the control are made, then graphics and ports are attached,
// and only then is the control told that the skin is loaded, which makes it fetch its table.
struct DPadRig
{
    // With a menu name, the Mode parameter (0..3) names that value menu.
    explicit DPadRig(const std::string& blob = kTwoByThree, const char* menuName = nullptr)
    {
        // Without a menu the range goes up to 9, although the default table ends at cell 5. This
        // leaves room for values such as 9 that are legal for the parameter but have no cell.
        HB_parameter modeParameter("Mode", "Mode", k_int, kUnitGeneric, 0.f, menuName ? 3.f : 9.f, 0.f);
        if (menuName)
        {
            modeParameter.extraFlags |= kParamExtraHasMenuName;
            std::strncpy(modeParameter.menuName, menuName, sizeof modeParameter.menuName - 1);
        }
        mode = bridge.add(modeParameter, 1, 0.f);
        // The maximum of a k_complex parameter is its size in bytes: 8 for a coordinate, which is
        // two 32-bit integers.
        bridge.coordIndex =
            bridge.add(HB_parameter("Crd", "Crd", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 1, 0.f);
        // Sized to the first blob, so the default table gives a 32-byte parameter. A blob put in
        // later is measured against this size, not against its own length.
        matrix = bridge.add(
            HB_parameter("Mtx", "Mtx", k_complex, kUnitGeneric, 0.f, static_cast<float>(blob.size()), 0.f), 1,
            0.f);
        // This is the first entry, so tests replace texts[0].second to change the table the engine
        // hands out.
        bridge.texts.emplace_back(matrix, blob);
        layer = bridge.add(HB_parameter("Layer", "Layer", k_int, kUnitGeneric, 0.f, 32.f, 0.f), 1, 0.f);
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        const HB_Rect bounds{100.f, 50.f, 64.f, 64.f};
        pad = new HB_View_DPad::Control(viewMan.get(), &bounds);
        viewMan->addTopControl(pad, false);
        pad->setEditFlags(0);
        pad->setVisible(true);
        arrows = {new SizedGraphic(viewMan.get(), 16.f, 12.f), new SizedGraphic(viewMan.get(), 16.f, 12.f),
                  new SizedGraphic(viewMan.get(), 12.f, 16.f), new SizedGraphic(viewMan.get(), 12.f, 16.f)};
        // Relies on the four graphic slots being consecutive and in the order of the arrows list:
        // up, down, left, right.
        for (int i = 0; i < 4; ++i)
            pad->setGraphic(arrows[size_t(i)], HB_View_DPad::Control::kGraphicUp + i);
        pad->connectParameterPort(HB_View_DPad::Control::kPortMode, bridge.getParamInfo(mode, false));
        pad->connectParameterPort(HB_View_DPad::Control::kPortCoord,
                                  bridge.getParamInfo(bridge.coordIndex, false));
        pad->connectParameterPort(HB_View_DPad::Control::kPortMatrix, bridge.getParamInfo(matrix, false));
        // Must come after the Matrix port is connected, because the control reads the table from
        // that port when it gets this message.
        pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
    }
    ~DPadRig()
    {
        // The view manager goes first, and the control with it. The control holds plain pointers
        // to the arrows, so deleting them earlier would leave it pointing at freed memory.
        viewMan.reset();
        for (SizedGraphic* g : arrows)
            delete g;
    }
    // Puts the pad on a cell and then forgets the traffic this caused. The rig must have a table,
    // since the pointer to it is used unchecked.
    void at(Coord c)
    {
        // The coordinate goes in before the value so that the two already agree when the value
        // arrives. The other way round, the pad would look for a cell itself and send its own
        // coordinates.
        pad->setParameterValue(HB_View_DPad::Control::kPortCoord, &c);
        // valueAt turns the cell into a Mode value: (1, 0) holds 3 and gives 2.
        const float v = static_cast<float>(pad->getTable()->valueAt(c));
        pad->setParameterValue(HB_View_DPad::Control::kPortMode, &v);
        bridge.coords.clear();
        bridge.sent.clear();
    }
    // A click in the middle of an area.
    void clickArea(int32_t area)
    {
        // Areas are relative to the pad, whose corner is at (100, 50). The right arrow's area
        // starts at (52, 24) and is 12 x 16, so the click lands at (158, 82). The area must exist,
        // as the optional is read unchecked.
        const HB_Rect r = *pad->getArea(area);
        const vecT<float> p{100.f + r.x + r.w / 2, 50.f + r.y + r.h / 2};
        pad->handleMouseDown(&p, 0);
        pad->handleMouseUp(&p, 0);
    }
    // Declared before the view manager, which keeps a pointer to it, so that it is destroyed after
    // it.
    CoordBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_DPad::Control* pad;
    std::vector<SizedGraphic*> arrows;
    int32_t mode, matrix, layer;
};

} // namespace

// The three modes differ only at the end of a row. Stepping right from (0, 2) gives nothing with
// kStop, the start of the same row with kWrapRow and the start of the next row with kReadOn. The
// last cell of the table ends even kReadOn.
TEST(HB_View_DPad_Table, StepsSkipSpansAndStopOrWrapAtTheRowEnd)
{
    const Table t(2, 3, {1, 2, 2, 3, 4, 5});
    const struct
    {
        Coord from;
        bool right;
        int32_t mode;
        std::optional<Coord> to;
    } cases[] = {
        {{0, 0}, true, Table::kStop, Coord{0, 2}},  // the span's anchor is its rightmost positive cell
        {{0, 2}, true, Table::kStop, std::nullopt}, // the row's end
        {{0, 2}, true, Table::kWrapRow, Coord{0, 0}},
        {{0, 2}, false, Table::kStop, Coord{0, 0}},  // over the span
        {{0, 2}, true, Table::kReadOn, Coord{1, 0}}, // reading order
        {{1, 2}, true, Table::kReadOn, std::nullopt},
        {{1, 0}, false, Table::kReadOn, Coord{0, 1}}, // entered from the right: the leftmost positive cell
    };
    for (const auto& c : cases)
    {
        const std::optional<Coord> to = c.right ? t.stepRight(c.from, c.mode) : t.stepLeft(c.from, c.mode);
        EXPECT_EQ(to, c.to) << c.from.row << "," << c.from.column << " right " << c.right << " mode "
                            << c.mode;
    }
    // a negative cell continues a span and never stands for it
    const Table signed_(1, 4, {1, 2, -2, 3});
    // Column 2 holds -2, so it belongs to the span of column 1 but cannot be its anchor. The step
    // therefore lands on column 1, not on the right end of the span.
    EXPECT_EQ(signed_.stepRight({0, 0}, Table::kStop), (Coord{0, 1}));
    EXPECT_EQ(signed_.spanAt({0, 2}).anchor, 1);
    // The whole row is one span, so wrapping round comes back to the span it started from.
    const Table oneValue(1, 3, {4, 4, 4});
    EXPECT_EQ(oneValue.stepRight({0, 0}, Table::kWrapRow), std::nullopt) << "a full turn is no step";
}

// A table is accepted when its head is complete, its dimensions are positive and not too large,
// its 8 + 4 * rows * columns bytes fit the size given, and no cell is zero. The size is passed
// separately from the blob, so 28 can be claimed for a table that needs 32.
TEST(HB_View_DPad_Table, BlobsThatDoNotFitTheirBytesAreRefused)
{
    const struct
    {
        std::string blob;
        size_t bytes;
        const char* error;
    } cases[] = {
        {blobOf(2, 3, {1, 2, 2, 3, 4, 5}), 32, ""},
        {blobOf(2, 3, {1, 2, 2, 3, 4, 5}), 28, "rows and columns do not fit the parameter"},
        {blobOf(1000, 1000, {1}), 12, "too many cells"},
        {blobOf(0, 3, {}), 8, "rows and columns must be positive"},
        {blobOf(-2, 3, {}), 8, "rows and columns must be positive"},
        {blobOf(1, 2, {1, 0}), 16, "table not valid!"},
        {std::string(4, '\0'), 4, "no table head"},
    };
    // An empty error text marks a case that must succeed, so one comparison covers both whether a
    // table came back and why it did not.
    for (const auto& c : cases)
    {
        std::string error;
        const std::optional<Table> t = Table::fromBlob(c.blob.data(), c.bytes, &error);
        EXPECT_EQ(t.has_value(), *c.error == 0) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // Reading outside the table has three outcomes: cell gives 0, which no valid table holds,
    // valueAt gives -1, and spanAt throws. Row 2 is the first row past the end.
    const Table t(2, 3, {1, 2, 2, 3, 4, 5});
    EXPECT_EQ(t.cell({5, 5}), 0);
    EXPECT_EQ(t.valueAt({-1, 0}), -1);
    EXPECT_THROW(t.spanAt({2, 0}), std::runtime_error);
}

// Each successful step sends one coordinate pair and the Mode value of the cell reached. The
// clicks build on each other, so their order matters.
TEST(HB_View_DPad, ArrowsStepAndSendCoordinatesAndValue)
{
    DPadRig rig;
    ASSERT_TRUE(rig.pad->getTable());
    rig.at({0, 0});
    rig.clickArea(HB_View_DPad::Control::kAreaRight);
    ASSERT_EQ(rig.bridge.coords.size(), 1u);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{0, 2}));
    // The cell at (0, 2) holds 2, which is Mode 1.
    EXPECT_EQ(rig.bridge.sent.back(), std::make_pair(rig.mode, 1.f));
    EXPECT_EQ(rig.pad->getCoord(), (Coord{0, 2}));

    rig.clickArea(HB_View_DPad::Control::kAreaRight);
    EXPECT_EQ(rig.bridge.coords.size(), 1u) << "the row's end without Wrap Table";
    // From here on a step off the end of a row or column comes back at the other side. The last
    // click down relies on this as well.
    rig.pad->setProperty("Wrap Table", 0, "YES");
    rig.clickArea(HB_View_DPad::Control::kAreaRight);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{0, 0}));

    rig.clickArea(HB_View_DPad::Control::kAreaDown);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{1, 0}));
    EXPECT_EQ(rig.bridge.sent.back(), std::make_pair(rig.mode, 2.f));
    rig.clickArea(HB_View_DPad::Control::kAreaDown);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{0, 0})) << "wraps to the first row";
}

TEST(HB_View_DPad, TheWheelWalksInReadingOrder)
{
    DPadRig rig;
    rig.at({0, 2});
    rig.pad->handleMouseWheel(0, 1, 0, nullptr, 0);
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // sent.
    ASSERT_FALSE(rig.bridge.coords.empty());
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{1, 0}));
    // The last cell in reading order: the wheel stops there and does not start again at the first
    // one.
    rig.at({1, 2});
    rig.pad->handleMouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_TRUE(rig.bridge.coords.empty());
}

// The Mode value leads: when it changes from outside, the pad looks for a cell that holds it and
// moves there. Value 3 is cell 4, found at (1, 1), and the new coordinates are sent.
TEST(HB_View_DPad, ArrivingValuesMoveTheCoordinatesOrResetThem)
{
    DPadRig rig;
    rig.at({0, 0});
    const float three = 3.f;
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortMode, &three);
    EXPECT_EQ(rig.pad->getCoord(), (Coord{1, 1}));
    ASSERT_EQ(rig.bridge.coords.size(), 1u);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{1, 1}));

    rig.bridge.coords.clear();
    LogCapture log;
    // Value 9 would need a cell with 10, which the table does not have, so both coordinates and
    // value fall back to zero.
    const float nine = 9.f;
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortMode, &nine);
    EXPECT_TRUE(log.contains(
        "HB_View_DPad::Control::fixCoords[ERROR]: Can't match coords to table. Resetting all values."));
    EXPECT_EQ(rig.pad->getCoord(), (Coord{0, 0}));
    EXPECT_EQ(rig.pad->getModeValue(), 0.f);
    EXPECT_TRUE(rig.bridge.coords.empty()) << "the reset is not sent";
}

// Once the pad has a table, a value arriving at the Matrix port is ignored. Only the message that
// the skin is loaded makes it read the engine's table again.
TEST(HB_View_DPad, AHeldTableIgnoresMatrixValuesUntilTheSkinIsLoaded)
{
    DPadRig rig;
    const std::string other = blobOf(1, 2, {7, 8});
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortMatrix, other.data());
    EXPECT_EQ(rig.pad->getTable()->getRows(), 2);
    // The Matrix parameter is still 32 bytes while a 1 x 2 table needs 16, so 16 zero bytes fill
    // the blob up to the size that may be read.
    rig.bridge.texts[0].second = blobOf(1, 2, {7, 8}) + std::string(16, '\0');
    rig.pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
    EXPECT_EQ(rig.pad->getTable()->getRows(), 1);
    EXPECT_EQ(rig.pad->getTable()->cell({0, 1}), 8);
}

// A refused table is logged and changes nothing, so the pad goes on working with the one it has.
TEST(HB_View_DPad, BadTablesFromTheEngineKeepTheOldOne)
{
    DPadRig rig;
    const struct
    {
        std::string blob;
        const char* logged;
    } cases[] = {
        {blobOf(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
         "do not fit the parameter"}, // 44 bytes in a 32-byte parameter
        {blobOf(2, 3, {1, 2, 0, 3, 4, 5}), "table not valid!"},
    };
    for (const auto& c : cases)
    {
        rig.bridge.texts[0].second = c.blob;
        LogCapture log;
        rig.pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        ASSERT_TRUE(rig.pad->getTable());
        // The old table has 5 at (1, 2), where the 3 x 3 one would have 6.
        EXPECT_EQ(rig.pad->getTable()->cell({1, 2}), 5);
    }
}

// A head of 0 x 0 is refused, so the pad never gets a table. The rig's at() cannot be used here,
// because it needs one.
TEST(HB_View_DPad, WithoutATableAPressIsNotHandled)
{
    DPadRig rig(blobOf(0, 0, {}));
    EXPECT_FALSE(rig.pad->getTable());
    LogCapture log;
    // The middle of the pad, 32 in from its corner at (100, 50).
    const vecT<float> p{132.f, 82.f};
    EXPECT_FALSE(rig.pad->handleMouseDown(&p, 0));
    EXPECT_TRUE(log.contains("ERROR[HB_View_DPad]: Matrix parameter not connected."));
    rig.pad->handleMouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_TRUE(rig.bridge.coords.empty());
}

// Each arrow is centred on its side of the 64 x 64 pad: the upper one starts at x = (64 - 16) / 2
// = 24 and the lower one at y = 64 - 12 = 52. What remains inside, 64 - 2 * 12 = 40 each way,
// serves both the menu and the value text.
TEST(HB_View_DPad, TheAreasSurroundTheMiddle)
{
    DPadRig rig;
    // A failing ASSERT leaves only this lambda, which must return void for it. The areas after it
    // are still checked.
    const auto expectArea = [&rig](int32_t area, float x, float y, float w, float h)
    {
        const std::optional<HB_Rect> r = rig.pad->getArea(area);
        ASSERT_TRUE(r) << area;
        EXPECT_EQ((std::vector<float>{r->x, r->y, r->w, r->h}), (std::vector<float>{x, y, w, h})) << area;
    };
    expectArea(HB_View_DPad::Control::kAreaUp, 24.f, 0.f, 16.f, 12.f);
    expectArea(HB_View_DPad::Control::kAreaDown, 24.f, 52.f, 16.f, 12.f);
    expectArea(HB_View_DPad::Control::kAreaLeft, 0.f, 24.f, 12.f, 16.f);
    expectArea(HB_View_DPad::Control::kAreaRight, 52.f, 24.f, 12.f, 16.f);
    expectArea(HB_View_DPad::Control::kAreaMenu, 12.f, 12.f, 40.f, 40.f);
    expectArea(HB_View_DPad::Control::kAreaValue, 12.f, 12.f, 40.f, 40.f);
}

TEST(HB_View_DPad, ItsReachAboveTheTreeIsEmpty)
{
    DPadRig rig;
    // Filled with nonzero numbers, so the test fails if copyBounds leaves the rectangle untouched.
    HB_Rect reach{1.f, 2.f, 3.f, 4.f};
    rig.pad->copyBounds(&reach);
    EXPECT_EQ((std::vector<float>{reach.x, reach.y, reach.w, reach.h}), (std::vector<float>{0.f, 0.f, 0.f, 0.f}));
    EXPECT_GT(rig.pad->getBounds().w, 0.f) << "its own bounds stay";
}

// In these cases the second line starts at the first word that is LP or BP or begins with a digit.
// Without such a word the whole text stays on the first line. Extra blanks at the ends and around
// the split are dropped.
TEST(HB_View_DPad, ValueTextsSplitIntoTwoLines)
{
    const struct
    {
        const char* text;
        const char* line1;
        const char* line2;
    } cases[] = {{"Mid Drive LP 24 dB", "Mid Drive", "LP 24 dB"},
                 {"notch", "notch", ""},
                 {"Phaser 8 Pole", "Phaser", "8 Pole"},
                 {"24 dB", "", "24 dB"},
                 {"  Comb   BP  ", "Comb", "BP"},
                 {"", "", ""}};
    for (const auto& c : cases)
    {
        const auto [line1, line2] = HB_View_DPad::Control::splitLabel(c.text);
        EXPECT_EQ(line1, c.line1) << c.text;
        EXPECT_EQ(line2, c.line2) << c.text;
    }
}

// Cell (0, 0) is Mode 0, the default of the parameter, so nothing is drawn there. At (1, 0) the
// Mode is 2 and the arrow is drawn once.
TEST(HB_View_DPad, InvisibleDefaultLeavesTheControlBlankAtTheDefault)
{
    DPadRig rig;
    HB_Colour text;
    text.setRGBA(1.f, 1.f, 1.f, 1.f);
    rig.pad->setColour(&text, HB_View_DPad::Control::kColourText);
    rig.pad->setProperty("invisibleDefault", 0, "yes");
    rig.at({0, 0});
    // Moving the pad may already have touched the graphics, so the counts start afresh just before
    // drawing.
    for (SizedGraphic* g : rig.arrows)
        g->calls.clear();
    PixelTestContext context(200, 150);
    rig.pad->draw(&context, rig.pad->getBounds());
    EXPECT_TRUE(rig.arrows[0]->calls.empty());
    rig.at({1, 0});
    rig.pad->draw(&context, rig.pad->getBounds());
    EXPECT_EQ(rig.arrows[0]->calls.size(), 1u);
}

TEST(HB_View_DPad, IterateAndInvisibleDefaultAreWrittenOnlyWhenSet)
{
    DPadRig rig;
    // Collects the script lines in memory. One byte less than the buffer is offered to the stream,
    // so the text stays terminated by the zero it was filled with, and the text is read after
    // fclose has flushed it.
    const auto written = [&rig]
    {
        char buffer[8192] = {};
        FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
        rig.pad->outputProperties(file);
        std::fclose(file);
        return std::string(buffer);
    };
    EXPECT_EQ(written().find("iterate"), std::string::npos);
    EXPECT_EQ(written().find("invisibleDefault"), std::string::npos);
    rig.pad->setProperty("iterate", 0, "yes");
    rig.pad->setProperty("invisibleDefault", 0, "yes");
    const std::string text = written();
    // The property was set with index 0, but the script line carries id 1.
    EXPECT_NE(text.find("name='iterate' id='1' value='yes'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='invisibleDefault' id='1' value='yes'"), std::string::npos) << text;
    EXPECT_TRUE(rig.pad->isIterate());
}

// The pad may hold a coordinate that its 2 x 3 table does not have, for example when it arrives
// from the engine. Steps and the wheel then send nothing, and the next Mode value brings it back:
// value 2 is cell 3 at (1, 0).
TEST(HB_View_DPad, CoordinatesOutsideTheTableNeverIndexIt)
{
    DPadRig rig;
    const Coord outside{5, 9};
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortCoord, &outside);
    for (int32_t area : {HB_View_DPad::Control::kAreaLeft, HB_View_DPad::Control::kAreaRight,
                         HB_View_DPad::Control::kAreaUp})
        rig.clickArea(area);
    rig.pad->handleMouseWheel(0, -1, 0, nullptr, 0);
    EXPECT_TRUE(rig.bridge.coords.empty());
    const float two = 2.f;
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortMode, &two);
    EXPECT_EQ(rig.pad->getCoord(), (Coord{1, 0})) << "a value moves them back into the table";
}

namespace
{

// The engine side of the picture: a table blob on the Matrix parameter and filter names.
class FilterNamesBridge : public RigBridge
{
  public:
    // The Matrix parameter is answered with the table's bytes and not with the address of a float.
    // Until its index is known, matrix is -1 and every request goes to the base class.
    const void* getParameterValue(int32_t index) override
    {
        return index == matrix ? blob.data() : RigBridge::getParameterValue(index);
    }
    HB_ValueToString::ValueString getCustomValueString(int32_t /*index*/, float value,
                                                       int32_t /*alternative*/) override
    {
        static const char* const kNames[] = {"Mid Drive LP 24 dB", "notch", "Phaser 8 Pole", "24 dB", "Comb"};
        const auto i = static_cast<size_t>(value);
        // Values 0 to 4 have a name. The check keeps a larger value from reading past the end of
        // the array.
        return {i < 5 ? kNames[i] : "?", "", "{value} {unit}"};
    }
    int32_t matrix = -1;
    std::string blob = kTwoByThree;
};

// An arrow drawn as a filled box, lighter in its pressed frame.
class BoxGraphic : public HB_Graphic
{
  public:
    BoxGraphic(HB_ViewMan* viewMan, float w, float h) : HB_Graphic(viewMan, 0)
    {
        setWidth(w);
        setHeight(h);
    }
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value, float,
              float) override
    {
        // The value is the frame: 0 gives a red part of 0.3 and 1 gives 0.8, so a pressed arrow is
        // brighter.
        mPaint.setRGBA(0.3f + 0.5f * value, 0.5f, 0.8f, 1.f);
        context->setColour(&mPaint);
        // An inset of 2 on each side leaves a 20 x 8 box in a 24 x 12 area, so the area's edge
        // stays visible in the picture.
        context->fillRect({rect.x + 2.f, rect.y + 2.f, rect.w - 4.f, rect.h - 4.f});
    }

  private:
    // The context is given the address of this colour, so it is a member that lives on after draw
    // returns.
    HB_Colour mPaint;
};

} // namespace

// Runs through a real skin, with the bridge declared before the rig that uses it. The arrows are
// made last, since they need the rig's view manager, and are therefore destroyed first.
TEST(HB_View_DPad, PictureOfTheValueTextBetweenTheArrows)
{
    FilterNamesBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&bridge](RigBridge& b)
    {
        b.add(HB_parameter("Mode", "Mode", k_int, kUnitCustom, 0.f, 4.f, 1.f), 1, 0.f);
        b.add(HB_parameter("Crd", "Crd", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 1, 0.f);
        // The index is only known once the parameter is added, and the bridge needs it to
        // recognise requests for the table.
        bridge.matrix = b.add(HB_parameter("Mtx", "Mtx", k_complex, kUnitGeneric, 0.f, 32.f, 0.f), 1, 0.f);
    };
    ViewTestRig rig("COLOUR name='ink' rgba='f0f0e0ff'\n"
                    "CONTROL type='DPad' name='Pad' parent='root' bounds='10 10 120 72'\n"
                    "PROPERTY control='Pad' name='colours' id='0' value='ink'\n"
                    "PROPERTY control='Pad' name='TextVMargin' id='0' value='7'\n"
                    "PARAMETER control='Pad' port='Mode' module='Osc1' parameter='Mode'\n"
                    "PARAMETER control='Pad' port='Coord' module='Osc1' parameter='Crd'\n"
                    "PARAMETER control='Pad' port='Matrix' module='Osc1' parameter='Mtx'\n",
                    140, 92, options);
    auto* pad = rig.controlAs<HB_View_DPad::Control>("Pad");
    ASSERT_NE(pad, nullptr);
    BoxGraphic up(&rig.viewMan(), 24.f, 12.f), down(&rig.viewMan(), 24.f, 12.f),
        left(&rig.viewMan(), 12.f, 24.f), right(&rig.viewMan(), 12.f, 24.f);
    pad->setGraphic(&up, HB_View_DPad::Control::kGraphicUp);
    pad->setGraphic(&down, HB_View_DPad::Control::kGraphicDown);
    pad->setGraphic(&left, HB_View_DPad::Control::kGraphicLeft);
    pad->setGraphic(&right, HB_View_DPad::Control::kGraphicRight);
    pad->setFontSize(11.f);
    pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
    ASSERT_TRUE(pad->getTable());
    // Mode runs from 0 to 4, which gives one text for each of its five values.
    EXPECT_EQ(pad->getValueTexts().size(), 5u);
    // The pad's corner is at (10, 10). The upper arrow is centred in a width of 120 and is 12
    // high, so its middle is 60 right of the corner and 6 below it.
    const vecT<float> upArrow{10.f + 60.f, 10.f + 6.f};
    rig.press(upArrow); // row 0 without Wrap Table: no step, but the held arrow shows its pressed frame
    rig.paintAll();
    rig.expectImage("tests/data/HB_View/DPad/two-lines.png");
    rig.release(upArrow);
    // The graphics are locals and die before the rig does, so they are detached to keep the pad
    // from holding dangling pointers.
    pad->setGraphic(nullptr, HB_View_DPad::Control::kGraphicUp);
    pad->setGraphic(nullptr, HB_View_DPad::Control::kGraphicDown);
    pad->setGraphic(nullptr, HB_View_DPad::Control::kGraphicLeft);
    pad->setGraphic(nullptr, HB_View_DPad::Control::kGraphicRight);
}

// With a named menu the wheel follows the menu's entries, not the table. From 0 one notch goes to
// 2: it passes the separator with id -1, and value 1 has no entry. At the last entry nothing is
// sent.
TEST(HB_View_DPad, WithAValueMenuTheWheelWalksItsEntries)
{
    // Registered under its name before the rig creates a Mode parameter that refers to it.
    HB_ValueMenu::add("DPadTestFilters", {{0, "LP"}, {-1, "-"}, {2, "BP"}, {3, "HP"}});
    DPadRig rig(kTwoByThree, "DPadTestFilters");
    const int32_t filter = rig.mode;
    const struct
    {
        float from;
        int dy;
        std::vector<float> sent;
    } cases[] = {{0.f, 1, {2.f}}, {2.f, -1, {0.f}}, {3.f, 1, {}}};
    for (const auto& c : cases)
    {
        rig.pad->setParameterValue(HB_View_DPad::Control::kPortMode, &c.from);
        rig.bridge.sent.clear();
        rig.pad->handleMouseWheel(0, c.dy, 0, nullptr, 0);
        std::vector<float> sent;
        // The bridge may record other parameters too, so only what was sent for Mode is compared.
        for (const auto& [index, v] : rig.bridge.sent)
            if (index == filter) sent.push_back(v);
        EXPECT_EQ(sent, c.sent) << c.from << " " << c.dy;
    }
}

namespace
{

using HB_View_DPad::Control;

// A D-pad with a paged pane as its menu pane and a Layer Memory parameter.
struct MenuPaneRig : DPadRig
{
    explicit MenuPaneRig(const std::string& blob, int32_t menuMode = Control::kMenuLayer) : DPadRig(blob)
    {
        // Lies at y 200 and below, clear of the pad, which ends at y 114.
        const HB_Rect bounds{0.f, 200.f, 300.f, 200.f};
        pane = new HB_View_Pane(viewMan.get(), &bounds);
        // The pad looks its pane up by name, so the pane must be named and added to the view
        // manager before the menuPane property is set.
        pane->setName("Menu");
        viewMan->addTopControl(pane, false);
        pane->setEditFlags(0);
        // The pad's page is number 3, so enough layers have to exist before it is chosen.
        for (int i = 0; i < 4; ++i)
            pane->addLayer();
        pane->switchToLayer(0);
        pad->connectParameterPort(Control::kPortLayerMemory, bridge.getParamInfo(layer, false));
        pad->setProperty("Menu Mode", 0, menuMode == Control::kMenuLayer ? "Layer" : "Window");
        pad->setProperty("Menu Pane Layer", 0, "3");
        pad->setProperty("menuPane", 0, "Menu");
        // In Window mode the visibility of the pane says whether the menu is open, so it starts
        // hidden and the first click opens it.
        if (menuMode == Control::kMenuWindow) pane->setVisible(false, HB_ViewControl::kAllLayers, false);
    }
    // Names the Mode values and connects the Mode port again, so the D-pad reads them.
    void nameValues(std::vector<std::string> names)
    {
        HB_parameter& p = bridge.parameters[size_t(mode)];
        p = p.withUnit(kUnitCustom);
        // The names must be in place before the port is connected, as that is when the pad reads
        // them.
        bridge.valueNames[mode] = std::move(names);
        pad->connectParameterPort(Control::kPortMode, &p);
    }
    // Gives the table cell behind each menu button, in the order of the buttons. Every one of them
    // must carry a "Coord" entry, because the pointer is used unchecked.
    std::vector<Coord> cells()
    {
        std::vector<Coord> out;
        for (HB_StateButton::Control* b : pad->menuButtons())
            out.push_back(*b->getUserData<Coord>("Coord"));
        return out;
    }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (HB_StateButton::Control* b : pad->menuButtons())
            out.push_back(b->getString());
        return out;
    }
    // A press alone is enough to choose, so no release follows. An index without a button throws
    // instead of reading past the end.
    void clickButton(size_t i, uint32_t modifiers = 0)
    {
        HB_StateButton::Control* b = pad->menuButtons().at(i);
        const vecT<float> p{b->getBounds().x + 2.f, b->getBounds().y + 2.f};
        b->handleMouseDown(&p, modifiers);
    }
    HB_View_Pane* pane;
};

} // namespace

// Every cell gets a button, but a negative cell gets one without a label. Cell 2 is Mode 1, so the
// span at columns 1 and 2 shows "Band" on column 2 only. The buttons are 40 wide and 45 apart.
TEST(HB_View_DPad_MenuPane, ButtonsMirrorTheTableWithFillersInsideSpans)
{
    MenuPaneRig rig(blobOf(1, 4, {1, -2, 2, 3}));
    rig.nameValues({"Low", "Band", "High", "Notch"});
    rig.at({0, 0});
    rig.clickArea(Control::kAreaMenu);
    EXPECT_EQ(rig.cells(), (std::vector<Coord>{{0, 0}, {0, 1}, {0, 2}, {0, 3}})) << "left to right";
    const std::vector<HB_StateButton::Control*> buttons = rig.pad->menuButtons();
    ASSERT_EQ(buttons.size(), 4u);
    const struct
    {
        size_t button;
        bool labelled;
        float x;
        int state;
    } cases[] = {{0, true, 0.f, 1}, {1, false, 45.f, 0}, {2, true, 90.f, 0}, {3, true, 135.f, 0}};
    for (const auto& c : cases)
    {
        HB_StateButton::Control* b = buttons[c.button];
        EXPECT_EQ(b->hasUserData("InfoDisplay"), c.labelled) << c.button;
        EXPECT_EQ(b->getBounds().x, c.x) << c.button;
        EXPECT_EQ(b->getBounds().y, 200.f) << c.button;
        EXPECT_EQ(b->getBounds().w, 40.f) << c.button;
        if (c.labelled)
        {
            EXPECT_EQ(b->getState(), c.state) << c.button;
        }
        // The pad's menu is page 3 of the pane, so bit 3 must be set or the button would not show
        // there.
        EXPECT_EQ(b->getLayerMask() & (1u << 3), 1u << 3) << "on the D-pad's page";
    }
    EXPECT_EQ(rig.labels(), (std::vector<std::string>{"Low", "", "Band", "High"}));
    EXPECT_EQ(buttons[2]->getString2(), Control::kButtonHint);

    rig.bridge.coords.clear();
    rig.bridge.sent.clear();
    // A filler is not dead: it chooses its own cell (0, 1) and sends Mode 1, the same value as the
    // labelled button of its span.
    rig.clickButton(1); // the filler
    ASSERT_EQ(rig.bridge.coords.size(), 1u);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{0, 1}));
    EXPECT_EQ(rig.bridge.sent.back(), std::make_pair(rig.mode, 1.f));
}

// In Layer mode the pane stays visible and the menu opens by switching its page to 3 and back to
// 0. The Layer Memory parameter follows both ways.
TEST(HB_View_DPad_MenuPane, LayerModeTogglesBetweenPageZeroAndItsOwnPage)
{
    MenuPaneRig rig(kTwoByThree);
    rig.at({0, 0});
    rig.clickArea(Control::kAreaMenu);
    EXPECT_EQ(rig.pane->getCurrentLayer(), 3);
    EXPECT_EQ(rig.bridge.values[size_t(rig.layer)], 3.f);
    ASSERT_TRUE(rig.pad->isMenuShowing());
    // Kept as pointers, so the later comparison shows that the very same buttons come back and not
    // just as many new ones.
    const std::vector<HB_StateButton::Control*> built = rig.pad->menuButtons();
    EXPECT_EQ(built.size(), 6u);

    rig.clickArea(Control::kAreaMenu);
    EXPECT_EQ(rig.pane->getCurrentLayer(), 0);
    EXPECT_EQ(rig.bridge.values[size_t(rig.layer)], 0.f);
    EXPECT_FALSE(rig.pad->isMenuShowing());

    rig.clickArea(Control::kAreaMenu);
    EXPECT_EQ(rig.pane->getCurrentLayer(), 3);
    EXPECT_EQ(rig.pad->menuButtons(), built) << "the buttons stay and are only placed again";

    // another D-pad's page showing: a step shows this one's menu in its place
    rig.clickArea(Control::kAreaMenu);
    const float other = 2.f;
    rig.pad->setParameterValue(Control::kPortLayerMemory, &other);
    rig.clickArea(Control::kAreaUp); // row 0 without Wrap Table: no step, but the menu follows
    EXPECT_EQ(rig.pane->getCurrentLayer(), 3);
}

// In Window mode the buttons exist only while the pane is open. Closing must remove just the
// buttons the pad made and leave the skin's own children of the pane in place.
TEST(HB_View_DPad_MenuPane, WindowModeBuildsOnOpeningAndDropsTheButtonsOnClosing)
{
    MenuPaneRig rig(kTwoByThree, Control::kMenuWindow);
    const HB_Rect closeBounds{5.f, 205.f, 20.f, 20.f};
    auto* close = new HB_View_Button(rig.viewMan.get(), &closeBounds);
    // Apart from being a child of the pane, the button is not linked to the pad here, yet pressing
    // it has to close the menu.
    close->setName("menu-btn-cls");
    close->setEditFlags(0);
    rig.pane->addChildControl(close);
    rig.at({0, 0});
    // The second round shows that the menu can be built again after its buttons were dropped.
    for (int round = 0; round < 2; ++round)
    {
        rig.clickArea(Control::kAreaMenu);
        EXPECT_TRUE(rig.pane->isVisible(true)) << round;
        EXPECT_EQ(rig.pad->menuButtons().size(), 6u) << round;
        rig.clickArea(Control::kAreaMenu);
        EXPECT_FALSE(rig.pane->isVisible(true)) << round;
        EXPECT_TRUE(rig.pad->menuButtons().empty()) << round;
        EXPECT_EQ(rig.pane->getFirstChild(), close) << "the pane's own children survive";
    }
    // the close button closes the menu
    rig.clickArea(Control::kAreaMenu);
    const vecT<float> p{10.f, 210.f};
    close->handleMouseDown(&p, 0);
    EXPECT_FALSE(rig.pane->isVisible(true));
    EXPECT_TRUE(rig.pad->menuButtons().empty());
}

TEST(HB_View_DPad_MenuPane, ShiftClickAndDoubleClickChooseAndClose)
{
    const struct
    {
        const char* what;
        uint32_t modifiers;
        bool twice;
        bool stillOpen;
    } cases[] = {
        {"plain click", 0, false, true},
        {"shift-click", HB_ViewControl::kModifierFine, false, false},
        {"double click", 0, true, false},
    };
    for (const auto& c : cases)
        for (int32_t mode : {Control::kMenuLayer, Control::kMenuWindow})
        {
            MenuPaneRig rig(kTwoByThree, mode);
            rig.at({0, 0});
            rig.clickArea(Control::kAreaMenu);
            ASSERT_TRUE(rig.pad->isMenuShowing());
            HB_StateButton::Control* last = rig.pad->menuButtons().back();
            // The position is worked out before the press, because a press that closes the menu in
            // Window mode also removes the button.
            const vecT<float> p{last->getBounds().x + 2.f, last->getBounds().y + 2.f};
            last->handleMouseDown(&p, c.modifiers);
            // The first press of a double click is a plain one, which leaves the menu open, so the
            // button still exists at this point.
            if (c.twice) last->handleDoubleClick(&p, c.modifiers);
            EXPECT_EQ(rig.bridge.coords.back(), (Coord{1, 2})) << c.what;
            EXPECT_EQ(rig.pad->isMenuShowing(), c.stillOpen) << c.what << " mode " << mode;
        }
}

// The menu is placed by its owner's position, not the pad's, which is why x stays 50 although the
// pad is at 60. In the upper half y is 40 + 50 + 10 = 100. In the lower half it is 300 - 10 - 80 =
// 210. In the last case x 380 would reach to 480, so it is moved back to 400 - 100 = 300.
TEST(HB_View_DPad_MenuPane, TopBottomOpensBesideTheOwnerInsideTheContainer)
{
    // container Q, the D-pad's owner A inside it, the menu pane P a child of Q
    const struct
    {
        float ownerY;
        float ownerX;
        float dy;
        vecT<float> at;
    } cases[] = {
        {40.f, 50.f, 10.f, {50.f, 100.f}},  // upper half: 10 below the owner
        {300.f, 50.f, 10.f, {50.f, 210.f}}, // lower half: its bottom 10 above the owner
        {350.f, 50.f, 10.f, {50.f, 260.f}},
        {5.f, 380.f, -10.f, {300.f, 0.f}}, // pushed inside at the top and the right
    };
    for (const auto& c : cases)
    {
        BasicBridge bridge;
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        const HB_Rect q{0.f, 0.f, 400.f, 400.f}, a{c.ownerX, c.ownerY, 100.f, 50.f}, p{0.f, 0.f, 100.f, 80.f},
            d{c.ownerX + 10.f, c.ownerY + 5.f, 64.f, 64.f};
        auto* container = new HB_View_Pane(&viewMan, &q);
        viewMan.addTopControl(container, false);
        auto* owner = new HB_View_Pane(&viewMan, &a);
        container->addChildControl(owner);
        auto* menu = new HB_View_Pane(&viewMan, &p);
        container->addChildControl(menu);
        auto* pad = new Control(&viewMan, &d);
        owner->addChildControl(pad);
        pad->setMenuPane(menu);
        pad->setProperty("Menu Pane Mode", 0, "topBottom");
        pad->setProperty("Menu Pane Dist Y", 0, c.dy > 0 ? "10" : "-10");
        const vecT<float> at = pad->menuPanePosition();
        EXPECT_EQ(at.x, c.at.x) << c.ownerY;
        EXPECT_EQ(at.y, c.at.y) << c.ownerY;
    }
}

// The pane may hold state buttons that are not the pad's. A button counts as a menu button only if
// its "Coord" entry exists and has the type Coord, so both the plain one and the one with a text
// are passed over.
TEST(HB_View_DPad_MenuPane, SkinStateButtonsWithoutACellAreLeftAlone)
{
    MenuPaneRig rig(kTwoByThree);
    rig.at({0, 0});
    rig.clickArea(Control::kAreaMenu);
    const HB_Rect bounds{1.f, 2.f, 30.f, 10.f};
    auto* plain = new HB_StateButton::Control(rig.viewMan.get(), &bounds);
    rig.pane->addChildControl(plain);
    auto* wrongType = new HB_StateButton::Control(rig.viewMan.get(), &bounds);
    wrongType->setUserData("Coord", std::string("0 1"));
    rig.pane->addChildControl(wrongType);
    const float two = 2.f;
    // A new value makes the pad go over the buttons to show the current one, which is where an
    // entry of the wrong type could throw.
    EXPECT_NO_THROW(rig.pad->setParameterValue(Control::kPortMode, &two));
    EXPECT_EQ(rig.pad->menuButtons().size(), 6u);
    EXPECT_EQ(plain->getBounds().x, 1.f);
    const vecT<float> p{2.f, 3.f};
    rig.bridge.coords.clear();
    // Called directly with a button that has no usable cell: the press counts as handled, but no
    // coordinates are sent.
    EXPECT_TRUE(rig.pad->menuButtonMouseDown(wrongType, &p, 0));
    EXPECT_TRUE(rig.bridge.coords.empty());
}

// Naming a pane that does not exist also detaches the one the pad had, so the property disappears
// from the script and a click on the menu area opens nothing.
TEST(HB_View_DPad_MenuPane, AMenuPaneThatDoesNotExistIsLoggedAndWrittenOnlyWhenAttached)
{
    MenuPaneRig rig(kTwoByThree);
    const auto written = [&rig]
    {
        char buffer[8192] = {};
        FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
        rig.pad->outputProperties(file);
        std::fclose(file);
        return std::string(buffer);
    };
    EXPECT_NE(written().find("name='menuPane' id='1' value='Menu'"), std::string::npos) << written();
    LogCapture log;
    rig.pad->setProperty("menuPane", 0, "Nowhere");
    EXPECT_TRUE(log.contains(std::string("WOOOPS... ") + rig.pad->getName() +
                             " wants menu pane Nowhere, but it doesn't exist..."));
    EXPECT_EQ(rig.pad->getMenuPane(), nullptr);
    EXPECT_EQ(written().find("menuPane"), std::string::npos);
    rig.clickArea(Control::kAreaMenu); // no pane: nothing opens
    EXPECT_EQ(rig.pane->getCurrentLayer(), 0);
}

// A menu item carries its command in the low 16 bits of the id and its argument above them.
// Choosing the value the parameter already has sends nothing, unless its flags ask for equal
// values too.
TEST(HB_View_DPad_Menus, AValueItemSendsItsValueUnlessItIsTheCurrentOne)
{
    const struct
    {
        uint32_t flags;
        float current;
        int32_t argument;
        std::vector<float> sent;
    } cases[] = {
        {0u, 0.f, 2, {2.f}},
        {0u, 2.f, 2, {}},
        {0x80000000u, 2.f, 2, {2.f}}, // the parameter takes a value equal to its own
    };
    for (const auto& c : cases)
    {
        DPadRig rig;
        rig.bridge.parameters[size_t(rig.mode)].flags |= c.flags;
        rig.pad->setParameterValue(Control::kPortMode, &c.current);
        rig.bridge.sent.clear();
        HB_NativeMenuEntry item;
        item.id = Control::kCommandValue | (c.argument << 16);
        EXPECT_EQ(rig.pad->handleMenuPerformed({0.f, 0.f}, 0, true, &item), 1);
        std::vector<float> sent;
        for (const auto& [index, v] : rig.bridge.sent)
            if (index == rig.mode) sent.push_back(v);
        EXPECT_EQ(sent, c.sent) << c.flags << " " << c.current;
    }
    // another parameter's value item leaves the D-pad's own alone
    DPadRig rig;
    // This range starts at 3, which shows that the argument counts from the minimum: argument 2
    // sends 3 + 2 = 5.
    const int32_t other =
        rig.bridge.add(HB_parameter("Other", "Other", k_int, kUnitGeneric, 3.f, 9.f, 3.f), 1, 3.f);
    HB_NativeMenuEntry item;
    item.id = Control::kCommandValue | (2 << 16);
    // The item names its parameter through this pointer. It differs from the pad's own, so the
    // value goes to that parameter and Mode is left as it is.
    item.data = const_cast<HB_parameter*>(rig.bridge.getParamInfo(other, false));
    LogCapture log;
    rig.pad->handleMenuPerformed({0.f, 0.f}, 0, true, &item);
    EXPECT_EQ(rig.bridge.sent, (std::vector<std::pair<int32_t, float>>{{other, 5.f}}));
    EXPECT_TRUE(log.contains("InfoDisplay sets alien parameter value 5 for Other"));
}

// The context menu's learn items arm MIDI learn for the Mode parameter alone and end it.
TEST(HB_View_DPad_Menus, TheLearnItemsArmAndEndMidiLearnForTheModeParameter)
{
    DPadRig rig;
    // Another target is armed first, so the test shows that arming Mode replaces the list instead
    // of adding to it.
    rig.viewMan->getMidiLearn().addMidiLearnTarget(rig.layer);
    HB_NativeMenuEntry item;
    item.id = Control::kCommandToggle | (Control::kArmMidiLearn << 16);
    rig.pad->handleMenuPerformed({0.f, 0.f}, 0, true, &item);
    EXPECT_EQ(rig.viewMan->getMidiLearn().getMidiLearnTarget(), rig.mode);
    EXPECT_EQ(rig.viewMan->getMidiLearn().getMidiLearnTargets(), std::vector<int32_t>{rig.mode});

    item.id = Control::kCommandToggle | (Control::kEndMidiLearn << 16);
    rig.pad->handleMenuPerformed({0.f, 0.f}, 0, true, &item);
    EXPECT_EQ(rig.viewMan->getMidiLearn().getMidiLearnTarget(), -1);
    EXPECT_TRUE(rig.viewMan->getMidiLearn().getMidiLearnTargets().empty());
}

// Cell (1, 0) holds 3, which is Mode 2 and so the third name, "HP".
TEST(HB_View_DPad_Menus, HoverShowsTheValueTextUnlessTheParameterIsHidden)
{
    MenuPaneRig rig(kTwoByThree);
    rig.nameValues({"LP", "BP", "HP", "Notch", "Comb"});
    rig.at({1, 0});
    EXPECT_TRUE(rig.pad->mouseEnter({0.f, 0.f}, {0.f, 0.f}));
    const HB_InfoDisplayRecord* record = rig.viewMan->getInfoDisplayRecord(0);
    EXPECT_STREQ(record->getTitle(), "Mode");
    EXPECT_STREQ(record->getValueText(), "HP");
    // The flag is set on the very entry whose address nameValues() gave to the port, so the pad
    // sees it without being connected again.
    rig.bridge.parameters[size_t(rig.mode)].flags |= kParamFlagHidden;
    EXPECT_FALSE(rig.pad->mouseEnter({0.f, 0.f}, {0.f, 0.f}));
}

// An open menu would have no pad left to close it, so hiding the pad must close it in both modes.
TEST(HB_View_DPad_MenuPane, HidingTheDPadClosesItsMenu)
{
    for (int32_t mode : {Control::kMenuLayer, Control::kMenuWindow})
    {
        MenuPaneRig rig(kTwoByThree, mode);
        rig.at({0, 0});
        rig.clickArea(Control::kAreaMenu);
        ASSERT_TRUE(rig.pad->isMenuShowing()) << mode;
        rig.pad->setVisible(false);
        EXPECT_FALSE(rig.pad->isMenuShowing()) << mode;
    }
}
