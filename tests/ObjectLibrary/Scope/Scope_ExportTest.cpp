/*
 * Runs the scope's WAV export from request to file, inside a temporary home folder. Setting Save
 * to 1 only marks an export as pending; the next read of the main plot through the rig's main()
 * writes the file, so the tests look at the folder before and after that read. The export takes
 * its range from the window that the last main plot build left behind, which is why captureSine
 * ends with a read. The pure helpers for names and frame choice are checked on their own, without
 * a scope.
 */
#include "Files/HB_SpecialFolders.h"
#include "Scope/HB_ScopeExport.h"
#include "Scope/ScopeTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using scopetest::ScopeRig;

namespace
{

constexpr double kExportPi = 3.14159265358979323846;

// Points HOME and the XDG folders at a fresh folder and puts the old values back.
class HomeInTemp
{
  public:
    HomeInTemp()
    {
        for (const char* name : kNames)
        {
            // The old value is copied into a string before the setenv calls below, because
            // getenv's pointer need not survive a change of the environment. A variable that was
            // not set is kept as nullopt, which differs from one set to an empty string.
            const char* old = std::getenv(name);
            mSaved.emplace_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("HOME", mFolder.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (mFolder.path() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (mFolder.path() + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (mFolder.path() + "/cache").c_str(), 1);
        setenv("XDG_DATA_DIRS", (mFolder.path() + "/shared").c_str(), 1);
    }
    ~HomeInTemp()
    {
        // mSaved has the same order as kNames, so index i pairs them. A variable that did not
        // exist before is removed again instead of being left empty. This body runs before mFolder
        // is destroyed, so the environment no longer names the folder by then.
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (mSaved[i])
                setenv(kNames[i], mSaved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
    }
    const std::string& path() const { return mFolder.path(); }
    fs::path exportFolder() const
    {
        // The lookup goes through the environment, so the result lies below the temporary home
        // only while this object lives.
        return *SFindDirectory(kFolderWavetables, kDomainUser, "ostrel", "Tarvix", "Tarvix", kPathOnly) /
               "Export";
    }
    // every WAV file anywhere below the temporary home
    std::vector<fs::path> wavFiles() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(mFolder.path()))
            if (entry.path().extension() == ".wav") found.push_back(entry.path());
        return found;
    }

  private:
    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                             "XDG_DATA_DIRS"};
    TempFolder mFolder;
    std::vector<std::optional<std::string>> mSaved;
};

struct Wav
{
    int32_t channels = 0;
    int32_t rate = 0;
    std::vector<float> samples;
};

// Reads the header fields at fixed offsets instead of walking the chunks, so it fits just this one
// layout of 32-bit float samples. A missing or too short file gives an empty Wav with 0 channels,
// which the callers' checks then report.
Wav readWav(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    // 12 bytes of RIFF head, 26 for the format chunk, 12 for the fact chunk and 8 for the data
    // chunk's head make 58.
    constexpr size_t kDataAt = 58; // after the format, fact and data chunk heads
    if (bytes.size() < kDataAt) return wav;
    int16_t channels = 0;
    std::memcpy(&channels, bytes.data() + 22, 2);
    std::memcpy(&wav.rate, bytes.data() + 24, 4);
    wav.channels = channels;
    // Samples stay interleaved: 16 bytes of data give 4 floats, two stereo frames. The division
    // drops an incomplete float at the end.
    wav.samples.resize((bytes.size() - kDataAt) / 4);
    std::memcpy(wav.samples.data(), bytes.data() + kDataAt, wav.samples.size() * 4);
    return wav;
}

// Goes through parameterChanged because Save has no storage word to write to. The call only leaves
// a request; a later rig.main() does the export.
void requestSave(HB_Scope& scope)
{
    int32_t index = HB_Scope::kSave;
    float one = 1.f;
    scope.parameterChanged(&index, &one, nullptr);
}

// A live capture of a quiet start and a sine of amplitude 0.25 on the left, 0.1 on the right.
void captureSine(ScopeRig& rig)
{
    // A new scope does not capture until its first read, so without this call both runs below
    // would be lost.
    rig.main();
    rig.run(200, [](int64_t, int32_t) { return 0.f; });
    // At 16 stored values per block the silence fills 3200 values and the sine 9600. These 12800
    // fit into an eighth of the 120064 value history, 15008, so the window holds the quiet start
    // as well.
    rig.run(600, [](int64_t i, int32_t c)
            { return static_cast<float>((c == 0 ? 0.25 : 0.1) * std::sin(2.0 * kExportPi * i / 300.0)); });
    rig.setInt(HB_Scope::kFreeze, 1);
    rig.setFloat(HB_Scope::kZoom, 3000.f); // the newest eighth of the history
    rig.setFloat(HB_Scope::kScroll, 10000.f);
    // Builds the plot with the new zoom and scroll, which fixes the window that a later save
    // exports.
    rig.main();
}

TEST(ScopeExport, NamesAreCleanedToOneElement)
{
    // Separators and control characters become spaces and a run of dots shrinks to one, so no
    // result can name a parent folder. An empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"filename", "filename"},
        {"../../etc/passwd", ". . etc passwd"},
        {"a/b\\c:d", "a b c d"},
        {"x\ny\tz", "x y z"},
        {"....", "."},
        {"", ""},
    };
    for (auto [name, expected] : cases)
        EXPECT_EQ(HB_ScopeExport::safeExportName(name), expected) << name;
    EXPECT_EQ(HB_ScopeExport::safeExportName(std::string(600, 'a')).size(), HB_ScopeExport::kMaxNameBytes);
    std::string accents;
    for (int i = 0; i < 150; ++i)
        accents += "\xC3\xA9"; // two-byte characters
    // The leading one-byte letter shifts the two-byte characters so that the size limit falls
    // inside one of them. The cut then drops that whole character and ends one byte below the
    // limit, on the second byte of a complete one.
    const std::string cut = HB_ScopeExport::safeExportName("a" + accents);
    EXPECT_EQ(cut.size(), HB_ScopeExport::kMaxNameBytes - 1);
    EXPECT_EQ(static_cast<unsigned char>(cut.back()), 0xA9);
}

TEST(ScopeExport, FileNameHoldsTheNameAndTheLocalTime)
{
    std::tm time{};
    time.tm_year = 2024 - 1900;
    // Months count from 0, so 2 is March and has to appear as 03 in the name, after the day.
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    EXPECT_EQ(HB_ScopeExport::exportFileName("filename", time, 1), "Sample filename 05-03-2024 14-07-09.wav");
    // The last argument numbers the attempts: 1 adds nothing, 2 adds " (2)" before the extension.
    EXPECT_EQ(HB_ScopeExport::exportFileName("filename", time, 2),
              "Sample filename 05-03-2024 14-07-09 (2).wav");
}

struct FrameCase
{
    std::vector<float> left;
    std::vector<float> right;
    int32_t first;
    int32_t count;
    float gain;
};

TEST(ScopeExport, FramesSkipTheQuietStartAndEnd)
{
    const float quiet = 0.0005f; // between 2^-16 and 2^-10
    // The gain is 1 over the largest absolute value of both channels: 1 / 0.5 = 2 in the first row
    // and 1 / 0.2 = 5 in the second, where the right channel holds the peak. Pure silence keeps
    // gain 1, as there is no peak to divide by.
    const FrameCase cases[] = {
        {{0.f, quiet, 0.5f, -0.25f, quiet, 0.f}, {0.f, 0.f, 0.f, 0.f, 0.f, 0.f}, 2, 2, 2.f},
        {{0.f, 0.f, 0.1f, 0.f}, {0.f, 0.f, 0.f, -0.2f}, 2, 1, 5.f},
        {{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, 0, 3, 1.f},                         // silence: the window's start
        {{quiet, quiet, quiet, 0.f}, {0.f, 0.f, 0.f, 0.f}, 0, 4, 1.f / quiet}, // nothing starts: bounded
    };
    for (const FrameCase& c : cases)
    {
        const auto n = static_cast<int32_t>(c.left.size());
        const HB_ScopeExport::Frames f = HB_ScopeExport::chooseFrames(c.left.data(), c.right.data(), n, 0, n);
        EXPECT_EQ(f.first, c.first);
        EXPECT_EQ(f.count, c.count);
        EXPECT_FLOAT_EQ(f.gain, c.gain);
        EXPECT_LE(f.first + f.count, n);
    }
    std::vector<float> silence(100, 0.f);
    // The call passes 90 and 100 for the window, yet the expected choice is 48 frames from index
    // 0, which stays inside the 100 values.
    const HB_ScopeExport::Frames f =
        HB_ScopeExport::chooseFrames(silence.data(), silence.data(), 100, 90, 100);
    EXPECT_EQ(f.first, 0);
    EXPECT_EQ(f.count, 48);
}

TEST(ScopeExport, SaveWritesANormalisedFileAtTheNextRead)
{
    HomeInTemp home;
    ScopeRig rig;
    captureSine(rig);
    LogCapture log;
    // The join completes before the folder is checked, so the empty result shows that the request
    // itself writes nothing on the calling thread.
    std::thread audio([&] { requestSave(*rig.scope); }); // any thread may set Save
    audio.join();
    EXPECT_TRUE(home.wavFiles().empty());
    rig.main();
    const std::vector<fs::path> files = home.wavFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path(), home.exportFolder());
    EXPECT_EQ(files[0].filename().string().rfind("Sample filename ", 0), 0u);
    EXPECT_TRUE(log.contains("numChannels 2"));
    EXPECT_TRUE(log.contains("writing 2 channels of "));
    const Wav wav = readWav(files[0]);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 48000);
    ASSERT_GT(wav.samples.size(), 1000u);
    float peakLeft = 0.f;
    float peakRight = 0.f;
    // Left and right alternate in the data, hence the step of 2.
    for (size_t i = 0; i < wav.samples.size(); i += 2)
    {
        peakLeft = std::max(peakLeft, std::fabs(wav.samples[i]));
        peakRight = std::max(peakRight, std::fabs(wav.samples[i + 1]));
    }
    EXPECT_FLOAT_EQ(peakLeft, 1.f);
    // Both channels share one gain, which keeps their balance: 0.1 / 0.25 = 0.4.
    EXPECT_NEAR(peakRight, 0.4f, 0.01f);
    EXPECT_GT(std::fabs(wav.samples[0]), 0.0009765625f); // the quiet start is skipped
    EXPECT_FALSE(rig.scope->isExportPending());
}

