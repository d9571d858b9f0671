/*
 * Drives a wavetable selector, built from skin text, over real files in the special folder, and
 * checks what it shows and what it sends. engineUses pushes a descriptor in as the engine's value;
 * a step or a menu choice then makes the control send one, which TableFileBridge copies into sent.
 * The control's folder tree is a snapshot shared by the process, so files written or removed by a
 * test count only after rescanFolder(true). The label texts are likewise read after
 * updateDisplayTexts or a paint.
 */
#include "Controls/Racks/HB_View_WavetableSelector.h"

#include "DSP/HB_WaveFileWriter.h"
#include "Files/HB_SpecialFolders.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The descriptor parameter holds its 624 bytes like the engine's; everything sent is kept whole.
class TableFileBridge : public RigBridge
{
  public:
    // Space is reserved before the first add so that later adds, up to 16 entries, do not move the
    // elements and addresses taken from them stay valid.
    TableFileBridge()
    {
        parameters.reserve(16);
        values.reserve(16);
        file = add(HB_parameter("WT", "Wavetable", k_complex, kUnitGeneric, 0.f, 624.f, 0.f), 1, 0.f);
        current.clear();
    }
    // For the file parameter the caller gets the address of a whole descriptor, not of a float, so
    // it must cast by the parameter's type. Other indexes go to the base class.
    const void* getParameterValue(int32_t index) override
    {
        return index == file ? static_cast<const void*>(&current) : RigBridge::getParameterValue(index);
    }
    // The descriptor is copied before the call is passed on, so a test can inspect it after the
    // control has reused its own. A null value is not recorded, but the base class still receives
    // it.
    void view_setParameter(int32_t index, const void* value) override
    {
        if (index == file && value) sent.push_back(*static_cast<const HB_SampleFileDescriptor*>(value));
        RigBridge::view_setParameter(index, value);
    }
    int32_t file;
    // Sending does not change this: it stays as clear left it, and the control is given it as its
    // first value.
    HB_SampleFileDescriptor current;
    std::vector<HB_SampleFileDescriptor> sent;
};

// Writes one mono cycle, a ramp from -1 at sample 0 through 0 at sample 1024 to just under 1 at
// sample 2047. The samples are the same whatever the extension. The function returns void because
// ASSERT_TRUE needs that; a failed assertion leaves only this helper, not the calling test.
void writeTable(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    HB_WaveFileWriter writer;
    ASSERT_TRUE(writer.open(path, 44100, 1));
    std::vector<float> cycle(2048);
    for (size_t i = 0; i < cycle.size(); ++i) cycle[i] = static_cast<float>(i) / 1024.f - 1.f;
    float* channels[] = {cycle.data()};
    ASSERT_TRUE(writer.write(channels, static_cast<long>(cycle.size())));
}

ViewTestRig::Options tableOptions(RigBridge& bridge)
{
    ViewTestRig::Options options;
    options.bridge = &bridge;
    return options;
}

