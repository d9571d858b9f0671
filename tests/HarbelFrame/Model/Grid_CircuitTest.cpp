/*
 * Exercises HB_GridCircuit, a circuit that places its modules in a table of named cells, against a
 * small fake engine. GridRig builds one engaged grid and exposes its current structure. Tests edit
 * cells in that structure directly or through the grid's own calls, and applyGrid then turns the
 * cells into channel offsets, process bits and the run list. render sends one span through that
 * run list, and GridModule notes what its record looked like while it ran. The engine's
 * descriptions matter throughout, because a cell name is resolved through them before it is
 * matched to a module of the grid.
 */
#include "Model/HB_GridCircuit.h"

#include "Model/HB_ModuleInfo.h"
#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using moduletest::TestEngine;
using moduletest::TestModule;

namespace
{

using G = HB_GridCircuit;

// An engine whose module descriptions are the keys the test registers.
class GridEngine : public TestEngine
{
  public:
    // The length must match as well as the characters, so "Osc1Osc1" does not find "Osc1" although
    // it starts with it. name needs no terminator, since no more than length characters are read.
    // With two descriptions of the same key, the first one registered is returned.
    HB_ModuleInfo* findModuleInfo(const char* name, int32_t length) override
    {
        for (HB_ModuleInfo& info : infos)
            if (static_cast<int32_t>(strnlen(info.key, sizeof(info.key))) == length &&
                std::strncmp(info.key, name, static_cast<size_t>(length)) == 0)
                return &info;
        return nullptr;
    }
    // Gives null on both sides of the valid range, so a test can pass an index such as 99 or -1 to
    // the grid and see it refused.
    HB_ModuleInfo* getModuleInfo(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(infos.size()) ? &infos[static_cast<size_t>(index)]
                                                                        : nullptr;
    }
    // Pointers handed out by the two lookups point into infos, and the push_back here may move its
    // elements, so a pointer taken before a describe must not be used after it.
    void describe(const char* key, const char* aliases = nullptr, size_t aliasBytes = 0)
    {
        HB_ModuleInfo info{};
        // info starts zeroed and one byte is held back, so the key stays terminated even when it
        // is cut.
        std::strncpy(info.key, key, sizeof(info.key) - 1);
        if (aliases)
        {
            // Aliases begin right after the key's terminator: for "Flt1" that is byte 5. There is
            // no length check here, so the caller must keep key length + 1 + aliasBytes within the
            // key array.
            std::memcpy(info.key + std::strlen(key) + 1, aliases, aliasBytes);
            info.hasAliases = 1;
        }
        // Taken before the push, so the ID equals the index under which getModuleInfo finds the
        // entry. The first description gets 0, the seventh gets 6.
        info.moduleID = static_cast<int32_t>(infos.size());
        infos.push_back(info);
    }

    std::vector<HB_ModuleInfo> infos;
};

// A module whose input and output counts and side-chain column the test sets and reads.
class GridModule : public TestModule
{
  public:
    // Both counts default to 0. They feed the cell flags the grid builds when the module is added,
    // so they are fixed at construction.
    GridModule(HB_AudioMan* owner, const char* name, uint32_t flags = 0, int32_t inputs = 0,
               int32_t outputs = 0)
        : TestModule(owner, name, 64, 16, flags, 2), mInputs(inputs), mOutputs(outputs)
    {
    }
    int32_t getNumInputs() override { return mInputs; }
    int32_t getNumOutputs() override { return mOutputs; }
    void setSideChainBuffer(int32_t sideChain) override { sideChannel = sideChain; }
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        // The record is sampled before the base class runs, so the saw and seen fields hold what
        // the grid passed in and not what this module changed.
        sawCarry = (record->switches & 0x20) != 0;
        seenVoiceData = record->voiceData;
        seenVoice = record->voice;
        seenChannels = record->numChannels;
        TestModule::process(start, count, record, g);
        // Set after the base call, on the record the grid passed in, so that the grid can pick the
        // bit up once this module returns.
        if (raiseCarry) record->switches |= 0x20;
        // Writes to the stored record in the middle of the module's run, which imitates a second
        // voice without needing a thread.
        if (fadeEndsMeanwhile) fadeEndsMeanwhile->fadePosition = 1.f;
    }

    int32_t sideChannel = -1;
    bool raiseCarry = false;
    circuitModule* fadeEndsMeanwhile = nullptr; // a stored record whose fade another lane ends
    bool sawCarry = false;
    const void* seenVoiceData = nullptr;
    int32_t seenVoice = -1;
    int32_t seenChannels = -1;

  private:
    int32_t mInputs;
    int32_t mOutputs;
};

// An engaged grid "FXGrid" of 2 channels per cell, channel base 0, 4 columns and `rows` rows.
struct GridRig
{
    // The order matters: the grid joins the engine first, each module is added and then given the
    // engine's host, and engageTree comes last, when every module and description is in place.
    // Descriptions are registered in the order of names, so a module's index in names is also its
    // record index and its moduleID. Each name must contain a colon, because the text before it
    // becomes the description key: "Osc1: Osc 1" gives "Osc1".
    explicit GridRig(const std::vector<const char*>& names, int32_t rows = 6, uint32_t flags = 0)
    {
        grid = new HB_GridCircuit(&engine, "FXGrid: FX Grid", 2, 0, 4, rows);
        engine.addModule(grid);
        for (const char* name : names)
        {
            auto* module = new GridModule(&engine, name, flags);
            grid->add(module);
            module->setHost(engine.getHost());
            modules.push_back(module);
            engine.describe(std::string(name, std::strchr(name, ':')).c_str());
        }
        engine.engageTree();
    }

