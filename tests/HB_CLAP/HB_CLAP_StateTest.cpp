// The state extension through the C ABI: the "#pgm=" header, exact round trips, a phrase rendered
// the same after a reload, and damaged or failing streams.

#include "ClapTestHost.h"
#include "HB_CLAP_Entry.h"
#include "Patch/HB_StateMark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace
{

struct StateTest : ::testing::Test
{
    void SetUp() override
    {
        // The entry must be initialised before the rig is built on it and creates its instance.
        ASSERT_TRUE(clap_entry.init("Quenta3.clap"));
        rig = std::make_unique<claptest::PluginRig>(clap_entry);
        ASSERT_TRUE(rig->create());
    }
    void TearDown() override
    {
        // The instance has to go before deinit, so the rig is released by hand rather than left to
        // the fixture's destructor, which runs after TearDown.
        rig.reset();
        clap_entry.deinit();
    }
    std::string programName() { return rig->engine()->getProgramNameForState(); }
    std::unique_ptr<claptest::PluginRig> rig;
};

std::vector<char> bytesOf(const std::string& s)
{
    return std::vector<char>(s.begin(), s.end());
}

// The first line where two saved states differ, for a readable failure.
std::string firstDifference(const std::vector<char>& a, const std::vector<char>& b)
{
    // Becomes the length of the common start, which is also the first differing position.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // Equal states give an empty string, so callers compare the result with "" and a failure
    // prints the differing line.
    if (i == a.size() && i == b.size()) return "";
    const std::string x(a.begin(), a.end()), y(b.begin(), b.end());
    // Searching back from i - 1 keeps the line whole when the difference is the line break itself.
    // For "x\nab" and "x\nac", i is 3, the break is found at 1 and the line starts at 2, giving
    // "at 3: 'ab' vs 'ac'".
    const size_t line = x.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t from = line == std::string::npos ? 0 : line + 1;
    // The line's start is at most i, which is within both strings, so substr can't throw. With no
    // further line break the length becomes huge and substr stops at the end of the text.
    return "at " + std::to_string(i) + ": '" + x.substr(from, x.find('\n', i) - from) + "' vs '" +
           y.substr(from, y.find('\n', i) - from) + "'";
}

// Sets every automatable parameter to a value drawn from its range (steps for stepped ones).
void scrambleParameters(claptest::PluginRig& r, uint32_t seed)
{
    const auto* params = r.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    // A fixed seed repeats the same values on each run; callers pass different seeds to get
    // different settings.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    claptest::InputEvents in;
    for (uint32_t i = 0; i < params->count(r.plugin); ++i)
    {
        clap_param_info p{};
        params->get_info(r.plugin, i, &p);
        // Skipped before a number is drawn, so these parameters don't use up the random sequence.
        if (!(p.flags & CLAP_PARAM_IS_AUTOMATABLE) || (p.flags & CLAP_PARAM_IS_READONLY)) continue;
        // A draw of 0.9 in a range of 0 to 3 gives 2.7, which a stepped parameter then rounds to
        // 3.
        double v = p.min_value + unit(random) * (p.max_value - p.min_value);
        if (p.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
        in.param(0, p.id, v);
    }
    claptest::OutputEvents out;
    // The values go in as one batch of events, with no audio rendered. What the plug-in reports
    // back in out is not looked at.
    params->flush(r.plugin, &in.list, &out.list);
}

// Reads parameters in index order, those scrambleParameters skips included, so two results can be
// compared place by place.
std::vector<double> valuesOf(claptest::PluginRig& r)
{
    const auto* params = r.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    std::vector<double> values;
    for (uint32_t i = 0; i < params->count(r.plugin); ++i)
    {
        clap_param_info p{};
        params->get_info(r.plugin, i, &p);
        double v = 0.0;
        params->get_value(r.plugin, p.id, &v);
        values.push_back(v);
    }
    return values;
}

} // namespace

TEST_F(StateTest, AFreshInstanceSavesTheInitializeHeaderThenTheEngineState)
{
    const std::vector<char> saved = rig->save();
    const std::string text(saved.begin(), saved.end());
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    ASSERT_EQ(text.rfind("#pgm=initialize\n", 0), 0u) << text.substr(0, 40);
    // the wheels, automatable for the host but left out of the patch text, ride along bit-exact
    const std::string carried = "#hpv=9 00000000\n#hpv=10 00000000\n";
    // 16 is the length of "#pgm=initialize\n": 5 for the key, 10 for the name and 1 for the line
    // break.
    ASSERT_EQ(text.compare(16, carried.size(), carried), 0) << text.substr(0, 80);
    int32_t n = 0;
    const char* engineState = rig->engine()->getStateInfo(&n, 0, nullptr);
    // The engine's text must follow to the last byte, so anything the save adds after it fails
    // here too.
    EXPECT_EQ(text.substr(16 + carried.size()), std::string(engineState, static_cast<size_t>(n)));
}

TEST_F(StateTest, TheProgramNameLineFollowsTheNameRules)
{
    // ".a" and "..x" fall back to the default while ".abc" is kept, so a leading dot alone doesn't
    // rule a name out.
    const struct
    {
        const char* name;
        const char* header;
    } cases[] = {{"Bright Pad", "#pgm=Bright Pad\n"},
                 {"", "#pgm=initialize\n"},
                 {".a", "#pgm=initialize\n"},
                 {"..x", "#pgm=initialize\n"},
                 {".abc", "#pgm=.abc\n"}};
    for (const auto& c : cases)
    {
        rig->engine()->setProgramName(c.name, static_cast<int32_t>(std::strlen(c.name)));
        const std::vector<char> saved = rig->save();
        EXPECT_EQ(std::string(saved.begin(), saved.end()).rfind(c.header, 0), 0u) << c.name;
    }
}

TEST_F(StateTest, TheHeaderNameIsSetAfterTheEngineState)
{
    const std::vector<char> saved = rig->save();
    std::string text(saved.begin(), saved.end());
    // Only the first line changes; the state behind it still holds its own name. "Lead" can
    // therefore win only if the header's name is applied after the engine has loaded.
    text.replace(0, text.find('\n'), "#pgm=Lead");
    ASSERT_TRUE(rig->load(bytesOf(text)));
    EXPECT_EQ(programName(), "Lead");
    // bytes before the header are dropped
    ASSERT_TRUE(rig->load(bytesOf("junk" + text.substr(0, 5) + "Bass" + text.substr(text.find('\n')))));
    EXPECT_EQ(programName(), "Bass");
    // an empty name leaves the name the state itself holds, and says so
    LogCapture log;
    ASSERT_TRUE(rig->load(bytesOf("#pgm=" + text.substr(text.find('\n')))));
    // The name was "Bass" until this load, so "initialize" can only have come from the state
    // itself.
    EXPECT_EQ(programName(), "initialize");
    EXPECT_TRUE(log.contains("CLAP::parseProgramNameHeader: failure due to start >= end"));
}

TEST_F(StateTest, SaveLoadSaveGivesIdenticalBytesAndEveryValueBack)
{
    ASSERT_TRUE(rig->activate());
    scrambleParameters(*rig, 7);
    const std::vector<double> before = valuesOf(*rig);
    const std::vector<char> first = rig->save();
    scrambleParameters(*rig, 8);
    // Makes sure the second scramble moved something; otherwise the load below would have nothing
    // to restore.
    ASSERT_NE(valuesOf(*rig), before);
    ASSERT_TRUE(rig->load(first));
    EXPECT_EQ(valuesOf(*rig), before);
    EXPECT_EQ(firstDifference(rig->save(), first), "");

    // A second instance never held these values, so matching them shows that the saved bytes alone
    // carry them. It also loads without having been activated.
    claptest::PluginRig fresh(clap_entry);
    ASSERT_TRUE(fresh.create());
    ASSERT_TRUE(fresh.load(first));
    EXPECT_EQ(valuesOf(fresh), before);
}

TEST_F(StateTest, APhraseRendersTheSameAfterAReload)
{
    ASSERT_TRUE(rig->activate());
    rig->readyToPlay();
    const std::vector<char> saved = rig->save();
    // Each call begins with the same load, fade and reset and ends in silence, so two calls can
    // differ only by what the load failed to restore.
    auto phrase = [&]
    {
        rig->load(saved);
        rig->play(256 * 8, 256); // the load's fade
        // CLAP wants reset called on the audio thread. It comes after the fade so that the chord
        // starts from cleared playing state.
        rig->audio.run([&] { rig->plugin->reset(rig->plugin); });
        claptest::InputEvents chord;
        chord.noteOn(0, 60);
        chord.noteOn(3, 64);
        chord.noteOn(9, 67);
        std::vector<float> out = rig->play(256 * 40, 256, chord);
        claptest::InputEvents off;
        off.noteOff(5, 60);
        off.noteOff(5, 64);
        off.noteOff(5, 67);
        const std::vector<float> tail = rig->play(256 * 20, 256, off);
        // 96000 frames are rendered and dropped, so that no ringing voice leaks into the next
        // call.
        rig->play(48000 * 2, 256); // every voice ends
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    // The result is dropped: the two renders compared below should both come from voices that have
    // already been used.
    phrase(); // the voices' first use
    const std::vector<float> first = phrase();
    // Moves the parameters away between the renders, so the second matches only if the load brings
    // them back.
    scrambleParameters(*rig, 11);
    const std::vector<float> second = phrase();
    double energy = 0.0;
    for (float s : first)
        energy += static_cast<double>(s) * s;
    // Two silent renders would also be equal, so the phrase must be audible for the comparison to
    // mean anything.
    EXPECT_GT(energy, 1.0);
    ASSERT_EQ(first.size(), second.size());
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        // Prints the first five differences at most; the count below still covers the rest.
        if (first[i] != second[i] && differing < 5)
            ADD_FAILURE() << "sample " << i << ": " << first[i] << " vs " << second[i];
        differing += first[i] != second[i];
    }
    EXPECT_EQ(differing, 0u);
}

TEST_F(StateTest, BadStreamsAreRefusedAndKeepTheState)
{
    const std::vector<char> good = rig->save();
    // a failing read: nothing loaded
    rig->engine()->setProgramName("Keep", 4);
    claptest::InStream failing(good);
    failing.failAt = 100;
    const auto* state = rig->ext<clap_plugin_state>(CLAP_EXT_STATE);
    EXPECT_FALSE(state->load(rig->plugin, &failing.stream));
    EXPECT_EQ(programName(), "Keep");
    // empty, very short, NUL-holding, random and cut streams are refused without a crash
    std::mt19937 random(3);
    // The last of these is a header key with neither a name nor a line break after it.
    std::vector<std::vector<char>> streams = {
        {}, {'#'}, {'a', 'b', 'c'}, {0, 0, 0, 0}, {0, 'x', 'y', 0, 0, 0}, {'#', 'p', 'g', 'm', '='}};
    for (int i = 0; i < 8; ++i)
    {
        std::vector<char> noise(static_cast<size_t>(random() % 3000));
        for (char& c : noise)
            c = static_cast<char>(random());
        streams.push_back(noise);
    }
    // A valid header and a readable first half, so the refusal has to come from noticing that the
    // rest is absent.
    streams.push_back(std::vector<char>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
    for (const auto& s : streams)
        EXPECT_FALSE(rig->load(s)) << s.size();
    EXPECT_EQ(programName(), "Keep");
    // and the instance is still usable
    ASSERT_TRUE(rig->load(good));
    EXPECT_EQ(firstDifference(rig->save(), good), "");
}

// Damage of every kind to a saved state: each load answers false, and the instance then plays a
// phrase sample for sample as it did before and saves the same bytes.
TEST_F(StateTest, ADamagedStateIsRefusedWholeAndTheSoundStays)
{
    ASSERT_TRUE(rig->activate());
    rig->readyToPlay();
    const std::vector<char> good = rig->save();
    // Unlike the phrase of the reload test, this one loads nothing: it plays whatever the instance
    // holds, which is what shows whether a refused load changed the sound.
    auto phrase = [&]
    {
        rig->play(256 * 8, 256); // a good load's fade
        rig->audio.run([&] { rig->plugin->reset(rig->plugin); });
        claptest::InputEvents chord;
        chord.noteOn(0, 57);
        chord.noteOn(5, 64);
        return rig->play(256 * 12, 256, chord);
    };
    ASSERT_TRUE(rig->load(good));
    phrase(); // the voices' first use
    // Loaded again so that the reference is taken the way the loop below takes its renders,
    // straight after a good load and with voices already used.
    ASSERT_TRUE(rig->load(good));
    const std::vector<float> reference = phrase();
    double energy = 0.0;
    for (float x : reference)
        energy += static_cast<double>(x) * x;
    // A silent reference would match any silent render and prove nothing.
    ASSERT_GT(energy, 0.1);

    std::mt19937 random(17);
    auto noise = [&](size_t n)
    {
        std::vector<char> bytes(n);
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    };
    const std::string text(good.begin(), good.end());
    // The flips below start 40 bytes past this point. In the "#pgm=" line a changed byte would
    // only give another name, which loads.
    const size_t body = text.find("#Check=");
    ASSERT_NE(body, std::string::npos);
    struct Damage
    {
        std::string what;
        std::vector<char> bytes;
    };
    std::vector<Damage> damaged = {{"empty", {}}, {"random", noise(20000)}};
    std::vector<char> behindHeader = bytesOf("#pgm=initialize\n");
    const std::vector<char> tail = noise(good.size());
    behindHeader.insert(behindHeader.end(), tail.begin(), tail.end());
    damaged.push_back({"random behind a valid header", behindHeader});
    // The step spreads about 23 cuts over the state whatever its size: 2300 bytes give a step of
    // 101 and cuts at 1, 102, 203 and so on.
    for (size_t cut = 1; cut < good.size(); cut += 1 + good.size() / 23)
        damaged.push_back(
            {"cut at " + std::to_string(cut), {good.begin(), good.begin() + static_cast<long>(cut)}});
    damaged.push_back({"without its last byte", {good.begin(), good.end() - 1}});
    for (size_t at = body + 40; at < good.size(); at += 1 + good.size() / 11)
    {
        std::vector<char> flipped = good;
        // Flipping one bit changes the byte for certain and often leaves it plausible: the digit 0
        // becomes 4, so the text may still parse.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
        damaged.push_back({"a flip at " + std::to_string(at), flipped});
    }
    for (size_t n : {size_t(1), size_t(64), good.size() / 3})
    {
        std::vector<char> replaced(good.begin(), good.end() - static_cast<long>(n));
        std::vector<char> rest = noise(n);
        // a tail that happens to match the state's own last bytes would be no damage at all
        const auto own = good.end() - static_cast<long>(n);
        // With a tail of one byte a match is a real chance, 1 in 256. Inverting the last byte
        // makes sure the tail differs.
        if (std::equal(rest.begin(), rest.end(), own)) rest.back() = static_cast<char>(~rest.back());
        replaced.insert(replaced.end(), rest.begin(), rest.end());
        damaged.push_back({"a random tail of " + std::to_string(n), replaced});
    }
    for (const char* number : {"nan", "inf", "1e38"})
    {
        std::string edited = text;
        // Replaces the four characters after the "=" and keeps the line break, so "=0.00" becomes
        // "=nan". The "#Check=" line stays as it was and no longer fits the text.
        for (size_t at = edited.find("=0.00\n"); at != std::string::npos; at = edited.find("=0.00\n", at + 1))
            edited.replace(at + 1, 4, number);
        damaged.push_back({std::string("numbers edited to ") + number, bytesOf(edited)});
    }
    damaged.push_back({"a byte appended", good});
    damaged.back().bytes.push_back('x');
    // a file extended with zeros, and a stream longer than any state, are refused whole too
    damaged.push_back({"a megabyte of zeros appended", good});
    damaged.back().bytes.resize(good.size() + (1u << 20), '\0');
    damaged.push_back({"longer than a state may be", good});
    // One byte over the limit, filled with line breaks.
    damaged.back().bytes.resize(static_cast<size_t>(kMaxStateBytes) + 1, '\n');

    for (const Damage& d : damaged)
    {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(rig->load(good));
        // Makes the instance differ from the good state in its name, so a load that touches the
        // name before refusing shows up in the saved bytes.
        rig->engine()->setProgramName("Kept", 4);
        const std::vector<char> before = rig->save(); // the name is its first line
        EXPECT_FALSE(rig->load(d.bytes));
        EXPECT_EQ(firstDifference(rig->save(), before), "");
        // The saved text could match while the playing engine had changed, so the sound is
        // compared sample by sample as well.
        const std::vector<float> after = phrase();
        ASSERT_EQ(after.size(), reference.size());
        EXPECT_TRUE(std::equal(after.begin(), after.end(), reference.begin()));
    }
}

TEST_F(StateTest, AStreamThatRefusesWritesFailsTheSave)
{
    claptest::OutStream refusing;
    refusing.failAfter = 3;
    // The stream takes only small pieces and then refuses, so the save must carry the failure of a
    // later write into its answer.
    refusing.maxPerWrite = 2;
    const auto* state = rig->ext<clap_plugin_state>(CLAP_EXT_STATE);
    EXPECT_FALSE(state->save(rig->plugin, &refusing.stream));
    claptest::OutStream slow;
    // A CLAP stream may accept fewer bytes than offered. The save has to go on from where each
    // write stopped, or the bytes compared below would have gaps.
    slow.maxPerWrite = 1000;
    EXPECT_TRUE(state->save(rig->plugin, &slow.stream));
    EXPECT_EQ(slow.bytes, rig->save());
}

TEST_F(StateTest, PresetLocationsOtherThanFilesAreRefused)
{
    const auto* load = rig->ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(load, nullptr);
    LogCapture log;
    // The kind is refused before the path matters, which the log text confirms; the next call has
    // the right kind but no such file.
    EXPECT_FALSE(load->from_location(rig->plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "x", nullptr));
    EXPECT_TRUE(log.contains("failed because the location kind isn't a file on disk"));
    EXPECT_FALSE(load->from_location(rig->plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/no/such/preset.vqp",
                                     nullptr));
}

// A state without the mark, as older versions saved it, still loads; its numbers are held to each
// parameter's range and the instance plays finite samples.
TEST_F(StateTest, AnUnmarkedStateLoadsWithEveryNumberHeldToItsRange)
{
    ASSERT_TRUE(rig->activate());
    rig->readyToPlay();
    std::string text;
    {
        const std::vector<char> saved = rig->save();
        text.assign(saved.begin(), saved.end());
    }
    const size_t mark = text.find("#Check=");
    ASSERT_NE(mark, std::string::npos);
    // Removes the whole line with its line break: a mark at 50 and a break at 70 give 70 + 1 - 50
    // = 21 characters.
    text.erase(mark, text.find('\n', mark) + 1 - mark);
    // Shows that the unmarked text loads before any number is edited, so a later refusal can be
    // put down to the edit.
    ASSERT_TRUE(rig->load(bytesOf(text)));

    const auto* params = rig->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    for (const std::string& number :
         std::vector<std::string>{"nan", "-nan", "inf", "-inf", "1e38", "-1e38", std::string(5000, '9')})
    {
        SCOPED_TRACE(number.substr(0, 8));
        // every plain number after an "=" of the text (names, targets and quoted texts stay; the
        // binary section behind "$$$$" carries a checksum of its own)
        const size_t section = std::min(text.find("$$$$"), text.size());
        std::string edited;
        size_t from = 0;
        for (size_t at = text.find('='); at < section; at = text.find('=', at + 1))
        {
            const size_t end = text.find('\n', at);
            const std::string value = text.substr(at + 1, end - at - 1);
            // Values with any other character, such as a program name, are left alone.
            if (value.empty() || value.find_first_not_of("-0123456789.") != std::string::npos) continue;
            // Copies up to and including the "=", adds the new number and moves from past the old
            // value. For "a=0.50\nb=x\n" that is "a=nan" with from at 6, and the append after the
            // loop adds "\nb=x\n".
            edited += text.substr(from, at + 1 - from) + number;
            from = at + 1 + value.size();
        }
        edited += text.substr(from);
        ASSERT_TRUE(rig->load(bytesOf(edited)));
        for (uint32_t i = 0; i < params->count(rig->plugin); ++i)
        {
            clap_param_info p{};
            params->get_info(rig->plugin, i, &p);
            double v = 0.0;
            ASSERT_TRUE(params->get_value(rig->plugin, p.id, &v));
            // The bounds are the ones the plug-in itself reports to the host, so a value outside
            // them would contradict its own parameter info.
            EXPECT_TRUE(std::isfinite(v) && v >= p.min_value && v <= p.max_value) << p.name << " = " << v;
        }
        claptest::InputEvents chord;
        for (int16_t key : {48, 55, 64})
            chord.noteOn(0, key);
        for (float x : rig->play(256 * 16, 256, chord))
            ASSERT_TRUE(std::isfinite(x));
    }
}

// The host's own state load leaves its project unmodified, while the values it loaded are
// rescanned; a program change from MIDI still marks it modified.
TEST_F(StateTest, AHostsOwnLoadLeavesItsProjectUnmodified)
{
    ASSERT_TRUE(rig->activate());
    rig->readyToPlay();
    const std::vector<char> good = rig->save();
    for (bool active : {true, false})
    {
        SCOPED_TRACE(active ? "while processing" : "stopped");
        if (!active)
        {
            // CLAP has stop_processing called on the audio thread. The call goes past the rig, so
            // its processing flag is set by hand to match.
            rig->audio.run([&] { rig->plugin->stop_processing(rig->plugin); });
            rig->processing = false;
        }
        // Both counts are taken just before the load, since earlier steps may already have raised
        // them.
        const int dirty = rig->host.dirty;
        const size_t rescans = rig->host.rescans.size();
        ASSERT_TRUE(rig->load(good));
        if (active) rig->play(256 * 16, 256); // the load's fade and what the render reports
        // The ticks give work put off to the main thread its turn. Checking the dirty count before
        // them could miss a mark that arrives late.
        for (int tick = 0; tick < 4; ++tick)
            HB_CLAP_Plugin::mainThreadTick(rig->object());
        EXPECT_EQ(rig->host.dirty, dirty);
        EXPECT_GT(rig->host.rescans.size(), rescans);
    }
    const int dirty = rig->host.dirty;
    HB_CLAP_Plugin::audioManHostCallback(2, 0, rig->object()); // every value changed: not a host load
    // No tick runs between the call and this check, so the mark has to be made within the call,
    // and exactly once.
    EXPECT_EQ(rig->host.dirty, dirty + 1);
}
