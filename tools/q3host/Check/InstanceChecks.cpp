/*
 * Checks behaviour that shows when instances are created, activated and dropped the way hosts do
 * it: files written during a scan, extension pointers, output across sample rates, and the
 * reporting of note ends. Each check makes its own instances through CheckContext::make, so a
 * failure in one does not stop the next. The two note checks share a pattern: start notes in the
 * first block, send the ending event at kEndBlock, and compare the note ends that render collects
 * with the notes started. They apply to instruments only.
 */
#include "q3host/Check/InstanceChecks.h"

#include "q3host/Clap/PluginLog.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace q3host
{

namespace
{

// Points the user's folders (HOME and the XDG folders) at an empty temporary folder for the
// object's life, then restores them and removes the folder.
class EmptyUserFolders
{
  public:
    // mkdtemp rewrites pattern in place, hence the writable array. If it fails, mRoot and mSaved
    // stay empty and the destructor changes nothing.
    EmptyUserFolders()
    {
        char pattern[] = "/tmp/q3host-scan-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        mRoot = pattern;
        for (const char* name : kVariables)
        {
            // The old value is copied before setenv, which may invalidate the pointer from getenv.
            // nullopt records a variable that was not set, so it can be unset again rather than
            // left empty.
            const char* old = std::getenv(name);
            mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, (mRoot / name).c_str(), 1);
        }
    }
    ~EmptyUserFolders()
    {
        for (const auto& [name, value] : mSaved)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        // The error_code overload keeps remove_all from throwing filesystem errors out of the
        // destructor.
        std::error_code error;
        if (!mRoot.empty()) fs::remove_all(mRoot, error);
    }
    bool ready() const { return !mRoot.empty(); }
    // everything below the folder, files and folders alike
    std::vector<std::string> written() const
    {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(mRoot, error); !error && it != fs::end(it);
             it.increment(error))
            found.push_back(fs::relative(it->path(), mRoot).string());
        return found;
    }

  private:
    // Each name doubles as a path below the temporary root, such as HOME, which is not created
    // here; a plug-in that merely creates its folder is therefore noticed.
    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                 "XDG_DATA_DIRS"};
    fs::path mRoot;
    std::vector<std::pair<const char*, std::optional<std::string>>> mSaved;
};

void checkQuietScan(CheckContext& c)
{
    // Must be declared before plugin: locals die in reverse order, so the instance is gone before
    // the real folders come back.
    EmptyUserFolders folders;
    if (!c.recorder.expect(folders.ready(), "scanning: a temporary folder for the user's folders")) return;
    auto plugin = c.make("scanning");
    if (!plugin) return;
    c.recorder.expectNone(folders.written(),
                          "scanning: create and init write nothing into the user's folders");
    // Destroyed by hand so that the second listing covers destroy. Files from the first step are
    // still there and would fail this check too.
    plugin.reset();
    c.recorder.expectNone(folders.written(), "scanning: destroying a scanned instance writes nothing");
}

// Compares the returned pointers, not what they point to. A null answer is accepted but has to
// stay null, also for the made-up id at the end of the list.
void checkStableExtensions(CheckContext& c)
{
    auto plugin = c.make("extensions");
    if (!plugin) return;
    const char* ids[] = {CLAP_EXT_AUDIO_PORTS,
                         CLAP_EXT_AUDIO_PORTS_CONFIG,
                         CLAP_EXT_CONFIGURABLE_AUDIO_PORTS,
                         CLAP_EXT_NOTE_PORTS,
                         CLAP_EXT_PARAMS,
                         CLAP_EXT_STATE,
                         CLAP_EXT_LATENCY,
                         CLAP_EXT_TIMER_SUPPORT,
                         CLAP_EXT_THREAD_POOL,
                         CLAP_EXT_VOICE_INFO,
                         CLAP_EXT_RENDER,
                         CLAP_EXT_GUI,
                         CLAP_EXT_SURROUND,
                         CLAP_EXT_REMOTE_CONTROLS,
                         CLAP_EXT_POSIX_FD_SUPPORT,
                         "q3host.no-such-extension"};
    auto answers = [&]
    {
        std::vector<const void*> out;
        for (const char* id : ids)
            out.push_back(plugin->plugin()->get_extension(plugin->plugin(), id));
        return out;
    };
    const std::vector<const void*> first = answers();
    std::vector<std::string> changed;
    auto compare = [&](const char* when)
    {
        const std::vector<const void*> now = answers();
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != first[i]) changed.push_back(std::string(ids[i]) + " " + when);
    };
    compare("asked again");
    // If activation fails, only the comparison while active is left out.
    if (plugin->activate(48000.0, 1, 512))
    {
        compare("while active");
        plugin->deactivate();
    }
    compare("after deactivation");
    c.recorder.expectNone(changed, "extensions: get_extension answers the same every time");
}

