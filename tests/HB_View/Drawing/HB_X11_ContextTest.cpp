/*
 * Draws short texts into in-memory contexts and checks where the ink lands, what colour it has and
 * how wide it measures. Most tests share a fixture that opens DejaVu Sans by path, clears the
 * buffer before each text and looks at the box of inked pixels. The rest build their own contexts
 * to cover font fallback, the callbacks of a window context, the glyph table and byte decoding.
 * Tests that need the font are skipped where it is not installed, so a run without it checks
 * little more than the decoding.
 */
#include "Drawing/HB_X11_Context.h"

#include "Drawing/HB_Font.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"
#include "fonts/FontFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace
{

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The rows and columns that hold ink (alpha above 0); empty when nothing was drawn.
struct InkBox
{
    // The starting values lie outside any real buffer, so the first inked pixel replaces all four.
    // If there is none, right stays -1, which is what empty() looks for.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom inclusive
    bool empty() const { return right < 0; }
    // Both ends are inclusive, so one is added to reach the far side of the last column: columns
    // 10 to 19 give 15, the middle of 10 to 20.
    double centreX() const { return (left + right + 1) / 2.0; }
};

// Rows are stepped by the stride, not the width, and the fourth byte of a pixel is its alpha. Soft
// edges with very low alpha count as ink too, which is why the tests allow about a pixel.
InkBox x11InkBox(HB_Context& c)
{
    InkBox box;
    const auto* p = reinterpret_cast<const uint8_t*>(c.getPixels());
    for (int y = 0; y < c.getHeight(); ++y)
        for (int x = 0; x < c.getWidth(); ++x)
            if (p[(y * c.getStride() + x) * 4 + 3] > 0)
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

Pixel x11Pixel(HB_Context& c, int x, int y)
{
    const auto* p = reinterpret_cast<const uint8_t*>(c.getPixels() + y * c.getStride() + x);
    return {p[0], p[1], p[2], p[3]};
}

// A context with DejaVu Sans opened by path, black opaque paint.
class X11TextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the tests built on this fixture
        // need no check of their own.
        if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        context.setFont(&font);
        context.setFontSize(20.f);
        context.setRGBA(0.f, 0.f, 0.f, 1.f);
    }

    // Clears the buffer to transparent first, so the ink box afterwards belongs to this text
    // alone. Font, size, colour, clip and shadow stay as the test set them.
    void draw(const char* text, const HB_Rect& box, int hAlign, int vAlign)
    {
        std::fill(context.getPixels(), context.getPixels() + context.getStride() * context.getHeight(), 0u);
        context.drawTextNative(text, box, hAlign, vAlign);
    }

    // The order of these members matters: they are destroyed from last to first, so the picture
    // can still be saved while the context lives, and the context goes before the font it points
    // to.
    HB_Font font{"DejaVuSans", kDejaVuSans};
    HB_X11_Context context{200, 60};
    SavePngOnFailure saveOnFailure{context};
};

} // namespace

TEST_F(X11TextTest, HorizontalAlignmentPlacesTheAdvance)
{
    // "HIH" has equal side bearings, so its ink centre is the advance's centre
    const HB_Rect box{10.f, 10.f, 180.f, 40.f};
    const float width = context.getTextWidth("HIH");
    // Guards the checks below: with no real width, the three alignments would be too close
    // together to tell apart.
    ASSERT_GT(width, 20.f);

    draw("HIH", box, 1, 1);
    const InkBox centred = x11InkBox(context);
    // The box runs from 10 to 190, so the middle is 100.
    EXPECT_NEAR(centred.centreX(), box.x + box.w / 2, 1.0);

    draw("HIH", box, 2, 1);
    const InkBox right = x11InkBox(context);
    // The box ends at 190, so 189 is the last column the ink may use.
    EXPECT_LE(right.right, 189);
    EXPECT_NEAR(right.centreX(), box.x + box.w - width / 2, 1.0);

    draw("HIH", box, 0, 1);
    const InkBox left = x11InkBox(context);
    EXPECT_NEAR(left.centreX(), box.x + width / 2, 1.0);
    // Copied out because the next draw clears the buffer.
    const std::vector<uint32_t> leftPixels(context.getPixels(), context.getPixels() + 200 * 60);
    draw("HIH", box, 5, 1); // any other alignment is left
    EXPECT_EQ(std::vector<uint32_t>(context.getPixels(), context.getPixels() + 200 * 60), leftPixels);
}

