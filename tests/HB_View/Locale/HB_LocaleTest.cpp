/*
 * Follows a locale from choosing its archive to the text shown in the editor. Selecting a locale
 * opens its archive, reads the string table and lays the platform's file over it; a lookup without
 * a match returns the key itself. When the archive is missing or damaged the built-in texts step
 * in, and only if those are switched off does a notice go through the view manager's task queue.
 * The tests read the outcome from recorded notices, captured log lines and lookups.
 */
#include "Exchange/HB_Dialog.h"
#include "Locale/HB_Locale.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Keeps the notices and alerts shown while it lives, as "title|text|labels|style".
class RecordingAlerts : public HB_Dialog::AlertRunner
{
  public:
    // Registers itself for as long as it lives. The tests create it before the view manager, so it
    // is destroyed later and is still in place for anything shown while the view manager goes
    // away.
    RecordingAlerts() { HB_Dialog::installAlertRunner(this); }
    ~RecordingAlerts() override { HB_Dialog::removeAlertRunner(this); }
    // Answers 0 at once, so no test waits for a user. Alerts and notices are kept in separate
    // lists because the tests check which of the two ways was taken.
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        alerts.push_back(describe(request));
        return 0;
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override { return {}; }
    void showNotice(const HB_Dialog::AlertRequest& request) override { notices.push_back(describe(request)); }

    std::vector<std::string> alerts, notices;

  private:
    // Labels are joined without a separator. A notice with the single button "OK" and style 4
    // therefore ends in "|OK|4".
    static std::string describe(const HB_Dialog::AlertRequest& r)
    {
        std::string labels;
        for (const std::string& label : r.labels)
            labels += label;
        return r.title + "|" + r.text + "|" + labels + "|" + std::to_string(r.style);
    }
};

class LocaleTest : public testing::Test
{
  protected:
    // A folder archive "<name>.ostrel-locale" holding the given entries.
    void writeLocaleArchive(const std::string& name, const std::map<std::string, std::string>& entries)
    {
        const fs::path archive = fs::path(temp.path()) / (name + HB_Locale::kExtension);
        fs::create_directories(archive);
        // Written for every archive, so a test has to supply only the entries it is about. Entries
        // left from an earlier call under the same name stay unless they are overwritten.
        std::ofstream(archive / "config.json") << R"({"revision":22175})";
        for (const auto& [entry, content] : entries)
            std::ofstream(archive / entry, std::ios::binary) << content;
    }

    // temp comes first because xdg is built from its path. The bridge is a member of the fixture
    // and so outlives the view managers that the tests create on it.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    viewcoretest::TableBridge bridge;
};

} // namespace

// The error shows inside the editor when the timer runs the task: no nested loop holds the host.
TEST_F(LocaleTest, AMissingArchiveQueuesOneInstallationErrorAndLookupsFallBackToTheKey)
{
    RecordingAlerts shown;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_Locale locale(&viewMan);
    locale.setLocaleFolder(temp.path());
    // Otherwise the texts carried in the plug-in would stand in for the missing archive and there
    // would be no error to show.
    locale.setBuiltInAllowed(false);
    LogCapture log;
    // Selecting twice must still lead to one notice, not two.
    locale.set("en");
    locale.set("en");
    EXPECT_TRUE(log.contains("ERROR(HB_Locale::getReader): error while loading dialogs"));

    const std::string key = "Save Preset";
    // Compares addresses: without a text, translate returns a reference to its own argument. The
    // key therefore has to live as long as the result is used, and passing a temporary would leave
    // the reference dangling.
    EXPECT_EQ(&locale.translate(key), &key);
    EXPECT_TRUE(log.contains("ERROR(HB_Locale): String 'Save Preset' is not in string table of locale 'en'."));

    // The notice waits in the queue until it is run. The second pass shows that the task does not
    // come back.
    for (int pass = 0; pass < 2; ++pass) viewMan.getTaskQueue().run(&viewMan);
    EXPECT_TRUE(shown.alerts.empty());
    ASSERT_EQ(shown.notices.size(), 1u);
    EXPECT_EQ(shown.notices[0],
              "Installation Error!|Could not find Locale files.\n Please reinstall or contact ostrel support.|OK|4");
}

