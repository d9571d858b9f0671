/*
 * Sets up a small preset tree in a temporary folder and runs a real database on it. A test writes
 * its files first and then calls openScanned, or make and its own open when something has to
 * happen in between, and reads the outcome back as SQL rows. Files written after the scan stay
 * unlisted until an event, a rescan or an explicit add brings them in.
 */
#pragma once
// A fixture shared by the tests of scanned databases.

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"

#include "PresetDB/Database/PresetDB_TestRig.h"
#include "PresetDB/Database/PresetDB_Rows.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

namespace PresetDbTest
{

namespace fs = std::filesystem;

// Preset roots "/Local" and "/User" in a temporary folder, scanned by a real database.
class PresetDBScan : public ::testing::Test
{
  protected:
    std::string at(const std::string& name) const { return (fs::path(mFolder.path()) / name).string(); }
    std::string databasePath() const { return at("Quenta3_Presets.presetsdb"); }

    // Creates the parent folders first, since an ofstream does not make them, and replaces a file
    // that is already there.
    void write(const std::string& relative, const std::string& content)
    {
        fs::create_directories(fs::path(at(relative)).parent_path());
        std::ofstream(at(relative), std::ios::binary) << content;
    }

    static std::string preset(const std::string& meta)
    {
        return "/*@Meta\n" + meta + "\n*/\n#cm=VAzad\n#HB=Quenta3\nbody\n";
    }

    // Prepares the tag list, the map file and the two roots but does not open anything. The root
    // folders need not exist. With this tag list 'Bass:Sub' becomes tag 20001 and 'Pad:Warm'
    // 30001.
    std::unique_ptr<HB_Presets::Database> make()
    {
        std::ofstream(at("Quenta3_Presets.tags"))
            << "Favourites:\n5\nCategories:\n'Bass:Sub, Bass:B2, Bass:B3, Bass:B4, Bass:B5, "
               "Bass:B6, Bass:B7, Bass:B8, Bass:B9, Bass:B10, Pad:Warm'\n";
        std::ofstream(at("Quenta3.nksmap")) << "Synth\nNKSVersion=1.5\n";
        auto database = std::make_unique<HB_Presets::Database>(databasePath());
        database->addRootFolder("/Local", at("Local"));
        database->addRootFolder("/User", at("User"));
        return database;
    }

    // A database opened and scanned to its end.
    std::unique_ptr<HB_Presets::Database> openScanned(bool delayed = false)
    {
        auto database = make();
        database->open(at("Quenta3_Presets.tags"), at("Quenta3.nksmap"), false, false, delayed);
        // EXPECT and not ASSERT, because the ASSERT macros can be used only in functions that
        // return void.
        EXPECT_TRUE(PresetDbTest::DatabaseRig::waitForReady(*database));
        return database;
    }

    // Gives up after 10000 pauses of 1 ms, at least ten seconds. The state is read once more at
    // the end, so running out of time gives false.
    static bool waitForIdle(HB_Presets::Database& database)
    {
        for (int i = 0; i < 10000 && database.getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return database.getState() == HB_Presets::kStateReady;
    }

    // Rows as "a|b|c".
    static std::vector<std::string> rows(HB_Presets::Database& database, const char* sql)
    {
        return queryRows(database.getSqliteDatabase(), sql);
    }

    TempFolder mFolder;
};

using Rows = std::vector<std::string>;

} // namespace PresetDbTest
