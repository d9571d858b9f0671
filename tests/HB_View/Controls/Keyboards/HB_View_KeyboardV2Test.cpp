// The keyboard V2: its layout with and without images, key and velocity under the pointer, the
// mouse note, pitch-class marks and scales, the one-octave note-set mode, "Stop All Notes" and
// the picture of held keys with marks.

#include "Controls/Keyboards/HB_View_KeyboardV2.h"

#include "../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/NativeMenuRig.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using basiccontrolstest::intRange;
using basiccontrolstest::Rig;

namespace
{

// Plays a 720 x 108 keyboard through a bridge that records what its ports send, and compares
// notes, note-set bits, menus, log lines and pictures with fixed values. The rig has two forms:
// with the playing ports bound a click sends keys and velocities, with only the note set bound it
// toggles pitch classes. Held keys come in through engineHolds(), which puts a report in the
// bridge and runs the timer. Marks need a draw before they can be clicked, so a test that uses
// their rectangles calls paint() first.
constexpr float kWhiteKey = 20.f; // 720 / 36

struct KeyboardV2Rig : Rig
{
    // withPlaying false: only "QuantizeBits" is bound (note-set mode)
    explicit KeyboardV2Rig(bool withPlaying = true)
    {
        key = bridge.add(intRange("GuiKey", 0.f, 127.f), 1, 0.f);
        velocity = bridge.add(intRange("GuiVel", 0.f, 127.f), 1, 0.f);
        pressed = bridge.add(HB_parameter("KeyP", "KeyP", 260, kUnitGeneric, 0.f, 16.f, 0.f), 1, 0.f);
        // 4085 is 0xFF5: every pitch class except 1 and 3 (C# and D#) starts switched on. The
        // tests that toggle bits count from this value.
        bits = bridge.add(intRange("Scale", 0.f, 4095.f), 1, 4085.f);
        mode = bridge.add(intRange("Mode", 0.f, 1.f), 1, 0.f);
        keyboard = make<HB_View_KeyboardV2>({0.f, 0.f, 720.f, 108.f});
        // The parameters exist in the bridge in both forms; only the bindings differ. Binding any
        // of these in the note-set form would change what that test sets up.
        if (withPlaying)
        {
            keyboard->connectParameterPort(HB_View_KeyboardV2::kPortInternalKey, info(key));
            keyboard->connectParameterPort(HB_View_KeyboardV2::kPortInternalVel, info(velocity));
            keyboard->connectParameterPort(HB_View_KeyboardV2::kPortKeyPressed, info(pressed));
            keyboard->connectParameterPort(HB_View_KeyboardV2::kPortParameterMode, info(mode));
        }
        keyboard->connectParameterPort(HB_View_KeyboardV2::kPortQuantizeBits, info(bits));
    }
    // Replaces the held-note report and lets the timer read it, one bit per note: 61 is bit 5 of
    // byte 7. An empty list is a report as well, saying that nothing is held, and the "Stop All
    // Notes" test depends on that.
    void engineHolds(std::initializer_list<int> notes)
    {
        HB_View_KeyboardV2::KeySet block{};
        for (int n : notes)
            block[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1u << (n % 8));
        bridge.texts.clear();
        bridge.texts.emplace_back(pressed,
                                  std::string(reinterpret_cast<const char*>(block.data()), block.size()));
        keyboard->timer();
    }
    // Returns whether the mouse-down left an edit open. If it closed at once, as a mark or a pitch
    // class does, no mouse-up is sent, because there is no edit left to end.
    bool click(float x, float y, uint32_t modifiers = 0)
    {
        const vecT<float> p{x, y};
        const bool open = keyboard->handleMouseDown(&p, modifiers);
        if (open) keyboard->handleMouseUp(&p, modifiers);
        return open;
    }
    // (key, velocity) pairs in the order the ports sent them
    std::vector<std::pair<float, float>> notesSent() const
    {
        std::vector<std::pair<float, float>> notes;
        // Keys only set the pairing and velocities complete it, so a key change alone adds no
        // note. A pair starting with -1 would mean that a velocity went out before any key.
        float k = -1.f;
        for (const auto& [index, value] : bridge.sent)
            if (index == key)
                k = value;
            else if (index == velocity)
                notes.emplace_back(k, value);
        return notes;
    }
    // Draws once, as the editor would, so the marks have their places.
    void paint(PixelTestContext& context)
    {
        context.clear();
        keyboard->draw(&context, keyboard->getBounds());
    }
    int32_t key, velocity, pressed, bits, mode;
    HB_View_KeyboardV2* keyboard;
};

TEST(HB_View_KeyboardV2, SixtyOneKeysFillTheWidthFromNote36To96)
{
    KeyboardV2Rig rig;
    HB_View_KeyboardV2* k = rig.keyboard;
    EXPECT_EQ(k->getWhiteKeyCount(), 36);
    EXPECT_EQ(k->getKeyCount(), 61);
    EXPECT_EQ(k->getWhites(), 36);
    EXPECT_EQ(k->getBlacks(), 25);
    EXPECT_EQ(k->getOctaves(), 5);
    EXPECT_FLOAT_EQ(k->getWhiteWidth(), kWhiteKey);
    EXPECT_EQ(k->getJustWhite(), 70.f);
    // An octave is seven white keys, 140 px. At x = 18 the height decides: y = 10 is in the 70 px
    // black zone and gives C#, y = 71 is below it and gives the white C. For B, 130 / 20 falls in
    // white key 6, which is 36 + 11 = 47.
    const struct
    {
        float x, y;
        int note;
    } cases[] = {
        {1.f, 100.f, 36},                    // the leftmost key
        {719.f, 100.f, 96},                  // the top C
        {715.f, 5.f, 96},                    // the top C in the black-key zone
        {kWhiteKey * 0.9f, 10.f, 37},        // C# (centre 0.13 x 140)
        {kWhiteKey * 0.9f, 71.f, 36},        // just below the black zone: the white C
        {kWhiteKey * 14.f + 5.f, 100.f, 60}, // middle C
        {kWhiteKey * 6.5f, 10.f, 47},        // B
    };
    for (const auto& c : cases)
        EXPECT_EQ(k->keyAtPoint({c.x, c.y}), c.note) << c.x << "," << c.y;
}

TEST(HB_View_KeyboardV2, TheKeyImageSetsTheWhiteKeysAndTheKeyCount)
{
    KeyboardV2Rig rig;
    basiccontrolstest::FrameRecordingGraphic topC(rig.viewMan.get()), background(rig.viewMan.get());
    topC.setWidth(20.f);
    topC.setHeight(108.f);
    background.setHeight(108.f);
    rig.keyboard->setGraphic(&topC, HB_View_KeyboardV2::kGraphicTopC);
    rig.keyboard->setGraphic(&background, HB_View_KeyboardV2::kGraphicBackground);
    // White keys are the background width over the 20 px key width. Only full octaves count
    // towards the keys, plus the top C: 35 / 7 = 5 octaves give 5 * 12 + 1 = 61, while 34 whites
    // hold just 4 and give 49.
    const struct
    {
        float backgroundWidth;
        int whites, keys;
    } cases[] = {{720.f, 36, 61}, {700.f, 35, 61}, {680.f, 34, 49}};
    for (const auto& c : cases)
    {
        background.setWidth(c.backgroundWidth);
        // The width changes on a graphic that is already set, so the layout is recomputed
        // explicitly before the counts are read.
        rig.keyboard->updateLayout();
        EXPECT_EQ(rig.keyboard->getWhiteKeyCount(), c.whites) << c.backgroundWidth;
        EXPECT_EQ(rig.keyboard->getKeyCount(), c.keys) << c.backgroundWidth;
    }
    // The graphics are declared after the rig and are destroyed before it, so they are taken off
    // the keyboard first.
    rig.keyboard->setGraphic(nullptr, HB_View_KeyboardV2::kGraphicTopC);
    rig.keyboard->setGraphic(nullptr, HB_View_KeyboardV2::kGraphicBackground);
}

TEST(HB_View_KeyboardV2, VelocityFollowsTheClickHeightAndATopEdgeClickStillPlays)
{
    KeyboardV2Rig rig;
    HB_View_KeyboardV2* k = rig.keyboard;
    EXPECT_EQ(k->velocityAtPoint({2.f, 0.f}, 36), 0);
    EXPECT_EQ(k->velocityAtPoint({2.f, 108.f}, 36), 127);
    // Half of the depth gives 127 * 0.5 = 63.5, which is cut to 63.
    EXPECT_EQ(k->velocityAtPoint({18.f, 35.f}, 37), 63); // a black key over its own depth of 70 px

    // a velocity of 0 would be a release: the top edge plays at 1
    k->setProperty("controlMode", 0, "0");
    // With controlMode 0 the note stays on after the mouse-up, so the last pair is the note-on
    // itself and not its release.
    rig.click(2.f, 0.f);
    ASSERT_FALSE(rig.notesSent().empty());
    EXPECT_EQ(rig.notesSent().back(), std::make_pair(36.f, 1.f));
    rig.click(kWhiteKey * 2.f + 2.f, 108.f); // E, loud, releases C first
    const auto sent = rig.notesSent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], std::make_pair(36.f, 0.f));
    EXPECT_EQ(sent[2], std::make_pair(40.f, 127.f));
}

