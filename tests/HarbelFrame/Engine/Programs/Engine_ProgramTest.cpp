// MIDI program banks from the "MIDI Programs" folder, program changes, preset files of every kind
// and the module-group list.

#include "Engine/Programs/Engine_ProgramTestRig.h"

#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Programs/HB_MidiProgram.h"
#include "Patch/HB_ParaMan.h"
#include "Patch/HB_StateMark.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace programtest;

namespace
{

class EnginePrograms : public ProductFixture
{
  protected:
    // Looks the list up in the record on each call, because a rebuild can put another list there;
    // a reference kept across createMidiPrograms() might refer to the old one.
    std::vector<MidiProgram>& programs() { return *record().programs; }

    // bank:program name per program, in list order
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const MidiProgram& p : programs())
            out.push_back(std::to_string(p.bank) + "/" + std::to_string(p.program) + " " + p.name);
        return out;
    }
};

using Names = std::vector<std::string>;

TEST_F(EnginePrograms, PresetsOfTheFolderBecomeBankZeroInNameOrder)
{
    ProductEngine& e = engage();
    write(programsFolder() / "a.vqp", "Cut=1");
    // fxp() puts a program header in front of the text. The notes.txt below has no preset
    // extension and must not become a program.
    write(programsFolder() / "b.fxp", fxp("Cut=2"));
    write(programsFolder() / "notes.txt", "Cut=9");
    // Gives the engine a state of its own, 5, that differs from both presets, so its return after
    // the build can be recognised.
    e.setParameterValue(e.cutIndex(), false, 5.f);
    e.loads.clear();

    e.getPrograms().createMidiPrograms();

    EXPECT_EQ(names(), (Names{"0/0 0:0 a", "0/1 0:1 b"}));
    EXPECT_EQ(programs()[1].path, (programsFolder() / "b.fxp").string());
    // the state as it was, then each preset (".fxp" from byte 60 on), then the state restored
    EXPECT_EQ(e.loads, (Names{"Cut=1", "Cut=2", "Cut=5"}));
    EXPECT_FLOAT_EQ(e.cut(), 5.f);
}

TEST_F(EnginePrograms, ASinglePresetFileMakesNoBankButTwoDo)
{
    ProductEngine& e = engage();
    write(programsFolder() / "only.vqp", "Cut=1");
    e.getPrograms().createMidiPrograms();
    EXPECT_TRUE(programs().empty());
    // The file was found and listed, so the empty program list comes from the rule that one loose
    // preset makes no bank, not from a failed search.
    EXPECT_EQ(record().bankFiles.size(), 1u);

    write(programsFolder() / "second.vqp", "Cut=2");
    e.getPrograms().createMidiPrograms();
    EXPECT_EQ(names(), (Names{"0/0 0:0 only", "0/1 0:1 second"}));
}

TEST_F(EnginePrograms, SubFoldersAreTheFollowingBanksNumberedFromZero)
{
    ProductEngine& e = engage();
    write(programsFolder() / "Pads" / "p1.vqp", "Cut=3");
    write(programsFolder() / "Pads" / "p2.vqp", "Cut=4");
    // This loose preset is alone as well, yet it becomes bank 0 because sub folders follow. Pads
    // and Zeta take the banks 1 and 2 in name order, program numbers start at 0 in each, and a sub
    // folder needs just one preset.
    write(programsFolder() / "z.vqp", "Cut=1");
    write(programsFolder() / "Zeta" / "q.vqp", "Cut=6");
    e.getPrograms().createMidiPrograms();
    EXPECT_EQ(names(), (Names{"0/0 0:0 z", "1/0 1:0 p1", "1/1 1:1 p2", "2/0 2:0 q"}));
}

TEST_F(EnginePrograms, AProgramChangeAppliesTheSnapshotOfTheSelectedBank)
{
    ProductEngine& e = engage();
    write(programsFolder() / "a.vqp", "Cut=1");
    write(programsFolder() / "b.vqp", "Cut=2");
    write(programsFolder() / "Pads" / "p1.vqp", "Cut=3");
    e.getPrograms().createMidiPrograms();
    e.setParameterValue(e.cutIndex(), false, 7.f);

    char name[64] = {};
    // No bank has been selected yet, so bank 0 applies and program 1 is b.vqp. The name handed
    // back is the one from the list, with its bank and program number in front.
    ASSERT_TRUE(e.getPrograms().setMidiProgram(1, name));
    EXPECT_FLOAT_EQ(e.cut(), 2.f);
    EXPECT_STREQ(name, "0:1 b");
    EXPECT_EQ(e.getPresetFadeStage(), 1); // the fade-in starts with the next block

    // Selecting a bank changes no parameter by itself; it decides where the next program change
    // looks.
    e.getPrograms().setBankSelect(1);
    EXPECT_FALSE(e.getPrograms().setMidiProgram(1, name)); // bank 1 has one program only
    EXPECT_STREQ(name, "0:1 b");             // untouched
    ASSERT_TRUE(e.getPrograms().setMidiProgram(0, name));
    EXPECT_FLOAT_EQ(e.cut(), 3.f);
    EXPECT_STREQ(name, "1:0 p1");
}

