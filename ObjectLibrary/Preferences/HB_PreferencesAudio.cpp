/*
 * Keeps the current audio preference values of a product and carries out text commands that edit
 * the product's MIDI assignments. Instances live in a fixed, mutex-guarded table and are found by
 * product name; the constructor fills each with default values. A value is a pointer to a constant
 * option object, so a change swaps one atomic pointer and raises a change count. Loading
 * overwrites values from the preference file, while writing first reads the whole file, merges the
 * current values in and writes it back. Assignment commands arrive at receiveCom, change the
 * product's map, save it and then notify the listeners.
 */
#include "Preferences/HB_PreferencesAudio.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Preferences/HB_AudioManPreferences.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_SpecialFolders.h"
#include "Preferences/AudioPreferenceExtractor.h"
#include "Preferences/HB_Preferences.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Guards the slots of gInstances, not the values inside an instance. It is not recursive: code
// that runs under it must not call getInstance or destroy.
constinit std::mutex gTableMutex;
// A null slot is free and may be reused after destroy.
constinit HB_PreferencesAudio* gInstances[HB_PreferencesAudio::kMaxInstances] = {};
// Serves the log lines only. It is atomic because destroy deletes an instance after the table lock
// is released.
std::atomic<int32_t> gLiveCount{0};

// Cuts the text to 31 characters and always terminates it; text must not be null.
void copyName(char (&field)[32], const char* text)
{
    const size_t n = strnlen(text, sizeof(field) - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

// A decimal index, -1 when the text is no number.
int32_t readIndex(const char* text, size_t length)
{
    // The text may run on after length, as in "12->..." with length 2, so the digits are copied
    // out to give strtol an end to stop at.
    const std::string digits(text, length);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // No digits leave end at the start. Where long has 64 bits, the upper check keeps 4294967297
    // from turning into 1 in the cast. A literal "-1" passes and equals the failure value, so
    // callers test for index >= 0.
    if (end == digits.c_str() || value < -1 || value > INT32_MAX) return -1;
    return static_cast<int32_t>(value);
}

// One controller line of the assign file; false (logged) without a parameter provider or when it
// names nothing this engine has.
bool parseAssignCommand(const char* text, HB_IParameterProvider* provider, MidiAssign* entry)
{
    if (!provider)
    {
        HB_STD::debugPrint(
            "ERROR: HB_PreferencesAudio::receiveCom -> no parameter provider set, can't update "
            "midi assign");
        return false;
    }
    // The parser gets a bounded local copy: a command longer than kMaxLineLength is cut, and the
    // log below shows the cut text.
    char line[HB_PreferencesAudio::kMaxLineLength + 1];
    const size_t n = std::min(std::strlen(text), sizeof(line) - 1);
    std::memcpy(line, text, n);
    line[n] = 0;
    *entry = MidiAssign{};
    if (MidiAssignMap::parseAssignLine(line, entry, provider)) return true;
    HB_STD::debugPrint("ERROR: HB_PreferencesAudio::receiveCom can't parse MIDI assign '%s'", line);
    // Callers drop the entry on false, so what the parser left in it does not matter.
    return false;
}

// Every statement of a preference file in file order, to write the file again.
class PreferenceFileCopy : public HB_IPreferencesStorage
{
  public:
    // The kind and the write request are ignored: entries of other sections are kept as well, and
    // nothing is written while the file is still being read.
    void setPreference(const char* section, const char* key, const char* value, int32_t id, int32_t,
                       int32_t) override
    {
        entries.emplace_back(section, key, value, id);
    }
    // Reading a file only hands statements in and never asks for a value, so there is nothing to
    // look up.
    const char* getPreference(const char*, const char*, int32_t) override { return nullptr; }
    // A null author becomes an empty text, since a std::string can't be assigned from null.
    void setAuthor(const char* text) override { author = text ? text : ""; }

    // The entry of that audio setting is given value; it is added when the file had none.
    void store(const AudioPrefEnum& current)
    {
        // The loop does not stop at the first match: if the file lists a key twice, both lines get
        // the new value and can't contradict each other.
        bool found = false;
        for (HB_PreferenceEntry& e : entries)
            if (std::strcmp(e.section, "AudioPrefs") == 0 && current.getKey() == e.key)
            {
                // Only the value changes; the entry keeps its id and its place in the file.
                e.setValue(current.getText().c_str());
                found = true;
            }
        if (!found)
            entries.emplace_back("AudioPrefs", current.getKey().c_str(), current.getText().c_str(), 0);
    }

    std::vector<HB_PreferenceEntry> entries;
    std::string author;
};

// True when the current file holds bytes: it must then be read before it is replaced.
bool holdsData(const HB_ProcessDescription& d)
{
    // kMustExist only looks the folder up; a missing one means there is no data to protect.
    const HB_OptionalPath folder =
        SFindDirectory(kFolderMaker, kDomainUser, d.manufacturer, d.main, d.sub, kMustExist);
    // On failure file_size returns the largest uintmax_t, which passes the > 0 test, so error has
    // to be checked as well, and after the call that sets it.
    std::error_code error;
    return folder &&
           std::filesystem::file_size(*folder / HB_Preferences::getPreferencesFileName(d), error) > 0 &&
           !error;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Current values

const AudioPrefEnum* HB_PreferencesAudio::CurrentValues::at(int32_t index) const
{
    // Null for an index outside 0 to mCount - 1, which lets callers pass the -1 of indexOf
    // straight in.
    if (index < 0 || index >= mCount) return nullptr;
    // Pairs with the release store in replace: whoever sees a new pointer also sees the object it
    // points to.
    return mValues[static_cast<size_t>(index)].load(std::memory_order_acquire);
}

// Keys are read from the stored values themselves, so a value put in by replace must carry the key
// of the one it replaces, or the setting can't be found again. Stored pointers are never null,
// because append and replace refuse null.
int32_t HB_PreferencesAudio::CurrentValues::indexOf(const char* key) const
{
    if (!key) return -1;
    for (int32_t i = 0; i < mCount; ++i)
        if (at(i)->getKey() == key) return i;
    return -1;
}

void HB_PreferencesAudio::CurrentValues::replace(int32_t index, const AudioPrefEnum* value)
{
    if (index < 0 || index >= mCount || !value) return;
    mValues[static_cast<size_t>(index)].store(value, std::memory_order_release);
    // after the value: a reader that sees the new count finds the new value (0 is skipped)
    uint32_t next = mChanges.load(std::memory_order_relaxed) + 1;
    // After 4294967295 the sum wraps to 0, and 1 is stored in its place.
    if (next == 0) next = 1;
    mChanges.store(next, std::memory_order_release);
}

// The constructor fills the list through here, before getInstance hands the object out, so a
// relaxed store is enough. A null value or one beyond kCapacity is dropped without a log line, and
// lookups of its key then give null.
void HB_PreferencesAudio::CurrentValues::append(const AudioPrefEnum* value)
{
    if (mCount < kCapacity && value)
        mValues[static_cast<size_t>(mCount++)].store(value, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// The table of products

HB_PreferencesAudio* HB_PreferencesAudio::getInstance(const HB_ProcessDescription& description)
{
    // Held over both search and creation, so two threads asking for the same product get one
    // instance. The constructor therefore runs under this lock.
    const std::lock_guard<std::mutex> lock(gTableMutex);
    // mProduct holds at most 31 characters, so only that many are compared and a longer name still
    // finds its instance. Maker and main name are not compared: the first caller's are kept.
    for (HB_PreferencesAudio* p : gInstances)
        if (p && std::strncmp(p->mProduct, description.sub, sizeof(p->mProduct) - 1) == 0) return p;
    for (HB_PreferencesAudio*& slot : gInstances)
        if (!slot) return slot = new HB_PreferencesAudio(description);
    HB_STD::debugPrint("ERROR more than %d %s HB_PreferencesAudio instances!", kMaxInstances,
                       description.sub);
    // Null means that every slot is taken, so callers have to check the result.
    return nullptr;
}

// No users are counted, so the caller must be the last one holding the pointer. The slot is
// cleared first, which stops getInstance from returning an object about to go away; detaching the
// host and deleting happen outside the lock.
void HB_PreferencesAudio::destroy(HB_PreferencesAudio* preferences)
{
    if (!preferences) return;
    {
        const std::lock_guard<std::mutex> lock(gTableMutex);
        for (HB_PreferencesAudio*& slot : gInstances)
            if (slot == preferences)
            {
                HB_STD::debugPrint("HB_PreferencesAudio::destroy instance destroyed");
                slot = nullptr;
            }
    }
    if (preferences->getHost()) preferences->setHost(nullptr);
    delete preferences;
}

void HB_PreferencesAudio::release(HB_IAudioPreferences* preferences)
{
    // The cast is unchecked: the interface pointer must really belong to an HB_PreferencesAudio.
    // Null passes through and is ignored by destroy.
    destroy(static_cast<HB_PreferencesAudio*>(preferences));
}

// The order of the add calls fixes the index of each value and the order in which settings new to
// a file are appended to it.
HB_PreferencesAudio::HB_PreferencesAudio(const HB_ProcessDescription& d)
{
    // fetch_add returns the count before the addition, so the first instance logs 1.
    const int32_t live = gLiveCount.fetch_add(1) + 1;
    copyName(mMain, d.main);
    copyName(mMaker, d.manufacturer);
    copyName(mProduct, d.sub);
    HB_STD::debugPrint("new instance of  HB_PreferencesAudio created for %s # %d", mProduct, live);
    prepareAudioPrefSettings();
    add<MidiControlSmoothing>("LIGHT");
    add<MidiControlReset>("YES");
    add<BaseLatency>("YES");
    // Without modulation sources these four settings do not exist: findPreference gives null for
    // their keys, and lines for them already in a file are copied back unchanged.
    if (d.hasModSources)
    {
        add<ControlADefaultCC>("CC 2 Breath");
        add<ControlBDefaultCC>("CC 11 Expression");
        add<ControlCDefaultCC>("CC 75 Sound 6");
        add<ControlDDefaultCC>("CC 76 Sound 7");
    }
    if (!d.isSynth) add<RT_LatencyCompensation>("NO");
    add<PrefixParameterWithModuleName>("NO");
    add<ShortModuleName>("YES");
    add<ShowAlternativeParameterValueStrings>("off");
    add<ShowRawParameterValues>("scaled only");
    add<MPE_TimbreCC>("CC 74 Sound 5");
    add<MPE_TimbrePolarity>("Unipolar");
    add<CtrlMidiBehaviour>("additive");
    add<MPE_PitchBendRange>("+/-48");
}

HB_PreferencesAudio::~HB_PreferencesAudio()
{
    const int32_t live = gLiveCount.fetch_sub(1) - 1;
    HB_STD::debugPrint("HB_PreferencesAudio::~HB_PreferencesAudio(), instanceCount after destruction: %d",
                       live);
}

// Takes the option object whose text is the default. If find gives null, append leaves the setting
// out of the list.
template <class Setting> void HB_PreferencesAudio::add(const char* defaultText)
{
    mValues.append(Setting::find(defaultText));
}

// Restores only the three names, enough to find folder and file. hasModSources and isSynth are not
// carried over, so don't build another instance from the result.
HB_ProcessDescription HB_PreferencesAudio::description() const
{
    HB_ProcessDescription d;
    copyName(d.main, mMain);
    copyName(d.manufacturer, mMaker);
    copyName(d.sub, mProduct);
    return d;
}

// The MIDI message is only logged here; like any other message it still goes on to the base class.
void HB_PreferencesAudio::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_Message_MidiAssignChanged)
        HB_STD::debugPrint("got the message! Host= %s", getHost() ? getHost()->getName() : "");
    HB_Object::receiveMessage(sender, message, value, data);
}

// ---------------------------------------------------------------------------------------------
// Values

const AudioPrefEnum* HB_PreferencesAudio::findPreference(const char* key) const
{
    // An unknown or null key gives index -1 and so null. A later change swaps the stored pointer,
    // so a result already held keeps showing the older value.
    return mValues.at(mValues.indexOf(key));
}

// The current value is asked for its sibling with the given text, so only texts known to that
// setting are accepted; any other leaves the value as it is. The change stays in memory until
// writePreferencesFile is called.
const AudioPrefEnum* HB_PreferencesAudio::setPreferenceValue(const char* key, const char* value)
{
    const int32_t index = mValues.indexOf(key);
    if (index < 0 || !value) return nullptr;
    const AudioPrefEnum* next = mValues.at(index)->fromString(value);
    if (!next)
    {
        HB_STD::debugPrint(
            "HB_AudioMan::setPreference called but didn't find matching preference value for \"%s\"", value);
        return nullptr;
    }
    mValues.replace(index, next);
    return next;
}

bool HB_PreferencesAudio::getPreferenceStateText(char* out, int32_t size, const char* key) const
{
    // Read once, so key and text come from the same object even if another thread replaces the
    // value meanwhile.
    const AudioPrefEnum* value = findPreference(key);
    if (!value || !out || size <= 0) return false;
    const std::string& k = value->getKey();
    const std::string& v = value->getText();
    // The terminator needs a byte too: a key of 5 and a text of 3 make 9 characters, which fit a
    // size of 10 but not 9. On false, out is untouched.
    if (k.size() + 1 + v.size() >= static_cast<size_t>(size)) return false;
    std::memcpy(out, k.data(), k.size());
    out[k.size()] = ':';
    std::memcpy(out + k.size() + 1, v.data(), v.size());
    out[k.size() + 1 + v.size()] = 0;
    return true;
}

bool HB_PreferencesAudio::decodeIntercomMessage(const char* text, char* key, size_t keySize, char* value,
                                                size_t valueSize)
{
    return HB_AudioManPreferences::decodeIntercomMessage(text, key, keySize, value, valueSize);
}

// ---------------------------------------------------------------------------------------------
// The preference file

void HB_PreferencesAudio::loadPreferencesFile()
{
    // The extractor works directly on mValues. If no file can be read it receives nothing, and the
    // values stay as they were.
    AudioPreferenceExtractor extractor(&mValues);
    HB_Preferences::loadPreferencesFromFile(description(), extractor);
}

// The file keeps every other entry: the editors' preferences live in it too.
bool HB_PreferencesAudio::writePreferencesFile()
{
    const HB_ProcessDescription d = description();
    // Held from reading to writing, so no other instance in this process can change the file in
    // between and lose its change. The calls below take the lock again, which works because it is
    // recursive.
    const auto lock = HB_Preferences::lockPreferences();
    PreferenceFileCopy file;
    // A failed read is fine when the current file is missing or empty: a new one is then written.
    // If it holds data, replacing it would wipe out entries that were never read. When only the
    // older-named file exists, its entries are read here and come out under the current name.
    if (!HB_Preferences::loadPreferencesFromFile(d, file) && holdsData(d))
    {
        HB_STD::debugPrint("ERROR: preferences file of %s can't be read: not replaced", mProduct);
        return false;
    }
    // Values still at their default are stored too, so settings the file lacked are added to it.
    for (int32_t i = 0; i < mValues.size(); ++i)
        file.store(*mValues.at(i));
    // The author that was read is handed back, or the rewrite would blank the Author line.
    return HB_Preferences::writePreferencesFile(HB_Preferences::getPreferencesFileName(d), &file.entries, d,
                                                file.author.c_str());
}

// ---------------------------------------------------------------------------------------------
// MIDI assignments

MidiAssignMap* HB_PreferencesAudio::getMidiAssignMap()
{
    // The map belongs to the product and is looked up at each call; the callers allow for null.
    return HB_AudioManMidiLearn::getProductMap(mProduct);
}

bool HB_PreferencesAudio::readMidiAssignFile(const std::filesystem::path& path,
                                             HB_IParameterProvider* provider)
{
    MidiAssignMap* map = getMidiAssignMap();
    return map && map->readFile(path, provider);
}

// The data depends on the subject: "<index>-><line>" for a change, "<line>" for an addition and
// "<index>" for a deletion. Other subjects are logged and otherwise ignored.
void HB_PreferencesAudio::receiveCom(const char* subject, const char* data, HB_InterComObject* interCom,
                                     HB_IParameterProvider* provider)
{
    if (!subject || !data) return;
    HB_STD::debugPrint("HB_PreferencesAudio::receiveCom %d, %s %s", gLiveCount.load(), subject, data);
    if (std::strcmp(subject, "SINGLE_MIDI_ASSIGN_CHANGED") == 0)
        changeAssign(data, interCom, provider);
    else if (std::strcmp(subject, "ADD_MIDI_ASSIGN") == 0)
        addAssign(data, interCom, provider);
    else if (std::strcmp(subject, "SINGLE_MIDI_ASSIGN_DELETED") == 0)
        deleteAssign(data, interCom, provider);
}

void HB_PreferencesAudio::changeAssign(const char* data, HB_InterComObject* interCom,
                                       HB_IParameterProvider* provider)
{
    // Splits at the first arrow, so a further "->" stays part of the line. "3->X" gives index 3
    // and the line "X".
    const char* arrow = std::strstr(data, "->");
    if (!arrow)
    {
        HB_STD::debugPrint("ERROR: HB_PreferencesAudio::receiveCom no delimiter '->' found");
        return;
    }
    const int32_t index = readIndex(data, static_cast<size_t>(arrow - data));
    MidiAssign entry;
    // a line that names nothing this engine has never becomes an entry of zeros
    if (!parseAssignCommand(arrow + 2, provider, &entry)) return;
    MidiAssignMap* map = getMidiAssignMap();
    bool replaced = false;
    if (map)
    {
        // Range check and write share one hold of the mutex, so an entry removed under that mutex
        // can't slip in between them.
        const std::lock_guard<std::mutex> lock(map->getMutex());
        replaced = index >= 0 && index < map->getNumberOfMIDIassigns();
        if (replaced) map->getAssigns()[index] = entry;
    }
    // Reached for a missing map, a text without a number and an index past the end alike; nothing
    // is saved or announced then.
    if (!replaced)
    {
        HB_STD::debugPrint("ERROR: HB_PreferencesAudio::receiveCom -> wtf are you sending me?");
        return;
    }
    // Runs after the map's mutex is released. The number only tells the log which command failed
    // to save: 1 change, 2 addition, 3 deletion.
    writeAssignFile(provider, 1);
    sendUpdateMessage(interCom);
}

void HB_PreferencesAudio::addAssign(const char* data, HB_InterComObject* interCom,
                                    HB_IParameterProvider* provider)
{
    MidiAssign entry;
    if (!parseAssignCommand(data, provider, &entry)) return;
    MidiAssignMap* map = getMidiAssignMap();
    if (!map) return;
    {
        // The inner block ends the lock before the file is written and the listeners are told.
        const std::lock_guard<std::mutex> lock(map->getMutex());
        map->addAssign(entry);
    }
    writeAssignFile(provider, 2);
    sendUpdateMessage(interCom);
}

void HB_PreferencesAudio::deleteAssign(const char* data, HB_InterComObject* interCom,
                                       HB_IParameterProvider* provider)
{
    const int32_t index = readIndex(data, std::strlen(data));
    MidiAssignMap* map = getMidiAssignMap();
    // The provider is needed to write the file afterwards, so without one the entry is not removed
    // either. These refusals leave no log line.
    if (!provider || !map || index < 0 || index >= map->getNumberOfMIDIassigns()) return;
    map->removeAssign(map->getAssigns() + index);
    writeAssignFile(provider, 3);
    sendUpdateMessage(interCom);
}

void HB_PreferencesAudio::writeAssignFile(HB_IParameterProvider* provider, int32_t place)
{
    const std::optional<std::filesystem::path> path = getMidiAssignPath(mMaker, mMain, mProduct);
    MidiAssignMap* map = getMidiAssignMap();
    // Both can be missing: path is empty when no location is found, map is null when the product
    // has none.
    if (path && map)
        map->writeFile(*path, provider);
    else
        HB_STD::debugPrint("ERROR: Can't write MIDI Assign file. (%d)", place);
}

void HB_PreferencesAudio::sendUpdateMessage(HB_InterComObject* interCom)
{
    // The count is a static of the map class, not of one product's map, and travels as decimal
    // text.
    const std::string count = std::to_string(MidiAssignMap::getChangeCount());
    // Map and file have already been changed by now; without an intercom only the notice is
    // dropped.
    if (!interCom)
    {
        HB_STD::debugPrint(
            "HB_PreferencesAudio::sendUpdateMessage: can't send message because intercom pointer is "
            "NULL!");
        return;
    }
    // The three named receivers get a queued text message, then the broadcast sends the message id
    // that receiveMessage above looks for.
    for (const char* receiver : {"Preferences", "MidiLearnPane", "MidiAssignMenu"})
        interCom->queueMessage(receiver, "MIDI_ASSIGN_MAP_CHANGED", count.c_str());
    interCom->broadcastMessage(1, HB_Message_MidiAssignChanged, 0, nullptr);
}
