#pragma once
/* What a preset list needs of the editor that shows it. The preset lists sit below the editor
   (HB_View includes HB_Files, never the reverse), so the editor implements this interface for
   its lists: the preference store, the GUI timer, broadcasts from the root control, translation,
   and the text parameters of the engine's core module through the view interface. GUI thread
   only, but for presetNameWaiting. */

#include "Core/Objects/HB_NotedMembers.h"
#include "Engine/Manager/HB_ControllerLayoutPage.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Exchange/HB_Clipboard.h"
#include "Files/HB_SpecialFolders.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class HB_Graphic;
class HB_PreferencesView;
class HB_TimerClient;
class ModulePresetList;

class PresetListEditor
{
  public:
    virtual ~PresetListEditor() = default;

    // Null when the preference is unset.
    virtual const char* getPreference(const char* section, const char* key, int32_t id) = 0;
    // Stores the value and tells every listener of the preference; save writes the file.
    virtual void setPreference(const char* section, const char* key, const char* value, int32_t id,
                               int32_t kind, bool save) = 0;
    // The registry whose entries carry the preference listeners; may be null.
    virtual HB_PreferencesView* getPreferencesView() = 0;

    virtual void addTimerClient(HB_TimerClient* client) = 0;
    virtual void removeTimerClient(HB_TimerClient* client) = 0;

    // The lists of this editor, which the host may hand its preset name from any thread
    // (ModulePresetList::setPendingPresetName): the editor's tick calls servePresetNames, which asks
    // the lists only when one was handed a name since, so an idle tick touches none of them.
    void addPresetList(ModulePresetList* list) { mPresetLists.add(list); }
    void removePresetList(ModulePresetList* list) { mPresetLists.remove(list); }
    void presetNameWaiting() noexcept { mPresetLists.note(); } // any thread
    void servePresetNames();

    // A broadcast from the root control to every other object of its host (class mask 0);
    // nothing when there is no root control. Answers what the broadcast answers: the number of
    // objects registered at the host, 0 when it went nowhere.
    virtual int32_t broadcastMessage(int32_t message, int32_t value, const void* data) = 0;
    // A message to the view manager itself.
    virtual void broadcastToViewMan(int32_t message, int32_t value) = 0;
    virtual std::string translate(const std::string& key) = 0;
    // A modal message (title and text translated); buttonSet bits 1 OK, 2 Cancel, 4 Yes, 8 No;
    // style 4 critical. Gives the button pressed.
    virtual int32_t showMessage(const std::string& title, const std::string& text, int32_t buttonSet,
                                int32_t style) = 0;
    // As showMessage for a text the caller translated and filled in itself: only the title is
    // translated, since the filled text is in no table.
    virtual int32_t showFilledMessage(const std::string& title, const std::string& text, int32_t buttonSet,
                                      int32_t style)
    {
        return showMessage(title, text, buttonSet, style);
    }
    // A modal question (title and text as given); the label of the button pressed, "" when none was.
    virtual std::string showChoice(const std::string& /*title*/, const std::string& /*text*/,
                                   const std::vector<std::string>& /*labels*/, int32_t /*style*/)
    {
        return {};
    }

    // Text parameters of an engine module; nothing when the parameter does not exist.
    virtual std::optional<std::string> getTextParameter(const char* module, const char* parameter) = 0;
    // Writes the text, cut to the parameter's size; false when the parameter does not exist.
    virtual bool setTextParameter(const char* module, const char* parameter, const std::string& text) = 0;
    // The same by parameter index; nothing happens when it is not a text parameter.
    virtual void sendStringParameterById(int32_t /*parameterId*/, const std::string& /*text*/) {}
    // The engine's state block for a list (a module list's module selected first).
    virtual std::vector<uint8_t> getStateInfo(const std::string& listName) = 0;

    virtual void requestParameterRefresh() = 0;
    virtual void handlePresetNameChanged() = 0;
    // A list handled a database-ready report.
    virtual void setPresetListReady() = 0;

