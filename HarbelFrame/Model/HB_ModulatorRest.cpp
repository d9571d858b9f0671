/*
 * Remembers, per run position, what one modulator run was given and what it wrote, and replays
 * that result when a later call matches byte for byte. A call passes through beforeRun, which
 * either replays through leaveOut or copies the inputs; after the module has run, afterRun decides
 * whether the slot may rest. restBeforePass, leaveOutResting and leaveOutAgain are shorter ways to
 * the same replay, each comparing less because its caller knows more. The key and the state before
 * a run sit in one buffer shared by all positions, so a measured run must reach its afterRun
 * before another position is measured.
 */
#include "Model/HB_ModulatorRest.h"

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cstring>

namespace
{

// The smaller of the module's declared byte size and its word count at 4 bytes each, so that
// comparing and copying a block stay within both.
int32_t blockBytesOf(const circuitModule& record) noexcept
{
    HB_AudioObject* module = record.module;
    return std::min(module->getDataSize(), module->getDataWords() * 4);
}

} // namespace

// Only a change of ownership does anything: a quiet owner claiming again keeps its slots and its
// plan. Giving up leaves the slots as they are, because any later quiet claim finds another owner
// value and clears them first.
void HB_ModulatorRest::claim(int32_t voice, bool quiet) noexcept
{
    const int32_t owner = mOwner.load(std::memory_order_relaxed);
    if (quiet && owner != voice)
    {
        mStillPlan.valid = false;
        for (Slot& slot : mSlots)
            slot.resting = slot.measured = false;
        mOwner.store(voice, std::memory_order_relaxed);
    }
    else if (!quiet && owner == voice)
    {
        mStillPlan.valid = false;
        mOwner.store(kNoOwner, std::memory_order_relaxed);
    }
}

// A position's count restarts when a different module is measured there, so calls left out for the
// earlier module drop from this sum.
uint64_t HB_ModulatorRest::getRestedRuns(const HB_AudioObject* module) const noexcept
{
    uint64_t rested = 0;
    for (const Slot& slot : mSlots)
        if (slot.module == module) rested += slot.rested;
    return rested;
}

// Returns -1 when the outputs cannot be kept or written back, which makes the call run; 0 is a
// valid count and needs no rows. With first 5 and two outputs, a signal count of 7 is accepted and
// 6 is refused.
int32_t HB_ModulatorRest::outputCount(const circuitModule& record, const globalData& g) noexcept
{
    const HB_AudioObject* module = record.module;
    const int32_t first = module->getFirstModulationOutput();
    const int32_t n = module->getNumModulationOutputs();
    if (n < 0 || n > kMaxOutputs || !g.modSignals || !g.gateFlags) return -1;
    if (n > 0 && (first <= 0 || first + n > g.modSignalCount)) return -1;
    return n;
}

// The sizes are compared before the bytes, so each memcmp covers a length that both sides have.
// mKey must already hold this call's key. Floats compare as bits: +0 against -0 counts as a
// difference and merely costs a run.
bool HB_ModulatorRest::inputsMatch(const Slot& slot, const circuitModule& record, int32_t start,
                                   int32_t count, int32_t blockBytes, int32_t stateBytes,
                                   int32_t keyBytes) const noexcept
{
    return slot.resting && slot.module == record.module && slot.start == start && slot.count == count &&
           slot.blockBytes == blockBytes && slot.stateBytes == stateBytes && slot.keyBytes == keyBytes &&
           std::memcmp(slot.key, mKey, static_cast<size_t>(keyBytes)) == 0 &&
           std::memcmp(slot.block, record.dataBlock, static_cast<size_t>(blockBytes)) == 0 &&
           std::memcmp(slot.state, record.voiceData, static_cast<size_t>(stateBytes)) == 0;
}

// The span counts groups of four samples: start 1 and count 2 rewrite samples 4 to 11 and leave
// the rest of the row alone.
void HB_ModulatorRest::restoreOutputs(const Slot& slot, const circuitModule& record,
                                      globalData& g) const noexcept
{
    const int32_t first = record.module->getFirstModulationOutput();
    const int32_t from = slot.start * 4;
    const int32_t to = (slot.start + slot.count) * 4;
    for (int32_t k = 0; k < slot.outputs; ++k)
    {
        std::copy(slot.rows[k] + from, slot.rows[k] + to, g.modSignals[first + k] + from);
        g.gateFlags[first + k] = slot.activity[k];
    }
}

