#include "PresetDB/Search/HB_PresetSearch.h"

#include "Core/Text/HB_STD_Text.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

namespace HB_Presets
{

namespace
{

constexpr const char* kOperators[] = {"NOT", "AND", "OR", "(", ")"};

const std::map<std::string, int32_t> kFieldPrefixes = {
    {"*", kSearchAll},
    {"any", kSearchAll},
    {"all", kSearchAll},
    {"name", kSearchName},
    {"author", kSearchAuthor},
    {"bank", kSearchBank},
    {"desc", kSearchDescription},
    {"description", kSearchDescription},
    {"use", kSearchUsage},
    {"usage", kSearchUsage},
};

using TagKeywordHandler = bool (*)(const std::vector<std::string>&, SearchItem&, const HB_Tags::Description&);
const std::map<std::string, TagKeywordHandler> kTagKeywords = {{"tag", parseTagToken}};

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isOperator(const std::string& token)
{
    return std::find(std::begin(kOperators), std::end(kOperators), token) != std::end(kOperators);
}

void eraseID(std::vector<int64_t>& ids, int64_t id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

void eraseRange(std::vector<int64_t>& ids, int64_t first, int64_t last)
{
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](int64_t id) { return id >= first && id <= last; }),
              ids.end());
}

void appendUnique(std::vector<int64_t>& target, const std::vector<int64_t>& ids)
{
    target.insert(target.end(), ids.begin(), ids.end());
    target.erase(std::unique(target.begin(), target.end()), target.end());
}

void appendQuery(BoundQuery& query, const BoundQuery& part)
{
    query.sql += part.sql;
    query.values.insert(query.values.end(), part.values.begin(), part.values.end());
}

// "?,?,?" with the ids as values.
BoundQuery idList(const std::vector<int64_t>& ids)
{
    BoundQuery list;
    for (int64_t id : ids)
    {
        list.sql += list.sql.empty() ? "?" : ",?";
        list.values.push_back(id);
    }
    return list;
}

// The term without its surrounding double quotes, escaped for LIKE.
std::string unquotedLikeText(const std::string& term)
{
    if (!term.empty() && term.front() == '"')
        return escapeLikeText(term.size() >= 2 ? term.substr(1, term.size() - 2) : "");
    return escapeLikeText(term);
}

std::vector<const char*> columnsOf(int32_t field)
{
    switch (field)
    {
    case kSearchAll:
        return {"name", "author", "desc", "use", "bank"};
    case kSearchName:
        return {"name"};
    case kSearchAuthor:
        return {"author"};
    case kSearchBank:
        return {"bank"};
    case kSearchDescription:
        return {"desc"};
    case kSearchUsage:
        return {"use"};
    default:
        return {};
    }
}

// " AND" before every part but the first.
void joinPart(BoundQuery& query, bool& needAnd, const BoundQuery& part)
{
    if (needAnd) query.sql += " AND";
    appendQuery(query, part);
    needAnd = true;
}

