/*
 * Adds modulation to float parameters of other modules. A processor holds four entries, each tying
 * one slot to a target parameter whose index lies in the processor's data block; updateTargets
 * turns these indices into modules and descriptions and attaches the entries to their targets.
 * applySlot then adds the amount from computeModulation to the value in the block it is given,
 * after the processors that target this one have changed a local copy of its own parameters.
 * restoreParameters undoes what was written into a module's own block. HB_ParaMod is the one-slot
 * variant whose amounts are set per channel and key through setModValue.
 */
#include "Model/HB_ParameterProcessor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kExtraNotModulatable = 0x1000; // second flag word: excluded from modulation
constexpr int32_t kMaxChainWalk = 4096;           // far more processors than an engine makes

// The kind sits in the low byte of type; the mask keeps the higher bits out of the comparison.
bool isContinuous(const HB_parameter& description)
{
    const uint32_t kind = description.type & 0xFF;
    return kind == k_float || kind == k_continuous;
}

} // namespace

// A predecessor that already has a successor is left as it is; this processor is then appended by
// linkIntoChain at activation. Each entry carries its owner and slot number, which applySlot
// checks before using it.
HB_ParameterProcessor::HB_ParameterProcessor(HB_AudioMan* owner, const char* name,
                                             HB_ParameterProcessor* previous)
    : HB_AudioObject(owner, name), mPrevious(previous), mEntries{{this, 0}, {this, 1}, {this, 2}, {this, 3}}
{
    if (previous && !previous->mNext) previous->mNext = this;
}

int32_t HB_ParameterProcessor::getVoiceDataSize()
{
    return 1;
}

int32_t HB_ParameterProcessor::getDataSize()
{
    // The block is made of 32-bit words. applySlot copies kBlockWords of them out of it, so size
    // and copy must change together.
    return kBlockWords * 4;
}

HB_ProcessFunction HB_ParameterProcessor::getProcessFunction(globalData*)
{
    return nullptr; // never run as a module
}

// Because this override answers false, applySlot has to ask HB_AudioObject::isActive by its
// qualified name.
bool HB_ParameterProcessor::isActive()
{
    return false;
}

int32_t* HB_ParameterProcessor::getWords()
{
    return static_cast<int32_t*>(getDataBlock());
}

// ---------------------------------------------------------------------------------------------
// Chain and announcement

void HB_ParameterProcessor::activate()
{
    // appended at the end in this call: announced at the next activation
    if (!mNext && mPrevious && mPrevious->mNext != this && !linkIntoChain()) return;
    // Reached by a processor already linked to its predecessor, or one without a predecessor, or
    // one that has a successor.
    announce();
}

// Returns false only when this call appended the processor. With A linked to B, and C built with A
// as its predecessor, the walk passes A and B and ends with before at B; C then gets B as
// mPrevious and B gets C as mNext.
bool HB_ParameterProcessor::linkIntoChain()
{
    HB_ParameterProcessor* before = nullptr;
    HB_ParameterProcessor* p = mPrevious;
    // before is set ahead of p in the step, so it trails by one; the step limit ends the walk on a
    // circular chain.
    for (int32_t steps = 0; p && steps < kMaxChainWalk; ++steps, before = p, p = p->mNext)
        if (p == this)
        {
            // Found further along: the true predecessor is stored, so the next activation needs no
            // walk.
            mPrevious = before;
            return true;
        }
    if (p || !before) return true; // a chain that does not end: leave it alone
    mPrevious = before;
    before->mNext = this;
    return false;
}

