/*
 * Checks how a file's preset type, product and module are told from its extension and content. The
 * tests write small files, or pass texts directly, and compare the scan result with tables of
 * expected values. Audio unit presets carry just a number, which is looked up in the global
 * gPluginDefinitions, so the fixture keeps one row there for as long as a test runs. A product
 * given by the caller can turn a readable file into kNone, though not for native presets.
 */
#include "PresetDB/Manager/HB_PresetFileType.h"

#include "Engine/Instances/HB_PluginDefinition.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;
using namespace HB_Clipboard;

constexpr uint32_t kFileTypePluginID = 0x51334D44; // "Q3MD", 1362316612

// The manufacturer's integer comes before the subtype's, so a scanner that took the first integer
// it met would read 5. The number is passed as text to allow signs, blanks and values too large
// for any integer type.
std::string fileTypeAUText(const std::string& integer)
{
    return "<dict>\n<key>manufacturer</key>\n<integer>5</integer>\n<key>subtype</key>\n<integer>" + integer +
           "</integer>\n</dict>\n";
}

// A folder of files and one plug-in definition row ("Quenta3") while alive.
class PresetDBFileType : public ::testing::Test
{
  protected:
    PresetDBFileType()
    {
        gPluginDefinitions[0] = HB_PluginDefinition{
            .category = 0, .pluginID = kFileTypePluginID, .productName = "Quenta3", .version = {}};
    }
    // The table is global, so a row left behind would be visible to later tests in the same
    // process.
    ~PresetDBFileType() override { gPluginDefinitions[0] = HB_PluginDefinition{}; }

    // Writes the file anew, replacing one of the same name. The stream is a temporary, so the file
    // is flushed and closed before the path is returned.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = (fs::path(mFolder.path()) / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    TempFolder mFolder;
};

struct FileTypeCase
{
    const char* name;
    const char* content;
    // Without a value any product will do.
    std::optional<std::string> product; // what the caller expects
    int32_t type;
    // The product and module that the scan reports, which may be filled even when the type is
    // kNone.
    const char* fileProduct;
    const char* module;
};

} // namespace

TEST_F(PresetDBFileType, ScannersChosenByExtensionNameTheType)
{
    // The #cm line names the module and the #HB line the product: VAzad is reported as "main",
    // Osc2 as "Osc". The table below keeps bare pointers into these strings, so they have to
    // outlive it.
    const std::string patch = "#cm=VAzad\n#HB=Quenta3\nbody\n";
    const std::string auPreset = fileTypeAUText("1362316612");
    const std::string marks = R"({"manufacturer": "Ostrel", "main_product": "Quenta3", "sub_product": "Quenta3"})";
    // Other.fxp shows a refusal that still reports what was read: the text names Quenta2, the
    // caller wants Quenta3, so the type is kNone while product and module stay filled.
    // Q3c.aupreset and Marks2.ostrel-fav are refused for the same reason but leave both empty.
    // Capitals are accepted for .vqp and .zip, unlike .fxp. Empty.tun needs no content, because
    // its extension alone decides.
    const FileTypeCase cases[] = {
        {"Pad.vqp", patch.c_str(), std::nullopt, kVQPPreset, "Quenta3", "main"},
        // the caller's product is not compared for native presets
        {"Pad2.vqp", patch.c_str(), "Quenta2", kVQPPreset, "Quenta3", "main"},
        {"Saw.vqp", "#cm=Osc2\n#HB=Quenta3\n", std::nullopt, kModulePreset, "Quenta3", "Osc"},
        {"Scale.vqp", "#cm=Tuning\n#HB=Quenta3\n", std::nullopt, kTune, "Quenta3", "Tuning"},
        {"LOUD.VQP", patch.c_str(), std::nullopt, kVQPPreset, "Quenta3", "main"},
        {"NoModule.vqp", "#HB=Quenta3\n", std::nullopt, kNone, "Quenta3", ""},
        {"NoProduct.vqp", "#cm=VAzad\n", std::nullopt, kNone, "", ""},
        {"Pad.fxp", patch.c_str(), std::nullopt, kVST2Preset, "Quenta3", "main"},
        {"Pad3.fxp", patch.c_str(), "Quenta3", kVST2Preset, "Quenta3", "main"},
        {"Pad.vstpreset", patch.c_str(), std::nullopt, kVST3Preset, "Quenta3", "main"},
        // the type table compares extensions exactly
        {"Pad.FXP", patch.c_str(), std::nullopt, kNone, "Quenta3", "main"},
        {"Other.fxp", "#cm=VAzad\n#HB=Quenta2\n", "Quenta3", kNone, "Quenta2", "main"},
        {"Module.fxp", "#cm=Osc1\n#HB=Quenta3\n", std::nullopt, kNone, "Quenta3", "Osc"},
        {"Pad.vuv", patch.c_str(), std::nullopt, kNone, "Quenta3", "main"},
        {"Empty.tun", "", std::nullopt, kTune, "", "Tuning"},
        {"Set.ostrel-soundset", "", std::nullopt, kSoundset, "", ""},
        {"Set.ZIP", "", std::nullopt, kFolderPacked, "", ""},
        {"Hit.wav", "", std::nullopt, kWav_Audio, "", ""},
        {"Song.midi", "", std::nullopt, kMidiFile, "", ""},
        {"Table.qvm", "", std::nullopt, kQVM_Script, "", ""},
        {"Data.json", "", std::nullopt, kJSON, "", ""},
        {"notes", "text", std::nullopt, kNone, "", ""},
        {"notes.txt", "text", std::nullopt, kNone, "", ""},
        {"Q3.aupreset", auPreset.c_str(), std::nullopt, kAUPreset, "Quenta3", "main"},
        {"Q3b.aupreset", auPreset.c_str(), "Quenta3", kAUPreset, "Quenta3", "main"},
        {"Q3c.aupreset", auPreset.c_str(), "Quenta2", kNone, "", ""},
        {"Marks.ostrel-fav", marks.c_str(), std::nullopt, kFavourites,
         "Quenta3", ""},
        {"Marks2.ostrel-fav", marks.c_str(), "Quenta2", kNone, "", ""},
        {"Broken.ostrel-fav", "{\"sub_product\": ", std::nullopt, kNone, "", ""},
    };
    for (const FileTypeCase& c : cases)
    {
        // Each file is scanned right after it is written, so names that a case-insensitive file
        // system treats as one, such as Pad.fxp and Pad.FXP, do not disturb each other.
        const HB_Parser::TypeScanResult result =
            HB_Parser::determinteTypeFromFile(write(c.name, c.content), c.product);
        EXPECT_EQ(result.type, c.type) << c.name;
        EXPECT_EQ(result.product, c.fileProduct) << c.name;
        EXPECT_EQ(result.module, c.module) << c.name;
    }
}

