/*
 * Replaces the editor's hooks with inert bodies, so preset list code can run against it with no
 * view, timers or storage behind it. It keeps no state: a value handed to a setter can't be read
 * back.
 */
#pragma once
// An editor that only lets a preset list exist: no stored preferences, no messages, every alert
// answered with button 1.

#include "PresetList/Model/PresetListEditor.h"

class QuietPresetListEditor : public PresetListEditor
{
  public:
    const char* getPreference(const char*, const char*, int32_t) override { return nullptr; }
    void setPreference(const char*, const char*, const char*, int32_t, int32_t, bool) override {}
    HB_PreferencesView* getPreferencesView() override { return nullptr; }
    void addTimerClient(HB_TimerClient*) override {}
    void removeTimerClient(HB_TimerClient*) override {}
    int32_t broadcastMessage(int32_t, int32_t, const void*) override { return 0; }
    void broadcastToViewMan(int32_t, int32_t) override {}
    // The key comes back as its own translation, so text built from it is the same under any
    // language setting.
    std::string translate(const std::string& key) override { return key; }
    int32_t showMessage(const std::string&, const std::string&, int32_t, int32_t) override { return 1; }
    // An empty optional, not an empty string, and setTextParameter below reports false whatever it
    // is given.
    std::optional<std::string> getTextParameter(const char*, const char*) override { return std::nullopt; }
    bool setTextParameter(const char*, const char*, const std::string&) override { return false; }
    std::vector<uint8_t> getStateInfo(const std::string&) override { return {}; }
    void requestParameterRefresh() override {}
    void handlePresetNameChanged() override {}
    void setPresetListReady() override {}
};