TEST(HB_View_KeyboardV2, TheMouseNoteHeldKeysAndTheVelocityNudge)
{
    // controlMode 0: a second click on the mouse note while the engine holds it releases it
    KeyboardV2Rig rig;
    rig.keyboard->setProperty("controlMode", 0, "0");
    rig.click(kWhiteKey * 14.f + 5.f, 100.f);
    // Makes 60 both the mouse note and a held key, while 64 is held without having been clicked.
    // The next two clicks tell these cases apart.
    rig.engineHolds({60, 64});
    rig.click(kWhiteKey * 14.f + 5.f, 100.f);
    EXPECT_EQ(rig.notesSent().back(), std::make_pair(60.f, 0.f));
    // a held key the mouse did not play is left alone
    const size_t before = rig.notesSent().size();
    // White key 16 is E, note 64. The click must send neither a release nor a new note, so the
    // count stays the same.
    rig.click(kWhiteKey * 16.f + 5.f, 100.f);
    EXPECT_EQ(rig.notesSent().size(), before);

    // mode 1: two clicks at one height differ by one, the first note stays on
    KeyboardV2Rig nudge;
    nudge.keyboard->setProperty("controlMode", 0, "0");
    // Written straight into the bridge's values, so the mode change does not appear among the sent
    // values.
    nudge.bridge.values[size_t(nudge.mode)] = 1.f;
    nudge.click(2.f, 80.f);
    nudge.click(kWhiteKey + 2.f, 80.f);
    const auto sent = nudge.notesSent();
    // Two pairs mean that no (36, 0) came between the notes, unlike in mode 0, where the second
    // click releases the first note.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second, sent[0].second + 1.f);
    EXPECT_EQ(sent[1].first, 38.f);

    // controlMode 1 (new keyboards): the mouse-up releases
    KeyboardV2Rig release;
    release.click(2.f, 50.f);
    EXPECT_EQ(release.notesSent().back(), std::make_pair(36.f, 0.f));
}

