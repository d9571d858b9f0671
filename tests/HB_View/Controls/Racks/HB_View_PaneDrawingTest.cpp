/*
 * Builds small views from skin text, paints them into memory and checks single pixels, so that a
 * pane's highlight, offscreen buffer, raised drawing and surface size can be judged by what
 * reaches the screen. The caching tests change a shared colour object between two paints: a pixel
 * that keeps its old colour came from the buffer, one that changes was drawn anew. Child bounds
 * are relative to the parent, which matters when working out what a sample pixel should show.
 */
#include "Controls/Racks/HB_View_Pane.h"
#include "Controls/Racks/HB_View_Surface.h"
#include "ViewMan/Core/HB_LayerList.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Graphics/HB_ShapeRect.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Goes in front of the control lines, which refer to these names. The hex digits return in the
// pixel checks: fill '3060c0ff' is read back as 0x30, 0x60, 0xc0, 0xff.
const char* kPaneColours = "COLOUR name='glow' rgba='ffc000ff'\n"
                       "COLOUR name='frame' rgba='ffffffff'\n"
                       "COLOUR name='fill' rgba='3060c0ff'\n"
                       "COLOUR name='knobRed' rgba='e02020ff'\n";

} // namespace

TEST(HB_View_PaneDrawing, HighlightsAndBordersAsReferenced)
{
    ViewTestRig rig(std::string(kPaneColours) +
                        "CONTROL type='Pane' name='Square' parent='root' bounds='10 10 60 40'\n"
                        "PROPERTY control='Square' name='Radius' id='0' value='0'\n"
                        "PROPERTY control='Square' name='Inset' id='0' value='4'\n"
                        "PROPERTY control='Square' name='colours' id='2' value='glow'\n"
                        "CONTROL type='Pane' name='Round' parent='root' bounds='80 10 60 40'\n"
                        "PROPERTY control='Round' name='Radius' id='0' value='8'\n"
                        "PROPERTY control='Round' name='colours' id='0' value='fill'\n"
                        "PROPERTY control='Round' name='colours' id='2' value='glow'\n"
                        "CONTROL type='Pane' name='Framed' parent='root' bounds='150 10 40 40'\n"
                        "PROPERTY control='Framed' name='colours' id='1' value='frame'\n",
                    200, 60);
    // Square and Round are told directly that a module is selected, which turns their highlight
    // on; Framed gets no message and shows just its border. The name is a char array because the
    // message data is a non-const void pointer.
    for (const char* name : {"Square", "Round"})
    {
        char module[] = "Layer 1";
        rig.control(name)->receiveMessage(nullptr, HB_View_Pane::kMessageModuleSelected, 1, module);
    }
    rig.paintAll();
    // radius 0: the inset rectangle is filled with the highlight colour, its edge left alone
    EXPECT_EQ(rig.context().pixel(15, 15), (Pixel{0xff, 0xc0, 0x00, 0xff}));
    // Square starts at 10, 10 and its inset is 4, so the highlight begins at 14: pixel 15 lies
    // inside it and pixel 11 in the margin.
    EXPECT_NE(rig.context().pixel(11, 11), (Pixel{0xff, 0xc0, 0x00, 0xff}));
    // radius 8: an outline, the inside keeps the background
    EXPECT_EQ(rig.context().pixel(110, 30), (Pixel{0x30, 0x60, 0xc0, 0xff}));
    // Round spans y 10 to 50, so y 11 is on the outline at its top edge, while 110, 30 above is
    // its centre.
    EXPECT_EQ(rig.context().pixel(110, 11), (Pixel{0xff, 0xc0, 0x00, 0xff}));
    rig.expectImage("tests/data/HB_View/Controls/pane-highlights.png");
}

