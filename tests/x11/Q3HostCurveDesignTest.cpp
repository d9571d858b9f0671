// Designing a sound in the product's editor, judged by what it then plays: `q3host gui --session` draws
// on an oscillator's or an MSEG's curve editor, picks a shape from its palette or a curve from its
// selector, and saves the state; `q3host play --load-state` renders that state, and the spectrum (an
// oscillator) or the pitch contour (an MSEG bending the oscillator's pitch) is read from the samples.
// Each oscillator is put into the voice grid in Osc1's place, so its panel opens where Osc1's does.
#include "Drawing/HB_X11_Context.h"
#include "FloatWav.h"
#include "Platform/png/PngDecoder.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

struct CurveCase
{
    const char* plugin;
    bool mseg;
    int number; // 1..4
};

std::string caseName(const testing::TestParamInfo<CurveCase>& info)
{
    const std::string format = std::string(info.param.plugin).find(".vst3") != std::string::npos ? "Vst3" : "Clap";
    return std::string(info.param.mseg ? "MSEG" : "Osc") + std::to_string(info.param.number) + format;
}

class Q3HostCurveDesign : public testing::TestWithParam<CurveCase>
{
  protected:
    std::string environment() const
    {
        return "HB_LOG_QUIET=1 HOME=" + (base / "home").string() + " XDG_DATA_HOME=" + (base / "data").string() +
               " XDG_CONFIG_HOME=" + (base / "config").string() + " XDG_CACHE_HOME=" + (base / "cache").string();
    }
    // q3host with the arguments; its exit status, its output in output
    int q3host(const std::string& arguments, std::string& output) const
    {
        const std::string command = environment() + " " + Q3_Q3HOST + " " + arguments + " 2>&1";
        output.clear();
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe))
            output += chunk;
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string path(const std::string& name) const { return (base / name).string(); }
    // The session played on the state from, saved as to; false (with the output) when q3host failed.
    ::testing::AssertionResult design(const std::string& steps, const std::string& from, const std::string& to,
                                      const std::string& extra = {}) const
    {
        const std::string session = path(to + ".session");
        std::ofstream(session) << steps;
        std::string output;
        const int status = q3host("gui " + std::string(GetParam().plugin) + " --load-state " + path(from) +
                                      " --session " + session + " --save-state " + path(to) + " " + extra,
                                  output);
        if (status != 0 || !std::filesystem::exists(path(to))) return ::testing::AssertionFailure() << output;
        return ::testing::AssertionSuccess();
    }
    // The state's sound of one note, the left channel.
    std::vector<float> render(const std::string& state, const std::string& note) const
    {
        std::string output;
        const std::string wav = path(state + ".wav");
        EXPECT_EQ(q3host("play " + std::string(GetParam().plugin) + " --load-state " + path(state) + " --note " +
                             note + " -o " + wav,
                         output),
                  0)
            << output;
        const floatwav::WavData data = floatwav::readFloatWav(wav);
        rate = data.rate;
        return data.samples.empty() ? std::vector<float>{} : data.samples[0];
    }

  private:
    TempFolder temp;

  protected:
    std::filesystem::path base = temp.path();
    mutable int rate = 48000;
};

// Fundamental of x from its downward zero crossings over [from, from + length) seconds.
double pitchAt(const std::vector<float>& x, int rate, double from, double length)
{
    const size_t begin = static_cast<size_t>(from * rate), end = std::min(x.size(), begin + size_t(length * rate));
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i)
    {
        if (!(x[i - 1] > 0.f && x[i] <= 0.f)) continue;
        const double t = double(i - 1) + x[i - 1] / double(x[i - 1] - x[i]);
        if (crossings++ == 0) first = t;
        last = t;
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

// Levels of harmonics 1..count relative to the first, from 8192 samples at from seconds under a Hann
// window, each read at its multiple of the fundamental that the zero crossings give.
std::vector<double> harmonics(const std::vector<float>& x, int rate, double from, int count = 8)
{
    const size_t begin = static_cast<size_t>(from * rate), n = 8192;
    std::vector<double> levels;
    if (x.size() < begin + n) return levels;
    const double f0 = pitchAt(x, rate, from, double(n) / rate);
    for (int k = 1; k <= count; ++k)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * M_PI * k * f0 / rate;
        for (size_t i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
            re += x[begin + i] * hann * std::cos(w * double(i));
            im -= x[begin + i] * hann * std::sin(w * double(i));
        }
        levels.push_back(std::hypot(re, im));
    }
    for (size_t k = levels.size(); k-- > 0;)
        levels[k] /= levels[0] > 0.0 ? levels[0] : 1.0;
    return levels;
}

