/*
 * Exercises the manager's handling of complex values, the blocks of bytes and texts that do not
 * fit a single float. Most tests build a rig around three records, a 256-byte block and two texts
 * of 3 and 4 bytes, write through setParameterValueComplex and judge the result by return values,
 * captured log lines or the write count. Change marks and level bytes go the other way: they are
 * read from the core module's own parameters through getParameterData. The last test builds its
 * engine by hand, because its module keeps its value out of the manager's reach.
 */
#include "ParaManTestSupport.h"
#include "Patch/HB_ModulePresetLink.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace paramantest;

namespace
{

std::vector<HB_parameter> complexRecords()
{
    return {HB_parameter("Blob", "Blob", 0x104, kUnitGeneric, 0, 256, 0),
            HB_parameter("Text3", "Text3", 0x604, kUnitGeneric, 0, 3, 0),
            HB_parameter("Text4", "Text4", 0x604, kUnitGeneric, 0, 4, 0)};
}

// Storage for the complex values: the test module keeps 64 words; give each its own buffer.
struct ComplexRig : Rig
{
    ComplexRig() : Rig(complexRecords())
    {
        for (int32_t k = 0; k < 3; ++k)
            paraMan->setParameterStorage(id(k), buffers[k]);
    }
    uint8_t buffers[3][300] = {};
};

// Gives the first two channels opposite levels, so that input and output can be told apart in the
// packed bytes: channel 0 has output alone, channel 1 has a silent but present input. A level of
// -1 stands for no signal path and is coded 0, while 0 is coded 1.
struct Levels : HB_ParaManServices
{
    float getInputLevel(int32_t c) override { return c == 0 ? -1.f : 0.f; }
    float getOutputLevel(int32_t c) override { return c == 0 ? 0.5f : -1.f; }
};

// A module that keeps its block value itself (no parameter pointer) and answers reads of it
// through getParameterData; with `answers` false it gives no value back.
class KeepingModule : public TestModule
{
  public:
    KeepingModule(HB_AudioMan* owner, bool answers)
        : TestModule(owner, "Keep: Keeping", 64, 16, 0, 2, 0, 1), mAnswers(answers)
    {
        mInfos = {HB_parameter("Block", "Block", 0x104, kUnitGeneric, 0, 8, 0)};
    }
    // Returning null leaves the manager no storage to compare or write directly, so the value has
    // to travel through setParameterComplex and getParameterData.
    void* getParameterPointer(int32_t) override { return nullptr; }
    // The manager can detect an unchanged write only when this hands back the kept bytes. Null
    // takes that possibility away.
    void* getParameterData(int32_t) override { return mAnswers ? mKept : nullptr; }
    void setParameterComplex(int32_t, const void* data, int32_t size) override
    {
        // The copy is capped at the 8 bytes of mKept. A longer block loses its end, and a shorter
        // one leaves the old tail in place.
        std::memcpy(mKept, data, static_cast<size_t>(std::min<int32_t>(size, sizeof(mKept))));
    }

  private:
    bool mAnswers;
    uint8_t mKept[8] = {};
};

} // namespace

TEST(ParaManComplex, TooBigBlocksAreRefused)
{
    Rig rig(complexRecords());
    LogCapture log;
    std::vector<uint8_t> data(300, 7);
    // The length is checked against the record's maximum of 256, and 300 exceeds it. The log line
    // quotes both numbers.
    rig.paraMan->setParameterValueComplex(rig.id(0), data.data(), 300);
    EXPECT_TRUE(log.contains("ALERT! PARAMAN COMPLEX PARAM TOO BIG (300 - 256) - Test: Test Module Blob"));
    // The length of 3 would fit, so it is the null pointer alone that causes this refusal.
    rig.paraMan->setParameterValueComplex(rig.id(0), nullptr, 3);
    EXPECT_TRUE(log.contains("HB_ParaMan::setParameterValueComplex with NULL data"));
    rig.paraMan->setParameterValueComplex(99999, data.data(), 3);
    EXPECT_TRUE(log.contains("WTF? HB_ParaMan::setParameterValueComplex Param 99999 is NULL"));
}

