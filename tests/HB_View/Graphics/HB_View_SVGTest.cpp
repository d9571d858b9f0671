#include "Graphics/HB_View_SVG.h"

#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_GraphicList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

std::string svgDocument(const std::string& body, int width = 100, int height = 100)
{
    return "<svg width='" + std::to_string(width) + "' height='" + std::to_string(height) + "'>" + body + "</svg>";
}

std::string svgScriptText(HB_Graphic& graphic)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    graphic.outputProperties(file);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Covered pixels in one row between x0 and x1 (exclusive).
int coveredInRow(PixelTestContext& context, int y, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x < x1; ++x)
        n += context.pixel(x, y)[3] > 127 ? 1 : 0;
    return n;
}

void saveSvgScreen(HB_Context& context, const char* name)
{
    const auto folder = std::filesystem::current_path() / "HB_View-screens";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(writeContextPng(context, (folder / name).string()));
}

} // namespace

TEST(HB_View_SVG, ConsecutiveElementsOfOneIdAndStyleFormOneShape)
{
    HB_View_SVG svg(svgDocument("<g id='knob' fill='#ff0000'><path d='M0 0 L10 0 L10 10 Z'/>"
                                "<path d='M20 0 L30 0 L30 10 Z'/><path fill='#00ff00' d='M0 0 L5 5'/></g>"
                                "<path d='M0 0 L1 1'/><path d='M0 0 L1 1'/><path d='M0 0 L1 1'/>"));
    const auto& shapes = svg.getShapes();
    ASSERT_EQ(shapes.size(), 5u);
    EXPECT_STREQ(shapes[0].name, "knob");
    EXPECT_EQ(shapes[0].paths.size(), 2u);
    EXPECT_TRUE(shapes[0].paths[0].closed);
    EXPECT_STREQ(shapes[1].name, "knob");
    EXPECT_EQ(shapes[1].paths.size(), 1u);
    // unnamed elements are numbered by their place in the reader's list and never merge
    EXPECT_STREQ(shapes[2].name, "SVG Shape 2") << "numbered by the shapes before it";
    EXPECT_STREQ(shapes[3].name, "SVG Shape 3");
    EXPECT_STREQ(shapes[4].name, "SVG Shape 4");
}

TEST(HB_View_SVG, UnnamedElementsAreNumberedAndKeptApart)
{
    HB_View_SVG svg(svgDocument("<path d='M0 0 L1 1'/><path d='M0 0 L1 1'/><path d='M0 0 L1 1'/>"));
    const auto& shapes = svg.getShapes();
    ASSERT_EQ(shapes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(shapes[static_cast<size_t>(i)].name), "SVG Shape " + std::to_string(i));
    EXPECT_STREQ(svg.getName(), "tmp");
    EXPECT_FLOAT_EQ(svg.getWidth(), 100.f);
}

TEST(HB_View_SVG, PaintsBecomeColoursAtFullAlpha)
{
    HB_View_SVG svg(svgDocument("<path fill='#ff0000' fill-opacity='0.5' d='M0 0 L1 1'/>"
                                "<linearGradient id='g'><stop offset='0' stop-color='#0000ff'/>"
                                "<stop offset='0.5' stop-color='#00ff00'/><stop offset='1' stop-color='white'/>"
                                "</linearGradient><path id='grad' fill='url(#g)' stroke='none' d='M0 0 L1 1'/>"));
    const auto& shapes = svg.getShapes();
    ASSERT_EQ(shapes.size(), 2u);
    const HB_Colour& red = *shapes[0].fill;
    EXPECT_FLOAT_EQ(red.getRed(), 1.f);
    EXPECT_FLOAT_EQ(red.getGreen(), 0.f);
    EXPECT_FLOAT_EQ(red.getAlpha(), 1.f) << "the document's alpha is not drawn";
    EXPECT_TRUE(shapes[0].hasFill);
    EXPECT_FALSE(shapes[0].hasStroke);
    EXPECT_FLOAT_EQ(shapes[0].stroke->getAlpha(), 0.f);
    const HB_Colour& gradient = *shapes[1].fill;
    EXPECT_FLOAT_EQ(gradient.getBlue(), 1.f);
    EXPECT_EQ(gradient.getNumElements(), 3);
    EXPECT_FALSE(gradient.isTemporary()) << "the context must paint it as a gradient";
    EXPECT_FLOAT_EQ(gradient.getElement(1)->getLocation(), 0.5f);
    EXPECT_FLOAT_EQ(gradient.getElement(2)->getRed(), 1.f);
}

