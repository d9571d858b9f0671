// The per-product audio preferences: the table of products, the current values with their order
// and defaults, the editor's "key:value" texts, the preference file and the MIDI-assignment
// commands addressed to "Preferences".

#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "EngineManTestSupport.h"
#include "Files/HB_SpecialFolders.h"
#include "Preferences/HB_Preferences.h"
#include "Preferences/HB_PreferencesAudio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Builds the product descriptions from which the tests obtain HB_PreferencesAudio objects, with
// the same name in both name fields. The base fixture redirects the user's folders to a temporary
// place, records the objects it hands out and destroys them at the end, so that products and files
// don't leak from one test into the next. On top of it, the command fixture adds an engine whose
// intercom queue stands for the editor. Commands go in through receiveCom, and their effect is
// checked in three places: the assign map, the assignment file and the drained queue.
HB_ProcessDescription audioPrefsProduct(const char* name, bool isSynth = true, bool hasModSources = true)
{
    HB_ProcessDescription d;
    std::strcpy(d.manufacturer, "ostrel");
    std::strcpy(d.main, name);
    std::strcpy(d.sub, name);
    d.isSynth = isSynth;
    d.hasModSources = hasModSources;
    return d;
}

// One product's preferences inside temporary XDG folders, destroyed afterwards.
class AudioPreferences : public ::testing::Test
{
  protected:
    // The body runs before the members go, so the preferences are destroyed while the temporary
    // folders are still in place. It also gives back the instance slots, of which there are just
    // 32.
    ~AudioPreferences() override
    {
        LogCapture quiet;
        for (HB_PreferencesAudio* p : made)
            HB_PreferencesAudio::destroy(p);
    }
    HB_PreferencesAudio* make(const HB_ProcessDescription& d)
    {
        LogCapture quiet;
        HB_PreferencesAudio* p = HB_PreferencesAudio::getInstance(d);
        // A product asked for twice gives the same pointer twice. Recording it once keeps the
        // destructor from destroying it twice, and a null from a full table is not recorded.
        if (p && std::find(made.begin(), made.end(), p) == made.end()) made.push_back(p);
        return p;
    }
    // Joins key and text in index order, so one comparison covers the order of the settings as
    // well as their values.
    static std::vector<std::string> keysOf(HB_PreferencesAudio& p)
    {
        std::vector<std::string> keys;
        for (int32_t i = 0; i < p.getNumPreferences(); ++i)
            keys.push_back(p.getPreferenceAt(i)->getKey() + "=" + p.getPreferenceAt(i)->getText());
        return keys;
    }
    // The last part must equal the manufacturer that audioPrefsProduct fills in.
    fs::path makerFolder() const { return fs::path(temp.path()) / "data" / "ostrel"; }
    static void put(const fs::path& path, const std::string& bytes)
    {
        // An ofstream doesn't create missing folders; without this step the write would fail
        // silently and the test would run without its file.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, so a search for text in it fails instead of
    // throwing.
    static std::string get(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder temp;
    // Declared after temp because it takes its path. Members are destroyed in reverse order, so
    // the redirection ends before the folder goes.
    ScopedXdgFolders xdg{temp.path()};
    // Plain pointers: the objects are given back through HB_PreferencesAudio::destroy, never with
    // delete.
    std::vector<HB_PreferencesAudio*> made;
};

TEST_F(AudioPreferences, TheCurrentValuesStartAtTheirDefaultsInTheirOrder)
{
    HB_PreferencesAudio* synth = make(audioPrefsProduct("APSynth"));
    ASSERT_NE(synth, nullptr);
    EXPECT_STREQ(synth->getName(), "Preferences");
    EXPECT_STREQ(synth->getProductName(), "APSynth");
    EXPECT_EQ(keysOf(*synth), (std::vector<std::string>{
                                  "SmoothMidiCtrls=LIGHT", "ResetMidiCtrls=YES", "BaseLatencyBuffer16=YES",
                                  "Control A Default=CC 2 Breath", "Control B Default=CC 11 Expression",
                                  "Control C Default=CC 75 Sound 6", "Control D Default=CC 76 Sound 7",
                                  "PrefixParamNamesWithModule=NO", "ShortModuleName=YES", "Convert Units=off",
                                  "Show Raw Parameter Values=scaled only", "MPE Timbre Default=CC 74 Sound 5",
                                  "MPE Timbre Polarity=Unipolar", "Ctrl MIDI Behaviour=additive",
                                  "MPE Pitch Bend Range=+/-48"}));
    HB_PreferencesAudio* plain = make(audioPrefsProduct("APPlain", true, false));
    // Without modulation sources the list is four shorter, 15 - 4 = 11, and "Control A Default" is
    // among those gone.
    EXPECT_EQ(plain->getNumPreferences(), 11);
    EXPECT_EQ(plain->findPreference("Control A Default"), nullptr);
    HB_PreferencesAudio* effect = make(audioPrefsProduct("APEffect", false, false));
    // The effect has the 11 of the plain synth and one more. "RT Latency Compensation" sits at
    // index 3, right behind the three settings that open the list.
    EXPECT_EQ(effect->getNumPreferences(), 12);
    EXPECT_EQ(effect->getPreferenceAt(3)->getKey(), "RT Latency Compensation");
    EXPECT_EQ(effect->getPreferenceAt(3)->getText(), "NO");
    // An index past the end and a null key both give null, so callers can probe without checking
    // first.
    EXPECT_EQ(effect->getPreferenceAt(99), nullptr);
    EXPECT_EQ(effect->findPreference(nullptr), nullptr);
}

TEST_F(AudioPreferences, OneObjectPerProductSharedAcrossThreads)
{
    const HB_ProcessDescription d = audioPrefsProduct("APShared");
    HB_PreferencesAudio* found[4] = {};
    {
        LogCapture quiet;
        std::vector<std::thread> threads;
        // The lambda captures the array element itself, so each thread writes its own slot. The
        // slots are read after the joins, which makes a lock unnecessary.
        for (HB_PreferencesAudio*& f : found)
            threads.emplace_back([&f, &d] { f = HB_PreferencesAudio::getInstance(d); });
        for (std::thread& t : threads)
            t.join();
    }
    // The threads bypassed make, so the object is recorded here by hand. Once is enough, as the
    // four pointers are expected to be equal.
    made.push_back(found[0]);
    for (HB_PreferencesAudio* f : found)
        EXPECT_EQ(f, found[0]);
    found[1]->setPreferenceValue("MPE Pitch Bend Range", "+/-24");
    EXPECT_EQ(found[2]->findPreference("MPE Pitch Bend Range")->getNumber(), 24);
}

TEST_F(AudioPreferences, EnginesOnSeveralThreadsReadSetLoadAndWriteTogether)
{
    HB_PreferencesAudio* p = make(audioPrefsProduct("APThreads"));
    LogCapture quiet;
    std::atomic<bool> torn{false};
    std::vector<std::thread> engines;
    for (int t = 0; t < 4; ++t)
        engines.emplace_back(
            [p, t, &torn]
            {
                const char* texts[] = {"OFF", "LIGHT", "SMOOTH"};
                for (int i = 0; i < 100; ++i)
                {
                    // The offset t makes the threads set different texts in the same round: at i =
                    // 0 thread 0 sets OFF, thread 1 LIGHT, thread 2 SMOOTH and thread 3 OFF again.
                    p->setPreferenceValue("SmoothMidiCtrls", texts[(i + t) % 3]);
                    const AudioPrefEnum* v = p->findPreference("SmoothMidiCtrls");
                    // The text can't be checked, because another thread may have replaced the
                    // value since it was set. What must hold is that a value is there and belongs
                    // to this key.
                    if (!v || v->getKey() != "SmoothMidiCtrls") torn = true;
                    // Lets each thread do file work in 10 of its 100 rounds: thread 3 at i = 3, 13
                    // and so on up to 93. Odd threads write and even ones load, so reads and
                    // writes of the file overlap.
                    if (i % 10 != t) continue;
                    if (t % 2)
                        p->writePreferencesFile();
                    else
                        p->loadPreferencesFile();
                }
            });
    for (std::thread& e : engines)
        e.join();
    EXPECT_FALSE(torn);
    const std::string file = get(makerFolder() / "com.ostrel.APThreads.Preferences.txt");
    EXPECT_TRUE(file.starts_with("V_PROPERTY name='Author' id='0' value=''\n")) << file;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 16); // the author and the 15 values, once each
}

TEST_F(AudioPreferences, AtMost32Products)
{
    for (int i = 0; i < HB_PreferencesAudio::kMaxInstances; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "APFill%d", i);
        // Stops at the first refusal, since other products may already hold slots. The table is
        // full after the loop in either case.
        if (!make(audioPrefsProduct(name))) break;
    }
    // A fresh capture, because make swallows its own log lines. The expected message names the
    // refused product, APFull.
    LogCapture log2;
    EXPECT_EQ(HB_PreferencesAudio::getInstance(audioPrefsProduct("APFull")), nullptr);
    EXPECT_TRUE(log2.contains("ERROR more than 32 APFull HB_PreferencesAudio instances!"));
}

