// State and preset loads on the host's main thread while the audio thread keeps calling process
// with a chord held: the render stands aside while a load writes the patch, and the host's events
// of the blocks it stood aside come into effect in the first block after the load. Under the
// thread sanitizer (make test-tsan) any touch of what a load writes from the audio thread is a
// report. The second group holds a load open on purpose to check what happens to the events of
// those blocks: notes released, notes struck, values set, and more events than the engine keeps.

#include "BlockLoopCounter.h"
#include "ClapTestHost.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Render/HB_LoadGate.h"
#include "HB_CLAP_Entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr uint32_t kLoadBlock = 256;
constexpr int16_t kLoadChord[] = {48, 52, 55, 60, 64, 67};

std::vector<std::string> factoryPresets()
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(Q3_SOURCE_DIR "/Projects/Quenta3/Presets/Factory"))
        if (entry.path().extension() == ".vqp") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

float peakOf(const std::vector<float>& samples)
{
    float peak = 0.f;
    for (float x : samples)
        peak = std::max(peak, std::abs(x));
    return peak;
}

// Blocks on the rig's audio thread, one after the other until stop(): the chord on the first, then
// in every block one of its keys released and struck again and the cutoff automated. stop() sends
// the chord's note-offs in one more block.
class ChordOnTheAudioThread
{
  public:
    ChordOnTheAudioThread(claptest::PluginRig& rig, clap_id cutoff)
        : mRig(rig), mCutoff(cutoff), mDriver([this] { mRig.audio.run([this] { play(); }); })
    {
    }
    ~ChordOnTheAudioThread() { stop(); }
    void stop()
    {
        mLoop.requestStop();
        if (mDriver.joinable()) mDriver.join();
    }
    int64_t blocks() const { return mLoop.blocks(); }
    void waitForBlocks(int64_t count) const { mLoop.waitForBlocks(count); }

  private:
    void play()
    {
        for (int32_t b = 0; mLoop.keepPlaying(); ++b)
        {
            claptest::InputEvents in;
            if (b == 0)
                for (int16_t key : kLoadChord)
                    in.noteOn(0, key, 0.8);
            else
            {
                const int16_t key = kLoadChord[b % std::size(kLoadChord)];
                in.noteOff(10, key);
                in.noteOn(20, key, 0.7);
            }
            in.param(5, mCutoff, double(b % 120));
            mRig.output.used = 0;
            mRig.processHere(kLoadBlock, in);
            mLoop.counted();
        }
        claptest::InputEvents off;
        for (int16_t key : kLoadChord)
            off.noteOff(0, key);
        mRig.output.used = 0;
        mRig.processHere(kLoadBlock, off);
    }

    claptest::PluginRig& mRig;
    clap_id mCutoff;
    BlockLoopCounter mLoop;
    std::thread mDriver; // last: it starts playing at once
};

struct ClapLoadRig : claptest::PluginRig
{
    ClapLoadRig() : claptest::PluginRig(clap_entry) {}
    bool start()
    {
        if (!create() || !activate(48000.0, 2048)) return false;
        readyToPlay(kLoadBlock);
        return true;
    }
    clap_id cutoff() const
    {
        const HB_parameter* p = engine()->findParameter("Filter1", "Cut");
        return p ? static_cast<clap_id>(p->publishedNumber) : CLAP_INVALID_ID;
    }
    // The loudest sample of the next blocks of `seconds` with no events.
    float peakOver(double seconds)
    {
        float peak = 0.f;
        for (double t = 0.0; t < seconds; t += kLoadBlock / rate)
        {
            process(kLoadBlock);
            peak = std::max(peak, peakOf(left));
        }
        return peak;
    }
};