// The second name normally gets a number because the times match. If the clock ticks over between
// the saves the names differ anyway, so the expected count of two holds in both cases.
TEST(ScopeExport, TwoExportsInOneSecondKeepBothFiles)
{
    HomeInTemp home;
    ScopeRig rig;
    captureSine(rig);
    requestSave(*rig.scope);
    rig.main();
    requestSave(*rig.scope);
    rig.main();
    EXPECT_EQ(home.wavFiles().size(), 2u);
}

TEST(ScopeExport, HostileNameStaysInTheExportFolder)
{
    HomeInTemp home;
    ScopeRig rig;
    captureSine(rig);
    const char hostile[] = "../../../../escaped/x";
    // Writes straight into the parameter's text buffer; sizeof includes the terminator, so nothing
    // of the default name remains readable behind it.
    std::memcpy(rig.scope->getParameterPointer(HB_Scope::kFile), hostile, sizeof(hostile));
    requestSave(*rig.scope);
    rig.main();
    const std::vector<fs::path> files = home.wavFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path(), home.exportFolder());
    // an unterminated name of the full 512 bytes is read up to its limit
    std::memset(rig.scope->getParameterPointer(HB_Scope::kFile), 'n', 512);
    requestSave(*rig.scope);
    rig.main();
    EXPECT_EQ(home.wavFiles().size(), 2u);
}

