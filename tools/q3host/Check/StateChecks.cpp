/*
 * Saves a plug-in's state, loads it into other instances and compares values and bytes. The first
 * instance gets random parameter values and supplies the reference bytes for everything after it.
 * A second one loads them and then has to refuse broken streams without changing. A third,
 * separate instance takes damaged streams whose answers do not count, so whatever they do to it
 * cannot disturb the comparisons. All random data comes from c.random, so adding or reordering
 * draws changes what later steps receive.
 */
#include "q3host/Check/StateChecks.h"

#include "q3host/Check/ParamChecks.h"

#include <cmath>
#include <cstring>

namespace q3host
{

namespace
{

// Walks a's parameters and asks b for the same ids, appending to out. Both instances must be alive
// and already hold the values to compare.
void valueMismatches(PluginInstance& a, PluginInstance& b, std::vector<std::string>& out)
{
    for (const ParamInfo& p : a.params())
    {
        double va = 0.0, vb = 0.0;
        const bool ra = a.value(p.id, va), rb = b.value(p.id, vb);
        // Compares the bits, so there is no tolerance and even 0.0 against -0.0 counts as a
        // mismatch. Both values start at 0.0, so two refused reads that write nothing count as
        // equal.
        if (ra != rb || std::memcmp(&va, &vb, sizeof(double)) != 0)
            out.push_back("param " + std::to_string(p.id) + " \"" + p.name + "\" " + std::to_string(va) +
                          " vs " + std::to_string(vb));
    }
}

// Random values for every automatable parameter, so a state that drops one shows it.
void setRandomValues(CheckContext& c, PluginInstance& plugin)
{
    std::vector<std::pair<clap_id, double>> changes;
    for (const ParamInfo& p : plugin.params())
        if ((p.flags & CLAP_PARAM_IS_AUTOMATABLE) && !(p.flags & CLAP_PARAM_IS_READONLY))
            changes.emplace_back(p.id, ParamChecks::testValue(p, uniform(c.random, 0.0, 1.0)));
    // Sent as one flush; stepped values have been rounded by testValue, so 0 to 4 at position 0.6
    // arrives as 2.
    plugin.flushValues(changes);
}

// The instance reads finite values in range and plays a note to finite, bounded output.
std::string usable(PluginInstance& plugin)
{
    for (const ParamInfo& p : plugin.params())
    {
        double v = 0.0;
        if (!plugin.value(p.id, v) || !std::isfinite(v) || v < p.min || v > p.max)
            return "param " + std::to_string(p.id) + " reads " + std::to_string(v);
    }
    if (!plugin.activate(48000.0, 1, 256)) return "activate failed";
    // 64 blocks of 256 frames are 16384 frames, about a third of a second at 48 kHz, and 256 is
    // also the largest block announced to activate.
    std::vector<BlockPlan> blocks(64, BlockPlan{256, {}, false});
    clap_event_note on{};
    on.header = {sizeof(on), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    // -1 is CLAP's value for a note without an id. No note-off follows; the note is simply cut by
    // the deactivation.
    on.note_id = -1;
    on.key = 60;
    on.velocity = 0.8;
    blocks[0].events.add(on.header);
    const RenderResult result = plugin.render(blocks);
    // Done before the result is judged, so each return below leaves the instance inactive.
    plugin.deactivate();
    if (result.errorBlocks > 0) return "process answered error";
    return outputFault(result);
}

// Returns the plug-in's own answer, which the caller wants to be false. The lambda captures
// nothing, as it has to convert to a plain C function pointer.
bool saveToFailingStream(PluginInstance& plugin)
{
    const auto* state = plugin.extension<clap_plugin_state>(CLAP_EXT_STATE);
    clap_ostream refusing{nullptr, [](const clap_ostream*, const void*, uint64_t) -> int64_t { return -1; }};
    return state->save(plugin.plugin(), &refusing);
}

// With a state of 100 bytes the first read yields at most 50 and the second answers -1, so the
// plug-in meets an error after it has already accepted data. The callback finds its progress
// through ctx, because a C callback cannot capture.
bool loadFromFailingStream(PluginInstance& plugin, const std::vector<uint8_t>& bytes)
{
    const auto* state = plugin.extension<clap_plugin_state>(CLAP_EXT_STATE);
    struct Half
    {
        const std::vector<uint8_t>& bytes;
        bool given = false;
    } half{bytes};
    // the first read gets half the state, the next one an error
    clap_istream failing{&half,
                         [](const clap_istream* s, void* buffer, uint64_t size) -> int64_t
                         {
                             auto& h = *static_cast<Half*>(s->ctx);
                             if (h.given) return -1;
                             h.given = true;
                             // Also limited by the size asked for, so the copy never overruns the
                             // plug-in's buffer.
                             const size_t n = std::min<size_t>(size, h.bytes.size() / 2);
                             std::memcpy(buffer, h.bytes.data(), n);
                             return static_cast<int64_t>(n);
                         }};
    return state->load(plugin.plugin(), &failing);
}

// Streams that hold no whole state: each load answers false and leaves the instance as it was
// (it saves the same bytes afterwards).
void checkRefusedStreams(CheckContext& c, PluginInstance& plugin, const std::vector<uint8_t>& saved)
{
    // The reference is what this instance saves now, not the bytes passed in, so the check holds
    // whether or not an earlier load succeeded.
    std::vector<uint8_t> before;
    if (!plugin.saveState(before)) return;
    std::vector<uint8_t> noise(4096);
    for (auto& b : noise)
        b = static_cast<uint8_t>(randomInt(c.random, 0, 255));
    // The cuts are taken from a real state: 101 bytes give streams of 50 and 100. For an empty
    // state the last entry removes nothing, since end() - 1 would be invalid.
    const std::pair<const char*, std::vector<uint8_t>> streams[] = {
        {"an empty stream", {}},
        {"a random stream", noise},
        {"a stream cut in half", {saved.begin(), saved.begin() + static_cast<long>(saved.size() / 2)}},
        {"a stream without its last byte", {saved.begin(), saved.end() - (saved.empty() ? 0 : 1)}}};
    std::vector<std::string> faults;
    for (const auto& [what, bytes] : streams)
    {
        if (plugin.loadState(bytes)) faults.push_back(std::string(what) + " loads");
        std::vector<uint8_t> after;
        // Tested even when the load was refused, because a refusal may come after part of the
        // stream was applied.
        if (!plugin.saveState(after) || after != before)
            faults.push_back(std::string(what) + " changed the state");
    }
    c.recorder.expectNone(faults,
                          "state: an empty, a random and a cut stream are refused and change nothing");
}

void checkDamagedStreams(CheckContext& c, const std::vector<uint8_t>& saved)
{
    auto plugin = c.make("state");
    if (!plugin) return;
    std::vector<std::vector<uint8_t>> streams;
    // Cuts that do not shorten the state are dropped: 4 bytes keep 0, 1, 3, 2 and 3. For an empty
    // state size() - 1 wraps to a huge number, which the same test removes.
    for (size_t cut :
         {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), saved.size() / 2, saved.size() - 1})
        if (cut < saved.size()) streams.emplace_back(saved.begin(), saved.begin() + static_cast<long>(cut));
    for (size_t length : {1, 4, 5, 16, 300, 5000})
    {
        std::vector<uint8_t> noise(length);
        for (auto& b : noise)
            b = static_cast<uint8_t>(randomInt(c.random, 0, 255));
        streams.push_back(noise);
    }
    std::vector<uint8_t> holed = saved; // the real state with NUL bytes and noise inside
    // The first byte is always overwritten, and the step is at least 1, so the loop ends.
    for (size_t i = 0; i < holed.size(); i += 1 + static_cast<size_t>(randomInt(c.random, 0, 64)))
        holed[i] = static_cast<uint8_t>(randomInt(c.random, 0, 3) == 0 ? 0 : randomInt(c.random, 0, 255));
    streams.push_back(holed);
    for (const auto& stream : streams)
        plugin->loadState(stream); // either answer is fine: the instance must survive
    // One instance has taken all the streams in turn, so this judges their combined effect and
    // does not tell which stream caused a fault.
    const std::string fault = usable(*plugin);
    c.recorder.expect(fault.empty(), "state: random and truncated streams leave a usable instance", fault);
    c.expectThreadDiscipline(*plugin, "state (damaged streams)");
}

} // namespace

void StateChecks::run(CheckContext& c)
{
    auto a = c.make("state");
    if (!a) return;
    if (!c.recorder.expect(a->extension<clap_plugin_state>(CLAP_EXT_STATE) != nullptr,
                           "state: the plug-in offers the state extension"))
        return;
    setRandomValues(c, *a);
    std::vector<uint8_t> first, second;
    const bool saved = a->saveState(first) && a->saveState(second);
    if (!c.recorder.expect(saved, "state: save answers true")) return;
    c.recorder.expect(first == second, "state: two saves give identical bytes",
                      std::to_string(first.size()) + " vs " + std::to_string(second.size()) + " bytes");

    // Must be a new instance: in one that already held the values, a load that does nothing would
    // pass.
    auto b = c.make("state");
    if (!b) return;
    if (c.recorder.expect(b->loadState(first), "state: a saved state loads into a fresh instance"))
    {
        std::vector<std::string> mismatches;
        valueMismatches(*a, *b, mismatches);
        c.recorder.expectNone(mismatches, "state: a fresh instance loads every parameter value exactly");
        std::vector<uint8_t> again;
        const bool savedAgain = b->saveState(again);
        c.recorder.expect(savedAgain && again == first, "state: save after load gives identical bytes",
                          std::to_string(first.size()) + " vs " + std::to_string(again.size()) + " bytes");
    }
    // Runs even if the load above failed, as do the stream checks after it.
    checkRefusedStreams(c, *b, first);
    c.recorder.expect(!loadFromFailingStream(*b, first), "state: a stream that fails mid-read is refused");
    c.recorder.expect(!saveToFailingStream(*b), "state: a stream that refuses writes fails the save");
    c.expectThreadDiscipline(*a, "state");
    c.expectThreadDiscipline(*b, "state");
    checkDamagedStreams(c, first);
}

} // namespace q3host
