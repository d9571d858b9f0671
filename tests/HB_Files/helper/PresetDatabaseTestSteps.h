#pragma once
// Steps of the preset database's open that the tests fill in place of the tags-database build and
// the scan: a tags database holding only its creation time, and a scan that waits until it may
// finish and then marks the database ready, as a completed scan does. Shared by the test program
// and its helper process.

#include "PresetDB/HB_PresetDatabaseImpl.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace PresetDbTest
{

// Creates the tags database (or sets its creation time).
inline void makeTagsDatabase(const std::string& path, int64_t creation)
{
    HB_Sqlite::Database tags(path.c_str());
    tags.exec("CREATE TABLE IF NOT EXISTS tagGlobals(creation INT); DELETE FROM tagGlobals;");
    HB_Sqlite::Statement insert(tags, "INSERT INTO tagGlobals(creation) VALUES(?);");
    insert.bind(1, creation);
    insert.step();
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
inline HB_Presets::DatabaseSteps makeSteps(std::function<bool()> mayFinish, int64_t tagsCreation = 1)
{
    HB_Presets::DatabaseSteps steps;
    steps.buildTagsDatabase =
        [tagsCreation](const std::string&, const std::string&, const std::string& tagsDatabase)
    { makeTagsDatabase(tagsDatabase, tagsCreation); };
    steps.scan = [mayFinish](HB_Presets::Database::Impl& impl, int, bool, bool)
    {
        while (!impl.isAbortRequested() && !mayFinish())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finishScan(impl, impl.isAbortRequested());
    };
    return steps;
}

} // namespace PresetDbTest
