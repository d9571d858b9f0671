/*
 * Checks how a MidiAssignMap turns MIDI controller assignments into text lines and back, and how
 * it stores them in a file and in a table of limited size. FakeProvider stands in for the engine's
 * parameter list, so names such as Osc1:Cut resolve to fixed indices. The helpers assign and fill
 * build entries and load them into a map, while readAll and countPieces examine the written file
 * and the captured log. Tests that touch the disk use the fixture MidiAssignMapFile, which gives
 * each test its own temporary folder, provider and empty map. The change counter is static and
 * shared by all maps, so tests compare it with a value taken beforehand.
 */
#include "Core/Params/HB_Types.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Model/HB_IParameterProvider.h"
#include "Model/HB_ModuleInfo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Two modules: "Osc1" (Oscillator 1) with "Cut" (alias "Cf") and "Mode", and "Flt" (Filter)
// with "Res".
class FakeProvider : public HB_IParameterProvider
{
  public:
    // Parameter indices follow the order of the calls, giving Cut 0, Mode 1 and Res 2, and the
    // last argument is the index of the owning module. A reordering here must be repeated in the
    // kAssign constants.
    FakeProvider()
    {
        addModule("Osc1", "Oscillator 1");
        addModule("Flt", "Filter");
        addParameter(
            HB_parameter("Cut", "Cutoff", kUnitGeneric).withFloatRange(-12.f, 12.f, 0.f).withAlias("Cf"), 0);
        addParameter(HB_parameter("Mode", "Mode", k_int, kUnitGeneric, 0.f, 2.f, 0.f), 0);
        addParameter(HB_parameter("Res", "Resonance", kUnitGeneric).withFloatRange(0.f, 1.f, 0.f), 1);
    }