TEST(HB_View_KeyboardV2, MarksToggleAndTheMajorScaleOnEFillsTheSet)
{
    KeyboardV2Rig rig;
    PixelTestContext context(720, 108);
    rig.paint(context);
    const HB_Rect cs = rig.keyboard->getMarkRect(1);
    EXPECT_FALSE(rig.click(cs.x + cs.w * 0.5f, cs.y + cs.h * 0.5f)); // the edit closes at once
    // C# starts switched off, so the toggle turns 0xFF5 into 0xFF7. The parameter is compared as
    // well, to show that the change left the keyboard.
    EXPECT_EQ(rig.keyboard->getQuantizeBits(), 0xFF5 ^ 0x2);
    EXPECT_EQ(rig.value(rig.bits), float(0xFF5 ^ 0x2));

    const HB_Rect e = rig.keyboard->getMarkRect(4);
    LogCapture log;
    rig.click(e.x + e.w * 0.5f, e.y + e.h * 0.5f, HB_ViewControl::kModifierContext);
    EXPECT_EQ(rig.keyboard->getMarkKey(), 4);
    const std::vector<std::string> items = nativemenurig::itemsOf(*rig.viewMan, nullptr);
    EXPECT_NE(std::find(items.begin(), items.end(), "Stop All Notes"), items.end());
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "Major"));
    // From E (4) the steps 2-2-1-2-2-2-1 reach 6, 8, 9, 11, 1, 3 and E again. Bits 1, 3, 4, 6, 8,
    // 9 and 11 make 0xB5A.
    EXPECT_EQ(rig.keyboard->getQuantizeBits(), 0xB5A);
    EXPECT_EQ(rig.value(rig.bits), float(0xB5A));
    EXPECT_TRUE(log.contains("Setting key 4 to Major - W-W-H-W-W-W-H"));
    EXPECT_FALSE(log.contains("ALERT!"));
}

