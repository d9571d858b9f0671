/*
 * Checks the X11 layer's conversions by calling them with plain numbers, without opening a
 * display. Keyboard state and key symbols are turned into the editor's modifier bits and UTF-8
 * text, and pixel words into the visual's channel order. The row converter is compared with the
 * single-pixel one, which therefore has to be right first. The cursor table is checked for usable
 * names and font shapes.
 */
#include "Platform/x11/X11Cursor.h"
#include "Platform/x11/X11Event.h"
#include "Platform/x11/X11Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

TEST(X11Event, ModifierBitsFollowTheEditorsLayout)
{
    // X state bits: Shift 1, Lock 2, Control 4, Mod1 (Alt) 8, Mod4 (Super) 64, Button1 256
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},  {1, 1},   {4, 8},   {8, 4},  {64, 2},
                                                   {2, 0},  {256, 0}, {77, 15}, {16, 0}};
    // 77 is 64 + 8 + 4 + 1, which becomes 2 + 4 + 8 + 1 = 15; Lock, Button1 and bit 16 are
    // dropped.
    for (const auto& [state, bits] : cases) EXPECT_EQ(x11::modifierBits(state), bits) << state;
}

TEST(X11Event, KeySymbolsBecomeUtf8Text)
{
    // Latin-1 symbols are their own code points, and others carry 1000000 (hexadecimal) plus the
    // code point: 1000416 is U+0416. Return, ff0d, is a key without text.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x41, "A"},          {0xe9, "\xc3\xa9"},         {0xa0, "\xc2\xa0"},
        {0x1000416, "\xd0\x96"}, {0x10020ac, "\xe2\x82\xac"}, {0x101f600, "\xf0\x9f\x98\x80"},
        {0xff0d, ""},         {0x1d800, ""}, // a surrogate is no character
        {0x1110000, ""},
    };
    for (const auto& [keysym, text] : cases)
    {
        char out[8];
        const int n = x11::keysymToUtf8(keysym, out);
        // Needs a terminated buffer even when there is no text; the returned length leaves the
        // terminator out.
        EXPECT_STREQ(out, text) << keysym;
        EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
    }
}

TEST(X11Window, PremultipliedPixelsGoToTheVisualsByteOrder)
{
    // the window is opaque: the premultiplied channels are what shows over black
    EXPECT_EQ(x11::toVisualPixel(0xff3020a0u, 16, 8, 0), 0xa02030u);
    // Red is the source's lowest byte: a0 goes to shift 0, 20 to shift 8 and 30 to shift 16. The
    // alpha byte is dropped.
    EXPECT_EQ(x11::toVisualPixel(0xff3020a0u, 0, 8, 16), 0x3020a0u);
    EXPECT_EQ(x11::toVisualPixel(0x80402010u, 16, 8, 0), 0x102040u);
}

// A row converted at once gives each pixel's word, for every length up to a few wide steps and
// every start within one (the steps' tails and unaligned loads).
TEST(X11Window, ARowGoesToTheUsualVisualAsEachPixelDoes)
{
    // The furthest read is start 7 plus 64 words, 71 in all.
    std::vector<uint32_t> source(80);
    uint32_t seed = 0x9e3779b9u;
    for (uint32_t& word : source)
    {
        // Unsigned overflow wraps, so the fixed seed gives the same words on every run.
        seed = seed * 1664525u + 1013904223u;
        word = seed;
    }
    for (int start = 0; start < 8; ++start)
        for (int count = 0; count <= 64; ++count)
        {
            // The extra last word is a guard that shows a write past count, also for an empty row.
            std::vector<uint32_t> target(static_cast<size_t>(count) + 1, 0xdeadbeefu);
            x11::toUsualVisualRow(source.data() + start, target.data(), count);
            for (int x = 0; x < count; ++x)
                ASSERT_EQ(target[static_cast<size_t>(x)], x11::toVisualPixel(source[static_cast<size_t>(start + x)], 16, 8, 0))
                    << "start " << start << ", count " << count << ", pixel " << x;
            EXPECT_EQ(target.back(), 0xdeadbeefu) << "start " << start << ", count " << count;
        }
}

TEST(X11Cursor, EveryKindHasAThemeNameAndAFontFallback)
{
    std::set<std::string> names;
    for (int kind = 0; kind < x11::kSystemCursorKinds; ++kind)
    {
        const x11::SystemCursorName& name = x11::systemCursorName(kind);
        ASSERT_NE(name.themeName, nullptr);
        names.insert(name.themeName);
        EXPECT_LT(name.fontShape, 154u) << "a glyph of the core cursor font";
        EXPECT_EQ(name.fontShape % 2, 0u) << "cursor glyphs sit at even positions, masks follow";
    }
    // Equal sizes mean that no two kinds share a theme name.
    EXPECT_EQ(names.size(), static_cast<size_t>(x11::kSystemCursorKinds));
    EXPECT_STREQ(x11::systemCursorName(0).themeName, "left_ptr");
    EXPECT_STREQ(x11::systemCursorName(99).themeName, "left_ptr") << "unknown kinds fall back to the arrow";
}