    GridStructure& a() { return grid->getCurrentStructure(); }
    GridCell& cell(int32_t row, int32_t column) { return a().at(row, column); }
    std::string name(int32_t row, int32_t column)
    {
        // A name of eight characters fills the field without a terminator, hence the bounded
        // length.
        return std::string(cell(row, column).name, strnlen(cell(row, column).name, 8));
    }
    // Clears the whole cell first, so no flag or name byte of its former content survives. strncpy
    // then pads a short key with zeros and leaves an eight-character key unterminated.
    void put(int32_t row, int32_t column, const char* key, uint32_t flags)
    {
        std::memset(&cell(row, column), 0, sizeof(GridCell));
        std::strncpy(cell(row, column).name, key, 8);
        cell(row, column).flags = flags;
    }
    // Empties the cells but keeps the tag and the channel and row counts, so the structure still
    // passes the header checks in applyGrid.
    void emptyAll() { std::memset(a().cells, 0, sizeof(a().cells)); }
    circuitModule* record(int32_t index) { return grid->getRecord(index); }
    int32_t runCount() { return grid->getDataHeader()->runCount; }
    // Reads the stored record, whose index is the order in which the module was added and not its
    // place in the grid.
    bool processed(int32_t index) { return (record(index)->switches & circuitModule::kProcessBit) != 0; }
    // Index of the grid's first own parameter. The own parameters close the list, so it is the
    // total minus their count; with six modules there are 12 of them, at b to b + 11.
    int32_t b() { return grid->getNumParameters() - grid->getOwnParameterCount(); }
    // Finds the cell holding key, or (-1, -1).
    std::pair<int32_t, int32_t> where(const char* key)
    {
        // Searches all 16 rows, including those past the grid's configured row count, so a module
        // left outside the layout is still found. With duplicates, the first in row order is
        // returned.
        for (int32_t r = 0; r < 16; ++r)
            for (int32_t c = 0; c < 4; ++c)
                if (name(r, c) == key) return {r, c};
        return {-1, -1};
    }
    // One span (start 1, count 2) through the grid's own record; returns the record after it.
    circuitModule render(uint32_t switches = 3, int32_t voiceOffset = 0, uint8_t voice = 0)
    {
        // Collects first, so the main loop's list is up to date when record 0 is read from it.
        // That record is the grid's, the one module added to the engine itself. It is copied, so
        // the switches and voice values set here do not stay in the stored record, and the copy is
        // returned for tests that check what the run left in it.
        grid->collectActiveModules(nullptr, &engine.globals);
        circuitModule own = *engine.getMainLoop()->getRecord(0);
        own.switches = switches;
        own.voiceOffset = voiceOffset;
        own.voice = voice;
        int32_t start = 1;
        int32_t count = 2;
        own.process(&start, &count, &own, &engine.globals);
        return own;
    }

    GridEngine engine;
    HB_GridCircuit* grid = nullptr;
    std::vector<GridModule*> modules;
};

// The order fixes the numbers used throughout: record and moduleID 0 to 5, four to a row, so Osc1
// is at (0, 0), Dly at (0, 3), Rev at (1, 0) and Chor at (1, 1). Osc1 and Osc2 make a complete
// pair, while Flt1 has no Flt2.
const std::vector<const char*> kSix = {"Osc1: Osc 1", "Osc2: Osc 2", "Flt1: Filter",
                                       "Dly: Delay",  "Rev: Reverb", "Chor: Chorus"};

// ---------------------------------------------------------------------------------------------
// Record layout

TEST(GridCircuitRecord, CellsSitRowMajorAt48BytesPerRow)
{
    // A 12-byte header is followed by 16 rows of four 12-byte cells: 12 + 16 * 48 = 780. Cell (1,
    // 2) therefore starts at 12 + 48 + 24 = 84. The layout must hold to the byte, because the Grid
    // parameter exposes this memory directly and declares 780 as its maximum.
    GridStructure s{};
    const auto* base = reinterpret_cast<const uint8_t*>(&s);
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(&s.at(r, c)) - base, 12 + 48 * r + 12 * c);
    EXPECT_EQ(sizeof(GridStructure), 780u);
    // The tag is compared through its bytes in memory, so the check depends on the byte order of
    // the machine: it expects the low byte first.
    const uint8_t tagBytes[4] = {'D', 'I', 'R', 'G'};
    uint32_t tag = 0;
    std::memcpy(&tag, tagBytes, 4);
    EXPECT_EQ(tag, GridStructure::kTag);
}

// ---------------------------------------------------------------------------------------------
// Adding

TEST(GridCircuitAdd, ModulesFillFourToARowFirstActiveOthersCleared)
{
    // The low two bits of the flags are the cell's state: 1 is on, 2 is off. The module added
    // first starts on and the later ones start off.
    GridRig rig(kSix);
    EXPECT_EQ(rig.name(0, 0), "Osc1");
    EXPECT_EQ(rig.name(0, 3), "Dly");
    EXPECT_EQ(rig.name(1, 1), "Chor");
    EXPECT_EQ(rig.cell(0, 0).flags, 0x1109u); // 0x8 | input column 0 | 0x1001
    EXPECT_EQ(rig.cell(0, 1).flags, 0x120Au); // 0x8 | input column 1 | 0x1002
    EXPECT_EQ(rig.cell(1, 1).flags, 0x120Au);
    // The home structure differs from the current one: even its first cell is off (0x110A against
    // 0x1109) and its tag stays 0. Resetting the Grid parameter relies on this to leave nothing
    // running.
    EXPECT_EQ(rig.grid->getHomeStructure().cells[0].flags, 0x110Au);
    EXPECT_EQ(rig.grid->getHomeStructure().tag, 0u);
    EXPECT_EQ(rig.grid->getHomeStructure().GridRows, 6);
    EXPECT_EQ(std::memcmp(&rig.grid->getDefaultStructure(), &rig.a(), sizeof(GridStructure)), 0);
    EXPECT_EQ(rig.a().tag, GridStructure::kTag);
    EXPECT_EQ(rig.a().GridChannels, 4);
    EXPECT_EQ(rig.a().GridRows, 6);
}

// Each case adds a plain module first, so the one under test lands at (0, 1). That accounts for
// the 0x200 (input column 1) and 0x1002 (off) in every expected value, and what remains comes from
// the type, input and output counts.
TEST(GridCircuitAdd, CellFlagsFollowTheModuleType)
{
    struct Case
    {
        uint32_t type;
        int32_t inputs;
        int32_t outputs;
        uint32_t expected; // with the module as the second added: cleared, input column 1
    };
    const Case cases[] = {
        {0, 0, 0, 0x8 | 0x200 | 0x1002},
        {0x4000000, 0, 0, 0x4 | 0x8 | 0x200 | 0x1002},
        {0x8000000, 0, 0, 0x200 | 0x1002},
        {0x40, 4, 0, 0x800000 | 0x8 | 0x200 | 0x1002},
        {0x40, 2, 0, 0x204000 | 0x8 | 0x200 | 0x1002},
        {0x40, 3, 0, 0x6000 | 0x8 | 0x200 | 0x1002},
        {0, 0, 4, 0x3000000 | 0x8 | 0x200 | 0x1002},
        {kAOFlagActiveSwitch, 0, 0, 0x8 | 0x200 | 0x1002},
    };
    for (const Case& c : cases)
    {
        // The grid and its modules get no engine here; adding works without one.
        HB_GridCircuit grid(nullptr, "Grid: Grid", 2, 0, 4, 12);
        grid.add(new GridModule(nullptr, "A: A"));
        auto* module = new GridModule(nullptr, "B: B", c.type, c.inputs, c.outputs);
        grid.add(module);
        EXPECT_EQ(grid.getCurrentStructure().at(0, 1).flags, c.expected) << std::hex << c.type;
        // a grid switches through its cells: no Active switch
        EXPECT_EQ(module->getClassFlags() & kAOFlagActiveSwitch, 0u);
        EXPECT_EQ(grid.getActiveSwitchCount(), 0);
    }
}