TEST(HB_View_PaneDrawing, AlwaysCacheKeepsTheOldImageUntilInvalidated)
{
    ViewTestRig rig(std::string(kPaneColours) +
                        "CONTROL type='Pane' name='Cached' parent='root' bounds='10 10 80 40'\n"
                        "PROPERTY control='Cached' name='useOffscreen' id='0' value='YES'\n"
                        "PROPERTY control='Cached' name='keepOffscreenCached' id='0' value='Always Cache'\n"
                        "PROPERTY control='Cached' name='composite Controls' id='0' value='YES'\n"
                        "PROPERTY control='Cached' name='colours' id='0' value='fill'\n"
                        "PROPERTY control='Cached' name='layer' id='1' value='Other'\n"
                        "CONTROL type='Pane' name='Lamp' parent='Cached' bounds='20 20 20 20'\n"
                        "PROPERTY control='Lamp' name='colours' id='0' value='knobRed'\n",
                    100, 60);
    auto* cached = rig.controlAs<HB_View_Pane>("Cached");
    HB_ViewControl* lamp = rig.control("Lamp");
    // Mask 3 has bits 0 and 1 set, which puts the lamp on both layers. Otherwise the switch to
    // layer 1 further down would hide it and the sample pixel could not show its new colour.
    lamp->setLayerMask(3);
    cached->switchToLayer(0);
    rig.paintAll();
    ASSERT_NE(cached->getOffScreenContext(), nullptr);
    EXPECT_EQ(rig.context().pixel(30, 30), (Pixel{0xe0, 0x20, 0x20, 0xff}));
    EXPECT_TRUE(cached->isOffscreenValid());

    // The colour object is changed in place and the pane is not told, so the second paint still
    // copies the red lamp from the buffer. Each later step uses a new colour, so an image left
    // from an earlier step cannot pass for a fresh one.
    rig.viewMan().getColour("knobRed")->setRGBA(0.f, 1.f, 0.f, 1.f);
    rig.paintAll();
    EXPECT_EQ(rig.context().pixel(30, 30), (Pixel{0xe0, 0x20, 0x20, 0xff})) << "the cached image stays";

    cached->switchToLayer(1);
    rig.paintAll();
    EXPECT_EQ(rig.context().pixel(30, 30), (Pixel{0x00, 0xff, 0x00, 0xff})) << "a layer switch renders anew";

    rig.viewMan().getColour("knobRed")->setRGBA(0.f, 0.f, 1.f, 1.f);
    // One step right and one back leave the pane where it was, so pixel 30, 30 is still the lamp's
    // first pixel (10 + 20) and the new image is due to the moves alone.
    cached->moveBy(false, false, 1.f, 0.f);
    cached->moveBy(false, false, -1.f, 0.f);
    rig.paintAll();
    EXPECT_EQ(rig.context().pixel(30, 30), (Pixel{0x00, 0x00, 0xff, 0xff})) << "a move renders anew";

    rig.viewMan().getColour("knobRed")->setRGBA(1.f, 1.f, 1.f, 1.f);
    cached->invalidateOffscreen(); // "un-cache"
    rig.paintAll();
    EXPECT_EQ(rig.context().pixel(30, 30), (Pixel{0xff, 0xff, 0xff, 0xff}));
}

TEST(HB_View_PaneDrawing, ASecondOffscreenContextReplacesTheFirst)
{
    ViewTestRig rig("CONTROL type='Pane' name='Twice' parent='root' bounds='0 0 40 40'\n"
                    "PROPERTY control='Twice' name='useOffscreen' id='0' value='YES'\n",
                    60, 60);
    auto* pane = rig.controlAs<HB_View_Pane>("Twice");
    pane->addOffScreenContext();
    HB_Context* first = pane->getOffScreenContext();
    ASSERT_NE(first, nullptr);
    // first must not be used after this call, since the buffer it points to is released; the
    // checks below fetch the pointer again. The width of 40 comes from the pane, not from the 60
    // wide view.
    pane->addOffScreenContext(); // the old buffer is released (the leak checker sees the rest)
    EXPECT_NE(pane->getOffScreenContext(), nullptr);
    EXPECT_EQ(pane->getOffScreenContext()->getPixelWidth(), 40);
}

TEST(HB_View_PaneDrawing, AZLayerBackToZeroLeavesTheRaisedList)
{
    ViewTestRig rig(std::string(kPaneColours) +
                        "CONTROL type='Pane' name='Float' parent='root' bounds='10 10 30 30'\n"
                        "PROPERTY control='Float' name='Z Layer' id='0' value='2'\n"
                        "PROPERTY control='Float' name='colours' id='0' value='fill'\n",
                    60, 60);
    auto* pane = rig.controlAs<HB_View_Pane>("Float");
    rig.paintAll();
    // The lookup gives an index, negative when the pane is not in the list. The pixel has the same
    // colour before and after the change, so this index is what tells the two ways of drawing
    // apart.
    EXPECT_GE(rig.viewMan().getLayers().findLayeredControl(pane), 0);
    EXPECT_EQ(rig.context().pixel(20, 20), (Pixel{0x30, 0x60, 0xc0, 0xff})) << "drawn as a raised control";
    pane->setProperty("Z Layer", 0, "0");
    rig.paintAll();
    EXPECT_LT(rig.viewMan().getLayers().findLayeredControl(pane), 0);
    EXPECT_EQ(rig.context().pixel(20, 20), (Pixel{0x30, 0x60, 0xc0, 0xff})) << "drawn in the normal pass";
}

