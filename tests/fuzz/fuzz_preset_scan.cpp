// Drives the preset scan over a preset folder tree made from the input: records separated by a
// zero byte, each a folder choice (first byte), a file name (up to the first line feed; "/" is
// dropped) and the file's content. The folders include names SQL and LIKE treat specially and a
// link back to an ancestor. The scan must end (complete), keep every file's row apart and never
// crash; the database is rebuilt for every input.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

const char* const kFolders[] = {"Local", "Local/Bass", "User", "User/Pad's [x]*?%_", "Local/Bass/Deep\nLine"};

const fs::path& scanFolder()
{
    static const fs::path folder = []
    {
        const fs::path made = fs::temp_directory_path() / ("fuzz_preset_scan-" + std::to_string(getpid()));
        fs::create_directories(made);
        std::ofstream(made / "Quenta3_Presets.tags") << "Favourites:\n3\nCategories:\n'Bass:Sub, Pad:Warm'\n";
        std::ofstream(made / "Quenta3.nksmap") << "Synth\nNKSVersion=1.5\n";
        return made;
    }();
    return folder;
}

void makeTree(const fs::path& roots, const std::string& input)
{
    fs::remove_all(roots);
    for (const char* folder : kFolders)
        fs::create_directories(roots / folder);
    fs::create_directory_symlink(roots / "Local", roots / "Local/Bass/Up");
    size_t start = 0;
    while (start < input.size())
    {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        const std::string record = input.substr(start, end - start);
        start = end + 1;
        if (record.empty()) continue;
        const size_t lineEnd = record.find('\n');
        std::string name = record.substr(1, lineEnd == std::string::npos ? std::string::npos : lineEnd - 1);
        std::erase(name, '/');
        if (name.empty() || name == "." || name == ".." || name.size() > 200) name = "x.vqp";
        const std::string content = lineEnd == std::string::npos ? std::string() : record.substr(lineEnd + 1);
        const fs::path folder = roots / kFolders[static_cast<unsigned char>(record[0]) % std::size(kFolders)];
        std::ofstream(folder / name, std::ios::binary) << content;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HB_STD::setLogSink(nullptr);
    const fs::path& folder = scanFolder();
    makeTree(folder / "roots", std::string(reinterpret_cast<const char*>(data), size));
    const fs::path databasePath = folder / "Quenta3_Presets.presetsdb";
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(databasePath.string() + suffix);
    {
        HB_Presets::Database database(databasePath.string());
        database.addRootFolder("/Local", (folder / "roots/Local").string());
        database.addRootFolder("/User", (folder / "roots/User").string());
        database.open((folder / "Quenta3_Presets.tags").string(), (folder / "Quenta3.nksmap").string(), false,
                      false, false);
        for (int i = 0; i < 20000 && database.getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (database.getState() != HB_Presets::kStateReady) __builtin_trap(); // the scan hung
        // one row per collected file and folder: no file's row stands for another's
        if (database.queryCount(
                "SELECT COUNT(*) FROM (SELECT path, name, format FROM main.presets GROUP BY 1, 2, "
                "3 HAVING COUNT(*) > 1);") != 0)
            __builtin_trap();
    }
    return 0;
}