TEST(ParaManComplex, TextSizeChecks)
{
    Rig rig(complexRecords());
    LogCapture log;
    // The text "abc" takes 4 bytes with its terminator. Text3 holds 3 and refuses it, Text4 holds
    // 4 and accepts it. Length 0 has the same outcome as length 4, so the manager must measure the
    // text itself and count the terminator.
    const struct
    {
        int32_t local;
        int32_t length;
        bool accepted;
    } cases[] = {{1, 0, false}, {1, 4, false}, {2, 0, true}, {2, 4, true}};
    for (const auto& c : cases)
    {
        // Without this, a refusal logged by an earlier case would still be found and make an
        // accepted case look refused.
        log.clear();
        rig.paraMan->setParameterValueComplex(rig.id(c.local), "abc", c.length);
        EXPECT_EQ(log.contains("text too long"), !c.accepted) << c.local << " " << c.length;
    }
}

TEST(ParaManComplex, ChangeMarksReadBackInOrder)
{
    Rig rig(complexRecords());
    const int32_t local = rig.paraMan->fixedToLocal(HB_ParaMan::kUpdCplx);
    // Reading takes the oldest mark out, so the same call gives a new answer each time. The value
    // is copied out of the returned pointer at once.
    auto next = [&] { return *static_cast<int32_t*>(rig.paraMan->getParameterData(local)); };
    // The second 5 arrives while the first is still waiting and adds no entry. The reads therefore
    // give 5, 7 and then 0, not 5 again.
    for (int32_t id : {5, 7, 5, 0})
        rig.paraMan->markComplexParameterChanged(id);
    EXPECT_EQ(next(), 5);
    EXPECT_EQ(next(), 7);
    EXPECT_EQ(next(), 0);
    // Marking 1 to 33 without a read in between is one mark more than can wait. The oldest makes
    // room, so reading resumes at 2.
    for (int32_t id = 1; id <= 33; ++id)
        rig.paraMan->markComplexParameterChanged(id);
    EXPECT_EQ(next(), 2); // the first is lost
    LogCapture log;
    EXPECT_EQ(rig.paraMan->getParameterData(0), nullptr);
    EXPECT_TRUE(log.contains("HB_ParaMan::getParameterData ( int id ) wrong id!!!|n"));
}

TEST(ParaManComplex, LevelBytes)
{
    // Codes run from 0 to 15 to fit half a byte: a negative level gives 0, the faintest signal
    // already gives 1, and levels beyond full scale stay at 15.
    EXPECT_EQ(HB_ParaMan::levelCode(-1.f), 0);
    EXPECT_EQ(HB_ParaMan::levelCode(0.0005f), 1);
    EXPECT_EQ(HB_ParaMan::levelCode(0.5f), 8);
    EXPECT_EQ(HB_ParaMan::levelCode(3.f), 15);
    Levels services;
    // The services object is declared before the rig so that it outlives it.
    Rig rig(complexRecords(), 0, 0, 0, &services);
    const auto* bytes = static_cast<const uint8_t*>(
        rig.paraMan->getParameterData(rig.paraMan->fixedToLocal(HB_ParaMan::kLevels)));
    // The input code sits in the high half and the output code in the low half. Channel 0 has
    // input -1 (code 0) and output 0.5 (code 8), giving 0x08. Channel 1 has input 0 (code 1) and
    // output -1 (code 0), giving 0x10.
    EXPECT_EQ(bytes[0], 0x08);
    EXPECT_EQ(bytes[1], 0x10);
}

