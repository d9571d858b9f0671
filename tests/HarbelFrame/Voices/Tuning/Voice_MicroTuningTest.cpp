/*
 * Checks the microtuning module and the client that looks for an installed tuning library. Each
 * module test runs with the data folders pointed at an empty temporary folder, so a library on the
 * machine cannot change the results. The fixture adds a module to an engine and engages it, which
 * lays out the parameter memory; tests then write mode and table straight into that memory and
 * read pitches back. Separate tests cover a module that is not engaged yet and files that are not
 * a usable tuning library.
 */
#include "Voices/Tuning/HB_MTSClient.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace
{

// Points the machine-wide data folders at a folder of the test's own for its lifetime.
class DataDirsOverride
{
  public:
    explicit DataDirsOverride(const std::string& folder)
    {
        // The text is copied before setenv runs, because the pointer from getenv may become
        // invalid once the variable changes.
        if (const char* old = std::getenv("XDG_DATA_DIRS")) mOld = old;
        setenv("XDG_DATA_DIRS", folder.c_str(), 1);
    }
    ~DataDirsOverride()
    {
        // A variable that was not set has to be removed again; setting it to an empty string would
        // leave a different environment for later tests.
        if (mOld)
            setenv("XDG_DATA_DIRS", mOld->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }

  private:
    std::optional<std::string> mOld;
};

// An engaged engine holding one microtuning module, with no tuning library installed.
class VoiceMicroTuningModule : public ::testing::Test
{
  protected:
    VoiceMicroTuningModule() : dataDirs(folder.path())
    {
        module = new HB_MicroTuningModule(&engine, "Tune: Microtuning");
        engine.addModule(module);
        // The parameter memory exists only after this call, so the module must be added first.
        // Before it, getParameterPointer returns null and data() could not be used.
        engine.engageTree();
    }

    HB_MicroTuningModule::Data& data()
    {
        // The address of parameter 0 serves as the address of the whole block. That holds only
        // while mode is the first member of Data.
        return *static_cast<HB_MicroTuningModule::Data*>(module->getParameterPointer(0));
    }

    // The order of these members matters: the folder must exist before the override names it, and
    // the override must be active before the engine is built. Destruction runs backwards, so the
    // engine goes before the environment is restored and the folder removed.
    TempFolder folder;
    DataDirsOverride dataDirs;
    moduletest::TestEngine engine;
    HB_MicroTuningModule* module = nullptr;
};

} // namespace

TEST_F(VoiceMicroTuningModule, WithoutATuningLibraryThereIsNoMasterAndPitchesAreEqualTempered)
{
    HB_MTSClient client;
    EXPECT_FALSE(client.isLoaded());
    EXPECT_FALSE(client.hasMaster());
    EXPECT_EQ(client.getRetuning(60), 0.f);
    EXPECT_EQ(HB_MTSClient::getDefaultLibraryPath(),
              std::filesystem::path(folder.path()) / "MTS-ESP" / "libMTS.so");

    ASSERT_EQ(data().mode, 0);
    for (int note = 0; note < HB_MicroTuningModule::kNumNotes; ++note)
        ASSERT_EQ(module->getNotePitch(note), static_cast<float>(note)) << note;
}

TEST_F(VoiceMicroTuningModule, ModeOnPlaysTheTableWhichInitResetsToTheIdentity)
{
    data().mode = 1;
    for (int note = 0; note < HB_MicroTuningModule::kNumNotes; ++note)
        ASSERT_EQ(module->getNotePitch(note), static_cast<float>(note)) << note;

    // Mode 1 plays the entry as it stands, without a cap, but falls back to the note when the
    // entry is NaN or infinite. Every other mode ignores the table, including the unknown mode 7.
    const struct
    {
        int32_t mode;
        float entry;
        float pitch;
    } cases[] = {
        {1, 69.5f, 69.5f},
        {1, 400.f, 400.f}, // no limit here
        {1, -3.f, -3.f},
        {1, std::numeric_limits<float>::quiet_NaN(), 69.f},
        {1, std::numeric_limits<float>::infinity(), 69.f},
        {0, 69.5f, 69.f},
        {7, 69.5f, 69.f},
    };
    for (const auto& c : cases)
    {
        data().mode = c.mode;
        data().table[69] = c.entry;
        EXPECT_EQ(module->getNotePitch(69), c.pitch) << c.mode << " " << c.entry;
        EXPECT_EQ(module->getNotePitch(68), 68.f);
    }

    // The last case left 69.5 in entry 69, which mode 1 would play, so reading 69 below shows that
    // init took effect.
    data().mode = 1;
    module->init();
    EXPECT_EQ(module->getNotePitch(69), 69.f);
}

TEST_F(VoiceMicroTuningModule, NotesOutsideTheTableGiveTheNoteInEveryMode)
{
    // Called through the interface, as a user of the provider would see it. These notes have no
    // table entry, so mode 1 must return the note instead of indexing the table.
    IMicroTuningProvider& provider = *module;
    for (int32_t mode : {0, 1})
    {
        data().mode = mode;
        for (int32_t note : {128, 200, 1 << 30, -1, -200})
            EXPECT_EQ(provider.getNotePitch(note), static_cast<float>(note)) << mode << " " << note;
    }
}

TEST_F(VoiceMicroTuningModule, ParametersAndTheirStorage)
{
    EXPECT_EQ(module->getDataSize(), 580);
    EXPECT_EQ(module->getVoiceDataSize(), 0);

    const struct
    {
        const char* key;
        const char* longName;
        uint32_t type;
        float maximum;
        float defaultValue;
        uint32_t flags;
        size_t offset;
        int32_t optionCount;
    } cases[] = {
        {"MTunS", "Tuning Mode", 0, 1.f, 0.f, 0, offsetof(HB_MicroTuningModule::Data, mode), 2},
        {"MTunN", "Tuning", 1540, 64.f, 0.f, 0x8000080, offsetof(HB_MicroTuningModule::Data, name), 0},
        {"MTunT", "Tuning Table", 260, 512.f, 1.f, 0x80, offsetof(HB_MicroTuningModule::Data, table), 0},
    };
    auto* base = static_cast<char*>(module->getDataBlock());
    for (int32_t i = 0; i < 3; ++i)
    {
        const auto& c = cases[i];
        const HB_parameter* p = module->getParamInfo(i);
        // ASSERT rather than EXPECT, since the lines below dereference p.
        ASSERT_NE(p, nullptr) << i;
        EXPECT_STREQ(p->shortName, c.key);
        EXPECT_STREQ(p->longName, c.longName);
        EXPECT_EQ(p->type, c.type) << c.key;
        EXPECT_EQ(p->minValue, 0.f) << c.key;
        EXPECT_EQ(p->maxValue, c.maximum) << c.key;
        EXPECT_EQ(p->defaultValue, c.defaultValue) << c.key;
        EXPECT_EQ(p->flags, c.flags) << c.key;
        EXPECT_EQ(module->getParameterPointer(i), base + c.offset) << c.key;

        // Reset for each parameter, so a pointer left over from the mode's option names cannot
        // hide a call that fails to leave it null.
        const HB_Name32* names = nullptr;
        EXPECT_EQ(module->getOptionNames(i, &names), c.optionCount) << c.key;
        if (c.optionCount == 0)
        {
            EXPECT_EQ(names, nullptr) << c.key;
        }
    }
    const HB_Name32* names = nullptr;
    ASSERT_EQ(module->getOptionNames(0, &names), 2);
    EXPECT_STREQ(names[0], "Off");
    EXPECT_STREQ(names[1], "On");
    EXPECT_EQ(module->getParamInfo(3), nullptr);
    EXPECT_EQ(module->getParamInfo(-1), nullptr);
    EXPECT_EQ(module->getParameterPointer(3), nullptr);
}

TEST(VoiceMicroTuningUnengaged, BeforeItsMemoryIsLaidOutEveryNoteIsEqualTempered)
{
    TempFolder folder;
    DataDirsOverride dataDirs(folder.path());
    moduletest::TestEngine engine;
    auto* module = new HB_MicroTuningModule(&engine, "Tune: Microtuning");
    // engageTree is deliberately not called, so pitch reads and init both have to cope without
    // parameter memory.
    engine.addModule(module);
    EXPECT_EQ(module->getParameterPointer(0), nullptr);
    EXPECT_EQ(module->getNotePitch(60), 60.f);
    module->init();
    EXPECT_EQ(module->getNotePitch(60), 60.f);
}

TEST(VoiceMicroTuningClient, FilesThatAreNoTuningLibraryAreLoggedAndGiveNoMaster)
{
    TempFolder folder;
    const std::filesystem::path garbage = std::filesystem::path(folder.path()) / "libMTS.so";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // client opens it.
    std::ofstream(garbage) << "not a library";
    Dl_info self{};
    // dladdr gives the path of the shared library that contains dlopen: a file that does load but
    // has none of the tuning functions. It returns 0 on failure.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &self), 0);

    const struct
    {
        std::filesystem::path library;
        const char* line;
    } cases[] = {
        {garbage, "MTS-ESP: cannot load"},
        {self.dli_fname, "lacks the client calls"},
    };
    for (const auto& c : cases)
    {
        // Must exist before the client, which loads the library in its constructor. A new capture
        // per case keeps the first message from satisfying the second check.
        LogCapture log;
        HB_MTSClient client(c.library);
        EXPECT_TRUE(log.contains(c.line)) << c.library;
        EXPECT_FALSE(client.isLoaded()) << c.library;
        EXPECT_FALSE(client.hasMaster()) << c.library;
        EXPECT_EQ(client.getRetuning(69), 0.f) << c.library;
    }
}