BoundQuery buildItemQuery(const SearchItem& item, const HB_Tags::Description& tags, int64_t rootTagID,
                            bool hasRootTag, const std::optional<std::string>& rootPath, bool showJunk,
                            bool list)
{
    BoundQuery query{list ? "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT "
                            "JOIN main.tagMap m ON "
                            "m.presetID = p.presetID AND m.tagID < 10000 WHERE"
                          : "SELECT COUNT(p.presetID) FROM main.presets p WHERE",
                     {}};
    bool needAnd = false;
    if (rootPath)
    {
        query.sql += " ";
        appendQuery(query, makePathCondition(*rootPath, "path"));
        needAnd = true;
    }
    appendQuery(query, buildTagCondition(item, tags, rootTagID, hasRootTag, needAnd));
    if (!item.tagsExcluded.empty() || !showJunk)
    {
        BoundQuery exclusion{
            list ? " p.presetID NOT IN (SELECT tm.presetID FROM main.tagMap tm WHERE "
                 : " p.presetID NOT IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE ",
            {}};
        if (item.tagsExcluded.empty())
            exclusion.sql += "tm.tagID=0";
        else
        {
            exclusion.sql += showJunk ? "tm.tagID IN (" : "tm.tagID IN (0,";
            appendQuery(exclusion, idList(item.tagsExcluded));
            exclusion.sql += ")";
        }
        exclusion.sql += list ? " GROUP BY tm.presetID)" : ")";
        joinPart(query, needAnd, exclusion);
    }
    const std::vector<std::string> tokens = tokenizeSearchText(item.searchString);
    if (!tokens.empty())
    {
        BoundQuery text{" p.presetID IN (SELECT presetID FROM main.presets WHERE ", {}};
        appendQuery(text, buildTextCondition(tokens));
        text.sql += " )";
        joinPart(query, needAnd, text);
    }
    if (!item.searchPath.empty())
        joinPart(query, needAnd,
                 {" p.path LIKE ? ESCAPE '\\'", {"%" + escapeLikeText(item.searchPath) + "%"}});
    if (!needAnd) query.sql += " 1"; // no condition at all: every preset
    query.sql += list ? " ORDER BY p.name COLLATE NOCASE;" : ";";
    return query;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading a search text

SplitSearchText splitSearchText(const std::string& text)
{
    SplitSearchText split;
    std::string current;
    bool inQuotes = false;
    bool inToken = false;
    auto finishPiece = [&]
    {
        std::string piece = HB_STD::trim(current, true);
        if (!inToken)
            split.freeText = std::move(piece);
        else if (!piece.empty())
            split.tagTokens.push_back(std::move(piece));
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inQuotes)
            inQuotes = c != '"';
        else if (c == '"')
            inQuotes = true;
        else if (c == '#' && i + 1 < text.size() && (i == 0 || static_cast<unsigned char>(text[i - 1]) < '!'))
        {
            finishPiece();
            inToken = true;
            continue;
        }
        current += c;
    }
    finishPiece();
    return split;
}

bool SearchItem::isEmpty() const
{
    return searchString.empty() && searchPath.empty() && tagsIncluded.empty() && tagsExcluded.empty() &&
           allInGroup.empty();
}

bool SearchItem::isSameSearch(const SearchItem& other) const
{
    return searchString == other.searchString && searchPath == other.searchPath &&
           tagsIncluded == other.tagsIncluded && tagsExcluded == other.tagsExcluded &&
           allInGroup == other.allInGroup;
}

void SearchItem::setSearch(const std::string& text, const std::vector<int64_t>& includedTags,
                           const std::vector<int64_t>& wholeGroups, const HB_Tags::Description& tags)
{
    userInput = text;
    tagsIncluded.clear();
    tagsExcluded.clear();
    allInGroup.clear();
    searchPath.clear();
    appendUnique(tagsIncluded, includedTags);
    appendUnique(allInGroup, wholeGroups);
    if (text.empty())
        searchString.clear();
    else
        parseSearchText(text, tags);
}

bool SearchItem::parseSearchText(const std::string& text, const HB_Tags::Description& tags)
{
    if (text.empty()) return false;
    const SplitSearchText split = splitSearchText(text);
    searchString = split.freeText;
    bool understood = true;
    for (const std::string& token : split.tagTokens)
    {
        const std::vector<std::string> parts = splitAndTrim(token, "[=]");
        if (parts.empty() || parts.size() > 3)
        {
            understood = false;
            continue;
        }
        understood = dispatchTagToken(lowered(parts.front()), parts, *this, tags) && understood;
    }
    return understood;
}

bool dispatchTagToken(const std::string& keyword, const std::vector<std::string>& parts, SearchItem& item,
                      const HB_Tags::Description& tags)
{
    const auto handler = kTagKeywords.find(keyword);
    return (handler == kTagKeywords.end() ? parseTagToken : handler->second)(parts, item, tags);
}

