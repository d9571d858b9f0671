/*
 * Checks how text is split into lines, fitted to a box and shortened, without a real font. A
 * recording context replaces text measurement and native drawing, so drawTextBox runs its own line
 * breaking and the tests compare the strings it hands on. The measure flag decides whether width
 * plays a part at all.
 */
#include "Drawing/HB_Context.h"

#include "Support/PixelTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Measures every character as 1 device pixel and records the lines drawn.
class TextRecordingContext : public PixelTestContext
{
  public:
    TextRecordingContext() : PixelTestContext(10, 10) {}
    float getTextWidth(const char* text) override
    {
        // While measure is off, text has no width and so fits anywhere. That leaves line ends, the
        // length limit and the box height as the causes of a break.
        return measure ? static_cast<float>(std::strlen(text)) : 0.f;
    }
    void drawTextNative(const char* text, const HB_Rect& box, int, int) override
    {
        lines.push_back(text);
        tops.push_back(box.y);
    }
    bool measure = false;
    std::vector<std::string> lines;
    std::vector<float> tops;
};

} // namespace

TEST(HB_ContextText, LinesBreakAtLineEndsAndAfter127Characters)
{
    const struct
    {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {std::string(300, 'x'), {std::string(127, 'x'), std::string(127, 'x'), std::string(46, 'x')}},
    };
    for (const auto& c : cases)
    {
        TextRecordingContext ctx;
        ctx.drawTextBox(c.text.c_str(), {0.f, 0.f, 500.f, 1000.f}, 0, 10.f);
        EXPECT_EQ(ctx.lines, c.lines);
    }
}

TEST(HB_ContextText, ABoxHoldsTheLinesThatFit)
{
    TextRecordingContext ctx;
    const std::string text(1000, 'y');
    // The text would need 8 lines of up to 127 characters, but 30 / 10 leaves room for 3. The
    // return value is the height used.
    EXPECT_EQ(ctx.drawTextBox(text.c_str(), {0.f, 0.f, 500.f, 30.f}, 0, 10.f), 30.f);
    EXPECT_EQ(ctx.lines.size(), 3u);
    EXPECT_EQ(ctx.getSaveDepth(), 0);

    TextRecordingContext wrapping;
    wrapping.measure = true;
    wrapping.drawTextBox("one two three averyveryverylongword x", {0.f, 0.f, 9.f, 100.f}, 0, 10.f);
    // "one two " takes 8 of the 9 units and keeps its trailing space. A single word wider than the
    // box is not split, and the space after it opens the next line.
    EXPECT_EQ(wrapping.lines,
              (std::vector<std::string>{"one two ", "three ", "averyveryverylongword", " x"}));

    LogCapture log;
    TextRecordingContext many;
    const std::string endless(3000, '\n');
    // The huge box height keeps the text from running out of room, so the loop goes on long enough
    // to log its message.
    many.drawTextBox(endless.c_str(), {0.f, 0.f, 10.f, 1e9f}, 0, 1.f);
    EXPECT_TRUE(log.contains("lots of iterations..."));
}

TEST(HB_ContextText, FittingShortensInTheMiddleAndAtTheStart)
{
    TextRecordingContext ctx;
    EXPECT_STREQ(ctx.fitText("unchanged", 1.f), "unchanged");
    EXPECT_EQ(ctx.elideTextStart("unchanged", 1.f), "unchanged");
    ctx.measure = true;
    const std::string fitted = ctx.fitText("abcdefghijklmnopqrstuvwxyz", 9.f);
    EXPECT_LT(fitted.size(), 26u);
    EXPECT_EQ(fitted.substr(0, 2), "ab");
    EXPECT_EQ(fitted.substr(fitted.size() - 2), "yz");
    EXPECT_NE(fitted.find("..."), std::string::npos);
    EXPECT_EQ(ctx.elideTextStart("abcdefghijklmnopqrstuvwxyz", 10.f), "...lmnopqrstuvwxyz");
    // texts longer than the 256-byte buffer are cut, never written past it
    const std::string longText(1000, 'z');
    ctx.measure = false;
    // Nothing is measured here, so the cut comes from the buffer alone: 256 bytes less the
    // terminator.
    EXPECT_EQ(std::string(ctx.fitText(longText.c_str(), 5.f)).size(), 255u);
}
