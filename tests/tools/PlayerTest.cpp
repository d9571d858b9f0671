// q3host's play command on the test instrument: rendered pitch and level read from the WAV it
// writes, parameter values and ramps heard in the sound, state files that reproduce the sound,
// and clear errors for bad input.
#include "ToneMeasurement.h"
#include "ToolTestSupport.h"

#include "q3host/Play/Player.h"
#include "q3host/Clap/StateFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{

using q3host::Player;
using tooltest::ScratchFolder;

// RMS of a channel between two times in seconds
double playerRms(const std::vector<float>& x, int rate, double from, double to)
{
    const auto a = static_cast<size_t>(from * rate), b = std::min(x.size(), static_cast<size_t>(to * rate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

std::vector<float> playerSlice(const std::vector<float>& x, int rate, double from, double to)
{
    return {x.begin() + static_cast<long>(from * rate),
            x.begin() + static_cast<long>(std::min<double>(to * rate, x.size()))};
}

TEST(Player, RendersNotesAtTheirPitchAndLevel)
{
    ScratchFolder scratch;
    auto options = tooltest::optionsFor("play");
    options.output = scratch.file("notes.wav");
    options.notes = {"69:0:1:1", "76:1.5:1:0.5"};
    options.tail = 0.5;
    tooltest::CapturedOutput out;
    ASSERT_EQ(Player::play(options, out.file()), 0);
    EXPECT_NE(out.text().find("rendered 3.00 s"), std::string::npos) << out.text();

    const auto wav = tooltest::readFloatWav(options.output);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.rate, 48000);
    const auto& left = wav.samples[0];
    ASSERT_EQ(left.size(), 144000u);
    EXPECT_EQ(left, wav.samples[1]);
    // A4 at velocity 1 and the default gain 0.5: a sine of amplitude 0.5
    const double a4 = tonemeasure::fundamentalFromCrossings(playerSlice(left, 48000, 0.1, 0.9), 48000);
    EXPECT_NEAR(tonemeasure::centsBetween(a4, 440.0), 0.0, 1.0);
    EXPECT_NEAR(playerRms(left, 48000, 0.1, 0.9), 0.5 / std::sqrt(2.0), 0.005);
    // silence between the notes, then E5 at half the velocity
    EXPECT_LT(playerRms(left, 48000, 1.1, 1.5), 1e-6);
    const double e5 = tonemeasure::fundamentalFromCrossings(playerSlice(left, 48000, 1.6, 2.4), 48000);
    EXPECT_NEAR(tonemeasure::centsBetween(e5, tonemeasure::keyFrequency(76)), 0.0, 1.0);
    EXPECT_NEAR(playerRms(left, 48000, 1.6, 2.4), 0.25 / std::sqrt(2.0), 0.005);
}

// A value the parameter cannot take is played as the plug-in keeps it, and the host says so.
TEST(Player, AValueOutsideAParametersRangeIsWarnedAbout)
{
    const struct
    {
        std::vector<std::string> params, ramps;
        bool warned;
    } cases[] = {{{"Tune=99"}, {}, true}, {{}, {"Tune=-13:0@0:0.5"}, true}, {{"Tune=12"}, {"Tune=-12:0@0:0.5"}, false}};
    for (const auto& c : cases)
    {
        auto options = tooltest::optionsFor("play");
        options.notes = {"60:0:0.5"};
        options.params = c.params;
        options.ramps = c.ramps;
        tooltest::CapturedOutput out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Player::play(options, out.file()), 0) << out.text();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("lies outside its range -12 .. 12") != std::string::npos, c.warned) << err;
    }
}

TEST(Player, ParametersAndRampsChangeTheSound)
{
    ScratchFolder scratch;
    auto options = tooltest::optionsFor("play");
    options.output = scratch.file("automation.wav");
    options.notes = {"60:0:2:1"};
    options.params = {"Tune=2", "Tone/Octave=1"}; // by name and by module/name
    options.ramps = {"0=0.8:0.2@1:1.5"};          // by id: Gain from 0.8 down to 0.2
    tooltest::CapturedOutput out;
    ASSERT_EQ(Player::play(options, out.file()), 0) << out.text();
    const auto wav = tooltest::readFloatWav(options.output);
    ASSERT_EQ(wav.channels, 2);
    const auto& left = wav.samples[0];
    const double hz = tonemeasure::fundamentalFromCrossings(playerSlice(left, 48000, 0.1, 0.9), 48000);
    EXPECT_NEAR(tonemeasure::centsBetween(hz, tonemeasure::keyFrequency(74)), 0.0, 1.0);
    EXPECT_NEAR(playerRms(left, 48000, 0.1, 0.9), 0.5 / std::sqrt(2.0), 0.005); // the ramp has not begun
    EXPECT_NEAR(playerRms(left, 48000, 1.6, 1.9), 0.2 / std::sqrt(2.0), 0.005); // and has ended
    const double middle = playerRms(left, 48000, 1.2, 1.3);
    EXPECT_GT(middle, 0.25 / std::sqrt(2.0));
    EXPECT_LT(middle, 0.75 / std::sqrt(2.0));
}