// A damaged archive in the machine's Locale folder (not an archive at all, or one whose string
// table does not parse) gives the built-in English texts with a log line, not the installation
// error.
TEST_F(LocaleTest, ADamagedArchiveFallsBackToTheBuiltInEnglishTexts)
{
    // The damage is stored as functions because it has to be done inside the loop, after the
    // previous round's archive is removed. One leaves a plain file under the archive's name, the
    // other a folder whose JSON breaks off.
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"bytes that are no archive",
         [&] { std::ofstream(fs::path(temp.path()) / "en.ostrel-locale", std::ios::binary) << "PK\x03\x04 torn"; }},
        {"a string table that does not parse", [&] { writeLocaleArchive("en", {{"strings.json", "{\"Option\": "}}); }},
    };
    for (const auto& [what, damage] : damages)
    {
        SCOPED_TRACE(what);
        std::error_code error;
        // Handles a file as well as a folder. With an error code it does not throw in the first
        // round either, when there is nothing to remove.
        fs::remove_all(fs::path(temp.path()) / "en.ostrel-locale", error);
        damage();
        RecordingAlerts shown;
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        HB_Locale locale(&viewMan);
        locale.setLocaleFolder(temp.path());
        LogCapture log;
        locale.set("en");
        for (int pass = 0; pass < 2; ++pass) viewMan.getTaskQueue().run(&viewMan);
        // The message after << is evaluated only if the check fails, so notices[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(shown.notices.empty()) << shown.notices[0];
        // Neither damaged archive holds this key, so finding it proves that the built-in table is
        // in use.
        EXPECT_NE(locale.find("Base Latency Reset"), nullptr) << log.text();
        EXPECT_EQ(locale.translate("Option"), "Alt");
        EXPECT_TRUE(log.contains("is damaged: the built-in English texts are used")) << log.text();
    }
}

// The locale the plug-in carries is read from its memory: a cache that cannot be written (here a
// file stands where its folder would be) loses no text and shows no error.
TEST_F(LocaleTest, TheBuiltInLocaleNeedsNoCache)
{
    std::ofstream(fs::path(temp.path()) / "cache") << "not a folder";
    RecordingAlerts shown;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_Locale locale(&viewMan);
    // This folder does not exist, so no archive on disk can supply the texts.
    locale.setLocaleFolder(fs::path(temp.path()) / "no locales here");
    LogCapture log;
    locale.set("en");
    for (int pass = 0; pass < 2; ++pass) viewMan.getTaskQueue().run(&viewMan);
    EXPECT_TRUE(shown.notices.empty()) << log.text();
    EXPECT_TRUE(shown.alerts.empty());
    ASSERT_NE(locale.find("Base Latency Reset"), nullptr) << log.text();
    EXPECT_EQ(locale.translate("Option"), "Alt"); // the platform file overlays the table
    // Texts alone are not enough: the reader has to stay open for the dialogs.
    EXPECT_NE(locale.getReader(), nullptr);
}

// The result is an index into names, and 0 is also the answer when nothing matches. "de_DE" is cut
// to "de" and gives 1, but "deu" and "de_DE.UTF-8" are not cut and fall back to 0.
TEST_F(LocaleTest, TheSystemLanguageSelectsAKnownLocaleOrTheFirst)
{
    const std::vector<std::string> names{"en", "de"};
    const struct
    {
        const char* language;
        int32_t expected;
    } cases[] = {{"de", 1}, {"de_DE", 1}, {"deu", 0}, {"", 0}, {"fr", 0}, {"en_US", 0}, {"de_DE.UTF-8", 0}};
    for (const auto& c : cases) EXPECT_EQ(HB_Locale::chooseLocale(c.language, names), c.expected) << c.language;

    LogCapture log;
    HB_Locale::chooseLocale("de_DE", names);
    EXPECT_TRUE(log.contains("HB_Locale: System Locale 'de' selected Locale 'de'"));
}

