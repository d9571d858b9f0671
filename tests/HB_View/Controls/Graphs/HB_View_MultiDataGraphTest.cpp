// The multi-data graph: the record's layout read at its offsets, the serial that skips unchanged
// data, the axes' guards, colours and styles, the shared mode and its menu, and records that do
// not fit their parameter.

#include "Controls/Graphs/HB_View_MultiDataGraph.h"

#include "Controls/Graphs/DataGraphTestRig.h"
#include "Support/NativeMenuRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace multidatagraph_test
{

using Graph = HB_View_MultiDataGraph;
constexpr int kBlockSize = 4096;
constexpr int kWidth = 104, kHeight = 54; // (w - 4) and (h - 4): 100 by 50 pixels of axis

// A writer's record, laid out byte by byte at the documented offsets.
struct RecordWriter
{
    // Starts as all zeros, so a field that a test leaves unwritten reads as 0: no curves, no valid
    // axes, no valid serial, curve disabled.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kBlockSize, 0);
    // Copies the raw bytes, so an offset needs no alignment. There is no bounds check: `at +
    // sizeof value` must stay within kBlockSize.
    template <class T> void put(size_t at, T value) { std::memcpy(bytes.data() + at, &value, sizeof value); }
    // `first` is the byte offset of curve 0 from the start of the record and `stride` the distance
    // to the next, so curve k sits at first + k * stride.
    void head(uint32_t count, int64_t first, int64_t stride)
    {
        put<uint32_t>(8, count);
        put<int64_t>(16, first);
        put<int64_t>(24, stride);
    }
    // Y comes before x here and in the record: ymin at 32, ymax at 36, xmin at 40, xmax at 44. The
    // byte at 56 marks the ranges as present. Tests that skip this call expect points mapped as if
    // both axes ran from 0 to 1.
    void axes(float ymin, float ymax, float xmin, float xmax, int32_t xLog = 0, int32_t yLog = 0)
    {
        const float ranges[4] = {ymin, ymax, xmin, xmax};
        for (size_t k = 0; k < 4; ++k)
            put<float>(32 + 4 * k, ranges[k]);
        put<int32_t>(48, xLog);
        put<int32_t>(52, yLog);
        put<uint8_t>(56, 1);
    }
    // The byte at 60 says whether the value at 64 counts. Clearing that byte alone turns the
    // serial off, whatever value is left behind it.
    void serial(uint32_t value)
    {
        put<uint8_t>(60, 1);
        put<uint32_t>(64, value);
    }
    // Curve record at byte `at`, its points right after it.
    void curve(size_t at, uint32_t colour, uint32_t style, const std::vector<vec2>& points,
               uint8_t enabled = 1)
    {
        // The points' offset counts from the curve's own start, not the record's. With the stride
        // of 100 used below, 7 points fit before the next curve: 40 + 7 * 8 = 96.
        put<int64_t>(at + 8, 40);
        put<uint32_t>(at + 20, static_cast<uint32_t>(points.size()));
        put<uint8_t>(at + 24, enabled);
        put<uint32_t>(at + 28, colour);
        put<uint32_t>(at + 32, style);
        for (size_t k = 0; k < points.size(); ++k)
        {
            put<float>(at + 40 + 8 * k, points[k].x);
            put<float>(at + 44 + 8 * k, points[k].y);
        }
    }
};

// Serves the record straight from test memory, so a change to `record` is seen at the next read
// without a parameter being sent.
class MultiBridge : public RigBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        // The pointer lasts until `record` is assigned anew, which replaces the vector's buffer.
        if (index == recordIndex) return record.bytes.data();
        if (index == configIndex) return config;
        return RigBridge::getParameterValue(index);
    }
    RecordWriter record;
    float config[6] = {};
    int32_t recordIndex = -1, configIndex = -1, updateIndex = -1;
};