struct ClapLoadWhilePlaying : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(clap_entry.init("Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }
};

TEST_F(ClapLoadWhilePlaying, StatesAndFactoryPresetsLoadBesideTheRender)
{
    ClapLoadRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_NE(rig.cutoff(), CLAP_INVALID_ID);
    const std::vector<char> state = rig.save();
    ASSERT_FALSE(state.empty());
    const std::vector<std::string> presets = factoryPresets();
    ASSERT_FALSE(presets.empty());
    const auto* presetLoad = rig.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(presetLoad, nullptr);

    constexpr int32_t kRounds = 24; // every other one a factory preset
    {
        ChordOnTheAudioThread audio(rig, rig.cutoff());
        audio.waitForBlocks(4);
        for (int32_t round = 0; round < kRounds; ++round)
        {
            const std::string& path = presets[static_cast<size_t>(round / 2) % presets.size()];
            const bool loaded =
                round % 2 == 0 ? rig.load(state)
                               : presetLoad->from_location(rig.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                           path.c_str(), nullptr);
            EXPECT_TRUE(loaded) << "round " << round
                                << (round % 2 == 0 ? " (the saved state)" : path.c_str());
            audio.waitForBlocks(3); // the load's settling blocks, then it plays on
        }
        // the plain state last: a patch whose notes end when their keys are released
        EXPECT_TRUE(rig.load(state));
        audio.waitForBlocks(8);
        EXPECT_GT(audio.blocks(), 8 + 3 * kRounds);
    }
    // the chord's keys, struck and released around every load, were released once more at the end
    rig.peakOver(1.0);
    EXPECT_LT(rig.peakOver(0.25), 1e-4f) << "a note still sounds after all its keys were released";
}

// --- events of the blocks that a load holds ---

struct HeldLoadCase
{
    const char* name;
    bool chordBefore;    // the chord starts before the load
    bool releaseDuring;  // its note-offs arrive while the load holds
    bool strikeDuring;   // a new chord arrives while the load holds
    int32_t floodDuring; // controller messages sent while the load holds, beyond what is kept
    bool soundsAfter;    // what the blocks after the load should hear
};

void PrintTo(const HeldLoadCase& c, std::ostream* os)
{
    *os << c.name;
}

const HeldLoadCase kHeldLoadCases[] = {
    {"NoteOffsDuringTheLoadEndTheNotes", true, true, false, 0, false},
    {"NotesStruckDuringTheLoadSoundAfterIt", false, false, true, 0, true},
    {"HeldNotesPlayOnAfterTheLoad", true, false, false, 0, true},
    {"NoteOffsSurviveAFloodOfControllers", true, true, false, 5000, false},
};

struct ClapHeldLoad : ::testing::TestWithParam<HeldLoadCase>
{
    void SetUp() override { ASSERT_TRUE(clap_entry.init("Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }
};

TEST_P(ClapHeldLoad, EventsOfTheHeldBlocksTakeEffectAfterTheLoad)
{
    const HeldLoadCase& c = GetParam();
    LogCapture log;
    ClapLoadRig rig;
    ASSERT_TRUE(rig.start());
    const clap_id cutoff = rig.cutoff();
    ASSERT_NE(cutoff, CLAP_INVALID_ID);
    if (c.chordBefore)
    {
        claptest::InputEvents chord;
        for (int16_t key : kLoadChord)
            chord.noteOn(0, key, 0.8);
        rig.process(kLoadBlock, chord);
        ASSERT_GT(rig.peakOver(0.1), 0.01f) << "the chord must sound before the load";
    }
    const float cutoffBefore = rig.engine()->getParameterValue(cutoff, true);
    const double cutoffSent = cutoffBefore > 50.f ? 20.0 : 80.0;
    {
        const HB_StateLoadHold load(*rig.engine());
        float previousPeak = 1.f;
        for (int32_t b = 0; b < 6; ++b)
        {
            claptest::InputEvents in;
            if (b == 1 && c.releaseDuring)
                for (int16_t key : kLoadChord)
                    in.noteOff(7, key);
            if (b == 2 && c.strikeDuring)
                for (int16_t key : kLoadChord)
                    in.noteOn(9, key, 0.8);
            for (int32_t k = 0; b == 0 && k < c.floodDuring; ++k)
            {
                clap_event_midi cc{
                    {sizeof(cc), uint32_t(k % kLoadBlock), 0, CLAP_EVENT_MIDI, 0}, 0, {0xB0, 1, 0}};
                cc.data[2] = static_cast<uint8_t>(k % 128);
                in.add(cc);
            }
            in.param(3, cutoff, cutoffSent);
            rig.process(kLoadBlock, in);
            // no module runs: what sounds is the last output sample dying away
            const float peak = peakOf(rig.left);
            EXPECT_LE(peak, previousPeak) << "block " << b << " of the load";
            EXPECT_LT(peak, b >= 2 ? 1e-3f : 1.f) << "block " << b << " of the load";
            previousPeak = peak;
            EXPECT_EQ(rig.engine()->getParameterValue(cutoff, true), cutoffBefore)
                << "a value the host sent during the load is set after it";
        }
    }
    rig.process(kLoadBlock);
    if (c.floodDuring == 0) // a flood leaves no room for the values
    {
        EXPECT_EQ(rig.engine()->getParameterValue(cutoff, true), static_cast<float>(cutoffSent));
    }
    rig.peakOver(0.5); // the engine's fade-in, and the release of notes that were let go
    const float after = rig.peakOver(0.25);
    if (c.soundsAfter)
    {
        EXPECT_GT(after, 0.01f);
    }
    else
    {
        EXPECT_LT(after, 1e-4f) << "a note still sounds after its key was released during a load";
    }
    HB_STD::drainLogRing(); // what the audio thread logged
    EXPECT_EQ(log.contains("host events were dropped"), c.floodDuring > 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClapHeldLoad, ::testing::ValuesIn(kHeldLoadCases),
                         [](const ::testing::TestParamInfo<HeldLoadCase>& info)
                         { return std::string(info.param.name); });

} // namespace
