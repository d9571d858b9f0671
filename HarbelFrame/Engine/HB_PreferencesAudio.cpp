/*
 * Keeps a process-wide table of settings and, for each product, an object whose slots point into
 * that table. getInstance finds or creates the object under one mutex, and its constructor looks
 * up each default through add. After that, changing a preference only swaps a slot's pointer for
 * another value of the same setting, so the table is never written again. Slots are found by key,
 * through the value they currently hold. Pointers from getInstance must not be used after destroy.
 */
#include "Engine/HB_PreferencesAudio.h"

#include "Core/HB_MidiControllerNames.h"
#include "Core/HB_STD_Log.h"
#include "Engine/HB_ProcessDescription.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

// One setting: its key, the override it drives and its values in registration order.
class HB_AudioPrefSetting
{
  public:
    HB_AudioPrefSetting(const char* key, int32_t overrideId) : key(key), overrideId(overrideId) {}
    // Stores this in the value, so the setting must stay at its address from the first add on.
    void add(const char* text, int32_t number) { values.emplace_back(this, text, number); }

    const char* key;
    int32_t overrideId;
    std::deque<AudioPrefEnum> values; // a deque: growing never moves a value
};

namespace
{

// Every setting this product may keep, built once per process and never changed afterwards.
struct SettingTable
{
    // A deque here too: values point back at their setting and make returns references, so adding
    // a setting must not move earlier ones.
    std::deque<HB_AudioPrefSetting> settings;

    SettingTable()
    {
        yesNo("ResetMidiCtrls", 10, 0); // both values carry 0: only identity tells them apart
        HB_AudioPrefSetting& smoothing = make("SmoothMidiCtrls", 4);
        smoothing.add("OFF", 0);
        smoothing.add("LIGHT", 1);
        smoothing.add("SMOOTH", 2);
        yesNo("BaseLatencyBuffer16", 1, 1);
        // Each key gets its own copy of the controller list, so equal texts under two keys are
        // still different objects.
        for (const char* key : {"Control A Default", "Control B Default", "Control C Default",
                                "Control D Default", "MPE Timbre Default"})
            controllers(key);
        yesNo("RT Latency Compensation", -1, 1);
        yesNo("PrefixParamNamesWithModule", -1, 1);
        yesNo("ShortModuleName", -1, 1);
        choices("Convert Units", {"off", "display both", "converted only"});
        choices("Show Raw Parameter Values", {"scaled only", "scaled & raw", "raw only"});
        choices("MPE Timbre Polarity", {"Unipolar", "Bipolar"});
        choices("Ctrl MIDI Behaviour", {"additive", "replace"});
        // The number is the range itself: 48 becomes the text "+/-48" with number 48.
        HB_AudioPrefSetting& bend = make("MPE Pitch Bend Range", -1);
        for (int32_t range : {1, 2, 3, 6, 12, 18, 24, 30, 36, 42, 48, 96})
            bend.add(("+/-" + std::to_string(range)).c_str(), range);
    }

    HB_AudioPrefSetting& make(const char* key, int32_t overrideId)
    {
        return settings.emplace_back(key, overrideId);
    }
    void yesNo(const char* key, int32_t overrideId, int32_t yesNumber)
    {
        HB_AudioPrefSetting& s = make(key, overrideId);
        s.add("NO", 0);
        s.add("YES", yesNumber);
    }
    // Numbers follow list position: for "Convert Units", "off" is 0, "display both" 1 and
    // "converted only" 2. Reordering the texts changes the numbers.
    void choices(const char* key, std::initializer_list<const char*> texts)
    {
        HB_AudioPrefSetting& s = make(key, -1);
        int32_t number = 0;
        for (const char* text : texts)
            s.add(text, number++);
    }
    // "None" = 0, then controller k with its display name and number k.
    void controllers(const char* key)
    {
        HB_AudioPrefSetting& s = make(key, -1);
        s.add("None", 0);
        for (const HB_MidiControllerName& c : getMidiControllerNames())
            s.add(c.second.c_str(), c.first);
    }

    // Any value can search its whole setting, so the first one is asked; the empty check protects
    // front(). Null when the key or the text is unknown.
    const AudioPrefEnum* find(const char* key, const char* text) const
    {
        for (const HB_AudioPrefSetting& s : settings)
            if (std::strcmp(s.key, key) == 0 && !s.values.empty()) return s.values.front().fromString(text);
        return nullptr;
    }
};

const SettingTable& settingTable()
{
    // Built on the first call; a thread arriving meanwhile waits until the constructor has
    // finished.
    static const SettingTable table;
    return table;
}

// Trivially destructible, so the instance records (torn down at exit) can still destroy objects.
constinit std::mutex sTableMutex;
// A null entry is a free slot; read and written only under sTableMutex.
constinit HB_PreferencesAudio* sInstances[HB_PreferencesAudio::kMaxInstances] = {};

} // namespace

const char* AudioPrefEnum::getKey() const
{
    return mSetting->key;
}

int32_t AudioPrefEnum::getOverrideId() const
{
    return mSetting->overrideId;
}

const AudioPrefEnum* AudioPrefEnum::fromString(const char* text) const
{
    if (!text) return nullptr;
    for (const AudioPrefEnum& v : mSetting->values)
        if (v.mText == text) return &v;
    return nullptr;
}

