/*
 * Builds locale archives from source folders written to a temporary directory, then opens the
 * results to see what went in. Three things are checked on each path: the archive's entries, the
 * list of errors, and whether an earlier archive survives. Errors are appended to a list owned by
 * the caller, so tests clear it between builds. The last two tests build nothing and look instead
 * at the archive carried inside the plug-in.
 */
#include "Locale/HB_Locale.h"
#include "Locale/HB_LocaleBuild.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

class LocaleBuildTest : public testing::Test
{
  protected:
    // Makes the folders on the way and replaces an existing file. The stream is a temporary, so
    // the file is closed when the statement ends and a build that follows reads the whole content.
    void write(const std::string& relative, const std::string& content)
    {
        const fs::path path = sources / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // Gives no value both when the archive cannot be read and when the name is not in it. Callers
    // that parse JSON fall back to the text "null", so a missing entry fails the comparison
    // instead of throwing in the parser.
    std::optional<std::string> entry(const std::string& locale, const std::string& name)
    {
        auto reader = HB_FileArchive::createReader(built / (locale + ".ostrel-locale"));
        if (!reader || !reader->load(built / (locale + ".ostrel-locale"))) return std::nullopt;
        const auto bytes = reader->readFile(name);
        if (!bytes || !reader->findEntry(name)) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    // Compares whole messages, so a change of wording in the builder shows up here.
    bool hasError(const std::string& text) const
    {
        return std::find(errors.begin(), errors.end(), text) != errors.end();
    }

    // The order of these members matters: the ones below are initialised from temp's path, so temp
    // has to come first.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    // The source-mode test passes the parent of this path as the desktop folder, so the last part
    // has to be the name that HB_Locale looks for there.
    fs::path sources = fs::path(temp.path()) / "Desktop" / "Locale_Source";
    fs::path built = fs::path(temp.path()) / "Locale";
    HB_LocaleBuild::Errors errors;
};

} // namespace

// Files directly in strings/ are merged in name order into one strings.json. Deeper files and
// dialogs are copied byte for byte, even when they are not JSON. Hidden files are left out, and a
// folder starting with an underscore is passed over without an error.
TEST_F(LocaleBuildTest, ALocaleSourceBecomesAnArchiveComparedWithTheReference)
{
    fs::create_directories(built);
    write("en/config.json", R"({"type":"locale","revision":3})");
    write("en/strings/a.json", R"({"Open":"Open", // comments are allowed here
                                   "Save":"Save"})");
    // a.json is read before b.json, so "Save" keeps the text "Save"; "Store" is dropped and the
    // duplicate reported.
    write("en/strings/b.json", R"({"Save":"Store","Quit":"Quit"})");
    write("en/strings/extra/more.json", R"({"Deep":"Deep"})");
    // "Open" is already in the merged table, so it is reported and left out here too. Only "Ctrl"
    // remains in the platform file.
    write("en/strings_linux.json", R"({"Ctrl":"Ctrl","Open":"Again"})");
    write("en/dialogs/X.json", "not even JSON");
    write("en/.hidden", "x");
    write("de/config.json", "{}");
    write("de/strings/a.json", R"({"Open":"Öffnen","Extra":"Mehr"})");
    write("de/strings/c.json", R"({"Neu":"Neu"})");
    write("de-DE/config.json", "{}");
    write("_drafts/config.json", "{}");
    write("notafolder", "x");

