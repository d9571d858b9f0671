/*
 * Exercises HB_Colour through its life: naming and registration with a view manager, parsing and
 * writing text, gradients, colour adjustments and copying. A gradient is a colour that holds
 * further colours as elements and counts itself as element 0. The component getters return
 * straight values, while getPremultipliedBytes and toHexText give channels already scaled by
 * alpha, so the expected numbers differ between the two. Colours registered through addColour are
 * created with new and left to the view manager, and the others mostly live on the stack.
 */
#include "Drawing/HB_Colour.h"

#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

// The casts are needed because a braced list does not accept an int variable for a uint8_t without
// one.
HB_Colour::Bytes colourBytes(int r, int g, int b, int a)
{
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
            static_cast<uint8_t>(a)};
}

// What outputColour writes, read back from a temporary file.
std::string colourScriptLine(HB_Colour& colour)
{
    FILE* file = std::tmpfile();
    colour.outputColour(file);
    // A stream that was just written must be repositioned before it is read, and this also takes
    // it back to the first byte.
    std::rewind(file);
    std::string text;
    // The character is held in an int so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// A gradient owned by the view manager: itself at 0 plus elements at 0.5 and 1.
HB_Colour* makeColourGradient(HB_ViewMan& viewMan)
{
    // This constructor reads its word with red in the top byte and alpha in the lowest, so
    // 0xff0000ff is opaque red. The constructor that takes only a word uses the opposite order, as
    // TransparentPixelsUnpremultiplyToZero shows.
    auto* g = new HB_Colour(&viewMan, "Ramp", 0x000000ffu); // black
    auto* mid = new HB_Colour(&viewMan, "RampMid", 0xff0000ffu);
    mid->setLocation(0.5f);
    auto* end = new HB_Colour(&viewMan, "RampEnd", 0x0000ffffu);
    end->setLocation(1.f);
    g->add(mid);
    g->add(end);
    viewMan.addColour(g);
    return g;
}

} // namespace

TEST(HB_Colour, DefaultIsPlainOpaqueBlack)
{
    const HB_Colour c;
    EXPECT_STREQ(c.getName(), "plain colour");
    EXPECT_TRUE(c.isTemporary());
    EXPECT_EQ(c.getPremultipliedBytes(), colourBytes(0, 0, 0, 255));
    EXPECT_EQ(c.getFlags() & HB_Colour::kFlagColour, 0u);
}

// Each construction here moves the counter on by one, even when the name is given: a takes start,
// the named colour uses up start + 1, b tries start + 2 and the gradient gets start + 3. The retry
// that ends in "Colour 1" does not use up a further number.
TEST(HB_Colour, GeneratedNamesCountAndRetryFromOne)
{
    HB_ViewMan viewMan;
    const int start = HB_Colour::getNameCounter();
    auto* a = new HB_Colour(&viewMan, nullptr);
    viewMan.addColour(a);
    EXPECT_EQ(std::string(a->getName()), "Colour " + std::to_string(start));
    EXPECT_FALSE(a->isTemporary());
    EXPECT_NE(a->getFlags() & HB_Colour::kFlagColour, 0u);
    // the next generated candidate is taken: the retry starts at 1
    viewMan.addColour(new HB_Colour(&viewMan, ("Colour " + std::to_string(start + 2)).c_str()));
    // The capture has to exist before b is constructed, because the clash is logged while its name
    // is being chosen.
    LogCapture log;
    auto* b = new HB_Colour(&viewMan, nullptr);
    viewMan.addColour(b);
    EXPECT_TRUE(log.contains("Colour 'Colour " + std::to_string(start + 2) + "' already exists!"));
    EXPECT_STREQ(b->getName(), "Colour 1");
    auto* g = new HB_Colour(&viewMan, "GRADIENT");
    viewMan.addColour(g);
    EXPECT_EQ(std::string(g->getName()), "Gradient " + std::to_string(start + 3));
    // the valued constructor takes "GRADIENT" as a name
    HB_Colour named(&viewMan, "GRADIENT", 0xffu);
    EXPECT_STREQ(named.getName(), "GRADIENT");
    // The name passed in has 44 characters, of which the first 31 are kept.
    HB_Colour longName(&viewMan, "a name far longer than thirty-one characters");
    EXPECT_EQ(std::string(longName.getName()).size(), 31u);
}

