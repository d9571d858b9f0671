// The encoder: wheel steps that wrap around 24, rounding of arriving positions, the button's
// pulse and latch, meter polling that redraws only on a change, and the ring and pad it draws.

#include "Controls/Generic/Dials/HB_View_EncoderRGB.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using basiccontrolstest::intRange;
using basiccontrolstest::Rig;

namespace
{

// Wires a 64 x 64 encoder to five parameters of its own bridge. Tests drive it with arriving
// values, mouse calls or timer ticks, then read the bridge's log of sent values or the encoder's
// getters. Each test, and each case of a loop, builds a fresh rig, so the log starts empty and no
// pulse or latch carries over.
struct EncoderRig : Rig
{
    EncoderRig()
    {
        position = bridge.add(intRange("Pos", 0.f, 23.f), 1, 0.f);
        // These are meters: tests write new values into bridge.values and call timer() to have
        // them polled.
        for (int32_t& c : colour)
            c = bridge.add(HB_parameter("Lit", "Lit", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        button = bridge.add(intRange("Btn", 0.f, 1.f), 1, 0.f);
        encoder = make<HB_View_EncoderRGB>({0.f, 0.f, 64.f, 64.f});
        encoder->connectParameterPort(HB_View_EncoderRGB::kPortPosition, info(position));
        encoder->connectParameterPort(HB_View_EncoderRGB::kPortRed, info(colour[0]));
        encoder->connectParameterPort(HB_View_EncoderRGB::kPortGreen, info(colour[1]));
        encoder->connectParameterPort(HB_View_EncoderRGB::kPortBlue, info(colour[2]));
        encoder->connectParameterPort(HB_View_EncoderRGB::kPortButton, info(button));
    }
    // A derived destructor's body runs before members and bases are destroyed, so the view manager
    // goes while the bridge still exists.
    ~EncoderRig() { viewMan.reset(); }
    void positionIs(float v) { encoder->setParameterValue(HB_View_EncoderRGB::kPortPosition, &v); }
    // Filters the log down to one id, in sending order and with repeats kept, so a test can
    // compare the whole sequence.
    std::vector<float> sentTo(int32_t id) const
    {
        std::vector<float> out;
        for (const auto& [index, v] : bridge.sent)
            if (index == id) out.push_back(v);
        return out;
    }
    void click(uint32_t modifiers = 0)
    {
        vecT<float> p{32.f, 32.f};
        if (encoder->handleMouseDown(&p, modifiers)) encoder->handleMouseUp(&p, modifiers);
    }
    int32_t position, button;
    int32_t colour[3];
    HB_View_EncoderRGB* encoder;
};

// Records the circles the encoder asks for.
class CircleRecordingContext : public PixelTestContext
{
  public:
    CircleRecordingContext() : PixelTestContext(64, 64) {}
    // Nothing is passed on to the base, so circles leave no pixels, and entries pile up over
    // several draws.
    void strokeCircle(const vec2& centre, float radius, float width) override
    {
        strokes.push_back({centre.x, centre.y, radius, width});
    }
    void fillCircle(const vec2& centre, float radius) override
    {
        fills.push_back({centre.x, centre.y, radius, 0.f});
    }
    std::vector<std::array<float, 4>> strokes, fills;
};

} // namespace

TEST(HB_View_EncoderRGB, TheWheelWrapsAroundTwentyFourSteps)
{
    // 0 + 50 is 50, less two turns is 2; 5 - 30 is -25, plus two turns is 23. In C++ -25 % 24 is
    // -1, so a remainder alone does not wrap a negative sum.
    const struct
    {
        float from;
        int dy;
        float sent;
    } cases[] = {{23.f, 1, 0.f}, {0.f, -1, 23.f}, {0.f, 50, 2.f}, {5.f, -30, 23.f}};
    for (const auto& c : cases)
    {
        EncoderRig rig;
        rig.positionIs(c.from);
        rig.encoder->handleMouseWheel(0, c.dy, 0, nullptr, 0);
        // A wheel event of many steps makes one send, not one per step; the assert also keeps
        // back() off an empty list.
        ASSERT_EQ(rig.sentTo(rig.position).size(), 1u) << c.from << " " << c.dy;
        EXPECT_EQ(rig.sentTo(rig.position).back(), c.sent) << c.from << " " << c.dy;
        EXPECT_EQ(rig.encoder->getPosition(), static_cast<int32_t>(c.sent));
    }
}

TEST(HB_View_EncoderRGB, ArrivingPositionsRoundHalfUpAndAreNotSentBack)
{
    EncoderRig rig;
    rig.positionIs(5.5f);
    EXPECT_EQ(rig.encoder->getPosition(), 6);
    rig.positionIs(5.49f);
    EXPECT_EQ(rig.encoder->getPosition(), 5);
    // Nothing goes out even though rounding changed both values, 5.5 to 6 and 5.49 to 5.
    EXPECT_TRUE(rig.bridge.sent.empty());
}

TEST(HB_View_EncoderRGB, APlainClickPulsesTheButtonForThreeTicks)
{
    EncoderRig rig;
    rig.click();
    EXPECT_EQ(rig.sentTo(rig.button), std::vector<float>{1.f});
    EXPECT_TRUE(rig.encoder->isPressed());
    rig.encoder->timer();
    rig.encoder->timer();
    EXPECT_EQ(rig.sentTo(rig.button), std::vector<float>{1.f});
    rig.encoder->timer();
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(rig.sentTo(rig.button), (std::vector<float>{1.f, 0.f}));
    EXPECT_FALSE(rig.encoder->isPressed());
    rig.encoder->timer();
    EXPECT_EQ(rig.sentTo(rig.button).size(), 2u);
}

TEST(HB_View_EncoderRGB, AControlClickLatchesUntilTheNextClickIsReleased)
{
    EncoderRig rig;
    rig.click(HB_ViewControl::kModifierContext);
    EXPECT_TRUE(rig.encoder->isLatched());
    // Ten ticks are well past the three that end a plain pulse, so the latch must be holding the
    // button.
    for (int i = 0; i < 10; ++i)
        rig.encoder->timer();
    EXPECT_EQ(rig.sentTo(rig.button), std::vector<float>{1.f});

    vecT<float> p{32.f, 32.f};
    EXPECT_TRUE(rig.encoder->handleMouseDown(&p, 0));
    EXPECT_EQ(rig.sentTo(rig.button), std::vector<float>{1.f}); // the press itself sends nothing
    rig.encoder->handleMouseUp(&p, 0);
    EXPECT_EQ(rig.sentTo(rig.button), (std::vector<float>{1.f, 0.f}));
    EXPECT_FALSE(rig.encoder->isPressed());
}

TEST(HB_View_EncoderRGB, MetersRedrawOnlyWhenTheyChange)
{
    EncoderRig rig;
    // The first poll takes up the starting meter values, so that any redraw it causes is not
    // counted below.
    rig.encoder->timer();
    const int32_t before = rig.encoder->getRedrawCount();
    rig.encoder->timer();
    EXPECT_EQ(rig.encoder->getRedrawCount(), before);
    // Two colours change before one tick and together cost a single redraw.
    rig.bridge.values[static_cast<size_t>(rig.colour[1])] = 0.5f;
    rig.bridge.values[static_cast<size_t>(rig.colour[2])] = 0.25f;
    rig.encoder->timer();
    EXPECT_EQ(rig.encoder->getRedrawCount(), before + 1);
    rig.encoder->timer();
    EXPECT_EQ(rig.encoder->getRedrawCount(), before + 1);
}

TEST(HB_View_EncoderRGB, TheRingIsStrokedAndFilledWhilePressed)
{
    EncoderRig rig;
    CircleRecordingContext context;
    rig.encoder->draw(&context, rig.encoder->getBounds());
    ASSERT_EQ(context.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(context.strokes[0][0], 32.f);
    EXPECT_FLOAT_EQ(context.strokes[0][2], 25.8f);
    EXPECT_FLOAT_EQ(context.strokes[0][3], 6.f);
    rig.click();
    rig.encoder->draw(&context, rig.encoder->getBounds());
    // The fill reaches the outer edge of the ring's stroke: 25.8 + 6 / 2 = 28.8. The list is not
    // cleared between the draws, so a size of 1 also shows that the unpressed draw filled nothing.
    ASSERT_EQ(context.fills.size(), 1u);
    EXPECT_FLOAT_EQ(context.fills[0][2], 28.8f);
}

TEST(HB_View_EncoderRGB, PicturesOfRingAndPad)
{
    const struct
    {
        bool pad;
        bool pressed;
        const char* reference;
    } cases[] = {{false, false, "ring.png"}, {false, true, "ring-pressed.png"}, {true, false, "pad.png"}};
    for (const auto& c : cases)
    {
        EncoderRig rig;
        rig.bridge.values[static_cast<size_t>(rig.colour[0])] = 0.9f;
        rig.bridge.values[static_cast<size_t>(rig.colour[1])] = 0.5f;
        rig.bridge.values[static_cast<size_t>(rig.colour[2])] = 0.1f;
        // The colours are polled on a tick, so this must come before draw().
        rig.encoder->timer();
        rig.encoder->setProperty("Pad Mode", 0, c.pad ? "YES" : "NO");
        // No tick follows the click, so the pulse is still on when the picture is drawn.
        if (c.pressed) rig.click();
        PixelTestContext context(64, 64);
        SavePngOnFailure save(context);
        rig.encoder->draw(&context, rig.encoder->getBounds());
        expectPremultiplied(context);
        expectImage(context, std::string("tests/data/HB_View/EncoderRGB/") + c.reference);
    }
}

TEST(HB_View_EncoderRGB, PadModeIsAScriptProperty)
{
    EncoderRig rig;
    EXPECT_FALSE(rig.encoder->isPadMode());
    rig.encoder->setProperty("Pad Mode", 0, "YES");
    EXPECT_TRUE(rig.encoder->isPadMode());
}
