// The factory bank: every preset file as the engine's patch writer made it from its recipe (written
// on request: Q3_WRITE_FACTORY_BANK=1, or a list of preset names), scanned into a preset database
// with the product's tags and NKS map, and played at the bottom, middle and top of its range: sound
// at every key, no clipping, no non-finite sample, and a level within 6 dB of the bank's median; a
// four-note chord in its range at velocity 0.8 peaks at or below -1 dBFS; the bells ring with
// inharmonic partials.

#include "Quenta3_FactoryBank.h"
#include "../Engine/Quenta3_EngineTestRig.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "NKS/NKS_Data.h"
#include "NKS/NKS_PresetConverter.h"
#include "NKS/NKS_Types.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetRecords.h"
#include "PresetDB/Scan/HB_Parser.h"
#include "PresetDB/Search/HB_PresetSearch.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "ToneMeasurement.h"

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
#include <map>
#include <memory>
#include <set>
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
// A chord's peak as the bank promises it, and the writer's aim below it: its loudest take plus
// the spread of its takes (a preset with noise, unison phases or a free LFO peaks a little
// differently each time it plays).
constexpr double kChordPeakDb = -1.0;
constexpr double kWriterChordPeakDb = -1.5;
constexpr int kWriterChordTakes = 5;
constexpr float kChordVelocity = 0.8f * 127.f;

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
           entry("Description", recipe.description) + entry("Usage", recipe.usage) +
           entry("Categories", recipe.categories) + entry("Features", recipe.features) +
           entry("Character", recipe.character) + "*/\n\n";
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

// The block just rendered, both sides: its peak raises `peak`, samples that are not finite are
// counted and left out; returns the sum of the finite samples' squares.
double measureBlock(const q3enginetest::EngineRig& rig, float& peak, int& nonFinite)
{
    double sum = 0.0;
    for (const std::vector<float>* side : {&rig.left, &rig.right})
        for (float x : *side)
        {
            if (!std::isfinite(x))
            {
                ++nonFinite;
                continue;
            }
            peak = std::max(peak, std::abs(x));
            sum += static_cast<double>(x) * x;
        }
    return sum;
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
        const double sum = measureBlock(rig, r.peak, r.nonFinite);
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

// Four notes stacked as a major seventh chord at the bottom, in the middle and at the top of
// the range.
std::vector<std::vector<int>> chordsOf(const Recipe& recipe)
{
    std::vector<std::vector<int>> chords;
    const int middle =
        std::max(recipe.lowKey, std::min((recipe.lowKey + recipe.highKey) / 2 - 5, recipe.highKey - 11));
    for (int root : {recipe.lowKey, middle, recipe.highKey - 11})
        chords.push_back({root, root + 4, root + 7, root + 11});
    return chords;
}

struct ChordRender
{
    std::vector<int> keys;
    float peak = 0.f;
    double rmsDb = -240.0; // the whole chord, release included
    int nonFinite = 0;
};

// Loads the preset afresh and plays four notes together, held long enough for a tempo-synced
// pattern and a delay's feedback to build, then released.
ChordRender playChord(q3enginetest::EngineRig& rig, const std::string& preset, const std::vector<int>& keys)
{
    constexpr double kChordHeldSeconds = 3.0;
    ChordRender r;
    r.keys = keys;
    rig.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size()));
    for (int32_t b = 0; b < 20; ++b) // past the fade-in of a preset load
        rig.render(kBlock, kRate);
    for (int key : keys)
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), kChordVelocity);
    const int32_t held = static_cast<int32_t>(kChordHeldSeconds * kRate / kBlock);
    const int32_t release = static_cast<int32_t>(kReleaseSeconds * kRate / kBlock);
    double sum = 0.0;
    for (int32_t b = 0; b < held + release; ++b)
    {
        if (b == held)
            for (int key : keys)
                rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 0.f);
        rig.render(kBlock, kRate);
        sum += measureBlock(rig, r.peak, r.nonFinite);
    }
    r.rmsDb = toDb(std::sqrt(sum / (2.0 * kBlock * (held + release))));
    // the tail rings out (8 s at most), so that no echo of this chord reaches the next one: a
    // preset load leaves the effects' lines as they are
    for (int32_t b = 0; b < static_cast<int32_t>(8.0 * kRate / kBlock); ++b)
    {
        rig.render(kBlock, kRate);
        float blockPeak = 0.f;
        for (const std::vector<float>* side : {&rig.left, &rig.right})
            for (float x : *side)
                blockPeak = std::max(blockPeak, std::abs(x));
        if (blockPeak < 1e-5f) break;
    }
    return r;
}

