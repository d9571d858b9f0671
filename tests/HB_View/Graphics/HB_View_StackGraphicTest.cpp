/*
 * Pins down how a stack of folder and image layers draws, numbers, selects, saves and reloads its
 * elements. The tests watch it in three ways: a shared list of draw names, the pixels of a small
 * off-screen context, and the script text that outputClosing writes and setProperty reads back. A
 * stack takes a workbench folder first, then elements, then workbench bounds, and only then does
 * drawDefault leave pixels. Where tests share one graphic among several stacks, its settings live
 * on the graphic and must be set before the draw.
 */
#include "Graphics/HB_View_StackGraphic.h"

#include "Drawing/HB_Colour.h"
#include "Graphics/HB_ShapeRect.h"
#include "Graphics/HB_View_StackLayers.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace
{

// A graphic that notes every draw in a shared list.
class OrderGraphic : public HB_Graphic
{
  public:
    // The list is borrowed, so it has to outlive the graphic. The size of 40 by 20 matters to
    // SelectionMovesAndSizes, which centres this graphic in a frame and expects these numbers
    // back.
    OrderGraphic(const char* name, std::vector<std::string>* drawn) : HB_Graphic(nullptr, 0), mDrawn(drawn)
    {
        setName(name);
        setWidth(40.f);
        setHeight(20.f);
    }
    // The context is left untouched, which is why the ordering test can paint with a null one.
    // Alpha is kept exactly as it arrives, so a test can see what the layer made of its opacity.
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float alpha) override
    {
        mDrawn->push_back(getName());
        lastAlpha = alpha;
    }
    // Stays at -1 until the first draw, which no alpha between 0 and 1 can be mistaken for.
    float lastAlpha = -1.f;

  private:
    std::vector<std::string>* mDrawn;
};

// A plain rectangle of one colour, registered with the view manager under a name.
HB_RoundRect* addFilledRect(HB_ViewMan& viewMan, const char* name, uint32_t rgba)
{
    // The number is packed as red, green, blue, alpha from the high byte down: 0xff0000ff comes
    // out as the pixel 255, 0, 0, 255.
    auto* colour = new HB_Colour(&viewMan, name, rgba);
    viewMan.addColour(colour);
    auto* rect = new HB_RoundRect(&viewMan, 0);
    rect->setName(name);
    // Without border and rounding the fill reaches the outermost pixels, and the blur test relies
    // on that when it samples column 0.
    rect->border = rect->radius = 0.f;
    rect->setColour(0, colour);
    viewMan.addGraphic(rect);
    return rect;
}

// Passes no frame to setGraphic and sets the bounds afterwards, so the caller's rectangle decides
// the place and size, not the graphic's own width and height.
HB_View_StackImage* stackImageOf(HB_Graphic* graphic, const HB_Rect& bounds)
{
    auto* image = new HB_View_StackImage();
    image->setGraphic(graphic, nullptr);
    image->setBounds(bounds);
    return image;
}

// Catches in memory what a graphic writes to a FILE, so that the script can be compared and
// replayed without a file on disk.
std::string stackClosingText(HB_Graphic& graphic)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    graphic.outputClosing(file);
    // Closing has to come before the copy: only a flush or close brings buffer and size up to
    // date. The buffer then belongs to this function, which frees it after copying.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Feeds each matching line to setProperty in the order of the text. A line with name='Folder'
// id='1' value='Root' becomes setProperty("Folder", 1, "Root"). The graphic's name in the line is
// matched but not used, so text from one stack can be replayed into another.
void replayStackScript(const std::string& text, HB_Graphic& graphic)
{
    // The three groups are name, id and value. A quoted part ends at the next apostrophe, so names
    // and values in these tests must not hold one.
    const std::regex line("GR_PROPERTY graphic='[^']*' name='([^']*)' id='(-?\\d+)' value='([^']*)'");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        graphic.setProperty((*it)[1].str().c_str(), std::stoi((*it)[2].str()), (*it)[3].str().c_str());
}

// "name<parent" for every element, depth first.
std::string stackTreeText(HB_View_StackElement* element)
{
    std::string out;
    // Walks the siblings here and recurses for children, so a null element gives an empty string.
    // Root with children A and B gives "Root< A<Root B<Root ".
    for (; element; element = element->nextElement())
    {
        // The cast gives null for a missing parent as well as for one that is not an element; both
        // are written as an empty parent name.
        auto* parent = dynamic_cast<HB_View_StackElement*>(element->getParent());
        out += std::string(element->getName()) + "<" + (parent ? parent->getName() : "") + " ";
        out += stackTreeText(element->firstChildElement());
    }
    return out;
}

} // namespace

