/*
 * Checks a bounded string map through its public calls: the escaped text form, the limit on the
 * number of keys, and lookups by key and by value. Most checks reduce a map to a list of pairs and
 * compare that list with an expected one, so contents and key order are judged together. Log
 * output is captured where refusals and parse errors matter, because reading a text reports
 * trouble there and not through a result the tests look at.
 */
#include "Controls/Generic/Helpers/HB_BoundedStringMap.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using BoundedEntries = std::vector<std::pair<std::string, std::string>>;

// Goes through getKeys, so the pairs come out in the order the map reports its keys.
BoundedEntries entriesOf(const HB_BoundedStringMap& map)
{
    BoundedEntries entries;
    for (const std::string& key : map.getKeys())
        entries.emplace_back(key, map.get(key));
    return entries;
}

struct BoundedReadCase
{
    const char* text;
    BoundedEntries entries;
    const char* logged; // a piece of the log, or "" for no log at all
};

} // namespace

TEST(BoundedStringMap, WritesEscapedEntriesInKeyOrderAndReadsThemBack)
{
    HB_BoundedStringMap map(8);
    map.set("b:c", "x>y");
    map.set("a", "1");
    EXPECT_EQ(map.toString(), "a>1:b\\:c>x\\>y");

    // A second map is filled from the text alone, so equal entries prove that the escapes are
    // undone on reading.
    HB_BoundedStringMap copy(8);
    copy.fromString(map.toString());
    EXPECT_EQ(entriesOf(copy), entriesOf(map));
    EXPECT_EQ(HB_BoundedStringMap(4).toString(), "");
}

TEST(BoundedStringMap, ReadsTheTextFormEntryByEntry)
{
    const std::vector<BoundedReadCase> cases = {
        {"", {}, ""},
        {"a>1:", {{"a", "1"}}, ""},
        {"a>", {}, "error: key or value is empty!"},
        {"a>>", {{"a", ">"}}, ""},
        {":a>1", {{":a", "1"}}, ""},
        {">a>1", {{">a", "1"}}, ""},
        {"nothing:b>2", {{"b", "2"}}, "parser error: can't find '>' in string nothing"},
        {"a>1:a>2", {{"a", "2"}}, ""},
        // the text form cannot carry a trailing backslash: the key's '>' reads as escaped ...
        {"a\\>1", {}, "parser error: can't find '>' in string a\\>1"},
        // ... and a value's trailing backslash swallows the next entry into the value
        {"a>x\\:b>1", {{"a", "x:b>1"}}, ""},
    };
    for (const BoundedReadCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogCapture log;
        HB_BoundedStringMap map(8);
        // This entry must be gone afterwards, even for the empty text: reading replaces the
        // contents instead of adding to them.
        map.set("stale", "entry");
        map.fromString(c.text);
        EXPECT_EQ(entriesOf(map), c.entries);
        // An empty piece points straight at its terminating null, and then the whole log has to be
        // empty.
        if (*c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
}

TEST(BoundedStringMap, BackslashAtTheEndOfAValueLosesTheFollowingEntry)
{
    HB_BoundedStringMap map(8);
    // The literal is x and one backslash. In the text the separator after it reads as an escaped
    // colon, so b>1 ends up inside the value of a.
    map.set("a", "x\\");
    map.set("b", "1");
    HB_BoundedStringMap read(8);
    read.fromString(map.toString());
    EXPECT_EQ(entriesOf(read), (BoundedEntries{{"a", "x:b>1"}}));
}

TEST(BoundedStringMap, RefusesNewKeysBeyondItsLimit)
{
    LogCapture log;
    HB_BoundedStringMap map(2);
    // With room for two, a and b stay and c is refused with a single log line.
    map.fromString("a>1:b>2:c>3");
    EXPECT_EQ(entriesOf(map), (BoundedEntries{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("can't add new entry. max size of 2 entries reached."));

    EXPECT_TRUE(map.set("a", "changed")); // a present key still takes a value when full
    EXPECT_EQ(map.get("a"), "changed");
    // A limit of zero is taken literally, so even the first key is refused.
    EXPECT_FALSE(HB_BoundedStringMap(0).set("x", "1"));
}

TEST(BoundedStringMap, TellsAbsentKeysFromEmptyValues)
{
    HB_BoundedStringMap map(4);
    map.set("empty", "");
    // Both reads give the empty string, which is why contains is needed to tell them apart.
    EXPECT_EQ(map.get("absent"), "");
    EXPECT_EQ(map.get("empty"), "");
    EXPECT_FALSE(map.contains("absent"));
    EXPECT_TRUE(map.contains("empty"));
}

TEST(BoundedStringMap, FindsTheFirstKeyOfAValueExactly)
{
    HB_BoundedStringMap map(8);
    map.set("c", "red");
    map.set("b", "blue");
    // Added last but first in key order, so it wins the search for "red" over c.
    map.set("a", "red");
    EXPECT_EQ(map.getKeys(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(map.getKeyForValue("red"), "a");
    // Differences in case and a trailing space do not match, and an empty value is not found when
    // no entry holds one.
    for (const char* other : {"Red", "red ", "green", ""})
    {
        EXPECT_EQ(map.getKeyForValue(other), "") << other;
        EXPECT_FALSE(map.containsValue(other)) << other;
    }
    map.remove("a");
    EXPECT_EQ(map.getKeyForValue("red"), "c");
    // taking a colour out: every entry of that value goes, in key order
    while (map.containsValue("red"))
        map.remove(map.getKeyForValue("red"));
    EXPECT_EQ(map.getKeys(), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(HB_BoundedStringMap(4).getKeys().empty());
}
