#include "Model/HB_SimpleAudioObject.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_PageMapping.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace
{

constexpr uint32_t kSimpleModuleFlags = kAOFlagSplittable | kAOFlagMidiEvents;
constexpr uint32_t kParamExtraComplexHook = 0x1; // second flag word: change runs under the lock

std::atomic_ref<uint32_t> pendingWord(HB_SimpleAudioObject::VoiceHeader& header, int32_t word)
{
    return std::atomic_ref<uint32_t>(header.pendingChanges[word]);
}

// Most blocks have no change to hand over: a look at the words spares the lock.
// Set after the word's bit: whoever sees a word's flag also sees its bits.
std::atomic_ref<uint32_t> pendingWords(HB_SimpleAudioObject::VoiceHeader& header)
{
    return std::atomic_ref<uint32_t>(header.pendingWords);
}

// Published by buildVoices after the voice is attached.
HB_SimpleAudioObject::Voice* builtVoice(HB_SimpleAudioObject::VoiceHeader& header) noexcept
{
    return std::atomic_ref<HB_SimpleAudioObject::Voice*>(header.voice).load(std::memory_order_acquire);
}

std::atomic_ref<int32_t> resetFlag(HB_SimpleAudioObject::VoiceHeader& header)
{
    return std::atomic_ref<int32_t>(header.resetRequested);
}

} // namespace

HB_SimpleAudioObject::HB_SimpleAudioObject(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kSimpleModuleFlags, 0, 2, 0, 0);
}

HB_SimpleAudioObject::~HB_SimpleAudioObject()
{
    destroyVoices();
}

void HB_SimpleAudioObject::destroyVoices()
{
    // the memory belongs to the engine's block: destructors only
    const int32_t built = mBuiltVoices.load(std::memory_order_relaxed);
    mBuiltVoices.store(0, std::memory_order_release);
    for (int32_t slot = 0; slot < built; ++slot)
    {
        if (VoiceHeader* header = getVoiceHeader(slot))
            std::atomic_ref<Voice*>(header->voice).store(nullptr, std::memory_order_release);
        Voice* voice = mVoices[static_cast<size_t>(slot)];
        voice->beforeDestroy();
        voice->~Voice();
    }
    mVoices.clear();
}

int32_t HB_SimpleAudioObject::getVoiceDataSize()
{
    return getVoiceSize() + kVoiceHeaderSize;
}

int32_t HB_SimpleAudioObject::getDataSize()
{
    return 0;
}

int32_t HB_SimpleAudioObject::slotCount() const
{
    return getReplicationCount() * getVoiceCount();
}

HB_SimpleAudioObject::VoiceHeader* HB_SimpleAudioObject::getVoiceHeader(int32_t slot)
{
    return static_cast<VoiceHeader*>(getSlotVoiceData(slot));
}

