// The MPE timbre settings of the Global page, set from the editor through the CLAP plug-in and the
// VST3 bundle, and heard: `q3host gui --session FILE` plays the user's steps and saves the state; the
// state with MPE switched on plays two notes on member channels in real time while the session
// sends controllers on the first note's channel, and each note's stereo balance is measured at its
// own fundamental in the recording.
#include "FloatWav.h"
#include "Patch/HB_StateMark.h"
#include "Q3HostSessionRun.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mpesession
{

using q3session::playSession;
using q3session::runCommand;
using q3session::SessionOutcome;
using q3session::userFolders;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The value of a setting of the core module ("Key=value" in its "#cm=VAzad" section) of a state.
std::string coreSetting(const std::filesystem::path& state, const std::string& key)
{
    std::ifstream in(state, std::ios::binary);
    bool inCore = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("#cm=", 0) == 0) inCore = line == "#cm=VAzad";
        if (inCore && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// The saved state with the MPE module's "Status" switched on, marked again as the engine marks what
// it saves (the count of bytes and their checksum); false when the state holds no such section.
bool switchMpeOn(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::string state = readFile(from);
    const std::string off = "\n#cm=MPE\nStatus=0\n", markKey = "#Check=";
    const size_t section = state.find(off), mark = state.find(markKey);
    if (section == std::string::npos || mark == std::string::npos) return false;
    state[section + off.size() - 2] = '1';
    const size_t body = state.find('\n', mark) + 1;
    const long long counted = std::atoll(state.c_str() + mark + markKey.size());
    if (counted <= 0 || body + static_cast<size_t>(counted) > state.size()) return false;
    const std::string line = stateMarkLine(state.data() + body, static_cast<int32_t>(counted));
    state.replace(mark, body - mark, line);
    std::ofstream(to, std::ios::binary) << state;
    return true;
}

// Window pixels of the opening layout. From Control B's assigner in the voice page's sources strip
// onto Osc1's Pan knob (696 97), then 40 px up on the knob's matrix spot: Control B pans the voice
// by about 0.3 of the balance at its largest.
const std::string kSettle = "wait 25\n";
const std::string kRouteControlBToPan = "drag 444 580 252 -483\nwait 30\ndrag 713 80 0 -40\nwait 30\n";
// The Global page, scrolled by six wheel steps over the left column's margin to its CONTROLS A-D
// panel, whose lowest row holds the timbre controller (66 219) and the control it drives (154 219).
std::string pickTimbre(const std::string& controller, const std::string& target)
{
    std::string steps = "click 1042 17\nwait 30\n";
    for (int i = 0; i < 6; ++i)
        steps += "wheel 12 450 -1\nwait 5\n";
    return steps + "click 66 219\nwait 20\nmenu " + controller + "\nwait 20\nclick 154 219\nwait 20\nmenu " +
           target + "\nwait 20\n";
}

// Two notes held on member channels 2 (C3) and 3 (F3); on channel 2 the start-up timbre controller
// 74 goes up, then controller 20, then controller 20 down again, 1.36 s apart (a step's wait and the
// session's settling after it). The phases, in seconds from the first note's start:
constexpr double kFirstNoteHz = 130.81, kSecondNoteHz = 174.61;
const std::string kPlayMpe = "wait 25\nnote 48 100 2\nnote 53 100 3\nwait 60\ncc 74 127 2\nwait 60\n"
                             "cc 20 127 2\nwait 60\ncc 20 0 2\nwait 40\n";
struct Phase
{
    const char* what;
    double from, to;
};
constexpr Phase kHeld{"both notes held", 1.0, 1.4}, kController74{"controller 74 up", 1.9, 2.6},
    kController20{"controller 20 up", 3.2, 4.0}, kController20Down{"controller 20 down", 4.6, 5.0};
constexpr double kPanned = 0.18, kCentred = 0.08;

// The amplitude of frequency hz over samples [from, from + count) (a single-bin DFT).
double amplitudeAt(const std::vector<float>& x, double rate, size_t from, size_t count, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count && from + i < x.size(); ++i)
    {
        const double phase = 2.0 * M_PI * hz * double(i) / rate;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / double(count);
}

struct Recording
{
    floatwav::WavData wav;
    size_t onset = 0;                 // the first note's first sample
    double firstHz = 0, secondHz = 0; // the notes' fundamentals as the patch tunes them
};

// The strongest frequency within 4 % of hz over the first 0.2 s of the held phase.
double fundamentalNear(const Recording& r, double hz)
{
    const size_t from = r.onset + size_t(r.wav.rate * kHeld.from), count = size_t(r.wav.rate) / 5;
    double best = 0.0, strongest = 0.0;
    for (double f = hz * 0.96; f < hz * 1.04; f += hz * 0.002)
        if (const double a = amplitudeAt(r.wav.samples[0], r.wav.rate, from, count, f); a > strongest)
            strongest = a, best = f;
    return best;
}

// The balance, (right - left) / (right + left), of the note at hz over a phase.
double balanceOf(const Recording& r, double hz, const Phase& phase)
{
    const size_t from = r.onset + size_t(r.wav.rate * phase.from);
    const size_t count = size_t(r.wav.rate * (phase.to - phase.from));
    const double left = amplitudeAt(r.wav.samples[0], r.wav.rate, from, count, hz);
    const double right = amplitudeAt(r.wav.samples[1], r.wav.rate, from, count, hz);
    return left + right > 1e-4 ? (right - left) / (right + left) : -2.0;
}

// The session's state played with MPE on, Osc1 at one unison voice tuned to its key and the reverb
// dry (so each note sits at its own place in the field); empty when a run failed.
Recording playMpe(const std::filesystem::path& base, const std::string& plugin)
{
    Recording r;
    const std::string on = (base / "mpe-on").string(), fixture = (base / "fixture").string();
    const std::string wavPath = (base / "mpe.wav").string(), steps = (base / "mpe.txt").string();
    if (!switchMpeOn(base / "state", on)) return r;
    // Osc1's Unison, Tune and the reverb's Dry/Wet Mix, by the ids both formats publish
    const SessionOutcome set =
        runCommand(userFolders(base) + Q3_Q3HOST + " play " + plugin + " --load-state " + on +
                   " --param 493=1 --param 481=0 --param 1571=0 --save-state " + fixture);
    if (set.status != 0) return r;
    std::ofstream(steps) << kPlayMpe;
    const SessionOutcome run =
        runCommand(userFolders(base) + Q3_Q3HOST + " gui " + plugin + " --load-state " + fixture +
                   " --session " + steps + " --record " + wavPath);
    if (run.status != 0) return r;
    r.wav = floatwav::readFloatWav(wavPath);
    if (r.wav.channels != 2 || r.wav.rate <= 0) return r;
    const std::vector<float>& left = r.wav.samples[0];
    while (r.onset < left.size() && std::fabs(left[r.onset]) < 1e-3f)
        ++r.onset;
    if (r.onset + size_t(r.wav.rate * kController20Down.to) > left.size()) return r;
    r.firstHz = fundamentalNear(r, kFirstNoteHz);
    r.secondHz = fundamentalNear(r, kSecondNoteHz);
    return r;
}

} // namespace mpesession

// The timbre controller and the control it drives, picked on the Global page: that controller on a
// member channel moves what the control modulates (here the voice's pan) for the note of its own
// channel alone; the start-up controller 74 then moves nothing, nor does controller 20 when the
// timbre drives another control or none.
TEST(Q3HostMpeSession, TheTimbreControllerPickedOnTheGlobalPageMovesItsTargetPerNote)
{
    using namespace mpesession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char *what, *target, *storedTarget;
        bool pans; // controller 20 pans the first note
    };
    const Case cases[] = {
        {"timbre on controller 20 drives Control B", "Control B", "2", true},
        {"timbre on controller 20 drives Control A", "Control A", "1", false},
        {"timbre on controller 20 drives nothing", "None", "0", false},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
        for (const Case& c : cases)
        {
            TempFolder temp;
            const std::filesystem::path base = temp.path();
            const SessionOutcome edit =
                playSession(base, plugin, kSettle + kRouteControlBToPan + pickTimbre("CC 20", c.target));
            ASSERT_EQ(edit.status, 0) << plugin << ": " << c.what << "\n" << edit.output;
            EXPECT_EQ(coreSetting(base / "state", "MPE_CC"), "20") << plugin << ": " << c.what;
            EXPECT_EQ(coreSetting(base / "state", "MPE_Tgt"), c.storedTarget) << plugin << ": " << c.what;
            const Recording heard = playMpe(base, plugin);
            ASSERT_GT(heard.firstHz, 0.0) << plugin << ": " << c.what << ": nothing was recorded";
            auto balances = [&](const Phase& phase)
            {
                return "\n  " + std::string(phase.what) + ": first note " +
                       std::to_string(balanceOf(heard, heard.firstHz, phase)) + ", second note " +
                       std::to_string(balanceOf(heard, heard.secondHz, phase));
            };
            const std::string report = std::string(plugin) + ": " + c.what + balances(kHeld) +
                                       balances(kController74) + balances(kController20) +
                                       balances(kController20Down);
            for (const Phase* phase : {&kHeld, &kController74, &kController20, &kController20Down})
            {
                const double first = balanceOf(heard, heard.firstHz, *phase);
                if (c.pans && phase == &kController20)
                    EXPECT_GE(first, kPanned) << report;
                else
                    EXPECT_NEAR(first, 0.0, kCentred) << report;
                EXPECT_NEAR(balanceOf(heard, heard.secondHz, *phase), 0.0, kCentred) << report;
            }
        }
}