void checkSampleRates(CheckContext& c, const PluginLog& log)
{
    for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        const std::string at = "sample rates: at " + std::to_string(static_cast<int>(rate)) + " Hz";
        auto plugin = c.make(at);
        if (!plugin) continue;
        // Set before activate; the log is read after deactivate, so failures logged while
        // rendering count as well.
        const long mark = log.mark();
        if (!c.recorder.expect(plugin->activate(rate, 1, 512), at + ": activate answers true")) continue;
        // At 48000 Hz, 4800 / 512 is 9.375, cut to 9, plus 1: 10 blocks or 5120 frames. The added
        // block makes up for the cut, so 0.1 s is covered.
        std::vector<BlockPlan> blocks(static_cast<size_t>(rate * 0.1 / 512) + 1, BlockPlan{512, {}, false});
        clap_event_note on{};
        on.header = {sizeof(on), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
        on = {on.header, 1, 0, 0, 60, 0.8};
        blocks[0].events.add(on.header);
        const RenderResult result = plugin->render(blocks);
        plugin->deactivate();
        c.recorder.expect(result.errorBlocks == 0 && outputFault(result).empty(),
                          at + ": a note renders finite, bounded output", outputFault(result));
        c.recorder.expectNone(log.linesSince(mark, "fail"), at + ": activation logs no failure");
    }
}

// One way notes end: the notes it starts (at the first block) and the event that ends them.
struct NoteEndCase
{
    const char* what;
    // Note ids must be unique within a case, since noteEndFaults looks the starts up by id.
    std::vector<clap_event_note> starts;
    std::vector<clap_event_note> ends; // sent at kEndBlock
};

constexpr uint32_t kNoteBlock = 256;
// At 48000 Hz, 40 blocks of 256 frames give the notes 10240 frames, about 213 ms, before the
// ending event.
constexpr size_t kEndBlock = 40;

clap_event_note noteEvent(uint16_t type, int32_t id, int16_t port, int16_t channel, int16_t key)
{
    return {{sizeof(clap_event_note), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0}, id, port, channel, key, 0.8};
}

std::vector<NoteEndCase> noteEndCases()
{
    // 64 notes, ids 100 to 163 on keys 36 to 99, all start at once. A plug-in with fewer voices
    // has to report ends for the notes it steals as well as for those the note-off releases.
    NoteEndCase steal{"a steal (more notes than voices), then a wildcard note-off", {}, {}};
    for (int32_t i = 0; i < 64; ++i)
        steal.starts.push_back(noteEvent(CLAP_EVENT_NOTE_ON, 100 + i, 0, 0, static_cast<int16_t>(36 + i)));
    steal.ends.push_back(noteEvent(CLAP_EVENT_NOTE_OFF, -1, -1, -1, -1));
    return {
        {"its note-off",
         {noteEvent(CLAP_EVENT_NOTE_ON, 1, 0, 0, 60)},
         {noteEvent(CLAP_EVENT_NOTE_OFF, 1, 0, 0, 60)}},
        {"a note-off for every key of its channel",
         {noteEvent(CLAP_EVENT_NOTE_ON, 2, 0, 3, 62), noteEvent(CLAP_EVENT_NOTE_ON, 3, 0, 3, 65)},
         {noteEvent(CLAP_EVENT_NOTE_OFF, -1, 0, 3, -1)}},
        {"a wildcard note-off",
         {noteEvent(CLAP_EVENT_NOTE_ON, 4, 0, 1, 64), noteEvent(CLAP_EVENT_NOTE_ON, 5, 0, 2, 67)},
         {noteEvent(CLAP_EVENT_NOTE_OFF, -1, -1, -1, -1)}},
        steal,
    };
}

