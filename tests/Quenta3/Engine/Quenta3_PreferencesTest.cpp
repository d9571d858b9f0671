// The product engine with its audio preferences: the preference file at engage, the editor's
// texts through "iCom" (to "AudioMan" and to "Preferences"), the file written after a change, and
// the controller ramps that follow "SmoothMidiCtrls".

#include "Core/System/HB_RealTimeThread.h"
#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Preferences/HB_IAudioPreferences.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Quenta3_EngineTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using q3enginetest::EngineRig;

namespace
{

namespace fs = std::filesystem;

// The preferences live for the process: each test leaves the product's values as it found them.
class Quenta3Preferences : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // The rig may be gone by now: the test that loops over the assignment files resets it
        // after each case, and then there is no engine to post to.
        if (!rig) return;
        for (const char* pair : {"SmoothMidiCtrls:LIGHT", "MPE Pitch Bend Range:+/-48"})
            post("AudioMan", "COM_SET_AUDIO_PREF", pair);
        rig->engine.getMidiLearn().clearAssigns();
    }
    // Places the file before engage(), because engage() is what reads it; an empty argument leaves
    // the engine without a preference file. The texts queued by the start itself are drained, so a
    // later sent() returns only what the test caused.
    void start(const std::string& preferenceFile = {})
    {
        rig = std::make_unique<EngineRig>(static_cast<int32_t>(kQuenta3PluginID), false);
        if (!preferenceFile.empty())
        {
            fs::create_directories(preferencesPath().parent_path());
            // The temporary stream closes at the end of this statement, so the bytes are on disk
            // before engage() reads them. Binary mode keeps a test's CR LF line ends as given.
            std::ofstream(preferencesPath(), std::ios::binary) << preferenceFile;
        }
        rig->engine.engage();
        sent();
    }
    fs::path makerFolder() const { return fs::path(rig->folder.path()) / "data" / "ostrel"; }
    fs::path preferencesPath() const { return makerFolder() / "com.ostrel.Quenta3.Preferences.txt"; }
    // Reads in binary so that comparisons are byte for byte; a file that cannot be opened gives an
    // empty string.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // An editor text as the editor hands it over: the value of "iCom"'s "iMSG".
    void post(const char* to, const char* subject, const char* value)
    {
        // For example, "AudioMan", "COM_SET_AUDIO_PREF" and "SmoothMidiCtrls:LIGHT" become
        // \@AudioMan\#COM_SET_AUDIO_PREF\+SmoothMidiCtrls:LIGHT.
        const std::string text = std::string("\\@") + to + "\\#" + subject + "\\+" + value;
        const int32_t index = rig->engine.getParameterIndex("iCom", "iMSG");
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_GE(index, 0);
        // The size passed counts the terminating zero, hence the + 1.
        rig->engine.setParameterValueComplex(index, text.c_str(), static_cast<int32_t>(text.size() + 1));
    }
    // Every text queued for the editor, oldest first.
    std::vector<std::string> sent()
    {
        std::vector<std::string> out;
        // Reading kParamTransmit takes the oldest text off the queue, which is what ends the loop.
        // Each text is copied into its own string, and a second call straight after returns
        // nothing.
        HB_InterComObject* com = rig->engine.getInterCom();
        while (com->getParameterValue(HB_InterComObject::kParamQueued) > 0.f)
            out.emplace_back(
                static_cast<const char*>(com->getParameterData(HB_InterComObject::kParamTransmit)));
        return out;
    }
    // The key must name an existing preference, since the result is dereferenced unchecked.
    const std::string& current(const char* key) { return rig->engine.getPreference(key)->getText(); }
    fs::path midiAssignPath() const { return makerFolder() / "com.ostrel.Quenta3.midiassign.txt"; }

    std::unique_ptr<EngineRig> rig;
};

