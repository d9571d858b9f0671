/*
 * Checks how the text of an NKS map is read into the tables of a tags database, and how a loaded
 * tag description answers from them. readMap() takes a map text to an otherwise empty database and
 * returns the log, so tests can compare messages, error counts and rows. buildAndLoad() goes the
 * whole way from definition and map to a description, and loadWith() changes the stored tables
 * before it loads them. Lines of a map are read in order, and the kind and version set by one line
 * decide how the following lines are checked.
 */
#include "NKS/NKS_Mapping.h"
#include "PresetDB/Tags/HB_NKSMapping.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagsDatabase.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include "PresetDB/Database/PresetDB_Rows.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>

namespace
{

namespace fs = std::filesystem;

// A tags database with its tables and a definition of categories, features and characters.
class PresetDBNKSMap : public ::testing::Test
{
  protected:
    std::string at(const std::string& name) const { return (fs::path(mFolder.path()) / name).string(); }
    std::string definition() const { return at("Quenta3_Presets.tags"); }
    // The tags database lies beside the definition, under the same name with "db" added.
    std::string database() const { return definition() + "db"; }
    std::string nksMap() const { return at("Quenta3.nksmap"); }

    // The map lines in the tests refer to these names. "Sub/Deep" gives one tag a second name,
    // which the description test uses.
    static constexpr const char* kDefinition =
        "Favourites:\n3\nCategories:\n'Bass:Sub/Deep, Pad:Warm'\nFeatures:\n'Mono, Arp'\nCharacter:\n'Dark, "
        "Bright'\n";

    // Reads the map text into a fresh tables-only database; the log of the reading.
    std::string readMap(const std::string& mapText)
    {
        // Binary mode keeps the line ends and odd bytes as the test wrote them; text mode could
        // change them on some systems, and with them the line numbers in the log.
        std::ofstream(nksMap(), std::ios::binary) << mapText;
        // Rows of an earlier map would otherwise mix with the new ones, as some tests call this
        // several times.
        fs::remove(database());
        HB_Sqlite::Database connection(database().c_str());
        // The tables have to exist before the map is read, because its rows go straight into them.
        // The log capture starts afterwards and so holds the messages of the reading alone.
        HB_Tags::createTagDatabase(connection, "Quenta3_Presets");
        LogCapture log;
        // The constructor does all the work; the object itself is not kept.
        HB_Tags::NKSMapping(nksMap(), connection);
        return log.text();
    }

    std::vector<std::string> rows(const char* sql)
    {
        // Opens a connection of its own, which works because readMap() has closed its connection
        // by the time it returns.
        HB_Sqlite::Database tags(database().c_str());
        return PresetDbTest::queryRows(tags, sql);
    }

    // The definition and map built the way an open does, then loaded.
    HB_Tags::Description buildAndLoad(const std::string& mapText)
    {
        std::ofstream(definition(), std::ios::binary) << kDefinition;
        std::ofstream(nksMap(), std::ios::binary) << mapText;
        fs::remove(database());
        // Reads both files, so they are written first, and the old database is removed to force a
        // full build.
        HB_Tags::buildDatabase(database(), definition(), nksMap());
        return loadWith("");
    }

    HB_Tags::Description loadWith(const char* change)
    {
        {
            // This connection is closed before the database is attached below. The change stays in
            // the file, so later calls in the same test see it too.
            HB_Sqlite::Database tags(database().c_str());
            tags.exec(change);
        }
        HB_Sqlite::Database main(at("main.db").c_str());
        // The description reads the tags through the schema name tagsDB, so an otherwise empty
        // main database is enough to carry the attachment.
        main.attach(database(), "tagsDB");
        HB_Tags::Description description;
        description.load(main);
        // The connection ends here while the description goes on being used, so its answers cannot
        // depend on an open database.
        return description;
    }

    TempFolder mFolder;
};

using Rows = std::vector<std::string>;

} // namespace

