#pragma once
/* HB_BoundedStringMap: an ordered key -> value map of texts that never holds more than a fixed
   number of entries and travels as one line of text. The patch wires keep their colours in one
   (key = wire key, value = colour index) and store its text form with the patch.

   Text form: entries in key order joined by ':', each "key>value"; in keys and values '>' is
   written "\>" and ':' "\:". A backslash itself is not escaped, so the form loses data at the
   edges: a key ending in '\' makes its '>' look escaped (the entry cannot be read back), and a
   value ending in '\' makes the following ':' look escaped (the next entry is swallowed into the
   value). Stored patches rely on this exact form, so it stays; the keys and colour indexes the
   wires write never end in a backslash.

   GUI thread only; no lock. */

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class HB_BoundedStringMap
{
  public:
    explicit HB_BoundedStringMap(int32_t maxEntries) : mMaxEntries(maxEntries < 0 ? 0 : maxEntries) {}

    bool contains(const std::string& key) const { return mEntries.count(key) != 0; }
    // Empty for an absent key (ask contains to tell it from an empty value).
    std::string get(const std::string& key) const;
    bool containsValue(const std::string& value) const;
    // The first key, in key order, whose value equals value byte for byte; empty when none.
    std::string getKeyForValue(const std::string& value) const;
    std::vector<std::string> getKeys() const;
    int32_t size() const { return static_cast<int32_t>(mEntries.size()); }
    int32_t maxEntries() const { return mMaxEntries; }

    // A new key beyond the limit is refused with a log line; false then.
    bool set(const std::string& key, const std::string& value);
    void remove(const std::string& key) { mEntries.erase(key); }
    void clear() { mEntries.clear(); }

    std::string toString() const;
    // Replaces the content by the entries of text; bad entries are logged and skipped.
    void fromString(const std::string& text);

  private:
    void parseEntry(const std::string& entry);

    int32_t mMaxEntries;
    std::map<std::string, std::string> mEntries; // byte order of the keys
};
