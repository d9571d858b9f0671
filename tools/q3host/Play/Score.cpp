/*
 * Turns note, parameter and ramp texts into events timed in seconds, and those into blocks of CLAP
 * events timed in frames. The parsers check a text completely before using it; notes go straight
 * into the score, while parameter changes come back as a ParamSpec, to be added through addParam
 * once the caller knows the id. Events may be added in any time order, since blocks sorts a copy
 * and leaves the score as it was.
 */
#include "q3host/Play/Score.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace q3host
{

namespace
{

// The number must fill the whole text: "1.5x", " 1" and an empty string are refused. from_chars
// also reads "inf" and "nan", which the finite test turns away, so the range checks of the callers
// see ordinary numbers.
bool readNumber(const std::string& text, double& out)
{
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && at == end && std::isfinite(out);
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline yields nothing after a closing separator. The empty part is added by hand so that
    // "60:" becomes "60" and "", and the empty number is then refused instead of overlooked.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// "A:B" into two numbers
bool readPair(const std::string& text, double& a, double& b)
{
    const auto parts = split(text, ':');
    return parts.size() == 2 && readNumber(parts[0], a) && readNumber(parts[1], b);
}

// time is the frame offset inside the block, not in the score. A note_id of -1 means none is
// given, so a note-off finds its note by port, channel and key.
clap_event_note noteEvent(uint16_t type, uint32_t time, const ScoreEvent& e)
{
    clap_event_note n{};
    n.header = {sizeof(n), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    n.note_id = -1;
    n.port_index = 0;
    n.channel = e.channel;
    n.key = e.key;
    n.velocity = e.velocity;
    return n;
}

clap_event_param_value paramEvent(uint32_t time, const ScoreEvent& e)
{
    clap_event_param_value p{};
    p.header = {sizeof(p), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    p.param_id = e.param;
    p.note_id = -1;
    // In CLAP -1 matches everything: the value goes to the parameter as a whole and not to a
    // single note.
    p.port_index = p.channel = p.key = -1;
    p.value = e.value;
    return p;
}

} // namespace

bool Score::parseNote(const std::string& text, Score& into, std::string& error)
{
    const auto parts = split(text, ':');
    // Fields left out keep these values: "60" sounds from 0 to 1 s at velocity 0.8, and "60:0.5:1"
    // ends at 1.5 s.
    double field[4] = {0.0, 0.0, 1.0, 0.8}; // key, start, length, velocity
    bool ok = !parts.empty() && parts.size() <= 5;
    for (size_t i = 0; ok && i < std::min<size_t>(parts.size(), 4); ++i)
        ok = readNumber(parts[i], field[i]);
    const bool choke = parts.size() == 5 && parts[4] == "choke";
    if (parts.size() == 5 && !choke && parts[4] != "off") ok = false;
    // The floor test refuses a key such as 60.5, and the range makes the cast to int16_t below
    // lossless.
    if (!ok || field[0] < 0 || field[0] > 127 || field[0] != std::floor(field[0]) || field[1] < 0 ||
        field[2] <= 0 || field[3] < 0 || field[3] > 1)
    {
        error = "bad note \"" + text +
                "\": expected KEY[:START[:LENGTH[:VELOCITY[:off|choke]]]] with key 0..127, "
                "start >= 0 s, length > 0 s, velocity 0..1";
        return false;
    }
    ScoreEvent on;
    on.kind = ScoreEvent::Kind::NoteOn;
    on.seconds = field[1];
    on.key = static_cast<int16_t>(field[0]);
    on.velocity = field[3];
    ScoreEvent off = on;
    off.kind = choke ? ScoreEvent::Kind::Choke : ScoreEvent::Kind::NoteOff;
    off.seconds = field[1] + field[2];
    off.velocity = 0.0;
    // Nothing is added before this point, so a malformed note leaves the score unchanged.
    into.add(on);
    into.add(off);
    return true;
}

// Stops at the first bad note, with the ones before it already in the score. A list of nothing but
// blanks and commas is an error too.
bool Score::parseNotes(const std::string& list, Score& into, std::string& error)
{
    std::string spaced = list;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream in(spaced);
    std::string note;
    bool any = false;
    while (in >> note)
    {
        if (!parseNote(note, into, error)) return false;
        any = true;
    }
    if (!any) error = "no notes in \"" + list + "\"";
    return any;
}

bool Score::parseParam(const std::string& text, ParamSpec& out, std::string& error)
{
    // The last '=' splits name from value, and '@' is searched for after it, so a name may contain
    // both: "a@b=0.5@2" sets "a@b" to 0.5 at 2 s.
    const size_t eq = text.rfind('=');
    const size_t at = text.find('@', eq == std::string::npos ? 0 : eq);
    out = {};
    bool ok = eq != std::string::npos && eq > 0;
    if (ok)
    {
        out.name = text.substr(0, eq);
        ok = readNumber(text.substr(eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1),
                        out.from);
        if (ok && at != std::string::npos) ok = readNumber(text.substr(at + 1), out.start) && out.start >= 0;
    }
    // Equal ends mark a single value; addParam tells it from a ramp by them.
    out.to = out.from;
    out.end = out.start;
    if (!ok) error = "bad parameter \"" + text + "\": expected NAME=VALUE[@SECONDS]";
    return ok;
}

bool Score::parseRamp(const std::string& text, ParamSpec& out, std::string& error)
{
    const size_t eq = text.rfind('=');
    const size_t at = text.find('@', eq == std::string::npos ? 0 : eq);
    out = {};
    bool ok = eq != std::string::npos && eq > 0 && at != std::string::npos;
    if (ok)
    {
        out.name = text.substr(0, eq);
        // The end must lie strictly after the start, as addParam divides by the difference.
        ok = readPair(text.substr(eq + 1, at - eq - 1), out.from, out.to) &&
             readPair(text.substr(at + 1), out.start, out.end) && out.start >= 0 && out.end > out.start;
    }
    if (!ok) error = "bad ramp \"" + text + "\": expected NAME=FROM:TO@START:END with END > START >= 0";
    return ok;
}

void Score::addParam(clap_id id, const ParamSpec& spec, double sampleRate, uint32_t blockFrames)
{
    ScoreEvent e;
    e.kind = ScoreEvent::Kind::Param;
    e.param = id;
    if (spec.end <= spec.start)
    {
        e.seconds = spec.start;
        e.value = spec.from;
        add(e);
        return;
    }
    const double step = blockFrames / sampleRate;
    // Runs up to one step past the end so that a last event lands on the end with the target
    // value. With blocks of 10 ms, a ramp from 0 to 1 over 0..0.025 s gives 0, 0.4, 0.8 and 1 at
    // 0, 0.01, 0.02 and 0.025 s. blockFrames must be above zero, or t would never advance.
    for (double t = spec.start; t < spec.end + step; t += step)
    {
        const double x = std::min(1.0, (t - spec.start) / (spec.end - spec.start));
        e.seconds = std::min(t, spec.end);
        e.value = spec.from + (spec.to - spec.from) * x;
        add(e);
    }
}

double Score::endSeconds() const
{
    double end = 0.0;
    for (const auto& e : mEvents)
        end = std::max(end, e.seconds);
    return end;
}

std::vector<BlockPlan> Score::blocks(double sampleRate, uint32_t blockFrames, double tailSeconds) const
{
    std::vector<ScoreEvent> sorted = mEvents;
    // stable: at one time, earlier lines of the score come first (a note-off before a re-struck note)
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScoreEvent& a, const ScoreEvent& b) { return a.seconds < b.seconds; });
    // the blocks reach past the last event's frame: a note-off at the very end still goes out
    const auto lastFrame = static_cast<uint64_t>(std::llround(endSeconds() * sampleRate));
    // With the last event at 1.5 s, 48000 Hz and no tail, the time alone gives 72000 frames,
    // numbered 0 to 71999; the note-off on frame 72000 needs one more.
    const auto total = std::max(static_cast<uint64_t>(std::ceil((endSeconds() + tailSeconds) * sampleRate)),
                                mEvents.empty() ? 0 : lastFrame + 1);
    std::vector<BlockPlan> out;
    size_t next = 0;
    // An empty score without a tail still gives one block of one frame.
    for (uint64_t start = 0; start < std::max<uint64_t>(total, 1); start += blockFrames)
    {
        BlockPlan block;
        block.frames =
            static_cast<uint32_t>(std::min<uint64_t>(blockFrames, std::max<uint64_t>(total, 1) - start));
        // next carries over from block to block, so each event is handed out once. In the case
        // above, with blocks of 512, the last block starts at 71680, holds 321 frames and has the
        // note-off at offset 320.
        for (; next < sorted.size(); ++next)
        {
            const auto frame = static_cast<uint64_t>(std::llround(sorted[next].seconds * sampleRate));
            // Sorted by time, the later events lie no earlier than this one, so the rest can wait
            // for the next block.
            if (frame >= start + block.frames) break;
            const auto time = static_cast<uint32_t>(frame - std::min(frame, start));
            const ScoreEvent& e = sorted[next];
            if (e.kind == ScoreEvent::Kind::Param)
                block.events.add(paramEvent(time, e).header);
            else
                block.events.add(noteEvent(e.kind == ScoreEvent::Kind::NoteOn  ? CLAP_EVENT_NOTE_ON
                                           : e.kind == ScoreEvent::Kind::Choke ? CLAP_EVENT_NOTE_CHOKE
                                                                               : CLAP_EVENT_NOTE_OFF,
                                           time, e)
                                     .header);
        }
        out.push_back(std::move(block));
    }
    return out;
}

} // namespace q3host
