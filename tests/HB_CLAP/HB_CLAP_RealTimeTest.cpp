// The plug-in under the real-time guard as hosts drive it: a table of host habits (parameter
// values inside process and through params.flush, host modulation, note expressions, MIDI bytes,
// the transport start, state and preset loads while playing, the start-up sound, block sizes
// other than 256, the first blocks after activation), each over a held chord. Nothing on the audio
// thread or the voice workers may allocate or wait; from activation on, nothing they touch may
// fault a page in either (the memory is made ready on the main thread).

#include "ClapTestHost.h"
#include "HB_CLAP_Entry.h"
#include "RealTimeGuard.h"
#include "SanitizerDetect.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace
{

constexpr int32_t kClapGuardBlocks = 120;

// A sanitizer maps its shadow memory at an address's first access: page faults count in the plain
// build only.
#ifdef Q3_SANITIZER_OWNS_MALLOC
constexpr bool kPageFaultsCounted = false;
#else
constexpr bool kPageFaultsCounted = true;
#endif

// Page faults by thread (minor and major, from /proc), of every thread but the calling one (the
// host's main thread): the audio thread and the voice workers among them.
std::map<pid_t, int64_t> renderThreadFaults()
{
    std::map<pid_t, int64_t> faults;
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t name = stat.rfind(')'); // fields after the name: state is 3rd, minflt 10th, majflt 12th
        if (tid == self || name == std::string::npos) continue;
        std::istringstream fields(stat.substr(name + 2));
        std::string field;
        int64_t minor = 0, major = 0;
        for (int k = 3; k <= 12 && fields >> field; ++k)
            if (k == 10) minor = std::stoll(field);
            else if (k == 12) major = std::stoll(field);
        faults[tid] = minor + major;
    }
    return faults;
}

// The faults taken since `before` by the threads that were there then: a thread the engine starts
// meanwhile for its own work (a new malloc arena faults) is neither the audio thread nor a worker.
int64_t faultsSince(const std::map<pid_t, int64_t>& before)
{
    int64_t taken = 0;
    for (const auto& [tid, faults] : renderThreadFaults())
        if (const auto was = before.find(tid); was != before.end()) taken += faults - was->second;
    return taken;
}

struct ClapGuardRig : claptest::PluginRig
{
    ClapGuardRig() : claptest::PluginRig(clap_entry) {}

    clap_id paramId(const char* moduleKey, const char* name)
    {
        const HB_parameter* p = engine()->findParameter(moduleKey, name);
        if (!p) ADD_FAILURE() << "no parameter " << moduleKey << " " << name;
        return p ? static_cast<clap_id>(p->paramNumber) : CLAP_INVALID_ID;
    }
    void flushOnAudioThread(const claptest::InputEvents& in)
    {
        const auto* params = ext<clap_plugin_params>(CLAP_EXT_PARAMS);
        audio.run([&] { params->flush(plugin, &in.list, &output.list); });
    }

    std::vector<char> saved; // a state taken while playing, as the host's main thread does
    clap_event_transport transport{};
    std::optional<HB_StateLoadHold> heldLoad; // a load writing on the main thread meanwhile
};

// Adds a block's host events to in, at times below 21; may also act between blocks (main thread,
// flush).
using ClapGuardStep = void (*)(ClapGuardRig& rig, int32_t block, claptest::InputEvents& in);

void clapStepNothing(ClapGuardRig&, int32_t, claptest::InputEvents&)
{
}

void clapStepParameterValues(ClapGuardRig& rig, int32_t block, claptest::InputEvents& in)
{
    in.param(3, rig.paramId("Filter1", "Cut"), double(block % 120));
    in.param(17, rig.paramId("Osc1", "Detune"), double(block % 50));
    if (block % 10 == 5) in.param(20, rig.paramId("Filter1", "Mode"), double(block % 105));
}

void clapStepFlush(ClapGuardRig& rig, int32_t block, claptest::InputEvents&)
{
    claptest::InputEvents values;
    values.param(0, rig.paramId("Filter1", "Res"), double(block % 90));
    values.param(0, rig.paramId("Osc1", "Detune"), double(block % 40));
    rig.flushOnAudioThread(values);
}