    // Loading presets. The defaults stand for an editor without an engine: nothing is loaded.
    // Hands a state block to the engine's state reader for the module; false when refused.
    virtual bool setStateInfo(const void* /*data*/, uint32_t /*size*/, const std::string& /*moduleName*/)
    {
        return false;
    }
    // A parameter's value as a float; nothing when the parameter does not exist.
    virtual std::optional<float> getParameterValue(const char* /*module*/, const char* /*parameter*/)
    {
        return std::nullopt;
    }
    // Writes a block of values into a parameter (the tuning table); false when it does not exist.
    virtual bool setParameterValues(int32_t /*parameterId*/, const float* /*values*/, size_t /*count*/)
    {
        return false;
    }
    // Shows the values just loaded in the controls of that module (not its sub-modules).
    virtual void updateModuleControls(const std::string& /*moduleName*/) {}
    // An undo step of that name over the whole editor.
    virtual void addStateUndo(const char* /*name*/) {}
    virtual void sendInterComMessage(const char* /*addressee*/, const char* /*subject*/,
                                     const std::string& /*data*/)
    {
    }
    // The running plug-in's four-character ID; nothing when its definition is not found.
    virtual std::optional<int32_t> getPluginID() { return std::nullopt; }
    // Saving NKS presets: the product kind and the engine's controller pages.
    virtual bool isEffectProduct() { return false; }
    virtual std::vector<HB_ControllerLayoutPage> getNKSControllerPages() { return {}; }
    // Runs the task later from the editor's queue; of several tasks with one key only the last.
    virtual void queueTask(int32_t /*key*/, std::function<void()> task) { task(); }

    // Saving presets. The defaults stand for an editor that writes text presets only.
    // The save format: 0 the host's preset file, 1 a text preset, 3 NKS, 45 a device patch.
    virtual int32_t getSaveFormat() { return 1; }
    // The host's preset file extension, with or without its dot.
    virtual std::string getPresetFileExtension() { return "vqp"; }
    // The host-format preset file for the path, and the device patch text; empty when none.
    virtual std::vector<uint8_t> getHostPresetFile(const std::filesystem::path& /*path*/) { return {}; }
    virtual std::vector<uint8_t> writeDevicePatch() { return {}; }
    // Empties the engine's metadata parameters before a host-format save.
    virtual void clearMetaParameters() {}
    // The engine's "Do Not Save Instance" while a save runs.
    virtual void setDoNotSaveInstance(bool /*flag*/) {}
    // The NKS preset folder of the running product; none when it cannot be had.
    virtual HB_OptionalPath getNKSPresetDirectory()
    {
        const HB_ProcessDescription description = getProcessDescription();
        return SFindDirectoryForDefinition(kFolderNKS, kDomainLocal, &description, kCreateMissing);
    }

    // Module presets on the clipboard. A copy session takes the item and hands it to the system;
    // a paste session lends its clipboard for the call. Without a clipboard nothing happens.
    virtual void copyItemToClipboard(HB_Clipboard::Item /*item*/) {}
    virtual void withPasteClipboard(const std::function<void(HB_Clipboard::Clipboard&)>& /*use*/) {}

    // ---- Folder icons, value dialogs and the product's identity (the virtual folders).
    // The skin's graphic of that file name; null when there is none.
    virtual HB_Graphic* getImage(const std::string& /*name*/) { return nullptr; }
    // Shows the skin's JSON dialog with the values; the callback gets the pressed button's name
    // and the values the dialog returns. False when the dialog cannot be shown.
    using DialogValues = std::map<std::string, std::string>;
    using DialogCallback = std::function<void(const std::string& button, const DialogValues& values)>;
    virtual bool showDialog(const std::string& /*name*/, const DialogValues& /*values*/, DialogCallback /*callback*/)
    {
        return false;
    }
    // The engine's description: maker, component and sub-product names.
    virtual HB_ProcessDescription getProcessDescription() { return {}; }
    // The product's "Scripts" folder in the machine-wide domain; nothing while none is known.
    virtual std::optional<std::filesystem::path> getScriptsFolder() { return std::nullopt; }

  private:
    HB_NotedMembers<ModulePresetList> mPresetLists;
};
