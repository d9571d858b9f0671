// The editor side of the preferences: the two lists, listeners, the file written from them.

#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_SpecialFolders.h"
#include "Preferences/HB_PreferencesView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Keeps what it is told as "key=value" in call order. It accepts every key, so a change missing
// from heard cannot be put down to the listener refusing it.
class RecordingPreferenceListener : public HB_View_IPreferenceListener
{
  public:
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>&) override {}
    void preferenceChanged(const char* key, const char* value) override { heard.push_back(std::string(key) + "=" + value); }
    bool handlesPreference(const char*) override { return true; }
    std::vector<std::string> heard;
};

// Gives each test a view whose files land in a temporary folder. The view is fetched in the
// constructor body, after the members have redirected the folders, and destroyed in the destructor
// body, while the redirection and the folder still exist.
class PreferencesViewTest : public ::testing::Test
{
  protected:
    PreferencesViewTest()
    {
        // The manufacturer and product names have to agree with the folder and file name that
        // file() puts together, or the tests would read a different file from the one written.
        std::strcpy(description.manufacturer, "ostrel");
        std::strcpy(description.sub, "ViewSynth");
        view = HB_PreferencesView::getInstance("ViewSynth");
    }
    ~PreferencesViewTest() override { HB_PreferencesView::destroy(view); }

    // Reads the preference file whole and in binary, so line ends are compared as written. A file
    // that cannot be opened reads as an empty string.
    std::string file() const
    {
        const fs::path path = *SFindDirectory(kFolderMaker, kDomainUser, "ostrel", "", "", 0) /
                              "com.ostrel.ViewSynth.Preferences.txt";
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are initialised in this order: xdg needs the path of temp, so temp has to stay in
    // front of it.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    HB_ProcessDescription description{};
    HB_PreferencesView* view = nullptr;
};

} // namespace

TEST_F(PreferencesViewTest, ListsLookupsAndTheFile)
{
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(HB_PreferencesView::getInstance("ViewSynth"), view);
    view->setPreference("AllViews", "Skin", "default", 0, 2, &description, false, false);
    view->setPreference("All", "First", "1", 0, 1, &description, false, false);
    // The lookup goes by section, key and id, not by kind: this call passes kind 1, yet it updates
    // the entry stored with kind 2, which keeps its kind and stays out of the counted list.
    view->setPreference("AllViews", "Skin", "loaded", 0, 1, &description, false, false); // found in defaults
    // Of the four calls this one alone asks for the file to be written, and the write puts out the
    // whole list, including "First" from the earlier call.
    view->setPreference("AudioPrefs", "SmoothMidiCtrls", "LIGHT", 0, 3, &description, true, false);

    EXPECT_STREQ(view->getSetupPreferences("AllViews", "Skin", 0), "loaded");
    EXPECT_EQ(view->findSetupPreference("AllViews", "Skin", 0)->kind, 2);
    // The id is part of an entry's identity, so the same section and key under id 1 find nothing.
    EXPECT_EQ(view->getSetupPreferences("AllViews", "Skin", 1), nullptr);
    EXPECT_EQ(view->getNumPreferences(), 2);
    EXPECT_STREQ(view->getPreferenceAt(0)->key, "SmoothMidiCtrls"); // newest first
    EXPECT_EQ(view->getPreferenceAt(2), nullptr);
    // the skin default is never written; the newest entry comes first
    EXPECT_EQ(file(), "V_PROPERTY name='Author' id='0' value=''\n"
                      "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:LIGHT'\n"
                      "V_PROPERTY name='Preference' id='0' value='All:First:1'\n");

    // The stream gets one byte less than the zeroed buffer has, so the last byte stays zero and
    // the buffer can be read as a string. The text is complete once fclose has flushed the stream.
    char buffer[512] = {};
    FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
    view->writeDefaults(out);
    std::fclose(out);
    EXPECT_NE(std::string(buffer).find("Default/Pref Properties"), std::string::npos);
    EXPECT_NE(std::string(buffer).find("\n\nDEFAULT type='AllViews' property='Skin' id='0' value='loaded'"),
              std::string::npos);
}

