#pragma once
/* HB_ModulationGraph: a circuit of modulators that feed each other.

   A module that reads a modulation source must run after the module producing it in the same
   sub-block, or it reads the previous sub-block's value. Once per host block update() builds the
   dependency graph of the circuit's collected modules (an edge from producer A to reader B when
   one of B's integer source selectors names an output of A, or when an entry attached to an
   active B names an output of A as source or via), groups modules that depend on each other in a
   cycle (strongly connected components, Tarjan), orders the groups (Kahn) and writes the run
   order into a record after the circuit's own data. process() then runs the modules in that
   order; a modulator that nobody reads and that would only mark its output idle gets just that
   idle run (HB_UnusedRun), which leaves its state as the full call would. In the quiet voice (below)
   one that matrix slots modulate gets it too, while leaving out the slots' calls keeps their voice
   state (no restart, trigger or slew moving, HB_ModMatrix::getRestingAmount): the unread call
   ignores the modulated values, and the slots' display sums get what the calls would add. A sounding voice's
   run does the same where its record carries kUnreadModulatorsIdleBit (the voice circuit sets it unless
   told to run everything, as the tests that compare both do). Members of a cycle
   keep their run-list order: later members read the earlier ones' values of this sub-block, earlier members
   the later ones' of the previous sub-block. In the finished voice the engine shows (the voice circuit marks
   its record kQuietVoiceBit), a module that offers a rest (HB_RestRun) skips the calls whose whole
   effect its rest stamp reproduces (HB_ModulatorRest). An inactive module switched off whose call
   does nothing (HB_SwitchedModulator) gets an idle run that does nothing, read or not; whether it
   is switched off belongs to the key, and the module counts a routing change when that changes.

   ModulationGraphSorter does the ordering on fixed-size tables, so neither update nor process
   allocates. Reading the "Graph" parameter's data gives the editor a description of the order.
   The entries attached to the modules are relinked by the render, so the description is built
   where the links hold still: while the host may process (HB_AudioMan::hostMayProcess) the reader
   asks and the audio thread's next update answers into a buffer of its own (idle, requested,
   building, ready); the reader copies a ready answer and meanwhile keeps the last one, never
   waiting. Otherwise no render runs or can start, and the reader builds it itself (update(true)).

   Most blocks change nothing: while the engine's routing count (modules switched, run lists
   edited, whole-number values stored, targets changed, active modules collected) stands where the
   last update read it, the selectors the parameter manager does not store still hold their values
   and the run order is as written, the order stands without another look. Otherwise update(false)
   gathers what the graph is made of (the collected list and its activity, each node's outputs,
   the selectors' values and the sources of the entries attached to active nodes) into a key; when
   the key and the written run order are those of the last update, the order stands.

   Threads: update runs on the audio thread before any module of the block; process runs in the
   voice circuit's rendering, possibly on voice workers, and only reads the run-order record. The
   description is read on the editor's thread, which is the host's main thread. */

#include "Core/Params/ModGraphRecord.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModulationEntry.h"
#include "Model/HB_ModulatorRest.h"

class HB_ModMatrix;
class HB_SwitchedModulator;

#include <array>
#include <atomic>
#include <cstdint>

// Orders the nodes of a dependency graph: cycles become one group whose members keep ascending
// node order, groups are ordered so that producers come first, ties in ascending group number.
class ModulationGraphSorter
{
  public:
    static constexpr int32_t kMaxNodes = 64;
    static constexpr int32_t kMaxEdges = 128; // per node: every distinct dependent fits

    // The nodes that must run after one node, in the order they were found.
    struct Adjacency
    {
        int32_t count = 0;
        std::array<uint8_t, kMaxEdges> nodes{};

        bool contains(int32_t node) const noexcept;
        // Appends node; a repeated node only while half the room is free, so a new one always fits.
        void append(int32_t node) noexcept;
    };

    // Strongly connected components, numbered in the order they complete; returns their count.
    int32_t findSCCs(const Adjacency* lists, int32_t nodeCount) noexcept;
    // Writes the nodes in run order into order (nodeCount entries); returns nodeCount clamped to
    // 0..kMaxNodes.
    int32_t sortNodes(const Adjacency* lists, int32_t nodeCount, int32_t* order) noexcept;