// Two graphs in one window: "Multi" can be bound to the record, while "Other" stays unbound and
// shows what the graphs share. The bridge is declared before the rig because the rig's options
// take its address during construction.
struct MultiRig
{
    explicit MultiRig(bool bound = true, int32_t blockSize = kBlockSize)
        : rig(skin(bound), 400, 200, options(blockSize))
    {
        graph = rig.controlAs<Graph>("Multi");
        other = rig.controlAs<Graph>("Other");
        datagraphtest::setSolid(red, 1.f, 0.f, 0.f);
        datagraphtest::setSolid(blue, 0.f, 0.f, 1.f);
        // Just slot 0 and the background slot get a colour, and tests rely on the slots between
        // them staying empty.
        graph->setColour(&red, 0);
        graph->setColour(&blue, Graph::kColourBackground);
        // The mode is static and outlives a rig, so each rig sets it back to 1. Otherwise a test
        // would start in the mode the previous one chose.
        Graph::setGraphMode(1);
    }
    static std::string skin(bool bound)
    {
        std::string text = "CONTROL type='MultiDataGraph' name='Multi' parent='root' bounds='0 0 104 54'\n"
                           "CONTROL type='MultiDataGraph' name='Other' parent='root' bounds='200 0 104 54'\n";
        if (bound) text += "PARAMETER control='Multi' port='RenderData' module='Osc1' parameter='Record'\n";
        return text;
    }
    ViewTestRig::Options options(int32_t blockSize)
    {
        ViewTestRig::Options o;
        o.bridge = &bridge;
        o.parameters = [this, blockSize](RigBridge& b)
        {
            // The declared size is the parameter's maximum, separate from the 4096 bytes that
            // really back it. Passing 40 therefore tests the size check without the buffer itself
            // being short.
            bridge.recordIndex =
                b.add(datagraphtest::typed("Record", k_complex, 0.f, static_cast<float>(blockSize)), 1, 0.f);
            bridge.configIndex = b.add(datagraphtest::typed("Config", k_complex, 0.f, 24.f), 1, 0.f);
        };
        return o;
    }
    // The persistence layer's pixel (device pixels, GUI scale 1).
    uint32_t pixel(int x, int y)
    {
        // Without a layer every pixel reads as 0, which looks the same as undrawn. A test that
        // expects empty pixels must check for the layer first.
        HB_Context* layer = graph->getPersistenceLayer();
        return layer ? layer->getPixels()[y * layer->getPixelStride() + x] : 0u;
    }
    // Maps points through the axes now in the record and returns the number mapped. The curve goes
    // to byte 100, apart from the one the head points to at 200, which stays zeroed and so
    // disabled. The render has to come before the mapping, as it is what picks up new axis ranges.
    int mapped(const std::vector<vec2>& points, std::vector<vec2>& out)
    {
        bridge.record.curve(100, 0, 0, points);
        Graph::CurveRecord c{};
        std::memcpy(&c, bridge.record.bytes.data() + 100, Graph::kCurveBytes);
        graph->renderGraph(); // reads the record
        return graph->mapCurvePoints(c, 100, out);
    }

    datagraphtest::LogBudget budget; // first: closes last
    MultiBridge bridge;
    ViewTestRig rig;
    Graph* graph = nullptr;
    Graph* other = nullptr;
    HB_Colour red, blue;
};

