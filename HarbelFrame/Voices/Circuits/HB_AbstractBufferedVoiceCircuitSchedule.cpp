// The buffered voice circuit's block render: which voices render in a sub-block, how they are
// shared among lane 0 (the audio thread), the persistent workers 1..3 or the host's thread pool,
// and the task loop each lane runs (each lane takes its sounding voices in groups, module by
// module: ...Voice.cpp). On several lanes each lane gets one list of voices: runs in voice
// order split evenly or, where that is clearly cheaper, by their measured cost, or lists of even
// sizes balanced by cost; the lists stay the same from one sub-block to the next; worker
// r takes list r, and a pool thread the list it took before: a voice's state stays in one core's
// cache. A lane claims its whole list before it opens a voice; one done with its list claims the
// whole of a list no lane has started (and what is left of a started one from its end), so a late
// or preempted thread does not hold up the join. Nothing here allocates once setup has run; the
// only waits are for the lanes that began in this sub-block (a worker that had not begun when
// every voice was taken gets its task taken back).

#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Core/System/HB_RealTimeThread.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Manager/HB_AudioManager.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <type_traits>
#include <utility>

#if defined(__SSE__) || defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#define HB_VOICE_HAS_MXCSR 1
#endif

namespace
{

constexpr uint32_t kFlushDenormals = 0x8040; // MXCSR flush-to-zero | denormals-are-zero
constexpr int64_t kCostSmoothing = 8;        // a voice's cost moves 1/8 of the way to each render's
// How much cheaper, 1/kClearMargin of its costliest list, a split must be to replace another
// (splitByCost): a cost is a share of its group's time on whichever lane rendered it, so it
// carries that lane's pace, which the machine's load moves by some 10 % from block to block.
constexpr int64_t kClearMargin = 8;

// The host-pool list this thread took last (a hint only: shared by every instance the thread
// serves). initial-exec: in a plug-in loaded with dlopen, a first access must not allocate a TLS
// block on a pool thread.
__attribute__((tls_model("initial-exec"))) thread_local int32_t tPreferredList = -1;

int64_t nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// For what the audio thread writes each block and every lane reads: a store of the same value
// would still take the line from the lanes' caches.
template <class T> void storeIfMoved(T& to, T value) noexcept
{
    if (to != value) to = value;
}

void clearChannels(ManagedGlobalData* voiceData) noexcept
{
    if (voiceData) voiceData->clearChannels();
}

// holdsOnlyPositiveZero with the VEX encoding: 32-byte reads, half as many, and a buffer of 64
// floats at a time, so a buffer that holds sound ends the scan there.
__attribute__((target("avx"))) bool holdsOnlyPositiveZeroVex(const float* x, int32_t n) noexcept
{
    int32_t i = 0;
    for (; i + 64 <= n; i += 64)
    {
        const __m256 bits = _mm256_or_ps(
            _mm256_or_ps(_mm256_or_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(x + i + 8)),
                         _mm256_or_ps(_mm256_loadu_ps(x + i + 16), _mm256_loadu_ps(x + i + 24))),
            _mm256_or_ps(_mm256_or_ps(_mm256_loadu_ps(x + i + 32), _mm256_loadu_ps(x + i + 40)),
                         _mm256_or_ps(_mm256_loadu_ps(x + i + 48), _mm256_loadu_ps(x + i + 56))));
        if (!_mm256_testz_si256(_mm256_castps_si256(bits), _mm256_castps_si256(bits))) return false;
    }
    uint32_t rest = 0;
    for (; i < n; ++i)
        rest |= std::bit_cast<uint32_t>(x[i]);
    return rest == 0;
}

// True when n floats hold +0 only. Every block reads all of the engine's channels.
bool holdsOnlyPositiveZero(const float* x, int32_t n) noexcept
{
    return HB_SystemInfo::takesVexRoad() ? holdsOnlyPositiveZeroVex(x, n) : holdsPlusZero(x, n);
}

// The buffers of channels (below 63 and count) that hold +0 only.
uint64_t channelsAtZero(const float* buffers, uint64_t channels, int32_t count) noexcept
{
    constexpr int32_t kSamples = HB_AbstractBufferedVoiceCircuit::kBlockSamples;
    const uint64_t within = count >= 63 ? ~(uint64_t{1} << 63) : (uint64_t{1} << std::max(count, 0)) - 1;
    uint64_t zero = 0;
    for (uint64_t bits = buffers ? channels & within : 0; bits != 0; bits &= bits - 1)
    {
        const int32_t c = std::countr_zero(bits);
        if (holdsOnlyPositiveZero(buffers + static_cast<ptrdiff_t>(c) * kSamples, kSamples))
            zero |= uint64_t{1} << c;
    }
    return zero;
}

