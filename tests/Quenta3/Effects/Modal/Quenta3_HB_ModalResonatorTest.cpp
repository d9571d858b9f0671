/*
 * Exercises the modal resonator effect from its parameter table through profile loading, matching
 * and CSV export to the sound it renders. Most tests follow one path: write a text profile into a
 * temporary folder, request it by slot through a descriptor, call idleUpdate(), which does the
 * file work and the matching, then set parameters and render an impulse. Results are read from the
 * module's descriptors, counters and tables, from the voice's getters, from captured log text, or
 * from level and spectrum measurements of the output. The order matters, because a request alone
 * loads nothing and voice getters are read after a render has taken up the new parameters.
 */
#include "Effects/Modal/Quenta3_HB_ModalResonator.h"

#include "AllocationCounter.h"
#include "Effects/EffectTestRig.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "TestSupport.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace effecttest;
using namespace Quenta3_HB_ModalResonator;
using Modal = Quenta3_HB_ModalResonatorImpl;
using ModalVoice = Modal::Quenta3_HB_ModalResonatorVoice;

namespace
{

constexpr float kRate = 48000.f;

// A modal module in a test engine whose profile folder is a temporary one.
class ModalRig : public ::testing::Test
{
  protected:
    // The initializers run in the order the members are declared, so the folder redirection is in
    // place before the engine and module are built.
    ModalRig() : xdg(dir.path()), rig(kRate, "Modal1: Modal Resonator 1")
    {
        // These names form part of the folder that profiles() builds. If either side changes
        // alone, written profiles are no longer found.
        HB_ProcessDescription* d = rig.engine.getProcessDescription();
        std::strcpy(d->manufacturer, "ostrel");
        std::strcpy(d->main, "Quenta3");
        std::strcpy(d->sub, "Quenta3");
    }
    fs::path profiles() const { return fs::path(dir.path()) / "data/ostrel/Quenta3/Modal Profiles"; }
    // Takes a path relative to the profile folder. An output stream does not create folders, hence
    // the create_directories call, and the temporary stream closes at the end of its statement, so
    // the text is on disk before the next idleUpdate(). A profile line reads ratio;gain in dB,
    // with an optional third field for the decay.
    void writeProfile(const std::string& relative, const std::string& text)
    {
        fs::create_directories((profiles() / relative).parent_path());
        std::ofstream(profiles() / relative, std::ios::binary) << text;
    }
    // Goes through the same complex-parameter call that carries a descriptor into the module, so
    // path clean-up is covered too. The file is not read here; that waits for idleUpdate().
    void request(int32_t slot, const char* path)
    {
        HB_SampleFileDescriptor d;
        d.clear();
        std::strncpy(d.path, path, sizeof(d.path) - 1);
        rig.module->setParameterComplex(slot, &d, sizeof(d));
    }
    ModalVoice& voice() { return *static_cast<ModalVoice*>(rig.module->getVoice(0)); }
    Modal& module() { return *rig.module; }
    // the first channel of a render
    std::vector<float> strike(size_t samples) { return rig.render(impulse(samples, 0.5f)).left; }

    // Keep this order: dir must exist before xdg uses its path, and rig comes last so that it is
    // built after, and destroyed before, the folders and the log capture.
    TempFolder dir;
    ScopedXdgFolders xdg;
    LogCapture log;
    EffectRig<Modal> rig;
};

// The strongest spectral peak within +-3 % of hz, in dB relative to the whole spectrum's largest.
double peakNear(const std::vector<double>& db, double hz, double binHz)
{
    // The low bin rounds down and the high bin is one past its rounded-down value, so the window
    // covers the full 3 %. With 48000 / 16384 = 2.93 Hz bins, 500 Hz gives 485 / 2.93 -> bin 165
    // and 515 / 2.93 -> 175 + 1 = 176.
    const size_t lo = static_cast<size_t>(hz * 0.97 / binHz), hi = static_cast<size_t>(hz * 1.03 / binHz) + 1;
    // This floor is what comes back when the window lies wholly past the end of the spectrum.
    double best = -400.0;
    for (size_t i = lo; i <= hi && i < db.size(); ++i)
        best = std::max(best, db[i]);
    return best;
}

} // namespace