TEST(HB_View_MultiDataGraph, TheRecordIsReadAtItsOffsetsAndACurveDrawsInItsColour)
{
    MultiRig m;
    m.bridge.record.head(2, 200, 100); // curves at 200 and 300
    m.bridge.record.axes(0.f, 1.f, 0.f, 1.f);
    m.bridge.record.curve(200, 0, 0, {{0.f, 0.5f}, {1.f, 0.5f}});  // red across the middle
    // Colour index 10 picks the background slot, filled with blue by the rig.
    m.bridge.record.curve(300, 10, 0, {{0.5f, 0.f}, {0.5f, 1.f}}); // "Background": blue, down the middle
    m.graph->renderGraph();
    // y = trunc(52) - 0.5 x 50 = 27; x = 0.5 x 100 + 2 = 52
    EXPECT_GT(m.pixel(20, 27) & 0xffu, 0u) << "red";
    // Red is the lowest byte of a pixel and blue the third. Checking that the other channel is 0
    // shows that each curve took its own colour, at points away from the crossing at (52, 27).
    EXPECT_EQ(m.pixel(20, 27) >> 16 & 0xffu, 0u);
    EXPECT_GT(m.pixel(52, 10) >> 16 & 0xffu, 0u) << "blue";
    EXPECT_EQ(m.pixel(52, 10) & 0xffu, 0u);
}

// Each curve would be a visible line across the middle but for one field, so any drawn pixel means
// that one of the four conditions was not applied.
TEST(HB_View_MultiDataGraph, SkippedCurves)
{
    MultiRig m;
    m.bridge.record.head(4, 200, 100);
    m.bridge.record.curve(200, 11, 0, {{0.f, 0.5f}, {1.f, 0.5f}});   // colour past the table
    m.bridge.record.curve(300, 3, 0, {{0.f, 0.5f}, {1.f, 0.5f}});    // an empty slot
    m.bridge.record.curve(400, 0, 5, {{0.f, 0.5f}, {1.f, 0.5f}});    // a style past the table
    m.bridge.record.curve(500, 0, 0, {{0.f, 0.5f}, {1.f, 0.5f}}, 0); // disabled
    m.graph->renderGraph();
    HB_Context* layer = m.graph->getPersistenceLayer();
    ASSERT_NE(layer, nullptr);
    for (int i = 0; i < layer->getPixelWidth() * layer->getPixelHeight(); ++i)
        ASSERT_EQ(layer->getPixels()[i], 0u) << i;
}

// With the default 0 to 1 axes the stem's point lands at (52, 27), so row 30 is covered and row 20
// is not. The bar's point lands at x = 0.2 * 100 + 2 = 22, y = 52 - 45 = 7.
TEST(HB_View_MultiDataGraph, StemsRiseFromBelowTheBottomAndBarsFromTheLeftEdge)
{
    MultiRig m;
    m.bridge.record.head(2, 200, 100);
    m.bridge.record.curve(200, 0, 3, {{0.5f, 0.5f}});
    m.bridge.record.curve(300, 0, 4, {{0.2f, 0.9f}});
    m.graph->renderGraph();
    EXPECT_NE(m.pixel(52, 53), 0u) << "the stem reaches the last row";
    EXPECT_NE(m.pixel(52, 30), 0u);
    EXPECT_EQ(m.pixel(52, 20), 0u) << "and ends at its point";
    const int barRow = 52 - 45; // y of 0.9
    EXPECT_NE(m.pixel(0, barRow), 0u) << "the bar starts at x = 0";
    EXPECT_EQ(m.pixel(30, barRow), 0u) << "and ends at x = 22";
}

TEST(HB_View_MultiDataGraph, AnUnchangedValidSerialIsNotDrawnAgain)
{
    MultiRig m;
    m.bridge.record.head(1, 200, 100);
    m.bridge.record.curve(200, 0, 0, {{0.f, 0.5f}, {1.f, 0.5f}});
    m.bridge.record.serial(7);
    m.graph->renderGraph();
    // The counter goes up by one per curve drawn. With one curve in the record, each render that
    // isn't skipped adds exactly 1.
    const int32_t drawn = m.graph->getCurveDrawCount();
    m.graph->renderGraph();
    EXPECT_EQ(m.graph->getCurveDrawCount(), drawn);
    m.bridge.record.serial(8);
    m.graph->renderGraph();
    EXPECT_EQ(m.graph->getCurveDrawCount(), drawn + 1);
    // The serial 8 is still stored at 64, so this shows that an unchanged value skips nothing once
    // its flag is clear.
    m.bridge.record.put<uint8_t>(60, 0); // no serial: every render draws
    m.graph->renderGraph();
    m.graph->renderGraph();
    EXPECT_EQ(m.graph->getCurveDrawCount(), drawn + 3);
}

