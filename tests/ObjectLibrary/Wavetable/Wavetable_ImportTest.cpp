/*
 * Runs preset scripts as real files in a temporary folder and checks what Import and Export read,
 * write and refuse. A test first puts the waves and scripts in place, then hands the path of a
 * script to loadModulePreset, and finally looks at frames, the info text, the log or the files on
 * disk. Names inside a script are resolved against the folder of that script, so text run through
 * executeScript has no place to import from unless setPath supplies one. gtest builds a new
 * fixture for each test, while files and log lines add up within one test.
 */
#include "Wavetable/HB_WavLoader.h"

#include "TestSupport.h"
#include "Wavetable_TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace WavetableTestFiles;

namespace
{

// A preset folder: scripts run as files in it, so Import and Export resolve there.
struct PresetFolder : ::testing::Test
{
    TempFolder folder;
    LogCapture log;

    // Returns the full path, ready for loadModulePreset. Missing parent folders are created, which
    // lets a name contain subfolders.
    std::string put(const std::string& name, const std::string& content)
    {
        const std::string path = folder.path() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, content);
        return path;
    }
    // A mono float WAV of the given samples.
    std::string putWave(const std::string& name, const std::vector<float>& samples)
    {
        // In a WAV header format 3 is IEEE float; the other numbers are channels, sample rate and
        // bits per sample.
        return put(name, wave({3, 1, 44100, 32}, bytesOf(samples)));
    }
};

// Each sample holds its own index, so a value found in a table tells which sample of the file it
// came from.
std::vector<float> ramp(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(i);
    return v;
}

} // namespace

TEST_F(PresetFolder, ImportStretchesEachCycle)
{
    // The WT256 in the name sets the cycle length, so 2560 samples make 10 frames.
    putWave("table-WT256.wav", ramp(2560));
    HB_WavLoader loader;
    ASSERT_TRUE(loader.loadModulePreset(put("p.qvm", "Import Value='table-WT256.wav'").c_str(), 256, 2048, nullptr))
        << loader.getInfo();
    // Each source sample is held for 2048/256 = 8 table samples without interpolation: j = 7 still
    // reads source 0 and j = 8 reads source 1.
    for (int f : {0, 9})
        for (int j : {0, 7, 8, 2047})
            EXPECT_EQ(loader.frame(HB_WavLoader::Main, f)[j], float(f * 256 + j / 8)) << f << " " << j;
    EXPECT_EQ(loader.frame(HB_WavLoader::Main, 10)[0], 0.0f); // only 10 frames in the file

    // With no cycle length in the name, all 600 samples become one frame: index 1024 reads 1024 *
    // 600 / 2048 = 300, and 2047 rounds down to 599.
    putWave("single.wav", ramp(600));
    HB_WavLoader single;
    ASSERT_TRUE(single.loadModulePreset(put("s.qvm", "Import End=0 Value=single.wav").c_str(), 256, 2048, nullptr));
    EXPECT_EQ(single.frame(HB_WavLoader::Main, 0)[2047], 599.0f);
    EXPECT_EQ(single.frame(HB_WavLoader::Main, 0)[1024], 300.0f);
}

TEST_F(PresetFolder, ImportRangesAndCodes)
{
    putWave("twelve-WT64.wav", ramp(12 * 64));
    putWave("three-WT64.wav", ramp(3 * 64));
    putWave("short.wav", ramp(20));
    put("bad.qvm", "Wave 'oops('");
    put("notes.txt", "text");
    const struct
    {
        const char* script;
        int code;
    } cases[] = {
        {"Import Start=0 End=9 From=5 Value='twelve-WT64.wav'", 0},
        {"Import From=5 End=2 Value='three-WT64.wav'", HB_WavLoader::kFewerFramesThanFrom},
        {"Import End=0 Value='short.wav'", HB_WavLoader::kImportFailed},
        {"Import End=0 Value='missing.wav'", HB_WavLoader::kImportFailed},
        {"Import End=0 Value='notes.txt'", HB_WavLoader::kImportFailed},
        {"Import End=0 Value='bad.qvm'", HB_WavLoader::kImportFailed},
        {"NumFrames=4\nImport Start=0 End=3 From=2 Value='twelve-WT64.wav'", HB_WavLoader::kImportFailed},
    };
    for (const auto& c : cases)
    {
        HB_WavLoader loader;
        const bool ok = loader.loadModulePreset(put("run.qvm", c.script).c_str(), 256, 2048, nullptr);
        // loadModulePreset reports just success or failure, so the code column is reduced to zero
        // or not zero here.
        EXPECT_EQ(ok, c.code == 0) << c.script;
        if (c.code != 0)
        {
            EXPECT_NE(std::string(loader.getInfo()).find("Import error"), std::string::npos) << c.script;
        }
    }
    HB_WavLoader loader;
    ASSERT_TRUE(loader.loadModulePreset(put("r.qvm", cases[0].script).c_str(), 256, 2048, nullptr));
    // From frame 5 the file has 12 - 5 = 7 frames left, so End drops from 9 to 6 and frame 7 stays
    // at 0.
    for (int f = 0; f <= 6; ++f)
        EXPECT_EQ(loader.frame(HB_WavLoader::Main, f)[0], float((f + 5) * 64)) << f;
    EXPECT_EQ(loader.frame(HB_WavLoader::Main, 7)[0], 0.0f);
    EXPECT_TRUE(log.contains("Wave has fewer frames than End, adjusting accordingly"));
    EXPECT_EQ(HB_WavLoader().executeScript(8, 2048, "Import From=5 End=2 Value='three-WT64.wav'", nullptr),
              HB_WavLoader::kImportFailed); // pasted text has no folder
}