TEST_F(EnginePrograms, ProgramChangesToMissingProgramsChangeNothing)
{
    ProductEngine& e = engage();
    write(programsFolder() / "a.vqp", "Cut=1");
    write(programsFolder() / "b.vqp", "Cut=2");
    e.getPrograms().createMidiPrograms();
    e.setParameterValue(e.cutIndex(), false, 7.f);
    // In order: a program past the end of the bank, a negative program, a bank that does not exist
    // and a negative bank. The call takes null for the name when the caller does not want it.
    const std::pair<int, int> missing[] = {{0, 2}, {0, -1}, {3, 0}, {-1, 0}};
    for (const auto& [bank, program] : missing)
    {
        SCOPED_TRACE(std::to_string(bank) + ":" + std::to_string(program));
        e.getPrograms().setBankSelect(bank);
        EXPECT_FALSE(e.getPrograms().setMidiProgram(program, nullptr));
        EXPECT_FLOAT_EQ(e.cut(), 7.f);
    }
}

TEST_F(EnginePrograms, RawProgramChangeBytesSwitchProgramAndTellTheHost)
{
    ProductEngine& e = engage();
    write(programsFolder() / "a.vqp", "Cut=1");
    write(programsFolder() / "b.vqp", "Cut=2");
    e.getPrograms().createMidiPrograms();
    static std::vector<int32_t> codes;
    codes.clear();
    e.setHostCallback([](int32_t code, int32_t, void*) { codes.push_back(code); }, nullptr);

    // Status 0xC3 is a program change on the fourth MIDI channel and 1 its program number, so
    // b.vqp is applied. The return value 2 says that both bytes were used.
    const uint8_t change[2] = {0xC3, 1};
    EXPECT_EQ(e.queueMidiBytes(change, 0), 2);
    EXPECT_FLOAT_EQ(e.cut(), 2.f);
    ASSERT_FALSE(codes.empty()); // the program's name reaches the host too
    EXPECT_EQ(codes.back(), 2);

    codes.clear();
    // A program that does not exist still uses up its two bytes, but neither the parameters nor
    // the host may notice anything.
    const uint8_t missing[2] = {0xC0, 9};
    EXPECT_EQ(e.queueMidiBytes(missing, 0), 2);
    EXPECT_FLOAT_EQ(e.cut(), 2.f);
    EXPECT_TRUE(codes.empty());
    e.setHostCallback(nullptr, nullptr);
}

TEST_F(EnginePrograms, APresetThatDoesNotLoadKeepsItsNumberButMakesNoProgram)
{
    ProductEngine& e = engage();
    write(programsFolder() / "a.vqp", "Cut=1");
    // Five bytes are less than the 60-byte header of an ".fxp", so this preset fails to load.
    // Numbers follow the position in the folder, not the count of successes: c.vqp stays 0:2 and
    // 0:1 answers false.
    write(programsFolder() / "b.fxp", "short");
    write(programsFolder() / "c.vqp", "Cut=3");
    e.getPrograms().createMidiPrograms();
    EXPECT_EQ(names(), (Names{"0/0 0:0 a", "0/2 0:2 c"}));
    e.setParameterValue(e.cutIndex(), false, 7.f);
    EXPECT_FALSE(e.getPrograms().setMidiProgram(1, nullptr));
    EXPECT_FLOAT_EQ(e.cut(), 7.f);
}

TEST_F(EnginePrograms, AnEmptyOrMissingFolderReplacesTheListByAnEmptyOne)
{
    ProductEngine& e = engage();
    write(programsFolder() / "a.vqp", "Cut=1");
    write(programsFolder() / "b.vqp", "Cut=2");
    e.getPrograms().createMidiPrograms();
    ASSERT_EQ(programs().size(), 2u);
    // With the folder gone, the rebuild has to store an empty list; keeping the old one would let
    // program 0 still be selected.
    fs::remove_all(programsFolder());
    e.getPrograms().createMidiPrograms();
    EXPECT_TRUE(programs().empty());
    EXPECT_FALSE(e.getPrograms().setMidiProgram(0, nullptr));
}

