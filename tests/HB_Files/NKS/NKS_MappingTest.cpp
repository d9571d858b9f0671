/*
 * Checks the mapping that turns a preset's own tags into NKS types and modes. Entries are added
 * and queried against a tag description, and on both sides alternative names resolve to the main
 * names, so "Low" with "Deep" and "Bass" with "Sub" reach the same entry. Type queries also depend
 * on the preset's features, while the predefined lists are returned just as they were filled.
 */
#include "NKS/NKS_Mapping.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Favourites, a category group "Bass" (alternative "Low") with the tag "Sub" ("Deep"), a group
// "Lead" whose tag has an empty alternative name, and the features and character groups.
HB_Tags::Description makeMappingTags(bool withMono)
{
    // Bass and Lead end with 1, the id of the Categories group. The references returned by
    // addGroup are used up before the next group is added, so they do not depend on the groups
    // staying in place.
    HB_Tags::Description tags;
    tags.addGroup({0, "Favourites", "Favourites", 2, std::nullopt, std::nullopt}).addTag({0, "Junk", {}});
    tags.addGroup({1, "Categories", "Categories", 0, std::nullopt, std::nullopt});
    HB_Tags::TagGroup& bass = tags.addGroup({2, "Bass", "Bass", 0, std::string("Low"), int64_t{1}});
    bass.addTag({20000, "Bass", {}});
    bass.addTag({20001, "Sub", {"Deep"}});
    tags.addGroup({3, "Lead", "Lead", 0, std::nullopt, int64_t{1}}).addTag({30000, "Lead", {""}});
    HB_Tags::TagGroup& features = tags.addGroup({4, "Features", "Features", 0, std::nullopt, std::nullopt});
    // Leaving this tag out gives a description in which no preset can be recognised as mono.
    if (withMono) features.addTag({40000, "Mono", {"Single"}});
    features.addTag({40001, "Arp", {"Arpeggio"}});
    tags.addGroup({5, "Character", "Character", 1, std::nullopt, std::nullopt})
        .addTag({50000, "Dark", {"Dim"}});
    return tags;
}

using Pairs = std::vector<NKS_Pair>;
using Names = NKS_Names;

} // namespace

TEST(NKSMapping, TypesByMapTypeFollowTheMonoFeature)
{
    const HB_Tags::Description tags = makeMappingTags(true);
    NKS_DefaultMapping mapping;
    // The first argument says when an entry applies: 0 for every preset, 1 for mono and 2 for poly
    // ones. The entry with 3 appears in none of the results below, and the one for the unknown
    // group "Nowhere" finds nothing either.
    mapping.addType(2, "Bass", "Sub", "Bass", "Synth", tags);
    mapping.addType(0, "Bass", "Sub", "Bass", "", tags);
    mapping.addType(1, "Low", "Deep", "Bass", "Line", tags); // alternative names store under the names
    mapping.addType(3, "Bass", "Sub", "Synth Lead", "", tags);
    mapping.addType(0, "Nowhere", "Sub", "Bass", "", tags);

    // Results do not follow the order of adding: "Synth" was added before the plain "Bass" entry
    // but is listed after it. With "Mono" among the features the second pair is "Line", without it
    // "Synth".
    EXPECT_EQ(mapping.getTypes({"Bass", "Sub"}, {"Mono"}, {}, tags), (Pairs{{"Bass", ""}, {"Bass", "Line"}}));
    EXPECT_EQ(mapping.getTypes({"Bass", "Sub"}, {}, {}, tags), (Pairs{{"Bass", ""}, {"Bass", "Synth"}}));
    // the query resolves alternative names; the preset's features are taken as spelled
    EXPECT_EQ(mapping.getTypes({"Low", "Deep"}, {"Arp", "Mono"}, {}, tags),
              (Pairs{{"Bass", ""}, {"Bass", "Line"}}));
    EXPECT_EQ(mapping.getTypes({"Bass", "Sub"}, {"Single"}, {}, tags),
              (Pairs{{"Bass", ""}, {"Bass", "Synth"}}));
    // "Bass" is a real tag of the group but has no entry, and "Nowhere" is no group. Both give an
    // empty list and no error.
    EXPECT_TRUE(mapping.getTypes({"Bass", "Bass"}, {}, {}, tags).empty());
    EXPECT_TRUE(mapping.getTypes({"Nowhere", "Sub"}, {}, {}, tags).empty());

    // without a "Mono" tag every preset is poly
    const HB_Tags::Description withoutMono = makeMappingTags(false);
    EXPECT_EQ(mapping.getTypes({"Bass", "Sub"}, {"Mono"}, {}, withoutMono),
              (Pairs{{"Bass", ""}, {"Bass", "Synth"}}));
}