TEST(ParaManComplex, BinaryChunksStayInsideTheBuffer)
{
    Rig rig(complexRecords());
    HB_parameter* blob = const_cast<HB_parameter*>(rig.paraMan->getParameterRecord(rig.id(0)));
    // Static storage outlasts the rig, which is declared earlier and would otherwise be destroyed
    // after the buffer it points to.
    static uint8_t value[256] = {1, 2, 3};
    rig.paraMan->setParameterStorage(rig.id(0), value);
    blob->flags |= kParamFlagClearedOnPresetLoad;
    std::vector<uint8_t> small(100, 0xEE);
    LogCapture log;
    // The chunk needs 272 bytes and 100 are offered. Nothing is reported as written, not even a
    // partial chunk.
    EXPECT_EQ(rig.paraMan->writeBinaryChunks(small.data(), 100), 0);
    EXPECT_TRUE(log.contains("writeBinaryChunks buffer full"));
    // Raised again so that the second pass starts from the same state whatever the first one did
    // to the flag.
    blob->flags |= kParamFlagClearedOnPresetLoad;
    std::vector<uint8_t> out(1000, 0);
    // A chunk is a 16-byte header followed by the full 256 bytes of the field, although just the
    // first three are non-zero here.
    EXPECT_EQ(rig.paraMan->writeBinaryChunks(out.data(), 1000), 16 + 256);
    EXPECT_EQ(std::memcmp(out.data(), "cbBH", 4), 0);
    // The header's length field starts at offset 4 with its low byte first: 256 is 0x0100, stored
    // as 0 and then 1.
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 1); // 256 little-endian
    EXPECT_EQ(out[16], 1);
    // Writing the chunk out clears the flag, so a caller that wants it set afterwards must raise
    // it again.
    EXPECT_EQ(blob->flags & kParamFlagClearedOnPresetLoad, 0u);
}

TEST(ParaManComplex, OptionListsAndReactions)
{
    Rig rig(complexRecords());
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.paraMan->getOptionNames(rig.core(HB_ParaMan::kSBase), &names), 24);
    EXPECT_EQ(rig.paraMan->getOptionNames(rig.core(HB_ParaMan::kChLay), &names), 1);
    EXPECT_STREQ(names[0], "Auto/Surround");
    // The list's 120 entries match the value range 0 to 119. The value is the index, so entry 1
    // names controller 1 and entry 0 means none.
    EXPECT_EQ(rig.paraMan->getOptionNames(rig.core(HB_ParaMan::kCtrlA), &names), 120);
    EXPECT_STREQ(names[0], "None");
    EXPECT_STREQ(names[1], "CC 1 Mod Wheel");
    // A text parameter has no options and yields a count of 0.
    EXPECT_EQ(rig.paraMan->getOptionNames(rig.core(HB_ParaMan::kPFile), &names), 0);

    struct Watcher : HB_AudioObject
    {
        using HB_AudioObject::HB_AudioObject;
        int32_t getVoiceDataSize() override { return 0; }
        int32_t getDataSize() override { return 0; }
        void receiveMessage(HB_Object* s, HB_AOMessage m, int32_t v, void* d) override
        {
            // Records the values of message 206 and ignores the rest, so other traffic on the host
            // cannot disturb the comparison.
            if (m == 206) seen.push_back(v);
            HB_AudioObject::receiveMessage(s, m, v, d);
        }
        std::vector<int32_t> seen;
    };
    Watcher watcher(&rig.engine, "W: Watcher");
    // The watcher must be attached before the write below, since the message is sent while the
    // parameter is being set.
    watcher.setHost(rig.engine.getHost());
    rig.paraMan->setParam(rig.core(HB_ParaMan::kbCC), true, 1.f, 0.f);
    EXPECT_EQ(watcher.seen, (std::vector<int32_t>{5}));
    // Detached while the host still exists; the watcher is destroyed before the rig.
    watcher.setHost(nullptr);
}