// A selector "Sel" over the wavetable folder Factory (a1 a2) and User (u1.wav u2.qvm).
struct WavetableFolderRig
{
    // The type is a parameter because the same control class also serves modal profiles; the port,
    // colours and bounds stay the same for both.
    explicit WavetableFolderRig(const char* type = "WavetableSelector On-Off")
        : rig(std::string("COLOUR name='SelText' rgba='e0e0e0ff'\nCOLOUR name='SelBack' rgba='303840ff'\n"
                          "CONTROL type='") +
                  type + "' name='Sel' parent='root' bounds='10 10 120 24'\n"
                         "PROPERTY control='Sel' name='colours' id='0' value='SelBack'\n"
                         "PROPERTY control='Sel' name='colours' id='2' value='SelText'\n"
                         "PARAMETER control='Sel' port='Wavetable File' module='Osc1' parameter='WT'\n",
              140, 44, tableOptions(bridge))
    {
        // modal profiles live in the user's folder, where the resonator loads them
        const bool modal = std::strcmp(type, "Modal Profile Selector") == 0;
        const HB_OptionalPath found =
            SFindDirectoryForDefinition(modal ? kFolderModalProfiles : kFolderWavetables,
                                        modal ? kDomainUser : kDomainLocal, &rig.viewMan().getProcessDescription(),
                                        kCreateMissing);
        // ADD_FAILURE is used because the ASSERT macros contain a return with a value, which a
        // constructor does not allow.
        if (!found) ADD_FAILURE() << "no wavetable folder";
        folder = found ? *found : fs::path();
        selector = rig.controlAs<HB_View_WavetableSelector>("Sel");
        // the trees are the process's: this test's folder replaces an earlier test's
        selector->rescanFolder(true);
        selector->setParameterValue(0, &bridge.current);
    }
    // The second rescan is needed because the constructor scanned the folder before these files
    // existed. Later expectations rest on the order a1, a2, u1, u2.
    void makeTables()
    {
        for (const char* name : {"Factory/a1.wav", "Factory/a2.wav", "User/u1.wav", "User/u2.qvm"}) writeTable(folder / name);
        selector->rescanFolder(true);
    }
    // Fills a cleared descriptor and hands it over as the engine would. At most 511 characters are
    // copied, so a terminating zero remains behind the longest path. The defaults, source 2 and
    // state 0, are what an ordinary file of the folder carries.
    void engineUses(const std::string& path, int32_t source = 2, int32_t state = 0)
    {
        HB_SampleFileDescriptor d;
        d.clear();
        std::memcpy(d.path, path.c_str(), std::min<size_t>(path.size(), 511));
        d.words[HB_SampleFileDescriptor::kFoundWord] = source;
        d.words[HB_SampleFileDescriptor::kStateWord] = state;
        selector->setParameterValue(0, &d);
    }
    // Acts like a button press: the control hears the value 1 on the given listener port.
    void step(int listenPort)
    {
        const float on = 1.f;
        selector->listenerValueChanged(listenPort, &on, nullptr);
    }
    // The placeholder keeps "nothing was sent" apart from an empty path, which is what unloading
    // sends.
    std::string lastSentPath() const { return bridge.sent.empty() ? "(nothing)" : bridge.sent.back().path; }

    // Must be declared before rig: the rig is built with a pointer to it, and members are
    // destroyed in reverse order, so the bridge outlives the rig.
    TableFileBridge bridge;
    ViewTestRig rig;
    fs::path folder;
    HB_View_WavetableSelector* selector = nullptr;
};

// Walks from lead byte to lead byte and accepts the text only if each character is complete. Empty
// text is valid.
bool validUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length: 0xc3 >> 5 is 6, so two bytes; 0xe2 >> 4
        // is 14, so three. A continuation byte in lead position matches nothing and yields 0,
        // which is rejected.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

} // namespace

TEST(HB_View_WavetableSelector, StepsThroughFilesAndFoldersWrappingAtTheEnds)
{
    WavetableFolderRig t;
    t.makeTables();
    struct Case
    {
        const char* from;
        int listenPort;
        const char* to;
    };
    // Stepping by table crosses folder borders. Stepping to the next folder lands on its first
    // file, stepping back lands on the last file of the previous one: from User/u2.qvm to
    // Factory/a2.wav. A path that is not in the tree starts again at the first file.
    const Case cases[] = {
        {"User/u2.qvm", HB_View_WavetableSelector::kNextTable, "Factory/a1.wav"},
        {"Factory/a1.wav", HB_View_WavetableSelector::kPrevFolder, "User/u2.qvm"},
        {"Factory/a1.wav", HB_View_WavetableSelector::kNextTable, "Factory/a2.wav"},
        {"Factory/a1.wav", HB_View_WavetableSelector::kNextFolder, "User/u1.wav"},
        {"User/u2.qvm", HB_View_WavetableSelector::kPrevFolder, "Factory/a2.wav"},
        {"User/u1.wav", HB_View_WavetableSelector::kPrevTable, "Factory/a2.wav"},
        {"Gone/x.wav", HB_View_WavetableSelector::kNextTable, "Factory/a1.wav"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.listenPort));
        // Sets the starting point anew, so a case does not depend on where the one before it
        // ended.
        t.engineUses(c.from);
        t.step(c.listenPort);
        EXPECT_EQ(t.lastSentPath(), c.to);
        EXPECT_EQ(t.bridge.sent.back().words[HB_SampleFileDescriptor::kFoundWord], 2);
        EXPECT_EQ(t.bridge.sent.back().magic, HB_SampleFileDescriptor::kMagic);
    }
}