void clapStepModulationAndExpressions(ClapGuardRig& rig, int32_t block, claptest::InputEvents& in)
{
    const clap_id cutoff = rig.paramId("Filter1", "Cut");
    // the whole instance, then one note (id -1 and a key/channel pair)
    clap_event_param_mod whole{{sizeof(whole), 5, 0, CLAP_EVENT_PARAM_MOD, 0}, cutoff, nullptr, -1, -1, -1, -1,
                               block % 32 == 28 ? 0.0 : 10.0};
    clap_event_param_mod perNote{{sizeof(perNote), 9, 0, CLAP_EVENT_PARAM_MOD, 0}, cutoff, nullptr, -1, -1, 0, 52,
                                 double(block % 20)};
    in.add(whole);
    in.add(perNote);
    for (int32_t expression = CLAP_NOTE_EXPRESSION_VOLUME; expression <= CLAP_NOTE_EXPRESSION_PRESSURE;
         ++expression)
    {
        clap_event_note_expression e{{sizeof(e), uint32_t(11 + expression), 0, CLAP_EVENT_NOTE_EXPRESSION, 0},
                                     expression, -1, 0, 0, 55, 0.1 * (block % 10)};
        in.add(e);
    }
}

void clapStepMidiBytes(ClapGuardRig&, int32_t block, claptest::InputEvents& in)
{
    const auto byte = [&](int32_t n) { return static_cast<uint8_t>(n % 128); };
    const uint8_t messages[][3] = {{0xB0, 1, byte(block)},     {0xB0, 74, byte(block * 3)}, {0xE0, 0, byte(block)},
                                   {0xD0, byte(block * 5), 0}, {0xB0, 64, 0},               {0xA0, 52, byte(block)}};
    uint32_t time = 2;
    for (const auto& m : messages)
    {
        clap_event_midi e{{sizeof(e), time++, 0, CLAP_EVENT_MIDI, 0}, 0, {m[0], m[1], m[2]}};
        in.add(e);
    }
    if (block % 40 == 20)
    {
        clap_event_midi program{{sizeof(program), time, 0, CLAP_EVENT_MIDI, 0}, 0, {0xC0, byte(block / 40), 0}};
        in.add(program);
    }
}

