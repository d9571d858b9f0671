// The audio preference settings: their keys, values, numbers and overrides, and the extractor that
// takes the "AudioPrefs" statements of the preference file into a product's current values.

#include "Engine/Instances/HB_ProcessDescription.h"
#include "Preferences/AudioPrefEnum.h"
#include "Preferences/AudioPreferenceExtractor.h"
#include "Preferences/HB_PreferencesAudio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Flattens a setting's static value list into text and number pairs, so that a whole list can be
// compared in one expectation. The first tests read those static lists directly and need no
// product. The extractor tests go through a fixture that obtains one product's preferences, hands
// their list to an AudioPreferenceExtractor and looks at the result through the preferences
// object. Both sides work on the same list, so a statement the extractor accepts shows up in
// findPreference at once.
template <class Setting> std::vector<std::pair<std::string, int32_t>> audioSettingValues()
{
    std::vector<std::pair<std::string, int32_t>> out;
    for (const Setting& v : Setting::getValues())
        out.emplace_back(v.getText(), v.getNumber());
    return out;
}

TEST(AudioPrefSettings, KeysOverridesAndValuesInRegistrationOrder)
{
    prepareAudioPrefSettings();
    using Values = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(audioSettingValues<MidiControlSmoothing>(), (Values{{"OFF", 0}, {"LIGHT", 1}, {"SMOOTH", 2}}));
    // NO and YES both carry the number 0, so the number can't tell them apart. The identity test
    // below relies on this pair.
    EXPECT_EQ(audioSettingValues<MidiControlReset>(), (Values{{"NO", 0}, {"YES", 0}}));
    EXPECT_EQ(audioSettingValues<BaseLatency>(), (Values{{"NO", 0}, {"YES", 1}}));
    EXPECT_EQ(audioSettingValues<OutputClipperThreshold>(),
              (Values{{"-6 dB", 0}, {"0 dB", 1}, {"6 dB", 2}, {"12 dB", 3}}));
    EXPECT_EQ(audioSettingValues<XY_AutoSetup>(), (Values{{"never", 0}, {"on load", 1}, {"if empty", 2}}));
    EXPECT_EQ(audioSettingValues<ShowRawParameterValues>(),
              (Values{{"scaled only", 0}, {"scaled & raw", 1}, {"raw only", 2}}));
    EXPECT_EQ(audioSettingValues<Multicore_NumberOfThreads>().front(),
              (std::pair<std::string, int32_t>{"2", 2}));
    const Values bend = audioSettingValues<MPE_PitchBendRange>();
    ASSERT_EQ(bend.size(), 12u);
    // The number here is the range named in the text, not the position: entry 6 is "+/-24" with
    // 24. Code that takes a number for an index would go wrong on this list.
    EXPECT_EQ(bend[6], (std::pair<std::string, int32_t>{"+/-24", 24}));
    EXPECT_EQ(bend.back(), (std::pair<std::string, int32_t>{"+/-96", 96}));

    struct KeyCase
    {
        // A reference, because values are told apart by address. It binds to an element of the
        // setting's own list, which outlives the case table.
        const AudioPrefEnum& value;
        const char* key;
        int32_t overrideId;
    };
    // The key is a text of its own and may differ from the class name, as with MPE_TimbreCC and
    // "MPE Timbre Default". Statements in preference files are matched by this text, so renaming a
    // class must leave it alone.
    for (const KeyCase& c :
         {KeyCase{MidiControlSmoothing::getValues()[0], "SmoothMidiCtrls", 4},
          KeyCase{MidiControlReset::getValues()[0], "ResetMidiCtrls", 10},
          KeyCase{BaseLatency::getValues()[0], "BaseLatencyBuffer16", 1},
          KeyCase{MPE_TimbreCC::getValues()[0], "MPE Timbre Default", -1},
          KeyCase{ShowAlternativeParameterValueStrings::getValues()[0], "Convert Units", -1},
          KeyCase{Sequencer_AutoRootNote::getValues()[0], "SequencerAutoRoot", -1},
          KeyCase{Multicore_NumberOfThreads::getValues()[0], "Number Of Threads", -1}})
    {
        EXPECT_EQ(c.value.getKey(), c.key);
        EXPECT_EQ(c.value.getOverrideId(), c.overrideId);
    }
}

TEST(AudioPrefSettings, ValuesCompareByIdentityAndTextsMatchExactly)
{
    const MidiControlReset& yes = MidiControlReset::getValues()[1];
    // The lookup covers the whole list of the setting, not just the value it is called on: asked
    // through YES, it finds NO.
    const AudioPrefEnum* no = yes.fromString("NO");
    ASSERT_NE(no, nullptr);
    EXPECT_NE(no, &yes);
    EXPECT_EQ(no->getNumber(), yes.getNumber());
    EXPECT_EQ(yes.fromString("YES"), &yes);
    EXPECT_EQ(yes.fromString("yes"), nullptr);
    EXPECT_EQ(yes.fromString("YES "), nullptr);
    EXPECT_EQ(yes.fromString(""), nullptr);
    EXPECT_EQ(yes.fromString(nullptr), nullptr);
    // another setting's value of the same text is another object
    EXPECT_NE(BaseLatency::getValues()[1].fromString("YES"), yes.fromString("YES"));
}

