/*
 * Builds seeded random event streams and renders them through an active plug-in. randomBlocks lays
 * out block lengths and sorted event times, and for each time addRandomEvent picks an event type
 * and fills it, mostly with plausible values and now and then with ones out of range. run puts
 * silent blocks before each stream and a release of all notes after it, then judges the rendered
 * result. All choices come from the caller's generator, so the order of the draws is part of what
 * a seed reproduces.
 */
#include "q3host/Check/EventChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace q3host
{

namespace
{

constexpr int kBlocksPerStream = 300;
// Also the maximum that run passes to activate, so no generated block may be longer.
constexpr uint32_t kMaxBlock = 1024;

// One draw in ten comes from -1 to 40, of which -1 and 16 to 40 are not MIDI channels; that puts
// about 6 in 100 results out of range.
int16_t anyChannel(std::mt19937_64& r)
{
    return static_cast<int16_t>(randomInt(r, 0, 9) == 0 ? randomInt(r, -1, 40) : randomInt(r, 0, 15));
}
int16_t anyKey(std::mt19937_64& r)
{
    return static_cast<int16_t>(randomInt(r, 0, 9) == 0 ? randomInt(r, -1, 300) : randomInt(r, 24, 100));
}

// size has to be that of the whole event struct, since a reader of the list sees a header and
// learns the length from it.
clap_event_header header(uint32_t size, uint32_t time, uint16_t type)
{
    return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

// Returns the id and writes a value to go with it. With no parameters, or one time in ten, the id
// is made up: either the one just below CLAP_INVALID_ID or a random number, which may still happen
// to exist.
clap_id anyParam(std::mt19937_64& r, const std::vector<ParamInfo>& params, double& value)
{
    if (params.empty() || randomInt(r, 0, 9) == 0)
    {
        value = uniform(r, -10.0, 10.0);
        return randomInt(r, 0, 1) ? CLAP_INVALID_ID - 1 : static_cast<clap_id>(randomInt(r, 0, 1 << 30));
    }
    const ParamInfo& p = params[static_cast<size_t>(randomInt(r, 0, static_cast<int>(params.size()) - 1))];
    const int kind = randomInt(r, 0, 19);
    // Of 20 kinds, 0 gives NaN, 1 and 2 give max plus or minus up to 100, and the other 17 stay in
    // range. With a range of 0 to 1, max minus 0.5 is 0.5, so the second case is not always
    // outside. nextafter makes max itself reachable, as uniform leaves out its upper end.
    value = kind == 0  ? std::numeric_limits<double>::quiet_NaN()
            : kind < 3 ? p.max + uniform(r, 0.0, 100.0) * (randomInt(r, 0, 1) ? 1 : -1)
                       : uniform(r, p.min, std::nextafter(p.max, p.max + 1.0));
    return p.id;
}

void addRandomEvent(std::mt19937_64& r, const std::vector<ParamInfo>& params, uint32_t time, bool transport,
                    InputEventList& events)
{
    // Without a transport the draw stops at 7, so default is not reached. Four of the eight or
    // nine outcomes are notes.
    switch (randomInt(r, 0, transport ? 8 : 7))
    {
    case 0:
    case 1:
    case 2:
    case 3:
    { // notes: on twice as often as off, choke now and then
        clap_event_note n{};
        const int kind = randomInt(r, 0, 5);
        const uint16_t type = kind < 3   ? CLAP_EVENT_NOTE_ON
                              : kind < 5 ? CLAP_EVENT_NOTE_OFF
                                         : CLAP_EVENT_NOTE_CHOKE;
        n.header = header(sizeof(n), time, type);
        n.note_id = randomInt(r, -1, 64);
        n.port_index = static_cast<int16_t>(randomInt(r, 0, 9) == 0 ? randomInt(r, -1, 3) : 0);
        n.channel = anyChannel(r);
        n.key = anyKey(r);
        n.velocity = uniform(r, 0.0, 1.0);
        events.add(n.header);
        break;
    }
    case 4:
    {
        clap_event_param_value p{};
        p.header = header(sizeof(p), time, CLAP_EVENT_PARAM_VALUE);
        p.param_id = anyParam(r, params, p.value);
        // -1 in the note, port, channel and key fields addresses the parameter as a whole, not a
        // single note.
        p.note_id = -1;
        p.port_index = p.channel = p.key = -1;
        events.add(p.header);
        break;
    }
    case 5:
    {
        clap_event_param_mod m{};
        m.header = header(sizeof(m), time, CLAP_EVENT_PARAM_MOD);
        double unused = 0.0;
        m.param_id = anyParam(r, params, unused);
        m.note_id = randomInt(r, -1, 64);
        m.port_index = -1;
        m.channel = static_cast<int16_t>(randomInt(r, 0, 1) ? -1 : anyChannel(r));
        m.key = static_cast<int16_t>(randomInt(r, 0, 1) ? -1 : anyKey(r));
        m.amount = uniform(r, -2.0, 2.0);
        events.add(m.header);
        break;
    }
    case 6:
    {
        clap_event_note_expression x{};
        x.header = header(sizeof(x), time, CLAP_EVENT_NOTE_EXPRESSION);
        // CLAP defines expressions 0 to 6, so -1, 7 and 8 are unknown ones.
        x.expression_id = randomInt(r, -1, 8);
        x.note_id = randomInt(r, -1, 64);
        x.port_index = 0;
        x.channel = anyChannel(r);
        x.key = anyKey(r);
        x.value = uniform(r, -2.0, 3.0);
        events.add(x.header);
        break;
    }
    case 7:
    {
        clap_event_midi m{};
        m.header = header(sizeof(m), time, CLAP_EVENT_MIDI);
        m.port_index = 0;
        // Status bytes stay among the channel messages, below the system range at 0xF0, and the
        // data bytes keep their top bit clear.
        m.data[0] = static_cast<uint8_t>(randomInt(r, 0x80, 0xEF));
        m.data[1] = static_cast<uint8_t>(randomInt(r, 0, 127));
        m.data[2] = static_cast<uint8_t>(randomInt(r, 0, 127));
        events.add(m.header);
        break;
    }
    default:
    {
        clap_event_transport t{};
        t.header = header(sizeof(t), time, CLAP_EVENT_TRANSPORT);
        t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
        t.tempo = uniform(r, 20.0, 300.0);
        t.tsig_num = static_cast<uint16_t>(randomInt(r, 1, 16));
        t.tsig_denom = static_cast<uint16_t>(1 << randomInt(r, 0, 4));
        events.add(t.header);
        break;
    }
    }
}

// Every note on every channel released, then a second of silence.
std::vector<BlockPlan> releaseAll(bool transport)
{
    // 48 blocks of 1024 frames are 49152 frames, or 1.024 s at the 48000 Hz that run uses.
    std::vector<BlockPlan> blocks(48, BlockPlan{kMaxBlock, {}, transport});
    clap_event_note off{};
    off.header = header(sizeof(off), 0, CLAP_EVENT_NOTE_OFF);
    off.note_id = off.port_index = off.channel = off.key = -1;
    blocks[0].events.add(off.header);
    return blocks;
}

} // namespace

std::vector<BlockPlan> EventChecks::randomBlocks(std::mt19937_64& random,
                                                 const std::vector<ParamInfo>& params, int count,
                                                 uint32_t maxFrames, bool transport)
{
    std::vector<BlockPlan> blocks;
    for (int b = 0; b < count; ++b)
    {
        BlockPlan block;
        block.transport = transport;
        // maxFrames must be at least 1. A block of 1 frame forces its event times to 0, as they
        // run up to frames - 1.
        block.frames = static_cast<uint32_t>(randomInt(random, 1, static_cast<int>(maxFrames)));
        std::vector<uint32_t> times(static_cast<size_t>(randomInt(random, 0, 6)));
        for (auto& t : times)
            t = static_cast<uint32_t>(randomInt(random, 0, static_cast<int>(block.frames) - 1));
        // CLAP wants the events of a block in time order; sorting the times first lets the events
        // be added in sequence. Equal times are allowed.
        std::sort(times.begin(), times.end());
        for (uint32_t t : times)
            addRandomEvent(random, params, t, transport, block.events);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void EventChecks::run(CheckContext& c)
{
    auto plugin = c.make("events");
    if (!plugin) return;
    const std::vector<ParamInfo> params = plugin->params();
    if (!c.recorder.expect(plugin->activate(48000.0, 1, kMaxBlock), "events: activate answers true")) return;
    for (bool transport : {false, true})
    {
        const std::string with = transport ? "events with transport" : "events without transport";
        // On the second round this follows the first stream on the same activation, so it also
        // covers the state that stream left.
        const RenderResult quiet =
            plugin->render(std::vector<BlockPlan>(32, BlockPlan{kMaxBlock, {}, transport}));
        c.recorder.expect(outputFault(quiet).empty(), with + ": output with no events is finite and bounded",
                          outputFault(quiet));
        std::vector<BlockPlan> blocks =
            randomBlocks(c.random, params, kBlocksPerStream, kMaxBlock, transport);
        // Appended before the render, so stream and release form one continuous run.
        for (auto& block : releaseAll(transport))
            blocks.push_back(std::move(block));
        const RenderResult result = plugin->render(blocks);
        c.recorder.expect(result.errorBlocks == 0, with + ": every block processes",
                          std::to_string(result.errorBlocks) + " blocks answered error");
        c.recorder.expect(outputFault(result).empty(), with + ": output is finite and bounded",
                          outputFault(result));
        c.recorder.expect(!result.wrongThread, with + ": process runs on the audio thread");
    }
    plugin->deactivate();
    c.expectThreadDiscipline(*plugin, "events");
}

} // namespace q3host