TEST(HB_View_MultiDataGraph, AxisGuards)
{
    MultiRig m;
    m.bridge.record.head(1, 200, 100);
    std::vector<vec2> out;
    struct Case
    {
        const char* what;
        float xmin, xmax;
        int32_t xLog;
        float x, expected;
    };
    const double tiny = std::log10(1e-13);
    // The expected x values: linear 1 in 0..2 gives 0.5 * 100 + 2 = 52; log 1 in 0..1 gives 13 /
    // 13 * 100 + 2 = 102. For equal log bounds the tiny 1e-13 offset times 1e13 leaves a little
    // over 6, so it is computed in double here rather than written out.
    const Case cases[] = {
        {"linear", 0.f, 2.f, 0, 1.f, 52.f},
        {"log with a bound at 0 starts at 1e-13", 0.f, 1.f, 1, 1.f,
         static_cast<float>((std::log10(1.0 + 1e-13) - tiny) / (0.0 - tiny) * 100.0 + 2.0)},
        {"log of equal bounds uses 1e13", 10.f, 10.f, 1, 10.f,
         static_cast<float>((std::log10(10.0 + 1e-13) - 1.0) * 1e13 * 100.0 + 2.0)},
        {"linear of equal bounds stays at the edge", 3.f, 3.f, 0, 5.f, 2.f},
    };
    for (const Case& c : cases)
    {
        m.bridge.record.axes(0.f, 1.f, c.xmin, c.xmax, c.xLog);
        ASSERT_EQ(m.mapped({{c.x, 0.5f}}, out), 1) << c.what;
        EXPECT_NEAR(out[0].x, c.expected, 0.01f) << c.what;
        EXPECT_TRUE(std::isfinite(out[0].y)) << c.what;
    }
}

TEST(HB_View_MultiDataGraph, RecordsThatDoNotFitTheirBlockAreNotFollowed)
{
    MultiRig m;
    const std::vector<vec2> line{{0.f, 0.5f}, {1.f, 0.5f}};
    struct Case
    {
        const char* what;
        uint32_t count;
        int64_t first, stride;
        uint32_t points; // written into the curve's count
    };
    // A stride of 2^60 puts the second curve far outside the block. A stride of 0 with the huge
    // count keeps landing on the same valid curve at 200, so there the offsets never go out of
    // range and the count itself is what matters. A million points from byte 240 would need about
    // 8 MB.
    const Case cases[] = {
        {"first curve past the end", 1, kBlockSize, 100, 2},  {"negative offset", 1, -8, 100, 2},
        {"stride past the end", 3, 200, int64_t{1} << 60, 2}, {"huge count", 0xffffffffu, 200, 0, 2},
        {"points past the end", 1, 200, 100, 1000000},
    };
    for (const Case& c : cases)
    {
        // A fresh record keeps one case's offsets from leaking into the next.
        m.bridge.record = RecordWriter{};
        m.bridge.record.head(c.count, c.first, c.stride);
        m.bridge.record.curve(200, 0, 0, line);
        // Byte 220 is the curve's point count (200 + 20). It is overwritten after curve() has
        // stored the true count of 2.
        m.bridge.record.put<uint32_t>(220, c.points);
        EXPECT_NO_FATAL_FAILURE(m.graph->renderGraph()) << c.what;
    }
    // 40 bytes end before the axes flag at 56 and the serial at 64.
    MultiRig small(true, 40); // smaller than the record's head
    EXPECT_NO_FATAL_FAILURE(small.graph->renderGraph());
    EXPECT_EQ(small.graph->getCurveDrawCount(), 0);
}

