/*
 * Lets preset list code run with no user or host to answer it. Preference calls go to one
 * HB_PreferencesView, held from constructor to destructor, while timers, broadcasts and
 * notifications do nothing and the remaining queries return fixed values.
 */
#pragma once
// The preset list benchmarks' editor: preferences of their own, every question answered at once.

#include "Core/HB_TimerClient.h"
#include "Preferences/HB_PreferencesView.h"
#include "PresetList/PresetListEditor.h"

#include <optional>
#include <string>
#include <vector>

class BenchPresetListEditor : public PresetListEditor
{
  public:
    explicit BenchPresetListEditor(const char* preferencesName)
        : prefs(HB_PreferencesView::getInstance(preferencesName))
    {
    }
    // Ends the view taken in the constructor, so a pointer from getPreferencesView must not be
    // used after this.
    ~BenchPresetListEditor() override { HB_PreferencesView::destroy(prefs); }
    const char* getPreference(const char* s, const char* k, int32_t id) override
    {
        return prefs->getSetupPreferences(s, k, id);
    }
    void setPreference(const char* s, const char* k, const char* v, int32_t id, int32_t kind, bool) override
    {
        prefs->setPreference(s, k, v, id, kind, nullptr, false, true);
    }
    HB_PreferencesView* getPreferencesView() override { return prefs; }
    // Clients are not stored, so no timer call ever comes from this editor.
    void addTimerClient(HB_TimerClient*) override {}
    void removeTimerClient(HB_TimerClient*) override {}
    void broadcastMessage(int32_t, int32_t, const void*) override {}
    void broadcastToViewMan(int32_t, int32_t) override {}
    std::string translate(const std::string& key) override { return key; }
    // Returns 1 at once, without showing or waiting for anything.
    int32_t showMessage(const std::string&, const std::string&, int32_t, int32_t) override { return 1; }
    // Matches setTextParameter, which refuses each write: no text is kept.
    std::optional<std::string> getTextParameter(const char*, const char*) override { return std::nullopt; }
    bool setTextParameter(const char*, const char*, const std::string&) override { return false; }
    std::vector<uint8_t> getStateInfo(const std::string&) override { return {}; }
    void requestParameterRefresh() override {}
    void handlePresetNameChanged() override {}
    void setPresetListReady() override {}

  private:
    HB_PreferencesView* prefs;
};
