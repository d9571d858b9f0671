#pragma once
/* The grid circuit: modules in the cells of a grid of at most 16 rows by 4 columns.

   Each column is an audio lane of `channels per cell` adjacent channels. Modules run row by row,
   left to right; a module writes into its own column and reads from the column its cell names,
   so it takes what the modules above it in that column left there.

   The layout is a GridStructure record (780 bytes) published as the complex parameter "Grid".
   It comes from presets, the patch text and the editor and is therefore untrusted: applyGrid
   checks the tag and the counts, bounds every name to its 8 bytes and drops names that are not
   modules of this grid before it rewrites the run list, channel offsets and process bits.

   Structures: the current one (the "Grid" storage, what runs), the home one (every added
   module's key at its home cell: the list that layouts are checked against) and the default
   one (the "DefGrid" storage, the current structure as it was at setup).

   Threads: construction, add and setup run on the engage thread; applyGrid and the operations
   that end with it run where parameter changes and script calls arrive, without a lock; the
   process functions run on the render or voice threads, allocate nothing and take no lock. */

#include "Model/HB_Circuit.h"
#include "Model/HB_GridStructure.h"
#include "Model/HB_SimpleAudioObject.h"
#include "Model/HB_VoiceGroupCall.h"
#include "Script/HB_AudioObjectMethod.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class HB_GridCircuit : public HB_CircuitObject
{
  public:
    // Cell flags, stored in presets: never renumber.
    static constexpr uint32_t kCellActive = 0x1;
    static constexpr uint32_t kCellCleared = 0x2;
    static constexpr uint32_t kCellTypeFlag4 = 0x4;
    static constexpr uint32_t kCellNoType8 = 0x8;
    static constexpr uint32_t kCellInputColumn0 = 0x100; // << column, one-hot
    static constexpr uint32_t kCellInputMask = 0xF00;
    static constexpr uint32_t kCellAdded = 0x1000;
    static constexpr uint32_t kCellSideChain = 0x2000;
    static constexpr uint32_t kCellSideColumn0 = 0x4000; // << column, one-hot
    static constexpr uint32_t kCellSideMask = 0x3C000;
    static constexpr uint32_t kCellFixed = 0x80000;
    static constexpr uint32_t kCellUnpaired = 0x100000;
    static constexpr uint32_t kCellTwoInputs = 0x200000;
    static constexpr uint32_t kCellFourInputs = 0x800000;
    static constexpr uint32_t kCellFourOutputs = 0x3000000;
    static constexpr uint32_t kCellPlaceMask = 0x70000000; // not carried when a module is placed

    // Own parameters after the circuit's; module states follow. Stored in presets: never renumber.
    enum OwnParameter
    {
        kParamGrid,
        kParamBypass,
        kParamGroupStore,
        kParamDefaultGrid,
        kParamCustomOrder,
        kParamModulatorOrder,
        kNumOwnParameters
    };
    static_assert(kNumOwnParameters == 6);

    static constexpr int32_t kGroupStoreSize = 4096;

    HB_GridCircuit(HB_AudioMan* owner, const char* name, int32_t channelsPerCell, int32_t channelBase,
                   int32_t columns, int32_t rows);
    // Whether a grid holds the module: a grid prepares the modules it places (prepareToRun), so
    // such a module waits for that; any other is built at init.
    static bool holds(const HB_AudioObject& module);
    ~HB_GridCircuit() override;

    void add(HB_Tree* child) override;
    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override;
    void setup(globalData* g) override;
    const HB_parameter* getParamInfo(int32_t index) override;
    void* getParameterPointer(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    bool setComplexParameterDefault(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    // Bypassed or while its structure is rebuilt, the grid runs none of its modules: nothing to step.
    bool canStepSilence(const circuitModule& record, const globalData& g, int32_t subBlock) noexcept override;
    void stepSilence(circuitModule& record, const globalData& g, int32_t blocks,
                     int32_t subBlock) noexcept override;
    void activate() override;
    // path: components of 32 characters after the module's name; the caller owns the result.
    HB_AudioObjectMethod* createScriptMethod(const char* methodPath, int32_t pathLength) override;

    virtual void markUnpairedCells();
    virtual void setShortNamesToCurrent();
    virtual void applyGrid();
    virtual void clearCells(int32_t unused);
    virtual void setCell(int32_t column, int32_t row, int32_t moduleIndex, int32_t inputColumn,
                         int32_t sideChainColumn, int32_t active);
    virtual void fixAllCells();
    virtual void setCellActive(int32_t row, int32_t column, int32_t on);
    // Main thread (the engine's idle): maps the memory of modules a real-time thread placed.
    void finishPreparations();

    // With the pre and post entries of the circuit's engine-wide modulation rows.
    static void gridProcess(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    static void gridProcessPlain(int32_t* start, int32_t* count, circuitModule* record,
                                 globalData* g) noexcept;

    // One voice of a group the voice circuit renders: its copy of the grid's record, its span and data.
    using GroupVoice = HB_VoiceGroupCall;
    static constexpr int32_t kMaxGroupVoices = 4;
    // Voices runGroup takes in one call (a voice circuit's whole lane): each cell runs for all of
    // them before the next cell, so its code is fetched once for them; four at a time where the
    // cell's module has a four-voice form.
    static constexpr int32_t kMaxGroupCalls = 32;
    // Whether runGroup takes voices of this record: a grid's own, without entries of the
    // engine-wide modulation rows (they write targets the voices share).
    static bool runsGroups(const circuitModule& record) noexcept;
    // The voices of one grid together: one structure walk, then cell by cell each voice in turn;
    // each voice's work and the order of its steps as the process function's for that voice.
    static void runGroup(GroupVoice* voices, int32_t voiceCount) noexcept;

    GridStructure& getCurrentStructure() { return mCurrent; }
    const GridStructure& getHomeStructure() const { return mHome; }
    const GridStructure& getDefaultStructure() const { return mDefault; }
    int32_t getColumns() const { return mColumns; }
    int32_t getRows() const { return mRows; }
    int32_t getOwnParameterCount() const { return mOwnParameterCount; }

  protected:
    // Any column's first channel: a layout may place each cell in any column and route its input
    // and side chain from any, without the render stopping.
    uint64_t getRecordFirsts(const circuitModule& record) override;
    // a cell's copy may write at any place its cell moves to
    uint64_t getFadeOutputFirsts(const circuitModule& record) override { return getRecordFirsts(record); }

  private:
    int32_t* bypassValue(); // in the data block after the circuit's part, none before memory
    int32_t circuitParameterCount() { return getNumParameters() - mOwnParameterCount; }
    int32_t findRecordByKey(const char* name);
    // The modules of the structure's active cells prepare to run (HB_AudioObject::prepareToRun)
    // before the run list changes: walkers leave the grid alone while an edit lasts, and a module
    // placed now must take no fault in its first block.
    void prepareActiveCells();
    static void runGrid(int32_t* start, int32_t* count, circuitModule* record, globalData* g,
                        bool withEntries) noexcept;
    // One voice's steps of runGrid: before the cells (false when bypassed), a cell, after them.
    bool beginGridVoice(int32_t start, int32_t count, circuitModule& record, globalData* g,
                        bool withEntries) noexcept;
    static circuitModule* collectedRecord(DataHeader& header, int32_t p) noexcept; // none ends the list
    // Collected record p (stored, as collectedRecord found it) for one voice.
    static void runCell(DataHeader& header, int32_t p, circuitModule& stored, int32_t* start, int32_t* count,
                        const circuitModule& record, globalData* g, uint32_t& carried) noexcept;
    // Writes over copy a cell's record as one voice runs it: the stored one with the voice's own
    // fields.
    static void copyCell(circuitModule& __restrict copy, const circuitModule& stored,
                         const circuitModule& record, uint32_t carried) noexcept;
    // A cell (stored, collected record p) for four running voices through its module's four-voice
    // form, when the cell is not fading, is not timed and, if modulated, takes each voice's
    // modulation on a copy of its block; false, having done nothing, otherwise.
    static bool runCellFourVoices(DataHeader& header, int32_t p, const circuitModule& stored,
                                  GroupVoice* voices, uint32_t* carried) noexcept;
    // A modulated cell's four voices: each voice's copy modulated, then one four-voice call (or,
    // when the module declines, each voice's own call in turn), then each voice's outputs published.
    static void
    runModulatedFourVoices(HB_GridCircuit& grid,
                           const HB_SimpleAudioObject::VoiceBlock (&blocks)[kMaxGroupVoices]) noexcept;
    // Works out mCellWrites from the records' output offsets (setup, applyGrid).
    void noteCellWrites() noexcept;
    static constexpr int32_t kFourVoiceCopyBytes =
        2048; // per voice, on the stack: larger blocks run per voice
    // written: the channels its cells may have written (mCellWrites), which its record forgets.
    void endGridVoice(int32_t start, int32_t count, circuitModule& record, globalData* g, uint32_t carried,
                      uint64_t written, bool withEntries) noexcept;

    // build thread: set at construction and add
    int32_t mColumns;
    int32_t mRows;
    int32_t mChannelsPerCell;
    // parameter storage: written by the parameter manager and the grid's operations
    GridStructure mCurrent{};
    GridStructure mHome{};
    GridStructure mDefault{};
    uint8_t mFixedCells = 0;
    bool mStructureApplied = false; // the run list is a structure's, not setup's every record
    int32_t mOwnParameterCount = kNumOwnParameters;
    float mModuleStates[GridStructure::kNumCells] = {}; // by record index: 1.0 while processed
    std::vector<HB_parameter> mStateDescriptions;       // built on demand by getParamInfo
    uint8_t mGroupStore[kGroupStoreSize] = {};
    int32_t mCustomOrder[GridStructure::kNumCells][2];
    int32_t mModulatorOrder[GridStructure::kNumCells];
    // By record index (a collected index is below 128): the channels (bit c: channel c) its cell may
    // write, a switch fade's included: from its output offset as wide as its module's channels or
    // the cell's, every channel for a module of four outputs. A voice's run of the cell clears them in
    // its plusZeroChannels once the cells ran. Written where the output offsets are, inside the
    // structure's edit.
    uint64_t mCellWrites[128];
};

// The script-callable methods of a grid ("setCell", "clear"); a call reaches the target grid
// the script's index selects (HB_AudioObjectMethod), none when that target is not a grid.
class GridSetCell : public HB_AudioObjectMethod
{
  public:
    // setCell(column, row, module index, input column, side-chain column, unused): always active.
    GridSetCell();
    int32_t call() override;
    float callFloat() override;
};

class GridClearCells : public HB_AudioObjectMethod
{
  public:
    GridClearCells(); // clear(unused)
    int32_t call() override;
    float callFloat() override;
};
