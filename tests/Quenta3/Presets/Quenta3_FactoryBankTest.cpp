// The factory bank: every preset file as the engine's patch writer made it from its recipe (written
// on request: Q3_WRITE_FACTORY_BANK=1), scanned into a preset database with the product's tags,
// and played at the bottom, middle and top of its range: sound at every key, no clipping, no
// non-finite sample, and a level within 6 dB of the bank's median.

#include "../Engine/Quenta3_EngineTestRig.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "PresetDB/Scan/HB_Parser.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetRecords.h"
#include "Quenta3_FactoryBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace q3bank
{
namespace
{

namespace fs = std::filesystem;

constexpr float kRate = 48000.f;
constexpr int32_t kBlock = 256;
constexpr double kHeldSeconds = 1.5;
constexpr double kReleaseSeconds = 0.5;
// The writer sets each preset's lane volumes so that its level lands here.
constexpr double kTargetLevelDb = -18.0;
constexpr float kMostPeak = 0.7f;

fs::path bankFolder()
{
    return fs::path(Q3_SOURCE_DIR) / kBankFolder;
}

fs::path presetPath(const Recipe& recipe)
{
    return bankFolder() / (std::string(recipe.name) + ".vqp");
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The engine's state block without its mark line: a preset file begins with its meta header.
std::string presetText(Quenta3_AudioMan& engine)
{
    int32_t length = 0;
    const char* block = engine.getStateInfo(&length, 0, nullptr);
    std::string text(block, static_cast<size_t>(std::max(length, 0)));
    if (text.rfind("#Check=", 0) == 0) text.erase(0, text.find('\n') + 1);
    return text;
}

std::string metaHeader(const Recipe& recipe)
{
    auto entry = [](const char* key, const char* value)
    { return std::string(key) + ":\n'" + HB_STD::escapeString(value) + "'\n\n"; };
    return "/*@Meta\n\n" + entry("Bank", kBankName) + entry("Author", kBankAuthor) +
           entry("Description", recipe.description) + entry("Categories", recipe.categories) +
           entry("Features", recipe.features) + entry("Character", recipe.character) + "*/\n\n";
}

// The span of the value of "Section/Name" in the patch text; npos when the line is not there.
std::pair<size_t, size_t> findPatchValue(const std::string& text, const std::string& line)
{
    const size_t slash = line.find('/');
    const std::string section = "\n#cm=" + line.substr(0, slash) + "\n";
    const size_t start = text.find(section);
    if (start == std::string::npos) return {std::string::npos, 0};
    const size_t end = std::min(text.find("\n#cm=", start + 1), text.find("\n// Section for ugly", start));
    const std::string key = "\n" + line.substr(slash + 1) + "=";
    const size_t at = text.find(key, start + section.size() - 1);
    if (at == std::string::npos || at > end) return {std::string::npos, 0};
    const size_t value = at + key.size();
    return {value, text.find('\n', value) - value};
}

void placeCells(Quenta3_AudioMan& engine, HB_GridCircuit& grid, const std::vector<Cell>& cells)
{
    GridStructure& structure = grid.getCurrentStructure();
    for (int32_t r = 0; r < structure.GridRows; ++r)
        for (int32_t c = 0; c < structure.GridChannels; ++c)
            if (structure.at(r, c).flags & HB_GridCircuit::kCellActive) grid.setCellActive(r, c, 0);
    for (const Cell& cell : cells)
    {
        const int32_t module = engine.findModuleIndex(cell.module);
        ASSERT_GE(module, 0) << cell.module;
        grid.setCell(cell.column, cell.row, module, cell.column, cell.column, 1);
        ASSERT_EQ(std::string(structure.at(cell.row, cell.column).name, 0, std::strlen(cell.module)),
                  cell.module);
    }
}

struct KeyRender
{
    int key = 0;
    double rmsDb = -240.0; // the loudest 300 ms of the note, release included
    float peak = 0.f;
    int nonFinite = 0;
};

constexpr int32_t kLevelWindowBlocks = static_cast<int32_t>(0.3 * kRate / kBlock);

double toDb(double x)
{
    return 20.0 * std::log10(std::max(x, 1e-12));
}

// Loads the preset afresh (no tail of the key before) and plays one key.
KeyRender playKey(q3enginetest::EngineRig& rig, const std::string& preset, int key)
{
    KeyRender r;
    r.key = key;
    rig.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size()));
    for (int32_t b = 0; b < 20; ++b)
        rig.render(kBlock, kRate); // past the fade-in of a preset load
    rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 100.f);
    const int32_t held = static_cast<int32_t>(kHeldSeconds * kRate / kBlock);
    const int32_t release = static_cast<int32_t>(kReleaseSeconds * kRate / kBlock);
    std::vector<double> blockSums; // squares of both sides, block by block
    for (int32_t b = 0; b < held + release; ++b)
    {
        if (b == held) rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 0.f);
        rig.render(kBlock, kRate);
        double sum = 0.0;
        for (const std::vector<float>* side : {&rig.left, &rig.right})
            for (float x : *side)
            {
                if (!std::isfinite(x))
                {
                    ++r.nonFinite;
                    continue;
                }
                r.peak = std::max(r.peak, std::abs(x));
                sum += static_cast<double>(x) * x;
            }
        blockSums.push_back(sum);
    }
    double window = 0.0, loudest = 0.0;
    for (size_t b = 0; b < blockSums.size(); ++b)
    {
        window += blockSums[b] - (b >= kLevelWindowBlocks ? blockSums[b - kLevelWindowBlocks] : 0.0);
        loudest = std::max(loudest, window);
    }
    r.rmsDb = toDb(std::sqrt(loudest / (2.0 * kBlock * kLevelWindowBlocks)));
    return r;
}

