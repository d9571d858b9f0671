// Opens arbitrary bytes as a preset database file: the connection, the schema check, the open
// of the lock holder with its scan (which finishes at once, as a completed scan does) and the
// folder cache read back on the first timer tick. A damaged file may end in an SQLite exception,
// never in a crash or a hang. An input of odd length puts its second half into a stray "-wal"
// file beside the database (database files are whole pages, so the seeds stay whole).

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_TimerClient.h"
#include "FuzzTempFolder.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace
{

struct QuietSink : HB_STD::LogSink
{
    void write(const char*, size_t) override {}
};

const std::string& fuzzFolder()
{
    static const std::string folder = []
    {
        return fuzzsupport::makeTempFolder(
            "q3-fuzz-presetdb-"); // the first open builds the tags database there
    }();
    return folder;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietSink quiet;
    HB_STD::setLogSink(&quiet);
    const std::string path = fuzzFolder() + "/Fuzz_Presets.presetsdb";
    for (const char* suffix : {"", "-wal", "-shm", ".lock"})
        std::filesystem::remove(path + suffix);
    const bool withWal = size % 2 == 1;
    const size_t databaseSize = withWal ? size / 2 : size;
    writeFile(path, data, databaseSize);
    if (withWal) writeFile(path + "-wal", data + databaseSize, size - databaseSize);

    HB_Presets::DatabaseSteps steps;
    steps.scan = [](HB_Presets::Database::Impl& impl, int, bool, bool)
    {
        impl.connection().exec("UPDATE main.globals SET scan=0;");
        impl.setState(HB_Presets::kStateReady);
    };
    try
    {
        HB_Presets::Database database(path, std::move(steps));
        database.open(fuzzFolder() + "/Fuzz.tags", "", false, false, false);
        database.getTimerClient().onTimer(); // the destruction waits for the scan thread
        database.getTimerClient().onTimer();
        database.checkChangeCounter();
    }
    catch (const std::exception&)
    {
        // a typed SQLite error out of the construction or the open: the expected end of a bad file
    }
    HB_STD::setLogSink(nullptr);
    return 0;
}
