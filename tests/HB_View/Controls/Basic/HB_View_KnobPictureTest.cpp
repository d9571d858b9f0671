// The knob as it looks: its graphics placed by the square alignment and the modulation ring over it.

#include "Controls/Basic/HB_View_Knob.h"

#include "BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Graphics/HB_ShapeRound.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <filesystem>

using basiccontrolstest::floatRange;
using basiccontrolstest::Rig;

namespace
{

// Knobs with an arc foreground on a dark field, one per case, side by side.
struct KnobPictureRig : Rig
{
    KnobPictureRig()
    {
        bipolar = bridge.add(floatRange("Pan", -50.f, 50.f), 1, 10.f);
        unipolar = bridge.add(floatRange("Vol", 0.f, 100.f), 1, 70.f);
        start();
        arc = new HB_ShapeCirc(viewMan.get(), 0);
        arc->setName("TestArc");
        viewMan->addGraphic(arc);
        beam.setRGBA(1.f, 0.55f, 0.1f, 1.f);
        core.setRGBA(1.f, 0.95f, 0.8f, 1.f);
    }
    HB_View_Knob* knob(HB_Rect bounds, int32_t parameter, const char* alignment)
    {
        auto* k = make<HB_View_Knob>(bounds);
        k->setProperty("Square Alignment", 0, alignment);
        k->connectParameterPort(HB_View_Knob::kPortValue, info(parameter));
        k->setGraphic(arc, HB_View_Knob::kGraphicForeground);
        return k;
    }
    void paint(PixelTestContext& context, HB_View_Knob* k, float ringAmount)
    {
        context.setRGBA32(0x30343aff);
        context.fillRect(k->getBoundsPointer()[0]);
        k->draw(&context, k->getBounds());
        if (ringAmount != 0.f) k->drawModulation(&context, 0, &beam, &core, ringAmount);
    }

    int32_t bipolar, unipolar;
    HB_ShapeCirc* arc; // owned by the view manager's graphic list
    HB_Colour beam, core;
};

std::string picturePath(const char* name)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "HB_View-pictures";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

TEST(HB_View_KnobPicture, AlignmentsAndRings)
{
    KnobPictureRig rig;
    PixelTestContext context(280, 60);
    SavePngOnFailure save(context);
    context.clear();
    HB_View_Knob* none = rig.knob({5.f, 10.f, 60.f, 40.f}, rig.unipolar, "none");
    HB_View_Knob* leftUp = rig.knob({75.f, 10.f, 60.f, 40.f}, rig.unipolar, "Left-Up");
    HB_View_Knob* rightDown = rig.knob({145.f, 10.f, 60.f, 40.f}, rig.unipolar, "Right-Down");
    HB_View_Knob* bipolar = rig.knob({215.f, 5.f, 50.f, 50.f}, rig.bipolar, "none");
    rig.paint(context, none, 0.f);
    rig.paint(context, leftUp, -40.f);
    rig.paint(context, rightDown, 30.f);
    rig.paint(context, bipolar, 100.f);
    expectPremultiplied(context);
    ASSERT_TRUE(writeContextPng(context, picturePath("knob-alignments-rings.png")));
    // the Right-Down knob keeps its left 20 units free; Left-Up its right 20 units
    const Pixel field = context.pixel(146, 11);
    const auto drawnIn = [&](int x0, int x1)
    {
        int n = 0;
        for (int y = 10; y < 50; ++y)
            for (int x = x0; x < x1; ++x)
                if (context.pixel(x, y) != field) ++n;
        return n;
    };
    EXPECT_EQ(drawnIn(145, 165), 0);
    EXPECT_GT(drawnIn(165, 205), 0);
    EXPECT_EQ(drawnIn(115, 135), 0);
    EXPECT_GT(drawnIn(75, 115), 0);
}

} // namespace
