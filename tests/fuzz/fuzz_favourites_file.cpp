// Feeds arbitrary bytes to the favourites file's readers: the input is written as a ".ostrel-fav"
// file, read for its maker, product and marks, typed by the preset list's file scanner, and
// applied to a preset database (checked only, then applied to the mark it names or to mark 1), as
// an import of the file does. The database is made once and kept, as an editor keeps its own.
#include "FuzzQuietLog.h"
#include "FuzzTempFolder.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Database/HB_PresetFavouritesFile.h"
#include "PresetDB/Manager/HB_PresetFileType.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

const std::string& fuzzFolder()
{
    static const std::string folder = [] { return fuzzsupport::makeTempFolder("q3fuzzfav"); }();
    return folder;
}

HB_Presets::Database& database()
{
    static std::unique_ptr<HB_Presets::Database> made = []
    {
        HB_Presets::DatabaseSteps steps;
        steps.scan = [](HB_Presets::Database::Impl& impl, int, bool, bool)
        {
            impl.connection().exec("UPDATE main.globals SET scan=0;");
            impl.setState(HB_Presets::kStateReady);
        };
        auto d = std::make_unique<HB_Presets::Database>(fuzzFolder() + "/Fuzz_Presets.presetsdb", std::move(steps));
        d->open(fuzzFolder() + "/Fuzz.tags", "", false, false, false);
        d->getTimerClient().onTimer();
        return d;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (fuzzsupport::silenceLog(), true);
    (void)quiet;
    const std::string path = fuzzFolder() + "/Marks.ostrel-fav";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    const HB_Presets::FavouritesFileInfo info = HB_Presets::readFavouritesFile(path);
    HB_Parser::scanFavouritesFile(path, std::string("Quenta3"));
    HB_Parser::scanFavouritesFile(path, std::nullopt);
    HB_Presets::Database& d = database();
    d.applyFavouritesFile(path, "Ostrel", "Quenta3", "Quenta3", true, std::nullopt, std::nullopt);
    const std::optional<int32_t> source =
        !info.marks.empty() && info.marks.front() >= 0 ? std::optional<int32_t>(info.marks.front()) : std::nullopt;
    d.applyFavouritesFile(path, info.manufacturer, info.mainProduct, info.subProduct, false, source, 1);
    return 0;
}
