// The control link on a real display: two knobs laid one inside the other (an outer ring and an
// inner dial, as a skin stacks them) with a link on their common centre. An XTest drag upwards on
// the link turns both knobs up, read back through the view interface, and the window matches its
// reviewed picture.
#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Generic/Helpers/HB_View_ControlLink.h"
#include "Drawing/HB_Colour.h"
#include "Graphics/HB_ShapeRound.h"
#include "Support/ReferenceImage.h"
#include "Support/RigBridge.h"
#include "Support/ViewCoreTestRig.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

#include <string>

namespace
{

constexpr int kLinkScreenWidth = 120, kLinkScreenHeight = 120;
constexpr float kCutoffStart = 30.f, kResoStart = 60.f;

struct LinkScreenBridge : RigBridge
{
    LinkScreenBridge()
    {
        add(HB_parameter("Cutoff", "Cutoff", k_float, kUnitGeneric, 0.f, 100.f, 0.f), 1, kCutoffStart);
        add(HB_parameter("Reso", "Resonance", k_float, kUnitGeneric, 0.f, 100.f, 0.f), 1, kResoStart);
        publish();
    }
};

class LinkScreenRoot : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x202428ffu);
        context->fillRect(getBounds());
    }
};

const std::string kLinkScreenSkin =
    "CONTROL type='Knob' name='Outer' parent='root' bounds='24 24 72 72'\n"
    "PARAMETER control='Outer' port='Knob Value' module='Osc1' parameter='Cutoff'\n"
    "CONTROL type='Knob' name='Inner' parent='root' bounds='40 40 40 40'\n"
    "PARAMETER control='Inner' port='Knob Value' module='Osc1' parameter='Reso'\n"
    "CONTROL type='ControlLink' name='Link' parent='root' bounds='48 48 24 24'\n"
    "PROPERTY control='Link' name='linkedControl1' id='1' value='Outer'\n"
    "PROPERTY control='Link' name='linkedControl2' id='1' value='Inner'\n";

struct LinkScreen : LinkScreenBridge, X11SkinEditor
{
    LinkScreen()
        : X11SkinEditor(static_cast<LinkScreenBridge*>(this), kLinkScreenWidth, kLinkScreenHeight, kLinkScreenSkin,
                        [](HB_ViewMan* viewMan, HB_Rect bounds) { return new LinkScreenRoot(viewMan, bounds); })
    {
        ring.setRGBA(0.35f, 0.62f, 0.85f, 1.f);
        dial.setRGBA(0.94f, 0.63f, 0.19f, 1.f);
        pip.setRGBA(1.f, 1.f, 1.f, 1.f);
    }
    // Each knob shows its value as an arc from 7:30 with a white end: a thin outer ring, a thick dial.
    void dressKnobs()
    {
        const struct
        {
            const char* knob;
            float inner, outer;
            HB_Colour* colour;
        } looks[] = {{"Outer", 0.4f, 0.48f, &ring}, {"Inner", 0.2f, 0.44f, &dial}};
        for (const auto& look : looks)
        {
            auto* arc = new HB_ShapeCirc(viewMan, 0);
            arc->innerMin = arc->innerMax = look.inner;
            arc->outerMin = arc->outerMax = look.outer;
            for (int i = 0; i < 3; ++i) arc->setColour(i, look.colour);
            arc->setColour(3, &pip);
            viewMan->addGraphic(arc);
            if (auto* knob = dynamic_cast<HB_View_Knob*>(find(look.knob)))
                knob->setGraphic(arc, HB_View_Knob::kGraphicForeground);
        }
        viewMan->requestRedraw();
    }
    HB_Colour ring, dial, pip; // outlive the view manager's graphics that borrow them
};

} // namespace

TEST(HB_X11_ControlLinkScreen, ADragOnTheLinkTurnsBothLinkedKnobs)
{
    LinkScreen screen;
    X11_REQUIRE(screen.host);
    ASSERT_TRUE(screen.open());
    ASSERT_NE(dynamic_cast<HB_View_ControlLink*>(screen.find("Link")), nullptr);
    screen.dressKnobs();
    screen.pump(5);

    const vecT<float> centre = screen.centreOf("Link");
    screen.host.movePointer(static_cast<int>(centre.x), static_cast<int>(centre.y));
    screen.pump(3);
    screen.host.button(1, true);
    screen.pump(3);
    for (int step = 1; step <= 6; ++step)
    {
        screen.host.movePointer(static_cast<int>(centre.x), static_cast<int>(centre.y) - 5 * step);
        screen.pump(2);
    }
    screen.host.button(1, false);
    const int32_t cutoff = screen.indexOf("Cutoff"), reso = screen.indexOf("Reso");
    x11test::pumpUntil([&] { screen.pump(1); },
                       [&] { return screen.value(cutoff) > kCutoffStart && screen.value(reso) > kResoStart; });
    EXPECT_GT(screen.value(cutoff), kCutoffStart) << "the outer knob turned up";
    EXPECT_GT(screen.value(reso), kResoStart) << "the inner knob turned up";
    EXPECT_NEAR(screen.value(cutoff) - kCutoffStart, screen.value(reso) - kResoStart, 0.5f)
        << "one drag, the same step for both: " << screen.value(cutoff) << " " << screen.value(reso);

    screen.pump(8); // past the link's active ticks
    screen.host.saveScreen("control-link.png", 0, 0, kLinkScreenWidth, kLinkScreenHeight);
    expectImage(screen.viewMan->getWindowContext(), "tests/data/HB_View/Controls/x11-control-link.png");
}