    // The pointer leads into the vector and holds as long as the vector does not grow, which is
    // the case once the constructor is done. Indices outside the list, such as -1 or 99, give
    // null.
    const HB_parameter* getParamInfo(int32_t index, bool) override
    {
        return index >= 0 && index < static_cast<int32_t>(params.size()) ? &params[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
    int32_t getNumParameters() override { return static_cast<int32_t>(params.size()); }
    int32_t getNumParametersOf(bool) override { return getNumParameters(); }
    int32_t getNumModules() override { return static_cast<int32_t>(modules.size()); }
    HB_ModuleInfo* getModuleInfo(int32_t index) override
    {
        return index >= 0 && index < getNumModules() ? &modules[static_cast<size_t>(index)] : nullptr;
    }
    // The name is taken as a slice of the given length and need not end there, so "Osc1:Cut" with
    // length 4 finds Osc1. Comparing the lengths first keeps a mere prefix, such as "Osc" with
    // length 3, from matching.
    HB_ModuleInfo* findModuleInfo(const char* name, int32_t length) override
    {
        for (HB_ModuleInfo& m : modules)
            if (std::strlen(m.key) == static_cast<size_t>(length) && std::strncmp(m.key, name, length) == 0)
                return &m;
        return nullptr;
    }
    bool hasBypassParameter() override { return false; }
    void setParameterValue(int32_t, bool, float) override {}
    HB_ValueToString::ValueString getValueString(int32_t, int32_t) override { return {}; }
    HB_ValueToString::ValueString getValueStringForValue(int32_t, HB_ParamValue, int32_t) override
    {
        return {};
    }
    HB_ValueToString::ValueString getConvertedValueString(int32_t, int32_t, int32_t) override { return {}; }
    HB_ValueToString::ValueString getConvertedValueStringForValue(int32_t, HB_ParamValue, int32_t,
                                                                  int32_t) override
    {
        return {};
    }

    std::vector<HB_ModuleInfo> modules;
    std::vector<HB_parameter> params;

  private:
    // The texts are copied without a length check, so key and longName must fit the arrays of
    // HB_ModuleInfo. The moduleID is the position in the vector, which keeps it equal to the index
    // getModuleInfo expects.
    void addModule(const char* key, const char* longName)
    {
        HB_ModuleInfo info{};
        std::strcpy(info.key, key);
        std::strcpy(info.longName, longName);
        info.moduleID = static_cast<int32_t>(modules.size());
        info.hasParameters = 1;
        modules.push_back(info);
    }
    void addParameter(HB_parameter p, int32_t module)
    {
        // The number is taken before the push, so it equals the index the parameter is about to
        // get.
        p.paramNumber = static_cast<int32_t>(params.size());
        p.moduleNumber = module;
        params.push_back(p);
    }
};

// Indices of the parameters in the order FakeProvider adds them.
constexpr int32_t kAssignCut = 0, kAssignMode = 1, kAssignRes = 2;

// The defaults describe the plainest assignment: normal mode, page 0, a 7-bit continuous
// controller that is not bound to its page. A test then spells out just the fields it cares about.
MidiAssign assign(uint8_t channel, uint8_t controller, int32_t parameter, uint8_t mode = kAssignModeNormal,
                  uint8_t page = 0, uint8_t type = kControllerContinuous7bit, uint8_t pageOnly = 0)
{
    // Value initialisation zeroes the fields not set below, among them stepRemainder.
    MidiAssign a{};
    a.channel = channel;
    a.controller = controller;
    a.parameter = parameter;
    a.mode = mode;
    a.page = page;
    a.type = type;
    a.pageOnly = pageOnly;
    a.parsedFlag = 1;
    return a;
}

// Replaces the assignments in one go. The lock spans the reset and the additions, so another
// thread that takes the same mutex sees the old set or the new one, never a half-filled table. The
// mutex is not recursive, so the caller must not hold it already.
void fill(MidiAssignMap& map, const std::vector<MidiAssign>& entries)
{
    const std::lock_guard<std::mutex> lock(map.getMutex());
    map.setNumberOfMIDIassigns(0);
    for (const MidiAssign& a : entries)
        map.addAssign(a);
}

// Reads in binary mode so that line ends are compared exactly as written. A file that cannot be
// opened gives an empty string.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts occurrences that do not overlap, as the search resumes behind each hit. The piece must
// not be empty, since the search would then find the same place forever.
size_t countPieces(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

// The order of the members matters: mXdg and mPath are built from mTemp.path(), so mTemp must be
// declared first. It is also destroyed last, after the members that depend on its folder.
class MidiAssignMapFile : public ::testing::Test
{
  protected:
    TempFolder mTemp;
    ScopedXdgFolders mXdg{mTemp.path()};
    FakeProvider mProvider;
    MidiAssignMap mMap;
    fs::path mPath = fs::path(mTemp.path()) / "assign.txt";

    void writeText(const std::string& text)
    {
        std::ofstream out(mPath, std::ios::binary);
        out << text;
    }
};

} // namespace

TEST(MidiAssignMap, FormatsOneLinePerAssignment)
{
    FakeProvider provider;
    EXPECT_EQ(MidiAssignMap::formatAssign(assign(1, 74, kAssignCut), &provider),
              "1:74=Osc1:Cut, normal, 0, Continuous7bit, No //Oscillator 1:Cutoff\n");
    // A non-zero pageOnly is written as Yes. The names before the slashes are the keys that
    // parsing looks up again, and the long names after them are a comment for the human reader.
    EXPECT_EQ(MidiAssignMap::formatAssign(
                  assign(0, 7, kAssignRes, kAssignModeFine, 3, kControllerEncoder64, 1), &provider),
              "0:7=Flt:Res, fine, 3, Encoder64, Yes //Filter:Resonance\n");
    EXPECT_EQ(MidiAssignMap::formatAssign(assign(2, 20, -1, kAssignModePageLeft, 1), &provider),
              "2:20=none, pageLeft, 1, Continuous7bit, No //no parameter\n");
    // a parameter the engine no longer has keeps its controller, not its target
    LogCapture log;
    EXPECT_EQ(MidiAssignMap::formatAssign(assign(1, 5, 99), &provider),
              "1:5=none, normal, 0, Continuous7bit, No //no parameter\n");
    EXPECT_TRUE(log.contains("unknown parameter 99"));
}

TEST(MidiAssignMap, ParsesAssignmentLines)
{
    struct Case
    {
        const char* line;
        // The value parseAssignLine must return. When it is false the number columns are not
        // compared, so those rows just hold zeros.
        bool ok;
        int32_t channel, controller, parameter, mode, page, type, pageOnly;
        const char* logged; // "" for none
    };
    // The rows show three outcomes. A line can resolve fully, it can be accepted with parameter -1
    // so that the controller survives without a target, or it can be refused. Words are matched
    // with their case: "Normal", "Weird" and "yes" fall back to 0 for mode, type and pageOnly
    // without refusing the line. Comments and blank lines return false too, but log nothing.
    const Case cases[] = {
        {"1:74=Osc1:Cut, normal, 0, Continuous7bit, No //Oscillator 1:Cutoff", true, 1, 74, kAssignCut, 1, 0,
         2, 0, ""},
        {"16:1=Flt:Res, fine, 2, Encoder64, Yes", true, 16, 1, kAssignRes, 3, 2, 1, 1, ""},
        {"1:2=Osc1:Cf, integer, 0, Continuous14bit, No", true, 1, 2, kAssignCut, 2, 0, 3, 0, ""}, // alias
        {"1:74=none, normal, 0, Continuous7bit, No //no parameter", true, 1, 74, -1, 1, 0, 2, 0, ""},
        {"1:200=Osc1:Cut, normal, 0, Continuous7bit, No", true, 1, 200, -1, 1, 0, 2, 0, ""},
        {"1:3=Osc1:Mode, pageLeft, 0, Continuous7bit, No", true, 1, 3, kAssignMode, 0, 0, 2, 0, ""},
        {"1:3=Osc1:Mode, Normal, 0, Weird, yes", true, 1, 3, kAssignMode, 0, 0, 0, 0, ""},
        {"1:74=\xC3\xA9:Cut, normal, 0, Continuous7bit, No", true, 1, 74, -1, 1, 0, 2, 0,
         "Param starts non-ascii"},
        {"1:74=Osc9:Cut, normal, 0, Continuous7bit, No", false, 0, 0, 0, 0, 0, 0, 0,
         "unknown module or parameter"},
        {"1:74=Osc1:Nope, normal, 0, Continuous7bit, No", false, 0, 0, 0, 0, 0, 0, 0,
         "unknown module or parameter"},
        {"1:74=VeryLongModuleName:Cut, normal, 0, Continuous7bit, No", true, 1, 74, -1, 1, 0, 2, 0, ""},
        {"1:74=Osc1:AVeryLongParameterName, normal, 0, Continuous7bit, No", false, 0, 0, 0, 0, 0, 0, 0,
         "unknown module or parameter"},
        {"  garbage  ", false, 0, 0, 0, 0, 0, 0, 0, "Error: was not able to parse line: 'garbage'"},
        {"1:74=Osc1:Cut, normal", false, 0, 0, 0, 0, 0, 0, 0, "Error: was not able to parse line"},
        {"// a comment", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"   ", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"", false, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    FakeProvider provider;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // A new capture for each row, so a message from an earlier line cannot satisfy or spoil
        // the check for this one.
        LogCapture log;
        // The parser takes a writable buffer, so the literal is copied first. Rows added to the
        // table must stay below 256 characters including the terminator.
        char line[256];
        std::strcpy(line, c.line);
        MidiAssign a{};
        ASSERT_EQ(MidiAssignMap::parseAssignLine(line, &a, &provider), c.ok);
        // An empty expectation is a check of its own: the line must leave the log completely
        // silent.
        if (*c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
        if (!c.ok) continue;
        EXPECT_EQ(a.channel, c.channel);
        EXPECT_EQ(a.controller, c.controller);
        EXPECT_EQ(a.parameter, c.parameter);
        EXPECT_EQ(a.mode, c.mode);
        EXPECT_EQ(a.page, c.page);
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.pageOnly, c.pageOnly);
        EXPECT_EQ(a.parsedFlag, 1);
        EXPECT_EQ(a.stepRemainder, 0);
    }
}

TEST_F(MidiAssignMapFile, WritesHeaderPagesAndAssignmentsAndReadsThemBack)
{
    // After the name come the neighbours of the page, left first and then right. Page1 has 2 on
    // its right and Page2 has 1 on its left, which is what the checks after reading back rely on.
    ASSERT_TRUE(mMap.parseText("Page1:Main, 0, 2, 0, 0\nPage2:Filters, 1, 0, 0, 0\n", &mProvider));
    // The bare numbers of the third entry are mode 3, page 2, type 3 and pageOnly 1, which appear
    // in the file as "fine, 2, Continuous14bit, Yes". Filling replaces assignments but leaves the
    // pages parsed above in place.
    fill(mMap, {assign(1, 74, kAssignCut), assign(0, 20, -1, kAssignModePageRight),
                assign(3, 7, kAssignRes, 3, 2, 3, 1)});
    const uint32_t changes = MidiAssignMap::getChangeCount();
    LogCapture log;
    ASSERT_TRUE(mMap.writeFile(mPath, &mProvider));
    EXPECT_EQ(MidiAssignMap::getChangeCount(), changes + 1);
    EXPECT_TRUE(log.contains("WRITING midiAssignFile"));
    EXPECT_EQ(readAll(mPath), "// Global MidiCC Map\n\n\n"
                              "Page1:Main, 0, 2, 0, 0\n"
                              "Page2:Filters, 1, 0, 0, 0\n"
                              "1:74=Osc1:Cut, normal, 0, Continuous7bit, No //Oscillator 1:Cutoff\n"
                              "0:20=none, pageRight, 0, Continuous7bit, No //no parameter\n"
                              "3:7=Flt:Res, fine, 2, Continuous14bit, Yes //Filter:Resonance\n");

    // Reading into a second map proves that the values come from the file and not from what mMap
    // still holds.
    MidiAssignMap other;
    ASSERT_TRUE(other.readFile(mPath, &mProvider));
    EXPECT_TRUE(log.contains("READING midiAssignFile"));
    ASSERT_EQ(other.getNumberOfMIDIassigns(), 3);
    ASSERT_EQ(other.getNumberOfPages(), 2u);
    EXPECT_STREQ(other.getPages()[1].name, "Filters");
    EXPECT_EQ(other.getPages()[1].id, 2);
    EXPECT_EQ(other.getPages()[1].left, 1);
    EXPECT_EQ(other.getPages()[0].right, 2);
    const MidiAssign* e = other.getAssigns();
    EXPECT_EQ(e[0].parameter, kAssignCut);
    EXPECT_EQ(e[1].parameter, -1);
    EXPECT_EQ(e[1].mode, kAssignModeNone); // page modes are not read from text
    EXPECT_EQ(e[2].parameter, kAssignRes);
    EXPECT_EQ(e[2].type, kControllerContinuous14bit);
    EXPECT_EQ(e[2].pageOnly, 1);
}

// The file changes only when the user's data does: a host that only scans writes nothing.
TEST_F(MidiAssignMapFile, WritesOnlyWhatChangesTheFile)
{
    // Two of the four writes below may raise the counter: the first one with an assignment and the
    // one that empties the file. The write without a file and the one with identical text still
    // return true, as there was nothing to do.
    const uint32_t start = MidiAssignMap::getChangeCount();
    ASSERT_TRUE(mMap.writeFile(mPath, &mProvider)); // nothing to keep, no file: none made
    EXPECT_FALSE(fs::exists(mPath));
    fill(mMap, {assign(1, 74, kAssignCut)});
    ASSERT_TRUE(mMap.writeFile(mPath, &mProvider));
    const std::string written = readAll(mPath);
    ASSERT_TRUE(mMap.writeFile(mPath, &mProvider)); // the same text: left alone
    EXPECT_EQ(MidiAssignMap::getChangeCount(), start + 1);
    EXPECT_EQ(readAll(mPath), written);
    // an empty map over a file with assignments writes the header only
    MidiAssignMap empty;
    ASSERT_TRUE(empty.writeFile(mPath, &mProvider));
    EXPECT_EQ(readAll(mPath), "// Global MidiCC Map\n\n\n");
    EXPECT_EQ(MidiAssignMap::getChangeCount(), start + 2);
}

// A file that has text but no assignment lines is a valid, empty list and clears the table, unlike
// a file of zero length, which is refused. Pages are replaced only when the text brings some, so
// Page1 survives.
TEST_F(MidiAssignMapFile, AHeaderOnlyFileEmptiesTheAssignmentsAndKeepsThePages)
{
    mMap.parseText("Page1:Main, 0, 0, 0, 0\n1:74=Osc1:Cut, normal, 0, Continuous7bit, No\n", &mProvider);
    ASSERT_EQ(mMap.getNumberOfMIDIassigns(), 1);
    writeText("// Global MidiCC Map\n\n\n");
    ASSERT_TRUE(mMap.readFile(mPath, &mProvider));
    EXPECT_EQ(mMap.getNumberOfMIDIassigns(), 0);
    EXPECT_EQ(mMap.getNumberOfPages(), 1u);
}

// The file is optional: a fresh home has none, which says nothing; an empty one is reported.
TEST_F(MidiAssignMapFile, AMissingOrEmptyFileLeavesTheMapAlone)
{
    fill(mMap, {assign(1, 74, kAssignCut)});
    // One capture covers both reads. It must still be empty after the missing file, so the single
    // message counted later belongs to the empty file.
    LogCapture log;
    EXPECT_FALSE(mMap.readFile(mPath, &mProvider));
    EXPECT_EQ(log.text(), "");
    writeText("");
    EXPECT_FALSE(mMap.readFile(mPath, &mProvider));
    EXPECT_EQ(countPieces(log.text(), "No midiassign-file"), 1u);
    EXPECT_EQ(mMap.getNumberOfMIDIassigns(), 1);
}

TEST_F(MidiAssignMapFile, AnUnwritablePlaceIsReportedAndCountsNoChange)
{
    fill(mMap, {assign(1, 74, kAssignCut)});
    // The path used below goes through this regular file as if it were a folder, so opening it
    // fails whatever rights the user running the test has.
    writeText("a file where the folder would be");
    const uint32_t changes = MidiAssignMap::getChangeCount();
    LogCapture log;
    EXPECT_FALSE(mMap.writeFile(mPath / "assign.txt", &mProvider));
    EXPECT_TRUE(log.contains("Can't open midiAssignFile for writing"));
    EXPECT_EQ(MidiAssignMap::getChangeCount(), changes);
}

TEST_F(MidiAssignMapFile, KeepsAtMost1023AssignmentsAndReportsTheRest)
{
    // The text has 1100 assignments and the table counts 1023, so 1100 - 1023 = 77 lines are
    // turned away, each with its own message. Channel and controller pairs repeat after 240 lines,
    // which shows that duplicates are kept rather than merged. The lines end in CR LF, so that
    // ending is covered as well.
    std::string text = "// Global MidiCC Map\n\n\n";
    for (int i = 0; i < 1100; ++i)
        text += std::to_string(i % 16 + 1) + ":" + std::to_string(i % 120 + 1) +
                "=Osc1:Cut, normal, 0, Continuous7bit, No //Oscillator 1:Cutoff\r\n";
    writeText(text);
    LogCapture log;
    ASSERT_TRUE(mMap.readFile(mPath, &mProvider));
    EXPECT_EQ(mMap.getNumberOfMIDIassigns(), MidiAssignMap::kMaxAssigns);
    EXPECT_EQ(countPieces(log.text(), "number of assigns is limited to 1024"), 77u);
    // the uncounted last entry stays empty
    EXPECT_EQ(mMap.getAssigns()[MidiAssignMap::kMaxAssigns].controller, 0);
    // The last counted entry comes from line i = 1022, where 1022 % 120 + 1 is 63. Controllers
    // here start at 1, so a 0 can be taken as the mark of an unused entry.
    EXPECT_EQ(mMap.getAssigns()[1022].controller, 1022 % 120 + 1);
}

// Pages 1 to 127 fill the indices 0 to 126. Pages 128, 129 and 130 then land one after another in
// the spare entry at index 127, so P130 is what remains there. The text has neither a header nor
// assignments, and reading still succeeds.
TEST_F(MidiAssignMapFile, KeepsAtMost127PagesWithNamesCut)
{
    std::string text;
    for (int i = 1; i <= 130; ++i)
        text += "Page" + std::to_string(i) + ":" + (i == 1 ? std::string(40, 'N') : "P" + std::to_string(i)) +
                ", 0, 0, 0, 0\n";
    text += "Page9:broken\n";
    writeText(text);
    LogCapture log;
    ASSERT_TRUE(mMap.readFile(mPath, &mProvider));
    EXPECT_EQ(mMap.getNumberOfPages(), MidiAssignMap::kMaxPages);
    // The name of 40 letters is cut to its first 23.
    EXPECT_EQ(std::string(mMap.getPages()[0].name), std::string(23, 'N'));
    EXPECT_STREQ(mMap.getPages()[126].name, "P127");
    EXPECT_STREQ(mMap.getPages()[127].name, "P130"); // overwritten, never counted
    EXPECT_TRUE(log.contains("Error: was not able to parse page line: 'Page9:broken'"));
}

// A bad line costs just that line: it is logged, the others are still read and readFile returns
// true. Of the four lines here one survives. Its overlong part lies behind the slashes, where
// cutting it does not touch the assignment.
TEST_F(MidiAssignMapFile, HandEditedDamageIsLoggedAndNeverReadBeyondALine)
{
    std::string text = "// Global MidiCC Map\n\n\n";
    text += std::string(5000, 'x') + "\n";                                                    // far too long
    text += "1:74=Osc1:Cut, normal, 0, Continuous7bit, No //" + std::string(300, 'c') + "\n"; // long comment
    text += "2:75=Nowhere:Cut, normal, 0, Continuous7bit, No\n"; // unknown module
    text += "3:76=Osc1:Cut, normal, 0, Continuous7bit";          // cut short, no end
    writeText(text);
    LogCapture log;
    ASSERT_TRUE(mMap.readFile(mPath, &mProvider));
    ASSERT_EQ(mMap.getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(mMap.getAssigns()[0].controller, 74);
    // The closing quote right after 127 letters shows that the 5000 letters were cut before being
    // logged.
    EXPECT_TRUE(log.contains("Error: was not able to parse line: '" + std::string(127, 'x') + "'"));
    EXPECT_TRUE(log.contains("unknown module or parameter 'Nowhere:Cut'"));
    EXPECT_TRUE(log.contains("Error: was not able to parse line: '3:76=Osc1:Cut"));
}

TEST(MidiAssignMap, TheCountIsLimited)
{
    MidiAssignMap map;
    // The lock is held for the whole test, as fill does it around the same calls. The getters
    // below run under it too.
    const std::lock_guard<std::mutex> lock(map.getMutex());
    // A negative count is treated like one that is too large and ends at the maximum, not at zero.
    for (const int32_t n : {1024, 5000, -1})
    {
        LogCapture log;
        map.setNumberOfMIDIassigns(n);
        EXPECT_EQ(map.getNumberOfMIDIassigns(), MidiAssignMap::kMaxAssigns) << n;
        EXPECT_TRUE(log.contains("number of assigns is limited to 1024")) << n;
    }
    LogCapture log;
    // The table is full at this point, so the entry must be dropped with a message. Writing it
    // anyway would put controller 1 into the spare entry, which the last check would notice.
    map.addAssign(assign(1, 1, kAssignCut));
    EXPECT_TRUE(log.contains("error: too many midi assigns. cannot set any more!"));
    EXPECT_EQ(map.getNumberOfMIDIassigns(), MidiAssignMap::kMaxAssigns);
    EXPECT_EQ(map.getAssigns()[MidiAssignMap::kMaxAssigns].controller, 0);
}

TEST(MidiAssignMap, RemovingKeepsTheOrderAndClearsTheFreedEntry)
{
    MidiAssignMap map;
    // The first two entries both belong to Cut. Removing one moves the next into its place, so a
    // loop that steps on after each removal would miss the second. Controllers 3 and 5 remain, in
    // that order, and the entries behind them are zeroed.
    fill(map, {assign(1, 1, kAssignCut), assign(1, 2, kAssignCut), assign(1, 3, kAssignRes),
               assign(1, 4, kAssignCut), assign(1, 5, kAssignMode)});
    map.removeAssignsForParameter(kAssignCut);
    ASSERT_EQ(map.getNumberOfMIDIassigns(), 2);
    EXPECT_EQ(map.getAssigns()[0].controller, 3);
    EXPECT_EQ(map.getAssigns()[1].controller, 5);
    EXPECT_EQ(map.getAssigns()[2].controller, 0);
    EXPECT_EQ(map.getAssigns()[4].controller, 0);

    // The argument is a pointer into the table itself, and its position selects the entry to
    // remove. An equal copy elsewhere does not count, as the calls with outside below show.
    map.removeAssign(map.getAssigns()); // the first
    ASSERT_EQ(map.getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(map.getAssigns()[0].controller, 5);
    MidiAssign outside{};
    map.removeAssign(&outside);             // not of this table: nothing
    map.removeAssign(map.getAssigns() + 7); // beyond the count: nothing
    EXPECT_EQ(map.getNumberOfMIDIassigns(), 1);
}

// Entries in the two Selected modes are passed over even though they name the same parameter.
// Controllers 3 and 4 both qualify, and the one that comes first in the table wins. The result is
// held by value, so it stays usable after the table changes.
TEST(MidiAssignMap, FindsTheFirstAssignmentThatIsNotOfTheSelectedParameter)
{
    MidiAssignMap map;
    fill(map,
         {assign(1, 1, kAssignRes, kAssignModeSelected), assign(1, 2, kAssignRes, kAssignModeFineSelected),
          assign(1, 3, kAssignRes), assign(1, 4, kAssignRes)});
    const std::optional<MidiAssign> found = map.findAssignForParameter(kAssignRes);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->controller, 3);
    EXPECT_FALSE(map.findAssignForParameter(kAssignCut));
}

TEST_F(MidiAssignMapFile, ThePathLiesInTheMakersDataFolder)
{
    // The product name does not appear in the resulting path. A maker of ".." or null gives no
    // path at all, so such a name cannot lead out of the data folder.
    const std::optional<fs::path> path = getMidiAssignPath("Maker", "Component", "Product");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, fs::path(mTemp.path()) / "data" / "Maker" / "com.Maker.Component.midiassign.txt");
    EXPECT_FALSE(fs::exists(path->parent_path())); // looking makes no folder; writing does
    fill(mMap, {assign(1, 74, kAssignCut)});
    ASSERT_TRUE(mMap.writeFile(*path, &mProvider));
    EXPECT_TRUE(fs::is_regular_file(*path));
    EXPECT_FALSE(getMidiAssignPath("..", "Component", "Product"));
    EXPECT_FALSE(getMidiAssignPath(nullptr, "Component", "Product"));
}

// Readers on other threads see whole lines while the table is rewritten.
TEST_F(MidiAssignMapFile, WritingWhileTheTableChangesGivesWholeLines)
{
    LogCapture quiet;
    // Filled before the thread starts, so even the first write finds both entries.
    fill(mMap, {assign(1, 1, kAssignCut), assign(2, 9, kAssignRes)});
    std::atomic<bool> stop{false};
    std::thread editor(
        [&]
        {
            // The controller runs from 1 to 100, so the text keeps differing from the file and
            // writing is not skipped as unchanged each time.
            for (int i = 0; !stop; ++i)
                fill(mMap,
                     {assign(1, static_cast<uint8_t>(i % 100 + 1), kAssignCut), assign(2, 9, kAssignRes)});
        });
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(mMap.writeFile(mPath, &mProvider));
        const std::string text = readAll(mPath);
        // The header comes first in the file, so every assignment line follows a line break, and
        // searching with it ties the match to the start of a line. A count of 0 would mean that
        // the table was read between the reset and the additions in fill.
        EXPECT_EQ(countPieces(text, "\n1:"), 1u) << text;
        EXPECT_EQ(countPieces(text, "\n2:9=Flt:Res, normal"), 1u) << text;
        EXPECT_TRUE(mMap.findAssignForParameter(kAssignRes));
    }
    // The flag must be set before the join, because the editor loops until it sees it.
    stop = true;
    editor.join();
}