TEST(HB_View_KeyboardV2, StopAllNotesHidesHeldKeysUntilTheEngineLetsThemGo)
{
    KeyboardV2Rig rig;
    rig.engineHolds({48, 60});
    ASSERT_TRUE(rig.keyboard->isShown(60));
    rig.keyboard->stopAllNotes();
    ASSERT_EQ(rig.bridge.commands.size(), 1u);
    EXPECT_EQ(rig.bridge.commands[0],
              std::make_tuple(std::string("AudioObject"), std::string("StopAllNotes"), std::string("all")));
    // The keys disappear at once, without waiting for a timer call or a new report from the
    // engine.
    EXPECT_FALSE(rig.keyboard->isShown(60));
    const auto sent = rig.notesSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::make_pair(48.f, 0.f));
    EXPECT_EQ(sent[1], std::make_pair(60.f, 0.f));

    rig.engineHolds({48, 60}); // the engine still holds them: hidden
    EXPECT_FALSE(rig.keyboard->isShown(60));
    // The empty report ends the hiding. Without it, the following report of 60 would look like the
    // same note still being held.
    rig.engineHolds({});
    rig.engineHolds({60}); // held again after a release: shown
    EXPECT_TRUE(rig.keyboard->isShown(60));
    EXPECT_FALSE(rig.keyboard->isShown(48));
}

TEST(HB_View_KeyboardV2, WithOnlyTheNoteSetBoundOneOctaveTogglesPitchClasses)
{
    KeyboardV2Rig rig(false);
    ASSERT_TRUE(rig.keyboard->isNoteSetMode());
    EXPECT_EQ(rig.keyboard->getKeyCount(), 12);
    EXPECT_EQ(rig.keyboard->getWhiteKeyCount(), 7);
    // Seven white keys share the whole width, about 103 px each, so 1.5 widths is the middle of D,
    // pitch class 2.
    const float white = 720.f / 7.f;
    EXPECT_FALSE(rig.click(white * 1.5f, 100.f)); // D
    EXPECT_EQ(rig.keyboard->getQuantizeBits(), 0xFF5 ^ (1 << 2));
    EXPECT_FALSE(rig.click(white * 1.5f, 100.f));
    EXPECT_EQ(rig.keyboard->getQuantizeBits(), 0xFF5);
    // The key and velocity ports are unbound here, so toggling must not leave any note behind.
    EXPECT_TRUE(rig.notesSent().empty());

    rig.click(white * 0.5f, 100.f, HB_ViewControl::kModifierContext);
    const std::vector<std::string> items = nativemenurig::itemsOf(*rig.viewMan, nullptr);
    EXPECT_EQ(std::find(items.begin(), items.end(), "Stop All Notes"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "Clear"), items.end());
}

TEST(HB_View_KeyboardV2, KeysOutsideTheMidiRangeLeaveTheVelocityTable)
{
    KeyboardV2Rig rig;
    // Both keys lie outside 0 to 127, one on each side. Each is set before its loud velocity, so a
    // velocity stored for a wrong key would show up in the loop below.
    const float far = 200.f, below = -5.f, loud = 127.f;
    rig.keyboard->setParameterValue(HB_View_KeyboardV2::kPortInternalKey, &far);
    rig.keyboard->setParameterValue(HB_View_KeyboardV2::kPortInternalVel, &loud);
    rig.keyboard->setParameterValue(HB_View_KeyboardV2::kPortKeyMeter, &below);
    rig.keyboard->setParameterValue(HB_View_KeyboardV2::kPortVelMeter, &loud);
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(rig.keyboard->getVelocity(n), 0.f) << n;
    // and the quantize bits keep to twelve pitch classes
    const float wide = 1e9f;
    // The value has bits far above the twelfth; they must be dropped, since only bits 0 to 11
    // stand for pitch classes.
    rig.keyboard->setParameterValue(HB_View_KeyboardV2::kPortQuantizeBits, &wide);
    EXPECT_EQ(rig.keyboard->getQuantizeBits() & ~0xFFF, 0);
}

