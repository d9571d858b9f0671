#pragma once
/* HB_PreferencesView: the editor side of the preferences, one per product editor name in the
   process (at most 32), shared by every editor of that name. Two lists of entries: the loaded
   list (the file's preferences and those set at run time: what the file is written from) and the
   defaults list (skin script defaults, kind 2, and kinds above 3, never written to the file). New
   entries go to the front of their list, so a file lists them newest first. An engine-held value
   the editor only guesses until the engine answers is a placeholder: listed, but kept out of the
   file, so a guess never overrides the engine's setting in later instances. Entries can carry the
   options the preferences menu offers and listeners told when the value changes.

   GUI thread only; writing the file takes the preference files' lock (HB_Preferences.h). */

#include "Core/Objects/HB_Object.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "Preferences/HB_Preferences.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct HB_ProcessDescription;
class HB_View_IPreferenceListener;
class MidiAssignMap;

class HB_View_IPreferenceListener
{
  public:
    virtual ~HB_View_IPreferenceListener() = default;
    virtual void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) = 0;
    virtual void preferenceChanged(const char* key, const char* value) = 0;
    virtual bool handlesPreference(const char* key) = 0;
};

class HB_PreferencesView : public HB_Object
{
  public:
    static constexpr int kMaxInstances = 32;
    static constexpr size_t kMaxAuthor = 126;

    struct Entry : HB_PreferenceEntry
    {
        int32_t kind = 0;
        int32_t descriptionState = -1; // 2 once options are set
        bool placeholder = false;      // not written until a real value is set
        std::vector<std::string> options;
        std::vector<HB_View_IPreferenceListener*> listeners; // borrowed
    };

    // The object of that name, made when missing; null (logged) for a 33rd name.
    static HB_PreferencesView* getInstance(const char* name);
    static void destroy(HB_PreferencesView* view);
    static int32_t getInstanceCount();
    // The process-wide author text of the preference files (at most 126 characters).
    static void setAuthor(const char* author);
    static const char* getAuthor();

    ~HB_PreferencesView() override;
    const char* getName() const override { return "Preferences"; }
    const char* getInstanceName() const { return mName; }

    void setPreference(const char* section, const char* key, const char* value, int32_t id, int32_t kind,
                       const HB_ProcessDescription* description, bool write, bool notify);
    // A loaded-list entry holding a guess until setPreference gives it its value; none when the
    // entry exists. Nobody is told and nothing is written.
    void setPlaceholder(const char* section, const char* key, const char* value, int32_t id, int32_t kind);
    const char* getSetupPreferences(const char* section, const char* key, int32_t id);
    Entry* findSetupPreference(const char* section, const char* key, int32_t id);
    void setPreferenceUIInf(Entry* entry, const HB_PreferenceDescriptor* descriptor);
    void registerListenerToPreference(Entry* entry, HB_View_IPreferenceListener* listener);
    void unregisterListenerToPreference(Entry* entry, HB_View_IPreferenceListener* listener);
    int32_t getNumPreferences() const { return static_cast<int32_t>(mLoaded.size()); }
    Entry* getPreferenceAt(int32_t index);
    bool writePreferences(const HB_ProcessDescription& description, const char* author);
    void writeDefaults(FILE* file);
    bool hasDefaults() const { return !mDefaults.empty(); }
    // The editors' copy of the MIDI assign map, made empty on first use. GUI thread only: the
    // engine keeps its own map, and the copy follows the assign file.
    MidiAssignMap* getMidiAssignMap();

  private:
    explicit HB_PreferencesView(const char* name);
    static Entry* findIn(std::list<Entry>& list, const char* section, const char* key, int32_t id);

    char mName[32] = {};
    std::list<Entry> mLoaded;   // newest first; entries never move
    std::list<Entry> mDefaults; // newest first
    std::unique_ptr<MidiAssignMap> mMidiAssignMap;
};
