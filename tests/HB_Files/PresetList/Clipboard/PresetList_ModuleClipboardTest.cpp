// A module's preset copied in one instance and pasted in another, and what is refused.

#include "PresetList/PresetList_TestRig.h"

using namespace PresetListTest;

namespace
{

class ModulePresetClipboard : public PresetFolders
{
  protected:
    // The module list of another instance, sharing the system clipboard.
    std::unique_ptr<ModulePresetList> makeOtherInstanceList(const std::string& moduleType,
                                                            const std::string& product = "Quenta3")
    {
        other.clipboard = editor.clipboard;
        return std::make_unique<ModulePresetList>(&other, product, moduleType + "1", moduleType,
                                                  ModulePresetList::kModulePresets);
    }
    RecordingEditor other{"PresetListTestOther"};
};

} // namespace

TEST_F(ModulePresetClipboard, PastesIntoTheSameModuleKindOfAnotherInstance)
{
    auto source = makeFileList();
    struct Case
    {
        const char* copiedName;
        std::optional<std::string> pastedName;
    } cases[] = {{"Warm Saw", "Warm Saw"}, {"", std::nullopt}};
    for (const Case& test : cases)
    {
        editor.engineState = {'s', 't', 'a', 't', 'e'};
        ASSERT_TRUE(source->copyModuleStateToClipboard(test.copiedName));
        auto target = makeOtherInstanceList("Osc");
        other.states.clear();
        other.messages.clear();
        other.undoSteps = 0;
        EXPECT_TRUE(target->canPasteModulePreset());
        EXPECT_EQ(target->pasteModulePreset(1, 1), test.pastedName) << test.copiedName;
        EXPECT_EQ(other.states, std::vector<std::string>{"Osc1:state"});
        EXPECT_EQ(other.undoSteps, 1);
        EXPECT_EQ(other.heard("update"), std::vector<std::string>{"update Osc1"});
    }
}

TEST_F(ModulePresetClipboard, RefusesAnotherProductOrModuleKind)
{
    auto source = makeFileList();
    ASSERT_TRUE(source->copyModuleStateToClipboard("Warm"));
    struct Case
    {
        const char* moduleType;
        const char* product;
    } cases[] = {{"Env", "Quenta3"}, {"Osc", "Other Synth"}};
    for (const Case& test : cases)
    {
        auto target = makeOtherInstanceList(test.moduleType, test.product);
        other.states.clear();
        EXPECT_FALSE(target->canPasteModulePreset()) << test.moduleType << test.product;
        EXPECT_EQ(target->pasteModulePreset(0, 1), std::nullopt);
        EXPECT_TRUE(other.states.empty()) << test.moduleType << test.product;
    }
}

TEST_F(ModulePresetClipboard, APresetTextOfTheProductPastesInAnyLetterCase)
{
    struct Case
    {
        const char* text;
        bool pasted;
    } cases[] = {
        {"#cm=OSC\n#HB=Quenta3\nbody\n", true},
        {"#cm=Osc\n#HB=Other\nbody\n", false},
        {"#cm=Env\n#HB=Quenta3\nbody\n", false},
        {"no preset at all", false},
    };
    for (const Case& test : cases)
    {
        editor.clipboard->clear();
        const std::string text = test.text;
        editor.clipboard->addItem(
            HB_Clipboard::Item().addData(HB_Clipboard::Bytes(text.begin(), text.end()), HB_Clipboard::kText));
        auto target = makeOtherInstanceList("Osc");
        other.states.clear();
        EXPECT_EQ(target->canPasteModulePreset(), test.pasted) << test.text;
        target->pasteModulePreset(0, 0);
        EXPECT_EQ(other.states.size(), test.pasted ? 1u : 0u) << test.text;
    }
}
