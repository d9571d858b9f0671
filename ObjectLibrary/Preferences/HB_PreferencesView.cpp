/*
 * Keeps editor preferences in process-wide views found by name, and turns changes into file writes
 * and listener calls. A lookup tries the loaded list first, so a loaded value hides a default with
 * the same section, key and id. setPreference updates the entry found or adds one to the list its
 * kind selects, then writes the loaded list and tells the listeners. The globals have no lock, so
 * calls must stay on one thread.
 */
#include "Preferences/HB_PreferencesView.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Engine/Instances/HB_ProcessDescription.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

std::array<HB_PreferencesView*, HB_PreferencesView::kMaxInstances> gPreferencesViews{};
int32_t gPreferencesViewCount = 0;
char gAuthor[HB_PreferencesView::kMaxAuthor + 2] = {};

// Picks the list for a new entry: these kinds go to the loaded list, any other kind to the
// defaults.
bool isLoadedKind(int32_t kind)
{
    return kind == kPreferenceFromFile || kind == kPreferenceDescribed || kind == kPreferenceAudio;
}

} // namespace

// Names are compared by their first 31 characters, which is what mName holds beside its
// terminator, so longer names that differ only after that share one view.
HB_PreferencesView* HB_PreferencesView::getInstance(const char* name)
{
    if (name == nullptr) return nullptr;
    for (HB_PreferencesView* view : gPreferencesViews)
        if (view != nullptr && std::string(name).substr(0, sizeof view->mName - 1) == view->mName)
        {
            HB_STD::debugPrint("found existing HB_PreferencesView");
            return view;
        }
    const auto slot = std::find(gPreferencesViews.begin(), gPreferencesViews.end(), nullptr);
    if (slot == gPreferencesViews.end())
    {
        HB_STD::debugPrint("ERROR more than %d %s HB_PreferencesView instances!", kMaxInstances, name);
        return nullptr;
    }
    *slot = new HB_PreferencesView(name);
    return *slot;
}

HB_PreferencesView::HB_PreferencesView(const char* name)
{
    HB_STD::copyString32(mName, name);
    ++gPreferencesViewCount;
    HB_STD::debugPrint("new instance of HB_PreferencesView created for %s # %d, %d", mName, gPreferencesViewCount,
                       static_cast<int>(reinterpret_cast<uintptr_t>(this)));
    // Making a view empties the author text shared by all views, so setAuthor has to be called
    // after it to count for later writes.
    gAuthor[0] = '\0';
}

// A pointer that is not in the table is ignored without being read. Users are not counted, so this
// ends the view for every editor that got it from getInstance.
void HB_PreferencesView::destroy(HB_PreferencesView* view)
{
    // Free slots are null too; the null test keeps a null view from matching them.
    for (HB_PreferencesView*& slot : gPreferencesViews)
        if (slot == view && view != nullptr)
        {
            HB_STD::debugPrint("HB_PreferencesView::destroy instance destroyed");
            if (view->getHost()) view->getHost()->removeObject(view);
            delete view;
            slot = nullptr;
        }
}

HB_PreferencesView::~HB_PreferencesView()
{
    --gPreferencesViewCount;
    HB_STD::debugPrint("HB_PreferencesView::~HB_PreferencesView(), instanceCount after destruction: %d",
                       gPreferencesViewCount);
    mDefaults.clear();
    mLoaded.clear();
    HB_STD::debugPrint("HB_PreferencesView::~HB_PreferencesView(), all preference entries in this instance deleted");
}

int32_t HB_PreferencesView::getInstanceCount()
{
    return gPreferencesViewCount;
}

void HB_PreferencesView::setAuthor(const char* author)
{
    // strncpy adds no terminator when the text has 126 characters or more, so the next line ends
    // it at index 126.
    std::strncpy(gAuthor, author ? author : "", kMaxAuthor);
    gAuthor[kMaxAuthor] = '\0';
}

const char* HB_PreferencesView::getAuthor()
{
    return gAuthor;
}

HB_PreferencesView::Entry* HB_PreferencesView::findIn(std::list<Entry>& list, const char* section, const char* key,
                                                      int32_t id)
{
    // every control made reads a few preferences from a list of hundreds: the key's first letter
    // tells most entries apart before a whole comparison
    for (Entry& entry : list)
        if (entry.id == id && entry.key[0] == key[0] && std::strcmp(entry.key, key) == 0 &&
            std::strcmp(entry.section, section) == 0)
            return &entry;
    return nullptr;
}

// An empty loaded list is logged, but the defaults are still searched. The result stays valid as
// long as the view, because entries are list nodes and none is erased earlier.
HB_PreferencesView::Entry* HB_PreferencesView::findSetupPreference(const char* section, const char* key, int32_t id)
{
    if (section == nullptr || key == nullptr) return nullptr;
    if (mLoaded.empty()) HB_STD::debugPrint("HB_PreferencesView::getSetupPreferences: NO PREFS LOADED");
    if (Entry* entry = findIn(mLoaded, section, key, id)) return entry;
    return findIn(mDefaults, section, key, id);
}

const char* HB_PreferencesView::getSetupPreferences(const char* section, const char* key, int32_t id)
{
    const Entry* entry = findSetupPreference(section, key, id);
    return entry ? entry->value : nullptr;
}

