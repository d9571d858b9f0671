// The view interface keeps the preset lists that the preset manager makes for its editor: every
// call makes a new list, "Tuning" is made once, and the lists are found by name.

#include "Core/HB_View_Interface.h"

#include "Engine/HB_ProcessDescription.h"
#include "PresetList/HB_ModulePresetList.h"
#include "PresetList/PresetListEditor.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{

// An editor with no preferences, text parameters or state: those calls answer null, nullopt, false
// or empty, and translate() gives back its key. getProcessDescription() is the exception and asks
// the bridge.
class InterfaceListsEditor : public PresetListEditor
{
  public:
    explicit InterfaceListsEditor(HB_View_Interface& bridge) : mBridge(bridge) {}
    const char* getPreference(const char*, const char*, int32_t) override { return nullptr; }
    void setPreference(const char*, const char*, const char*, int32_t, int32_t, bool) override {}
    HB_PreferencesView* getPreferencesView() override { return nullptr; }
    void addTimerClient(HB_TimerClient*) override {}
    void removeTimerClient(HB_TimerClient*) override {}
    void broadcastMessage(int32_t, int32_t, const void*) override {}
    void broadcastToViewMan(int32_t, int32_t) override {}
    std::string translate(const std::string& key) override { return key; }
    int32_t showMessage(const std::string&, const std::string&, int32_t, int32_t) override { return 1; }
    std::optional<std::string> getTextParameter(const char*, const char*) override { return std::nullopt; }
    bool setTextParameter(const char*, const char*, const std::string&) override { return false; }
    std::vector<uint8_t> getStateInfo(const std::string&) override { return {}; }
    void requestParameterRefresh() override {}
    void handlePresetNameChanged() override {}
    void setPresetListReady() override {}
    void getProcessDescription(HB_ProcessDescription& out) override { mBridge.getProcessDescription(out); }

  private:
    // Held by reference, so the bridge must outlive the editor.
    HB_View_Interface& mBridge;
};

// Member order matters: xdg takes the path of folder, and editor refers to bridge, so each must
// come after the one it uses. Destruction runs the other way round.
class ViewInterfacePresetLists : public testing::Test
{
  protected:
    TempFolder folder;
    ScopedXdgFolders xdg{folder.path()};
    viewcoretest::TableBridge bridge;
    InterfaceListsEditor editor{bridge};
};

TEST_F(ViewInterfacePresetLists, ListsAreMadeKeptAndFoundByName)
{
    // Without a list editor no list is made: creation answers null, and the tuning name is a fixed
    // text rather than an empty string.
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
    // Both lists carry the name "Osc 1"; the lookup gives the first one made.
    EXPECT_EQ(bridge.getModulePresetList("Osc 1"), first);
    EXPECT_EQ(bridge.getModulePresetListKind("Osc 1"), ModulePresetList::kModulePresets);
    // -1 stands for a name without a list.
    EXPECT_EQ(bridge.getModulePresetListKind("Env 1"), -1);
    EXPECT_EQ(first->maxNameLength, 32u);

    // With an editor set, the name changes from "not applicable" to "Tuning", and the list can be
    // looked up by it.
    EXPECT_EQ(bridge.getTuningPresetName(nullptr), "Tuning");
    ModulePresetList* tuning = bridge.getModulePresetList("Tuning");
    ASSERT_TRUE(tuning);
    EXPECT_EQ(tuning->getKind(), ModulePresetList::kTuningFiles);
    EXPECT_EQ(bridge.getTuningPresetList(16), tuning) << "made once";

    // After this the name no longer leads to a list, so the pointers taken above aren't used
    // again.
    bridge.releaseModulePresetLists();
    EXPECT_EQ(bridge.getModulePresetList("Osc 1"), nullptr);
}

} // namespace