TEST_F(EnginePrograms, OnlyTheFirstInstanceBuildsTheBanksAtEngage)
{
    write(programsFolder() / "a.vqp", "Cut=1");
    write(programsFolder() / "b.vqp", "Cut=2");
    // Open across both engages, so that the build messages of the two instances can be counted
    // together.
    LogCapture log;
    ProductEngine& first = engage();
    ASSERT_EQ(programs().size(), 2u);
    // The second engage must leave this very list in place; one with equal content at another
    // address would mean it was built again.
    const std::vector<MidiProgram>* built = &programs();
    ProductEngine& second = engage();
    EXPECT_EQ(&programs(), built);
    size_t builds = 0;
    for (const std::string& line : log.lines())
        builds += line.find("void HB_AudioMan::createMidiPrograms()") != std::string::npos;
    EXPECT_EQ(builds, 1u);
    // both instances share the list
    ASSERT_TRUE(second.getPrograms().setMidiProgram(1, nullptr));
    // The list is shared, the parameters are not: the change reaches the second engine, while the
    // first stays at 0.
    EXPECT_FLOAT_EQ(second.cut(), 2.f);
    EXPECT_FLOAT_EQ(first.cut(), 0.f);
}

// A program change that is still applying its snapshot keeps the old list alive.
class BlockingModule : public enginetest::ParamModule
{
  public:
    using ParamModule::ParamModule;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // Parks the calling thread while block is set and announces this through entered. With
        // block clear the module behaves like its base class, so engage and the first build run
        // through. Whoever sets block must clear it again, or the thread spins forever.
        if (message == 90 && value == 0 && block.load())
        {
            entered = true;
            while (block.load())
                std::this_thread::yield();
        }
        ParamModule::receiveMessage(sender, message, value, data);
    }
    std::atomic<bool> block{false};
    std::atomic<bool> entered{false};
};

TEST_F(EnginePrograms, RebuildingWaitsForARunningProgramChange)
{
    engines.push_back(std::make_unique<ProductEngine>());
    ProductEngine& e = *engines.back();
    BlockingModule* blocker = nullptr;
    // The hook runs during engage(), so it has to be set before. It also fills in blocker, which
    // the test uses afterwards.
    e.build = [&](enginetest::TestAudioMan& engine)
    {
        e.module = new enginetest::ParamModule(&engine, "Osc1: Oscillator 1", 0, 0);
        engine.addModule(e.module);
        blocker = new BlockingModule(&engine, "Blk: Blocker", 0, 0);
        engine.addModule(blocker);
    };
    e.engage();
    write(programsFolder() / "a.vqp", "Cut=1");
    write(programsFolder() / "b.vqp", "Cut=2");
    e.getPrograms().createMidiPrograms();

    // Set after the first build, so that nothing run on this thread can get stuck in the module.
    blocker->block = true;
    std::thread change([&] { e.getPrograms().setMidiProgram(1, nullptr); });
    // Waits until the program change is in the middle of applying its snapshot; starting the
    // rebuild earlier would leave open which of the two came first.
    while (!blocker->entered.load())
        std::this_thread::yield();
    std::atomic<bool> rebuilt{false};
    std::thread rebuild(
        [&]
        {
            e.getPrograms().createMidiPrograms();
            rebuilt = true;
        });
    // Gives the rebuild time to finish if it did not wait. The delay cannot make a correct engine
    // fail: on a slow machine the check would merely prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(rebuilt.load());
    // Has to come before the joins, since the change ends only when the module lets go and the
    // rebuild waits for the change.
    blocker->block = false;
    change.join();
    rebuild.join();
    EXPECT_TRUE(rebuilt.load());
}

