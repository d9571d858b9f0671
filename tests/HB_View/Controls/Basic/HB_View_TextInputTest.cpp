/*
 * Tests an editable text field inside a headless view rig. A skin places the field and ties it to
 * a text parameter, and a bridge supplies that parameter's text and records what the field sends
 * back. The tests begin an edit by click or by Return, end it by typing or by an end message, then
 * look at three outlets: the field's own text, the delegate's record and the bridge's sent texts.
 * Other tests drive the reload message, the key delegate, the length limit and a drawn placeholder
 * directly through the control.
 */
#include "Controls/Basic/HB_View_TextInput.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

class RecordingTextDelegate : public HB_TextInputDelegate
{
  public:
    void textInputEnded(HB_ViewControl*, const char* text, bool cancelled) override
    {
        // Text and cancel flag fold into one string, so a single vector comparison checks how
        // often the edit ended, with what text and in which way.
        ended.emplace_back(std::string(text) + (cancelled ? " (cancelled)" : ""));
    }
    std::vector<std::string> ended;
};

class RecordingKeyDelegate : public HB_View_KeyDelegate
{
  public:
    bool keyDelegate_handleKey(HB_ViewControl*, int32_t character, uint32_t) override
    {
        // The key is noted and reported as handled, so a true result from the field's key handler
        // can be traced to this delegate.
        keys.push_back(character);
        return true;
    }
    std::vector<int32_t> keys;
};

// The text parameter's value as the view interface reads it.
class TextBridge : public RigBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        // The returned pointer belongs to the text member: assigning a new string may invalidate
        // it, so a reader has to fetch it again after a change. While textIndex is still -1,
        // ordinary indices fall through to the base bridge.
        return index == textIndex ? text.c_str() : RigBridge::getParameterValue(index);
    }
    int32_t textIndex = -1;
    std::string text = "Init";
};

const char kFieldSkin[] = "CONTROL type='TextInput' name='Name' parent='root' bounds='10 10 120 16'\n"
                          "PARAMETER control='Name' port='Text' module='Osc1' parameter='Name'\n";

struct FieldRig
{
    FieldRig()
    {
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // The index exists only once the parameter has been added, so it is stored here, both for
        // the tests' expectations and for the bridge, which uses it to tell the text parameter
        // from the others.
        options.parameters = [this](RigBridge& b) {
            textIndex = b.add(HB_parameter("Name", "Name", 0x604, kUnitGeneric, 0.f, 32.f, 0.f), 1, 0.f);
            bridge.textIndex = textIndex;
        };
        rig = std::make_unique<ViewTestRig>(kFieldSkin, 140, 40, options);
        field = rig->controlAs<HB_View_TextInput>("Name");
    }
    // Declared ahead of the rig because members are destroyed in reverse order: the rig holds this
    // bridge's address and must go first.
    TextBridge bridge;
    int32_t textIndex = -1;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_TextInput* field = nullptr;
};

TEST(TextInput, ConfirmedEditSendsTheText)
{
    FieldRig f;
    ASSERT_NE(f.field, nullptr);
    RecordingTextDelegate delegate;
    f.field->textDelegate = &delegate;
    f.rig->click("Name");
    EXPECT_TRUE(f.field->isEditing());
    ASSERT_TRUE(f.rig->type("Bright lead"));
    EXPECT_FALSE(f.field->isEditing());
    EXPECT_STREQ(f.field->getText(), "Bright lead");
    EXPECT_EQ(delegate.ended, std::vector<std::string>{"Bright lead"});
    ASSERT_FALSE(f.bridge.sentTexts.empty());
    EXPECT_EQ(f.bridge.sentTexts.back(), (std::pair<int32_t, std::string>{f.textIndex, "Bright lead"}));
}