TEST_F(AudioPreferences, SettingReplacesTheValueOnlyWhenItIsOneOfTheSettings)
{
    HB_PreferencesAudio* p = make(audioPrefsProduct("APSet"));
    const uint32_t before = p->getChangeCount();
    EXPECT_NE(before, 0u); // 0 would tell readers that changes are not counted
    const AudioPrefEnum* smooth = p->setPreferenceValue("SmoothMidiCtrls", "SMOOTH");
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(p->findPreference("SmoothMidiCtrls"), smooth);
    const uint32_t changed = p->getChangeCount();
    EXPECT_NE(changed, before); // a reader that kept the old value reads again
    LogCapture log;
    // Matching is case-sensitive. A refused text returns null, logs the text and leaves the former
    // value object in place.
    EXPECT_EQ(p->setPreferenceValue("SmoothMidiCtrls", "smooth"), nullptr);
    EXPECT_TRUE(
        log.contains("HB_AudioMan::setPreference called but didn't find matching preference value for "
                     "\"smooth\""));
    EXPECT_EQ(p->findPreference("SmoothMidiCtrls"), smooth);
    log.clear();
    EXPECT_EQ(p->setPreferenceValue("Number Of Threads", "4"), nullptr); // not kept: no message
    EXPECT_TRUE(log.text().empty());
    EXPECT_EQ(p->getChangeCount(), changed); // nothing was replaced
}