TEST_F(X11TextTest, VerticalAlignmentPlacesTheBaseline)
{
    // "H" sits on the baseline: its last ink row is the row above it
    const HB_Rect box{10.f, 5.f, 180.f, 50.f};
    HB_Fonts::FontFace* face = static_cast<HB_Fonts::FontFace*>(font.getPlatformFont());
    ASSERT_NE(face, nullptr);
    // With y growing downwards the box runs from 5 to 55 and the size is 20. Top alignment puts
    // the baseline at 25, so the last ink row is 24; centring puts it at 55 - 15 = 40, so the last
    // ink row is 39.
    const struct
    {
        int vAlign;
        double baseline;
    } cases[] = {
        {0, 5 + 20},                      // size below the top
        {1, 55 - (50 - 20) / 2.0},        // (h - size) / 2 up from the bottom
        {2, 55 - face->getDescent(20.f)}, // one descent up from the bottom
        {7, 5 + 20},                      // others as the top
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vAlign);
        draw("H", box, 0, c.vAlign);
        // The descent may be fractional, so the baseline is rounded to a whole row before one is
        // taken off.
        EXPECT_EQ(x11InkBox(context).bottom, static_cast<int>(std::lround(c.baseline)) - 1);
    }
}

TEST_F(X11TextTest, WidthsScaleWithTheSizeAndKeepTheFontsKerning)
{
    // The lambda leaves the context at size 10, so the size has to be set again before the next
    // measurement.
    const float at10 = [&]
    {
        context.setFontSize(10.f);
        return context.getTextWidth("Quenta Level 42");
    }();
    context.setFontSize(20.f);
    EXPECT_NEAR(context.getTextWidth("Quenta Level 42"), 2 * at10, 1.0);
    context.setScale(2.f, 400.f, 120.f); // device pixels: the same text at scale 2 measures double
    context.setFontSize(10.f);
    EXPECT_NEAR(context.getTextWidth("Quenta Level 42"), 2 * at10, 1.0);
    context.setScale(1.f, 200.f, 60.f);

    context.setFontSize(20.f);
    auto* face = static_cast<HB_Fonts::FontFace*>(font.getPlatformFont());
    ASSERT_NE(face, nullptr);
    // The scaling checks above have already run and still count; only the kerning comparison is
    // skipped.
    if (!face->hasKerning()) GTEST_SKIP() << "this DejaVu Sans carries no kerning FreeType reads";
    // Kerning draws A and V together, so the pair must measure at least half a pixel less than the
    // two letters apart. Without it the two sides would be equal.
    EXPECT_LT(context.getTextWidth("AV"), context.getTextWidth("A") + context.getTextWidth("V") - 0.5f);
}

TEST_F(X11TextTest, AntialiasingSwitchesBetweenGreyAndOneBitGlyphs)
{
    // Gathers the distinct alpha values of the whole buffer. Smooth glyph edges give many, one-bit
    // glyphs just 0 and 255.
    const auto alphaLevels = [&]
    {
        std::set<int> levels;
        for (int i = 0; i < 200 * 60; ++i)
            levels.insert(reinterpret_cast<const uint8_t*>(context.getPixels())[i * 4 + 3]);
        return levels;
    };
    draw("Sawtooth 0.5", {5.f, 5.f, 190.f, 50.f}, 0, 1);
    EXPECT_GT(alphaLevels().size(), 10u);
    expectPremultiplied(context);
    context.setTextAntialiasing(false);
    draw("Sawtooth 0.5", {5.f, 5.f, 190.f, 50.f}, 0, 1);
    EXPECT_EQ(alphaLevels(), (std::set<int>{0, 255}));
}

TEST_F(X11TextTest, TextColourIsPremultipliedAndStaysInsideTheClip)
{
    context.setRGBA(1.f, 0.5f, 0.f, 0.5f);
    // The text starts at 5 and is far wider than the clip, so glyphs are cut at column 40 and the
    // clip is really put to the test.
    context.setClipRect({0.f, 0.f, 40.f, 60.f});
    draw("MMMMMMMM", {5.f, 5.f, 190.f, 50.f}, 0, 1);
    const InkBox ink = x11InkBox(context);
    ASSERT_FALSE(ink.empty());
    EXPECT_LT(ink.right, 40);
    expectPremultiplied(context);
    // a fully covered pixel inside an M's stem holds the premultiplied colour
    int full = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            if (x11Pixel(context, x, y)[3] == 128)
            {
                // Alpha 0.5 comes out as 128 here, and the colour is scaled by it: red 1.0 gives
                // 128 and green 0.5 gives 64.
                EXPECT_EQ(x11Pixel(context, x, y), (Pixel{128, 64, 0, 128}));
                ++full;
            }
    // Without this the loop would pass even if no pixel reached full coverage.
    EXPECT_GT(full, 10);
}