TEST(ModalResonatorTable, TwentyEightParametersWithTheirRecords)
{
    const HB_parameter* t = Modal::parameterTable();
    EXPECT_STREQ(t[kProfile1].shortName, "MDFile1");
    // The low byte of the type word is compared here; the rest of the word is masked off.
    EXPECT_EQ(t[kProfile1].type & 0xff, static_cast<uint32_t>(k_complex));
    // The same 624 as the descriptor size checked at the end of this test, so a change to the
    // struct has to be matched in the table.
    EXPECT_EQ(t[kProfile1].maxValue, 624.f);
    EXPECT_EQ(t[kProfile2].flags, 0x8000080u);
    EXPECT_STREQ(t[kPlot].shortName, "Plot");
    EXPECT_EQ(t[kPlot].type, 260u);
    EXPECT_EQ(t[kPlot].maxValue, 1928.f);
    EXPECT_EQ(t[kPlot].flags, 0x500u);
    EXPECT_STREQ(t[kSuppressDry].shortName, "SuppDry");
    EXPECT_STREQ(t[kKeySource].shortName, "KeySrc");
    EXPECT_EQ(t[kDensity].defaultValue, 3.f);
    const HB_Name32* names = nullptr;
    // optionNames() returns the number of names and points names at the list, so index 5 is the
    // last of six.
    EXPECT_EQ(Modal::optionNames(kDensity, &names), 6);
    EXPECT_STREQ(names[5], "256 Modes");
    EXPECT_EQ(Modal::optionNames(kBlendType, &names), 3);
    EXPECT_STREQ(names[2], "Morph");
    EXPECT_EQ(Modal::optionNames(kAtomizeType, &names), 3);
    EXPECT_STREQ(names[1], "Sweep");
    EXPECT_EQ(sizeof(HB_SampleFileDescriptor), 624u);
    EXPECT_EQ(HB_SampleFileDescriptor::kMagic, 0x53464472u);
}

TEST_F(ModalRig, CpuHints)
{
    struct Case
    {
        int32_t density, blendType, atomizeType;
        const char* hint;
    };
    // Density 2 and 3 sit on either side of the threshold for the first hint. The last row
    // triggers all three hints, which are joined with no separator between the sentences.
    const Case cases[] = {
        {2, kCrossfade, kAtomizeOff, nullptr},
        {3, kCrossfade, kAtomizeOff, "Modal Resonator 1: Reduce Modal Density."},
        {5, kMorph, kSweep,
         "Modal Resonator 1: Reduce Modal Density.Use Blend Mode \"Interpolate\"Set Atomize to \"Off\""},
    };
    for (const Case& c : cases)
    {
        rig.set(kDensity, float(c.density));
        rig.set(kBlendType, float(c.blendType));
        rig.set(kAtomizeType, float(c.atomizeType));
        const char* hint = module().getCpuHint();
        if (!c.hint)
            EXPECT_EQ(hint, nullptr);
        else
            EXPECT_STREQ(hint, c.hint);
    }
}

TEST_F(ModalRig, PlotRecordOfTheCurrentModes)
{
    // A parameter without a data record yields null, which is why the plot pointer is asserted
    // before it is read.
    EXPECT_EQ(module().getParameterData(kBlend), nullptr);
    const auto* plot = static_cast<const PlotRecord*>(module().getParameterData(kPlot));
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->head.count, 3);
    EXPECT_EQ(plot->head.numSamples, 128);
    EXPECT_EQ(plot->head.sampleRate, 44100.f);
    EXPECT_EQ(plot->head.curveOffset[3], -1.f);
    EXPECT_EQ(plot->head.curveKind[2], 5);
    EXPECT_EQ(plot->head.curveSampleCount[0], 64u);     // Density "64 Modes"
    EXPECT_FLOAT_EQ(plot->data[kPlotGains][0], 1.f);    // the default table's mode at 0 dB
    EXPECT_NEAR(plot->data[kPlotGains][1], 0.f, 1e-3f); // and its silent modes
    // Ratios are plotted as a fraction of 128, so the mode at ratio 1 is stored as 1 / 128.
    EXPECT_FLOAT_EQ(plot->data[kPlotRatios][0], 1.f / 128.f);
    rig.set(kDensity, 5.f);
    plot = static_cast<const PlotRecord*>(module().getParameterData(kPlot));
    // Density 5 means 256 modes, but a curve has 128 samples, so the count stops there; the 64
    // modes of the default density fit as they are.
    EXPECT_EQ(plot->head.curveSampleCount[1], 128u);
}

