// Sound archives from outside: the input is written as a ZIP file, loaded, verified and unpacked
// into a fresh folder below a sandbox. Nothing may be written outside that folder.
#include "Archives/HB_FileArchivePack.h"
#include "Archives/HB_FileArchiveVerify.h"
#include "Archives/HB_FileArchiveZip.h"
#include "Core/Log/HB_STD_Log.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

class NullSink : public HB_STD::LogSink
{
  public:
    void write(const char*, size_t) override {}
};

const fs::path& sandbox()
{
    static const fs::path path = fs::temp_directory_path() / ("fuzz_archive_" + std::to_string(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullSink sink;
    HB_STD::setLogSink(&sink);
    std::error_code error;
    fs::remove_all(sandbox(), error);
    fs::create_directories(sandbox() / "inside", error);
    const fs::path archive = sandbox() / "inside" / "set.ostrel-soundset";
    FILE* file = std::fopen(archive.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    HB_FileArchive::ZIP::Reader reader;
    if (reader.load(archive))
        for (const HB_FileArchive::Entry& entry : reader.getEntries())
            reader.readFile(entry.path);
    auto context = std::make_shared<HB_FileArchive::VerifyThreadContext>();
    auto progress = std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
    HB_FileArchive::__verifyArchive({archive}, HB_FileArchive::Verbose::no, progress, context);
    HB_FileArchive::unpackSynced(archive, sandbox() / "inside" / "out", false);

    // the sandbox holds only "inside"; anything beside it escaped the destination
    for (const fs::directory_entry& item : fs::directory_iterator(sandbox(), error))
        if (item.path().filename() != "inside") std::abort();
    for (const fs::directory_entry& item : fs::directory_iterator(sandbox() / "inside", error))
        if (item.path().filename() != "out" && item.path().filename() != "set.ostrel-soundset") std::abort();
    return 0;
}
