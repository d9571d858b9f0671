// "config.json": what a load keeps in the user data, and what the verification reports.

#include "Archives/HB_FileArchiveConfig.h"
#include "Archives/HB_FileArchiveDir.h"
#include "Archives_TestRig.h"

#include <gtest/gtest.h>

using namespace ArchiveTest;

namespace
{
// A folder archive holding only the given configuration text, loaded.
struct ConfigFolder
{
    Sandbox box;
    HB_FileArchive::DIR::Reader reader;
    // Members are built before the constructor body runs, so the log already captures when load()
    // writes its messages there.
    LogCapture log;

    explicit ConfigFolder(const std::string& text)
    {
        writeTree(box.file("Set"), {{"config.json", text}});
        // A load succeeds even when the configuration is malformed: the cases below pass broken
        // text through here and look for the complaint in the log. EXPECT is used because a fatal
        // ASSERT returns from its function, which a constructor does not allow.
        EXPECT_TRUE(reader.load(box.file("Set")));
    }
};
} // namespace

TEST(ArchiveConfig, LoadKeepsTypedValues)
{
    // The last argument is raw JSON that brings its own leading comma.
    ConfigFolder set(
        soundSetConfig("Dusk", "[\"Quenta3\", \"Quentalina3\"]", ", \"factory_content\": \"yes\""));
    EXPECT_EQ(set.reader.get<std::string>("manufacturer"), "Ostrel");
    EXPECT_EQ(set.reader.get<std::vector<std::string>>("sub_product"),
              (std::vector<std::string>{"Quenta3", "Quentalina3"}));
    // The version is kept as a packed number: 65536 is 1 * 65536 + 0 * 256 + 0, so major version
    // 1.
    EXPECT_EQ(set.reader.get<uint32_t>("min_product_version"), 65536u);
    EXPECT_EQ(set.reader.get<int32_t>("revision"), 2);
    EXPECT_EQ(set.reader.getTitle(), "Dusk");
    EXPECT_TRUE(set.reader.hasUserData("factory_content"));
    // A missing author only costs a warning; the keys checked above are stored all the same.
    EXPECT_TRUE(set.log.contains("Warning: " + set.box.file("Set").string() +
                                 " missed key 'author' in config file."));
}

TEST(ArchiveConfig, TypeAndShapeRules)
{
    {
        // Without a type the load complains but still keeps the keys, and a lone string for
        // sub_product becomes a list of one.
        ConfigFolder set(R"({"title": "Untyped", "sub_product": "Quenta3"})");
        EXPECT_TRUE(set.log.contains("hasn't required key 'type'."));
        EXPECT_EQ(set.reader.getTitle(), "Untyped");
        EXPECT_EQ(set.reader.get<std::vector<std::string>>("sub_product"),
                  std::vector<std::string>{"Quenta3"});
    }
    {
        // The type decides which keys are kept: of the four here only language and revision are
        // stored, so neither the title nor the type itself counts towards the size.
        ConfigFolder set(R"({"type": "ostrel-locale", "language": "de", "revision": 4, "title": "Ignored"})");
        EXPECT_EQ(set.reader.userData.size(), 2u);
        EXPECT_EQ(set.reader.get<std::string>("language"), "de");
        EXPECT_EQ(set.reader.get<int32_t>("revision"), 4);
    }
    {
        // One entry that is no string spoils the whole list: its valid first entry is not kept
        // either, and the title is lost with it.
        ConfigFolder set(R"({"type": "ostrel-soundset", "sub_product": ["Quenta3", 3], "title": "Late"})");
        EXPECT_TRUE(set.log.contains("Error: config file malformed - "));
        EXPECT_FALSE(set.reader.hasUserData("sub_product"));
        EXPECT_FALSE(set.reader.hasUserData("title"));
    }
    // Neither a number with a fraction part nor a quoted number is converted, even though both
    // would give 3; the key is reported and left out.
    for (const char* revision : {"3.0", "\"3\""})
    {
        ConfigFolder set(std::string(R"({"type": "ostrel-soundset", "revision": )") + revision + "}");
        EXPECT_TRUE(set.log.contains("key 'revision' is not of type integer.")) << revision;
        EXPECT_FALSE(set.reader.hasUserData("revision"));
    }
    {
        // Text that does not parse leaves the user data empty, rather than partly filled.
        ConfigFolder set("{not json");
        EXPECT_TRUE(set.log.contains("Error: config file malformed - "));
        EXPECT_TRUE(set.reader.userData.empty());
    }
    {
        ConfigFolder set(R"({"type": "ostrel-soundset", "title": 7})");
        EXPECT_TRUE(set.log.contains("key 'title' is not of type string."));
        EXPECT_EQ(set.reader.getTitle(), "Set"); // nothing stored: the file name is the title
    }
}