TEST_F(ModalRig, RequestsPathsAndTheDefaultTable)
{
    request(0, "Bells\\Deep\\bell.qvmodal");
    EXPECT_STREQ(module().descriptor(0).path, "Bells/Deep/bell.qvmodal");
    EXPECT_TRUE(log.contains("setParameterComplex WT PATH w/o backslashes Bells/Deep/bell.qvmodal"));
    EXPECT_TRUE(
        log.contains("Requested Modal Profile Modal1: Modal Resonator 1 Slot 0 - 'Bells/Deep/bell.qvmodal'"));
    EXPECT_EQ(module().requestedCounter(0), 1);

    // This name is not kept: the slot ends up with an empty path and state word 5, the same result
    // as the explicit request to empty slot 0 below.
    request(1, "a.qv");
    EXPECT_EQ(module().descriptor(1).words[HB_SampleFileDescriptor::kStateWord], 5);
    EXPECT_EQ(module().descriptor(1).path[0], 0);
    module().idleUpdate();
    EXPECT_TRUE(log.contains("empty Peaks2"));
    EXPECT_TRUE(log.contains("Start Loading Profile 'Bells/Deep/bell.qvmodal'"));
    EXPECT_EQ(module().loadedCounter(0), 1);
    // The emptied slot counts as handled too, so its counter advances just like that of the slot
    // with a path.
    EXPECT_EQ(module().loadedCounter(1), 1);

    HB_SampleFileDescriptor swapped; // from a machine of the other byte order, asking to empty slot 0
    swapped.clear();
    std::strcpy(swapped.path, "Bells/bell.qvmodal");
    swapped.magic = HB_SampleFileDescriptor::kSwappedMagic;
    // With its bytes reversed this is 4, the request to empty the slot. The path is filled in on
    // purpose, to show that the state word wins over it.
    swapped.words[HB_SampleFileDescriptor::kStateWord] = 0x04000000;
    module().setParameterComplex(0, &swapped, sizeof(swapped));
    EXPECT_EQ(module().descriptor(0).magic, HB_SampleFileDescriptor::kMagic);
    EXPECT_EQ(module().descriptor(0).path[0], 0);
    EXPECT_EQ(module().descriptor(0).words[HB_SampleFileDescriptor::kStateWord], 5);

    EXPECT_TRUE(module().setComplexParameterDefault(1));
    // Only 0 and 1 are profile slots, so index 2 is refused.
    EXPECT_FALSE(module().setComplexParameterDefault(2));
    module().setParameterComplex(7, nullptr, 0); // other indexes change nothing
}

TEST_F(ModalRig, AMovedProfileLoadsAndOneIdleMatchesOnce)
{
    writeProfile("Metal/Plates/plate.qvmodal", "1;0\n2.2;-3\n3.9;-9\n");
    writeProfile("wood.qvmodal", "1;-1\n1.5;0\n");
    // Only the file name is requested although the file lies two folders down. After loading, the
    // descriptor holds the path where it was found.
    request(0, "plate.qvmodal");
    request(1, "wood.qvmodal");
    module().idleUpdate(); // the first tick also matches for the module's mode count
    // Taken after the first tick so that later comparisons leave out the initial matching.
    const int32_t runs = module().matchRuns();
    EXPECT_STREQ(module().descriptor(0).path, "Metal/Plates/plate.qvmodal");
    EXPECT_EQ(module().descriptor(0).words[HB_SampleFileDescriptor::kFoundWord], 7);
    const ModalTableSet& set = module().tables().current();
    EXPECT_FLOAT_EQ(set.slotA.modes[1].ratio, 2.2f);
    EXPECT_FLOAT_EQ(set.slotB.modes[0].ratio, 1.5f); // loudest first
    module().idleUpdate();
    EXPECT_EQ(module().matchRuns(), runs); // nothing new
    request(0, "plate.qvmodal");
    request(1, "wood.qvmodal");
    module().idleUpdate();
    // Two slots requested before one tick cost a single matching run, not one per slot.
    EXPECT_EQ(module().matchRuns(), runs + 1);
    rig.set(kDensity, 1.f);
    module().idleUpdate();
    // The mode count is 8 shifted left by Density, so 1 gives 16. The new count is matched on the
    // tick, not when the parameter is set.
    EXPECT_EQ(module().matchedModeCount(), 16);
}