// A rest describes one process function, so a record switched to another gets -1. The limit start
// + count <= 4 keeps the span inside the 16 floats a slot holds per row.
int32_t HB_ModulatorRest::restKeyOf(const HB_RestRun& rest, const circuitModule& record, int32_t start,
                                    int32_t count, globalData& g, uint8_t* out) noexcept
{
    if (!rest.key || !rest.stamp || record.process != rest.process || !record.voiceData ||
        !record.dataBlock || record.fading || start < 0 || count < 1 || start + count > 4)
        return -1;
    // the key first: a module away from its rest says so at once
    const int32_t keyBytes = rest.key(record, g, out, kMaxKeyBytes);
    return keyBytes >= 0 && keyBytes <= kMaxKeyBytes ? keyBytes : -1;
}

void HB_ModulatorRest::leaveOut(Slot& slot, const HB_RestRun& rest, circuitModule& record,
                                globalData& g) noexcept
{
    rest.stamp(record, g);
    record.switches = (record.switches & ~circuitModule::kVoiceEndedBit) | slot.ended;
    // Kept after the stamp, since the next call is compared with the state this one leaves; a
    // stamp that moves a level or clock would otherwise end the rest after one call.
    std::memcpy(slot.state, record.voiceData, static_cast<size_t>(slot.stateBytes));
    restoreOutputs(slot, record, g);
    ++mRestedRuns;
    ++slot.rested;
}

bool HB_ModulatorRest::leaveOutResting(int32_t p, const HB_RestRun& rest, circuitModule& record,
                                       int32_t start, int32_t count, globalData& g) noexcept
{
    if (p < 0 || p >= kMaxPositions || !rest.stamp || !record.voiceData || !record.module) return false;
    Slot& slot = mSlots[static_cast<size_t>(p)];
    // The state size is checked before memcmp uses it, and the ended bit must be the one the
    // measured run was given, not the one it left.
    if (!slot.resting || slot.module != record.module || slot.start != start || slot.count != count ||
        slot.endedIn != (record.switches & circuitModule::kVoiceEndedBit) ||
        slot.stateBytes != record.module->getVoiceDataSize() ||
        std::memcmp(slot.state, record.voiceData, static_cast<size_t>(slot.stateBytes)) != 0)
        return false;
    leaveOut(slot, rest, record, g);
    return true;
}

bool HB_ModulatorRest::leaveOutAgain(int32_t p, const HB_RestRun& rest, circuitModule& record, int32_t start,
                                     int32_t count, globalData& g) noexcept
{
    if (p < 0 || p >= kMaxPositions || !rest.stamp || !record.voiceData || !record.module) return false;
    Slot& slot = mSlots[static_cast<size_t>(p)];
    if (!slot.resting || slot.module != record.module || slot.start != start || slot.count != count ||
        slot.endedIn != (record.switches & circuitModule::kVoiceEndedBit))
        return false;
    rest.stamp(record, g);
    record.switches = (record.switches & ~circuitModule::kVoiceEndedBit) | slot.ended;
    std::memcpy(slot.state, record.voiceData, static_cast<size_t>(slot.stateBytes));
    ++mRestedRuns;
    ++slot.rested;
    return true;
}

// Returning true with measured still false means the call runs but afterRun ignores it, as for a
// refused key or a block too large for the slot.
bool HB_ModulatorRest::beforeRun(int32_t p, const HB_RestRun& rest, circuitModule& record, int32_t start,
                                 int32_t count, globalData& g, const uint8_t* pass,
                                 int32_t passBytes) noexcept
{
    ++mAsks;
    if (p < 0 || p >= kMaxPositions) return true;
    Slot& slot = mSlots[static_cast<size_t>(p)];
    slot.measured = false;
    const int32_t keyBytes = restKeyOf(rest, record, start, count, g, mKey);
    if (keyBytes < 0)
    {
        slot.resting = false;
        return true;
    }
    const int32_t blockBytes = blockBytesOf(record);
    const int32_t stateBytes = record.module->getVoiceDataSize();
    const int32_t outputs = outputCount(record, g);
    if (blockBytes < 0 || blockBytes > kMaxBlockBytes || stateBytes <= 0 || stateBytes > kMaxStateBytes ||
        outputs < 0)
    {
        slot.resting = false;
        return true;
    }
    const uint32_t endedIn = record.switches & circuitModule::kVoiceEndedBit;
    if (slot.endedIn == endedIn && inputsMatch(slot, record, start, count, blockBytes, stateBytes, keyBytes))
    {
        leaveOut(slot, rest, record, g);
        return false;
    }
    // The slot is being overwritten from here, so it must not count as resting until afterRun has
    // judged the new run.
    slot.resting = false;
    slot.measured = true;
    slot.start = static_cast<int16_t>(start);
    slot.count = static_cast<int16_t>(count);
    slot.blockBytes = blockBytes;
    slot.stateBytes = stateBytes;
    slot.keyBytes = keyBytes;
    slot.outputs = outputs;
    // Must precede the assignment of the module, or the change would go unnoticed.
    if (slot.module != record.module) slot.rested = 0;
    slot.module = record.module;
    slot.endedIn = endedIn;
    std::memcpy(slot.key, mKey, static_cast<size_t>(keyBytes));
    std::memcpy(slot.block, record.dataBlock, static_cast<size_t>(blockBytes));
    std::memcpy(mBefore, record.voiceData, static_cast<size_t>(stateBytes));
    // A missing or oversized pass key is stored as -1, which restBeforePass never matches; a
    // length of 0 with a valid pointer is a usable key.
    slot.passBytes = pass && passBytes >= 0 && passBytes <= kMaxPassBytes ? passBytes : -1;
    if (slot.passBytes > 0) std::memcpy(slot.pass, pass, static_cast<size_t>(passBytes));
    return true;
}

