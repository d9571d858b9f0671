/*
 * Checks how the view manager stores editor preferences, fills in defaults and passes audio
 * settings to the engine, and how MIDI channel choices reach the engine. The fixture names a
 * product, which selects the preference store, and records outgoing messages so that tests can
 * compare them as text. The channel tests use a bridge that catches writes to one parameter and
 * compare them with the view manager's local list. Most tests run several steps on one view
 * manager, so later expectations depend on what earlier steps stored.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Preferences/HB_PreferencesView.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinScripts.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

class MessageRecordingViewMan : public HB_ViewMan
{
  public:
    using HB_ViewMan::HB_ViewMan;
    void sendInterComMessage(const char* addressee, const char* subject, const char* text) override
    {
        // Messages are kept as addressee|subject|text and not passed to the base class. All three
        // strings must be non-null.
        sent.push_back(std::string(addressee) + "|" + subject + "|" + text);
    }
    std::vector<std::string> sent;
};

class EditorPreferencesTest : public testing::Test
{
  protected:
    EditorPreferencesTest()
    {
        // Value-initialised, so the fields not filled in below are zero.
        HB_ProcessDescription product{};
        std::strcpy(product.manufacturer, "ostrel");
        // The skin test relies on this name: setUp there stores "PrefsSynth.txt" as the default
        // skin.
        std::strcpy(product.sub, "PrefsSynth");
        viewMan.setProcessDescription(product);
    }

    // Declaration order matters: the temporary folders are in place before viewMan is built and
    // are removed after it is gone.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    viewcoretest::TableBridge bridge;
    MessageRecordingViewMan viewMan{&bridge, 0, nullptr};
};

} // namespace

TEST_F(EditorPreferencesTest, SetUpFillsDefaultsAndAsksTheEngineForAudioPreferences)
{
    // Stored before setUp to show that it keeps existing values. The mouse timeout of 5 comes back
    // as it is, while 5.1 for the touchpad is answered with 0.4.
    viewMan.setPreferenceAndNotify("All", "Mouse Wheel Timeout", "5", 0, 1, false);
    viewMan.setPreferenceAndNotify("All", "TouchPad Wheel Timeout", "5.1", 0, 1, false);
    viewMan.setPreferenceAndNotify("AllViews", "Animations", "Fast", 0, 1, false);
    viewMan.getEditorPreferences().setUp();

    // Nobody has set these two, so the values found here were written by setUp.
    EXPECT_STREQ(viewMan.getPreference("AllViews", "KeyControl", 0), "NO");
    EXPECT_STREQ(viewMan.getPreference("AudioPrefs", "SmoothMidiCtrls", 0), "LIGHT");
    EXPECT_EQ(viewMan.getPreference("AllViews", "DefaultSkin", 0), nullptr); // one skin or none: no choice
    EXPECT_EQ(viewMan.getEditorPreferences().getMouseWheelTimeout(), 5.f);
    EXPECT_EQ(viewMan.getEditorPreferences().getTouchPadWheelTimeout(), 0.4f);
    EXPECT_EQ(viewMan.getEditorPreferences().getAnimationMode(), 1);
    size_t requests = 0;
    // rfind with position 0 can match at the very start only, which makes it a prefix test; its
    // bool result adds 0 or 1.
    for (const std::string& message : viewMan.sent)
        requests += message.rfind("AudioMan|COM_REQUEST_AUDIO_PREF|", 0) == 0;
    EXPECT_EQ(requests, 16u);
    EXPECT_NE(std::find(viewMan.sent.begin(), viewMan.sent.end(),
                        "AudioMan|COM_REQUEST_AUDIO_PREF|Ctrl MIDI Behaviour"),
              viewMan.sent.end());
    const HB_PreferencesView::Entry* gamma =
        viewMan.getPreferencesView()->findSetupPreference("AllViews", "Graphics Gamma", 0);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->options.size(), 5u);

    // changes heard as listener: audio preferences go to the engine, the editor's own do not
    viewMan.sent.clear();
    // An audio preference is forwarded as "key:value". The two editor preferences after it must
    // add nothing to the list, which the exact comparison below proves, yet must still change the
    // modes.
    viewMan.setPreferenceAndNotify("AudioPrefs", "Ctrl MIDI Behaviour", "replace", 0, 3, false);
    viewMan.setPreferenceAndNotify("AllViews", "Animations", "None", 0, 1, false);
    viewMan.setPreferenceAndNotify("All", "Mouse Wheel Focus", "scroll only", 0, 1, false);
    EXPECT_EQ(viewMan.sent, (std::vector<std::string>{"AudioMan|COM_SET_AUDIO_PREF|Ctrl MIDI Behaviour:replace"}));
    EXPECT_EQ(viewMan.getEditorPreferences().getAnimationMode(), 0);
    EXPECT_EQ(viewMan.getEditorPreferences().getWheelFocusMode(), 1);

    viewMan.getEditorPreferences().unregisterListeners();
    // With the listeners gone the change is stored but not forwarded, so the count stays at the
    // one message from before.
    viewMan.setPreferenceAndNotify("AudioPrefs", "Ctrl MIDI Behaviour", "additive", 0, 3, false);
    EXPECT_EQ(viewMan.sent.size(), 1u);
}

TEST_F(EditorPreferencesTest, SkinChoiceIsOfferedFromTwoSkins)
{
    std::vector<const HB_PreferenceDescriptor*> descriptors;
    viewMan.getSkin().getScripts().addScript("One.txt", "One", 0, 0);
    viewMan.getEditorPreferences().providePreferenceDescriptors(descriptors);
    // With a single skin the choice is left out, so another descriptor comes first.
    EXPECT_STRNE(descriptors.front()->key, "DefaultSkin");

    // Together with "One" this makes 22 skins, two more than the 20 options the descriptor offers.
    for (int i = 0; i < 21; ++i)
    {
        const std::string name = "Skin" + std::to_string(i);
        viewMan.getSkin().getScripts().addScript(name + ".txt", name, i + 1, 0);
    }
    // Emptied so that front() shows the second call's result and not what the first call left.
    descriptors.clear();
    viewMan.getEditorPreferences().providePreferenceDescriptors(descriptors);
    ASSERT_STREQ(descriptors.front()->key, "DefaultSkin");
    EXPECT_EQ(descriptors.front()->optionCount, 20);
    EXPECT_STREQ(descriptors.front()->defaultValue, "One.txt");

    viewMan.getEditorPreferences().setUp();
    // The stored value comes from the product's name, not from the descriptor's default, which is
    // the first skin in the list.
    EXPECT_STREQ(viewMan.getPreference("AllViews", "DefaultSkin", 0), "PrefsSynth.txt");
    viewMan.getEditorPreferences().preferenceChanged("DefaultSkin", "Skin2.txt");
    // Skin2 was added with number 3 and is also at position 3 counted from zero, after One, Skin0
    // and Skin1.
    EXPECT_EQ(viewMan.getTickRequests().getSelectedSkin(), 3);
}

TEST_F(EditorPreferencesTest, ReadsCreateDefaultsAndGammaFallsBackToNeutral)
{
    // Reading an unset preference stores the given default, so 3 is written as "3" and the later
    // read with 9 still gets 3. The float reads below follow the same rule with 0.25.
    EXPECT_EQ(viewMan.getPreferenceInt("All", "Unset", 0, 3, 1), 3);
    EXPECT_STREQ(viewMan.getPreference("All", "Unset", 0), "3");
    EXPECT_EQ(viewMan.getPreferenceInt("All", "Unset", 0, 9, 1), 3);
    EXPECT_EQ(viewMan.getPreferenceOrDefault("All", "Text", 0, "abc", 1), "abc");
    EXPECT_FLOAT_EQ(viewMan.getPreferenceFloat("All", "Float", 0, 1, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(viewMan.getPreferenceFloat("All", "Float", 0, 1, 9.f), 0.25f);

    LogCapture log;
    // Mode 2 is "neutral". It is the answer when nothing is stored, when 7 is set and when the
    // stored word is unknown; a valid 0 is kept and read back through both getters.
    EXPECT_EQ(viewMan.getEditorPreferences().getGraphicsGamma(), 2);
    viewMan.getEditorPreferences().setGraphicsGamma(7);
    EXPECT_STREQ(viewMan.getPreference("AllViews", "Graphics Gamma", 0), "neutral");
    viewMan.getEditorPreferences().setGraphicsGamma(0);
    EXPECT_EQ(viewMan.getEditorPreferences().getGraphicsGamma(), 0);
    EXPECT_EQ(viewMan.getGraphicsGamma(), 0);
    viewMan.setPreference("AllViews", "Graphics Gamma", "odd", 0, 1, false);
    EXPECT_EQ(viewMan.getEditorPreferences().getGraphicsGamma(), 2);
    // The capture has run since before the first gamma call, so both messages can be looked for
    // here, after the values were checked.
    EXPECT_TRUE(log.contains("inGamma 7"));
    EXPECT_TRUE(log.contains("ALERT! int\tHB_ViewMan::getGraphicsGamma() undefined value"));

    EXPECT_EQ(viewMan.getResources().openFile(8, false), nullptr);
    EXPECT_TRUE(log.contains("ERROR(HB_ViewMan::openFile): path(8) not defined."));
}

TEST(EditorPreferencesWithoutStore, AThirtyThirdProductLogsInsteadOfUsingNothing)
{
    std::vector<HB_PreferencesView*> taken;
    // Starts from the current count because earlier tests in the same process may have created
    // stores. It takes the remaining places, so the view manager below finds none.
    for (int i = HB_PreferencesView::getInstanceCount(); i < HB_PreferencesView::kMaxInstances; ++i)
        taken.push_back(HB_PreferencesView::getInstance(("Taken" + std::to_string(i)).c_str()));
    {
        // The inner scope destroys the view manager before the stores are released.
        viewcoretest::TableBridge bridge;
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        HB_ProcessDescription product{};
        std::strcpy(product.sub, "NoRoomLeft");
        viewMan.setProcessDescription(product);
        LogCapture log;
        EXPECT_EQ(viewMan.getPreferencesView(), nullptr);
        // With no store the write is dropped and the text read gives null, while the integer read
        // still returns the caller's default of 4.
        viewMan.setPreferenceAndNotify("All", "Key", "v", 0, 1, true);
        EXPECT_EQ(viewMan.getPreference("All", "Key", 0), nullptr);
        EXPECT_EQ(viewMan.getPreferenceInt("All", "Key", 0, 4, 1), 4);
        viewMan.getEditorPreferences().setUp();
        EXPECT_TRUE(log.contains("no Inst rec to provide for prefs"));
    }
    // The limit is shared by the whole process, so the places must be given back for later tests.
    // Just the stores created here are destroyed.
    for (HB_PreferencesView* view : taken)
        HB_PreferencesView::destroy(view);
}

namespace
{

// Records the (channel, mode) pairs written to "MidiC".
class MidiChannelBridge : public viewcoretest::TableBridge
{
  public:
    explicit MidiChannelBridge(bool withMidiC)
    {
        // Without the parameter midiC stays -1, the state in which the view manager has nowhere to
        // send a channel choice.
        if (withMidiC) midiC = add(HB_parameter("MidiC", "MidiC", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 0, 0.f);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        // Other parameters go to the table as usual. A write to midiC is read as two consecutive
        // 32-bit integers and stops here, so the table's own record doesn't show it.
        if (index != midiC) return TableBridge::view_setParameter(index, value);
        const auto* pair = static_cast<const int32_t*>(value);
        pairs.emplace_back(pair[0], pair[1]);
    }
    int32_t midiC = -1;
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

std::vector<int32_t> channelsHeard(const HB_ViewMan& viewMan)
{
    std::vector<int32_t> heard;
    // Probes one step beyond channels 0 to 15 on both sides, so a stray -1 from choosing all
    // channels would show. The result is in ascending order, not in the order of adding.
    for (int32_t channel = -1; channel <= 16; ++channel)
        if (viewMan.getMidiLearn().hasMidiChannel(channel)) heard.push_back(channel);
    return heard;
}

} // namespace

TEST(HB_ViewManMidiChannels, ChoicesGoToTheEngineAndKeepTheLocalListInStep)
{
    MidiChannelBridge bridge(true);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_ViewManMidiLearn& midi = viewMan.getMidiLearn();
    using Pair = std::pair<int32_t, int32_t>;
    // The cases share one view manager and must run in this order: adding 5 gives {3, 5} because 3
    // is still there. The "one again" rows refill the list so that the next row has something to
    // empty.
    const struct
    {
        const char* what;
        std::function<void()> act;
        Pair sent;
        std::vector<int32_t> heard;
    } cases[] = {
        {"one channel", [&] { midi.setMidiChannel(3); }, {3, 1}, {3}},
        {"another added", [&] { midi.addMidiChannel(5); }, {5, 3}, {3, 5}},
        {"exclusive empties the list", [&] { midi.setMidiChannelExclusive(7); }, {7, 0}, {}},
        {"one again", [&] { midi.setMidiChannel(9); }, {9, 1}, {9}},
        {"all empties the list", [&] { midi.setMidiChannelsAll(); }, {-1, 1}, {}},
        {"one again", [&] { midi.setMidiChannel(2); }, {2, 1}, {2}},
        {"none empties the list", [&] { midi.setMidiChannelsNone(); }, {0, 4}, {}},
    };
    for (const auto& c : cases)
    {
        bridge.pairs.clear();
        c.act();
        // Comparing the whole list also proves that each choice is written once.
        EXPECT_EQ(bridge.pairs, (std::vector<Pair>{c.sent})) << c.what;
        EXPECT_EQ(channelsHeard(viewMan), c.heard) << c.what;
    }

    // nine channels added: nine go to the engine, the list keeps eight
    bridge.pairs.clear();
    // The list is empty at this point because the last case chose none. Channels 1 to 8 fill it,
    // and 9 reaches the engine but finds no room in the list.
    for (int32_t channel = 1; channel <= 9; ++channel) midi.addMidiChannel(channel);
    EXPECT_EQ(bridge.pairs.size(), 9u);
    EXPECT_EQ(midi.getMidiChannelCount(), HB_ViewManMidiLearn::kMaxMidiChannels);
    EXPECT_FALSE(midi.hasMidiChannel(9));
    midi.setMidiChannelLocal(11); // local only
    EXPECT_EQ(bridge.pairs.size(), 9u);
    // The local call replaces the whole list instead of adding to it.
    EXPECT_EQ(channelsHeard(viewMan), (std::vector<int32_t>{11}));
    midi.clearMidiChannelList();
    EXPECT_EQ(midi.getMidiChannelCount(), 0);
}

TEST(HB_ViewManMidiChannels, AnEngineWithoutTheParameterChangesNothing)
{
    MidiChannelBridge bridge(false);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.getMidiLearn().setMidiChannel(4);
    viewMan.getMidiLearn().addMidiChannel(6);
    // The local list must not claim channels the engine was never told about, so it stays empty
    // when there is no parameter to write to.
    EXPECT_EQ(viewMan.getMidiLearn().getMidiChannelCount(), 0);
    EXPECT_TRUE(bridge.sentTexts.empty());
}

TEST_F(EditorPreferencesTest, PreferenceChoicesConvertUnitsAndThePreferencesPane)
{
    LogCapture log;
    viewMan.setPreferenceGUIInfo("All", "No Such Thing", 0, {"a"});
    EXPECT_TRUE(log.contains("HB_ViewMan::setPreferenceGUIInfo -> no such prederence found: All No Such Thing 0"));
    // The preference has to exist before choices can be attached to it; the call above shows that
    // an unknown one is just logged.
    viewMan.setPreference("AllViews", "Meter Style", "bars", 0, 1, false);
    const std::string longName(40, 'x');
    viewMan.setPreferenceGUIInfo("AllViews", "Meter Style", 0, {"bars", "dots", longName});
    const HB_PreferencesView::Entry* entry = viewMan.getPreferencesView()->findSetupPreference("AllViews", "Meter Style", 0);
    ASSERT_NE(entry, nullptr);
    // The 40 character option is cut to 31 characters and the shorter ones are kept whole.
    EXPECT_EQ(entry->options, (std::vector<std::string>{"bars", "dots", std::string(31, 'x')}));
    EXPECT_EQ(entry->descriptionState, 2);

    // The unset case has to come first, since a stored value stays for the cases after it.
    // "Display Both" gives 0 because the match is case-sensitive.
    const struct
    {
        const char* value;
        int mode;
    } units[] = {{nullptr, 0}, {"display both", 1}, {"converted only", 2}, {"off", 0}, {"Display Both", 0}};
    for (const auto& c : units)
    {
        if (c.value) viewMan.setPreference("All", "Convert Units", c.value, 0, 1, false);
        EXPECT_EQ(viewMan.getConvertUnitsMode(), c.mode) << (c.value ? c.value : "(unset)");
    }

    // Cleared so that the message checked next can come from this call alone.
    log.clear();
    EXPECT_FALSE(viewMan.showPreferencesPane()) << "no root, no pane";
    EXPECT_TRUE(log.contains("preferencesPane still not loaded!!"));
    auto* root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 100.f, 100.f});
    root->setName("root");
    viewMan.addTopControl(root, false);
    auto* pane = new viewcoretest::TestControl(&viewMan, {10.f, 10.f, 50.f, 50.f});
    // The pane is found by this name. It starts hidden, so its being visible at the end is the
    // work of showPreferencesPane.
    pane->setName("preferencesPane");
    pane->setVisible(false);
    root->add(pane);
    EXPECT_TRUE(viewMan.showPreferencesPane());
    EXPECT_TRUE(pane->isVisible());
}