// Fixing marks the occupied cells of both the current and the home structure and is remembered, so
// a module added later is marked as well.
TEST(GridCircuitAdd, FixedCellsSwitchMarksLaterModules)
{
    HB_GridCircuit grid(nullptr, "Grid: Grid", 2, 0, 4, 12);
    grid.add(new GridModule(nullptr, "A: A"));
    grid.fixAllCells();
    EXPECT_EQ(grid.getCurrentStructure().at(0, 0).flags & G::kCellFixed, G::kCellFixed);
    EXPECT_EQ(grid.getHomeStructure().cells[0].flags & G::kCellFixed, G::kCellFixed);
    EXPECT_EQ(grid.getCurrentStructure().at(0, 1).flags, 0u); // empty cells stay empty
    grid.add(new GridModule(nullptr, "B: B"));
    EXPECT_EQ(grid.getCurrentStructure().at(0, 1).flags & G::kCellFixed, G::kCellFixed);
}

// One channel per cell and four columns give 4 channels, too few for a module that needs 6.
// Sixteen rows of four give 64 cells, so the 65th module is refused. A refusal must leave no trace
// in the records, the cells or the parameters.
TEST(GridCircuitAdd, RefusesTooManyChannelsAndAFullGrid)
{
    HB_GridCircuit grid(nullptr, "Grid: Grid", 1, 0, 4, 16);
    TestModule wide(nullptr, "Wide: Wide", 64, 16, 0, 6);
    LogCapture log;
    grid.add(&wide);
    EXPECT_TRUE(log.contains("CIRCUIT ERROR: AudioObject Wide: Wide needs more Channels than available!\n"));
    EXPECT_EQ(grid.getRecordCount(), 0);
    EXPECT_EQ(grid.getCurrentStructure().cells[0].name[0], 0);
    for (int32_t k = 0; k < 64; ++k)
        grid.add(new TestModule(nullptr, ("M" + std::to_string(k) + ": M").c_str(), 64, 16, 0, 1));
    EXPECT_EQ(grid.getRecordCount(), 64);
    TestModule extra(nullptr, "X: X", 64, 16, 0, 1);
    grid.add(&extra);
    EXPECT_EQ(grid.getRecordCount(), 64);
    // Six fixed parameters plus one state parameter for each accepted module.
    EXPECT_EQ(grid.getOwnParameterCount(), 6 + 64);
}

// ---------------------------------------------------------------------------------------------
// Parameters

TEST(GridCircuitParameters, OwnParametersAsDescribed)
{
    // Six fixed parameters come first, then one state parameter per module. Module numbers start
    // at 1, so b + 8 is "M3" and b + 12 is the first index past the end.
    GridRig rig(kSix);
    const int32_t b = rig.b();
    EXPECT_EQ(rig.grid->getOwnParameterCount(), 12);
    EXPECT_EQ(rig.grid->getNumParameters(), b + 12);
    struct Row
    {
        const char* shortName;
        const char* longName;
        uint32_t type;
        float maximum;
        float defaultValue;
        uint32_t flags;
    };
    const Row rows[] = {
        {"Grid", "Grid Structure", 0x504, 780.f, 1.f, 0x80000C0},
        {"GByp", "Bypass", 0, 1.f, 0.f, 0x1008000},
        {"GStore", "Group Store", 4, 4096.f, 1.f, 0x8000080},
        {"DefGrid", "Default Grid Structure", 0x504, 780.f, 1.f, 0x8000400},
        {"C-Ord", "Custom Order Store", 4, 512.f, 1.f, 0x20000000},
        {"M-Ord", "Modulator Order Store", 4, 256.f, 1.f, 0x20000000},
    };
    for (int32_t j = 0; j < 6; ++j)
    {
        const HB_parameter* p = rig.grid->getParamInfo(b + j);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->shortName, rows[j].shortName);
        EXPECT_STREQ(p->longName, rows[j].longName);
        EXPECT_EQ(p->type, rows[j].type) << j;
        EXPECT_EQ(p->minValue, 0.f);
        EXPECT_EQ(p->maxValue, rows[j].maximum);
        EXPECT_EQ(p->defaultValue, rows[j].defaultValue);
        EXPECT_EQ(p->flags, rows[j].flags) << j;
        EXPECT_EQ(p->unit, 0);
    }
    EXPECT_EQ(rig.grid->getParamInfo(b + 2)->revision, 15940);
    const HB_parameter* state = rig.grid->getParamInfo(b + 8);
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(state->shortName, "M3");
    EXPECT_STREQ(state->longName, "Module 3 State");
    EXPECT_EQ(state->type, 3u);
    EXPECT_EQ(state->maxValue, 1.f);
    EXPECT_EQ(state->revision, 8550);
    EXPECT_EQ(rig.grid->getParamInfo(b + 12), nullptr);

    const HB_Name32* names = nullptr;
    ASSERT_EQ(rig.grid->getOptionNames(b + 1, &names), 2);
    EXPECT_STREQ(names[0], "Off");
    EXPECT_STREQ(names[1], "Bypass");
    EXPECT_EQ(rig.grid->getOptionNames(b, &names), 0);
}