TEST(HB_View_MultiDataGraph, TheMenuListsThreeModesUnboundAndFiveBoundAndTheModeIsShared)
{
    MultiRig m;
    m.rig.rightClick("Other");
    EXPECT_EQ(m.rig.menuItems(), (std::vector<std::string>{"eco", "fast", "glow"}));
    m.rig.viewMan().releaseMenu();
    m.rig.rightClick("Multi");
    EXPECT_EQ(m.rig.menuItems(), (std::vector<std::string>{"eco", "fast", "glow", "fire", "wind"}));
    const HB_NativeMenuEntry* wind =
        m.rig.viewMan().getNativeMenuEntry(nativemenurig::findEntry(m.rig.viewMan(), "wind"));
    ASSERT_NE(wind, nullptr);
    // The upper 16 bits hold 50 plus the mode, so "wind", mode 4, gives 54.
    EXPECT_EQ(wind->id, 5 | (50 + 4) << 16);
    ASSERT_TRUE(m.rig.chooseMenu("wind"));
    EXPECT_EQ(Graph::getGraphMode(), 4);
    EXPECT_STREQ(m.rig.viewMan().getPreference("MultiDataGraph", "Graph Mode", 1), "wind");
    m.rig.rightClick("Other");
    const HB_NativeMenuEntry* checked = nullptr;
    // Menu entries are numbered from 1, and findEntry's 0 means not found.
    for (int32_t n = 1; n <= m.rig.viewMan().getNativeMenuCount(); ++n)
        if (m.rig.viewMan().getNativeMenuEntry(n)->flags & kNativeMenuChecked)
            checked = m.rig.viewMan().getNativeMenuEntry(n);
    EXPECT_EQ(checked, nullptr) << "the other graph lists three modes: wind is not among them";
    m.rig.viewMan().releaseMenu();
    // Set through the static setter, not through a menu, yet the unbound graph must show "glow"
    // checked.
    Graph::setGraphMode(2);
    m.rig.rightClick("Other");
    ASSERT_NE(nativemenurig::findEntry(m.rig.viewMan(), "glow"), 0);
    EXPECT_TRUE(m.rig.viewMan().getNativeMenuEntry(nativemenurig::findEntry(m.rig.viewMan(), "glow"))->flags &
                kNativeMenuChecked);
}

TEST(HB_View_MultiDataGraph, AMenuItemOutsideTheModesChangesNothingAndIsHandled)
{
    MultiRig m;
    HB_NativeMenuEntry item;
    // 57 - 50 asks for mode 7, beyond the last mode, 4. The result 1 still reports the item as
    // handled.
    item.id = 5 | 57 << 16;
    EXPECT_EQ(m.graph->handleMenuPerformed({0.f, 0.f}, 0, true, &item), 1);
    EXPECT_EQ(Graph::getGraphMode(), 1);
}

TEST(HB_View_MultiDataGraph, WithoutATriggerItRendersEverySecondTickAndInEcoEveryThird)
{
    MultiRig m;
    m.bridge.record.head(1, 200, 100);
    m.bridge.record.curve(200, 0, 0, {{0.f, 0.5f}, {1.f, 0.5f}});
    for (const auto& [mode, renders] : {std::pair{1, 15}, {0, 10}})
    {
        Graph::setGraphMode(mode);
        m.rig.viewMan().setPreference("MultiDataGraph", "Graph Mode", mode ? "fast" : "eco", 1, 1, false);
        // The first ticks let the new mode settle before the baseline is read. The 30 ticks
        // counted after it divide by both 2 and 3, so the totals of 15 and 10 hold whatever tick
        // the graph starts counting from.
        m.rig.tick(6);
        const int32_t before = m.graph->getRenderCount();
        m.rig.tick(30);
        EXPECT_EQ(m.graph->getRenderCount() - before, renders) << "mode " << mode;
    }
}

} // namespace multidatagraph_test
