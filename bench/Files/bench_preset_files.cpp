// Reading and writing preset files through the preset list: loading a 1 MB text preset, NKS file
// and property-list preset up to the state handed to the engine (the engine's own read is not
// measured), saving a 1 MB state as an NKS file, and renaming a folder of 1,000 presets with its
// database paths and the folder tree.

#include "Shared/BenchPresetFiles.h"
#include "Shared/BenchPresetListEditor.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

// A lower limit rather than an exact size: textState adds whole lines until it is reached.
constexpr size_t kStateBytes = 1 << 20;
constexpr int kRenamedPresets = 1000;

// An engine that takes any state and gives a 1 MB one.
class BenchFileEditor : public BenchPresetListEditor
{
  public:
    BenchFileEditor() : BenchPresetListEditor("PresetFilesBench") {}
    // Notes the size and keeps no copy, so the engine's side adds almost nothing to the measured
    // load. Returning true tells the list that the state was accepted.
    bool setStateInfo(const void* data, uint32_t size, const std::string&) override
    {
        benchmark::DoNotOptimize(data);
        received = size;
        return true;
    }
    std::vector<uint8_t> getStateInfo(const std::string&) override { return state; }

    // Filled while the object is being constructed, which works because textState is static and
    // needs no other member.
    std::vector<uint8_t> state = textState();
    uint32_t received = 0;

    static std::vector<uint8_t> textState()
    {
        std::string text = "#cm=VAzad\n#HB=Quenta3\n";
        // A line has 18 or 19 characters and the names repeat after 64 lines. Since the last line
        // is added whole, the text ends at most 18 bytes above 1,048,576.
        for (int line = 0; text.size() < kStateBytes; ++line)
            text += "Osc1/Wave" + std::to_string(line % 64) + "=0.5000\n";
        return {text.begin(), text.end()};
    }
};

// Takes three bytes at a time as a 24-bit number and writes it as four characters of 6 bits. Empty
// input gives an empty string.
std::string base64(const std::vector<uint8_t>& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        // The last group may have one or two bytes; the missing ones count as zero bits.
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t chunk = static_cast<uint32_t>(bytes[i]) << 16;
        if (n > 1) chunk |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) chunk |= bytes[i + 2];
        // n bytes need n + 1 characters, and the rest is padding. For the two bytes of "Ma" n is
        // 2, so k = 0 to 2 give "TWE" and k = 3 gives "=".
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(chunk >> (18 - 6 * k)) & 63] : '=';
        // True after the 19th group, the 38th and so on, as 19 groups of four characters make one
        // line.
        if (i / 3 % 19 == 18) out += '\n'; // lines of 76 characters, as property lists write them
    }
    return out;
}

// A folder of its own with the three preset files, written once.
class PresetFileSet
{
  public:
    // The text preset is the state as it is, and the property list holds the same bytes in base64.
    // The NKS file is written by the list itself, so its load benchmark depends on writeNKSPreset.
    // The three files share one state, which makes their load times comparable.
    PresetFileSet()
    {
        HB_STD::setLogSink(&quiet);
        std::string pattern = "/tmp/q3-bench-files-XXXXXX";
        folder = mkdtemp(pattern.data());
        const std::vector<uint8_t>& state = editor.state;
        std::ofstream(folder / "Big.vqp", std::ios::binary)
            .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        std::ofstream(folder / "Big.aupreset", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "\t<key>HB_STATE</key>\n\t<data>\n"
            << base64(state) << "\n\t</data>\n</dict>\n</plist>\n";
        list.writeNKSPreset("Big", folder / "Big.nksf");
    }
    // The sink must be taken out here, before the member it points to is destroyed.
    ~PresetFileSet()
    {
        HB_STD::setLogSink(nullptr);
        fs::remove_all(folder);
    }

    struct QuietSink : HB_STD::LogSink
    {
        void write(const char*, size_t) override {}
    } quiet;
    // Declared before the list, which is given its address, and therefore destroyed after it.
    BenchFileEditor editor;
    ModulePresetList list{&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches};
    fs::path folder;
};

// The files are made before the loop, so only loadPath is timed. The counter shows the size of the
// last state the editor received, which tells whether the whole state came through.
void loadFile(benchmark::State& state, const char* fileName)
{
    PresetFileSet files;
    for (auto _ : state)
        if (!files.list.loadPath(files.folder / fileName)) state.SkipWithError("not loaded");
    state.counters["state bytes"] = files.editor.received;
}

} // namespace

