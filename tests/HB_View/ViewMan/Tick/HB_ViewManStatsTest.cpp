#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_Graphic.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Keeps the pointer and not a copy, so the name must outlive the control; the tests pass string
// literals.
class StatsTypedControl : public viewcoretest::TestControl
{
  public:
    StatsTypedControl(HB_ViewMan* viewMan, const char* type) : viewcoretest::TestControl(viewMan), mType(type) {}
    const char* getTypeName() const override { return mType; }

  private:
    const char* mType;
};

// A bitmap that needs no image file: its size is set by hand and loading only raises a flag, which
// lets the test see that the logging asked for the load.
class StatsImage : public HB_PngGraphic
{
  public:
    StatsImage(HB_ViewMan* viewMan, float w, float h) : HB_PngGraphic(viewMan, "stats.png", 0)
    {
        setWidth(w);
        setHeight(h);
    }
    bool isLoaded() override { return loaded; }
    // Raises the flag and returns false, whatever the state before; load below returns true for
    // the same step.
    bool ensureLoaded() override { return !(loaded = true); }
    bool load() override { return loaded = true; }
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override {}
    bool loaded = false;
};

class StatsShape : public HB_Graphic
{
  public:
    explicit StatsShape(HB_ViewMan* viewMan) : HB_Graphic(viewMan, 0) {}
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override {}
};

HB_ViewControl* makeStatsKnob(HB_ViewMan* viewMan, const HB_Rect*)
{
    return new StatsTypedControl(viewMan, "StatsKnob");
}

} // namespace

TEST(HB_ViewManStats, ControlsCountPerTypeWithEstimates)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    testing::internal::CaptureStdout();
    viewMan.logControlStats();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Control stats: no root control.\n");

    static const HB_ControlTypeInfo knobType{"StatsKnob", 40, 40, 0, makeStatsKnob};
    viewMan.getRegistry()->registerControlType(knobType, 1000, kMenuOther);
    // This type name is not registered, so the control is listed under (unknown) with a base of 0,
    // and its estimate starts from 512 bytes in place of a registered size.
    auto* root = new StatsTypedControl(&viewMan, "StatsUntyped");
    viewMan.addTopControl(root, false);
    for (int i = 0; i < 3; ++i)
        root->addChildControl(new StatsTypedControl(&viewMan, "StatsKnob"));

    // 1000 bytes of instance, four ports of 72 and one listen port of 8
    const uint64_t knob = 1000 + 4 * 72 + 8, untyped = 512 + 4 * 72 + 8;
    // With no type information the estimate is 512 + 288 + 8 = 808 bytes. A knob comes to 1000 +
    // 288 + 8 = 1296, so the total below is 3 * 1296 + 808 = 4696.
    EXPECT_EQ(HB_ViewMan::estimateControlBytes(*root, nullptr), untyped);
    testing::internal::CaptureStdout();
    viewMan.logControlStats();
    const std::string total = std::to_string(3 * knob + untyped);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Control stats: total 4, estimated bytes " + total + " (0.00 MB)\n"
              "Control stats: unknown control types 1\n"
              "Control stats: (unknown) = 1, estimated instance " + std::to_string(untyped) +
                  " bytes (base 0), total " + std::to_string(untyped) + " bytes (0.00 MB)\n"
              "Control stats: StatsKnob = 3, estimated instance " + std::to_string(knob) +
                  " bytes (base 1000), total " + std::to_string(3 * knob) + " bytes (0.00 MB)\n");
}

TEST(HB_ViewManStats, GraphicsLoadAndCountTheirBitmaps)
{
    HB_ViewMan viewMan;
    testing::internal::CaptureStdout();
    viewMan.logGraphicStats();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Graphic stats: no graphics.\n");

    // The width counts as 100 whole pixels: 100 * 10 * 4 bytes give the 4000 expected below, where
    // 99.5 would give 3980.
    auto* image = new StatsImage(&viewMan, 99.5f, 10);
    viewMan.addGraphic(new StatsShape(&viewMan));
    viewMan.addGraphic(image);
    // The frame nested in the image counts towards the total of 3, but with a width of 0 it adds
    // no bytes and is not among the loaded bitmaps.
    image->add(new StatsImage(&viewMan, 0, 10)); // a frame without pixels
    testing::internal::CaptureStdout();
    viewMan.logGraphicStats();
    EXPECT_TRUE(image->loaded);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Graphic stats: total 3, png loaded 1, svg 0\n"
              "Graphic stats: png bitmaps 4000 bytes (0.00 MB)\n"
              "Graphic stats: svg 0 bytes (shapes 0, paths 0, colours 0, params 0)\n"
              "Graphic stats: offscreen contexts 0 bytes (0.00 MB)\n"
              "Graphic stats: combined 4000 bytes (0.00 MB)\n");
}
