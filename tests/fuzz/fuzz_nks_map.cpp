// Feeds arbitrary NKS map texts and predefined-search files to the tags database build: the text
// up to the first zero byte is the map, the rest the predefined searches' JSON. The build reads
// both into a tags database, which a preset database connection then attaches and loads into a
// tags description with its NKS mapping, queried once. Bad lines and files are logged, never a
// crash, and no text changes what a statement does.

#include "Core/Log/HB_STD_Log.h"
#include "NKS/NKS_Mapping.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagsDatabase.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

const fs::path& fuzzFolder()
{
    static const fs::path folder = []
    {
        const fs::path made = fs::temp_directory_path() / ("fuzz_nks_map-" + std::to_string(getpid()));
        fs::create_directories(made);
        std::ofstream(made / "Quenta3_Presets.tags")
            << "Favourites:\n3\nCategories:\n'Bass:Sub/Deep, Pad:Warm'\nFeatures:\n'Mono, "
               "Arp'\nCharacter:\n'Dark, "
               "Bright'\n";
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HB_STD::setLogSink(nullptr);
    const fs::path& folder = fuzzFolder();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    std::ofstream(folder / "Quenta3.nksmap", std::ios::binary | std::ios::trunc) << input.substr(0, split);
    {
        std::ofstream json(folder / "Quenta3_PredefinedSearches.json", std::ios::binary | std::ios::trunc);
        if (split != std::string::npos) json << input.substr(split + 1);
    }
    const std::string tagsDatabase = (folder / "Quenta3_Presets.tagsdb").string();
    fs::remove(tagsDatabase);
    try
    {
        HB_Tags::buildDatabase(tagsDatabase, (folder / "Quenta3_Presets.tags").string(),
                               (folder / "Quenta3.nksmap").string());
        HB_Sqlite::Database main(":memory:");
        main.attach(tagsDatabase, "tagsDB");
        HB_Tags::Description description;
        description.load(main);
        if (const NKS_Mapping* mapping = description.getNKSMapping())
        {
            mapping->getTypes({"Bass", "Sub"}, {"Mono"}, {}, description);
            mapping->getFeatureModes("Arp", {}, {}, description);
            mapping->getCharacterModes("Dark", {}, {}, description);
            mapping->getCategoryModes({"Pad", "Warm"}, {}, {}, description);
        }
        if (description.groups().size() != 6) __builtin_trap(); // a map line changed the catalogue
    }
    catch (const HB_Sqlite::sqlite_exception&)
    {
        // a database error ends the build as a whole; the target only wants no crash
    }
    return 0;
}