// Children are painted from last to first, so the first child is drawn last and covers the others.
// The graphics are declared before the folder and therefore outlive the images that point to them.
TEST(HB_View_StackGraphic, FirstChildIsTheTopLayer)
{
    std::vector<std::string> drawn;
    OrderGraphic p("P", &drawn), q("Q", &drawn), r("R", &drawn);
    HB_View_StackFolder folder;
    folder.prepareCanvas(nullptr, {0, 0, 10, 10});
    for (OrderGraphic* g : {&p, &q, &r})
        folder.add(stackImageOf(g, {0, 0, 10, 10}));
    folder.paintScreen(nullptr, 0.f);
    EXPECT_EQ(drawn, (std::vector<std::string>{"R", "Q", "P"}));

    // a hidden layer is skipped, the ones after it still painted; opacity reaches the graphic
    drawn.clear();
    folder.firstChildElement()->nextElement()->setHidden(true);
    // Opacity is a percentage while alpha runs from 0 to 1, so 50 has to arrive at P as 0.5.
    folder.firstChildElement()->setOpacity(50.f);
    folder.paintScreen(nullptr, 0.f);
    EXPECT_EQ(drawn, (std::vector<std::string>{"R", "P"}));
    EXPECT_FLOAT_EQ(p.lastAlpha, 0.5f);
}

TEST(HB_View_StackGraphic, ElementsAndStacksAreNumbered)
{
    // Only the difference of the two numbers is checked: the count runs on through the whole
    // process, so the first value depends on which tests ran before.
    HB_View_StackFolder folder;
    HB_View_StackImage image;
    int a = 0, b = 0;
    ASSERT_EQ(std::sscanf(folder.getName(), "Element %d", &a), 1);
    ASSERT_EQ(std::sscanf(image.getName(), "Element %d", &b), 1);
    EXPECT_EQ(b, a + 1) << "one count across kinds";
    // A name that is too long is cut rather than refused.
    image.setName("A name much longer than the thirty-one characters of the field");
    EXPECT_EQ(std::string(image.getName()).size(), 31u);

    HB_ViewMan viewMan;
    auto* first = new HB_View_StackGraphic(&viewMan, 0);
    EXPECT_STREQ(first->getName(), "Stack 1");
    viewMan.addGraphic(first);
    auto* second = new HB_View_StackGraphic(&viewMan, 0);
    second->setName("Stack 2");
    viewMan.addGraphic(second);
    // With stacks named "Stack 1" and "Stack 2" already added to this view manager, the next one
    // calls itself "Stack 3" on construction, before it is added.
    HB_View_StackGraphic third(&viewMan, 0);
    EXPECT_STREQ(third.getName(), "Stack 3");
    EXPECT_EQ(third.getGraphicClass(), 3);
}

// Selection is exclusive along a branch of the tree, in both directions: choosing the child clears
// its folder, and choosing the folder clears the child.
TEST(HB_View_StackGraphic, SelectionMovesAndSizes)
{
    HB_View_StackFolder root;
    auto* folder = new HB_View_StackFolder();
    auto* child = new HB_View_StackImage();
    root.add(folder);
    folder->add(child);
    folder->setSelected(true);
    child->setSelected(true);
    EXPECT_FALSE(folder->isSelected()) << "a selected element has no selected ancestor";
    folder->setSelected(true);
    EXPECT_FALSE(child->isSelected()) << "nor a selected descendant";

    child->setBounds({5, 5, 100, 100});
    // Moving a folder moves its content: the child goes from 5 to 15, while the folder's own
    // bounds stay at 0.
    folder->moveBy(10.f, 0.f);
    EXPECT_FLOAT_EQ(child->getBounds().x, 15.f);
    EXPECT_FLOAT_EQ(folder->getBounds().x, 0.f);
    // 100 - 500 would give -400; width and height stop at 1 instead, so an element keeps a size
    // that can still be seen and grabbed.
    child->sizeBy(-500.f, -500.f);
    EXPECT_FLOAT_EQ(child->getBounds().w, 1.f);
    EXPECT_FLOAT_EQ(child->getBounds().h, 1.f);

    std::vector<std::string> drawn;
    OrderGraphic graphic("Small", &drawn);
    const HB_Rect frame{0, 0, 100, 100};
    // With a frame the image takes the graphic's size and is centred: x = (100 - 40) / 2 = 30 and
    // y = (100 - 20) / 2 = 40. It also takes over the graphic's name.
    child->setGraphic(&graphic, &frame);
    EXPECT_FLOAT_EQ(child->getBounds().x, 30.f);
    EXPECT_FLOAT_EQ(child->getBounds().y, 40.f);
    EXPECT_FLOAT_EQ(child->getBounds().w, 40.f);
    EXPECT_STREQ(child->getName(), "Small");
}

