// The layer list (controls drawn after the whole tree), overlay suppression, the modal blocker,
// and the text antialiasing preference painting reads.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_Font.h"
#include "Drawing/HB_X11_Context.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_LayerList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using viewcoretest::TestControl;

namespace
{

// Fills its bounds with one colour in the tree, and again when drawn raised; counts both.
class LayerSwatch : public TestControl
{
  public:
    LayerSwatch(HB_ViewMan* viewMan, HB_Rect bounds, uint32_t rgba, int32_t layer = 0) : TestControl(viewMan, bounds), mRGBA(rgba)
    {
        setEditFlags(0);
        setLayer(layer);
    }
    // Fills the whole bounds whatever area is asked for, so a partial repaint relies on the
    // context or the caller to limit what is touched.
    void draw(HB_Context* context, const HB_Rect&) override
    {
        ++treeDraws;
        context->setRGBA32(mRGBA);
        context->fillRect(getBounds());
    }
    // Goes through draw, so one raised pass adds one to both counters. treeDraws therefore means
    // "tree only" just for a control that is not in the layer list, such as the rig's root.
    void drawRaised(HB_Context* context, const HB_Rect& area) override
    {
        ++raisedDraws;
        draw(context, area);
    }
    // Edges count as inside: a blue swatch at {20, 20, 60, 40} covers {30, 25, 20, 10} because 50
    // <= 80 and 35 <= 60. With opaque left at false the answer is no for every rectangle, so a
    // swatch hides nothing unless a test asks for it.
    bool coversRect(const HB_Rect& rect) const override
    {
        const HB_Rect& b = getBounds();
        return opaque && rect.x >= b.x && rect.y >= b.y && rect.x + rect.w <= b.x + b.w && rect.y + rect.h <= b.y + b.h;
    }
    // Keeps the latest call only, and the list's length rather than the list, so a test must
    // compare before the next change to the same control.
    void raisedListChanged(const std::vector<HB_ViewControl*>& list, std::vector<HB_ViewControl*>&, bool inserted,
                           bool passOn) override
    {
        notified = {list.size(), inserted, passOn};
    }

    int treeDraws = 0, raisedDraws = 0;
    bool opaque = false;
    struct Notice
    {
        size_t size;
        bool inserted, passOn;
        bool operator==(const Notice&) const = default;
    };
    // Empty until the first call, so comparing it with a Notice also fails when the control was
    // not told at all.
    std::optional<Notice> notified;

  private:
    uint32_t mRGBA;
};

// Red is the highest byte and alpha the lowest, the order layerRgba takes apart again. All four
// are fully opaque, so the upper swatch replaces what is under it and a single pixel tells which
// one was painted last.
constexpr uint32_t kLayerRed = 0xff0000ffu, kLayerGreen = 0x00ff00ffu, kLayerBlue = 0x0000ffffu, kLayerGrey = 0x808080ffu;

// A grey root (200 x 100) holding a blue swatch under a green one that the tree draws after it.
struct LayerRig
{
    LayerRig()
    {
        root = new LayerSwatch(&viewMan, {0.f, 0.f, 200.f, 100.f}, kLayerGrey);
        viewMan.addTopControl(root, false);
        // The layer number 5 alone does not raise the swatch. It is drawn in tree order until a
        // test puts it in the layer list.
        blue = new LayerSwatch(&viewMan, {20.f, 20.f, 60.f, 40.f}, kLayerBlue, 5);
        green = new LayerSwatch(&viewMan, {50.f, 30.f, 60.f, 40.f}, kLayerGreen);
        root->addChildControl(blue);
        root->addChildControl(green);
        viewMan.setContext(&context);
    }
    // Clearing first keeps a pixel of an earlier pass from passing for a new one. The pixel is
    // read right after the request, so the repaint has to happen inside requestRedraw.
    Pixel paintAndRead(int x, int y)
    {
        context.clear();
        viewMan.requestRedraw();
        return context.pixel(x, y);
    }

