/*
 * Exercises HB_View_Label: how it stores, shortens, wraps, animates and edits its text. LabelRig
 * publishes a LabelTextBridge of text parameters, builds an HB_ViewMan on it and creates labels
 * with make. Text then reaches a label through setText, a property, a connected parameter or an
 * answer to the edit dialog. Results are read from the label's getters, from the strings a
 * MeasuringContext records while drawing, or from the texts sent back to the bridge. Parameters
 * are added inside the rig's constructor, because publish runs there before the view manager is
 * built.
 */
#include "Controls/Basic/HB_View_Label.h"

#include "Controls/Basic/HB_View_Knob.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace
{

constexpr uint32_t kTextType = 0x604;

// Texts for text parameters, numbers for the rest.
class LabelTextBridge : public viewcoretest::TableBridge
{
  public:
    // The capacity travels as the parameter's maximum and counts bytes including the terminator,
    // so 32 leaves room for 31 bytes of text. The returned id is also the key into texts.
    int32_t addText(const char* name, float capacity, std::string text, int32_t module = 1)
    {
        const int32_t id = add(HB_parameter(name, name, kTextType, kUnitGeneric, 0.f, capacity, 0.f), module, 0.f);
        texts[id] = std::move(text);
        return id;
    }
    // Ids without an entry in texts fall through to the numeric table. The returned pointer
    // belongs to the string in the map, so it goes stale once that entry is changed.
    const void* getParameterValue(int32_t index) override
    {
        const auto found = texts.find(index);
        if (found != texts.end()) return found->second.c_str();
        return TableBridge::getParameterValue(index);
    }
    std::map<int32_t, std::string> texts;
};

// Every character 6 device pixels wide; records what it is asked to draw.
class MeasuringContext : public PixelTestContext
{
  public:
    MeasuringContext() : PixelTestContext(200, 100) {}
    // strlen counts bytes, so a two-byte character measures 12 and a three-byte one 18. The
    // expected strings in the shortening test depend on this.
    float getTextWidth(const char* text) override { return 6.f * static_cast<float>(std::strlen(text)); }
    void drawText(const char* text, const HB_Rect& box, int, int) override
    {
        drawn.emplace_back(text);
        boxes.push_back(box);
    }
    // Reports three lines of height whatever the text is, so a wrapped text asks for a height
    // other than that of a label 12 units high. The box is not recorded, only the string.
    float drawTextBox(const char* text, const HB_Rect&, int, float lineHeight) override
    {
        drawn.emplace_back(text);
        return lineHeight * 3.f;
    }
    std::vector<std::string> drawn;
    std::vector<HB_Rect> boxes;
};

// Catches the edit dialog instead of showing it.
class DialogWatchingLabel : public HB_View_Label
{
  public:
    using HB_View_Label::HB_View_Label;
    // Nothing is answered here. The test calls lastCallback itself, when and as often as it likes,
    // which lets it change or delete the label in between. A second dialog replaces the stored
    // callback, while dialogs keeps them all.
    void openEditDialog(const char* name, const HB_Dialog::ResultCallback& callback,
                        const HB_Dialog::Values& values) override
    {
        dialogs.emplace_back(name, values);
        lastCallback = callback;
    }
    std::vector<std::pair<std::string, HB_Dialog::Values>> dialogs;
    HB_Dialog::ResultCallback lastCallback;
};

// The bridge is declared before the view manager, which holds a pointer to it. Members are
// destroyed in reverse order, so the bridge outlives its user; swapping the two would break that.
struct LabelRig
{
    // The callback runs during construction, so ids it writes into captured locals are ready as
    // soon as the rig exists. Tables that use those ids must therefore be built after the rig.
    explicit LabelRig(std::function<void(LabelTextBridge&)> addParameters = {})
    {
        if (addParameters) addParameters(bridge);
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
    }
    // The new control is registered with the view manager and handed out as a raw pointer. Tests
    // use it without deleting it; the one that does delete its label calls unlink first.
    template <class Control = HB_View_Label> Control* make(HB_Rect bounds = {0.f, 0.f, 60.f, 12.f}, bool editing = false)
    {
        auto* control = new Control(viewMan.get(), &bounds);
        viewMan->addTopControl(control, false);
        // Edit mode is set explicitly in both cases, because double clicks and click-through
        // behave differently with it.
        control->setEditFlags(editing ? HB_ViewControl::kEditMode : 0);
        return control;
    }
    LabelTextBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
};

TEST(HB_View_Label, ANewLabelShowsItsNumberedNameAndKeepsAt254Characters)
{
    LabelRig rig;
    HB_View_Label* label = rig.make();
    EXPECT_TRUE(std::regex_match(label->getText(), std::regex("Label [0-9]+"))) << label->getText();
    const std::string long300(300, 'x');
    label->setText(long300.c_str());
    EXPECT_EQ(std::string(label->getText()), std::string(254, 'x'));
    // 254 bytes would end inside the 85th character, since 84 x 3 = 252. The text is therefore cut
    // at 252, two bytes below the limit.
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += "\xe2\x82\xac"; // 300 bytes of three-byte characters
    label->setText(euros.c_str());
    EXPECT_EQ(std::string(label->getText()), euros.substr(0, 252)) << "no broken character at the end";
    // Null is accepted and clears the text instead of keeping the previous one.
    label->setText(nullptr);
    EXPECT_STREQ(label->getText(), "");
}

TEST(HB_View_Label, TextParametersUseTheFieldOrACappedLongText)
{
    int32_t shortText = 0, longText = 0, hugeText = 0;
    // The three capacities select different storage: 32 fits the label's own field, 512 needs a
    // separate long text, and 1.0e9 goes beyond the largest long text allowed.
    LabelRig rig(
        [&](LabelTextBridge& b)
        {
            shortText = b.addText("Nm", 32.f, "Short name");
            // 600 characters against a capacity of 512 leave 511 visible, the last byte being the
            // terminator.
            longText = b.addText("Desc", 512.f, std::string(600, 'd'));
            hugeText = b.addText("Huge", 1.0e9f, "huge");
        });
    const struct
    {
        const char* what;
        int32_t parameter;
        int32_t size;
        size_t shownLength;
    } cases[] = {
        {"32 bytes stay in the field", shortText, 32, 10},
        {"512 bytes take a long text, cut to its capacity", longText, 512, 511},
        {"a huge maximum is capped", hugeText, HB_View_Label::kMaxLongTextSize, 4},
    };
    for (const auto& c : cases)
    {
        HB_View_Label* label = rig.make();
        // Connecting also fetches the parameter's current text, so getShownText has its content
        // without any draw or setParameterValue.
        EXPECT_TRUE(label->connectParameterPort(0, rig.bridge.getParamInfo(c.parameter, false))) << c.what;
        EXPECT_EQ(label->getLongTextSize(), c.size) << c.what;
        EXPECT_EQ(std::strlen(label->getShownText()), c.shownLength) << c.what;
    }
}

TEST(HB_View_Label, LongTextsDrawWrappedAndWakeTheTimerWhenTheirHeightDiffers)
{
    int32_t text = 0;
    LabelRig rig([&](LabelTextBridge& b) { text = b.addText("Desc", 512.f, "one two three"); });
    HB_View_Label* label = rig.make();
    label->connectParameterPort(0, rig.bridge.getParamInfo(text, false));
    MeasuringContext context;
    // The context reports three line heights for the wrapped text, which differs from the label's
    // 12 units. Drawing does not resize the label itself; it starts the timer that does so step by
    // step.
    label->draw(&context, label->getBounds());
    ASSERT_EQ(context.drawn.size(), 1u);
    EXPECT_EQ(context.drawn[0], "one two three");
    EXPECT_TRUE(label->isTimerActive());
}

// At 6 units per character, "alpha beta" takes 60 of the 66 units and adding " gamma" would need
// 96, so the line breaks at the blank. "supercalifragilistic" needs 120 units but has no place to
// break, so it overflows its 30 units as one line.
TEST(HB_View_Label, MultiLineLayoutBreaksAtBlanksAndPunctuation)
{
    const struct
    {
        const char* what;
        const char* text;
        float width; // GUI units; 6 per character
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF between words", "alpha\r\nbeta", 200.f, {"alpha", "beta"}},
        {"blanks wrap, none kept at an edge", "alpha beta gamma", 66.f, {"alpha beta", "gamma"}},
        {"the hyphen stays on the first line", "semi-automatic", 36.f, {"semi-", "automatic"}},
        {"one long word stays whole", "supercalifragilistic", 30.f, {"supercalifragilistic"}},
        {"an empty multi-line text falls back to the field", "", 200.f, {"Field text"}},
    };
    LabelRig rig;
    for (const auto& c : cases)
    {
        HB_View_Label* label = rig.make({0.f, 0.f, c.width, 12.f});
        label->setMultiLine(true);
        // The field text is set in each case so that the last one has something to fall back to;
        // the others must show the multi-line text in preference to it.
        label->setText("Field text");
        label->setMultiLineText(c.text);
        MeasuringContext context;
        // Layout needs a context only to measure widths, so it can run here without drawing.
        label->layoutLines(&context);
        EXPECT_EQ(label->getLines(), c.lines) << c.what;
        for (const std::string& line : label->getLines())
            EXPECT_TRUE(line.empty() || (line.front() != ' ' && line.back() != ' ')) << c.what << ": '" << line << "'";
    }
}

// Two ways of shortening are compared. Sixteen characters need 96 pixels: left truncation keeps
// the last seven behind the dots, while a bound text keeps the first six and adds the dots, 9 x 6
// = 54. Six two-byte characters measure 72, and three of them plus dots come to 54 again.
TEST(HB_View_Label, ShorteningKeepsEllipsesAndNeverRunsBeforeTheText)
{
    int32_t text = 0;
    LabelRig rig([&](LabelTextBridge& b) { text = b.addText("Nm", 32.f, ""); });
    const struct
    {
        const char* what;
        bool bound;
        int32_t truncation;
        const char* text;
        std::string drawn;
    } cases[] = {
        // 60 units at scale 1: 54 device pixels are available, 9 characters
        {"left truncation prefixes dots", false, 1, "abcdefghijklmnop", "...jklmnop"},
        {"a bound text too wide ends in dots", true, 0, "abcdefghijklmnop", "abcdef..."},
        {"a fitting bound text is left alone", true, 0, "abcdefgh", "abcdefgh"},
        {"three characters are never elided", true, 0, "abc", "abc"},
        {"two-byte characters go whole", true, 0, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9..."},
        {"bytes that are not UTF-8 count one each", true, 0, "\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9\xa9",
         "\xa9\xa9\xa9\xa9\xa9\xa9..."},
    };
    for (const auto& c : cases)
    {
        HB_View_Label* label = rig.make();
        // Connecting loads the parameter's empty text, so it has to come before setText or it
        // would wipe the text under test.
        if (c.bound) label->connectParameterPort(0, rig.bridge.getParamInfo(text, false));
        // The bound cases run with truncation set to "none", which shows that their trailing dots
        // come from the parameter connection and not from this property.
        label->setProperty("text truncation", 0, c.truncation ? "left" : "none");
        label->setText(c.text);
        MeasuringContext context;
        label->draw(&context, label->getBounds());
        ASSERT_EQ(context.drawn.size(), 1u) << c.what;
        EXPECT_EQ(context.drawn[0], c.drawn) << c.what;
    }
    // a label narrower than "...": the dots are all that is left, and short texts stay whole
    const std::pair<const char*, std::string> narrowCases[] = {
        {"abcd", "..."},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", "..."},
    };
    // The dots alone measure 18, far more than the 2 units of this label, yet they are still
    // drawn. The limit for leaving a text whole counts characters, not bytes: three two-byte
    // characters stay, four three-byte ones become dots.
    for (const auto& [shortText, drawn] : narrowCases)
    {
        HB_View_Label* narrow = rig.make({0.f, 0.f, 2.f, 12.f});
        narrow->connectParameterPort(0, rig.bridge.getParamInfo(text, false));
        narrow->setText(shortText);
        MeasuringContext context;
        narrow->draw(&context, narrow->getBounds());
        EXPECT_EQ(context.drawn.at(0), drawn) << shortText;
    }
}

// A capacity of 32 leaves 31 bytes. Fifteen two-byte characters fill 30, and the 31st byte would
// be half of the sixteenth, so it is dropped. The same cut is checked for a value arriving from
// the parameter and for an answer from the dialog.
TEST(HB_View_Label, CutTextsKeepWholeCharacters)
{
    int32_t text = 0;
    LabelRig rig([&](LabelTextBridge& b) { text = b.addText("Nm", 32.f, ""); });
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "\xc3\xa9"; // 40 bytes
    const std::string fifteen = twenty.substr(0, 30);
    HB_View_Label* bound = rig.make();
    bound->connectParameterPort(0, rig.bridge.getParamInfo(text, false));
    bound->setParameterValue(0, twenty.c_str());
    EXPECT_EQ(std::string(bound->getText()), fifteen) << "31 bytes of room keep 15 characters";

    // This label has no parameter, so edit mode is what allows the double click to open a dialog.
    auto* editing = rig.make<DialogWatchingLabel>(HB_Rect{0.f, 0.f, 60.f, 12.f}, true);
    const vecT<float> point{1.f, 1.f};
    editing->doubleClick(&point, 0);
    ASSERT_EQ(editing->dialogs.size(), 1u);
    editing->lastCallback("Edit", {{"NameText", twenty}});
    EXPECT_EQ(std::string(editing->getText()), fifteen);
}

TEST(HB_View_Label, ANewParameterTextReplacesTheTruncatedOne)
{
    int32_t text = 0;
    LabelRig rig([&](LabelTextBridge& b) { text = b.addText("Nm", 32.f, "first text that is long"); });
    HB_View_Label* label = rig.make();
    label->setProperty("text truncation", 0, "left");
    label->connectParameterPort(0, rig.bridge.getParamInfo(text, false));
    MeasuringContext first;
    // The first draw is needed so that a shortened form of the old text has been produced before
    // the new one arrives. Without it the test could not notice an outdated shortened text being
    // drawn again.
    label->draw(&first, label->getBounds());
    const char* second = "second";
    // "second" measures 36 pixels and fits into 54, so it must appear without dots even though
    // left truncation is still on.
    label->setParameterValue(0, second);
    MeasuringContext again;
    label->draw(&again, label->getBounds());
    EXPECT_EQ(again.drawn.at(0), "second");
}

// Filled texts are joined by an empty line and empty ones leave no gap, so author and category end
// up next to each other. A backslash followed by n in the stored text is shown as a carriage
// return.
TEST(HB_View_Label, MetaDisplayComposesThePresetTextsOrSaysThereAreNone)
{
    const struct
    {
        const char* what;
        std::vector<std::string> texts; // author, description, usage, category, features, character
        std::string shown;
    } cases[] = {
        {"nothing set", {"", "", "", "", "", ""}, "- no information available -"},
        {"author and category", {"Ann", "", "", "Pads", "", ""}, "Ann\n\nPads"},
        {"escapes are undone", {"", "line\\none", "", "", "", ""}, "line\rone"},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own rig because parameters are added only while a rig is being
        // constructed. The meta texts are registered under module 0, not the default module 1.
        LabelRig rig(
            [&](LabelTextBridge& b)
            {
                b.addText("MetaA", 128.f, c.texts[0], 0);
                b.addText("MetaD", 512.f, c.texts[1], 0);
                b.addText("MetaH", 512.f, c.texts[2], 0);
                b.addText("MetaCat", 512.f, c.texts[3], 0);
                b.addText("MetaF", 512.f, c.texts[4], 0);
                b.addText("MetaCha", 512.f, c.texts[5], 0);
            });
        HB_View_Label* label = rig.make();
        label->setProperty("metaDisplay", 0, "yes");
        EXPECT_EQ(std::string(label->getShownText()), c.shown) << c.what;
    }
    // Without the meta parameters the result is an empty string. The "no information" line appears
    // only when the parameters exist and are all empty.
    LabelRig missing;
    HB_View_Label* label = missing.make();
    label->setProperty("metaDisplay", 0, "YES");
    EXPECT_STREQ(label->getShownText(), "");
}

// From 12 towards 52 the label grows to 28 and 44. The remaining 8 are less than a step of 16, so
// the third tick lands on 52 and the fourth changes nothing.
TEST(HB_View_Label, HeightAnimationMovesSixteenPerTickAndStopsNearTheTarget)
{
    LabelRig rig;
    HB_Rect paneBounds{0.f, 0.f, 100.f, 20.f};
    // The parent is 20 high and must grow along with its child: the label gains 40 in total, so
    // the parent ends at 60.
    auto* parent = new viewcoretest::TestControl(rig.viewMan.get(), paneBounds);
    rig.viewMan->addTopControl(parent, false);
    HB_Rect bounds{0.f, 0.f, 60.f, 12.f};
    auto* label = new HB_View_Label(rig.viewMan.get(), &bounds);
    parent->addChildControl(label);
    label->setProperty("metaDisplay", 0, "yes");
    label->setContentHeight(12.f + 40.f);
    label->setTimerActive(true);
    std::vector<float> heights;
    for (int tick = 0; tick < 4; ++tick)
    {
        label->timer();
        heights.push_back(label->getBounds().h);
    }
    EXPECT_EQ(heights, (std::vector<float>{28.f, 44.f, 52.f, 52.f}));
    EXPECT_FALSE(label->isTimerActive());
    EXPECT_EQ(parent->getBounds().h, 60.f);
}

// A double click opens the dialog if the label is in edit mode or bound to a parameter. In edit
// mode the answer changes the label's own text; for a bound label it is sent to the bridge under
// the parameter's id.
TEST(HB_View_Label, DoubleClickEditsThroughTheDialog)
{
    int32_t text = 0;
    LabelRig rig([&](LabelTextBridge& b) { text = b.addText("Nm", 32.f, "old"); });
    auto* unbound = rig.make<DialogWatchingLabel>();
    const vecT<float> point{1.f, 1.f};
    unbound->doubleClick(&point, 0);
    EXPECT_TRUE(unbound->dialogs.empty()) << "an unbound label outside edit mode";

    auto* editing = rig.make<DialogWatchingLabel>(HB_Rect{0.f, 0.f, 60.f, 12.f}, true);
    editing->doubleClick(&point, 0);
    ASSERT_EQ(editing->dialogs.size(), 1u);
    EXPECT_EQ(editing->dialogs[0].first, "HB_View_Label.edit");
    EXPECT_EQ(editing->dialogs[0].second.at("TitleText"), "Label Name");
    EXPECT_EQ(editing->dialogs[0].second.at("NameSize"), "32");
    const std::string before = editing->getText();
    // Three answers that must be ignored: another button, the right word in the wrong case, and
    // the right button without a NameText entry.
    editing->lastCallback("Cancel", {{"NameText", "ignored"}});
    editing->lastCallback("edit", {{"NameText", "ignored"}});
    editing->lastCallback("Edit", {{"TitleText", "ignored"}});
    EXPECT_EQ(editing->getText(), before) << "only \"Edit\" with a text changes it";
    // NameSize announces 32, but the dialog's answer is not relied on to respect it: 40 characters
    // are cut to 31 plus the terminator.
    editing->lastCallback("Edit", {{"NameText", std::string(40, 'n')}});
    EXPECT_EQ(std::string(editing->getText()), std::string(31, 'n')) << "cut to stay terminated";

    auto* bound = rig.make<DialogWatchingLabel>();
    bound->connectParameterPort(0, rig.bridge.getParamInfo(text, false));
    bound->doubleClick(&point, 0);
    ASSERT_EQ(bound->dialogs.size(), 1u);
    bound->lastCallback("Edit", {{"NameText", "renamed"}});
    ASSERT_FALSE(rig.bridge.sentTexts.empty());
    EXPECT_EQ(rig.bridge.sentTexts.back(), std::make_pair(text, std::string("renamed")));
}

// The callback can outlive the state it was created in. It has to find the label's current text
// buffer when it runs, and do nothing if the label is gone.
TEST(HB_View_Label, AnAnswerAfterTheLabelChangedOrWentIsSafe)
{
    int32_t text = 0, longer = 0;
    LabelRig rig(
        [&](LabelTextBridge& b)
        {
            text = b.addText("Desc", 512.f, "old");
            longer = b.addText("Notes", 1024.f, "older");
        });
    const vecT<float> point{1.f, 1.f};
    // the long text is replaced by a larger one while the dialog is open: the answer goes to the new one
    auto* growing = rig.make<DialogWatchingLabel>();
    growing->connectParameterPort(0, rig.bridge.getParamInfo(text, false));
    growing->doubleClick(&point, 0);
    ASSERT_EQ(growing->dialogs.size(), 1u);
    EXPECT_EQ(growing->dialogs[0].first, "HB_View_Label.editLong");
    // Connecting the larger parameter swaps the 512-byte text for one of 1024 bytes, so a pointer
    // to the old text remembered by the callback would no longer be valid.
    growing->connectParameterPort(0, rig.bridge.getParamInfo(longer, false));
    ASSERT_EQ(growing->getLongTextSize(), 1024);
    growing->lastCallback("Edit", {{"NameText", "renamed"}});
    EXPECT_STREQ(growing->getShownText(), "renamed");

    // the label is deleted while the dialog is open: the answer changes and sends nothing
    auto* leaving = rig.make<DialogWatchingLabel>();
    leaving->connectParameterPort(0, rig.bridge.getParamInfo(text, false));
    leaving->doubleClick(&point, 0);
    ASSERT_EQ(leaving->dialogs.size(), 1u);
    // The callback is copied because lastCallback is a member of the label and is destroyed with
    // it.
    const HB_Dialog::ResultCallback answer = leaving->lastCallback;
    // The label is detached from its surroundings before the delete, so that nothing keeps
    // pointing to it.
    leaving->unlink();
    delete leaving;
    // Counting before the answer makes the check independent of anything sent earlier in the test.
    const size_t sent = rig.bridge.sentTexts.size();
    answer("Edit", {{"NameText", "too late"}});
    EXPECT_EQ(rig.bridge.sentTexts.size(), sent);
}

// Outside edit mode the hit test skips the label, so a press reaches whatever lies beneath. In
// edit mode the label must be found again, or it could not be selected.
TEST(HB_View_Label, ClickThroughLetsPressesPassOutsideEditMode)
{
    LabelRig rig;
    HB_View_Label* label = rig.make();
    label->setVisible(true);
    label->setProperty("clickThrough", 0, "yes");
    const vecT<float> inside{5.f, 5.f};
    EXPECT_EQ(label->getControlInPoint(&inside, false, nullptr), nullptr);
    label->setEditFlags(HB_ViewControl::kEditMode);
    EXPECT_EQ(label->getControlInPoint(&inside, false, nullptr), label);
}

TEST(HB_View_Label, OlderScriptNamesAndTheTextLock)
{
    LabelRig rig;
    HB_View_Label* label = rig.make();
    label->setText("Cutoff");
    label->setProperty("fitTextToRect", 0, "yes");
    label->setProperty("clickThrough", 0, "YES");
    label->setProperty("labelTextAlignment", 0, "2");
    label->setProperty("displayTextSize", 0, "12");
    // The unreadable value is applied as 0 and replaces the 12 set just before; it is not ignored.
    label->setProperty("displayTextSize", 0, "junk");
    EXPECT_EQ(label->getFontAlignment(), 2);
    EXPECT_EQ(label->getFontSize(), 0.f) << "an unreadable number reads as 0";
    // The lock stops the script property from changing the text, so "Cutoff" set through setText
    // earlier remains.
    label->setTextLocked(true);
    label->setProperty("labeltext", 0, "locked out");
    EXPECT_STREQ(label->getText(), "Cutoff");
}

// An attached label starts with the control's own name. Connecting a parameter replaces it with
// the parameter's second, longer name, here "Filter Cutoff" and not "Cut".
TEST(HB_View_Label, NameLabelsFollowTheFirstConnectedParameter)
{
    int32_t cutoff = 0;
    LabelRig rig([&](LabelTextBridge& b)
                 { cutoff = b.add(HB_parameter("Cut", "Filter Cutoff", k_float, kUnitGeneric, 0.f, 100.f, 0.f), 1, 10.f); });
    HB_Rect bounds{10.f, 10.f, 48.f, 48.f};
    auto* knob = new HB_View_Knob(rig.viewMan.get(), &bounds);
    rig.viewMan->addTopControl(knob, false);
    knob->attachLabel(0x1700);
    ASSERT_NE(getNameLabelText(knob), nullptr);
    EXPECT_STREQ(getNameLabelText(knob), knob->getName());
    knob->connectParameterPort(0, rig.bridge.getParamInfo(cutoff, false));
    EXPECT_STREQ(getNameLabelText(knob), "Filter Cutoff");
    auto* label = dynamic_cast<HB_View_Label*>(knob->getFirstChild());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isParentLabel());
    EXPECT_STREQ(getNameLabelText(label), "Filter Cutoff") << "a label answers its own text";
    HB_Rect plainBounds{0.f, 0.f, 20.f, 20.f};
    // This control lives on the stack and is not added to the view manager. With no label
    // attached, the answer is null and not an empty string.
    viewcoretest::TestControl plain(rig.viewMan.get(), plainBounds);
    EXPECT_EQ(getNameLabelText(&plain), nullptr);
}

} // namespace
