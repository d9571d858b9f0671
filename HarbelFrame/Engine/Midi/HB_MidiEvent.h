#pragma once
/* The engine's event record and the two event chains.

   HB_MidiEvent is the one fixed-size record in which every note, controller, expression and
   engine message travels: the format wrappers, MIDI learn and some modules build it, the engine
   queues it (HB_AudioManEvents.cpp) and hands it to the first element of its MIDI event chain
   during the block render. Its stored form is 40 bytes: the tag 999 and nine 32-bit fields in
   host byte order; the double `value` is not stored.

   HB_EventStore is the engine's double-buffered queue of these records between the producers
   (any thread) and the render; HB_RenderEventSource is a wrapper's source of events inside the
   render call.

   Every module carries an HB_MidiEventChain and an HB_GateEventChain. The engine links the
   modules that receive events behind its own chain elements at engage, in tree order; an event
   then passes from element to element and each element may act on it. A chain element does not
   own its successor. Events travel as records (handleEvent) or, when no element consumed the
   record, as loose fields (handleEventFields). Time stamps are sample offsets relative to the
   start of the current sub-block. */

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>

// Event types. The numbers are stored in events and in host state: never renumber.
inline constexpr int32_t kMidiEventNoteOn = 0;  // field1 key, field2 velocity 0..127, 0 = release
inline constexpr int32_t kMidiEventNoteOff = 1; // explicit release
inline constexpr int32_t kMidiEventNoteChoke = 2;
inline constexpr int32_t kMidiEventController = 3; // field1 controller number, field2 value / 127
inline constexpr int32_t kMidiEventPitchBend = 4;  // field2 -1 .. +1
inline constexpr int32_t kMidiEventModWheel = 5;   // field1 1, field2 value / 127
inline constexpr int32_t kMidiEventPressure = 6;   // field1 key, or -1 for channel pressure
inline constexpr int32_t kMidiEventAllSoundOff = 8;
inline constexpr int32_t kMidiEventParameter = 9;         // id parameter index, field1 value
inline constexpr int32_t kMidiEventSustain = 10;          // field1 64, field2 raw 0..127
inline constexpr int32_t kMidiEventHoldReleaseBegin = 11; // module chain only
inline constexpr int32_t kMidiEventHoldReleaseEnd = 12;   // module chain only
inline constexpr int32_t kMidiEventCtrlA = 18;            // 18..21 CtrlA..CtrlD
inline constexpr int32_t kMidiEventChannelCtrlA = 22;     // 22..25 CtrlA..CtrlD of one channel
inline constexpr int32_t kMidiEventNoteVolume = 26;       // 26..36 per-note expressions
inline constexpr int32_t kMidiEventNotePan = 27;
inline constexpr int32_t kMidiEventNoteTuning = 28;
inline constexpr int32_t kMidiEventNoteExpression = 29;
inline constexpr int32_t kMidiEventNoteBrightness = 30;
inline constexpr int32_t kMidiEventNoteVibrato = 31;
inline constexpr int32_t kMidiEventNoteCtrlA = 32;
inline constexpr int32_t kMidiEventNoteCtrlC = 33;
inline constexpr int32_t kMidiEventNoteCtrlD = 34;
inline constexpr int32_t kMidiEventNoteModWheel = 35;
inline constexpr int32_t kMidiEventNotePitchWheel = 36;
inline constexpr int32_t kMidiEventMpePitchBend = 37; // 37..40 travel along the module chains only
inline constexpr int32_t kMidiEventMpePressure = 38;
inline constexpr int32_t kMidiEventMpeControl = 39;     // field1 0..3 addresses CtrlA..CtrlD
inline constexpr int32_t kMidiEventPitchBendRange = 40; // field1 semitones (+ cents x 0.01)
inline constexpr int32_t kMidiEventVoiceReset = 41;     // id: the voice index; delivered directly
inline constexpr int32_t kMidiEventRemoved = 42;        // a duplicate note; consumers ignore it
inline constexpr int32_t kMidiEventLastQueued = 36;     // the queue refuses every type above
inline constexpr int32_t kMidiEventLastType = kMidiEventRemoved;

