#pragma once
/* The editor side of one view manager's preset lists: each call of the lists goes to its
   counterpart in the view manager, its view interface or the dialogs. The view manager owns it,
   hands it to its view interface before initialisation makes the lists, and takes it back only
   after releasing them, so no list outlives it. GUI thread only. */

#include "PresetList/Model/PresetListEditor.h"

class HB_ViewMan;
class HB_View_Interface;

class HB_ViewManPresetListEditor : public PresetListEditor
{
  public:
    HB_ViewManPresetListEditor(HB_ViewMan& viewMan, HB_View_Interface& viewInterface);

    const char* getPreference(const char* section, const char* key, int32_t id) override;
    void setPreference(const char* section, const char* key, const char* value, int32_t id, int32_t kind,
                       bool save) override;
    HB_PreferencesView* getPreferencesView() override;

    void addTimerClient(HB_TimerClient* client) override;
    void removeTimerClient(HB_TimerClient* client) override;

    int32_t broadcastMessage(int32_t message, int32_t value, const void* data) override;
    void broadcastToViewMan(int32_t message, int32_t value) override;
    std::string translate(const std::string& key) override;
    // A notice with only OK waits for the view manager's task queue (a list may be made while the
    // editor is set up, before it can show anything) and answers OK at once; a question is asked now.
    int32_t showMessage(const std::string& title, const std::string& text, int32_t buttonSet,
                        int32_t style) override;
    int32_t showFilledMessage(const std::string& title, const std::string& text, int32_t buttonSet,
                              int32_t style) override;
    std::string showChoice(const std::string& title, const std::string& text, const std::vector<std::string>& labels,
                           int32_t style) override;
    bool showDialog(const std::string& name, const DialogValues& values, DialogCallback callback) override;

    std::optional<std::string> getTextParameter(const char* module, const char* parameter) override;
    bool setTextParameter(const char* module, const char* parameter, const std::string& text) override;
    void sendStringParameterById(int32_t parameterId, const std::string& text) override;
    std::vector<uint8_t> getStateInfo(const std::string& listName) override;
    bool setStateInfo(const void* data, uint32_t size, const std::string& moduleName) override;
    std::optional<float> getParameterValue(const char* module, const char* parameter) override;
    bool setParameterValues(int32_t parameterId, const float* values, size_t count) override;
    void updateModuleControls(const std::string& moduleName) override;
    void addStateUndo(const char* name) override;
    void sendInterComMessage(const char* addressee, const char* subject, const std::string& data) override;

    void requestParameterRefresh() override;
    void handlePresetNameChanged() override;
    void setPresetListReady() override;
    void queueTask(int32_t key, std::function<void()> task) override;

    std::optional<int32_t> getPluginID() override;
    bool isEffectProduct() override;
    std::vector<HB_ControllerLayoutPage> getNKSControllerPages() override;
    int32_t getSaveFormat() override;
    std::string getPresetFileExtension() override;
    std::vector<uint8_t> writeDevicePatch() override;
    void setDoNotSaveInstance(bool flag) override;

    void copyItemToClipboard(HB_Clipboard::Item item) override;
    void withPasteClipboard(const std::function<void(HB_Clipboard::Clipboard&)>& use) override;

    HB_Graphic* getImage(const std::string& name) override;
    HB_ProcessDescription getProcessDescription() override;
    std::optional<std::filesystem::path> getScriptsFolder() override;

  private:
    int32_t showAlert(const std::string& title, const std::string& text, bool translateText,
                      int32_t buttonSet, int32_t style);

    HB_ViewMan& mViewMan;
    HB_View_Interface& mViewInterface;
};