TEST_F(PresetDBNKSMap, EveryRowKindIsWrittenAfterItsCheck)
{
    // One line for each keyword of an instrument map. The Pad line leaves out the fourth argument,
    // which is accepted and stored as an empty subtype.
    const std::string log = readMap("// a comment\n"
                                    "Synth\nNKSVersion=1.5\n"
                                    "Category, 'Bass', 'Sub', 'Bass', 'Synth'\n"
                                    "Category, 'Pad', 'Warm', 'Synth Pad'\n"
                                    "MonoCategory, 'Bass', 'Sub', 'Bass', 'Line'\n"
                                    "PolyCategory, 'Bass', 'Sub', 'Bass', 'Fingered'\n"
                                    "Feature, 'Mono', 'Monophonic'\n"
                                    "Character, 'Dark', 'Dark'\n"
                                    "CategoryMode, 'Bass', 'Sub', 'Sub'\n"
                                    "Type, 'Synth Pad', ''\n"
                                    "Mode, 'Analog'\n");
    EXPECT_NE(log.find("NKSMapping: Synth"), std::string::npos);
    EXPECT_NE(log.find("NKSMapping: NKS Version 1.5"), std::string::npos);
    EXPECT_NE(log.find("parsed with 0 errors."), std::string::npos) << log;
    // The first column keeps the three category keywords apart: 0 for Category, 1 for
    // MonoCategory, 2 for PolyCategory.
    EXPECT_EQ(rows("SELECT * FROM NKSTypes;"), (Rows{"0|Bass|Sub|Bass|Synth", "0|Pad|Warm|Synth Pad|",
                                                     "1|Bass|Sub|Bass|Line", "2|Bass|Sub|Bass|Fingered"}));
    EXPECT_EQ(rows("SELECT * FROM NKSFeatureApplicationModes;"), Rows{"Mono|Monophonic"});
    EXPECT_EQ(rows("SELECT * FROM NKSCharacterModes;"), Rows{"Dark|Dark"});
    EXPECT_EQ(rows("SELECT * FROM NKSCategoryModes;"), Rows{"Bass|Sub|Sub"});
    EXPECT_EQ(rows("SELECT * FROM NKSPreDefinedTypes;"), Rows{"Synth Pad|"});
    EXPECT_EQ(rows("SELECT * FROM NKSPreDefinedModes;"), Rows{"Analog"});
    // Kind 0 is the Synth map, and version 1 stands for NKS 1.5.
    EXPECT_EQ(rows("SELECT NKSKind, NKSVersion FROM tagGlobals;"), Rows{"0|1"});
}