TEST(HB_Colour, HexTextIsReadAsStraightBytes)
{
    // A short form turns each digit into a byte whose low half is F, so 0 becomes 15, 8 becomes
    // 143 and F becomes 255. In "0F08" the straight red of 15 is then premultiplied as 15 * 143 /
    // 255 = 8.4 and cut to 8.
    const struct
    {
        const char* text;
        HB_Colour::Bytes expected;
    } cases[] = {
        {"F00", colourBytes(255, 15, 15, 255)},
        {"ff0000", colourBytes(255, 0, 0, 255)},
        {"0F08", colourBytes(8, 143, 8, 143)}, // four digits: alpha too; read back premultiplied
        {"11223344", colourBytes(4, 9, 13, 68)},
        {"#FF0000", colourBytes(10, 20, 30, 255)}, // rejected: unchanged
        {"12345", colourBytes(10, 20, 30, 255)},
        {"", colourBytes(10, 20, 30, 255)},
        {"xyz", colourBytes(10, 20, 30, 255)},
        {"123456789012345678901234567890", colourBytes(10, 20, 30, 255)},
    };
    for (const auto& c : cases)
    {
        HB_Colour colour;
        // A known colour is set first so that rejected text can be told apart from text that was
        // read: it must leave exactly these bytes.
        colour.setRGBA8(10, 20, 30, 255);
        colour.setFromHexText(c.text);
        EXPECT_EQ(colour.getPremultipliedBytes(), c.expected) << c.text;
    }
    HB_Colour red;
    red.setRGBA(1.f, 0.f, 0.f, 0.5f);
    // The text carries premultiplied bytes, unlike the straight ones setFromHexText reads: 0.5 *
    // 255 is cut to 127, or 7F, and full red at that alpha is written as 7F too.
    EXPECT_EQ(red.toHexText(), "7F00007F");
}

TEST(HB_Colour, ScriptLines)
{
    HB_ViewMan viewMan;
    HB_Colour red(&viewMan, "Red", 0xff0000ffu);
    EXPECT_EQ(colourScriptLine(red), "\n\nCOLOUR name='Red' rgba='ff0000ff'");
    red.setLocation(0.5f);
    EXPECT_EQ(colourScriptLine(red), "\n\nCOLOUR name='Red' rgba='ff0000ff' location='0.500000'");
    HB_Colour black(&viewMan, "Black", 0x000000ffu);
    // The rgba word is written without leading zeros, so 000000ff shrinks to ff.
    EXPECT_EQ(colourScriptLine(black), "\n\nCOLOUR name='Black' rgba='ff'");

    HB_Colour* ramp = makeColourGradient(viewMan);
    ramp->setGradientType(2);
    EXPECT_EQ(colourScriptLine(*ramp), "\n\nCOLOUR name='Ramp' rgba='ff' location='0.000000' rotation='2'");
    EXPECT_EQ(colourScriptLine(*ramp->getElement(1)),
              "\n\nCOL_ELEMENT name='RampMid' parent='Ramp' rgba='ff0000ff' location='0.500000'");
    // the script writer's message reaches colours that are saved, not those from an included script
    FILE* file = std::tmpfile();
    ramp->receiveMessage(nullptr, HB_Colour::kMessageWriteScript, 0, file);
    const long written = std::ftell(file);
    ramp->setSelectionFlags(true, true, false);
    ramp->receiveMessage(nullptr, HB_Colour::kMessageWriteScript, 0, file);
    // The first message must really have written something, or the unchanged position checked next
    // would prove nothing.
    EXPECT_GT(written, 0);
    EXPECT_EQ(std::ftell(file), written);
    std::fclose(file);
}

TEST(HB_Colour, GradientPositions)
{
    HB_ViewMan viewMan;
    HB_Colour* ramp = makeColourGradient(viewMan);
    EXPECT_EQ(ramp->getNumElements(), 3);
    EXPECT_EQ(ramp->getElement(3), nullptr);
    // Elements sit at 0 (black), 0.5 (red) and 1 (blue). Position 0.25 is halfway from black to
    // red, giving red 0.5, and positions outside 0 to 1 take the nearest end colour. The last
    // argument of setFromGradient scales the alpha and leaves the straight colour alone.
    const struct
    {
        float position;
        float r, b;
    } cases[] = {
        {0.25f, 0.5f, 0.f}, {0.5f, 1.f, 0.f}, {0.75f, 0.5f, 0.5f}, {2.f, 0.f, 1.f}, {-1.f, 0.f, 0.f}};
    for (const auto& c : cases)
    {
        HB_Colour at;
        at.setFromGradient(ramp, c.position, 0.5f);
        EXPECT_FLOAT_EQ(at.getRed(), c.r) << c.position;
        EXPECT_FLOAT_EQ(at.getBlue(), c.b) << c.position;
        EXPECT_FLOAT_EQ(at.getAlpha(), 0.5f) << c.position;
    }
}

TEST(HB_Colour, GradientAxes)
{
    HB_Colour c;
    const HB_Rect square{10.f, 20.f, 100.f, 100.f};
    // Directions go round in eighths of a turn, starting along increasing y. Values out of range
    // fall back to 0 and do not wrap: 9 would otherwise give the diagonal of 1.
    const struct
    {
        int direction;
        vec2 start, end;
    } cases[] = {{0, {10.f, 20.f}, {10.f, 120.f}}, {1, {10.f, 20.f}, {110.f, 120.f}},
                 {2, {10.f, 20.f}, {110.f, 20.f}}, {3, {10.f, 120.f}, {110.f, 20.f}},
                 {4, {10.f, 120.f}, {10.f, 20.f}}, {6, {110.f, 20.f}, {10.f, 20.f}},
                 {9, {10.f, 20.f}, {10.f, 120.f}}, {-3, {10.f, 20.f}, {10.f, 120.f}}};
    for (const auto& k : cases)
    {
        c.setGradientType(k.direction);
        vec2 start, end;
        c.getGradientAxis(square, &start, &end);
        EXPECT_NEAR(start.x, k.start.x, 1e-3f) << k.direction;
        EXPECT_NEAR(start.y, k.start.y, 1e-3f) << k.direction;
        EXPECT_NEAR(end.x, k.end.x, 1e-3f) << k.direction;
        EXPECT_NEAR(end.y, k.end.y, 1e-3f) << k.direction;
    }
}

