// The engine's preferences: overrides, the product's audio preferences, loading at engage, the
// published table of the first instance, and the preset name and folder.

#include "Engine/Programs/Engine_ProgramTestRig.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Engine/Preferences/HB_AudioManPreferences.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Preferences/HB_IAudioPreferences.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_CustomParams.h"
#include "Patch/HB_ParaMan.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace programtest;

namespace
{

using EnginePreferences = ProductFixture;

// The expected texts and numbers are the defaults that the FakeAudioPreferences constructor picks,
// entry 1 of each value list: LIGHT is 1, YES is 1 and +/-48 is 48. Changing a default there means
// changing this table as well.
TEST_F(EnginePreferences, EngageAttachesTheProductsPreferencesLoadsThemAndAppliesTheirOverrides)
{
    ProductEngine& e = engage();
    enginetest::FakeAudioPreferences* p = preferencesOf(record());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->loads, 1);
    struct Case
    {
        const char* key;
        const char* text;
        int32_t number;
    };
    for (const Case c : {Case{"SmoothMidiCtrls", "LIGHT", 1}, Case{"BaseLatencyBuffer16", "YES", 1},
                         Case{"MPE Pitch Bend Range", "+/-48", 48}})
    {
        SCOPED_TRACE(c.key);
        const HB_IAudioPreferenceValue* value = e.getPreference(c.key);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value, p->findPreference(c.key)); // the product's own object, not a copy
        EXPECT_EQ(value->getText(), c.text);
        // Starts at -1, a number none of the settings carries, so a getPreference() that returned
        // true without filling it in would be noticed.
        int32_t number = -1;
        EXPECT_TRUE(e.getPreference(c.key, &number));
        EXPECT_EQ(number, c.number);
    }
    EXPECT_EQ(e.getPreference("Number Of Threads"), nullptr); // a setting the product does not keep
    // the stored values reached their overrides at engage, and nothing is due for the file
    EXPECT_EQ(e.getOverride(HB_AudioMan::kOverrideSmoothing), 1);
    EXPECT_EQ(e.getGlobalData()->midiSmoothing, 1);
    EXPECT_EQ(e.getOverride(HB_AudioMan::kOverrideBaseLatency), 1);
    // The tick comes before the count is read because the file is written from the idle timer;
    // without it, zero writes would prove nothing.
    e.idleTick(true);
    EXPECT_EQ(p->writes, 0);
}

TEST_F(EnginePreferences, SetPreferenceAppliesItsOverrideAndTheIdleWritesTheFile)
{
    ProductEngine& e = engage();
    enginetest::FakeAudioPreferences* p = preferencesOf(record());
    // SMOOTH carries the number 2 in the fake, and that number, not the text, is what lands in the
    // override.
    e.setPreference("SmoothMidiCtrls", "SMOOTH");
    EXPECT_EQ(e.getOverride(HB_AudioMan::kOverrideSmoothing), 2);
    EXPECT_EQ(e.getGlobalData()->midiSmoothing, 1); // the voices take it with the next block
    enginetest::renderOneBlock(e);
    EXPECT_EQ(e.getGlobalData()->midiSmoothing, 2);
    EXPECT_EQ(p->writes, 0); // the file is the idle timer's work
    e.idleTick(true);
    EXPECT_EQ(p->writes, 1);
    // The first tick must have cleared the pending change, or this one would write again and the
    // count would go to 2.
    e.idleTick(true);
    EXPECT_EQ(p->writes, 1);

    LogCapture log;
    // HEAVY is not among the texts the fake knows for this key, so its setPreferenceValue()
    // returns null. The engine logs the key and leaves the value at SMOOTH and the override at 2.
    e.setPreference("SmoothMidiCtrls", "HEAVY");
    EXPECT_TRUE(
        log.contains("setPreference called but didn't find matching preference for \"SmoothMidiCtrls\""));
    EXPECT_EQ(e.getPreference("SmoothMidiCtrls")->getText(), "SMOOTH");
    EXPECT_EQ(e.getOverride(HB_AudioMan::kOverrideSmoothing), 2);
    log.clear();
    e.setPreference("No Such Key", "YES");
    EXPECT_TRUE(log.contains("didn't find matching preference for \"No Such Key\""));
    e.idleTick(true);
    EXPECT_EQ(p->writes, 1); // nothing changed

    // a change the idle has not written yet is written when the engine goes
    e.setPreference("SmoothMidiCtrls", "OFF");
    // No idle tick runs between the change and this line, so the second write comes from the
    // engine's destruction. The preferences object has to outlive the engines, since p is read
    // once more below.
    engines.clear();
    EXPECT_EQ(p->writes, 2);
}