TEST(Player, StateFilesCarryTheSoundAcross)
{
    ScratchFolder scratch;
    auto first = tooltest::optionsFor("play");
    first.params = {"Tune=-3.25", "Gain=0.3", "Octave=-1"};
    first.notes = {"60:0:0.1"};
    first.saveState = scratch.file("patch.state");
    tooltest::CapturedOutput out;
    ASSERT_EQ(Player::play(first, out.file()), 0);

    std::vector<uint8_t> saved;
    std::string error;
    ASSERT_TRUE(q3host::StateFile::read(first.saveState, saved, error)) << error;
    auto second = tooltest::optionsFor("play");
    second.loadState = first.saveState;
    second.saveState = scratch.file("again.state");
    second.notes = {"69:0:1:1"};
    second.output = scratch.file("loaded.wav");
    ASSERT_EQ(Player::play(second, out.file()), 0);
    std::vector<uint8_t> again;
    ASSERT_TRUE(q3host::StateFile::read(second.saveState, again, error)) << error;
    EXPECT_EQ(again, saved);
    const auto wav = tooltest::readFloatWav(second.output);
    ASSERT_EQ(wav.channels, 2);
    const auto& left = wav.samples[0];
    const double hz = tonemeasure::fundamentalFromCrossings(playerSlice(left, 48000, 0.1, 0.9), 48000);
    EXPECT_NEAR(tonemeasure::centsBetween(hz, 440.0), -1200.0 - 325.0, 1.0);
    EXPECT_NEAR(playerRms(left, 48000, 0.1, 0.9), 0.3 / std::sqrt(2.0), 0.005);
}

TEST(Player, PlaysAMidiFile)
{
    ScratchFolder scratch;
    auto options = tooltest::optionsFor("play");
    options.midi = scratch.file("phrase.mid");
    options.output = scratch.file("midi.wav");
    options.tail = 0.5;
    // format 0, 96 ticks per quarter at 120 BPM: key 81 from 0 to 0.5 s at full velocity
    const uint8_t smf[] = {'M', 'T', 'h',  'd',  0,   0,   0,    6,    0,    0,   0,    1,
                           0,   96,  'M',  'T',  'r', 'k', 0,    0,    0,    12,  0x00, 0x90,
                           81,  127, 0x60, 0x80, 81,  0,   0x00, 0xFF, 0x2F, 0x00};
    std::string error;
    ASSERT_TRUE(
        q3host::StateFile::write(options.midi, std::vector<uint8_t>(std::begin(smf), std::end(smf)), error));
    tooltest::CapturedOutput out;
    ASSERT_EQ(Player::play(options, out.file()), 0) << out.text();
    const auto wav = tooltest::readFloatWav(options.output);
    ASSERT_EQ(wav.channels, 2);
    const auto& left = wav.samples[0];
    const double hz = tonemeasure::fundamentalFromCrossings(playerSlice(left, 48000, 0.05, 0.45), 48000);
    EXPECT_NEAR(tonemeasure::centsBetween(hz, 880.0), 0.0, 1.0);
    EXPECT_NEAR(playerRms(left, 48000, 0.05, 0.45), 0.5 / std::sqrt(2.0), 0.005);
    EXPECT_LT(playerRms(left, 48000, 0.52, 1.0), 1e-6);
}

