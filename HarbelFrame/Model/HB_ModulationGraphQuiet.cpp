// The quiet voice's run in a step through silence (HB_ModulationGraph::processStillStep): process's
// run of the voice the engine shows, in which a resting module that reads no row that moves is
// left out on its rest alone. While the engine sleeps nothing stirs its values, events or rows but
// the modules that move in silence: what such a module reads stands as its rest found it.

#include "Model/HB_ModulationGraph.h"

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_ModulationEntry.h"
#include "Model/HB_ModulationMatrix.h"
#include "Model/HB_ParameterProcessor.h"

#include "Core/System/HB_ThreadSlot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <typeinfo>

namespace
{

bool holdsRow(const uint64_t (&rows)[2], int32_t row) noexcept
{
    return row >= 0 && row < 128 && ((rows[row >> 6] >> (row & 63)) & 1u) != 0;
}

void addRows(uint64_t (&rows)[2], const HB_AudioObject& module) noexcept
{
    const int32_t first = module.getFirstModulationOutput();
    for (int32_t i = std::max(first, 0); i < first + module.getNumModulationOutputs() && i < 128; ++i)
        rows[i >> 6] |= uint64_t{1} << (i & 63);
}

// A matrix slot's call for a voice that rests, and what it would add to the slot's display sum.
struct StillSlot
{
    HB_ModMatrix* matrix;
    int32_t slot;
    float amount;
};

// The slots the modulation pass would apply to module, in its order, when every call for voice
// rests (HB_ModMatrix::getRestingAmount): their number (0 for a module without a pass), else -1.
// Host modulation keeps no state: passed over when hostRests.
int32_t gatherStillSlots(HB_AudioObject& module, int32_t voice, int32_t x, const globalData& g,
                         bool hostRests, StillSlot* out) noexcept
{
    if (!module.isActive()) return 0;
    int32_t n = 0;
    ModulationEntry* entry = module.getFirstAttachedObject();
    for (int32_t k = 0; entry && entry->targetModule && k < ModulationEntry::kMaxApplied;
         ++k, entry = entry->next)
    {
        HB_ParameterProcessor* owner = entry->owner;
        if (!owner) continue;
        if (typeid(*owner) != typeid(HB_ModMatrix))
        {
            if (hostRests && typeid(*owner) == typeid(HB_ParaMod)) continue;
            return -1;
        }
        StillSlot& slot = out[n++];
        slot = {static_cast<HB_ModMatrix*>(owner), entry->slot, 0.f};
        if (!slot.matrix->getRestingAmount(entry->slot, voice, x, &g, &slot.amount)) return -1;
    }
    return n;
}

void addStillAmounts(const StillSlot* slots, int32_t n) noexcept
{
    for (int32_t i = 0; i < n; ++i)
        slots[i].matrix->addRestingAmount(slots[i].slot, slots[i].amount);
}

} // namespace