static void BM_LoadTextPreset1MB(benchmark::State& state)
{
    loadFile(state, "Big.vqp");
}
BENCHMARK(BM_LoadTextPreset1MB)->Unit(benchmark::kMillisecond);

static void BM_LoadNKSPreset1MB(benchmark::State& state)
{
    loadFile(state, "Big.nksf");
}
BENCHMARK(BM_LoadNKSPreset1MB)->Unit(benchmark::kMillisecond);

static void BM_LoadPropertyListPreset1MB(benchmark::State& state)
{
    loadFile(state, "Big.aupreset");
}
BENCHMARK(BM_LoadPropertyListPreset1MB)->Unit(benchmark::kMillisecond);

// Writes to the same path each time, so from the second iteration on it replaces an existing file.
static void BM_SaveNKSPreset1MB(benchmark::State& state)
{
    PresetFileSet files;
    for (auto _ : state)
        if (!files.list.writeNKSPreset("Saved", files.folder / "Saved.nksf"))
            state.SkipWithError("not written");
}
BENCHMARK(BM_SaveNKSPreset1MB)->Unit(benchmark::kMillisecond);

// One rename per iteration, back and forth between two names.
static void BM_RenameFolderOf1000Presets(benchmark::State& state)
{
    // Takes the folder as an argument and captures nothing, so it can be handed to the library as
    // it is.
    const auto tree = [](const std::string& folder)
    {
        HB_Presets::FolderTreeNode root{"/", "/", "/", {}};
        HB_Presets::FolderTreeNode local{folder + "/Local", "/Local", "", {}};
        local.children.push_back({folder + "/Local/Big", "/Local/Big", "", {}});
        root.children.push_back(std::move(local));
        return root;
    };
    BenchPresetFiles library(
        "rename", kRenamedPresets, [](int) { return std::string("/Local/Big"); }, tree);
    fs::create_directories(library.folder() + "/Local/Big");
    // The rename needs a real folder with its files on disk, so the presets are written there
    // before the database opens.
    for (int id = 0; id < kRenamedPresets; ++id)
        std::ofstream(library.folder() + "/Local/Big/Preset " + std::to_string(id) + ".vqp") << "#cm=VAzad\n";
    auto database = std::make_shared<HB_Presets::Database>(library.databasePath());
    database->addRootFolder("/Local", library.folder() + "/Local");
    database->open(library.tagsFile(), "", false, false, false);
    database->getTimerClient().onTimer();
    BenchPresetListEditor editor("PresetRenameBench");
    ModulePresetList list(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
    list.createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", library.folder() + "/Local"));
    list.setDatabase(database);
    // turn is the index of the name the folder has now: 0 renames "Big" to "Huge", 1 renames
    // "Huge" back to "Big".
    const char* names[] = {"Big", "Huge"};
    int turn = 0;
    for (auto _ : state)
    {
        // The folder is looked up by its current database path in each round, because the path
        // changes with every rename. The lookup is part of the measured time.
        PresetFolder* folder =
            list.getRootFolder()->findDBPathInPresets(std::string("/Local/") + names[turn], true);
        if (!folder || !list.renameFolder(folder, names[1 - turn]))
        {
            state.SkipWithError("not renamed");
            // After a failure the name on disk is not certain, so further rounds would look for
            // the wrong folder.
            break;
        }
        // Reached only after a successful rename, which keeps turn in step with the folder's name.
        turn = 1 - turn;
    }
}
BENCHMARK(BM_RenameFolderOf1000Presets)->Unit(benchmark::kMillisecond);