// The order from the top grows as A, then B A, then B C A, then D B C A. A single selected element
// marks the place for the next one; with none or several selected, the new element goes to the
// front.
TEST(HB_View_StackGraphic, NewElementsGoOnTop)
{
    HB_View_StackGraphic stack(nullptr, 0);
    stack.setWorkbench(new HB_View_StackFolder());
    auto* a = new HB_View_StackImage();
    auto* b = new HB_View_StackImage();
    auto* c = new HB_View_StackImage();
    auto* d = new HB_View_StackImage();
    a->setName("A");
    b->setName("B");
    c->setName("C");
    d->setName("D");
    stack.addElement(a);
    stack.addElement(b); // nothing selected: first
    EXPECT_EQ(stack.getWorkbench()->getFirstChild(), b);
    a->setSelected(true);
    stack.addElement(c); // right before the one selected
    EXPECT_EQ(b->getNextSibling(), c);
    EXPECT_EQ(c->getNextSibling(), a);
    // A is still selected and is a sibling of B, so neither clears the other. Two selected
    // elements give no single insertion point, and D goes first.
    b->setSelected(true);
    EXPECT_EQ(stack.getSelectedElement(), nullptr) << "two selected";
    stack.addElement(d);
    EXPECT_EQ(stack.getWorkbench()->getFirstChild(), d);
}

// Goes through three states in turn: no workbench, which is logged; a workbench without a canvas,
// which paints nothing; and a workbench with bounds, which paints.
TEST(HB_View_StackGraphic, PaintsItsWorkbenchAtTheContextsOrigin)
{
    HB_ViewMan viewMan;
    HB_View_StackGraphic stack(&viewMan, 0);
    PixelTestContext context(60, 40);
    {
        LogCapture log;
        stack.drawDefault(&context, {0, 0, 60, 40}, 0.f);
        EXPECT_TRUE(log.contains("trying to paint an empty paintWorkbench"));
    }
    auto* root = new HB_View_StackFolder();
    stack.setWorkbench(root);
    HB_RoundRect* red = addFilledRect(viewMan, "Red", 0xff0000ffu);
    stack.addElement(stackImageOf(red, {0, 0, 20, 20}));
    // The bounds start at (40, 30) on purpose. If their corner were used as the origin, the red
    // square would miss pixel (10, 10) altogether.
    stack.drawDefault(&context, {40, 30, 60, 40}, 0.f); // no canvas yet: nothing
    EXPECT_EQ(context.countCovered(), 0);
    stack.setWorkbenchBounds({0, 0, 60, 40});
    stack.drawDefault(&context, {40, 30, 60, 40}, 0.f);
    EXPECT_EQ(context.pixel(10, 10), (Pixel{255, 0, 0, 255})) << "at (0, 0), not at the bounds' corner";
    // The square is 20 wide, so x = 30 lies outside it and has to stay transparent.
    EXPECT_EQ(context.pixel(30, 10)[3], 0);
}

TEST(HB_View_StackGraphic, FolderOpacityAndBlendModes)
{
    HB_ViewMan viewMan;
    HB_RoundRect* red = addFilledRect(viewMan, "Red", 0xff0000ffu);
    HB_RoundRect* grey = addFilledRect(viewMan, "Grey", 0x808080ffu);
    struct Case
    {
        float opacity;
        int blendMode;
        Pixel expected;
    };
    // Opaque red hides the grey; at opacity 0 only the grey is left; mode 2 multiplies the
    // channels, so red gives 255 * 128 / 255 = 128 and green and blue give 0.
    const Case cases[] = {{100.f, 1, {255, 0, 0, 255}}, {0.f, 1, {128, 128, 128, 255}}, {100.f, 2, {128, 0, 0, 255}}};
    for (const Case& c : cases)
    {
        HB_View_StackGraphic stack(&viewMan, 0);
        stack.setWorkbench(new HB_View_StackFolder());
        stack.addElement(stackImageOf(grey, {0, 0, 20, 20}));
        auto* folder = new HB_View_StackFolder();
        stack.addElement(folder);
        // The red image goes into the folder while opacity and blend mode are set on the folder,
        // so the test covers how a folder's content is combined with the layers below it.
        folder->add(stackImageOf(red, {0, 0, 20, 20}));
        folder->setOpacity(c.opacity);
        folder->setBlendMode(c.blendMode);
        stack.setWorkbenchBounds({0, 0, 20, 20});
        PixelTestContext context(20, 20);
        stack.drawDefault(&context, {0, 0, 20, 20}, 0.f);
        const Pixel p = context.pixel(10, 10);
        // One step of tolerance per channel allows for rounding when layers are combined.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(p[k], c.expected[k], 1) << c.opacity << " " << c.blendMode << " channel " << k;
    }
}

