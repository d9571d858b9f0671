#pragma once
/* HB_ParameterProcessor: a module that changes other modules' parameter values for the length of
   one process call, never the values the parameter manager stores.

   A processor resolves up to four target parameters (word 4 + slot of its 128-byte parameter
   block holds the engine-wide index of each) and embeds one ModulationEntry per target. Circuits
   rely on three operations (HB_CircuitRun.cpp): updateTargets at every collection of the running
   modules attaches the entries to their target modules, applySlot for each attached entry before
   a module runs writes stored value + modulation into the block the module reads and remembers
   what it overwrote, and restoreParameters after an in-place run puts it back. A slot whose call
   would add nothing and keep no state (slotAddsNothing) rests: its entry stays attached, but counts
   as a resting use of its target (refreshResting, on the audio thread before the modules run,
   whenever the engine's routing count moved), and a module whose uses all rest runs unmodulated:
   no copy of its block, no pass. All processors of
   an engine form one chain in creation order through their previous and next links; restoring
   walks it back to the first, so where several processors wrote one parameter the value the
   earliest writer found remains.

   Amounts are in parameter units: a percent amount spans the target's range, half of it for a
   range symmetric about 0 (getPercentScale). A processor has no process function of its own.

   HB_ParaMod (below) carries the per-note parameter modulation a host sends; the matrix slots
   live in HB_ModulationMatrix.h.

   Threads: updateTargets, applySlot, performSlot and restoreParameters run on the audio thread
   (or a voice worker) and take no lock. The per-slot bookkeeping (written place, prior value,
   amount, scale) is shared by every call of one processor: voices that run one module in parallel
   in place would share it. */

#include "Model/HB_AudioObject.h"
#include "Model/HB_ModulationEntry.h"

#include <cstdint>
#include <vector>

// sender: the processor; a circuit keeps a processor without previous one as the chain's head
inline constexpr HB_AOMessage HB_Message_ProcessorAnnounced = 28;

// The voice circuit's answer to which note a voice plays.
class iProcessableParamVoiceManager
{
  public:
    virtual ~iProcessableParamVoiceManager() = default;
    // For a voice of the voice list: its MIDI channel and key (flag unused here), true. Otherwise
    // -1, -1, 0 and false.
    virtual bool getChannelAndNote(int32_t voice, int32_t* channel, int32_t* key, int32_t* flag) = 0;
    // The same with the host's note id of the voice's note (-1 without one); active: the note is
    // not released. A circuit that knows no note ids keeps this answer: false, -1, -1, 0, -1.
    virtual bool getChannelNoteAndNoteID(int32_t, int32_t* channel, int32_t* key, int32_t* active,
                                         int32_t* noteId)
    {
        *channel = *key = *noteId = -1;
        *active = 0;
        return false;
    }
};

class HB_ParameterProcessor : public HB_AudioObject
{
  public:
    static constexpr int32_t kMaxTargets = 4;
    static constexpr int32_t kBlockWords = 32; // 128-byte parameter block
    static constexpr int32_t kTargetWord = 4;  // word kTargetWord + slot: target parameter index
    static constexpr int32_t kMaxDepth = 3;    // processors modulating processors: four levels

    HB_ParameterProcessor(HB_AudioMan* owner, const char* name, HB_ParameterProcessor* previous);

    int32_t getVoiceDataSize() override; // 1
    int32_t getDataSize() override;      // 128
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    bool isActive() override; // never run for its own sake
    // Links the chain and announces it (message 28), once in the processor's life.
    void activate() override;

    // Resolves changed targets and attaches the entries of valid targets (audio thread).
    virtual void updateTargets(globalData* g) noexcept;
    // Resolves target slot `slot` to engine-wide parameter `index` (0 or less: none).
    virtual void setParameter(HB_AudioMan* engine, int32_t index, int32_t slot) noexcept;
    using HB_AudioObject::setParameter;
    virtual int32_t getTargetParameter(int32_t slot);
    // Target slots in use, 1 to 4 in the processors of the engine.
    virtual int32_t getNumTargets();
    // The amount, in parameter units, to add to *value; own: the processor's (possibly modulated)
    // 32 parameter words. The base adds nothing.
    virtual float computeModulation(HB_AudioObject* module, int32_t voice, int32_t slot, int32_t controlIndex,
                                    globalData* g, float* value, const int32_t* own) noexcept;
    // Writes one modulated value into block (the module's parameter block or a copy); true.
    virtual bool performSlot(HB_AudioObject* module, int32_t voice, int32_t slot, int32_t controlIndex,
                             globalData* g, void* block, const int32_t* own) noexcept;
    // Writes the entry's modulated value into block and remembers what it overwrote; true when it
    // wrote. depth is 0 when a circuit calls.
    virtual bool applySlot(ModulationEntry* entry, int32_t voice, int32_t controlIndex, globalData* g,
                           void* block, int32_t depth) noexcept;
    // Puts back, last slot first, what this processor wrote into module's block.
    virtual void restoreParameters(HB_AudioObject* module) noexcept;
    // Whether a call of the slot would leave every value it writes as it was stored and change no
    // state, so that leaving it out changes nothing the target sounds. The base: never.
    virtual bool slotAddsNothing(int32_t slot) noexcept;
    // Each attached slot's resting use of its target follows slotAddsNothing (audio thread).
    void refreshResting() noexcept;
    bool isResting(int32_t slot) const noexcept { return isSlot(slot) && mResting[slot]; }

