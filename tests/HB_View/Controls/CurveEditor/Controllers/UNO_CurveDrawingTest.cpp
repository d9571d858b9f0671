// The curve controllers' four drawing operations: which strokes, lines, markers and labels they
// paint for a frame, in which colours, and a reviewed picture of all four together.

#include "Controls/CurveEditor/Controllers/UNO_CurveDrawing.h"

#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"
#include "Curves/UnoSpline_Array.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "Support/ReferenceImage.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unocurvedrawingtest
{

using UnoSpline::Array;

// What the operations asked of the context, each with the colour current at the time.
struct DrawOp
{
    // Doubles as the lookup key: all() matches it exactly, while a text op stores "text " followed
    // by the drawn string.
    std::string what;
    // Not owned. Tests compare this address with a Palette member, so the palette has to outlive
    // the recorded ops.
    const HB_Colour* colour;
    std::vector<vec2> points; // strokes: every segment's start and end; lines: the two ends
    // Circles store their radius here, cut to a whole number.
    int count = 0;            // paths: points; strokes: segments; text: characters
};

// Only the operations' own calls count: the context's shapes call one another inside.
class RecordingContext : public RigContext
{
    // Scope guard that raises depth while the base class paints, so the shapes it calls through
    // the same virtual functions are not recorded a second time.
    struct Inner
    {
        explicit Inner(int& depth) : mDepth(++depth) {}
        ~Inner() { --mDepth; }
        // A copy would lower depth twice for one increment, and later ops would then be dropped or
        // nested ones recorded.
        Inner(const Inner&) = delete;
        Inner& operator=(const Inner&) = delete;
        int& mDepth;
    };
    // Each override calls this before it creates its Inner guard. With the order swapped, depth
    // would already be 1 and the op would be lost.
    void note(DrawOp op)
    {
        if (depth == 0) ops.push_back(std::move(op));
    }
    int depth = 0;

  public:
    RecordingContext(int width, int height) { setSize(width, height); }
    // A colour set from inside a base shape is still passed on for painting but leaves current
    // alone, so the next op is recorded with the colour the drawing operation itself chose.
    void setColour(const HB_Colour* colour) override
    {
        if (depth == 0) current = colour;
        RigContext::setColour(colour);
    }
    void strokeCurvePath(SplineArray& path, bool closed, float width) override
    {
        DrawOp op{"stroke", current, {}, static_cast<int>(path.size())};
        // Only p0 and p3 are kept, so a stroke of 2 segments gives 4 points: 0 and 1 belong to the
        // first segment, 2 and 3 to the second.
        for (const BezierSegment& s : path)
            op.points.insert(op.points.end(), {s.p0, s.p3});
        note(op);
        Inner inner(depth);
        RigContext::strokeCurvePath(path, closed, width);
    }
    void drawLine(const vec2& from, const vec2& to, float width) override
    {
        note({"line", current, {from, to}, 2});
        Inner inner(depth);
        RigContext::drawLine(from, to, width);
    }
    // Stored as two opposite corners, not as origin and size; tests get a width from points[1].x -
    // points[0].x.
    void fillRect(const HB_Rect& rect) override
    {
        note({"rect", current, {{rect.x, rect.y}, {rect.x + rect.w, rect.y + rect.h}}, 0});
        Inner inner(depth);
        RigContext::fillRect(rect);
    }
    // The override hides the base class's other fillPath overloads by name, which is why the using
    // declaration after it brings them back.
    void fillPath(const vec2* points, int count, HB_ShadingCallback* callback) override
    {
        note({"fillPath", current, std::vector<vec2>(points, points + count), count});
        Inner inner(depth);
        RigContext::fillPath(points, count, callback);
    }
    using RigContext::fillPath;
    // The point count tells shapes apart later: a path of exactly 2 points is taken to be a handle
    // line.
    void strokePath(const vec2* points, int count, bool closed, float width) override
    {
        note({"strokePath", current, std::vector<vec2>(points, points + count), count});
        Inner inner(depth);
        RigContext::strokePath(points, count, closed, width);
    }
    // The cast drops any fraction, so radii 4.0 and 4.9 both compare equal to 4.
    void fillCircle(const vec2& centre, float radius) override
    {
        note({"fillCircle", current, {centre}, static_cast<int>(radius)});
        Inner inner(depth);
        RigContext::fillCircle(centre, radius);
    }
    void strokeCircle(const vec2& centre, float radius, float width) override
    {
        note({"strokeCircle", current, {centre}, static_cast<int>(radius)});
        Inner inner(depth);
        RigContext::strokeCircle(centre, radius, width);
    }
    // The string goes into the op's name, so all("text") finds nothing; texts() is the way to read
    // labels back.
    void drawText(const char* text, const HB_Rect& box, int hAlign, int vAlign) override
    {
        note({std::string("text ") + text, current, {{box.x, box.y}}, 0});
        Inner inner(depth);
        RigContext::drawText(text, box, hAlign, vAlign);
    }

    // Returns copies in call order, so a test may index the result of a temporary and keep the op.
    std::vector<DrawOp> all(const std::string& what) const
    {
        std::vector<DrawOp> found;
        for (const DrawOp& op : ops)
            if (op.what == what) found.push_back(op);
        return found;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> found;
        // rfind with position 0 tests for the prefix only at the start; substr(5) then removes it,
        // so "text 12" gives "12".
        for (const DrawOp& op : ops)
            if (op.what.rfind("text ", 0) == 0) found.push_back(op.what.substr(5));
        return found;
    }

    // Null until the first setColour, and not owned.
    const HB_Colour* current = nullptr;
    // Grows for the life of the context and is not cleared between draws, so a test that wants
    // separate counts makes a new context.
    std::vector<DrawOp> ops;
};

// A marker picture: a filled triangle in its colour, pointing down at the loop position.
class MarkerGraphic : public HB_Graphic
{
  public:
    explicit MarkerGraphic(uint32_t premul) : HB_Graphic(nullptr, 0), mColour(premul) {}
    // Ignores the three tint and size arguments and the colours passed in. The op is recorded
    // under mColour's address, so the graphic must stay alive while its ops are compared.
    void draw(HB_Context* context, const HB_Rect& r, HB_Colour*, HB_Colour*, float, float, float) override
    {
        ++draws;
        // Top left, top right, then bottom centre: a rectangle at (10, 0) of 10 x 8 gives (10, 0),
        // (20, 0) and (15, 8).
        const vec2 shape[3] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w / 2.f, r.y + r.h}};
        context->setColour(&mColour);
        context->fillPath(shape, 3, nullptr);
    }
    // Counts calls across all contexts; a test sharing one graphic between cases resets it first.
    int draws = 0;

  private:
    HB_Colour mColour;
};

