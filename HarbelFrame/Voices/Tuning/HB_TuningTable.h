#pragma once
// The tuning table that a tuning file fills: per MIDI note its pitch in semitones on the
// note-number scale, note n itself where the file gives no other value.
//
// The tuning text gives pitches in cents, in a section "[Tuning]" and an optional section
// "[Exact Tuning]" whose values overwrite the first note by note; each note line reads
// "note <number> = <cents>". Other lines of a section (comments after ';', other keys) change
// nothing, and a line starting with '[' ends a section.

class HB_TuningTable
{
  public:
    static constexpr int kNumNotes = 128;
    static constexpr float kMaxPitch = 150.0f; // semitones

    HB_TuningTable();
    // The default table, then the sections of a zero-terminated tuning text (null reads as empty).
    explicit HB_TuningTable(const char* text);

    // Applies the note lines of a section's text (the text after its marker) to the table. A value
    // that is missing, has no digits or is not finite is logged with "bad line! found vars: %d"
    // and leaves the note's pitch.
    void readSection(const char* text);

    // Notes outside 0..127 are ignored with a log line.
    void setPitch(int note, float pitch);
    // The entry, at most kMaxPitch; no lower limit. A note outside 0..127 reads the nearest
    // entry (0 or 127).
    float getPitch(int note) const;

  private:
    float mPitch[kNumNotes]; // semitones, indexed by note
};
