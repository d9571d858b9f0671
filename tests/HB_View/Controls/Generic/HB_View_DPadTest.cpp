// The D-pad: steps over a table of spans, value and coordinates kept consistent both ways,
// tables from the engine that do not fit or hold zero cells, the wheel in reading order, the
// two-line value text and the script lines written only when set.

#include "Controls/Generic/HB_View_DPad.h"

#include "../Basic/BasicControlsTestRig.h"
#include "Model/HB_ValueMenu.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"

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

// The layout is the row count, the column count and then the cells row by row, all as 32-bit
// integers in the machine's byte order. The cell count isn't checked against rows times columns,
// so tests can build blobs that do not match their head.
std::string blobOf(int32_t rows, int32_t columns, const std::vector<int32_t>& cells)
{
    std::vector<int32_t> words{rows, columns};
    words.insert(words.end(), cells.begin(), cells.end());
    // The length is passed explicitly because the bytes contain zeros, which would end a plain C
    // string.
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

// Row 0 is 1, 2, 2 and row 1 is 3, 4, 5, so the cell 2 spans two columns. A cell holds the
// parameter value plus one: cell {0, 2} stands for value 1 and cell {1, 1} for value 3. The blob
// takes 8 + 24 = 32 bytes.
const std::string kTwoByThree = blobOf(2, 3, {1, 2, 2, 3, 4, 5});

// Keeps the coordinates the D-pad sends (8 raw bytes) apart from texts.
class CoordBridge : public BasicBridge
{
  public:
    // Coordinates are recorded here and handed to extern_setParameter directly, without passing
    // through the base version of this method. Everything else takes the base route.
    void view_setParameter(int32_t index, const void* value) override
    {
        if (index == coordIndex)
        {
            Coord c;
            // The value arrives as an untyped pointer, so its bytes are copied into a Coord
            // instead of being read through a cast.
            std::memcpy(&c, value, sizeof c);
            coords.push_back(c);
            extern_setParameter(index, value, false);
            return;
        }
        BasicBridge::view_setParameter(index, value);
    }
    // Until the rig has stored the real id, -1 keeps values from being taken for coordinates.
    int32_t coordIndex = -1;
    std::vector<Coord> coords;
};

// An arrow graphic of a fixed size.
class SizedGraphic : public FrameRecordingGraphic
{
  public:
    SizedGraphic(HB_ViewMan* viewMan, float w, float h) : FrameRecordingGraphic(viewMan)
    {
        setWidth(w);
        setHeight(h);
    }
};

struct DPadRig
{
    // With a menu name, the Mode parameter (0..3) names that value menu.
    explicit DPadRig(const std::string& blob = kTwoByThree, const char* menuName = nullptr)
    {
        HB_parameter modeParameter("Mode", "Mode", k_int, kUnitGeneric, 0.f, menuName ? 3.f : 9.f, 0.f);
        if (menuName)
        {
            modeParameter.extraFlags |= kParamExtraHasMenuName;
            std::strncpy(modeParameter.menuName, menuName, sizeof modeParameter.menuName - 1);
        }
        mode = bridge.add(modeParameter, 1, 0.f);
        // For these complex parameters the maximum is the size in bytes: 8 for the two integers of
        // a coordinate, and the length of the blob for the matrix.
        bridge.coordIndex =
            bridge.add(HB_parameter("Crd", "Crd", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 1, 0.f);
        matrix = bridge.add(
            HB_parameter("Mtx", "Mtx", k_complex, kUnitGeneric, 0.f, static_cast<float>(blob.size()), 0.f), 1,
            0.f);
        // This is the first entry in texts. Several tests replace the table by writing to
        // texts[0].second, so nothing may be added before it.
        bridge.texts.emplace_back(matrix, blob);
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        // The pad is deliberately away from the origin, so a mix-up of the pad's own coordinates
        // with those of its parent would show.
        const HB_Rect bounds{100.f, 50.f, 64.f, 64.f};
        pad = new HB_View_DPad::Control(viewMan.get(), &bounds);
        viewMan->addTopControl(pad, false);
        pad->setEditFlags(0);
        pad->setVisible(true);
        // The order is up, down, left, right, because the loop below adds the index to kGraphicUp.
        // Up and down are wide, left and right are tall.
        arrows = {new SizedGraphic(viewMan.get(), 16.f, 12.f), new SizedGraphic(viewMan.get(), 16.f, 12.f),
                  new SizedGraphic(viewMan.get(), 12.f, 16.f), new SizedGraphic(viewMan.get(), 12.f, 16.f)};
        for (int i = 0; i < 4; ++i)
            pad->setGraphic(arrows[size_t(i)], HB_View_DPad::Control::kGraphicUp + i);
        pad->connectParameterPort(HB_View_DPad::Control::kPortMode, bridge.getParamInfo(mode, false));
        pad->connectParameterPort(HB_View_DPad::Control::kPortCoord,
                                  bridge.getParamInfo(bridge.coordIndex, false));
        pad->connectParameterPort(HB_View_DPad::Control::kPortMatrix, bridge.getParamInfo(matrix, false));
        // On this message the pad fetches its table from the Matrix parameter, so the port has to
        // be connected by now.
        pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
    }
    ~DPadRig()
    {
        // The pad holds plain pointers to the arrows, so the view manager goes first and the
        // arrows are deleted by hand afterwards.
        viewMan.reset();
        for (SizedGraphic* g : arrows)
            delete g;
    }
    // Value and coordinates are set to agree, since a value that does not match the current cell
    // would move the coordinates. The records are cleared last, so a test sees only what its own
    // action sends. The pad must have a table, as it is dereferenced here.
    void at(Coord c)
    {
        pad->setParameterValue(HB_View_DPad::Control::kPortCoord, &c);
        const float v = static_cast<float>(pad->getTable()->valueAt(c));
        pad->setParameterValue(HB_View_DPad::Control::kPortMode, &v);
        bridge.coords.clear();
        bridge.sent.clear();
    }
    // A click in the middle of an area.
    void clickArea(int32_t area)
    {
        const HB_Rect r = *pad->getArea(area);
        // Areas are relative to the pad, while the mouse point is in its parent's coordinates. The
        // right arrow at {52, 24, 12, 16} is thus clicked at (158, 82).
        const vecT<float> p{100.f + r.x + r.w / 2, 50.f + r.y + r.h / 2};
        pad->handleMouseDown(&p, 0);
        pad->handleMouseUp(&p, 0);
    }
    // The bridge is declared before the view manager, which uses it, so it is also destroyed after
    // it.
    CoordBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_DPad::Control* pad;
    std::vector<SizedGraphic*> arrows;
    int32_t mode, matrix;
};

} // namespace

TEST(HB_View_DPad_Table, StepsSkipSpansAndStopOrWrapAtTheRowEnd)
{
    const Table t(2, 3, {1, 2, 2, 3, 4, 5});
    // Each row gives a start, a direction and a mode, and the coordinate expected or none when
    // there is no step. The first six cells are one value each, except that {0, 1} and {0, 2} form
    // a single span.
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
    // The span of 2 covers columns 1 and 2, but column 2 is negative. The step therefore lands on
    // column 1, where an all-positive span would have given column 2.
    EXPECT_EQ(signed_.stepRight({0, 0}, Table::kStop), (Coord{0, 1}));
    EXPECT_EQ(signed_.spanAt({0, 2}).anchor, 1);
    const Table oneValue(1, 3, {4, 4, 4});
    // One span fills the whole row, so wrapping leads back to the same value and counts as no
    // step.
    EXPECT_EQ(oneValue.stepRight({0, 0}, Table::kWrapRow), std::nullopt) << "a full turn is no step";
}

TEST(HB_View_DPad_Table, BlobsThatDoNotFitTheirBytesAreRefused)
{
    // The byte count is given separately from the blob. A table of 2 by 3 needs 8 + 6 * 4 = 32
    // bytes, so 28 is one cell short. The huge table would not fit its 12 bytes either, but the
    // limit on cells is reported first. Four bytes cannot even hold the two counts.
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
    for (const auto& c : cases)
    {
        std::string error;
        const std::optional<Table> t = Table::fromBlob(c.blob.data(), c.bytes, &error);
        // An empty expected message marks the case that must succeed; every other row must return
        // no table.
        EXPECT_EQ(t.has_value(), *c.error == 0) << c.error;
        EXPECT_EQ(error, c.error);
    }
    const Table t(2, 3, {1, 2, 2, 3, 4, 5});
    // Reading outside the table is allowed for cell(), which gives 0, and for valueAt(), which
    // gives -1. spanAt() has no span to return there and throws.
    EXPECT_EQ(t.cell({5, 5}), 0);
    EXPECT_EQ(t.valueAt({-1, 0}), -1);
    EXPECT_THROW(t.spanAt({2, 0}), std::runtime_error);
}

TEST(HB_View_DPad, ArrowsStepAndSendCoordinatesAndValue)
{
    DPadRig rig;
    ASSERT_TRUE(rig.pad->getTable());
    rig.at({0, 0});
    // From value 0 the step crosses the span and lands on its right end {0, 2}. The value sent is
    // that cell's 2 minus one.
    rig.clickArea(HB_View_DPad::Control::kAreaRight);
    ASSERT_EQ(rig.bridge.coords.size(), 1u);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{0, 2}));
    EXPECT_EQ(rig.bridge.sent.back(), std::make_pair(rig.mode, 1.f));
    EXPECT_EQ(rig.pad->getCoord(), (Coord{0, 2}));

    rig.clickArea(HB_View_DPad::Control::kAreaRight);
    // At the end of the row the click sends nothing, so the count is still the one from the first
    // click.
    EXPECT_EQ(rig.bridge.coords.size(), 1u) << "the row's end without Wrap Table";
    rig.pad->setProperty("Wrap Table", 0, "YES");
    rig.clickArea(HB_View_DPad::Control::kAreaRight);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{0, 0}));

    // Moving down from {0, 0} reaches cell 3, which is value 2. Wrap Table is still set, so
    // another step down from the last row returns to the first.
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
    // The wheel goes on to the next row at the end of a row, although Wrap Table is not set. At
    // the last cell it stops, and since at() cleared the record, an empty list means nothing was
    // sent.
    rig.pad->handleMouseWheel(0, 1, 0, nullptr, 0);
    ASSERT_FALSE(rig.bridge.coords.empty());
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{1, 0}));
    rig.at({1, 2});
    rig.pad->handleMouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_TRUE(rig.bridge.coords.empty());
}