bool parseTagToken(const std::vector<std::string>& parts, SearchItem& item, const HB_Tags::Description& tags)
{
    if (parts.empty() || parts.size() > 2) return false;
    const std::string& tagText = parts.back();
    const std::vector<int64_t> ids = tags.findTagIDs(tagText, strcasecmp);
    if (ids.size() == 1 || (ids.size() > 1 && ids.back() >= 12000))
    {
        item.includeTag(ids.back(), tags);
        return true;
    }
    const std::vector<std::string> pieces = HB_STD::splitByRegex(tagText, "[:]");
    if (pieces.size() == 2 && (strcasecmp(pieces[1].c_str(), "any") == 0 ||
                               strcasecmp(pieces[1].c_str(), "all") == 0 || pieces[1].starts_with('*')))
    {
        if (const HB_Tags::TagGroup* group = tags.findGroup(pieces[0], strcasecmp))
        {
            item.allInGroup.push_back(group->tagGroupID);
            eraseRange(item.tagsIncluded, group->firstTagID, group->lastTagID);
            eraseRange(item.tagsExcluded, group->firstTagID, group->lastTagID);
        }
    }
    return false;
}

void SearchItem::includeTag(int64_t tagID, const HB_Tags::Description& tags)
{
    const auto holds = [tagID](const std::vector<int64_t>& ids)
    { return std::find(ids.begin(), ids.end(), tagID) != ids.end(); };
    if (holds(tagsIncluded) || holds(tagsExcluded)) return;
    const HB_Tags::TagGroup* group = tags.findGroupForTag(tagID);
    if (group)
    {
        if (group->mode == 1)
        {
            const int64_t partner = HB_Tags::TagGroup::getPairedTagID(tagID);
            const size_t before = tagsIncluded.size();
            eraseID(tagsIncluded, partner);
            if (tagsIncluded.size() == before) eraseID(tagsExcluded, partner);
        }
        else if (group->parentID && tagID == group->firstTagID)
        {
            eraseRange(tagsIncluded, group->firstTagID, group->lastTagID);
            eraseRange(tagsExcluded, group->firstTagID, group->lastTagID);
        }
        else if (group->parentID)
        {
            eraseID(tagsIncluded, group->firstTagID);
            eraseID(tagsExcluded, group->firstTagID);
        }
        eraseID(allInGroup, group->tagGroupID);
    }
    tagsIncluded.push_back(tagID);
}

// ---------------------------------------------------------------------------------------------
// The text condition

std::vector<std::string> tokenizeSearchText(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    bool inQuotes = false, inWord = false, prefixPending = false;
    int depth = 0;
    auto push = [&]
    {
        tokens.push_back(current);
        current.clear();
        inWord = false;
    };
    for (char c : text)
    {
        if (inQuotes)
        {
            current += c;
            if (c == '"')
            {
                push();
                inQuotes = false;
                prefixPending = false;
            }
        }
        else if (c == ' ')
        {
            if (inWord)
                push();
            else if (prefixPending)
            {
                tokens.pop_back(); // a prefix followed by a blank is no prefix
                prefixPending = false;
            }
        }
        else if (c == '"')
        {
            if (inWord) push();
            inQuotes = true;
            current += c;
        }
        else if (c == '(' || c == ')')
        {
            if (inWord) push();
            if (prefixPending) return {};
            current = c;
            push();
            depth += c == '(' ? 1 : -1;
        }
        else if (c == ':' || c == '=')
        {
            if (prefixPending) return {};
            current += c;
            push();
            prefixPending = true;
        }
        else
        {
            current += c;
            inWord = true;
            prefixPending = false;
        }
    }
    if ((inWord || inQuotes) && !current.empty()) push();
    if (prefixPending && !inQuotes) tokens.pop_back();
    if (depth != 0) return {};
    return tokens;
}

