/* A standard MIDI file reader for q3host: formats 0 and 1, running status, the tempo map (tempo
   meta events from any track), pulses per quarter note or SMPTE time division. Note-ons and
   note-offs become score events in seconds; other messages, system exclusive and meta events are
   skipped by their lengths. A damaged file gives one error line and no events. */
#pragma once

#include "q3host/Play/Score.h"

#include <cstdint>
#include <string>
#include <vector>

namespace q3host
{

class MidiFile
{
  public:
    // Adds the file's notes to score; false with error set when the bytes are no readable file.
    static bool parse(const std::vector<uint8_t>& bytes, Score& score, std::string& error);
    static bool read(const std::string& path, Score& score, std::string& error);
};

} // namespace q3host