TEST_F(ModalRig, MissingFileKeepsTheTableAndDoesNotRetry)
{
    request(0, "nowhere.qvmodal");
    module().idleUpdate();
    // The counter records handled requests rather than successful loads: it reaches 1 although no
    // file exists, while the default table with its 0 dB first mode stays in place.
    EXPECT_EQ(module().loadedCounter(0), 1);
    EXPECT_EQ(module().tables().current().slotA.modes[0].gain, 0.f);
    EXPECT_EQ(module().descriptor(0).words[HB_SampleFileDescriptor::kFoundWord], 0);
}

TEST(ModalExport, FileNameFromTheLocalTime)
{
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 print as 2025 and 03. The day comes
    // first and single digits are padded with a zero.
    t.tm_year = 125;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(exportFileName(t), "Export 07-03-2025 14-05-09.csv");
}

TEST_F(ModalRig, SaveExportsTheTableInUseOncePerRisingEdge)
{
    writeProfile("bell.qvmodal", "1;0\n2.5;-6\n");
    request(0, "bell.qvmodal");
    module().idleUpdate();
    // With Interpolate, Blend 0 leaves slot 0 alone in the mix, so the exported rows can be
    // compared directly with the profile.
    rig.set(kBlend, 0.f);
    rig.set(kBlendType, float(kInterpolate));
    rig.set(kSave, 1.f);
    module().idleUpdate();
    module().idleUpdate(); // Save still 1: no second file
    const fs::path folder = profiles() / "Export";
    ASSERT_TRUE(fs::is_directory(folder));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // check. The time of the export is not known, so the rest of the name is checked by length.
    EXPECT_EQ(name.rfind("Export ", 0), 0u);
    EXPECT_EQ(name.size(), std::string("Export 07-03-2025 14-05-09.csv").size());
    std::ifstream in(files[0]);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Ratio,GainDB,Decay");
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // The whole table of 256 rows is written, although Density is still at its default of 64
    // modes. The header was consumed above, so lines[1] is the second mode.
    ASSERT_EQ(lines.size(), 256u);
    float ratio = 0.f, gain = 0.f, decay = 0.f;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "%f,%f,%f", &ratio, &gain, &decay), 3) << lines[1];
    EXPECT_FLOAT_EQ(ratio, 2.5f) << "the loaded profile, not a default table";
    EXPECT_NEAR(gain, -6.f, 0.05f);
    // The profile line has no decay field; the expected value equals 1 / 2.5, the inverse of the
    // ratio.
    EXPECT_NEAR(decay, 0.4f, 1e-4f);
    EXPECT_TRUE(log.contains("Created Export Directory"));

    // A tick has to see Save at 0 before the next 1 counts as a rising edge.
    rig.set(kSave, 0.f);
    module().idleUpdate();
    rig.set(kSave, 1.f);
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(profiles());
    // A plain file under the folder's name makes creating the directory fail, and opening a file
    // inside it as well.
    std::ofstream(folder) << "a file where the folder should be";
    module().idleUpdate();
    EXPECT_TRUE(log.contains("Giving up, can't create export directory..."));
    EXPECT_TRUE(log.contains("Failed to open file: "));
}

// ---- the voice

