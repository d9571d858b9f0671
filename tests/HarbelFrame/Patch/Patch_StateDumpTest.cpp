// The developer's dump of the state block as a C source file ("!PRINT_BINARY_STATE") and the
// patch version (program number) of the parameter manager, on an engaged engine.

#include "Engine/Render/HB_GlobalData.h"
#include "Files/HB_SpecialFolders.h"
#include "Patch/HB_ParamSnapshot.h"
#include "PatchReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Builds an engine on folders below a temporary one, with or without the print directive in its
// presets, and a module that records the messages it receives.
struct DumpRig
{
    explicit DumpRig(bool directive) : xdg(temp.path())
    {
        const HB_ProcessDescription description;
        const HB_OptionalPath presets = SFindDirectory(kFolderPresets, kDomainUser, description.manufacturer,
                                                       description.main, "Quenta3", kCreateMissing);
        // The directive must be in the file before the engine is made on the next line. The stream
        // is a temporary, so it is closed and its text written out at the end of this statement.
        if (directive && presets) std::ofstream(*presets / "default.vqp") << "!PRINT_BINARY_STATE=YES\n";
        // The engine is made in the constructor's body, when listener has already had its null, so
        // the pointer set inside the callback isn't overwritten by a later member initializer.
        pe = std::make_unique<patchtest::PatchEngine>(
            [this](enginetest::TestAudioMan& e)
            {
                listener = new enginetest::ParamModule(&e, "Osc1: Oscillator 1");
                e.addModule(listener);
            });
    }

    // Rebuilds the name under which the dump is expected: the sub name, the version in upper-case
    // hex and ".state.h", so version 0x1a gives ".1A.state.h". It asks for the path only and
    // returns an empty string if there is no folder.
    std::string dumpPath()
    {
        const HB_ProcessDescription& d = *pe->engine.getProcessDescription();
        const HB_OptionalPath folder =
            SFindDirectory(kFolderMaker, kDomainUser, d.manufacturer, d.main, d.sub, kPathOnly);
        std::ostringstream name;
        name << d.sub << "." << std::uppercase << std::hex << d.Version << ".state.h";
        return folder ? (*folder / name.str()).string() : std::string();
    }

    // Counts from the start of the rig, so a test has to subtract what came before its own calls.
    int32_t versionMessages()
    {
        return static_cast<int32_t>(std::count(listener->messages.begin(), listener->messages.end(),
                                               HB_ParamSnapshot::kMessagePatchVersion));
    }

    // The order matters: xdg is built from temp's path, and members are destroyed in reverse, so
    // the engine goes while both still exist.
    TempFolder temp;
    ScopedXdgFolders xdg;
    std::unique_ptr<patchtest::PatchEngine> pe;
    enginetest::ParamModule* listener = nullptr;
};

// A file that can't be opened gives an empty string, so callers can't tell a missing file from an
// empty one.
std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PatchStateDump, TheDirectiveWritesTheBlockAsACharArray)
{
    DumpRig rig(true);
    // Confirms first that the engine took up the directive; otherwise a missing dump would say
    // nothing about the writer.
    ASSERT_EQ(rig.pe->engine.getOverride(3), 1);
    LogCapture log;
    int32_t length = 0;
    const char* block = rig.pe->engine.getStateInfo(&length, 0, nullptr);
    ASSERT_NE(block, nullptr);
    ASSERT_GT(length, 0);
    EXPECT_TRUE(log.contains("kHB_Override_PrintBinaryState"));
    EXPECT_TRUE(log.contains("BINARY STATE"));

    const std::string source = readWhole(rig.dumpPath());
    ASSERT_FALSE(source.empty()) << rig.dumpPath();
    const std::string head = "int initStateSize = " + std::to_string(length) + ";\n\nchar init_state[] = {\n";
    // rfind from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(source.rfind(head, 0), 0u) << source.substr(0, 80);
    EXPECT_EQ(source.substr(source.size() - 5), "\n};\n\n");
    // every byte of the block, signed, 32 to a line
    std::vector<int> bytes;
    // Cuts off the head and the five closing characters checked above, which leaves only the lines
    // of numbers.
    std::istringstream body(source.substr(head.size(), source.size() - head.size() - 5));
    std::string line;
    int lines = 0;
    while (std::getline(body, line))
    {
        if (line.empty()) continue;
        ++lines;
        std::istringstream items(line);
        std::string item;
        // A comma at the end of a line yields no further item, so stoi doesn't get an empty
        // string.
        while (std::getline(items, item, ','))
            bytes.push_back(std::stoi(item));
    }
    ASSERT_EQ(static_cast<int32_t>(bytes.size()), length);
    // Rounds up, so 33 bytes take two lines.
    EXPECT_EQ(lines, (length + 31) / 32);
    // The numbers are compared as signed chars: a byte of 0xff must appear as -1.
    for (int32_t i = 0; i < length; ++i)
        ASSERT_EQ(bytes[static_cast<size_t>(i)], static_cast<int>(static_cast<signed char>(block[i]))) << i;
}

TEST(PatchStateDump, WithoutTheDirectiveNothingIsWritten)
{
    DumpRig rig(false);
    LogCapture log;
    int32_t length = 0;
    rig.pe->engine.getStateInfo(&length, 0, nullptr);
    EXPECT_FALSE(log.contains("kHB_Override_PrintBinaryState"));
    // The state is still requested above, so an empty result shows that the request alone leaves
    // no dump.
    EXPECT_TRUE(readWhole(rig.dumpPath()).empty());
}

TEST(PatchVersion, AChangedVersionIsAnnouncedOnceAndKeptInBothPlaces)
{
    DumpRig rig(false);
    HB_ParaMan& manager = rig.pe->paraMan();
    globalData& g = *rig.pe->engine.getGlobalData();
    // The stored version is set directly, so the first step, again 3, is no change and must stay
    // silent.
    g.version = 3;
    const int32_t before = rig.versionMessages();
    struct Step
    {
        int32_t version;
        bool quiet;
        int32_t messages; // announced so far
    };
    // The repeated 4 isn't announced again. The quiet 9 sends nothing but is still stored, so the
    // last step to 2 counts as a change and brings the total to 2.
    const Step steps[] = {{3, false, 0}, {4, false, 1}, {4, false, 1}, {9, true, 1}, {2, false, 2}};
    for (const Step& s : steps)
    {
        manager.setRevision(s.version, s.quiet);
        EXPECT_EQ(rig.versionMessages() - before, s.messages) << s.version;
        // Both copies must follow each step, the quiet one included.
        EXPECT_EQ(g.version, static_cast<uint32_t>(s.version));
        EXPECT_EQ(manager.getPatchVersion(), s.version);
    }
}

} // namespace