TEST_F(X11TextTest, BoxesFarAwayOrNotANumberDrawNothing)
{
    // a left-aligned text ignores the width: only centred and right-aligned ones move with it
    const struct
    {
        HB_Rect box;
        int firstAlign;
    } cases[] = {{{1e20f, 5.f, 100.f, 40.f}, 0},  {{-1e20f, 5.f, 100.f, 40.f}, 0},
                 {{NAN, 5.f, 100.f, 40.f}, 0},    {{5.f, -3e9f, 100.f, 40.f}, 0},
                 {{5.f, 5.f, INFINITY, 40.f}, 1}, {{5.f, 5.f, -1e12f, 40.f}, 1}};
    for (const auto& c : cases)
        for (int hAlign = c.firstAlign; hAlign <= 2; ++hAlign)
        {
            SCOPED_TRACE(testing::Message() << c.box.x << " " << c.box.y << " " << c.box.w << " " << hAlign);
            draw("Far away", c.box, hAlign, 1);
            EXPECT_TRUE(x11InkBox(context).empty());
            // The shadow is drawn at an offset of its own, so far-off boxes are tried with it as
            // well. It is switched off again before the next pass so that the saved state does not
            // pile up.
            context.setDropShadow(true);
            draw("Far away", c.box, hAlign, 2);
            context.setDropShadow(false);
            EXPECT_TRUE(x11InkBox(context).empty());
        }
}

TEST_F(X11TextTest, TheDropShadowCastsABlurredBlackCopyDownAndRight)
{
    context.setRGBA(1.f, 1.f, 1.f, 1.f);
    // Drawn without a shadow first, as the measure for how far the shadow reaches beyond the
    // glyph.
    draw("I", {20.f, 5.f, 100.f, 40.f}, 0, 0);
    const InkBox plain = x11InkBox(context);
    context.setDropShadow(true);
    context.setDropShadow(true); // a second on saves nothing more
    EXPECT_EQ(context.getSaveDepth(), 1);
    draw("I", {20.f, 5.f, 100.f, 40.f}, 0, 0);
    const InkBox shadowed = x11InkBox(context);
    context.setDropShadow(false);
    EXPECT_EQ(context.getSaveDepth(), 0);

    EXPECT_GE(shadowed.right, plain.right + HB_X11_Context::kShadowOffset);
    EXPECT_GE(shadowed.bottom, plain.bottom + HB_X11_Context::kShadowOffset);
    EXPECT_LE(shadowed.left, plain.left + 1); // the blur reaches back left
    // beside the stem, within the offset: shadow only, black at most alpha 0.75
    int seen = 0;
    // Starts four rows down because the shadow is shifted downwards and its blurred top is faint.
    for (int y = plain.top + 4; y <= plain.bottom; ++y)
    {
        // Two columns past the plain glyph's last ink there is no white text, so a red value of 0
        // shows that the shadow itself is black. Alpha 0.75 is 191.25, hence the limit of 192.
        const Pixel p = x11Pixel(context, plain.right + 2, y);
        EXPECT_EQ(p[0], 0);
        EXPECT_LE(p[3], 192);
        seen += p[3] > 60;
    }
    // The limits above would also hold for empty pixels; this makes sure that a visible shadow was
    // there in several rows.
    EXPECT_GT(seen, 5);
}

