#pragma once
/* HB_ValueMenu: named lists of {value, text} entries for menu-like parameters (modulation-source
   selectors, the scope's trace sources). A parameter names its menu; an editor shows, for the
   parameter's value, the text of the entry holding that value. A negative value marks a heading
   or separator, which stepping skips.

   Menus live in one process-wide registry, keyed by name and an optional owner (the product
   name); a lookup with an empty owner matches only a menu registered without one. Menus are
   registered while the product's tables are built and never change or move afterwards, so a
   returned pointer stays valid for the process.

   Threads: registration and lookup take the registry's mutex; they run on main and editor
   threads, never on the audio thread. A menu's entries are read without a lock. */

#include <cstdint>
#include <string>
#include <vector>

struct HB_ValueMenuEntry
{
    int32_t value; // negative: heading or separator
    char text[28]; // zero-terminated, cut to 27 characters
};

class HB_ValueMenu
{
  public:
    // Both copy the entries and return the stored menu. A second registration of the same name
    // and owner is logged and returns the menu registered first, unchanged.
    static const HB_ValueMenu* add(const char* name, const std::vector<HB_ValueMenuEntry>& entries);
    static const HB_ValueMenu* addForOwner(const char* name, const char* owner,
                                           const std::vector<HB_ValueMenuEntry>& entries);
    // The menu with that name and owner (null or "" for none), or null.
    static const HB_ValueMenu* lookup(const char* name, const char* owner);
    // The entry whose text best matches a typed text, or null: its first character must equal the
    // typed first character and the typed characters must follow in order (ignoring case). An
    // exact match wins over a prefix, a prefix over a scattered match; ties go to menu order.
    // Separators never match.
    static const HB_ValueMenuEntry* findBestMatch(const HB_ValueMenu* menu, const char* text);

    // The first entry holding value, or null.
    const HB_ValueMenuEntry* find(int32_t value) const;
    // The entry after (before) the first one holding value, skipping separators; null at the end
    // or when no entry holds value.
    const HB_ValueMenuEntry* next(int32_t value) const;
    const HB_ValueMenuEntry* previous(int32_t value) const;

    const std::string& getName() const { return mName; }
    const std::string& getOwner() const { return mOwner; }
    const HB_ValueMenuEntry* getEntries() const { return mEntries.data(); }
    int32_t getCount() const { return static_cast<int32_t>(mEntries.size()); }

    HB_ValueMenu(std::string name, std::string owner, std::vector<HB_ValueMenuEntry> entries);

  private:
    int32_t indexOf(int32_t value) const;

    std::string mName;
    std::string mOwner; // empty: registered without an owner
    std::vector<HB_ValueMenuEntry> mEntries;
};
