#pragma once
// The step of the preset database's open that the tests fill in place of the scan: it waits until
// it may finish and then marks the database ready, as a completed scan does. Shared by the test program
// and its helper process.

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace PresetDbTest
{

// Sets the creation time of a built tags database, as a rebuild would.
inline void setTagsCreation(const std::string& tagsDatabasePath, int64_t creation)
{
    HB_Sqlite::Database tags(tagsDatabasePath.c_str());
    HB_Sqlite::Statement update(tags, "UPDATE tagGlobals SET creation=?;");
    update.bind(1, creation);
    update.step();
}

// The end of a complete scan, or of an aborted one.
inline void finishScan(HB_Presets::Database::Impl& impl, bool aborted)
{
    if (aborted)
        impl.connection().exec("UPDATE main.globals SET scan=3;");
    else
        impl.connection().exec(
            "UPDATE main.globals SET scan=0, tagCreate = (SELECT creation FROM tagsDB.tagGlobals);");
    impl.setState(HB_Presets::kStateReady);
}

// mayFinish is asked every millisecond on the scan thread; an abort ends the wait as well.
inline HB_Presets::DatabaseSteps makeSteps(std::function<bool()> mayFinish)
{
    HB_Presets::DatabaseSteps steps;
    steps.scan = [mayFinish](HB_Presets::Database::Impl& impl, int, bool, bool)
    {
        while (!impl.isAbortRequested() && !mayFinish())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finishScan(impl, impl.isAbortRequested());
    };
    return steps;
}

// The edits of one preset that two processes make at once: the first favourite mark and an author
// named by the id.
inline std::string authorFor(int64_t presetID)
{
    return "author " + std::to_string(presetID);
}
inline void editPreset(HB_Presets::Database& database, int64_t presetID)
{
    database.setFavourite(presetID, 1);
    database.setMetaDataField(presetID, HB_PresetMetaAuthor, authorFor(presetID));
    // a user's pace, even if a fast one: without it the two loops take the lock turn about
    // unfairly (SQLite's waiting polls) and one can starve past the timeout on a busy machine
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace PresetDbTest
