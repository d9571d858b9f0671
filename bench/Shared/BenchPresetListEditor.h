/*
 * Preference reads and writes go to one named preferences view, which the editor obtains on
 * construction and destroys with itself.
 */
#pragma once
// The preset list benchmarks' editor: preferences of their own, every question answered at once.

#include "Preferences/HB_PreferencesView.h"
#include "QuietPresetListEditor.h"

class BenchPresetListEditor : public QuietPresetListEditor
{
  public:
    explicit BenchPresetListEditor(const char* preferencesName)
        : prefs(HB_PreferencesView::getInstance(preferencesName))
    {
    }
    // Runs before the base class destructor, so prefs is already gone there; pointers from
    // getPreferencesView must not outlive the editor.
    ~BenchPresetListEditor() override { HB_PreferencesView::destroy(prefs); }
    const char* getPreference(const char* s, const char* k, int32_t id) override
    {
        return prefs->getSetupPreferences(s, k, id);
    }
    void setPreference(const char* s, const char* k, const char* v, int32_t id, int32_t kind, bool) override
    {
        // The caller's last flag is ignored: the view gets the same fixed arguments for every
        // write.
        prefs->setPreference(s, k, v, id, kind, nullptr, false, true);
    }
    HB_PreferencesView* getPreferencesView() override { return prefs; }

  private:
    HB_PreferencesView* prefs;
};