// The kind counts for a new entry alone; an existing one keeps its kind and list. A key first set
// as a default stays in the defaults when set again with kPreferenceFromFile, and so stays out of
// the file.
void HB_PreferencesView::setPreference(const char* section, const char* key, const char* value, int32_t id,
                                       int32_t kind, const HB_ProcessDescription* description, bool write,
                                       bool notify)
{
    if (section == nullptr || key == nullptr || value == nullptr) return;
    Entry* entry = findSetupPreference(section, key, id);
    const bool created = entry == nullptr;
    if (created)
    {
        std::list<Entry>& list = isLoadedKind(kind) ? mLoaded : mDefaults;
        Entry fresh;
        // Assigns the base part alone; the fields Entry adds keep their initial values.
        static_cast<HB_PreferenceEntry&>(fresh) = HB_PreferenceEntry(section, key, value, id);
        fresh.kind = kind;
        list.push_front(std::move(fresh));
        entry = &list.front();
    }
    else
        entry->setValue(value);
    // Cleared before the write, which skips placeholders, so that the value just set reaches the
    // file.
    entry->placeholder = false;
    // No write happens during a load, when the list may hold just part of the file.
    if (write && description != nullptr && !HB_Preferences::isLoadingPreferences())
        writePreferences(*description, gAuthor);
    // A new entry has no listeners yet, so there is nobody to tell.
    if (!notify || created) return;
    // a listener may register or unregister others while it is told
    const std::vector<HB_View_IPreferenceListener*> listeners = entry->listeners;
    for (HB_View_IPreferenceListener* listener : listeners)
        listener->preferenceChanged(entry->key, entry->value);
}

// An existing entry, even a default, keeps the guess from being added. The guess joins the loaded
// list whatever its kind, and a later setPreference updates it in place, so listeners registered
// meanwhile can be told.
void HB_PreferencesView::setPlaceholder(const char* section, const char* key, const char* value, int32_t id,
                                        int32_t kind)
{
    if (section == nullptr || key == nullptr || value == nullptr || findSetupPreference(section, key, id)) return;
    Entry fresh;
    static_cast<HB_PreferenceEntry&>(fresh) = HB_PreferenceEntry(section, key, value, id);
    fresh.kind = kind;
    fresh.placeholder = true;
    mLoaded.push_front(std::move(fresh));
}

void HB_PreferencesView::setPreferenceUIInf(Entry* entry, const HB_PreferenceDescriptor* descriptor)
{
    if (entry == nullptr)
    {
        if (descriptor)
            HB_STD::debugPrint("HB_PreferencesView::setPreferenceUIInf: can't set description because preference is "
                               "null: %s",
                               descriptor->key);
        else
            HB_STD::debugPrint("HB_PreferencesView::setPreferenceUIInf: can't set description because preference is "
                               "null");
        return;
    }
    if (descriptor == nullptr) return;
    entry->options.clear();
    // Reads at most 32 characters of each option, so a text filling all 32 without a terminator
    // still ends.
    for (int32_t i = 0; i < descriptor->optionCount && descriptor->options; ++i)
        entry->options.emplace_back(std::string(descriptor->options[i], strnlen(descriptor->options[i], 32)));
    entry->descriptionState = 2;
}

void HB_PreferencesView::registerListenerToPreference(Entry* entry, HB_View_IPreferenceListener* listener)
{
    if (entry == nullptr || listener == nullptr)
    {
        HB_STD::debugPrint("HB_PreferencesView::registerListenerToPreference: why are you passing NULLs?");
        return;
    }
    if (std::find(entry->listeners.begin(), entry->listeners.end(), listener) == entry->listeners.end())
        entry->listeners.push_back(listener);
}

// Listeners are held as bare pointers, so each must be taken off its entries before it is
// destroyed.
void HB_PreferencesView::unregisterListenerToPreference(Entry* entry, HB_View_IPreferenceListener* listener)
{
    if (entry == nullptr || listener == nullptr)
    {
        HB_STD::debugPrint("HB_PreferencesView::unregisterListenerToPreference: why are you passing NULLs?");
        return;
    }
    entry->listeners.erase(std::remove(entry->listeners.begin(), entry->listeners.end(), listener),
                           entry->listeners.end());
}

// Index 0 is the newest loaded entry, and an addition shifts the rest: the entry at 2 is at 3
// afterwards. Placeholders count, defaults do not.
HB_PreferencesView::Entry* HB_PreferencesView::getPreferenceAt(int32_t index)
{
    if (index < 0 || index >= getNumPreferences()) return nullptr;
    auto it = mLoaded.begin();
    std::advance(it, index);
    return &*it;
}

bool HB_PreferencesView::writePreferences(const HB_ProcessDescription& description, const char* author)
{
    std::vector<HB_PreferenceEntry> entries;
    // The copy takes just the HB_PreferenceEntry part, leaving options and listeners behind.
    for (const Entry& entry : mLoaded)
        if (!entry.placeholder) entries.push_back(entry);
    return HB_Preferences::writePreferencesFile(HB_Preferences::getPreferencesFileName(description), &entries,
                                                description, author ? author : "");
}

// Appends the defaults as text to a file the caller opened and still has to close.
void HB_PreferencesView::writeDefaults(FILE* file)
{
    if (mDefaults.empty() || file == nullptr) return;
    std::fputs("\n\n/********************************************************", file);
    std::fputs("\n*                                                       *", file);
    std::fputs("\n*\t\t\t\t\t   Default/Pref Properties           *", file);
    std::fputs("\n*                                                       *", file);
    std::fputs("\n********************************************************/", file);
    for (const Entry& entry : mDefaults)
        std::fprintf(file, "\n\nDEFAULT type='%s' property='%s' id='%d' value='%s'", entry.section, entry.key,
                     entry.id, entry.value);
    HB_STD::debugPrint("%d preferences written", static_cast<int>(mDefaults.size()));
}

MidiAssignMap* HB_PreferencesView::getMidiAssignMap()
{
    if (!mMidiAssignMap) mMidiAssignMap = std::make_unique<MidiAssignMap>();
    return mMidiAssignMap.get();
}
