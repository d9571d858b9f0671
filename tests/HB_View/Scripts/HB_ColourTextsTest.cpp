/*
 * Checks how colours travel as text: which strings count as a hex colour or a gradient, how
 * gradient lines are read and written, and how copy and paste use the clipboard. The clipboard
 * tests build their own HB_ViewMan for the text. The colour clipboard is reached without one,
 * through static calls, so the paste test fills it first instead of relying on what an earlier
 * test left there.
 */
#include "Scripts/HB_ColourTexts.h"

#include "Drawing/HB_Colour.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{

// Adding half before the cast rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The hex
// texts cut down instead and show 7F (127) for the same value, so the two are not interchangeable.
std::array<int, 4> colourTextBytes(const HB_Colour& c)
{
    const auto b = [](float v) { return static_cast<int>(v * 255.f + 0.5f); };
    return {b(c.getRed()), b(c.getGreen()), b(c.getBlue()), b(c.getAlpha())};
}

void putColourTestText(HB_ViewMan& viewMan, const std::string& text)
{
    HB_ColourTexts::putTextOnClipboard(viewMan, text);
}

} // namespace

TEST(HB_ColourTexts, HexTextsAreOfferedOnlyForColourRuns)
{
    // Runs of 3, 4, 6 and 8 digits pass, while 5 and 9 fail. A space or line break may end the
    // run, but an @ right behind it, or anything in front of it, rules the text out.
    const std::tuple<const char*, bool> cases[] = {
        {"FF0000FF", true},   {"ff00ff", true},          {"F00", true},        {"12AB", true},
        {"FF00FF and more", true}, {"FF00F", false},     {"FF0000FF@0", false}, {"@FF0000", false},
        {"", false},          {"GG0000", false},         {" FF0000", false},   {"FF0000FF0", false},
        {"FF0000\n", true},   {"#FF0000", false},
    };
    for (const auto& [text, offered] : cases)
        EXPECT_EQ(HB_ColourTexts::isHexColourText(text), offered) << text;
    EXPECT_FALSE(HB_ColourTexts::isHexColourText(std::string(HB_ColourTexts::kMaxColourText + 1, 'F')));
}

TEST(HB_ColourTexts, FullGradientTextsNeedTwoMarkedLines)
{
    // Empty lines and a carriage return before the line feed do no harm; a second line without an
    // @ does.
    const std::tuple<const char*, bool> cases[] = {
        {"FF0000FF@0", false},
        {"FF0000FF@0\n000000FF@1", true},
        {"FF0000FF@0\n\n000000FF@1\n", true},
        {"FF0000FF@0\n000000FF", false},
        {"\n\n", false},
        {"FF0000FF@0\r\n000000FF@1", true},
    };
    for (const auto& [text, offered] : cases)
        EXPECT_EQ(HB_ColourTexts::isFullGradientText(text), offered) << text;
}

TEST(HB_ColourTexts, GradientLinesReadHexAndLocation)
{
    // Three of the six lines survive. The second entry shows that blanks before the number and
    // letters after it are tolerated: "@ 0.25xyz" reads as 0.25.
    const auto entries = HB_ColourTexts::readFullGradient("FF0000FF@0\n@\n00FF00FF@ 0.25xyz\nAB@nan\n0000FFFF@1\nplain");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].hex, "FF0000FF");
    EXPECT_EQ(entries[1].hex, "00FF00FF");
    EXPECT_FLOAT_EQ(entries[1].location, 0.25f);
    EXPECT_EQ(entries[2].hex, "0000FFFF");
    EXPECT_FLOAT_EQ(entries[2].location, 1.f);

    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "FFFFFFFF@0.5\n";
    EXPECT_EQ(HB_ColourTexts::readFullGradient(many).size(), HB_ColourTexts::kMaxGradientEntries);
}