TEST(HB_X11_Context, WithoutAUsableFontTextFallsBackToDejaVuSans)
{
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::string resolved = HB_Fonts::FontFace::findFontFile("LucidaGrande");
    // Compares the file name alone, since the folder the font is found in may differ between
    // systems.
    EXPECT_EQ(std::filesystem::path(resolved).filename(), "DejaVuSans.ttf");
    EXPECT_EQ(std::filesystem::path(HB_Fonts::FontFace::findFontFile("No Such Family 123")).filename(),
              "DejaVuSans.ttf");

    HB_Font dejaVu("DejaVuSans", kDejaVuSans);
    HB_X11_Context reference(100, 30);
    reference.setFont(&dejaVu);
    // This width serves as the fingerprint of the fallback: a context that measures the same text
    // alike is using the same font.
    const float expected = reference.getTextWidth("Fallback");

    TempFolder folder;
    const auto broken = std::filesystem::path(folder.path()) / "Broken.ttf";
    // The file exists but holds plain text, so finding it succeeds and loading it as a font fails.
    std::ofstream(broken) << "no font in here";
    HB_Font brokenFont("Broken", broken.string());
    HB_X11_Context context(100, 30);
    // Capturing has to begin before setFont, which is the call that reports the unusable file.
    LogCapture log;
    context.setFont(&brokenFont);
    EXPECT_NE(log.text().find("Broken.ttf"), std::string::npos);
    const size_t logged = log.text().size();
    context.setFont(&brokenFont); // said once
    EXPECT_EQ(log.text().size(), logged);
    EXPECT_FLOAT_EQ(context.getTextWidth("Fallback"), expected);
    context.setFont(nullptr);
    EXPECT_FLOAT_EQ(context.getTextWidth("Fallback"), expected);
    context.drawTextNative("Fallback", {0.f, 0.f, 100.f, 30.f}, 0, 1);
    EXPECT_FALSE(x11InkBox(context).empty());
}

TEST(HB_X11_Context, TheWindowDrawsTextOffScreenContextsOnlyNatively)
{
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    int acquired = 0, released = 0;
    // The callbacks are plain functions without captures, so they reach the counters through the
    // user pointer. The struct must outlive the window, which keeps that pointer.
    struct Counts
    {
        int *acquired, *released;
    } counts{&acquired, &released};
    HB_X11_Context window([](HB_X11_Context*, void* user) { ++*static_cast<Counts*>(user)->acquired; },
                          [](HB_X11_Context*, void* user) { ++*static_cast<Counts*>(user)->released; },
                          &counts);
    // The window was built without a size, unlike the off-screen context, so it needs one before
    // it can be drawn on.
    window.setSize(100, 30);
    HB_X11_Context offscreen(100, 30);
    // Both contexts get exactly the same calls, so the difference in ink comes from the kind of
    // context. Off screen, drawText leaves nothing; the other tests use drawTextNative for that
    // reason.
    for (HB_X11_Context* c : {&window, &offscreen})
    {
        c->beginDrawing();
        c->setRGBA(0.f, 0.f, 0.f, 1.f);
        c->drawText("Label", {0.f, 0.f, 100.f, 30.f}, 1, 1);
        c->endDrawing();
    }
    EXPECT_FALSE(x11InkBox(window).empty());
    EXPECT_TRUE(x11InkBox(offscreen).empty());
    // One pair of beginDrawing and endDrawing must lead to one call of each callback.
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(released, 1);
}

TEST(HB_X11_Context, TheGlyphTableIsFilledByGlyphName)
{
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    HB_Font font("DejaVuSans", kDejaVuSans);
    HB_X11_Context context(10, 10);
    context.setFont(&font);
    auto* face = static_cast<HB_Fonts::FontFace*>(font.getPlatformFont());
    ASSERT_NE(face, nullptr);
    // Both the table and the expected values depend on the font carrying glyph names, so the test
    // stops here if it has none.
    ASSERT_TRUE(face->hasGlyphNames());
    // The argument is a position in the table, not the font's own glyph number; looking the name
    // up in the face gives the number expected there.
    EXPECT_EQ(font.getGlyph(3), face->glyphForName("space"));
    EXPECT_EQ(font.getGlyph(36), face->glyphForName("A"));
    EXPECT_EQ(font.getGlyph(255), face->glyphForName("Hcircumflex"));
    EXPECT_NE(font.getGlyph(36), 36 - 29); // DejaVu does not keep the Macintosh order
}

