/*
 * Looks up and sets dictionary members by key. The getters go through member, then test the kind
 * held, so a wrong shape ends as null or nullopt and not as an exception. Returned pointers lead
 * into the dictionary and last only as long as the entry does.
 */
#include "Platform/ausdk/AUPlist.h"

#include <cmath>


namespace ausdk
{

const PlistDictionary* Plist::asDictionary() const
{
    const auto* held = std::get_if<std::shared_ptr<PlistDictionary>>(&value);
    return held ? held->get() : nullptr;
}

// Copies of a Plist share one dictionary through the shared_ptr, so a set on one copy shows in the
// other.
PlistDictionary* Plist::asDictionary()
{
    auto* held = std::get_if<std::shared_ptr<PlistDictionary>>(&value);
    return held ? held->get() : nullptr;
}

namespace
{
const Plist* member(const Plist& list, const std::string& key)
{
    const PlistDictionary* dictionary = list.asDictionary();
    if (!dictionary) return nullptr;
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &found->second;
}
} // namespace

bool Plist::has(const std::string& key) const
{
    return member(*this, key) != nullptr;
}

std::optional<double> Plist::getNumber(const std::string& key) const
{
    const Plist* found = member(*this, key);
    const double* number = found ? std::get_if<double>(&found->value) : nullptr;
    if (!number) return std::nullopt;
    return *number;
}

std::optional<int32_t> Plist::getInt32(const std::string& key) const
{
    const std::optional<double> number = getNumber(key);
    // four-character codes arrive as unsigned 32-bit numbers
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number || *number < -2147483648.0 ||
        *number > 4294967295.0)
        return std::nullopt;
    // The step through int64_t is needed because a double above 2147483647 does not fit int32_t.
    // Narrowing then keeps the low 32 bits: 4294967295 becomes -1, and 5 stays 5.
    return static_cast<int32_t>(static_cast<int64_t>(*number));
}

const std::string* Plist::getText(const std::string& key) const
{
    const Plist* found = member(*this, key);
    return found ? std::get_if<std::string>(&found->value) : nullptr;
}

const PlistData* Plist::getData(const std::string& key) const
{
    const Plist* found = member(*this, key);
    return found ? std::get_if<PlistData>(&found->value) : nullptr;
}

const Plist* Plist::getDictionary(const std::string& key) const
{
    const Plist* found = member(*this, key);
    // Answers the Plist and not the map, so the getters can be used on the result for nested
    // look-ups.
    return found && found->asDictionary() ? found : nullptr;
}

void Plist::set(const std::string& key, Plist member)
{
    // Replaces an existing member; on any other kind of value the call does nothing.
    if (PlistDictionary* dictionary = asDictionary()) (*dictionary)[key] = std::move(member);
}

} // namespace ausdk