TEST_F(PresetDBNKSMap, BadLinesAreLoggedCountedAndSkipped)
{
    struct Case
    {
        const char* map;
        const char* logged;
        int errors;
    };
    const Case cases[] = {
        // no kind and no version before the first map line: both said once, the line still written
        {"Category, 'Bass', 'Sub', 'Bass', 'Synth'\nMode, 'Analog'\n",
         "ERROR: NKSMap needs 'Synth' or 'FX' before map keywords.", 2},
        {"Category, 'Bass', 'Sub', 'Bass', 'Synth'\n",
         "ERROR: NKSMap needs 'NKSVersion=1.0' or 'NKSVersion=1.5' before map keywords.", 2},
        {"Synth\nNKSVersion=1.5\n\n\n\n\n\nApplication, 'Mono', 'Synth'\n",
         "ERROR(line 8): used keyword Application in an effect! use 'Feature' instead.", 1},
        {"FX\nNKSVersion=1.5\nFeature, 'Mono', 'Synth'\n",
         "ERROR(line 3): used keyword Feature in an effect! use 'Application' instead.", 1},
        {"Synth\nNKSVersion=1.5\nMode, 'Analog', 'Dark'\n",
         "ERROR(line 3): keyword Mode expects 1 arguments.", 1},
        {"Synth\nNKSVersion=1.5\nCategory, 'Bass'\n", "ERROR(line 3): keyword Category expects 4 arguments.",
         1},
        {"Synth\nNKSVersion=1.5\ncategory, 'Bass', 'Sub', 'Bass', ''\n",
         "ERROR(line 3): keyword category not recognized.", 1},
        {"Synth\nNKSVersion=1.0\nCategory, 'Bass', 'Sub', 'Brass', ''\n",
         "ERROR(3): 'Brass':'' is not a correct NKS type! (mapped from 'Bass':'Sub')", 1},
        {"FX\nNKSVersion=1.5\nCharacter, 'Dark', 'Dark'\n",
         "ERROR(line 3): 'Dark' is not a correct NKS mode! (mapped from character:'Dark')", 1},
        {"Synth\nNKSVersion=1.5\nType, 'Nope', ''\n",
         "ERROR(line 3):  'Nope':'' is not a correct predefined NKS type!", 1},
        {"Synth\nNKSVersion=1.5\nMode, 'Synth'\n",
         "ERROR(line 3): 'Synth' is not a correct predefinded NKS mode!", 1},
        // a value too short for its delimiters is empty, and no empty mode is correct
        {"Synth\nNKSVersion=1.5\nMode, '\n", "ERROR(line 3): '' is not a correct predefinded NKS mode!", 1},
        {"Synth\nNKSVersion=1.5\nMode,\n", "ERROR(line 3): '' is not a correct predefinded NKS mode!", 1},
        // CR LF: every line end counts twice
        {"Synth\r\nNKSVersion=1.5\r\nBogus\r\n", "ERROR(line 5): keyword Bogus not recognized.", 1},
        {"Synth\rNKSVersion=1.5\rBogus\r", "ERROR(line 3): keyword Bogus not recognized.", 1},
        {"Synth\nNKSVersion=1.5\n\x01\xff,\x80\n", "keyword \x01\xff not recognized.", 1},
    };
    // Each map goes into a new database, so kind and version from one case do not reach the next.
    for (const Case& c : cases)
    {
        const std::string log = readMap(c.map);
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.map << "\n" << log;
        // The total is checked as well, so an additional error that the expected message does not
        // cover would be noticed.
        EXPECT_NE(log.find("parsed with " + std::to_string(c.errors) + " errors."), std::string::npos)
            << c.map << "\n"
            << log;
    }
    readMap("Synth\nNKSVersion=1.5\nMode, 'Analog', 'Dark'\nApplication, 'Mono', 'Synth'\n");
    // A line with an error writes nothing, not even the part that was right: 'Analog' alone would
    // have been a valid mode.
    EXPECT_TRUE(rows("SELECT * FROM NKSPreDefinedModes;").empty());
    EXPECT_TRUE(rows("SELECT * FROM NKSFeatureApplicationModes;").empty());
}

TEST_F(PresetDBNKSMap, KindAndVersionApplyFromTheirLineOn)
{
    // Four Category lines but three rows: 'Bass' is accepted as an instrument type at the top and
    // refused after FX, where effect types apply. 'Specialized' is accepted there for the same
    // reason, and 'Clavinet' once Synth is set again.
    readMap("Category, 'Bass', 'Sub', 'Bass', ''\n" // instrument, NKS 1.5 by default
            "FX\n"
            "Category, 'Bass', 'Sub', 'Specialized', 'Resample'\n"
            "Category, 'Bass', 'Sub', 'Bass', ''\n"
            "NKSVersion=1.0\nSynth\n"
            "Category, 'Bass', 'Sub', 'Piano/Keys', 'Clavinet'\n");
    EXPECT_EQ(rows("SELECT type, subtype FROM NKSTypes;"),
              (Rows{"Bass|", "Specialized|Resample", "Piano/Keys|Clavinet"}));
    // The globals keep the last kind and version of the map, here Synth as 0 and NKS 1.0 as 0.
    EXPECT_EQ(rows("SELECT NKSKind, NKSVersion FROM tagGlobals;"), Rows{"0|0"});

    // without a version line the version is 1 whatever the globals said before
    readMap("FX\n");
    // Kind 1 is FX. The version is the default one, 1 for NKS 1.5, since no line sets it.
    EXPECT_EQ(rows("SELECT NKSKind, NKSVersion FROM tagGlobals;"), Rows{"1|1"});
}