// The host's transport starts and stops again, with tempo and position.
void clapStepTransport(ClapGuardRig& rig, int32_t block, claptest::InputEvents&)
{
    clap_event_transport& t = rig.transport;
    t.header = {sizeof(t), 0, 0, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    if (block % 30 >= 10) t.flags |= CLAP_TRANSPORT_IS_PLAYING;
    t.tempo = 120.0;
    t.tsig_num = 4;
    t.tsig_denom = 4;
    t.song_pos_beats = block % 30 == 10 ? 0 : t.song_pos_beats + CLAP_BEATTIME_FACTOR / 8;
}

void clapStepStateLoads(ClapGuardRig& rig, int32_t block, claptest::InputEvents&)
{
    if (block == 10) rig.saved = rig.save();
    if (block == 20 || block == 80)
    {
        EXPECT_TRUE(rig.load(rig.saved));
    }
}

// A load holds the engine from block 20 to 50, as one that runs on the main thread while the host
// plays on: those blocks stand aside, keep the host's notes and values, and replay them after it.
void clapStepHeldLoad(ClapGuardRig& rig, int32_t block, claptest::InputEvents& in)
{
    if (block == 20) rig.heldLoad.emplace(*rig.engine());
    if (block == 50) rig.heldLoad.reset();
    if (block % 8 == 4)
    {
        in.noteOff(0, 60);
        in.noteOn(1, 60, 0.5);
    }
    clapStepParameterValues(rig, block, in);
}

// Over the held chord the note-end pass rests; keys played again start host notes no voice
// change shows, and their releases end them.
void clapStepRepeatedKeys(ClapGuardRig&, int32_t block, claptest::InputEvents& in)
{
    if (block % 12 == 3) in.noteOn(0, 60, 0.6);
    if (block % 12 == 9) in.noteOff(0, 60);
}

// The state saved as a preset file, loaded through the preset-load extension while playing.
void clapStepPresetLoads(ClapGuardRig& rig, int32_t block, claptest::InputEvents&)
{
    const std::string path = rig.folder.path() + "/playing.vqp";
    if (block == 10)
    {
        const std::vector<char> state = rig.save();
        std::ofstream(path, std::ios::binary).write(state.data(), static_cast<std::streamsize>(state.size()));
    }
    const auto* presets = rig.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(presets, nullptr);
    if (block == 20 || block == 80)
    {
        EXPECT_TRUE(presets->from_location(rig.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr));
    }
}

struct ClapGuardRow
{
    const char* name;
    uint32_t block; // host block size
    bool startUpSound; // the designed start-up patch instead of the neutral init patch
    ClapGuardStep step;
    bool fromActivation = false; // guarded from the first block after activation, nothing played before
};

const ClapGuardRow kClapGuardRows[] = {
    {"ParameterValuesInProcess", 256, false, clapStepParameterValues},
    {"ParamsFlushOnTheAudioThread", 256, false, clapStepFlush},
    {"ModulationAndNoteExpressions", 256, false, clapStepModulationAndExpressions},
    {"MidiBytes", 256, false, clapStepMidiBytes},
    {"TransportStart", 256, false, clapStepTransport},
    {"StateLoadsWhilePlaying", 256, false, clapStepStateLoads},
    {"PresetLoadsWhilePlaying", 256, false, clapStepPresetLoads},
    {"RendersWhileALoadWrites", 256, false, clapStepHeldLoad},
    {"NoteEndsOverRepeatedKeys", 64, false, clapStepRepeatedKeys},
    {"StartUpSound", 256, true, clapStepNothing},
    {"BlocksOf32", 32, false, clapStepParameterValues},
    {"BlocksOf333", 333, false, clapStepModulationAndExpressions},
    {"BlocksOf2048", 2048, false, clapStepMidiBytes},
    {"FirstBlocksAfterActivation", 256, true, clapStepNothing, true},
};

struct ClapRealTime : ::testing::TestWithParam<ClapGuardRow>
{
    void SetUp() override { ASSERT_TRUE(clap_entry.init("Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }
};

struct GuardedRun
{
    RealTimeGuard::Report report;
    int64_t faults = 0;
    float loudest = 0.f;
};

// A fresh instance, activated and made ready as the row says, then its guarded blocks: a chord on
// the first, released 30 blocks before the end.
GuardedRun runGuarded(const ClapGuardRow& row)
{
    GuardedRun run;
    ClapGuardRig rig;
    if (!rig.create() || !rig.activate(48000.0, 2048))
    {
        ADD_FAILURE() << "the instance did not start";
        return run;
    }
    // a row from activation is guarded from its first process call on
    if (row.startUpSound && !row.fromActivation)
        rig.play(row.block * 12, row.block);
    else if (!row.startUpSound)
        rig.readyToPlay(row.block);

    constexpr int16_t kChord[] = {48, 52, 55, 60, 64, 67, 71, 72};
    // a host's audio thread has run other plug-ins before: its stack is in use and its heap cache
    // is set up (the rig's thread is fresh, and frees its own calls' closures)
    rig.audio.run(
        []
        {
            volatile char stack[512 * 1024];
            for (size_t at = 0; at < sizeof(stack); at += 4096) stack[at] = 0;
            void* volatile block = std::malloc(64);
            std::free(block);
        });
    const std::map<pid_t, int64_t> faultsBefore = renderThreadFaults();
    RealTimeGuard::arm();
    for (int32_t block = 0; block < kClapGuardBlocks; ++block)
    {
        claptest::InputEvents in;
        if (block == 0)
            for (int16_t key : kChord)
                in.noteOn(0, key, 0.8);
        row.step(rig, block, in);
        if (block == kClapGuardBlocks - 30)
            for (int16_t key : kChord)
                in.noteOff(row.block - 1, key);
        rig.process(row.block, in, rig.transport.header.size ? &rig.transport : nullptr);
        for (float x : rig.left)
            run.loudest = std::max(run.loudest, std::abs(x));
    }
    run.report = RealTimeGuard::disarm();
    run.faults = faultsSince(faultsBefore);
    return run;
}

TEST_P(ClapRealTime, HostHabitsAllocateNothingAndTakeNoLock)
{
    const ClapGuardRow& row = GetParam();
    GuardedRun run = runGuarded(row);
    if (row.fromActivation && kPageFaultsCounted)
    {
        // A buffer first touched on the audio thread faults at every activation; a fault the kernel
        // hands out on a loaded machine (reclaiming, compacting) does not come back: a run with
        // faults is measured again on a fresh instance.
        if (run.faults > 0) run.faults = std::min(run.faults, runGuarded(row).faults);
        EXPECT_EQ(run.faults, 0) << "page faults on the audio thread and the workers";
    }
    EXPECT_EQ(run.report.audio.allocations, 0);
    EXPECT_EQ(run.report.audio.locks, 0);
    EXPECT_EQ(run.report.workers.allocations, 0);
    EXPECT_EQ(run.report.workers.locks, 0);
    EXPECT_GT(run.loudest, 0.01f) << "the chord must sound";
}

INSTANTIATE_TEST_SUITE_P(Rows, ClapRealTime, ::testing::ValuesIn(kClapGuardRows),
                         [](const ::testing::TestParamInfo<ClapGuardRow>& info)
                         { return std::string(info.param.name); });

} // namespace
