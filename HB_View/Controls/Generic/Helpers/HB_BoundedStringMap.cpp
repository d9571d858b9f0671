/*
 * Keeps the entries in a sorted map and turns them into one line of text and back. New keys enter
 * through set, which enforces the entry limit for callers and for parsed text alike. toString
 * escapes both separators and joins the entries; fromString clears the map, cuts the text at
 * unescaped ':' and lets parseEntry split each piece at its first unescaped '>'.
 */
#include "Controls/Generic/Helpers/HB_BoundedStringMap.h"

#include "Core/Log/HB_STD_Log.h"

namespace
{

// Every occurrence, left to right; scanning resumes behind the inserted text.
std::string replaceAll(std::string text, const std::string& pattern, const std::string& replacement)
{
    // Resuming behind the replacement is what ends the loop: "\:" itself contains ':', so a rescan
    // would find it again forever.
    for (size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
    return text;
}

std::string escaped(const std::string& text)
{
    return replaceAll(replaceAll(text, ">", "\\>"), ":", "\\:");
}

std::string unescaped(const std::string& text)
{
    return replaceAll(replaceAll(text, "\\>", ">"), "\\:", ":");
}

// The first separator that is neither the first character nor behind a backslash.
size_t findSeparator(const std::string& text, char separator)
{
    // Starting at 1 keeps text[at - 1] valid, and an empty text simply finds nothing. In "a\:b:c"
    // the ':' at 2 is passed over and 4 is returned.
    for (size_t at = text.find(separator, 1); at != std::string::npos; at = text.find(separator, at + 1))
        if (text[at - 1] != '\\') return at;
    return std::string::npos;
}

} // namespace

std::string HB_BoundedStringMap::get(const std::string& key) const
{
    const auto found = mEntries.find(key);
    return found == mEntries.end() ? std::string() : found->second;
}

bool HB_BoundedStringMap::containsValue(const std::string& value) const
{
    for (const auto& [key, entry] : mEntries)
        if (entry == value) return true;
    return false;
}

std::string HB_BoundedStringMap::getKeyForValue(const std::string& value) const
{
    for (const auto& [key, entry] : mEntries)
        if (entry == value) return key;
    return {};
}

std::vector<std::string> HB_BoundedStringMap::getKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(mEntries.size());
    for (const auto& entry : mEntries)
        keys.push_back(entry.first);
    return keys;
}

bool HB_BoundedStringMap::set(const std::string& key, const std::string& value)
{
    // Looked up before the limit is tested, so a full map still takes new values for the keys it
    // has.
    if (auto found = mEntries.find(key); found != mEntries.end())
    {
        found->second = value;
        return true;
    }
    if (static_cast<int32_t>(mEntries.size()) >= mMaxEntries)
    {
        HB_STD::debugPrint("can't add new entry. max size of %d entries reached.", mMaxEntries);
        return false;
    }
    mEntries.emplace(key, value);
    return true;
}

std::string HB_BoundedStringMap::toString() const
{
    std::string text;
    for (const auto& [key, value] : mEntries)
    {
        if (!text.empty()) text += ':';
        text += escaped(key) + '>' + escaped(value);
    }
    return text;
}

void HB_BoundedStringMap::fromString(const std::string& text)
{
    mEntries.clear();
    std::string rest = text;
    while (!rest.empty())
    {
        // "a>1:b>2" is cut at 3: "a>1" is parsed, "b>2" remains and goes through the branch for
        // the last entry. A key that occurs twice keeps its later value.
        const size_t separator = findSeparator(rest, ':');
        if (separator == std::string::npos)
        {
            parseEntry(rest);
            return;
        }
        parseEntry(rest.substr(0, separator));
        rest.erase(0, separator + 1);
    }
}

void HB_BoundedStringMap::parseEntry(const std::string& entry)
{
    // The split comes before unescaping; afterwards an escaped '>' inside the key could not be
    // told from the real one.
    const size_t arrow = findSeparator(entry, '>');
    if (arrow == std::string::npos)
    {
        HB_STD::debugPrint("parser error: can't find '>' in string %s", entry.c_str());
        return;
    }
    const std::string value = entry.substr(arrow + 1);
    if (value.empty())
    {
        HB_STD::debugPrint("error: key or value is empty!");
        return;
    }
    set(unescaped(entry.substr(0, arrow)), unescaped(value));
}