bool HB_ModulationGraph::processStillStep(int32_t start, int32_t count, circuitModule& record, globalData& g,
                                          const uint64_t (&moving)[2]) noexcept
{
    const DataHeader* header = getDataHeader();
    const RunOrder* run = getRunOrder();
    if (!header || !header->records || !run || run->count <= 0 ||
        (record.switches & circuitModule::kQuietVoiceBit) == 0)
        return false;
    if (auto* voice = static_cast<int32_t*>(record.voiceData))
    {
        voice[0] = count;
        voice[1] = start;
    }
    const double position = g.songPosition;
    const uint8_t blockOpen = g.blockOpen;
    mRest.claim(record.voice, true);
    const int32_t positions = std::min(run->count, kMaxNodes);
    const circuitModule* records = header->records;
    const int32_t recordCount = header->recordCount;
    const InUseWords words{{g.activeSignal(0), g.activeSignal(1)}};
    const int32_t x = controlIndex(start, count);
    // whether position p's module is one whose rows nothing reads (its unused run's test)
    const auto unread = [&](int32_t p, const circuitModule& at)
    {
        const HB_UnusedRun& unused = mUnusedRuns[static_cast<size_t>(p)];
        return unused.idle && !at.fading && at.process == unused.process &&
               (words.word[unused.word & 1] & unused.mask) == 0;
    };
    // the positions to look at: while the block's idle plan holds for the call as process takes it,
    // only those it leaves to run (its planned idle runs would write what they wrote before)
    uint64_t visit = positions >= 64 ? ~uint64_t{0} : (uint64_t{1} << positions) - 1;
    const PlannedSteps& steps = mPlannedSteps;
    const IdlePlan& plan = mIdlePlan;
    const auto asPlanned = [&](const PlannedSteps::Check& check)
    { return check.at->process == check.process && !check.at->fading; };
    if (plan.valid && plan.records == records && plan.recordCount == recordCount &&
        plan.words.word[0] == words.word[0] && plan.words.word[1] == words.word[1] && g.modSignals &&
        g.gateFlags && g.modSignalCount == plan.signalCount && steps.order.count == run->count &&
        std::memcmp(steps.order.records, run->records, sizeof(run->records)) == 0 &&
        std::all_of(steps.checks.begin(), steps.checks.begin() + steps.checkCount, asPlanned))
    {
        visit = steps.unplanned;
        for (int32_t k = 0; k < steps.passCount; ++k)
            if (!passRests(steps.passes[static_cast<size_t>(k)]))
                visit |= uint64_t{1} << steps.passes[static_cast<size_t>(k)].position;
    }
    // the step right after one of the same run of steps takes the roads that one took: nothing but
    // the steps came between, so what decided them stands (the rests are still asked)
    using StillPlan = HB_ModulatorRest::StillPlan;
    StillPlan& still = mRest.stillPlan();
    const auto asPlannedRoad = [&](const HB_ModulatorRest::StillPlan::Entry& e)
    { return run->records[e.position] == e.record; };
    const bool replays = still.valid && still.asks == mRest.getAsks() && still.voice == record.voice &&
                         still.start == start && still.count == count &&
                         still.ticks + static_cast<uint64_t>(count) == g.totalTicks && still.run == run &&
                         still.positions == positions && still.records == records &&
                         still.recordCount == recordCount && still.words[0] == words.word[0] &&
                         still.words[1] == words.word[1] && still.moving[0] == moving[0] &&
                         still.moving[1] == moving[1] && still.visit == visit &&
                         std::all_of(still.entry.begin(), still.entry.begin() + still.entries, asPlannedRoad);
    // the rows that move and are read: the voice's movers' outside the graph and the graph's own
    uint64_t rows[2] = {moving[0], moving[1]};
    if (replays)
    {
        rows[0] = still.rows[0];
        rows[1] = still.rows[1];
    }
    for (uint64_t bits = replays ? 0 : visit; bits != 0; bits &= bits - 1)
    {
        const int32_t p = std::countr_zero(bits);
        if (p >= positions || run->records[p] >= kRecordEnd) break;
        if (const int32_t index = run->records[p]; index < recordCount)
            if (const circuitModule& at = records[index];
                at.module && !unread(p, at) && isProcessed(at) && at.module->movesInSilence(&g))
                addRows(rows, *at.module);
    }
    uint32_t running = 0;
    uint32_t idledPasses = 0;
    // the values of the module's rows at x, as process publishes an inactive position's
    const auto publishValues = [&](const HB_AudioObject& module)
    {
        const int32_t first = module.getFirstModulationOutput();
        const int32_t end =
            std::min({first + module.getNumModulationOutputs(), kMaxSources, g.modSignalCount});
        for (int32_t s = std::max(first, 0); g.modSignals && s < end; ++s)
            g.modValues[s] = g.modSignals[s][x];
    };
    // whether the module at record index reads a row that moves: a selector names one, or a slot
    // applied to it takes one as source or via
    const auto readsMovingRow = [&](int32_t index, HB_AudioObject& module)
    {
        if (mSelectorState.load(std::memory_order_acquire) != 2) return true;
        const SelectorList& list = mSelectorLists[static_cast<size_t>(index)];
        for (int32_t i = 0; i < list.count; ++i)
        {
            const float value = selectorValue(list.first + i);
            if (value >= 0.f && value < 128.f && holdsRow(rows, static_cast<int32_t>(value))) return true;
        }
        if (!module.isActive()) return false;
        const ModulationEntry* entry = module.getFirstAttachedObject();
        for (int32_t k = 0; entry && k < ModulationEntry::kMaxApplied; ++k, entry = entry->next)
            if (holdsRow(rows, entry->source) || holdsRow(rows, entry->via)) return true;
        return false;
    };
    // a resting module that reads nothing that moves reads what its rest was found with: the
    // rest's stamp and outputs without the look at its inputs, and what the pass would add to the
    // slots' display sums; false, having done nothing, where the run takes its own road
    const auto leavesOutStill = [&](int32_t p, int32_t index, const circuitModule& at, bool active)
    {
        const HB_RestRun& rest = mRestRuns[static_cast<size_t>(p)];
        HB_AudioObject* module = at.module;
        if (!module || !rest.key || !rest.stamp || at.process != rest.process || at.fading ||
            !isProcessed(at) || module->isMeasured() || module->movesInSilence(&g) ||
            readsMovingRow(index, *module))
            return false;
        std::array<StillSlot, ModulationEntry::kMaxApplied> slots;
        // an inactive position's run makes no pass
        const int32_t n = active ? gatherStillSlots(*module, record.voice, x, g, false, slots.data()) : 0;
        if (n < 0) return false;
        circuitModule copy = voiceCopy(record, at, running); // as the voice's run hands it over
        if (!mRest.leaveOutResting(p, rest, copy, start, count, g)) return false;
        addStillAmounts(slots.data(), n);
        if (active)
            publishModulationOutputs(module, start, count, &g);
        else
            publishValues(*module);
        running |= copy.switches & circuitModule::kVoiceEndedBit;
        return true;
    };
    // one position's road, as the step takes it
    const auto takeRoad = [&](int32_t p, int32_t index, const circuitModule& at)
    {
        // process's roads for an unread position: its idle run marks its rows and publishes their
        // values, which stand in the voice's record as the step before left them (no refresh came
        // between); a modulated one's pass still adds to the slots' display sums
        if (unread(p, at))
        {
            const HB_UnusedRun& unused = mUnusedRuns[static_cast<size_t>(p)];
            if (run->active[p] == 0) return StillPlan::kIdle;
            std::array<StillSlot, ModulationEntry::kMaxApplied> slots;
            const int32_t n = at.module && isProcessed(at) && !at.module->isMeasured()
                                  ? gatherStillSlots(*at.module, record.voice, x, g, true, slots.data())
                                  : -1;
            if (n >= 0)
            {
                addStillAmounts(slots.data(), n);
                unused.idle(at, g);
                if (at.module) publishModulationOutputs(at.module, start, count, &g);
                ++idledPasses;
                return StillPlan::kIdle;
            }
        }
        if (leavesOutStill(p, index, at, run->active[p] != 0)) return StillPlan::kLeftOut;
        runPosition(this, record, at, run->active[p] != 0, start, count, &g, running, &mRest,
                    mRestRuns[static_cast<size_t>(p)], p);
        return StillPlan::kRun;
    };
    // a position the step before left out: its slots asked again, its rest stamped on (what read
    // nothing that moves then reads nothing that moves now)
    const auto leavesOutAgain = [&](int32_t p, const circuitModule& at)
    {
        const HB_RestRun& rest = mRestRuns[static_cast<size_t>(p)];
        const bool active = run->active[p] != 0;
        if (!at.module || at.process != rest.process || at.fading || !isProcessed(at) ||
            at.module->isMeasured())
            return false;
        std::array<StillSlot, ModulationEntry::kMaxApplied> slots;
        const int32_t n = active ? gatherStillSlots(*at.module, record.voice, x, g, false, slots.data()) : 0;
        if (n < 0) return false;
        circuitModule copy = voiceCopy(record, at, running);
        if (!mRest.leaveOutAgain(p, rest, copy, start, count, g)) return false;
        addStillAmounts(slots.data(), n);
        if (active)
            publishModulationOutputs(at.module, start, count, &g);
        else
            publishValues(*at.module);
        running |= copy.switches & circuitModule::kVoiceEndedBit;
        return true;
    };
    if (replays)
        for (int32_t k = 0; k < still.entries; ++k)
        {
            StillPlan::Entry& e = still.entry[static_cast<size_t>(k)];
            const int32_t p = e.position;
            const int32_t index = e.record;
            const circuitModule& at = records[index];
            if (e.road == StillPlan::kRun)
                runPosition(this, record, at, run->active[p] != 0, start, count, &g, running, &mRest,
                            mRestRuns[static_cast<size_t>(p)], p);
            else if (e.road != StillPlan::kLeftOut || !leavesOutAgain(p, at))
                e.road = takeRoad(p, index, at);
        }
    else
    {
        still.entries = 0;
        for (uint64_t bits = visit; bits != 0; bits &= bits - 1)
        {
            const int32_t p = std::countr_zero(bits);
            if (p >= positions) break;
            const int32_t index = run->records[p];
            if (index >= kRecordEnd) break;
            if (index >= recordCount) continue;
            const circuitModule& at = records[index];
            if (unread(p, at) && run->active[p] == 0) continue;
            still.entry[static_cast<size_t>(still.entries++)] = {
                static_cast<int16_t>(p), static_cast<int16_t>(index), takeRoad(p, index, at)};
        }
        still.voice = record.voice;
        still.start = start;
        still.count = count;
        still.run = run;
        still.records = records;
        still.recordCount = recordCount;
        still.words[0] = words.word[0];
        still.words[1] = words.word[1];
        still.moving[0] = moving[0];
        still.moving[1] = moving[1];
        still.positions = positions;
        still.visit = visit;
        still.rows[0] = rows[0];
        still.rows[1] = rows[1];
    }
    // as the step leaves them: its own runs asked too
    still.valid = true;
    still.asks = mRest.getAsks();
    still.ticks = g.totalTicks;
    g.songPosition = position;
    g.blockOpen = blockOpen;
    if (idledPasses != 0)
    {
        std::atomic<uint64_t>& idled =
            mIdledPasses[static_cast<size_t>(HB_ThreadSlot::of(kIdledSlots))].passes;
        idled.store(idled.load(std::memory_order_relaxed) + idledPasses, std::memory_order_relaxed);
    }
    std::atomic_ref<uint32_t> switches(record.switches);
    if (running != 0)
        switches.fetch_or(circuitModule::kVoiceEndedBit, std::memory_order_relaxed);
    else
        switches.fetch_and(~circuitModule::kVoiceEndedBit, std::memory_order_relaxed);
    return true;
}