    // True does not mean that the list is empty: duplicate keys, a bad folder name and differences
    // from the reference are reported while the archives are still made.
    EXPECT_TRUE(HB_LocaleBuild::buildLocaleFolders(sources, built, errors));
    const nlohmann::json config = nlohmann::json::parse(entry("en", "config.json").value_or("null"));
    // The builder puts its own revision in place of the 3 from the source.
    EXPECT_EQ(config["revision"], 22175);
    const nlohmann::json strings = nlohmann::json::parse(entry("en", "strings.json").value_or("null"));
    EXPECT_EQ(strings, (nlohmann::json{{"Open", "Open"}, {"Save", "Save"}, {"Quit", "Quit"}})) << "the first text wins";
    EXPECT_TRUE(hasError("File 'strings/b.json' has duplicate key 'Save'."));
    EXPECT_TRUE(hasError("File 'strings_linux.json' has duplicate key 'Open'."));
    EXPECT_EQ(nlohmann::json::parse(entry("en", "strings_linux.json").value_or("null")), (nlohmann::json{{"Ctrl", "Ctrl"}}));
    EXPECT_EQ(entry("en", "strings/extra/more.json"), R"({"Deep":"Deep"})") << "copied, not merged";
    EXPECT_EQ(entry("en", "dialogs/X.json"), "not even JSON");
    EXPECT_FALSE(entry("en", ".hidden"));
    EXPECT_FALSE(entry("en", "strings/a.json"));

    EXPECT_TRUE(hasError("Name of locale directory 'de-DE' does not conform to locale name format."));
    for (const std::string& e : errors) EXPECT_EQ(e.find("_drafts"), std::string::npos) << e;
    // "de" is built first (name order) and is the reference
    EXPECT_TRUE(hasError("Locale 'en' file 'strings/a.json' is missing key 'Extra'."));
    // Locales are compared file by file, not by merged table. The reference's a.json holds Open
    // and Extra and the English one Open and Save, so one key is missing and one is surplus.
    EXPECT_TRUE(hasError("Locale 'en' file 'strings/a.json' has key 'Save'that is not in reference locale."));
    EXPECT_TRUE(hasError("Locale 'en' file 'strings/b.json' no longer exists in reference locale."));
}

