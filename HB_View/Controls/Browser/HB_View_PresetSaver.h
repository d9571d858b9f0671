#pragma once
/* HB_View_PresetSaver: the small text control through which presets are saved, control type
   "PresetSaver". Left with its "MPreset" port unconnected it is the patch saver: a click saves
   the patch through a dialog, a command-click quick-saves over the current preset (through the
   list model's safe save: a failed write keeps the old file) and may step to the next or previous
   preset, a context click offers the save formats. Bound to a module's preset-name parameter it
   is a module saver: a click shows that module's presets in the browser, a context click opens
   the module's options menu. A single compatible preset dropped on it loads.

   It writes no files itself: the preset list models (ModulePresetList) do, this control collects
   names and meta texts for them. It owns the swap actions ("Swap {} with {}") that exchange the
   settings of two modules of one kind.

   HB_View_PresetSaver.cpp holds the control, clicks, dialogs, drawing and drops;
   HB_View_PresetSaverMenus.cpp the two context menus and the module operations;
   HB_View_PresetSaverSwap.cpp the swap actions. Editor thread only. */

#include "Controls/Browser/HB_View_PresetSelector.h"
#include "Controls/Modulation/View_ButtonAction.h"
#include "Core/Control/HB_FontControl.h"
#include "Exchange/HB_DragDrop.h"

#include <cstdint>
#include <functional>
#include <string>

class ModulePresetList;
struct HB_ModuleInfo;

class HB_View_PresetSaver : public HB_FontControl,
                            public HB_DragDrop::Receiver,
                            public View_AbstractButtonActionProvider,
                            public HB_PresetSelectorSaverLink
{
  public:
    enum Port : int
    {
        kPortModulePreset, // "MPreset": the module's preset-name text
        kPortFormat,       // "Format": the patch saver's save format
        kPortLockable,     // "Lockable": a tuning module's table
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourBackgroundHilite,
        kColourTextHilite,
        kNumColourSlots,
    };
    static constexpr uint32_t kShift = 1, kControl = 2, kOption = 4, kCommand = 8;
    static constexpr const char* kPatchList = "Presets";
    static constexpr const char* kVQPDialog = "HB_View_PresetSaver.saveVQPPatch";
    static constexpr const char* kNativeDialog = "HB_View_PresetSaver.saveNativePatch";
    static constexpr const char* kModuleDialog = "HB_View_PresetSaver.saveModule";

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_PresetSaver(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_PresetSaver() override;

    const char* getTypeName() const override { return "PresetSaver"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // --- drops: one compatible preset file loads ---
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    bool handleDrop(HB_DragDrop::Session& session) override;

    // --- button actions (HB_View_PresetSaverSwap.cpp) ---
    void getButtonActions(std::vector<View_ButtonAction*>& list) override;
    std::string getProviderName() override { return getName(); }
    std::string getProviderTypeName() override { return "PresetSaver"; }

    // --- saving ---
    void saveVQPPatch();
    void saveNativePatch();
    void saveModule();
    // Command-click: the current preset saved over itself without a question, then option steps
    // back and shift forward (stepping happens whatever the save did).
    void quickSave(uint32_t flags);
    // Cuts the text to the port parameter's capacity and sends it; false without a parameter.
    bool setPortText(int port, const std::string& text);
    void setPortText(const std::string& text) override { setPortText(kPortModulePreset, text); }
    // A dialog's text: control characters (but tab, line feed, carriage return) and 127 dropped
    // with a log line each, white space trimmed at both ends.
    static std::string cleanDialogText(const std::string& text);

    // --- menus and module operations (HB_View_PresetSaverMenus.cpp) ---
    int32_t moduleOptionsMenu(vecT<float> point, uint32_t flags);
    int32_t presetOptionsMenu(vecT<float> point, uint32_t flags);
    // The presets of the list's top folder and its sub-folders; choosing one calls onPick (path).
    static void addPresetMenuEntries(HB_Menu::Menu& menu, ModulePresetList& list,
                                     const std::function<void(const std::string&)>& onPick);
    void copy();
    void paste();
    void showInFinder();
    void loadModulePreset(const std::string& path);

    const std::string& getModuleName() const { return mModuleName; }
    const std::string& getModuleShortName() const { return mModuleShortName; }
    const std::string& getPresetName() const { return mPresetName; }
    HB_ViewControl* getClientPane() const { return mClientPane; }

  private:
    ModulePresetList* findList(const std::string& name) const;
    HB_View_Interface* bridge() const;
    bool isModuleSaver() { return getParamInfo(kPortModulePreset) != nullptr; }
    bool moduleClick(vecT<float> point, uint32_t flags);
    bool patchClick(vecT<float> point, uint32_t flags);
    // A "VAzad" text parameter's current text and capacity; empty and 0 when missing.
    std::pair<std::string, int32_t> readMeta(const char* parameter) const;
    void writeMeta(const char* parameter, const std::string& text);
    HB_ViewControl* findControl(const char* name) const;

    HB_ViewControl* mClientPane = nullptr; // borrowed: a pane of the same window
    std::string mModuleName = kPatchList;
    std::string mModuleShortName;
    std::string mPresetName = ".!.";
    int32_t mNameAlignment = 1, mNameVAlignment = 1;
    bool mOpenBrowserOption = true;
    bool mCanCopyPaste = true;
    bool mCanSave = true;
    int32_t mActionsBuiltFor = -1;
};

// Exchanges the settings of two modules of one kind as one undo step "preset"; with remapTargets
// the option parameters pointing at one module's parameters point at the other's afterwards.
class HB_View_PresetSaver_SwapModule : public View_ButtonAction
{
  public:
    HB_View_PresetSaver_SwapModule(View_AbstractButtonActionProvider* provider, const std::string& name,
                                   const HB_ModuleInfo* moduleA, const HB_ModuleInfo* moduleB,
                                   HB_ViewMan* viewMan)
        : View_ButtonAction(provider, name, false), mModuleA(moduleA), mModuleB(moduleB), mViewMan(viewMan)
    {
    }
    void executeAction(View_ButtonActionClient* client) override;
    static void swapModules(HB_ViewMan& viewMan, const HB_ModuleInfo& moduleA, const HB_ModuleInfo& moduleB,
                            bool withUndo, bool remapTargets);

  private:
    const HB_ModuleInfo* mModuleA; // borrowed: the view interface's module table
    const HB_ModuleInfo* mModuleB;
    HB_ViewMan* mViewMan; // borrowed: the window, which outlives its controls
};