TEST_F(AudioPreferences, StateTextsAndTheirDecoding)
{
    HB_PreferencesAudio* p = make(audioPrefsProduct("APText"));
    char report[64];
    ASSERT_TRUE(p->getPreferenceStateText(report, sizeof(report), "MPE Pitch Bend Range"));
    EXPECT_STREQ(report, "MPE Pitch Bend Range:+/-48");
    // The text "MPE Pitch Bend Range:+/-48" needs 26 characters and the closing zero. A buffer of
    // 8 makes the call fail rather than deliver a shortened text.
    char tiny[8] = "unset";
    EXPECT_FALSE(p->getPreferenceStateText(tiny, sizeof(tiny), "MPE Pitch Bend Range"));
    EXPECT_FALSE(p->getPreferenceStateText(report, sizeof(report), "Number Of Threads"));

    char key[32], value[32];
    // The split is at the first colon and the rest goes to the value unchanged, further colons
    // included. Whether the value exists is not decided here but when it is set.
    ASSERT_TRUE(HB_PreferencesAudio::decodeIntercomMessage("MPE Pitch Bend Range:+/-12:x", key, sizeof(key),
                                                           value, sizeof(value)));
    EXPECT_STREQ(key, "MPE Pitch Bend Range");
    EXPECT_STREQ(value, "+/-12:x"); // no value of the setting: setting it changes nothing
    LogCapture log;
    EXPECT_EQ(p->setPreferenceValue(key, value), nullptr);
    EXPECT_EQ(p->findPreference(key)->getText(), "+/-48");
    EXPECT_FALSE(
        HB_PreferencesAudio::decodeIntercomMessage("no delimiter", key, sizeof(key), value, sizeof(value)));
    EXPECT_TRUE(log.contains("error: HB_PreferencesAudio::decodeIntercomMessage no delimiter ':' found"));
    // 40 characters don't fit the buffers of 32, whichever side of the colon they are on. Both
    // cases are refused, not cut.
    const std::string longKey(40, 'k');
    EXPECT_FALSE(HB_PreferencesAudio::decodeIntercomMessage((longKey + ":v").c_str(), key, sizeof(key), value,
                                                            sizeof(value)));
    EXPECT_FALSE(HB_PreferencesAudio::decodeIntercomMessage(("k:" + longKey).c_str(), key, sizeof(key), value,
                                                            sizeof(value)));
    EXPECT_TRUE(log.contains("decodeIntercomMessage text too long"));
    EXPECT_FALSE(HB_PreferencesAudio::decodeIntercomMessage(nullptr, key, sizeof(key), value, sizeof(value)));
}