// An adjustment graphic sits in the stack like any image, but changes the picture painted so far.
// Layers added after it lie above it and stay as they are.
TEST(HB_View_StackGraphic, AdjustmentLayersProcessWhatLiesBelow)
{
    HB_ViewMan viewMan;
    HB_RoundRect* red = addFilledRect(viewMan, "Red", 0xff0000ffu);
    auto* hsv = new HB_View_StackHSV(&viewMan, 0);
    viewMan.addGraphic(hsv);
    auto* blur = new HB_View_StackBlur(&viewMan, 0);
    viewMan.addGraphic(blur);
    EXPECT_STREQ(hsv->getTypeName(), "hsv");
    EXPECT_STREQ(blur->getTypeName(), "blur");
    struct Case
    {
        float hue, saturation, value;
        Pixel expected;
    };
    // Half a turn takes red to cyan. Saturation -100 gives white, not grey, because the HSV value
    // of red is the full 255 and is kept. 9999 must match the 180 case; wrapping it round would
    // leave 279 degrees, a different colour.
    const Case cases[] = {{180.f, 0.f, 0.f, {0, 255, 255, 255}},
                          {0.f, -100.f, 0.f, {255, 255, 255, 255}},
                          {0.f, 0.f, 0.f, {255, 0, 0, 255}},
                          {9999.f, 0.f, 0.f, {0, 255, 255, 255}}}; // script values beyond the range: clamped
    for (const Case& c : cases)
    {
        hsv->hue = c.hue;
        hsv->saturation = c.saturation;
        hsv->value = c.value;
        HB_View_StackGraphic stack(&viewMan, 0);
        stack.setWorkbench(new HB_View_StackFolder());
        stack.addElement(stackImageOf(red, {0, 0, 20, 20}));
        stack.addElement(stackImageOf(hsv, {0, 0, 20, 20}));
        stack.setWorkbenchBounds({0, 0, 20, 20});
        PixelTestContext context(20, 20);
        stack.drawDefault(&context, {0, 0, 20, 20}, 0.f);
        EXPECT_EQ(context.pixel(10, 10), c.expected) << c.hue << " " << c.saturation;
    }

    // from the top: A sharp, the blur, B blurred; at blur 0 nothing changes
    HB_RoundRect* white = addFilledRect(viewMan, "White", 0xffffffffu);
    // B covers columns 0 to 19 and A columns 20 to 39. Pixel (20, 20) is A's first column, where a
    // blur applied too late would show; pixel (0, 20) is B's outer column, which turns partly
    // transparent once blurred.
    for (float amount : {0.f, 50.f})
    {
        blur->blur = amount;
        HB_View_StackGraphic stack(&viewMan, 0);
        stack.setWorkbench(new HB_View_StackFolder());
        stack.addElement(stackImageOf(white, {0, 0, 20, 40}));  // B, bottom
        stack.addElement(stackImageOf(blur, {0, 0, 40, 40}));
        stack.addElement(stackImageOf(white, {20, 0, 20, 40})); // A, top
        stack.setWorkbenchBounds({0, 0, 40, 40});
        PixelTestContext context(40, 40);
        SavePngOnFailure keep(context);
        stack.drawDefault(&context, {0, 0, 40, 40}, 0.f);
        EXPECT_EQ(context.pixel(20, 20), (Pixel{255, 255, 255, 255})) << "A stays sharp";
        EXPECT_EQ(context.pixel(0, 20)[3] < 255, amount > 0.f) << amount;
        // Blurred edges have partial alpha, so this is where colour channels larger than their
        // alpha would turn up.
        expectPremultiplied(context);
        if (amount > 0.f)
        {
            // The blurred picture is also kept under the working directory, so it can be looked at
            // after a passing run.
            const auto folder = std::filesystem::current_path() / "HB_View-screens";
            std::filesystem::create_directories(folder);
            EXPECT_TRUE(writeContextPng(context, (folder / "stack-blur.png").string()));
        }
    }
}

