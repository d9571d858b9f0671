// The save control over a real patch list and database: quick-save and stepping, the dialogs'
// text cleaning, the meta texts a failed save gives back, drops, and the module swap.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Browser/HB_View_PresetSaver.h"
#include "Model/HB_ModuleInfo.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PresetListTest;

namespace
{

// The parameter table with the engine's meta texts, a module selector for module states, and a
// grid owning three modules of which two are oscillators.
class SaverTestBridge : public RigBridge
{
  public:
    SaverTestBridge()
    {
        // The table holds plain numbers, so these three texts live in the map under their
        // parameter's index, and the overrides below divert reads and writes to it.
        for (const char* meta : {"MetaA", "MetaD", "MetaH"})
            texts[add(HB_parameter(meta, meta, k_complex, kUnitGeneric, 0.f, 64.f, 0.f), 0, 0.f)] = "";
        // Starts at -1, which is no module's number; getStateInfo reads this value to know whose
        // state is wanted.
        selector = add(HB_parameter("SelMod", "SelMod", k_int, kUnitGeneric, -1.f, 16.f, -1.f), 0, -1.f);
        named(0, "VAzad");
        named(1, "Osc1");
        // Modules 0 and 1 exist already and are just named; an added one takes the next number, so
        // Osc2 is 2, Env1 is 3 and Grid is 4.
        addModule("Osc2");
        named(2, "Osc2");
        addModule("Env1");
        named(3, "Env1");
        addModule("Grid");
        named(4, "Grid");
        // The list of owned modules ends with -1. Env1 stands between the oscillators, so the two
        // that get swapped are not neighbours.
        const int16_t members[] = {1, 3, 2, -1};
        std::copy(std::begin(members), std::end(members), mModules[4].ownedModules);
        for (int32_t module : {1, 2})
        {
            // Both oscillators get one target, which makes Cut1 and Cut2 counterparts when modules
            // 1 and 2 change places.
            HB_parameter cutoff = viewcoretest::floatParameter(module == 1 ? "Cut1" : "Cut2", 0.f, 1.f);
            cutoff.flags |= 0x8; // a modulation target
            firstTarget[module] = add(cutoff, module, 0.5f);
        }
        // The value of this parameter is itself a parameter index kept as a float; it starts on
        // Cut1.
        HB_parameter source("Src", "Src", k_target, kUnitGeneric, -1.f, 64.f, -1.f);
        optionParameter = add(source, 0, static_cast<float>(firstTarget[1]));
    }
    void named(size_t module, const char* longName)
    {
        std::strncpy(mModules[module].longName, longName, sizeof mModules[module].longName - 1);
    }
    const void* getParameterValue(int32_t index) override
    {
        // A text is answered as a pointer into the map's string, good until that text is next
        // changed.
        const auto text = texts.find(index);
        return text != texts.end() ? static_cast<const void*>(text->second.c_str())
                                   : RigBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        // The text is copied, so the caller's buffer may go afterwards; the call then goes on to
        // the base for texts and numbers alike.
        if (auto text = texts.find(index); text != texts.end())
            text->second = static_cast<const char*>(value);
        RigBridge::view_setParameter(index, value);
    }
    // Asking for a parameter that has no text yet adds an empty one, and getParameterValue then
    // answers that index from the map.
    std::string text(const char* name) { return texts[indexOf(name)]; }
    void setText(const char* name, const std::string& value) { texts[indexOf(name)] = value; }

    // module states: "state of <module id>", read with the module selected
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }
    int32_t getModulePresetListKind(const char* name) override
    {
        return name && std::strncmp(name, "Osc", 3) == 0 ? ModulePresetList::kModulePresets : -1;
    }
    std::vector<uint8_t> getStateInfo() override
    {
        // The state names the module selected at the moment of reading: with the selector at 2 it
        // is "state of 2". A swap that read without selecting first would show up here.
        const std::string state =
            "state of " + std::to_string(static_cast<int>(values[static_cast<size_t>(selector)]));
        return {state.begin(), state.end()};
    }
    bool setStateInfo(const void* data, int32_t size, const char* moduleName, int32_t) override
    {
        // Records receiver and content in the order of the calls, such as "Osc1 <- state of 2".
        // The data has no terminating zero, hence the explicit size.
        given.push_back(std::string(moduleName) + " <- " + std::string(static_cast<const char*>(data), size));
        return true;
    }

    ModulePresetList* list = nullptr; // borrowed from the fixture
    std::map<int32_t, std::string> texts;
    int32_t selector = -1, optionParameter = -1;
    std::map<int32_t, int32_t> firstTarget; // module -> its modulation target
    std::vector<std::string> given;
};