TEST(HB_View_SVG, ColourSlotsAreLimitedByTheTable)
{
    std::string body;
    for (int i = 0; i < 60; ++i)
        body += "<path d='M0 0 L1 1'/>";
    HB_View_SVG many(svgDocument(body));
    EXPECT_EQ(many.getNumColours(), 96);
    EXPECT_EQ(many.getColour(96), nullptr);
    HB_View_SVG two(svgDocument("<path id='Needle' d='M0 0 L1 1'/><path stroke='red' fill='none' d='M0 0 L1 1'/>"));
    EXPECT_EQ(two.getNumColours(), 4);
    char label[64];
    two.getColourLabel(1, label, sizeof label);
    EXPECT_STREQ(label, "Needle fill*");
    two.getColourLabel(0, label, sizeof label);
    EXPECT_STREQ(label, "Needle stroke");
    EXPECT_TRUE(two.isColourUsed(2));
    EXPECT_FALSE(two.isColourUsed(3));
}

TEST(HB_View_SVG, ParametersAdjustWriteAndRead)
{
    HB_ViewMan viewMan;
    TempFolder folder;
    const std::string path = folder.path() + "/Knob.svg";
    std::ofstream(path) << svgDocument("<path d='M0 0 L1 1'/>");
    HB_View_SVG svg(&viewMan, 0, path);
    EXPECT_STREQ(svg.getName(), "Knob.svg");
    EXPECT_EQ(svg.getFileName(), path);
    EXPECT_EQ(svg.findParameter("flexRatio"), 4);
    svg.setProperty("borderX", 0, "0.95");
    svg.adjustParameter(0, 10.f);
    EXPECT_FLOAT_EQ(svg.getParameterValue(HB_View_SVG::kBorderX), 1.f);
    EXPECT_STREQ(viewMan.getInfoDisplayRecord(1)->getValueText(), "borderX: 1.00");
    svg.adjustParameter(4, 1.f);
    EXPECT_FLOAT_EQ(svg.getParameterValue(HB_View_SVG::kFlexRatio), 0.01f);
    svg.setProperty("shiftY", 0, "2");
    EXPECT_FLOAT_EQ(svg.getParameterValue(HB_View_SVG::kShiftY), 2.f) << "no clamping on reading";
    svg.setProperty("shiftY", 0, "junk");
    EXPECT_FLOAT_EQ(svg.getParameterValue(HB_View_SVG::kShiftY), 0.f);

    const std::string text = svgScriptText(svg);
    EXPECT_NE(text.find("type='scalable vector graphic'"), std::string::npos);
    EXPECT_NE(text.find("name='borderX' id='0' value='1.00'"), std::string::npos);
    EXPECT_NE(text.find("name='maxShapeSize' id='0' value='0.00'"), std::string::npos);
    viewMan.getGraphics().writingBackupScript = true;
    const std::string compact = svgScriptText(svg);
    EXPECT_NE(compact.find("borderX"), std::string::npos);
    EXPECT_EQ(compact.find("maxShapeSize"), std::string::npos);
    viewMan.getGraphics().writingBackupScript = false;
}

TEST(HB_View_SVG, FilesThatCannotBeReadGiveNoShapesAndALogLine)
{
    HB_ViewMan viewMan;
    TempFolder folder;
    const std::string damaged = folder.path() + "/damaged.svg";
    std::ofstream(damaged) << "<svg width='10' height='10'><path d='M0 0 L1 1'/><path d='M";
    const std::string empty = folder.path() + "/empty.svg";
    std::ofstream(empty) << "";
    struct Case
    {
        std::string path;
        size_t shapes;
        const char* log;
    };
    const Case cases[] = {{folder.path() + "/missing.svg", 0, "cannot open"},
                          {folder.path(), 0, "cannot read"}, // a folder opens but has no text
                          {empty, 0, "cannot read"},
                          {damaged, 1, "damaged"}};
    for (const Case& c : cases)
    {
        LogCapture log;
        HB_View_SVG svg(&viewMan, 0, c.path);
        EXPECT_EQ(svg.getShapes().size(), c.shapes) << c.path;
        EXPECT_TRUE(log.contains(c.log)) << c.path << ": " << log.text();
        PixelTestContext context(20, 20);
        svg.drawDefault(&context, {0, 0, 20, 20}, 0.5f);
    }
}

