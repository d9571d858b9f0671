/*
 * Collects a preset's quoted meta values, has the mapping turn its categories, features and
 * characters into types and modes, and writes the outcome to the preset data. The work has two
 * halves: convert first gathers and filters in local lists, then checks the record, and touches
 * the data only after that check. Free text goes from getMetaValue through unescaping to line end
 * clean-up, in that order. The helpers share no state and work on what they are passed.
 */
#include "NKS/NKS_PresetConverter.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "NKS/NKS_Data.h"
#include "NKS/NKS_Types.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <algorithm>
#include <cstring>

namespace NKS_PresetConverter
{
namespace
{

// The sequence in from must be two characters long, because the replacement cuts exactly two. The
// search resumes after the character just written, so that character is not matched again.
void replaceAll(std::string& text, const char* from, char to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        text.replace(at, 2, 1, to);
}

// Lone carriage returns become line feeds; a CR-LF pair and a CR after an original LF stay.
void normaliseLineEnds(std::string& text)
{
    // Tracks the character as it was read, not as rewritten. So "\r\r" becomes "\n\n": the first
    // CR turns into LF but does not count as an original one for the second.
    bool previousWasOriginalLF = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r')
        {
            const bool pairs = i + 1 < text.size() && text[i + 1] == '\n';
            if (!pairs && !previousWasOriginalLF) text[i] = '\n';
            previousWasOriginalLF = false;
        }
        else
            previousWasOriginalLF = c == '\n';
    }
}

std::vector<std::string> parseTagList(const std::string& value)
{
    if (value.empty()) return {};
    return HB_STD::trimEach(HB_STD::split(value, ',', '\\', true), false, true);
}

template <class T> void sortUnique(std::vector<T>& list)
{
    // std::unique drops only neighbouring duplicates, hence the sort before it.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool passesChecks(const PresetInfo& info)
{
    // The chain needs one to three entries. The preset's own bank counts too, so a record that
    // arrives with three entries and gains a bank fails.
    return !info.name.empty() && !info.vendor.empty() &&
           (info.deviceType == "INST" || info.deviceType == "FX") && !info.bankChain.empty() &&
           info.bankChain.size() <= 3 && !info.bankChain.front().empty();
}

} // namespace

std::string getMetaValue(const std::string& key, const std::string& text)
{
    size_t header = text.find("@meta");
    if (header == std::string::npos) header = text.find("@Meta");
    if (header == std::string::npos) return {};
    // Only the first match after the header is tried; if no quoted value follows it, the result is
    // empty.
    const size_t keyAt = text.find(key, header);
    if (keyAt == std::string::npos) return {};
    size_t at = keyAt + key.size();
    while (at < text.size())
    {
        // Skips control characters, spaces and bytes outside ASCII between key and quote. A zero
        // byte ends the skipping.
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte >= 1 && byte <= 32) || byte >= 128)
            ++at;
        else
            break;
    }
    if (at >= text.size() || text[at] != '\'') return {};
    const size_t start = ++at;
    // An escaped quote does not close the value, and its backslash stays in the result: 'It\'s'
    // yields It\'s, which unescapeMetaText later turns into It's.
    for (; at < text.size(); ++at)
        if (text[at] == '\'' && text[at - 1] != '\\') return text.substr(start, at - start);
    return {};
}

void unescapeMetaText(std::string& text)
{
    // These replacements must precede the loop, which drops the backslashes that are left and
    // would turn \n into a plain n.
    replaceAll(text, "\\r", '\r');
    replaceAll(text, "\\n", '\n');
    replaceAll(text, "\\t", '\t');
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\') ++i; // keeps the next character as it is
        // The second bounds check covers a backslash at the very end, which is dropped.
        if (i < text.size()) out.push_back(text[i]);
    }
    text = std::move(out);
}

std::vector<NKS_Pair> parseCategories(const std::string& value, bool isEffect, const std::string& presetName)
{
    std::vector<NKS_Pair> pairs;
    for (const std::string& entry : HB_STD::trimEach(HB_STD::split(value, ',', '\\', true), false, false))
    {
        const auto parts = HB_STD::trimEach(HB_STD::split(entry, ':', '\\', true), false, false);
        if (parts.empty()) continue;
        // An instrument entry may lack a sub-tag: "Bass" gives ("Bass", ""). An effect entry needs
        // exactly two differing parts, so "Reverb:Hall" is kept and "Reverb:Reverb" is skipped
        // with a warning.
        if (!isEffect)
            pairs.emplace_back(parts[0], parts.size() > 1 ? parts[1] : std::string());
        else if (parts.size() == 2 && parts[0] != parts[1])
            pairs.emplace_back(parts[0], parts[1]);
        else
            HB_STD::debugPrintFmt(
                "Warning: NKSFX Export for preset '{}' skips unallowed Category Tag '{}' without Sub-Tag.",
                presetName, parts[0]);
    }
    return pairs;
}