HB_PreferencesAudio* HB_PreferencesAudio::getInstance(const HB_ProcessDescription& description)
{
    std::lock_guard<std::mutex> held(sTableMutex);
    // The whole table is searched before a slot is taken, because destroy leaves gaps and the
    // match may sit behind one.
    for (HB_PreferencesAudio* p : sInstances)
        if (p && std::strncmp(p->mProduct, description.sub, sizeof(p->mProduct)) == 0) return p;
    for (HB_PreferencesAudio*& slot : sInstances)
    {
        if (slot) continue;
        // Created with the lock still held, so two threads asking for one new product cannot both
        // create it.
        slot = new HB_PreferencesAudio(description);
        return slot;
    }
    HB_STD::debugPrint("ERROR more than %d %s HB_PreferencesAudio instances!", kMaxInstances,
                       description.sub);
    return nullptr;
}

void HB_PreferencesAudio::destroy(HB_PreferencesAudio* preferences)
{
    if (!preferences) return;
    {
        // The slot is cleared before the delete, so getInstance can no longer hand out the dying
        // object.
        std::lock_guard<std::mutex> held(sTableMutex);
        for (HB_PreferencesAudio*& slot : sInstances)
            if (slot == preferences) slot = nullptr;
    }
    delete preferences;
}

// The values this product keeps, in their fixed order, each at its default.
HB_PreferencesAudio::HB_PreferencesAudio(const HB_ProcessDescription& description)
{
    // Copies at most 31 bytes into the zeroed array, so the last byte stays 0 as terminator.
    std::memcpy(mProduct, description.sub, strnlen(description.sub, sizeof(mProduct) - 1));
    add("SmoothMidiCtrls", "LIGHT");
    add("ResetMidiCtrls", "YES");
    add("BaseLatencyBuffer16", "YES");
    if (description.hasModSources)
    {
        add("Control A Default", "CC 2 Breath");
        add("Control B Default", "CC 11 Expression");
        add("Control C Default", "CC 75 Sound 6");
        add("Control D Default", "CC 76 Sound 7");
    }
    // With modulation sources and not a synth, the list has 3 + 4 + 1 + 8 = 16 entries, exactly
    // kMaxValues; one more setting needs a larger limit.
    if (!description.isSynth) add("RT Latency Compensation", "NO");
    add("PrefixParamNamesWithModule", "NO");
    add("ShortModuleName", "YES");
    add("Convert Units", "off");
    add("Show Raw Parameter Values", "scaled only");
    add("MPE Timbre Default", "CC 74 Sound 5");
    add("MPE Timbre Polarity", "Unipolar");
    add("Ctrl MIDI Behaviour", "additive");
    add("MPE Pitch Bend Range", "+/-48");
}

void HB_PreferencesAudio::add(const char* key, const char* defaultText)
{
    // defaultText must match a table text exactly, or the look-up gives null.
    const AudioPrefEnum* value = settingTable().find(key, defaultText);
    HB_ASSERT(value && mCount < kMaxValues);
    // Relaxed is enough, as only the constructor calls add, before the object is handed out.
    mValues[static_cast<size_t>(mCount++)].store(value, std::memory_order_relaxed);
}

int32_t HB_PreferencesAudio::indexOf(const char* key) const
{
    if (!key) return -1;
    // A slot's key never changes, because setPreferenceValue only stores values of the same
    // setting.
    for (int32_t i = 0; i < mCount; ++i)
        if (std::strcmp(getPreference(i)->getKey(), key) == 0) return i;
    return -1;
}

const AudioPrefEnum* HB_PreferencesAudio::getPreference(int32_t index) const
{
    if (index < 0 || index >= mCount) return nullptr;
    return mValues[static_cast<size_t>(index)].load(std::memory_order_acquire);
}

const AudioPrefEnum* HB_PreferencesAudio::findPreference(const char* key) const
{
    return getPreference(indexOf(key));
}

const AudioPrefEnum* HB_PreferencesAudio::setPreferenceValue(const char* key, const char* value)
{
    const int32_t index = indexOf(key);
    if (index < 0) return nullptr;
    // The current value searches its own setting, so a text belonging to another key is not
    // accepted. An unknown or null text leaves the slot as it was.
    const AudioPrefEnum* next = getPreference(index)->fromString(value);
    if (next) mValues[static_cast<size_t>(index)].store(next, std::memory_order_release);
    return next;
}

bool HB_PreferencesAudio::getPreferenceStateText(char* out, int32_t size, const char* key) const
{
    const AudioPrefEnum* value = findPreference(key);
    if (!value || !out || size <= 0) return false;
    const std::string text = std::string(value->getKey()) + ":" + value->getText();
    // Text that does not fit is cut and still returns true: with size 6, "ShortModuleName:YES"
    // becomes "Short" and the terminator.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return true;
}

bool HB_PreferencesAudio::decodeIntercomMessage(const char* text, std::string& key, std::string& value)
{
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon) return false;
    // The value keeps any later colon: "A:B:C" gives key "A" and value "B:C". Either part may be
    // empty, and neither is checked against the settings here.
    key.assign(text, colon);
    value.assign(colon + 1);
    return true;
}