TEST(HB_Colour, AdjustmentsAndHSV)
{
    HB_Colour c;
    c.setRGBA(0.25f, 0.4f, 0.6f, 0.7f);
    // An amount of 3 doubles each channel here; blue would reach 1.2 and is held at 1, and alpha
    // is not touched.
    c.applyAdjustments(3.f, 0.f, 0.f, 0.f, 0.f, 0.f);
    EXPECT_FLOAT_EQ(c.getRed(), 0.5f);
    EXPECT_FLOAT_EQ(c.getGreen(), 0.8f);
    EXPECT_FLOAT_EQ(c.getBlue(), 1.f);
    EXPECT_FLOAT_EQ(c.getAlpha(), 0.7f);
    c.applyAdjustments(NAN, NAN, NAN, NAN, NAN, NAN);
    for (float v : {c.getRed(), c.getGreen(), c.getBlue()})
        EXPECT_FALSE(std::isnan(v));

    HB_Colour red;
    red.setRGBA(1.f, 0.f, 0.f, 1.f);
    // The three calls go from RGB to HSV, turn the hue by half a circle and go back, so red at 0
    // degrees comes out as cyan.
    red.updateHSV();
    red.shiftHSV(180.f, 0.f, 0.f);
    red.applyHSV();
    EXPECT_FLOAT_EQ(red.getRed(), 0.f);
    EXPECT_FLOAT_EQ(red.getGreen(), 1.f);
    EXPECT_FLOAT_EQ(red.getBlue(), 1.f);
}

TEST(HB_Colour, TransparentPixelsUnpremultiplyToZero)
{
    // The colour bytes are not zero, yet every component must read 0, because no straight colour
    // can be recovered by dividing by an alpha of 0.
    const uint32_t transparent = 0x00102030u; // alpha byte 0
    const HB_Colour fromWord(transparent);
    for (float v : {fromWord.getRed(), fromWord.getGreen(), fromWord.getBlue(), fromWord.getAlpha()})
        EXPECT_EQ(v, 0.f);
    const uint32_t half = 0x80004080u; // red 0x80 of alpha 0x80: full red
    const HB_Colour fromHalf(half);
    EXPECT_FLOAT_EQ(fromHalf.getRed(), 1.f);
    EXPECT_FLOAT_EQ(fromHalf.getGreen(), 0.5f);
}

TEST(HB_Colour, CopiesAndTints)
{
    HB_ViewMan viewMan;
    HB_Colour* ramp = makeColourGradient(viewMan);
    HB_Colour copy(*ramp, &viewMan);
    EXPECT_STREQ(copy.getName(), "Copy of Ramp");
    EXPECT_EQ(copy.getNumElements(), 3);
    EXPECT_FLOAT_EQ(copy.getElement(2)->getLocation(), 1.f);

    // copyFrom onto a colour with more elements removes the surplus from the front
    HB_Colour target;
    for (int i = 0; i < 4; ++i)
    {
        auto* e = new HB_Colour();
        e->setLocation(0.1f * static_cast<float>(i + 1));
        target.add(e);
    }
    target.copyFrom(ramp, true);
    // This stops the test on a wrong count, since getElement returns null past the end and the
    // next lines dereference it.
    ASSERT_EQ(target.getNumElements(), 3);
    // Four elements at 0.1 to 0.4 lose the first two, which leaves 0.3 in front. The red checked
    // next comes from the ramp while the location stays the target's own.
    EXPECT_FLOAT_EQ(target.getElement(1)->getLocation(), 0.3f);
    EXPECT_FLOAT_EQ(target.getElement(1)->getRed(), 1.f);

    HB_Colour grey, tint;
    grey.setRGBA(0.5f, 0.5f, 0.5f, 1.f);
    tint.setRGBA(1.f, 0.f, 0.f, 1.f);
    grey.tintWith(&tint);
    // The brightness is the length of the RGB vector: sqrt(3 * 0.5 * 0.5) = 0.866.
    EXPECT_NEAR(grey.getRed(), 0.866f, 1e-3f); // the grey's brightness in the tint's hue
    EXPECT_FLOAT_EQ(grey.getGreen(), 0.f);
    EXPECT_TRUE(HB_Colour::isSameColour(tint, tint));
    EXPECT_FALSE(HB_Colour::isSameColour(tint, grey));
}