// Columns at fixed pixel spacing: every fourth a major line, labelled by its number.
class SpacedGrid : public Abstract_UNO_Grid
{
  public:
    SpacedGrid(int columns, float spacingX) : mColumns(columns), mSpacing(spacingX) {}
    // Does nothing, so the columns stay where the constructor put them whatever range is shown.
    void prepare(float, float) override {}
    int getNumColumns(float) override { return mColumns; }
    // The spacing is in curve units. With 0..1 shown over 200 px, a spacing of 0.2 puts the
    // columns 40 px apart.
    float getColumnX(int i) override { return mSpacing * static_cast<float>(i); }
    void getColumnLabel(int i, char* text, int size) override { std::snprintf(text, size_t(size), "%d", i); }
    bool isMajorColumn(int i) override { return i % 4 == 0; }
    int getNumRows() override { return 2; }
    float getRowY(int i) override { return static_cast<float>(i) * 0.5f + 0.25f; }
    // Row labels are empty, so the strings a test reads back are column numbers.
    void getRowLabel(int, char* text, int) override { text[0] = 0; }
    vecT<float> snap(vecT<float> p, bool, bool) override { return p; }
    vecT<float> toGridPosition(int*, vecT<float> p) override { return p; }

  private:
    int mColumns;
    float mSpacing;
};