void HB_ParameterProcessor::announce()
{
    if (mAnnounced) return;
    // Set before the broadcast, so that a call arriving while the message is handled does not
    // announce again.
    mAnnounced = 1;
    broadcastMessage(0, HB_Message_ProcessorAnnounced, 0, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Targets

int32_t HB_ParameterProcessor::getTargetParameter(int32_t slot)
{
    // -1 stands for a slot out of range as well as for a missing data block.
    const int32_t* words = getWords();
    return words && isSlot(slot) ? words[kTargetWord + slot] : -1;
}

int32_t HB_ParameterProcessor::getNumTargets()
{
    return 0; // a processor names its slots
}

ModulationEntry* HB_ParameterProcessor::getEntry(int32_t slot)
{
    return isSlot(slot) ? &mEntries[slot] : nullptr;
}

// The order matters: setParameter settles the module and description that attachTo and
// rememberValueOffset use, and it ends a slot's resting state, so refreshResting comes last.
void HB_ParameterProcessor::updateTargets(globalData* g) noexcept
{
    const int32_t* words = getWords();
    if (!words) return;
    for (int32_t i = 0; i < kMaxTargets && i < getNumTargets(); ++i)
    {
        ModulationEntry& entry = mEntries[i];
        // the parameter manager stores the target word on the editor's thread as the render runs
        const int32_t target =
            std::atomic_ref<int32_t>(const_cast<int32_t&>(words[kTargetWord + i])).load(std::memory_order_relaxed);
        // setParameter records the index even when it refuses it, so a bad index is looked up and
        // logged once, not on every pass, until the word changes.
        if (target != entry.targetParameter)
        {
            setParameter(getOwner(), target, i);
            if (HB_AudioMan* engine = getOwner()) engine->countRoutingChange(); // another module's entry
        }
        if (entry.targetModule && g) entry.attachTo(entry.targetModule, static_cast<int64_t>(g->totalTicks));
        rememberValueOffset(i);
    }
    refreshResting();
}

bool HB_ParameterProcessor::slotAddsNothing(int32_t) noexcept
{
    return false;
}

// Goes through all slots, not just the getNumTargets in use; a slot without a target counts as not
// resting.
void HB_ParameterProcessor::refreshResting() noexcept
{
    for (int32_t slot = 0; slot < kMaxTargets; ++slot)
        setResting(slot, mEntries[slot].targetModule && slotAddsNothing(slot));
}

// Acts on a change only, so the target's resting uses are raised and lowered in pairs. The entry
// must still hold the module when resting ends, which is why setParameter calls this before it
// clears targetModule.
void HB_ParameterProcessor::setResting(int32_t slot, bool resting) noexcept
{
    if (mResting[slot] == resting) return;
    mResting[slot] = resting;
    if (HB_AudioObject* target = mEntries[slot].targetModule) target->changeRestingUses(resting);
    if (resting) restingBegins(slot);
}

// Keeps the value's offset so that performSlot need not search for it on every write. Module,
// description and block address together identify it: a block at another address makes the stored
// offset void.
void HB_ParameterProcessor::rememberValueOffset(int32_t slot) noexcept
{
    KnownOffset& known = mKnownOffsets[slot];
    const ModulationEntry& entry = mEntries[slot];
    HB_AudioObject* module = entry.targetModule;
    const void* ownerBlock = module ? parameterOwner(module)->getDataBlock() : nullptr;
    if (known.module == module && known.description == entry.targetDescription && known.ownerBlock == ownerBlock)
        return;
    // Cleared first, so a failed search leaves no offset of the former target behind.
    known = KnownOffset{};
    if (!module || !entry.targetDescription || !ownerBlock) return;
    int64_t size = 0;
    const int64_t offset = locateValue(module, *entry.targetDescription, &size);
    // a place outside the block is found (and logged) again by every write
    if (isValueOffset(offset, size))
        known = KnownOffset{module, entry.targetDescription, ownerBlock, static_cast<int32_t>(offset)};
}

// Falls back to the full search when the remembered place is for another module, description or
// block.
int32_t HB_ParameterProcessor::valueOffset(int32_t slot, HB_AudioObject* module, const HB_parameter& description,
                                           const void* ownerBlock) noexcept
{
    const KnownOffset& known = mKnownOffsets[slot];
    if (known.module == module && known.description == &description && known.ownerBlock == ownerBlock)
        return known.offset;
    return findValueOffset(module, description);
}

// Releases the old target completely, then takes the new one if it qualifies. An index of 0 or
// below just empties the slot, without a log line.
void HB_ParameterProcessor::setParameter(HB_AudioMan* engine, int32_t index, int32_t slot) noexcept
{
    if (!isSlot(slot)) return;
    ModulationEntry& entry = mEntries[slot];
    mWrittenPlace[slot] = nullptr;
    setResting(slot, false); // the use it rests goes with the target
    if (entry.targetModule)
    {
        entry.targetModule->changeUseCount(false);
        entry.targetModule = nullptr;
    }
    entry.targetParameter = index;
    entry.targetDescription = nullptr;
    if (index <= 0) return;

    const HB_parameter* description = engine ? engine->getParamInfo(index, false) : nullptr;
    const bool missing = description == nullptr;
    const bool notFloat = missing || !isContinuous(*description);
    const bool notLearnable = missing || (description->flags & kParamFlagMidiLearnable) == 0;
    // Two ways in: a continuous parameter that is MIDI-learnable, or one of whatever kind that is
    // both host-modulatable and automatable. The not-modulatable flag bars both.
    const bool valid =
        !missing && (description->extraFlags & kExtraNotModulatable) == 0 &&
        ((!notFloat && !notLearnable) || ((description->extraFlags & kParamExtraHostModulatable) &&
                                          (description->flags & kParamFlagAutomatable)));
    HB_AudioObject* module = valid ? engine->getModule(description->moduleNumber) : nullptr;
    if (!module)
    {
        // a slot set to a parameter it cannot drive is cleared: the engine's answer, nothing to act on
        HB_STD::debugTrace("ALERT! - Wrong parameter for HB_ParameterProcessor %d %d %d", missing ? 1 : 0,
                           notFloat ? 1 : 0, notLearnable ? 1 : 0);
        return;
    }
    entry.targetDescription = description;
    entry.targetModule = module;
    // Balanced by changeUseCount(false) when the slot is next set.
    module->changeUseCount(true);
}

// ---------------------------------------------------------------------------------------------
// Modulation pass

float HB_ParameterProcessor::computeModulation(HB_AudioObject*, int32_t, int32_t, int32_t, globalData*,
                                               float*, const int32_t*) noexcept
{
    // With an amount of 0 performSlot still writes the value, limited to its range if the module
    // clamps.
    return 0.f;
}

// block holds the target's parameters, either the module's own or a copy with the same layout. The
// result is performSlot's.
bool HB_ParameterProcessor::applySlot(ModulationEntry* entry, int32_t voice, int32_t controlIndex,
                                      globalData* g, void* block, int32_t depth) noexcept
{
    if (!entry || entry->owner != this || !entry->targetModule || !isSlot(entry->slot)) return false;
    // own parameters as modulated by the processors that target this one; the stored block stays
    int32_t local[kBlockWords];
    if (const int32_t* words = getWords())
        std::memcpy(local, words, sizeof(local));
    else
        std::memset(local, 0, sizeof(local));
    // Two processors that modulate each other would recurse without end; the depth limit stops
    // that.
    if (depth <= kMaxDepth && HB_AudioObject::isActive())
    {
        ModulationEntry* other = getFirstAttachedObject();
        for (int32_t n = 0; other && other->targetModule && n < ModulationEntry::kMaxApplied; ++n)
        {
            // The other processor writes at an offset measured in this one's stored block, which
            // fits local because local copies that layout from its start.
            if (other->owner) other->owner->applySlot(other, voice, controlIndex, g, local, depth + 1);
            other = other->next;
        }
    }
    return performSlot(entry->targetModule, voice, entry->slot, controlIndex, g, block, local);
}

// A module flagged as part of its parent has its values looked up in the parent's block; if the
// parent is no module, its own block is used.
HB_AudioObject* HB_ParameterProcessor::parameterOwner(HB_AudioObject* module)
{
    if ((module->getClassFlags() & kAOFlagPartOfParent) != 0)
        if (HB_AudioObject* parent = asModule(module->getParent())) return parent;
    return module;
}

// Byte distance from the start of the owner's block to the value, or -1 when either address is
// null; size is filled in both cases.
int64_t HB_ParameterProcessor::locateValue(HB_AudioObject* module, const HB_parameter& description,
                                           int64_t* size) noexcept
{
    HB_AudioObject* owner = parameterOwner(module);
    const auto place = reinterpret_cast<intptr_t>(module->getParameterPointer(description.moduleParamNumber));
    const auto base = reinterpret_cast<intptr_t>(owner->getDataBlock());
    *size = owner->getDataSize();
    return place && base ? static_cast<int64_t>(place - base) : -1;
}

// The value must be a whole, aligned 4-byte word inside the block. With a size of 16, offsets 0,
// 4, 8 and 12 pass; 14 is not aligned, and 16 would end at 20.
bool HB_ParameterProcessor::isValueOffset(int64_t offset, int64_t size) noexcept
{
    return offset >= 0 && offset + 4 <= size && offset % 4 == 0;
}

int32_t HB_ParameterProcessor::findValueOffset(HB_AudioObject* module,
                                               const HB_parameter& description) noexcept
{
    int64_t size = 0;
    const int64_t offset = locateValue(module, description, &size);
    if (isValueOffset(offset, size)) return static_cast<int32_t>(offset);
    HB_STD::debugPrint("Param %d Module %s - %s is outside param data struct", description.moduleParamNumber,
                       module->getName(), description.longName);
    // The distance between unrelated addresses can exceed 32 bits, so it is clamped to suit %d.
    HB_STD::debugPrint("paramSize %d, offsetInParamdata %d", static_cast<int32_t>(size),
                       static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)));
    return -1;
}