    int32_t getComponentCount() const noexcept { return mComponentCount; }
    // Members of component c as found (pop order); size in count.
    const uint8_t* getComponent(int32_t c, int32_t* count) const noexcept;

  private:
    void visit(const Adjacency* lists, int32_t a) noexcept;
    // Kahn over the component graph; writes the component order into mComponentOrder.
    void orderComponents(int32_t nodeCount, const Adjacency* lists) noexcept;

    int32_t mNodeCount = 0; // of the latest findSCCs; edges to other nodes are ignored
    int32_t mCounter = 0;
    int32_t mStackSize = 0;
    int32_t mComponentCount = 0;
    std::array<int32_t, kMaxNodes> mIndex{};
    std::array<int32_t, kMaxNodes> mLow{};
    std::array<uint8_t, kMaxNodes> mOnStack{};
    std::array<uint8_t, kMaxNodes> mStack{};
    std::array<uint8_t, kMaxNodes> mComponentOf{};
    std::array<uint8_t, kMaxNodes> mMembers{};         // components one after the other
    std::array<int32_t, kMaxNodes + 1> mFirstMember{}; // component c: mMembers[first[c]..first[c+1])
    std::array<uint64_t, kMaxNodes> mSuccessors{};     // bit d: an edge to component d
    std::array<int32_t, kMaxNodes> mInDegree{};
    std::array<uint8_t, kMaxNodes> mComponentOrder{};
};

class HB_ModulationGraph : public HB_CircuitObject
{
  public:
    static constexpr int32_t kMaxNodes = ModulationGraphSorter::kMaxNodes;
    static constexpr int32_t kMaxSources = 128;       // source numbers the source map holds
    static constexpr int32_t kRecordEnd = 128;        // record indexes from here on end a run list
    static constexpr int32_t kMaxSelectors = 1024;    // selector indexes of all modules together
    static constexpr int32_t kExtraVoiceDataSize = 4; // bytes after the circuit's voice data
    // words of the key: the header, two per node, every selector, and per active node one per
    // applied entry and an end mark
    static constexpr int32_t kMaxKeyWords =
        4 + 2 * (kMaxNodes + 1) + kMaxSelectors + kMaxNodes * (ModulationEntry::kMaxApplied + 1);

    enum Parameter : int32_t
    {
        kParamChunky, // "Render in Chunks": stored only, nothing reads it
        kParamGraph,  // complex; its data is the description record
        kNumParameters
    };

    // After the circuit's own data: the order process() runs the modules in.
    struct RunOrder
    {
        int32_t chunky; // storage of "Chunky"
        int32_t count;  // entries; 0: run the circuit's collected list
        uint8_t records[kMaxNodes];
        uint8_t active[kMaxNodes]; // run with the modulation pass
    };
    static_assert(sizeof(RunOrder) == 136);

    // The data of "Graph", copied whole to the editor.
    using Description = ModGraphRecord;
    static_assert(kMaxNodes == ModGraphRecord::kMaxEntries);

    HB_ModulationGraph(HB_AudioMan* owner, const char* name, int32_t channels, int32_t channelBase);