TEST(GridCircuitParameters, StorageOfEachParameter)
{
    GridRig rig(kSix);
    const int32_t b = rig.b();
    EXPECT_EQ(rig.grid->getParameterPointer(b), &rig.a());
    EXPECT_EQ(rig.grid->getParameterPointer(b + 3), &rig.grid->getDefaultStructure());
    auto* bypass = static_cast<int32_t*>(rig.grid->getParameterPointer(b + 1));
    ASSERT_NE(bypass, nullptr);
    // The bypass value sits directly behind the data of the base class, and the grid's own part
    // adds 8 bytes to the block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(bypass),
              static_cast<uint8_t*>(rig.grid->getDataBlock()) + rig.grid->HB_CircuitObject::getDataSize());
    EXPECT_EQ(rig.grid->getDataSize(), rig.grid->HB_CircuitObject::getDataSize() + 8);
    EXPECT_EQ(rig.grid->getVoiceDataSize(), 36);
    const auto* order = static_cast<const int32_t*>(rig.grid->getParameterPointer(b + 4));
    EXPECT_EQ(order[0], 15);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], 15);
    EXPECT_EQ(order[3], 2);
    // Indices 127 here and 63 below are the last elements: the declared maxima of 512 and 256 are
    // sizes in bytes, which is 128 and 64 values of four bytes.
    EXPECT_EQ(order[126], 0);
    EXPECT_EQ(order[127], 0);
    const auto* modulators = static_cast<const int32_t*>(rig.grid->getParameterPointer(b + 5));
    EXPECT_EQ(modulators[63], 63);
    // module state n reads 1.0 while record n - 1 is processed
    auto* state1 = static_cast<float*>(rig.grid->getParameterPointer(b + 6));
    // The pointers are taken once and read after the apply, so the state values have to be updated
    // in place.
    rig.grid->applyGrid();
    EXPECT_EQ(*state1, 1.f);
    EXPECT_EQ(*static_cast<float*>(rig.grid->getParameterPointer(b + 7)), 0.f);
    EXPECT_EQ(rig.grid->getParameterPointer(b + 12), nullptr);
}

TEST(GridCircuitParameters, ChangingGridAppliesIt)
{
    GridRig rig(kSix);
    // Only the on bit is added and the off bit stays set, so the cell holds both. The on bit wins
    // when the structure is applied.
    rig.cell(0, 1).flags |= G::kCellActive;
    int32_t index = rig.b();
    // Editing the structure alone has no effect on the records; reporting the change of parameter
    // b is what makes the grid apply it.
    rig.grid->parameterChanged(&index, nullptr, nullptr);
    EXPECT_EQ(rig.runCount(), 2);
    EXPECT_TRUE(rig.processed(1));
}

// A reset puts the modules back where they were added, but all switched off, and applies that at
// once. The group store is zeroed, while the default structure at b + 3 has no reset of its own
// and reports false.
TEST(GridCircuitParameters, ResettingGridLeavesNoModuleActive)
{
    GridRig rig(kSix);
    // setCellActive takes row, then column, so this is Rev at (1, 0). It applies the structure
    // itself, which is why the run count is right without a further call.
    rig.grid->setCellActive(1, 0, 1);
    ASSERT_EQ(rig.runCount(), 2);
    EXPECT_TRUE(rig.grid->setComplexParameterDefault(rig.b()));
    EXPECT_EQ(rig.runCount(), 0);
    EXPECT_EQ(rig.name(0, 0), "Osc1");
    EXPECT_FALSE(rig.processed(0));
    EXPECT_EQ(rig.where("Rev"), std::make_pair(1, 0));

    auto* store = static_cast<uint8_t*>(rig.grid->getParameterPointer(rig.b() + 2));
    store[100] = 7;
    EXPECT_TRUE(rig.grid->setComplexParameterDefault(rig.b() + 2));
    EXPECT_EQ(store[100], 0);
    EXPECT_FALSE(rig.grid->setComplexParameterDefault(rig.b() + 3));
}

// ---------------------------------------------------------------------------------------------
// Applying the structure

TEST(GridCircuitApply, PlacesModulesByNameIntoCellsAndChannels)
{
    // A channel offset is the column times the 2 channels per cell: Dly in column 3 writes at 6
    // and reads column 1 at 2. The run list holds record indices in row order, so Osc2 comes
    // before Dly although Dly was put first.
    GridRig rig(kSix);
    rig.emptyAll();
    rig.put(2, 3, "Dly", 0x1001 | 0x200); // reads column 1
    rig.put(0, 1, "Osc2", 0x1001 | 0x200);
    rig.put(1, 2, "Rev", 0x1002 | 0x400); // present, not active
    rig.grid->applyGrid();
    ASSERT_EQ(rig.runCount(), 2);
    EXPECT_EQ(rig.grid->getDataHeader()->runList[0], 1); // Osc2, row 0 first
    EXPECT_EQ(rig.grid->getDataHeader()->runList[1], 3); // Dly
    EXPECT_EQ(rig.record(3)->outputOffset, 6);
    EXPECT_EQ(rig.record(3)->inputOffset, 2);
    EXPECT_EQ(rig.record(1)->outputOffset, 2);
    EXPECT_TRUE(rig.processed(3));
    EXPECT_FALSE(rig.processed(4));
    EXPECT_EQ(rig.modules[3]->activations, 1); // activated at engage only: already processed
    // the unnamed modules are placed inactive in the first empty cells of the layout
    EXPECT_EQ(rig.where("Osc1"), std::make_pair(0, 0));
    EXPECT_EQ(rig.where("Flt1"), std::make_pair(0, 2));
    EXPECT_EQ(rig.where("Chor"), std::make_pair(0, 3));
    EXPECT_EQ(rig.cell(0, 0).flags & (G::kCellActive | 0x70000000u), 0u);
    EXPECT_EQ(rig.where("Rev"), std::make_pair(1, 2));
}

// A module is activated when its process bit goes from off to on. Repeating the same request must
// not activate it again, since the module is already running.
TEST(GridCircuitApply, SwitchingOnActivatesTheModuleOnce)
{
    GridRig rig(kSix);
    rig.grid->applyGrid(); // only Osc1 active
    const int32_t before = rig.modules[2]->activations;
    rig.grid->setCellActive(0, 2, 1);
    EXPECT_EQ(rig.modules[2]->activations, before + 1);
    rig.grid->setCellActive(0, 2, 1);
    EXPECT_EQ(rig.modules[2]->activations, before + 1);
    rig.grid->setCellActive(0, 2, 0);
    EXPECT_FALSE(rig.processed(2));
    EXPECT_EQ(rig.runCount(), 1);
}

