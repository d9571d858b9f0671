#pragma once
/* HB_IAudioPreferences: how the engine sees the audio preferences of its product. The framework
   only declares it; the implementation (the preference file, the settings and their values, the
   editor's MIDI-assignment commands) lives in the object library, and the product engine hands
   one to the framework (HB_AudioMan::obtainPreferences).

   One object serves every engine of a product in the process, possibly on different threads.
   The lookups and setPreferenceValue never wait, allocate or touch a file (the render reads
   preferences, and an editor message may set one during a render); loading and writing the file
   and the commands run on the main thread. */

#include <cstdint>
#include <string>

class HB_IParameterProvider;
class HB_InterComObject;

// One value of one audio setting: static, so values compare by address. "YES" and "NO" of
// "ResetMidiCtrls" share a number and differ only as objects.
class HB_IAudioPreferenceValue
{
  public:
    virtual const std::string& getKey() const = 0;  // the setting's key, as stored
    virtual const std::string& getText() const = 0; // the value's text, as stored
    virtual int32_t getNumber() const = 0;          // what engine code tests
    virtual int32_t getOverrideId() const = 0;      // the engine override it drives, -1 none

  protected:
    ~HB_IAudioPreferenceValue() = default;
};

class HB_IAudioPreferences
{
  public:
    // --- any thread: never waits, allocates or touches a file ---
    virtual int32_t getNumPreferences() const = 0;
    // The current value of setting index (fixed order), or null.
    virtual const HB_IAudioPreferenceValue* getPreferenceAt(int32_t index) const = 0;
    virtual const HB_IAudioPreferenceValue* findPreference(const char* key) const = 0;
    // Makes the value named value current; null (and a log line) when key or value is unknown.
    virtual const HB_IAudioPreferenceValue* setPreferenceValue(const char* key, const char* value) = 0;
    // "key:value" into out (size bytes, terminated); false for an unknown key or a too small out.
    virtual bool getPreferenceStateText(char* out, int32_t size, const char* key) const = 0;
    // Moves with every change of a current value, so a reader on the audio thread may keep what it
    // read until it moves; 0 when changes are not counted (read the value each time).
    virtual uint32_t getChangeCount() const { return 0; }

    // --- main thread ---
    // Reads the product's preference file into the current values.
    virtual void loadPreferencesFile() = 0;
    // Stores the current values in the preference file, keeping every other entry in it.
    virtual bool writePreferencesFile() = 0;
    // A message addressed to "Preferences" (the MIDI-assignment commands).
    virtual void receiveCom(const char* subject, const char* data, HB_InterComObject* interCom,
                            HB_IParameterProvider* provider) = 0;

  protected:
    ~HB_IAudioPreferences() = default;
};
