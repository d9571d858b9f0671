#pragma once
/* HB_PreferencesAudio: the engine side of one product's audio preferences, shared by every engine
   instance of that product in the process (the instance record keeps a pointer).

   Each setting is a closed list of values; a value is one static AudioPrefEnum object with its
   text (what messages and the preference file carry) and its number (what engine code tests).
   A setting's current value is a pointer to one of those objects, so values compare by identity:
   "YES" and "NO" of "ResetMidiCtrls" share the number 0 and differ only as objects.

   This unit holds only what the engine needs: the settings this product keeps, their defaults,
   look-up and replacement by text, the "key:value" texts of the editor messages, and the
   process-wide table of 32 objects keyed by product name. Reading the preference file and the
   MIDI assignment map are not part of it yet.

   Threads: getInstance and destroy lock the table. A current value is one atomic pointer, so the
   render may read or set a preference without a lock; everything else runs on the main thread. */

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct HB_ProcessDescription;
class HB_AudioPrefSetting;

// One value of one setting. Static: created once per process, compared by address.
class AudioPrefEnum
{
  public:
    AudioPrefEnum(const HB_AudioPrefSetting* setting, std::string text, int32_t number)
        : mSetting(setting), mText(std::move(text)), mNumber(number)
    {
    }
    const std::string& getText() const { return mText; }
    int32_t getNumber() const { return mNumber; }
    const char* getKey() const;
    int32_t getOverrideId() const; // -1 for none
    // The value of the same setting whose text equals text exactly (case and blanks count).
    const AudioPrefEnum* fromString(const char* text) const;

  private:
    const HB_AudioPrefSetting* mSetting;
    std::string mText;
    int32_t mNumber;
};

class HB_PreferencesAudio
{
  public:
    static constexpr int32_t kMaxInstances = 32;
    static constexpr int32_t kMaxValues = 16; // current values one product keeps

    // The object whose product name equals description.sub, created in the first free slot when
    // there is none; null (and a log line) when all 32 slots hold other products.
    static HB_PreferencesAudio* getInstance(const HB_ProcessDescription& description);
    // Removes the object from the table and deletes it; null does nothing.
    static void destroy(HB_PreferencesAudio* preferences);

    HB_PreferencesAudio(const HB_PreferencesAudio&) = delete;
    HB_PreferencesAudio& operator=(const HB_PreferencesAudio&) = delete;

    const char* getName() const { return "Preferences"; }
    const char* getProductName() const { return mProduct; }

    // The current values in their fixed order.
    int32_t getCount() const { return mCount; }
    const AudioPrefEnum* getPreference(int32_t index) const;
    // The current value of the setting named key, or null.
    const AudioPrefEnum* findPreference(const char* key) const;
    // Replaces the current value of key by its value named value; null when either is unknown.
    const AudioPrefEnum* setPreferenceValue(const char* key, const char* value);
    // "key:value" of the current value into out (size bytes, terminated); false for an unknown key.
    bool getPreferenceStateText(char* out, int32_t size, const char* key) const;
    // Splits "key:value" at the first ':'; false (and nothing set) without one.
    static bool decodeIntercomMessage(const char* text, std::string& key, std::string& value);

  private:
    explicit HB_PreferencesAudio(const HB_ProcessDescription& description);
    ~HB_PreferencesAudio() = default;
    void add(const char* key, const char* defaultText);
    int32_t indexOf(const char* key) const;

    char mProduct[32] = {};
    int32_t mCount = 0;
    std::array<std::atomic<const AudioPrefEnum*>, kMaxValues> mValues{};
};