// The offences of one case: each started note must end exactly once, with its own fields.
std::vector<std::string> noteEndFaults(const NoteEndCase& k, const std::vector<clap_event_note>& ends)
{
    // An end that matches no start in id, port, channel and key is reported and not counted. So if
    // note 1 on key 60 ends with key 61, there are two faults: the wrong end, and note 1 having
    // ended 0 times.
    std::vector<std::string> faults;
    std::map<int32_t, int> count;
    for (const clap_event_note& e : ends)
    {
        const auto start = std::find_if(k.starts.begin(), k.starts.end(),
                                        [&](const clap_event_note& s) { return s.note_id == e.note_id; });
        if (start == k.starts.end() || start->port_index != e.port_index || start->channel != e.channel ||
            start->key != e.key)
            faults.push_back(std::string(k.what) + ": an end names note " + std::to_string(e.note_id) +
                             " port " + std::to_string(e.port_index) + " channel " +
                             std::to_string(e.channel) + " key " + std::to_string(e.key));
        else
            ++count[e.note_id];
    }
    // count[] creates a zero entry for a note with no end, so missing and doubled ends are both
    // found here.
    for (const clap_event_note& s : k.starts)
        if (count[s.note_id] != 1)
            faults.push_back(std::string(k.what) + ": note " + std::to_string(s.note_id) + " ended " +
                             std::to_string(count[s.note_id]) + " times");
    return faults;
}

void checkNoteEnds(CheckContext& c)
{
    if (!c.instrument) return;
    std::vector<std::string> faults;
    bool reportsEnds = false; // note-end events are optional: a plug-in may send none at all
    for (const NoteEndCase& k : noteEndCases())
    {
        auto plugin = c.make("note ends");
        if (!plugin || !plugin->activate(48000.0, 1, kNoteBlock)) continue;
        std::vector<BlockPlan> blocks(kEndBlock + 1, BlockPlan{kNoteBlock, {}, false});
        for (const clap_event_note& s : k.starts)
            blocks.front().events.add(s.header);
        for (const clap_event_note& e : k.ends)
            blocks.back().events.add(e.header);
        std::vector<clap_event_note> ends = plugin->render(blocks).noteEnds;
        // the tail: until every note ended, at most ten seconds
        for (int second = 0; second < 10 && ends.size() < k.starts.size(); ++second)
        {
            // 48000 / 256 is cut to 187 blocks, or 47872 frames, just under a second per turn.
            const auto more =
                plugin->render(std::vector<BlockPlan>(48000 / kNoteBlock, BlockPlan{kNoteBlock, {}, false}))
                    .noteEnds;
            ends.insert(ends.end(), more.begin(), more.end());
        }
        // One reported end in any case is enough to hold the plug-in to all of them. Without one,
        // the faults gathered are all missing ends, and no check is recorded.
        reportsEnds = reportsEnds || !ends.empty();
        const auto found = noteEndFaults(k, ends);
        faults.insert(faults.end(), found.begin(), found.end());
    }
    if (reportsEnds)
        c.recorder.expectNone(faults,
                              "note ends: every note ends once, with its note id, port, channel and key");
}

// A choke ends its note at once, with no release (the CLAP ABI): a plug-in that reports note
// ends reports this one within the choke's block or the next.
void checkChoke(CheckContext& c)
{
    if (!c.instrument) return;
    auto plugin = c.make("choke");
    if (!plugin || !plugin->activate(48000.0, 1, kNoteBlock)) return;
    // 42 blocks, numbered 0 to 41: the choke goes out in block 40, which leaves block 41 as the
    // one more it may take.
    std::vector<BlockPlan> blocks(kEndBlock + 2, BlockPlan{kNoteBlock, {}, false});
    blocks.front().events.add(noteEvent(CLAP_EVENT_NOTE_ON, 7, 0, 0, 60).header);
    blocks[kEndBlock].events.add(noteEvent(CLAP_EVENT_NOTE_CHOKE, 7, 0, 0, 60).header);
    const std::vector<clap_event_note> ends = plugin->render(blocks).noteEnds;
    // a plug-in that reports no note ends at all has nothing to show here
    std::vector<BlockPlan> tail(48000 / kNoteBlock, BlockPlan{kNoteBlock, {}, false});
    // The tail is rendered only if no end has come yet. An end that turns up there shows that the
    // plug-in does report them, so the check goes on and fails, as ends is still empty.
    if (ends.empty() && plugin->render(tail).noteEnds.empty()) return;
    c.recorder.expect(ends.size() == 1 && ends.front().note_id == 7,
                      "note ends: a choke ends its note within two blocks, with no release");
}

} // namespace

// checkQuietScan has put the user's folders back before the later checks create their instances.
void InstanceChecks::run(CheckContext& c, const PluginLog& log)
{
    checkQuietScan(c);
    checkStableExtensions(c);
    checkSampleRates(c, log);
    checkNoteEnds(c);
    checkChoke(c);
}

} // namespace q3host
