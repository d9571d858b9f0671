/*
 * Loads a small skin script into a view manager, saves or exports it, and compares the text on
 * disk. The fixture writes the skin to a temporary folder and loads it from there, so a later save
 * goes to that same file. SaveBox describes its settings through descriptors and can be saved,
 * while SilentBox refuses, which lets the tests reach both outcomes. Tests that check a round trip
 * or an injection build a second rig, so nothing left in the first can hide a loss.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// The saved text addresses slots by index and not by these names: two colour slots give the
// 'colours' ids 0 and 1, the single graphic slot gives 'graphics' id 0.
const HB_Name32 kSaveColourSlots[] = {"Back", "Frame"};
const HB_Name32 kSaveGraphicSlots[] = {"Face"};

// A control whose settings are all descriptors: the base writer writes it whole.
class SaveBox : public HB_ViewControl
{
  public:
    SaveBox(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
    {
        // Each count stands before its array and must match it. The port tables supply the 'Value'
        // and 'Follow' ports that the skin's LISTENER line names.
        setup(0, 1, viewcoretest::kTestPorts, 1, viewcoretest::kTestListenPorts, 2, kSaveColourSlots, 1,
              kSaveGraphicSlots, false);
    }
    const char* getTypeName() const override { return "SaveBox"; }
    bool canWriteScript() const override { return true; }
    // Fills the caller's array, which needs room for three entries, and returns how many were
    // filled. The entries point at this box's own members, so they are usable only while the box
    // lives.
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override
    {
        d[0] = {HB_View_Property::kFloat, "size", nullptr, &size, 0.f, 100.f, 10.f};
        d[1] = {HB_View_Property::kText, "caption", nullptr, caption, 0.f, 0.f, 0.f};
        d[2] = {HB_View_Property::kBoolean, "round", nullptr, &round, 0.f, 1.f, 0.f};
        return 3;
    }
    int getProperties(HB_View_Property::Descriptor* d) override { return getPropertyDescriptors(d); }

    float size = 10.f;
    // Holds 31 characters and the terminator.
    char caption[32] = {};
    bool round = false;
};

// A class that has not said it writes everything a script gives it.
class SilentBox : public SaveBox
{
  public:
    using SaveBox::SaveBox;
    // Differs from SaveBox only in its type name and the answer to canWriteScript, so a refused
    // save can be put down to that answer alone.
    const char* getTypeName() const override { return "SilentBox"; }
    bool canWriteScript() const override { return false; }
};

// Gives each box type a plain function whose address fits the create entry of HB_ControlTypeInfo.
template <class Box>
HB_ViewControl* makeSaveTestBox(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new Box(viewMan, bounds);
}

// The length is passed along with the text, so the line needs no newline at its end. With editable
// false the control joins the tree but stays out of a save, which the 'Shown' case relies on.
void readSaveTestLine(HB_ViewMan& viewMan, const std::string& line, bool editable)
{
    viewMan.loadScriptText(line.c_str(), static_cast<int64_t>(line.size()), editable);
}

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// cannot be opened reads as an empty string.
std::string readSavedText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A view manager with a root view, the built-in vocabulary and the two box types.
struct SaveRig
{
    std::unique_ptr<HB_ViewMan> viewMan = std::make_unique<HB_ViewMan>(nullptr, 0, nullptr);

    SaveRig()
    {
        // Static, so the type records are built once, shared by all rigs and outlive each of them.
        static const HB_ControlTypeInfo saveType{"SaveBox", 30, 20, 0, makeSaveTestBox<SaveBox>};
        static const HB_ControlTypeInfo silentType{"SilentBox", 30, 20, 0, makeSaveTestBox<SilentBox>};
        viewMan->registerControls();
        viewMan->getRegistry()->registerControlType(saveType, 0, kMenuOther);
        viewMan->getRegistry()->registerControlType(silentType, 0, kMenuOther);
        const HB_Rect bounds{0, 0, 800, 600};
        viewMan->addTopControl(new SaveBox(viewMan.get(), &bounds), false); // the window's root control
        viewMan->rebuildRootView();
    }

    // Gives null both when no object has the name and when the object found is not a view control.
    HB_ViewControl* find(const char* name)
    {
        return dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(viewMan->getRootControl(), name));
    }
};

constexpr const char* kSavedSkin = R"(COLOUR name='Panel' rgba='202020ff'
CONTROL type='SaveBox' name='Top' bounds='0.00 0.00 300.00 200.00' parent='root' layerMask='ffffffff'
PROPERTY control='Top' name='colours' id='0' value='Panel'
CONTROL type='SaveBox' name='Child' bounds='10.00 20.00 30.00 40.00' parent='Top' layerMask='3'
PROPERTY control='Child' name='size' id='0' value='12.5'
PROPERTY control='Child' name='caption' id='0' value='Hi there'
PROPERTY control='Child' name='round' id='0' value='YES'
CONTROL type='SaveBox' name='Second' bounds='50.00 20.00 30.00 40.00' parent='Top' layerMask='ffffffff'
LISTENER control='Second' port='Follow' listento='Child' extport='Value'
)";

class ScriptSavingTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        skin = fs::path(temp.path()) / "Skin.txt";
        // The temporary stream closes at the end of this statement, so the whole skin is on disk
        // before loadSetup reads it.
        std::ofstream(skin) << kSavedSkin;
        rig.viewMan->loadSetup(skin.string(), 1, nullptr);
    }

    // Declared before the rig, so the view manager is destroyed while the folder object still
    // exists.
    TempFolder temp;
    fs::path skin;
    SaveRig rig;
};

} // namespace

TEST_F(ScriptSavingTest, ASavedSkinReadsBackToTheSameText)
{
    ASSERT_TRUE(rig.viewMan->saveScript(false));
    const std::string saved = readSavedText(skin);
    // The leading newlines are part of the match: one pins the text to the start of a line, two
    // also demand a blank line before each COLOUR, CONTROL or V_PROPERTY entry.
    for (const char* line : {"\n\nCOLOUR name='Panel' rgba='202020ff'",
                             "\n\nCONTROL type='SaveBox' name='Child' bounds='10.00 20.00 30.00 40.00' parent='Top' "
                             "layerMask='3'",
                             "\nPROPERTY control='Top' name='colours' id='0' value='Panel'",
                             "\nPROPERTY control='Top' name='colours' id='1' value='none'",
                             "\nPROPERTY control='Child' name='graphics' id='0' value='none'",
                             "\nPROPERTY control='Child' name='size' id='0' value='12.50'",
                             "\nPROPERTY control='Child' name='caption' id='0' value='Hi there'",
                             "\nPROPERTY control='Child' name='round' id='0' value='YES'",
                             "\nLISTENER control='Second' port='Follow' listento='Child' extport='Value'",
                             "\n\nV_PROPERTY name='ObjectInstance' id='0' value='0'"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    EXPECT_EQ(saved.find("CONTROL type='SaveBox' name='root'"), std::string::npos);
    EXPECT_EQ(saved.find("ADD_STYLE"), std::string::npos); // styles only in a full save

    // The first save may reformat the handwritten skin, so it is not compared with the source.
    // Loading its output into a fresh rig and saving again must change nothing more.
    SaveRig again;
    again.viewMan->loadSetup(skin.string(), 1, nullptr);
    ASSERT_TRUE(again.viewMan->saveScript(false));
    EXPECT_EQ(readSavedText(skin), saved);
}

TEST_F(ScriptSavingTest, AFullSaveKeepsTheOldFileAsADatedBackupAndWritesStyles)
{
    std::tm when{};
    // tm counts years from 1900 and months from 0, so 124, 2 and 5 mean 5 March 2024, written day
    // first as 05-03-2024.
    when.tm_year = 124, when.tm_mon = 2, when.tm_mday = 5, when.tm_hour = 14, when.tm_min = 7, when.tm_sec = 9;
    EXPECT_EQ(HB_SkinState::getBackupPath("/skins/Skin.txt", when), "/skins/Skin.txt 05-03-2024 14-07-09.backup.txt");

    ASSERT_TRUE(rig.viewMan->saveScript(true));
    // The backup's name carries the time of the save, so it is found by its suffix.
    std::vector<fs::path> backups;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.path()))
        if (entry.path().string().ends_with(".backup.txt")) backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(readSavedText(backups[0]), kSavedSkin);
    const std::string saved = readSavedText(skin);
    EXPECT_NE(saved.find("\nADD_STYLE of='Child'"), std::string::npos);
    EXPECT_NE(saved.find("\nSTYLE control='Child' style='Child' id='0'"), std::string::npos);
    EXPECT_FALSE(fs::exists(skin.string() + ".saving"));
}

TEST_F(ScriptSavingTest, ASaveThatWouldLoseAControlOrCannotWriteLeavesTheFile)
{
    // a saved control of a class that cannot write itself: nothing is written, no backup made
    readSaveTestLine(*rig.viewMan, "CONTROL type='SilentBox' name='Mute' parent='Top'", true);
    ASSERT_EQ(rig.find("Mute")->getParent(), rig.find("Top"));
    LogCapture log;
    EXPECT_FALSE(rig.viewMan->saveScript(true));
    EXPECT_TRUE(log.contains("control 'Mute' (SilentBox) cannot write itself: the skin is not saved."));
    EXPECT_EQ(readSavedText(skin), kSavedSkin);
    // Counts the folder's entries: Skin.txt alone means that the refused save left neither a
    // backup nor a partial file.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);

    // a control that is never saved does not stop the save
    HB_ViewControl* mute = rig.find("Mute");
    // Taken out of its parent first, so 'Top' holds no pointer to the deleted control.
    mute->unlink();
    delete mute;
    readSaveTestLine(*rig.viewMan, "CONTROL type='SilentBox' name='Shown' parent='Top'", false);
    EXPECT_TRUE(rig.viewMan->saveScript(false));
    EXPECT_EQ(readSavedText(skin).find("Shown"), std::string::npos);

    // a script that cannot be created: the old file stays
    SaveRig lost;
    // The folder 'gone' does not exist, so the script cannot be created there.
    lost.viewMan->loadSetup((fs::path(temp.path()) / "gone" / "Skin.txt").string(), 1, nullptr);
    log.clear();
    EXPECT_FALSE(lost.viewMan->saveScript(true));
    EXPECT_TRUE(log.contains("Contact us - I'll have our support team assigned to you"));
}

TEST_F(ScriptSavingTest, AnExportedPaneInjectsUnderAnyParent)
{
    HB_ViewControl* top = rig.find("Top");
    // The export lands beside the skin, with the control's name added to the file's stem: Skin.txt
    // and 'Top' give SkinTop.txt. The pane itself is left out and its direct children name a
    // placeholder as parent.
    ASSERT_TRUE(rig.viewMan->exportControl(top));
    EXPECT_STREQ(top->getName(), "Top");
    const std::string exported = readSavedText(fs::path(temp.path()) / "SkinTop.txt");
    EXPECT_NE(exported.find("name='Child' bounds='10.00 20.00 30.00 40.00' parent='*placeholder*'"),
              std::string::npos);
    EXPECT_NE(exported.find("name='Second' bounds='50.00 20.00 30.00 40.00' parent='*placeholder*'"),
              std::string::npos);
    EXPECT_EQ(exported.find("name='Top'"), std::string::npos);

    SaveRig other;
    readSaveTestLine(*other.viewMan, "CONTROL type='SaveBox' name='Host' parent='root'", true);
    // 'Host' takes the place of the placeholder, so the children can hang under a control that the
    // exporting rig never had.
    other.viewMan->loadScriptTextWithParent(exported.c_str(), 1, "Host");
    HB_ViewControl* child = other.find("Child");
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->getParent()->getName(), "Host");
    EXPECT_FLOAT_EQ(static_cast<SaveBox*>(child)->size, 12.5f);
}