float HB_ParameterProcessor::limit(float value, float minimum, float maximum, bool clamp) noexcept
{
    if (!clamp) return value;
    // comparisons, not std::min/max: a NaN passes unchanged
    if (value > maximum) value = maximum;
    // Tested last, so the minimum wins in a reversed range: 3 with minimum 5 and maximum 1 becomes
    // 1, then 5.
    if (minimum > value) value = minimum;
    return value;
}

// Parameter units per percent of modulation. A range of 0 to 200 gives 2; a range symmetric about
// zero is halved, so -50 to 50 gives 0.5 and 100 percent reaches from the centre to an end.
float HB_ParameterProcessor::getPercentScale(const HB_parameter& description) noexcept
{
    const float minimum = description.minValue;
    const float maximum = description.maxValue;
    const float scale = (maximum - minimum) * 0.01f;
    return -maximum == minimum ? scale * 0.5f : scale;
}

bool HB_ParameterProcessor::performSlot(HB_AudioObject* module, int32_t voice, int32_t slot,
                                        int32_t controlIndex, globalData* g, void* block,
                                        const int32_t* own) noexcept
{
    if (!module || !block || !isSlot(slot)) return false;
    // Forgotten before the early returns, so that restoreParameters cannot put back a value from
    // an earlier run.
    mWrittenPlace[slot] = nullptr;
    const HB_parameter* description = mEntries[slot].targetDescription;
    if (!description) return false;
    const void* ownerBlock = parameterOwner(module)->getDataBlock();
    const int32_t offset = valueOffset(slot, module, *description, ownerBlock);
    // True although nothing is written: the slot has a target, but its value has no usable place
    // in the block.
    if (offset < 0) return true;

    float* place = reinterpret_cast<float*>(static_cast<uint8_t*>(block) + offset);
    const bool clamp = module->clampsModulatedValues();
    // Read before computeModulation, which is handed the place itself.
    const float prior = *place;
    const float amount = computeModulation(module, voice, slot, controlIndex, g, place, own);
    // only a write into a module's own block is put back; a copy ends with the run
    mInPlace[slot] = block == module->getDataBlock() || block == ownerBlock;
    mWrittenPlace[slot] = place;
    mPriorValue[slot] = prior;
    // The amount before limiting: a prior of 90 plus 20 with a maximum of 100 writes 100 but
    // records 20.
    mLastAmount[slot] = amount;
    mScale[slot] = getPercentScale(*description);

    float result = limit(prior + amount, description->minValue, description->maxValue, clamp);
    // limit lets a NaN through, so it is caught here, before the write.
    if (std::isnan(result))
    {
        HB_STD::debugPrint("isnan %s HB_ModMatrix::performSlot %s %s %d %d %f -> %f", getName(),
                           module->getName(), description->longName, slot, controlIndex,
                           static_cast<double>(prior), static_cast<double>(result));
        result = prior; // a NaN would spread through the module's state
    }
    *place = result;
    return true;
}