HB_SimpleAudioObject::Voice* HB_SimpleAudioObject::getVoice(int32_t index) const
{
    if (index < 0 || index >= getNumVoices()) return nullptr;
    return mVoices[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Building the voices

void HB_SimpleAudioObject::init()
{
    const int32_t slots = slotCount();
    if (mSlots != slots)
    {
        destroyVoices();
        mSlots = slots;
        mHeaderSlots.store(0, std::memory_order_release);
        clearEarlyChanges(); // as readying the headers anew would clear them
        mGateEvents.assign(static_cast<size_t>(std::max(getReplicationCount(), 0)), GateEvent{});
        mVoices.reserve(static_cast<size_t>(std::max(slots, 0))); // never moves while the render reads it
    }
    if (!HB_GridCircuit::holds(*this))
    {
        buildVoices();
        mapSharedMemory(); // nothing prepares this module: its pool is mapped with its voices
    }
    else if (isRunWanted())
        buildVoices();
}

// The headers of every slot with memory, without voices, published; then what arrived before
// them is taken in. Readied headers stay until init sizes the module anew.
void HB_SimpleAudioObject::readyHeaders()
{
    if (mHeaderSlots.load(std::memory_order_relaxed) != 0) return;
    const int32_t copies = getVoiceCount();
    int32_t ready = 0;
    for (; ready < mSlots; ++ready)
    {
        VoiceHeader* header = getVoiceHeader(ready);
        if (!header) break;                               // no memory assigned
        HB_PageMapping::mapNow(header, kVoiceHeaderSize); // one call, not a fault per page
        header->resetRequested = 0;
        header->gateVoice = ready % copies == 0 ? ready / copies : -1; // a voice's first copy
        std::memset(header->pendingChanges, 0, sizeof(header->pendingChanges));
        header->voice = nullptr;
        header->pendingWords = 0;
    }
    if (ready == 0) return;
    mHeaderSlots.store(ready); // sequentially consistent: see parameterChanged
    takeEarlyChanges(ready);
}

// Every word is taken: a writer that saw no headers wrote before the publication above, and one
// that saw them writes the headers itself.
void HB_SimpleAudioObject::takeEarlyChanges(int32_t headers)
{
    uint32_t changes[VoiceHeader::kPendingWords];
    uint32_t words = 0;
    for (int32_t w = 0; w < VoiceHeader::kPendingWords; ++w)
        if ((changes[w] = mEarlyChanges[w].exchange(0)) != 0) words |= 1u << w;
    const bool reset = mEarlyReset.exchange(0) != 0;
    if (words == 0 && !reset) return;
    for (int32_t slot = 0; slot < headers; ++slot)
    {
        VoiceHeader& header = *getVoiceHeader(slot);
        if (reset) resetFlag(header).store(1);
        for (uint32_t left = words; left != 0; left &= left - 1)
            pendingWord(header, std::countr_zero(left)).fetch_or(changes[std::countr_zero(left)]);
        pendingWords(header).fetch_or(words);
    }
}

void HB_SimpleAudioObject::clearEarlyChanges()
{
    for (std::atomic<uint32_t>& word : mEarlyChanges)
        word.store(0, std::memory_order_relaxed);
    mEarlyReset.store(0, std::memory_order_relaxed);
}

void HB_SimpleAudioObject::mapRunMemory()
{
    HB_AudioObject::mapRunMemory();
    buildVoices();
}

// Main thread. A voice built after activate takes the rate activate handed the others; what its
// header gathered meanwhile reaches it in its first block, as for a voice built at init.
void HB_SimpleAudioObject::buildVoices()
{
    globalData* g = getOwnerGlobalData();
    const float rate = mSampleRate.load(std::memory_order_relaxed);
    const bool toRun = isRunWanted(); // the render's first blocks then take no fault in the voice
    readyHeaders();
    const int32_t headers = mHeaderSlots.load(std::memory_order_relaxed);
    for (int32_t slot = mBuiltVoices.load(std::memory_order_relaxed); slot < headers; ++slot)
    {
        VoiceHeader* header = getVoiceHeader(slot);
        uint8_t* place = reinterpret_cast<uint8_t*>(header) + kVoiceHeaderSize;
        if (toRun) HB_PageMapping::mapNow(place, static_cast<size_t>(getVoiceSize()));
        Voice* voice = constructVoice(place);
        mVoices.push_back(voice);
        voice->record = nullptr;
        voice->globals = g;
        voice->owner = this;
        voice->attach(g);
        voice->afterAttach();
        if (rate > 0.f) voice->setSampleRate(rate);
        std::atomic_ref<Voice*>(header->voice).store(voice, std::memory_order_release);
        mBuiltVoices.store(slot + 1, std::memory_order_release);
    }
}

void HB_SimpleAudioObject::activate()
{
    int32_t headers = mHeaderSlots.load();
    if (headers == 0)
    {
        mEarlyReset.store(1);
        headers = mHeaderSlots.load(); // readied meanwhile: it may have taken the store before
    }
    for (int32_t slot = 0; slot < headers; ++slot)
        resetFlag(*getVoiceHeader(slot)).store(1);
    const globalData* g = getOwnerGlobalData();
    const float rate = g ? g->sampleRate : 0.f;
    if (rate <= 0.f || rate == mSampleRate.load(std::memory_order_relaxed)) return;
    mSampleRate.store(rate, std::memory_order_relaxed);
    for (int32_t slot = 0; slot < getNumVoices(); ++slot)
        mVoices[static_cast<size_t>(slot)]->setSampleRate(rate);
}

// ---------------------------------------------------------------------------------------------
// Hand-over to the voices

void HB_SimpleAudioObject::parameterChanged(int32_t* index, float*, float*)
{
    if (!index) return;
    const int32_t i = *index;
    if (const HB_parameter* info = getParamInfo(i); info && (info->extraFlags & kParamExtraComplexHook) != 0)
    {
        std::lock_guard<std::mutex> guard(mLock);
        complexParameterChanged(i);
    }
    if (i < 0) return;
    HB_ASSERT_MSG(i < kMaxQueuedParameters,
                  "Too many parameterchanges between processing - this would need a "
                  "dynamic pointer and we don't have that yet in SimpleAudioObjects!");
    // A voice built later finds them in its header. Before the headers exist they gather in the
    // early store; a writer that finds the headers readied after its write writes them too, since
    // readying may have taken the store before the write (the loads and the publication are
    // sequentially consistent, so one of the two sees the bit).
    int32_t headers = mHeaderSlots.load();
    if (headers == 0)
    {
        mEarlyChanges[i / 32].fetch_or(1u << (i % 32));
        headers = mHeaderSlots.load();
    }
    for (int32_t slot = 0; slot < headers; ++slot)
    {
        VoiceHeader& header = *getVoiceHeader(slot);
        pendingWord(header, i / 32).fetch_or(1u << (i % 32));
        pendingWords(header).fetch_or(1u << (i / 32));
    }
}

void HB_SimpleAudioObject::complexParameterChanged(int32_t)
{
}

void HB_SimpleAudioObject::queueVoiceEvent(int32_t& voice, int32_t& event, float& value1, float& value2)
{
    if (voice < 0 || voice >= static_cast<int32_t>(mGateEvents.size())) return; // not a voice of this module
    GateEvent& pending = mGateEvents[static_cast<size_t>(voice)];
    pending.event = event;
    pending.value1 = value1;
    pending.value2 = value2;
}

bool HB_SimpleAudioObject::handleVoiceEvent(HB_MidiEvent* event)
{
    if (!event || event->type != kMidiEventVoiceReset) return false;
    if (const int32_t built = getNumVoices(); built >= 2 && event->id >= 0 && event->id < built)
        mVoices[static_cast<size_t>(event->id)]->started = 0;
    return true;
}

bool HB_SimpleAudioObject::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    return handleVoiceEvent(event);
}

void HB_SimpleAudioObject::handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                            void*)
{
    if (voice && state && value && value2) queueVoiceEvent(*voice, *state, *value, *value2);
}

