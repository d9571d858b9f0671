/*
 * Keeps the process-wide list of value menus and answers lookups, stepping and typed-text searches
 * on them. Registration copies and terminates the entries, then stores the menu in a heap
 * allocation of its own; registration and lookup both run under one mutex. Searching and stepping
 * work on a menu already in hand and take no lock, which relies on stored menus staying unchanged.
 */
#include "Model/HB_ValueMenu.h"

#include "Core/Log/HB_STD_Log.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace
{

struct ValueMenuRegistry
{
    // Guards the list of menus, not the entries inside them.
    std::mutex mutex;
    // The unique_ptr gives each menu a fixed address, so pointers handed out earlier survive
    // growth of the deque.
    std::deque<std::unique_ptr<HB_ValueMenu>> menus; // registration order; never removed
};

// Built on first use, so no other unit's static initialiser can find it unconstructed.
ValueMenuRegistry& valueMenuRegistry()
{
    static ValueMenuRegistry registry;
    return registry;
}

// The caller must hold registry.mutex. Name and owner compare case-sensitively, unlike the typed
// text in findBestMatch.
const HB_ValueMenu* findLocked(ValueMenuRegistry& registry, const std::string& name, const std::string& owner)
{
    for (const std::unique_ptr<HB_ValueMenu>& menu : registry.menus)
        if (menu->getName() == name && menu->getOwner() == owner) return menu.get();
    return nullptr;
}

// Copies at most 27 bytes and sets the terminator itself, so the strlen calls in matchScore stay
// inside the field even when the caller's text fills all 28 bytes.
HB_ValueMenuEntry sanitizedEntry(const HB_ValueMenuEntry& entry)
{
    HB_ValueMenuEntry copy{entry.value, {}};
    std::memcpy(copy.text, entry.text, sizeof(copy.text) - 1);
    copy.text[sizeof(copy.text) - 1] = 0;
    return copy;
}

bool sameLetter(char a, char b)
{
    // A plain char may be negative for bytes above 127, and tolower is undefined for such values;
    // hence the casts.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// 3 exact, 2 prefix, 1 the typed characters in order, 0 no match (case ignored).
int matchScore(const char* entry, const char* typed)
{
    // An entry with empty text stops here too, because findBestMatch passes on only non-empty
    // typed text.
    if (!sameLetter(entry[0], typed[0])) return 0;
    const size_t typedLength = std::strlen(typed);
    const size_t entryLength = std::strlen(entry);
    size_t common = 0;
    while (common < typedLength && common < entryLength && sameLetter(entry[common], typed[common]))
        ++common;
    if (common == typedLength) return common == entryLength ? 3 : 2;
    // Typed "l1" against "LFO 1" takes the L, passes over F, O and the space, then takes the 1,
    // which scores 1.
    size_t t = 0;
    for (size_t e = 0; e < entryLength && t < typedLength; ++e)
        if (sameLetter(entry[e], typed[t])) ++t;
    return t == typedLength ? 1 : 0;
}

} // namespace

HB_ValueMenu::HB_ValueMenu(std::string name, std::string owner, std::vector<HB_ValueMenuEntry> entries)
    : mName(std::move(name)), mOwner(std::move(owner)), mEntries(std::move(entries))
{
}

const HB_ValueMenu* HB_ValueMenu::add(const char* name, const std::vector<HB_ValueMenuEntry>& entries)
{
    return addForOwner(name, "", entries);
}

const HB_ValueMenu* HB_ValueMenu::addForOwner(const char* name, const char* owner,
                                              const std::vector<HB_ValueMenuEntry>& entries)
{
    if (!name || !*name)
    {
        HB_STD::debugPrint("ERROR: HB_ValueMenu::add without a name");
        return nullptr;
    }
    const std::string ownerText = owner ? owner : "";
    ValueMenuRegistry& registry = valueMenuRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // The check and the insertion share one lock, so two threads adding the same key cannot both
    // store a menu.
    if (const HB_ValueMenu* existing = findLocked(registry, name, ownerText))
    {
        HB_STD::debugPrint("Warning: value menu \"%s\" (owner \"%s\") registered twice", name,
                           ownerText.c_str());
        return existing;
    }
    std::vector<HB_ValueMenuEntry> copies;
    copies.reserve(entries.size());
    for (const HB_ValueMenuEntry& entry : entries)
        copies.push_back(sanitizedEntry(entry));
    registry.menus.push_back(std::make_unique<HB_ValueMenu>(name, ownerText, std::move(copies)));
    return registry.menus.back().get();
}

const HB_ValueMenu* HB_ValueMenu::lookup(const char* name, const char* owner)
{
    if (!name) return nullptr;
    ValueMenuRegistry& registry = valueMenuRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return findLocked(registry, name, owner ? owner : "");
}

const HB_ValueMenuEntry* HB_ValueMenu::findBestMatch(const HB_ValueMenu* menu, const char* text)
{
    if (!menu || !text || !*text) return nullptr;
    const HB_ValueMenuEntry* best = nullptr;
    int bestScore = 0;
    for (const HB_ValueMenuEntry& entry : menu->mEntries)
    {
        if (entry.value < 0) continue;
        const int score = matchScore(entry.text, text);
        // Strictly greater, so a later entry with an equal score does not displace an earlier one.
        if (score > bestScore)
        {
            best = &entry;
            bestScore = score;
        }
    }
    return best;
}

int32_t HB_ValueMenu::indexOf(int32_t value) const
{
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].value == value) return static_cast<int32_t>(i);
    return -1;
}

const HB_ValueMenuEntry* HB_ValueMenu::find(int32_t value) const
{
    const int32_t i = indexOf(value);
    return i >= 0 ? &mEntries[static_cast<size_t>(i)] : nullptr;
}

const HB_ValueMenuEntry* HB_ValueMenu::next(int32_t value) const
{
    const int32_t i = indexOf(value);
    if (i < 0) return nullptr;
    // With the values 1, -1, 2, next(1) passes over the heading and returns the entry holding 2.
    for (size_t k = static_cast<size_t>(i) + 1; k < mEntries.size(); ++k)
        if (mEntries[k].value >= 0) return &mEntries[k];
    return nullptr;
}

const HB_ValueMenuEntry* HB_ValueMenu::previous(int32_t value) const
{
    // The index is signed for the two low cases: an unknown value starts at -2 and the first entry
    // at -1, so the loop does not run and the result is null.
    for (int32_t k = indexOf(value) - 1; k >= 0; --k)
        if (mEntries[static_cast<size_t>(k)].value >= 0) return &mEntries[static_cast<size_t>(k)];
    return nullptr;
}
