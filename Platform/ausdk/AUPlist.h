#pragma once
/* The class-info property list of the Audio Unit stand-in: a value that is a number, a text,
   data or a dictionary of such values, as hosts save and restore an instance. A restore reads it
   as untrusted: every getter checks the kind and answers nothing for a missing or other kind. */

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ausdk
{

struct Plist;
using PlistDictionary = std::map<std::string, Plist>;
using PlistData = std::vector<uint8_t>;

struct Plist
{
    std::variant<std::monostate, double, std::string, PlistData, std::shared_ptr<PlistDictionary>> value;

    static Plist number(double n) { return Plist{n}; }
    static Plist text(std::string s) { return Plist{std::move(s)}; }
    static Plist data(PlistData d) { return Plist{std::move(d)}; }
    static Plist dictionary(PlistDictionary d = {}) { return Plist{std::make_shared<PlistDictionary>(std::move(d))}; }

    const PlistDictionary* asDictionary() const;
    PlistDictionary* asDictionary();
    // A member of a dictionary, when this is one and holds the key with that kind.
    bool has(const std::string& key) const;
    std::optional<double> getNumber(const std::string& key) const;
    std::optional<int32_t> getInt32(const std::string& key) const; // a whole number in range
    const std::string* getText(const std::string& key) const;
    const PlistData* getData(const std::string& key) const;
    const Plist* getDictionary(const std::string& key) const;
    void set(const std::string& key, Plist member); // only on a dictionary
};

} // namespace ausdk