TEST_F(ModalRig, AStruckResonatorRingsAtTheProfilesRatios)
{
    writeProfile("bell.qvmodal", "1;0;1\n2.76;-3;1\n5.4;-6;1\n");
    request(0, "bell.qvmodal");
    module().idleUpdate();
    rig.set(kBlendType, float(kInterpolate));
    rig.set(kBlend, 0.f);
    rig.set(kDecay, 60.f);
    // 2^14 samples match the transform order 14 passed below, which gives bins of about 2.93 Hz,
    // narrow enough to tell the ratios apart.
    const std::vector<float> out = strike(1 << 14);
    const std::vector<double> db = tonemeasure::spectrumDb(out, 0, 14);
    const double binHz = kRate / double(1 << 14);
    const double f0 = tonemeasure::keyFrequency(60);
    for (double ratio : {1.0, 2.76, 5.4})
        EXPECT_GT(peakNear(db, f0 * ratio, binHz), -35.0) << ratio;
    EXPECT_LT(peakNear(db, f0 * 2.0, binHz), -50.0); // nothing where the profile has no mode
    EXPECT_LT(peakNear(db, f0 * 4.0, binHz), -50.0);
    // Modes are processed in groups of four, so three sounding modes fill one group.
    EXPECT_EQ(voice().activeGroupCount(), 1);
}

TEST_F(ModalRig, DensityGroupsAndModesAboveNyquist)
{
    struct Case
    {
        int32_t density, groups;
    };
    module().idleUpdate(); // the blend tables of the default profiles
    // Density 0 is 8 modes in 2 groups and Density 5 is 256 modes in 64 groups. Groups without a
    // sounding mode are counted but not active.
    for (Case c : {Case{0, 2}, Case{5, 64}})
    {
        rig.set(kDensity, float(c.density));
        strike(256);
        EXPECT_EQ(voice().groupCount(), c.groups);
        EXPECT_EQ(voice().activeGroupCount(), 1) << "only mode 0 of the default table sounds";
    }
    rig.set(kTune, 48.f); // pitch 108: ratio 7 and above lies beyond half the rate
    strike(256);
    EXPECT_GT(voice().groupInputGain(0, 0, 0), 0.f);
    // Group 1, lane 3 is mode 1 * 4 + 3 = 7, the mode whose ratio is printed on failure. Key 108
    // is about 4186 Hz, so ratios above roughly 5.7 pass 24000 Hz.
    EXPECT_EQ(voice().groupInputGain(0, 1, 3), 0.f) << voice().modeRatio(7);
}

TEST_F(ModalRig, DetuneSplitsTheBanksBySemitones)
{
    // Full detune moves the left bank up one semitone and the right one down, so the struck key 60
    // is heard as 61 and 59.
    rig.set(kDetune, 100.f);
    rig.set(kDecay, 80.f);
    const Stereo out = rig.render(impulse(1 << 14, 0.5f));
    const double left = tonemeasure::fundamentalFromCrossings(out.left, kRate, 2000);
    const double right = tonemeasure::fundamentalFromCrossings(out.right, kRate, 2000);
    EXPECT_NEAR(tonemeasure::centsBetween(left, tonemeasure::keyFrequency(61)), 0.0, 10.0);
    EXPECT_NEAR(tonemeasure::centsBetween(right, tonemeasure::keyFrequency(59)), 0.0, 10.0);
}

TEST_F(ModalRig, DecayScalesTheProfileDecays)
{
    // one mode of decay 0.25 s: at Decay 50 it falls 60 dB in 0.25 s, at Decay 100 in 8 s
    writeProfile("one.qvmodal", "1;0;0.25\n");
    request(0, "one.qvmodal");
    module().idleUpdate();
    rig.set(kBlendType, float(kInterpolate));
    const auto dropDb = [&](float decay)
    {
        rig.set(kDecay, decay);
        voice().event(1, 0.f, 0.f);
        // 0.3 s is 14400 samples, enough to hold the late window, which spans samples 11520 to
        // 12480 around 0.25 s. The early window is the first 20 ms.
        const std::vector<float> out = strike(size_t(kRate * 0.3f));
        const size_t w = 960;
        const float early = peak(out, 0, w),
                    late = peak(out, size_t(kRate * 0.25f) - w / 2, size_t(kRate * 0.25f) + w / 2);
        return 20.0 * std::log10(late / early);
    };
    EXPECT_NEAR(dropDb(50.f), -60.0, 5.0);
    // With 60 dB over 8 s, the fall after 0.25 s is about 1.9 dB, well inside the limit.
    EXPECT_GT(dropDb(100.f), -5.0);
    // This run follows the longest ring on the same voice, so leftover sound would show up here. A
    // late peak of exactly zero gives minus infinity, which still passes.
    EXPECT_LT(dropDb(0.f), -100.0);
}

