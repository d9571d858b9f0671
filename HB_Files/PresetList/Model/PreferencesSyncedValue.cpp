/*
 * Keeps a boolean in step with a stored preference in both directions. Construction reads the
 * stored text and registers the object as listener, destruction takes it off again. In between,
 * set() carries a local change to the store and preferenceChanged() takes in changes made
 * elsewhere, both ending in the same callback.
 */
#include "PresetList/Model/PreferencesSyncedValue.h"

#include "PresetList/Model/PresetListEditor.h"

#include <cstring>

namespace
{

// Null and other spellings such as "yes" read false.
bool isYes(const char* text)
{
    return text && std::strcmp(text, "YES") == 0;
}

} // namespace

PreferencesSyncedValue<bool>::PreferencesSyncedValue(PresetListEditor* editor_,
                                                     const HB_PreferenceDescriptor* descriptor_,
                                                     std::function<void(bool)> onChanged_)
    : editor(editor_), descriptor(descriptor_), onChanged(std::move(onChanged_))
{
    const char* text = editor->getPreference(descriptor->section, descriptor->key, descriptor->id);
    // The default text is used only when the preference is unset. The callback does not run for
    // this first value; the owner reads it with get().
    value = isYes(text ? text : descriptor->defaultValue);
    if (HB_PreferencesView::Entry* entry = findEntry())
        editor->getPreferencesView()->registerListenerToPreference(entry, this);
}

PreferencesSyncedValue<bool>::~PreferencesSyncedValue()
{
    // The entry is looked up afresh, so no pointer to it is held during the object's life.
    if (HB_PreferencesView::Entry* entry = findEntry())
        editor->getPreferencesView()->unregisterListenerToPreference(entry, this);
}

HB_PreferencesView::Entry* PreferencesSyncedValue<bool>::findEntry() const
{
    HB_PreferencesView* preferences = editor->getPreferencesView();
    if (!preferences) return nullptr;
    return preferences->findSetupPreference(descriptor->section, descriptor->key, descriptor->id);
}

void PreferencesSyncedValue<bool>::set(bool newValue)
{
    // stored first, so the store's echo to this copy is no change
    value = newValue;
    editor->setPreference(descriptor->section, descriptor->key, newValue ? "YES" : "NO", descriptor->id,
                          descriptor->kind, true);
    // Runs even when the value was the same before, unlike in preferenceChanged().
    if (onChanged) onChanged(newValue);
}

void PreferencesSyncedValue<bool>::providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>&)
{
}

void PreferencesSyncedValue<bool>::preferenceChanged(const char* key, const char* valueText)
{
    if (!handlesPreference(key)) return;
    const bool newValue = isYes(valueText);
    // Also stops the echo of set(), which would otherwise run the callback twice.
    if (newValue == value) return;
    value = newValue;
    if (onChanged) onChanged(newValue);
}

bool PreferencesSyncedValue<bool>::handlesPreference(const char* key)
{
    return key && std::strcmp(key, descriptor->key) == 0;
}