TEST_F(LocaleBuildTest, AFailedBuildKeepsThePreviousArchive)
{
    fs::create_directories(built);
    write("en/config.json", "{}");
    write("en/strings/a.json", R"({"Open":"Open"})");
    // Makes the good archive that the failing builds below must leave alone.
    ASSERT_TRUE(HB_LocaleBuild::buildLocaleFolders(sources, built, errors));
    ASSERT_TRUE(errors.empty());

    const struct
    {
        const char* config; // null: none
        const char* error;
    } cases[] = {
        {nullptr, "locale source 'en' has no 'config.json' file."},
        {"{", "Could not parse config file 'config.json' to archive"},
    };
    for (const auto& c : cases)
    {
        // Removing the file first makes the null case a source that really has no config.
        fs::remove(sources / "en/config.json");
        if (c.config) write("en/config.json", c.config);
        // The source text changes before each failing build. Reading "Open" afterwards therefore
        // proves that the old archive is still there, not a new one that happens to look the same.
        write("en/strings/a.json", R"({"Open":"Changed"})");
        errors.clear();
        HB_LocaleBuild::buildLocaleFolders(sources, built, errors);
        bool reported = false;
        // Searches for a part of the message, which leaves room for details after it.
        for (const std::string& e : errors) reported |= e.find(c.error) != std::string::npos;
        EXPECT_TRUE(reported) << c.error;
        EXPECT_EQ(nlohmann::json::parse(entry("en", "strings.json").value_or("null")),
                  (nlohmann::json{{"Open", "Open"}}))
            << "the editor keeps its texts";
        // The half-made file has to be gone too, not just kept apart from the finished archive.
        EXPECT_FALSE(fs::exists(built / "en.ostrel-locale.building"));
    }

    // many entries pass through the writer's flushes whole
    write("en/config.json", "{}");
    for (int i = 0; i < 250; ++i) write("en/dialogs/d" + std::to_string(i) + ".json", std::to_string(i));
    errors.clear();
    HB_LocaleBuild::buildLocaleFolders(sources, built, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(entry("en", "dialogs/d0.json"), "0");
    EXPECT_EQ(entry("en", "dialogs/d249.json"), "249");
}

// Source mode is a way to work on texts while the editor runs: compile from the desktop, then look
// up. A badly named folder is reported but does not stop the others from being built.
TEST_F(LocaleBuildTest, SourceModeBuildsFromTheDesktopAndReadsTheStringsAgain)
{
    fs::create_directories(built);
    write("en/config.json", "{}");
    write("en/strings/a.json", R"({"Open":"Open file"})");
    write("xx_YY_Z/config.json", "{}");
    HB_Locale locale(nullptr);
    locale.setLocaleFolder(built);
    locale.setDesktopFolder(sources.parent_path());
    EXPECT_TRUE(locale.compileLocaleSources(errors));
    EXPECT_TRUE(locale.isSourceMode());
    EXPECT_EQ(HB_Locale::joinLocaleErrors(errors),
              "ERROR: Name of locale directory 'xx_YY_Z' does not conform to locale name format.\n");
    locale.set("en");
    EXPECT_EQ(locale.translate("Open"), "Open file");
    write("en/strings/a.json", R"({"Open":"Open a file"})");
    // The list only grows, so without this the earlier naming error would still be in it.
    errors.clear();
    // The locale is not selected again after this; the changed text has to come through the next
    // lookup by itself.
    locale.compileLocaleSources(errors);
    EXPECT_EQ(locale.translate("Open"), "Open a file") << "every lookup reads the strings again";

    // A plain file in place of the source folder makes the whole call fail. That also ends the
    // source mode entered earlier.
    fs::remove_all(sources);
    std::ofstream(sources) << "a file, not a folder";
    errors.clear();
    EXPECT_FALSE(locale.compileLocaleSources(errors));
    EXPECT_FALSE(locale.isSourceMode());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Location '", 0), 0u);
}

TEST_F(LocaleBuildTest, TheArchiveBuiltIntoThePluginHoldsEveryDialog)
{
    const std::unique_ptr<HB_FileArchive::Reader> reader = HB_Locale::builtInReader("en");
    ASSERT_TRUE(reader);
    EXPECT_FALSE(HB_Locale::builtInReader("de"));
    // These names are looked up as "dialogs/<name>.json". EXPECT lets the loop go on, so one run
    // lists all the names that are missing.
    for (const char* name : {"HB_View.TextInput", "HB_View_Label.edit", "HB_View_Label.editLong",
                             "HB_View_PresetManager.newFolder", "HB_View_PresetManager.renameFolder",
                             "HB_View_PresetSaver.saveModule", "HB_View_PresetSaver.saveVQPPatch",
                             "HB_View_PresetSaver.saveNativePatch", "HB_View_PresetSelector.rename",
                             "HB_PresetFolder.newAuthor", "HB_PresetFolder.newBank", "HB_Locale.report"})
        EXPECT_NE(reader->findEntry(std::string("dialogs/") + name + ".json"), nullptr) << name;
    EXPECT_NE(reader->findEntry("strings_linux.json"), nullptr);
}

// The preset database's alerts are translated through the table like every other text.
TEST_F(LocaleBuildTest, TheBuiltInTableHoldsThePresetDatabaseAlerts)
{
    HB_Locale locale(nullptr);
    locale.set("en");
    // Uses find, not translate: translate hands back the key when there is no text and would hide
    // a gap. The keys are whole English sentences with their placeholders, so a reworded alert
    // needs a new key in the table as well.
    for (const char* key :
         {"Preset Database not accessible", "Preset Database rebuilt",
          "The preset database is locked by another program. Close it or wait until it is done, then restart. "
          "Path: '{path}' Error: '{message}'",
          "The preset database is damaged and could not be made anew. Path: '{path}' Error: '{message}'",
          "Please fix permission, then restart. Path: '{path}' Error: '{message}'",
          "The disk holding the preset database is full. Make room on it, then restart. Path: '{path}' "
          "Error: '{message}'",
          "The preset database '{path}' was damaged. It is kept as '{kept}' and made anew from your preset "
          "folders.",
          "The preset database '{path}' was damaged. It is kept as '{kept}' and made anew from your preset "
          "folders; your favourites come back from '{favourites}'."})
        EXPECT_NE(locale.find(key), nullptr) << key;
}
