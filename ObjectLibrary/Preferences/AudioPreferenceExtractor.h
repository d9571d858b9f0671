#pragma once
/* AudioPreferenceExtractor: the engine's storage for one read of the preference file. It takes
   the statements of section "AudioPrefs" (kind 3) into the current values of the product's
   audio preferences and ignores everything else; overrides are applied by the engine afterwards. */

#include "Preferences/HB_Preferences.h"
#include "Preferences/HB_PreferencesAudio.h"

class AudioPreferenceExtractor : public HB_IPreferencesStorage
{
  public:
    explicit AudioPreferenceExtractor(HB_PreferencesAudio::CurrentValues* values) : mValues(values) {}

    void setPreference(const char* section, const char* key, const char* value, int32_t id, int32_t kind,
                       int32_t write) override;
    const char* getPreference(const char*, const char*, int32_t) override { return nullptr; }
    void setAuthor(const char*) override {}

  private:
    HB_PreferencesAudio::CurrentValues* mValues; // not owned
};