TEST_F(EnginePreferences, InstancesOfOneProductShareTheirPreferencesAndTable)
{
    ProductEngine& first = engage();
    // The address is kept for comparison: a second instance that built its own table would put
    // another pointer into the shared record.
    const CustomParamTable* table = record().paramTable.get();
    ASSERT_NE(table, nullptr);
    // Capturing starts after the first engage, so what is logged here belongs to the second one.
    LogCapture log;
    ProductEngine& second = engage();
    EXPECT_EQ(record().paramTable.get(), table);
    EXPECT_FALSE(log.contains("getMidiAssignPath()")); // the assign file is read by the first only
    EXPECT_EQ(first.getInstanceCount(), 2);
    EXPECT_EQ(second.getInstanceRecord(), &record());
    // Written through one engine and read through the other: the first reports 24 because both
    // look into the same preferences object.
    second.setPreference("MPE Pitch Bend Range", "+/-24");
    int32_t range = 0;
    EXPECT_TRUE(first.getPreference("MPE Pitch Bend Range", &range));
    EXPECT_EQ(range, 24);
}

TEST_F(EnginePreferences, WithoutAProductNothingIsLoaded)
{
    LogCapture log;
    // The flag leaves out the product. Engage still has to run to its end and reach state 2, the
    // same state the bare test engine reports further down.
    ProductEngine& e = engage(false);
    EXPECT_FALSE(log.contains("loadPreferences() -"));
    EXPECT_FALSE(log.contains("createMidiPrograms"));
    EXPECT_EQ(e.getState(), 2);
}

TEST_F(EnginePreferences, WithoutAnInstanceRecordTheMissingPiecesAreLogged)
{
    LogCapture log;
    // The second argument withholds the instance record. Engage goes on without it, and the
    // getters below answer null or 0 in place of what the record would have supplied.
    ProductEngine& e = engage(true, false);
    EXPECT_TRUE(log.contains("loadPreferences() - M2Synth"));
    EXPECT_TRUE(log.contains("NO INSTANCE REC"));
    EXPECT_TRUE(log.contains("NO CParamTable in INSTANCE REC"));
    EXPECT_EQ(e.getPreference("SmoothMidiCtrls"), nullptr);
    EXPECT_EQ(e.getInstanceRecord(), nullptr);
    EXPECT_EQ(e.getInstanceCount(), 0);
    e.setPreference("SmoothMidiCtrls", "OFF"); // nothing to change: no crash, no override
    EXPECT_EQ(e.getOverride(HB_AudioMan::kOverrideSmoothing), 0);
}

TEST_F(EnginePreferences, TheUsersDefaultPresetLoadsAtEngage)
{
    // The file has to exist before engage(), because the default preset is loaded during that
    // call.
    write(folder(kFolderPresets) / "default.vqp", "Cut=4");
    ProductEngine& e = engage();
    ASSERT_FALSE(e.loads.empty());
    // Compares the last load alone, so states handed over earlier in engage do not matter; cut()
    // then shows that nothing replaced the preset afterwards.
    EXPECT_EQ(e.loads.back(), "Cut=4");
    EXPECT_FLOAT_EQ(e.cut(), 4.f);
}

TEST_F(EnginePreferences, AProductWithoutPreferencesEngagesWithoutThem)
{
    enginetest::TestAudioMan engine; // the framework's engine obtains none
    std::strcpy(engine.getProcessDescription()->sub, "M2Bare");
    engine.setPluginDefinition(0x4D32466C); // "M2Fl": a row of its own
    LogCapture log;
    engine.engage();
    EXPECT_TRUE(log.contains("AudioMan::engage: No preferences yet?!?"));
    EXPECT_EQ(engine.getState(), 2);
    EXPECT_EQ(engine.getPreference("SmoothMidiCtrls"), nullptr);
    // From here on there is nothing to compare: the calls pass if they return with no preferences
    // object behind them, the idle tick included.
    engine.setPreference("SmoothMidiCtrls", "OFF");
    engine.receivePreferencesCom("ADD_MIDI_ASSIGN", "1:2=Osc1:Cut, normal"); // no one to carry it out
    engine.idleTick(true);
}

