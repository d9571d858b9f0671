/*
 * Stores lists of NKS types and modes under the product's own tag names and looks them up again.
 * The add methods and the getters pass their keys through the same resolve functions, so both
 * sides meet at one spelling. Type lists are split over three maps by map type, and getTypes joins
 * two of them. Lists keep insertion order and duplicates.
 */
#include "NKS/NKS_Mapping.h"

#include "PresetDB/Tags/HB_TagsDescription.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{

// Uses find because operator[] is not available on a const map; a missing key leaves the list as
// it was.
template <typename Key, typename Value>
void appendTo(std::vector<Value>& list, const std::map<Key, std::vector<Value>>& map, const Key& key)
{
    const auto found = map.find(key);
    if (found != map.end()) list.insert(list.end(), found->second.begin(), found->second.end());
}

template <typename Key, typename Value>
std::vector<Value> copyOf(const std::map<Key, std::vector<Value>>& map, const Key& key)
{
    std::vector<Value> list;
    appendTo(list, map, key);
    return list;
}

// The pair resolved, or nothing when it does not name a group's tag.
std::optional<NKS_Pair> resolved(const NKS_Pair& pair, const HB_Tags::Description& tags)
{
    // Works on a copy because resolveCategory may replace the category and still fail; the
    // caller's pair never shows a half-resolved state.
    NKS_Pair names = pair;
    if (!resolveCategory(names.first, names.second, tags)) return std::nullopt;
    return names;
}

std::optional<std::string> resolvedTag(const std::string& name, const HB_Tags::TagGroup* group)
{
    std::string tag = name;
    if (!resolveTag(tag, group)) return std::nullopt;
    return tag;
}

} // namespace

bool resolveTag(std::string& name, const HB_Tags::TagGroup* group)
{
    // Callers pass the result of a group lookup straight in, so a null group counts as a tag that
    // was not found. The name changes only on success.
    if (!group) return false;
    const HB_Tags::Tag* tag = group->findTag(name, std::strcmp);
    if (!tag) return false;
    name = tag->name;
    return true;
}

bool resolveCategory(std::string& category, std::string& subCategory, const HB_Tags::Description& tags)
{
    const HB_Tags::TagGroup* group = tags.findGroupByNameOrAlt(category);
    if (!group) return false;
    category = group->name;
    return resolveTag(subCategory, group);
}

// With features holding the tag's own name "Mono", the result is the list of map type 1 appended
// to that of map type 0; otherwise the list of type 2 is appended. If the "Features" group or its
// "Mono" tag does not exist, the preset counts as poly. An unresolved category returns an empty
// list.
std::vector<NKS_Pair> NKS_DefaultMapping::getTypes(const NKS_Pair& category, const NKS_Names& features,
                                                   const NKS_Names&, const HB_Tags::Description& tags) const
{
    const std::optional<NKS_Pair> key = resolved(category, tags);
    if (!key) return {};
    std::vector<NKS_Pair> types = copyOf(mCategoryTypes[0], *key);
    // the preset's features are compared as given: an alternative spelling of "Mono" is not mono
    const std::optional<std::string> mono = resolvedTag("Mono", tags.findGroup("Features", std::strcmp));
    const bool isMono = mono && std::find(features.begin(), features.end(), *mono) != features.end();
    appendTo(types, mCategoryTypes[isMono ? 1 : 2], *key);
    return types;
}

NKS_Names NKS_DefaultMapping::getCategoryModes(const NKS_Pair& category, const NKS_Names&, const NKS_Names&,
                                               const HB_Tags::Description& tags) const
{
    const std::optional<NKS_Pair> key = resolved(category, tags);
    return key ? copyOf(mCategoryModes, *key) : NKS_Names{};
}

// The group is looked up on each call, and a missing "Features" group gives an empty list through
// resolveTag's null check.
NKS_Names NKS_DefaultMapping::getFeatureModes(const std::string& feature, const NKS_Names&, const NKS_Names&,
                                              const HB_Tags::Description& tags) const
{
    const std::optional<std::string> key = resolvedTag(feature, tags.findGroup("Features", std::strcmp));
    return key ? copyOf(mFeatureModes, *key) : NKS_Names{};
}

NKS_Names NKS_DefaultMapping::getCharacterModes(const std::string& character, const NKS_Names&,
                                                const NKS_Names&, const HB_Tags::Description& tags) const
{
    const std::optional<std::string> key = resolvedTag(character, tags.findGroup("Character", std::strcmp));
    return key ? copyOf(mCharacterModes, *key) : NKS_Names{};
}

void NKS_DefaultMapping::addType(int32_t mapType, const std::string& category, const std::string& subCategory,
                                 const std::string& type, const std::string& subType,
                                 const HB_Tags::Description& tags)
{
    const std::optional<NKS_Pair> key = resolved({category, subCategory}, tags);
    // The range check has to come before the cast to size_t, which would turn -1 into a huge
    // index. Returning here also keeps operator[] below from creating an empty entry for refused
    // input.
    if (!key || mapType < 0 || mapType >= static_cast<int32_t>(mCategoryTypes.size())) return;
    mCategoryTypes[static_cast<size_t>(mapType)][*key].emplace_back(type, subType);
}

// Stores under the tag's own name, which is what getFeatureModes searches for. The modes are found
// again only if featuresGroup resolves names as the description's "Features" group does.
void NKS_DefaultMapping::addFeatureMode(const std::string& feature, const std::string& mode,
                                        const HB_Tags::TagGroup* featuresGroup)
{
    if (const std::optional<std::string> key = resolvedTag(feature, featuresGroup))
        mFeatureModes[*key].push_back(mode);
}

void NKS_DefaultMapping::addCharacterMode(const std::string& character, const std::string& mode,
                                          const HB_Tags::TagGroup* characterGroup)
{
    if (const std::optional<std::string> key = resolvedTag(character, characterGroup))
        mCharacterModes[*key].push_back(mode);
}

void NKS_DefaultMapping::addCategoryMode(const std::string& category, const std::string& subCategory,
                                         const std::string& mode, const HB_Tags::Description& tags)
{
    if (const std::optional<NKS_Pair> key = resolved({category, subCategory}, tags))
        mCategoryModes[*key].push_back(mode);
}