// Runs from the highest slot down, for slots that drove the same value in ascending order. If slot
// 0 took 10 to 15 and slot 1 took 15 to 18, slot 1 puts back 15 and slot 0 then 10.
void HB_ParameterProcessor::restoreParameters(HB_AudioObject* module) noexcept
{
    for (int32_t slot = kMaxTargets - 1; slot >= 0; --slot)
    {
        if (!mWrittenPlace[slot] || mEntries[slot].targetModule != module) continue;
        if (mInPlace[slot]) *mWrittenPlace[slot] = mPriorValue[slot];
        // Cleared for copies too, so a second call does nothing for this slot.
        mWrittenPlace[slot] = nullptr;
    }
}

// Still readable after restoreParameters, which clears the written place but not the stored value.
float HB_ParameterProcessor::getPriorValue(int32_t slot) const
{
    return isSlot(slot) ? mPriorValue[slot] : 0.f;
}

float HB_ParameterProcessor::getLastAmount(int32_t slot) const
{
    return isSlot(slot) ? mLastAmount[slot] : 0.f;
}

float HB_ParameterProcessor::getSlotScale(int32_t slot) const
{
    return isSlot(slot) ? mScale[slot] : 1.f;
}

bool HB_ParameterProcessor::hasWrittenPlace(int32_t slot) const
{
    return isSlot(slot) && mWrittenPlace[slot] != nullptr;
}

// ---------------------------------------------------------------------------------------------
// HB_ParaMod

