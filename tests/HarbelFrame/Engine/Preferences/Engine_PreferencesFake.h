/*
 * Stands in for a product's preferences with four settings, each a fixed list of immutable value
 * objects. The constructor fills one common list and notes a default per setting; after that,
 * changing a setting means pointing it at another entry of the list. Lookups go from the key to an
 * index and from there to the current entry, with null for anything unknown. File access and
 * commands are merely counted or recorded in public members, which the tests read directly.
 */
#pragma once
// A product's audio preferences as the engine sees them (HB_IAudioPreferences), with a few
// settings of fixed values, counting what the engine asks of the file and the commands.

#include "Engine/Preferences/HB_IAudioPreferences.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace enginetest
{

class FakePreferenceValue final : public HB_IAudioPreferenceValue
{
  public:
    FakePreferenceValue(std::string key, std::string text, int32_t number, int32_t overrideId)
        : mKey(std::move(key)), mText(std::move(text)), mNumber(number), mOverride(overrideId)
    {
    }
    const std::string& getKey() const override { return mKey; }
    const std::string& getText() const override { return mText; }
    int32_t getNumber() const override { return mNumber; }
    int32_t getOverrideId() const override { return mOverride; }

  private:
    std::string mKey, mText;
    int32_t mNumber, mOverride;
};

class FakeAudioPreferences : public HB_IAudioPreferences
{
  public:
    // Must equal the number of add() calls in the constructor: the arrays have this size, and the
    // loops dereference each entry up to it.
    static constexpr int32_t kNumSettings = 4;

    FakeAudioPreferences()
    {
        // The ids 4 and 1 have to agree with kOverrideSmoothing and kOverrideBaseLatency, by which
        // the preference tests read the results. The last argument is the index of the default,
        // here LIGHT.
        add("SmoothMidiCtrls", 4, {{"OFF", 0}, {"LIGHT", 1}, {"SMOOTH", 2}}, 1);
        add("ResetMidiCtrls", 10, {{"NO", 0}, {"YES", 0}}, 1);
        add("BaseLatencyBuffer16", 1, {{"NO", 0}, {"YES", 1}}, 1);
        add("MPE Pitch Bend Range", -1, {{"+/-24", 24}, {"+/-48", 48}}, 1);
    }
    virtual ~FakeAudioPreferences() = default;
    static void release(HB_IAudioPreferences* p) { delete static_cast<FakeAudioPreferences*>(p); }

    int32_t getNumPreferences() const override { return kNumSettings; }
    const HB_IAudioPreferenceValue* getPreferenceAt(int32_t index) const override
    {
        return index >= 0 && index < kNumSettings ? mCurrent[index].load() : nullptr;
    }
    const HB_IAudioPreferenceValue* findPreference(const char* key) const override
    {
        return getPreferenceAt(indexOf(key));
    }
    const HB_IAudioPreferenceValue* setPreferenceValue(const char* key, const char* value) override
    {
        const int32_t index = indexOf(key);
        if (index < 0) return nullptr;
        // The key is compared as well as the text, because the values of all settings share one
        // list: "YES" occurs under two keys.
        for (const FakePreferenceValue& v : mValues)
            if (v.getKey() == key && v.getText() == value) return mCurrent[index] = &v;
        return nullptr;
    }
    bool getPreferenceStateText(char* out, int32_t size, const char* key) const override
    {
        const HB_IAudioPreferenceValue* v = findPreference(key);
        if (!v) return false;
        const std::string text = v->getKey() + ":" + v->getText();
        // Keeps a byte for the terminator: "SmoothMidiCtrls:OFF" has 19 characters and needs a
        // size of at least 20.
        if (static_cast<int32_t>(text.size()) >= size) return false;
        std::memcpy(out, text.c_str(), text.size() + 1);
        return true;
    }
    void loadPreferencesFile() override { ++loads; }
    bool writePreferencesFile() override
    {
        ++writes;
        return true;
    }
    void receiveCom(const char* subject, const char* data, HB_InterComObject*,
                    HB_IParameterProvider*) override
    {
        commands.emplace_back(subject, data);
    }
    void restoreDefaults()
    {
        for (int32_t i = 0; i < kNumSettings; ++i)
            mCurrent[i] = mDefaults[i];
    }

    int32_t loads = 0;
    int32_t writes = 0;
    std::vector<std::pair<std::string, std::string>> commands;

  private:
    void add(const char* key, int32_t overrideId, std::vector<std::pair<const char*, int32_t>> values,
             size_t defaultIndex)
    {
        const size_t first = mValues.size();
        for (const auto& [text, number] : values)
            mValues.emplace_back(key, text, number, overrideId);
        // These pointers stay valid while later calls append, since a deque does not move its
        // elements at emplace_back(); a vector would. For the second setting, first is 3 and the
        // default is entry 4.
        mDefaults[mCount] = &mValues[first + defaultIndex];
        mCurrent[mCount] = mDefaults[mCount];
        ++mCount;
    }
    int32_t indexOf(const char* key) const
    {
        // A null key ends the loop at once and gives -1, which getPreferenceAt() turns into null.
        for (int32_t i = 0; key && i < kNumSettings; ++i)
            if (mDefaults[i]->getKey() == key) return i;
        return -1;
    }

    std::deque<FakePreferenceValue> mValues;
    const FakePreferenceValue* mDefaults[kNumSettings] = {};
    std::atomic<const HB_IAudioPreferenceValue*> mCurrent[kNumSettings] = {};
    int32_t mCount = 0;
};

} // namespace enginetest