    HB_ViewMan viewMan;
    PixelTestContext context{200, 100};
    LayerSwatch *root, *blue, *green;
};

// For example 0x00ff00ff gives {0, 255, 0, 255}.
Pixel layerRgba(uint32_t word)
{
    return {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
}

} // namespace

TEST(HB_ViewManLayers, TheListKeepsLayerOrderAndTellsEachControl)
{
    LayerRig rig;
    auto* third = new LayerSwatch(&rig.viewMan, {0.f, 0.f, 5.f, 5.f}, kLayerRed, 3);
    rig.root->addChildControl(third);
    // The controls go in as layers 5, 0, 3, so neither arrival order nor its reverse gives the
    // expected 0, 3, 5.
    rig.viewMan.getLayers().addLayeredControl(rig.blue, true, false);   // layer 5
    rig.viewMan.getLayers().addLayeredControl(rig.green, true, true);   // layer 0: goes first
    rig.viewMan.getLayers().addLayeredControl(third, true, false);      // layer 3: between
    EXPECT_EQ(rig.viewMan.getLayers().getLayeredControls(),
              (std::vector<HB_ViewControl*>{rig.green, third, rig.blue}));
    // Size 2 is blue plus green: the control is told after it has been inserted, and before third
    // arrives.
    EXPECT_EQ(rig.green->notified, (LayerSwatch::Notice{2, true, true}));
    EXPECT_EQ(rig.viewMan.getLayers().findLayeredControl(third), 1);
    rig.viewMan.getLayers().addLayeredControl(third, true, false); // again: moved, not doubled
    EXPECT_EQ(rig.viewMan.getLayers().getLayeredControls().size(), 3u);
    rig.viewMan.getLayers().addLayeredControl(rig.green, false, false); // taken out only
    // The size is again taken after the change: three controls less green leaves 2.
    EXPECT_EQ(rig.green->notified, (LayerSwatch::Notice{2, false, false}));
    EXPECT_EQ(rig.viewMan.getLayers().findLayeredControl(rig.green), -1);
    // The result says whether the control was in the list, so the second removal returns false and
    // does no harm.
    EXPECT_TRUE(rig.viewMan.getLayers().removeLayeredControl(third));
    EXPECT_FALSE(rig.viewMan.getLayers().removeLayeredControl(third));
    // Not given to a parent, so the test deletes it itself. Layer 9 puts it behind blue's 5.
    auto* loose = new LayerSwatch(&rig.viewMan, {0.f, 0.f, 5.f, 5.f}, kLayerRed, 9);
    rig.viewMan.getLayers().addLayeredControl(loose, true, false);
    EXPECT_EQ(rig.viewMan.getLayers().getLayeredControls(), (std::vector<HB_ViewControl*>{rig.blue, loose}));
    delete loose; // a control that goes leaves the list
    EXPECT_EQ(rig.viewMan.getLayers().getLayeredControls(), (std::vector<HB_ViewControl*>{rig.blue}));
}

TEST(HB_ViewManLayers, AFullListTakesNoMore)
{
    LayerRig rig;
    std::vector<LayerSwatch*> many;
    // The bound is inclusive, which makes one control more than the list holds. Layers rise with
    // i, so the control that is refused is the one with the highest layer.
    for (size_t i = 0; i <= HB_LayerList::kMaxLayeredControls; ++i)
    {
        many.push_back(new LayerSwatch(&rig.viewMan, {0.f, 0.f, 1.f, 1.f}, kLayerRed, static_cast<int32_t>(i)));
        rig.root->addChildControl(many.back());
        rig.viewMan.getLayers().addLayeredControl(many.back(), true, false);
    }
    EXPECT_EQ(rig.viewMan.getLayers().getLayeredControls().size(), HB_LayerList::kMaxLayeredControls);
    EXPECT_EQ(rig.viewMan.getLayers().findLayeredControl(many.back()), -1);
    // A refused control is still told: inserted is false although true was asked for, and the size
    // is that of the unchanged full list.
    EXPECT_EQ(many.back()->notified, (LayerSwatch::Notice{HB_LayerList::kMaxLayeredControls, false, false}));
}

TEST(HB_ViewManLayers, LayeredControlsArePaintedAfterTheWholeTree)
{
    LayerRig rig;
    SavePngOnFailure keep(rig.context);
    // Blue spans x 20 to 80 and y 20 to 60, green x 50 to 110 and y 30 to 70, so (65, 45) lies
    // well inside both.
    const int x = 65, y = 45; // where green overlaps blue
    EXPECT_EQ(rig.paintAndRead(x, y), layerRgba(kLayerGreen)) << "without layers the tree's order holds";
    rig.viewMan.getLayers().addLayeredControl(rig.blue, true, false);
    EXPECT_EQ(rig.paintAndRead(x, y), layerRgba(kLayerBlue)) << "the layered control lies above its later sibling";
    EXPECT_GT(rig.blue->raisedDraws, 0);
    // Suppression is a count, not a switch: 1, 2, then back to 1, which still hides the layered
    // control.
    rig.viewMan.getLayers().pushOverlaySuppression(true);
    rig.viewMan.getLayers().pushOverlaySuppression(true);
    rig.viewMan.getLayers().pushOverlaySuppression(false);
    EXPECT_EQ(rig.paintAndRead(x, y), layerRgba(kLayerGreen)) << "suppressed while the count is above 0";
    rig.viewMan.getLayers().pushOverlaySuppression(false);
    // Without the stop at 0 the count would be -1 here, and the next push of true would only bring
    // it to 0 and suppress nothing.
    rig.viewMan.getLayers().pushOverlaySuppression(false); // never below 0
    EXPECT_EQ(rig.viewMan.getLayers().getOverlaySuppression(), 0);
    EXPECT_EQ(rig.paintAndRead(x, y), layerRgba(kLayerBlue));
    // an area the layered control does not meet is painted by the tree alone
    rig.blue->raisedDraws = 0;
    rig.context.clear();
    // Starts at x 150, right of both swatches, so only the root can colour it. Suppression is off
    // again by now, so a raised count of 0 comes from the area alone.
    const HB_Rect away{150.f, 80.f, 10.f, 10.f};
    rig.viewMan.drawDirtyRegions(&away);
    EXPECT_EQ(rig.blue->raisedDraws, 0);
    EXPECT_EQ(rig.context.pixel(155, 85), layerRgba(kLayerGrey));
    expectPremultiplied(rig.context);
}

TEST(HB_ViewManLayers, AnOpaqueLayeredControlSparesTheTreeBelow)
{
    LayerRig rig;
    rig.blue->opaque = true;
    rig.viewMan.getLayers().addLayeredControl(rig.blue, true, false);
    // Ends at x 50, where green begins, so of the two swatches only blue fills it.
    const HB_Rect inside{30.f, 25.f, 20.f, 10.f};
    EXPECT_TRUE(rig.viewMan.isCoveredByOnTopControl(inside));
    // Reset so that only the partial repaint below is counted.
    rig.root->treeDraws = 0;
    rig.context.clear();
    rig.viewMan.drawDirtyRegions(&inside);
    EXPECT_EQ(rig.root->treeDraws, 0) << "hidden: the tree is not drawn";
    EXPECT_EQ(rig.context.pixel(40, 30), layerRgba(kLayerBlue)) << "the layered control still is";
    rig.viewMan.getLayers().pushOverlaySuppression(true);
    // A suppressed control is not painted, so it must not count as cover either, or the tree would
    // be skipped and the area left blank.
    EXPECT_FALSE(rig.viewMan.isCoveredByOnTopControl(inside));
}

TEST(HB_ViewManLayers, TheModalBlockerIsMadeOnceOverTheRootsFirstChild)
{
    LayerRig rig;
    rig.viewMan.registerControls();
    HB_ViewControl* blocker = rig.viewMan.openModalMessageBlocker();
    ASSERT_NE(blocker, nullptr);
    EXPECT_STREQ(blocker->getName(), "ModalMessageBlockerPane");
    EXPECT_EQ(blocker->getLayer(), 40);
    EXPECT_FALSE(blocker->isVisible());
    // Blue was added first, so it is the root's first child. Its x of 20 tells it from the root
    // (0) and from green (50), and its width of 60 from the root's 200.
    EXPECT_EQ(blocker->getBounds().x, rig.blue->getBounds().x);
    EXPECT_EQ(blocker->getBounds().w, rig.blue->getBounds().w);
    EXPECT_EQ(HB_ViewControl::controlOf(blocker->getParent()), rig.root);
    EXPECT_EQ(rig.viewMan.openModalMessageBlocker(), blocker) << "found again, not made twice";

    HB_ViewMan empty;
    EXPECT_EQ(empty.openModalMessageBlocker(), nullptr) << "no root";
}

namespace
{

const char* const kLayerTestFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class AntialiasTextRoot : public TestControl
{
  public:
    AntialiasTextRoot(HB_ViewMan* viewMan, HB_Font* font) : TestControl(viewMan, {0.f, 0.f, 200.f, 40.f}), mFont(font) { setEditFlags(0); }
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setFont(mFont);
        context->setFontSize(18.f);
        context->setRGBA(0.f, 0.f, 0.f, 1.f);
        context->drawTextNative("Cutoff 42 %", getBounds(), 0, 1); // an offscreen context: drawn directly
    }

