// The MIDI bank cache file "Midi.Bank.Cache.txt": one line per bank folder of the instance
// record's listing, rewritten with the MIDI assignment file.

#include "Engine/Programs/Engine_ProgramTestRig.h"
#include "Engine/Programs/HB_AudioManPrograms.h"

#include <gtest/gtest.h>

using namespace programtest;

namespace
{

class EngineBankCache : public ProductFixture
{
  protected:
    fs::path cachePath() const { return programsFolder() / "Midi.Bank.Cache.txt"; }
    static std::string header()
    {
        return "// Cache file that speeds up loading of MIDI Banks\n\n\n#Banks: up to date\n";
    }
};

TEST_F(EngineBankCache, ListsEachBankFolderWithItsVisibleFiles)
{
    ProductEngine& e = engage();
    write(programsFolder() / "Pads" / "p1.vqp", "Cut=1");
    write(programsFolder() / "Pads" / "p2.vqp", "Cut=2");
    // Neither this hidden file nor the folder "inner" below is counted, and the loose a.vqp gets
    // no line of its own, so the cache shows Pads with 2 files and Zeta with 1.
    write(programsFolder() / "Pads" / ".hidden.vqp", "Cut=3");
    write(programsFolder() / "a.vqp", "Cut=4");
    write(programsFolder() / "Zeta" / "q.vqp", "Cut=5");
    fs::create_directories(programsFolder() / "Zeta" / "inner");
    // Must come before the cache is written: it fills the record's bank listing, from which
    // writeMidiBankCache() takes its lines.
    e.getPrograms().createMidiPrograms();
    LogCapture log;
    e.getPrograms().writeMidiBankCache();
    EXPECT_TRUE(log.contains("WRITING midiBankCache"));
    EXPECT_EQ(read(cachePath()), header() + "Bank 0: Pads (2)\nBank 1: Zeta (1)\n");
}

TEST_F(EngineBankCache, AMissingFolderIsSkippedAndNumbersStayDense)
{
    ProductEngine& e = engage();
    write(programsFolder() / "A" / "x.vqp", "Cut=1");
    write(programsFolder() / "C" / "y.vqp", "Cut=1");
    {
        // The listing belongs to the shared instance record, so it is changed under the lock. The
        // block releases the lock again before the cache is written.
        const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
        // B is listed but was not created on disk. It gets no line, and C moves up to number 1
        // instead of keeping its place as 2.
        record().bankFiles = {(programsFolder() / "A").string(), (programsFolder() / "B").string(),
                              (programsFolder() / "C").string()};
    }
    e.getPrograms().writeMidiBankCache();
    EXPECT_EQ(read(cachePath()), header() + "Bank 0: A (1)\nBank 1: C (1)\n");
}

// The cache changes only when the banks do: without banks and without a cache (a host that only
// scans) nothing is written, and an unchanged cache is left alone.
TEST_F(EngineBankCache, OnlyAChangedCacheIsWritten)
{
    ProductEngine& e = engage();
    LogCapture none;
    e.getPrograms().writeMidiBankCache();
    EXPECT_FALSE(none.contains("WRITING midiBankCache"));
    EXPECT_FALSE(fs::exists(cachePath()));
    write(programsFolder() / "Pads" / "p1.vqp", "Cut=1");
    e.getPrograms().createMidiPrograms();
    // Pads is new, so this call has to write; the call after the second capture finds the same
    // content in the file and must not.
    e.getPrograms().writeMidiBankCache();
    ASSERT_EQ(read(cachePath()), header() + "Bank 0: Pads (1)\n");
    LogCapture again;
    e.getPrograms().writeMidiBankCache();
    EXPECT_FALSE(again.contains("WRITING midiBankCache"));
}

TEST_F(EngineBankCache, AnUnwritableCacheIsLogged)
{
    ProductEngine& e = engage();
    fs::create_directories(cachePath()); // a folder in the file's place
    LogCapture log;
    e.getPrograms().writeMidiBankCache();
    EXPECT_TRUE(log.contains("Can't open midiBankCacheFile for writing"));
}

TEST_F(EngineBankCache, TheAssignmentFileIsSavedAndTheHostTold)
{
    ProductEngine& e = engage();
    static std::vector<int32_t> codes;
    codes.clear();
    e.setHostCallback([](int32_t code, int32_t, void*) { codes.push_back(code); }, nullptr);
    // There are no banks here and so no cache to write, yet the host still gets code 8, the one
    // that announces changed MIDI assignments.
    e.getPrograms().writeMidiBankCache();
    EXPECT_EQ(codes, (std::vector<int32_t>{8}));
    e.setHostCallback(nullptr, nullptr);
}

TEST_F(EngineBankCache, WithoutAProductNoFileIsWritten)
{
    ProductEngine& e = engage(false);
    // Created after engage, so the capture holds nothing but the output of the call under test.
    LogCapture log;
    e.getPrograms().writeMidiBankCache();
    EXPECT_FALSE(log.contains("WRITING midiBankCache"));
    EXPECT_FALSE(fs::exists(cachePath()));
}

} // namespace