TEST(Player, BadInputGivesAnErrorAndStatusOne)
{
    ScratchFolder scratch;
    const std::string garbage = scratch.file("garbage.state");
    std::string error;
    ASSERT_TRUE(q3host::StateFile::write(garbage, {1, 2, 3}, error));
    const struct
    {
        const char* name;
        void (*set)(q3host::HostOptions&, const std::string&);
    } cases[] = {
        {"no such plug-in",
         [](q3host::HostOptions& o, const std::string&) { o.plugin = "/nonexistent/x.clap"; }},
        {"not a plug-in", [](q3host::HostOptions& o, const std::string& g) { o.plugin = g; }},
        {"unknown plug-in id", [](q3host::HostOptions& o, const std::string&) { o.pluginId = "no.such.id"; }},
        {"refused state", [](q3host::HostOptions& o, const std::string& g) { o.loadState = g; }},
        {"missing state file",
         [](q3host::HostOptions& o, const std::string&) { o.loadState = "/nonexistent/s"; }},
        {"missing MIDI file",
         [](q3host::HostOptions& o, const std::string&) { o.midi = "/nonexistent/m.mid"; }},
        {"damaged MIDI file", [](q3host::HostOptions& o, const std::string& g) { o.midi = g; }},
        {"bad note", [](q3host::HostOptions& o, const std::string&) { o.notes = {"200:0:1"}; }},
        {"bad note end", [](q3host::HostOptions& o, const std::string&) { o.notes = {"60:0:1:1:stop"}; }},
        {"unknown parameter", [](q3host::HostOptions& o, const std::string&) { o.params = {"Cutoff=1"}; }},
        {"unknown parameter id", [](q3host::HostOptions& o, const std::string&) { o.params = {"7=1"}; }},
        {"bad ramp", [](q3host::HostOptions& o, const std::string&) { o.ramps = {"Gain=1@2"}; }},
        {"score too long", [](q3host::HostOptions& o, const std::string&) { o.notes = {"60:3599:2"}; }},
        {"unwritable WAV",
         [](q3host::HostOptions& o, const std::string&) { o.output = "/nonexistent/dir/x.wav"; }},
    };
    for (const auto& c : cases)
    {
        auto options = tooltest::optionsFor("play");
        c.set(options, garbage);
        tooltest::CapturedOutput out;
        EXPECT_EQ(Player::play(options, out.file()), 1) << c.name;
    }
}

