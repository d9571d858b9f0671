// The browser's name order: case- and width-insensitive, digit runs by value, never equal for
// different texts, bytes for texts that are not UTF-8.

#include "Core/Text/HB_Cocoa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

TEST(CocoaCompareLocalized, OrdersNamesAsTheBrowserShowsThem)
{
    struct Case
    {
        std::string first, second;
        int expected;
    };
    const std::vector<Case> cases{
        {"Pad 2", "Pad 10", -1},
        {"Pad 010", "Pad 9", 1},
        {"A", "a 9", -1},
        {"a 9", "a 10", -1},
        {"b", "a 10", 1},
        {"abc", "abc", 0},
        {"\xEF\xBD\x81"
         "bd",
         "abc", 1},                    // a full-width "a" is an "a"
        {"\xC3\x84rger", "Zebra", -1}, // "Ä" sorts with "A"
        {"\xFF\xFE", "a", 1},          // not UTF-8: bytes
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HB_Cocoa::compareLocalized(c.first, c.second), c.expected) << c.first << " / " << c.second;
        EXPECT_EQ(HB_Cocoa::compareLocalized(c.second, c.first), -c.expected) << c.first << " / " << c.second;
    }
    // folded equal texts still get a fixed order, so that sorting is stable across runs
    EXPECT_NE(HB_Cocoa::compareLocalized("bass", "Bass"), 0);
    std::vector<std::string> names{"b", "Bass", "a 10", "bass", "A", "a 9"};
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y)
              { return HB_Cocoa::compareLocalized(x, y) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a 9", "a 10", "b", "Bass", "bass"}));
}

} // namespace
