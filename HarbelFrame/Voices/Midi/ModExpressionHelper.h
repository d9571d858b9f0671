#pragma once
/* The expression module "ModX: ModX" (framework part): turns per-note expression events (MPE
   member-channel pitch bend, pressure and timbre; host note expressions) into per-voice offsets
   of modulation sources that other modules declare ("CtrlA".."CtrlD", "ModWhl", "PitchW",
   "KeyFollow", "Pressure").

   Each registered expression listens to one event type and keeps the latest values per note in
   an ExpressionHandler. The voice circuit runs the module as its child once per voice and
   sub-block, after it filled those sources from channel-wide MIDI; process then adds the value
   that belongs to the voice's own note (for "Pressure" it writes it). The product's subclass
   (Quenta3_ModExpressionHelper) adds timbre routing, smoothing and soft limits.

   Voices are indexed 0..31; every per-voice table holds kMaxVoices entries and any other index is
   ignored (the gate handler and process check it).

   Threads: registration on the build thread before engage. Event and gate handlers run on the
   audio thread during event delivery, before the voices of the same sub-block are processed.
   process runs per voice on the audio thread or a voice worker, several voices at once: each call
   writes only its own voice's slots; the shared handler tables are only read there, apart from
   the last-used stamps, which are atomic (ExpressionHandler). */

#include "Model/HB_AudioObject.h"
#include "Voices/Midi/HB_ExpressionHandler.h"

#include <cstdint>
#include <memory>
#include <vector>

class iProcessableParamVoiceManager;

class ModExpressionHelper : public HB_AudioObject
{
  public:
    static constexpr int32_t kMaxVoices = 32;
    static constexpr int32_t kSourceNameSize = 64;
    static constexpr uint64_t kPurgeTicks = 16; // a restarted note keeps younger values

    // A voice's gate change: the voice circuit's gate record with the note it belongs to.
    struct Gate
    {
        int32_t voice = 0;
        int32_t state = 0; // 0 off; 1, 3 and 4 start a note
        int32_t key = -1;
        int32_t channel = -1;
        int32_t noteId = -1;
    };

    // One registered expression.
    class ModExpression
    {
      public:
        virtual ~ModExpression() = default;

        int32_t type = 0; // the HB_MidiEvent type it listens to
        ExpressionHandler handler;
        char sourceName[kSourceNameSize] = {};
        int32_t sourceIndex = 0; // modulation source, found at init
        double scale = 1.0;      // applied to every incoming value
        bool holdAfterRelease = false;
        double voiceValues[kMaxVoices] = {}; // what it last gave each voice
    };

    ModExpressionHelper(HB_AudioMan* owner, const char* name);
    ~ModExpressionHelper() override;

    // Build thread, before engage.
    virtual void addExpression(const char* sourceName, int32_t type, int32_t holdAfterRelease, double scale);
    // Stores the event's value in the matching expressions; true when any took it.
    virtual bool handleExpressionEvent(const HB_MidiEvent& event);
    // Keeps the voice table and purges stale values of a restarted note; true.
    virtual bool handleGateChange(const Gate& gate, globalData* g);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    void init() override;
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override;
    // Clears every expression's values; also run by the constructor and for message 32.
    void activate() override;

    // The record road of the MIDI chain: handleExpressionEvent.
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;
    // The gate chain: voice and state of the record, the key in value2 and the channel in value;
    // no note id. context: the globalData. A circuit that knows note ids calls handleGateChange.
    bool handleGate(HB_GateEvent* gate, void* context) override;

    void setVoiceManager(iProcessableParamVoiceManager* manager) { mVoiceManager = manager; }

    int32_t getNumExpressions() const { return static_cast<int32_t>(mExpressions.size()); }
    ModExpression& getExpression(int32_t index) { return *mExpressions[static_cast<size_t>(index)]; }
    const Gate& getVoiceEntry(int32_t voice) const { return mVoiceTable[voice]; } // 0..31

  protected:
    // The note a voice plays: from the voice manager when there is one, else the voice table.
    struct VoiceNote
    {
        int32_t key = -1;
        int32_t channel = -1;
        int32_t noteId = -1;
        bool active = false;
    };
    VoiceNote identifyVoice(int32_t voice) noexcept;
    static bool isVoice(int32_t voice) noexcept { return voice >= 0 && voice < kMaxVoices; }
    // True when process would leave every row of the voice (0..31) as it is: every expression
    // gave it nothing and no handler changed since (the skip process takes).
    bool givesNothingAgain(int32_t voice) const noexcept { return mQuietSince[voice] == mExpressionChanges; }
    // Stores value x e.scale for the event's key, channel and note id; false (nothing stored)
    // for a value that is not a number, a key outside -1..127 or a channel outside -1..15.
    bool storeValue(ModExpression& e, const HB_MidiEvent& event, double value);
    uint64_t currentTick() const;

    std::vector<std::unique_ptr<ModExpression>> mExpressions; // registration order

  private:
    bool isSharedByAnotherVoice(const Gate& gate) const;

    Gate mVoiceTable[kMaxVoices]; // event delivery: written by the gate handler only
    // every change of the handlers' tables and base values, and of the expression list (event
    // delivery and the build thread write it, before the voices read it)
    uint64_t mExpressionChanges = 0;
    // per voice, written by its process only: mExpressionChanges when its every expression last
    // gave nothing (no handler holds an entry or a base value other than 0, its held values 0);
    // every 0 before the first expression, when there is nothing to give
    uint64_t mQuietSince[kMaxVoices] = {};
    iProcessableParamVoiceManager* mVoiceManager = nullptr; // not owned
};