TEST_F(Quenta3Preferences, TheFileReachesTheEngineAtEngage)
{
    // The first two lines end in CR LF and the last in a bare line feed, so both line ends have to
    // be read. The 'Author' line is no preference and must not disturb the two that follow.
    start("V_PROPERTY name='Author' id='0' value='me'\r\n"
          "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\r\n"
          "V_PROPERTY name='Preference' id='0' value='AudioPrefs:MPE Pitch Bend Range:+/-24'\n");
    EXPECT_EQ(current("SmoothMidiCtrls"), "SMOOTH");
    EXPECT_EQ(rig->engine.getOverride(HB_AudioMan::kOverrideSmoothing), 2);
    EXPECT_EQ(rig->engine.getGlobalData()->midiSmoothing, 2);
    int32_t range = 0;
    // This overload hands out the number within the text: "+/-24" gives 24.
    EXPECT_TRUE(rig->engine.getPreference("MPE Pitch Bend Range", &range));
    EXPECT_EQ(range, 24);
    // loading never writes the file
    const std::string before = read(preferencesPath());
    // The idle tick is where a changed preference gets written, so it has to run before the
    // comparison means anything.
    rig->engine.idleTick(true);
    EXPECT_EQ(read(preferencesPath()), before);
}

TEST_F(Quenta3Preferences, AnEditorChangeReachesTheEngineAndTheFile)
{
    start("V_PROPERTY name='Author' id='0' value='me'\n"
          "V_PROPERTY name='Preference' id='0' value='AllViews:Animations:Fast'\n");
    post("AudioMan", "COM_SET_AUDIO_PREF", "SmoothMidiCtrls:SMOOTH");
    EXPECT_EQ(current("SmoothMidiCtrls"), "SMOOTH");
    // The override changes with the text, but globalData is only checked after a rendered block,
    // because the voices pick the value up there.
    rig->render(16); // the voices take it with the next block
    EXPECT_EQ(rig->engine.getGlobalData()->midiSmoothing, 2);
    rig->engine.idleTick(true);
    // The two lines loaded at the start must come first and unchanged, including the 'AllViews'
    // preference that the audio side does not use; the changed one follows. Only the beginning is
    // compared, so more lines may come after it.
    const std::string file = read(preferencesPath());
    EXPECT_TRUE(
        file.starts_with("V_PROPERTY name='Author' id='0' value='me'\n"
                         "V_PROPERTY name='Preference' id='0' value='AllViews:Animations:Fast'\n"
                         "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\n"))
        << file;
    EXPECT_FALSE(fs::exists(makerFolder() / "com.ostrel.Quenta3.UIprefs.txt"));

    // Three texts that must change nothing. The first splits at its first colon, so the name is
    // valid but "+/-12:x" matches no setting; the second has no colon; the third is 302 characters
    // long.
    LogCapture log;
    post("AudioMan", "COM_SET_AUDIO_PREF", "MPE Pitch Bend Range:+/-12:x"); // the value is "+/-12:x"
    post("AudioMan", "COM_SET_AUDIO_PREF", "no delimiter");
    post("AudioMan", "COM_SET_AUDIO_PREF", (std::string(300, 'k') + ":v").c_str());
    EXPECT_EQ(current("MPE Pitch Bend Range"), "+/-48");
    EXPECT_TRUE(log.contains("decodeIntercomMessage no delimiter ':' found"));
    EXPECT_TRUE(log.contains("decodeIntercomMessage text too long"));
}

TEST_F(Quenta3Preferences, TheEditorsRequestsAreAnsweredFromTheCurrentValues)
{
    start();
    post("AudioMan", "COM_REQUEST_AUDIO_PREF", "MPE Pitch Bend Range");
    EXPECT_EQ(sent(), std::vector<std::string>{
                          "\\@ViewMan\\#COM_AUDIO_PREF_STATE_REPORT\\+MPE Pitch Bend Range:+/-48"});
    LogCapture log;
    post("AudioMan", "COM_REQUEST_AUDIO_PREF", "NKS Auto Map");
    EXPECT_TRUE(
        log.contains("HB_AudioMan received INTERCOM_MESSAGE_REQUEST_AUDIO_PREF but didn't find matching "
                     "preference for message: NKS Auto Map"));
    // The earlier sent() emptied the queue, so an empty result here shows that an unknown name
    // gets a log line and no answer.
    EXPECT_TRUE(sent().empty());
}