TEST_F(LocaleTest, ThePlatformFileOverlaysTheStringTable)
{
    // The two files fail differently. A bad main table is dropped whole: with "Save":3 even "Open"
    // is gone. The platform file is applied member by member, so what came before the bad value
    // stays. It is also read when the main table failed, and it may be an array, whose index
    // becomes the key: ["Null"] gives "0".
    const struct
    {
        const char* strings;
        const char* platform; // null: no platform file
        std::map<std::string, std::string> expected;
        const char* logged; // null: nothing reported
    } cases[] = {
        {R"({"Open":"Öffnen","Save":"Sichern"})", nullptr, {{"Open", "Öffnen"}, {"Save", "Sichern"}}, nullptr},
        {R"({"Open":"Öffnen","Save":"Sichern"})", R"({"Save":"Speichern","Quit":"Beenden"})",
         {{"Open", "Öffnen"}, {"Save", "Speichern"}, {"Quit", "Beenden"}}, nullptr},
        {"null", nullptr, {}, "Could not read 'strings.json' file in locale 'en'. Parse error:"},
        {R"(["Open"])", nullptr, {}, "Could not read 'strings.json' file in locale 'en'. Parse error:"},
        {R"({"Open":"Öffnen","Save":3})", nullptr, {}, "Could not read 'strings.json'"},
        {R"({"Open":"Öffnen" // note
           })", nullptr, {}, "Could not read 'strings.json'"},
        {R"({"Open":"Öffnen",)", R"({"Save":"Speichern"})", {{"Save", "Speichern"}}, "Could not read 'strings.json'"},
        // members after a value that is not a string are not applied, those before stay
        {R"({"Open":"Öffnen"})", R"({"A":"a","B":null,"C":"c"})", {{"Open", "Öffnen"}, {"A", "a"}},
         "Could not read 'strings_linux.json'"},
        {R"({"Open":"Öffnen"})", "{", {{"Open", "Öffnen"}}, "Could not read 'strings_linux.json'"},
        {R"({"Open":"Öffnen"})", R"(["Null"])", {{"Open", "Öffnen"}, {"0", "Null"}}, nullptr},
    };
    for (const auto& c : cases)
    {
        std::map<std::string, std::string> entries{{"strings.json", c.strings}};
        if (c.platform) entries[HB_Locale::kPlatformStrings] = c.platform;
        // Clears the last round's archive; otherwise its platform file would still be there for a
        // case that has none.
        fs::remove_all(fs::path(temp.path()) / "en.ostrel-locale");
        writeLocaleArchive("en", entries);
        HB_Locale locale(nullptr);
        locale.setLocaleFolder(temp.path());
        LogCapture log;
        locale.set("de"); // unknown: selects "en"
        EXPECT_EQ(locale.getSelectedName(), "en");
        for (const auto& [key, text] : c.expected)
        {
            const std::string* found = locale.find(key);
            ASSERT_NE(found, nullptr) << c.strings << " " << key;
            EXPECT_EQ(*found, text) << c.strings;
        }
        EXPECT_EQ(locale.find("Missing"), nullptr);
        // Cases that expect no "Open" must really lack it, so a table that was only partly dropped
        // is noticed here.
        if (c.expected.find("Open") == c.expected.end()) { EXPECT_EQ(locale.find("Open"), nullptr) << c.strings; }
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << c.strings << "\n" << log.text();
        else
            EXPECT_FALSE(log.contains("ERROR(readStrings)")) << c.strings << "\n" << log.text();
        EXPECT_NE(locale.getReader(), nullptr) << "the dialogs stay readable";
    }
}

// The locale comes to life in steps: createLocale, then the folder, then set. Before the first
// step translate just returns its key, so code that runs early still has a text to show.
TEST_F(LocaleTest, TheEditorTranslatesThroughItsLocale)
{
    writeLocaleArchive("en", {{"strings.json", R"({"Undo":"Undo last change"})"}});
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    EXPECT_EQ(viewMan.translate("Undo"), "Undo") << "no locale yet";
    viewMan.createLocale();
    ASSERT_NE(viewMan.getLocale(), nullptr);
    viewMan.getLocale()->setLocaleFolder(temp.path());
    viewMan.getLocale()->set("en");
    EXPECT_EQ(viewMan.translate("Undo"), "Undo last change");
    EXPECT_EQ(viewMan.translateView("Undo"), "Undo last change");
    EXPECT_EQ(viewMan.translateView("Redo"), "Redo");

    HB_Locale& locale = *viewMan.getLocale();
    // The number beside the text says whether to translate: with 0 "Undo" stays as written
    // although the table has an entry. A null locale and an unknown key both give the text
    // unchanged.
    const struct
    {
        HB_DialogText text;
        HB_Locale* locale;
        const char* expected;
    } cases[] = {{{"Undo", 1}, &locale, "Undo last change"},
                 {{"Undo", 0}, &locale, "Undo"},
                 {{"Undo", 1}, nullptr, "Undo"},
                 {{"Redo", 1}, &locale, "Redo"}};
    for (const auto& c : cases) EXPECT_EQ(localizedText(c.text, c.locale), c.expected) << c.text.text;
}