// --- overrides ---

TEST_F(EnginePreferences, OverridesOutsideTheTableAreRefused)
{
    ProductEngine& e = engage();
    // One type below the table and two above it; type 13, used in the next test, still lies
    // inside.
    for (int32_t type : {-1, 15, 1000})
    {
        SCOPED_TRACE(type);
        // A new capture per round, so the message for one type cannot satisfy the check for the
        // next.
        LogCapture log;
        e.setOverride(type, 5);
        EXPECT_TRUE(
            log.contains("ALERT! HB_AudioMan::setOverride: unknown override " + std::to_string(type)));
        // Reading has to check the range too: a refused type answers 0, not the 5 passed in.
        EXPECT_EQ(e.getOverride(type), 0);
    }
}

TEST_F(EnginePreferences, EditorOverridesSetTheirFields)
{
    ProductEngine& e = engage();
    // Cleared first to make the effect visible: override 0 with the value 2 leaves the field
    // false, and with the value 1 turns it on.
    e.getProcessDescription()->editorEnabled = false;
    e.setOverride(0, 2);
    EXPECT_FALSE(e.getProcessDescription()->editorEnabled);
    e.setOverride(0, 1);
    EXPECT_TRUE(e.getProcessDescription()->editorEnabled);
    e.setOverride(7, 1200);
    e.setOverride(8, 700);
    EXPECT_EQ(e.getEditorWidth(), 1200);
    EXPECT_EQ(e.getEditorHeight(), 700);
    EXPECT_EQ(e.getOverride(7), 1200);
    e.setOverride(13, 3); // stored only
    EXPECT_EQ(e.getOverride(13), 3);
}

TEST_F(EnginePreferences, TheInstructionSetNeverExceedsTheProcessor)
{
    ProductEngine& e = engage();
    const int32_t level = HB_SystemInfo::getProcessorLevel();
    // Processor levels 7 to 10 map to the instruction sets 6 to 9 and every other level to 5;
    // level 8 gives 7, while 4 or 11 gives 5. The smallest result is 5, so the values 0 and 3 used
    // below stay within the limit on each machine.
    const int32_t supported = level >= 7 && level <= 10 ? level - 1 : 5;
    globalData& g = *e.getGlobalData();
    // Engage must already have chosen the highest supported set; the request for supported + 1
    // below relies on the same limit.
    ASSERT_EQ(g.instructionSet, supported);

    LogCapture log;
    e.setOverride(9, 0);
    EXPECT_TRUE(log.contains("Switching Instruction set to:"));
    EXPECT_TRUE(log.contains("Skalar"));
    EXPECT_EQ(g.instructionSet, 0);

    log.clear();
    // A number within the limit is taken over even though the log has no name for it. The 3 then
    // serves as a marker: the two refused requests that follow must leave it in place.
    e.setOverride(9, 3);
    EXPECT_TRUE(log.contains("unknown?!? (3)"));
    EXPECT_EQ(e.getOverride(9), 3);

    log.clear();
    e.setOverride(9, supported + 1); // e.g. "!INSTRUCTION_SET AVX512F" on a processor without it
    EXPECT_TRUE(log.contains("not supported by this processor"));
    EXPECT_EQ(g.instructionSet, 3);
    e.setOverride(9, 100);
    EXPECT_EQ(g.instructionSet, 3);
}

