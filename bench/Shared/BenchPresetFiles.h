/*
 * The constructor writes both databases to disk, so a benchmark opens them by the paths that the
 * accessors derive from one folder. The tags database is built first, because its creation value
 * is copied into the preset database at the end. The destructor detaches the log sink and deletes
 * the folder.
 */
#pragma once
// The preset benchmarks' fixture: a scanned database file (scan 0, tags in sync) and its tags
// database in a temporary folder of their own, the log quiet while they live.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Database/HB_PresetFolderCache.h"
#include "PresetDB/Tags/HB_TagsDatabase.h"

#include <filesystem>
#include <functional>
#include <stdlib.h>
#include <string>

class BenchPresetFiles
{
  public:
    // Presets 0..presets-1 named "Preset <id>" in folderOf(id); the folder cache is tree(folder()).
    BenchPresetFiles(const std::string& name, int presets, const std::function<std::string(int)>& folderOf,
                     const std::function<HB_Presets::FolderTreeNode(const std::string&)>& tree)
    {
        // mkdtemp overwrites the six X's in place, so it needs this writable string and not a
        // literal.
        std::string folder = "/tmp/q3-bench-" + name + "-XXXXXX";
        mFolder = mkdtemp(folder.data());
        HB_STD::setLogSink(&mQuiet);
        HB_Tags::buildDatabase(tagsDatabase(), tagsFile(), ""); // the favourites alone
        HB_Presets::Database::Impl impl(nullptr, databasePath(), {});
        impl.checkGlobals();
        impl.createPresetTables();
        HB_Sqlite::Database& connection = impl.connection();
        {
            // One transaction around all rows spares SQLite a commit per insert; the scope ends
            // statement and transaction before the folder cache goes through the same connection.
            HB_Sqlite::Transaction transaction(connection);
            HB_Sqlite::Statement insert(
                connection, "INSERT INTO main.presets VALUES(?, ?, 1, ?, 0, 'Author', '', '', 'Bank');");
            for (int id = 0; id < presets; ++id)
            {
                insert.bind(1, int64_t{id});
                insert.bind(2, "Preset " + std::to_string(id));
                insert.bind(3, folderOf(id));
                insert.step();
                // SQLite refuses new bindings on a stepped statement until it is reset.
                insert.reset();
            }
            transaction.commit();
        }
        HB_Presets::saveFolderCache(tree(mFolder), connection, false);
        connection.attach(tagsDatabase(), "tagsDB");
        // The subquery reads tagsDB, so the attach has to come first.
        connection.exec(
            "UPDATE main.globals SET scan=0, tagCreate=(SELECT creation FROM tagsDB.tagGlobals);");
    }

    ~BenchPresetFiles()
    {
        // mQuiet is destroyed after this body, so the log must drop its pointer here.
        HB_STD::setLogSink(nullptr);
        std::filesystem::remove_all(mFolder);
    }

    std::string folder() const { return mFolder; }
    std::string databasePath() const { return mFolder + "/Quenta3_Presets.presetsdb"; }
    std::string tagsFile() const { return mFolder + "/Quenta3.tags"; }
    // Appends to the tags file's name: "Quenta3.tags" becomes "Quenta3.tagsdb".
    std::string tagsDatabase() const { return tagsFile() + "db"; }

  private:
    struct QuietSink : HB_STD::LogSink
    {
        void write(const char*, size_t) override {}
    } mQuiet;
    std::string mFolder;
};