// Points (x, y) in order, with straight handles, renumbered.
Array curveThrough(std::initializer_list<std::pair<float, float>> xy, uint32_t modeBits = 0)
{
    Array a;
    // Needs at least one point, because the last flag goes to points[numPoints - 1], and there is
    // no check against the array's capacity.
    for (const auto& [x, y] : xy)
        a.points[a.numPoints++].XY = {x, y};
    // Set by assignment, while the last flag is or-ed in, so a curve of one point would carry
    // both. The flags follow the order given, not the X order.
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags |= UnoSpline::kFlagLast;
    a.modeBits = modeBits;
    // Has to come after the points are filled in; drawCurveLine logs a message when a record's
    // index does not match its place.
    a.renumber();
    return a;
}

// Colours with fixed bytes, one per role, so every op can be traced back to its role.
struct Palette
{
    // Tests tell roles apart by address, not by bytes. The distinct values matter for the painted
    // picture.
    HB_Colour line{0xFF00C000u}, selected{0xFF0080FFu}, hover{0xFFFFFFFFu}, dot{0xFF00FF00u},
        dotSelected{0xFF00A0FFu}, knots{0xC0C0C0C0u}, grid{0xFF505050u}, major{0xFF909090u},
        band{0xFF202020u}, label{0xFFD0D0D0u}, region{0xFF806040u}, regionActive{0xFFC09060u},
        regionLine{0xFF000000u};
};

// Takes a non-const reference because the style keeps pointers into the palette, which must
// therefore live as long as the style.
CurveStyle styleOf(Palette& p)
{
    CurveStyle s;
    s.curveColour = &p.line;
    // Both selection colours share one object, so a selected segment can be checked against a
    // single address.
    s.selectedSegmentColour = s.selectedSegmentColour2 = &p.selected;
    s.hoverSegmentColour = &p.hover;
    s.pointColour = &p.dot;
    s.selectedPointColour = &p.dotSelected;
    s.handleColour = &p.knots;
    s.gridColour = &p.grid;
    s.majorGridColour = s.labelColour = &p.major;
    s.bandColour = &p.band;
    s.regionColour = &p.region;
    s.regionActiveColour = &p.regionActive;
    s.regionLineColour = &p.regionLine;
    s.showHandles = true;
    // With the default frame at y 20, size 10 and offset 2 put the top of the region band at 20 -
    // 2 - 10 = 8.
    s.regionSize = 10.f;
    s.regionOffset = 2.f;
    // The loop region test recognises a plain marker rectangle by this exact width, so change the
    // two together.
    s.regionHandleWidth = 10.f;
    s.regionHandleSpread = 5.f;
    return s;
}

// Keeps a pointer to the curve, so the curve must outlive the frame. In the default rectangle X
// 0..1 maps to 20..220 and Y 0..1 to 120..20, so X 0.5 lands on 120.
CurveFrame frameOf(Array& curve, HB_Rect rect = {20.f, 20.f, 200.f, 100.f})
{
    CurveFrame f;
    f.rect = rect;
    f.curve = &curve;
    return f;
}