// Something with a fixed-length stored form.
class HB_Serializable
{
  public:
    virtual ~HB_Serializable() = default;
    virtual int32_t getSerializedSize() const = 0; // bytes
    virtual void serialize(std::ostream& stream) const = 0;
    virtual void deserialize(std::istream& stream) = 0;
};

class HB_MidiEvent : public HB_Serializable
{
  public:
    static constexpr int32_t kSerialTag = 999;
    static constexpr int32_t kSerializedSize = 40;

    HB_MidiEvent() = default;
    HB_MidiEvent(const HB_MidiEvent&) = default;
    HB_MidiEvent& operator=(const HB_MidiEvent&) = default;
    ~HB_MidiEvent() override = default;

    // The event as loose fields: key and noteId -1; for note and pressure types the key rounded
    // from field1; for the channel types channel = id and value = field2; for controllers the
    // controller number truncated from field1.
    static HB_MidiEvent fromFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);
    // floor(field + 0.5): 59.5 gives 60, 59.49 gives 59, -1 gives -1. A value that is not a
    // number, or lies beyond the int32 range, gives -1: never a key.
    static int32_t roundKey(float field) noexcept;

    int32_t getSerializedSize() const override { return kSerializedSize; }
    void serialize(std::ostream& stream) const override;
    // Reads the tag first; another tag (or a stream that ends early) leaves the event as it was.
    // Otherwise the nine fields, type last.
    void deserialize(std::istream& stream) override;

    // Logs "HB_MidiEvent( type %d, id %d, field1 %f, field2 %f, timestamp %d ) ".
    void print() const;

    int32_t type = 0;
    int32_t id = 0;     // channel, parameter index or voice index, by type
    float field1 = 0.f; // key or controller number, by type
    float field2 = 0.f; // velocity or value, by type
    uint32_t timeStamp = 0;
    int32_t key = -1;
    int32_t channel = 0;
    int32_t noteId = -1;
    int32_t controller = 0;
    double value = 0.0; // field2 at full precision
};

// A format wrapper's source of events inside the render call: the engine asks it once per
// sub-block for the events of [windowStart, windowEnd) and once at the end of the call with
// (processed length, 0). It queues them through the engine, relative to the window start.
class HB_RenderEventSource
{
  public:
    virtual ~HB_RenderEventSource() = default;
    virtual void supplyEvents(uint32_t windowStart, uint32_t windowEnd) = 0;
    // False only when the source knows it holds nothing more for the block at hand.
    virtual bool hasEventsLeft() const noexcept { return true; }
};

/* The engine's double-buffered event store: two buffers of kCapacity events. Writers on any
   thread append to the write buffer under a compare-and-swap spin lock, claiming their slot with
   an atomic fetch-and-add of the write pointer; the render swaps the buffers under the same lock
   and then reads the taken buffer without it, because no writer touches that buffer until the
   next swap. The lock is held for one slot claim and copy, or for the swap: nothing allocates,
   prints or waits on anything else inside it. A third buffer is the scratch of the stable sort,
   so taking and sorting never allocate. */
class HB_EventStore
{
  public:
    static constexpr int32_t kCapacity = 3072; // events per buffer, that is per render call

    HB_EventStore();
    HB_EventStore(const HB_EventStore&) = delete;
    HB_EventStore& operator=(const HB_EventStore&) = delete;

    // Copies the event with the given time stamp into the next free slot. A full buffer drops it
    // and logs "BAD! difference between write and after-write pointer %d" and the event; false
    // then. Any thread; never waits except for the spin lock, which pauses while it spins and
    // lets a sleeping holder run.
    bool push(const HB_MidiEvent& event, uint32_t timeStamp) noexcept;
    // Swaps the buffers and sorts the taken events stably by time stamp (unsigned). Render thread.
    // Bounded: when the writers hold the lock past kTakeSpins, nothing is taken this call and the
    // events wait for the next.
    void take() noexcept;

