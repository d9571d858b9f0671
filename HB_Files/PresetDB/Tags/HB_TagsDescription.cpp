/*
 * Holds the tag catalogue in memory and translates between tag ids, names and the tags stored in a
 * preset. A description owns its groups and each group owns its tags; lookups are linear searches
 * that return pointers into these objects, or null when nothing fits. An id is resolved by finding
 * a group whose id range covers it and then searching that group. Names are matched through a
 * comparison function returning 0 for equality, with alternative names as the second choice.
 */
#include "PresetDB/Tags/HB_TagsDescription.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "NKS/NKS_Mapping.h"

#include <algorithm>
#include <cstring>

namespace HB_Presets
{

// The expression is a regular expression, hence separators written as classes such as "[/]".
// Trimming after the split lets "Low / Deep" give "Low" and "Deep".
std::vector<std::string> splitAndTrim(const std::string& text, const std::string& expression)
{
    std::vector<std::string> pieces = HB_STD::splitByRegex(text, expression);
    for (std::string& piece : pieces)
        piece = HB_STD::trim(piece, true);
    return pieces;
}

} // namespace HB_Presets

namespace HB_Tags
{

// ---------------------------------------------------------------------------------------------
// TagGroup

TagGroup::TagGroup(int64_t tagGroupID_, std::string name_, std::string displayName_, int32_t mode_,
                   const std::optional<std::string>& altNameText, std::optional<int64_t> parentID_)
    : tagGroupID(tagGroupID_), name(std::move(name_)), displayName(std::move(displayName_)), mode(mode_),
      parentID(parentID_)
{
    if (altNameText) altNames = HB_Presets::splitAndTrim(*altNameText, "[/]");
}

// Widens the id range along with the list, so tags should be added through this method. The id is
// read before the move, which may leave the source tag changed. The range can cover ids the group
// does not have.
void TagGroup::addTag(Tag tag)
{
    firstTagID = std::min(firstTagID, tag.tagID);
    lastTagID = std::max(lastTagID, tag.tagID);
    tags.push_back(std::move(tag));
}

const Tag* TagGroup::findTagByAltName(const std::string& text, Compare compare) const
{
    for (const Tag& tag : tags)
        for (const std::string& alt : tag.altNames)
            if (compare(alt.c_str(), text.c_str()) == 0) return &tag;
    return nullptr;
}

// All proper names are tried before any alternative name, so a tag with the alternative name "Sub"
// does not hide a later tag really called "Sub".
const Tag* TagGroup::findTag(const std::string& text, Compare compare) const
{
    for (const Tag& tag : tags)
        if (compare(tag.name.c_str(), text.c_str()) == 0) return &tag;
    return findTagByAltName(text, compare);
}

const Tag* TagGroup::findTagByID(int64_t tagID) const
{
    for (const Tag& tag : tags)
        if (tag.tagID == tagID) return &tag;
    return nullptr;
}

// Returns a new tag because its name is composed, for example "Bass:Sub"; the alternative names
// are left out. An unknown id gives a default-constructed tag.
Tag TagGroup::getQualifiedTag(int64_t tagID) const
{
    const Tag* tag = findTagByID(tagID);
    if (!tag) return {};
    return {tag->tagID, name + ":" + tag->name, {}};
}

// ---------------------------------------------------------------------------------------------
// Description

Description::Description() = default;
Description::~Description() = default;
Description::Description(Description&& other) noexcept = default;
Description& Description::operator=(Description&& other) noexcept
{
    mNKSMapping = std::move(other.mNKSMapping);
    mGroups = std::move(other.mGroups);
    // Clearing leaves the source with no groups. The groups live behind unique_ptr, so they keep
    // their addresses and now belong to this object.
    other.mGroups.clear();
    NKSKind = other.NKSKind;
    NKSVersion = other.NKSVersion;
    displaysGroups = other.displaysGroups;
    return *this;
}

// Each group is allocated on its own, so the returned reference and earlier group pointers stay
// valid while more groups are added.
TagGroup& Description::addGroup(TagGroup group)
{
    mGroups.push_back(std::make_unique<TagGroup>(std::move(group)));
    return *mGroups.back();
}

const TagGroup* Description::findGroup(const std::string& text, Compare compare) const
{
    for (const auto& group : mGroups)
        if (compare(group->name.c_str(), text.c_str()) == 0) return group.get();
    return nullptr;
}

// The comparison is exact and case-sensitive, covers groups of every level, and the first match in
// insertion order wins.
const TagGroup* Description::findGroupByAltName(const std::string& text) const
{
    for (const auto& group : mGroups)
        if (std::find(group->altNames.begin(), group->altNames.end(), text) != group->altNames.end())
            return group.get();
    return nullptr;
}

const TagGroup* Description::findGroupByNameOrAlt(const std::string& text) const
{
    const TagGroup* group = findGroup(text, std::strcmp);
    return group ? group : findGroupByAltName(text);
}

const TagGroup* Description::findGroupByID(int64_t tagGroupID) const
{
    for (const auto& group : mGroups)
        if (group->tagGroupID == tagGroupID) return group.get();
    return nullptr;
}

const TagGroup* Description::findChildGroupForTag(int64_t tagID) const
{
    for (const auto& group : mGroups)
        if (isChildGroup(*group) && group->holdsInRange(tagID)) return group.get();
    return nullptr;
}

// Child groups are asked before top-level ones, so a child wins if both ranges cover the id.
const TagGroup* Description::findGroupForTag(int64_t tagID) const
{
    if (const TagGroup* child = findChildGroupForTag(tagID)) return child;
    for (const auto& group : mGroups)
        if (!isChildGroup(*group) && group->holdsInRange(tagID)) return group.get();
    return nullptr;
}

// A range match does not prove that the tag exists, so the search within the group can still give
// null.
const Tag* Description::findTagByID(int64_t tagID) const
{
    const TagGroup* group = findGroupForTag(tagID);
    return group ? group->findTagByID(tagID) : nullptr;
}

bool Description::hasChildGroups(int64_t tagGroupID) const
{
    return std::any_of(mGroups.begin(), mGroups.end(),
                       [&](const auto& group) { return group->isChildOf(tagGroupID); });
}

std::vector<const TagGroup*> Description::getChildGroups(const TagGroup& parent) const
{
    std::vector<const TagGroup*> children;
    for (const auto& group : mGroups)
        if (group->isChildOf(parent.tagGroupID)) children.push_back(group.get());
    return children;
}

// A group with tags of its own is counted by those, even if it also has children; only a group
// without tags is counted by its children.
int32_t Description::getChildCount(const TagGroup& group) const
{
    if (!group.tags.empty()) return static_cast<int32_t>(group.tags.size());
    return static_cast<int32_t>(getChildGroups(group).size());
}

// Gives the last index in the largest child: children with 3 and 5 tags give 4. The result 0 means
// one tag at most, or no children at all.
int32_t Description::getMaxChildTagIndex(const TagGroup& group) const
{
    size_t most = 0;
    for (const TagGroup* child : getChildGroups(group))
        most = std::max(most, child->tags.size());
    return most == 0 ? 0 : static_cast<int32_t>(most) - 1;
}

std::string Description::getTagName(int64_t tagID, NameMode mode) const
{
    const TagGroup* group = findGroupForTag(tagID);
    const Tag* tag = group ? group->findTagByID(tagID) : nullptr;
    if (!tag) return {};
    if (mode == Alternative) return tag->getAltName();
    // Only tags of child groups are prefixed. Tag "Sub" in child "Bass" reads "Bass:Sub", while
    // the category's own tag reads "Bass" and not "Bass:Bass".
    if (mode == Qualified && isChildGroup(*group))
        return group->name == tag->name ? group->name : group->name + ":" + tag->name;
    return tag->name;
}

std::string Description::getTagNames(const std::vector<int64_t>& tagIDs) const
{
    std::string names;
    for (size_t i = 0; i < tagIDs.size(); ++i)
    {
        if (i > 0) names += ", ";
        names += getTagName(tagIDs[i], Qualified);
    }
    return names;
}

const Tag* Description::findTagInGroupNamed(const std::string& groupName, const std::string& tagName,
                                            Compare compare) const
{
    const TagGroup* group = findGroup(groupName, compare);
    return group ? group->findTag(tagName, compare) : nullptr;
}

// The number of parts separated by colons selects the search. A bare name may give several ids,
// one at most per group, while "Bass:Sub" and "Category:Bass:Sub" give one id or none. Any other
// number of parts finds nothing.
std::vector<int64_t> Description::findTagIDs(const std::string& text, Compare compare) const
{
    const std::vector<std::string> pieces = HB_STD::splitByRegex(text, "[:]");
    const Tag* tag = nullptr;
    switch (pieces.size())
    {
    case 1:
    {
        std::vector<int64_t> ids;
        for (const auto& group : mGroups)
            if (const Tag* found = group->findTag(pieces[0], compare)) ids.push_back(found->tagID);
        return ids;
    }
    case 2:
        // The group is matched by its name only; alternative names count just for the tag.
        tag = findTagInGroupNamed(pieces[0], pieces[1], compare);
        break;
    case 3:
        if (compare(pieces[0].c_str(), "Category") == 0 || compare(pieces[0].c_str(), "Cat") == 0)
            tag = findTagInGroupNamed(pieces[1], pieces[2], compare);
        break;
    default:
        break;
    }
    return tag ? std::vector<int64_t>{tag->tagID} : std::vector<int64_t>{};
}

std::vector<int64_t> Description::parseTagNames(const std::string& text, const TagGroup& group) const
{
    // If the group has children, each piece names a group first; otherwise it names a tag of the
    // group itself.
    const bool byGroups = hasChildGroups(group.tagGroupID);
    std::vector<int64_t> ids;
    for (const std::string& piece : HB_Presets::splitAndTrim(text, "[,]"))
    {
        const Tag* tag = nullptr;
        if (!byGroups)
            tag = group.findTag(piece, std::strcmp);
        else
        {
            // Without a colon, find gives npos and substr returns the whole piece. "Bass" then
            // selects that group's first tag, which is the category's own tag when categories are
            // entered as tags; "Bass:Sub" searches the group for "Sub".
            const size_t colon = piece.find(':');
            const TagGroup* named = findGroupByNameOrAlt(piece.substr(0, colon));
            if (named && colon == std::string::npos)
                tag = named->tags.empty() ? nullptr : &named->tags.front();
            else if (named)
                tag = named->findTag(piece.substr(colon + 1), std::strcmp);
        }
        // Names that match nothing are dropped without a message.
        if (tag) ids.push_back(tag->tagID);
    }
    // unique removes only equal neighbours, so the ids are sorted first: 30001, 30000, 30001
    // becomes 30000, 30001. The order of the text is lost.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The name must be unambiguous: if several groups have a match, the count is logged and no id is
// returned.
std::optional<int64_t> Description::getShowcaseTagID() const
{
    const std::vector<int64_t> ids = findTagIDs("Showcase", std::strcmp);
    if (ids.size() == 1) return ids.front();
    if (ids.size() > 1)
        HB_STD::debugPrintFmt("ERROR[HB_Tags::Description::getShowcaseTagID]: Multiple Tags with Name "
                              "'Showcase' found (count:{}).",
                              ids.size());
    return std::nullopt;
}

std::vector<Tag> Description::getPresetTagsOfGroup(int64_t tagGroupID,
                                                   const HB_Presets::MetaData& metaData) const
{
    std::vector<Tag> result;
    // The preset's tags are keyed by the group that directly holds them. For a parent, the entries
    // of its children are therefore gathered in group order, with qualified names to tell the
    // children apart.
    if (hasChildGroups(tagGroupID))
    {
        for (const auto& group : mGroups)
        {
            if (!group->isChildOf(tagGroupID)) continue;
            const auto entry = metaData.tags.find(group->tagGroupID);
            if (entry == metaData.tags.end()) continue;
            for (int64_t id : entry->second)
                result.push_back(group->getQualifiedTag(id));
        }
        return result;
    }
    // A group without children gives its tags under their plain names, and ids it does not know
    // are skipped. An unknown group, or one the preset has no entry for, gives an empty list.
    const TagGroup* group = findGroupByID(tagGroupID);
    const auto entry = metaData.tags.find(tagGroupID);
    if (!group || entry == metaData.tags.end()) return result;
    for (int64_t id : entry->second)
        if (const Tag* tag = group->findTagByID(id)) result.push_back(*tag);
    return result;
}

} // namespace HB_Tags