TEST(HB_View_SVG, LayoutFitsTheDocumentIntoTheBounds)
{
    HB_View_SVG svg(svgDocument("<rect width='100' height='100'/>"));
    struct Case
    {
        const char* name;
        float value;
        HB_Rect bounds;
        HB_View_SVG::Layout expected;
    };
    const Case cases[] = {
        {"", 0.f, {0, 0, 200, 100}, {1, 1, 50, 0, 1}},
        {"flexRatio", 0.5f, {0, 0, 200, 100}, {2, 1, 0, 0, 1}},
        {"borderX", 0.5f, {0, 0, 150, 100}, {1, 1, 25, 0, 1}},
        {"shiftY", 0.25f, {10, 20, 100, 100}, {1, 1, 10, 20.25f, 1}},
    };
    for (const Case& c : cases)
    {
        HB_View_SVG fresh(svgDocument("<rect width='100' height='100'/>"));
        if (*c.name) fresh.setProperty(c.name, 0, std::to_string(c.value).c_str());
        const auto l = fresh.layoutFor(c.bounds);
        EXPECT_FLOAT_EQ(l.kx, c.expected.kx) << c.name;
        EXPECT_FLOAT_EQ(l.ky, c.expected.ky) << c.name;
        EXPECT_FLOAT_EQ(l.ox, c.expected.ox) << c.name;
        EXPECT_FLOAT_EQ(l.oy, c.expected.oy) << c.name;
    }
    // what is drawn: the black square centred in the wider bounds
    PixelTestContext context(200, 100);
    SavePngOnFailure keep(context);
    svg.drawDefault(&context, {0, 0, 200, 100}, 0.f);
    EXPECT_EQ(coveredInRow(context, 50, 0, 200), 100);
    EXPECT_EQ(context.pixel(49, 50)[3], 0);
    EXPECT_EQ(context.pixel(50, 50), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(context.pixel(149, 50), (Pixel{0, 0, 0, 255}));
    expectPremultiplied(context);
}

TEST(HB_View_SVG, DocumentsWithoutAreaDrawNothing)
{
    for (const char* open : {"<svg width='0' height='100'>", "<svg width='100' height='-4'>"})
    {
        HB_View_SVG svg(std::string(open) + "<rect width='10' height='10'/></svg>");
        PixelTestContext context(50, 50);
        svg.drawDefault(&context, {0, 0, 50, 50}, 0.f);
        EXPECT_EQ(context.countCovered(), 0) << open;
    }
}

TEST(HB_View_SVG, MorphLayersMoveBetweenKeyFrames)
{
    // three key frames of a 10 x 10 square at x 0, 40 and 80
    std::string frames;
    for (int x : {0, 40, 80})
        frames += "<path d='M" + std::to_string(x) + " 0 h10 v10 h-10 Z'/>";
    HB_View_SVG svg(svgDocument("<g id='pointer-morph'>" + frames + "</g>", 100, 10));
    ASSERT_EQ(svg.getShapes().size(), 1u);
    EXPECT_TRUE(svg.getShapes()[0].isMorphLayer);
    EXPECT_EQ(svg.getShapes()[0].morphPointCount, 13);
    struct Case
    {
        float value;
        int left; // first covered column
    };
    // a value past 0..1 never picks a frame outside the list
    const Case cases[] = {{0.f, 0}, {0.75f, 60}, {1.f, 80}, {0.5f, 40}, {5.f, 80}, {-3.f, 0}};
    for (const Case& c : cases)
    {
        PixelTestContext context(100, 10);
        SavePngOnFailure keep(context);
        svg.drawDefault(&context, {0, 0, 100, 10}, c.value);
        EXPECT_EQ(coveredInRow(context, 5, 0, 100), 10) << c.value;
        EXPECT_EQ(context.pixel(c.left, 5)[3], 255) << c.value;
        EXPECT_EQ(context.pixel(c.left + 9, 5)[3], 255) << c.value;
    }
}

TEST(HB_View_SVG, MorphFramesOfDifferentLengthsUseTheShortestAndWarn)
{
    LogCapture log;
    HB_View_SVG svg(svgDocument("<g id='pointer-morph'><path d='M0 0 L1 0 L2 0 L3 0'/><path d='M0 0 L1 0'/></g>"));
    EXPECT_EQ(svg.getShapes()[0].morphPointCount, 4);
    EXPECT_TRUE(log.contains("has morph layer with paths of different size"));
}

TEST(HB_View_SVG, StrokesScaleWithTheDocument)
{
    HB_View_SVG svg(svgDocument("<path stroke='#ffffff' stroke-width='2' fill='none' d='M0 25 L50 25'/>", 50, 50));
    PixelTestContext context(100, 100);
    SavePngOnFailure keep(context);
    svg.drawDefault(&context, {0, 0, 100, 100}, 0.f);
    int covered = 0;
    for (int y = 40; y < 60; ++y)
        covered += context.pixel(50, y)[3] > 127 ? 1 : 0;
    EXPECT_EQ(covered, 4);
    EXPECT_EQ(context.pixel(50, 49), (Pixel{255, 255, 255, 255}));
    expectPremultiplied(context);
}

TEST(HB_View_SVG, OverrideColoursAndSoloShape)
{
    HB_ViewMan viewMan;
    auto* green = new HB_Colour(&viewMan, "Green", 0x00ff00ffu);
    viewMan.addColour(green);
    HB_View_SVG svg(svgDocument("<rect fill='#ff0000' width='40' height='100'/><rect id='right' fill='#0000ff' x='60' "
                                "width='40' height='100'/><rect stroke='red' fill='none' x='45' width='10' height='10'/>"));
    PixelTestContext context(100, 100);
    SavePngOnFailure keep(context);
    svg.drawDefault(&context, {0, 0, 100, 100}, 0.f);
    EXPECT_EQ(context.pixel(20, 50), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(context.pixel(80, 50), (Pixel{0, 0, 255, 255}));

    // the second shape alone takes slots 0 (stroke) and 1 (fill)
    svg.setColour(1, green);
    svg.setSoloShape(1);
    context.clear();
    svg.drawDefault(&context, {0, 0, 100, 100}, 0.f);
    EXPECT_EQ(context.pixel(20, 50)[3], 0);
    EXPECT_EQ(context.pixel(80, 50), (Pixel{0, 255, 0, 255}));
    svg.setSoloShape(-1);

    // an override fills a shape whose document gives no fill
    svg.setColour(1, nullptr);
    svg.setColour(5, green);
    context.clear();
    svg.drawDefault(&context, {0, 0, 100, 100}, 0.f);
    EXPECT_EQ(context.pixel(50, 5), (Pixel{0, 255, 0, 255}));
    saveSvgScreen(context, "svg-overrides.png");

    // reloading keeps the parameters and the override colours
    svg.setProperty("borderY", 0, "0.5");
    svg.reloadFromText(svgDocument("<rect width='10' height='10'/>"));
    EXPECT_EQ(svg.getShapes().size(), 1u);
    EXPECT_EQ(svg.getColour(5), green);
    EXPECT_FLOAT_EQ(svg.getParameterValue(HB_View_SVG::kBorderY), 0.5f);
    context.clear();
    svg.drawDefault(&context, {0, 0, 100, 100}, 0.f); // slots without shapes are not drawn
    expectPremultiplied(context);
}

TEST(HB_View_SVG, AlphaAndAdjustmentsReachTheWorkingColoursOnly)
{
    HB_View_SVG svg(svgDocument("<rect fill='#ff0000' width='100' height='100'/>"));
    PixelTestContext context(10, 10);
    svg.draw(&context, {0, 0, 10, 10}, nullptr, nullptr, 0.f, 0.f, 0.5f);
    const Pixel half = context.pixel(5, 5);
    EXPECT_NEAR(half[0], 128, 1);
    EXPECT_NEAR(half[3], 128, 1);
    EXPECT_FLOAT_EQ(svg.getShapes()[0].documentFill->getAlpha(), 1.f);
    context.clear();
    svg.draw(&context, {0, 0, 10, 10}, nullptr, nullptr, 0.f, 0.f, 1.f);
    EXPECT_EQ(context.pixel(5, 5), (Pixel{255, 0, 0, 255})) << "restored from the document copy";
    expectPremultiplied(context);
}
