#pragma once
// The tuning table that a tuning file fills: per MIDI note its pitch in semitones on the
// note-number scale, note n itself where the file gives no other value.

class HB_TuningTable
{
  public:
    static constexpr int kNumNotes = 128;
    static constexpr float kMaxPitch = 150.0f; // semitones

    HB_TuningTable();

    // Notes outside 0..127 are ignored with a log line.
    void setPitch(int note, float pitch);
    // The entry, at most kMaxPitch; no lower limit. A note outside 0..127 reads the nearest
    // entry (0 or 127).
    float getPitch(int note) const;

  private:
    float mPitch[kNumNotes]; // semitones, indexed by note
};