std::vector<int> playedKeys(const Recipe& recipe)
{
    return {recipe.lowKey, (recipe.lowKey + recipe.highKey) / 2, recipe.highKey};
}

std::vector<KeyRender> playRange(q3enginetest::EngineRig& rig, const std::string& preset, const Recipe& recipe)
{
    std::vector<KeyRender> renders;
    for (int key : playedKeys(recipe))
        renders.push_back(playKey(rig, preset, key));
    return renders;
}

double levelOf(const std::vector<KeyRender>& renders)
{
    double sum = 0.0;
    for (const KeyRender& r : renders)
        sum += r.rmsDb;
    return renders.empty() ? -240.0 : sum / static_cast<double>(renders.size());
}

// The recipe's preset as the engine writes it, its main volume set for the bank's level.
std::string writePreset(q3enginetest::EngineRig& rig, const Recipe& recipe)
{
    rig.engine.applyInitState(nullptr);
    std::string text = metaHeader(recipe) + presetText(rig.engine);
    for (const Setting& s : recipe.settings)
    {
        const auto [at, length] = findPatchValue(text, s.line);
        if (at == std::string::npos)
        {
            ADD_FAILURE() << recipe.name << ": the init patch has no line " << s.line;
            return {};
        }
        text.replace(at, length, s.value);
    }
    if (!rig.engine.setStateInfo(text.data(), static_cast<int32_t>(text.size())))
    {
        ADD_FAILURE() << recipe.name << ": the engine refused the recipe's text";
        return {};
    }
    placeCells(rig.engine, *rig.engine.getVoiceGrid(), recipe.voiceCells);
    placeCells(rig.engine, *rig.engine.getFXGrid(), recipe.fxCells);
    // the lanes' volumes (their law is the grid amplifier's) bisected on the measured level,
    // kept below kMostPeak where a sharp attack would reach it first
    float low = 0.f, high = 100.f;
    std::string written;
    for (int step = 0; step < 10; ++step)
    {
        const float middle = step == 0 ? 100.f : 0.5f * (low + high);
        for (const char* lane : {"Vol1", "Vol2", "Vol3", "Vol4"})
            rig.set("GridAmp", lane, middle);
        written = presetText(rig.engine);
        const std::vector<KeyRender> renders = playRange(rig, written, recipe);
        const bool tooLoud = levelOf(renders) > kTargetLevelDb ||
                             std::any_of(renders.begin(), renders.end(),
                                         [](const KeyRender& r) { return r.peak > kMostPeak; });
        if (step == 0 && !tooLoud) break; // as loud as it gets
        (tooLoud ? high : low) = middle; // playing left the written preset loaded
    }
    return written;
}

bool writingRequested()
{
    const char* flag = std::getenv("Q3_WRITE_FACTORY_BANK");
    return flag && *flag && std::string(flag) != "0";
}

} // namespace

TEST(Quenta3FactoryBank, WrittenThroughThePatchWriterOnRequest)
{
    if (!writingRequested()) GTEST_SKIP() << "Q3_WRITE_FACTORY_BANK=1 writes the bank's files from its recipes";
    q3enginetest::EngineRig rig;
    fs::create_directories(bankFolder());
    for (const fs::directory_entry& old : fs::directory_iterator(bankFolder()))
        if (old.path().extension() == ".vqp") fs::remove(old.path());
    for (const Recipe& recipe : factoryRecipes())
    {
        const std::string text = writePreset(rig, recipe);
        ASSERT_FALSE(text.empty()) << recipe.name;
        for (const Setting& s : recipe.settings)
        {
            const auto [at, length] = findPatchValue(text, s.line);
            ASSERT_NE(at, std::string::npos) << recipe.name << " " << s.line;
            const std::string value = text.substr(at, length);
            const bool number = std::strchr("-0123456789", s.value[0]) != nullptr;
            if (number)
                EXPECT_NEAR(std::stod(value), std::stod(s.value), 0.006) << recipe.name << " " << s.line;
            else
                EXPECT_EQ(value, s.value) << recipe.name << " " << s.line;
        }
        std::ofstream(presetPath(recipe), std::ios::binary) << text;
    }
}