// The loudest of the preset's three chords.
ChordRender loudestChord(q3enginetest::EngineRig& rig, const std::string& preset, const Recipe& recipe)
{
    ChordRender loudest;
    for (const std::vector<int>& keys : chordsOf(recipe))
    {
        ChordRender r = playChord(rig, preset, keys);
        r.nonFinite += loudest.nonFinite;
        if (r.peak >= loudest.peak)
            loudest = r;
        else
            loudest.nonFinite = r.nonFinite;
    }
    return loudest;
}

// The loudest chord's peak over several takes, plus the spread between the takes (dB). Each take
// plays in an engine of its own, as a host loading the preset into a new instance: what an
// earlier sound left in the engine changes a peak by a few dB. Noise and unison phases still
// draw on the process's random state, so the takes of such a preset differ.
double chordPeakWithSpreadDb(const std::string& preset, const Recipe& recipe)
{
    double loudest = -240.0, quietest = 240.0;
    for (int take = 0; take < kWriterChordTakes; ++take)
    {
        q3enginetest::EngineRig fresh;
        const double peakDb = toDb(loudestChord(fresh, preset, recipe).peak);
        loudest = std::max(loudest, peakDb);
        quietest = std::min(quietest, peakDb);
    }
    return loudest + (loudest - quietest);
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

// The written preset, its lanes lowered where its chords' peak with their spread would pass
// kWriterChordPeakDb: bisected below the volume its level gave, the loudest passing step kept. Done after the
// whole bank's levels, so that a preset the chord leaves alone keeps the volume its level gave.
std::string capChordPeak(q3enginetest::EngineRig& rig, const Recipe& recipe, const std::string& text)
{
    if (chordPeakWithSpreadDb(text, recipe) <= kWriterChordPeakDb) return text;
    rig.engine.setStateInfo(text.data(), static_cast<int32_t>(text.size()));
    float low = 0.f, high = rig.get("GridAmp", "Vol1");
    std::string passing;
    for (int step = 0; step < 10; ++step)
    {
        const float middle = 0.5f * (low + high);
        for (const char* lane : {"Vol1", "Vol2", "Vol3", "Vol4"})
            rig.set("GridAmp", lane, middle);
        const std::string candidate = presetText(rig.engine);
        if (chordPeakWithSpreadDb(candidate, recipe) > kWriterChordPeakDb)
            high = middle;
        else
        {
            low = middle;
            passing = candidate;
        }
    }
    if (passing.empty()) ADD_FAILURE() << recipe.name << ": no volume keeps its chords below the peak";
    return passing;
}

// "1": the whole bank; otherwise the presets named, separated by commas; unset or "0": none.
std::string writingRequest()
{
    const char* flag = std::getenv("Q3_WRITE_FACTORY_BANK");
    return flag && std::string(flag) != "0" ? flag : "";
}

bool requested(const std::string& request, const Recipe& recipe)
{
    if (request == "1") return true;
    size_t from = 0;
    while (from <= request.size())
    {
        const size_t end = std::min(request.find(',', from), request.size());
        if (request.compare(from, end - from, recipe.name) == 0) return true;
        from = end + 1;
    }
    return false;
}

const Recipe& recipeNamed(const char* name)
{
    for (const Recipe& recipe : factoryRecipes())
        if (std::strcmp(recipe.name, name) == 0) return recipe;
    ADD_FAILURE() << "no recipe " << name;
    return factoryRecipes().front();
}

// The left side of one key held for `seconds` after a fresh load, no release.
std::vector<float> playHeld(q3enginetest::EngineRig& rig, const std::string& preset, int key, double seconds)
{
    rig.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size()));
    for (int32_t b = 0; b < 20; ++b)
        rig.render(kBlock, kRate);
    rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 100.f);
    std::vector<float> out;
    for (int32_t b = 0; b < static_cast<int32_t>(seconds * kRate / kBlock); ++b)
    {
        rig.render(kBlock, kRate);
        out.insert(out.end(), rig.left.begin(), rig.left.end());
    }
    rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 0.f);
    for (int32_t b = 0; b < 400; ++b) // the tail, before the next load
        rig.render(kBlock, kRate);
    return out;
}

struct Partial
{
    double hz, db;
};