BoundQuery buildTextCondition(const std::vector<std::string>& tokens)
{
    BoundQuery condition;
    bool lastWasTerm = false;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const std::string& token = tokens[i];
        if (isOperator(token))
        {
            if (token == "NOT" && i > 0 && (lastWasTerm || tokens[i - 1] == ")")) condition.sql += " AND ";
            condition.sql += " " + token + " ";
            lastWasTerm = false;
            continue;
        }
        if (lastWasTerm) condition.sql += " AND ";
        const char last = token.empty() ? 0 : token.back();
        if ((last == ':' || last == '=') && i + 1 < tokens.size())
        {
            const std::string& value = tokens[++i];
            const auto field = kFieldPrefixes.find(lowered(token.substr(0, token.size() - 1)));
            const auto make = last == ':' ? makeContainsCondition : makeMatchCondition;
            appendQuery(condition, field != kFieldPrefixes.end() ? make(field->second, value)
                                                            : make(kSearchAll, token + value));
        }
        else
            appendQuery(condition, makeContainsCondition(kSearchAll, token));
        lastWasTerm = true;
    }
    return condition;
}

std::string escapeLikeText(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        if (c == '%' || c == '_' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

BoundQuery makeContainsCondition(int32_t field, const std::string& term)
{
    return makeNormalisedFieldCondition(field, "%" + unquotedLikeText(term) + "%");
}

BoundQuery makeMatchCondition(int32_t field, const std::string& term)
{
    std::string pattern = unquotedLikeText(term);
    std::replace(pattern.begin(), pattern.end(), '*', '%');
    std::replace(pattern.begin(), pattern.end(), '?', '_');
    return makeNormalisedFieldCondition(field, pattern);
}

BoundQuery makeNormalisedFieldCondition(int32_t field, const std::string& pattern)
{
    const std::string decomposed = HB_STD::normalizeUtf8(pattern.c_str());
    const std::string composed = HB_STD::normalizeUtf8NFC(pattern.c_str());
    if (decomposed == composed) return makeFieldCondition(field, {pattern});
    return makeFieldCondition(field, {composed, decomposed});
}

BoundQuery makeFieldCondition(int32_t field, const std::vector<std::string>& patterns)
{
    BoundQuery condition;
    const std::vector<const char*> columns = columnsOf(field);
    for (const char* column : columns)
        for (const std::string& pattern : patterns)
        {
            condition.sql +=
                (condition.sql.empty() ? "" : " OR ") + std::string(column) + " LIKE ? ESCAPE '\\'";
            condition.values.push_back(pattern);
        }
    if (condition.values.size() > 1) condition.sql = "(" + condition.sql + ")";
    return condition;
}

// ---------------------------------------------------------------------------------------------
// The tag condition and the queries

BoundQuery buildTagCondition(const SearchItem& item, const HB_Tags::Description& tags, int64_t rootTagID,
                             bool hasRootTag, bool& needAnd)
{
    BoundQuery condition;
    if (!hasRootTag && item.tagsIncluded.empty() && item.allInGroup.empty()) return condition;
    const HB_Tags::TagGroup* favourites = tags.findGroup("Favourites", std::strcmp);
    const HB_Tags::TagGroup* features = tags.findGroup("Features", std::strcmp);
    const int64_t featuresFirst = features ? features->firstTagID : 0;
    // whole groups as id ranges: a group's range is not walked id by id
    BoundQuery groupRanges;
    auto addRange = [&groupRanges](const HB_Tags::TagGroup& group)
    {
        groupRanges.sql += " OR tm.tagID BETWEEN ? AND ?";
        groupRanges.values.insert(groupRanges.values.end(), {group.firstTagID, group.lastTagID});
    };
    std::vector<int64_t> marks, anyOf, allOf;
    for (int64_t id : item.tagsIncluded)
    {
        const HB_Tags::TagGroup* group = tags.findGroupForTag(id);
        if (favourites && id <= favourites->lastTagID)
            marks.push_back(id);
        // a sub-group's first tag stands for the whole sub-group: "#Bell" finds every bell
        else if (group && group->parentID && group->firstTagID == id && id < group->lastTagID)
            addRange(*group);
        else
            (id < featuresFirst ? anyOf : allOf).push_back(id);
    }
    for (int64_t groupID : item.allInGroup)
        if (const HB_Tags::TagGroup* group = tags.findGroupByID(groupID);
            group && group->firstTagID <= group->lastTagID)
            addRange(*group);
    if (hasRootTag && std::find(allOf.begin(), allOf.end(), rootTagID) == allOf.end())
        allOf.push_back(rootTagID);

    const std::string anyHead = " p.presetID IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE ";
    if (!marks.empty())
    {
        BoundQuery part{anyHead + "tm.tagID IN (", {}};
        appendQuery(part, idList(marks));
        part.sql += "))";
        joinPart(condition, needAnd, part);
    }
    if (!anyOf.empty() || !groupRanges.values.empty())
    {
        BoundQuery part{anyHead + "(tm.tagID IN (", {}};
        appendQuery(part, idList(anyOf));
        part.sql += ")";
        appendQuery(part, groupRanges);
        part.sql += "))";
        joinPart(condition, needAnd, part);
    }
    if (!allOf.empty())
    {
        BoundQuery part{" p.presetID IN (SELECT tm.presetID FROM main.tagMap tm WHERE tm.tagID IN (", {}};
        appendQuery(part, idList(allOf));
        part.sql += ") GROUP BY tm.presetID HAVING COUNT(tm.presetID)=?)";
        part.values.push_back(static_cast<int64_t>(allOf.size()));
        joinPart(condition, needAnd, part);
    }
    return condition;
}

BoundQuery buildSearchCountQuery(const SearchItem& item, const HB_Tags::Description& tags, int64_t rootTagID,
                                 bool hasRootTag, const std::optional<std::string>& rootPath, bool showJunk)
{
    return buildItemQuery(item, tags, rootTagID, hasRootTag, rootPath, showJunk, false);
}

BoundQuery buildSearchListQuery(const SearchItem& item, const HB_Tags::Description& tags, int64_t rootTagID,
                                bool hasRootTag, const std::optional<std::string>& rootPath, bool showJunk)
{
    return buildItemQuery(item, tags, rootTagID, hasRootTag, rootPath, showJunk, true);
}

// ---------------------------------------------------------------------------------------------
// The search as text

std::string joinIDs(const std::vector<int64_t>& ids, const std::string& separator)
{
    std::string joined;
    for (size_t i = 0; i < ids.size(); ++i)
        joined += (i ? separator : "") + std::to_string(ids[i]);
    return joined;
}

std::string stripWildcards(const std::string& text)
{
    std::string stripped;
    bool inQuotes = false, afterEquals = false;
    for (char c : text)
    {
        if (c == '"') inQuotes = !inQuotes;
        if (c == ' ' && !inQuotes) afterEquals = false;
        if (c == '=' && !inQuotes) afterEquals = true;
        if (c == '*' && !inQuotes && !afterEquals) continue;
        stripped += c;
    }
    return stripped;
}

std::string SearchItem::buildSearchText(const HB_Tags::Description& tags, bool withTags) const
{
    std::string text = stripWildcards(searchString);
    auto add = [&text](const char* mark, const std::string& piece)
    { text += (text.empty() ? "" : " ") + (mark + piece); };
    if (!searchPath.empty()) add("@", searchPath);
    if (!withTags) return text;
    for (int64_t groupID : allInGroup)
        if (const HB_Tags::TagGroup* group = tags.findGroupByID(groupID)) add("#", group->name + ":*");
    for (int64_t id : tagsIncluded)
        add("#", tags.getTagName(id, HB_Tags::Description::Qualified));
    return text;
}

} // namespace HB_Presets
