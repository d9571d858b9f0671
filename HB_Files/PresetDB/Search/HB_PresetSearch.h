#pragma once
// The browser's search text turned into a search and the search into SQL. A search text holds
// free words (looked for in name, author, description, usage and bank; combined with NOT, AND,
// OR and parentheses; narrowed to one field by a prefix such as "author:" for a containing match
// or "name=" for an exact match with * and ? wildcards), then tag tokens beginning with "#".
//
// Every pattern and id goes into the statement as a bound value: the statements hold "?" only,
// and the values come with them in placeholder order. LIKE patterns escape %, _ and backslash
// with a backslash. Pure text work over one item and the tags description.

#include "PresetDB/Search/HB_PresetQueries.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HB_Tags
{
class Description;
}

namespace HB_Presets
{

enum SearchField : int32_t
{
    kSearchAll = 1,
    kSearchName = 2,
    kSearchAuthor = 3,
    kSearchBank = 4,
    kSearchDescription = 5,
    kSearchUsage = 6,
};

struct SearchItem
{
    int64_t ID = 0;      // unique within its search list
    int64_t created = 0; // seconds since 1970-01-01 UTC
    std::string name;
    std::string searchString; // the free text, before the first tag token
    std::string searchPath;   // a folder the search is limited to; empty from the search field
    std::vector<int64_t> tagsIncluded;
    std::vector<int64_t> tagsExcluded;
    std::vector<int64_t> allInGroup; // groups of which any tag will do
    std::string userInput;           // as typed

    bool isEmpty() const;
    // The same text, path and tag lists; id, time, name and input do not count.
    bool isSameSearch(const SearchItem& other) const;

    void setSearch(const std::string& text, const std::vector<int64_t>& includedTags,
                   const std::vector<int64_t>& wholeGroups, const HB_Tags::Description& tags);
    // False for an empty text or when a tag token names nothing it can use.
    bool parseSearchText(const std::string& text, const HB_Tags::Description& tags);
    // Keeps one tag of an exclusive pair, and a child group's whole-group tag apart from its others.
    void includeTag(int64_t tagID, const HB_Tags::Description& tags);
    // The search as text again (tags as "#Group:Tag" when withTags).
    std::string buildSearchText(const HB_Tags::Description& tags, bool withTags) const;
};

struct SplitSearchText
{
    std::string freeText;
    std::vector<std::string> tagTokens;
};

SplitSearchText splitSearchText(const std::string& text);
bool dispatchTagToken(const std::string& keyword, const std::vector<std::string>& parts, SearchItem& item,
                      const HB_Tags::Description& tags);
bool parseTagToken(const std::vector<std::string>& parts, SearchItem& item, const HB_Tags::Description& tags);
// Empty when the text cannot be read (a prefix right before another, unbalanced parentheses).
std::vector<std::string> tokenizeSearchText(const std::string& text);
BoundQuery buildTextCondition(const std::vector<std::string>& tokens);
std::string escapeLikeText(const std::string& text);
BoundQuery makeContainsCondition(int32_t field, const std::string& term);
BoundQuery makeMatchCondition(int32_t field, const std::string& term);
// Searches the pattern in its composed and decomposed forms when they differ.
BoundQuery makeNormalisedFieldCondition(int32_t field, const std::string& pattern);
BoundQuery makeFieldCondition(int32_t field, const std::vector<std::string>& patterns);
BoundQuery buildTagCondition(const SearchItem& item, const HB_Tags::Description& tags, int64_t rootTagID,
                             bool hasRootTag, bool& needAnd);
BoundQuery buildSearchCountQuery(const SearchItem& item, const HB_Tags::Description& tags, int64_t rootTagID,
                                 bool hasRootTag, const std::optional<std::string>& rootPath, bool showJunk);
BoundQuery buildSearchListQuery(const SearchItem& item, const HB_Tags::Description& tags, int64_t rootTagID,
                                bool hasRootTag, const std::optional<std::string>& rootPath, bool showJunk);
std::string joinIDs(const std::vector<int64_t>& ids, const std::string& separator);
// Drops asterisks, except inside double quotes and after a "=" in the same word.
std::string stripWildcards(const std::string& text);

} // namespace HB_Presets