TEST_F(AudioPreferences, TheFileLoadsTheAudioSectionOnly)
{
    // The last good line stands behind the junk on purpose: it shows that reading goes on after a
    // line that makes no sense. In the junk, E is written as \x45 because \x7fE would be taken as
    // a single hex escape.
    put(makerFolder() / "com.ostrel.APLoad.Preferences.txt",
        "V_PROPERTY name='Author' id='0' value='me'\r\n"
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\n"
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:MPE Pitch Bend Range:+/-7'\n"
        "V_PROPERTY name='Preference' id='0' value='AllViews:ShortModuleName:NO'\n"
        "\x7f\x45LF\x02\x01\x01 binary junk\n"
        "V_PROPERTY name='Preference' id='0' value='AudioPrefs:Control A Default:CC 9 '\n");
    HB_PreferencesAudio* p = make(audioPrefsProduct("APLoad"));
    LogCapture log;
    p->loadPreferencesFile();
    EXPECT_EQ(p->findPreference("SmoothMidiCtrls")->getText(), "SMOOTH");
    EXPECT_EQ(p->findPreference("MPE Pitch Bend Range")->getText(), "+/-48");
    EXPECT_EQ(p->findPreference("ShortModuleName")->getText(), "YES"); // another section
    EXPECT_EQ(p->findPreference("Control A Default")->getNumber(), 9);
    EXPECT_TRUE(log.contains("didn't find matching preference value for \"+/-7\""));
}