TEST(ScopeExport, StateRestoreDoesNotExport)
{
    HomeInTemp home;
    ScopeRig rig;
    captureSine(rig);
    requestSave(*rig.scope);
    // Setting the state drops a pending request, so loading a preset or project cannot write a
    // file at the next read.
    rig.scope->receiveMessage(nullptr, HB_Message_StateSet, 0, nullptr);
    rig.main();
    EXPECT_TRUE(home.wavFiles().empty());
}

TEST(ScopeExport, NothingWithoutAWindow)
{
    HomeInTemp home;
    ScopeRig rig;
    requestSave(*rig.scope);
    rig.scope->exportWave(); // no main build yet: window length 0
    EXPECT_TRUE(home.wavFiles().empty());
}

TEST(ScopeExport, UnwritableFolderLogsAndWritesNothing)
{
    HomeInTemp home;
    ScopeRig rig;
    captureSine(rig);
    const fs::path blocked = home.exportFolder();
    fs::create_directories(blocked.parent_path());
    // A plain file at the folder's path makes creating the folder fail whatever rights the test
    // runs with. The parent has to exist first, or this file could not be created. Its name lacks
    // the .wav extension, so wavFiles does not count it.
    std::ofstream(blocked) << "a file where the folder should be";
    LogCapture log;
    requestSave(*rig.scope);
    rig.main();
    EXPECT_TRUE(log.contains("doesn't exist?"));
    EXPECT_TRUE(log.contains("Giving up, can't create export directory..."));
    EXPECT_TRUE(home.wavFiles().empty());
}

} // namespace