TEST_F(PresetDBNKSMap, TheLoadedDescriptionMapsThroughItsTags)
{
    // The first line uses "Deep", the second name of Sub, so both Bass lines belong to the same
    // tag. 'Nowhere' is no category of the definition, and its line must not disturb the others.
    const HB_Tags::Description description = buildAndLoad("Synth\nNKSVersion=1.5\n"
                                                          "Category, 'Bass', 'Deep', 'Bass', ''\n"
                                                          "PolyCategory, 'Bass', 'Sub', 'Bass', 'Synth'\n"
                                                          "Category, 'Nowhere', 'Sub', 'Bass', ''\n"
                                                          "Feature, 'Arp', 'Arpeggiated'\n"
                                                          "Character, 'Dark', 'Dark'\n"
                                                          "CategoryMode, 'Pad', 'Warm', 'Airy'\n"
                                                          "Type, 'Bass', 'Synth'\nMode, 'Dark'\n");
    const NKS_Mapping* mapping = description.getNKSMapping();
    // Stops the test here if there is no mapping, because the lines below use the pointer.
    ASSERT_NE(mapping, nullptr);
    // Asking for Sub finds the line written for Deep as well as the PolyCategory line, in the
    // order of the map.
    EXPECT_EQ(mapping->getTypes({"Bass", "Sub"}, {}, {}, description),
              (std::vector<NKS_Pair>{{"Bass", ""}, {"Bass", "Synth"}}));
    EXPECT_EQ(mapping->getFeatureModes("Arp", {}, {}, description), NKS_Names{"Arpeggiated"});
    EXPECT_EQ(mapping->getCharacterModes("Dark", {}, {}, description), NKS_Names{"Dark"});
    EXPECT_EQ(mapping->getCategoryModes({"Pad", "Warm"}, {}, {}, description), NKS_Names{"Airy"});
    EXPECT_EQ(mapping->getPreDefinedTypes(), (std::vector<NKS_Pair>{{"Bass", "Synth"}}));
    EXPECT_EQ(mapping->getPreDefinedModes(), NKS_Names{"Dark"});

    // a database without the category-mode table loads the rest without a word
    {
        LogCapture log;
        // The table is gone from the file for good, so the load further down runs without it too.
        const HB_Tags::Description withoutTable = loadWith("DROP TABLE NKSCategoryModes;");
        EXPECT_TRUE(
            withoutTable.getNKSMapping()->getCategoryModes({"Pad", "Warm"}, {}, {}, withoutTable).empty());
        EXPECT_EQ(withoutTable.getNKSMapping()->getFeatureModes("Arp", {}, {}, withoutTable),
                  NKS_Names{"Arpeggiated"});
        // This table may be absent, unlike the one dropped next, which leads to an error in the
        // log.
        EXPECT_FALSE(log.contains("ERROR"));
    }
    // a table that cannot be read ends the filling with what came before it
    {
        LogCapture log;
        const HB_Tags::Description broken = loadWith("DROP TABLE NKSPreDefinedModes;");
        EXPECT_TRUE(log.contains("ERROR: creating NKS map: "));
        // The predefined types are read before the table that fails, and the category types after
        // it. The first are therefore present and the second empty.
        EXPECT_EQ(broken.getNKSMapping()->getPreDefinedTypes(), (std::vector<NKS_Pair>{{"Bass", "Synth"}}));
        EXPECT_TRUE(broken.getNKSMapping()->getTypes({"Bass", "Sub"}, {}, {}, broken).empty());
        // The groups do not depend on the mapping: they are complete even though filling it broke
        // off.
        EXPECT_EQ(broken.groups().size(), description.groups().size());
    }
    // one group: no mapping at all
    const HB_Tags::Description single = loadWith("DELETE FROM tagGroups WHERE tagGroupID > 0;");
    // Only the group with ID 0 is left. The pointer is then null, so a caller has to check it
    // before asking for types or modes.
    EXPECT_EQ(single.getNKSMapping(), nullptr);
}
