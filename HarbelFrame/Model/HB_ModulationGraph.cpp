/*
 * Sorts the collected modules so that modulators run ahead of the modules that read them, then
 * runs them in that order and replaces calls whose outputs are unread by cheaper idle steps.
 * update works in three stages: it finds whether the graph changed, rebuilds and writes the run
 * order if it did, and plans the idle positions. process, called per voice and sub-block, uses the
 * plan while the record table, in-use words and signal count still match it, and else decides
 * position by position. Descriptions for readers are built in a workspace of their own, so they
 * leave the render's sorted graph alone.
 */
#include "Model/HB_ModulationGraph.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/System/HB_ThreadSlot.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_ModulationEntry.h"
#include "Model/HB_ModulationMatrix.h"
#include "Model/HB_ParameterProcessor.h"
#include "Model/HB_SwitchedModulator.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <typeinfo>

namespace
{

const HB_parameter& chunkyDescription()
{
    // Built once at the first call. getParamInfo hands out the address, so the description has to
    // stay in place for the rest of the program.
    static const HB_parameter description = HB_parameter("Chunky", "Render in Chunks", kUnitGeneric)
                                                .withIntRange(0, 1, 0)
                                                .withFlags(kParamFlagNoMidiLearn);
    static_assert(kParamFlagNoMidiLearn == 0x1000000);
    return description;
}

const HB_parameter& graphDescription()
{
    // The value is a block, not a number: the maximum is the byte size of the Description that
    // getParameterData returns.
    static const HB_parameter description =
        HB_parameter("Graph", "Graph", k_complex, kUnitGeneric, 0.f,
                     static_cast<float>(sizeof(HB_ModulationGraph::Description)), 1.f)
            .withFlags(kParamFlagNoKeyboard);
    return description;
}

bool isSelector(const HB_parameter& info)
{
    return (info.type & 0xFF) == k_int && (info.flags & kParamFlagModSource) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sorting

bool ModulationGraphSorter::Adjacency::contains(int32_t node) const noexcept
{
    for (int32_t i = 0; i < count; ++i)
        if (nodes[static_cast<size_t>(i)] == node) return true;
    return false;
}

void ModulationGraphSorter::Adjacency::append(int32_t node) noexcept
{
    if (node < 0 || node >= kMaxNodes || count >= kMaxEdges) return;
    // Duplicates are taken while there is plenty of room, which saves the scan. In the last
    // kMaxNodes places they are refused: at most kMaxNodes different nodes exist, so from there on
    // each of them still finds a place and no edge to a new node is lost.
    if (count >= kMaxEdges - kMaxNodes && contains(node)) return;
    nodes[static_cast<size_t>(count++)] = static_cast<uint8_t>(node);
}

// The members of component c lie between two neighbouring starts: with starts 5 and 8 it has
// three. The pointer leads into the sorter's own array and holds until the next findSCCs.
const uint8_t* ModulationGraphSorter::getComponent(int32_t c, int32_t* count) const noexcept
{
    if (c < 0 || c >= mComponentCount)
    {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = mFirstMember[static_cast<size_t>(c) + 1] - mFirstMember[static_cast<size_t>(c)];
    return &mMembers[static_cast<size_t>(mFirstMember[static_cast<size_t>(c)])];
}

// One step of Tarjan's search for strongly connected components. mIndex is the order of discovery,
// mLow the smallest index reached through nodes still on the stack. For 0 -> 1 -> 0 the nodes get
// the indexes 0 and 1, the low of node 1 falls to 0, and node 0 closes a component that holds
// both.
void ModulationGraphSorter::visit(const Adjacency* lists, int32_t a) noexcept
{
    const auto ua = static_cast<size_t>(a);
    mIndex[ua] = mLow[ua] = mCounter++;
    mStack[static_cast<size_t>(mStackSize++)] = static_cast<uint8_t>(a);
    mOnStack[ua] = 1;
    const Adjacency& list = lists[a];
    for (int32_t i = 0; i < list.count; ++i)
    {
        const int32_t h = list.nodes[static_cast<size_t>(i)];
        if (h >= mNodeCount) continue;
        const auto uh = static_cast<size_t>(h);
        if (mIndex[uh] == -1) visit(lists, h); // depth is bounded by the node count
        // A node that has left the stack belongs to a closed component and must not lower this
        // one, or two separate components would run together.
        if (mOnStack[uh]) mLow[ua] = std::min(mLow[ua], mLow[uh]);
    }
    // A node whose low equals its index is the first found of its component; all that lies above
    // it on the stack belongs to it. Other nodes stay on the stack for the caller to close.
    if (mLow[ua] != mIndex[ua]) return;
    int32_t next = mFirstMember[static_cast<size_t>(mComponentCount)];
    uint8_t popped = 0;
    do
    {
        popped = mStack[static_cast<size_t>(--mStackSize)];
        mOnStack[popped] = 0;
        mComponentOf[popped] = static_cast<uint8_t>(mComponentCount);
        mMembers[static_cast<size_t>(next++)] = popped;
    } while (popped != a);
    mFirstMember[static_cast<size_t>(++mComponentCount)] = next;
}

int32_t ModulationGraphSorter::findSCCs(const Adjacency* lists, int32_t nodeCount) noexcept
{
    nodeCount = std::clamp(nodeCount, 0, kMaxNodes);
    if (!lists) nodeCount = 0;
    mNodeCount = nodeCount;
    mCounter = 0;
    mStackSize = 0;
    mComponentCount = 0;
    // The first start has to be set here: visit writes the start after each closed component,
    // which gives getComponent its end.
    mFirstMember[0] = 0;
    // -1 means not visited yet; visit and the loop below both rely on it.
    mIndex.fill(-1);
    mLow.fill(-1);
    mOnStack.fill(0);
    for (int32_t i = 0; i < nodeCount; ++i)
        if (mIndex[static_cast<size_t>(i)] == -1) visit(lists, i);
    return mComponentCount;
}

// Kahn's method on the component graph: a component joins the order once all its predecessors are
// in it. mComponentOrder is the queue and the result at once; head reads what tail has appended.
void ModulationGraphSorter::orderComponents(int32_t nodeCount, const Adjacency* lists) noexcept
{
    const int32_t n = mComponentCount;
    mSuccessors.fill(0);
    mInDegree.fill(0);
    for (int32_t a = 0; a < nodeCount; ++a)
    {
        const int32_t from = mComponentOf[static_cast<size_t>(a)];
        const Adjacency& list = lists[a];
        for (int32_t i = 0; i < list.count; ++i)
        {
            const int32_t node = list.nodes[static_cast<size_t>(i)];
            if (node >= nodeCount) continue;
            const int32_t to = mComponentOf[static_cast<size_t>(node)];
            const uint64_t bit = uint64_t(1) << to;
            // Edges inside a component do not count, and each pair of components counts once
            // however many edges join them. The loop below takes one off per predecessor, so a
            // pair counted twice would never come down to 0 and its component would be missing
            // from the order.
            if (from == to || (mSuccessors[static_cast<size_t>(from)] & bit) != 0) continue;
            mSuccessors[static_cast<size_t>(from)] |= bit;
            ++mInDegree[static_cast<size_t>(to)];
        }
    }
    int32_t tail = 0;
    for (int32_t c = 0; c < n; ++c)
        if (mInDegree[static_cast<size_t>(c)] == 0)
            mComponentOrder[static_cast<size_t>(tail++)] = static_cast<uint8_t>(c);
    for (int32_t head = 0; head < tail; ++head)
    {
        // successors that become free join the queue in ascending component number
        const uint64_t successors = mSuccessors[mComponentOrder[static_cast<size_t>(head)]];
        for (int32_t d = 0; d < n; ++d)
            if ((successors & (uint64_t(1) << d)) != 0 && --mInDegree[static_cast<size_t>(d)] == 0)
                mComponentOrder[static_cast<size_t>(tail++)] = static_cast<uint8_t>(d);
    }
}

// Fills order with node numbers, not record indexes. With three nodes where node 2 feeds node 0,
// components 1 and 2 are free at the start and 0 follows them, which gives 1, 2, 0.
int32_t ModulationGraphSorter::sortNodes(const Adjacency* lists, int32_t nodeCount, int32_t* order) noexcept
{
    nodeCount = std::clamp(nodeCount, 0, kMaxNodes);
    if (!lists || !order) return 0;
    findSCCs(lists, nodeCount);
    orderComponents(nodeCount, lists);
    // every component is in the order: the component graph has no cycle
    int32_t written = 0;
    for (int32_t i = 0; i < mComponentCount; ++i)
    {
        int32_t count = 0;
        const uint8_t* members = getComponent(mComponentOrder[static_cast<size_t>(i)], &count);
        int32_t sorted[kMaxNodes];
        for (int32_t m = 0; m < count; ++m)
            sorted[m] = members[m];
        // Members come off the search's stack in no useful order. Sorting them lets the modules of
        // a cycle, where no order satisfies every edge, run as they were collected.
        std::sort(sorted, sorted + count);
        for (int32_t m = 0; m < count && written < nodeCount; ++m)
            order[written++] = sorted[m];
    }
    return written;
}

// ---------------------------------------------------------------------------------------------
// The circuit

HB_ModulationGraph::HB_ModulationGraph(HB_AudioMan* owner, const char* name, int32_t channels,
                                       int32_t channelBase)
    : HB_CircuitObject(owner, name, channels, channelBase), mSourceChildren(true)
{
    setModuleProperties(kAOFlagCircuit, kNumParameters, channels, 0, 0);
}

// Adds up the counters that process keeps per thread slot. They are read one after another without
// a lock, so the sum is a snapshot while voices run.
uint64_t HB_ModulationGraph::getIdledPasses() const noexcept
{
    uint64_t idled = 0;
    for (const IdledCount& count : mIdledPasses)
        idled += count.passes.load(std::memory_order_relaxed);
    return idled;
}

int32_t HB_ModulationGraph::getVoiceDataSize()
{
    return HB_CircuitObject::getVoiceDataSize() + kExtraVoiceDataSize;
}

int32_t HB_ModulationGraph::getDataSize()
{
    // The run order follows the circuit's part of the block, its size rounded up to a multiple of
    // 16: 137 bytes would take 144. getRunOrder uses the same offset, so the two must change
    // together.
    return HB_CircuitObject::getDataSize() + ((static_cast<int32_t>(sizeof(RunOrder)) + 15) & ~15);
}

HB_ModulationGraph::RunOrder* HB_ModulationGraph::getRunOrder() noexcept
{
    auto* block = static_cast<uint8_t*>(getDataBlock());
    return block ? reinterpret_cast<RunOrder*>(block + HB_CircuitObject::getDataSize()) : nullptr;
}

// getProcessFunction clears the flag, so this must run after it for a child that is needed when
// used to count. From construction until getProcessFunction the graph reports itself as a
// modulation source.
void HB_ModulationGraph::init()
{
    // The records already carry their process functions (setup); nothing else happens here.
    for (HB_AudioObject* child = getFirstChildModule(); child; child = asModule(child->getNextSibling()))
        if ((child->getClassFlags() & kAOFlagNeededWhenUsed) != 0) mSourceChildren = true;
}

HB_ProcessFunction HB_ModulationGraph::getProcessFunction(globalData* g)
{
    mSourceChildren = false;
    return HB_AudioObject::getProcessFunction(g); // calls process() below
}

bool HB_ModulationGraph::isModulationSource()
{
    return mSourceChildren;
}

const HB_parameter* HB_ModulationGraph::getParamInfo(int32_t index)
{
    switch (index)
    {
    case kParamChunky:
        return &chunkyDescription();
    case kParamGraph:
        return &graphDescription();
    default:
        return nullptr;
    }
}

int32_t HB_ModulationGraph::getOptionNames(int32_t index, const HB_Name32** names)
{
    if (index != kParamChunky) return 0;
    if (names) *names = kOffOnNames;
    return kNumOffOnNames;
}

void* HB_ModulationGraph::getParameterPointer(int32_t index)
{
    RunOrder* order = index == kParamChunky ? getRunOrder() : nullptr;
    return order ? &order->chunky : nullptr;
}

// What comes back while the host may process can be an older description: readDescription then
// fetches the last answer and asks for the next.
void* HB_ModulationGraph::getParameterData(int32_t index)
{
    if (index != kParamGraph) return nullptr;
    readDescription();
    return &mDescription;
}

void HB_ModulationGraph::readDescription() noexcept
{
    HB_AudioMan* engine = getOwner();
    if (!engine || !engine->hostMayProcess())
    {
        // no render runs and none can start while this thread builds; a request left unanswered
        // by the last render is dropped
        mDescriptionState.store(kDescriptionIdle, std::memory_order_relaxed);
        update(true);
        return;
    }
    // With a render possible, a read never builds here. The first read asks and returns what
    // mDescription holds; a later one finds the answer ready, copies it and asks again. While a
    // request is open or being built, mAnswer belongs to the render and is not touched.
    int32_t state = mDescriptionState.load(std::memory_order_acquire);
    if (state == kDescriptionReady)
    {
        mDescription = mAnswer;
        state = kDescriptionIdle;
    }
    // only this thread leaves idle and ready: ask for the next one
    if (state == kDescriptionIdle) mDescriptionState.store(kDescriptionRequested, std::memory_order_release);
}

void HB_ModulationGraph::answerRequest(bool withSelectors) noexcept
{
    int32_t state = kDescriptionRequested;
    // Exactly one caller can move a request from requested to building, so two updates never write
    // mAnswer together. Without a request this costs one failed exchange.
    if (!mDescriptionState.compare_exchange_strong(state, kDescriptionBuilding, std::memory_order_acquire,
                                                   std::memory_order_relaxed))
        return;
    buildGraph(mDescribeWork, withSelectors);
    writeDescription(mDescribeWork, mAnswer);
    // The release store comes last: a reader that sees ready with its acquire load also sees the
    // whole answer.
    mDescriptionState.store(kDescriptionReady, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Update

bool HB_ModulationGraph::ensureSelectorLists() noexcept
{
    // 0 means not built, 1 in the making, 2 ready. The thread that moves 0 to 1 builds the lists;
    // the release store of 2 then shows them complete to any thread that loads 2 with acquire.
    int32_t state = mSelectorState.load(std::memory_order_acquire);
    if (state == 2) return true;
    if (state == 1 || !mSelectorState.compare_exchange_strong(state, 1, std::memory_order_acq_rel))
        return false; // the other thread builds them: this update goes without selector edges
    buildSelectorLists();
    mSelectorState.store(2, std::memory_order_release);
    return true;
}

// Packs the selectors of all records into one array and keeps a start and a count per record: with
// two selectors in record 0 and three in record 1 the lists are {0, 2} and {2, 3}. When
// kMaxSelectors is reached the remaining selectors get no place and so no edges.
void HB_ModulationGraph::buildSelectorLists() noexcept
{
    HB_AudioMan* engine = getOwner();
    int32_t used = 0;
    const int32_t records = std::min(getRecordCount(), kRecordEnd);
    for (int32_t r = 0; r < records; ++r)
    {
        SelectorList& list = mSelectorLists[static_cast<size_t>(r)];
        list = SelectorList{used, 0};
        const circuitModule* record = getRecord(r);
        HB_AudioObject* module = record ? record->module : nullptr;
        // The cast is made once here, and emptyCallOf looks the result up. The module is kept
        // beside it so that a record that holds another module by then is noticed.
        mSwitched[static_cast<size_t>(r)] = {module, dynamic_cast<const HB_SwitchedModulator*>(module)};
        if (!module || !engine) continue;
        const int32_t first = module->getFirstParameterIndex();
        const int32_t count = module->countParameters(false);
        for (int32_t j = 0; j < count && used < kMaxSelectors; ++j)
        {
            const HB_parameter* info = engine->getParamInfo(first + j, false);
            if (!info || !isSelector(*info)) continue;
            // the current value of an unsmoothed whole number of the parameter manager's own
            // table is its storage (the manager's state is laid out once, so the place stays)
            HB_ParaMan* parameters = engine->getParaMan();
            const bool plain = parameters && parameters->getParameterRecord(first + j) == info &&
                               (info->flags & kParamFlagSmoothed) == 0;
            mSelectorPlaces[static_cast<size_t>(used)] =
                plain ? static_cast<const int32_t*>(parameters->getParameterStorage(first + j)) : nullptr;
            // one without storage reads the manager's current word as the engine's call would
            mSelectorWords[static_cast<size_t>(used)] =
                plain ? parameters->getCurrentWord(first + j) : nullptr;
            // A selector without a storage place is listed as loose: standsUncounted reads its
            // value again at each counted update, while the others rely on the routing count.
            if (!mSelectorPlaces[static_cast<size_t>(used)])
                mLooseSelectors[static_cast<size_t>(mLooseCount++)] = static_cast<int16_t>(used);
            mSelectors[static_cast<size_t>(used++)] = first + j;
            ++list.count;
        }
    }
}

// Reads by the shortest road there is: the stored whole number, the manager's current word, or the
// engine's call. The first two may be written by another thread meanwhile, so they are loaded as
// atomics; relaxed order is enough, as a value stands for itself alone.
float HB_ModulationGraph::selectorValue(int32_t i) noexcept
{
    if (const int32_t* place = mSelectorPlaces[static_cast<size_t>(i)])
        return static_cast<float>(
            std::atomic_ref<int32_t>(*const_cast<int32_t*>(place)).load(std::memory_order_relaxed));
    if (const float* word = mSelectorWords[static_cast<size_t>(i)])
        return std::atomic_ref<float>(*const_cast<float*>(word)).load(std::memory_order_relaxed);
    HB_AudioMan* engine = getOwner();
    return engine ? engine->getParameterValue(mSelectors[static_cast<size_t>(i)], false) : 0.f;
}

// Gives each collected record a node number and notes per source which node produces it. Node
// numbers follow the collected list without its skipped positions: if the second of three
// positions is skipped, the third becomes node 1.
void HB_ModulationGraph::collectNodes(Workspace& w) noexcept
{
    w.nodeCount = 0;
    w.producer.fill(-1);
    const DataHeader* header = getDataHeader();
    if (!header || !header->records) return;
    for (int32_t p = 0; p <= kMaxCollected; ++p)
    {
        const int32_t index = header->loadCollected(p);
        // An index from kRecordEnd on ends the list, while one merely beyond the record count is
        // passed over. gatherNodeKey's caller, planIdleRuns and process keep the same two tests in
        // this order.
        if (index >= kRecordEnd) break;
        if (index >= header->recordCount) continue;
        if (w.nodeCount == kMaxNodes)
        {
            // One more than the limit is a mark, not a count of nodes. buildGraph turns it into 0
            // before anything indexes the arrays with it.
            w.nodeCount = kMaxNodes + 1; // more than the record holds: no order
            return;
        }
        const int32_t k = w.nodeCount++;
        HB_AudioObject* module = header->records[index].module;
        const circuitModule& record = header->records[index];
        const uint8_t activity = header->loadCollectedActivity(p);
        w.nodes[static_cast<size_t>(k)] = Node{index, activity, module, emptyCallOf(index, activity, record)};
        w.dependents[static_cast<size_t>(k)].count = 0;
        if (!module) continue;
        const int32_t first = module->getFirstModulationOutput();
        // When two modules claim the same source number the later one in the collected list stands
        // as its producer.
        for (int32_t i = 0; i < module->getNumModulationOutputs(); ++i)
            if (first + i >= 0 && first + i < kMaxSources)
                w.producer[static_cast<size_t>(first + i)] = static_cast<int16_t>(k);
    }
}

// Node k reads the sources its selectors name, so k is appended to the dependents of each
// producer. The selector's value is cut to a whole number: 5.9 names source 5, and -0.5 names
// source 0.
void HB_ModulationGraph::addSelectorEdges(Workspace& w, int32_t k) noexcept
{
    HB_AudioMan* engine = getOwner();
    const int32_t record = w.nodes[static_cast<size_t>(k)].record;
    if (!engine || record >= kRecordEnd) return;
    const SelectorList& list = mSelectorLists[static_cast<size_t>(record)];
    for (int32_t i = 0; i < list.count; ++i)
    {
        const int32_t parameter = mSelectors[static_cast<size_t>(list.first + i)];
        const float value = selectorValue(list.first + i); // truncated below
        if (value <= -1.f)
        {
            const HB_parameter* info = engine->getParamInfo(parameter, false);
            HB_STD::debugPrint("ModSource smaller than 1 %s", info ? info->longName : "");
            continue;
        }
        if (!(value < static_cast<float>(kMaxSources))) continue; // beyond the source map, or NaN
        const auto g = static_cast<int32_t>(value);
        const int32_t m = w.producer[static_cast<size_t>(g)];
        if (m >= 0) w.dependents[static_cast<size_t>(m)].append(k);
    }
}

// Adds the edges from the matrix side: the producers of each attached entry's source and via must
// run before node k. The walk stops after kMaxApplied entries, the number a circuit applies, so an
// entry that has no effect makes no edge. The node must have a module.
void HB_ModulationGraph::addEntryEdges(Workspace& w, int32_t k) noexcept
{
    HB_AudioObject* module = w.nodes[static_cast<size_t>(k)].module;
    ModulationEntry* last = module->getLastAttachedObject();
    ModulationEntry* entry = module->getFirstAttachedObject();
    for (int32_t n = 0; entry && n < ModulationEntry::kMaxApplied; ++n)
    {
        if (entry->targetModule != module)
        {
            // The list then belongs to another module as well; following it further would give k
            // edges that are not its own. The edges found so far stay.
            HB_STD::debugPrint("somehow wrong Matrix Slot");
            return;
        }
        for (const int32_t source : {entry->source, entry->via})
        {
            if (source < 0 || source >= kMaxSources) continue;
            const int32_t m = w.producer[static_cast<size_t>(source)];
            if (m >= 0 && !w.dependents[static_cast<size_t>(m)].contains(k))
                w.dependents[static_cast<size_t>(m)].append(k);
        }
        if (entry == last) break;
        entry = entry->next;
    }
}

// The sort reads nothing but the node count and the dependents lists.
bool HB_ModulationGraph::Workspace::isSortedGraph() const noexcept
{
    // Compares the used part of each list alone, since the bytes behind count are left over from
    // earlier graphs. The same edges in another sequence count as a change, which costs a sort but
    // gives no wrong order.
    if (nodeCount != sortedCount) return false;
    for (int32_t k = 0; k < nodeCount; ++k)
    {
        const ModulationGraphSorter::Adjacency& now = dependents[static_cast<size_t>(k)];
        const ModulationGraphSorter::Adjacency& then = sortedDependents[static_cast<size_t>(k)];
        if (now.count != then.count ||
            std::memcmp(now.nodes.data(), then.nodes.data(), static_cast<size_t>(now.count)) != 0)
            return false;
    }
    return true;
}

void HB_ModulationGraph::Workspace::sort() noexcept
{
    if (isSortedGraph()) return; // the order of the same graph is already there
    sorter.sortNodes(dependents.data(), nodeCount, order.data());
    // The copy is what the next isSortedGraph compares with, so it must be taken from the very
    // lists that were sorted.
    std::copy_n(dependents.begin(), nodeCount, sortedDependents.begin());
    sortedCount = nodeCount;
}

// A plain selector's storage word (a value read without the engine's call), else its value's bits.
uint64_t HB_ModulationGraph::selectorKey(int32_t i) noexcept
{
    // Bit 32 tells a stored whole number from the bits of a float: a stored 3 gives 0x100000003,
    // while a loose 3.0 gives 0x40400000. Without it a change of road could pass for an unchanged
    // value.
    if (const int32_t* place = mSelectorPlaces[static_cast<size_t>(i)])
        return uint64_t(1) << 32 |
               static_cast<uint32_t>(
                   std::atomic_ref<int32_t>(*const_cast<int32_t*>(place)).load(std::memory_order_relaxed));
    const float value = selectorValue(i);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The same walk as addEntryEdges, keeping the sources it reads; out has room for kMaxApplied + 1 words.
uint64_t* HB_ModulationGraph::gatherEntryKey(HB_AudioObject* module, uint64_t* out) noexcept
{
    // Two marks close the words of a module: one for a walk broken off at a foreign target, one
    // for the end. The end mark is written in either case, so lists of different length do not run
    // into each other in the key.
    constexpr uint64_t kWrongTarget = ~uint64_t(1);
    constexpr uint64_t kEnd = ~uint64_t(0);
    ModulationEntry* last = module->getLastAttachedObject();
    ModulationEntry* entry = module->getFirstAttachedObject();
    for (int32_t n = 0; entry && n < ModulationEntry::kMaxApplied; ++n)
    {
        if (entry->targetModule != module)
        {
            *out++ = kWrongTarget;
            break;
        }
        *out++ = static_cast<uint32_t>(entry->source) | uint64_t(static_cast<uint32_t>(entry->via)) << 32;
        // Source and via share the word above: source 5 and via 7 give 0x700000005. The last
        // attached entry ends the walk whatever its next says.
        if (entry == last) break;
        entry = entry->next;
    }
    *out++ = kEnd;
    return out;
}

// What collectNodes, addSelectorEdges and addEntryEdges read of one collected position; null when
// the key has no room for it.
uint64_t* HB_ModulationGraph::gatherNodeKey(int32_t index, int32_t activity, const circuitModule& record,
                                            bool withSelectors, uint64_t* out, const uint64_t* end) noexcept
{
    HB_AudioObject* module = record.module;
    const SelectorList& list = mSelectorLists[static_cast<size_t>(index)];
    // Room is tested once for the longest case: two words for the position, one per selector, and
    // kMaxApplied entries with their end mark. The writes that follow need no test of their own.
    if (end - out < 2 + (withSelectors ? list.count : 0) + ModulationEntry::kMaxApplied + 1) return nullptr;
    *out++ = reinterpret_cast<uintptr_t>(module);
    // Bits 0 to 7 hold the record index, bit 8 the activity, bit 9 whether the record carries its
    // empty call; with a module the first output follows from bit 16 and the number of outputs
    // from bit 48. Record 3, active and not switched off, gives 0x103 before the outputs.
    const uint64_t position = static_cast<uint32_t>(index) | static_cast<uint32_t>(activity != 0) << 8 |
                              static_cast<uint32_t>(emptyCallOf(index, activity, record) != nullptr) << 9;
    if (!module)
    {
        *out++ = position;
        return out;
    }
    *out++ = position | uint64_t(static_cast<uint32_t>(module->getFirstModulationOutput())) << 16 |
             uint64_t(static_cast<uint16_t>(module->getNumModulationOutputs())) << 48;
    if (withSelectors)
        for (int32_t i = 0; i < list.count; ++i)
            *out++ = selectorKey(list.first + i);
    // Entries are read for active positions alone, as in buildGraph. What buildGraph reads has to
    // be in the key, or a change would go unnoticed.
    return activity ? gatherEntryKey(module, out) : out;
}

// Writes down all that the graph is built from and compares it with the key of the graph that was
// built last. That key stays in the half mKeyHalf names and the new one goes into the other half,
// so update merely swaps the halves when it rebuilds.
bool HB_ModulationGraph::isUnchanged(bool withSelectors) noexcept
{
    const auto half = static_cast<size_t>(1 - mKeyHalf);
    uint64_t* const first = mKeys[half].data();
    const uint64_t* const end = first + kMaxKeyWords;
    const DataHeader* header = getDataHeader();
    const RunOrder* run = getRunOrder();
    uint64_t* out = first;
    *out++ = reinterpret_cast<uintptr_t>(header ? header->records : nullptr);
    *out++ = reinterpret_cast<uintptr_t>(run);
    *out++ = (withSelectors ? 1u : 0u) | (getOwner() ? 2u : 0u);
    if (header && header->records)
    {
        *out++ = static_cast<uint32_t>(header->recordCount);
        for (int32_t p = 0; p <= kMaxCollected && out; ++p)
        {
            const int32_t index = header->collected[p];
            if (index >= kRecordEnd) break;
            if (index >= header->recordCount) continue;
            out = gatherNodeKey(index, header->collectedActivity[p], header->records[index], withSelectors,
                                out, end);
        }
    }
    // too long a key never matches
    const int32_t size = out ? static_cast<int32_t>(out - first) : -1;
    mKeySizes[half] = size;
    const auto last = static_cast<size_t>(mKeyHalf);
    return size >= 0 && size == mKeySizes[last] &&
           std::memcmp(first, mKeys[last].data(), sizeof(uint64_t) * static_cast<size_t>(size)) == 0 &&
           orderAsWritten();
}

bool HB_ModulationGraph::orderAsWritten() noexcept
{
    // The run order lies in the data block, so it is compared with a private copy. If anything
    // else wrote over it, the graph counts as changed and the order is written anew.
    const RunOrder* run = getRunOrder();
    // the words after "Chunky", which the host may write meanwhile
    constexpr size_t kOrderStart = offsetof(RunOrder, count);
    return mOrderWritten && run &&
           std::memcmp(reinterpret_cast<const uint8_t*>(run) + kOrderStart,
                       reinterpret_cast<const uint8_t*>(&mWrittenOrder) + kOrderStart,
                       sizeof(RunOrder) - kOrderStart) == 0;
}

bool HB_ModulationGraph::refreshLooseKeys() noexcept
{
    // There is no early way out of the loop: each key has to be brought up to date even after a
    // difference is found, or the next update would compare with an old value.
    bool same = true;
    for (int32_t k = 0; k < mLooseCount; ++k)
    {
        const uint64_t key = selectorKey(mLooseSelectors[static_cast<size_t>(k)]);
        same = same && key == mLooseKeys[static_cast<size_t>(k)];
        mLooseKeys[static_cast<size_t>(k)] = key;
    }
    return same;
}

// The cheapest test for an unchanged graph: the routing count stands for everything but the loose
// selectors and the run order's own bytes, and those two are looked at directly. When it fails,
// isUnchanged still gets its say.
bool HB_ModulationGraph::standsUncounted(uint64_t changes) noexcept
{
    if (changes == kNotCounted) return false; // the selector lists may still be in the making
    // the loose keys are read on every counted update, so the next one compares with this one's
    const bool looseSame = refreshLooseKeys();
    return changes == mCountedChanges && looseSame && orderAsWritten();
}

// Tries the cheap tests first: the routing count, then the key, and only then a new graph. With
// describe set it builds a description in the calling thread and leaves run order and plan
// untouched. The selector lists come first because both roads use them.
void HB_ModulationGraph::update(bool describe) noexcept
{
    const bool withSelectors = ensureSelectorLists();
    if (describe)
    {
        buildGraph(mDescribeWork, withSelectors);
        writeDescription(mDescribeWork, mDescription);
        return;
    }
    // at the block's edge the render holds the attached entries still
    answerRequest(withSelectors);
    // read before anything it counts: a change after this read moves it for the next update
    HB_AudioMan* engine = getOwner();
    const uint64_t changes = engine && withSelectors ? engine->getRoutingChanges() : kNotCounted;
    if (!standsUncounted(changes))
    {
        // Kept even if the key then shows the same graph, so that the next update with this count
        // can stop at the first test.
        mCountedChanges = changes;
        if (!isUnchanged(withSelectors)) // else the same graph: its order stands
        {
            // The key isUnchanged has just written becomes the one the following updates compare
            // with.
            mKeyHalf = 1 - mKeyHalf;
            buildGraph(mRunWork, withSelectors);
            writeRunOrder(mRunWork);
        }
    }
    // Planned at every update, also for a graph that stands: which signals are in use can change
    // without a new order.
    planIdleRuns(changes);
}

void HB_ModulationGraph::buildGraph(Workspace& w, bool withSelectors) noexcept
{
    collectNodes(w);
    // With too many nodes the graph becomes empty and the run order gets the count 0, on which
    // process runs the collected list as it is.
    const bool tooMany = w.nodeCount > kMaxNodes;
    if (tooMany) w.nodeCount = 0; // run the collected list as it stands
    for (int32_t k = 0; k < w.nodeCount; ++k)
    {
        if (!w.nodes[static_cast<size_t>(k)].module) continue;
        if (withSelectors) addSelectorEdges(w, k);
        // An inactive position has no entries that the circuit applies in this run, so they order
        // nothing; its selectors count all the same.
        if (w.nodes[static_cast<size_t>(k)].active) addEntryEdges(w, k);
    }
    if (w.nodeCount >= 2)
        w.sort();
    else
    {
        for (int32_t k = 0; k < w.nodeCount; ++k)
            w.order[static_cast<size_t>(k)] = k;
        // The order array was just overwritten without a sort. -1 matches no node count, so the
        // next graph of two or more nodes is sorted in any case.
        w.sortedCount = -1;
    }
}

// Turns node numbers into record indexes and fills the arrays beside the run order. mUnusedRuns,
// mOutputRows, mRestRuns and mSwitchedOff are all indexed by position in this order, so they are
// right only together with it. With fewer than two nodes they stay as they are, since process
// reads them for an ordered run alone.
void HB_ModulationGraph::writeRunOrder(const Workspace& w) noexcept
{
    RunOrder* run = getRunOrder();
    mOrderWritten = run != nullptr;
    if (!run) return;
    if (w.nodeCount < 2)
    {
        run->count = 0; // nothing to order: the collected list runs as it is
        mWrittenOrder = *run;
        return;
    }
    for (int32_t i = 0; i < w.nodeCount; ++i)
    {
        const Node& node = w.nodes[static_cast<size_t>(w.order[static_cast<size_t>(i)])];
        run->records[i] = static_cast<uint8_t>(node.record);
        run->active[i] = node.active ? 1 : 0;
        // a switched-off module's empty call idles whoever reads it
        mUnusedRuns[static_cast<size_t>(i)] =
            node.empty    ? HB_UnusedRun{node.empty, &idleSwitchedOff, 0, 0u, HB_UnusedRun::Effect::kNothing}
            : node.module ? node.module->getUnusedRun()
                          : HB_UnusedRun{};
        mOutputRows[static_cast<size_t>(i)] = node.module ? outputRowsOf(*node.module) : OutputRows{};
        mRestRuns[static_cast<size_t>(i)] = node.module ? node.module->getRestRun() : HB_RestRun{};
        mSwitchedOff[static_cast<size_t>(i)] = node.empty ? 1 : 0;
    }
    run->count = w.nodeCount;
    mWrittenOrder = *run;
    // Part of the plan's identity: a new order makes holdsFor fail, so the idle positions are
    // planned again. The short road above needs no such step, as a count of 0 gives no valid plan.
    ++mOrdersWritten;
}

// An invalid plan or one without a routing count never holds, not even against itself; it is made
// again at each update.
bool HB_ModulationGraph::IdlePlan::holdsFor(const IdlePlan& other) const noexcept
{
    return valid && other.valid && changes != kNotCounted && changes == other.changes &&
           orders == other.orders && words.word[0] == other.words.word[0] &&
           words.word[1] == other.words.word[1] && records == other.records &&
           recordCount == other.recordCount && signalCount == other.signalCount;
}

// An effect of another kind needs no call: a first-row mark is stored directly as a flag, and
// nothing is nothing.
HB_UnusedRun::IdleFunction HB_ModulationGraph::idleCallOf(const HB_UnusedRun& unused) noexcept
{
    return unused.effect == HB_UnusedRun::Effect::kCalled ? unused.idle : nullptr;
}

// Returns the row whose gate flag the idle run clears, or 0 for none; row 0 can therefore not be
// marked. The row must lie below the signal count, as the flag is stored later without another
// test.
int16_t HB_ModulationGraph::idleMarkOf(const HB_UnusedRun& unused, const circuitModule& at,
                                       int32_t signalCount) noexcept
{
    if (unused.effect != HB_UnusedRun::Effect::kMarksFirstRow || !at.module || !at.voiceData || !at.dataBlock)
        return 0;
    const int32_t row = at.module->getFirstModulationOutput();
    return row > 0 && row < signalCount ? static_cast<int16_t>(row) : int16_t{0};
}

// Decides at the block's edge which positions nobody reads, so that process need not ask for each
// voice and sub-block. Inactive positions go into mPlannedIdle; active ones, which may have a
// modulation pass to consider, go into the list of passes. What can still change within the block,
// such as a record's process function or fade, is left to the run.
void HB_ModulationGraph::planIdleRuns(uint64_t changes) noexcept
{
    const DataHeader* header = getDataHeader();
    const RunOrder* run = getRunOrder();
    HB_AudioMan* engine = getOwner();
    const globalData* g = engine ? engine->getGlobalData() : nullptr;
    IdlePlan plan;
    plan.valid = header && header->records && run && g && run->count > 0;
    if (plan.valid)
        plan = {true,
                changes,
                mOrdersWritten,
                {{g->activeSignal(0), g->activeSignal(1)}},
                header->records,
                header->recordCount,
                g->modSignalCount};
    if (plan.holdsFor(mIdlePlan)) return;
    mIdlePlan = plan;
    mPlannedIdle.fill(PlannedIdle{});
    mPlannedSteps = PlannedSteps{};
    // No run order has the count -1, so runPlannedSteps refuses these steps until planSteps has
    // stored an order.
    mPlannedSteps.order.count = -1;
    // Withdraws the stamp of a check made for the old plan. The stamps in use are ticks plus one,
    // so 0 matches none from tick 0 on.
    mStepsHeldAt.store(0, std::memory_order_relaxed);
    if (!plan.valid) return;
    const int32_t positions = std::min(run->count, kMaxNodes);
    uint64_t passes = 0;
    // a position's rows as the signal count bounds them
    const auto bounded = [&plan](OutputRows rows)
    {
        // With a signal count of 64 the rows 60 to 70 become 60 to 64, the end not included; with
        // a count of 50 both ends are 60 and the range is empty.
        return OutputRows{rows.first,
                          static_cast<int16_t>(std::clamp<int32_t>(plan.signalCount, rows.first, rows.end))};
    };
    for (int32_t p = 0; p < positions; ++p)
    {
        const int32_t index = run->records[p];
        if (index >= kRecordEnd) break;
        if (index >= plan.recordCount) continue;
        const HB_UnusedRun& unused = mUnusedRuns[static_cast<size_t>(p)];
        // mayIdle's tests of the position that stand for the block; the record's are the call's
        if (!unused.idle || (plan.words.word[unused.word & 1] & unused.mask) != 0) continue;
        const circuitModule& at = plan.records[index];
        if (run->active[p] != 0)
        {
            // runIdleWithPass's tests of the module are the sub-block's (passRests)
            if (at.module)
                mPlannedSteps.passes[static_cast<size_t>(mPlannedSteps.passCount++)] = {
                    &at,
                    at.module,
                    unused.process,
                    idleCallOf(unused),
                    idleMarkOf(unused, at, plan.signalCount),
                    p,
                    idleCallOf(unused) ? 0 : rowBits(bounded(mOutputRows[static_cast<size_t>(p)]))};
            // Bit p says that the position has an entry of its own among the passes, which keeps
            // planSteps from listing it as unplanned. An active position without a module gets no
            // entry and takes the ordinary road.
            passes |= at.module ? uint64_t{1} << p : 0;
            continue;
        }
        PlannedIdle& planned = mPlannedIdle[static_cast<size_t>(p)];
        planned.at = &at;
        planned.process = unused.process;
        planned.record = index;
        planned.idle = idleCallOf(unused);
        planned.flagRow = idleMarkOf(unused, at, plan.signalCount);
        // runIdle's rows
        if (!at.module) continue;
        planned.rows = bounded(mOutputRows[static_cast<size_t>(p)]);
    }
    planSteps(*run, positions, passes);
}

// Joins marked rows into ranges that can be cleared in one go: 7, 3, 4, 4 is sorted to 3, 4, 4, 7
// and gives 3 to 5 and 7 to 8, ends not included. The marks are sorted in place, which
// planMadePasses may then add to, as it sorts again.
int32_t HB_ModulationGraph::flagRunsOf(int16_t* marks, int32_t count, OutputRows* runs) noexcept
{
    std::sort(marks, marks + count);
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        if (n > 0 && marks[k] < runs[n - 1].end) continue; // a row marked twice
        if (n > 0 && marks[k] == runs[n - 1].end)
            ++runs[n - 1].end;
        else
            runs[n++] = {marks[k], static_cast<int16_t>(marks[k] + 1)};
    }
    return n;
}

// Regroups the planned positions by kind of work: records to check, calls to make, flags to clear
// and rows to publish. runPlannedSteps can then do each kind in one short loop. A position ends up
// planned, among the passes or unplanned, never in two of these.
void HB_ModulationGraph::planSteps(const RunOrder& run, int32_t positions, uint64_t passes) noexcept
{
    PlannedSteps& steps = mPlannedSteps;
    std::array<int16_t, kMaxNodes> marks{};
    int32_t markCount = 0;
    for (int32_t p = 0; p < positions; ++p)
    {
        const PlannedIdle& planned = mPlannedIdle[static_cast<size_t>(p)];
        if (planned.record < 0)
        {
            if (((passes >> p) & 1u) == 0) steps.unplanned |= uint64_t{1} << p;
            continue;
        }
        steps.checks[static_cast<size_t>(steps.checkCount++)] = {planned.at, planned.process};
        if (mSwitchedOff[static_cast<size_t>(p)]) steps.switchedOff |= uint64_t{1} << p;
        if (planned.idle)
            steps.calls[static_cast<size_t>(steps.callCount++)] = {planned.at, planned.idle};
        else if (planned.flagRow != 0)
            marks[static_cast<size_t>(markCount++)] = planned.flagRow;
        if (planned.rows.end <= planned.rows.first) continue;
        steps.publishedRows |= rowBits(planned.rows);
        // without a call the position writes none of its rows: a mark at most
        if (!planned.idle) steps.idleRows |= rowBits(planned.rows) & ~globalData::kNoGraphRows;
        appendRun(steps.rows, steps.rowCount, planned.rows);
    }
    if (markCount > 0) steps.flagCount = flagRunsOf(marks.data(), markCount, steps.flags.data());
    // Stored last, and compared with the live run order before the steps are used.
    steps.order = run;
    planMadePasses(run, positions, marks, markCount);
}

// Joins a range to the one before when they touch: 2 to 4 and 4 to 6 become 2 to 6. Ranges that do
// not touch stay apart even if one in between comes later. Empty ranges are dropped.
void HB_ModulationGraph::appendRun(std::array<OutputRows, kMaxNodes>& runs, int32_t& count,
                                   OutputRows rows) noexcept
{
    if (rows.end <= rows.first) return;
    if (count > 0 && runs[static_cast<size_t>(count - 1)].end == rows.first)
        runs[static_cast<size_t>(count - 1)].end = rows.end;
    else
        runs[static_cast<size_t>(count++)] = rows;
}

// Finds the module to name in an out-of-step alert. The joined ranges no longer know their module,
// and this search runs only for such an alert.
const HB_AudioObject* HB_ModulationGraph::passShowing(int32_t s) const noexcept
{
    for (int32_t k = 0; k < mPlannedSteps.passCount; ++k)
    {
        const PlannedSteps::Pass& pass = mPlannedSteps.passes[static_cast<size_t>(k)];
        const OutputRows rows = mOutputRows[static_cast<size_t>(pass.position)];
        if (s >= rows.first && s < rows.end) return pass.module;
    }
    return nullptr;
}

// Prepares the case in which every pass rests, so that runPlannedSteps can treat them all
// together. The marks passed in are those of the planned positions, and the passes add theirs, so
// madeFlags covers both.
void HB_ModulationGraph::planMadePasses(const RunOrder& run, int32_t positions,
                                        std::array<int16_t, kMaxNodes>& marks, int32_t markCount) noexcept
{
    PlannedSteps& steps = mPlannedSteps;
    // the passes made as runPlannedSteps makes them one by one
    for (int32_t k = 0; k < steps.passCount; ++k)
    {
        const PlannedSteps::Pass& pass = steps.passes[static_cast<size_t>(k)];
        // The bit is the number of the pass in the list, not its position; mRestingPasses uses the
        // same numbering.
        steps.madePasses |= uint64_t{1} << k;
        if (pass.idle)
            steps.passCalls[static_cast<size_t>(steps.passCallCount++)] = {pass.at, pass.idle};
        else if (pass.flagRow != 0)
            marks[static_cast<size_t>(markCount++)] = pass.flagRow;
        // publishMarkedRows' rows: a value where the signal count holds it, else 0
        const OutputRows rows = mOutputRows[static_cast<size_t>(pass.position)];
        const auto held =
            static_cast<int16_t>(std::clamp<int32_t>(mIdlePlan.signalCount, rows.first, rows.end));
        // Splits a pass's rows at the signal count: with rows 60 to 70 and 64 signals, 60 to 64
        // are shown and 64 to 70 are set to 0. publishMarkedRows gives the same result one row at
        // a time.
        appendRun(steps.shown, steps.shownCount, {rows.first, held});
        appendRun(steps.shownPast, steps.shownPastCount, {held, rows.end});
        steps.passUnwritten |= pass.rows & ~globalData::kNoGraphRows;
    }
    if (markCount > 0) steps.madeFlagCount = flagRunsOf(marks.data(), markCount, steps.madeFlags.data());
    // runAt's road for the unplanned positions: the plan's in-use words leave none idle
    for (uint64_t unplanned = steps.unplanned; unplanned != 0; unplanned &= unplanned - 1)
    {
        const int32_t p = std::countr_zero(unplanned);
        const int32_t index = run.records[p];
        if (p >= positions || index >= kRecordEnd) break;
        if (index >= mIdlePlan.recordCount) continue;
        steps.left[static_cast<size_t>(steps.leftCount++)] = {
            &mIdlePlan.records[index], static_cast<uint8_t>(p),
            static_cast<uint8_t>(run.active[p] != 0 ? 1 : 0)};
    }
}

void HB_ModulationGraph::writeDescription(const Workspace& w, Description& out) noexcept
{
    // Clearing the whole record first leaves unused entries at zero and ends each name, since the
    // copy below never writes the last byte.
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    HB_AudioMan* engine = getOwner();
    for (int32_t i = 0; i < w.nodeCount; ++i)
    {
        const int32_t k = w.order[static_cast<size_t>(i)];
        const Node& node = w.nodes[static_cast<size_t>(k)];
        ModGraphRecord::Entry& entry = out.entries[i];
        // Entries stand in run order, while nodeIndex and the bits of linkMask are node numbers.
        // To follow a link, look for the entry whose nodeIndex is the number of the bit.
        entry.nodeIndex = k;
        const ModulationGraphSorter::Adjacency& list = w.dependents[static_cast<size_t>(k)];
        for (int32_t d = 0; d < list.count; ++d)
            entry.linkMask |= uint64_t(1) << list.nodes[static_cast<size_t>(d)];
        if (!node.module) continue;
        const char* name = node.module->getName();
        // A module with fewer than two outputs is shown under the name of its source if the engine
        // has one, else under its own. With several outputs a single source name would not
        // describe it.
        if (node.module->getNumModulationOutputs() < 2 && engine)
            if (const char* source = engine->getModulationSourceName(node.module->getFirstModulationOutput()))
                name = source;
        std::strncpy(entry.name, name ? name : "", sizeof(entry.name) - 1);
        entry.moduleId = node.module->getModuleID();
        entry.modSourceIndex = node.module->getFirstModulationOutput();
    }
    out.count = w.nodeCount;
}

// ---------------------------------------------------------------------------------------------
// Running

HB_ModulationGraph::OutputRows HB_ModulationGraph::outputRowsOf(const HB_AudioObject& module) noexcept
{
    // Both ends are limited to the source map, so the rows can index modValues without another
    // test. A module without outputs gives an empty range.
    const int32_t first = module.getFirstModulationOutput();
    const int32_t outputs = module.getNumModulationOutputs();
    if (outputs <= 0) return {};
    return {static_cast<int16_t>(std::clamp(first, 0, kMaxSources)),
            static_cast<int16_t>(std::clamp(first + outputs, 0, kMaxSources))};
}

// Gives rows 0 to 62 a bit each: rows 2 to 5, the end not included, are 11100 in binary. Rows from
// 63 on have no bit of their own and set kNoGraphRows instead; users that need exact rows mask it
// out.
uint64_t HB_ModulationGraph::rowBits(OutputRows rows) noexcept
{
    const int32_t first = std::clamp<int32_t>(rows.first, 0, 63);
    const int32_t end = std::clamp<int32_t>(rows.end, first, 63);
    const uint64_t low = end > first ? ((uint64_t{1} << (end - first)) - 1) << first : 0;
    return low | (rows.end > 63 && rows.end > rows.first ? globalData::kNoGraphRows : 0);
}

// inline, as the other helpers of process below: only this file calls them, per voice and sub-block
inline void HB_ModulationGraph::noteIdleRows(globalData& g, uint64_t rows) noexcept
{
    // While kNoGraphRows is set no graph has noted its rows yet, so the first note replaces the
    // word. Later notes keep the common rows alone: 110 followed by 011 leaves 010, as a row
    // stands only if every graph left it unwritten.
    const uint64_t before = g.idleRows;
    g.idleRows = (before & globalData::kNoGraphRows) != 0 ? rows : before & rows;
}

inline void HB_ModulationGraph::publishOutputs(HB_AudioObject* module, int32_t start, int32_t count,
                                               globalData* g) noexcept
{
    // Copies the value at this span's control index from each output row to modValues, the latest
    // values that others read. Rows beyond the source map or the signal count are left as they
    // are.
    const int32_t outputs = module->getNumModulationOutputs();
    if (!g || !g->modSignals || outputs <= 0) return;
    const int32_t x = controlIndex(start, count);
    const int32_t first = module->getFirstModulationOutput();
    const int32_t end = std::min({first + outputs, kMaxSources, g->modSignalCount});
    const HB_ModSignalRecord* signals = g->modSignals;
    for (int32_t s = std::max(first, 0); s < end; ++s)
        g->modValues[s] = signals[s][x];
}

// publishOutputRows' values: its rows are the module's outputs within the source map
inline void HB_ModulationGraph::publishMarkedRows(const HB_AudioObject& module, OutputRows rows, int32_t x,
                                                  globalData& g) noexcept
{
    // Differs from publishRows in two ways: a row without a signal is set to 0 rather than left
    // alone, and a value equal to kOutOfStepMark raises an alert and is published as 0.
    const HB_ModSignalRecord* signals = g.modSignals;
    const int32_t held = signals ? g.modSignalCount : 0;
    for (int32_t s = rows.first; s < rows.end; ++s)
    {
        float value = s < held ? signals[s][x] : 0.f;
        if (value == kOutOfStepMark)
        {
            alertOutOfStep(&module, s);
            value = 0.f;
        }
        g.modValues[s] = value;
    }
}

// publishOutputs' values, as runIdle publishes them
inline void HB_ModulationGraph::publishRows(OutputRows rows, int32_t x, globalData& g) noexcept
{
    // Rows past the signal count keep their old value here, as in publishOutputs.
    const int32_t end = std::min<int32_t>(rows.end, g.modSignalCount);
    const HB_ModSignalRecord* signals = g.modSignals;
    if (!signals) return;
    for (int32_t s = rows.first; s < end; ++s)
        g.modValues[s] = signals[s][x];
}

namespace
{

// What the rest gate of one position needs, and whether it let the module's call happen.
struct GraphRestGate
{
    HB_ModulatorRest* rest;
    const HB_RestRun* run;
    int32_t position;
    // Stays false when the gate is never asked or the call is left out, so runPosition measures a
    // run only if it took place.
    bool ran = false;
    const uint8_t* pass = nullptr; // the run's pass key, passBytes long (-1: none)
    int32_t passBytes = -1;
};

} // namespace

bool HB_ModulationGraph::passRestGate(void* context, circuitModule& record, int32_t start, int32_t count,
                                      globalData& g) noexcept
{
    // The gate is called through a plain function pointer, so its state comes in as context. The
    // result is also kept in the gate, because runPosition needs it after the run to decide about
    // afterRun.
    auto& gate = *static_cast<GraphRestGate*>(context);
    gate.ran =
        gate.rest->beforeRun(gate.position, *gate.run, record, start, count, g, gate.pass, gate.passBytes);
    return gate.ran;
}

// inline, as publishOutputs: a sounding voice's road for every modulated position
inline bool HB_ModulationGraph::runsWithoutPass(const circuitModule& record) noexcept
{
    // True when an active position needs nothing of what runModule adds: no fade, no timing and no
    // entries to apply. The process function may then be called directly.
    HB_AudioObject* module = record.module;
    return module && record.process && !record.fading && isProcessed(record) && !module->isMeasured() &&
           !module->isActive();
}

// a sounding voice's road for every position that runs; forced inline, as g++ leaves it a call once
// process inlines its position's run into both of its loops
[[gnu::always_inline]] inline void
HB_ModulationGraph::runWithoutRest(HB_ModulationGraph* graph, const circuitModule& own,
                                   const circuitModule& record, bool active, int32_t start, int32_t count,
                                   globalData* g, uint32_t& running, const OutputRows* rows,
                                   int32_t x) noexcept
{
    // The run works on a copy, so a module's changes to the switches do not reach the shared
    // record that other voices use.
    circuitModule copy = voiceCopy(own, record, running);
    if (active && !runsWithoutPass(copy))
        runModule(graph, start, count, &copy, g);
    else if (active)
    {
        // The copy's process function gets this function's own start and count, so a module that
        // changes them does not affect the caller's span.
        copy.process(&start, &count, &copy, g);
        // as runModule publishes
        if (rows && g)
            publishMarkedRows(*copy.module, *rows, x, *g);
        else
            publishModulationOutputs(copy.module, start, count, g);
    }
    else
    {
        if (copy.fading)
            runModuleFading(&start, &count, &copy, g);
        else if (copy.process)
            copy.process(&start, &count, &copy, g);
        if (rows && g && copy.module)
            publishRows(*rows, x, *g);
        else if (copy.module)
            publishOutputs(copy.module, start, count, g);
    }
    // Gathers the ended bit across the positions. It goes into voiceCopy for the positions that
    // follow, and process stores the result in the voice's record.
    running |= copy.switches & circuitModule::kVoiceEndedBit;
}

// The road of a voice that holds the rest. An active position is first offered to restBeforePass,
// which can save the modulation pass as well as the call; if that declines, the gate is asked once
// more, after the pass, about the call alone. An inactive position has just the gate.
void HB_ModulationGraph::runPosition(HB_ModulationGraph* graph, const circuitModule& own,
                                     const circuitModule& record, bool active, int32_t start, int32_t count,
                                     globalData* g, uint32_t& running, HB_ModulatorRest* rest,
                                     const HB_RestRun& restRun, int32_t p) noexcept
{
    circuitModule copy = voiceCopy(own, record, running);
    GraphRestGate gate{rest, &restRun, p};
    // Without a rest key the module never rests and runs ungated; gate.ran then stays false and
    // nothing is measured.
    const bool rests = rest && restRun.key && g;
    alignas(16) uint8_t pass[HB_ModulatorRest::kMaxPassBytes];
    // only the modulation pass fills the key; an inactive position's gate has none
    gate.pass = active ? pass : nullptr;
    // a quiet voice's resting call may be left out before the modulation pass
    const bool leftOut =
        active && rests && restBeforePass(copy, start, count, *g, *rest, restRun, p, pass, gate.passBytes);
    if (active && !leftOut)
        runModuleGated(graph, start, count, &copy, g, rests ? &passRestGate : nullptr, &gate);
    else if (!active)
    {
        if (copy.fading)
            runModuleFading(&start, &count, &copy, g);
        else if (copy.process && (!rests || passRestGate(&gate, copy, start, count, *g)))
            copy.process(&start, &count, &copy, g);
        if (copy.module) publishOutputs(copy.module, start, count, g);
    }
    if (rest && gate.ran && rest->measures(p)) rest->afterRun(p, restRun, copy, start, count, *g);
    running |= copy.switches & circuitModule::kVoiceEndedBit;
}

// Collects the amounts the module's matrix slots would add while they stand still. Returns their
// number, 0 if there is no pass, or -1 if a slot moves or the owner is of a kind not known here.
// Nothing is changed, so a caller can still fall back to the full pass after a -1.
inline int32_t HB_ModulationGraph::gatherRestingSlots(HB_AudioObject* module, int32_t voice, int32_t x,
                                                      const globalData& g, bool hostRests,
                                                      SlotRest* out) noexcept
{
    if (!module->isActive()) return 0; // no pass is made
    int32_t n = 0;
    // the walk of applyModulation
    ModulationEntry* entry = module->getFirstAttachedObject();
    for (int32_t k = 0; entry && entry->targetModule && k < ModulationEntry::kMaxApplied;
         ++k, entry = entry->next)
    {
        HB_ParameterProcessor* owner = entry->owner;
        if (!owner) continue;
        // The exact type is asked for: a class derived from HB_ModMatrix could do more in its pass
        // than the resting amount shows.
        if (typeid(*owner) != typeid(HB_ModMatrix))
        {
            if (hostRests && typeid(*owner) == typeid(HB_ParaMod)) continue; // it keeps no state
            return -1;
        }
        SlotRest& rest = out[n++];
        rest = {static_cast<HB_ModMatrix*>(owner), entry, 0.f};
        if (!rest.matrix->getRestingAmount(entry->slot, voice, x, &g, &rest.amount)) return -1;
    }
    return n;
}

inline void HB_ModulationGraph::addRestingAmounts(const SlotRest* rests, int32_t n) noexcept
{
    // Called once it is certain that the pass is left out. If amounts were added while gathering,
    // a slot that then refuses would have the full pass add the earlier ones a second time.
    for (int32_t i = 0; i < n; ++i)
        rests[i].matrix->addRestingAmount(rests[i].entry->slot, rests[i].amount);
}

bool HB_ModulationGraph::isProcessed(const circuitModule& record) noexcept
{
    // Another thread may switch the bit during the run, so the word is read as an atomic. The cast
    // is there because atomic_ref needs a type that is not const; nothing is written.
    return (std::atomic_ref<uint32_t>(const_cast<uint32_t&>(record.switches))
                .load(std::memory_order_relaxed) &
            circuitModule::kProcessBit) != 0;
}

inline bool HB_ModulationGraph::modulationRests(const circuitModule& record, int32_t voice, int32_t start,
                                                int32_t count, const globalData& g) noexcept
{
    HB_AudioObject* module = record.module;
    // an unprocessed module's run does not call it; a measured one's call is timed
    if (!module || !isProcessed(record) || module->isMeasured()) return false;
    std::array<SlotRest, ModulationEntry::kMaxApplied> rests;
    // Per-parameter modulators are accepted here, unlike in gatherPassKey, because no key of their
    // effect is needed. A span of no samples reads control value 0.
    const int32_t n =
        gatherRestingSlots(module, voice, count != 0 ? controlIndex(start, count) : 0, g, true, rests.data());
    if (n < 0) return false;
    addRestingAmounts(rests.data(), n);
    return true;
}

// Describes what the modulation pass would give the module: the bytes of its parameter block, then
// one SlotKey per resting slot. Equal keys mean equal modulated parameters, so the rest can
// recognise a call it has seen. Returns the length, or -1 if a slot moves or the key does not fit.
int32_t HB_ModulationGraph::gatherPassKey(const circuitModule& record, int32_t start, int32_t count,
                                          const globalData& g, SlotRest* rests, int32_t& restCount,
                                          uint8_t* out) noexcept
{
    HB_AudioObject* module = record.module;
    restCount = module && record.dataBlock
                    ? gatherRestingSlots(module, record.voice, count != 0 ? controlIndex(start, count) : 0, g,
                                         false, rests)
                    : -1;
    if (restCount < 0) return -1;
    struct SlotKey
    {
        const void* entry;
        const void* target;
        const void* description;
        uint32_t amount;
        uint32_t padding;
    };
    // the bytes runWithCopy copies
    const int32_t blockBytes = std::min(module->getDataSize(), module->getDataWords() * 4);
    // With 64-bit pointers a SlotKey takes 32 bytes, so a block of 64 bytes with two slots gives a
    // key of 128.
    const int32_t bytes = blockBytes + restCount * static_cast<int32_t>(sizeof(SlotKey));
    if (blockBytes < 0 || bytes > HB_ModulatorRest::kMaxPassBytes) return -1;
    std::memcpy(out, record.dataBlock, static_cast<size_t>(blockBytes));
    uint8_t* at = out + blockBytes;
    for (int32_t i = 0; i < restCount; ++i, at += sizeof(SlotKey))
    {
        const ModulationEntry& entry = *rests[i].entry;
        // The amount goes in as bits and the padding as 0, so that the key can be compared byte by
        // byte without meeting undefined bytes.
        const SlotKey key{&entry, entry.targetModule, entry.targetDescription,
                          std::bit_cast<uint32_t>(rests[i].amount), 0};
        std::memcpy(at, &key, sizeof(key));
    }
    return bytes;
}

bool HB_ModulationGraph::restBeforePass(circuitModule& copy, int32_t start, int32_t count, globalData& g,
                                        HB_ModulatorRest& rest, const HB_RestRun& restRun, int32_t p,
                                        uint8_t* pass, int32_t& passBytes) noexcept
{
    std::array<SlotRest, ModulationEntry::kMaxApplied> slots;
    int32_t n = 0;
    // The length is handed back even if the rest declines: runPosition's gate uses the same key
    // after the pass.
    passBytes = isProcessed(copy) ? gatherPassKey(copy, start, count, g, slots.data(), n, pass) : -1;
    // A refusal leaves before anything is changed, and the caller then makes the full run with its
    // own sums and publishing.
    if (passBytes < 0 || !rest.restBeforePass(p, restRun, copy, start, count, g, pass, passBytes))
        return false;
    // what runModule leaves besides the call: the slots' display sums and the published outputs
    addRestingAmounts(slots.data(), n);
    publishModulationOutputs(copy.module, start, count, &g);
    return true;
}

inline bool HB_ModulationGraph::mayIdle(int32_t p, const circuitModule& record,
                                        const InUseWords& words) const noexcept
{
    // The process function is compared because the record may have been given another since the
    // run order was written; the idle step belongs to the one noted there. A fading record always
    // runs.
    const HB_UnusedRun& unused = mUnusedRuns[static_cast<size_t>(p)];
    return unused.idle && !record.fading && record.process == unused.process &&
           (words.word[unused.word & 1] & unused.mask) == 0;
}

HB_ProcessFunction HB_ModulationGraph::emptyCallOf(int32_t index, int32_t activity,
                                                   const circuitModule& record) const noexcept
{
    HB_AudioObject* module = record.module;
    // a modulated module's pass keeps the slots' state: it runs
    if (!module || activity != 0) return nullptr;
    // The cached cast is used when the lists are ready and the record still holds the same module;
    // else the cast is made on the spot. A switched-off module counts as empty only while its
    // record really carries the empty call.
    const SwitchedRecord& known = mSwitched[static_cast<size_t>(index)];
    const auto* switched = mSelectorState.load(std::memory_order_acquire) == 2 && known.module == module
                               ? known.switched
                               : dynamic_cast<const HB_SwitchedModulator*>(module);
    const HB_ProcessFunction empty = switched ? switched->getEmptyCall() : nullptr;
    return empty && record.process == empty ? empty : nullptr;
}

// Does nothing on purpose: mayIdle takes a position without an idle function as one that must run,
// so a switched-off module needs this one. Its mask of 0 matches no in-use bit.
void HB_ModulationGraph::idleSwitchedOff(const circuitModule&, globalData&) noexcept
{
}

// inline, as mayIdle: process runs it for most positions of every voice and sub-block
inline void HB_ModulationGraph::runIdle(int32_t p, const circuitModule& record, int32_t x,
                                        globalData& g) const noexcept
{
    // The idle step stands in for the process function, but the rows are still published as after
    // a run, so modValues keeps following the buffers.
    mUnusedRuns[static_cast<size_t>(p)].idle(record, g);
    if (!record.module) return;
    // publishOutputs with the rows written beside the run order
    const OutputRows rows = mOutputRows[static_cast<size_t>(p)];
    const int32_t end = std::min<int32_t>(rows.end, g.modSignalCount);
    if (!g.modSignals || end <= rows.first) return;
    for (int32_t s = rows.first; s < end; ++s)
        g.modValues[s] = g.modSignals[s][x];
}

inline const HB_ModulationGraph::PlannedIdle*
HB_ModulationGraph::plannedFor(const circuitModule* records, int32_t recordCount, const InUseWords& words,
                               const globalData& g) const noexcept
{
    // Compares what the plan was made from with what this call works on, and returns null on any
    // difference. The flag array must exist because planned marks are stored without a test.
    const IdlePlan& plan = mIdlePlan;
    const bool holds = plan.valid && records == plan.records && recordCount == plan.recordCount &&
                       words.word[0] == plan.words.word[0] && words.word[1] == plan.words.word[1] &&
                       g.modSignals && g.gateFlags && g.modSignalCount == plan.signalCount;
    return holds ? mPlannedIdle.data() : nullptr;
}

// inline, as runIdle, which it does for the planned positions with what the plan wrote down
inline bool HB_ModulationGraph::runPlannedIdle(const PlannedIdle& planned, int32_t index, int32_t x,
                                               globalData& g) noexcept
{
    if (planned.record != index) return false; // an unplanned position holds none (-1)
    const circuitModule& at = *planned.at;
    // Both can change between two updates. False sends the position down the ordinary road, with
    // nothing done yet.
    if (at.process != planned.process || at.fading) return false;
    if (planned.idle)
        planned.idle(at, g);
    else if (planned.flagRow != 0)
        g.gateFlags[planned.flagRow] = 0;
    const HB_ModSignalRecord* signals = g.modSignals;
    for (int32_t s = planned.rows.first; s < planned.rows.end; ++s)
        g.modValues[s] = signals[s][x];
    return true;
}

namespace
{

// Zeros count flags (count > 0), four to a store where there are four or more: a store may
// overlap another, which only zeros flags again. Written out up to sixteen flags, so that no loop
// turns into a call of memset.
[[gnu::always_inline]] inline void clearFlags(int32_t* at, int32_t count) noexcept
{
    // Seven flags take stores at 0 and 3, which overlap in one flag. Eighteen take 0, 14, 4 and
    // 10, and the loop adds 8. The first and last stores never reach outside the range, since
    // count is at least four there.
    if (count < 4)
    {
        at[0] = 0;
        if (count > 1) at[1] = 0;
        if (count > 2) at[2] = 0;
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const auto clear4 = [zero](int32_t* four) { _mm_storeu_si128(reinterpret_cast<__m128i*>(four), zero); };
    clear4(at);
    clear4(at + count - 4);
    if (count <= 8) return;
    clear4(at + 4);
    clear4(at + count - 8);
    for (int32_t i = 8; i < count - 8; i += 4)
        clear4(at + i);
}

} // namespace

bool HB_ModulationGraph::passRests(const PlannedSteps::Pass& pass) noexcept
{
    // The module pointer is compared before it is used further, because the plan was made for that
    // one. An active module has entries to apply, so its pass is not a resting one.
    const circuitModule& at = *pass.at;
    return at.module == pass.module && at.process == pass.process && !at.fading && isProcessed(at) &&
           !pass.module->isMeasured() && !pass.module->isActive();
}

// inline, as runPlannedIdle, which it does for every planned position at once, and runIdleWithPass,
// which it does for the planned passes
[[gnu::always_inline]] inline bool HB_ModulationGraph::runPlannedSteps(const RunOrder& run, int32_t x,
                                                                       bool passMayRest, globalData& g,
                                                                       uint32_t& idledPasses, uint64_t& left,
                                                                       uint64_t& unwritten) const noexcept
{
    // Makes all planned steps at once, or returns false before it has changed anything, so that
    // process can go position by position instead. On true, left holds the positions that still
    // have to run, and unwritten the rows that no step here wrote.
    const PlannedSteps& steps = mPlannedSteps;
    const uint64_t heldAt = g.totalTicks + 1;
    uint64_t resting = 0;
    // the resting passes are stored before the stamp that releases them
    if (mStepsHeldAt.load(std::memory_order_acquire) == heldAt)
        resting = mRestingPasses.load(std::memory_order_relaxed);
    else
    {
        // the whole run order as planned: the planned positions hold their records, the others theirs
        if (run.count != steps.order.count ||
            std::memcmp(run.records, steps.order.records, sizeof(run.records)) != 0)
            return false;
        for (int32_t k = 0; k < steps.checkCount; ++k)
        {
            const PlannedSteps::Check& check = steps.checks[static_cast<size_t>(k)];
            // One record that no longer matches rejects the plan as a whole, because the steps are
            // grouped and a single position cannot be taken out.
            if (check.at->process != check.process || check.at->fading) return false;
        }
        for (int32_t k = 0; k < steps.passCount; ++k)
            resting |= passRests(steps.passes[static_cast<size_t>(k)]) ? uint64_t{1} << k : 0;
        mRestingPasses.store(resting, std::memory_order_relaxed);
        mStepsHeldAt.store(heldAt, std::memory_order_release);
    }
    // the steps' counts and arrays held where the calls and the stores into the engine's rows
    // leave them, not read again after each
    const PlannedSteps::Call* calls = steps.calls.data();
    // Idle calls come before the publishing loops, since they may write the rows whose values are
    // read there.
    for (int32_t k = 0, n = steps.callCount; k < n; ++k)
        calls[k].idle(*calls[k].at, g);
    // every pass made: their marks join the flags, their calls and rows follow the planned rows
    const bool made = (passMayRest ? resting : 0) == steps.madePasses;
    int32_t* flags = g.gateFlags;
    const OutputRows* flagRuns = made ? steps.madeFlags.data() : steps.flags.data();
    for (int32_t k = 0, n = made ? steps.madeFlagCount : steps.flagCount; k < n; ++k)
        clearFlags(flags + flagRuns[k].first, flagRuns[k].end - flagRuns[k].first);
    const HB_ModSignalRecord* signals = g.modSignals;
    float* values = g.modValues;
    const OutputRows* runs = steps.rows.data();
    // rows that stand and that no call of these steps writes hold these values already
    const int32_t published =
        (steps.publishedRows & ~(g.standingRows & steps.idleRows)) != 0 ? steps.rowCount : 0;
    for (int32_t k = 0; k < published; ++k)
    {
        const OutputRows rows = runs[k];
        int32_t s = rows.first;
        // Six rows from 3 on go as one group of four, 3 to 6, and then 7 and 8 one by one.
        for (; s + 4 <= rows.end; s += 4)
        {
            const float a = signals[s][x];
            const float b = signals[s + 1][x];
            const float c = signals[s + 2][x];
            const float d = signals[s + 3][x];
            values[s] = a;
            values[s + 1] = b;
            values[s + 2] = c;
            values[s + 3] = d;
        }
        for (; s < rows.end; ++s)
            values[s] = signals[s][x];
    }
    left = steps.unplanned;
    unwritten = steps.idleRows;
    if (made)
    {
        const PlannedSteps::Call* passCalls = steps.passCalls.data();
        // Follows the planned rows and comes before the passes' own rows are read below.
        for (int32_t k = 0, n = steps.passCallCount; k < n; ++k)
            passCalls[k].idle(*passCalls[k].at, g);
        // as publishMarkedRows publishes each pass's rows
        const OutputRows* shown = steps.shown.data();
        for (int32_t k = 0, n = steps.shownCount; k < n; ++k)
            for (int32_t s = shown[k].first; s < shown[k].end; ++s)
            {
                float value = signals[s][x];
                if (value == kOutOfStepMark)
                {
                    alertOutOfStep(passShowing(s), s);
                    value = 0.f;
                }
                values[s] = value;
            }
        const OutputRows* past = steps.shownPast.data();
        // These rows lie past the signal count and have no signal to show.
        for (int32_t k = 0, n = steps.shownPastCount; k < n; ++k)
            std::fill(values + past[k].first, values + past[k].end, 0.f);
        unwritten |= steps.passUnwritten;
        idledPasses += static_cast<uint32_t>(steps.passCount);
        return true;
    }
    for (int32_t k = 0; k < steps.passCount; ++k)
    {
        const PlannedSteps::Pass& pass = steps.passes[static_cast<size_t>(k)];
        // Some passes rest and some do not: each is handled by itself. One that cannot rest is
        // handed back through left by its position, not by its number in the list.
        if (!passMayRest || ((resting >> k) & 1u) == 0)
        {
            left |= uint64_t{1} << pass.position; // it runs in its place
            continue;
        }
        // the slots gather nothing: an inactive module has no pass
        if (pass.idle)
            pass.idle(*pass.at, g);
        else if (pass.flagRow != 0)
            g.gateFlags[pass.flagRow] = 0;
        // as runModule publishes
        publishMarkedRows(*pass.module, mOutputRows[static_cast<size_t>(pass.position)], x, g);
        unwritten |= pass.rows & ~globalData::kNoGraphRows;
        ++idledPasses;
    }
    return true;
}

inline bool HB_ModulationGraph::runIdleWithPass(int32_t p, const circuitModule& record, bool passMayRest,
                                                int32_t voice, int32_t start, int32_t count,
                                                globalData& g) const noexcept
{
    // an unread call ignores its parameters, so only the modulation pass's own effects count
    if (!passMayRest || !modulationRests(record, voice, start, count, g)) return false;
    mUnusedRuns[static_cast<size_t>(p)].idle(record, g);
    if (record.module) publishModulationOutputs(record.module, start, count, &g); // as runModule publishes
    return true;
}

// Runs the circuit for one voice and one sub-block. It first fixes what stands for the whole call,
// then tries the planned steps as a group and runs what they leave; without a fitting plan each
// position is decided in runAt. Finally it restores the song position and the open flag and brings
// the record's ended bit up to date.
void HB_ModulationGraph::process(int32_t* start, int32_t* count, circuitModule* record,
                                 globalData* g) noexcept
{
    if (!start || !count || !record) return;
    const DataHeader* header = getDataHeader();
    const RunOrder* run = getRunOrder();
    if (!header || !header->records || !run) return;
    // A count of 0 means no order was written. The collected list is used then, and nothing that
    // is indexed by run position, such as mUnusedRuns or mOutputRows, may be read.
    const bool ordered = run->count > 0;
    const uint8_t* indexes = ordered ? run->records : header->collected;
    const uint8_t* activity = ordered ? run->active : header->collectedActivity;
    const int32_t positions = ordered ? std::min(run->count, kMaxNodes) : kMaxCollected + 1;

    if (auto* voice = static_cast<int32_t*>(record->voiceData))
    {
        // The span is left in the first two words of the voice data, count before start.
        voice[0] = *count;
        voice[1] = *start;
    }
    // Kept here and put back after the loop, so that each voice starts from the same position and
    // flag whatever the modules do to them.
    const double position = g ? g->songPosition : 0.0;
    const uint8_t blockOpen = g ? g->blockOpen : 0;
    uint32_t running = 0;
    // a finished voice's modulators may rest while they stand still (only in the run order: its
    // positions keep their modules until the next update)
    const bool quiet = (record->switches & circuitModule::kQuietVoiceBit) != 0;
    // a claim changes the rest only for a quiet voice or the one that holds it
    if ((quiet && ordered) || mRest.owns(record->voice)) mRest.claim(record->voice, quiet && ordered);
    // Another voice may hold the rest; this one then runs without it.
    HB_ModulatorRest* rest = quiet && ordered && mRest.owns(record->voice) ? &mRest : nullptr;
    // a sounding voice's unread modulated modulators idle too, unless the voice circuit forces every run
    const bool passMayRest = rest || (record->switches & circuitModule::kUnreadModulatorsIdleBit) != 0;
    static const HB_RestRun kNoRest{};
    uint32_t idledPasses = 0;
    const int32_t x = controlIndex(*start, *count); // the span stands for every position
    // the record table and its count stand through the call (no run changes the structure), and
    // so do the calling record's in-use words (the main thread writes only the engine's): read once
    const circuitModule* records = header->records;
    const int32_t recordCount = header->recordCount;
    const InUseWords words = g ? InUseWords{{g->activeSignal(0), g->activeSignal(1)}} : InUseWords{};
    // the unread positions as planned for the block; the quiet voice's rests leave them alone, but
    // for the switched-off calls' keys, which they refuse
    const PlannedIdle* planned = ordered && g ? plannedFor(records, recordCount, words, *g) : nullptr;
    // position p's run; false where the run order ends
    const auto runAt = [&](int32_t p) __attribute__((always_inline))
    {
        const int32_t index = indexes[p];
        if (planned && runPlannedIdle(planned[p], index, x, *g))
        {
            // The planned idle step bypassed the rest, so its key for this position must not be
            // taken as current.
            if (rest && mSwitchedOff[static_cast<size_t>(p)]) rest->refuse(p);
            return true;
        }
        // Ends the run, where an index beyond the record count merely skips the position.
        if (index >= kRecordEnd) return false;
        if (index >= recordCount) return true;
        const circuitModule& at = records[index];
        if (ordered && g && mayIdle(p, at, words))
        {
            if (activity[p] == 0)
            {
                runIdle(p, at, x, *g);
                // the switched-off call's key refuses the quiet voice's rest
                if (rest && mSwitchedOff[static_cast<size_t>(p)]) rest->refuse(p);
                return true;
            }
            // An active position can idle only if its pass has nothing to do but add resting
            // amounts; else it falls through to the full run below.
            if (runIdleWithPass(p, at, passMayRest, record->voice, *start, *count, *g))
            {
                ++idledPasses;
                return true;
            }
        }
        if (rest)
            runPosition(this, *record, at, activity[p] != 0, *start, *count, g, running, rest,
                        ordered ? mRestRuns[static_cast<size_t>(p)] : kNoRest, p);
        else
            runWithoutRest(this, *record, at, activity[p] != 0, *start, *count, g, running,
                           ordered ? &mOutputRows[static_cast<size_t>(p)] : nullptr, x);
        return true;
    };
    // every pass made: the unplanned positions as listed, runAt's tests made by the plan
    const auto runLeft = [&]() __attribute__((always_inline))
    {
        const PlannedSteps::Left* list = mPlannedSteps.left.data();
        for (int32_t k = 0, n = mPlannedSteps.leftCount; k < n; ++k)
        {
            const PlannedSteps::Left& at = list[k];
            if (rest)
                runPosition(this, *record, *at.at, at.active != 0, *start, *count, g, running, rest,
                            mRestRuns[at.position], at.position);
            else
                runWithoutRest(this, *record, *at.at, at.active != 0, *start, *count, g, running,
                               &mOutputRows[at.position], x);
        }
    };
    // One bit per position of the run order. runPlannedSteps fills it, and it stays 0 on the other
    // road.
    uint64_t left = 0;
    uint64_t unwritten = 0; // no row, on the road position by position
    if (planned && runPlannedSteps(*run, x, passMayRest, *g, idledPasses, left, unwritten))
    {
        planned = nullptr; // the steps are made: the positions left run as unplanned ones
        // The group of steps did not ask the rest, so the switched-off positions are refused here
        // as runAt would do.
        if (rest)
            for (uint64_t off = mPlannedSteps.switchedOff; off != 0; off &= off - 1)
                rest->refuse(std::countr_zero(off));
        // Equal words mean that no pass was handed back, so the list prepared by the plan is
        // complete. Otherwise the bits are taken from the lowest up, which keeps the run order.
        if (left == mPlannedSteps.unplanned)
            runLeft();
        else
            for (; left != 0; left &= left - 1)
                if (!runAt(std::countr_zero(left))) break;
    }
    else
        for (int32_t p = 0; p < positions; ++p)
            if (!runAt(p)) break;
    if (g)
    {
        g->songPosition = position;
        g->blockOpen = blockOpen;
        // On the road position by position this notes no rows at all, which tells later graphs and
        // voices that none may be taken as standing.
        noteIdleRows(*g, unwritten);
    }
    if (idledPasses != 0)
    {
        // Passes are counted in a local variable and added once per call, to the counter of the
        // thread's slot, so that voices on different slots do not write the same counter.
        std::atomic<uint64_t>& idled =
            mIdledPasses[static_cast<size_t>(HB_ThreadSlot::of(kIdledSlots))].passes;
        idled.store(idled.load(std::memory_order_relaxed) + idledPasses, std::memory_order_relaxed);
    }
    // the process bit of this record may be switched meanwhile: change only the ended bit, and
    // only where it moves (a locked change each call costs more than the look)
    std::atomic_ref<uint32_t> switches(record->switches);
    // One position that leaves the bit set is enough to set it for the voice; if none does, it is
    // cleared.
    const uint32_t ended = running != 0 ? circuitModule::kVoiceEndedBit : 0u;
    if ((switches.load(std::memory_order_relaxed) & circuitModule::kVoiceEndedBit) == ended) return;
    if (ended != 0)
        switches.fetch_or(circuitModule::kVoiceEndedBit, std::memory_order_relaxed);
    else
        switches.fetch_and(~circuitModule::kVoiceEndedBit, std::memory_order_relaxed);
}