TEST_F(ModalRig, HighPassFollowsThePitchFromNote36)
{
    for (float tune : {0.f, 24.f})
    {
        rig.set(kTune, tune);
        strike(64);
        // The usual tangent prewarping of a cutoff: key 36 is about 65.4 Hz, giving roughly
        // 0.00428. The same value is expected for both tunings, so with High Pass at its default
        // the cutoff stays on key 36.
        const double expected = std::tan(M_PI * tonemeasure::keyFrequency(36) / kRate);
        EXPECT_NEAR(voice().highPassG(0), expected, expected * 0.01) << tune;
    }
    rig.set(kTune, 0.f);
    rig.set(kHighPass, 100.f);
    strike(64);
    // At 100 the cutoff rises by 60 keys to key 96, about 2093 Hz, giving roughly 0.138.
    const double full = std::tan(M_PI * tonemeasure::keyFrequency(36 + 60) / kRate);
    EXPECT_NEAR(voice().highPassG(1), full, full * 0.02);
}

TEST_F(ModalRig, DryMixAndSuppressDry)
{
    rig.set(kVolume, 0.f);
    // Volume 0 removes the resonator's own sound and a Dry of -100 passes the input inverted, so
    // the output must equal the negated input sample by sample.
    rig.set(kDry, -100.f);
    Stereo in = burst(512, 300.f, kRate);
    rig.render(in); // the dry ramp settles
    const Stereo out = rig.render(in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out.left[i], -in.left[i]) << i;
    rig.set(kVolume, 50.f);
    rig.set(kDry, 0.f);
    rig.set(kSuppressDry, 1.f);
    EXPECT_GT(peak(strike(4096), 0, 4096), 0.f);
}

TEST_F(ModalRig, AtomizeHoldsGroupsRunningAndDelaysHigherModes)
{
    writeProfile("bars.qvmodal", "1;0\n2;-1\n3;-2\n4;-3\n");
    request(0, "bars.qvmodal");
    module().idleUpdate();
    rig.set(kBlendType, float(kInterpolate));
    rig.set(kAtomizeType, float(kSweep));
    rig.set(kAtomize, 50.f);
    strike(64);
    const int32_t length = voice().delayLength();
    EXPECT_EQ(length, 131072);
    // With a length of 131072 and Atomize 50 this is 131072 * 0.5 / 64 = 1024, plus one block, so
    // 1025. The groups keep running long enough for the latest delayed input to reach them.
    EXPECT_EQ(voice().holdBlocks(), int32_t(std::floor(length * 0.5f / 64.f)) + 1);
    // Sweep, positive amount: higher ratios later; ratio 1 never
    EXPECT_EQ(voice().atomizeDelay(0, 0), 0.f);
    EXPECT_GT(voice().atomizeDelay(0, 2), voice().atomizeDelay(0, 1));
    EXPECT_GT(voice().atomizeDelay(0, 3), voice().atomizeDelay(0, 2));
    rig.set(kAtomize, -50.f);
    rig.set(kBlend, 1.f); // a rebuild
    strike(64);
    // A negative amount turns the sweep round, so lower ratios now wait longer than higher ones.
    EXPECT_GT(voice().atomizeDelay(0, 1), voice().atomizeDelay(0, 3));
    rig.set(kAtomizeType, float(kAtomizeOff)); // the hold ends with the atomizing
    rig.render(silence(128));
    EXPECT_EQ(voice().holdBlocks(), 0);
}

