#pragma once
/* Simple modules: one DSP voice object per voice or copy.

   HB_SimpleAudioObject keeps one HB_SimpleAudioObject::Voice for every slot its circuits run
   (the replication count of an enclosing voice circuit times the module's own copies in a split
   circuit). Each slot in the engine's voice data holds a 4032-byte VoiceHeader followed by the
   voice object, constructed in place by the concrete module. Parameter changes and resets are
   recorded in the slot's header, gate events in the module (one per voice, for the voice's first
   copy), and turned into calls on the voice at the start of its next block (prepareVoice), so
   voice objects only ever run on the rendering thread.

   A module a grid places builds its voices (construction and attach) only when it is prepared
   to run (mapRunMemory), and readies its slots' headers only then: until then it touches none of
   its slot memory (a module set places few of its modules, and a header costs a page). What
   arrives before (parameter changes, the reset activate asks for) gathers in the module's own
   early store, which readying takes into every header; a writer that saw no headers yet looks
   again after its write and writes the headers too, so nothing is lost while they are readied.
   A voice is published to the render with a release store of header->voice. A module outside a
   grid builds its voices at init.

   Hand-over between threads without blocking the audio thread: an ordinary parameter change sets
   the parameter's bit in every slot's pending set (atomic; many changes of one parameter between
   two blocks give one call). The voice takes the whole set with an atomic exchange before its
   block. Complex parameter changes run the module's hook under the module's mutex; the audio
   side only tries that mutex and, while the hook holds it, leaves the pending changes for the
   next block, so a voice never sees a half-written complex value. */

#include "Model/HB_AudioObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class HB_SimpleAudioObject : public HB_AudioObject
{
  public:
    static constexpr int32_t kVoiceHeaderSize = 4032;
    static constexpr int32_t kMaxQueuedParameters = 1003; // module-local indexes a header can hold
    static constexpr int32_t kNoEvent = -1;

    class Voice
    {
      public:
        virtual ~Voice() = default;
        virtual void afterAttach() {}
        virtual void beforeDestroy() {}
        virtual void attach(globalData* g) = 0;
        virtual void setSampleRate(float) {}
        // Audio thread from here on.
        virtual void reset() noexcept = 0;
        virtual void event(int32_t event, float value1, float value2) noexcept = 0;
        virtual void start() noexcept {}
        virtual void parameterChanged(int32_t) noexcept {}
        virtual void processBlock(int32_t start, int32_t count) noexcept = 0;

        circuitModule* record = nullptr; // the record it last ran for
        globalData* globals = nullptr;
        HB_SimpleAudioObject* owner = nullptr;
        int32_t started = 0; // start() has run since construction or the last voice reset
    };

    // The start of every voice slot.
    struct VoiceHeader
    {
        static constexpr int32_t kPendingWords = (kMaxQueuedParameters + 31) / 32;

        int32_t resetRequested;                 // non-zero: reset before the next block (atomic)
        int32_t gateVoice;                      // the voice whose gate events it takes, -1 none
        uint32_t pendingChanges[kPendingWords]; // bit i: parameter i changed (atomic)
        Voice* voice;                           // the voice object after the header; none until built
        uint32_t pendingWords;                  // bit w: word w of pendingChanges was set (atomic)
        uint8_t reserved[kVoiceHeaderSize - 8 - kPendingWords * 4 - sizeof(Voice*) - 4];
    };
    static_assert(sizeof(VoiceHeader) == kVoiceHeaderSize);
    static_assert(VoiceHeader::kPendingWords <= 32);

    HB_SimpleAudioObject(HB_AudioMan* owner, const char* name);
    ~HB_SimpleAudioObject() override;

    int32_t getVoiceDataSize() override; // one slot: header and voice object
    int32_t getDataSize() override;
    void init() override;
    HB_SimpleAudioObject* asSimpleAudioObject() noexcept override { return this; }
    bool replicatesVoiceData() const override { return false; } // init builds every slot
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override;
    void activate() override;

    virtual Voice* constructVoice(void* place) = 0; // the concrete voice, built in place
    virtual int32_t getVoiceSize() = 0;             // bytes of the concrete voice
    // A gate event for one voice: kept in its header until that voice's next block.
    virtual void queueVoiceEvent(int32_t& voice, int32_t& event, float& value1, float& value2);
    // A voice reset (type 41) makes that voice run start() again; true exactly for type 41.
    virtual bool handleVoiceEvent(HB_MidiEvent* event);
    virtual void prepareVoice(int32_t start, int32_t count, circuitModule* record, globalData* g) noexcept;
    virtual bool voicePrepareHook(Voice* voice) noexcept;

    // One voice of a cell a grid runs for four voices at once: what process takes for it.
    struct VoiceBlock
    {
        int32_t* start;
        int32_t* count;
        circuitModule* record;
        globalData* g;
    };
    static constexpr int32_t kFourVoices = 4;
    // Four voices' blocks at once, each voice's sound as process gives it; false, having done
    // nothing, when the module has no such form (the caller then runs each voice on its own).
    virtual bool processFourVoices(const VoiceBlock (&)[kFourVoices]) noexcept { return false; }
    // Called under the module's lock for complex parameters (second flag word bit 0x1).
    virtual void complexParameterChanged(int32_t index);

    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;

    // The voices built so far (every slot once built).
    int32_t getNumVoices() const { return mBuiltVoices.load(std::memory_order_acquire); }
    Voice* getVoice(int32_t index) const;
    VoiceHeader* getVoiceHeader(int32_t slot);

  protected:
    void mapRunMemory() override; // and builds the voices
    std::mutex& getLock() { return mLock; }
    // For processFourVoices: each voice prepared as process prepares it; false, having done
    // nothing, when a voice is not built or a record runs another process function.
    bool prepareFourVoices(const VoiceBlock (&blocks)[kFourVoices], Voice* (&voices)[kFourVoices]) noexcept;

  private:
    // A voice's last gate event until its next block: written by the thread that delivers gate
    // events, taken by the lane that renders the voice, as a header's fields would be.
    struct GateEvent
    {
        int32_t event = kNoEvent;
        float value1 = 0.f;
        float value2 = 0.f;
    };

    int32_t slotCount() const;
    void readyHeaders();
    void takeEarlyChanges(int32_t headers);
    void clearEarlyChanges();
    void buildVoices();
    void destroyVoices();

    // build thread: rebuilt in init
    std::vector<Voice*> mVoices; // in slot order, reserved for every slot; objects live in the engine's block
    std::vector<GateEvent> mGateEvents;   // one per voice, sized by init
    std::atomic<int32_t> mBuiltVoices{0}; // published after the voice is attached
    int32_t mSlots = 0;                   // the slot count init sized for
    std::atomic<int32_t> mHeaderSlots{0}; // headers readied: published before the early store is taken
    std::atomic<float> mSampleRate{0.f};  // the rate last handed to the voices
    std::mutex mLock;                     // complex parameter hooks against the voices' parameter hand-over
    // any thread writes, readying the headers takes: what arrived before the headers
    std::atomic<uint32_t> mEarlyChanges[VoiceHeader::kPendingWords] = {};
    std::atomic<int32_t> mEarlyReset{0};
};