TEST_F(Quenta3Preferences, TextsToPreferencesCarryOutTheAssignmentCommands)
{
    start();
    // The change count is static and carries over from other tests in the process, so the checks
    // compare against this starting value and not against fixed numbers.
    const uint32_t writes = MidiAssignMap::getChangeCount();
    post("Preferences", "ADD_MIDI_ASSIGN", "1:20=VAzad:MidiL, normal, 0, Continuous7bit, No");
    ASSERT_NE(rig->engine.getMidiAssignMap(), nullptr);
    EXPECT_EQ(rig->engine.getMidiAssignMap()->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(MidiAssignMap::getChangeCount(), writes + 1);
    // The assignment file is written while the command is carried out: no idle tick runs between
    // the post and this read.
    EXPECT_NE(read(makerFolder() / "com.ostrel.Quenta3.midiassign.txt").find("1:20=VAzad:MidiL, normal"),
              std::string::npos);
    const std::string n = std::to_string(writes + 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"\\@Preferences\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n,
                                                "\\@MidiLearnPane\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n,
                                                "\\@MidiAssignMenu\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n}));

    // on a real-time thread the command waits for the idle timer
    {
        // The scope marks the current thread as an audio thread until the closing brace. The
        // command is handed straight to its receiver, and the assignment must still be there after
        // the scope ends, until idleTick() carries the deletion out.
        HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        rig->engine.receivePreferencesCom("SINGLE_MIDI_ASSIGN_DELETED", "0");
    }
    EXPECT_EQ(rig->engine.getMidiAssignMap()->getNumberOfMIDIassigns(), 1);
    rig->engine.idleTick(true);
    EXPECT_EQ(rig->engine.getMidiAssignMap()->getNumberOfMIDIassigns(), 0);
}

// The mod wheel's smoothed value after each 64-sample block, from 0 to the middle (64).
std::vector<float> modWheelRamp(EngineRig& rig)
{
    HB_MainLoopCircuit* loop = rig.engine.getMainLoopCircuit();
    const auto row = static_cast<size_t>(loop->getFirstModulationSection() + HB_MainLoopCircuit::kModWheel);
    const globalData& g = *rig.engine.getGlobalData();
    // Settles the wheel at 0 first, since an earlier call leaves it at 64. The 200 blocks also let
    // a newly posted smoothing setting reach the voices before the step is measured.
    rig.engine.processMidiLearn(0, 1, 0, 0);
    for (int b = 0; b < 200; ++b)
        rig.render(64);
    std::vector<float> values;
    rig.engine.processMidiLearn(0, 1, 64, 0);
    for (int b = 0; b < 200; ++b)
    {
        // The value is read after rendering, so values[0] already holds the effect of the first 64
        // samples.
        rig.render(64);
        values.push_back(g.modValues[row]);
    }
    return values;
}

// Counts blocks from 1. If the level is never reached the result is one more than the number of
// values, 201 for a ramp of 200, which no expected count equals.
size_t blocksToReach(const std::vector<float>& values, float level)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] >= level) return i + 1;
    return values.size() + 1;
}

TEST_F(Quenta3Preferences, SmoothingSetByTheEditorShapesTheControllerRamps)
{
    start();
    const float target = 64.f / 127.f;
    struct Shape
    {
        const char* setting;
        float firstBlock; // share of the step after the first 64 samples
        size_t blocksTo90;
    };
    // "OFF" jumps, "LIGHT" closes 30 % of the distance per sub-block, "SMOOTH" slides at a slope set
    // by the step's size
    for (const Shape s : {Shape{"SmoothMidiCtrls:OFF", 1.f, 1}, Shape{"SmoothMidiCtrls:LIGHT", 0.3f, 7},
                          Shape{"SmoothMidiCtrls:SMOOTH", 0.0537f, 17}})
    {
        SCOPED_TRACE(s.setting);
        post("AudioMan", "COM_SET_AUDIO_PREF", s.setting);
        const std::vector<float> ramp = modWheelRamp(*rig);
        EXPECT_NEAR(ramp[0] / target, s.firstBlock, 0.002f);
        EXPECT_EQ(blocksToReach(ramp, 0.9f * target), s.blocksTo90);
        // The ramp must land on the target itself: after 200 blocks even the "LIGHT" remainder,
        // 0.7^200, is far below float resolution.
        EXPECT_FLOAT_EQ(ramp.back(), target);
    }
}

} // namespace