TEST(TextInput, CancelledEditKeepsTheOldTextAndSendsNothing)
{
    FieldRig f;
    ASSERT_NE(f.field, nullptr);
    // Set before the delegate is attached and before the sent texts are counted, so nothing this
    // call causes can enter the checks below.
    f.field->setText("Old name");
    RecordingTextDelegate delegate;
    f.field->textDelegate = &delegate;
    ASSERT_TRUE(f.field->handleKeyEvent(13, 0)); // Return starts an edit
    ASSERT_TRUE(f.rig->viewMan().input.has_value());
    // The unfinished text goes straight into the edit buffer. The end message then carries 1 as
    // its cancel flag, and the delegate must get the kept "Old name", not "half typed".
    std::strcpy(f.rig->viewMan().input->text, "half typed");
    const size_t sentBefore = f.bridge.sentTexts.size();
    f.field->receiveMessage(&f.rig->viewMan(), HB_View_TextInput::kMessageTextInputEnded, 1, nullptr);
    EXPECT_STREQ(f.field->getText(), "Old name");
    EXPECT_EQ(delegate.ended, std::vector<std::string>{"Old name (cancelled)"});
    EXPECT_EQ(f.bridge.sentTexts.size(), sentBefore);
    EXPECT_TRUE(f.rig->gestures().empty());
    EXPECT_TRUE(f.rig->undoSteps().empty());
}

TEST(TextInput, PresetMessageReloadsTheText)
{
    FieldRig f;
    ASSERT_NE(f.field, nullptr);
    f.bridge.text = "From preset";
    // Changing the bridge's text does not touch the field; this message makes it read the
    // parameter again. No view manager is passed, so the reload has to work without one.
    f.field->receiveMessage(nullptr, HB_View_TextInput::kMessagePresetChanged, 0, nullptr);
    EXPECT_STREQ(f.field->getText(), "From preset");
}

TEST(TextInput, CommandBackspaceReachesOnlyASetKeyDelegate)
{
    FieldRig f;
    ASSERT_NE(f.field, nullptr);
    // Three presses of key 8: Command without a delegate is refused, no modifier with a delegate
    // is refused, and Command with a delegate is handled. The record therefore holds a single 8.
    EXPECT_FALSE(f.field->handleKeyEvent(8, HB_ViewControl::kModifierCommand));
    RecordingKeyDelegate delegate;
    f.field->keyDelegate = &delegate;
    EXPECT_FALSE(f.field->handleKeyEvent(8, 0));
    EXPECT_TRUE(f.field->handleKeyEvent(8, HB_ViewControl::kModifierCommand));
    EXPECT_EQ(delegate.keys, std::vector<int32_t>{8});
    EXPECT_TRUE(f.field->canTakeKeyFocus());
}

TEST(TextInput, MaximumLengthNeverExceedsTheStorage)
{
    FieldRig f;
    ASSERT_NE(f.field, nullptr);
    // Each pair is the limit set and the size handed to the edit. 0 means no limit of its own and
    // gives 256, 12 passes unchanged, and 5000 is cut to 256.
    for (const auto& [set, handed] : {std::pair{0, 256}, std::pair{12, 12}, std::pair{5000, 256}})
    {
        f.field->maximumLength = set;
        f.rig->click("Name");
        ASSERT_TRUE(f.rig->viewMan().input.has_value());
        EXPECT_EQ(f.rig->viewMan().input->size, handed);
        // Typing completes the edit, so the next round's click opens a new one that takes up the
        // new limit.
        f.rig->type("x");
    }
}

TEST(TextInput, PlaceholderPicture)
{
    // Both fields carry the same replacement text but only "Full" has a label text, so one picture
    // covers the empty and the filled state.
    const std::string skin = "COLOUR name='field' rgba='283038ff'\n"
                             "COLOUR name='ink' rgba='f0f0e0ff'\n"
                             "COLOUR name='hint' rgba='8090a0ff'\n"
                             "CONTROL type='TextInput' name='Empty' parent='root' bounds='10 8 120 16'\n"
                             "PROPERTY control='Empty' name='empty string replace' id='0' value='Search presets'\n"
                             "CONTROL type='TextInput' name='Full' parent='root' bounds='10 32 120 16'\n"
                             "PROPERTY control='Full' name='labeltext' id='0' value='Warm pad'\n"
                             "PROPERTY control='Full' name='empty string replace' id='0' value='Search presets'\n";
    std::string lines = skin;
    for (const char* name : {"Empty", "Full"})
        for (const auto& [slot, colour] : {std::pair{0, "field"}, std::pair{2, "ink"}, std::pair{4, "hint"}})
            lines += std::string("PROPERTY control='") + name + "' name='colours' id='" + std::to_string(slot) +
                     "' value='" + colour + "'\n";
    ViewTestRig rig(lines, 140, 56);
    EXPECT_STREQ(rig.controlAs<HB_View_TextInput>("Empty")->getPlaceholder(), "Search presets");
    rig.expectImage("tests/data/HB_View/Controls/text-input-placeholder.png");
}

} // namespace