    // The events of the last take, in time order. Render thread.
    HB_MidiEvent* begin() const noexcept { return mReadBegin; }
    HB_MidiEvent* end() const noexcept { return mReadEnd; }
    int32_t takenCount() const noexcept { return static_cast<int32_t>(mReadEnd - mReadBegin); }
    // Events waiting in the write buffer (at most kCapacity). Any thread; a snapshot.
    int32_t queuedCount() const noexcept;

  private:
    static constexpr int32_t kSpinsBeforeYield = 256;
    static constexpr int32_t kTakeSpins = 4096; // a few microseconds of pauses

    bool tryLockFor(int32_t spins) const noexcept;
    void lock() const noexcept;
    void unlock() const noexcept { mLock.store(0, std::memory_order_release); }
    void sortTaken() noexcept;

    std::unique_ptr<HB_MidiEvent[]> mEvents; // 3 x kCapacity: the two halves, then the sort scratch
    // swapped under the lock by the render; written by writers under the lock
    HB_MidiEvent* mWriteBase;
    std::atomic<int32_t> mWriteIndex{0};    // next free slot of the write half, 0..kCapacity
    int32_t mOverflow = 0;                  // events dropped since the last take
    mutable std::atomic<uint64_t> mLock{0}; // 0 free, 1 held
    // render thread only
    HB_MidiEvent* mReadBase;
    HB_MidiEvent* mReadBegin;
    HB_MidiEvent* mReadEnd;
};

// A gate record, sent by a voice circuit when a note starts or ends on one of its voices. The
// modules that handle it as fields see voice, state, value (the velocity, 0..1) and value2 (the
// key as a float); the note's key, channel and host note id (-1 where unknown) travel with it.
struct HB_GateEvent
{
    // 0: the note ended (gate closed); 1: a note starts on a silent voice; 3: a note restarts a
    // voice that still sounds (steal, retrigger); 4: a legato note takes over a held voice
    // without restarting it
    enum State : int32_t
    {
        kGateOff = 0,
        kGateOn = 1,
        kGateRestart = 3,
        kGateLegato = 4,
    };
    int32_t voice = 0;
    int32_t state = 0;
    float value = 0.f;
    float value2 = 0.f;
    int32_t key = -1;
    int32_t channel = -1;
    int32_t noteId = -1;
};

class HB_MidiEventChain
{
  public:
    virtual ~HB_MidiEventChain() = default;

    // True: consumed here. The base consumes nothing.
    virtual bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp);
    // handleEvent, then always forwardEvent; true when either consumed it.
    virtual bool receiveEvent(HB_MidiEvent* event, uint32_t* timeStamp);
    virtual void handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);
    virtual void receiveEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);
    virtual bool forwardEvent(HB_MidiEvent* event, uint32_t* timeStamp);
    virtual void forwardEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);

    HB_MidiEventChain* getNextMidiChain() const { return mNextMidi; }
    void setNextMidiChain(HB_MidiEventChain* next) { mNextMidi = next; }

  private:
    HB_MidiEventChain* mNextMidi = nullptr; // not owned; none at the end of the chain
};

class HB_GateEventChain
{
  public:
    virtual ~HB_GateEventChain() = default;

    virtual bool handleGate(HB_GateEvent* gate, void* context);
    // When handleGate did not consume it, handleGateFields with copies of the gate's fields; then
    // forwardGate in either case.
    virtual void receiveGate(HB_GateEvent* gate, void* context);
    virtual void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2, void* context);
    virtual void receiveGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                   void* context);
    virtual void forwardGate(HB_GateEvent* gate, void* context);
    virtual void forwardGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                   void* context);

    HB_GateEventChain* getNextGateChain() const { return mNextGate; }
    void setNextGateChain(HB_GateEventChain* next) { mNextGate = next; }

  private:
    HB_GateEventChain* mNextGate = nullptr; // not owned; none at the end of the chain
};
