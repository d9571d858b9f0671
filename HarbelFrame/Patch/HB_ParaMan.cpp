/*
 * Takes parameter writes from several threads, limits their values and either stores them at once
 * or hands them to the audio thread as ramps. setParam is the way in: it clamps, lets
 * writeSmoothed choose between storing and ramping, then tells the owning module. Both sides meet
 * in HB_ParamState: a writer publishes a request and queues its slot, and smoothingStep empties
 * the queue, moves the ramps and copies the results to the modules' storage. Until that state is
 * laid out, writes are dropped and reads answer zero or null. Meters flow the other way, polled by
 * updateMeters and passed to a listener.
 */
#include "Patch/HB_ParaMan.h"

#include "Script/ParamKeyWords.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <atomic>
#include <cmath>
#include <cstring>

#ifndef HB_COMMIT_SHORT
#define HB_COMMIT_SHORT "0000000000" // the build passes its commit when it knows it
#endif

namespace
{

constexpr float kRampScale = 1.f / HB_ParaMan::kSmoothSteps; // 2 % of the distance per call
// Values of HB_SmoothSlot::queued. None means the slot is not announced; the other two tell the
// audio thread what to do when it takes the slot out of the ring, and a later write may swap one
// for the other while the slot waits.
constexpr int32_t kQueuedNone = 0;
constexpr int32_t kQueuedRamp = 1;
constexpr int32_t kQueuedStop = 2;

// Makes one access to a plain field atomic, which lets the state stay ordinary data in engine
// memory. The field must be suitably aligned, and plain access to it is only right where no other
// thread can be writing it.
template <class T> std::atomic_ref<T> shared(T& field)
{
    return std::atomic_ref<T>(field);
}

// The ramps' count is written by the audio thread alone and read by setParam on any thread.
void dropPending(HB_ParamState& s, int32_t k) noexcept
{
    // The last entry fills the gap, so removal needs no shifting but the order is lost: dropping k
    // = 0 from {3, 7, 9} leaves {9, 7}. A caller that walks the list must look at position k
    // again. The list must not be empty.
    const int32_t last = s.pendingCount - 1;
    s.pending[k] = s.pending[last];
    shared(s.pendingCount).store(last, std::memory_order_relaxed);
}

// The kind is the low byte of the type; the higher bits carry other properties. A type of 0x604
// has kind 4.
uint32_t kindOf(const HB_parameter& p)
{
    return p.type & 0xff;
}

bool isRounded(uint32_t kind)
{
    return kind == k_int || kind == k_target;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Engine services the engine has not given: the answers without an engine.

const HB_ProcessDescription* HB_ParaManServices::getProcessDescription()
{
    static const HB_ProcessDescription description{};
    return &description;
}
const char* HB_ParaManServices::getHostName()
{
    return "";
}
const char* HB_ParaManServices::getPluginAPI()
{
    return "";
}
bool HB_ParaManServices::getPreference(const char*, int32_t*)
{
    return false;
}
const HB_ModuleInfo* HB_ParaManServices::getModuleInfo(int32_t)
{
    return nullptr;
}
float HB_ParaManServices::getInputLevel(int32_t)
{
    return -1.f;
}
float HB_ParaManServices::getOutputLevel(int32_t)
{
    return -1.f;
}
bool HB_ParaManServices::hasChannelLayoutQuirk()
{
    return false;
}
void HB_ParaManServices::connectModules()
{
}
void HB_ParaManServices::forgetMidiAssignment(int32_t)
{
}
void HB_ParaManServices::startMidiLearn(int32_t)
{
}
void HB_ParaManServices::addMidiLearnParameter(int32_t)
{
}
void HB_ParaManServices::clearMidiAssignments()
{
}
void HB_ParaManServices::markRoutingChanged()
{
}

namespace
{
HB_ParaManServices gNoServices; // stateless: every answer is "none"
}

// ---------------------------------------------------------------------------------------------
// Construction

HB_ParaMan::HB_ParaMan(HB_AudioMan* owner, int32_t metaCount, int32_t targetsPerMeta, int32_t matrixSlots)
    : HB_ParameterInterface(owner, "VAzad: Core"), mServices(&gNoServices),
      mMetaCount(metaCount < 0 ? 0 : (metaCount > kMaxMeta ? kMaxMeta : metaCount)),
      mTargetsPerMeta(targetsPerMeta < 0 ? 0 : targetsPerMeta),
      mMatrixSlots(matrixSlots < 0 ? 0 : matrixSlots), mScratch("", "", kUnitGeneric)
{
    // the meta offset pass keeps at most kMaxMetaWork targets per call
    if (mMetaCount * mTargetsPerMeta > HB_ParamState::kMaxMetaWork)
        mTargetsPerMeta = HB_ParamState::kMaxMetaWork / (mMetaCount > 0 ? mMetaCount : 1);
    // Must agree with the layout of fixed, matrix and meta parameters that the index functions
    // assume. With 8 metas, 8 targets each and 16 matrix slots it is 80 + 80 + 8 + 192 = 360. The
    // limit above has already been applied, so 8 metas asking for 10 targets count with 64 / 8 =
    // 8.
    const int32_t count = kNumFixed + 5 * mMatrixSlots + mMetaCount + 3 * mMetaCount * mTargetsPerMeta;
    setModuleProperties(kAOFlagCore, count, 0, 0, 0);
    mMatrix.assign(static_cast<size_t>(mMatrixSlots), HB_CoreMatrixRecord{0, -1, 0.f, 0, 0.f});
    HB_STD::debugPrint("Starting REVISION %d", kRevision);
    const int32_t minimum[7] = {0, 0, 0, 0, 0, 0, 0};
    allocateTextBuffers(minimum);
    HB_STD::sprintv(mCommitName, "%s", HB_COMMIT_SHORT);
    buildOptionLists();
    mKeyWords = std::make_unique<ParamKeyWords>(this);
}

// Defined here because mKeyWords owns a type that the header only declares; deleting it needs the
// complete class.
HB_ParaMan::~HB_ParaMan()
{
    for (char*& text : mMetaTexts)
    {
        if (text) HB_FREE(text);
        text = nullptr;
    }
}

void HB_ParaMan::setServices(HB_ParaManServices* services)
{
    // A null argument brings back the default answers, so mServices always points to an object
    // after this call.
    mServices = services ? services : &gNoServices;
    buildOptionLists(); // the API name comes from the engine
}

void HB_ParaMan::activate()
{
    // The flag is set before the broadcast, so an activate reached from the broadcast does not
    // send again. While the condition on mPProj fails the flag stays clear, and a later activate
    // can still send.
    if (mPProj > 5 && !mActivatedOnce)
    {
        mActivatedOnce = true;
        broadcastMessage(0, 66, 0, nullptr);
    }
}

const HB_parameter* HB_ParaMan::getParameterRecord(int32_t id) const
{
    return id >= 0 && id < mCount ? &mTable[static_cast<size_t>(id)] : nullptr;
}

int32_t HB_ParaMan::getModuleCount() const
{
    return mGlobals ? mGlobals->moduleCount : 0;
}

HB_AudioObject* HB_ParaMan::getModuleAt(int32_t index) const
{
    if (!mGlobals || !mGlobals->moduleTable || index < 0 || index >= mGlobals->moduleCount) return nullptr;
    return mGlobals->moduleTable[index];
}

HB_AudioObject* HB_ParaMan::ownerOf(const HB_parameter& p) const
{
    return getModuleAt(p.moduleNumber);
}

// ---------------------------------------------------------------------------------------------
// Setting a value

float HB_ParaMan::clampForWrite(const HB_parameter& p, float value) noexcept
{
    // From state level 0 upwards, a parameter marked this way keeps a value outside its range; it
    // is only logged. At the initial level of -1 the limits hold for it as well.
    if (mStateInfoLevel >= 0 && (p.extraFlags & kParamExtraNoClamping))
    {
        if (value < p.minValue || value > p.maxValue)
            HB_STD::debugPrint("not clamping: %f -> %s", value, p.longName);
        return value;
    }
    // Relies on setParam having turned NaN away: both comparisons would be false for it and it
    // would pass through unchanged. Infinities end at the limits.
    if (value > p.maxValue) return p.maxValue;
    if (value < p.minValue)
    {
        if (std::strcmp(p.longName, "Revision") == 0)
            HB_STD::debugPrint("Preset for rev %d loaded into rev %d, %s", static_cast<int32_t>(value),
                               static_cast<int32_t>(p.minValue), p.longName);
        else
            HB_STD::debugPrint("value < pinfo.minValue %s %f < %f", p.longName, value, p.minValue);
        return p.minValue;
    }
    return value;
}

void HB_ParaMan::setParamValue(int32_t id, bool immediate, float value, float secondValue)
{
    setParam(id, immediate, value, secondValue);
}

void HB_ParaMan::setParam(int32_t id, bool immediate, float value, float secondValue) noexcept
{
    HB_ParamState* s = mState;
    if (!s || id < 0 || id >= mCount)
    {
        HB_STD::debugPrint("Can't set Parmeter with ID %d\n", id);
        return;
    }
    const HB_parameter& p = mTable[static_cast<size_t>(id)];
    const uint32_t kind = kindOf(p);
    if (kind == k_complex) return;
    if (kind == k_meter)
    {
        HB_STD::debugPrint("HB_ParaMan::setParam k_meter %d %s\n", id, p.longName);
        return;
    }
    if (std::isnan(value))
    {
        HB_STD::debugPrint("ALERT! NAN passed to HB_ParaMan::setParam for id: %d %s", id, p.longName);
        return;
    }
    // Counted only after the refusals above, so a rejected write does not look like a change to
    // readers of getWriteCount.
    mWrites.fetch_add(1, std::memory_order_relaxed);
    // Four things bypass the ramp: the caller's wish, the manager's direct-set flag, a state level
    // above 0, and a pending count of -1, which holds until the next smoothing step.
    immediate = immediate || mImmediate || mStateInfoLevel > 0 || shared(s->pendingCount).load() == -1;
    value = clampForWrite(p, value);
    const int32_t slot = s->smoothIndex[id];
    // The order of the conditions matters: writeSmoothed indexes the slot array, so it may run
    // only for a flagged parameter that has a slot. A flagged parameter without one is stored
    // directly.
    const bool store =
        (p.flags & kParamFlagSmoothed) == 0 || slot < 0 || writeSmoothed(*s, slot, value, immediate);
    if (store) storeValue(*s, p, value);
    // The owner hears of the write even when a ramp was started, and then gets the final value
    // while the stored one is still on its way.
    notifyOwner(*s, p, value, secondValue);
}

// A smoothed write: true when the value is to be stored now, false when the ramp will bring it.
bool HB_ParaMan::writeSmoothed(HB_ParamState& s, int32_t slotIndex, float value, bool immediate) noexcept
{
    HB_SmoothSlot& slot = s.slots[slotIndex];
    const bool ramping = shared(slot.remaining).load(std::memory_order_relaxed) > 0;
    const bool queued = shared(slot.queued).load(std::memory_order_relaxed) != kQueuedNone;
    // Published before handOver touches the queued flag. If the slot is already waiting, nothing
    // new enters the ring, and the audio thread picks up this newer request when it takes the slot
    // out.
    shared(slot.request).store(value, std::memory_order_release);
    if (immediate)
    {
        // a running or announced ramp is stopped by the audio thread at its next call
        if (ramping || queued) handOver(s, slotIndex, kQueuedStop);
        // The caller stores the value now, but a step already running on the audio thread may
        // still overwrite it. The queued stop makes stopRamp write the request once more, so the
        // immediate value wins in the end.
        return true;
    }
    const float current = shared(s.current[slot.parameter]).load(std::memory_order_relaxed);
    // Being equal to the current value is not enough: a running ramp may just be passing through
    // it and would carry on to its old target.
    if (value - current == 0.f && !ramping && !queued)
    {
        shared(s.changeFlag).store(1, std::memory_order_relaxed);
        return true;
    }
    handOver(s, slotIndex, kQueuedRamp);
    return false;
}

// Announces a slot to the audio thread; a slot sits in the ring at most once, so K entries
// always suffice. Never waits.
void HB_ParaMan::handOver(HB_ParamState& s, int32_t slotIndex, int32_t mode) noexcept
{
    HB_SmoothSlot& slot = s.slots[slotIndex];
    // The exchange lets one writer at a time enter the slot; a later one merely replaces the mode.
    // That is what keeps the ring from overflowing. With 4 slots, position 5 falls on entry 1.
    if (shared(slot.queued).exchange(mode, std::memory_order_acq_rel) != kQueuedNone) return;
    const uint32_t position = shared(s.ringTail).fetch_add(1, std::memory_order_acq_rel);
    shared(s.ring[position % static_cast<uint32_t>(s.slotCount)]).store(slotIndex, std::memory_order_release);
}

void HB_ParaMan::storeValue(HB_ParamState& s, const HB_parameter& p, float value) noexcept
{
    const uint32_t kind = kindOf(p);
    const int32_t id = p.paramNumber;
    // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2. The current value is kept
    // rounded too, so it agrees with the whole number in storage.
    if (isRounded(kind)) value = std::floor(value + 0.5f);
    shared(s.current[id]).store(value, std::memory_order_relaxed);
    void* place = s.storage[id];
    // A parameter without storage lives in the current-value array alone and causes neither a
    // usage count nor a routing mark here.
    if (!place) return;
    if (isRounded(kind))
    {
        shared(*static_cast<int32_t*>(place)).store(static_cast<int32_t>(value), std::memory_order_relaxed);
        if (p.flags & kParamFlagModSource)
        {
            HB_AudioObject* owner = ownerOf(p);
            if (owner &&
                (owner->isEnabled(owner->getModuleID()) || (owner->getClassFlags() & kAOFlagNeededWhenUsed)))
            {
                // While counting is deferred, only the wish is noted, so loading many source
                // selectors costs one count at the end instead of one each.
                if (mUsageUpdateDeferred)
                    mUsageUpdatePending = true;
                else
                    updateModulationUsage(false);
            }
        }
        markRoutingChanged();
    }
    else if (kind == k_float)
        shared(*static_cast<float*>(place)).store(value, std::memory_order_relaxed);
    // meta values (type 2) keep their value in the current-value array only
}

void HB_ParaMan::notifyOwner(HB_ParamState& s, const HB_parameter& p, float value, float secondValue) noexcept
{
    if (!(p.flags & (kParamFlagNotifyModule | kParamFlagAnnounce))) return;
    HB_AudioObject* owner = ownerOf(p);
    if (!owner) return;
    if (p.flags & kParamFlagNotifyModule)
    {
        int32_t local = p.moduleParamNumber;
        // Only k_int is rounded for the owner; a k_target arrives as clamped. The owner gets
        // addresses of local copies, so it can alter them without touching the caller's values.
        float changed = kindOf(p) == k_int ? std::floor(value + 0.5f) : value;
        HB_CATCH_AT_BOUNDARY("HB_ParaMan::setParam", owner->parameterChanged(&local, &changed, &secondValue));
        // The owner may have corrected the target it was given; its answer replaces the value
        // storeValue wrote.
        if (kindOf(p) == k_target) s.current[p.paramNumber] = changed;
        // what the owner derived from a whole number (a matrix slot's source) counts as well
        if (isRounded(kindOf(p))) markRoutingChanged();
    }
    if (p.flags & kParamFlagAnnounce)
        owner->broadcastMessage(0, HB_Message_ProcessChanged, owner->getModuleID(), owner->getDataBlock());
}

// ---------------------------------------------------------------------------------------------
// Reading a value

float HB_ParaMan::getCurrentValue(int32_t index, bool published)
{
    HB_ParamState* s = mState;
    if (!s) return 0.f;
    // A published index is a position in the automation list and is first turned into an
    // engine-wide index; one outside the list becomes -1 and reads as 0.
    if (published) index = index >= 0 && index < mAutomatableCount ? s->automation[index] : -1;
    if (index < 0 || index >= mCount) return 0.f;
    const HB_parameter& p = mTable[static_cast<size_t>(index)];
    const int32_t slot = s->smoothIndex[index];
    void* place = s->storage[index];
    // Answers with the value asked for, not the ramp's position: just after a smoothed write from
    // 0 to 1 this gives 1 while the current word may still hold 0.
    if ((p.flags & kParamFlagSmoothed) && slot >= 0)
        return shared(s->slots[slot].request).load(std::memory_order_acquire);
    // the words are written atomically by whichever thread sets the value (meters: the render)
    if (kindOf(p) == k_int && place)
        return static_cast<float>(shared(*static_cast<int32_t*>(place)).load(std::memory_order_relaxed));
    if (kindOf(p) == k_meter && place)
        return shared(*static_cast<float*>(place)).load(std::memory_order_relaxed);
    return shared(s->current[index]).load(std::memory_order_relaxed);
}

const float* HB_ParaMan::getCurrentWord(int32_t id) const
{
    if (!mState || id < 0 || id >= mCount) return nullptr;
    const HB_parameter& p = mTable[static_cast<size_t>(id)];
    const bool stored = (kindOf(p) == k_int || kindOf(p) == k_meter) && mState->storage[id];
    return (p.flags & kParamFlagSmoothed) || stored ? nullptr : &mState->current[id];
}

float HB_ParamPlace::read() const noexcept
{
    // std::atomic_ref needs a non-const object, hence the cast; the word is only loaded.
    if (whole)
        return static_cast<float>(shared(*const_cast<int32_t*>(whole)).load(std::memory_order_relaxed));
    return word ? shared(*const_cast<float*>(word)).load(std::memory_order_relaxed) : 0.f;
}

HB_ParamPlace HB_ParaMan::getValuePlace(int32_t id) const
{
    if (!mState || id < 0 || id >= mCount) return {};
    const HB_parameter& p = mTable[static_cast<size_t>(id)];
    void* place = mState->storage[id];
    // the roads of getCurrentValue, in its order
    if ((p.flags & kParamFlagSmoothed) && mState->smoothIndex[id] >= 0) return {};
    if (kindOf(p) == k_int && place) return {static_cast<const int32_t*>(place), nullptr};
    if (kindOf(p) == k_meter && place) return {nullptr, static_cast<const float*>(place)};
    // Also the place of a smoothed-flagged parameter that has no slot, for which getCurrentWord
    // answers null.
    return {nullptr, &mState->current[id]};
}

void* HB_ParaMan::getParameterStorage(int32_t id)
{
    return mState && id >= 0 && id < mCount ? mState->storage[id] : nullptr;
}

void HB_ParaMan::setParameterStorage(int32_t id, void* pointer)
{
    if (mState && id >= 0 && id < mCount) mState->storage[id] = pointer;
}

const int32_t* HB_ParaMan::getAutomationList()
{
    return mState ? mState->automation : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Smoothing step (audio thread)

HB_ProcessFunction HB_ParaMan::getProcessFunction(globalData*)
{
    return &HB_ParaMan::processSmoothing;
}

void HB_ParaMan::processSmoothing(int32_t*, int32_t*, circuitModule* record, globalData*) noexcept
{
    if (!record || !record->module || !record->voiceData) return;
    // The engine calls a plain function, so the object and its state both come from the module
    // record.
    auto* self = static_cast<HB_ParaMan*>(record->module);
    self->smoothingStep(*static_cast<HB_ParamState*>(record->voiceData));
}

void HB_ParaMan::markChanged(HB_ParamState& s, int32_t id) noexcept
{
    // The marker holds the parameter's position in the changed list, or -1 when absent. A
    // parameter that is stopped and ramped again within one call is thus listed once.
    if (s.marker[id] >= 0) return; // already in the list of this call
    s.marker[id] = s.changedCount;
    s.changed[s.changedCount++] = id;
}

void HB_ParaMan::drainHandOver(HB_ParamState& s) noexcept
{
    const uint32_t capacity = static_cast<uint32_t>(s.slotCount);
    while (s.ringHead != shared(s.ringTail).load(std::memory_order_acquire))
    {
        const int32_t slotIndex =
            shared(s.ring[s.ringHead % capacity]).exchange(-1, std::memory_order_acq_rel);
        // The head stays on this entry, so it and those behind it are taken at the next call.
        // Skipping it would lose the slot, whose queued flag would never be cleared.
        if (slotIndex < 0) break; // a writer has its position but has not filled it yet
        ++s.ringHead;
        HB_SmoothSlot& slot = s.slots[slotIndex];
        // Cleared before the request is read. A writer that comes after this finds the flag empty
        // and queues the slot again; one that came before has already published its value, which
        // the next load sees. Swapping the two steps could lose a write.
        const int32_t mode = shared(slot.queued).exchange(kQueuedNone, std::memory_order_acq_rel);
        const float value = shared(slot.request).load(std::memory_order_acquire);
        if (mode == kQueuedStop)
            stopRamp(s, slotIndex, value);
        else if (mode == kQueuedRamp)
            startRamp(s, slotIndex, value);
    }
}

void HB_ParaMan::stopRamp(HB_ParamState& s, int32_t slotIndex, float value) noexcept
{
    HB_SmoothSlot& slot = s.slots[slotIndex];
    // A slot whose ramp was announced but never started has no entry in the pending list, so there
    // is nothing to remove.
    if (slot.remaining > 0)
        for (int32_t k = 0; k < s.pendingCount; ++k)
            if (s.pending[k] == slotIndex)
            {
                dropPending(s, k);
                break;
            }
    shared(slot.remaining).store(0, std::memory_order_relaxed);
    slot.step = 0.f;
    slot.target = value;
    shared(s.current[slot.parameter]).store(value, std::memory_order_relaxed);
    markChanged(s, slot.parameter);
}

void HB_ParaMan::startRamp(HB_ParamState& s, int32_t slotIndex, float value) noexcept
{
    HB_SmoothSlot& slot = s.slots[slotIndex];
    const HB_parameter& p = mTable[static_cast<size_t>(slot.parameter)];
    const bool ramping = slot.remaining > 0;
    // Repeating the same target does not start the 50 steps afresh; otherwise a host sending it
    // constantly would keep the ramp from arriving.
    if (ramping && value == slot.target) return;
    float delta = value - s.current[slot.parameter];
    if (p.flags & kParamFlagWrapAround)
    {
        // Takes the shorter way round. With a range of 0 to 360, going from 350 to 10 gives a
        // delta of -340; the other way is -340 + 360 = 20, so the ramp climbs by 0.4 per call and
        // passes the end.
        const float other = delta < 0.f ? delta + p.maxValue : delta - p.maxValue;
        if (std::fabs(other) < std::fabs(delta)) delta = other;
    }
    if (delta == 0.f && !ramping) return;
    slot.target = value;
    slot.step = kRampScale * delta;
    shared(slot.remaining).store(kSmoothSteps, std::memory_order_relaxed);
    // A new target during a ramp restarts the count from the present value, but the slot keeps its
    // one entry in the pending list.
    if (!ramping)
    {
        s.pending[s.pendingCount] = slotIndex;
        shared(s.pendingCount).store(s.pendingCount + 1, std::memory_order_relaxed);
    }
}

void HB_ParaMan::advanceRamps(HB_ParamState& s) noexcept
{
    int32_t k = 0;
    while (k < s.pendingCount)
    {
        HB_SmoothSlot& slot = s.slots[s.pending[k]];
        const int32_t id = slot.parameter;
        const int32_t before = slot.remaining;
        float value;
        // A ramp from 0 to 1 adds 0.02 in each of 49 calls and reaches about 0.98; the 50th call
        // lands here with 1 step left and takes the target itself, so rounding errors of the sum
        // do not remain.
        if (before > 1)
        {
            shared(slot.remaining).store(before - 1, std::memory_order_relaxed);
            const HB_parameter& p = mTable[static_cast<size_t>(id)];
            value = s.current[id] + slot.step;
            if (p.flags & kParamFlagWrapAround)
            {
                // Brings a value that crossed an end back in at the other: in a range of 0 to 360,
                // 360.4 becomes 0.4.
                if (value < p.minValue) value += p.maxValue - p.minValue;
                if (value > p.maxValue) value -= p.maxValue - p.minValue;
            }
            ++k;
        }
        else
        {
            shared(slot.remaining).store(-1, std::memory_order_relaxed);
            value = slot.target;
            // Another slot may now stand at position k, so k is not advanced.
            dropPending(s, k);
        }
        shared(s.current[id]).store(value, std::memory_order_relaxed);
        markChanged(s, id);
    }
}

void HB_ParaMan::smoothingStep(HB_ParamState& s) noexcept
{
    if (s.refreshMeta)
    {
        s.refreshMeta = 0;
        refreshMetaTargets();
    }
    // Ends the phase of immediate writes. It has to come before the ring is drained, because
    // startRamp uses the count as an index into the pending list.
    if (shared(s.pendingCount).load(std::memory_order_relaxed) == -1)
        shared(s.pendingCount).store(0, std::memory_order_relaxed);
    s.changedCount = 0;
    // Drained before the ramps advance, so a ramp announced since the last call takes its first
    // step in this one.
    drainHandOver(s);
    advanceRamps(s);
    for (int32_t k = 0; k < s.changedCount; ++k)
    {
        const int32_t id = s.changed[k];
        // Copies each changed value once, after stops and steps are both done. Smoothed parameters
        // are written as floats.
        if (void* place = s.storage[id])
            shared(*static_cast<float*>(place)).store(s.current[id], std::memory_order_relaxed);
    }
    // Runs while the changed list and its markers still describe this call; the markers are
    // cleared afterwards, so that markChanged can list the same parameters next time.
    if (s.metaCount > 0) applyMetaOffsets(s);
    for (int32_t k = 0; k < s.changedCount; ++k)
        s.marker[s.changed[k]] = -1;
    shared(s.changeFlag).store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Meters

void HB_ParaMan::collectMeters()
{
    mMeters.clear();
    for (int32_t i = 0; i < mCount; ++i)
        if (kindOf(mTable[static_cast<size_t>(i)]) == k_meter) mMeters.push_back(i);
    // The last values start at 0, so a meter that reads 0 is not reported until it moves.
    mMeterLast.assign(mMeters.size(), 0.f);
    // Only 0 is replaced by the default; a negative interval stays and keeps updateMeters from
    // polling.
    if (mMeterInterval == 0) mMeterInterval = kDefaultMeterInterval;
    mMeterAccumulator = 0;
}

void HB_ParaMan::updateMeters(int32_t samples) noexcept
{
    if (!mState || samples <= 0 || mMeterInterval <= 0) return;
    mMeterAccumulator += samples;
    if (mMeterAccumulator < mMeterInterval) return;
    // in locals: the atomic loads would otherwise have every member read again each meter
    void* const* storage = mState->storage;
    const float* current = mState->current;
    const int32_t* ids = mMeters.data();
    float* last = mMeterLast.data();
    const size_t meters = mMeters.size();
    for (size_t k = 0; k < meters; ++k)
    {
        const int32_t id = ids[k];
        void* place = storage[id];
        // a meter's module may write it from another thread (the editor's message count, voice lanes)
        const float value =
            place ? std::atomic_ref<float>(*static_cast<float*>(place)).load(std::memory_order_relaxed)
                  : current[id];
        if (value == last[k]) continue; // never for a NaN: it is sent each time
        last[k] = value;
        if (mMeterListener) mMeterListener->parameterChanged(id, value);
    }
    // Keeps the remainder, so the average rate holds for any block size. With an interval of 2048,
    // blocks of 1000 poll at 3000 and carry 952 over. A block of 5000 polls once, not twice, and
    // leaves 904.
    while (mMeterAccumulator >= mMeterInterval)
        mMeterAccumulator -= mMeterInterval;
}