TEST(HB_View_WavetableSelector, ShowsWhatTheDescriptorSays)
{
    WavetableFolderRig t;
    t.makeTables();
    t.selector->updateDisplayTexts();
    EXPECT_EQ(t.selector->getFolderText(), "File Not Found") << "the zero descriptor";
    EXPECT_EQ(t.selector->getFileText(), "Factory");
    t.step(HB_View_WavetableSelector::kNextTable);
    EXPECT_EQ(t.lastSentPath(), "Factory/a1.wav") << "the first file after the Factory folder";

    struct Case
    {
        std::string path;
        int32_t source, state;
        const char* upper;
        const char* lower;
    };
    // Source 2 shows the folder's name, while 3 and 6 replace it with a fixed text. A missing file
    // keeps its name below "<empty>". State 3 shows the path as a formula, cut to 20 characters
    // plus three dots; state 4 shows the prompt.
    const Case cases[] = {
        {"User/u1.wav", 2, 0, "User", "u1"},
        {"User/u1.wav", 3, 0, "Preset Directory", "u1"},
        {"User/u1.wav", 6, 0, "Embedded in Preset", "u1"},
        {"User/missing.wav", 2, 0, "<empty>", "missing"},
        {"sin(2*pi*x)*0.5+cos(4*pi*x)*0.25", 0, 3, "<formula>", "sin(2*pi*x)*0.5+cos(..."},
        {"", 0, 4, "Click here to", "Browse Wavetables"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        t.engineUses(c.path, c.source, c.state);
        t.selector->updateDisplayTexts();
        EXPECT_EQ(t.selector->getFolderText(), c.upper);
        EXPECT_EQ(t.selector->getFileText(), c.lower);
    }
    // The last case left the prompt on display, so an ordinary file is set again before the
    // picture is compared.
    t.engineUses("User/u1.wav");
    t.rig.expectImage("tests/data/HB_View/WavetableSelector/user-u1.png");
}

TEST(HB_View_WavetableSelector, ChoosingAFileFromTheMenuSendsItsDescriptor)
{
    WavetableFolderRig t;
    t.makeTables();
    t.rig.click("Sel");
    // The list without an argument holds the top level's commands; the folders are submenus, asked
    // for by name.
    EXPECT_EQ(t.rig.menuItems(), (std::vector<std::string>{"Refresh Wavetables", "Show in File Manager", "Unload Current"}));
    EXPECT_EQ(t.rig.menuItems("Factory"), (std::vector<std::string>{"a1.wav", "a2.wav"}));
    ASSERT_TRUE(t.rig.chooseMenu("u2.qvm", "User"));
    EXPECT_EQ(t.lastSentPath(), "User/u2.qvm");
    EXPECT_EQ(t.selector->getDescriptor().words[HB_SampleFileDescriptor::kFoundWord], 2);
    EXPECT_EQ(t.selector->getCurrentPath(), (t.folder / "User/u2.qvm").string());

    t.rig.click("Sel");
    ASSERT_TRUE(t.rig.chooseMenu("Unload Current"));
    EXPECT_EQ(t.lastSentPath(), "");
    // State 4 with an empty path is the same pair that makes the control show its browse prompt.
    EXPECT_EQ(t.bridge.sent.back().words[HB_SampleFileDescriptor::kStateWord], 4);
}

// The names are shown without extension, yet the path sent keeps it, and the found word is 7 where
// wavetables have 2.
TEST(HB_View_WavetableSelector, TheModalVariantListsNamesWithoutExtensionAndCannotUnload)
{
    WavetableFolderRig t("Modal Profile Selector");
    for (const char* name : {"Bells/bell.qvmodal", "Bells/plate.csv"}) writeTable(t.folder / name);
    t.selector->rescanFolder(true);
    EXPECT_TRUE(t.selector->isModal());
    t.rig.click("Sel");
    EXPECT_EQ(t.rig.menuItems(), (std::vector<std::string>{"bell", "plate", "Refresh Modal Profiles",
                                                           "Show in File Manager"}))
        << "a single folder is opened at once";
    ASSERT_TRUE(t.rig.chooseMenu("plate"));
    EXPECT_EQ(t.lastSentPath(), "Bells/plate.csv");
    EXPECT_EQ(t.bridge.sent.back().words[HB_SampleFileDescriptor::kFoundWord], 7);
    t.engineUses("", 0, 4);
    t.selector->updateDisplayTexts();
    EXPECT_EQ(t.selector->getFileText(), "Browse Modal Profiles");
}

TEST(HB_View_WavetableSelector, TextIsCutBetweenUtf8Characters)
{
    // The limit counts bytes. A cut at 3 would split the two-byte character that starts at byte 2,
    // so two bytes remain; a limit of 4 falls inside the second three-byte character, so three
    // remain. A limit beyond the end changes nothing.
    const std::pair<std::string, size_t> cases[] = {{"ab\xc3\xa9", 3}, {"\xe2\x82\xac\xe2\x82\xac", 4}, {"abc", 5}};
    const char* expected[] = {"ab", "\xe2\x82\xac", "abc"};
    for (size_t k = 0; k < 3; ++k)
    {
        std::string text = cases[k].first;
        HB_View_WavetableSelector::cutUtf8(text, cases[k].second);
        EXPECT_EQ(text, expected[k]);
    }
    WavetableFolderRig t;
    // The literal is split after \x9c because a hex escape takes in every hex digit that follows,
    // and the b and e of "ber" are such digits.
    const std::string name = "\xc3\x9c" "ber\xc3\xa4ll \xe2\x82\xac\xe2\x82\xac\xe2\x82\xac lange Wellenform \xe6\xb3\xa2\xe5\xbd\xa2";
    writeTable(t.folder / "Factory" / (name + ".wav"));
    t.selector->rescanFolder(true);
    t.engineUses("Factory/" + name + ".wav");
    t.rig.paintAll();
    EXPECT_LT(t.selector->getFileText().size(), name.size()) << "cut to the control's width";
    EXPECT_TRUE(validUtf8(t.selector->getFileText())) << t.selector->getFileText();
}

TEST(HB_View_WavetableSelector, DamagedDescriptorsAndPathsOutsideTheFolderAreRefused)
{
    WavetableFolderRig t;
    t.makeTables();
    HB_SampleFileDescriptor unterminated;
    unterminated.clear();
    // Fills the path to its last byte, leaving no terminating zero for a reader to stop at.
    std::memset(unterminated.path, 'a', sizeof unterminated.path);
    LogCapture log;
    t.selector->setParameterValue(0, &unterminated);
    t.selector->updateDisplayTexts();
    EXPECT_TRUE(log.contains("without its end"));
    EXPECT_LT(t.selector->getCurrentPath().size(), 512u);
    const size_t sent = t.bridge.sent.size();
    // A path that climbs out of the folder, an absolute one, one of 604 characters that cannot fit
    // the descriptor, and two names that makeTables did not write. The sent count shows that a
    // refusal sends nothing.
    for (const std::string& bad : {std::string("../../outside.wav"), std::string("/etc/x.wav"), std::string(600, 'b') + ".wav",
                                  std::string("Factory/a1.txt"), std::string("Factory/noextension")})
        EXPECT_FALSE(t.selector->loadFile(bad)) << bad.substr(0, 40);
    EXPECT_EQ(t.bridge.sent.size(), sent);
}

// The switch holds for the rest of the process, so it is tried in a process of its own; the rig
// (and its folder of 121 banks) is gone before that process exits.
TEST(HB_View_WavetableSelectorManyFiles, MoreThan120FoldersSwitchEverySelectorToTwoPartMenus)
{
    // The statement runs in a child process, so its verdict must travel as the exit code. The loop
    // includes kMaxFolders itself, which makes one folder more than the limit. Numbers from 1000
    // up have equal length, so names sort in numeric order and Bank1000 comes first. std::exit
    // does not destroy local objects, hence the inner block around the rig.
    EXPECT_EXIT(
        {
            bool switched = false;
            {
                WavetableFolderRig t;
                for (int f = 0; f <= HB_View_WavetableSelector::kMaxFolders; ++f)
                    writeTable(t.folder / ("Bank" + std::to_string(1000 + f)) / "t.wav");
                t.selector->rescanFolder(true);
                const bool many = HB_View_WavetableSelector::isManyFilesMode();
                t.rig.clickAt({20.f, 14.f}); // the upper half: the folders
                const std::vector<std::string> items = t.rig.menuItems();
                switched = many && items.size() > 121 && items[1] == "Bank1000";
            }
            std::exit(switched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HB_View_WavetableSelector, AFolderThatVanishedLeavesAnEmptyTree)
{
    WavetableFolderRig t;
    t.makeTables();
    t.engineUses("Factory/a1.wav");
    // Removed while the control still holds a path into it, so the rescan has to cope with both a
    // missing root and a stale current file.
    fs::remove_all(t.folder);
    LogCapture log;
    t.selector->rescanFolder(true);
    const size_t sent = t.bridge.sent.size();
    t.step(HB_View_WavetableSelector::kNextTable);
    EXPECT_EQ(t.bridge.sent.size(), sent) << "nothing to step to";
    t.rig.click("Sel");
    t.selector->updateDisplayTexts();
    EXPECT_EQ(t.selector->getFolderText(), "<empty>");
}