TEST_F(EnginePreferences, OverrideTwoPrintsThePublishedParameters)
{
    ProductEngine& e = engage();
    // Capturing begins after engage(), so the parameter list is the first thing in the text and
    // can be matched from its start.
    testing::internal::CaptureStdout();
    e.setOverride(2, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GT(e.getNumParameters(true), 0);
    const HB_parameter* p = e.getParamInfo(0, true);
    ASSERT_NE(p, nullptr);
    HB_AudioObject* module = e.getModule(p->moduleNumber);
    ASSERT_NE(module, nullptr);
    const std::string first = std::string("0: ") + module->getStoredKey() + ":" + p->shortName + ":\"" +
                              p->longName + "\"\t\t//" + module->getName() + "->" + p->longName + "\n";
    // rfind() with position 0 can match at the very beginning and nowhere else, which makes this a
    // starts-with test: 0 on success, npos otherwise.
    EXPECT_EQ(out.rfind(first, 0), 0u) << out;
}

// --- preset name and folder ---

TEST_F(EnginePreferences, PresetNamesLoseTheirExtensionAndHiddenNamesReadAsInitialize)
{
    ProductEngine& e = engage();
    struct Case
    {
        const char* stored;
        const char* name;
        const char* fileName;
    };
    // A leading dot alone does not hide a name: ".ab" is kept, while ".a", "..hidden" and the
    // empty text read as "initialize". One preset extension is cut from the name, so "x.vqp.vqp"
    // gives "x.vqp"; ".wav" is no preset extension and stays. The file name keeps its extension in
    // either case.
    const Case cases[] = {
        {"..hidden", "initialize", "initialize"}, {".ab", ".ab", ".ab"},
        {".a", "initialize", "initialize"},       {"", "initialize", "initialize"},
        {"Lead.vqp", "Lead", "Lead.vqp"},         {"Lead.wav", "Lead.wav", "Lead.wav"},
        {"Pad.nksfx", "Pad", "Pad.nksfx"},        {"x.vqp.vqp", "x.vqp", "x.vqp.vqp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        e.setPresetFileName(c.stored);
        // Filled beforehand, so a getPresetName() that wrote nothing would fail the comparison.
        char name[64] = "unchanged";
        e.getPresetName(name, sizeof(name));
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(e.getPresetFileName(), c.fileName);
    }
    e.setPresetFileName("Lead.vqp");
    // Four bytes hold three characters and the terminator: "Lead" arrives as "Lea".
    char cut[4] = {};
    e.getPresetName(cut, sizeof(cut));
    EXPECT_STREQ(cut, "Lea");
}

TEST_F(EnginePreferences, SetPresetNameStripsOneExtension)
{
    ProductEngine& e = engage();
    // Unlike setPresetFileName(), this call stores the name already stripped, so the file name
    // reads back without ".vqp" too. The colon and the blanks survive.
    e.setPresetName("0:3 Bright Lead.vqp");
    EXPECT_EQ(e.getPresetFileName(), "0:3 Bright Lead");
    // A name that does not fit is refused as a whole, not shortened: the earlier name has to
    // remain.
    const std::string tooLong(300, 'n');
    LogCapture log;
    e.setPresetName(tooLong.c_str()); // longer than "PFile" holds: refused by the manager
    EXPECT_EQ(e.getPresetFileName(), "0:3 Bright Lead");
}

TEST_F(EnginePreferences, PresetFolderIsCutToTheBuffer)
{
    ProductEngine& e = engage();
    // getPresetFolder() reads its text from this parameter, so setting the parameter is enough to
    // prepare the test.
    const HB_parameter* p = e.findParameter("VAzad", "PFold");
    ASSERT_NE(p, nullptr);
    const char folder[] = "/presets/Bass";
    e.setParameterValueComplex(p->paramNumber, folder, static_cast<int32_t>(p->maxValue));
    char whole[64] = {};
    e.getPresetFolder(whole, sizeof(whole));
    EXPECT_STREQ(whole, folder);
    // Five bytes leave room for four characters and the terminator, hence "/pre".
    char part[5] = {};
    e.getPresetFolder(part, sizeof(part));
    EXPECT_STREQ(part, "/pre");
}

// --- messages to the engine ---

class EngineMessages : public ProductFixture
{
  protected:
    // The InterCom module as it delivers one editor message to the engine.
    class Sender : public HB_InterComObject
    {
      public:
        // The two texts are borrowed, not copied, so they must live as long as the sender. The
        // module is created without an engine, since it does nothing but answer the two getters.
        Sender(const char* subject, const char* value)
            : HB_InterComObject(nullptr, "iCom", 4, 512), mSubject(subject), mValue(value)
        {
        }
        const char* getMessageSubject() override { return mSubject; }
        const char* getMessageValue() override { return mValue; }

      private:
        const char* mSubject;
        const char* mValue;
    };
    // Subject and value do not travel in the message's own arguments, which are 0 and null; the
    // engine asks the sender for them. The sender lives on the stack and is gone once
    // receiveMessage() returns.
    static void post(ProductEngine& e, const char* subject, const char* value)
    {
        Sender sender(subject, value);
        e.receiveMessage(&sender, HB_Message_InterCom, 0, nullptr);
    }
    // Every text the engine queued for the editor, oldest first.
    static std::vector<std::string> sent(ProductEngine& e)
    {
        std::vector<std::string> out;
        // Reading the transmit parameter takes one text off the queue, and the loop ends when the
        // count falls to 0. Calling sent() without using its result therefore discards what is
        // waiting, which the tests do before the step they examine.
        while (e.getInterCom()->getParameterValue(HB_InterComObject::kParamQueued) > 0.f)
            out.emplace_back(static_cast<const char*>(
                e.getInterCom()->getParameterData(HB_InterComObject::kParamTransmit)));
        return out;
    }
};

TEST_F(EngineMessages, TheEditorSetsAndRequestsAudioPreferences)
{
    ProductEngine& e = engage();
    ASSERT_NE(e.getInterCom(), nullptr);
    sent(e);
    // The value is "key:text", split at the colon. The override starts at 1 from the default
    // LIGHT, so reading 0 shows that OFF was applied.
    post(e, "COM_SET_AUDIO_PREF", "SmoothMidiCtrls:OFF");
    EXPECT_EQ(e.getOverride(HB_AudioMan::kOverrideSmoothing), 0);
    post(e, "COM_SET_AUDIO_PREF", "no colon here"); // dropped
    EXPECT_EQ(e.getPreference("SmoothMidiCtrls")->getText(), "OFF");

    post(e, "COM_REQUEST_AUDIO_PREF", "SmoothMidiCtrls");
    // Compares the complete list, so one request must produce one answer and the two messages
    // before it none.
    EXPECT_EQ(sent(e),
              (std::vector<std::string>{"\\@ViewMan\\#COM_AUDIO_PREF_STATE_REPORT\\+SmoothMidiCtrls:OFF"}));
    LogCapture log;
    // The product does not keep this setting: the request ends in the log and the editor gets no
    // answer.
    post(e, "COM_REQUEST_AUDIO_PREF", "Number Of Threads");
    EXPECT_TRUE(log.contains("didn't find matching preference for message: Number Of Threads"));
    EXPECT_TRUE(sent(e).empty());
}

// The real road: the editor's text through the queue's "iMSG", addressed by the engine's class.
TEST_F(EngineMessages, AnEditorTextToAudioManReachesTheEngine)
{
    ProductEngine& e = engage();
    const int32_t index = e.getParameterIndex("iCom", "iMSG");
    ASSERT_GE(index, 0);
    const char* text = "\\@AudioMan\\#COM_SET_AUDIO_PREF\\+SmoothMidiCtrls:OFF";
    // The size includes the terminating zero, which strlen() leaves out.
    e.setParameterValueComplex(index, text, static_cast<int32_t>(std::strlen(text) + 1));
    EXPECT_EQ(e.getOverride(HB_AudioMan::kOverrideSmoothing), 0);
    EXPECT_EQ(e.getPreference("SmoothMidiCtrls")->getText(), "OFF");
}

// Installed: the data folders an installer makes, or the resources an editor of the product found
// in what the plug-in carries (declared folder, still there). Neither: the editor is warned.
TEST_F(EngineMessages, AMissingInstallationIsReportedWhenTheEditorStarts)
{
    const std::vector<std::string> warning = {
        "\\@ViewMan\\#COM_WARNING_DIALOG\\+Plugin data could not be found. Did the Installation go wrong?"};
    const fs::path carried = fs::path(temp.path()) / "plugin" / "Quenta.skin" / "Scripts";
    // The rule behind the last column: no warning if the data folders exist, or if this product
    // declared a resource folder and that folder is still on disk. A declaration without the
    // folder, or a folder declared by another product alone, does not count.
    const struct
    {
        const char* what;
        bool dataFolders, declared, carriedExists;
        bool warns;
    } cases[] = {
        {"an installer's data folders", true, false, false, false},
        {"the resources the plug-in carries", false, true, true, false},
        {"nothing at all", false, false, false, true},
        {"carried resources that went", false, true, false, true},
        {"another product's resources", false, false, true, true},
    };
    // One engine serves all the cases, so the installation has to be looked up anew at each
    // COM_VIEW_INITIALIZED and not remembered from an earlier one.
    ProductEngine& e = engage();
    for (const auto& c : cases)
    {
        // Both places are emptied first, or the folders of one case would suppress the warning
        // expected in a later one.
        fs::remove_all(fs::path(temp.path()) / "plugin");
        fs::remove_all(folder(kFolderMaker));
        if (c.dataFolders) folder(kFolderProduct); // makes both, the maker's folder holds the product's
        if (c.carriedExists) fs::create_directories(carried);
        HB_AudioManPreferences::declareBuiltInResources(kProduct, c.declared ? carried.string() : "");
        // The other product declares the same folder in each case; in the last one the folder even
        // exists, and the warning must still come.
        HB_AudioManPreferences::declareBuiltInResources("OtherSynth", carried.string());
        sent(e);
        post(e, "COM_VIEW_INITIALIZED", "");
        EXPECT_EQ(sent(e), c.warns ? warning : std::vector<std::string>{}) << c.what;
    }
    // Declarations are kept per product name outside the engine, so they are withdrawn here to
    // keep them from reaching later tests.
    HB_AudioManPreferences::declareBuiltInResources(kProduct, "");
    HB_AudioManPreferences::declareBuiltInResources("OtherSynth", "");
}

TEST_F(EngineMessages, TheAssignMapMessageAndTheInitStateTellTheHost)
{
    ProductEngine& e = engage();
    // The callback is passed as a plain function pointer, so its lambda cannot capture anything
    // and needs a static list. That list survives a repeated run, hence the clear().
    static std::vector<int32_t> codes;
    codes.clear();
    e.setHostCallback([](int32_t code, int32_t, void*) { codes.push_back(code); }, nullptr);
    e.receiveMessage(nullptr, HB_Message_MidiAssignChanged, 0, nullptr);
    post(e, "SET_PLUGIN_INIT_STATE", "init");
    EXPECT_EQ(codes, (std::vector<int32_t>{8, 2}));
    e.setHostCallback(nullptr, nullptr);
}

// A surround engine: the old "SurrO" option becomes the "LFEBy" and "CenBy" switches.
TEST_F(EngineMessages, OldPatchesConvertTheSurroundOption)
{
    // Built by hand because the channel count has to be set between construction and engage, which
    // the fixture's engage() leaves no room for.
    engines.push_back(std::make_unique<ProductEngine>());
    ProductEngine& e = *engines.back();
    e.getProcessDescription()->channelsPerBusMax = 6;
    e.engage();
    auto index = [&](const char* name) { return e.findParameter("VAzad", name)->paramNumber; };
    auto value = [&](const char* name) { return e.getParameterValue(index(name), false); };
    struct Case
    {
        // Option 0 clears both switches, 1 sets "LFEBy" alone and 2 sets both.
        int32_t option;
        int32_t revision;
        float lfe; // after the message; each switch starts at the other value
        float centre;
    };
    // revisions 16958 and later, and 0, carry the switches themselves: option 0 would clear both
    const Case cases[] = {{0, 100, 0.f, 0.f},   {1, 100, 1.f, 0.f},   {2, -5, 1.f, 1.f},
                          {2, 16957, 1.f, 1.f}, {0, 16958, 1.f, 1.f}, {0, 0, 1.f, 1.f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.option) + " @" + std::to_string(c.revision));
        e.setParameterValue(index("SurrO"), false, static_cast<float>(c.option));
        // Each switch starts at the opposite of its expected value, so a conversion that left it
        // alone would fail: for option 1, "LFEBy" goes from 0 to 1 and "CenBy" from 1 to 0.
        e.setParameterValue(index("LFEBy"), false, 1.f - c.lfe);
        e.setParameterValue(index("CenBy"), false, 1.f - c.centre);
        const bool converts = c.revision < 0 || (c.revision >= 1 && c.revision <= 16957);
        if (!converts)
        {
            // Where no conversion is due, the switches start at the expected 1 and 1 while the
            // option is 0. A conversion made by mistake would clear them.
            e.setParameterValue(index("LFEBy"), false, c.lfe);
            e.setParameterValue(index("CenBy"), false, c.centre);
        }
        e.receiveMessage(nullptr, HB_Message_StateSet, c.revision, nullptr);
        EXPECT_EQ(value("LFEBy"), c.lfe);
        EXPECT_EQ(value("CenBy"), c.centre);
    }
}

TEST_F(EngineMessages, StereoEnginesKeepTheirSurroundSwitches)
{
    ProductEngine& e = engage();
    const int32_t lfe = e.findParameter("VAzad", "LFEBy")->paramNumber;
    const float before = e.getParameterValue(lfe, false);
    // Revision 100 would convert on the six-channel engine above; here the channel count was not
    // raised, so the switch must keep its value.
    e.receiveMessage(nullptr, HB_Message_StateSet, 100, nullptr);
    EXPECT_EQ(e.getParameterValue(lfe, false), before);
}

TEST_F(EngineMessages, ReanchoringRestartsTheSwingGridOnlyWhenAnchored)
{
    ProductEngine& e = engage();
    globalData& g = *e.getGlobalData();
    g.songPosition = 12.5;
    g.beatCounter = 3.0;
    g.swingAnchored = 0;
    e.receiveMessage(nullptr, HB_Message_ReanchorSwing, 0, nullptr);
    EXPECT_EQ(g.beatCounter, 3.0);
    // With the flag set, the same message moves the anchor to the current song position, 12.5, and
    // starts the beat count again at 0; without it, the count stayed at 3.
    g.swingAnchored = 1;
    e.receiveMessage(nullptr, HB_Message_ReanchorSwing, 0, nullptr);
    EXPECT_EQ(g.swingAnchor, 12.5);
    EXPECT_EQ(g.beatCounter, 0.0);
}

} // namespace