TEST(Player, InfoPrintsDescriptorPortsAndParameters)
{
    auto options = tooltest::optionsFor("info");
    options.listParams = true;
    options.showLog = true;
    tooltest::CapturedOutput out;
    ASSERT_EQ(Player::info(options, out.file()), 0);
    const std::string text = out.text();
    for (const char* expected : {"plug-in quenta3.test.sine", "features: instrument synthesizer",
                                 "audio output 0: \"Main Output\" id 0, 2 channels, type stereo, main",
                                 "note input 0: \"Note Input\"", "parameters: 3", "\"Tone/Octave\" -2 .. 2",
                                 "[plug-in] info: main-thread callback"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

} // namespace

// With --until-silent the tail is a longest tail: it ends in the first 50 ms step after the
// score that peaks below -90 dBFS, with the same samples up to there.
TEST(Player, ATailUntilSilentEndsOnceTheSoundHasRungOut)
{
    ScratchFolder scratch;
    std::vector<float> rendered[2];
    for (const bool untilSilent : {false, true})
    {
        auto options = tooltest::optionsFor("play");
        options.output = scratch.file("tail.wav");
        options.notes = {"69:0:1:1"};
        options.tail = 3.0;
        options.untilSilent = untilSilent;
        tooltest::CapturedOutput out;
        ASSERT_EQ(Player::play(options, out.file()), 0) << out.text();
        const auto wav = tooltest::readFloatWav(options.output);
        ASSERT_EQ(wav.channels, 2);
        rendered[untilSilent] = wav.samples[0];
    }
    ASSERT_EQ(rendered[0].size(), 4u * 48000u);
    size_t lastLoud = 0; // one past the last sample at -90 dBFS or above
    for (size_t i = 0; i < rendered[0].size(); ++i)
        if (std::fabs(rendered[0][i]) >= 3.2e-5f) lastLoud = i + 1;
    ASSERT_LT(lastLoud, 2u * 48000u); // the test instrument's release is short
    const size_t length = rendered[1].size();
    EXPECT_GE(length, lastLoud + 2400u);
    EXPECT_LE(length, std::max<size_t>(lastLoud, 48000u) + 2u * 2400u + 256u);
    EXPECT_TRUE(std::equal(rendered[1].begin(), rendered[1].end(), rendered[0].begin()));
}

#ifdef Q3_PRODUCT_CLAP
// A host's choke ends the note at once, where a note-off lets the start-up patch's release ring
// (what still sounds after a choke is the effects' tail): the instrument itself, loaded from its
// file, through the CLAP events q3host sends. (`q3host check` times the note's end event.)
TEST(Player, AChokeEndsTheInstrumentsNoteWithoutItsRelease)
{
    ScratchFolder scratch;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"})
        setenv(variable, scratch.file(variable).c_str(), 1);
    double held[2] = {}, after[2] = {};
    const char* notes[2] = {"57:0:0.5:1:off", "57:0:0.5:1:choke"};
    for (int k = 0; k < 2; ++k)
    {
        auto options = tooltest::optionsFor("play", Q3_PRODUCT_CLAP);
        options.output = scratch.file("end.wav");
        options.notes = {notes[k]};
        options.tail = 0.5;
        tooltest::CapturedOutput out;
        ASSERT_EQ(Player::play(options, out.file()), 0) << out.text();
        const auto wav = tooltest::readFloatWav(options.output);
        ASSERT_EQ(wav.channels, 2);
        held[k] = playerRms(wav.samples[0], 48000, 0.3, 0.5);
        after[k] = playerRms(wav.samples[0], 48000, 0.52, 0.6); // from 20 ms after the end
    }
    EXPECT_NEAR(held[1], held[0], 1e-6); // the same note until its end
    EXPECT_GT(after[0], 0.5 * held[0]);  // the release rings on
    EXPECT_LT(after[1], 0.3 * after[0]); // the choke took the note away at once
}

// The demo's ending: the instrument's release is rendered until it has fallen below -90 dBFS,
// and no longer than the tail allows.
TEST(Player, TheInstrumentsReleaseRingsOutBeforeTheFileEnds)
{
    ScratchFolder scratch;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"})
        setenv(variable, scratch.file(variable).c_str(), 1);
    auto options = tooltest::optionsFor("play", Q3_PRODUCT_CLAP);
    options.output = scratch.file("ring.wav");
    options.notes = {"48:0:0.5:0.7", "55:0:0.5:0.6", "64:0:0.5:0.6"};
    options.tail = 3.0;
    options.untilSilent = true;
    tooltest::CapturedOutput out;
    ASSERT_EQ(Player::play(options, out.file()), 0) << out.text();
    const auto wav = tooltest::readFloatWav(options.output);
    ASSERT_EQ(wav.channels, 2);
    const auto& left = wav.samples[0];
    ASSERT_GT(left.size(), 48000u * 6 / 10); // the release was rendered
    const size_t longest = 48000u * 35 / 10;  // the notes' end and 3 s
    ASSERT_LE(left.size(), longest);
    float lastPeak = 0.f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = left.size() - 2400; i < left.size(); ++i)
            lastPeak = std::max(lastPeak, std::fabs(wav.samples[c][i]));
    // it stopped because the tail had rung out, or because 3 s had passed
    if (left.size() < longest)
    {
        EXPECT_LT(20.0 * std::log10(std::max(lastPeak, 1e-12f)), -90.0);
    }
}

// The README's first example, with no tail asked for, ends in silence; a tail cut short says where
// it was cut and how loud the sound still was.
TEST(Player, WithoutATailTheReleaseRingsOutAndATailCutShortSaysSo)
{
    ScratchFolder scratch;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"})
        setenv(variable, scratch.file(variable).c_str(), 1);
    const struct
    {
        std::optional<double> tail;
        const char* says;
        double lastDbfsAtMost;
    } cases[] = {{std::nullopt, "tail rang out below -90 dBFS after ", -90.0}, {0.5, "tail cut at 0.50 s at -", 0.0}};
    for (const auto& c : cases)
    {
        auto options = tooltest::optionsFor("play", Q3_PRODUCT_CLAP);
        options.output = scratch.file("readme.wav");
        options.notes = {"60:0:1 64:0.5:1"};
        options.tail = c.tail;
        options.untilSilent = c.tail.has_value();
        tooltest::CapturedOutput out;
        ASSERT_EQ(Player::play(options, out.file()), 0) << out.text();
        EXPECT_NE(out.text().find(c.says), std::string::npos) << out.text();
        const auto wav = tooltest::readFloatWav(options.output);
        ASSERT_EQ(wav.channels, 2);
        float lastPeak = 0.f;
        for (const auto& channel : wav.samples)
            for (size_t i = channel.size() - 480; i < channel.size(); ++i)
                lastPeak = std::max(lastPeak, std::fabs(channel[i]));
        EXPECT_LE(20.0 * std::log10(std::max(lastPeak, 1e-12f)), c.lastDbfsAtMost) << out.text();
    }
}
#endif