TEST(UnoCurveDrawing, SegmentsOfOneStateStrokeAsOnePath)
{
    Palette p;
    const CurveStyle style = styleOf(p);
    Array curve = curveThrough({{0.f, 0.f}, {0.25f, 1.f}, {0.5f, 0.f}, {1.f, 1.f}});
    struct Case
    {
        const char* name;
        // The numbers of the two points around the hovered segment: 1 and 2 mean the middle one of
        // three, -1 means none.
        int hoverStart, hoverEnd;
        bool selectMiddle, showSelection;
        // Listed in drawing order from left to right. A new stroke is expected at each change of
        // state, and the segment counts in every row add up to the curve's 3.
        std::vector<const HB_Colour*> colours;
        std::vector<int> segments;
    } cases[] = {
        {"plain", -1, -1, false, true, {&p.line}, {3}},
        {"middle hovered", 1, 2, false, true, {&p.line, &p.hover, &p.line}, {1, 1, 1}},
        {"first hovered", 0, 1, false, true, {&p.hover, &p.line}, {1, 2}},
        {"middle selected", -1, -1, true, true, {&p.line, &p.selected, &p.line}, {1, 1, 1}},
        {"selection not shown", 1, 2, true, false, {&p.line}, {3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy for each case, so selection flags set for one do not reach the next.
        Array live = curve;
        // The comma joins both assignments under one if. Both ends are flagged, which makes
        // exactly the segment between them selected.
        if (c.selectMiddle)
            live.points[1].flags |= UnoSpline::kFlagSelected,
                live.points[2].flags |= UnoSpline::kFlagSelected;
        CurveStyle s = style;
        // The last case has a hovered and a selected segment but switches this off, and expects
        // one plain stroke: the flag governs hover colouring too.
        s.showSelection = c.showSelection;
        RecordingContext ctx(240, 140);
        drawCurveLine(s, &ctx, frameOf(live), c.hoverStart, c.hoverEnd);
        const std::vector<DrawOp> strokes = ctx.all("stroke");
        // Has to stop the test on a mismatch, since the loop below indexes both expected lists by
        // stroke number.
        ASSERT_EQ(strokes.size(), c.colours.size());
        for (size_t i = 0; i < strokes.size(); ++i)
        {
            EXPECT_EQ(strokes[i].colour, c.colours[i]) << i;
            EXPECT_EQ(strokes[i].count, c.segments[i]) << i;
        }
    }
}

TEST(UnoCurveDrawing, LineFollowsTheUnsortedIndexesAndSkipsShortCurves)
{
    Palette p;
    const CurveStyle style = styleOf(p);
    Array one = curveThrough({{0.f, 0.f}, {1.f, 1.f}});
    // The second record stays in the array but no longer counts. One point makes no segment, so
    // nothing may be recorded, not even a colour-only shape.
    one.numPoints = 1;
    RecordingContext ctx(240, 140);
    drawCurveLine(style, &ctx, frameOf(one), -1, -1);
    EXPECT_TRUE(ctx.ops.empty());

    // out of X order: drawn left to right all the same, and the broken numbering is reported
    Array shuffled = curveThrough({{0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f}});
    // Created before the draw so that a message logged during it would be caught.
    LogCapture log;
    drawCurveLine(style, &ctx, frameOf(shuffled), -1, -1);
    ASSERT_EQ(ctx.all("stroke").size(), 1u);
    const std::vector<vec2> ends = ctx.all("stroke")[0].points;
    // Two segments give the ends 20, 120, 120, 220; the middle point at X 0.5 appears twice
    // because it closes one segment and opens the next.
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_FLOAT_EQ(ends[0].x, 20.f);
    EXPECT_FLOAT_EQ(ends[1].x, 120.f);
    EXPECT_FLOAT_EQ(ends[3].x, 220.f);
    EXPECT_TRUE(log.lines().empty()) << "renumbered records draw without a complaint";

    // Swapping the two indexes breaks the match between record and number that renumber() had set
    // up, which is what the logged message is about.
    shuffled.points[1].index = 2, shuffled.points[2].index = 1;
    drawCurveLine(style, &ctx, frameOf(shuffled), -1, -1);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].find("UNO SPline Points[ i ].getIndexUnsorted() != i"), std::string::npos);
}