TEST(HB_View_StackGraphic, LayersKeepTheirOwnHueAndSaturationInScripts)
{
    HB_View_StackHSV hsv(nullptr, 0);
    hsv.setProperty("Hue", 0, "120");
    hsv.setProperty("Saturation", 0, "-50");
    hsv.setProperty("Value", 0, "25");
    EXPECT_FLOAT_EQ(hsv.hue, 120.f);
    EXPECT_FLOAT_EQ(hsv.saturation, -50.f);
    EXPECT_FLOAT_EQ(hsv.value, 25.f);
    // The layer's "Hue" property goes to its own field; the adjustment of the same kind that it
    // has as a graphic stays at 0.
    EXPECT_FLOAT_EQ(hsv.getAdjustment(HB_Graphic::kHue), 0.f);
    HB_View_StackBlur blur(nullptr, 0);
    blur.setProperty("Blur", 0, "12");
    EXPECT_FLOAT_EQ(blur.blur, 12.f);
    // The test takes ownership of what createByType returns. An unknown type name gives null, not
    // some default graphic, so callers have to check.
    std::unique_ptr<HB_Graphic> made(HB_View_StackGraphic::createByType("hsv", nullptr, 0));
    EXPECT_NE(dynamic_cast<HB_View_StackHSV*>(made.get()), nullptr);
    made.reset(HB_View_StackGraphic::createByType("blur", nullptr, 0));
    EXPECT_NE(dynamic_cast<HB_View_StackBlur*>(made.get()), nullptr);
    made.reset(HB_View_StackGraphic::createByType("stack", nullptr, 0));
    EXPECT_NE(dynamic_cast<HB_View_StackGraphic*>(made.get()), nullptr);
    made.reset(HB_View_StackGraphic::createByType("rounded rect", nullptr, 0));
    EXPECT_NE(made, nullptr);
    made.reset(HB_View_StackGraphic::createByType("nothing", nullptr, 0));
    EXPECT_EQ(made, nullptr);
}

// Ids count from the top in the order written: Root is 1, the blur image, added last and so in
// front, is 2, and Knob.png is 3.
TEST(HB_View_StackGraphic, WritesItsElementsAndReadsThemBack)
{
    HB_ViewMan viewMan;
    HB_RoundRect* knob = addFilledRect(viewMan, "Knob.png", 0x808080ffu);
    auto* blur = new HB_View_StackBlur(&viewMan, 0);
    viewMan.addGraphic(blur);
    blur->blur = 30.f;
    HB_View_StackGraphic stack(&viewMan, 0);
    auto* root = new HB_View_StackFolder();
    root->setName("Root");
    stack.setWorkbench(root);
    stack.addElement(stackImageOf(knob, {1, 2, 30, 40}));
    auto* blurImage = stackImageOf(blur, {0, 0, 50, 50});
    blurImage->setBlendMode(2);
    stack.addElement(blurImage);
    const std::string text = stackClosingText(stack);
    const std::string G = stack.getName();
    const std::string expectedStart = "\nGR_PROPERTY graphic='" + G + "' name='Folder' id='1' value='Root'" +
                                      "\nGR_PROPERTY graphic='" + G + "' name='Bounds' id='1' value='0.00 0.00 100.00 100.00'";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the root's two lines.
    EXPECT_EQ(text.rfind(expectedStart, 0), 0u) << text;
    EXPECT_NE(text.find("name='Image' id='2' value='" + std::string(blur->getName()) + "'"), std::string::npos);
    EXPECT_NE(text.find("name='Parent' id='2' value='Root'"), std::string::npos);
    EXPECT_NE(text.find("name='Blendmode' id='2' value='Multiply'"), std::string::npos);
    // A layer's own settings are written under the id of the image that shows it, which is how
    // they find their graphic again on loading.
    EXPECT_NE(text.find("name='Blur' id='2' value='30.00'"), std::string::npos);
    EXPECT_NE(text.find("name='Image' id='3' value='Knob.png'"), std::string::npos);
    // The root has no parent, so no such line may be written for it.
    EXPECT_EQ(text.find("Parent' id='1'"), std::string::npos);

    // Both stacks show the same blur graphic. Setting it to 0 first makes sure that the 30 checked
    // below came from the replayed text.
    blur->blur = 0.f;
    HB_View_StackGraphic loaded(&viewMan, 0);
    replayStackScript(text, loaded);
    EXPECT_EQ(stackTreeText(loaded.getWorkbench()), stackTreeText(stack.getWorkbench()));
    auto* second = loaded.getWorkbench()->firstChildElement();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getBlendMode(), 2);
    EXPECT_FLOAT_EQ(blur->blur, 30.f) << "the image's lines reach its graphic";
    EXPECT_FLOAT_EQ(second->nextElement()->getBounds().h, 40.f);
    // The text contains the stack's name, so equality also needs both stacks to have the same one;
    // neither has been added to the view manager.
    EXPECT_EQ(stackClosingText(loaded), text);
}