// A program change that comes while the banks are built (each preset loaded into this engine)
// does not write the parameters under the builder; it applies once the state is back.
TEST_F(EnginePrograms, AProgramChangeDuringABuildAppliesAfterTheStateReturns)
{
    ProductEngine& e = engage();
    write(programsFolder() / "a.vqp", "Cut=1");
    write(programsFolder() / "b.vqp", "Cut=2");
    e.getPrograms().createMidiPrograms();
    e.setParameterValue(e.cutIndex(), false, 7.f);
    // Starts as true, so the test also fails if the hook below is not reached.
    bool appliedAtOnce = true;
    e.onLoad = [&](const std::string& text)
    {
        // The request comes from another thread, and the builder waits for it inside the hook.
        // setMidiProgram() must therefore return false at once; if it waited for the build to end,
        // both threads would be stuck.
        if (text == "Cut=1") std::thread([&] { appliedAtOnce = e.getPrograms().setMidiProgram(1, nullptr); }).join();
    };
    e.loads.clear();

    e.getPrograms().createMidiPrograms();

    EXPECT_FALSE(appliedAtOnce);
    // The change adds no load of its own: the list ends with the restored 7, and the 2 read below
    // comes from the snapshot of b.vqp, applied after that.
    EXPECT_EQ(e.loads, (Names{"Cut=1", "Cut=2", "Cut=7"}));
    EXPECT_FLOAT_EQ(e.cut(), 2.f); // after the state's return
    // The hook refers to a local variable of this test, while the engine lives on in the fixture,
    // so it is removed before the end.
    e.onLoad = nullptr;
    EXPECT_TRUE(e.getPrograms().setMidiProgram(0, nullptr)); // the gate is open again
    EXPECT_FLOAT_EQ(e.cut(), 1.f);
}

// --- preset files ---

class EnginePresetFiles : public ProductFixture
{
  protected:
    fs::path at(const std::string& name) const { return fs::path(temp.path()) / "presets" / name; }
};

// Builds an NKS file: "RIFF", the length of what follows, the form "NIKS", then the chunks.
// Lengths are written as four bytes, lowest first.
std::string riff(const std::vector<std::pair<std::string, std::string>>& chunks)
{
    std::string body = "NIKS";
    for (const auto& [id, data] : chunks)
    {
        const uint32_t n = static_cast<uint32_t>(data.size());
        body += id;
        body += std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                            static_cast<char>(n >> 24)};
        body += data;
        // Chunks start at even offsets, so odd data gets a filler byte that its length does not
        // include: "abc" states 3 but takes up 4 bytes. The outer length does count the filler.
        if (n & 1) body += '\0';
    }
    const uint32_t n = static_cast<uint32_t>(body.size());
    return "RIFF" +
           std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)} +
           body;
}

// The line breaks and tabs around the data are part of the test, as the reader has to skip them
// before decoding.
std::string auPreset(const std::string& key, const std::string& base64)
{
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>" + key +
           "</key>\n\t<data>\n\t" + base64 + "\n\t</data>\n</dict>\n</plist>\n";
}

TEST_F(EnginePresetFiles, EachKindHandsItsStateToTheStateExchange)
{
    ProductEngine& e = engage();
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* state;
    };
    // "exact.fxp" ends right after its header and still counts as a preset with an empty state,
    // one byte more than the refused "short.fxp" of the next test. In PCHK four bytes precede the
    // state; their length is given explicitly because a plain literal would end at its first zero.
    const Case cases[] = {
        {"p.vqp", "Cut=1", "Cut=1"},
        {"p.fxp", fxp("Cut=2"), "Cut=2"},
        {"exact.fxp", fxp(""), ""},
        {"p.nksf", riff({{"NISI", "abc"}, {"PCHK", std::string("\1\0\0\0", 4) + "Cut=3"}}), "Cut=3"},
        {"p.nksfx", riff({{"PCHK", std::string("\1\0\0\0", 4) + "Cut=4"}}), "Cut=4"},
        {"p.aupreset", auPreset("HB_STATE", "Q3V0PTU="), "Cut=5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        write(at(c.name), c.bytes);
        e.loads.clear();
        EXPECT_TRUE(e.loadPreset(at(c.name).string().c_str()));
        // Compares the whole list: the state is handed over once, without header, chunk or markup
        // around it.
        EXPECT_EQ(e.loads, (Names{c.state}));
    }
}

