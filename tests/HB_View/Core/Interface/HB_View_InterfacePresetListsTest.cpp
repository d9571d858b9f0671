// The view interface keeps the preset lists that the preset manager makes for its editor: every
// call makes a new list, "Tuning" is made once, and the lists are found by name.

#include "Core/Interface/HB_View_Interface.h"

#include "Engine/Instances/HB_ProcessDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "QuietPresetListEditor.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace
{

class InterfaceListsEditor : public QuietPresetListEditor
{
  public:
    explicit InterfaceListsEditor(HB_View_Interface& bridge) : mBridge(bridge) {}
    // the list's name stands for its module's state
    std::vector<uint8_t> getStateInfo(const std::string& listName) override
    {
        return std::vector<uint8_t>(listName.begin(), listName.end());
    }
    HB_ProcessDescription getProcessDescription() override
    {
        HB_ProcessDescription out{};
        mBridge.getProcessDescription(out);
        return out;
    }

    bool setStateInfo(const void* data, uint32_t size, const std::string& moduleName) override
    {
        states.push_back(moduleName + ":" + std::string(static_cast<const char*>(data), size));
        return true;
    }
    void copyItemToClipboard(HB_Clipboard::Item item) override
    {
        clipboard.clear();
        clipboard.addItem(std::move(item));
    }
    void withPasteClipboard(const std::function<void(HB_Clipboard::Clipboard&)>& use) override
    {
        use(clipboard);
    }

    HB_Clipboard::Clipboard clipboard;
    std::vector<std::string> states; // "module:state" for every state handed to the engine

  private:
    HB_View_Interface& mBridge;
};

// Modules with long names, which name their preset lists.
class LongNameBridge : public viewcoretest::TableBridge
{
  public:
    void describe(const char* key, const char* longName)
    {
        for (HB_ModuleInfo& module : mModules)
            if (std::strcmp(module.key, key) == 0) std::snprintf(module.longName, sizeof module.longName, "%s", longName);
    }
};

class ViewInterfacePresetLists : public testing::Test
{
  protected:
    TempFolder folder;
    ScopedXdgFolders xdg{folder.path()};
    LongNameBridge bridge;
    InterfaceListsEditor editor{bridge};
};

TEST_F(ViewInterfacePresetLists, ListsAreMadeKeptAndFoundByName)
{
    EXPECT_EQ(bridge.createModulePresetLists("Osc 1", "Osc1", ModulePresetList::kModulePresets, 32), nullptr)
        << "no list editor yet";
    EXPECT_EQ(bridge.getTuningPresetName(nullptr), "not applicable");

    bridge.setPresetListEditor(&editor);
    ModulePresetList* first =
        bridge.createModulePresetLists("Osc 1", "Osc1", ModulePresetList::kModulePresets, 32);
    ModulePresetList* second =
        bridge.createModulePresetLists("Osc 1", "Osc1", ModulePresetList::kModulePresets, 32);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "every call makes a new list";
    EXPECT_EQ(bridge.getModulePresetList("Osc 1"), first);
    EXPECT_EQ(bridge.getModulePresetListKind("Osc 1"), ModulePresetList::kModulePresets);
    EXPECT_EQ(bridge.getModulePresetListKind("Env 1"), -1);
    EXPECT_EQ(first->maxNameLength, 32u);

    EXPECT_EQ(bridge.getTuningPresetName(nullptr), "Tuning");
    ModulePresetList* tuning = bridge.getModulePresetList("Tuning");
    ASSERT_TRUE(tuning);
    EXPECT_EQ(tuning->getKind(), ModulePresetList::kTuningFiles);
    EXPECT_EQ(bridge.getTuningPresetList(16), tuning) << "made once";

    bridge.releaseModulePresetLists();
    EXPECT_EQ(bridge.getModulePresetList("Osc 1"), nullptr);
}

TEST_F(ViewInterfacePresetLists, ModulePresetsOnTheClipboardByModuleName)
{
    bridge.addModule("Osc2");
    bridge.addModule("Env1");
    bridge.addModule("Lfo1");
    bridge.describe("Osc1", "Oscillator 1");
    bridge.describe("Osc2", "Oscillator 2");
    bridge.describe("Env1", "Envelope 1");
    bridge.describe("Lfo1", "LFO 1");
    bridge.setPresetListEditor(&editor);
    for (const char* name : {"Oscillator 1", "Oscillator 2"})
        bridge.createModulePresetLists(name, "Osc", ModulePresetList::kModulePresets, 32);
    bridge.createModulePresetLists("Envelope 1", "Env", ModulePresetList::kModulePresets, 32);
    bridge.createModulePresetLists("Lfo1", "Lfo", ModulePresetList::kModulePresets, 32);

    struct CopyCase
    {
        std::string name;
        size_t length;
        bool copied;
    } copies[] = {
        {"Lfo9", 4, false},  // no such module
        {"VAzad", 5, false}, // a module without a list
        {"Osc1 2", 4, true}, // the name's length counts, not its end
        {"Lfo1", 4, false},  // a list under the key is not the module's
        {"Osc", 3, true},    // an alias finds the record, whose long name names the list
    };
    for (const CopyCase& test : copies)
    {
        editor.clipboard.clear();
        EXPECT_EQ(bridge.copyModulePresetToClipboard(test.name.data(), test.length, "Warm"), test.copied)
            << test.name;
        EXPECT_EQ(editor.clipboard.getNumItems(), test.copied ? 1u : 0u) << test.name;
    }

    struct PasteCase
    {
        const char* name;
        bool pasted;
    } pastes[] = {
        {"Osc2", true},   // another module of the copied kind
        {"Env1", false},  // another module kind
        {"VAzad", false}, // no list
        {"Lfo9", false},  // no module
    };
    for (const PasteCase& test : pastes)
    {
        editor.states.clear();
        EXPECT_EQ(bridge.canPasteModulePreset(test.name, std::strlen(test.name)), test.pasted) << test.name;
        EXPECT_EQ(bridge.pasteModulePreset(test.name, std::strlen(test.name), 0, 0),
                  test.pasted ? std::optional<std::string>("Warm") : std::nullopt)
            << test.name;
        EXPECT_EQ(editor.states,
                  test.pasted ? std::vector<std::string>{"Oscillator 2:Oscillator 1"} : std::vector<std::string>{})
            << test.name;
    }
    EXPECT_FALSE(bridge.canPasteModulePreset(nullptr, 0));
    bridge.releaseModulePresetLists(); // before the editor they reach goes
}

} // namespace