bool HB_ModulatorRest::restBeforePass(int32_t p, const HB_RestRun& rest, circuitModule& record, int32_t start,
                                      int32_t count, globalData& g, const uint8_t* pass,
                                      int32_t passBytes) noexcept
{
    ++mAsks;
    if (p < 0 || p >= kMaxPositions || !pass || passBytes < 0) return false;
    Slot& slot = mSlots[static_cast<size_t>(p)];
    // The output count is checked again because restoreOutputs takes the first row from the record
    // but the number of rows from the slot.
    if (!slot.resting || slot.passBytes != passBytes || slot.module != record.module || slot.start != start ||
        slot.count != count || slot.endedIn != (record.switches & circuitModule::kVoiceEndedBit) ||
        record.module->getVoiceDataSize() != slot.stateBytes || outputCount(record, g) != slot.outputs)
        return false;
    if (std::memcmp(slot.pass, pass, static_cast<size_t>(passBytes)) != 0 ||
        std::memcmp(slot.state, record.voiceData, static_cast<size_t>(slot.stateBytes)) != 0)
        return false;
    // the same pass key: the pass would write the measured run's block, which the key and the
    // stamp read as the call would
    void* const stored = record.dataBlock;
    // The key and the stamp read parameters through the record, so it points at the kept modulated
    // block until leaveOut is done. The stored pointer has to come back on both outcomes.
    record.dataBlock = slot.block;
    const int32_t keyBytes = restKeyOf(rest, record, start, count, g, mKey);
    // A refused key gives -1, which no resting slot has as its size, so memcmp is not reached with
    // a negative length.
    const bool rests =
        keyBytes == slot.keyBytes && std::memcmp(slot.key, mKey, static_cast<size_t>(keyBytes)) == 0;
    if (rests) leaveOut(slot, rest, record, g);
    record.dataBlock = stored;
    return rests;
}

void HB_ModulatorRest::afterRun(int32_t p, const HB_RestRun& rest, const circuitModule& record, int32_t start,
                                int32_t count, globalData& g) noexcept
{
    if (p < 0 || p >= kMaxPositions) return;
    Slot& slot = mSlots[static_cast<size_t>(p)];
    if (!slot.measured) return;
    // Cleared at once so that a second call without a new beforeRun does nothing.
    slot.measured = false;
    // the state before the run as the run would have left it, had it changed nothing
    circuitModule before = record;
    // Only the copied record points at mBefore, so the stamp advances the old state and the
    // voice's real state stays as the run left it. If a level stood at -0.5 and both the stamp and
    // the run take it to -0.6, the states match and the slot rests.
    before.voiceData = mBefore;
    rest.stamp(before, g);
    const size_t stateBytes = static_cast<size_t>(slot.stateBytes);
    slot.resting = std::memcmp(mBefore, record.voiceData, stateBytes) == 0;
    std::memcpy(slot.state, record.voiceData, stateBytes);
    const int32_t first = record.module->getFirstModulationOutput();
    for (int32_t k = 0; k < slot.outputs; ++k)
    {
        std::copy(g.modSignals[first + k] + start * 4, g.modSignals[first + k] + (start + count) * 4,
                  slot.rows[k] + start * 4);
        slot.activity[k] = g.gateFlags[first + k];
    }
    // Masked to the single bit, so leaveOut can OR it into the switches without setting others.
    slot.ended = record.switches & circuitModule::kVoiceEndedBit;
}