namespace
{

TEST_F(EngineMessages, TextsToPreferencesReachTheProductsPreferencesInOrder)
{
    ProductEngine& e = engage();
    enginetest::FakeAudioPreferences* p = preferencesOf(record());
    p->commands.clear();
    const int32_t index = e.getParameterIndex("iCom", "iMSG");
    // What follows the "\\+" mark is handed on whole: the colon, the equals sign and the commas in
    // it are left for the preferences to take apart.
    const char* text = "\\@Preferences\\#ADD_MIDI_ASSIGN\\+1:20=Osc1:Cut, normal, 0, Continuous7bit, No";
    e.setParameterValueComplex(index, text, static_cast<int32_t>(std::strlen(text) + 1));
    using Commands = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(p->commands, (Commands{{"ADD_MIDI_ASSIGN", "1:20=Osc1:Cut, normal, 0, Continuous7bit, No"}}));

    // on a real-time thread they wait for the idle timer, which keeps their order
    p->commands.clear();
    LogCapture log;
    {
        // The scope marks this thread as the audio thread until the closing brace. Commands sent
        // within it are queued, not carried out.
        HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        // Sends one command more than the queue holds. The last one is dropped and the earlier
        // ones stay, so the idle timer later delivers the numbers from 0 up to the limit minus 1.
        for (int32_t i = 0; i < HB_AudioManPreferences::kMaxPendingCommands + 1; ++i)
            e.receivePreferencesCom("SINGLE_MIDI_ASSIGN_DELETED", std::to_string(i).c_str());
    }
    EXPECT_TRUE(p->commands.empty());
    // Messages logged on a real-time thread wait in a ring; they have to be drained before the
    // capture can see them.
    HB_STD::drainLogRing();
    EXPECT_TRUE(
        log.contains("ERROR: preference command SINGLE_MIDI_ASSIGN_DELETED dropped: too many waiting"));
    e.idleTick(true);
    ASSERT_EQ(p->commands.size(), static_cast<size_t>(HB_AudioManPreferences::kMaxPendingCommands));
    for (int32_t i = 0; i < HB_AudioManPreferences::kMaxPendingCommands; ++i)
        EXPECT_EQ(p->commands[static_cast<size_t>(i)].second, std::to_string(i));
    // The first tick must have emptied the queue, or its commands would arrive twice.
    e.idleTick(true);
    EXPECT_EQ(p->commands.size(), static_cast<size_t>(HB_AudioManPreferences::kMaxPendingCommands));
}

TEST_F(EngineMessages, ARequestLongerThanAnyKeyIsRefused)
{
    ProductEngine& e = engage();
    sent(e);
    LogCapture log;
    const std::string key(2000, 'k');
    post(e, "COM_REQUEST_AUDIO_PREF", key.c_str());
    EXPECT_TRUE(sent(e).empty());
    // Looks for the beginning of the key alone, so the check holds even if the log shortens the
    // 2000 characters.
    EXPECT_TRUE(log.contains("didn't find matching preference for message: kkk"));
}

} // namespace
