// Running modules in circuits: the circuit's process function, runModule with the modulation pass,
// the click-free switch fade and the collection of the modules to run. Audio thread (or a voice
// worker) only: nothing here allocates, locks or throws.

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModulationEntry.h"
#include "Model/HB_ParameterProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

// busScratch holds 64 samples for each channel, while start and count arrive in ticks of 16
// samples. A whole block is therefore start 0 with count 4, and runModuleFading multiplies with
// these two to reach a sample.
constexpr int32_t kBlockSamples = 64;
constexpr int32_t kTickSamples = 16;
constexpr int32_t kMaxFadeChannels = HB_CircuitObject::kMaxFadeChannels;

// Control value x of modulation signal row; 0 for a row the buffers do not hold.
float signalValue(const globalData& g, int32_t row, int32_t x) noexcept
{
    // The row is checked here, x is not: the callers below take it from controlIndex. A missing
    // buffer reads as 0, so an entry that depends on it adds nothing to its base value.
    if (!g.modSignals || row < 0 || row >= g.modSignalCount) return 0.f;
    return g.modSignals[row][x];
}

// The switch word is shared between threads, so it is read in one relaxed load. That gives no
// order with the record's other fields. std::atomic_ref wants an object that is not const, hence
// the mutable reference for a mere read.
bool isProcessed(circuitModule& record) noexcept
{
    return (std::atomic_ref<uint32_t>(record.switches).load(std::memory_order_relaxed) &
            circuitModule::kProcessBit) != 0;
}

// The fade's dry signal: the module's input channels of this span.
struct FadeScratch
{
    // Lives on the stack of runModuleFading, so each lane has its own. Samples keep their position
    // in the block: a span that begins at sample 16 is stored from index 16 on, and the rest of
    // the array stays unset.
    alignas(16) float samples[kMaxFadeChannels][kBlockSamples];
};

} // namespace

// Chooses between three ways to run a record: a fade takes the whole call over, a measured module
// is timed around its call, and any other is called directly. record and its module must not be
// null; the callers here have checked both.
void HB_CircuitObject::processRecord(int32_t* start, int32_t* count, circuitModule* record,
                                     globalData* g) noexcept
{
    // Comes before the test for a missing process function, because runModuleFading copes with one
    // and still moves the fade on. Returning first would leave the fade pending.
    if (record->fading)
    {
        runModuleFading(start, count, record, g);
        return;
    }
    if (!record->process) return;
    HB_AudioObject* module = record->module;
    // accountProcessingTime takes the globals by reference, so without them a measured module runs
    // untimed.
    if (!module->isMeasured() || !g)
    {
        record->process(start, count, record, g);
        return;
    }
    const uint64_t before = HB_STD::getMachTime();
    record->process(start, count, record, g);
    module->accountProcessingTime(*count, HB_STD::getMachTime() - before, *g);
}

// ---------------------------------------------------------------------------------------------
// The circuit's process function

void HB_CircuitObject::circuitProcess(int32_t* start, int32_t* count, circuitModule* record,
                                      globalData* g) noexcept
{
    // g is not tested: without it applyCircuitEntries returns at once and the modules are still
    // walked.
    if (!start || !count || !record || !record->module) return;
    auto* circuit = static_cast<HB_CircuitObject*>(record->module); // this is a circuit's own function
    if (auto* voice = static_cast<int32_t*>(record->voiceData))
    {
        voice[0] = *count;
        voice[1] = *start;
    }
    const uint8_t channels = record->numChannels;
    // The pre entries change values the modules are about to read, and the call with false at the
    // end puts them back. A return added between the two would leave modulated values behind as
    // the new base.
    circuit->applyCircuitEntries(*start, *count, g, true);
    // The walk lives until the function ends. When walking() is false the modules are skipped, but
    // the entries applied above are still taken back.
    const HB_StructureGate::Walk walk(circuit->mStructureGate);
    if (DataHeader* header = circuit->getDataHeader(); walk.walking() && header && header->records)
    {
        for (int32_t p = 0; p < header->runCount; ++p)
        {
            const int32_t index = header->runList[p];
            if (index < 0 || index >= header->recordCount) continue;
            circuitModule* module = &header->records[index];
            module->numChannels = channels;
            runModule(circuit, *start, *count, module, g);
        }
    }
    circuit->applyCircuitEntries(*start, *count, g, false);
}

