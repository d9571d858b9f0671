#pragma once
/* A boolean that mirrors one "NO"/"YES" preference of the editor's store. Every object bound to
   a preference is a listener of its entry, so a change made anywhere (another list, the
   preferences menu, another editor of the product) reaches every copy at once; only a real change
   calls the callback. Any text but exactly "YES" reads false. GUI thread only. */

#include "Preferences/HB_PreferencesView.h"

#include <functional>

class PresetListEditor;

template <class T> class PreferencesSyncedValue;

template <> class PreferencesSyncedValue<bool> : public HB_View_IPreferenceListener
{
  public:
    PreferencesSyncedValue(PresetListEditor* editor, const HB_PreferenceDescriptor* descriptor,
                           std::function<void(bool)> onChanged = {});
    ~PreferencesSyncedValue() override;
    PreferencesSyncedValue(const PreferencesSyncedValue&) = delete;
    PreferencesSyncedValue& operator=(const PreferencesSyncedValue&) = delete;

    bool get() const { return value; }
    // Writes the option text to the store (which tells the other copies), stores the value and
    // calls the callback.
    void set(bool newValue);
    const HB_PreferenceDescriptor* getDescriptor() const { return descriptor; }

    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) override;
    void preferenceChanged(const char* key, const char* valueText) override;
    bool handlesPreference(const char* key) override;

  private:
    HB_PreferencesView::Entry* findEntry() const;

    PresetListEditor* editor; // borrowed: the editor outlives its lists
    const HB_PreferenceDescriptor* descriptor;
    bool value = false;
    std::function<void(bool)> onChanged;
};
