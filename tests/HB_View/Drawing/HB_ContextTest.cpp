/*
 * Checks the state a context carries between draw calls: its pixel buffer and size, the current
 * colour and tint, the clip with its save stack, the registries, and the blend and font settings.
 * The tests change one piece of state and read it back through getters or drawn pixels. The order
 * of calls matters, since clips intersect with what is already set and a resize may keep or clear
 * earlier pixels.
 */
#include "Drawing/HB_Context.h"

#include "Support/PixelTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

class CountingRegistrant : public HB_ContextRegistrant
{
  public:
    // Keeps the latest count it was told. A registrant that is refused keeps calls at 0, which is
    // how the bounds test recognises it.
    void registeredWithContext(HB_Context&, int32_t, int32_t count) override
    {
        ++calls;
        lastCount = count;
    }
    int calls = 0, lastCount = 0;
};

} // namespace

TEST(HB_Context, PixelsArePremultipliedRGBAInMemoryOrder)
{
    PixelTestContext ctx(8, 8);
    SavePngOnFailure save(ctx);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx.getPixels()) % 16, 0u);
    EXPECT_EQ(ctx.countCovered(), 0);
    ctx.setRGBA(1.f, 0.5f, 0.f, 0.5f);
    ctx.fillRect({0.f, 0.f, 8.f, 8.f});
    // Channels are multiplied by alpha and cut, not rounded: 0.5 * 255 = 127.5 gives 127, and
    // green 0.5 * 0.5 * 255 = 63.75 gives 63.
    EXPECT_EQ(ctx.pixel(3, 3), (Pixel{127, 63, 0, 127}));
    const uint32_t word = ctx.getPixels()[0];
    EXPECT_EQ(word & 0xff, 127u); // red in the low byte
    EXPECT_EQ(word >> 24, 127u);
    expectPremultiplied(ctx);
}