TEST_F(AudioPreferences, WritingKeepsEveryOtherEntryOfTheFile)
{
    const fs::path file = makerFolder() / "com.ostrel.APWrite.Preferences.txt";
    // Covers the cases the writer has to tell apart: an entry of another section, one whose value
    // changes, and an AudioPrefs key that this product doesn't hold.
    put(file, "V_PROPERTY name='Author' id='0' value='Jo'\n"
              "V_PROPERTY name='Preference' id='0' value='AllViews:Animations:Fast'\n"
              "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:OFF'\n"
              "V_PROPERTY name='Preference' id='0' value='AudioPrefs:NKS Auto Map:YES'\n");
    HB_PreferencesAudio* p = make(audioPrefsProduct("APWrite", true, false));
    p->setPreferenceValue("SmoothMidiCtrls", "SMOOTH");
    ASSERT_TRUE(p->writePreferencesFile());
    const std::string text = get(file);
    // The changed value is replaced in place and the foreign entries keep their positions.
    // Settings the file lacked are appended in list order, which is why ResetMidiCtrls comes first
    // among them.
    EXPECT_TRUE(
        text.starts_with("V_PROPERTY name='Author' id='0' value='Jo'\n"
                         "V_PROPERTY name='Preference' id='0' value='AllViews:Animations:Fast'\n"
                         "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\n"
                         "V_PROPERTY name='Preference' id='0' value='AudioPrefs:NKS Auto Map:YES'\n"
                         "V_PROPERTY name='Preference' id='0' value='AudioPrefs:ResetMidiCtrls:YES'\n"))
        << text;
    EXPECT_NE(text.find("value='AudioPrefs:MPE Pitch Bend Range:+/-48'\n"), std::string::npos);
    // a second product reads it back
    HB_PreferencesAudio* again = make(audioPrefsProduct("APWrite", true, false));
    // The description is the same, so this is the object p again. Setting LIGHT first makes sure
    // that the SMOOTH found afterwards comes from the file and not from memory.
    again->setPreferenceValue("SmoothMidiCtrls", "LIGHT");
    again->loadPreferencesFile();
    EXPECT_EQ(again->findPreference("SmoothMidiCtrls")->getText(), "SMOOTH");
}

TEST_F(AudioPreferences, TheOlderFileSeedsTheFirstWriteAndStaysAsItWas)
{
    const std::string older = "V_PROPERTY name='Author' id='0' value='old'\n"
                              "V_PROPERTY name='Preference' id='0' value='All:Hide Mouse On Drag:NO'\n"
                              "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:OFF'\n";
    put(makerFolder() / "com.ostrel.APOld.UIprefs.txt", older);
    HB_PreferencesAudio* p = make(audioPrefsProduct("APOld"));
    // Loading has to come before the write: the object would otherwise still hold its default
    // LIGHT and the written file would not begin with the older text.
    p->loadPreferencesFile();
    EXPECT_EQ(p->findPreference("SmoothMidiCtrls")->getText(), "OFF");
    ASSERT_TRUE(p->writePreferencesFile());
    const std::string current = get(makerFolder() / "com.ostrel.APOld.Preferences.txt");
    EXPECT_TRUE(current.starts_with(older)) << current;
    EXPECT_EQ(get(makerFolder() / "com.ostrel.APOld.UIprefs.txt"), older);
}