TEST_F(PresetDBFileType, FoldersAndMissingPaths)
{
    // The folder bears a preset's extension to show that being a directory is decided before the
    // extension is looked at.
    const std::string folder = (fs::path(mFolder.path()) / "x.vqp").string();
    fs::create_directory(folder);
    EXPECT_EQ(HB_Parser::determinteTypeFromFile(folder, std::nullopt).type, kFolder);
    EXPECT_EQ(HB_Parser::typeOfDirectory(folder).type, kFolder);
    EXPECT_EQ(HB_Parser::typeOfDirectory(write("Pad.vqp", "#HB=Quenta3\n")).type, kNone);

    // The capture is never cleared in this test; each expected message contains its own path, so
    // an earlier entry cannot satisfy a later check.
    LogCapture log;
    const std::string missing = (fs::path(mFolder.path()) / "Gone.vqp").string();
    EXPECT_EQ(HB_Parser::determinteTypeFromFile(missing, std::nullopt).type, kNone);
    EXPECT_TRUE(log.contains("Error(determinteTypeFromFile): can't find file path:" + missing));
    // The module line alone is not enough: without a product line the text counts as not parsed.
    // The .fxp file below has neither line and gets a differently worded message.
    EXPECT_EQ(HB_Parser::determinteTypeFromFile(write("Bare.vqp", "#cm=VAzad\n"), std::nullopt).type, kNone);
    EXPECT_TRUE(log.contains("Error(determinteTypeFromFile): Can't parse vqp file " + mFolder.path() + "/Bare.vqp"));
    EXPECT_EQ(HB_Parser::determinteTypeFromFile(write("Bare.fxp", "body\n"), std::nullopt).type, kNone);
    EXPECT_TRUE(log.contains("Error(determinteTypeFromFile): Can't parse file '" + mFolder.path() + "/Bare.fxp'"));

    // a pipe named like a preset would block the reader until someone writes into it
    const std::string pipe = (fs::path(mFolder.path()) / "Pipe.vqp").string();
    // An assertion that stops the test, since without the pipe the next scan would just meet
    // another missing path.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(HB_Parser::determinteTypeFromFile(pipe, std::nullopt).type, kNone);
    EXPECT_TRUE(log.contains("Error(determinteTypeFromFile): not a regular file:" + pipe));
}

TEST_F(PresetDBFileType, AudioUnitSubtypeNumbers)
{
    struct AUCase
    {
        std::string text;
        std::optional<std::string> product;
        int32_t type;
    };
    // The number has to fit the 32 bits of a plug-in ID: 4294967296 is 2^32 and would wrap to 0,
    // and the 23-digit one exceeds 64 bits too. A minus sign refuses the number, although blanks
    // are skipped, so " 1362316 612" still reads as 1362316612. The value must be an integer
    // element after the subtype key, closed by a following tag.
    const AUCase cases[] = {
        {fileTypeAUText("1362316612"), std::nullopt, kAUPreset},
        // other bytes between the digits are skipped
        {fileTypeAUText(" 1362316 612"), std::nullopt, kAUPreset},
        {fileTypeAUText("-1362316612"), std::nullopt, kNone},
        {fileTypeAUText("4294967296"), std::nullopt, kNone},
        {fileTypeAUText("99999999999999999999999"), "Quenta3", kNone},
        {fileTypeAUText("1234"), std::nullopt, kNone}, // no such plug-in
        {fileTypeAUText("1234"), "Quenta3", kNone},
        {fileTypeAUText("1362316612"), "Unknown", kNone},
        {"<key>subtype</key>\n<string>x</string>", std::nullopt, kNone},
        {"<key>type</key>\n<integer>1362316612</integer>", std::nullopt, kNone},
        {"<key>subtype</key>\n<integer>1362316612", std::nullopt, kNone}, // ends before "<"
        {"", std::nullopt, kNone},
    };
    for (const AUCase& c : cases)
    {
        const HB_Parser::TypeScanResult result = HB_Parser::scanAUPresetText(c.text, c.product);
        EXPECT_EQ(result.type, c.type) << c.text;
        // The text holds no product name, so "Quenta3" can only come from the definition row that
        // the number led to.
        if (c.type == kAUPreset)
        {
            EXPECT_EQ(result.product + "/" + result.module, "Quenta3/main");
        }
    }
}
