// The simple keyboard: its layout, velocity from the click height, one latched mouse note at a
// time, release of engine-held keys, and the key meter's thick bottom stroke.

#include "Controls/Keyboards/HB_View_Keyboard.h"

#include "../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using basiccontrolstest::intRange;
using basiccontrolstest::Rig;

namespace
{

// Drives one 720 x 108 keyboard through a recording bridge instead of a real engine. Clicks go in
// through the mouse handlers, and what they cause is read back from bridge.sent as (key, velocity)
// pairs. In the other direction, engineHolds() places a set of bits in bridge.texts and calls
// timer() so that the keyboard takes it in. Each test builds its own rig, so a latched note does
// not carry over into the next test.
constexpr float kWhite = 20.f; // 720 / 36

struct KeyboardRig : Rig
{
    KeyboardRig()
    {
        key = bridge.add(intRange("GuiKey", 0.f, 127.f), 1, 0.f);
        velocity = bridge.add(intRange("GuiVel", 0.f, 127.f), 1, 0.f);
        pressed = bridge.add(HB_parameter("KeyP", "KeyP", 260, kUnitGeneric, 0.f, 16.f, 0.f), 1, 0.f);
        keyboard = make<HB_View_Keyboard>({0.f, 0.f, 720.f, 108.f});
        keyboard->connectParameterPort(HB_View_Keyboard::kPortInternalKey, info(key));
        keyboard->connectParameterPort(HB_View_Keyboard::kPortInternalVel, info(velocity));
        keyboard->connectParameterPort(HB_View_Keyboard::kPortKeyPressed, info(pressed));
    }
    // Reports exactly these notes as held, in place of the previous report. Each note is one bit,
    // counted from the lowest bit of byte 0: note 60 sets bit 4 of byte 7. Notes index the block
    // directly, so they have to be non-negative and fit into it.
    void engineHolds(std::initializer_list<int> notes)
    {
        HB_View_Keyboard::PressedKeys block{};
        for (int n : notes)
            block[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1u << (n % 8));
        bridge.texts.clear();
        // The length is passed along because the block contains zero bytes. Built from the pointer
        // alone, the string would end at the first of them, which for note 60 is byte 0.
        bridge.texts.emplace_back(pressed,
                                  std::string(reinterpret_cast<const char*>(block.data()), block.size()));
        keyboard->timer();
    }
    void click(float x, float y)
    {
        const vecT<float> p{x, y};
        keyboard->handleMouseDown(&p, 0);
        keyboard->handleMouseUp(&p, 0);
    }
    // (key, velocity) pairs in the order the ports sent them
    std::vector<std::pair<float, float>> notesSent() const
    {
        std::vector<std::pair<float, float>> notes;
        // A velocity completes a note, so its key has to be sent first. The -1 makes a velocity
        // without any key stand out; a velocity that follows without a new key is paired with the
        // last one.
        float k = -1.f;
        for (const auto& [index, value] : bridge.sent)
            if (index == key)
                k = value;
            else if (index == velocity)
                notes.emplace_back(k, value);
        return notes;
    }
    int32_t key, velocity, pressed;
    HB_View_Keyboard* keyboard;
};

TEST(HB_View_Keyboard, SixtyOneKeysAndTheirVelocities)
{
    KeyboardRig rig;
    EXPECT_EQ(rig.keyboard->getWhites(), 36);
    EXPECT_EQ(rig.keyboard->getBlacks(), 25);
    // The expected velocities fit 128 - int(127 * y / depth), with a depth of 108 for white keys
    // and 70 for black ones: at y = 90, 105.8 is cut to 105, which leaves 23. Seven white keys
    // make an octave, so white key 14 is 36 + 24 = 60.
    const struct
    {
        float x, y;
        int note, velocity;
    } cases[] = {
        {2.f, 0.f, 36, 128},                 // the top edge of C computes 128
        {2.f, 107.f, 36, 3},                 // near the bottom quiet
        {kWhite * 1.f + 2.f, 80.f, 38, 34},  // D below the black keys
        {kWhite * 0.85f, 10.f, 37, 110},     // C# over its own depth of 70 px
        {kWhite * 14.f + 5.f, 90.f, 60, 23}, // middle C
        {719.f, 90.f, 96, 23},               // the top C
    };
    for (const auto& c : cases)
    {
        const HB_View_Keyboard::Hit hit = rig.keyboard->keyAt({c.x, c.y});
        EXPECT_EQ(hit.note, c.note) << c.x << "," << c.y;
        EXPECT_EQ(hit.velocity, c.velocity) << c.x << "," << c.y;
    }
    rig.click(2.f, 0.f);
    ASSERT_FALSE(rig.notesSent().empty());
    EXPECT_EQ(rig.notesSent().back(), std::make_pair(36.f, 127.f)); // the port keeps to the parameter's range
}

TEST(HB_View_Keyboard, OneLatchedNoteAndHeldKeysRelease)
{
    KeyboardRig rig;
    rig.click(2.f, 100.f);                // C
    rig.click(kWhite * 2.f + 2.f, 100.f); // E releases C first
    const std::vector<std::pair<float, float>> sent = rig.notesSent();
    // C on, C off, E on: a release at mouse-up would add further zero velocities.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, 36.f);
    EXPECT_GT(sent[0].second, 0.f);
    EXPECT_EQ(sent[1], std::make_pair(36.f, 0.f));
    EXPECT_EQ(sent[2].first, 40.f);
    EXPECT_GT(sent[2].second, 0.f);

    // a key the engine reports held is released by a click
    rig.engineHolds({60});
    EXPECT_TRUE(rig.keyboard->isShownHeld(60));
    rig.click(kWhite * 14.f + 5.f, 100.f);
    EXPECT_EQ(rig.notesSent().back(), std::make_pair(60.f, 0.f));
    EXPECT_FALSE(rig.keyboard->isShownHeld(200));
}

TEST(HB_View_Keyboard, TheKeyMeterGetsAThickBottomStroke)
{
    KeyboardRig rig;
    HB_Colour back, border;
    back.setRGBA(0.95f, 0.95f, 0.93f, 1.f);
    border.setRGBA(0.1f, 0.1f, 0.1f, 1.f);
    rig.keyboard->setColour(&back, HB_View_Keyboard::kColourBackground);
    rig.keyboard->setColour(&border, HB_View_Keyboard::kColourBorder);
    const float sixty = 60.f;
    rig.keyboard->setParameterValue(HB_View_Keyboard::kPortKeyMeter, &sixty);
    // Four rows taller than the keyboard, so a stroke reaching past its bottom edge at y = 108 is
    // still counted.
    PixelTestContext context(720, 112);
    context.clear();
    rig.keyboard->draw(&context, rig.keyboard->getBounds());
    expectPremultiplied(context);
    expectImage(context, "tests/data/HB_View/Controls/keyboard-meter-60.png");
    // Counts the dark rows at the bottom of one column. The alpha test keeps out uncovered pixels,
    // whose colour value is low as well.
    const auto strokeRows = [&](int x)
    {
        int rows = 0;
        for (int y = 98; y < 112; ++y)
            if (context.pixel(x, y)[0] < 128 && context.pixel(x, y)[3] > 128) ++rows;
        return rows;
    };
    EXPECT_GE(strokeRows(static_cast<int>(kWhite * 14.f + 10.f)), 3); // note 60
    EXPECT_LE(strokeRows(static_cast<int>(kWhite * 15.f + 10.f)), 1); // note 62
    // Both colours are declared after the rig and so are destroyed before it; the keyboard is
    // detached from them while they still exist.
    rig.keyboard->setColour(nullptr, HB_View_Keyboard::kColourBackground);
    rig.keyboard->setColour(nullptr, HB_View_Keyboard::kColourBorder);
}

} // namespace
