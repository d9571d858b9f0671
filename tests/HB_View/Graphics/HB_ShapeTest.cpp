/*
 * Covers what all shapes share: creation from a type name, the indexed parameter list, colour
 * slots, change messages, drawing with an alpha factor, and saving and reloading. For the save
 * tests, a shape writes its properties into a memory stream, and a small regular-expression reader
 * feeds the matching lines to another shape through setProperty. Most tests use concrete shapes as
 * examples, since the behaviour is reached through the common interface. Parameter indices come
 * from findParameter or the declared order and also select the entry in the descriptor array.
 */
#include "Graphics/HB_Shape.h"

#include "Drawing/HB_Colour.h"
#include "Graphics/HB_CellShape.h"
#include "Graphics/HB_ShapeRect.h"
#include "Graphics/HB_ShapeRound.h"
#include "Graphics/HB_TestShapes.h"
#include "Support/PixelTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>

namespace
{

std::string shapeScriptText(HB_Graphic& graphic)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    graphic.outputProperties(file);
    // The stream sets buffer and size reliably only on a flush or close, so it must be closed
    // before the string is built. The memory then belongs to the caller and is released with free
    // after the copy.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Feeds every GR_PROPERTY line of a script to a graphic, as the script reader does.
void replayShapeScript(const std::string& text, HB_Graphic& graphic)
{
    // Captures the name, the id, which may be negative, and the value. The graphic's own name is
    // matched but not used, so lines saved by one object can be replayed into another. A value
    // ends at the first single quote.
    const std::regex line("GR_PROPERTY graphic='[^']*' name='([^']*)' id='(-?\\d+)' value='([^']*)'");
    // The iterator refers to both the text and the expression instead of copying them, so both
    // must outlive the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        graphic.setProperty((*it)[1].str().c_str(), std::stoi((*it)[2].str()), (*it)[3].str().c_str());
}

// A rounded rectangle that counts its change announcements.
class AnnouncingRoundRect : public HB_RoundRect
{
  public:
    using HB_RoundRect::HB_RoundRect;
    // A message counts only if type, mask and sender all fit, so other broadcasts do not blur the
    // result. Every message still goes on to the base class.
    void broadcastMessage(uint32_t mask, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == kMessageImageRebuilt && mask == kFlagControl && data == this) ++announcements;
        HB_RoundRect::broadcastMessage(mask, message, value, data);
    }
    int announcements = 0;
};

} // namespace

TEST(HB_Shape, FactoryBuildsTheKindItsTypeNames)
{
    struct Case
    {
        const char* type;
        const char* namePattern; // null: nothing is built
    };
    // "hexarect" and "Cell Shape" are what those kinds write: a saved skin must read them back
    const Case cases[] = {{"circ", "Circ \\d+"},
                          {"rotate tri", "Shape \\d+"},
                          {"rounded rect", "Rounded Rect \\d+"},
                          {"captioned rect", "Captioned Rect \\d+"},
                          {"star shape", "Star Shape \\d+"},
                          {"tick ring", "Tick Ring \\d+"},
                          {"miter test", "Shape \\d+"},
                          {"ring test", "Shape \\d+"},
                          {"hexarect", "Shape \\d+"},
                          {"Cell Shape", "Shape \\d+"},
                          {"Circ", nullptr},
                          {"circ ", nullptr},
                          {"", nullptr},
                          {nullptr, nullptr}};
    for (const Case& c : cases)
    {
        std::unique_ptr<HB_Shape> shape(HB_Shape::create(c.type, nullptr, 0));
        // A std::string must not be built from a null pointer, so the null case gets a printable
        // label.
        const std::string type = c.type ? c.type : "<null>";
        if (!c.namePattern)
        {
            EXPECT_EQ(shape, nullptr) << type;
            continue;
        }
        ASSERT_NE(shape, nullptr) << type;
        EXPECT_STREQ(shape->getTypeName(), c.type);
        // The digits differ from run to run with the number of objects made before, so only the
        // pattern is compared here; the check after the loop ties them to the object number.
        EXPECT_TRUE(std::regex_match(shape->getName(), std::regex(c.namePattern))) << type << ": " << shape->getName();
        EXPECT_EQ(shape->getGraphicClass(), 2);
    }
    std::unique_ptr<HB_Shape> circ(HB_Shape::create("circ", nullptr, 0));
    EXPECT_NE(dynamic_cast<HB_ShapeCirc*>(circ.get()), nullptr);
    EXPECT_EQ(std::string(circ->getName()), "Circ " + std::to_string(circ->getObjectNumber()));
}