// Fixture for the tests below: each calls open() first, which builds list, bridge and rig in that
// order and leaves the control in saver.
class PresetSaverView : public PresetListDB
{
  protected:
    void open(const std::vector<std::string>& presets)
    {
        // Each file carries its own name as author, so a test can tell from the text whether it
        // was written over.
        for (const std::string& preset : presets)
            write("User/" + preset + ".vqp", presetText("Author: " + preset));
        editor.withEngineFolders();
        list = makePatchList(openDatabase());
        list->maxNameLength = 32;
        // New presets are saved to the selected folder, which is why the tests look for them under
        // "User/".
        list->setSelectedFolder(list->getRootFolder()->find("User", true), false);
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='PresetSaver' name='Save' parent='root' bounds='10 10 60 12'\n", 100, 40, options);
        saver = rig->controlAs<HB_View_PresetSaver>("Save");
        ASSERT_NE(saver, nullptr);
    }
    std::string fileText(const std::string& relative) const
    {
        // A file that can't be opened reads as an empty text.
        std::ifstream in(at(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The row belongs to the list, so it is looked up afresh instead of being kept over a save;
    // nullptr if no preset has that name.
    PresetListItem* rowNamed(const std::string& name)
    {
        for (PresetListItem* row : list->getItems(0))
            if (row->getName() == name) return row;
        return nullptr;
    }

    // Members are destroyed from the last to the first, so the rig goes while the list and the
    // bridge it points to still exist.
    SaverTestBridge bridge;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetSaver* saver = nullptr;
};

} // namespace

TEST_F(PresetSaverView, CommandClickQuickSavesAndSteps)
{
    open({"A", "B", "C"});
    using S = HB_View_PresetSaver;
    // Every case starts on B, the middle one of three presets, so a step back ends on A, a step
    // forward on C and no step on B.
    struct Case
    {
        uint32_t modifiers;
        const char* loadedAfter;
    } cases[] = {
        {S::kCommand | S::kOption, "A"},
        {S::kCommand | S::kShift, "C"},
        {S::kCommand | S::kShift | S::kOption, "A"}, // option wins
        {S::kCommand, "B"},                          // saves only
    };
    for (const Case& test : cases)
    {
        list->loadPreset(rowNamed("B"));
        // The old text goes in after loading, so its absence after the click proves that this
        // round's save wrote the file.
        write("User/B.vqp", presetText("Author: old"));
        editor.engineState = {'n', 'e', 'w'};
        rig->click("Save", test.modifiers);
        EXPECT_EQ(list->getCurrentPresetName(), test.loadedAfter) << test.modifiers;
        EXPECT_EQ(fileText("User/B.vqp").find("Author: old"), std::string::npos)
            << "saved over " << test.modifiers;
        EXPECT_TRUE(editor.heard("choice").empty()) << "a quick-save asks nothing";
    }
}

TEST_F(PresetSaverView, AFailedQuickSaveKeepsTheOldPreset)
{
    open({"A", "B"});
    list->loadPreset(rowNamed("B"));
    const std::string before = fileText("User/B.vqp");
    editor.engineState.clear(); // the engine hands over no state: nothing can be written
    rig->click("Save", HB_View_PresetSaver::kCommand);
    // Comparing the whole file also catches a save that empties or cuts it before failing.
    EXPECT_EQ(fileText("User/B.vqp"), before);
    EXPECT_TRUE(rowNamed("B")) << "the preset stays in the list";
}

TEST_F(PresetSaverView, DialogTextsLoseControlCharactersAndOuterBlanks)
{
    // Outer blanks, tabs and line ends go silently, while other control characters are dropped
    // with a log line. Code 127 counts as one of them, under the same message text.
    struct Case
    {
        std::string typed;
        std::string kept;
        std::vector<int> logged;
    } cases[] = {
        {"  Warm Pad\n", "Warm Pad", {}},         {"Wa\x01rm\x7f", "Warm", {1, 127}},
        {"\tTab\tInside\r\n", "Tab\tInside", {}}, {"   ", "", {}},
        {"B\xc3\xa4ss", "B\xc3\xa4ss", {}}, // bytes of 128 and above stay
    };
    for (const Case& test : cases)
    {
        // A capture for each case keeps a code logged for one text from counting for the next.
        LogCapture log;
        EXPECT_EQ(HB_View_PresetSaver::cleanDialogText(test.typed), test.kept);
        for (int code : test.logged)
            EXPECT_TRUE(log.contains("illegal code " + std::to_string(code) + ". ignored because it's < 32"))
                << code;
        if (test.logged.empty())
        {
            EXPECT_FALSE(log.contains("illegal code"));
        }
    }
}

TEST_F(PresetSaverView, TheSaveDialogSavesTheCleanedNameWithItsMetaTexts)
{
    open({"A"});
    bridge.setPatchFormat(1);
    bridge.setText("MetaA", "Ann");
    rig->click("Save");
    ASSERT_FALSE(
        editor.heard("dialog HB_View_PresetSaver.saveVQPPatch AuthorSize=64 AuthorText=Ann").empty());
    ASSERT_TRUE(editor.dialogCallback);
    // The callback gets the button's title and the fields. The name is cleaned before it becomes a
    // file name, and the usage text ends up in MetaH.
    editor.dialogCallback("Save", {{"NameText", "  Bright\n"}, {"AuthorText", "Bob"}, {"UsageText", "Play"}});
    EXPECT_TRUE(fs::exists(at("User/Bright.vqp")));
    EXPECT_EQ(bridge.text("MetaA"), "Bob");
    EXPECT_EQ(bridge.text("MetaH"), "Play");

    // Neither a name that is empty after cleaning nor another button than "Save" may lead to a
    // file.
    editor.dialogCallback("Save", {{"NameText", " \n"}});
    editor.dialogCallback("Cancel", {{"NameText", "Other"}});
    EXPECT_FALSE(fs::exists(at("User/Other.vqp")));
}

TEST_F(PresetSaverView, AFailedSaveGivesTheMetaTextsBack)
{
    open({"A"});
    bridge.setPatchFormat(1);
    bridge.setText("MetaA", "Ann");
    bridge.setText("MetaD", "Soft");
    bridge.setText("MetaH", "Wheel");
    rig->click("Save");
    ASSERT_TRUE(editor.dialogCallback);
    // The state is taken away after the dialog opened, so the failure comes once the typed texts
    // have been handed over, and all three must be undone.
    editor.engineState.clear();
    editor.dialogCallback(
        "Save", {{"NameText", "Lost"}, {"AuthorText", "Bob"}, {"DescriptionText", "x"}, {"UsageText", "y"}});
    EXPECT_FALSE(fs::exists(at("User/Lost.vqp")));
    EXPECT_EQ(bridge.text("MetaA"), "Ann");
    EXPECT_EQ(bridge.text("MetaD"), "Soft");
    EXPECT_EQ(bridge.text("MetaH"), "Wheel");
}

TEST_F(PresetSaverView, OnlyOneCompatiblePresetIsTakenByADrop)
{
    write("Elsewhere/One.vqp");
    write("Elsewhere/Two.vqp");
    open({"A"});
    DragRig two;
    HB_DragDrop::Session& both =
        two.drag({draggedFileItem(at("Elsewhere/One.vqp")), draggedFileItem(at("Elsewhere/Two.vqp"))});
    const HB_DragDrop::DropEvaluation refused = saver->evaluateDrop(both);
    EXPECT_EQ(refused.label, HB_DragDrop::kNotAllowed);
    EXPECT_EQ(refused.count, 0);
    EXPECT_FALSE(saver->handleDrop(both));

    DragRig one;
    HB_Clipboard::Item item = draggedFileItem(at("Elsewhere/One.vqp"));
    // The module info has to be added before the item is moved into the drag.
    item.addModuleInfo(*list);
    HB_DragDrop::Session& single = one.drag({std::move(item)});
    const HB_DragDrop::DropEvaluation taken = saver->evaluateDrop(single);
    EXPECT_EQ(taken.count, 1);
    // The label keeps its placeholder, and the preset's name, without folder or extension, travels
    // separately as the value.
    EXPECT_EQ(taken.label, "Load Preset '{presetName}'");
    EXPECT_EQ(taken.value, "One");
    EXPECT_TRUE(saver->handleDrop(single));
    EXPECT_EQ(list->getCurrentPresetName(), "One");
}

TEST_F(PresetSaverView, SwapExchangesTwoModulesAsOneUndoStep)
{
    open({"A"});
    const HB_ModuleInfo* osc1 = bridge.getModuleInfo(1);
    const HB_ModuleInfo* osc2 = bridge.getModuleInfo(2);
    for (bool remap : {false, true})
    {
        bridge.given.clear();
        rig->viewMan().undoSteps.clear();
        // Both rounds start with the option on Cut1, whatever the round before left there.
        const float pointsAtOsc1 = static_cast<float>(bridge.firstTarget[1]);
        bridge.view_setParameter(bridge.optionParameter, &pointsAtOsc1);
        HB_View_PresetSaver_SwapModule::swapModules(rig->viewMan(), *osc1, *osc2, true, remap);
        // Each module gets the other's state, and the whole exchange counts as a single undo step.
        EXPECT_EQ(bridge.given, (std::vector<std::string>{"Osc1 <- state of 2", "Osc2 <- state of 1"}));
        EXPECT_EQ(rig->undoSteps(), (std::vector<std::string>{"preset"}));
        EXPECT_EQ(bridge.values[static_cast<size_t>(bridge.optionParameter)],
                  static_cast<float>(bridge.firstTarget[remap ? 2 : 1]))
            << (remap ? "the option follows the swap" : "with shift the option parameters stay");
    }
}