// A MIDI-learn file as text editors and damage leave it, read by an instance that opens and then
// closes (closing writes the file): every assignment and the page stay, nothing is made up, and a
// file that did not read whole is kept beside the new one with a log line.
TEST_F(Quenta3Preferences, AHandEditedMidiAssignFileKeepsEveryAssignmentThroughAnInstance)
{
    const std::string page = "Page1:Main, 0, 0, 0, 0";
    const std::vector<std::string> assigns = {"1:74=Filter1:Cut, normal, 0, Continuous7bit, No",
                                              "1:71=Filter1:Res, fine, 0, Continuous7bit, No",
                                              "2:10=Osc1:Detune, normal, 0, Continuous7bit, No"};
    // Builds the file as page line, then assignments, each closed by the given line end. The
    // comment goes on the first assignment only, so damage there can be seen not to reach the
    // lines after it.
    const auto join = [&](const std::string& bom, const std::string& end, const std::string& comment)
    {
        std::string text = bom + page + end;
        for (size_t i = 0; i < assigns.size(); ++i)
            text += assigns[i] + (i == 0 ? comment : "") + end;
        return text;
    };
    struct Case
    {
        const char* what;
        std::string text;
        bool whole; // read without loss: nothing to keep aside
    };
    const std::vector<Case> cases = {
        {"line feeds", join("", "\n", " //Filter 1:Cutoff"), true},
        {"64 zero bytes in the first assignment's comment",
         join("", "\n", " //Filter" + std::string(64, '\0') + " 1:Cutoff"), false},
        {"a byte-order mark and CR LF line ends", join("\xEF\xBB\xBF", "\r\n", ""), true},
        {"a line that is no assignment", join("", "\n", "") + "1:75=Filter1:Cut, normal\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own rig, engaged only after the file is in place. start() does not
        // fit here, as it engages before returning.
        rig = std::make_unique<EngineRig>(static_cast<int32_t>(kQuenta3PluginID), false);
        fs::create_directories(midiAssignPath().parent_path());
        std::ofstream(midiAssignPath(), std::ios::binary) << c.text;
        LogCapture log;
        rig->engine.engage();
        MidiAssignMap* map = rig->engine.getMidiAssignMap();
        ASSERT_NE(map, nullptr);
        // Exactly three also in the last case: the cut-off "1:75" line must not become a fourth
        // assignment.
        ASSERT_EQ(map->getNumberOfMIDIassigns(), 3);
        EXPECT_EQ(map->getAssigns()[0].parameter, rig->index("Filter1", "Cut"));
        EXPECT_EQ(map->getAssigns()[1].parameter, rig->index("Filter1", "Res"));
        EXPECT_EQ(map->getAssigns()[2].controller, 10);
        ASSERT_EQ(map->getNumberOfPages(), 1u);
        EXPECT_STREQ(map->getPages()[0].name, "Main");
        // Closing writes the assignment file, so it has to come before the read below.
        rig->engine.closeForHost();
        const std::string written = read(midiAssignPath());
        for (const std::string& line : assigns)
            EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
        // The page line must end in a bare line feed in every case, also when the file was read
        // with CR LF.
        EXPECT_NE(written.find(page + "\n"), std::string::npos) << written;
        EXPECT_EQ(written.find("255:255"), std::string::npos) << written;
        std::vector<fs::path> kept;
        // Copies set aside are found by their name's beginning, as the part after "damaged-" is
        // not known here.
        for (const auto& entry : fs::directory_iterator(makerFolder()))
            if (entry.path().filename().string().starts_with("com.ostrel.Quenta3.midiassign.txt.damaged-"))
                kept.push_back(entry.path());
        if (c.whole)
            EXPECT_TRUE(kept.empty());
        else
        {
            // Stops the test unless there is exactly one copy, because kept[0] is used next. The
            // copy must equal the input byte for byte, zero bytes included.
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(read(kept[0]), c.text) << "the file as it was";
            EXPECT_TRUE(log.contains("did not read whole: it is kept as " + kept[0].string())) << log.text();
        }
        rig.reset();
    }
}
