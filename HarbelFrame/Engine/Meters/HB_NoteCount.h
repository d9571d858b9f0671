#pragma once
/* Note counting for the buffered voice circuits. The engine's event delivery counts note-ons and
   note-offs per channel and key into HB_ChannelNoteCount records; on its release pass the voice
   circuit lets each record bring its counts down to the voices still holding each key
   (releasePending), asking through iNoteCountOperator. HB_MultiChannelMIDI_NoteCount owns the
   records and forwards the questions to the circuit's own operator. */

#include <cstdint>
#include <vector>

class iNoteCountOperator
{
  public:
    // Voices still holding the note on that channel.
    virtual int32_t getNoteCount(int16_t channel, int16_t note) = 0;
    // getNoteCount of n channel and note pairs into counts; the base asks pair by pair.
    virtual void getNoteCounts(const int16_t* channels, const int16_t* notes, int32_t n, int32_t* counts);
    // No voice holds the note any more.
    virtual void noteReleased(int16_t channel, int16_t note) = 0;
    // A stamp of getNoteCounts' answers: while two reads give the same stamp other than 0, every
    // count stands as it was at the first, and no other counter gives that stamp. 0: not known;
    // the base knows none.
    virtual uint64_t getCountsStamp() { return 0; }
    virtual ~iNoteCountOperator() = default;
};

// One MIDI channel. Event delivery writes the members up to suspended, in this order.
struct HB_ChannelNoteCount
{
    static constexpr int kNumNotes = 128;

    int16_t count[kNumNotes] = {};   // note-ons still counted as held, per key
    int16_t pending[kNumNotes] = {}; // note-offs received but not yet applied, per key
    int32_t total = 0;               // kept and summed over channels by the voice circuit
    uint8_t hasPending = 0;          // some key has pending note-offs
    uint8_t changed = 0;             // cleared by each release step
    uint8_t idle = 1;                // cleared by a release step that leaves a key counted
    uint8_t suspended = 0;           // owned by the voice circuit: the release step waits
    iNoteCountOperator* owner = nullptr;
    int16_t channel = 0;

    // Lowers count and pending together while more keys are counted than voices hold, and
    // reports keys that no voice holds. Render thread; no lock.
    void releasePending();
};

class HB_MultiChannelMIDI_NoteCount : public iNoteCountOperator
{
  public:
    HB_MultiChannelMIDI_NoteCount() = default;
    // The records point back at their owner.
    HB_MultiChannelMIDI_NoteCount(const HB_MultiChannelMIDI_NoteCount&) = delete;
    HB_MultiChannelMIDI_NoteCount& operator=(const HB_MultiChannelMIDI_NoteCount&) = delete;

    // Replaces the records by channelCount fresh ones numbered from 0 (none for 0 or less).
    // Allocates: never on the render thread.
    void setup(iNoteCountOperator* target, int16_t channelCount);

    // Forwarded to the target; 0 and nothing while there is none.
    int32_t getNoteCount(int16_t channel, int16_t note) override;
    void getNoteCounts(const int16_t* channels, const int16_t* notes, int32_t n, int32_t* counts) override;
    void noteReleased(int16_t channel, int16_t note) override;
    uint64_t getCountsStamp() override;

    std::vector<HB_ChannelNoteCount>& getChannels() { return mChannels; }
    const std::vector<HB_ChannelNoteCount>& getChannels() const { return mChannels; }

  private:
    iNoteCountOperator* mTarget = nullptr; // not owned
    std::vector<HB_ChannelNoteCount> mChannels;
};