// A file past the read limit is read up to it: the engine's writer keeps what was read and leaves
// the whole file beside the new one, so nothing past the limit is lost either.
TEST_F(AudioPreferences, AnOversizedFileIsKeptWholeBesideTheOneWritten)
{
    const fs::path file = makerFolder() / "com.ostrel.APHuge.Preferences.txt";
    put(file, "V_PROPERTY name='Preference' id='0' value='All:Keep:me'\n");
    // Growing a file this way fills it with zero bytes, so the one real line stays at the start,
    // well inside the read limit.
    fs::resize_file(file, HB_Preferences::kMaxFileSize + 10);
    HB_PreferencesAudio* p = make(audioPrefsProduct("APHuge"));
    LogCapture log;
    EXPECT_TRUE(p->writePreferencesFile());
    EXPECT_TRUE(log.contains("too large")) << log.text();
    EXPECT_NE(get(file).find("value='All:Keep:me'"), std::string::npos) << get(file).substr(0, 200);
    std::vector<fs::path> kept;
    // The name of the kept copy ends in a part not known in advance, so the folder is searched by
    // prefix.
    for (const auto& entry : fs::directory_iterator(makerFolder()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u) << log.text();
    // The full size, 10 bytes past the limit, shows that the copy was made from the file itself
    // and not from the part that was read.
    EXPECT_EQ(fs::file_size(kept[0]), HB_Preferences::kMaxFileSize + 10);
}

// --- MIDI-assignment commands ---

class AudioPreferenceCommands : public AudioPreferences
{
  protected:
    AudioPreferenceCommands()
    {
        preferences = make(audioPrefsProduct("APAssign"));
        map = preferences->getMidiAssignMap();
        const std::lock_guard<std::mutex> lock(map->getMutex());
        // The tests count entries from zero, so whatever the map holds at the start is removed.
        // Changes to it are made under the map's own mutex, held here until the constructor ends.
        map->setNumberOfMIDIassigns(0);
        LogCapture quiet;
        // Throws away what setting up has queued, so that a later drain shows just the texts the
        // test itself caused.
        drain();
    }
    fs::path assignFile() const { return makerFolder() / "com.ostrel.APAssign.midiassign.txt"; }
    // Passes both partners a command may need: the queue for the answers and the engine that knows
    // the parameters.
    void send(const char* subject, const char* data)
    {
        preferences->receiveCom(subject, data, engine.engine.getInterCom(), &engine.engine);
    }
    // Every text queued for the editor, oldest first.
    std::vector<std::string> drain()
    {
        std::vector<std::string> out;
        HB_InterComObject* com = engine.engine.getInterCom();
        // Reading kParamTransmit takes one text off the queue, which is what ends the loop. The
        // text is copied into a string before the next read.
        while (com->getParameterValue(HB_InterComObject::kParamQueued) > 0.f)
            out.emplace_back(
                static_cast<const char*>(com->getParameterData(HB_InterComObject::kParamTransmit)));
        return out;
    }
    // A text names the receiver, the subject and the value, each behind its own mark: count 7
    // gives \@Preferences\#MIDI_ASSIGN_MAP_CHANGED\+7. The order matters, because the drained list
    // is compared as a whole.
    static std::vector<std::string> updates(uint32_t count)
    {
        const std::string n = std::to_string(count);
        return {"\\@Preferences\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n,
                "\\@MidiLearnPane\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n,
                "\\@MidiAssignMenu\\#MIDI_ASSIGN_MAP_CHANGED\\+" + n};
    }

    enginetest::EngagedEngine engine;
    // Owned by the base fixture, which destroys it after the engine above has gone. The map is
    // obtained from it and must not be used once it is destroyed.
    HB_PreferencesAudio* preferences = nullptr;
    MidiAssignMap* map = nullptr;
};

TEST_F(AudioPreferenceCommands, AddingWritesTheFileAndTellsTheThreeReceivers)
{
    send("ADD_MIDI_ASSIGN", "1:74=Osc1:Cut, normal, 0, Continuous7bit, No");
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(map->getAssigns()[0].controller, 74);
    EXPECT_NE(get(assignFile()).find("1:74=Osc1:Cut, normal, 0, Continuous7bit, No"), std::string::npos);
    // The counter is static and goes on across tests, so the expected number is read after the
    // command instead of being written down.
    EXPECT_EQ(drain(), updates(MidiAssignMap::getChangeCount()));
}

TEST_F(AudioPreferenceCommands, ALineThatDoesNotParseIsRefused)
{
    LogCapture log;
    // Three ways to fail: no recognisable form, a module the engine doesn't know, and a text of
    // 600 characters. None may add an entry, create the file or queue an update.
    for (const std::string& bad :
         {std::string("garbage"), std::string("1:74=Nope:Cut, normal, 0, Continuous7bit, No"),
          std::string(600, 'x')})
        send("ADD_MIDI_ASSIGN", bad.c_str());
    EXPECT_TRUE(log.contains("ERROR: HB_PreferencesAudio::receiveCom can't parse MIDI assign 'garbage'"));
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 0);
    EXPECT_FALSE(fs::exists(assignFile()));
    EXPECT_TRUE(drain().empty());
}