// A Folder or Image line starts an element, and the lines after it must carry the same id. An
// element other than the root joins the tree only through a Parent line that names a known folder.
// A bad line costs at most its own element: what was built before it stays.
TEST(HB_View_StackGraphic, DamagedElementLinesAreIgnoredWithAnAlert)
{
    HB_ViewMan viewMan;
    struct Case
    {
        const char* lines;
        const char* alert;
        const char* tree;
    };
    // Lines are separated by '|'. Two cases to note: an Image cannot be the root, so the folder
    // after it becomes the root even with id 2; and an image whose graphic is not found still
    // joins the tree, under its automatic name.
    const Case cases[] = {
        {"Folder 1 Root|Folder 2 A|Folder 3 B", "ALERT! Stack Element A has no Parent", "Root< "},
        {"Bounds 1 0 0 1 1", "ALERT, starting properties without object created", ""},
        {"Folder 1 Root|Opacity 2 50", "creating->createID 1 != inID 2", "Root< "},
        {"Folder 1 Root|Folder 2 A|Parent 2 Nobody", "ALERT! Stack Element A Parent Nobody without Stack", "Root< "},
        {"Image 1 Knob.png|Folder 2 Root", "starts with an Image", "Root< "},
        {"Folder 1 Root|Parent 1 Root", "without Stack", "Root< "},
        {"Folder 1 Root|Image 2 Missing|Parent 2 Root", "names no graphic", "Root< Element_<Root "},
        {"Folder 1 Root|Folder 2 A|Parent 2 Root|Parent 2 Root", "without Stack", "Root< A<Root "},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        HB_View_StackGraphic stack(&viewMan, 0);
        std::string lines = c.lines;
        for (size_t start = 0; start < lines.size();)
        {
            // A search without a match gives the largest size_t, so min turns it into the end of
            // the string and the last piece is handled like the others.
            const size_t end = std::min(lines.find('|', start), lines.size());
            char name[32] = {}, value[64] = {};
            int id = 0;
            // The last field takes everything up to '|', spaces included: "Bounds 1 0 0 1 1"
            // splits into "Bounds", 1 and "0 0 1 1". The widths leave room for the terminating
            // zero.
            std::sscanf(lines.substr(start, end - start).c_str(), "%31s %d %63[^|]", name, &id, value);
            stack.setProperty(name, id, value);
            start = end + 1;
        }
        EXPECT_TRUE(log.contains(c.alert)) << c.lines << "\n" << log.text();
        // When no root was made the workbench is null, which the tree text turns into the empty
        // string that the table expects.
        std::string tree = stackTreeText(stack.getWorkbench());
        // Automatic numbers depend on what ran earlier, so they are blanked before the comparison.
        tree = std::regex_replace(tree, std::regex("Element \\d+"), "Element_");
        EXPECT_EQ(tree, c.tree) << c.lines;
        // There is no pixel to check here; drawing what is left of each damaged script simply has
        // to come through, even with no workbench at all.
        stack.setWorkbenchBounds({0, 0, 10, 10});
        PixelTestContext context(10, 10);
        stack.drawDefault(&context, {0, 0, 10, 10}, 0.f);
    }
    HB_View_StackGraphic stack(&viewMan, 0);
    stack.setProperty("Folder", 1, "Root");
    // 1e39 is beyond the largest float, about 3.4e38, and would become infinite; the last text has
    // only two of the four numbers.
    for (const char* bounds : {"1e39 0 1 1", "nan nan 1 1", "-inf 0 1 1", "1 2"})
    {
        stack.setProperty("Bounds", 1, bounds);
        const HB_Rect& b = stack.getWorkbench()->getBounds();
        // One infinite or NaN part makes the sum non-finite, so a single test covers all four.
        EXPECT_TRUE(std::isfinite(b.x + b.y + b.w + b.h)) << bounds;
    }
}