TEST(UnoCurveDrawing, SegmentsAreCutAtTheFrameEdges)
{
    Palette p;
    const CurveStyle style = styleOf(p);
    // three straight segments over 0..1; the window shows 0.3..0.6: the first and last are cut,
    // a fourth beyond the window would be skipped
    Array curve = curveThrough({{0.f, 0.f}, {0.25f, 0.5f}, {0.5f, 1.f}, {0.75f, 0.5f}, {1.f, 0.f}});
    CurveFrame f = frameOf(curve);
    // The window is 0.3 wide over 200 px. Segment 0.25..0.5 crosses its left edge and 0.5..0.75
    // its right edge, while 0..0.25 and 0.75..1 lie wholly outside.
    f.visibleStart = 0.3f;
    f.visibleEnd = 0.6f;
    RecordingContext ctx(240, 140);
    drawCurveLine(style, &ctx, f, -1, -1);
    ASSERT_EQ(ctx.all("stroke").size(), 1u);
    const DrawOp stroke = ctx.all("stroke")[0];
    ASSERT_EQ(stroke.count, 2) << "the segment entirely left of the window is not drawn";
    // Without the cut, the point at X 0.25 would land at 20 + 200 * (-0.05 / 0.3), about -13, left
    // of the frame.
    EXPECT_NEAR(stroke.points.front().x, 20.f, 1e-3f);
    EXPECT_NEAR(stroke.points.back().x, 220.f, 1e-3f);
    // the cut is on the line itself: at X 0.3 the straight segment is at Y 0.6
    EXPECT_NEAR(stroke.points.front().y, 20.f + 100.f * (1.f - 0.6f), 1e-2f);
}

TEST(UnoCurveDrawing, CrowdedColumnsDrawOnlyMajorLines)
{
    Palette p;
    const CurveStyle style = styleOf(p);
    Array curve = curveThrough({{0.f, 0.f}, {1.f, 1.f}});
    struct Case
    {
        // The two values sit on either side of the limit: at 4 px only the 5 major lines remain,
        // at 5 px all 17 columns are drawn.
        float spacingPx;
        int verticalLines;
    } cases[] = {{4.f, 5}, {5.f, 17}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spacingPx);
        // 17 columns at the given pixel spacing over a frame 200 px wide; 0, 4, 8, 12, 16 are major
        SpacedGrid grid(17, c.spacingPx / 200.f);
        RecordingContext ctx(240, 140);
        drawCurveGrid(style, &ctx, frameOf(curve), &grid);
        int vertical = 0, horizontal = 0;
        for (const DrawOp& line : ctx.all("line"))
        {
            // Equal X at both ends marks a column line; anything else is counted as a row line.
            if (line.points[0].x == line.points[1].x)
            {
                ++vertical;
                const bool major = line.colour == &p.major;
                // Major lines lie a multiple of four columns from the frame's left edge. At 5 px
                // spacing, x 40 gives 20 mod 20 = 0 and is major; x 25 gives 5 and is not.
                EXPECT_EQ(major, std::fmod(line.points[0].x - 20.f, 4.f * c.spacingPx) < 1e-3f)
                    << line.points[0].x;
            }
            else
                ++horizontal;
        }
        EXPECT_EQ(vertical, c.verticalLines);
        // Crowding affects columns only, so both of the grid's rows are expected in each case.
        EXPECT_EQ(horizontal, 2);
    }
}