TEST(HB_View_DPad, ArrivingValuesMoveTheCoordinatesOrResetThem)
{
    DPadRig rig;
    rig.at({0, 0});
    const float three = 3.f;
    // Value 3 belongs to cell 4 at {1, 1}. The pad moves there and sends the new coordinates,
    // because the value came in without them.
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortMode, &three);
    EXPECT_EQ(rig.pad->getCoord(), (Coord{1, 1}));
    ASSERT_EQ(rig.bridge.coords.size(), 1u);
    EXPECT_EQ(rig.bridge.coords.back(), (Coord{1, 1}));

    rig.bridge.coords.clear();
    LogCapture log;
    const float nine = 9.f;
    // Value 9 would need a cell holding 10, which the table does not have, so both value and
    // coordinates fall back to 0.
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortMode, &nine);
    EXPECT_TRUE(log.contains(
        "HB_View_DPad::Control::fixCoords[ERROR]: Can't match coords to table. Resetting all values."));
    EXPECT_EQ(rig.pad->getCoord(), (Coord{0, 0}));
    EXPECT_EQ(rig.pad->getModeValue(), 0.f);
    EXPECT_TRUE(rig.bridge.coords.empty()) << "the reset is not sent";
}

TEST(HB_View_DPad, AHeldTableIgnoresMatrixValuesUntilTheSkinIsLoaded)
{
    DPadRig rig;
    const std::string other = blobOf(1, 2, {7, 8});
    // The pad already holds a table, so a matrix value arriving on the port is ignored and the two
    // rows remain.
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortMatrix, other.data());
    EXPECT_EQ(rig.pad->getTable()->getRows(), 2);
    // A table of 1 by 2 takes 16 bytes. The zeros fill it up to the 32 bytes of the parameter, so
    // reading the full size stays inside the string; bytes behind the last cell do no harm.
    rig.bridge.texts[0].second = blobOf(1, 2, {7, 8}) + std::string(16, '\0');
    rig.pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
    EXPECT_EQ(rig.pad->getTable()->getRows(), 1);
    EXPECT_EQ(rig.pad->getTable()->cell({0, 1}), 8);
}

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
        // The message makes the pad read the table again. A blob that is refused is logged and
        // must leave the table already held in place.
        rig.pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        ASSERT_TRUE(rig.pad->getTable());
        EXPECT_EQ(rig.pad->getTable()->cell({1, 2}), 5);
    }
}

