#pragma once

/* The voice manager: bookkeeping of polyphony inside one buffered voice circuit.

   Control keeps the held notes (oldest first, serials from 1), the circuit's voice handles and
   their arrangement into voice stacks. A stack is a set of voices that always play the same
   notes; with one voice per stack (the usual arrangement) a stack is one voice. The Control
   never decides which stack plays a note: the attached AVoiceLogic does, and answers onNoteOn
   with startNote / releaseStack. The Control carries that out, keeps the start and release
   serials the steal policies compare (smaller = longer ago) and writes the fade requests that
   soften a stolen or choked voice; the voice circuit renders them and puts them back at rest.

   VoiceLogicModule is the module base of voice logics (a module of the tree, so its settings
   are engine parameters). HB_VoiceManager.cpp holds the handle, the stack queries and the
   note operations; HB_VoiceManagerStacks.cpp the stack layout and reset; HB_VoiceManagerLogic.cpp the
   logic module base.

   Threads: every note operation runs on the audio thread inside the circuit's event delivery
   and allocates nothing; setVoiceHandles runs once during the circuit's setup. The fade
   settings are written by the logic when its parameters change. No locks, no atomics. */

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_AudioObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace HB_VoiceManager
{

inline constexpr uint32_t kMaxHeldNotes = 2048;

// VoiceStack::state
enum StackState : uint32_t
{
    kStackRetriggered = 0, // a note started with retrigger
    kStackLegato = 1,      // a note started without retrigger
    kStackReleased = 2,
    kStackChoked = 3, // released in mode 1
    kStackFresh = 4,  // after creation, reset or setSlotsPerStack
};

// AVoiceHandle::state
enum VoiceState : uint32_t
{
    kVoiceHolding = 0, // some VoiceNote is active
    kVoiceIdle = 1,    // in a stack, nothing active
    kVoiceFree = 2,    // in no stack
};

// noteOff / releaseStack modes
enum ReleaseMode : int32_t
{
    kReleaseNormal = 0,
    kReleaseChoke = 1, // the quick cut used when a stack is taken away
};

struct HeldNote
{
    uint64_t serial;  // from 1; a later note always has a larger serial
    uint32_t waiting; // 1 while held and no stack plays it
    int32_t channel;  // the note event's id
    int32_t key;      // floor(x + 0.5) of the event's key
    int32_t velocity; // 0..127 scale, rounded likewise
};

struct StackSlot
{
    uint64_t noteSerial;    // held note the slot plays, 0 when none
    uint64_t startSerial;   // start counter when the slot's note started
    uint64_t releaseSerial; // release counter when the slot was last released
};

struct VoiceNote
{
    int32_t channel;
    int32_t key;
    int32_t velocity;
    uint8_t active; // 1 while the key of that slot is down
};

class AVoiceHandle;

struct VoiceStack
{
    uint32_t id = 0;                   // position in the Control's stack storage
    std::vector<AVoiceHandle*> voices; // not owned; reserved for all voices at creation
    std::vector<StackSlot> slots;      // every stack has the same number of slots
    uint32_t state = kStackFresh;      // StackState

    AVoiceHandle* getFirstVoice() const;
    bool isSounding() const; // any voice sounding; false without voices
    bool isReleased() const; // no voice holding; true without voices
    bool isHolding() const { return !isReleased(); }
    bool isBusy() const; // holding or sounding
    bool playsNote(uint64_t noteSerial) const;
    uint64_t getLatestStart() const;   // 0 without slots
    uint64_t getLatestRelease() const; // 0 without slots
    uint32_t getNumVoices() const { return (uint32_t)voices.size(); }
    uint64_t getSlotNote(uint32_t slot) const; // 0 for a slot the stack does not have
    int32_t getKey() const;                    // slot-0 key of the first voice, -1 without voices
    int32_t getChannel() const;                // slot-0 channel of the first voice, -1 without voices
};

// One voice as the voice manager sees it; the voice circuit derives its handle from it.
class AVoiceHandle
{
  public:
    explicit AVoiceHandle(uint32_t voiceIndex);
    virtual ~AVoiceHandle();
    AVoiceHandle(const AVoiceHandle&) = delete;
    AVoiceHandle& operator=(const AVoiceHandle&) = delete;

    // channelAndKey: channel in the low 32 bits, key in the high 32 bits.
    // retrigger 1 = fresh attack, 0 = legato change of note.
    virtual void noteOn(uint32_t slot, uint32_t timeStamp, uint64_t channelAndKey, int32_t velocity,
                        uint8_t retrigger) = 0;
    // mode: kReleaseNormal or kReleaseChoke
    virtual void noteOff(uint32_t slot, uint32_t timeStamp, int32_t mode) = 0;
    virtual bool isGateOn() = 0;
    // Called just before the Control requests a fade; keep what the fading sound needs.
    virtual void captureFadeState();

    // For the voice circuit: a holding voice that fell silent is released slot by slot...
    void releaseAllSlots(uint32_t timeStamp, int32_t mode);
    // ...and then cleared: notes zeroed, fade at rest, sounding 0.
    void resetVoice();

    // Voice-manager internals, also used by tests.
    void setSlotActive(uint32_t slot, bool active); // and recomputes the state
    void updateState();
    void putFadeAtRest();
    void requestFade(bool forNewNote, uint32_t length);
    bool isHolding() const { return state == kVoiceHolding; }
    uint32_t getNumSlots() const { return (uint32_t)notes.size(); }

    // The voice circuit's names for the same fields are given second.
    union
    {
        uint32_t index; // 0 .. voices - 1
        int32_t voiceNumber;
    };
    uint8_t sounding;       // 1 from a note start until resetVoice
    uint8_t voiceData[512]; // per-voice data of the circuit, zeroed; never read here

    // Fade request; at rest: 0, 0, 0, 1, 0.0, 1.0.
    union
    {
        uint8_t fading;
        uint8_t fadePending;
    };
    union
    {
        uint8_t fadeForNewNote; // 1 when a new note took the stack (steal), 0 for a choke
        uint8_t restartAfterFade;
    };
    union
    {
        uint32_t fadeStep; // counted up by the circuit to fadeLength
        int32_t fadeBlock;
    };
    union
    {
        uint32_t fadeLength; // at least 1
        int32_t fadeBlockCount;
    };
    union
    {
        float fadeStartLevel; // 0.0 when requested and at rest
        int32_t restartOffset;
    };
    union
    {
        float fadeEndLevel; // 1.0 when requested and at rest
        float fadeGain;
    };

    VoiceStack* stack;            // null when in no stack
    int32_t indexInStack;         // position in stack->voices, 0 without a stack
    uint32_t state;               // VoiceState
    std::vector<VoiceNote> notes; // one per slot of its stack
    // The count of its manager's writes to what a voice's status reads (Control::getStatusChanges;
    // its own until a Control takes it): every write of the notes ends in updateState, which moves it.
    uint32_t* statusChanges = &ownStatusChanges;
    uint32_t ownStatusChanges = 0;
};

class AVoiceLogic;

// What a voice logic may ask of the Control.
class IControlStateProvider
{
  public:
    virtual ~IControlStateProvider() = default;

    virtual HeldNote* getHeldNote(uint32_t i) = 0; // 0 = oldest; null beyond the list
    virtual uint32_t getNumHeldNotes() = 0;
    virtual VoiceStack* getStack(uint32_t i) = 0; // entry i of the active stacks; null beyond
    virtual uint32_t getNumStacks() = 0;
    virtual uint32_t getNumVoices() = 0;
    // request: wanted stacks in the low 32 bits, voices per stack in the high 32 bits;
    // returns numStacks (low) and voicesPerStack (high).
    virtual uint64_t configureStacks(uint64_t request) = 0;
    virtual void startNote(HeldNote* note, VoiceStack* stack, uint8_t retrigger) = 0;
    virtual void startNoteInSlot(HeldNote* note, VoiceStack* stack, uint32_t slot, uint8_t retrigger) = 0;
    virtual void releaseStack(VoiceStack* stack, int32_t mode) = 0;
    virtual void releaseSlot(VoiceStack* stack, uint32_t slot) = 0;
    virtual void setFadeEnabled(bool enabled) = 0;
    virtual void setStealFadeLength(int32_t length) = 0;   // below 1 becomes 1
    virtual void setReleaseFadeLength(int32_t length) = 0; // below 1 becomes 1
    virtual void setSlotsPerStack(uint32_t count) = 0;
};

inline uint64_t makeStackRequest(uint32_t stacks, uint32_t voicesPerStack)
{
    return (uint64_t)stacks | ((uint64_t)voicesPerStack << 32);
}

class Control : public IControlStateProvider
{
  public:
    Control();
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // --- for the voice circuit ---
    // Once, during setup: one stack per handle, one voice per stack. Handles are not owned.
    void setVoiceHandles(const std::vector<AVoiceHandle*>& handles);
    void setLogic(AVoiceLogic* newLogic); // may be null
    // The voice circuit's name for setLogic; the value is the option index it chose.
    void setVoiceLogic(AVoiceLogic* newLogic, float value);
    // The circuit decides note-on versus note-off on the event's unrounded velocity, so a
    // note-on may arrive here with velocity 0.
    void noteOn(uint32_t time, int32_t channel, int32_t key, int32_t velocity);
    void noteOff(uint32_t time, int32_t channel, int32_t key);
    void allNotesOff(uint32_t time);
    void reset(); // on a sample-rate change

    AVoiceLogic* getLogic() const { return logic; }
    int32_t getLastStartVoice() const { return lastStartVoice; }
    int32_t getLastStartTime() const { return lastStartTime; }
    uint64_t getStackLayout() const { return makeStackRequest(numStacks, voicesPerStack); }
    void setReleaseFadeAllowed(bool allowed) { releaseFadeAllowed = allowed ? 1 : 0; }
    // The voice circuit's name for setReleaseFadeAllowed.
    void setControlFlag(bool flag) { setReleaseFadeAllowed(flag); }

    bool isReleaseFadeAllowed() const { return releaseFadeAllowed != 0; }
    bool isFadeEnabled() const { return fadeEnabled != 0; }
    int32_t getStealFadeLength() const { return stealFadeLength; }
    int32_t getReleaseFadeLength() const { return releaseFadeLength; }
    uint32_t getTimeStamp() const { return timeStamp; }
    // Moves on with every change of the held-note list: readers keep what they derived from it.
    uint64_t getHeldChanges() const { return heldChanges; }
    // Moves on with every write to what a voice's status reads, of any voice: its stack, the
    // stack's size, its place there, its state, its notes, the count of voices. Readers keep the
    // status bytes they derived while it stands.
    uint32_t getStatusChanges() const { return statusChanges; }
    AVoiceHandle* getVoice(uint32_t i) const { return i < voices.size() ? voices[i] : nullptr; }

    // --- IControlStateProvider ---
    HeldNote* getHeldNote(uint32_t i) override;
    uint32_t getNumHeldNotes() override { return (uint32_t)heldNotes.size(); }
    VoiceStack* getStack(uint32_t i) override;
    uint32_t getNumStacks() override { return (uint32_t)activeStacks.size(); }
    uint32_t getNumVoices() override { return (uint32_t)voices.size(); }
    uint64_t configureStacks(uint64_t request) override;
    void startNote(HeldNote* note, VoiceStack* stack, uint8_t retrigger) override;
    void startNoteInSlot(HeldNote* note, VoiceStack* stack, uint32_t slot, uint8_t retrigger) override;
    void releaseStack(VoiceStack* stack, int32_t mode) override;
    void releaseSlot(VoiceStack* stack, uint32_t slot) override;
    void setFadeEnabled(bool enabled) override { fadeEnabled = enabled ? 1 : 0; }
    void setStealFadeLength(int32_t length) override { stealFadeLength = length < 1 ? 1 : length; }
    void setReleaseFadeLength(int32_t length) override { releaseFadeLength = length < 1 ? 1 : length; }
    void setSlotsPerStack(uint32_t count) override;

  private:
    HeldNote* findHeldNote(uint64_t serial);
    VoiceStack* findActiveStack(const VoiceStack* stack);
    void beginStart(VoiceStack* stack, uint8_t retrigger);
    void startSlot(const HeldNote& note, VoiceStack* stack, uint32_t slot, uint8_t retrigger);
    void finishStart(HeldNote* note, VoiceStack* stack);
    void releaseOneSlot(VoiceStack* stack, uint32_t slot, int32_t mode);
    void updateWaiting(uint64_t serial);
    void moveVoiceToStack(AVoiceHandle* voice, VoiceStack* target);

    // audio thread (note operations); sized in the constructor and setVoiceHandles
    std::vector<HeldNote> heldNotes;       // oldest first, at most kMaxHeldNotes
    std::vector<VoiceStack*> activeStacks; // the first numStacks stacks of the storage
    std::vector<AVoiceHandle*> voices;     // not owned, in the circuit's order
    std::vector<VoiceStack> stackStorage;  // one per voice handle, in id order
    uint32_t voiceCount = 0;
    int32_t lastStartVoice = -1;
    int32_t lastStartTime = -1;
    AVoiceLogic* logic = nullptr; // not owned
    uint64_t noteCounter = 0;
    uint64_t startCounter = 0;
    uint64_t releaseCounter = 0;
    uint64_t heldChanges = 0;
    uint32_t statusChanges = 0; // the handles' statusChanges point here
    uint32_t timeStamp = 0; // sample position of the last note event within the block
    uint32_t numStacks = 0;
    uint32_t voicesPerStack = 0;

    // fade settings: written by the voice logic when its parameters change
    uint8_t releaseFadeAllowed = 1;
    uint8_t fadeEnabled = 0;
    int32_t stealFadeLength = 4;
    int32_t releaseFadeLength = 4;
};

// A voice logic decides which stack plays a note; the Control calls 0, 1, 3, 4, the circuit 2.
class AVoiceLogic
{
  public:
    virtual ~AVoiceLogic() = default;
    virtual void onNoteOn(HeldNote* note) = 0;
    virtual void onStackReleased(VoiceStack* stack) = 0;
    virtual void setPolyphony(int32_t count) = 0;
    virtual void onAttach() = 0;
    virtual void onDetach() = 0;
    virtual bool isMonophonic() = 0;

    IControlStateProvider* control = nullptr; // the Control attached to; null while detached
};

// Module base of voice logics: its settings live in a table of integer parameters that the
// parameter manager writes into members of the derived class.
class VoiceLogicModule : public AVoiceLogic, public HB_AudioObject
{
  public:
    VoiceLogicModule(HB_AudioMan* owner, const char* name);
    ~VoiceLogicModule() override;

    // Called after the parameter manager stored a new value of table entry `id`.
    virtual void onParameterChanged(int32_t id, float value);

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    // A logic acts as notes arrive, never in the render: every logic's process does nothing, and
    // its process function (isIdleProcess) tells the voice circuit it may pass the record over.
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept final;
    HB_ProcessFunction getProcessFunction(globalData* g) final;
    static bool isIdleProcess(HB_ProcessFunction process) noexcept;
    int32_t countParameters(bool withFollowing) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;

    int32_t getNumTableEntries() const { return (int32_t)parameterTable.size(); }

  protected:
    // storage: the member the parameter manager writes; it must outlive the module's table.
    void addParameter(int32_t id, const HB_parameter& info, int32_t* storage);
    void addParameter(int32_t id, const HB_parameter& info, int32_t* storage,
                      const std::vector<const char*>& valueNames);

  private:
    struct ParameterEntry
    {
        int32_t id;
        HB_parameter info;
        int32_t* storage;
        std::unique_ptr<HB_Name32[]> names; // owned; null without value names
        int32_t count;                      // max - min + 1 of info
    };
    const ParameterEntry* findEntry(int32_t key) const;

    std::map<int32_t, ParameterEntry> parameterTable; // key = registration order
};

} // namespace HB_VoiceManager
