#pragma once
/* IntonationCleaner: the "Hypercalibrate" calibration of a pitch module. The voices register the
   notes they play during a block (one per voice number, with the pitch it had); once per block
   analyse picks a root (the lowest note with a fifth above it in any octave, else the lowest note)
   and gives every registered note the correction that brings it to five-limit just intonation
   above that root. Each voice glides toward its correction through its own one-pole filter.

   Threads: processNote runs on the voices, several at a time; registration claims a slot with an
   atomic counter and publishes it with a release flag, so parallel voices never lose or duplicate
   an entry. A voice number is rendered by one thread at a time, so its filter, correction reset
   and lookups need no lock. analyse runs on the audio thread before the block's voices. */

#include <atomic>
#include <cstdint>

class IntonationCleaner
{
  public:
    static constexpr int kMaxNotes = 32;

    struct Filter
    {
        float state;
        float g;
        float a; // 1 / (1 + g)
        float b; // g / (1 + g); stored, not used by the filter
    };

    IntonationCleaner() noexcept;

    // One control frame of voice id (0..31): registers the note when asked and not yet listed,
    // and returns input + amount * the filtered correction.
    float processNote(int32_t id, uint8_t registerNote, float input, float amount) noexcept;
    void analyse() noexcept;

    // The voice's smoothing: g, 1 / (1 + g), g / (1 + g).
    void setFilter(int32_t id, float g) noexcept;
    // At a voice's trigger: correction and filter state 0.
    void clearVoice(int32_t id) noexcept;

    float getCorrection(int32_t id) const noexcept;
    const Filter& getFilter(int32_t id) const noexcept { return mFilters[id & (kMaxNotes - 1)]; }
    int32_t getRegisteredCount() const noexcept;

  private:
    struct Note
    {
        float pitch;
        int32_t id;
        std::atomic<bool> published; // the slot's pitch and id are written
    };

    bool isRegistered(int32_t id) const noexcept;
    void registerNote(int32_t id, float pitch) noexcept;

    Filter mFilters[kMaxNotes];
    float mCorrection[kMaxNotes] = {};
    Note mNotes[kMaxNotes];
    std::atomic<int32_t> mClaimed{0}; // slots claimed, may pass kMaxNotes on overflow
};
