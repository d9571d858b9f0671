// Feeds arbitrary bytes to the published-parameter table's reader: the input is written as the
// machine-wide table file of the product, then a table is built from it for the product engine
// and applied to a parameter manager, as every engine of an instance record does.
#include "Files/HB_SpecialFolders.h"
#include "FuzzProductEngine.h"
#include "FuzzTempFolder.h"
#include "Patch/HB_CustomParams.h"
#include "Patch/HB_ParaMan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

std::string fieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The machine-wide table file of the product, in folders of the run's own.
const std::filesystem::path& tableFile()
{
    static const std::filesystem::path file = []
    {
        // the machine-wide folders, which the product engine's own temporary folders leave out
        setenv("XDG_DATA_DIRS", fuzzsupport::makeTempFolder("q3fuzzmachine").c_str(), 1);
        // the engine sets HOME and the user's XDG folders
        const HB_ProcessDescription* d = fuzzproduct::productEngine().getProcessDescription();
        const std::string maker = fieldText(d->manufacturer, sizeof(d->manufacturer));
        const std::string sub = fieldText(d->sub, sizeof(d->sub));
        const HB_OptionalPath folder = SFindDirectory(kFolderMaker, kDomainLocal, maker,
                                                      fieldText(d->main, sizeof(d->main)), sub, kPathOnly);
        if (!folder) std::abort();
        std::filesystem::create_directories(*folder);
        return *folder / ("com." + maker + "." + sub + ".publicparams.txt");
    }();
    return file;
}

} // namespace

// The engine is built before the first input, so its start-up is not timed as one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tableFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Quenta3_AudioMan& engine = fuzzproduct::productEngine();
    std::FILE* file = std::fopen(tableFile().c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    CustomParamTable table;
    table.setup(engine);
    table.createCrossReference(engine);
    for (int32_t id = -1; id <= table.getNumPublished(); ++id)
    {
        table.getInternalIDFromPublished(id);
        table.getPublishedName(id);
    }
    return 0;
}