std::string describe(const std::vector<double>& levels)
{
    std::string text;
    for (size_t k = 0; k < levels.size(); ++k)
        text += "h" + std::to_string(k + 1) + " " + std::to_string(levels[k]) + "  ";
    return text;
}

// Window pixels of the product's editor in its opening layout (the oscillator rack at the top, the
// modulator rack showing the one MSEG in use after the envelopes once scrolled).
constexpr const char* kDesignSettle = "wait 25\n";
constexpr const char* kDesignShapesMode = "click 545 399\nwait 5\n";
// the rack scrolled down to the palette's shapes, a shape's cell pressed, the rack scrolled back
std::string pickShape(int column, int row)
{
    return "wheel 492 300 -3\nwait 10\nclick " + std::to_string(545 + 90 * column) + " " +
           std::to_string(278 + 21 * row) + "\nwait 5\nwheel 492 300 3\nwait 10\n";
}
// across every cell of the curve area, top left to bottom right
constexpr const char* kDesignAcross = "drag 514 204 252 106\nwait 15\n";
// Osc1's cell emptied through its menu, the module selector opened on it and the oscillator chosen
std::string placeOscillator(int number)
{
    static const char* const kSelectorButtons[] = {"282 70", "340 70", "398 70", "282 92"};
    return "click 38 77 right\nwait 10\nmenu Remove\nwait 10\nclick 38 77\nwait 30\nclick " +
           std::string(kSelectorButtons[number - 1]) + "\nwait 30\n";
}

// A session's shot, whole.
struct DesignShot
{
    std::vector<uint8_t> pixels; // RGBA
    uint32_t width = 0, height = 0;
};
DesignShot readDesignShot(const std::string& png)
{
    DesignShot shot;
    std::vector<uint8_t> file;
    if (!HB_Png::readFile(png, file, nullptr) ||
        !HB_Png::decode(
            file.data(), file.size(),
            [&shot](uint32_t w, uint32_t h)
            {
                shot.width = w;
                shot.height = h;
                shot.pixels.resize(size_t(w) * h * 4);
                return shot.pixels.data();
            },
            nullptr))
        return {};
    return shot;
}

// The rack's part of the shot (a panel with its plot) compared with its reviewed picture.
void expectPanel(const std::string& png, int left, int width, const std::string& reference)
{
    constexpr int kTop = 44, kHeight = 366;
    const DesignShot shot = readDesignShot(png);
    ASSERT_GE(shot.width, uint32_t(left + width)) << png;
    ASSERT_GE(shot.height, uint32_t(kTop + kHeight)) << png;
    HB_X11_Context picture(width, kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(picture.getPixels() + size_t(y) * picture.getStride(),
                    &shot.pixels[(size_t(kTop + y) * shot.width + size_t(left)) * 4], size_t(width) * 4);
    const ImageComparison result = compareWithReference(picture, "tests/reference/editor/" + reference, 2);
    EXPECT_TRUE(result.matches) << result.report;
}

// The rows of the wave plot (x 503..777, y 180..257 with the rack scrolled eight steps) that its
// trace lights in each column, from a session's shot; empty columns hold -1.
struct TraceRows
{
    std::vector<int> top, bottom;
};
TraceRows plotTrace(const std::string& png)
{
    const DesignShot shot = readDesignShot(png);
    const std::vector<uint8_t>& pixels = shot.pixels;
    const uint32_t width = shot.width;
    TraceRows trace;
    if (width < 778 || shot.height < 258) return trace;
    for (uint32_t x = 505; x < 776; ++x)
    {
        int top = -1, bottom = -1;
        for (uint32_t y = 181; y < 257; ++y)
        {
            const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            if (p[1] > 120 && p[1] > p[0] + 40 && p[1] > p[2] + 20) // the trace's green
            {
                if (top < 0) top = int(y);
                bottom = int(y);
            }
        }
        trace.top.push_back(top);
        trace.bottom.push_back(bottom);
    }
    return trace;
}

void expectSine(const std::vector<double>& h)
{
    ASSERT_EQ(h.size(), 8u);
    for (size_t k = 1; k < h.size(); ++k)
        EXPECT_LT(h[k], 0.01) << "harmonic " << k + 1 << " of a sine: " << describe(h);
}

void expectSquare(const std::vector<double>& h)
{
    ASSERT_EQ(h.size(), 8u);
    for (size_t k = 1; k < h.size(); ++k)
        if (k % 2 == 0)
            EXPECT_NEAR(h[k], 1.0 / double(k + 1), 0.03) << "odd harmonic " << k + 1 << ": " << describe(h);
        else
            EXPECT_LT(h[k], 0.02) << "even harmonic " << k + 1 << ": " << describe(h);
}

} // namespace