// Sets FTZ/DAZ for one task and puts the caller's control word back afterwards.
class ScopedFlushDenormals
{
  public:
    ScopedFlushDenormals() noexcept
    {
#ifdef HB_VOICE_HAS_MXCSR
        mSaved = _mm_getcsr();
        _mm_setcsr(mSaved | kFlushDenormals);
#endif
    }
    ~ScopedFlushDenormals()
    {
#ifdef HB_VOICE_HAS_MXCSR
        _mm_setcsr(mSaved);
#endif
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

  private:
    uint32_t mSaved = 0;
};

// Takes the voice in slot i of a task; every slot is taken by one lane only.
template <class Task> auto* takeVoice(Task& task, int32_t i) noexcept
{
    auto& slot = task.claim[i];
    return slot.load(std::memory_order_relaxed) ? slot.exchange(nullptr, std::memory_order_acq_rel) : nullptr;
}

// A voice's measured cost; one not yet measured weighs 1 ns.
template <class Entry> int64_t costOf(const Entry* entry) noexcept
{
    return std::max<int64_t>(entry->cost, 1);
}

// The list of each of m voices in order: the one its weight's middle falls in when the total
// weight is cut into n equal runs.
template <class Entry, class Weight>
void chooseLists(Entry* const* order, int32_t m, int32_t n, Weight weight, int32_t* target) noexcept
{
    int64_t total = 0;
    for (int32_t i = 0; i < m; ++i)
        total += weight(order[i]);
    int64_t before = 0;
    for (int32_t i = 0; i < m; ++i)
    {
        const int64_t w = weight(order[i]);
        // 128-bit product: costs are ns, up to 64 voices, n up to 32
        target[i] =
            std::min(static_cast<int32_t>((static_cast<__int128>(2 * before + w) * n) / (2 * total)), n - 1);
        before += w;
    }
}

// The measured cost of the costliest of n lists that target gives the m voices.
template <class Entry>
int64_t costliestList(Entry* const* order, int32_t m, int32_t n, const int32_t* target) noexcept
{
    int64_t sums[HB_AbstractBufferedVoiceCircuit::kHostTaskCount] = {};
    for (int32_t i = 0; i < m; ++i)
        sums[target[i]] += costOf(order[i]);
    return *std::max_element(sums, sums + n);
}

// Whether the lists `by` give cost clearly less than those `than` gives (kClearMargin).
template <class Entry>
bool isClearlyCheaper(Entry* const* order, int32_t m, int32_t n, const int32_t* by,
                      const int32_t* than) noexcept
{
    return costliestList(order, m, n, by) * (kClearMargin + 1) <
           costliestList(order, m, n, than) * kClearMargin;
}

// Lists of the sizes `even` gives (so a lane's group of four stays whole), their voices chosen by
// cost: the costliest first, each onto the list with room whose cost is least so far. A voice's
// cost is its own (renderVoiceGroupTimed keeps the differences within a group), so voices of
// unequal cost, such as high and low notes through a filter whose solver works harder on fast
// input, even the lanes without more work.
template <class Entry>
void balanceLists(Entry* const* order, int32_t m, int32_t n, const int32_t* even, int32_t* target) noexcept
{
    constexpr int32_t kMost = 2 * HB_AbstractBufferedVoiceCircuit::kMaxVoices;
    int32_t room[HB_AbstractBufferedVoiceCircuit::kHostTaskCount] = {};
    int64_t sums[HB_AbstractBufferedVoiceCircuit::kHostTaskCount] = {};
    for (int32_t i = 0; i < m; ++i)
        ++room[even[i]];
    int32_t byCost[kMost] = {};
    for (int32_t i = 0; i < m; ++i)
    {
        int32_t j = i; // stable: equal costs keep voice order
        for (; j > 0 && costOf(order[byCost[j - 1]]) < costOf(order[i]); --j)
            byCost[j] = byCost[j - 1];
        byCost[j] = i;
    }
    for (int32_t k = 0; k < m; ++k)
    {
        int32_t best = -1;
        for (int32_t t = 0; t < n; ++t)
            if (room[t] > 0 && (best < 0 || sums[t] < sums[best])) best = t;
        const int32_t i = byCost[k];
        target[i] = best;
        --room[best];
        sums[best] += costOf(order[i]);
    }
}

// The lists the voices had in the split before, when every one had one of the n.
template <class Entry> bool takeLastLists(Entry* const* order, int32_t m, int32_t n, int32_t* target) noexcept
{
    for (int32_t i = 0; i < m; ++i)
    {
        const int32_t list = order[i]->lastList;
        if (list < 0 || list >= n) return false;
        target[i] = list;
    }
    return m > 0;
}

// Splits the voices, sounding ones first, into n lists: runs in voice order of about equal count
// (chooseLists), unless runs by measured cost or lists of those counts balanced by cost
// (balanceLists) are clearly cheaper; then the lists of the split before stay while they are not
// clearly dearer than the cheapest. Costs that only carry the lanes' pace thus move no voice: a
// voice that moves leaves its core's cache, and a list of five renders its fifth voice alone.
// Each list holds its costliest voices first, so its owner ends on the cheap ones, and the lanes
// that take from its end take those. Equal costs keep voice order.
template <class Lists, class Tasks> void splitByCost(const Lists& lists, Tasks& tasks, int32_t n) noexcept
{
    using Entry = std::remove_pointer_t<std::remove_cvref_t<decltype(lists.front[0])>>;
    constexpr int32_t kMost = 2 * HB_AbstractBufferedVoiceCircuit::kMaxVoices; // front and back
    // filled up to m; zeroed so the compiler sees no read of what was never written
    Entry* order[kMost] = {};
    int32_t target[kMost] = {};
    int32_t m = 0;
    for (int32_t k = 0; k < lists.frontCount; ++k)
        order[m++] = lists.front[k];
    for (int32_t j = 0; j < lists.backCount; ++j)
        order[m++] = lists.back[j];
    n = std::min(n, static_cast<int32_t>(HB_AbstractBufferedVoiceCircuit::kHostTaskCount));
    int32_t even[kMost] = {};
    const auto equal = [](const Entry*) { return int64_t{1}; };
    chooseLists(order, m, n, equal, even);
    chooseLists(order, m, n, costOf<Entry>, target);
    const bool runsByCost = isClearlyCheaper(order, m, n, target, even);
    if (!runsByCost) std::copy(even, even + m, target);
    int32_t balanced[kMost] = {};
    balanceLists(order, m, n, even, balanced);
    const bool byBalance = isClearlyCheaper(order, m, n, balanced, target);
    if (byBalance) std::copy(balanced, balanced + m, target);
    if (int32_t last[kMost] = {}; (runsByCost || byBalance) && takeLastLists(order, m, n, last) &&
                                  !isClearlyCheaper(order, m, n, target, last))
        std::copy(last, last + m, target);
    // written only when it moves: the entry's line is the rendering lane's (cost, status)
    for (int32_t i = 0; i < m; ++i)
        if (order[i]->lastList != target[i]) order[i]->lastList = target[i];
    for (int32_t t = 0; t < n; ++t)
    {
        Entry* run[kMost];
        int32_t count = 0;
        for (int32_t i = 0; i < m; ++i)
        {
            if (target[i] != t) continue;
            int32_t j = count++;
            for (; j > 0 && run[j - 1]->cost < order[i]->cost; --j)
                run[j] = run[j - 1];
            run[j] = order[i];
        }
        for (int32_t i = 0; i < count; ++i)
            tasks[static_cast<size_t>(t)].add(run[i]);
    }
}

// Moves a voice's smoothed cost toward one render's ns. A render counts as at most twice the cost
// so far: a lane preempted in the middle of a group would otherwise make its voices look far
// costlier for the next blocks' splits; a cost that really grows still doubles in six renders.
inline void noteCost(int64_t& cost, int64_t ns) noexcept
{
    const int64_t taken = cost > 0 ? std::min(ns, 2 * cost) : ns;
    cost += (taken - cost) / kCostSmoothing;
}

// Moves the smoothed costs of a group's voices so that their sum moves toward the group's ns, as
// noteCost moves one voice's, each by the same step: the voices keep the differences their
// renders elsewhere (alone, or in other groups) showed, which an equal share would wipe out.
template <class Entry> void noteGroupCost(Entry* const* entries, int32_t members, int64_t ns) noexcept
{
    if (members <= 0) return;
    int64_t sum = 0;
    for (int32_t k = 0; k < members; ++k)
        sum += std::max<int64_t>(entries[k]->cost, 0);
    int64_t total = sum;
    noteCost(total, ns);
    const int64_t step = (total - sum) / members;
    for (int32_t k = 0; k < members; ++k)
        entries[k]->cost = std::max<int64_t>(entries[k]->cost + step, 1);
}

// Runs render() and moves the entry's smoothed cost toward the time it took.
template <class Entry, class Render> void renderTimed(Entry& entry, Render render) noexcept
{
    const int64_t began = nowNs();
    render();
    noteCost(entry.cost, nowNs() - began);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Task records

// The lane that renders a voice writes its entry (status, silent flag, cost) while the next
// voice's lane reads the next entry's pointers: entries sharing a cache line made both lanes
// fetch it from each other for every voice.
static_assert(alignof(HB_AbstractBufferedVoiceCircuit::VoiceEntry) == 64 &&
              sizeof(HB_AbstractBufferedVoiceCircuit::VoiceEntry) % 64 == 0);

// Slots from count on are empty (add fills only the slot at count), so a clear touches no more
// slots than the task held. The hand-over to the lanes orders these stores before their claims,
// and the join orders the claims before the next clear: no stronger order is needed, and the
// audio thread spends no locked instruction on slots nobody used.
void HB_AbstractBufferedVoiceCircuit::WorkerTask::clear() noexcept
{
    for (int32_t i = 0; i < std::min(count, kCapacity); ++i)
    {
        claim[i].store(nullptr, std::memory_order_relaxed);
        list[i] = nullptr;
    }
    count = 0;
}

bool HB_AbstractBufferedVoiceCircuit::WorkerTask::add(VoiceEntry* entry) noexcept
{
    if (count >= kCapacity) return false;
    claim[count].store(entry, std::memory_order_relaxed);
    list[count] = entry;
    ++count;
    return true;
}

HB_AbstractBufferedVoiceCircuit::WorkerTask* HB_AbstractBufferedVoiceCircuit::getTask(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(tasks.size()) ? &tasks[static_cast<size_t>(index)]
                                                                    : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Workers

void HB_AbstractBufferedVoiceCircuit::clearWorkers()
{
    // last first: each stops and joins its thread
    while (!workers.empty())
        workers.pop_back();
    // the host's entry must not outlive the tasks it reaches
    if (HB_AudioMan* engine = getOwner(); engine && ownsHostExec) engine->exec = nullptr;
    ownsHostExec = false;
}

void HB_AbstractBufferedVoiceCircuit::startWorkers()
{
    clearWorkers();
    tasks.clear();
    workerData.clear();
    HB_AudioMan* engine = getOwner();
    if (engine && engine->requestExec)
    {
        tasks = std::vector<WorkerTask>(kHostTaskCount);
        workerData.assign(kHostTaskCount, WorkerData{});
        engine->exec = [this](uint32_t taskIndex) { execHostTask(taskIndex); };
        ownsHostExec = true;
        return;
    }
    tasks = std::vector<WorkerTask>(static_cast<size_t>(workerCount));
    workerData.assign(static_cast<size_t>(workerCount), WorkerData{});
    workers.reserve(static_cast<size_t>(workerCount));
    for (int32_t i = 0; i < workerCount; ++i)
    {
        auto worker = std::make_unique<Worker>(1);
        worker->setFunction([this](const int32_t& start, const int32_t& count, circuitModule* record,
                                   globalData* g, WorkerData* data, WorkerTask* task)
                            { renderWorkerTask(start, count, record, g, data, task); });
        workers.push_back(std::move(worker));
    }
}

// ---------------------------------------------------------------------------------------------
// The block render

void HB_AbstractBufferedVoiceCircuit::blockProcess(int32_t* start, int32_t* count, circuitModule* record,
                                                   globalData* g) noexcept
{
    if (!start || !count || !record || !record->module || !g) return;
    // this is the voice circuit's own process function
    auto* circuit = static_cast<HB_AbstractBufferedVoiceCircuit*>(record->module);
    circuit->renderBlock(*start, *count, record, g);
}

void HB_AbstractBufferedVoiceCircuit::writeBlockPosition(circuitModule* moduleRecord, int32_t start,
                                                         int32_t count) noexcept
{
    if (auto* words = static_cast<int32_t*>(moduleRecord->voiceData))
    {
        words[0] = count;
        words[1] = start;
    }
}

bool HB_AbstractBufferedVoiceCircuit::advanceSettleClock(int32_t count, const globalData& g) noexcept
{
    // held at settleTime without a store: the lanes read the fields beside it
    const float clock = settleClock + static_cast<float>(count) * 16.f * 1000.f * g.samplePeriod;
    storeIfMoved(settleClock, clock >= settleTime ? settleTime : clock);
    return settleTime > settleClock;
}

int32_t HB_AbstractBufferedVoiceCircuit::getLaneCount()
{
    return std::min(voiceCount, isMultiCoreOn() ? laneCount : 1);
}

void HB_AbstractBufferedVoiceCircuit::renderBlock(int32_t start, int32_t count, circuitModule* moduleRecord,
                                                  globalData* g) noexcept
{
    storeIfMoved(g->lastVoice, getLastVoice());
    writeBlockPosition(moduleRecord, start, count);
    const bool settling = advanceSettleClock(count, *g);
    beginBlock(g, &start, &count);

    VoiceLists lists;
    collectVoices(lists, settling);
    // a block with one sounding voice or none has nothing to share: asking other threads (or the
    // host's pool) would only add their wake-up and the join to the fixed cost
    const int32_t allowed = std::min(getLaneCount(), std::max(lists.frontCount, 1));
    const int32_t lanes = allowed >= 2 ? laneChooser.lanesFor(allowed) : 1;
    storeIfMoved(blockLanes, lanes);
    scanEngineChannels(lists, lanes, *g);
    if (allowed >= 2) shareScheduling(*g);
    const bool timed = allowed >= 2 && laneChooser.wantsTime();
    const auto began = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    HB_AudioMan* engine = getOwner();
    if (lanes >= 2 && engine && engine->requestExec && tasks.size() >= static_cast<size_t>(kHostTaskCount))
        renderOnHostPool(lists, settling, start, count, moduleRecord, g);
    else if (lanes >= 2 && sharedQueueMode == 1 && !tasks.empty())
        renderOnOwnLanes(lists, settling, start, count, moduleRecord, g);
    else if (sharedQueueMode == 1)
        renderSharedQueue(lists, settling, start, count, moduleRecord, g);
    else
    {
        VoiceLists dealt = lists;
        if (lanes >= 2) orderByCost(dealt);
        renderPerLane(dealt, lanes, settling, start, count, moduleRecord, g);
    }
    publishHeldBack(lists, g);
    if (allowed >= 2)
        laneChooser.blockRendered(
            timed ? std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() : 0.0,
            lists.frontCount);

    writeBlockPosition(moduleRecord, start, count);
    writeMeters();
    endBlock(g, &start, &count);
}

void HB_AbstractBufferedVoiceCircuit::scanEngineChannels(const VoiceLists& lists, int32_t lanes,
                                                         const globalData& g) noexcept
{
    const ManagedGlobalData* anyVoice = voices.empty() ? nullptr : voices.front().globals.get();
    const int32_t buffers = anyVoice ? anyVoice->getChannelBufferCount() : 0;
    // finished voices kept on one lane copy the engine's channels only when they differ
    const bool keepsFinished = lanes < 2 && lists.backCount > 0 && anyVoice && g.busScratch;
    SilentChannels found = steppingSilence ? silentChannels : SilentChannels{};
    // outside a step the scan is made only where finished voices ask for it
    if (!found.known && g.busScratch && (steppingSilence || keepsFinished))
    {
        found.clear = holdsOnlyPositiveZero(g.busScratch, buffers * kBlockSamples);
        found.zero = steppingSilence ? channelsAtZero(g.busScratch, ~uint64_t{0}, buffers) : 0;
        found.known = steppingSilence;
    }
    if (steppingSilence) silentChannels = found;
    storeIfMoved(engineChannelsClear, keepsFinished && found.clear);
    // the sounding voices that hold a channel at +0 copy it only when the engine's is not +0 as
    // well (finished voices are mostly kept without a refresh)
    const uint64_t asked = voiceChannelsRead & lists.heldAtZero;
    storeIfMoved(engineAtZero, !anyVoice     ? uint64_t{0}
                               : found.known ? found.zero & asked
                                             : channelsAtZero(g.busScratch, asked, buffers));
}

bool HB_AbstractBufferedVoiceCircuit::canStepSilence(const circuitModule& record, const globalData&,
                                                     int32_t subBlock) noexcept
{
    // a voice that sounds, holds, fades or settles would reach the modules left out
    if (subBlock != kBlockSamples || record.voiceOffset != 0 || record.process != &blockProcess ||
        settleClock < settleTime)
        return false;
    for (const VoiceEntry& entry : voices)
    {
        const HB_VoiceManager::AVoiceHandle& handle = *entry.handle;
        if (handle.state == HB_VoiceManager::kVoiceFree) continue;
        if (handle.state == HB_VoiceManager::kVoiceHolding || entry.silent == 0 || handle.fadePending != 0)
            return false;
    }
    return true;
}

void HB_AbstractBufferedVoiceCircuit::stepSilence(circuitModule& record, const globalData& g, int32_t blocks,
                                                  int32_t subBlock) noexcept
{
    // the engine's own record, which the render writes (the shown voice's values, the meters)
    auto& engine = const_cast<globalData&>(g);
    const ManagedGlobalData* anyVoice = voices.empty() ? nullptr : voices.front().globals.get();
    const int32_t cleared =
        anyVoice && engine.busScratch
            ? std::min(anyVoice->getChannelBufferCount(), engine.numChannels) * kBlockSamples
            : 0;
    // as in a render: flush-to-zero, and the engine's channels as the sleeping loop leaves them
    // (+0); nothing writes them between steps of consecutive sub-blocks, so they are cleared only
    // after whatever came between
    const uint32_t controlWord = HB_AudioMan::enableDenormalFlush();
    const int32_t ticks = subBlock / 16;
    // the channels as they were found stand while nothing but steps came between: the clears
    // below write the +0 they hold already
    if (engine.totalTicks != silenceStepTicks + static_cast<uint64_t>(ticks)) silentChannels = {};
    steppingSilence = true;
    for (int32_t b = 0; b < blocks; ++b)
    {
        if (cleared > 0 && engine.totalTicks != silenceStepTicks + static_cast<uint64_t>(ticks))
            std::fill_n(engine.busScratch, cleared, 0.f);
        renderBlock(0, ticks, &record, &engine);
        silenceStepTicks = b + 1 < blocks ? ~uint64_t{0} : engine.totalTicks;
    }
    steppingSilence = false;
    HB_AudioMan::restoreDenormalFlush(controlWord);
}

void HB_AbstractBufferedVoiceCircuit::shareScheduling(const globalData& g) noexcept
{
    // a host may move its audio thread or raise its class late: look again now and then (a
    // period of the engine's ticks, not a countdown: the lanes read the fields beside it)
    const uint64_t self = static_cast<uint64_t>(pthread_self());
    const uint64_t period = g.totalTicks / kSchedulingRefreshTicks;
    if (self == schedulingThread && period == schedulingPeriod) return;
    schedulingThread = self;
    schedulingPeriod = period;
    int policy = 0;
    int priority = 0;
    if (!PersistentThread::readScheduling(&policy, &priority)) return;
    for (const std::unique_ptr<Worker>& worker : workers)
        worker->adoptScheduling(policy, priority);
}

void HB_AbstractBufferedVoiceCircuit::collectVoices(VoiceLists& lists, bool settling) noexcept
{
    for (VoiceEntry& entry : voices)
    {
        const uint32_t state = entry.handle->state;
        if (state == HB_VoiceManager::kVoiceFree)
        {
            clearFreeVoice(entry);
            continue;
        }
        // stored only when they move: the entry's line is the rendering lane's
        storeIfMoved(entry.channelsCleared, false);
        if (state == HB_VoiceManager::kVoiceHolding) storeIfMoved(entry.silent, 0);
        if (state == HB_VoiceManager::kVoiceHolding || settling || entry.silent == 0)
        {
            lists.front[lists.frontCount++] = &entry;
            lists.heldAtZero |= entry.globals->heldAtZero();
        }
        else
            lists.back[lists.backCount++] = &entry;
    }
}

void HB_AbstractBufferedVoiceCircuit::clearFreeVoice(VoiceEntry& entry) noexcept
{
    if (entry.channelsCleared) return;
    entry.channelsCleared = true;
    clearChannels(entry.globals.get());
}

void HB_AbstractBufferedVoiceCircuit::orderByCost(VoiceLists& lists) noexcept
{
    // insertion sort, stable: at most 32 voices, mostly in the order of the block before
    for (int32_t k = 1; k < lists.frontCount; ++k)
    {
        VoiceEntry* entry = lists.front[k];
        int32_t j = k;
        for (; j > 0 && lists.front[j - 1]->cost < entry->cost; --j)
            lists.front[j] = lists.front[j - 1];
        lists.front[j] = entry;
    }
}

int32_t HB_AbstractBufferedVoiceCircuit::dealVoices(const VoiceLists& lists, int32_t taskSpan,
                                                    bool settling) noexcept
{
    int32_t highest = 0;
    for (int32_t k = 0; k < lists.frontCount; ++k)
    {
        const int32_t t = k % taskSpan;
        tasks[static_cast<size_t>(t)].add(lists.front[k]);
        workerData[static_cast<size_t>(t)].settling = settling;
        highest = std::max(highest, t);
    }
    for (int32_t j = 0; j < lists.backCount; ++j)
    {
        const int32_t t = (highest + j) % (highest + 1);
        tasks[static_cast<size_t>(t)].add(lists.back[j]);
        workerData[static_cast<size_t>(t)].settling = settling;
    }
    return lists.frontCount + lists.backCount == 0 ? 0 : highest + 1;
}

void HB_AbstractBufferedVoiceCircuit::renderOnHostPool(const VoiceLists& lists, bool settling, int32_t start,
                                                       int32_t count, circuitModule* moduleRecord,
                                                       globalData* g) noexcept
{
    for (WorkerTask& task : tasks)
        task.clear();
    const int32_t n = std::min(blockLanes, static_cast<int32_t>(tasks.size()));
    if (n < 1 || workerData.empty()) return;
    splitByCost(lists, tasks, n);
    handOver(settling, start, count, moduleRecord, g);
    HB_AudioMan* engine = getOwner();
    if (engine->requestExec(static_cast<uint32_t>(n))) return;
    // the host refused: every voice here, in voice order (sounding, then finished), each taken
    // from its list as a late lane of the host would find it
    const ScopedFlushDenormals flush;
    const auto renderListed = [&](VoiceEntry* entry)
    {
        WorkerTask& task = tasks[static_cast<size_t>(entry->lastList)];
        for (int32_t i = 0; i < task.count; ++i)
            if (task.list[i] == entry && takeVoice(task, i))
                renderTimed(*entry,
                            [&] { renderVoiceGuarded(*entry, settling, start, count, moduleRecord, g); });
    };
    for (int32_t k = 0; k < lists.frontCount; ++k)
        renderListed(lists.front[k]);
    for (int32_t j = 0; j < lists.backCount; ++j)
        renderListed(lists.back[j]);
}

void HB_AbstractBufferedVoiceCircuit::execHostTask(uint32_t taskIndex) noexcept
{
    // from the host: untrusted; the index only says that one more lane is here
    if (taskIndex >= tasks.size() || taskIndex >= static_cast<uint32_t>(std::max(blockLanes, 1))) return;
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kWorker); // may be the audio thread
    const ScopedFlushDenormals flush;
    if (const int32_t own =
            renderLane(tPreferredList, std::min(blockLanes, static_cast<int32_t>(tasks.size())));
        own >= 0)
        tPreferredList = own;
}

void HB_AbstractBufferedVoiceCircuit::handOver(bool settling, int32_t start, int32_t count,
                                               circuitModule* moduleRecord, globalData* g) noexcept
{
    // field by field, each stored only when it moves: every lane reads them
    storeIfMoved(workerData[0].settling, settling);
    storeIfMoved(hostTaskArgs.start, start);
    storeIfMoved(hostTaskArgs.count, count);
    storeIfMoved(hostTaskArgs.moduleRecord, moduleRecord);
    storeIfMoved(hostTaskArgs.g, g);
}

int32_t HB_AbstractBufferedVoiceCircuit::renderLane(int32_t preferred, int32_t n) noexcept
{
    const HostTaskArgs& a = hostTaskArgs;
    if (!a.moduleRecord || !a.g || workerData.empty()) return -1;
    const bool settling = workerData[0].settling;
    const auto render = [&](VoiceEntry& entry) {
        renderTimed(entry,
                    [&] { renderVoiceGuarded(entry, settling, a.start, a.count, a.moduleRecord, a.g); });
    };
    // the voices a lane takes render in groups of up to four (the four-voice roads)
    VoiceGroup group;
    int64_t groupBegan = 0;
    const auto renderGroup = [&] { renderVoiceGroupTimed(group, *a.g, groupBegan); };
    const auto take = [&](VoiceEntry& entry)
    {
        if (!voiceGrouping || !joinsVoiceGroup(entry, settling)) return render(entry);
        if (group.count == 0) groupBegan = nowNs();
        settleIfOwed(entry);
        openGroupedVoice(group, entry, a.start, a.count, *a.moduleRecord, *a.g);
        if (group.count == VoiceGroup::kLaneShare) renderGroup();
    };
    // a list is this lane's once it took the list's first voice: the preferred one, if free
    int32_t own = -1;
    VoiceEntry* first = nullptr;
    for (int32_t k = -1; k < n && own < 0; ++k)
    {
        const int32_t t = k < 0 ? preferred : k;
        if (t < 0 || t >= n) continue;
        if ((first = takeVoice(tasks[static_cast<size_t>(t)], 0))) own = t;
    }
    // the whole list before its first voice opens: a lane taking the end of a list its owner
    // had started would render that voice alone and leave the owner's group a voice short,
    // each costing about a whole group (the four-voice roads), and the voice would change cores
    const auto takeWholeList = [&](WorkerTask& task, VoiceEntry* head)
    {
        VoiceEntry* mine[WorkerTask::kCapacity];
        int32_t count = 0;
        mine[count++] = head;
        for (int32_t i = 1; i < task.count && i < WorkerTask::kCapacity; ++i)
            if (VoiceEntry* entry = takeVoice(task, i)) mine[count++] = entry;
        for (int32_t i = 0; i < count; ++i)
            take(*mine[i]);
    };
    if (own >= 0) takeWholeList(tasks[static_cast<size_t>(own)], first);
    // what the other lanes have not taken yet: a list nobody started, whole, as its owner would
    // (the same reasons: an owner that comes while the list's end is being taken would split its
    // group of four); of a list already started, what is left, from its end
    for (int32_t k = 1; k <= n; ++k)
    {
        WorkerTask& task = tasks[static_cast<size_t>((std::max(own, 0) + k) % n)];
        if (VoiceEntry* head = task.count > 0 ? takeVoice(task, 0) : nullptr)
        {
            takeWholeList(task, head);
            continue;
        }
        for (int32_t i = task.count - 1; i >= 0; --i)
            if (VoiceEntry* entry = takeVoice(task, i)) take(*entry);
    }
    renderGroup();
    return own;
}

int32_t HB_AbstractBufferedVoiceCircuit::getOwnLaneCount() const noexcept
{
    // lane 0 needs no worker, lane r is workers[r]
    return std::max(
        std::min({blockLanes, static_cast<int32_t>(workers.size()), static_cast<int32_t>(tasks.size())}), 1);
}

void HB_AbstractBufferedVoiceCircuit::renderOnOwnLanes(const VoiceLists& lists, bool settling, int32_t start,
                                                       int32_t count, circuitModule* moduleRecord,
                                                       globalData* g) noexcept
{
    for (WorkerTask& task : tasks)
        task.clear();
    const int32_t n = getOwnLaneCount();
    splitByCost(lists, tasks, n);
    handOver(settling, start, count, moduleRecord, g);
    for (int32_t r = 1; r < n; ++r)
        workers[static_cast<size_t>(r)]->post(start, count, moduleRecord, g,
                                              &workerData[static_cast<size_t>(r)],
                                              &tasks[static_cast<size_t>(r)]);
    {
        const ScopedFlushDenormals flush;
        renderLane(0, n);
    }
    // every voice is taken now: a worker that has not begun would find nothing left, so its task
    // is taken back rather than waited for (its wake-up, or a core another program holds, would
    // lie on the block's path)
    for (int32_t r = 1; r < n; ++r)
        if (Worker& worker = *workers[static_cast<size_t>(r)]; !worker.withdraw()) worker.waitUntilIdle();
}

void HB_AbstractBufferedVoiceCircuit::renderSharedQueue(const VoiceLists& lists, bool settling, int32_t start,
                                                        int32_t count, circuitModule* moduleRecord,
                                                        globalData* g) noexcept
{
    sharedTask.clear();
    for (int32_t k = 0; k < lists.frontCount; ++k)
        sharedTask.add(lists.front[k]);
    for (int32_t j = 0; j < lists.backCount; ++j)
        sharedTask.add(lists.back[j]);
    if (workerData.empty()) return;
    workerData[0].settling = settling;
    renderOwnTask(start, count, moduleRecord, g, &workerData[0], &sharedTask);
}

void HB_AbstractBufferedVoiceCircuit::renderPerLane(const VoiceLists& lists, int32_t lanes, bool settling,
                                                    int32_t start, int32_t count, circuitModule* moduleRecord,
                                                    globalData* g) noexcept
{
    // lane 0 needs no worker; lanes 1.. only those that exist
    const int32_t span = std::min(
        {lanes, static_cast<int32_t>(tasks.size()), std::max(static_cast<int32_t>(workers.size()), 1)});
    if (span < 1) return;
    for (int32_t t = 0; t < span; ++t)
        tasks[static_cast<size_t>(t)].clear();
    dealVoices(lists, span, settling);
    for (int32_t r = 1; r < span; ++r)
        if (tasks[static_cast<size_t>(r)].count > 0)
            workers[static_cast<size_t>(r)]->post(start, count, moduleRecord, g,
                                                  &workerData[static_cast<size_t>(r)],
                                                  &tasks[static_cast<size_t>(r)]);
    renderOwnTask(start, count, moduleRecord, g, &workerData[0], &tasks[0]);
    for (int32_t r = 1; r < span; ++r)
        if (tasks[static_cast<size_t>(r)].count > 0) workers[static_cast<size_t>(r)]->waitUntilIdle();
}

void HB_AbstractBufferedVoiceCircuit::writeMeters() noexcept
{
    int32_t* cells = getExtraCells();
    if (!cells) return;
    // the cells share a line with the run list's header, which every lane reads
    auto* meters = reinterpret_cast<float*>(cells + kCellFirstMeter);
    for (int32_t v = 0; v < static_cast<int32_t>(voices.size()); ++v)
    {
        const bool holding = voices[static_cast<size_t>(v)].handle->state == HB_VoiceManager::kVoiceHolding;
        storeIfMoved(meters[v], holding ? 1.f : 0.f);
    }
}

// ---------------------------------------------------------------------------------------------
// The task loop

void HB_AbstractBufferedVoiceCircuit::renderWorkerTask(const int32_t& start, const int32_t& count,
                                                       circuitModule* moduleRecord, globalData* g,
                                                       WorkerData* data, WorkerTask* task) noexcept
{
    if (sharedQueueMode == 1 && task && !tasks.empty())
    {
        // a lane of renderOnOwnLanes: its list first, then what the others have not taken
        const ScopedFlushDenormals flush;
        renderLane(static_cast<int32_t>(task - tasks.data()), getOwnLaneCount());
        return;
    }
    runTask(start, count, moduleRecord, g, data, task, false);
}

void HB_AbstractBufferedVoiceCircuit::renderOwnTask(const int32_t& start, const int32_t& count,
                                                    circuitModule* moduleRecord, globalData* g,
                                                    WorkerData* data, WorkerTask* task) noexcept
{
    runTask(start, count, moduleRecord, g, data, task, true);
}

int32_t HB_AbstractBufferedVoiceCircuit::keepSteadyVoices(VoiceEntry* const* list, int32_t n,
                                                          const globalData& g, int32_t start,
                                                          int32_t count) noexcept
{
    int32_t kept = 0;
    while (kept < n && keepSteadyVoice(*list[kept], g, start, count))
        ++kept;
    return kept;
}

// Inline: every voice of a block on lane 0 asks it, most voices at rest take it.
[[gnu::always_inline]] inline int32_t
HB_AbstractBufferedVoiceCircuit::keepSteadily(VoiceEntry* const* list, int32_t n, VoiceGroup& group,
                                              bool settling, int32_t start, int32_t count,
                                              globalData& g) noexcept
{
    int32_t run = 0;
    while (run < n && list[run] && mayKeepQuietly(*list[run], settling, g))
        ++run;
    if (run == 0) return 0;
    if (group.count > 0) renderVoiceGroup(group, g); // the voices before them first, as for any other
    const int32_t kept = keepSteadyVoices(list, run, g, start, count);
    if (!std::exchange(keptStatusStands, false))
        for (int32_t k = 0; k < kept; ++k)
            refreshStatus(*list[k]);
    return kept;
}

void HB_AbstractBufferedVoiceCircuit::runTask(int32_t start, int32_t count, circuitModule* moduleRecord,
                                              globalData* g, WorkerData* data, WorkerTask* task,
                                              bool publish) noexcept
{
    if (!moduleRecord || !g || !data || !task) return;
    ScopedFlushDenormals flush;
    // claiming by exchange lets several lanes draw from one task; a task of one lane gives the same
    const bool claiming = sharedQueueMode == 1;
    const bool several = blockLanes >= 2;
    // one lane groups on the audio thread; several lanes group on each, as on the host's pool
    const bool grouping = (publish || several) && voiceGrouping;
    VoiceGroup group;
    int64_t groupBegan = 0;
    const auto renderGroup = [&]
    {
        if (several)
            renderVoiceGroupTimed(group, *g, groupBegan);
        else
            renderVoiceGroup(group, *g);
    };
    // the values of the last voice kept steadily, owed to the engine's record: of a run of such
    // voices, which read nothing of it, only the last one's stay there
    VoiceEntry* keptValues = nullptr;
    const auto publishKept = [&]
    {
        if (keptValues)
            publishVoiceValues(*g, *std::exchange(keptValues, nullptr), modulationFirst, modulationLast);
    };
    const int32_t listed = std::min(task->count, WorkerTask::kCapacity);
    for (int32_t i = 0; i < listed; ++i)
    {
        VoiceEntry* entry = claiming ? task->claim[i].exchange(nullptr) : task->list[i];
        if (!entry) continue;
        // one lane: no other lane claims, so the voices after this one are read from the list
        if (publish && !several)
            if (const int32_t kept =
                    keepSteadily(task->list + i, listed - i, group, data->settling, start, count, *g))
            {
                i += kept - 1;
                keptValues = task->list[i];
                continue;
            }
        publishKept();
        if (grouping && joinsVoiceGroup(*entry, data->settling))
        {
            if (several && group.count == 0) groupBegan = nowNs();
            settleIfOwed(*entry);
            openGroupedVoice(group, *entry, start, count, *moduleRecord, *g);
            // on one lane the voices after the one the engine shows read the rows it publishes
            if (group.count == (several ? VoiceGroup::kLaneShare : VoiceGroup::kCapacity) ||
                (!several && entry->handle->voiceNumber == g->lastVoice))
                renderGroup();
            continue;
        }
        renderGroup();
        const int64_t began = several ? nowNs() : 0;
        renderVoiceGuarded(*entry, data->settling, start, count, moduleRecord, g);
        if (several) noteCost(entry->cost, nowNs() - began);
        // on one lane the engine's record carries the voice-level values of each voice rendered
        // (or kept on the render's road, which may leave values owed)
        if (publish && !several && entry->handle->state != HB_VoiceManager::kVoiceFree)
            publishVoiceValues(*g, *entry, modulationFirst, modulationLast);
    }
    publishKept();
    renderGroup();
}

void HB_AbstractBufferedVoiceCircuit::renderVoiceGroupTimed(VoiceGroup& group, globalData& g,
                                                            int64_t began) noexcept
{
    const int32_t members = group.count;
    VoiceEntry* entries[VoiceGroup::kCapacity];
    for (int32_t k = 0; k < members; ++k)
        entries[k] = group.voices[k].entry;
    renderVoiceGroup(group, g);
    noteGroupCost(entries, members, nowNs() - began);
}

void HB_AbstractBufferedVoiceCircuit::copyLaneZeroValues(globalData& to, const globalData& from,
                                                         int32_t first, int32_t last) noexcept
{
    for (int32_t k = std::max(first, 0); k <= std::min(last, 127); ++k)
        to.modValues[k] = from.modValues[k];
}

void HB_AbstractBufferedVoiceCircuit::publishHeldBack(const VoiceLists& lists, globalData* g) noexcept
{
    // in voice order, each finishing voice still sounding for the ones after it, as on one lane
    for (VoiceEntry& entry : voices)
        if (entry.finishHeldBack) // read first: the entry's line is the rendering lane's
        {
            entry.finishHeldBack = false;
            voiceFinished(entry.handle.get());
            entry.silent = 1;
        }
    HB_AudioMan* engine = getOwner();
    if (globalData* shown = engine ? engine->getGlobalData() : nullptr; shown && heldBack.currentVoice)
        copyCurrentVoice(*shown, *heldBack.currentVoice, heldBack.first, heldBack.last, heldBack.start,
                         heldBack.count);
    heldBack = HeldBack{};
    // the values one lane would have left there, whichever lane rendered that voice
    if (blockLanes >= 2)
        if (const VoiceEntry* last = lastPublished(lists))
            copyLaneZeroValues(*g, *last->globals, modulationFirst, modulationLast);
}

const HB_AbstractBufferedVoiceCircuit::VoiceEntry*
HB_AbstractBufferedVoiceCircuit::lastPublished(const VoiceLists& lists) noexcept
{
    for (int32_t j = lists.backCount - 1; j >= 0; --j)
        if (lists.back[j]->handle->state != HB_VoiceManager::kVoiceFree) return lists.back[j];
    for (int32_t k = lists.frontCount - 1; k >= 0; --k)
        if (lists.front[k]->handle->state != HB_VoiceManager::kVoiceFree) return lists.front[k];
    return nullptr;
}

void HB_AbstractBufferedVoiceCircuit::renderVoiceGuarded(VoiceEntry& entry, bool settling, int32_t start,
                                                         int32_t count, circuitModule* moduleRecord,
                                                         globalData* g) noexcept
{
    settleIfOwed(entry); // the render reads its values and saved values
    try
    {
        renderVoice(entry, settling, start, count, moduleRecord, g);
    }
    catch (...)
    {
        // the voice is silent for this block; the lane and the block go on
        HB_STD::logBoundaryException("voice render");
        clearChannels(entry.globals.get());
    }
}
