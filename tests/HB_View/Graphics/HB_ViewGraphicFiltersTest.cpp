/*
 * Runs the view filters over small off-screen pictures and compares the bytes they leave, and also
 * tests the blur, the random numbers and the sampling scale they offer. FilterRigOf builds a pane
 * that owns the picture, a filter inside the pane and a child inside the filter. A test paints the
 * picture, sets the filter's fields and draws; the result is read from the pane's picture, not
 * from the screen context given to the draw. Filters rewrite the picture in place, so a test that
 * draws twice has to paint it again in between.
 */
#include "Graphics/HB_ViewGraphicFilters.h"

#include "Drawing/HB_BlendModes.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using viewcoretest::TableBridge;

namespace
{

// A test-only pane: owns the off-screen buffer its filters rewrite.
class FilterTestPane : public HB_ViewControl, public HB_OffScreenHost
{
  public:
    FilterTestPane(HB_ViewMan* viewMan, HB_Rect bounds, int width, int height)
        : HB_ViewControl(viewMan, &bounds), pixels(width, height)
    {
        setup(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        setVisible(true);
    }
    const char* getTypeName() const override { return "FilterTestPane"; }
    bool isOffScreenEnabled() const override { return enabled; }
    HB_Context* getOffScreenContext() override { return withBuffer ? &pixels : nullptr; }

    PixelTestContext pixels;
    // Separate from withBuffer, so that a pane can claim to draw off screen and still have no
    // picture to offer.
    bool enabled = true;
    bool withBuffer = true;
};

// Counts its draw calls and paints nothing, so it never disturbs the bytes under test.
class FilterDrawCounter : public HB_ViewControl
{
  public:
    FilterDrawCounter(HB_ViewMan* viewMan, HB_Rect bounds) : HB_ViewControl(viewMan, &bounds)
    {
        setup(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        setVisible(true);
    }
    const char* getTypeName() const override { return "FilterDrawCounter"; }
    void draw(HB_Context*, const HB_Rect&) override { ++drawn; }
    int drawn = 0;
};

// The pane spans 100 x 100 units, the filter runs from (10, 10) to (30, 30) and the child from
// (12, 12) to (16, 16); the areas in the gate test are chosen against these. The picture's size in
// pixels is independent of them.
template <class Filter> struct FilterRigOf
{
    explicit FilterRigOf(int width = 8, int height = 8)
    {
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        pane = new FilterTestPane(viewMan.get(), {0.f, 0.f, 100.f, 100.f}, width, height);
        viewMan->addTopControl(pane, false);
        const HB_Rect own{10.f, 10.f, 20.f, 20.f};
        filter = new Filter(viewMan.get(), &own);
        pane->addChildControl(filter);
        filter->setVisible(true);
        // Left in edit mode the filter would skip its pass, and every test of its pixels would see
        // the picture unchanged.
        filter->setEditFlags(0); // a control starts in the editor's edit mode
        child = new FilterDrawCounter(viewMan.get(), {12.f, 12.f, 4.f, 4.f});
        filter->addChildControl(child);
        child->setVisible(true);
    }
    void fill(Pixel p)
    {
        auto* bytes = reinterpret_cast<uint8_t*>(pane->pixels.getPixels());
        for (int i = 0; i < pane->pixels.getWidth() * pane->pixels.getHeight(); ++i) std::memcpy(bytes + 4 * i, p.data(), 4);
    }
    // Returns a copy, so a result taken before a draw stays as it was when the filter rewrites the
    // picture.
    std::vector<uint8_t> bytes()
    {
        auto* b = reinterpret_cast<uint8_t*>(pane->pixels.getPixels());
        return {b, b + 4 * pane->pixels.getWidth() * pane->pixels.getHeight()};
    }
    // The default area covers the whole pane, so it meets both the filter and its child.
    void draw(HB_Rect area = {0.f, 0.f, 100.f, 100.f}) { filter->drawHierarchy(&screen, area, true, false, false); }

    // Stands before viewMan, which is given its address. Members are destroyed in reverse order,
    // so the bridge outlives the manager.
    TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    FilterTestPane* pane;              // owned by the view manager
    Filter* filter;                    // owned by the pane
    FilterDrawCounter* child;          // owned by the filter
    PixelTestContext screen{4, 4};
};
using FilterRig = FilterRigOf<HB_View_StandardFilter>;
using BumpRig = FilterRigOf<HB_View_BumpFilter>;

// Draws a filter over a pane without a pixel buffer: it logs message, runs no pass (whose start
// would log passStart) and still draws its child.
template <class Filter> void expectFilterLogsWithoutABuffer(const char* message, const char* passStart)
{
    FilterRigOf<Filter> rig;
    // The pane still reports off-screen drawing as enabled, so the filter gets past that check and
    // meets the null context.
    rig.pane->withBuffer = false;
    LogCapture log;
    rig.draw();
    EXPECT_TRUE(log.contains(message)) << message;
    EXPECT_FALSE(log.contains(passStart)) << passStart;
    EXPECT_EQ(rig.child->drawn, 1) << message;
}

// A scene with every kind of pixel a filter meets: opaque, translucent, transparent.
void paintFilterScene(FilterRig& rig)
{
    // Premultiplied bytes, so no colour exceeds its alpha.
    const Pixel scene[] = {{200, 100, 50, 255}, {60, 30, 10, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}};
    auto* bytes = reinterpret_cast<uint8_t*>(rig.pane->pixels.getPixels());
    for (int i = 0; i < rig.pane->pixels.getWidth() * rig.pane->pixels.getHeight(); ++i)
        std::memcpy(bytes + 4 * i, scene[i % 4].data(), 4);
}

} // namespace

// The base line for the tests below: with its default settings the filter is neutral, so any
// change they see comes from the field they set.
TEST(HB_ViewGraphicFilters, AFreshFilterChangesNoPixelAndDrawsItsChildren)
{
    FilterRig rig;
    paintFilterScene(rig);
    const auto before = rig.bytes();
    rig.draw();
    EXPECT_EQ(rig.bytes(), before);
    EXPECT_EQ(rig.child->drawn, 1);
}

TEST(HB_ViewGraphicFilters, OpacityScalesEveryByte)
{
    // At opacity 50 a byte of 200 becomes 200 x 127 >> 8 = 99. The factor 256 gives every byte
    // back unchanged, which 255 would not.
    const struct
    {
        float opacity;
        int factor; // every byte becomes byte x factor >> 8
    } cases[] = {{0.f, 0}, {50.f, 127}, {100.f, 256}};
    for (const auto& c : cases)
    {
        FilterRig rig;
        paintFilterScene(rig);
        auto expected = rig.bytes();
        for (auto& b : expected) b = static_cast<uint8_t>((b * c.factor) >> 8);
        rig.filter->opacity = c.opacity;
        rig.draw();
        EXPECT_EQ(rig.bytes(), expected) << "opacity " << c.opacity;
    }
}

// Hues are angles, so -90 and 270 degrees are the same turn. The comparison with the unfiltered
// bytes is needed because two filters that did nothing would agree as well.
TEST(HB_ViewGraphicFilters, ANegativeHueActsAsItsTurnAround)
{
    for (int tint = 0; tint < 3; ++tint)
    {
        FilterRig negative, positive;
        paintFilterScene(negative);
        paintFilterScene(positive);
        const auto before = negative.bytes();
        negative.filter->tintMode = positive.filter->tintMode = tint;
        negative.filter->saturation = positive.filter->saturation = 20.f;
        negative.filter->hue = -90.f;
        positive.filter->hue = 270.f;
        negative.draw();
        positive.draw();
        EXPECT_EQ(negative.bytes(), positive.bytes()) << "tint " << tint;
        EXPECT_NE(negative.bytes(), before) << "tint " << tint;
    }
}

// The picture starts out fully transparent. With premultiplied pixels a colour byte above an alpha
// of 0 would be invalid, so even full noise has to leave zeros.
TEST(HB_ViewGraphicFilters, NoiseAddsNothingWhereNothingWasDrawn)
{
    for (int type = 0; type < 4; ++type)
    {
        FilterRig rig;
        rig.filter->noiseType = type;
        rig.filter->noise = 100.f;
        rig.filter->noiseSoftness = 3.f;
        rig.draw();
        EXPECT_EQ(rig.bytes(), std::vector<uint8_t>(8 * 8 * 4, 0)) << "type " << type;
    }
}

TEST(HB_ViewGraphicFilters, ColouredNoiseOnOpaqueWhiteIsTheSequenceOfTheName)
{
    // With a single pixel, the first three random numbers go to its red, green and blue.
    FilterRig rig(1, 1);
    rig.fill({255, 255, 255, 255});
    rig.filter->setName("Grain");
    rig.filter->noiseType = 1;
    rig.filter->noise = 100.f;
    rig.draw();
    // the first three draws seeded from "Grain", times 255, over an opaque pixel
    EXPECT_EQ(rig.bytes(), (std::vector<uint8_t>{139, 119, 176, 255}));
}

TEST(HB_ViewGraphicFilters, TheGrainFollowsTheFiltersName)
{
    // Draws the same filter twice, painting the ground anew because the first pass has overwritten
    // it. Equal results show that the random sequence starts over with each draw instead of
    // running on.
    auto grain = [](const char* name, int type) {
        FilterRig rig;
        rig.fill({128, 128, 128, 255});
        rig.filter->setName(name);
        rig.filter->noiseType = type;
        rig.filter->noise = 60.f;
        rig.draw();
        const auto first = rig.bytes();
        rig.fill({128, 128, 128, 255});
        rig.draw();
        EXPECT_EQ(rig.bytes(), first) << "every redraw gives the same grain";
        return first;
    };
    for (int type : {0, 1})
    {
        // Each call builds its own filter, so equal grain for equal names depends on the name and
        // not on the object.
        EXPECT_NE(grain("Grain A", type), grain("Grain B", type)) << "type " << type;
        EXPECT_EQ(grain("Grain A", type), grain("Grain A", type)) << "type " << type;
    }
}

TEST(HB_ViewGraphicFilters, TheGateDecidesWhetherThePassRuns)
{
    const struct
    {
        const char* name;
        bool parentBounds;
        HB_Rect area;
        uint32_t editFlags;
        bool offScreen;
        bool runs;
        // Follows from whether the area meets the child's own bounds, not from whether the pass
        // runs: in the first case the pass runs without the child, and in edit mode the child is
        // drawn without the pass.
        int childDrawn;
    } cases[] = {
        {"area meets only the parent", true, {60.f, 60.f, 10.f, 10.f}, 0, true, true, 0},
        {"own bounds without the area", false, {60.f, 60.f, 10.f, 10.f}, 0, true, false, 0},
        {"own bounds meet the area", false, {15.f, 15.f, 2.f, 2.f}, 0, true, true, 1},
        {"touching edges count", false, {30.f, 30.f, 5.f, 5.f}, 0, true, true, 0},
        {"area outside the parent", true, {150.f, 150.f, 5.f, 5.f}, 0, true, false, 0},
        {"edit mode", true, {0.f, 0.f, 100.f, 100.f}, HB_ViewControl::kEditMode, true, false, 1},
        {"pane draws on screen", true, {0.f, 0.f, 100.f, 100.f}, 0, false, false, 1},
    };
    for (const auto& c : cases)
    {
        FilterRig rig;
        paintFilterScene(rig);
        const auto before = rig.bytes();
        // Opacity 0 turns every byte to zero, so a pass that ran is certain to show against the
        // painted scene.
        rig.filter->opacity = 0.f;
        rig.filter->parentBounds = c.parentBounds;
        rig.filter->setEditFlags(c.editFlags);
        rig.pane->enabled = c.offScreen;
        rig.draw(c.area);
        EXPECT_EQ(rig.bytes() != before, c.runs) << c.name;
        EXPECT_EQ(rig.child->drawn, c.childDrawn) << c.name;
    }
}

TEST(HB_ViewGraphicFilters, WithoutAPixelBufferAFilterLogsAndStillDrawsItsChildren)
{
    // The second text is the one a pass logs when it starts, so its absence shows that the filter
    // stopped before the pass.
    expectFilterLogsWithoutABuffer<HB_View_StandardFilter>("Standard on NULL", "start standard");
    expectFilterLogsWithoutABuffer<HB_View_BumpFilter>("Bump on NULL", "start bump");
    expectFilterLogsWithoutABuffer<HB_View_PNoise>("Perlin on NULL", "start pn");
}

TEST(HB_ViewGraphicFilters, FilterRandomDrawsFromItsSeed)
{
    // Seed 0 is an ordinary seed and must give a moving sequence. The fixed values also guard the
    // noise tests, whose grain would change with the generator.
    HB_FilterRandom random(0);
    EXPECT_FLOAT_EQ(random.next(), 0.4954206943511963f);
    EXPECT_FLOAT_EQ(random.next(), 0.2887691259384155f);
}

TEST(HB_ViewGraphicFilters, ThePlaneBlurKeepsEvenPlanesAndSpreadsAPeak)
{
    const struct
    {
        int width, height;
        // The cases cover planes one pixel thin in either direction, a radius wider than the plane
        // and one below 1. An even plane must stay even up to its borders, so the blur may not
        // lose weight where its window reaches past them.
        float radius;
    } cases[] = {{5000, 1, 4.f}, {1, 5000, 4.f}, {9, 9, 40.f}, {9, 9, 0.5f}};
    for (const auto& c : cases)
    {
        std::vector<float> even(static_cast<size_t>(c.width) * c.height, 0.25f);
        blurPlane(even.data(), c.width, c.height, c.radius);
        // ASSERT stops at the first wrong value instead of reporting thousands.
        for (float v : even) ASSERT_NEAR(v, 0.25f, 1e-5f) << c.width << "x" << c.height;
    }
    std::vector<float> peak(9 * 9, 0.f);
    // The peak sits in the exact middle of the 9 x 9 plane, so its left and right neighbours are
    // equally far from the borders and must receive the same share.
    peak[4 * 9 + 4] = 1.f;
    blurPlane(peak.data(), 9, 9, 1.f);
    EXPECT_EQ(peak[4 * 9 + 4], 1.f) << "radius 1 blurs by nothing";
    blurPlane(peak.data(), 9, 9, 3.f);
    EXPECT_LT(peak[4 * 9 + 4], 1.f);
    EXPECT_GT(peak[4 * 9 + 5], 0.f);
    EXPECT_FLOAT_EQ(peak[4 * 9 + 5], peak[4 * 9 + 3]);
}

namespace
{

// An opaque grey square from (2, 2) to (5, 5) on a transparent 8 x 8 ground.
void paintBumpSquare(BumpRig& rig)
{
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 5; ++x)
        {
            // The offset counts whole pixels of a picture 8 wide, the rig's default size; the cast
            // then reaches the four bytes of that pixel.
            auto* p = reinterpret_cast<uint8_t*>(rig.pane->pixels.getPixels() + y * 8 + x);
            p[0] = p[1] = p[2] = 128;
            p[3] = 255;
        }
}

} // namespace

// An even picture has no slope, so neither light nor shade applies and only the blend itself is
// left to see. The two outer rows and columns are not compared, so nothing is claimed about the
// picture's border.
TEST(HB_ViewGraphicFilters, BumpTurnsAFlatInteriorByteIntoItsProductWith255)
{
    for (Pixel p : {Pixel{255, 255, 255, 255}, Pixel{0, 0, 0, 0}})
    {
        BumpRig rig;
        rig.fill(p);
        rig.draw();
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x < 6; ++x)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(rig.pane->pixels.pixel(x, y)[k], blendProduct(p[k], 255)) << x << "," << y;
    }
}