TEST_P(Q3HostCurveDesign, WhatIsDrawnOrChosenIsWhatPlaysAndWhatIsSaved)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const CurveCase c = GetParam();
    const std::string n = std::to_string(c.number);
    // one plain voice of the oscillator on its first curve, no reverb, no drift
    const std::string osc = c.mseg ? "Osc1" : "Osc" + n;
    std::string fixture = " --param " + osc + "/Unison=1 --param " + osc + "/Tune=0 --param " + osc +
                          "FX1/Bypass=1 --param " + osc + "FX2/Bypass=1 --param \"" + osc +
                          "/Curve Morph=0\" --param \"Rev1/Dry/Wet Mix=0\" --param \"PG1/Calibration Amount=0\"";
    // an MSEG bends the oscillator's pitch by up to an octave
    if (c.mseg)
        fixture += " --param \"Osc1/Tune Mod Source=" + std::to_string(21 + c.number) +
                   "\" --param \"Osc1/Tune Mod Depth=12\"";
    // the parameters by the CLAP plug-in's names; both formats load the engine's state it saves
    std::string output;
    ASSERT_EQ(q3host(std::string("play ") + Q3_PRODUCT_CLAP + fixture + " --tail 0 --save-state " + path("fixture"),
                     output),
              0)
        << output;

    if (c.mseg)
    {
        // the sustain point (X 3, Y 0.5) of the MSEG's start curve dragged to the top
        const std::string scroll = "wheel 1178 300 -5\nwait 10\n";
        ASSERT_TRUE(design(std::string(kDesignSettle) + scroll + "drag 1073 344 0 -55\nwait 15\nshot " + path("mseg.png") + "\n",
                           "fixture", "raised"));
        const std::vector<float> before = render("fixture", "57:0:4"), after = render("raised", "57:0:4");
        const double held = pitchAt(before, rate, 2.5, 0.5), raised = pitchAt(after, rate, 2.5, 0.5);
        ASSERT_GT(held, 0.0);
        EXPECT_NEAR(raised / held, std::sqrt(2.0), 0.01)
            << "held at the top of the curve, the pitch is an octave up, not half of one: " << held << " Hz, then "
            << raised << " Hz";
        EXPECT_NEAR(pitchAt(after, rate, 0.1, 0.1), pitchAt(before, rate, 0.1, 0.1), 1.0) << "the start is as it was";
        const std::vector<float> again = render("raised", "57:0:4");
        EXPECT_EQ(again, after) << "the saved state plays the same again";

        // the selector's second curve (at 100) picked and made the morph position with Return: the
        // MSEG plays it as it plays with its morph parameter at 100
        // then, a note playing, its panel with the plot of the curve it plays
        ASSERT_TRUE(design(std::string(kDesignSettle) + "wheel 1178 300 -30\nwait 10\nclick 1111 162\nwait 5\n"
                                                        "key Return\nwait 90\nshot " + path("panel.png") + "\n",
                           "raised", "picked", "--notes 57:0.4:4"));
        expectPanel(path("panel.png"), 812, 380, "mseg" + n + "-panel.png");
        std::string made;
        ASSERT_EQ(q3host(std::string("play ") + Q3_PRODUCT_CLAP + " --load-state " + path("raised") +
                             " --param \"MSEG" + n + "/Curve Morph=100\" --tail 0 --save-state " + path("morphed"),
                         made),
                  0)
            << made;
        const double picked = pitchAt(render("picked", "57:0:4"), rate, 2.5, 0.5);
        EXPECT_NEAR(picked, pitchAt(render("morphed", "57:0:4"), rate, 2.5, 0.5), 0.5);
        EXPECT_LT(picked, raised * 0.97) << "the second curve is not the raised first one";
        return;
    }

    // a shape drawn across the curve: the sine of the palette's ninth shape, while the note plays live
    const std::string place = c.number > 1 ? placeOscillator(c.number) : "";
    // then, while it plays, its wave plot in the time domain and in the frequency domain
    const std::string plots = "wait 170\nwheel 492 300 -8\nwait 20\nshot " + path("time.png") +
                              "\nclick 709 283\nwait 10\nmenu Frequency\nwait 30\nshot " + path("frequency.png") +
                              "\nwait 60\n";
    ASSERT_TRUE(design(std::string(kDesignSettle) + place + kDesignShapesMode + pickShape(2, 2) + kDesignAcross +
                           "shot " + path("sine.png") + "\n" + plots,
                       "fixture", "sine", "--notes 57:6.5:3.5 --record " + path("live.wav")));
    expectPanel(path("time.png"), 488, 312, "osc" + n + "-panel.png");
    // time: one cycle of a sine, 0.5 ± 0.225 of the plot's 77 rows, in every column
    const TraceRows time = plotTrace(path("time.png"));
    ASSERT_EQ(time.top.size(), 271u) << "the shot " << path("time.png");
    const int highest = *std::min_element(time.top.begin(), time.top.end());
    const int lowest = *std::max_element(time.bottom.begin(), time.bottom.end());
    EXPECT_GE(highest, 181) << "the plot shows the wave";
    EXPECT_NEAR(lowest - highest, 0.45 * 77, 6) << "the sine's swing";
    EXPECT_EQ(std::count(time.top.begin(), time.top.end(), -1), 0) << "the trace runs across the plot";
    // frequency: the first harmonic at the top of the left tenth; every other one 60 dB below it or
    // more, in the lowest 40 % of the rows (the plot shows dB / 100 + 1)
    const TraceRows frequency = plotTrace(path("frequency.png"));
    ASSERT_EQ(frequency.top.size(), 271u);
    EXPECT_LT(frequency.top[10], 190) << "harmonic 1 near the top";
    for (size_t column = 40; column < frequency.top.size(); ++column)
        EXPECT_TRUE(frequency.top[column] < 0 || frequency.top[column] > 225)
            << "column " << column << " lit at row " << frequency.top[column];
    const floatwav::WavData heard = floatwav::readFloatWav(path("live.wav"));
    ASSERT_FALSE(heard.samples.empty());
    const std::vector<float> sine = render("sine", "57:0:3");
    expectSine(harmonics(heard.samples[0], heard.rate, 7.2));
    expectSine(harmonics(sine, rate, 1.5));
    EXPECT_NEAR(pitchAt(sine, rate, 1.5, 0.5), pitchAt(heard.samples[0], heard.rate, 7.2, 0.5), 0.5)
        << "the saved state plays what was heard";

    // the square of the fourth shape over it
    ASSERT_TRUE(design(std::string(kDesignSettle) + kDesignShapesMode + pickShape(0, 1) + kDesignAcross, "sine", "square"));
    expectSquare(harmonics(render("square", "57:0:3"), rate, 1.5));

    // the selector's second curve (the triangle at 100) picked and made the morph position with Return
    ASSERT_TRUE(design(std::string(kDesignSettle) + "wheel 492 300 -6\nwait 10\nclick 727 258\nwait 5\nkey Return\nwait 15\n",
                       "square", "picked"));
    const std::vector<double> triangle = harmonics(render("picked", "57:0:3"), rate, 1.5);
    ASSERT_EQ(triangle.size(), 8u);
    EXPECT_LT(triangle[1], 0.02) << describe(triangle);
    EXPECT_NEAR(triangle[2], 1.0 / 9.0, 0.02) << "a triangle's third harmonic: " << describe(triangle);
    EXPECT_NEAR(triangle[4], 1.0 / 25.0, 0.02) << describe(triangle);
}

INSTANTIATE_TEST_SUITE_P(, Q3HostCurveDesign,
                         testing::Values(CurveCase{Q3_PRODUCT_CLAP, false, 1}, CurveCase{Q3_PRODUCT_CLAP, false, 2},
                                         CurveCase{Q3_PRODUCT_CLAP, false, 3}, CurveCase{Q3_PRODUCT_CLAP, false, 4},
                                         CurveCase{Q3_PRODUCT_VST3, false, 1}, CurveCase{Q3_PRODUCT_CLAP, true, 1},
                                         CurveCase{Q3_PRODUCT_CLAP, true, 2}, CurveCase{Q3_PRODUCT_CLAP, true, 3},
                                         CurveCase{Q3_PRODUCT_CLAP, true, 4}, CurveCase{Q3_PRODUCT_VST3, true, 1}),
                         caseName);