TEST(AudioPrefSettings, ControllerSettingsListNoneAndTheControllerNames)
{
    const auto& values = ControlADefaultCC::getValues();
    // "None" takes index 0 and the controllers 1 to 119 follow, so from there on the index equals
    // the controller number.
    ASSERT_EQ(values.size(), 120u);
    EXPECT_EQ(values[0].getText(), "None");
    EXPECT_EQ(values[0].getNumber(), 0);
    for (size_t k = 1; k < values.size(); ++k)
        EXPECT_EQ(values[k].getNumber(), static_cast<int32_t>(k));
    // The trailing blank belongs to the text. Matching is exact, so "CC 9" without it finds
    // nothing, as the end of this test shows.
    EXPECT_EQ(values[9].getText(), "CC 9 ");
    EXPECT_EQ(values[119].getText(), "CC 119");
    for (const AudioPrefEnum* any : {static_cast<const AudioPrefEnum*>(&ControlDDefaultCC::getValues()[3]),
                                     static_cast<const AudioPrefEnum*>(&MPE_TimbreCC::getValues()[50])})
    {
        ASSERT_NE(any->fromString("CC 9 "), nullptr);
        EXPECT_EQ(any->fromString("CC 9 ")->getNumber(), 9);
        EXPECT_EQ(any->fromString("CC 9"), nullptr);
    }
}

// --- the extractor ---

class AudioPrefExtractor : public ::testing::Test
{
  protected:
    AudioPrefExtractor()
    {
        // Names the product whose preferences are fetched. The two flags below decide which
        // settings it holds; with modulation sources it has the "Control A Default" group that the
        // tests use.
        std::strcpy(description.sub, "ExtractorSynth");
        description.isSynth = true;
        description.hasModSources = true;
        LogCapture quiet;
        preferences = HB_PreferencesAudio::getInstance(description);
    }
    ~AudioPrefExtractor() override
    {
        LogCapture quiet;
        // getInstance hands out the same object again for the same product. Without this call a
        // value set in one test, such as SmoothMidiCtrls at OFF, would still be there in the next.
        HB_PreferencesAudio::destroy(preferences);
    }
    // The key must be one the product holds, since the result of findPreference is used without a
    // null check.
    const std::string& text(const char* key) { return preferences->findPreference(key)->getText(); }

    HB_ProcessDescription description;
    HB_PreferencesAudio* preferences = nullptr;
};

TEST_F(AudioPrefExtractor, TakesKindThreeStatementsIntoTheCurrentValues)
{
    AudioPreferenceExtractor extractor(&preferences->getPreferences());
    LogCapture log;
    extractor.setPreference("AudioPrefs", "MPE Pitch Bend Range", "+/-24", 0, 3, 0);
    EXPECT_EQ(text("MPE Pitch Bend Range"), "+/-24");
    EXPECT_EQ(preferences->findPreference("MPE Pitch Bend Range")->getNumber(), 24);
    extractor.setPreference("AudioPrefs", "Control A Default", "CC 9 ", 0, 3, 0);
    EXPECT_EQ(preferences->findPreference("Control A Default")->getNumber(), 9);
    // the section is not looked at, only the kind
    extractor.setPreference("Elsewhere", "SmoothMidiCtrls", "OFF", 0, 3, 0);
    EXPECT_EQ(text("SmoothMidiCtrls"), "OFF");
    // Same key as before, but kind 0: the statement is passed over, OFF stays and nothing is
    // logged.
    extractor.setPreference("AudioPrefs", "SmoothMidiCtrls", "SMOOTH", 0, 0, 0);
    EXPECT_EQ(text("SmoothMidiCtrls"), "OFF");
    EXPECT_TRUE(log.text().empty()) << log.text();
}

TEST_F(AudioPrefExtractor, UnknownKeysAndValuesOnlyLog)
{
    AudioPreferenceExtractor extractor(&preferences->getPreferences());
    LogCapture log;
    // "+/-25" is not in the list, so the default "+/-48" stays. Two messages follow, one for the
    // value and one for the key, although the key itself exists.
    extractor.setPreference("AudioPrefs", "MPE Pitch Bend Range", "+/-25", 0, 3, 0);
    EXPECT_EQ(text("MPE Pitch Bend Range"), "+/-48");
    EXPECT_TRUE(
        log.contains("Warning! AudioPreferenceExtractor::setPreference didn't find matching preference "
                     "value for \"+/-25\""));
    EXPECT_TRUE(
        log.contains("Warning! AudioPreferenceExtractor::setPreference didn't find matching preference for "
                     "\"MPE Pitch Bend Range\""));
    log.clear();
    // A known setting, but not among the values this product keeps, so the extractor reports the
    // key as unmatched.
    extractor.setPreference("AudioPrefs", "Number Of Threads", "4", 0, 3, 0);
    EXPECT_TRUE(log.contains("didn't find matching preference for \"Number Of Threads\""));
    log.clear();
    extractor.setPreference("AudioPrefs", "Control B Default", "CC 9", 0, 3, 0);
    EXPECT_EQ(text("Control B Default"), "CC 11 Expression");
    // The extractor works in one direction: asking it for a value gives null even for a key the
    // product holds.
    EXPECT_EQ(extractor.getPreference("AudioPrefs", "Control B Default", 0), nullptr);
    // A null list is accepted and behaves like one without a match: the statement is logged and
    // dropped.
    AudioPreferenceExtractor none(nullptr);
    none.setPreference("AudioPrefs", "SmoothMidiCtrls", "OFF", 0, 3, 0);
    EXPECT_TRUE(log.contains("didn't find matching preference for \"SmoothMidiCtrls\""));
}

} // namespace
