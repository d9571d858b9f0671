// Feeds arbitrary bytes to the install records' reader: the input is written as the record of one
// archive title in the receipts folder, then read and asked for its install dates, as an install
// does before it plans which files count as installed already.
#include "Archives/HB_FileArchiveReceipts.h"
#include "FuzzQuietLog.h"
#include "FuzzTempFolder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path record = []
    {
        fuzzsupport::silenceLog();
        const std::string base = fuzzsupport::makeTempFolder("q3fuzzrec");
        setenv("HOME", base.c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (base + "/machine").c_str(), 1);
        const std::optional<std::filesystem::path> path = HB_FileArchive::getReceiptPath("Ostrel", "Quenta3", "Dusk");
        if (!path) std::abort();
        return *path;
    }();
    std::FILE* file = std::fopen(record.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    try
    {
        // a record that is no JSON (or holds a number beyond a double) is reported by the parser's
        // exception, which the install turns into its failure
        HB_FileArchive::getReceiptDates(HB_FileArchive::readReceipt("Ostrel", "Quenta3", "Dusk"));
    }
    catch (const nlohmann::json::exception&)
    {
    }
    return 0;
}