bool HB_SimpleAudioObject::voicePrepareHook(Voice*) noexcept
{
    return true;
}

void HB_SimpleAudioObject::prepareVoice(int32_t, int32_t, circuitModule* record, globalData* g) noexcept
{
    auto* header = static_cast<VoiceHeader*>(record->voiceData);
    Voice* voice = header->voice; // built: the caller's acquire load saw it
    voicePrepareHook(voice);
    voice->record = record;
    voice->globals = g;
    voice->owner = this;
    // a plain load first: the locked exchange costs every voice in every block
    if (resetFlag(*header).load(std::memory_order_relaxed) != 0 && resetFlag(*header).exchange(0) != 0)
        voice->reset();
    if (header->gateVoice >= 0)
    {
        GateEvent& pending = mGateEvents[static_cast<size_t>(header->gateVoice)];
        if (pending.event != kNoEvent)
        {
            voice->event(pending.event, pending.value1, pending.value2);
            pending.event = kNoEvent;
        }
    }
    // Never waits: while a complex hook holds the lock the changes stay pending for the next block.
    if (pendingWords(*header).load(std::memory_order_relaxed) != 0 && mLock.try_lock())
    {
        for (uint32_t words = pendingWords(*header).exchange(0); words != 0; words &= words - 1)
        {
            const int32_t word = std::countr_zero(words);
            for (uint32_t bits = pendingWord(*header, word).exchange(0); bits != 0; bits &= bits - 1)
                voice->parameterChanged(word * 32 + std::countr_zero(bits));
        }
        mLock.unlock();
    }
    if (!voice->started)
    {
        voice->start();
        voice->started = 1;
    }
}

void HB_SimpleAudioObject::process(int32_t* start, int32_t* count, circuitModule* record,
                                   globalData* g) noexcept
{
    // before the headers are readied their pages are untouched: reading one would fault here
    if (!start || !count || !record || !record->voiceData ||
        mHeaderSlots.load(std::memory_order_relaxed) == 0)
        return;
    Voice* voice = builtVoice(*static_cast<VoiceHeader*>(record->voiceData));
    if (!voice) return; // not built until the module is prepared to run
    prepareVoice(*start, *count, record, g);
    voice->processBlock(*start, *count);
}

bool HB_SimpleAudioObject::prepareFourVoices(const VoiceBlock (&blocks)[kFourVoices],
                                             Voice* (&voices)[kFourVoices]) noexcept
{
    for (int32_t v = 0; v < kFourVoices; ++v)
    {
        const VoiceBlock& b = blocks[v];
        if (!b.start || !b.count || !b.record || !b.record->voiceData) return false;
        if (b.record->process != getProcessFunction(b.g)) return false; // a wrapper runs this record
        voices[v] = builtVoice(*static_cast<VoiceHeader*>(b.record->voiceData));
        if (!voices[v]) return false;
    }
    for (const VoiceBlock& b : blocks)
        prepareVoice(*b.start, *b.count, b.record, b.g);
    return true;
}