TEST(HB_Shape, ParametersAreFoundAdjustedAndShown)
{
    HB_ViewMan viewMan;
    HB_ShapeTickRing ring(&viewMan, 0);
    // The search is case-sensitive and gives -1 for an unknown name. Valid indices run from 0 to
    // 9, and index 10 already answers "none".
    EXPECT_EQ(ring.findParameter("numTicks"), 2);
    EXPECT_EQ(ring.findParameter("NumTicks"), -1);
    EXPECT_EQ(ring.getParameterCount(), 10);
    EXPECT_STREQ(ring.getParameterName(10), "none");
    // The ring starts with 5 ticks, so 3 more make 8. Larger moves stop at the ends of the
    // descriptor's range, 100 and 2.
    ring.adjustParameter(2, 3.f);
    EXPECT_FLOAT_EQ(ring.numTicks, 8.f);
    EXPECT_STREQ(viewMan.getInfoDisplayRecord(0)->getTitle(), "numTicks");
    EXPECT_STREQ(viewMan.getInfoDisplayRecord(0)->getValueText(), "8.000000");
    ring.adjustParameter(2, 1000.f);
    EXPECT_FLOAT_EQ(ring.numTicks, 100.f);
    ring.adjustParameter(2, -1000.f);
    EXPECT_FLOAT_EQ(ring.numTicks, 2.f);
    ring.adjustParameter(42, 1.f); // past the list: nothing

    // the choice descriptor of the arc shape moves by whole steps
    HB_ShapeCirc circ(&viewMan, 0);
    circ.adjustParameter(circ.findParameter("Shape Option"), 2.f);
    EXPECT_EQ(circ.shapeOption, HB_ShapeCirc::kRoundedBi);
    EXPECT_STREQ(viewMan.getInfoDisplayRecord(0)->getValueText(), "2");
    // Ten steps further would leave the list of choices, so the option stops at kUnused.
    circ.adjustParameter(circ.findParameter("Shape Option"), 10.f);
    EXPECT_EQ(circ.shapeOption, HB_ShapeCirc::kUnused);
}

TEST(HB_Shape, EveryShapeAnswersWithItsOwnParameters)
{
    // made and freed in turn, shapes of different kinds may share an address: none answers for another
    for (int round = 0; round < 3; ++round)
    {
        auto ring = std::make_unique<HB_ShapeTickRing>(nullptr, 0);
        EXPECT_STREQ(ring->getParameterName(0), "minAngle");
        ring.reset();
        auto cell = std::make_unique<HB_CellShape>(nullptr, 0);
        // A parameter list remembered by object address would still answer "minAngle" here if the
        // cell shape landed where the ring had been.
        EXPECT_STREQ(cell->getParameterName(0), "radius1");
        EXPECT_EQ(cell->getParameterCount(), 6);
    }
}

TEST(HB_Shape, ColourLinesNameSkinColours)
{
    HB_ViewMan viewMan;
    auto* panel = new HB_Colour(&viewMan, "Panel", 0x102030ffu);
    viewMan.addColour(panel);
    HB_RoundRect rect(&viewMan, 0);
    // For a colour line the id is the slot and the value is the name of a colour known to the view
    // manager. Id 5 is outside this shape's slots, so it is dropped and must not turn up in the
    // saved text.
    rect.setProperty("colour", 1, "Panel");
    rect.setProperty("colour", 5, "Panel");
    EXPECT_EQ(rect.getColour(1), panel);
    const std::string text = shapeScriptText(rect);
    EXPECT_NE(text.find("name='colour' id='1' value='Panel'"), std::string::npos);
    EXPECT_EQ(text.find("id='5'"), std::string::npos);
    // An unknown name empties the slot; the earlier colour does not stay behind.
    rect.setProperty("colour", 1, "No Such Colour");
    EXPECT_EQ(rect.getColour(1), nullptr);
    char label[32];
    rect.getColourLabel(1, label, sizeof label);
    EXPECT_STREQ(label, "Colour 1");
}