    // describe false: answers a request for the description, then writes the run order (audio
    // thread, once per host block); true: fills the reader's description instead (no render runs).
    void update(bool describe) noexcept;

    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override;
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void* getParameterData(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    bool isModulationSource() override;

    // The graph's run: the modules in the run order (or the collected list), each through a copy
    // of its record set up for the calling voice.
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override;

    // process for the quiet voice's record in a step through silence, with moving the rows that move outside
    // the graph (HB_ModulationGraphQuiet.cpp); false, having done nothing, outside the run order
    bool processStillStep(int32_t start, int32_t count, circuitModule& record, globalData& g,
                          const uint64_t (&moving)[2]) noexcept;
    RunOrder* getRunOrder() noexcept;
    const Description& getDescription() const { return mDescription; }
    const HB_ModulatorRest& getRest() const noexcept { return mRest; }
    // Runs of modulated positions left at their idle run since construction.
    uint64_t getIdledPasses() const noexcept;

  private:
    struct Node
    {
        int32_t record; // the circuit's record index
        int32_t active; // the collected activity flag
        HB_AudioObject* module;
        HB_ProcessFunction empty; // an inactive node's call that does nothing now (its module switched off)
    };

    struct SelectorList
    {
        int32_t first = 0; // into mSelectors
        int32_t count = 0;
    };

    // The tables one update works on: one for the run order, one for the description.
    struct Workspace
    {
        int32_t nodeCount = 0;
        std::array<Node, kMaxNodes> nodes{};
        std::array<ModulationGraphSorter::Adjacency, kMaxNodes> dependents{};
        std::array<int16_t, kMaxSources> producer{}; // node producing source s, -1 none
        std::array<int32_t, kMaxNodes> order{};
        ModulationGraphSorter sorter;
        // what order was sorted from (-1: order is not a sort); an unchanged graph keeps its order
        int32_t sortedCount = -1;
        std::array<ModulationGraphSorter::Adjacency, kMaxNodes> sortedDependents{};

        bool isSortedGraph() const noexcept;
        void sort() noexcept;
    };

    // Selector lists of every record, once (either thread may be first); false while unavailable.
    bool ensureSelectorLists() noexcept;
    void buildSelectorLists() noexcept;
    float selectorValue(int32_t i) noexcept;
    // Nodes from the collected list and the producer of every source.
    void collectNodes(Workspace& w) noexcept;
    void addSelectorEdges(Workspace& w, int32_t k) noexcept;
    void addEntryEdges(Workspace& w, int32_t k) noexcept;
    void writeRunOrder(const Workspace& w) noexcept;
    // Gathers the run key into the unused half; true when it and the run order are the last ones.
    bool isUnchanged(bool withSelectors) noexcept;
    // True when the routing count is the one read before the last key was gathered, the loose
    // selectors hold their values and the run order is as written.
    bool standsUncounted(uint64_t changes) noexcept;
    bool orderAsWritten() noexcept;
    // Reads the loose selectors' keys into mLooseKeys; true when none changed.
    bool refreshLooseKeys() noexcept;
    uint64_t* gatherNodeKey(int32_t index, int32_t activity, const circuitModule& record, bool withSelectors,
                            uint64_t* out, const uint64_t* end) noexcept;
    uint64_t selectorKey(int32_t i) noexcept;
    static uint64_t* gatherEntryKey(HB_AudioObject* module, uint64_t* out) noexcept;
    // The graph of the circuit as it stands into w, its order sorted.
    void buildGraph(Workspace& w, bool withSelectors) noexcept;
    void writeDescription(const Workspace& w, Description& out) noexcept;
    // Audio thread: builds the requested description into mAnswer.
    void answerRequest(bool withSelectors) noexcept;
    // Reader thread: the description into mDescription, from an answer or built here.
    void readDescription() noexcept;
    // A module's output rows within the source map, as publishOutputs walks them.
    struct OutputRows
    {
        int16_t first = 0, end = 0; // [first, end)
    };
    // Runs one module of the order with a copy of its record set up for the calling voice.
    // rest: the quiet voice's rest slot of position p, or none.
    static void runPosition(HB_ModulationGraph* graph, const circuitModule& own, const circuitModule& record,
                            bool active, int32_t start, int32_t count, globalData* g, uint32_t& running,
                            HB_ModulatorRest* rest, const HB_RestRun& restRun, int32_t p) noexcept;
    // runPosition without a rest (a sounding voice's run): no gate, no pass key. rows: the
    // position's output rows as written beside the run order, published at x; null: the module's
    // rows as it gives them.
    static void runWithoutRest(HB_ModulationGraph* graph, const circuitModule& own,
                               const circuitModule& record, bool active, int32_t start, int32_t count,
                               globalData* g, uint32_t& running, const OutputRows* rows, int32_t x) noexcept;
    // Whether runModule would only call the record's process and publish its outputs: the module
    // processed, neither fading nor timed, and no use of it awake (its pass would apply nothing).
    static bool runsWithoutPass(const circuitModule& record) noexcept;
    // The record as a voice's run hands it to the module: own's voice fields and the ended bit so far.
    static circuitModule voiceCopy(const circuitModule& own, const circuitModule& record,
                                   uint32_t running) noexcept;
    static bool passRestGate(void* context, circuitModule& record, int32_t start, int32_t count,
                             globalData& g) noexcept;
    static void publishOutputs(HB_AudioObject* module, int32_t start, int32_t count, globalData* g) noexcept;
    static OutputRows outputRowsOf(const HB_AudioObject& module) noexcept;
    // publishModulationOutputs and publishOutputs of a module whose output rows are known, at
    // control index x: the same values (the first with its marks and the zeros of rows the
    // buffers lack), without asking the module.
    static void publishMarkedRows(const HB_AudioObject& module, OutputRows rows, int32_t x,
                                  globalData& g) noexcept;
    static void publishRows(OutputRows rows, int32_t x, globalData& g) noexcept;
    // The call of an inactive node at record index that does nothing while its module is switched
    // off (HB_SwitchedModulator), else null.
    HB_ProcessFunction emptyCallOf(int32_t index, int32_t activity,
                                   const circuitModule& record) const noexcept;
    // The idle run of such a node: its call does nothing, so neither does its idle run.
    static void idleSwitchedOff(const circuitModule& record, globalData& g) noexcept;
    // The calling record's globalData::activeSignal words 0 and 1, read once a call.
    struct InUseWords
    {
        uint32_t word[2] = {};
    };
    // Whether position p's module stands still while nobody reads it: it offers an idle run for the
    // function it runs, it does not fade, and the same test of the same word as its own call makes
    // finds it unread.
    bool mayIdle(int32_t p, const circuitModule& record, const InUseWords& words) const noexcept;
    // The idle run of a position that mayIdle and that runs without the modulation pass; x: the
    // sub-block's control index, which its outputs are published at.
    void runIdle(int32_t p, const circuitModule& record, int32_t x, globalData& g) const noexcept;
    // A position's idle run as planned for the block by planIdleRuns: without process, the position
    // takes the road through mayIdle. A call takes the planned run while the position still holds
    // the record, the record still runs process and does not fade.
    struct PlannedIdle
    {
        const circuitModule* at = nullptr;         // the record the position held, in the plan's table
        HB_ProcessFunction process = nullptr;      // the record's function the idle run stands for
        HB_UnusedRun::IdleFunction idle = nullptr; // null: its whole effect is flagRow's mark
        int16_t flagRow = 0;                       // the row marked inactive; 0 none
        OutputRows rows;                           // published, within the plan's signal count
        int32_t record = -1;                       // at's index; -1 unplanned
    };
    // What the planned runs hold for: the routing count, the run orders written, the engine's in-use
    // words, the record table and the signal count when they were planned. A voice's call takes
    // them only with the same words, table and signal count, and gate flags to mark.
    struct IdlePlan
    {
        bool valid = false;
        uint64_t changes = kNotCounted;
        uint64_t orders = 0;
        InUseWords words;
        const circuitModule* records = nullptr;
        int32_t recordCount = 0;
        int32_t signalCount = 0;

        bool holdsFor(const IdlePlan& other) const noexcept;
    };
    // Audio thread, at the end of each update: plans the idle runs of the positions that are unread
    // under the engine's in-use words and run without the modulation pass, afresh when anything
    // the plan holds for moved.
    void planIdleRuns(uint64_t changes) noexcept;
    // The planned runs for a voice's call with these words and g, or null.
    const PlannedIdle* plannedFor(const circuitModule* records, int32_t recordCount, const InUseWords& words,
                                  const globalData& g) const noexcept;
    // The planned idle run of a position that holds the record at index, when the plan still holds
    // for that record: true having run it.
    static bool runPlannedIdle(const PlannedIdle& planned, int32_t index, int32_t x, globalData& g) noexcept;
    // The plan's runs at once, which a call makes before the positions they leave while the run
    // order stands as planned and every planned record still runs its process and does not fade: an
    // unread module's run touches only its own rows, which nothing in the order reads. So the
    // idle calls come first, in position order, then the marks, then the rows published, in runs
    // of rows end to end (one for a planned position at most, so they always fit).
    struct PlannedSteps
    {
        struct Check
        {
            const circuitModule* at;
            HB_ProcessFunction process;
        };
        struct Call
        {
            const circuitModule* at;
            HB_UnusedRun::IdleFunction idle;
        };
        // an unread modulated position whose module's uses all rest: runIdleWithPass's run, which
        // gathers no slot, when the calling record lets passes rest
        struct Pass
        {
            const circuitModule* at;
            HB_AudioObject* module;
            HB_ProcessFunction process;
            HB_UnusedRun::IdleFunction idle; // null: its whole effect is flagRow's mark
            int16_t flagRow;                 // the row marked inactive; 0 none
            int32_t position;
            uint64_t rows; // its rows (rowBits) when its idle run writes none (no call), else 0
        };
        // a position left to run while every pass is made: it runs as unplanned, its tests made
        struct Left
        {
            const circuitModule* at;
            uint8_t position;
            uint8_t active;
        };
        std::array<Check, kMaxNodes> checks{};
        std::array<Call, kMaxNodes> calls{};
        std::array<OutputRows, kMaxNodes> flags{}; // the rows marked inactive, in runs of rows
        std::array<OutputRows, kMaxNodes> rows{};
        std::array<Pass, kMaxNodes> passes{};
        int32_t checkCount = 0, callCount = 0, flagCount = 0, rowCount = 0; // flagCount, rowCount: runs
        int32_t passCount = 0;
        // while every pass is made (none, or all resting where passes may rest), at once: the flags
        // with the passes' marks, the passes' calls, their rows and the rows they leave unwritten;
        // then the unplanned positions in order, up to where the order ends
        std::array<OutputRows, kMaxNodes> madeFlags{};
        std::array<Call, kMaxNodes> passCalls{};
        // the passes' rows as runModule publishes them: those the signal count holds, then those past it
        std::array<OutputRows, kMaxNodes> shown{};
        std::array<OutputRows, kMaxNodes> shownPast{};
        std::array<Left, kMaxNodes> left{};
        int32_t madeFlagCount = 0, passCallCount = 0, leftCount = 0; // madeFlagCount: runs
        int32_t shownCount = 0, shownPastCount = 0;                  // runs
        uint64_t madePasses = 0;    // bit k: pass k; every pass made when the resting ones are these
        uint64_t passUnwritten = 0; // the passes' rows their runs leave unwritten
        RunOrder order{};       // count and records as planned; count -1: no steps
        uint64_t unplanned = 0; // bit p: position p is not planned
        uint64_t switchedOff = 0;   // bit p: planned position p is switched off (mSwitchedOff)
        uint64_t publishedRows = 0; // rowBits of the rows published
        uint64_t idleRows = 0;      // the rows (below 63) of the planned positions without a call
    };
    // The rows as bits (bit r: row r), bit 63 for any row from 63 on.
    static uint64_t rowBits(OutputRows rows) noexcept;
    // What a call leaves in g.idleRows: the rows it left unwritten, narrowing what the voice's
    // render noted so far.
    static void noteIdleRows(globalData& g, uint64_t rows) noexcept;
    // What a planned unused run does: its call (null where its effect is a mark or nothing), and the
    // row it marks inactive without the call (0: none).
    static HB_UnusedRun::IdleFunction idleCallOf(const HB_UnusedRun& unused) noexcept;
    static int16_t idleMarkOf(const HB_UnusedRun& unused, const circuitModule& at,
                              int32_t signalCount) noexcept;
    // Builds the steps from mPlannedIdle, the passes planned and the run order as planned.
    void planSteps(const RunOrder& run, int32_t positions, uint64_t passes) noexcept;
    // The steps while every pass is made, the planned positions' marks first in marks.
    void planMadePasses(const RunOrder& run, int32_t positions, std::array<int16_t, kMaxNodes>& marks,
                        int32_t markCount) noexcept;
    // Adds rows (none when empty) to count runs of rows, joining the last run where they go on from it.
    static void appendRun(std::array<OutputRows, kMaxNodes>& runs, int32_t& count, OutputRows rows) noexcept;
    // The module of the first planned pass that shows row s, for the alert of a row out of step.
    const HB_AudioObject* passShowing(int32_t s) const noexcept;
    // The marked rows of count planned positions (count > 0) as ascending runs, each row once.
    static int32_t flagRunsOf(int16_t* marks, int32_t count, OutputRows* runs) noexcept;
    // With the run order and every planned record as planned, makes the steps at the sub-block's
    // control index x: true, the positions left to run in `left` (mPlannedSteps.unplanned and the
    // passes not made; those made are counted in idledPasses) and the rows no step wrote in
    // `unwritten`; false having done nothing. Passes are made only when passMayRest. Rows of
    // g.standingRows hold their published values already.
    bool runPlannedSteps(const RunOrder& run, int32_t x, bool passMayRest, globalData& g,
                         uint32_t& idledPasses, uint64_t& left, uint64_t& unwritten) const noexcept;
    // Whether a planned pass's record and module stand as planned, its module running unmodulated
    // (every use resting) and unmeasured: runIdleWithPass's tests, which gather no slot then.
    static bool passRests(const PlannedSteps::Pass& pass) noexcept;
    // The same for a position with the pass, which a run may leave out only when passMayRest (the
    // quiet voice's, or one marked kUnreadModulatorsIdleBit) and modulationRests says so: true
    // when it ran idle, false having done nothing.
    bool runIdleWithPass(int32_t p, const circuitModule& record, bool passMayRest, int32_t voice,
                         int32_t start, int32_t count, globalData& g) const noexcept;
    // One matrix slot whose call for a voice would rest (HB_ModMatrix::getRestingAmount).
    struct SlotRest
    {
        HB_ModMatrix* matrix;
        const ModulationEntry* entry;
        float amount; // what the call would add
    };
    // The slots applyModulation would apply to module, in its order, when every call for voice
    // would rest: their number (0 without a pass), else -1. Host modulation keeps no state: passed
    // over when hostRests, else -1 (its amount is not asked here).
    static int32_t gatherRestingSlots(HB_AudioObject* module, int32_t voice, int32_t x, const globalData& g,
                                      bool hostRests, SlotRest* out) noexcept;
    // What the left-out calls still do: their amounts into the slots' display sums.
    static void addRestingAmounts(const SlotRest* rests, int32_t n) noexcept;
    static bool isProcessed(const circuitModule& record) noexcept;
    // Whether leaving out the modulation pass of record's run for voice changes nothing but what
    // the pass writes into the block; when it does, adds to the slots' display sums what the pass
    // would have added.
    static bool modulationRests(const circuitModule& record, int32_t voice, int32_t start, int32_t count,
                                const globalData& g) noexcept;
    // The pass key of the quiet voice's run of record (HB_ModulatorRest): the stored block, then per
    // applied slot its entry, target and amount; -1 when a slot's call must run or it does not fit.
    static int32_t gatherPassKey(const circuitModule& record, int32_t start, int32_t count,
                                 const globalData& g, SlotRest* rests, int32_t& restCount,
                                 uint8_t* out) noexcept;
    // The quiet voice's run of an active position left out before its modulation pass (its slots
    // rest and its pass key is the measured run's): true, the display sums and outputs written.
    // Otherwise false with the pass key in pass (passBytes -1: none) for the measured run.
    static bool restBeforePass(circuitModule& copy, int32_t start, int32_t count, globalData& g,
                               HB_ModulatorRest& rest, const HB_RestRun& restRun, int32_t p, uint8_t* pass,
                               int32_t& passBytes) noexcept;

    // build thread: set at construction and init
    bool mSourceChildren = false; // a child is a source that runs only while used
    // reader thread of "Graph"
    Description mDescription{};
    // the request of the reader and the audio thread's answer; the state hands the workspace and
    // the answer over (the reader builds with them only when no render can run)
    enum DescriptionState : int32_t
    {
        kDescriptionIdle,
        kDescriptionRequested, // by the reader
        kDescriptionBuilding,  // by the audio thread
        kDescriptionReady,     // for the reader
    };
    std::atomic<int32_t> mDescriptionState{kDescriptionIdle};
    Description mAnswer{};
    Workspace mDescribeWork;
    // audio thread
    Workspace mRunWork;
    // written once by the first update of either thread: 0 not built, 1 building, 2 built
    std::atomic<int32_t> mSelectorState{0};
    std::array<SelectorList, kRecordEnd> mSelectorLists{}; // by record index
    std::array<int32_t, kMaxSelectors> mSelectors{};
    // and each record's module as a switched modulator (looked up with them, once)
    struct SwitchedRecord
    {
        const HB_AudioObject* module = nullptr;
        const HB_SwitchedModulator* switched = nullptr;
    };
    std::array<SwitchedRecord, kRecordEnd> mSwitched{};
    // each selector's whole-number storage, which its current value reads; null: ask the engine
    std::array<const int32_t*, kMaxSelectors> mSelectorPlaces{};
    std::array<const float*, kMaxSelectors> mSelectorWords{}; // a loose selector's current value
    // the selectors without a place (their values change without the routing count), by index
    // into mSelectors, and their keys at the last update (audio thread)
    std::array<int16_t, kMaxSelectors> mLooseSelectors{};
    int32_t mLooseCount = 0;
    std::array<uint64_t, kMaxSelectors> mLooseKeys{};
    // audio thread, beside the run order: what each position's module does while unread (a module
    // attached to entries only while their calls would rest)
    std::array<HB_UnusedRun, kMaxNodes> mUnusedRuns{};
    std::array<OutputRows, kMaxNodes> mOutputRows{}; // and the rows its idle run publishes
    // whether each position's module is switched off with an empty call (its idle run does nothing)
    std::array<uint8_t, kMaxNodes> mSwitchedOff{};
    // audio thread, beside the run order: each position's planned idle run, what the plan holds
    // for, and the run orders written so far
    std::array<PlannedIdle, kMaxNodes> mPlannedIdle{};
    IdlePlan mIdlePlan;
    // and the same runs as steps, with the run order they hold for and the positions they leave
    PlannedSteps mPlannedSteps;
    // any lane: 1 + the tick of the latest sub-block in which the run order and every planned record
    // were as planned (0: none since the plan). Within a sub-block neither changes: the run order is
    // written by update, before the voices, and a record's process function and fade start only
    // between sub-blocks (messages and switch changes are delivered before the circuits run; a
    // voice's run only ends a fade), so the first voice's check stands for the others. On a line of
    // its own (the next member starts the line after): the lanes read it for every voice.
    alignas(64) mutable std::atomic<uint64_t> mStepsHeldAt{0};
    mutable std::atomic<uint64_t> mRestingPasses{0}; // bit k: planned pass k rests in that sub-block
    alignas(64) uint64_t mOrdersWritten = 0;
    // audio thread, beside the run order: how each position's module may rest in a quiet voice
    std::array<HB_RestRun, kMaxNodes> mRestRuns{};
    // the quiet voice's rests (its lane)
    HB_ModulatorRest mRest;
    // modulated positions given their idle run, per thread (HB_ThreadSlot) on a line each: every
    // voice's run adds to its thread's (a load and a store: a count for tests and benchmarks), so
    // no lane writes a line another lane writes or reads
    struct alignas(64) IdledCount
    {
        std::atomic<uint64_t> passes{0};
    };
    static constexpr int32_t kIdledSlots = 8;
    std::array<IdledCount, kIdledSlots> mIdledPasses{};
    // audio thread: the key of the last written run order and the one being gathered (-1 words:
    // none, or more than a key holds), and the run order as it was written
    std::array<std::array<uint64_t, kMaxKeyWords>, 2> mKeys{};
    std::array<int32_t, 2> mKeySizes{-1, -1};
    int32_t mKeyHalf = 0; // the last written key's half
    RunOrder mWrittenOrder{};
    bool mOrderWritten = false;
    // the routing count read before the last key was gathered; kNotCounted: look again
    static constexpr uint64_t kNotCounted = 0;
    uint64_t mCountedChanges = kNotCounted;
};

// inline here: the graph's run and its catch-up step both hand voices their records this way
inline circuitModule HB_ModulationGraph::voiceCopy(const circuitModule& own, const circuitModule& record,
                                                   uint32_t running) noexcept
{
    circuitModule copy = record;
    if (copy.voiceData) copy.voiceData = static_cast<int32_t*>(copy.voiceData) + own.voiceOffset;
    copy.voice = own.voice;
    copy.voiceOffset = own.voiceOffset;
    copy.displayFlag = own.displayFlag;
    copy.voiceState = own.voiceState;
    copy.numChannels = own.numChannels;
    copy.switches = (copy.switches & ~circuitModule::kVoiceEndedBit) | running;
    return copy;
}