// The partials of a spectrum (dB relative to its strongest bin) within `rangeDb` of the strongest,
// lowest first: local maxima over +-6 bins, a partial within 3 % of a louder one counted once (a
// detuned or stereo pair).
std::vector<Partial> partialsOf(const std::vector<double>& db, double binHz, double rangeDb)
{
    std::vector<Partial> peaks;
    for (size_t j = 8; j + 6 < db.size(); ++j)
    {
        if (db[j] < -rangeDb || binHz * double(j) < 40.0) continue;
        bool highest = true;
        for (size_t k = j - 6; k <= j + 6 && highest; ++k)
            highest = k == j || db[k] < db[j] || (db[k] == db[j] && k > j);
        if (highest) peaks.push_back({binHz * double(j), db[j]});
    }
    std::sort(peaks.begin(), peaks.end(), [](const Partial& a, const Partial& b) { return a.db > b.db; });
    std::vector<Partial> kept;
    for (const Partial& p : peaks)
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const Partial& k) { return std::abs(p.hz / k.hz - 1.0) < 0.03; }))
            kept.push_back(p);
    std::sort(kept.begin(), kept.end(), [](const Partial& a, const Partial& b) { return a.hz < b.hz; });
    return kept;
}

// Seconds from the loudest 50 ms of a note until its 50 ms level is `dropDb` lower; the note's
// length when it never falls that far.
double ringSeconds(const std::vector<float>& x, double dropDb)
{
    const size_t window = static_cast<size_t>(0.05 * kRate);
    std::vector<double> levels;
    for (size_t from = 0; from + window <= x.size(); from += window)
        levels.push_back(toDb(q3enginetest::blockRms(
            std::vector<float>(x.begin() + long(from), x.begin() + long(from + window)))));
    const size_t loudest = size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
    for (size_t i = loudest; i < levels.size(); ++i)
        if (levels[i] < levels[loudest] - dropDb) return double(i - loudest) * 0.05;
    return double(levels.size() - loudest) * 0.05;
}

// The product's tags file, NKS map and saved searches with the bank scanned as the editor's Local
// folder scans them; ready, or the state it stopped in.
std::shared_ptr<HB_Presets::Database> openBankDatabase(const TempFolder& work)
{
    const fs::path scripts = fs::path(Q3_SOURCE_DIR) / "Projects/Quenta3/Skin/Scripts";
    const fs::path tags = fs::path(work.path()) / "Quenta3_Presets.tags";
    const fs::path nksMap = fs::path(work.path()) / "Quenta3.nksmap";
    fs::copy_file(scripts / "Quenta3_Presets.tags", tags);
    fs::copy_file(scripts / "Quenta3.nksmap", nksMap);
    fs::copy_file(scripts / "Quenta3_PredefinedSearches.json",
                  fs::path(work.path()) / "Quenta3_PredefinedSearches.json");
    auto database = std::make_shared<HB_Presets::Database>(
        (fs::path(work.path()) / "Quenta3_Presets.presetsdb").string());
    database->addRootFolder("/Local", bankFolder().parent_path().string());
    database->open(tags.string(), nksMap.string(), false, false, false);
    for (int i = 0; i < 20000 && database->getState() != HB_Presets::kStateReady; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return database;
}

} // namespace

TEST(Quenta3FactoryBank, WrittenThroughThePatchWriterOnRequest)
{
    const std::string request = writingRequest();
    if (request.empty())
        GTEST_SKIP()
            << "Q3_WRITE_FACTORY_BANK=1 writes the bank's files from its recipes (or a list of names, those)";
    q3enginetest::EngineRig rig;
    fs::create_directories(bankFolder());
    if (request == "1")
        for (const fs::directory_entry& old : fs::directory_iterator(bankFolder()))
            if (old.path().extension() == ".vqp") fs::remove(old.path());
    std::vector<std::pair<const Recipe*, std::string>> written;
    for (const Recipe& recipe : factoryRecipes())
        if (requested(request, recipe)) written.emplace_back(&recipe, writePreset(rig, recipe));
    for (auto& [recipe, text] : written)
    {
        ASSERT_FALSE(text.empty()) << recipe->name;
        text = capChordPeak(rig, *recipe, text);
        ASSERT_FALSE(text.empty()) << recipe->name;
        for (const Setting& s : recipe->settings)
        {
            const auto [at, length] = findPatchValue(text, s.line);
            ASSERT_NE(at, std::string::npos) << recipe->name << " " << s.line;
            const std::string value = text.substr(at, length);
            const bool number = std::strchr("-0123456789", s.value[0]) != nullptr;
            if (number)
                EXPECT_NEAR(std::stod(value), std::stod(s.value), 0.006) << recipe->name << " " << s.line;
            else
                EXPECT_EQ(value, s.value) << recipe->name << " " << s.line;
        }
        std::ofstream(presetPath(*recipe), std::ios::binary) << text;
    }
    EXPECT_FALSE(written.empty()) << "no recipe is named " << request;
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
        EXPECT_EQ(meta.usage, HB_STD::escapeString(recipe.usage)) << recipe.name;
        EXPECT_FALSE(std::string(recipe.usage).empty()) << recipe.name;
        EXPECT_NE(text.find(std::string("Categories:\n'") + recipe.categories + "'"), std::string::npos)
            << recipe.name;
    }
}