TEST(HB_ColourTexts, AGradientCopiesOneLinePerElement)
{
    HB_ViewMan viewMan;
    auto* gradient = new HB_Colour(&viewMan, "GRADIENT");
    viewMan.addColour(gradient);
    gradient->setRGBA(1.f, 1.f, 1.f, 1.f);
    auto* middle = new HB_Colour(&viewMan, nullptr, 0x7F7F7F7Fu);
    // The text holds premultiplied channels, so white at alpha 0.5 is written as 7F in all four
    // places.
    middle->setRGBA(1.f, 1.f, 1.f, 0.5f);
    middle->setLocation(0.25f);
    // No colour is given here, so the expected 000000FF also pins the default of a new element:
    // opaque black.
    auto* black = new HB_Colour(&viewMan, nullptr);
    black->setLocation(1.f);
    gradient->add(middle);
    gradient->add(black);
    EXPECT_EQ(HB_ColourTexts::fullGradientText(*gradient), "FFFFFFFF@0\n7F7F7F7F@0.25\n000000FF@1");
}

TEST(HB_ColourTexts, TextsTravelThroughTheClipboard)
{
    HB_ViewMan viewMan;
    EXPECT_FALSE(HB_ColourTexts::readClipboardText(viewMan).has_value());
    putColourTestText(viewMan, "FF0000FF");
    EXPECT_EQ(HB_ColourTexts::readClipboardText(viewMan).value_or(""), "FF0000FF");
    putColourTestText(viewMan, std::string(HB_ColourTexts::kMaxColourText + 1, 'A'));
    EXPECT_FALSE(HB_ColourTexts::readClipboardText(viewMan).has_value());
}

TEST(HB_ColourClipboard, CopyFillsTheClipboardAndPutsTheHexText)
{
    HB_ViewMan viewMan;
    HB_Colour white;
    white.setRGBA(1.f, 1.f, 1.f, 0.5f);
    HB_ColourClipboard::copyColour(viewMan, white);
    EXPECT_EQ(HB_ColourTexts::readClipboardText(viewMan).value_or(""), "7F7F7F7F");
    const HB_ColourClipboard::Contents& clip = HB_ColourClipboard::get();
    EXPECT_TRUE(clip.filled);
    // The floats are kept as they were set, not premultiplied like the text beside them.
    EXPECT_EQ(std::make_tuple(clip.red, clip.green, clip.blue, clip.alpha), std::make_tuple(1.f, 1.f, 1.f, 0.5f));
}

TEST(HB_ColourClipboard, PasteReadsSixDigitTextsElseTheColourClipboard)
{
    HB_ViewMan viewMan;
    HB_Colour stored;
    stored.setRGBA(0.f, 0.f, 1.f, 1.f); // the colour clipboard holds opaque blue
    HB_ColourClipboard::copyColour(viewMan, stored);
    const std::array<int, 4> blue{0, 0, 255, 255}, untouched{10, 20, 30, 255};
    // Three outcomes: six or eight digits are read as the colour; 12AB, GG0000, FF00F and the
    // empty text fall back to the stored blue; twelve digits or a single one write nothing and
    // return false. 12AB falls back although isHexColourText accepts it.
    const std::tuple<const char*, std::array<int, 4>, bool> cases[] = {
        {"FF0000", {255, 0, 0, 255}, true},
        {"00FF00FF", {0, 255, 0, 255}, true},
        {"12AB", blue, true},
        {"GG0000", blue, true},
        {"FF00F", blue, true},
        {"0123456789AB", untouched, false},
        {"F", untouched, false},
        {"", blue, true},
    };
    for (const auto& [text, expected, written] : cases)
    {
        HB_Colour target;
        // No paste here yields this start colour, so an unwanted write shows in the bytes too.
        target.setRGBA8(10, 20, 30, 255);
        putColourTestText(viewMan, text);
        EXPECT_EQ(HB_ColourClipboard::pasteColour(viewMan, target), written) << text;
        EXPECT_EQ(colourTextBytes(target), expected) << text;
    }
}