    // Parameter units per percent: (max - min) / 100, halved when min == -max.
    static float getPercentScale(const HB_parameter& description) noexcept;

    HB_ParameterProcessor* getPreviousProcessor() const { return mPrevious; }
    HB_ParameterProcessor* getNextProcessor() const { return mNext; }
    ModulationEntry* getEntry(int32_t slot);
    float getPriorValue(int32_t slot) const;
    float getLastAmount(int32_t slot) const;
    float getSlotScale(int32_t slot) const;
    bool hasWrittenPlace(int32_t slot) const;
    bool isAnnounced() const { return mAnnounced != 0; }

  protected:
    static bool isSlot(int32_t slot) { return slot >= 0 && slot < kMaxTargets; }
    // The slot starts resting: what its left-out calls would have done to its state, done once
    // (audio thread, no voice rendering). The base keeps none.
    virtual void restingBegins(int32_t) noexcept {}
    // The 32 parameter words, or none before the memory is laid out.
    int32_t* getWords();

  private:
    // The module whose data block holds the module's parameters (its parent for part-of-parent).
    static HB_AudioObject* parameterOwner(HB_AudioObject* module);
    // Byte distance of the parameter from the owner's block, and the block's size in bytes.
    static int64_t locateValue(HB_AudioObject* module, const HB_parameter& description, int64_t* size) noexcept;
    static bool isValueOffset(int64_t offset, int64_t size) noexcept;
    // Byte offset of the slot's parameter in the owner's block; -1 (logged) when outside it.
    int32_t findValueOffset(HB_AudioObject* module, const HB_parameter& description) noexcept;
    // findValueOffset for the slot's resolved target, remembered by updateTargets while the
    // target, its description and the owner's block stay those it was found for.
    int32_t valueOffset(int32_t slot, HB_AudioObject* module, const HB_parameter& description,
                        const void* ownerBlock) noexcept;
    void rememberValueOffset(int32_t slot) noexcept;
    void setResting(int32_t slot, bool resting) noexcept;
    static float limit(float value, float minimum, float maximum, bool clamp) noexcept;
    // Finds this processor behind the previous one (true) or appends it at the chain's end.
    bool linkIntoChain();
    void announce();

    // build thread: the chain in creation order
    HB_ParameterProcessor* mNext = nullptr;
    HB_ParameterProcessor* mPrevious; // created just before this one; none for the first
    // audio thread: the last write of each slot, read only by restoreParameters
    float mPriorValue[kMaxTargets] = {};
    float* mWrittenPlace[kMaxTargets] = {};
    bool mInPlace[kMaxTargets] = {}; // the place is in a module's own block, not a copy
    float mLastAmount[kMaxTargets] = {};
    float mScale[kMaxTargets] = {1.f, 1.f, 1.f, 1.f};
    // audio thread: the slot counts as a resting use of its target
    bool mResting[kMaxTargets] = {};
    uint8_t mAnnounced = 0;
    ModulationEntry mEntries[kMaxTargets];
    // audio thread, written by updateTargets before the voices run and only read by them
    struct KnownOffset
    {
        const HB_AudioObject* module = nullptr; // none: nothing remembered
        const HB_parameter* description = nullptr;
        const void* ownerBlock = nullptr;
        int32_t offset = -1;
    };
    KnownOffset mKnownOffsets[kMaxTargets];
};

// Per-note parameter modulation from the host: one value per MIDI channel and key (-1 = any).
class HB_ParaMod : public HB_ParameterProcessor
{
  public:
    struct PModValue
    {
        float value;     // in the units of the target parameter
        int16_t key;     // -1: any key
        int16_t channel; // -1: any channel
    };
    // every distinct (channel -1..15, key -1..127) pair fits without growing
    static constexpr int32_t kMaxValues = 17 * 129;

    HB_ParaMod(HB_AudioMan* owner, const char* name, HB_ParameterProcessor* previous);

    // Drops all values and the last set time, then links and announces as every processor.
    void activate() override;

    int32_t getTargetParameter(int32_t slot) override;
    int32_t getNumTargets() override;
    float computeModulation(HB_AudioObject* module, int32_t voice, int32_t slot, int32_t controlIndex,
                            globalData* g, float* value, const int32_t* own) noexcept override;

    virtual void setVoiceManager(iProcessableParamVoiceManager* manager);
    // Removes values of 0 (either sign); true when none is left and a value was ever set.
    virtual bool purgeZeroValues();
    virtual bool hasEntriesOfKind(bool perChannel, bool perKey);
    // A new target drops all values; word 4 takes the index for the next collection.
    virtual void assignParameter(int32_t index);
    // Replaces the values this (channel, key) supersedes and appends the value; time in ticks of 16
    // samples. A channel outside -1..15 or a key outside -1..127 is ignored.
    virtual void setModValue(int32_t channel, int32_t key, float value, uint64_t time);

    const std::vector<PModValue>& getValues() const { return mValues; }
    uint64_t getLastSetTime() const { return mLastSetTime; }

  private:
    float findValueForNote(int32_t channel, int32_t key) const noexcept;

    // audio thread: reserved at construction, never grown beyond kMaxValues
    std::vector<PModValue> mValues;
    uint64_t mLastSetTime = 0; // ticks of 16 samples; 0 until the first value
    int32_t mTargetParameter = -1;
    iProcessableParamVoiceManager* mVoiceManager = nullptr; // not owned
};