TEST(HB_View_KeyboardV2, ScalePatternsThatBreakTheOctaveAreLoggedAndAppliedAsFarAsTheyGo)
{
    // W moves two semitones and H one, starting at the root, and the steps should end exactly on
    // 12. Eight W steps mark 0, 2, 4, 6, 8 and 10 (0x555) before they run past it; W-W marks 0, 2
    // and 4 (0x15) and never gets there. Roots wrap by octaves, so -8 + 12 = 4.
    const struct
    {
        const char* pattern;
        int root;
        int32_t bits;
        const char* logged; // "" when nothing
    } cases[] = {
        {"W-W-H-W-W-W-H", 4, 0xB5A, ""},                // E major
        {"H-H-H-H-H-H-H-H-H-H-H-H", 0, 0xFFF, ""},      // chromatic
        {"W-W-W-W-W-W-W-W", 0, 0x555, "current > 12"},  // runs past the octave
        {"W-W", 0, 0x15, "ALERT! NotesSet[ 12 ] != 1"}, // stops short of it
        {"9W-H", 0, 0x1, "ALERT! NotesSet[ 12 ] != 1"}, // one step past 12 marks nothing
        {"x?-W-W-H-W-W-W-H", -8, 0xB5A, ""},            // others skipped; root -8 is E
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(HB_View_KeyboardV2::pitchClassesOf(c.pattern, 32, c.root), c.bits) << c.pattern;
        if (*c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << c.pattern;
        else
            EXPECT_TRUE(log.lines().empty()) << c.pattern;
    }
}

TEST(HB_View_KeyboardV2, TheEditMenuTogglesNoteOffOnMouseUp)
{
    KeyboardV2Rig rig;
    LogCapture log;
    HB_NativeMenuEntry item{};
    item.id = 0x20005;
    // A new keyboard has controlMode 1, so the first toggle leads to 0. The result is 1 for the
    // second entry below too, although that one changes nothing, so the mode has to be checked
    // separately.
    EXPECT_EQ(rig.keyboard->handleMenuPerformed({0.f, 0.f}, HB_ViewControl::kEditMenuSource, true, &item), 1);
    EXPECT_EQ(rig.keyboard->getControlMode(), 0);
    EXPECT_TRUE(log.contains("controlMode = 0"));
    item.id = 0x10005; // "vertical" does nothing here
    EXPECT_EQ(rig.keyboard->handleMenuPerformed({0.f, 0.f}, HB_ViewControl::kEditMenuSource, true, &item), 1);
    EXPECT_EQ(rig.keyboard->getControlMode(), 0);
}

TEST(HB_View_KeyboardV2, ThePictureShowsHeldKeysAndMarks)
{
    KeyboardV2Rig rig;
    rig.keyboard->setEditFlags(0);
    // Covers white keys (36, 40, 43), black keys (61, 66) and the last key, 96, in one picture.
    rig.engineHolds({36, 40, 43, 61, 66, 96});
    const float major = float(0xB5A);
    rig.keyboard->setParameterValue(HB_View_KeyboardV2::kPortQuantizeBits, &major);
    PixelTestContext context(720, 108);
    context.clear();
    // The panel has to be filled between clearing and drawing, which is why paint(), which does
    // both in one go, is not used here.
    context.setRGBA32(0x303438ffu); // a dark panel behind the half-opaque keys
    context.fillRect({0.f, 0.f, 720.f, 108.f});
    rig.keyboard->draw(&context, rig.keyboard->getBounds());
    expectPremultiplied(context);
    expectImage(context, "tests/data/HB_View/Controls/keyboard-v2-held-marks.png");
}

TEST(HB_View_KeyboardV2, ScriptLinesAndTheRegistry)
{
    KeyboardV2Rig rig;
    HB_View_KeyboardV2* k = rig.keyboard;
    k->setProperty("RelHeightSeparation", 0, "1.0");
    EXPECT_EQ(k->getJustWhite(), 70.f); // 1.0 is not used
    char* text = nullptr;
    size_t size = 0;
    // The stream allocates the buffer itself. Text and size can be relied on once the stream is
    // closed, so the string is built after fclose() and the buffer is then released with free().
    FILE* f = open_memstream(&text, &size);
    k->outputControl(f);
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    EXPECT_NE(out.find("name='cs_pos_norm' id='0' value='0.130000'"), std::string::npos) << out;
    EXPECT_NE(out.find("name='controlMode' id='0' value='1'"), std::string::npos);
    // The rejected 1.0 must not reach the script either, or loading it would bring the unused
    // value back.
    EXPECT_EQ(out.find("RelHeightSeparation"), std::string::npos);

    k->setProperty("RelHeightSeparation", 0, "0.5");
    // Half of the 108 px height; this value is accepted and moves the lower edge of the black zone
    // from 70 to 54.
    EXPECT_EQ(k->getJustWhite(), 54.f);
    // Creates the control by its registered name. The cast proves that the name leads to this
    // class, and the test deletes the control itself.
    HB_ViewControl* made = rig.viewMan->createControl("KeyboardV2", nullptr);
    ASSERT_NE(dynamic_cast<HB_View_KeyboardV2*>(made), nullptr);
    EXPECT_EQ(made->getBounds().w, 720.f);
    delete made;
}

} // namespace