TEST(HB_View_Surface, PaintsItsGraphicOverTheParentAndFollowsItsSize)
{
    ViewTestRig rig("COLOUR name='skin' rgba='40a040ff'\n"
                    "CONTROL type='Pane' name='Holder' parent='root' bounds='0 0 300 200'\n"
                    "CONTROL type='Surface' name='Surf' parent='Holder' bounds='10 10 32 32'\n",
                    320, 220);
    auto* surface = rig.controlAs<HB_View_Surface>("Surf");
    ASSERT_NE(surface, nullptr);
    // Comparing the masked value with the flag itself, not with zero, would also hold if the flag
    // had several bits: each of them must be set.
    EXPECT_EQ(surface->getFlags() & HB_View_Surface::kFlagSurface, HB_View_Surface::kFlagSurface);
    auto* shape = new HB_RoundRect(&rig.viewMan(), 0);
    shape->setName("surfaceShape");
    // Without radius and border the shape is a plain filled rectangle, so one sample pixel is
    // enough to prove its extent.
    shape->radius = 0.f;
    shape->border = 0.f;
    rig.viewMan().addGraphic(shape);
    shape->setColour(0, rig.viewMan().getColour("skin"));
    surface->setGraphic(shape, 0);
    rig.paintAll();
    // The surface's own bounds end at 10 + 32 = 42; this pixel is near the far corner of the 300
    // by 200 Holder.
    EXPECT_EQ(rig.context().pixel(290, 190), (Pixel{0x40, 0xa0, 0x40, 0xff})) << "far from the surface's own bounds";

    surface->addOffScreenContext();
    ASSERT_NE(surface->getOffScreenContext(), nullptr);
    EXPECT_EQ(surface->getOffScreenContext()->getPixelWidth(), 300);
    // Writing through the pointer changes the parent's width without any notice, so the buffer is
    // still 300 wide. The move by zero makes the surface fit it again, and 310.6 is cut to 310,
    // where rounding would give 311.
    rig.control("Holder")->getBoundsPointer()->w = 310.6f;
    surface->moveBy(false, false, 0.f, 0.f);
    EXPECT_EQ(surface->getOffScreenContext()->getPixelWidth(), 310);
    EXPECT_EQ(surface->getOffScreenContext()->getPixelHeight(), 200);
}

TEST(HB_View_PaneDrawing, WithoutCompositingControlsDrawOverTheCachedImage)
{
    ViewTestRig rig(std::string(kPaneColours) +
                        "CONTROL type='Pane' name='Cached' parent='root' bounds='10 10 80 40'\n"
                        "PROPERTY control='Cached' name='useOffscreen' id='0' value='YES'\n"
                        "PROPERTY control='Cached' name='keepOffscreenCached' id='0' value='Always Cache'\n"
                        "PROPERTY control='Cached' name='colours' id='0' value='fill'\n"
                        "CONTROL type='Pane' name='Lamp' parent='Cached' bounds='10 10 20 20'\n"
                        "PROPERTY control='Lamp' name='colours' id='0' value='knobRed'\n",
                    100, 60);
    auto* cached = rig.controlAs<HB_View_Pane>("Cached");
    rig.paintAll();
    EXPECT_TRUE(cached->isOffscreenValid());
    EXPECT_EQ(rig.context().pixel(15, 15), (Pixel{0x30, 0x60, 0xc0, 0xff})) << "the background, from the buffer";
    rig.viewMan().getColour("knobRed")->setRGBA(0.f, 1.f, 0.f, 1.f);
    // Both colours change before a single paint. The lamp covers 20 to 40, so pixel 30 follows its
    // new colour, while pixel 15 lies outside it and would turn white if the background were
    // rendered again.
    rig.viewMan().getColour("fill")->setRGBA(1.f, 1.f, 1.f, 1.f);
    rig.paintAll();
    EXPECT_EQ(rig.context().pixel(30, 30), (Pixel{0x00, 0xff, 0x00, 0xff})) << "a control is drawn directly";
    EXPECT_EQ(rig.context().pixel(15, 15), (Pixel{0x30, 0x60, 0xc0, 0xff})) << "the background stays cached";
}