TEST_F(PreferencesViewTest, ListenersAreToldOnceEachAndOnlyWhenAsked)
{
    RecordingPreferenceListener listener;
    view->setPreference("AudioPrefs", "SmoothMidiCtrls", "LIGHT", 0, 3, &description, false, true);
    HB_PreferencesView::Entry* entry = view->findSetupPreference("AudioPrefs", "SmoothMidiCtrls", 0);
    // The listener joins after the first value was set and does not hear of that value. A second
    // registration adds no second call, and a null entry is ignored.
    view->registerListenerToPreference(entry, &listener);
    view->registerListenerToPreference(entry, &listener);
    view->registerListenerToPreference(nullptr, &listener);
    view->setPreference("AudioPrefs", "SmoothMidiCtrls", "SMOOTH", 0, 3, &description, false, true);
    // an engine report: written, nobody told
    view->setPreference("AudioPrefs", "SmoothMidiCtrls", "OFF", 0, 3, &description, true, false);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"SmoothMidiCtrls=SMOOTH"}));
    EXPECT_NE(file().find("SmoothMidiCtrls:OFF"), std::string::npos);

    // One removal undoes both registrations. The entry pointer fetched earlier is still good here,
    // because setting a value changes the entry in place.
    view->unregisterListenerToPreference(entry, &listener);
    view->setPreference("AudioPrefs", "SmoothMidiCtrls", "LIGHT", 0, 3, &description, false, true);
    EXPECT_EQ(listener.heard.size(), 1u);

    // The entry takes its options from the descriptor it is handed, although that descriptor
    // carries another key, and keeps them as strings of its own.
    static const HB_Name32 options[] = {"NO", "YES"};
    const HB_PreferenceDescriptor descriptor{"AllViews", "KeyControl", "NO", 0, 1, true, options, 2};
    view->setPreferenceUIInf(entry, &descriptor);
    EXPECT_EQ(entry->options, (std::vector<std::string>{"NO", "YES"}));
    EXPECT_EQ(entry->descriptionState, 2);
}

// The editor's guess of an engine-held value is listed but never written, so no later reader
// of the file takes the guess for a choice; the engine's answer or the user's choice is written.
TEST_F(PreferencesViewTest, APlaceholderIsListedButWrittenOnlyOnceItHasAValue)
{
    RecordingPreferenceListener listener;
    view->setPlaceholder("AudioPrefs", "ShortModuleName", "NO", 0, 3);
    view->setPlaceholder("AudioPrefs", "ShortModuleName", "MAYBE", 0, 3); // the entry exists: kept
    HB_PreferencesView::Entry* entry = view->findSetupPreference("AudioPrefs", "ShortModuleName", 0);
    ASSERT_NE(entry, nullptr);
    view->registerListenerToPreference(entry, &listener);
    EXPECT_STREQ(view->getSetupPreferences("AudioPrefs", "ShortModuleName", 0), "NO");
    EXPECT_EQ(view->getNumPreferences(), 1);

    // Setting an unrelated preference forces a write, so the check below looks at a file made
    // while the placeholder was in the list.
    view->setPreference("All", "First", "1", 0, 1, &description, true, false);
    EXPECT_EQ(file().find("ShortModuleName"), std::string::npos) << file();

    // A real value turns the placeholder into an entry that is written. With the last argument
    // false the registered listener hears nothing of it.
    view->setPreference("AudioPrefs", "ShortModuleName", "YES", 0, 3, &description, true, false); // the answer
    EXPECT_NE(file().find("AudioPrefs:ShortModuleName:YES"), std::string::npos) << file();
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(PreferencesViewTest, AThirtyThirdNameGetsNoObject)
{
    std::vector<HB_PreferencesView*> made;
    // The fixture's own view already takes a place, so the loop starts at the current count: with
    // 1 in use it makes 31 more, named Product1 to Product31.
    const int32_t before = HB_PreferencesView::getInstanceCount();
    for (int i = before; i < HB_PreferencesView::kMaxInstances; ++i)
        made.push_back(HB_PreferencesView::getInstance(("Product" + std::to_string(i)).c_str()));
    LogCapture log;
    EXPECT_EQ(HB_PreferencesView::getInstance("OneTooMany"), nullptr);
    EXPECT_TRUE(log.contains("ERROR more than 32 OneTooMany HB_PreferencesView instances!"));
    // Destroying the extra views frees their places for later tests. The count returning to its
    // start also shows that the refused name took none.
    for (HB_PreferencesView* v : made)
        HB_PreferencesView::destroy(v);
    EXPECT_EQ(HB_PreferencesView::getInstanceCount(), before);
}