TEST(Quenta3FactoryBank, OneFilePerRecipeEachWithItsHeader)
{
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(bankFolder()))
        files += entry.path().extension() == ".vqp" ? 1 : 0;
    EXPECT_EQ(files, factoryRecipes().size());
    for (const Recipe& recipe : factoryRecipes())
    {
        const std::string text = readFile(presetPath(recipe));
        ASSERT_EQ(text.rfind("/*@Meta", 0), 0u) << recipe.name << ": the header opens the file";
        const HB_Presets::MetaData meta = HB_Parser::readMetaData(text);
        EXPECT_EQ(meta.bank, kBankName) << recipe.name;
        EXPECT_EQ(meta.author, kBankAuthor) << recipe.name;
        EXPECT_EQ(meta.description, HB_STD::escapeString(recipe.description)) << recipe.name; // as stored
        EXPECT_NE(text.find(std::string("Categories:\n'") + recipe.categories + "'"), std::string::npos)
            << recipe.name;
    }
}

// The product's tags file and the bank scanned as the editor's Local folder scans them, with the
// product's predefined searches.
TEST(Quenta3FactoryBank, ScannedWithTheProductsTagsEveryPresetHasItsCategory)
{
    TempFolder work;
    const fs::path scripts = fs::path(Q3_SOURCE_DIR) / "Projects/Quenta3/Skin/Scripts";
    const fs::path tags = fs::path(work.path()) / "Quenta3_Presets.tags";
    const fs::path nksMap = fs::path(work.path()) / "Quenta3.nksmap";
    fs::copy_file(scripts / "Quenta3_Presets.tags", tags);
    fs::copy_file(scripts / "Quenta3.nksmap", nksMap);
    fs::copy_file(scripts / "Quenta3_PredefinedSearches.json",
                  fs::path(work.path()) / "Quenta3_PredefinedSearches.json");
    auto database =
        std::make_shared<HB_Presets::Database>((fs::path(work.path()) / "Quenta3_Presets.presetsdb").string());
    database->addRootFolder("/Local", bankFolder().parent_path().string());
    database->open(tags.string(), nksMap.string(), false, false, false);
    for (int i = 0; i < 20000 && database->getState() != HB_Presets::kStateReady; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(database->getState(), HB_Presets::kStateReady);
    const int32_t count = static_cast<int32_t>(factoryRecipes().size());
    EXPECT_EQ(database->queryCount("SELECT COUNT(*) FROM main.presets WHERE bank=? AND author=? AND desc<>''",
                                   {std::string(kBankName), std::string(kBankAuthor)}),
              count);
    const std::string categoryTags = "SELECT m.presetID, g.tagGroupID FROM main.tagMap m "
                                     "JOIN tagsDB.tags t ON t.tagID=m.tagID "
                                     "JOIN tagsDB.tagGroups g ON g.tagGroupID=t.tagGroupID "
                                     "WHERE g.parentID=(SELECT tagGroupID FROM tagsDB.tagGroups "
                                     "WHERE name='Categories' AND parentID IS NULL)";
    EXPECT_EQ(database->queryCount("SELECT COUNT(DISTINCT presetID) FROM (" + categoryTags + ")"), count);
    EXPECT_GE(database->queryCount("SELECT COUNT(DISTINCT tagGroupID) FROM (" + categoryTags + ")"), 6);
    for (const char* group : {"Features", "Character"})
        EXPECT_EQ(database->queryCount("SELECT COUNT(DISTINCT m.presetID) FROM main.tagMap m JOIN tagsDB.tags t ON "
                                       "t.tagID=m.tagID JOIN tagsDB.tagGroups g ON g.tagGroupID=t.tagGroupID "
                                       "WHERE g.name=? AND g.parentID IS NULL",
                                       {std::string(group)}),
                  count)
            << group;
    // the product's seven saved searches reach the tags database
    const std::vector<std::string> searches =
        database->queryStrings("SELECT search FROM tagsDB.predefinedSearches");
    EXPECT_EQ(searches.size(), 7u);
    database->close();
}

TEST(Quenta3FactoryBank, EveryPresetSoundsAcrossItsRangeAtOneLevel)
{
    q3enginetest::EngineRig rig;
    std::vector<std::pair<const Recipe*, std::vector<KeyRender>>> table;
    for (const Recipe& recipe : factoryRecipes())
    {
        const std::string preset = readFile(presetPath(recipe));
        ASSERT_FALSE(preset.empty()) << recipe.name;
        table.emplace_back(&recipe, playRange(rig, preset, recipe));
    }
    std::vector<double> levels;
    for (const auto& [recipe, renders] : table)
        levels.push_back(levelOf(renders));
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("%-18s %8s  %s\n", "preset", "level", "key: RMS dBFS / peak dBFS");
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& [recipe, renders] = table[i];
        std::printf("%-18s %8.1f ", recipe->name, levels[i]);
        for (const KeyRender& r : renders)
        {
            std::printf(" %3d: %6.1f / %5.1f", r.key, r.rmsDb, toDb(r.peak));
            EXPECT_GT(r.rmsDb, -45.0) << recipe->name << " is silent at key " << r.key;
            EXPECT_LT(r.peak, 0.98f) << recipe->name << " clips at key " << r.key;
            EXPECT_EQ(r.nonFinite, 0) << recipe->name << " at key " << r.key;
        }
        std::printf("\n");
        EXPECT_NEAR(levels[i], median, 6.0) << recipe->name;
    }
}

} // namespace q3bank