// Among cells with the same name the leftmost column wins, and within one column the upper row.
// With (4, 2) and (5, 1) the second is kept despite its lower row; with (4, 1) and (7, 1) the
// first is.
TEST(GridCircuitApply, DuplicateNamesKeepOneCell)
{
    struct Case
    {
        std::vector<std::pair<int32_t, int32_t>> cells;
        std::pair<int32_t, int32_t> kept;
    };
    const Case cases[] = {
        {{{4, 0}, {8, 2}}, {4, 0}}, {{{4, 2}, {5, 1}}, {5, 1}}, {{{4, 2}, {4, 3}, {5, 1}, {6, 3}}, {5, 1}},
        {{{4, 1}, {7, 1}}, {4, 1}}, {{{9, 3}, {9, 0}}, {9, 0}},
    };
    for (const Case& c : cases)
    {
        // Sixteen rows keep rows 8 and 9 inside the layout, so the result shows the choice among
        // duplicates and not the rule for cells outside the rows.
        GridRig rig(kSix, 16);
        rig.emptyAll();
        for (auto [r, col] : c.cells)
            rig.put(r, col, "Rev", 0x1002 | 0x100);
        rig.grid->applyGrid();
        int32_t found = 0;
        for (int32_t i = 0; i < 64; ++i)
            found += std::string(rig.a().cells[i].name) == "Rev" ? 1 : 0;
        EXPECT_EQ(found, 1);
        EXPECT_EQ(rig.where("Rev"), c.kept);
    }
}

// The swapped tag tells applyGrid that the two counts and the flags have their bytes reversed:
// 0x00001201 is stored as 0x01120000. Names are plain bytes and stay as they are. The structure is
// rewritten in native order, so a second apply does not swap it again.
TEST(GridCircuitApply, OtherByteOrderIsConvertedAndApplied)
{
    GridRig rig(kSix);
    rig.emptyAll();
    rig.put(1, 1, "Dly", 0x1001 | 0x200);
    rig.a().tag = GridStructure::kSwappedTag;
    rig.a().GridChannels = 0x04000000;
    rig.a().GridRows = 0x06000000;
    rig.cell(1, 1).flags = 0x01120000; // 0x1201 swapped
    rig.grid->applyGrid();
    EXPECT_EQ(rig.a().tag, GridStructure::kTag);
    EXPECT_EQ(rig.where("Dly"), std::make_pair(1, 1));
    EXPECT_EQ(rig.cell(1, 1).flags, 0x1201u);
    EXPECT_EQ(rig.a().GridChannels, 4);
    EXPECT_EQ(rig.a().GridRows, 6);
    EXPECT_EQ(rig.runCount(), 1);
    EXPECT_EQ(rig.record(3)->outputOffset, 2);
}

// Bits 0x100, 0x200, 0x400 and 0x800 stand for input columns 0 to 3, and exactly one may be set.
// None, or several as in 0x300, falls back to column 0. The offset is twice the column, so 0x800
// gives 3 * 2 = 6.
TEST(GridCircuitApply, InputColumnBitsAreMadeOneHot)
{
    struct Case
    {
        uint32_t inputBits;
        uint32_t expectedBits;
        uint8_t expectedInput;
    };
    const Case cases[] = {{0, 0x100, 0}, {0x300, 0x100, 0}, {0x800, 0x800, 6}, {0x400, 0x400, 4}};
    for (const Case& c : cases)
    {
        GridRig rig(kSix);
        rig.emptyAll();
        rig.put(0, 2, "Flt1", 0x1001 | c.inputBits);
        rig.grid->applyGrid();
        EXPECT_EQ(rig.cell(0, 2).flags & G::kCellInputMask, c.expectedBits) << std::hex << c.inputBits;
        EXPECT_EQ(rig.record(2)->inputOffset, c.expectedInput);
    }
}

// The flag bits can name four columns even when the grid has two. Column 3 does not exist here, so
// the module reads the column it sits in: column 1, offset 2.
TEST(GridCircuitApply, InputBeyondTheLayoutReadsTheOwnColumn)
{
    GridEngine engine;
    auto* grid = new HB_GridCircuit(&engine, "FXGrid: FX Grid", 2, 0, 2, 6); // two columns
    engine.addModule(grid);
    auto* module = new GridModule(&engine, "Flt1: Filter");
    grid->add(module);
    module->setHost(engine.getHost());
    engine.describe("Flt1");
    engine.engageTree();
    grid->getCurrentStructure().at(0, 1).flags = 0x1001 | 0x800; // column 3 of two
    std::memcpy(grid->getCurrentStructure().at(0, 1).name, "Flt1", 5);
    // The module was placed at (0, 0) when it was added. Without this the name would be there
    // twice, and the copy further left would be kept instead of the one under test.
    std::memset(&grid->getCurrentStructure().at(0, 0), 0, sizeof(GridCell));
    grid->applyGrid();
    EXPECT_EQ(grid->getRecord(0)->outputOffset, 2);
    EXPECT_EQ(grid->getRecord(0)->inputOffset, 2);
}

TEST(GridCircuitApply, SideChainColumnReachesTheModule)
{
    GridEngine engine;
    auto* grid = new HB_GridCircuit(&engine, "FXGrid: FX Grid", 2, 0, 4, 6);
    engine.addModule(grid);
    auto* module = new GridModule(&engine, "Comp: Comp", 0x40, 2);
    grid->add(module);
    module->setHost(engine.getHost());
    engine.describe("Comp");
    engine.engageTree();
    GridCell& cell = grid->getCurrentStructure().at(0, 0);
    // The side-chain column has its own one-hot field: 0x4000 is column 0 and 0x10000 is column 2,
    // which reaches the module as channel 2 * 2 = 4.
    cell.flags = 0x1001 | 0x100 | 0x10000; // side chain from column 2, side-chain bit missing
    grid->applyGrid();
    EXPECT_EQ(module->sideChannel, 4);
    EXPECT_EQ(cell.flags & (G::kCellSideChain | G::kCellTwoInputs), G::kCellTwoInputs);
    // 0x14000 is 0x10000 and 0x4000 together. As with the input column, more than one bit falls
    // back to column 0, and the cell is rewritten to match.
    cell.flags = (cell.flags & ~G::kCellSideMask) | 0x14000; // two bits: column 0
    grid->applyGrid();
    EXPECT_EQ(module->sideChannel, 0);
    EXPECT_EQ(cell.flags & G::kCellSideMask, 0x4000u);
}