// The product's tags file and the bank scanned as the editor's Local folder scans them, with the
// product's predefined searches.
TEST(Quenta3FactoryBank, ScannedWithTheProductsTagsEveryPresetHasItsCategory)
{
    TempFolder work;
    const std::shared_ptr<HB_Presets::Database> database = openBankDatabase(work);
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
        if (std::abs(levels[i] - median) <= 6.0) continue;
        // a preset quieter than that stands where the writer capped its chords' peak: a sharp
        // attack or noise bounds it
        const double chordPeakDb = chordPeakWithSpreadDb(readFile(presetPath(*recipe)), *recipe);
        EXPECT_TRUE(levels[i] < median && chordPeakDb > kWriterChordPeakDb - 1.5)
            << recipe->name << " plays at " << levels[i] << " dB, the bank's median " << median
            << " dB, its chords peaking at " << chordPeakDb << " dBFS with the spread of their takes";
    }
}

// The bank's render table: every preset's loudest chord (four notes at the bottom, middle and top of
// its range, velocity 0.8) with its peak and level; each peak at or below -1 dBFS.
TEST(Quenta3FactoryBank, EveryPresetsChordPeaksAtOrBelowMinusOneDbfs)
{
    std::printf("%-18s %-15s %10s %10s\n", "preset", "loudest chord", "peak dBFS", "RMS dBFS");
    for (const Recipe& recipe : factoryRecipes())
    {
        const std::string preset = readFile(presetPath(recipe));
        ASSERT_FALSE(preset.empty()) << recipe.name;
        q3enginetest::EngineRig rig; // a new instance for each preset, as the writer measures it
        const ChordRender chord = loudestChord(rig, preset, recipe);
        std::printf("%-18s %3d %3d %3d %3d %10.1f %10.1f\n", recipe.name, chord.keys[0], chord.keys[1],
                    chord.keys[2], chord.keys[3], toDb(chord.peak), chord.rmsDb);
        EXPECT_LE(toDb(chord.peak), kChordPeakDb) << recipe.name;
        EXPECT_GT(chord.rmsDb, -50.0) << recipe.name << " sounds";
        EXPECT_EQ(chord.nonFinite, 0) << recipe.name;
    }
}

// The bells' spectra, measured in the middle of their range: partials that are no whole multiples
// of the lowest one (at least two of them off every whole ratio by a tenth or more), ringing for
// more than a second before they fall by 30 dB.
TEST(Quenta3FactoryBank, TheBellsRingWithInharmonicPartials)
{
    q3enginetest::EngineRig rig;
    constexpr int kOrder = 14;
    const double binHz = kRate / double(1 << kOrder);
    for (const char* name : {"Cold Bell", "Glass Orbit", "Ring Tower"})
    {
        const Recipe& recipe = recipeNamed(name);
        const int key = (recipe.lowKey + recipe.highKey) / 2 - 6;
        const std::vector<float> note = playHeld(rig, readFile(presetPath(recipe)), key, 3.0);
        const std::vector<Partial> partials =
            partialsOf(tonemeasure::spectrumDb(note, static_cast<size_t>(0.1 * kRate), kOrder), binHz, 20.0);
        ASSERT_FALSE(partials.empty()) << name;
        std::printf("%-12s key %d, lowest partial %.1f Hz (%.0f dB); ratios (dB):", name, key, partials[0].hz,
                    partials[0].db);
        int offInteger = 0;
        for (size_t i = 1; i < partials.size(); ++i)
        {
            const double ratio = partials[i].hz / partials[0].hz;
            offInteger += std::abs(ratio - std::round(ratio)) >= 0.1 ? 1 : 0;
            std::printf(" %.3f (%.0f)", ratio, partials[i].db);
        }
        const double ring = ringSeconds(note, 30.0);
        std::printf("; falls 30 dB in %.2f s\n", ring);
        EXPECT_GE(offInteger, 2) << name << ": its partials stand at whole ratios";
        EXPECT_GT(ring, 1.0) << name;
    }
}