TEST_F(PresetFolder, NestedPresetsStopAtTheDepthLimit)
{
    put("inner.qvm", "NumFrames=3\nWave Value=frame+10");
    HB_WavLoader loader;
    ASSERT_TRUE(loader.loadModulePreset(put("outer.qvm", "Import Start=4 End=6 Value=inner.qvm").c_str(), 256, 2048,
                                        nullptr));
    // The inner frames hold 10, 11 and 12 and land on 4 to 6, so frame 5 shows inner frame 1.
    EXPECT_EQ(loader.frame(HB_WavLoader::Main, 5)[0], 11.0f);

    // The preset imports itself, so nothing but the depth limit ends the chain.
    const std::string self = put("self.qvm", "Import End=0 Value=self.qvm");
    HB_WavLoader looping;
    EXPECT_FALSE(looping.loadModulePreset(self.c_str(), 256, 2048, nullptr));
    int outer = 0;
    for (const std::string& line : log.lines())
        outer += line == "Wave Import error: 9" ? 1 : 0;
    EXPECT_EQ(outer, 6); // six nested loaders failed; the innermost one refused with 13
    // Starting at depth 6 makes this loader the one that refuses, and executeScript returns its
    // code directly. The path must be set first, since an import without a folder fails with
    // kImportFailed instead.
    HB_WavLoader deep(6);
    deep.setPath(self.c_str());
    EXPECT_EQ(deep.executeScript(4, 2048, "Import End=0 Value=self.qvm", nullptr), HB_WavLoader::kImportTooDeep);
}

TEST_F(PresetFolder, ExportWritesTheSourceTableWithTheInfoName)
{
    HB_WavLoader loader;
    ASSERT_TRUE(loader.loadModulePreset(put("e.qvm", "NumFrames=2\nWave Value='frame + phase'\nInfo 'My Table'\n"
                                                     "Export Value='out.wav'")
                                            .c_str(),
                                        256, 2048, nullptr));
    HB_WavFile back;
    ASSERT_TRUE(back.load((folder.path() + "/out.wav").c_str()));
    EXPECT_STREQ(back.name, "My Table");
    // Two frames of 2048 samples. The length has to be settled before the read below, which takes
    // the middle of frame 1: 1 + 0.5.
    ASSERT_EQ(back.numSamples(), 2u * 2048u);
    EXPECT_EQ(back.channel(0)[2048 + 1024], 1.5f);
}

TEST_F(PresetFolder, ImportAndExportStayInsideTheScriptsFolder)
{
    TempFolder outside;
    // A readable wave of full length, so its import can fail because of where it lies and not
    // because of its content.
    writeFile(outside.path() + "/secret.wav", wave({3, 1, 44100, 32}, bytesOf(ramp(4096))));
    // The text of a path through this link stays inside the folder while its target does not, so
    // comparing names alone would let it pass.
    std::filesystem::create_symlink(outside.path(), folder.path() + "/link");
    putWave("sub/ok.wav", ramp(4096));
    // The relative case climbs one level and goes down by folder name, which relies on both
    // temporary folders having the same parent.
    const struct
    {
        std::string script;
        bool runs;
    } cases[] = {
        {"Import End=0 Value='sub/ok.wav'", true},
        {"Import End=0 Value='" + outside.path() + "/secret.wav'", false},
        {"Import End=0 Value='../" + std::filesystem::path(outside.path()).filename().string() + "/secret.wav'", false},
        {"Import End=0 Value='sub/../../x.wav'", false},
        {"Import End=0 Value='link/secret.wav'", false},
        {"Import End=0 Value=''", false},
    };
    for (const auto& c : cases)
    {
        HB_WavLoader loader;
        EXPECT_EQ(loader.loadModulePreset(put("c.qvm", c.script).c_str(), 256, 2048, nullptr), c.runs) << c.script;
    }
    const std::string exports[] = {"Export Value='" + outside.path() + "/w.wav'", "Export Value='../w.wav'",
                                   "Export Value='link/w.wav'"};
    for (const std::string& script : exports)
    {
        HB_WavLoader loader;
        // A refused export does not fail the preset, so the proof is that no file appears. The
        // absolute path and the link both lead to w.wav in the outside folder, the "../" one to
        // the parent folder.
        EXPECT_TRUE(loader.loadModulePreset(put("x.qvm", script).c_str(), 256, 2048, nullptr)); // not reported
    }
    EXPECT_FALSE(std::filesystem::exists(outside.path() + "/w.wav"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()).parent_path() / "w.wav"));
    // Text without a folder must not fall back to the working directory.
    HB_WavLoader pasted;
    pasted.executeScript(4, 2048, "Export Value='w.wav'", nullptr);
    EXPECT_FALSE(std::filesystem::exists("w.wav"));
    EXPECT_TRUE(log.contains("Wave path refused"));
}

TEST_F(PresetFolder, OversizedPresetsAndPathsAreRefused)
{
    // 16u << 20 is 16777216 bytes.
    const std::string big = put("big.qvm", std::string(16u << 20, '/'));
    HB_WavLoader loader;
    EXPECT_FALSE(loader.loadModulePreset(big.c_str(), 256, 2048, nullptr));
    EXPECT_TRUE(log.contains("QVM file too large"));
    // 250 characters fit the usual limit of 255 for one name, so the file can be created although
    // its whole path is too long for the loader.
    const std::string longPath = put(std::string(250, 'd') + "/p.qvm", "Info 'x'");
    EXPECT_FALSE(loader.loadModulePreset(longPath.c_str(), 256, 2048, nullptr));
    EXPECT_TRUE(log.contains("QVM path too long"));
    // A missing preset is a plain failure as well, here on a loader that has already refused two
    // others.
    EXPECT_FALSE(loader.loadModulePreset((folder.path() + "/none.qvm").c_str(), 256, 2048, nullptr));
}