// Row 8 is a legal row of the structure but lies past the 6 rows of this grid. The module is not
// lost: it moves to a cell inside the layout, switched off although it was on, and the move is
// logged.
TEST(GridCircuitApply, ModuleOutsideTheRowsMovesInAndSwitchesOff)
{
    GridRig rig(kSix, 6);
    rig.emptyAll();
    rig.put(0, 0, "Osc1", 0x1001 | 0x100);
    rig.put(8, 1, "Rev", 0x1001 | 0x200);
    LogCapture log;
    rig.grid->applyGrid();
    EXPECT_TRUE(log.contains("Rev"));
    const auto place = rig.where("Rev");
    EXPECT_LT(place.first, 6);
    EXPECT_EQ(rig.cell(place.first, place.second).flags & G::kCellActive, 0u);
    for (int32_t r = 6; r < 16; ++r)
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(rig.cell(r, c).name[0], 0);
}

TEST(GridCircuitApply, UnpairedFirstOfAPairIsMarked)
{
    GridRig rig(kSix);
    rig.grid->applyGrid();
    EXPECT_EQ(rig.cell(0, 0).flags & G::kCellUnpaired, 0u);               // Osc2 present
    EXPECT_EQ(rig.cell(0, 2).flags & G::kCellUnpaired, G::kCellUnpaired); // Flt1 without Flt2
    // The second of a pair never takes the mark in this test: Osc2 stays unmarked, as does Osc1,
    // whose partner is present.
    EXPECT_EQ(rig.cell(0, 1).flags & G::kCellUnpaired, 0u);
}

// ---------------------------------------------------------------------------------------------
// Untrusted structures

TEST(GridCircuitUntrusted, RefusedStructuresRunNothing)
{
    // In the last case both counts are too large and the message is about the rows, so the rows
    // are checked before the columns.
    struct Case
    {
        const char* what;
        uint32_t tag;
        int32_t channels;
        int32_t rows;
        const char* logged;
    };
    const Case cases[] = {
        {"tag", 0x12345678, 4, 6, "wtf myStructure.tag 12345678!"},
        {"rows", GridStructure::kTag, 4, 17, "wtf myStructure.GridRows > 16!"},
        {"columns", GridStructure::kTag, 5, 6, "wtf myStructure.GridChannels > 4!"},
        {"huge", GridStructure::kTag, 0x7FFFFFFF, 0x7FFFFFFF, "wtf myStructure.GridRows > 16!"},
    };
    for (const Case& c : cases)
    {
        GridRig rig(kSix);
        // A good structure is applied first, so that there is a run list to lose. The refusal has
        // to empty it; otherwise the modules of the former structure would go on running.
        rig.grid->applyGrid();
        ASSERT_EQ(rig.runCount(), 1);
        rig.a().tag = c.tag;
        rig.a().GridChannels = c.channels;
        rig.a().GridRows = c.rows;
        LogCapture log;
        rig.grid->applyGrid();
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        EXPECT_EQ(rig.runCount(), 0) << c.what;
        rig.modules[0]->calls = 0;
        rig.render();
        EXPECT_EQ(rig.modules[0]->calls, 0) << c.what;
    }
}

// A count below one is repaired, unlike one that is too large: the grid writes in its own 4
// columns and 6 rows and applies the structure as usual.
TEST(GridCircuitUntrusted, CountsBelowOneTakeTheGridsOwn)
{
    GridRig rig(kSix);
    rig.a().GridChannels = -3;
    rig.a().GridRows = 0;
    rig.grid->applyGrid();
    EXPECT_EQ(rig.a().GridChannels, 4);
    EXPECT_EQ(rig.a().GridRows, 6);
    EXPECT_EQ(rig.runCount(), 1);
}

TEST(GridCircuitUntrusted, UnknownAndUnterminatedNamesAreDropped)
{
    GridRig rig(kSix);
    rig.emptyAll();
    rig.put(0, 0, "Osc1", 0x1001 | 0x100);
    rig.put(0, 1, "Nope", 0x1001 | 0x200);
    // All eight bytes are used, and the first four spell a known module. The name must be read as
    // a whole and bounded to the field, so it is unknown and not taken for Osc1.
    std::memcpy(rig.cell(0, 2).name, "Osc1Osc1", 8); // no terminator
    rig.cell(0, 2).flags = 0x1001 | 0x400;
    std::memcpy(rig.cell(0, 3).name, "ABCDEFGH", 8);
    rig.cell(0, 3).flags = 0xFFFFFFFF;
    LogCapture log;
    rig.grid->applyGrid();
    EXPECT_TRUE(log.contains("ALERT! HB_GridCircuit::setShortNamesToCurrent() can not find Nope"));
    EXPECT_TRUE(log.contains("can not find Osc1Osc1"));
    EXPECT_TRUE(log.contains("can not find ABCDEFGH"));
    // The dropped cells were switched on, but their flags go with them: the modules that fill the
    // gaps come in switched off, so Osc1 alone runs.
    EXPECT_EQ(rig.runCount(), 1);
    EXPECT_EQ(rig.where("Nope"), std::make_pair(-1, -1));
    EXPECT_EQ(rig.where("Osc1"), std::make_pair(0, 0));
    // the dropped cells took the unnamed modules
    EXPECT_EQ(rig.name(0, 1), "Osc2");
    EXPECT_EQ(rig.name(0, 2), "Flt1");
    EXPECT_EQ(rig.name(0, 3), "Dly");
}