TEST(HB_Shape, ColourChangesOfItsOwnSlotsAreAnnounced)
{
    HB_ViewMan viewMan;
    auto* mine = new HB_Colour(&viewMan, "Mine", 0xff0000ffu);
    auto* other = new HB_Colour(&viewMan, "Other", 0x00ff00ffu);
    viewMan.addColour(mine);
    viewMan.addColour(other);
    AnnouncingRoundRect rect(&viewMan, 0);
    rect.setColour(0, mine);
    // The message carries the changed colour as its data pointer, and the shape compares it with
    // its slots. The count of 0 also shows that setColour above made no announcement of its own.
    rect.receiveMessage(nullptr, HB_Shape::kMessageColourChanged, 0, other);
    EXPECT_EQ(rect.announcements, 0);
    rect.receiveMessage(nullptr, HB_Shape::kMessageColourChanged, 0, mine);
    EXPECT_EQ(rect.announcements, 1);
}

TEST(HB_Shape, AlphaScalesCopiesAndLeavesTheShapesColours)
{
    HB_ViewMan viewMan;
    auto* red = new HB_Colour(&viewMan, "Red", 0xff0000ffu);
    viewMan.addColour(red);
    HB_RoundRect rect(&viewMan, 0);
    // Square corners and no border let the fill cover the whole context, so pixel (5, 5) shows the
    // plain colour.
    rect.radius = 0.f;
    rect.border = 0.f;
    rect.setColour(0, red);
    PixelTestContext context(10, 10);
    SavePngOnFailure keep(context);

    // The order of the three draws matters: alpha 0 leaves the context empty, the half-transparent
    // draw needs that empty ground to give 128, and the opaque one covers everything and comes
    // last.
    rect.draw(&context, {0, 0, 10, 10}, nullptr, nullptr, 0.f, 0.f, 0.f);
    EXPECT_EQ(context.countCovered(), 0);

    rect.draw(&context, {0, 0, 10, 10}, nullptr, nullptr, 0.f, 0.f, 0.5f);
    const Pixel half = context.pixel(5, 5);
    // Colour channels are stored multiplied by alpha: 255 * 0.5 gives about 128 in red as well as
    // in alpha.
    EXPECT_NEAR(half[0], 128, 1);
    EXPECT_NEAR(half[3], 128, 1);
    EXPECT_FLOAT_EQ(red->getAlpha(), 1.f);
    // After a scaled draw the context must hold neither the shape's colour nor the scaled copy, so
    // a later fill cannot pick up the reduced alpha.
    EXPECT_NE(context.getColour(), red);
    EXPECT_FLOAT_EQ(context.getColour()->getAlpha(), 1.f) << "reset to opaque black";
    EXPECT_FLOAT_EQ(context.getColour()->getRed(), 0.f);
    expectPremultiplied(context);

    rect.draw(&context, {0, 0, 10, 10}, nullptr, nullptr, 0.f, 0.f, 1.f);
    EXPECT_EQ(context.getColour(), red) << "at alpha 1 the context keeps the shape's colour";
    EXPECT_EQ(context.pixel(5, 5), (Pixel{255, 0, 0, 255}));
}

TEST(HB_Shape, ValuesAtTheirDescriptorDefaultSurviveASaveAndReload)
{
    struct Case
    {
        const char* type;
        const char* parameter;
        float value; // the descriptor default, unlike the constructor's value
    };
    // In these cases the descriptor's default differs from what the constructor sets. Were a value
    // left out of the script for equalling its default, the reloaded shape would keep the
    // constructor's value and the comparison below would fail. Each parameter must be a float that
    // exists in its type, because the index is used without a check for -1.
    const Case cases[] = {{"tick ring", "maxAngle", -150.f}, {"tick ring", "divWidth", 90.f},
                          {"tick ring", "divLen", 50.f},     {"rotate tri", "maxAngle", -150.f},
                          {"Cell Shape", "radius2", 10.f},   {"circ", "Outer Min", 0.45f}};
    for (const Case& c : cases)
    {
        std::unique_ptr<HB_Shape> saved(HB_Shape::create(c.type, nullptr, 0));
        HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
        // Fills the array with pointers to this shape's own fields, so writing through an entry
        // changes the shape itself.
        saved->getPropertyDescriptors(d);
        *static_cast<float*>(d[saved->findParameter(c.parameter)].value) = c.value;
        std::unique_ptr<HB_Shape> loaded(HB_Shape::create(c.type, nullptr, 0));
        replayShapeScript(shapeScriptText(*saved), *loaded);
        // The array must be filled again from the loaded shape; otherwise its pointers would still
        // lead to the saved one and the check would compare the value with itself.
        loaded->getPropertyDescriptors(d);
        EXPECT_FLOAT_EQ(*static_cast<float*>(d[loaded->findParameter(c.parameter)].value), c.value)
            << c.type << " " << c.parameter;
    }
}