HB_ParaMod::HB_ParaMod(HB_AudioMan* owner, const char* name, HB_ParameterProcessor* previous)
    : HB_ParameterProcessor(owner, name, previous)
{
    setModuleProperties(kAOFlagAudioObject, 0, 0, 0, 0);
    mValues.reserve(kMaxValues); // setModValue runs on the audio thread
}

void HB_ParaMod::activate()
{
    mValues.clear();
    // Zero makes purgeZeroValues answer false until a value with a non-zero time is set.
    mLastSetTime = 0;
    HB_ParameterProcessor::activate();
}

int32_t HB_ParaMod::getTargetParameter(int32_t)
{
    return mTargetParameter;
}

int32_t HB_ParaMod::getNumTargets()
{
    return 1;
}

// May be left null: computeModulation then takes the value at the back of the list.
void HB_ParaMod::setVoiceManager(iProcessableParamVoiceManager* manager)
{
    mVoiceManager = manager;
}

void HB_ParaMod::assignParameter(int32_t index)
{
    // The stored values were meant for the former parameter.
    if (index != mTargetParameter) mValues.clear();
    mTargetParameter = index;
    // updateTargets reads this word, not the member, so the new target takes effect at its next
    // call.
    if (int32_t* words = getWords()) words[kTargetWord] = index;
}

// -1 stands for every channel or every key. A new value first removes those it covers: channel 2
// with key -1 drops (2, 60) and (2, 64) but keeps (-1, 60).
void HB_ParaMod::setModValue(int32_t channel, int32_t key, float value, uint64_t time)
{
    if (channel < -1 || channel > 15 || key < -1 || key > 127) return; // from the host, untrusted
    mLastSetTime = time;
    std::erase_if(mValues,
                  [channel, key](const PModValue& v)
                  {
                      const bool sameKey = v.key == key;
                      const bool sameChannel = v.channel == channel;
                      if (channel == -1 && key == -1) return true;
                      if (channel == -1) return sameKey;
                      if (key == -1) return sameChannel;
                      return sameKey && sameChannel;
                  });
    // at most one value per (channel, key): the reserve always holds it
    mValues.push_back({value, static_cast<int16_t>(key), static_cast<int16_t>(channel)});
}

// True when no value is left although one was set since activation, which tells a finished
// modulation from one that has not begun.
bool HB_ParaMod::purgeZeroValues()
{
    for (size_t i = 0; i < mValues.size();)
    {
        if (mValues[i].value != 0.f)
        {
            ++i;
            continue;
        }
        mValues[i] = mValues.back(); // the last value takes the place; checked again
        mValues.pop_back();
    }
    return mValues.empty() && mLastSetTime != 0;
}

// Both properties must match exactly: true and false finds a value for channel 3 with key -1, but
// not one for channel 3, key 60.
bool HB_ParaMod::hasEntriesOfKind(bool perChannel, bool perKey)
{
    return std::any_of(mValues.begin(), mValues.end(),
                       [perChannel, perKey](const PModValue& v)
                       { return (v.channel != -1) == perChannel && (v.key != -1) == perKey; });
}

float HB_ParaMod::computeModulation(HB_AudioObject*, int32_t voice, int32_t, int32_t, globalData*, float*,
                                    const int32_t*) noexcept
{
    // back() below needs at least one value.
    if (mValues.empty()) return 0.f;
    int32_t channel = -1;
    int32_t key = -1;
    int32_t flag = 0;
    if (mVoiceManager && mVoiceManager->getChannelAndNote(voice, &channel, &key, &flag))
        return findValueForNote(channel, key);
    return mValues.back().value;
}

// For a voice on channel 2, key 60, the ranks are 0 for (2, -1), 1 for (-1, -1), 2 for (2, 60) and
// 3 for (-1, 60); the highest present supplies the result, and 0 is returned when none matches.
float HB_ParaMod::findValueForNote(int32_t channel, int32_t key) const noexcept
{
    // rank: 2 for a value naming the key, +1 for a channel wildcard on a voice with a channel
    int32_t best = -1;
    float result = 0.f;
    for (auto v = mValues.rbegin(); v != mValues.rend(); ++v)
    {
        if ((v->channel != -1 && v->channel != channel) || (v->key != -1 && v->key != key)) continue;
        const int32_t rank = (v->key != -1 ? 2 : 0) + (v->channel != channel ? 1 : 0);
        if (rank < best) continue;
        best = rank;
        result = v->value;
        // No rank is higher than 3, so the search can end.
        if (rank == 3) break;
    }
    return result;
}