TEST(HB_View_DPad, WithoutATableAPressIsNotHandled)
{
    // A table without rows is refused, and as no earlier one exists the pad is left with none.
    DPadRig rig(blobOf(0, 0, {}));
    EXPECT_FALSE(rig.pad->getTable());
    LogCapture log;
    // This is the middle of the pad, at 100 + 32 and 50 + 32.
    const vecT<float> p{132.f, 82.f};
    EXPECT_FALSE(rig.pad->handleMouseDown(&p, 0));
    EXPECT_TRUE(log.contains("ERROR[HB_View_DPad]: Matrix parameter not connected."));
    // The wheel must cope with the missing table as well, and send no coordinates.
    rig.pad->handleMouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_TRUE(rig.bridge.coords.empty());
}

TEST(HB_View_DPad, TheAreasSurroundTheMiddle)
{
    DPadRig rig;
    // The expected rectangles are relative to the pad. Arrows are centred on their side: a 16 px
    // wide one in 64 px starts at (64 - 16) / 2 = 24, and the lower one at 64 - 12 = 52. What the
    // 12 px deep arrows leave is a middle of 40 by 40, shared by menu and value.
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

TEST(HB_View_DPad, ValueTextsSplitIntoTwoLines)
{
    // The second line starts at the first word that names a filter type or a number, such as LP,
    // BP, 8 or 24, so "LP 24 dB" stays together. Without such a word everything is on line one,
    // and if it comes first, line one is empty. Outer spaces are dropped from both lines.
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

TEST(HB_View_DPad, InvisibleDefaultLeavesTheControlBlankAtTheDefault)
{
    DPadRig rig;
    HB_Colour text;
    text.setRGBA(1.f, 1.f, 1.f, 1.f);
    rig.pad->setColour(&text, HB_View_DPad::Control::kColourText);
    rig.pad->setProperty("invisibleDefault", 0, "yes");
    // Cell {0, 0} is value 0, which is the default the rig gives the Mode parameter.
    rig.at({0, 0});
    // Draws recorded before this point must not count.
    for (SizedGraphic* g : rig.arrows)
        g->calls.clear();
    PixelTestContext context(200, 150);
    rig.pad->draw(&context, rig.pad->getBounds());
    EXPECT_TRUE(rig.arrows[0]->calls.empty());
    // Cell {1, 0} is value 2, away from the default, so the next draw must show the arrow exactly
    // once.
    rig.at({1, 0});
    rig.pad->draw(&context, rig.pad->getBounds());
    EXPECT_EQ(rig.arrows[0]->calls.size(), 1u);
}

TEST(HB_View_DPad, IterateAndInvisibleDefaultAreWrittenOnlyWhenSet)
{
    DPadRig rig;
    // The lambda returns what the pad writes at that moment, so the same check can run before and
    // after the properties are set. The buffer is zeroed and the stream one byte shorter, which
    // keeps the text terminated.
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
    EXPECT_NE(text.find("name='iterate' value='yes'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='invisibleDefault' value='yes'"), std::string::npos) << text;
    EXPECT_TRUE(rig.pad->isIterate());
}

TEST(HB_View_DPad, CoordinatesOutsideTheTableNeverIndexIt)
{
    DPadRig rig;
    const Coord outside{5, 9};
    // The pad takes these coordinates over without a check, so each later use has to cope with
    // them. Arrow clicks and the wheel then find no step and send nothing.
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortCoord, &outside);
    for (int32_t area : {HB_View_DPad::Control::kAreaLeft, HB_View_DPad::Control::kAreaRight,
                         HB_View_DPad::Control::kAreaUp})
        rig.clickArea(area);
    rig.pad->handleMouseWheel(0, -1, 0, nullptr, 0);
    EXPECT_TRUE(rig.bridge.coords.empty());
    const float two = 2.f;
    // Value 2 is looked up in the table itself and found as cell 3 at {1, 0}, so the bad
    // coordinates play no part.
    rig.pad->setParameterValue(HB_View_DPad::Control::kPortMode, &two);
    EXPECT_EQ(rig.pad->getCoord(), (Coord{1, 0})) << "a value moves them back into the table";
}

namespace
{

// The engine side of the picture: a table blob on the Matrix parameter and filter names.
class FilterNamesBridge : public RigBridge
{
  public:
    // The returned pointer leads into the blob member, so it holds as long as the bridge lives and
    // the blob isn't changed. The blob is exactly the 32 bytes given as the parameter's maximum.
    const void* getParameterValue(int32_t index) override
    {
        return index == matrix ? blob.data() : RigBridge::getParameterValue(index);
    }
    HB_ValueToString::ValueString getCustomValueString(int32_t /*index*/, float value,
                                                       int32_t /*alternative*/) override
    {
        static const char* const kNames[] = {"Mid Drive LP 24 dB", "notch", "Phaser 8 Pole", "24 dB", "Comb"};
        const auto i = static_cast<size_t>(value);
        // Values from 5 upwards have no name and give a question mark, which keeps the index
        // inside the array.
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
        // The value picks the frame: red is 0.3 at rest and 0.8 when pressed, so the picture shows
        // which arrow is held. The box is drawn 2 px smaller on each side.
        mPaint.setRGBA(0.3f + 0.5f * value, 0.5f, 0.8f, 1.f);
        context->setColour(&mPaint);
        context->fillRect({rect.x + 2.f, rect.y + 2.f, rect.w - 4.f, rect.h - 4.f});
    }

  private:
    HB_Colour mPaint;
};

} // namespace

TEST(HB_View_DPad, PictureOfTheValueTextBetweenTheArrows)
{
    // The bridge is declared before the rig that uses it, so it outlives the rig.
    FilterNamesBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&bridge](RigBridge& b)
    {
        b.add(HB_parameter("Mode", "Mode", k_int, kUnitCustom, 0.f, 4.f, 1.f), 1, 0.f);
        b.add(HB_parameter("Crd", "Crd", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 1, 0.f);
        // The id is known only once the parameter has been added, so it is stored here; from then
        // on getParameterValue answers with the table.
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
    // The arrows are locals declared after the rig and are destroyed before it. That is why they
    // are taken off the pad at the end of the test.
    BoxGraphic up(&rig.viewMan(), 24.f, 12.f), down(&rig.viewMan(), 24.f, 12.f),
        left(&rig.viewMan(), 12.f, 24.f), right(&rig.viewMan(), 12.f, 24.f);
    pad->setGraphic(&up, HB_View_DPad::Control::kGraphicUp);
    pad->setGraphic(&down, HB_View_DPad::Control::kGraphicDown);
    pad->setGraphic(&left, HB_View_DPad::Control::kGraphicLeft);
    pad->setGraphic(&right, HB_View_DPad::Control::kGraphicRight);
    pad->setFontSize(11.f);
    pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
    ASSERT_TRUE(pad->getTable());
    // The Mode parameter runs from 0 to 4, which makes one text for each of its five values.
    EXPECT_EQ(pad->getValueTexts().size(), 5u);
    // The up arrow is centred at the top of the 120 px wide pad at (10, 10): half the width across
    // and half the arrow's 12 px down.
    const vecT<float> upArrow{10.f + 60.f, 10.f + 6.f};
    rig.press(upArrow); // row 0 without Wrap Table: no step, but the held arrow shows its pressed frame
    rig.paintAll();
    rig.expectImage("tests/data/HB_View/DPad/two-lines.png");
    // The picture is taken while the button is held, so the release has to follow the comparison.
    rig.release(upArrow);
    // The pad must not keep pointers to the local arrows, since the rig and its pad are still
    // alive when these go out of scope.
    pad->setGraphic(nullptr, HB_View_DPad::Control::kGraphicUp);
    pad->setGraphic(nullptr, HB_View_DPad::Control::kGraphicDown);
    pad->setGraphic(nullptr, HB_View_DPad::Control::kGraphicLeft);
    pad->setGraphic(nullptr, HB_View_DPad::Control::kGraphicRight);
}

TEST(HB_View_DPad, WithAValueMenuTheWheelWalksItsEntries)
{
    // The second entry, with value -1, is a separator that the wheel has to skip. The menu is
    // registered before the rig is built, as the rig's Mode parameter refers to it by name.
    HB_ValueMenu::add("DPadTestFilters", {{0, "LP"}, {-1, "-"}, {2, "BP"}, {3, "HP"}});
    DPadRig rig(kTwoByThree, "DPadTestFilters");
    const int32_t filter = rig.mode;
    // The wheel follows the menu here, not the table: from 0 the next entry is 2, where reading
    // order in the table would give value 1. Backwards from 2 it reaches 0, and after the last
    // entry, 3, nothing is sent.
    const struct
    {
        float from;
        int dy;
        std::vector<float> sent;
    } cases[] = {{0.f, 1, {2.f}}, {2.f, -1, {0.f}}, {3.f, 1, {}}};
    for (const auto& c : cases)
    {
        rig.pad->setParameterValue(HB_View_DPad::Control::kPortMode, &c.from);
        // Setting the start value may send something itself, so the record is cleared before the
        // wheel moves.
        rig.bridge.sent.clear();
        rig.pad->handleMouseWheel(0, c.dy, 0, nullptr, 0);
        std::vector<float> sent;
        // Other parameters may be sent along with the step, so only the values of Mode are
        // compared.
        for (const auto& [index, v] : rig.bridge.sent)
            if (index == filter) sent.push_back(v);
        EXPECT_EQ(sent, c.sent) << c.from << " " << c.dy;
    }
}