TEST_F(AudioPreferenceCommands, ChangingAnEntryInsideTheTableOnly)
{
    // Gives a table with controllers 20, 21 and 22 at the indexes 0 to 2, which the cases below
    // address.
    for (int cc : {20, 21, 22})
        send("ADD_MIDI_ASSIGN",
             ("1:" + std::to_string(cc) + "=Osc1:Cut, normal, 0, Continuous7bit, No").c_str());
    drain();
    LogCapture log;
    // The number before the arrow is the index to replace. With three entries, 3 is one past the
    // end and is refused.
    send("SINGLE_MIDI_ASSIGN_CHANGED", "3->1:30=Osc1:Cut, fine, 0, Continuous7bit, No");
    EXPECT_TRUE(log.contains("ERROR: HB_PreferencesAudio::receiveCom -> wtf are you sending me?"));
    send("SINGLE_MIDI_ASSIGN_CHANGED", "x->1:30=Osc1:Cut, fine, 0, Continuous7bit, No");
    send("SINGLE_MIDI_ASSIGN_CHANGED", "1:30=Osc1:Cut, fine, 0, Continuous7bit, No");
    EXPECT_TRUE(log.contains("ERROR: HB_PreferencesAudio::receiveCom no delimiter '->' found"));
    // The index is valid but the line is not. Entry 1 must still be 21 afterwards, so a line that
    // can't be parsed must not reach the table.
    send("SINGLE_MIDI_ASSIGN_CHANGED", "1->not a line");
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(map->getAssigns()[1].controller, 21); // the bad line changed nothing

    // The last valid index: the entry is replaced where it stands and the count stays at 3.
    send("SINGLE_MIDI_ASSIGN_CHANGED", "2->1:30=Osc1:Cut, fine, 0, Continuous7bit, No");
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 3);
    EXPECT_EQ(map->getAssigns()[2].controller, 30);
    EXPECT_EQ(map->getAssigns()[2].mode, kAssignModeFine);
    EXPECT_NE(get(assignFile()).find("1:30=Osc1:Cut, fine"), std::string::npos);
    EXPECT_EQ(drain(), updates(MidiAssignMap::getChangeCount()));

    // Without a parameter provider even a well-formed line can't be applied, so entry 0 keeps
    // controller 20.
    preferences->receiveCom("SINGLE_MIDI_ASSIGN_CHANGED", "0->1:31=Osc1:Cut, fine, 0, Continuous7bit, No",
                            nullptr, nullptr);
    EXPECT_TRUE(log.contains("no parameter provider set, can't update midi assign"));
    EXPECT_EQ(map->getAssigns()[0].controller, 20);
}

TEST_F(AudioPreferenceCommands, DeletingNeedsAValidIndex)
{
    for (int cc : {20, 21})
        send("ADD_MIDI_ASSIGN",
             ("1:" + std::to_string(cc) + "=Osc1:Cut, normal, 0, Continuous7bit, No").c_str());
    drain();
    const uint32_t writes = MidiAssignMap::getChangeCount();
    // With two entries, "2" is one past the end. Texts that are no number must not be taken for 0,
    // or they would delete the first entry.
    for (const char* bad : {"x", "", "2", "-1"})
        send("SINGLE_MIDI_ASSIGN_DELETED", bad);
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 2);
    EXPECT_EQ(MidiAssignMap::getChangeCount(), writes);
    EXPECT_TRUE(drain().empty());
    send("SINGLE_MIDI_ASSIGN_DELETED", "0");
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 1);
    // The entries behind the deleted one move down, so an index held by the editor is stale after
    // a delete. The update messages tell it to read again.
    EXPECT_EQ(map->getAssigns()[0].controller, 21);
    EXPECT_EQ(drain(), updates(MidiAssignMap::getChangeCount()));
}

TEST_F(AudioPreferenceCommands, UpdatesNeedAQueueAndReachTheEngines)
{
    LogCapture log;
    // A missing queue is logged and the call returns without sending.
    preferences->sendUpdateMessage(nullptr);
    EXPECT_TRUE(log.contains("can't send message because intercom pointer is NULL!"));
    send("UNKNOWN_SUBJECT", "1");
    EXPECT_TRUE(drain().empty());
    preferences->receiveMessage(nullptr, HB_Message_MidiAssignChanged, 0, nullptr);
    EXPECT_TRUE(log.contains("got the message! Host= "));
}

} // namespace