TEST_F(ModalRig, DamagedValuesNeverBreakTheOutput)
{
    // Starts at kBlend to leave out the parameters ahead of it, such as the profile slots, which
    // take descriptors rather than plain numbers.
    for (int i = kBlend; i < kNumParams; ++i)
        rig.set(i, std::nanf(""));
    EXPECT_TRUE(allFinite(rig.render(burst(2048, 440.f, kRate, 1e4f))));
    // The same voice carries on without a reset, so this also shows that the NaN pass left nothing
    // behind that spoils later output.
    for (int i = kBlend; i < kNumParams; ++i)
        rig.set(i, 1e30f);
    EXPECT_TRUE(allFinite(rig.render(burst(2048, 440.f, kRate))));
    HB_SampleFileDescriptor d;
    // The path is full to its last byte, so code that looks for a terminator without a length
    // limit would run past the descriptor.
    std::memset(&d, 'x', sizeof(d)); // no terminator, no magic
    module().setParameterComplex(0, &d, sizeof(d));
    module().idleUpdate();
    EXPECT_TRUE(log.contains("has no end"));
}

TEST_F(ModalRig, MorphBlendPlaysTheMorphedModes)
{
    writeProfile("a.qvmodal", "1;0\n3;-3\n");
    writeProfile("b.qvmodal", "1.5;0\n4;-3\n");
    request(0, "a.qvmodal");
    request(1, "b.qvmodal");
    module().idleUpdate();
    rig.set(kBlendType, float(kMorph));
    rig.set(kBlend, 0.f);
    strike(256);
    bool sawA = false;
    // Looks through all modes instead of relying on an index. Ratio 3 occurs only in a.qvmodal,
    // and its -3 dB is well above the -10 limit, so a hit shows that Blend 0 plays the first
    // profile.
    for (int32_t i = 0; i < voice().modeCount(); ++i)
        sawA |= std::fabs(voice().modeRatio(i) - 3.f) < 1e-3f && voice().modeGain(i) > -10.f;
    EXPECT_TRUE(sawA);
}

TEST_F(ModalRig, CombinedProfileTextAfterAVoiceReset)
{
    module().writeCombinedProfile();
    EXPECT_STREQ(module().combinedProfileText(), "") << "nothing before a voice has reset";
    writeProfile("bell.qvmodal", "1;0\n2.5;-6\n");
    request(0, "bell.qvmodal");
    module().idleUpdate();
    // Rendering makes the voice reset, which supplies the modes that the combined text is written
    // from.
    strike(64);
    module().writeCombinedProfile();
    const std::string text = module().combinedProfileText();
    EXPECT_EQ(text.rfind("Combined Ratio;GainDB;Decay\nPosition = Left\nPost normalize gain: 0\n1;", 0), 0u)
        << text.substr(0, 120);
    EXPECT_NE(text.find("\n2.5;"), std::string::npos);
    EXPECT_NE(text.find("Position = Right\n"), std::string::npos);
}

TEST(ModalResonatorRealTime, ProcessingAllocatesNothing)
{
    // Checked while compiling; the call inside noexcept is not executed.
    static_assert(noexcept(std::declval<ModalVoice&>().processBlock(0, 4)));
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    EffectRig<Modal> rig(kRate, "Modal1: Modal Resonator 1");
    // Loading and matching happen here, before counting starts, because they are idle work and not
    // part of processing.
    rig.module->idleUpdate();
    rig.set(kDensity, 5.f);
    rig.set(kAtomizeType, float(kScatter));
    rig.set(kAtomize, 30.f);
    std::fill(rig.engine.channel(0), rig.engine.channel(0) + 64, 0.5f);
    AllocationCounter::start();
    rig.runBlocks(8);
    for (int32_t type : {kCrossfade, kInterpolate, kMorph})
    {
        // Parameter changes fall inside the counted stretch, so switching the blend type and
        // taking up the new mix must not allocate either.
        rig.set(kBlendType, float(type));
        rig.set(kBlend, 10.f * float(type));
        rig.runBlocks(2);
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
}
