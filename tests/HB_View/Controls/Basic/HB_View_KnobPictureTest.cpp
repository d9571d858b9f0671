// The knob as it looks: its graphics placed by the square alignment and the modulation ring over it,
// and a knob from a skin in the editor's own window, named and turned by a drag.

#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Basic/HB_View_Label.h"

#include "BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Graphics/HB_ShapeRound.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>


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
        // the value as a band from 7:30 round to the knob's place, a white line at its end
        arc = new HB_ShapeCirc(viewMan.get(), 0);
        arc->setName("TestArc");
        arc->innerMin = arc->innerMax = 0.28f;
        arc->outerMin = arc->outerMax = 0.42f;
        face.setRGBA(0.35f, 0.62f, 0.85f, 1.f);
        pip.setRGBA(1.f, 1.f, 1.f, 1.f);
        for (int i = 0; i < 3; ++i) arc->setColour(i, &face);
        arc->setColour(3, &pip);
        viewMan->addGraphic(arc);
        beam.setRGBA(1.f, 0.55f, 0.1f, 1.f);
        core.setRGBA(1.f, 0.95f, 0.8f, 1.f);
    }
    ~KnobPictureRig() { viewMan.reset(); } // the graphics go before the colours they borrow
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
        if (ringAmount != 0.f) k->drawModulation(&context, false, &beam, &core, ringAmount);
    }

    int32_t bipolar, unipolar;
    HB_ShapeCirc* arc; // owned by the view manager's graphic list
    HB_Colour face, pip, beam, core; // outlive the view manager's graphics that use them
};

TEST(HB_View_KnobPicture, AlignmentsAndRings)
{
    const struct
    {
        const char* reference;
        const char* alignment;
        bool bipolar;
        float ring;
    } cases[] = {
        {"tests/data/HB_View/Knob/align-none.png", "none", false, 0.f},
        {"tests/data/HB_View/Knob/align-left-up.png", "Left-Up", false, 0.f},
        {"tests/data/HB_View/Knob/align-right-down.png", "Right-Down", false, 0.f},
        {"tests/data/HB_View/Knob/ring-unipolar-down.png", "Right-Down", false, -40.f},
        {"tests/data/HB_View/Knob/ring-bipolar-full.png", "Right-Down", true, 100.f},
    };
    for (const auto& c : cases)
    {
        KnobPictureRig rig;
        PixelTestContext context(70, 50);
        context.clear();
        HB_View_Knob* knob = rig.knob({5.f, 5.f, 60.f, 40.f}, c.bipolar ? rig.bipolar : rig.unipolar, c.alignment);
        rig.paint(context, knob, c.ring);
        expectPremultiplied(context);
        expectImage(context, c.reference);
        // outside the square nothing but the field
        HB_Rect square;
        knob->getKnobRect(&square);
        const Pixel field = context.pixel(6, 6);
        int outside = 0;
        for (int y = 5; y < 45; ++y)
            for (int x = 5; x < 65; ++x)
                if ((x < square.x - 2 || x > square.x + square.w + 2) && context.pixel(x, y) != field) ++outside;
        EXPECT_EQ(outside, 0) << c.reference;
    }
}

// A skin's knob with a caption below it, in the editor's window: the caption takes the parameter's
// long name, and a drag of 40 px up turns the arc by 20 units, painted by the editor's own tick.
TEST(HB_View_KnobPicture, ASkinKnobNamesItsCaptionAndTurnsWhenDragged)
{
    HB_Colour face, pip; // outlive the rig's graphics that use them
    face.setRGBA(0.35f, 0.62f, 0.85f, 1.f);
    pip.setRGBA(1.f, 1.f, 1.f, 1.f);
    ViewTestRig::Options options;
    options.backgroundRGBA = 0x30343affu;
    options.parameters = [](RigBridge& b)
    {
        HB_parameter volume("Vol", "Volume", k_float, kUnitGeneric, 0.f, 100.f, 50.f);
        volume.flags |= kParamFlagAutomatable;
        b.add(volume, 1, 25.f);
    };
    ViewTestRig rig("COLOUR name='defaultText' rgba='d8dce0ff'\n"
                    "CONTROL type='Knob' name='VolKnob' parent='root' bounds='15 4 40 40'\n"
                    "CONTROL type='Label' name='VolCaption' parent='VolKnob' bounds='-10 42 60 12'\n"
                    "PROPERTY control='VolCaption' name='labelTextAlignment' id='0' value='1'\n"
                    "PARAMETER control='VolKnob' port='Knob Value' module='Osc1' parameter='Vol'\n",
                    70, 60, options);
    auto* arc = new HB_ShapeCirc(&rig.viewMan(), 0);
    arc->setName("TestArc");
    arc->innerMin = arc->innerMax = 0.28f;
    arc->outerMin = arc->outerMax = 0.42f;
    for (int i = 0; i < 3; ++i) arc->setColour(i, &face);
    arc->setColour(3, &pip);
    rig.viewMan().addGraphic(arc);
    rig.read("PROPERTY control='VolKnob' name='graphics' id='1' value='TestArc'\n");
    auto* caption = rig.controlAs<HB_View_Label>("VolCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->getText(), "Volume");
    rig.paintAll();
    rig.expectImage("tests/data/HB_View/Knob/skin-knob-at-25.png");

    rig.drag("VolKnob", 0.f, -40.f);
    EXPECT_FLOAT_EQ(rig.lastSent("Vol"), 45.f);
    EXPECT_EQ(rig.undoSteps(), (std::vector<std::string>{"Change Parameter"}));
    rig.tick();
    rig.expectImage("tests/data/HB_View/Knob/skin-knob-dragged-up.png");
}

} // namespace