TEST(HB_X11_Context, UndecodableBytesDrawAsLatin1)
{
    // C3 A9 decodes to (3 << 6) + 0x29 = 0xe9 and takes two bytes. E9 announces three bytes but is
    // followed by a letter, so it stands for itself and takes one. A lone C3 must not step over
    // the terminator, and ED A0 80 would be a surrogate, which UTF-8 does not allow.
    const struct
    {
        const char* text;
        uint32_t first;
        int length;
    } cases[] = {{"A", 'A', 1},
                 {"\xc3\xa9", 0xe9, 2},
                 {"\xe2\x82\xac", 0x20ac, 3},
                 {"\xe9t\xe9", 0xe9, 1},
                 {"\xc3", 0xc3, 1},
                 {"\xf0\x9f\x8e\xb9", 0x1f3b9, 4},
                 {"\xed\xa0\x80", 0xed, 1}};
    for (const auto& c : cases)
    {
        const char* p = c.text;
        // The call moves p past what it has read, so the distance from the start gives the number
        // of bytes used.
        EXPECT_EQ(HB_Fonts::nextCodePoint(p), c.first) << c.text;
        EXPECT_EQ(p - c.text, c.length) << c.text;
    }
}

TEST(HB_X11_Context, ASampleOfTextIsSavedForViewing)
{
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    HB_Font font("DejaVuSans", kDejaVuSans);
    HB_X11_Context context(320, 120);
    context.setRGBA(0.12f, 0.13f, 0.16f, 1.f);
    // The background must be filled before any text and with its own colour; the loop then sets
    // the text colour.
    context.fillRect({0.f, 0.f, 320.f, 120.f});
    context.setFont(&font);
    const struct
    {
        float size;
        const char* text;
        int hAlign;
        bool shadow;
    } lines[] = {{11.f, "Cutoff 1.2 kHz  Resonance 35 %", 0, false},
                 {14.f, "Quenta3 \xc3\xa9t\xc3\xa9 AV Wa To", 1, false},
                 {20.f, "Drop shadow", 2, true},
                 {28.f, "Big 28px", 1, false}};
    float y = 4.f;
    for (const auto& line : lines)
    {
        context.setRGBA(0.95f, 0.85f, 0.4f, 1.f);
        context.setFontSize(line.size);
        context.setDropShadow(line.shadow);
        context.drawTextNative(line.text, {6.f, y, 308.f, line.size + 6.f}, line.hAlign, 1);
        context.setDropShadow(false);
        // The lines start at 4, 23, 45 and 73, and the last box ends at 107, inside the height of
        // 120.
        y += line.size + 8.f;
    }
    expectPremultiplied(context);
    // The picture goes into a folder below the working directory and stays there after the run,
    // whether the test passes or not.
    const auto folder = std::filesystem::current_path() / "HB_View-screens";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(writeContextPng(context, (folder / "text.png").string()));
}

TEST_F(X11TextTest, FittingAndWrappingMeasureWithTheFont)
{
    context.setFontSize(11.f);
    const char* name = "A very long preset name that cannot fit";
    const std::string fitted = context.fitText(name, 80.f);
    EXPECT_LT(fitted.size(), std::strlen(name));
    EXPECT_NE(fitted.find("..."), std::string::npos);
    EXPECT_LE(context.getTextWidth(fitted.c_str()) - 8.f, 80.f + 11.f); // within a character or so
    // A text that already fits must come back unchanged, without dots.
    EXPECT_STREQ(context.fitText("Short", 80.f), "Short");

    // three lines of 10 in a box 30 high: ink in three bands, nothing below
    context.setFontSize(9.f);
    // The fixture's draw() is not used for the text box, so the buffer is cleared by hand.
    std::fill(context.getPixels(), context.getPixels() + 200 * 60, 0u);
    const float used = context.drawTextBox("one two three four five six seven eight nine ten eleven twelve",
                                           {0.f, 0.f, 70.f, 30.f}, 0, 10.f);
    // Three lines of 10 fill the height of 30, so the returned height is that of the lines drawn,
    // not of the whole text.
    EXPECT_EQ(used, 30.f);
    const InkBox ink = x11InkBox(context);
    EXPECT_LE(ink.right, 70);
    // Leaves a row or two below the box for letters that hang under the last baseline.
    EXPECT_LT(ink.bottom, 32);
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < 60; ++y)
    {
        bool any = false;
        for (int x = 0; x < 200 && !any; ++x)
            any = x11Pixel(context, x, y)[3] > 0;
        // Counts a band where an inked row follows an empty one, so the lines must have at least
        // one clear row between them. Size 9 on a line height of 10 has to leave that gap.
        bands += any && !inBand;
        inBand = any;
    }
    EXPECT_EQ(bands, 3);
}