TEST(ParaManComplex, FindModulesAndParametersByName)
{
    Rig rig(complexRecords());
    const int32_t test = rig.module->getModuleID();
    EXPECT_EQ(rig.paraMan->findModuleIndex("Test Module"), test);
    // An underscore matches a space, and the next check shows that text after the module's name is
    // tolerated.
    EXPECT_EQ(rig.paraMan->findModuleIndex("Test_Module"), test);
    EXPECT_EQ(rig.paraMan->findModuleIndex("Test Module and more"), test);
    EXPECT_EQ(rig.paraMan->findModuleIndex("Nothing"), -1);
    rig.paraMan->setCurrentModule(3);
    // "Selected" is no module's name here: it resolves to whichever module was made current, even
    // though index 3 is not looked up by name.
    EXPECT_EQ(rig.paraMan->findModuleIndex("Selected"), 3);
    EXPECT_EQ(rig.paraMan->findParameterInModule(test, "Text4"), rig.id(2));
    EXPECT_EQ(rig.paraMan->findParameterInModule(test, "Missing"), -1);
    EXPECT_EQ(rig.paraMan->findParameterInModule(999, "Text4"), -1);
}

// The write count tells the render that something was set: a complex value written again with the
// bytes its field holds (an editor's panes clear the learn command each time they are shown or
// hidden) moves it no more, every write that changes a byte, a text's cleared tail included, does.
TEST(ParaManComplex, OnlyAWriteThatChangesTheFieldMovesTheWriteCount)
{
    Rig rig(complexRecords());
    const int32_t command = rig.core(HB_ParaMan::kMidiC);
    const int32_t cleared[2] = {-1, 1};
    const int32_t forget[2] = {5, 0};
    const uint8_t blob[3] = {1, 2, 3};
    // The rows run in order against the same rig, and each expectation depends on what the earlier
    // rows left in the field. Going from "abc" to "ab", for example, changes the third byte from
    // 'c' to zero, which counts as a change.
    const struct
    {
        const char* what;
        int32_t id;
        const void* data;
        int32_t length;
        bool moves;
    } writes[] = {
        {"the learn command cleared", command, cleared, 0, true},
        {"cleared again", command, cleared, 0, false},
        {"another command", command, forget, 0, true},
        {"cleared after it", command, cleared, 0, true},
        {"a text", rig.id(2), "abc", 0, true},
        {"the same text", rig.id(2), "abc", 0, false},
        {"a shorter text", rig.id(2), "ab", 0, true},
        {"a block", rig.id(0), blob, 3, true},
        {"the same block", rig.id(0), blob, 3, false},
    };
    for (const auto& w : writes)
    {
        const uint32_t before = rig.paraMan->getWriteCount();
        rig.paraMan->setParameterValueComplex(w.id, w.data, w.length);
        // Tested for inequality alone: the size of the step is not part of the rule.
        EXPECT_EQ(rig.paraMan->getWriteCount() != before, w.moves) << w.what;
    }
}

// A value the module keeps is read back as the editor reads it: only a write of other bytes moves
// the count; a module that gives no value back has every write counted.
TEST(ParaManComplex, AValueTheModuleKeepsMovesTheWriteCountWhenItChanges)
{
    for (const bool answers : {true, false})
    {
        moduletest::TestEngine engine;
        auto* paraMan = new HB_ParaMan(&engine, 0, 0, 0); // both owned by the engine's tree
        engine.addModule(paraMan);
        auto* keeping = new KeepingModule(&engine, answers);
        engine.addModule(keeping);
        engine.engageTree();
        paraMan->setupParameters(&engine.globals);
        const int32_t id = keeping->getFirstParameterIndex();
        const uint8_t one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Differs from the first block in its last byte alone, so a comparison that stopped short
        // of all 8 bytes would miss the change.
        const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 9};
        const struct
        {
            const char* what;
            const uint8_t* data;
            bool moves;
        } writes[] = {
            {"a block", one, true}, {"the same block", one, !answers}, {"another block", other, true}};
        for (const auto& w : writes)
        {
            const uint32_t before = paraMan->getWriteCount();
            paraMan->setParameterValueComplex(id, w.data, 8);
            EXPECT_EQ(paraMan->getWriteCount() != before, w.moves)
                << w.what << (answers ? "" : ", no answer");
        }
    }
}