TEST(UnoCurveDrawing, GridLabelsNeedRoomAndNoGridColourDrawsNothing)
{
    Palette p;
    CurveStyle style = styleOf(p);
    style.bandTop = 4.f;
    style.bandBottom = 3.f;
    Array curve = curveThrough({{0.f, 0.f}, {1.f, 1.f}});
    // lines 25 px apart leave no room for labels; 40 px apart each line's label shows once, when
    // the next column is reached (the last line's from the columns beyond the frame)
    SpacedGrid dense(9, 0.125f), sparse(9, 0.2f);
    RecordingContext crowded(240, 140);
    drawCurveGrid(style, &crowded, frameOf(curve), &dense);
    EXPECT_TRUE(crowded.texts().empty());
    RecordingContext ctx(240, 140);
    drawCurveGrid(style, &ctx, frameOf(curve), &sparse);
    // Columns 0 to 5 fall on x 20, 60, 100, 140, 180 and 220. Columns 6 to 8 lie beyond the frame
    // and get no label, though column 6 is what lets label 5 appear.
    EXPECT_EQ(ctx.texts(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    const std::vector<DrawOp> bands = ctx.all("rect");
    ASSERT_EQ(bands.size(), 2u);
    // The upper band starts bandTop above the frame, 20 - 4 = 16; the lower one starts at the
    // frame's bottom edge, 20 + 100 = 120.
    EXPECT_FLOAT_EQ(bands[0].points[0].y, 16.f);
    EXPECT_FLOAT_EQ(bands[1].points[0].y, 120.f);
    EXPECT_FLOAT_EQ(bands[1].points[1].x - bands[1].points[0].x, 201.f);

    // A null grid colour stops the whole operation, bands and labels included, and leaves one log
    // line.
    style.gridColour = nullptr;
    LogCapture log;
    RecordingContext bare(240, 140);
    drawCurveGrid(style, &bare, frameOf(curve), &sparse);
    EXPECT_TRUE(bare.ops.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no Grid Colour set"), std::string::npos);
}

TEST(UnoCurveDrawing, LoopRegionBandAndMarkers)
{
    Palette p;
    MarkerGraphic startGraphic(0xFF0000FFu), endGraphic(0xFFFF0000u);
    struct Case
    {
        const char* name;
        uint32_t modeBits;
        float loopStart, loopEnd, handleWidth, visibleStart;
        bool graphics;
        // Expected counts: band rectangles, vertical edge lines, calls to the two marker graphics,
        // and plain rectangles painted where there are no graphics.
        int bands, lines, graphicDraws, colourMarkers;
        const HB_Colour* bandColour;
    } cases[] = {
        {"waveform", 0, 0.25f, 0.75f, 10.f, 0.f, true, 0, 0, 0, 0, nullptr},
        {"envelope", UnoSpline::kModeLoopRegion, 0.25f, 0.75f, 10.f, 0.f, true, 1, 2, 2, 0, &p.region},
        {"start dragged", UnoSpline::kModeLoopRegion | 0x10u, 0.25f, 0.75f, 10.f, 0.f, true, 1, 2, 2, 0,
         &p.regionActive},
        {"start = end", UnoSpline::kModeLoopRegion, 0.5f, 0.5f, 10.f, 0.f, true, 0, 2, 2, 0, nullptr},
        {"no graphics", UnoSpline::kModeLoopRegion, 0.25f, 0.75f, 10.f, 0.f, false, 0, 2, 0, 2, nullptr},
        {"no handle width", UnoSpline::kModeLoopRegion, 0.25f, 0.75f, 0.f, 0.f, true, 1, 2, 0, 0, &p.region},
        {"start scrolled out", UnoSpline::kModeLoopRegion, 0.25f, 0.75f, 10.f, 0.5f, true, 1, 1, 1, 0,
         &p.region},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurveStyle style = styleOf(p);
        style.regionHandleWidth = c.handleWidth;
        // Without graphics the style keeps its defaults, and the matching case expects two
        // coloured rectangles and no band.
        if (c.graphics) style.loopStartGraphic = &startGraphic, style.loopEndGraphic = &endGraphic;
        Array curve = curveThrough({{0.f, 0.f}, {1.f, 1.f}}, c.modeBits);
        // The region is placed by these two values; no point carries a loop flag in this test.
        curve.loopStartX = c.loopStart;
        curve.loopEndX = c.loopEnd;
        CurveFrame f = frameOf(curve);
        f.visibleStart = c.visibleStart;
        // Both graphics are shared by all cases, so their counts start again at zero for each.
        startGraphic.draws = endGraphic.draws = 0;
        RecordingContext ctx(240, 140);
        drawCurveLoopRegion(style, &ctx, f);
        const std::vector<DrawOp> rects = ctx.all("rect");
        int bands = 0, markers = 0;
        for (const DrawOp& r : rects)
            (r.points[1].x - r.points[0].x == 10.f ? markers : bands) += 1;
        EXPECT_EQ(bands, c.bands);
        // Cases that expect a band expect no marker rectangles, so the band is the first rectangle
        // recorded.
        if (bands == 1)
        {
            EXPECT_EQ(rects[0].colour, c.bandColour);
            EXPECT_FLOAT_EQ(rects[0].points[0].y, 20.f - 2.f - 10.f);
        }
        EXPECT_EQ(markers, c.colourMarkers);
        EXPECT_EQ(static_cast<int>(ctx.all("line").size()), c.lines);
        EXPECT_EQ(startGraphic.draws + endGraphic.draws, c.graphicDraws);
    }
}

TEST(UnoCurveDrawing, PointMarkersAndHandles)
{
    Palette p;
    CurveStyle style = styleOf(p);
    // 0 flat to 1, then up to 2, then down to 3; points 1 and 2 selected; 1 is loop start, 2 loop end
    Array curve =
        curveThrough({{0.f, 0.5f}, {0.25f, 0.5f}, {0.5f, 1.f}, {1.f, 0.f}}, UnoSpline::kModeLoopRegion);
    curve.points[1].flags |= UnoSpline::kFlagSelected | UnoSpline::kFlagLoopStart;
    curve.points[2].flags |= UnoSpline::kFlagSelected | UnoSpline::kFlagLoopEnd;
    RecordingContext ctx(240, 140);
    // The last two arguments are the hovered point and the kind of hover; here kind 3 picks the
    // out-handle of point 2.
    drawCurvePoints(style, &ctx, frameOf(curve), 2, 3);
    // point 1 sits on a flat stretch to its left: only its out-handle; point 2 has both
    std::vector<DrawOp> handleLines;
    // Keeps only two-point paths, which leaves out the outlines of the markers.
    for (const DrawOp& op : ctx.all("strokePath"))
        if (op.count == 2) handleLines.push_back(op);
    // One handle for point 1 and two for point 2. Points 0 and 3 are not selected and show none.
    ASSERT_EQ(handleLines.size(), 3u);
    for (const DrawOp& h : handleLines)
        EXPECT_EQ(h.colour, &p.knots);
    EXPECT_EQ(ctx.all("strokeCircle").size(), 2u) << "two plain handle circles";
    ASSERT_EQ(ctx.all("fillCircle").size(), 3u) << "the hovered out-handle of point 2 and two round markers";
    // Points are painted in order, so index 0 is point 0's marker, 1 the hovered handle and 2
    // point 3's marker. With R = 3 the radius is 4.
    EXPECT_EQ(ctx.all("fillCircle")[1].count, 4) << "hovered handle: radius R + 1";
    const std::vector<DrawOp> kites = ctx.all("fillPath");
    ASSERT_EQ(kites.size(), 2u);
    EXPECT_EQ(kites[0].colour, &p.dotSelected);
    // loop start points right: its right tip is 2s away, its left one s/2
    const float s = 1.4f * 3.f;
    // Vertex 0 is the left tip, 2 the right tip, and 1 lies between them on the point's X. With s
    // = 4.2 the long side is 8.4 and the short side 2.1; the loop end's shape is the mirror image.
    EXPECT_NEAR(kites[0].points[2].x - kites[0].points[1].x, 2.f * s, 1e-4f);
    EXPECT_NEAR(kites[0].points[1].x - kites[0].points[0].x, s / 2.f, 1e-4f);
    EXPECT_NEAR(kites[1].points[1].x - kites[1].points[0].x, 2.f * s, 1e-4f);

    // both loop flags: a diamond; hover kind 1 rings the sorted position
    curve.points[1].flags |= UnoSpline::kFlagLoopEnd;
    style.showHandles = false;
    RecordingContext ctx2(240, 140);
    // Points 0 and 3 are drawn as circles, so the first filled path is still point 1, now with
    // equal sides of 4.2.
    drawCurvePoints(style, &ctx2, frameOf(curve), 0, 1);
    const DrawOp diamond = ctx2.all("fillPath")[0];
    EXPECT_NEAR(diamond.points[2].x - diamond.points[1].x, s, 1e-4f);
    EXPECT_NEAR(diamond.points[1].x - diamond.points[0].x, s, 1e-4f);
    ASSERT_EQ(ctx2.all("strokeCircle").size(), 1u);
    EXPECT_EQ(ctx2.all("strokeCircle")[0].count, 6) << "ring of 2R";
    // The ring is centred on point 0, whose X of 0 maps to the frame's left edge.
    EXPECT_FLOAT_EQ(ctx2.all("strokeCircle")[0].points[0].x, 20.f);
    for (const DrawOp& op : ctx2.all("strokePath"))
        EXPECT_NE(op.count, 2) << "no handle lines";

    // Switching points off suppresses everything this operation paints, although two points are
    // still selected.
    style.showPoints = false;
    RecordingContext ctx3(240, 140);
    drawCurvePoints(style, &ctx3, frameOf(curve), -1, 0);
    EXPECT_TRUE(ctx3.ops.empty());
}

TEST(UnoCurveDrawing, ExtentOfZeroStaysInsideTheFrame)
{
    Palette p;
    const CurveStyle style = styleOf(p);
    // Both points share X 0, so the curve has no width. Scaling by that extent without a guard
    // would divide by zero and give infinite or NaN coordinates.
    Array flat = curveThrough({{0.f, 0.f}, {0.f, 1.f}});
    RecordingContext ctx(240, 140);
    drawCurveLine(style, &ctx, frameOf(flat), -1, -1);
    drawCurvePoints(style, &ctx, frameOf(flat), -1, 0);
    for (const DrawOp& op : ctx.ops)
        for (const vec2& v : op.points)
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << op.what;
}

TEST(UnoCurveDrawing, PictureOfAnEnvelopeFrame)
{
    Palette p;
    CurveStyle style = styleOf(p);
    style.bandTop = 3.f;
    style.bandBottom = 14.f;
    style.labelOffsetY = 112.f; // labels in the lower band
    style.labelFontSize = 9.f;
    MarkerGraphic startGraphic(0xFF40A0FFu), endGraphic(0xFF40A0FFu);
    style.loopStartGraphic = &startGraphic;
    style.loopEndGraphic = &endGraphic;
    Array curve = curveThrough({{0.f, 0.f}, {0.5f, 1.f}, {1.f, 0.6f}, {2.f, 0.6f}, {2.5f, 0.2f}, {3.f, 0.f}},
                               UnoSpline::kModeLoopRegion);
    // This out-handle and the next line's in-handle belong to the same segment, between points 1
    // and 2, which makes it the one that bends.
    curve.points[1].OV = {0.1f, 0.8f};
    curve.points[2].IV = {0.5f, 1.f};
    // Selects both ends of the flat stretch from X 1 to 2, so that segment shows the selection
    // colour and its points show handles.
    for (int i : {2, 3})
        curve.points[i].flags |= UnoSpline::kFlagSelected;
    curve.points[2].flags |= UnoSpline::kFlagLoopStart;
    curve.points[3].flags |= UnoSpline::kFlagLoopEnd;
    // The flags shape the point markers while these values place the region, so they must repeat
    // the X of points 2 and 3 for the two to line up.
    curve.loopStartX = 1.f;
    curve.loopEndX = 2.f;
    UNO_Grid_NormalizedAdjustable grid;
    // The curve spans 3 units over 220 px, so half a unit is 36.7 px. Set before prepare() so the
    // grid is prepared with it.
    grid.columnsPerUnit = 2; // 37 px apart: room for the labels
    grid.prepare(0.05f, 3.f);

    RecordingContext ctx(260, 170);
    HB_Colour panel(0xFF282828u);
    // The background has to be painted first, or it would cover the curve.
    ctx.setColour(&panel);
    ctx.fillRect({0.f, 0.f, 260.f, 170.f});
    const CurveFrame f = frameOf(curve, {20.f, 30.f, 220.f, 110.f});
    // Later calls paint over earlier ones, so this order is part of the stored picture: region,
    // grid, line, then points on top.
    drawCurveLoopRegion(style, &ctx, f);
    drawCurveGrid(style, &ctx, f, &grid);
    // Hovers the falling segment between points 3 and 4; the call after it rings the peak at point
    // 1.
    drawCurveLine(style, &ctx, f, 3, 4);
    drawCurvePoints(style, &ctx, f, 1, 1);
    expectImage(ctx, "tests/data/HB_View/CurveEditor/curve-drawing-envelope.png");
}

} // namespace unocurvedrawingtest
