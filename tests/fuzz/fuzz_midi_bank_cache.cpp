// Feeds arbitrary bytes to the MIDI bank cache's reader: the input is written as the cache file in
// the MIDI programs folder, then the product engine compares it with the banks it knows and
// rewrites it only when the two differ, as it does after every bank build.
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Files/HB_SpecialFolders.h"
#include "FuzzProductEngine.h"
#include "FuzzTempFolder.h"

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

// The cache file in the user's MIDI programs folder, in folders of the run's own.
const std::filesystem::path& cacheFile()
{
    static const std::filesystem::path file = []
    {
        // the machine-wide folders, which the product engine's own temporary folders leave out
        setenv("XDG_DATA_DIRS", fuzzsupport::makeTempFolder("q3fuzzmachine").c_str(), 1);
        // the engine sets HOME and the user's XDG folders
        const HB_ProcessDescription* d = fuzzproduct::productEngine().getProcessDescription();
        const HB_OptionalPath folder =
            SFindDirectory(kFolderMidiPrograms, kDomainUser, fieldText(d->manufacturer, sizeof(d->manufacturer)),
                           fieldText(d->main, sizeof(d->main)), fieldText(d->sub, sizeof(d->sub)), kCreateMissing);
        if (!folder) std::abort();
        return *folder / "Midi.Bank.Cache.txt";
    }();
    return file;
}

} // namespace

// The engine is built before the first input, so its start-up is not timed as one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cacheFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(cacheFile().c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    fuzzproduct::productEngine().getPrograms().writeMidiBankCache();
    return 0;
}
