/* What q3host plays: notes and parameter changes at times in seconds, from the command line or a
   MIDI file, cut into host blocks of CLAP events. Text forms (command line):
     note   KEY[:START[:LENGTH[:VELOCITY[:END]]]]  seconds, velocity 0..1   ("60:0.5:1:0.8")
            END "off" (the default) releases the note, "choke" ends it at once
     param  NAME=VALUE[@SECONDS]                 a value, at 0 when no time is given
     ramp   NAME=FROM:TO@START:END               a value event per block from START to END
   NAME is a parameter id, a parameter name or "module/name"; the caller resolves it. */
#pragma once

#include "q3host/Clap/PluginInstance.h"

#include <cstdint>
#include <string>
#include <vector>

namespace q3host
{

struct ScoreEvent
{
    enum class Kind
    {
        NoteOn,
        NoteOff,
        Choke,
        Param
    };
    double seconds = 0.0;
    Kind kind = Kind::NoteOn;
    int16_t channel = 0;
    int16_t key = 0;
    double velocity = 0.0; // 0..1
    clap_id param = CLAP_INVALID_ID;
    double value = 0.0;
};

// A parameter change named by text, before its name is resolved to an id.
struct ParamSpec
{
    std::string name;
    double from = 0.0, to = 0.0;
    double start = 0.0, end = 0.0; // end > start: a ramp
};

class Score
{
  public:
    // false with error set for malformed text or values out of range
    static bool parseNote(const std::string& text, Score& into, std::string& error);
    static bool parseNotes(const std::string& list, Score& into, std::string& error); // blanks or commas
    static bool parseParam(const std::string& text, ParamSpec& out, std::string& error);
    static bool parseRamp(const std::string& text, ParamSpec& out, std::string& error);

    void add(const ScoreEvent& e) { mEvents.push_back(e); }
    void addParam(clap_id id, const ParamSpec& spec, double sampleRate, uint32_t blockFrames);
    const std::vector<ScoreEvent>& events() const { return mEvents; }
    double endSeconds() const; // the last event's time
    bool empty() const { return mEvents.empty(); }

    // Host blocks of blockFrames covering the score and tailSeconds after its last event.
    std::vector<BlockPlan> blocks(double sampleRate, uint32_t blockFrames, double tailSeconds) const;

  private:
    std::vector<ScoreEvent> mEvents;
};

} // namespace q3host