  private:
    HB_Font* mFont;
};

} // namespace

TEST(HB_ViewManLayers, TextAntialiasingFollowsItsPreference)
{
    if (!std::filesystem::exists(kLayerTestFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const struct
    {
        const char* value; // null: unset
        // Expected result. Unset means on, and the match is case-sensitive: "yes" turns
        // antialiasing off just as "NO" does.
        bool antialiased;
    } cases[] = {{nullptr, true}, {"YES", true}, {"NO", false}, {"yes", false}};
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // a product of its own each round: the preferences are the product's, shared process-wide
        const std::string sub = "AntialiasTest" + std::to_string(round++);
        // Declared before the view manager and so destroyed after it, because the root control
        // keeps a bare pointer to the font.
        HB_Font font{"DejaVuSans", kLayerTestFont};
        HB_ViewMan viewMan;
        HB_ProcessDescription product;
        std::strncpy(product.sub, sub.c_str(), sizeof product.sub - 1);
        // Set before the preference is written, which would otherwise not go to this round's
        // product.
        viewMan.setProcessDescription(product);
        viewMan.addTopControl(new AntialiasTextRoot(&viewMan, &font), false);
        if (c.value) viewMan.setPreference("AllViews", "Text Antialiasing", c.value, 0, 0, false);
        HB_X11_Context context{200, 40};
        SavePngOnFailure keep(context);
        viewMan.setContext(&context);
        viewMan.requestRedraw();
        // ink counts pixels with any alpha, partial those neither empty nor full. Only antialiased
        // edges produce the latter, since the text colour itself is opaque.
        int ink = 0, partial = 0;
        const auto* p = reinterpret_cast<const uint8_t*>(context.getPixels());
        for (int i = 0; i < context.getStride() * context.getHeight(); ++i)
        {
            const uint8_t alpha = p[i * 4 + 3];
            ink += alpha > 0;
            partial += alpha > 0 && alpha < 255;
        }
        // Guards the "NO" cases: a blank image would also have no partial pixels and would pass
        // the check for hard edges.
        EXPECT_GT(ink, 100) << "the text is drawn";
        if (c.antialiased)
        {
            EXPECT_GT(partial, ink / 10) << "soft edges";
        }
        else
        {
            EXPECT_EQ(partial, 0) << "hard edges only";
        }
        expectPremultiplied(context);
    }
}