TEST(NKSMapping, ModesResolveNamesBothWays)
{
    const HB_Tags::Description tags = makeMappingTags(true);
    NKS_DefaultMapping mapping;
    // Both calls end up under "Bass" and "Sub", so the two modes form one list, in the order they
    // were added.
    mapping.addCategoryMode("Low", "Deep", "Sub", tags);
    mapping.addCategoryMode("Bass", "Sub", "Dark", tags);
    mapping.addFeatureMode("Arpeggio", "Arpeggiated", tags.findGroup("Features", std::strcmp));
    // Without a group the name cannot be looked up and the entry has no effect, so the query for
    // "Arp" returns "Arpeggiated" alone.
    mapping.addFeatureMode("Arp", "Sequence/Loop", nullptr);
    mapping.addCharacterMode("Dark", "Dark", tags.findGroup("Character", std::strcmp));
    // "Bright" is not a tag of the character group, which is why its query comes back empty even
    // though the mode was added.
    mapping.addCharacterMode("Bright", "Bright", tags.findGroup("Character", std::strcmp));

    EXPECT_EQ(mapping.getCategoryModes({"Bass", "Sub"}, {}, {}, tags), (Names{"Sub", "Dark"}));
    EXPECT_EQ(mapping.getCategoryModes({"Low", "Deep"}, {}, {}, tags), (Names{"Sub", "Dark"}));
    EXPECT_EQ(mapping.getFeatureModes("Arp", {}, {}, tags), Names{"Arpeggiated"});
    EXPECT_EQ(mapping.getCharacterModes("Dim", {}, {}, tags), Names{"Dark"});
    EXPECT_TRUE(mapping.getCharacterModes("Bright", {}, {}, tags).empty());
}

TEST(NKSMapping, ACategoryWithoutSubCategoryResolvesOnlyThroughAnEmptyName)
{
    const HB_Tags::Description tags = makeMappingTags(true);
    NKS_DefaultMapping mapping;
    // An empty sub-category is looked up like any other name. The tag in "Lead" has an empty
    // alternative name, so "" resolves to it and the entry is found under "" as well as "Lead".
    // "Bass" has no such tag, so its entries cannot be reached.
    mapping.addType(0, "Bass", "", "Bass", "", tags);
    mapping.addType(0, "Lead", "", "Synth Lead", "", tags);
    mapping.addCategoryMode("Bass", "", "Sub", tags);
    EXPECT_TRUE(mapping.getTypes({"Bass", ""}, {}, {}, tags).empty());
    EXPECT_TRUE(mapping.getCategoryModes({"Bass", ""}, {}, {}, tags).empty());
    EXPECT_EQ(mapping.getTypes({"Lead", ""}, {}, {}, tags), (Pairs{{"Synth Lead", ""}}));
    EXPECT_EQ(mapping.getTypes({"Lead", "Lead"}, {}, {}, tags), (Pairs{{"Synth Lead", ""}}));
}

TEST(NKSMapping, FixedListsKeepOrderAndRepeats)
{
    const HB_Tags::Description tags = makeMappingTags(true);
    NKS_DefaultMapping mapping;
    // A mapping with no entries answers with empty lists, so callers need no check before asking.
    EXPECT_TRUE(mapping.getPreDefinedTypes().empty());
    EXPECT_TRUE(mapping.getPreDefinedModes().empty());
    EXPECT_TRUE(mapping.getTypes({"Bass", "Sub"}, {}, {}, tags).empty());
    mapping.addPreDefinedType("Synth Pad", "");
    mapping.addPreDefinedType("Bass", "Synth");
    mapping.addPreDefinedType("Synth Pad", "");
    mapping.addPreDefinedMode("Dark");
    // Names are stored without comparing them to a list of known modes. Whoever uses the list has
    // to do that, as the preset converter does for types.
    mapping.addPreDefinedMode("Not checked here");
    EXPECT_EQ(mapping.getPreDefinedTypes(), (Pairs{{"Synth Pad", ""}, {"Bass", "Synth"}, {"Synth Pad", ""}}));
    EXPECT_EQ(mapping.getPreDefinedModes(), (Names{"Dark", "Not checked here"}));
}
