#pragma once
/* Display names that many units share: option lists of integer parameters and property editors
   point into these tables. Each is a constant array of 32-byte fields (at most 31 characters and
   a zero), constant-initialised, so they are complete before any code runs and every thread may
   read them without a lock. Indices are stored in presets: never reorder rows. */

using HB_Name32 = char[32];

// MIDI assignments
constexpr int kNumMidiAssignModeNames = 15;
constexpr int kNumMidiLearnModeNames = 8; // the MIDI-learn mode offers the first eight modes
extern const HB_Name32 kMidiAssignModeNames[kNumMidiAssignModeNames];

constexpr int kNumMidiControllerKindNames = 4;
extern const HB_Name32 kMidiControllerKindNames[kNumMidiControllerKindNames];

constexpr int kNumMidiChannelNames = 16; // "1" to "16"
extern const HB_Name32 kMidiChannelNames[kNumMidiChannelNames];

// "1" to "127", then row 127 + n names the 14-bit pair of controllers n and n + 32 ("00+32").
constexpr int kNumMidiControllerNumberNames = 159;
extern const HB_Name32 kMidiControllerNumberNames[kNumMidiControllerNumberNames];

// The last row is empty and ends the list: blend properties range over 0 to kMaxBlendMode.
constexpr int kNumBlendModeNames = 16;
constexpr int kMaxBlendMode = 14;
extern const HB_Name32 kBlendModeNames[kNumBlendModeNames];

// The drawing context's interpolation filters for scaled compositing; the empty last row ends the list.
constexpr int kNumInterpolationNames = 9;
extern const HB_Name32 kInterpolationNames[kNumInterpolationNames];

// In the order of the swing note-length table.
constexpr int kNumNoteLengthNames = 24;
extern const HB_Name32 kNoteLengthNames[kNumNoteLengthNames];

constexpr int kNumOffOnNames = 2;
extern const HB_Name32 kOffOnNames[kNumOffOnNames];