TEST_F(EnginePresetFiles, BrokenFilesAreLoggedAndRefused)
{
    ProductEngine& e = engage();
    e.setParameterValue(e.cutIndex(), false, 7.f);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // "beyond.nksf" is cut to 24 bytes: 12 for the RIFF start, 8 for the chunk's id and length,
    // and 4 of the 9 data bytes it announces. "tinypchk.nksf" has 2 bytes where 4 must precede the
    // state. "P.VQP" shows that extensions are compared with regard to case.
    const Case cases[] = {
        {"short.fxp", std::string(59, 'H'), "shorter than the 60-byte program header"},
        {"empty.vqp", "", "missing, unreadable or empty file"},
        {"noriff.nksf", "NOTARIFFFILE", "Broken NKS file (no RIFF form)"},
        {"nopchk.nksf", riff({{"NISI", "abcd"}}), "Broken NKS file (missing PCHK chunk)"},
        {"tinypchk.nksf", riff({{"PCHK", "ab"}}), "Broken NKS file (PCHK chunk too short)"},
        {"beyond.nksf", riff({{"PCHK", std::string("\1\0\0\0", 4) + "Cut=3"}}).substr(0, 24),
         "Broken NKS file"},
        {"other.aupreset", auPreset("OTHER", "Q3V0PTU="), "no \"HB_STATE\" data"},
        {"garbage.aupreset", "not a property list", "no \"HB_STATE\" data"},
        {"stray.aupreset", auPreset("HB_STATE", "Q3V0!PTU="), "bad base64 data"}, // no part of a state
        {"p.wav", "Cut=1", "unknown preset extension"},
        {"P.VQP", "Cut=1", "unknown preset extension"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        write(at(c.name), c.bytes);
        e.loads.clear();
        LogCapture log;
        EXPECT_FALSE(e.loadPreset(at(c.name).string().c_str()));
        // Refusal has to come before the state exchange, so nothing is handed over and the value 7
        // set at the start survives each case.
        EXPECT_TRUE(e.loads.empty());
        EXPECT_TRUE(log.contains("ERROR: Could not load preset at '" + at(c.name).string() + "' - "));
        EXPECT_TRUE(log.contains(c.reason)) << log.text();
        EXPECT_FLOAT_EQ(e.cut(), 7.f);
    }
    LogCapture log;
    EXPECT_FALSE(e.loadPreset(at("missing.vqp").string().c_str()));
    EXPECT_TRUE(log.contains("ERROR: Could not load preset at"));
}

// A preset file larger than any state is refused on its size: neither mapped nor handed over.
TEST_F(EnginePresetFiles, AFileLargerThanAnyStateIsRefusedUnread)
{
    ProductEngine& e = engage();
    for (const char* name : {"large.vqp", "large.fxp", "large.nksf"})
    {
        SCOPED_TRACE(name);
        write(at(name), "Cut=1\n");
        // One byte above the limit, the smallest size that must be refused. The constant is
        // widened to 64 bits before the addition, here and in the expected message, so both give
        // the same number.
        fs::resize_file(at(name), uint64_t{kMaxStateBytes} + 1); // sparse: no disk is filled
        e.loads.clear();
        LogCapture log;
        EXPECT_FALSE(e.loadPreset(at(name).string().c_str()));
        EXPECT_TRUE(e.loads.empty());
        EXPECT_TRUE(log.contains("ERROR: Could not load preset at '" + at(name).string() +
                                 "' - the file holds " + std::to_string(uint64_t{kMaxStateBytes} + 1) +
                                 " bytes, more than the 64 MiB a preset may hold"))
            << log.text();
    }
}

// --- module groups ---

std::string moduleGroups(HB_AudioMan& e)
{
    const HB_parameter* p = e.findParameter("VAzad", "ModGrps");
    // The question mark stands for a missing parameter, so a failed lookup cannot pass for an
    // empty group list.
    return p ? static_cast<const char*>(e.getParameterValueComplex(p->paramNumber)) : "?";
}

TEST(EngineModuleGroups, GroupsAreNumberedAndJoinedByCommas)
{
    enginetest::EngagedEngine e;
    // The return value is the group's number, counted from 0 in the order of the calls.
    EXPECT_EQ(e.engine.addModuleGroup("Osc"), 0);
    EXPECT_EQ(moduleGroups(e.engine), "Osc");
    EXPECT_EQ(e.engine.addModuleGroup("Filter"), 1);
    EXPECT_EQ(moduleGroups(e.engine), "Osc,Filter");
}

TEST(EngineModuleGroups, AGroupBeyondTheListsLimitIsRefused)
{
    enginetest::EngagedEngine e;
    const std::string long500(500, 'g');
    EXPECT_EQ(e.engine.addModuleGroup(long500.c_str()), 0);
    LogCapture log;
    EXPECT_EQ(e.engine.addModuleGroup("TwelveChars"), -1); // 500 + ',' + 11 = 512 > 511
    EXPECT_TRUE(log.contains("addModuleGroup: no room for \"TwelveChars\""));
    // The refused group must leave no trace, neither a comma nor a part of its name.
    EXPECT_EQ(moduleGroups(e.engine), long500);
    // Gets number 1, since the refused group used up none: 500 + 1 + 10 fills the list to its last
    // character.
    EXPECT_EQ(e.engine.addModuleGroup("TenCharsXX"), 1); // exactly 511
    EXPECT_EQ(moduleGroups(e.engine).size(), 511u);
}

} // namespace