TEST(HB_Context, ShrinkingKeepsTheBufferGrowingClearsIt)
{
    PixelTestContext ctx(10, 10);
    ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
    ctx.fillRect({0.f, 0.f, 10.f, 10.f});
    uint32_t* before = ctx.getPixels();
    ctx.setSize(5, 5);
    EXPECT_EQ(ctx.getPixels(), before);
    EXPECT_EQ(ctx.getStride(), 5);
    // With the stride now 5, this reads word 24 of the old buffer, which was row 2, column 4
    // before. It is white because the whole buffer was filled.
    EXPECT_EQ(ctx.pixel(4, 4), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(ctx.getClipRect()->w, 5.f);
    ctx.setSize(20, 20);
    EXPECT_EQ(ctx.countCovered(), 0);
    // Zero, negative and 2^40-pixel sizes must all leave an empty context. The last product does
    // not fit in a 32-bit int.
    for (auto size : {std::pair{0, 10}, std::pair{-5, 3}, std::pair{1 << 20, 1 << 20}})
    {
        ctx.setSize(size.first, size.second);
        EXPECT_EQ(ctx.getWidth() * ctx.getHeight(), 0);
        ctx.fillRect({0.f, 0.f, 10.f, 10.f}); // draws nowhere
        ctx.fillCircle({5.f, 5.f}, 4.f);
    }
}

TEST(HB_Context, PaintSelection)
{
    PixelTestContext ctx(4, 4);
    // The word is read as red, green, blue, alpha from the top byte down: 0x11 is 17, 0x44 is 68.
    ctx.setRGBA32(0x11223344u);
    EXPECT_FLOAT_EQ(ctx.getColour()->getRed(), 17.f / 255.f);
    EXPECT_FLOAT_EQ(ctx.getColour()->getGreen(), 34.f / 255.f);
    EXPECT_FLOAT_EQ(ctx.getColour()->getBlue(), 51.f / 255.f);
    EXPECT_FLOAT_EQ(ctx.getColour()->getAlpha(), 68.f / 255.f);

    HB_ViewMan* noViewMan = nullptr;
    HB_Colour named(noViewMan, "Temporary", 0xff0000ffu);
    ctx.setColour(&named);
    EXPECT_NE(ctx.getColour(), &named); // temporary colours are copied
    ctx.setColour(nullptr);
    EXPECT_FLOAT_EQ(ctx.getColour()->getAlpha(), 1.f);

    HB_Colour tint;
    tint.setRGBA(0.f, 0.f, 1.f, 1.f);
    ctx.setTint(&tint);
    HB_Colour grey;
    grey.setRGBA(0.5f, 0.5f, 0.5f, 1.f);
    const HB_Colour* tinted = ctx.getTintedColour(grey);
    EXPECT_FLOAT_EQ(tinted->getRed(), 0.f);
    EXPECT_NEAR(tinted->getBlue(), 0.866f, 1e-3f);
}

TEST(HB_Context, ClipIntersectsAndSavesSevenLevels)
{
    PixelTestContext ctx(100, 100);
    ctx.setClipRect({100.f, 20.f, 50.f, 10.f}); // touches the right edge
    // A clip that only touches keeps its position and height with no width, while a disjoint one
    // collapses to zeros, x included.
    EXPECT_EQ(ctx.getClipRect()->x, 100.f);
    EXPECT_EQ(ctx.getClipRect()->w, 0.f);
    EXPECT_EQ(ctx.getClipRect()->h, 10.f);
    // The raw setter replaces the clip without intersecting. Through setClipRect an empty clip
    // could never grow again.
    ctx.setClipRectRaw({0.f, 0.f, 100.f, 100.f});
    ctx.setClipRect({200.f, 200.f, 5.f, 5.f}); // disjoint
    EXPECT_EQ(ctx.getClipRect()->x, 0.f);
    EXPECT_EQ(ctx.getClipRect()->w, 0.f);
    EXPECT_EQ(ctx.getClipRect()->h, 0.f);

    ctx.setClipRectRaw({0.f, 0.f, 100.f, 100.f});
    for (int level = 0; level < 12; ++level)
    {
        ctx.saveState();
        // The left edge moves right with each level, so at the deepest level x is 11. Finding 0
        // and 100 afterwards proves the restores went back to the first save.
        ctx.setClipRect({static_cast<float>(level), 0.f, 100.f, 100.f});
    }
    EXPECT_EQ(ctx.getSaveDepth(), 12);
    for (int level = 0; level < 12; ++level)
        ctx.restoreState();
    EXPECT_EQ(ctx.getSaveDepth(), 0);
    EXPECT_EQ(ctx.getClipRect()->x, 0.f); // the outermost clip is back
    EXPECT_EQ(ctx.getClipRect()->w, 100.f);
    ctx.restoreState(); // nothing saved: the all-zero clip
    EXPECT_EQ(ctx.getClipRect()->w, 0.f);
    EXPECT_EQ(ctx.getSaveDepth(), 0);
}

TEST(HB_Context, RegistriesAreBounded)
{
    PixelTestContext ctx(1, 1);
    CountingRegistrant objects[33], items[257];
    for (auto& o : objects)
        ctx.registerObject(&o, 5);
    for (auto& i : items)
        ctx.registerItem(&i, 5);
    EXPECT_EQ(ctx.getRegisteredCount(), 32);
    // The 32nd object is still accepted and told a count of 32. The 33rd is turned away without a
    // callback.
    EXPECT_EQ(objects[31].lastCount, 32);
    EXPECT_EQ(objects[32].calls, 0);
    EXPECT_EQ(ctx.getItemCount(), 256);
    EXPECT_EQ(items[256].calls, 0);
    EXPECT_EQ(ctx.getRegisteredObject(31), &objects[31]);
    for (int index : {-1, 32, 1000})
    {
        EXPECT_EQ(ctx.getRegisteredObject(index), nullptr);
        // The item registry is larger, so positive indices are shifted past it: 32 becomes 288 and
        // 1000 becomes 1256, while -1 stays.
        EXPECT_EQ(ctx.getItem(index + 256 * (index > 0)), nullptr);
    }
    ctx.clearRegistered();
    EXPECT_EQ(ctx.getRegisteredObject(0), nullptr);
}

TEST(HB_Context, SimpleState)
{
    PixelTestContext ctx(4, 4);
    EXPECT_EQ(ctx.getBlendMode(), 1);
    ctx.setBlendMode(0);
    EXPECT_EQ(ctx.getBlendMode(), 1);
    ctx.setBlendMode(9);
    EXPECT_EQ(ctx.getBlendMode(), 9);
    EXPECT_EQ(ctx.getStringWidth("anything"), 0.f);
    ctx.setScale(2.f, 8.f, 8.f);
    ctx.setFontSize(9.3f);
    // The pixel size is scaled, then cut to a whole number: 9.3 * 2 = 18.6 gives 18.
    EXPECT_EQ(ctx.getFontPixelSize(), 18.f);
    EXPECT_EQ(ctx.getClipRect()->w, 4.f);
    EXPECT_EQ(ctx.getPixelsFilled(), 0);
}