bool convert(NKS_Data* data, PresetInfo& info, const NKS_Mapping* mapping, const void* state,
             size_t stateSize, const HB_Tags::Description& tags)
{
    if (!data)
    {
        HB_STD::debugPrint("NKS_PresetConverter error, NKS_DATA pointer is NULL)");
        return false;
    }
    const bool isEffect = tags.NKSKind == 1;
    const char* bytes = static_cast<const char*>(state);
    // The searchable text ends at the first zero byte or at stateSize, while setPluginState below
    // still gets the full size.
    const std::string text(bytes, stateSize ? strnlen(bytes, stateSize) : 0);

    std::vector<NKS_Pair> types = mapping ? mapping->getPreDefinedTypes() : std::vector<NKS_Pair>();
    NKS_Names modes = mapping ? mapping->getPreDefinedModes() : NKS_Names();

    const std::string bank = getMetaValue("Bank:", text);
    if (!bank.empty()) info.bankChain.push_back(bank);
    const std::string author = getMetaValue("Author:", text);

    std::string comment = getMetaValue("Description:", text);
    HB_STD::debugPrint("description %s", comment.c_str());
    unescapeMetaText(comment);
    std::string usage = getMetaValue("Usage:", text);
    HB_STD::debugPrint("usage %s", usage.c_str());
    unescapeMetaText(usage);
    if (!comment.empty()) comment += "\n\n";
    comment += usage;
    // Has to follow the unescaping, which can itself create carriage returns from \r.
    normaliseLineEnds(comment);

    std::vector<NKS_Pair> categories;
    const std::string categoryValue = getMetaValue("Categories:", text);
    if (categoryValue.empty())
        HB_STD::debugPrint("ALERT! NKS Preset Without Categories");
    else
        categories = parseCategories(categoryValue, isEffect, info.name);
    const NKS_Names features = parseTagList(getMetaValue("Features:", text));
    const NKS_Names characters = parseTagList(getMetaValue("Character:", text));

    if (mapping)
    {
        for (const NKS_Pair& category : categories)
        {
            auto mapped = mapping->getTypes(category, features, characters, tags);
            types.insert(types.end(), mapped.begin(), mapped.end());
        }
        sortUnique(types);
        // The predefined types went into the same list, so they are filtered as well as the mapped
        // ones.
        std::erase_if(types, [&](const NKS_Pair& t)
                      { return !isCorrectNKSType(t.first, t.second, isEffect, tags.NKSVersion); });

        const auto append = [&modes](const NKS_Names& more)
        { modes.insert(modes.end(), more.begin(), more.end()); };
        for (const std::string& feature : features)
            append(mapping->getFeatureModes(feature, features, characters, tags));
        for (const NKS_Pair& category : categories)
            append(mapping->getCategoryModes(category, features, characters, tags));
        for (const std::string& character : characters)
            append(mapping->getCharacterModes(character, features, characters, tags));
        sortUnique(modes);
        std::erase_if(modes,
                      [&](const std::string& m) { return !isCorrectNKSMode(m, isEffect, tags.NKSVersion); });
    }
    // Comes after the filter, so at least one type is written even if none survived or there is no
    // mapping.
    if (types.empty()) types.emplace_back("Synth Misc", "");

    // Placed after the bank was added, as that may be the only chain entry, and before the first
    // write to data.
    if (!passesChecks(info)) return false;

    data->setSoundInfoString(&NISI::name, info.name);
    data->setSoundInfoString(&NISI::vendor, info.vendor);
    data->setSoundInfoString(&NISI::deviceType, info.deviceType);
    for (const std::string& entry : info.bankChain)
    {
        // The first empty entry ends the chain: {"A", "", "C"} writes only "A".
        if (entry.empty()) break;
        data->addBankChainEntry(entry);
    }
    if (!author.empty()) data->setSoundInfoString(&NISI::author, author);
    if (!comment.empty()) data->setSoundInfoString(&NISI::comment, comment);
    for (const NKS_Pair& type : types)
    {
        if (type.second.empty())
            data->addType(type.first);
        else
            data->addType(type.first, type.second);
    }
    for (const std::string& mode : modes)
        data->addMode(mode);
    if (text.find("AT = ") != std::string::npos) data->addMode("Poly Aftertouch");
    data->setPluginState(state, stateSize);
    return true;
}

} // namespace NKS_PresetConverter
