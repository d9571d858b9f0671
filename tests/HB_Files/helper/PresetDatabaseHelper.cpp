// The other process of the preset database's tests, in one of three roles:
//   DATABASE TAGSFILE GOFILE     opens the database, tells the test whether it holds the lock
//                                ("locked 1") and keeps its scan running until the go file exists;
//                                "ready" follows when its scan has ended.
//   hold DATABASE MILLISECONDS   holds a write transaction that long ("holding", then "released").
//   scan DATABASE TAGSFILE FOLDER
//                                opens the database with the root "/Local" at FOLDER and scans it for
//                                real; "ready" when its scan (or the other process's) has ended, or
//                                "waiting" after 20 s.
//   edit DATABASE TAGSFILE FIRST COUNT
//                                opens the database and edits the presets FIRST .. FIRST+COUNT-1:
//                                a favourite mark and an author each ("edited N" at the end).
// Every role exits when its standard input closes, or is killed by the test.

#include "PresetDatabaseTestSteps.h"

#include "Core/System/HB_TimerClient.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace
{

void waitForInputToClose()
{
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0)
    {
    }
}

int openAndScan(const std::string& path, const std::string& tagsFile, const std::string& goFile)
{
    HB_Presets::Database database(
        path, PresetDbTest::makeSteps([goFile] { return std::filesystem::exists(goFile); }));
    const bool locked = database.open(tagsFile, "", false, false, false);
    std::cout << "locked " << locked << std::endl;
    while (database.getState() != HB_Presets::kStateReady)
    {
        database.getTimerClient().onTimer(); // as an editor's timer: a waiting process sees the end
        usleep(1000);
    }
    std::cout << "ready" << std::endl;
    waitForInputToClose();
    return 0;
}

int openAndScanFolder(const std::string& path, const std::string& tagsFile, const std::string& folder)
{
    HB_Presets::Database database(path);
    database.addRootFolder("/Local", folder);
    database.open(tagsFile, "", false, false, false);
    for (int i = 0; i < 20000 && database.getState() != HB_Presets::kStateReady; ++i)
    {
        database.getTimerClient().onTimer();
        usleep(1000);
    }
    std::cout << (database.getState() == HB_Presets::kStateReady ? "ready" : "waiting") << std::endl;
    waitForInputToClose();
    return 0;
}

int holdWriteLock(const std::string& path, int milliseconds)
{
    HB_Sqlite::Database connection(path.c_str());
    HB_Sqlite::Transaction transaction(connection);
    connection.exec(
        "CREATE TABLE IF NOT EXISTS main.heldBy(note TEXT); INSERT INTO main.heldBy VALUES('helper');");
    std::cout << "holding" << std::endl;
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
    transaction.commit();
    std::cout << "released" << std::endl;
    waitForInputToClose();
    return 0;
}

int editPresets(const std::string& path, const std::string& tagsFile, int64_t first, int64_t count)
{
    HB_Presets::Database database(path, PresetDbTest::makeSteps([] { return true; }));
    database.open(tagsFile, "", false, false, false);
    std::cout << "opened" << std::endl;
    for (int64_t id = first; id < first + count; ++id)
        PresetDbTest::editPreset(database, id);
    std::cout << "edited " << count << std::endl;
    waitForInputToClose();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try
    {
        if (args.size() == 4 && args[0] == "scan") return openAndScanFolder(args[1], args[2], args[3]);
        if (args.size() == 3 && args[0] == "hold") return holdWriteLock(args[1], std::stoi(args[2]));
        if (args.size() == 5 && args[0] == "edit")
            return editPresets(args[1], args[2], std::stoll(args[3]), std::stoll(args[4]));
        if (args.size() == 3) return openAndScan(args[0], args[1], args[2]);
    }
    catch (const std::exception& e)
    {
        std::cout << "error " << e.what() << std::endl;
        return 1;
    }
    std::fprintf(
        stderr,
        "usage: %s DATABASE TAGSFILE GOFILE | scan DATABASE TAGSFILE FOLDER | hold DATABASE MS | edit DATABASE "
        "TAGSFILE FIRST COUNT\n",
        argv[0]);
    return 2;
}