// The browser's free-text search for an instrument's word finds every preset of its category: the
// bank's texts say what each sound is.
TEST(Quenta3FactoryBank, ASearchForAnInstrumentsWordFindsEveryPresetOfItsCategory)
{
    TempFolder work;
    const std::shared_ptr<HB_Presets::Database> database = openBankDatabase(work);
    ASSERT_EQ(database->getState(), HB_Presets::kStateReady);
    const HB_Tags::Description& tags = database->getTagsDescription();
    struct Case
    {
        const char* word;
        const char* category; // the categories beginning with it
    };
    const Case cases[] = {{"bell", "Bell:"},   {"bass", "Bass:"},      {"lead", "Lead:"},  {"pad", "Pad:"},
                          {"pluck", "Pluck:"}, {"string", "Strings:"}, {"brass", "Brass:"}};
    for (const Case& c : cases)
    {
        HB_Presets::SearchItem search;
        search.setSearch(c.word, {}, {}, tags);
        const HB_Presets::BoundQuery query =
            HB_Presets::buildSearchListQuery(search, tags, 0, false, std::nullopt, false);
        std::set<std::string> found;
        for (const HB_Presets::PresetEntry& entry : database->queryPresets(query.sql, query.values))
            found.insert(entry.name);
        for (const Recipe& recipe : factoryRecipes())
        {
            if (std::string(recipe.categories).rfind(c.category, 0) == 0)
            {
                EXPECT_EQ(found.count(recipe.name), 1u) << "\"" << c.word << "\" misses " << recipe.name;
            }
        }
    }
    database->close();
}

// Each preset turned into an NKS preset through the product's NKS map carries the NKS type of its
// category and the modes of its features and characters, all of them in the NKS vocabulary.
TEST(Quenta3FactoryBank, EveryPresetsNKSFileCarriesItsCategorysType)
{
    TempFolder work;
    const std::shared_ptr<HB_Presets::Database> database = openBankDatabase(work);
    ASSERT_EQ(database->getState(), HB_Presets::kStateReady);
    const HB_Tags::Description& tags = database->getTagsDescription();
    ASSERT_NE(tags.getNKSMapping(), nullptr);
    using Types = std::vector<std::vector<std::string>>;
    struct Case
    {
        const char* preset;
        Types types;
        std::vector<std::string> someModes;
    };
    const Case cases[] = {
        {"Cold Bell", {{"Mallet Instruments", "Bell"}}, {"Metallic", "Bright", "Long Release"}},
        {"Glass Orbit", {{"Mallet Instruments", "Bell"}}, {"Metallic", "Wet"}},
        {"Low Ground", {{"Bass", "Synth"}}, {"Sub", "Monophonic", "Dark"}},
        {"Step Gate", {{"Synth Misc", "Other Sequences"}}, {"Tempo-synced", "Evolving"}},
        {"Harp Strings", {{"Plucked Strings", "Harp"}}, {"Long Release"}},
    };
    std::map<std::string, const Case*> expected;
    for (const Case& c : cases)
        expected[c.preset] = &c;
    for (const Recipe& recipe : factoryRecipes())
    {
        const std::string text = readFile(presetPath(recipe));
        NKS_Data data;
        NKS_PresetConverter::PresetInfo info{recipe.name, "ostrel", "INST", {}};
        ASSERT_TRUE(
            NKS_PresetConverter::convert(&data, info, tags.getNKSMapping(), text.data(), text.size(), tags))
            << recipe.name;
        const Types& types = data.soundInfo.types;
        ASSERT_FALSE(types.empty()) << recipe.name;
        EXPECT_NE(types, (Types{{"Synth Misc"}}))
            << recipe.name << " has only the type given to unmapped presets";
        for (const std::vector<std::string>& type : types)
            EXPECT_TRUE(isCorrectNKSType(type[0], type.size() > 1 ? type[1] : "", false, tags.NKSVersion))
                << recipe.name << ": " << type[0];
        for (const std::string& mode : data.soundInfo.modes)
            EXPECT_TRUE(isCorrectNKSMode(mode, false, tags.NKSVersion)) << recipe.name << ": " << mode;
        const auto c = expected.find(recipe.name);
        if (c == expected.end()) continue;
        EXPECT_EQ(types, c->second->types) << recipe.name;
        for (const std::string& mode : c->second->someModes)
            EXPECT_NE(std::find(data.soundInfo.modes.begin(), data.soundInfo.modes.end(), mode),
                      data.soundInfo.modes.end())
                << recipe.name << " lacks the mode " << mode;
    }
    database->close();
}

} // namespace q3bank
