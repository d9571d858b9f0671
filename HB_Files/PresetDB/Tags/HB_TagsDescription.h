#pragma once
/* HB_Tags::Description: the in-memory catalogue of the tags presets can carry, read from the
   tags database attached to a preset database. The first group is the favourites group (its tag
   at index i is favourite mark i, 0 the junk mark); the tags of group g have the ids g x 10000 to
   g x 10000 + 9999. A group with a parent is a child group; lookups look one level down only.

   Loaded once, then only read (by the GUI and scan threads): it is replaced whole by moving a
   new description into it. Every lookup is a linear scan in load order, and the first match in
   that order wins. Name lookups that take a compare function accept strcmp or strcasecmp. */

#include "PresetDB/Database/HB_PresetRecords.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NKS_Mapping;

namespace HB_Sqlite
{
class Database;
}

namespace HB_Presets
{
// Splits at every match of the expression and trims white space off each piece; an empty piece
// before a separator stays, none follows one at the end.
std::vector<std::string> splitAndTrim(const std::string& text, const std::string& expression);
} // namespace HB_Presets

namespace HB_Tags
{

using Compare = int (*)(const char*, const char*);

struct Tag
{
    int64_t tagID = -1;
    std::string name;
    std::vector<std::string> altNames;

    std::string getAltName() const { return altNames.empty() ? name : altNames.front(); }
};

class TagGroup
{
  public:
    // The alternative-name text holds names separated by '/'.
    TagGroup(int64_t tagGroupID, std::string name, std::string displayName, int32_t mode,
             const std::optional<std::string>& altNameText, std::optional<int64_t> parentID);

    // Keeps the tag-id range up to date.
    void addTag(Tag tag);

    // By name, else by alternative name; null when neither matches.
    const Tag* findTag(const std::string& name, Compare compare) const;
    const Tag* findTagByAltName(const std::string& name, Compare compare) const;
    const Tag* findTagByID(int64_t tagID) const;
    // "Group:Tag" with that tag's id; id -1 and no name when the group has no such tag.
    Tag getQualifiedTag(int64_t tagID) const;
    bool isChildOf(int64_t groupID) const { return parentID && *parentID == groupID; }
    bool holdsInRange(int64_t tagID) const { return firstTagID <= tagID && tagID <= lastTagID; }
    // The partner of an exclusive pair (groups of mode 1): 10006 <-> 10007.
    static int64_t getPairedTagID(int64_t tagID) { return (tagID & 1) ? tagID - 1 : tagID + 1; }

    int64_t tagGroupID;
    std::string name;
    std::string displayName;
    int32_t mode;
    std::optional<int64_t> parentID;
    int64_t firstTagID = std::numeric_limits<int64_t>::max(); // empty range while no tag
    int64_t lastTagID = std::numeric_limits<int64_t>::min();
    std::vector<std::string> altNames;
    std::vector<Tag> tags;
};

class Description
{
  public:
    enum NameMode : int32_t
    {
        Plain = 0,
        Qualified = 1,
        Alternative = 2,
    };

    Description();
    virtual ~Description();
    Description(Description&& other) noexcept;
    Description& operator=(Description&& other) noexcept;

    // Fills a new description from the tags database attached as "tagsDB": a missing globals
    // column is logged and defaulted; groups and tags that cannot be read throw.
    void load(HB_Sqlite::Database& connection);

    TagGroup& addGroup(TagGroup group);

    const TagGroup* findGroup(const std::string& name, Compare compare) const;
    const TagGroup* findGroupByAltName(const std::string& name) const;
    const TagGroup* findGroupByNameOrAlt(const std::string& name) const;
    const TagGroup* findGroupByID(int64_t tagGroupID) const;
    const TagGroup* findChildGroupForTag(int64_t tagID) const;
    const TagGroup* findGroupForTag(int64_t tagID) const;
    const Tag* findTagByID(int64_t tagID) const;
    bool isChildGroup(const TagGroup& group) const { return group.parentID.has_value(); }
    bool hasChildGroups(int64_t tagGroupID) const;
    std::vector<const TagGroup*> getChildGroups(const TagGroup& group) const;
    int32_t getChildCount(const TagGroup& group) const;
    int32_t getMaxChildTagIndex(const TagGroup& group) const;
    // The caller keeps the index below the number of favourite marks.
    int64_t getFavouriteTagID(int32_t index) const
    {
        return mGroups.front()->tags[static_cast<size_t>(index)].tagID;
    }
    std::string getTagName(int64_t tagID, NameMode mode) const;
    std::string getTagNames(const std::vector<int64_t>& tagIDs) const;
    std::vector<int64_t> findTagIDs(const std::string& name, Compare compare) const;
    std::vector<int64_t> parseTagNames(const std::string& text, const TagGroup& group) const;
    std::optional<int64_t> getShowcaseTagID() const;
    std::vector<Tag> getPresetTagsOfGroup(int64_t tagGroupID, const HB_Presets::MetaData& metaData) const;
    const NKS_Mapping* getNKSMapping() const { return mNKSMapping.get(); }

    const std::vector<std::unique_ptr<TagGroup>>& groups() const { return mGroups; }

    int32_t NKSKind = 1;    // 0 "Synth", 1 "FX"
    int32_t NKSVersion = 0; // 0 NKS 1.0, 1 NKS 1.5, 2 NKS 2.0
    bool displaysGroups = true;

  private:
    void loadGlobals(HB_Sqlite::Database& connection);
    void loadGroups(HB_Sqlite::Database& connection);
    void loadTags(HB_Sqlite::Database& connection);
    // A new mapping from the NKS tables; a failing table is logged and ends the filling.
    void loadNKSMapping(HB_Sqlite::Database& connection);
    // A group's tag by exact name, else exact alternative name.
    const Tag* findTagInGroupNamed(const std::string& groupName, const std::string& tagName,
                                   Compare compare) const;

    // the mapping goes before the groups (member order: declared after them)
    std::vector<std::unique_ptr<TagGroup>> mGroups;
    std::unique_ptr<NKS_Mapping> mNKSMapping;
};

} // namespace HB_Tags