// The engine knows this name but the grid holds no such module. That is treated differently from a
// name nobody knows: the cell is emptied without a log line.
TEST(GridCircuitUntrusted, KnownModuleOfAnotherGridIsDroppedSilently)
{
    GridRig rig(kSix);
    rig.engine.describe("Else");
    rig.emptyAll();
    rig.put(0, 0, "Else", 0x1001 | 0x100);
    LogCapture log;
    rig.grid->applyGrid();
    EXPECT_FALSE(log.contains("Else"));
    EXPECT_EQ(rig.where("Else"), std::make_pair(-1, -1));
    EXPECT_EQ(rig.runCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Operations on cells

TEST(GridCircuitCells, SetCellMovesTheModuleAndDisplacesTheTarget)
{
    // setCell takes column, row, module index, input column, side-chain column and the on state,
    // so column comes before row, the reverse of setCellActive. The two cells trade places: Dly
    // goes to (1, 1) and Chor to Dly's old cell (0, 3), switched off. In the masked flags, 0x101
    // is input column 0 plus on.
    GridRig rig(kSix);
    rig.grid->applyGrid();
    // Dly sits in (0, 3), Chor in (1, 1); put Dly at row 1, column 1
    rig.grid->setCell(1, 1, 3, 0, 0, 1);
    EXPECT_EQ(rig.name(1, 1), "Dly");
    EXPECT_EQ(rig.cell(1, 1).flags & 0xF03u, 0x101u);
    EXPECT_EQ(rig.name(0, 3), "Chor");
    EXPECT_EQ(rig.cell(0, 3).flags & 0x3u, 0x2u);
    EXPECT_TRUE(rig.processed(3));
    EXPECT_EQ(rig.record(3)->outputOffset, 2);
    EXPECT_EQ(rig.record(3)->inputOffset, 0);
}

TEST(GridCircuitCells, SetCellOnAnEmptyTargetAndByAlias)
{
    GridRig rig(kSix);
    // Four characters written out plus the literal's own terminator make 5 bytes, exactly one slot
    // for a key of four characters.
    const char aliases[] = "Flt\0"; // one alias in a slot of key length + 1
    // This is the seventh description, so its index is 6. The rig's own "Flt1" without aliases
    // stays at index 2, and the last setCell passes 6 to pick the one with the alias.
    rig.engine.describe("Flt1", aliases, sizeof(aliases));
    rig.grid->applyGrid();
    // setCell (2, 1, m, 0, 0, 1) for a module in (0, 3): moved to row 1, column 2
    rig.grid->setCell(2, 1, 3, 0, 0, 1);
    EXPECT_EQ(rig.name(1, 2), "Dly");
    EXPECT_EQ(rig.cell(1, 2).flags & 0xF03u, 0x101u);
    EXPECT_EQ(rig.cell(0, 3).flags & 0x3u, 0x2u); // the former, empty content of (1, 2)
    // a description found by alias rewrites the cell to the key
    std::memcpy(rig.cell(0, 2).name, "Flt\0", 4);
    rig.grid->setCell(2, 2, 6, 1, 0, 1);
    EXPECT_EQ(rig.name(2, 2), "Flt1");
}

// There are two kinds of refusal. An unknown module index leaves the structure unchanged to the
// byte. A known module with a column, row, input or side-chain value out of range stays in its
// cell but is switched off.
TEST(GridCircuitCells, SetCellRefusals)
{
    GridRig rig(kSix);
    rig.grid->applyGrid();
    const GridStructure before = rig.a();
    rig.grid->setCell(0, 0, 99, 0, 0, 1); // no such module
    rig.grid->setCell(0, 0, -1, 0, 0, 1);
    EXPECT_EQ(std::memcmp(&before, &rig.a(), sizeof(GridStructure)), 0);
    struct Case
    {
        int32_t column, row, input, side;
    };
    const Case outside[] = {{0, 6, 0, 0}, {4, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, -2}};
    for (const Case& c : outside)
    {
        rig.grid->setCell(c.column, c.row, 0, c.input, c.side, 1); // Osc1, active in (0, 0)
        EXPECT_EQ(rig.name(0, 0), "Osc1");
        EXPECT_EQ(rig.cell(0, 0).flags & 0x3u, 0x2u);
        EXPECT_FALSE(rig.processed(0));
        // Switches Osc1 on again, since the refusal just turned it off and the next case must
        // start from a running module.
        rig.grid->setCellActive(0, 0, 1);
        ASSERT_TRUE(rig.processed(0));
    }
}

TEST(GridCircuitCells, ClearCellsStopsEveryModule)
{
    GridRig rig(kSix);
    rig.grid->setCellActive(1, 0, 1);
    ASSERT_EQ(rig.runCount(), 2);
    rig.grid->clearCells(0);
    EXPECT_EQ(rig.runCount(), 0);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(rig.a().cells[i].flags & 0x3u, 0x2u);
}

// In a fixed cell clearing sets neither state bit: both low bits end at 0, where an ordinary cell
// would end at 2. The mark itself survives.
TEST(GridCircuitCells, FixedCellsCannotBeCleared)
{
    GridRig rig(kSix);
    rig.grid->fixAllCells();
    rig.grid->clearCells(0);
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(rig.a().cells[i].flags & 0x3u, 0u) << i;
        EXPECT_EQ(rig.a().cells[i].flags & G::kCellFixed, G::kCellFixed);
    }
}

// Row 16 and column 4 are the first values past the structure. It is compared as a whole, so a
// write to a neighbouring cell would show too.
TEST(GridCircuitCells, SetCellActiveOutsideTheCellsIsIgnored)
{
    GridRig rig(kSix);
    rig.grid->applyGrid();
    const GridStructure before = rig.a();
    rig.grid->setCellActive(16, 0, 1);
    rig.grid->setCellActive(0, 4, 1);
    rig.grid->setCellActive(-1, -1, 1);
    EXPECT_EQ(std::memcmp(&before, &rig.a(), sizeof(GridStructure)), 0);
}

// ---------------------------------------------------------------------------------------------
// Running

TEST(GridCircuitRun, RunsTheActiveModulesInOrder)
{
    // Cell (1, 1) holds Chor, so the run list is Osc1 and Chor. The counters are zeroed after the
    // setup, so that they count just the one render below.
    GridRig rig(kSix);
    rig.grid->setCellActive(1, 1, 1);
    for (GridModule* m : rig.modules)
        m->calls = 0;
    rig.render();
    EXPECT_EQ(rig.modules[0]->calls, 1);
    EXPECT_EQ(rig.modules[5]->calls, 1);
    EXPECT_EQ(rig.modules[1]->calls, 0);
    EXPECT_EQ(rig.modules[0]->lastStart, 1);
    EXPECT_EQ(rig.modules[0]->lastCount, 2);
}

// Bit 0x20 starts clear for the first module even when the grid's record arrives with it set. Each
// module receives what the one before it left, and the value after the last one replaces the bit
// in the grid's record. In the second render nobody raises it, so the bit passed in comes back
// cleared.
TEST(GridCircuitRun, Bit5TravelsFromModuleToModuleAndBack)
{
    GridRig rig(kSix);
    rig.grid->setCellActive(1, 1, 1); // Osc1 then Chor
    rig.modules[0]->raiseCarry = true;
    circuitModule own = rig.render(3 | 0x20);
    EXPECT_FALSE(rig.modules[0]->sawCarry); // the first starts without it
    EXPECT_TRUE(rig.modules[5]->sawCarry);
    EXPECT_EQ(own.switches & 0x20u, 0x20u);
    rig.modules[0]->raiseCarry = false;
    own = rig.render(3 | 0x20);
    EXPECT_FALSE(rig.modules[5]->sawCarry);
    EXPECT_EQ(own.switches & 0x20u, 0u);
}

TEST(GridCircuitRun, VoiceFieldsComeFromTheGridsRecord)
{
    GridRig rig(kSix);
    rig.grid->applyGrid();
    // Voice offset 6 counts four-byte values, so the module sees its stored pointer moved on by
    // six of them. The 8 channels are those of the whole grid, 4 columns of 2. The shift is made
    // on a copy; applied to the stored record, it would add up from span to span.
    rig.render(3, 6, 5);
    const auto* stored = static_cast<const int32_t*>(rig.record(0)->voiceData);
    EXPECT_EQ(rig.modules[0]->seenVoiceData, stored + 6);
    EXPECT_EQ(rig.modules[0]->seenVoice, 5);
    EXPECT_EQ(rig.modules[0]->seenChannels, 8);
    EXPECT_EQ(rig.record(0)->voiceData, stored); // the stored record keeps its pointer
}

TEST(GridCircuitRun, BypassWritesCountAndStartOnly)
{
    GridRig rig(kSix);
    rig.grid->applyGrid();
    *static_cast<int32_t*>(rig.grid->getParameterPointer(rig.b() + 1)) = 1;
    rig.modules[0]->calls = 0;
    auto* voice = static_cast<int32_t*>(rig.grid->getVoiceData(0));
    // -9 marks both words as unwritten. A bypassed grid still has to store the span there, count
    // first and start second, but it runs no module.
    voice[0] = voice[1] = -9;
    rig.render();
    EXPECT_EQ(voice[0], 2);
    EXPECT_EQ(voice[1], 1);
    EXPECT_EQ(rig.modules[0]->calls, 0);
}

// A voice writes a cell's switch fade back to the stored record as it moved in the voice's copy:
// a running fade ends there; a voice whose copy was not fading leaves the stored fields alone, so
// another lane's fade written back while it runs the cell stands.
TEST(GridCircuitRun, CellFadeWrittenBackOnlyFromARunningFade)
{
    struct Case
    {
        uint8_t fading;
        float position;
        bool writtenMeanwhile; // the module, as another lane, writes the stored fade's end
        uint8_t wantFading;
        float wantPosition;
    };
    // an off-fade of no length ends at full dry in one span
    for (const Case& c : {Case{1, 0.5f, false, 0, 1.f}, Case{0, 0.25f, true, 0, 1.f}})
    {
        GridRig rig(kSix);
        rig.grid->applyGrid();
        circuitModule& stored = *rig.record(0);
        stored.fading = c.fading;
        stored.fadeDirection = 1;
        stored.fadeTime = 0.f;
        stored.fadePosition = c.position;
        rig.modules[0]->fadeEndsMeanwhile = c.writtenMeanwhile ? &stored : nullptr;
        rig.modules[0]->calls = 0;
        rig.render();
        EXPECT_EQ(rig.modules[0]->calls, 1) << int(c.fading);
        EXPECT_EQ(stored.fading, c.wantFading) << int(c.fading);
        EXPECT_EQ(stored.fadePosition, c.wantPosition) << int(c.fading);
    }
}

TEST(GridCircuitRun, PlainProcessWithoutEngineEntries)
{
    GridRig rig(kSix);
    EXPECT_EQ(rig.grid->getProcessFunction(&rig.engine.globals), &HB_GridCircuit::gridProcessPlain);
}

// ---------------------------------------------------------------------------------------------
// Script methods

TEST(GridCircuitScript, MethodFactoryByFirstComponent)
{
    // The component has to match as a whole, so "set" gives nothing although "setCell" begins with
    // it, and a path of 0 components gives nothing either. The method is the caller's to delete.
    GridRig rig(kSix);
    char path[2][32] = {};
    struct Case
    {
        const char* component;
        int32_t count;
        const char* logged; // none: no method
    };
    const Case cases[] = {{"setCell", 1, "okay, let's do GridSetCell()"},
                          {"clear", 2, "okay, let's do GridClearCells()"},
                          {"set", 1, nullptr},
                          {"setCell", 0, nullptr}};
    for (const Case& c : cases)
    {
        std::memset(path, 0, sizeof(path));
        std::strncpy(path[0], c.component, 31);
        LogCapture log;
        HB_AudioObjectMethod* method = rig.grid->createScriptMethod(path[0], c.count);
        EXPECT_EQ(method != nullptr, c.logged != nullptr) << c.component;
        if (c.logged)
        {
            EXPECT_TRUE(log.contains(c.logged));
        }
        delete method;
    }
    EXPECT_EQ(rig.grid->createScriptMethod(nullptr, 1), nullptr);
}

// A target index outside the list is brought back to a valid target, whether it is too high (5) or
// negative (-3). callFloat returns 0 without touching the grid; the work is done in call.
TEST(GridCircuitScript, SetCellAndClearReachTheSelectedGrid)
{
    GridRig rig(kSix);
    rig.grid->applyGrid();
    GridSetCell setCell;
    EXPECT_STREQ(setCell.signature, "IIIIIII");
    EXPECT_EQ(setCell.call(), 1); // no targets: nothing happens
    setCell.addTarget(rig.grid);
    setCell.indexValues[0] = 5; // beyond the targets: the last one
    // In the order of setCell: column 1, row 1, module 3 (Dly), input column 0, side-chain column
    // 0, and the on state as the sixth.
    const int32_t args[] = {1, 1, 3, 0, 0, 0};
    for (int32_t i = 0; i < 6; ++i)
        setCell.arguments[i].i = args[i];
    EXPECT_EQ(setCell.call(), 1);
    EXPECT_EQ(rig.name(1, 1), "Dly");
    EXPECT_EQ(rig.cell(1, 1).flags & G::kCellActive, G::kCellActive); // active although argument 6 is 0
    LogCapture log;
    EXPECT_EQ(setCell.callFloat(), 0.f);
    EXPECT_TRUE(log.contains("GridSetCell::callFloat"));
    EXPECT_EQ(rig.name(1, 1), "Dly");

    GridClearCells clear;
    clear.addTarget(rig.grid);
    clear.indexValues[0] = -3;
    EXPECT_EQ(clear.callFloat(), 0.f);
    // Osc1 and Dly are still running here, which shows that callFloat cleared nothing before call
    // does.
    EXPECT_EQ(rig.runCount(), 2);
    EXPECT_EQ(clear.call(), 1);
    EXPECT_EQ(rig.runCount(), 0);
}

} // namespace