TEST(ArchiveConfig, VersionsPackIntoOneNumber)
{
    struct Case
    {
        const char* text;
        // Each part takes one byte: "3.1.2" gives 3 * 65536 + 1 * 256 + 2 = 196866. A part above
        // 255 keeps its low byte, so the 300 in "3.300" becomes 300 - 256 = 44. No value means
        // that the key is not stored.
        std::optional<uint32_t> packed;
        // Four parts or an empty text are dropped without this message, while the empty middle
        // part of "1..2" raises an exception that is caught and logged.
        bool logged;
    } cases[] = {
        {"3.1.2", 196866u, false},        {"3", 196608u, false},     {"3.300", 3u * 65536 + 44 * 256, false},
        {"1.2.3.4", std::nullopt, false}, {"", std::nullopt, false}, {"1..2", std::nullopt, true},
    };
    for (const Case& c : cases)
    {
        ConfigFolder set(std::string(R"({"type": "ostrel-soundset", "min_product_version": ")") + c.text +
                         "\"}");
        // Comparing optionals checks presence and value together, so a version that should be
        // dropped must really be absent.
        EXPECT_EQ(set.reader.getUserData<uint32_t>("min_product_version"), c.packed) << c.text;
        EXPECT_EQ(set.log.contains("creates exception"), c.logged) << c.text;
    }
}

TEST(ArchiveConfig, VerificationReportsEachFinding)
{
    ConfigFolder set(R"({"type": "ostrel-soundset", "manufacturer": "Ostrel", "main_product": "Quenta3",
        "sub_product": ["Quenta3", "Quentalina3"], "min_product_version": "1.x", "title": "Dusk ", "revision": 1})");
    HB_FileArchive::VerifyReport report;
    // The finding quotes '1.x' literally, which a packed number could not give back, so the
    // verification needs the configuration's own text.
    HB_FileArchive::verifyConfig(set.reader, report);
    // The full list is compared, so an additional problem or another order fails too. The manifest
    // below is only searched, and may hold further lines; an unset author belongs there and is no
    // problem.
    EXPECT_EQ(report.problems, (std::vector<std::string>{
                                   "config: key 'min_product_version' has invalid string value '1.x'.",
                                   "config: key 'title' has value 'Dusk ' which should be trimmed to 'Dusk'.",
                               }));
    const auto& manifest = report.manifest;
    EXPECT_NE(std::find(manifest.begin(), manifest.end(), "config: key 'author' not set."), manifest.end());
    EXPECT_NE(std::find(manifest.begin(), manifest.end(),
                        "config: key 'sub_product' has values: ['Quenta3', 'Quentalina3']."),
              manifest.end());

    // An empty part at the end, at the start or as the whole text breaks the format, which is a
    // different finding from the non-numeric part in '1.x'.
    for (const char* version : {"1.2.", ".1", ""})
    {
        ConfigFolder bad(std::string(R"({"min_product_version": ")") + version + "\"}");
        HB_FileArchive::VerifyReport badReport;
        HB_FileArchive::verifyConfig(bad.reader, badReport);
        EXPECT_NE(std::find(badReport.problems.begin(), badReport.problems.end(),
                            std::string("config: key 'min_product_version' value '") + version +
                                "' has not the correct format of 'x', 'x.x' or 'x.x.x'"),
                  badReport.problems.end())
            << version;
        // The missing type is reported beside the bad version, so one finding must not end the
        // verification.
        EXPECT_NE(
            std::find(badReport.problems.begin(), badReport.problems.end(), "config: missing key 'type'."),
            badReport.problems.end());
    }
}