TEST(HB_ViewGraphicFilters, BumpLightsTheUpperLeftEdgesAndShadesTheLowerRight)
{
    BumpRig rig;
    paintBumpSquare(rig);
    rig.draw();
    // The probes sit in the middle of a side, away from the corners, where a lit and a shaded side
    // could meet.
    const struct
    {
        const char* edge;
        int x, y;
        bool lit;
    } cases[] = {{"left", 2, 3, true}, {"top", 3, 2, true}, {"right", 5, 3, false}, {"bottom", 3, 5, false}};
    for (const auto& c : cases)
    {
        const Pixel p = rig.pane->pixels.pixel(c.x, c.y);
        EXPECT_EQ(p[0] > 128, c.lit) << c.edge << " " << int(p[0]);
        EXPECT_EQ(p[3], 254) << c.edge; // white or black of partial alpha over an opaque pixel
    }
    expectPremultiplied(rig.pane->pixels);
}

TEST(HB_ViewGraphicFilters, BumpStrengthsSaturateAndZeroStrengthsLeaveTheGround)
{
    // the ground beside the square: left of it faces the light, right of it turns away
    const struct
    {
        // Applied to both light and shade. At 100 the transparent pixels next to the square become
        // opaque white on the left and opaque black on the right; at 0 they stay empty.
        float strength;
        Pixel left, right;
    } cases[] = {{100.f, {255, 255, 255, 255}, {0, 0, 0, 255}}, {0.f, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    for (const auto& c : cases)
    {
        BumpRig rig;
        paintBumpSquare(rig);
        rig.filter->highLight = rig.filter->shade = c.strength;
        rig.draw();
        EXPECT_EQ(rig.pane->pixels.pixel(1, 3), c.left) << c.strength;
        EXPECT_EQ(rig.pane->pixels.pixel(6, 3), c.right) << c.strength;
        expectPremultiplied(rig.pane->pixels);
    }
}

namespace
{

using ShadowRig = FilterRigOf<HB_View_Shadow>;

// An opaque white square from (4, 4) to (9, 9) on a transparent 16 x 16 ground.
std::vector<uint8_t> shadowOfSquare(const std::function<void(HB_View_Shadow&)>& configure)
{
    // The fields are set after the square is painted and before the single draw. Each result is
    // checked for valid premultiplied bytes here, so the tests that use it need not repeat that.
    ShadowRig rig(16, 16);
    for (int y = 4; y <= 9; ++y)
        for (int x = 4; x <= 9; ++x) rig.pane->pixels.getPixels()[y * 16 + x] = 0xFFFFFFFFu;
    configure(*rig.filter);
    rig.draw();
    expectPremultiplied(rig.pane->pixels);
    return rig.bytes();
}

// Fits only pictures 16 pixels wide: (11, 11) is pixel 187, whose alpha is byte 187 x 4 + 3 = 751.
uint8_t shadowAlphaAt(const std::vector<uint8_t>& bytes, int x, int y)
{
    return bytes[(y * 16 + x) * 4 + 3];
}

} // namespace

TEST(HB_ViewGraphicFilters, ADropShadowFallsBelowAndRightOfTheObject)
{
    const auto bytes = shadowOfSquare([](HB_View_Shadow&) {});
    // The square ends at (9, 9), so this pixel lies two beyond its lower right corner. The one at
    // (2, 2) lies equally far beyond the upper left corner and must stay empty.
    EXPECT_GT(shadowAlphaAt(bytes, 11, 11), 0);
    EXPECT_GT(shadowAlphaAt(bytes, 10, 7), 0);
    EXPECT_EQ(shadowAlphaAt(bytes, 2, 2), 0);
    EXPECT_EQ(bytes[(11 * 16 + 11) * 4], 0) << "black";
    EXPECT_EQ(shadowAlphaAt(bytes, 6, 6), 255) << "the object stays opaque";
}

TEST(HB_ViewGraphicFilters, TheShadowOffsetTakesTheWholeDistance)
{
    auto at = [](float d) { return shadowOfSquare([d](HB_View_Shadow& s) { s.distance = d; }); };
    // Only the whole part of the distance counts, so 3.9 acts as 3. The next check shows that a
    // full step does move the shadow; without it, a filter that ignored the distance would pass.
    EXPECT_EQ(at(3.9f), at(3.f));
    EXPECT_NE(at(2.f), at(3.f));
    EXPECT_EQ(at(-4.f), at(0.f)) << "a negative distance acts as none";
}

// With no offset and no blur the shadow has the object's own shape and lies hidden under it.
TEST(HB_ViewGraphicFilters, WithoutOffsetOrBlurADropShadowAddsNothingOutsideTheObjects)
{
    const auto bytes = shadowOfSquare([](HB_View_Shadow& s) {
        s.distance = 0.f;
        s.blurAmount = 0.f;
    });
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool outside = x < 4 || x > 9 || y < 4 || y > 9;
            EXPECT_TRUE(!outside || shadowAlphaAt(bytes, x, y) == 0) << x << "," << y;
        }
}

TEST(HB_ViewGraphicFilters, APlainShadowColourStillGivesBlack)
{
    HB_Colour plain;
    plain.setRGBA(1.f, 0.f, 0.f, 1.f);
    const auto black = shadowOfSquare([](HB_View_Shadow&) {});
    // The lambda hands over the address of plain, which lives on until the draw inside
    // shadowOfSquare is done.
    EXPECT_EQ(shadowOfSquare([&plain](HB_View_Shadow& s) { s.setColour(&plain, 0); }), black);
}

// An inner shadow is cast by what surrounds the object, so here the empty ground turns dark as
// well, and the object darkens from its edge inwards.
TEST(HB_ViewGraphicFilters, AnInnerShadowWithoutEdgeBandCoversTheGround)
{
    const auto bytes = shadowOfSquare([](HB_View_Shadow& s) {
        s.inside = true;
        s.objectTransparency = 0.f;
    });
    EXPECT_GT(shadowAlphaAt(bytes, 1, 1), 0);
    EXPECT_LT(bytes[(5 * 16 + 5) * 4], 255) << "darkened inside the object near its shadowed edge";
}

TEST(HB_ViewGraphicFilters, AShadowWithoutContrastOrPixelsPaintsNothing)
{
    ShadowRig rig(16, 16);
    LogCapture log;
    rig.draw();
    EXPECT_TRUE(log.contains("no shadow"));
    EXPECT_EQ(rig.bytes(), std::vector<uint8_t>(16 * 16 * 4, 0));
    PixelTestContext empty(0, 0);
    // A picture of no size has no pixel memory, and this makes sure that paintShadow really gets
    // such a context.
    ASSERT_EQ(empty.getPixels(), nullptr);
    rig.filter->paintShadow(&empty, {});
    EXPECT_TRUE(log.contains("HB_View_Shadow::paintShadow without OffScreenContext"));
    // Still one after both calls: the child was drawn by the first draw although there was no
    // shadow, and paintShadow called directly draws no children.
    EXPECT_EQ(rig.child->drawn, 1);
}

namespace
{

using NoiseRig = FilterRigOf<HB_View_PNoise>;

// Width and height differ, so a texture that mixed them up would not fit the picture. The default
// ground is opaque and has three different colour bytes.
std::vector<uint8_t> noiseTexture(const std::function<void(HB_View_PNoise&)>& configure, Pixel ground = {200, 150, 100, 255})
{
    NoiseRig rig(12, 9);
    rig.fill(ground);
    configure(*rig.filter);
    rig.draw();
    expectPremultiplied(rig.pane->pixels);
    return rig.bytes();
}

} // namespace

TEST(HB_ViewGraphicFilters, NoiseAlgorithmsPaintTheirTextures)
{
    // At opacity 0 the noise leaves the ground as it was, which gives the picture to compare the
    // textures with.
    const auto ground = noiseTexture([](HB_View_PNoise& n) { n.opacity = 0.f; });
    const auto perlin = noiseTexture([](HB_View_PNoise&) {});
    EXPECT_NE(perlin, ground);
    // Algorithm 3 gives the same texture as the default one.
    EXPECT_EQ(noiseTexture([](HB_View_PNoise& n) { n.algorithm = 3; }), perlin);
    for (int algorithm : {1, 2})
    {
        auto configure = [algorithm](HB_View_PNoise& n) {
            n.algorithm = algorithm;
            n.seed = 3.f;
            n.complexity = 2;
            n.zoom = 3.f;
        };
        const auto first = noiseTexture(configure);
        EXPECT_NE(first, ground) << algorithm;
        EXPECT_NE(first, perlin) << algorithm;
        // The second run uses a new filter with the same fields, so the texture has to follow from
        // the fields alone.
        EXPECT_EQ(noiseTexture(configure), first) << algorithm;
    }
}

// Draws twice with one filter, unlike the test before it, so state left over from the first
// texture would show in the second.
TEST(HB_ViewGraphicFilters, TheAutomatonTextureIsTheSameOnEveryRedraw)
{
    NoiseRig rig(10, 10);
    rig.filter->algorithm = 1;
    rig.filter->complexity = 3;
    rig.fill({90, 90, 90, 255});
    rig.draw();
    const auto first = rig.bytes();
    rig.fill({90, 90, 90, 255});
    rig.draw();
    EXPECT_EQ(rig.bytes(), first);
}

TEST(HB_ViewGraphicFilters, NoiseOverNothingStaysNothingAndCrossfadeClearsFirst)
{
    EXPECT_EQ(noiseTexture([](HB_View_PNoise&) {}, {0, 0, 0, 0}), std::vector<uint8_t>(12 * 9 * 4, 0));
    // over a half-covered ground the source has the ground's alpha: blended normally the ground
    // still shows through it, after a full crossfade nothing of it is left
    const struct
    {
        int32_t transfer;
        // In a normal blend the source's alpha of 128 leaves 127 of 255 for the ground: 128 x 127
        // / 255 is about 64, which makes about 192 in all. The crossfade keeps only the source's
        // 128.
        int alpha;
    } cases[] = {{0, 128 + blendProduct(128, 127)}, {1, 128}};
    for (const auto& c : cases)
    {
        const auto bytes = noiseTexture([&c](HB_View_PNoise& n) { n.transfer = c.transfer; }, {60, 60, 60, 128});
        for (size_t i = 0; i < bytes.size(); i += 4) ASSERT_EQ(bytes[i + 3], c.alpha) << "transfer " << c.transfer;
    }
}

TEST(HB_ViewGraphicFilters, ZoomAndRatioScaleTheSamplingAxes)
{
    const struct
    {
        float zoom, ratio;
        // The values fit 2 to the power of zoom + ratio for x and of zoom - ratio for y. Zoom 1
        // therefore doubles both, while ratio 1 gives 2 and 0.5 and leaves their product at 1.
        double fx, fy;
    } cases[] = {{0.f, 0.f, 1.0, 1.0}, {1.f, 0.f, 2.0, 2.0}, {0.f, 1.f, 2.0, 0.5}, {-1.f, 0.f, 0.5, 0.5}};
    for (const auto& c : cases)
    {
        // No case expects 0, so an output that was never written fails.
        double fx = 0.0, fy = 0.0;
        HB_View_PNoise::sampleScale(c.zoom, c.ratio, &fx, &fy);
        EXPECT_DOUBLE_EQ(fx, c.fx) << c.zoom << " " << c.ratio;
        EXPECT_DOUBLE_EQ(fy, c.fy) << c.zoom << " " << c.ratio;
    }
}

// Apart from the premultiplied rule no result is compared; it is enough that every draw comes to
// an end. NaN is among the values because every ordering comparison with it is false, and 1e30
// because it does not fit an int.
TEST(HB_ViewGraphicFilters, PropertiesOutsideTheirRangesNeitherCrashNorHang)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {nan, 1e30f, -1e30f})
    {
        FilterRig rig(16, 16);
        paintFilterScene(rig);
        rig.filter->noise = rig.filter->noiseSoftness = rig.filter->blurRadius = bad;
        rig.draw();
        expectPremultiplied(rig.pane->pixels);
        // This helper and noiseTexture check the premultiplied rule themselves.
        shadowOfSquare([bad](HB_View_Shadow& s) {
            s.distance = s.blurAmount = s.shadowAlpha = s.expand = s.threshold = s.objectTransparency = bad;
        });
        BumpRig bump;
        paintBumpSquare(bump);
        bump.filter->highLight = bump.filter->shade = bad;
        bump.draw();
        expectPremultiplied(bump.pane->pixels);
        for (int algorithm = 0; algorithm < 4; ++algorithm)
            noiseTexture([bad, algorithm](HB_View_PNoise& n) {
                n.algorithm = algorithm;
                n.opacity = n.octaveAlpha = n.octaveBeta = n.zoom = n.ratio = n.shiftX = n.shiftY = n.seed = bad;
                // An integer field cannot hold these values, so it gets its own extremes. NaN is
                // not greater than 0 and so goes with the minimum.
                n.complexity = bad > 0.f ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
            });
    }
}