// Two halves of one operation: the pre pass saves each target and writes the modulated value, the
// post pass puts the saved value back. Each circuit owns one row of the index tables, so with a
// rowLength of 8 circuit 2 starts at element 16.
void HB_CircuitObject::applyCircuitEntries(int32_t start, int32_t count, globalData* g, bool before) noexcept
{
    HB_AudioMan* owner = getOwner();
    const HB_CircuitModTable* table = owner ? owner->getCircuitModTable() : nullptr;
    const int32_t circuit = getCircuitIndex();
    if (!g || !table || table->rowLength <= 0 || !table->entries || circuit < 0 ||
        circuit >= table->numCircuits)
        return;
    const int32_t* counts = before ? table->preCounts : table->postCounts;
    const int32_t* indexes = before ? table->preIndexes : table->postIndexes;
    if (!counts || !indexes || counts[circuit] <= 0) return;
    // A count larger than the row would run into the entries of the next circuit.
    const int32_t n = std::min(counts[circuit], table->rowLength);
    const int32_t* row = indexes + static_cast<ptrdiff_t>(circuit) * table->rowLength;
    const int32_t x = controlIndex(start, count);
    // Two entries may share a target, which is why the way back is reversed. With base 10, A saves
    // 10 and writes 12, then B saves 12 and writes 15. Going back, B restores 12, A finds its own
    // 12 and restores 10. In forward order A would find 15 and leave it, and B would leave 12.
    for (int32_t j = 0; j < n; ++j)
    {
        // pre entries in table order, post entries from the last to the first
        const int32_t index = row[before ? j : n - 1 - j];
        if (index < 0 || index >= table->numEntries) continue;
        HB_CircuitModEntry& entry = table->entries[index];
        if (!entry.target) continue;
        if (!before)
        {
            // The saved value goes back only if the target still holds exactly what this entry
            // wrote, so a value set by someone else in the meantime survives.
            if (*entry.target == entry.writtenValue && entry.writtenMark == 1)
                *entry.target = entry.savedValue;
            // Cleared in either case, so that a later post pass without a new pre pass cannot
            // bring back an old value.
            entry.writtenMark = 0;
            continue;
        }
        const float base = *entry.target;
        entry.savedValue = base;
        float via = 1.f;
        // Source 0 stands for no via signal, and the factor stays 1.
        if (entry.viaSource != 0)
        {
            // viaAmount is a percentage that blends between no influence and full influence. With
            // 25 and a via signal of 0.4 the factor is 0.75 + 0.25 * 0.4 = 0.85.
            const float t = entry.viaAmount * 0.01f;
            via = (1.f - t) + t * signalValue(*g, entry.viaSource, x);
        }
        float value = base + entry.scale * entry.depth * via * signalValue(*g, entry.source, x);
        // The minimum is applied last and wins should the two limits cross. Base 10, scale 2,
        // depth 0.5, via 1 and signal 3 give 13, which a maximum of 12 cuts to 12.
        value = std::min(entry.maximum, value);
        value = std::max(entry.minimum, value);
        *entry.target = value;
        // The limited value is kept, not the raw sum, since the post pass compares it with the
        // target for equality.
        entry.writtenValue = value;
        entry.writtenMark = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Running one module

void HB_CircuitObject::runModule(HB_CircuitObject* circuit, int32_t start, int32_t count,
                                 circuitModule* record, globalData* g) noexcept
{
    // Without a gate the processing is not subject to any further question.
    runModuleGated(circuit, start, count, record, g, nullptr, nullptr);
}

// The order is fixed: modulate the parameter block, ask the gate, process, publish the output
// rows, let the processors undo what was changed in place. The gate is asked after the modulation,
// so it sees the modulated block through the record, and a refusal skips the processing alone.
void HB_CircuitObject::runModuleGated(HB_CircuitObject* circuit, int32_t start, int32_t count,
                                      circuitModule* record, globalData* g, HB_RunGate gate,
                                      void* context) noexcept
{
    if (!record || !record->module) return;
    HB_AudioObject* module = record->module;
    const bool copyWanted = module->wantsModulatedCopy();
    // Kept so that the record leaves with the block it came with, whatever the run did to the
    // pointer.
    void* const own = record->dataBlock;
    HB_ParameterProcessor* result = nullptr;
    bool usedCopy = false;

    if (!isProcessed(*record))
    {
        // A module that was switched off still has to run until its fade is over. This way has
        // neither modulation nor gate.
        if (record->fading) runModuleFading(&start, &count, record, g);
    }
    else
    {
        const bool active = circuit && module->isActive();
        const bool wantsCopy = active && !module->isCircuit() && copyWanted;
        const int32_t size = wantsCopy ? module->getDataSize() : 0;
        // wantsCopy has to be asked again here, because the size of 0 it leaves otherwise would
        // pass the limit by itself.
        if (wantsCopy && size <= kTemporaryBlockSize)
        {
            runWithCopy(circuit, start, count, record, g, size, result, gate, context);
            // The modulated values end with the copy, so there is nothing to restore and the
            // processors are not notified below.
            usedCopy = true;
        }
        else
        {
            if (wantsCopy)
                HB_STD::debugPrint("ALERT! HB_CircuitObject::runModule param size of %s larger than "
                                   "sizeof tmpParams: %d",
                                   module->getName(), size);
            // modulated in place (circuits, modules without copy, blocks too large for the copy),
            // put back by the processors after the run
            if (active) result = circuit->applyModulation(start, count, module, own, record->voice, g);
            // The gate takes the globals by reference, so without them it is passed over and the
            // module runs.
            if (!gate || !g || gate(context, *record, start, count, *g))
                processRecord(&start, &count, record, g);
        }
    }

    // Reached for a module that is switched off or was refused by the gate as well.
    publishModulationOutputs(module, start, count, g);
    // result is set on the way without a copy only if the module is active, which includes a
    // circuit that is not null, so the call needs no further test.
    if (!usedCopy && result) circuit->notifyParameterProcessors(module, result, g);
    record->dataBlock = own;
}

// The record points at a block on this function's stack while the module runs, so own has to be
// back before the return. The caller guarantees that size is at most kTemporaryBlockSize, which
// keeps the copying inside the array.
void HB_CircuitObject::runWithCopy(HB_CircuitObject* circuit, int32_t start, int32_t count,
                                   circuitModule* record, globalData* g, int32_t size,
                                   HB_ParameterProcessor*& result, HB_RunGate gate, void* context) noexcept
{
    alignas(16) uint8_t temporary[kTemporaryBlockSize];
    void* const own = record->dataBlock;
    // never more than the block laid out for the module
    const int32_t bytes = std::min(size, record->module->getDataWords() * 4);
    if (own && bytes > 0) std::memcpy(temporary, own, static_cast<size_t>(bytes));
    record->dataBlock = temporary;
    result = circuit->applyModulation(start, count, record->module, temporary, record->voice, g);
    if (!gate || !g || gate(context, *record, start, count, *g)) processRecord(&start, &count, record, g);
    record->dataBlock = own;
}

// Tells whether modulateCopy can prepare this record in place of runModuleGated. An inactive
// module qualifies early because modulateCopy leaves its record alone. An active one must meet the
// conditions of the copy branch there, with the caller's own size limit. Measured modules are
// refused, as the timing is done for one call at a time in processRecord.
bool HB_CircuitObject::runsOnModulatedCopy(const circuitModule& record, int32_t copyBytes) noexcept
{
    HB_AudioObject* module = record.module;
    if (!module || module->isMeasured() || !record.process) return false;
    if (!module->isActive()) return true;
    const int32_t size = module->getDataSize();
    // The data block must exist, because modulateCopy reads from it without asking.
    return !module->isCircuit() && module->wantsModulatedCopy() && size <= copyBytes && record.dataBlock;
}

// Expects a record that runsOnModulatedCopy has accepted. Unlike runWithCopy it leaves the record
// pointing at the copy, so pass a record made for this run and keep the copy alive until the
// processing is done.
void HB_CircuitObject::modulateCopy(int32_t start, int32_t count, circuitModule& record, globalData* g,
                                    void* copy) noexcept
{
    HB_AudioObject* module = record.module;
    if (!module->isActive()) return;
    // as runWithCopy: never more than the block laid out for the module
    const int32_t bytes = std::min(module->getDataSize(), module->getDataWords() * 4);
    if (bytes > 0) std::memcpy(copy, record.dataBlock, static_cast<size_t>(bytes));
    record.dataBlock = copy;
    // The result can be dropped: the changes went into the copy, so no processor has anything to
    // put back.
    applyModulation(start, count, module, copy, record.voice, g);
}

// A module's outputs occupy consecutive rows: with a first output of 5 and three outputs, rows 5,
// 6 and 7 are read at one control position and stored in modValues under the same numbers.
void HB_CircuitObject::publishOutputRows(const HB_AudioObject& module, int32_t start, int32_t count,
                                         globalData& g) noexcept
{
    const int32_t outputs = module.getNumModulationOutputs();
    const int32_t x = controlIndex(start, count);
    const int32_t first = module.getFirstModulationOutput();
    constexpr int32_t kValues = static_cast<int32_t>(sizeof(g.modValues) / sizeof(g.modValues[0]));
    for (int32_t i = 0; i < outputs; ++i)
    {
        const int32_t k = first + i;
        // A row outside the array is skipped by itself, and the module's other outputs are still
        // published.
        if (k < 0 || k >= kValues) continue;
        float value = signalValue(g, k, x);
        // The mark is no value and must not reach a reader of modValues. It is reported with the
        // module and row, and 0 takes its place.
        if (value == kOutOfStepMark)
        {
            alertOutOfStep(&module, k);
            value = 0.f;
        }
        g.modValues[k] = value;
    }
}

void HB_CircuitObject::alertOutOfStep(const HB_AudioObject* module, int32_t row) noexcept
{
    HB_STD::debugPrint("ALERT! ModSource value <-> buffer section mismatch %s %d", module->getName(), row);
}

// ---------------------------------------------------------------------------------------------
// Modulation pass

HB_ParameterProcessor* HB_CircuitObject::applyModulation(int32_t start, int32_t count, HB_AudioObject* module,
                                                         void* block, int32_t voice, globalData* g) noexcept
{
    // Null means that no slot changed the block, so the caller has nothing to undo. Otherwise the
    // result is the owner of the last attached entry, from which notifyParameterProcessors walks
    // back.
    if (!module || !block || !module->isActive()) return nullptr;
    if (!g) g = mGlobals;
    const int32_t x = count != 0 ? controlIndex(start, count) : 0;
    ModulationEntry* entry = module->getFirstAttachedObject();
    bool changed = false;
    // The limit on n bounds the time spent here, even if the list were linked into a ring. An
    // entry without a target module ends the walk like the end of the list.
    for (int32_t n = 0; entry && entry->targetModule && n < ModulationEntry::kMaxApplied; ++n)
    {
        // The operator |= evaluates its right side in each round, so the remaining slots are
        // applied after one has reported a change. A short-circuiting || would drop them.
        if (entry->owner) changed |= entry->owner->applySlot(entry, voice, x, g, block, 0);
        entry = entry->next;
    }
    if (!changed) return nullptr;
    ModulationEntry* last = module->getLastAttachedObject();
    return last ? last->owner : nullptr;
}

// Starts at the processor that applyModulation returned and follows getPreviousProcessor to the
// end of the chain. It matters only for values changed in place; a run on a copy does not come
// here.
void HB_CircuitObject::notifyParameterProcessors(HB_AudioObject* module, HB_ParameterProcessor* processor,
                                                 globalData*) noexcept
{
    if (!processor || !module || !module->isActive()) return;
    for (HB_ParameterProcessor* p = processor; p; p = p->getPreviousProcessor())
        p->restoreParameters(module);
}

// ---------------------------------------------------------------------------------------------
// Switch fade

void HB_CircuitObject::runModuleFading(int32_t* start, int32_t* count, circuitModule* record,
                                       globalData* g) noexcept
{
    // fadePosition is the share of the dry input in the output: 0 is the module alone, 1 the input
    // alone. Switching off moves it up, switching on moves it down. Without globals nothing runs
    // and the fade stands still.
    if (!start || !count || !record || !record->module || !g) return;
    HB_AudioObject* module = record->module;
    // Ticks become samples here: start 1 with count 2 gives first 16 and m 32. The limits keep the
    // span inside the block, so start 3 with count 4 gives first 48 and m 16.
    const int32_t first = std::clamp(*start, 0, kBlockSamples / kTickSamples) * kTickSamples;
    const int32_t m = std::clamp(*count * kTickSamples, 0, kBlockSamples - first);
    const bool off = record->fadeDirection == 1;
    const float c = record->fadePosition;

    // A module that fades in from the fully dry end is activated here, before its process function
    // is called below.
    if (c >= 1.f && !off) module->activate();
    float v = c;
    // Only a position at either end may jump. A fade that stands at 0.4 goes on from there however
    // old its start tick is. After a jump there is nothing left to blend, and the last test clears
    // fading.
    if ((c <= 0.f || c >= 1.f) && record->fadeStartTick < static_cast<int64_t>(g->totalTicks))
        v = off ? 1.f : 0.f; // switched in an earlier tick: go straight to the target

    // channels the buffers hold, at most the fade scratch's
    const int32_t wanted = std::min(module->getNumChannels(), kMaxFadeChannels);
    auto usable = [&](int32_t offset, int32_t i) { return offset + i < g->numChannels; };
    FadeScratch dry;
    const bool mix = g->busScratch && wanted > 0 && m > 0;
    // The input must be saved before the module runs, because input and output may be the same
    // channels and the module would then overwrite the dry signal.
    if (mix)
        for (int32_t i = 0; i < wanted && usable(record->inputOffset, i); ++i)
            std::memcpy(&dry.samples[i][first],
                        g->busScratch + (record->inputOffset + i) * kBlockSamples + first,
                        sizeof(float) * static_cast<size_t>(m));

    // Called without asking the process bit, since a fade towards off still needs the module's
    // signal to blend from.
    if (record->process) record->process(start, count, record, g);

    // At least one sample, so that a fade time of 0 does not divide by zero. At 48000 Hz a fade
    // time of 0.125 s takes 6000 samples, and a block of 64 moves the position by about 0.0107.
    const int32_t fadeSamples = std::max(1, static_cast<int32_t>(g->sampleRate * record->fadeTime));
    const float step = (off ? 1.f : -1.f) / static_cast<float>(fadeSamples);
    const float end = v + static_cast<float>(m) * step;
    int32_t nFade = m;
    int32_t nCopy = 0;
    // The target is already reached: when switched off the whole span is copied from the input,
    // when switched on the module's output stays as it is.
    if ((off && v >= 1.f) || (!off && v <= 0.f))
    {
        nFade = 0;
        nCopy = off ? m : 0;
    }
    else if (end > 1.f)
    {
        // The fade ends inside this span. From 0.75 with a step of 1/128 and m 64, 32 samples are
        // blended and the other 32 copied from the input. A fade that ends at 0 needs no copying,
        // as the module's output already stands there.
        nFade = std::clamp(static_cast<int32_t>(std::floor((1.f - v) / step)), 0, m);
        nCopy = m - nFade;
    }
    else if (end < 0.f)
        nFade = std::clamp(static_cast<int32_t>(std::floor(v / -step)), 0, m);

    if (mix)
        for (int32_t i = 0; i < wanted && usable(record->outputOffset, i) && usable(record->inputOffset, i);
             ++i)
        {
            float* out = g->busScratch + (record->outputOffset + i) * kBlockSamples + first;
            const float* input = &dry.samples[i][first];
            for (int32_t k = 0; k < nFade; ++k)
            {
                // Worked out from k instead of summed up, so rounding does not build up and all
                // channels follow the same curve.
                const float p = v + static_cast<float>(k) * step;
                out[k] = (1.f - p) * out[k] + p * input[k];
            }
            std::memcpy(out + nFade, input + nFade, sizeof(float) * static_cast<size_t>(nCopy));
        }

    // Moved on even if there was nothing to mix, so that a fade ends on time without a bus.
    record->fadePosition = std::clamp(end, 0.f, 1.f);
    if (end <= 0.f || end >= 1.f) record->fading = 0;
}

// ---------------------------------------------------------------------------------------------
// Collecting the modules to run

bool HB_CircuitObject::movesInSilence(const globalData* g)
{
    // Asks the collected list, not the run list. The process bit plays no part here, while
    // canStepSilence and stepSilence do look at it.
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return false;
    for (int32_t p = 0; p < static_cast<int32_t>(sizeof(header->collected)); ++p)
    {
        const int32_t index = header->loadCollected(p);
        if (index == kCollectedEnd) break;
        if (index >= header->recordCount) continue;
        if (HB_AudioObject* module = header->records[index].module; module && module->movesInSilence(g))
            return true;
    }
    return false;
}

// True if each collected module that moves in silence can be advanced without rendering. A fade
// refuses, because stepping would not move it on. A module with its process bit off need not
// agree, and an empty list gives true.
bool HB_CircuitObject::canStepSilence(const circuitModule& record, const globalData& g,
                                      int32_t subBlock) noexcept
{
    DataHeader* header = getDataHeader();
    // a record of another voice than the first would run other voices' slots of its modules
    if (!header || !header->records || record.voiceOffset != 0) return false;
    for (int32_t p = 0; p < static_cast<int32_t>(sizeof(header->collected)); ++p)
    {
        const int32_t index = header->loadCollected(p);
        if (index == kCollectedEnd) break;
        if (index >= header->recordCount) continue;
        circuitModule& module = header->records[index];
        if (!module.module || !module.module->movesInSilence(&g)) continue;
        if (module.fading) return false;
        if (isProcessed(module) && !module.module->canStepSilence(module, g, subBlock)) return false;
    }
    return true;
}

// Picks modules by the same tests as canStepSilence but does not look at fades or at the voice
// offset, so call it after that has returned true.
void HB_CircuitObject::stepSilence(circuitModule&, const globalData& g, int32_t blocks,
                                   int32_t subBlock) noexcept
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return;
    for (int32_t p = 0; p < static_cast<int32_t>(sizeof(header->collected)); ++p)
    {
        const int32_t index = header->loadCollected(p);
        if (index == kCollectedEnd) break;
        if (index >= header->recordCount) continue;
        circuitModule& module = header->records[index];
        if (module.module && isProcessed(module) && module.module->movesInSilence(&g))
            module.module->stepSilence(module, g, blocks, subBlock);
    }
}

// Derives the short list that the audio side walks from the run list, in the same order. The
// result counts the modules stored for this circuit; circuits inside it rebuild their own lists
// and are not added to the count.
int32_t HB_CircuitObject::collectActiveModules(circuitModule*, globalData* g) noexcept
{
    // The list lives in this circuit's own data block, which is also its record's.
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return 0;
    // a rebuild under way: the last list stands, and the rebuild asks for a new collection
    const HB_StructureGate::Walk walk(mStructureGate);
    if (!walk.walking()) return 0;
    updateAnnouncedProcessors(g);
    int32_t collected = 0;
    bool changed = false;
    for (int32_t p = 0; p < header->runCount; ++p)
    {
        const int32_t index = header->runList[p];
        if (index < 0 || index >= header->recordCount) continue;
        circuitModule& record = header->records[index];
        HB_AudioObject* module = record.module;
        if (!module) continue;
        // A module that is switched off but still fading stays listed, otherwise nothing would run
        // its fade to the end.
        if ((!isProcessed(record) && !record.fading) || !record.process) continue;
        // Indexes are stored as bytes and kCollectedEnd closes the list, so an index from that
        // value on cannot be listed.
        if (collected < kMaxCollected && index < kCollectedEnd)
        {
            // a module whose uses rest keeps its modulation pass: a use may wake before the next
            // collection, and the pass asks isActive at each call
            const bool modulated = module->isActive() || module->hasRestingUses() || module->isMeasured();
            // Activity 1 sends the module through the modulation pass, 0 lets the grid call its
            // process function directly. Circuits get 0.
            const uint8_t activity = modulated && !module->isCircuit() ? 1 : 0;
            // Compared before storing, since the store overwrites what the comparison needs.
            changed = changed || header->collected[collected] != index ||
                      header->collectedActivity[collected] != activity;
            header->storeCollected(collected, static_cast<uint8_t>(index), activity);
            ++collected;
        }
        if (module->isCircuit())
            if (auto* circuit = dynamic_cast<HB_CircuitObject*>(module))
                circuit->collectActiveModules(&record, g);
    }
    // The place of the end mark counts as well: a new list that is merely the beginning of the old
    // one would otherwise pass as unchanged.
    changed = changed || header->collected[collected] != kCollectedEnd;
    header->storeCollected(collected, kCollectedEnd, 0);
    // the lists and their activity are what the modulation graph orders: a collection that found
    // them as they were changes no route
    if (!changed) return collected;
    if (HB_AudioMan* owner = getOwner()) owner->countRoutingChange();
    return collected;
}
