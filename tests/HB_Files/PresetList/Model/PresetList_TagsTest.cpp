/*
 * Checks which tags a preset may carry together and where a refused or accepted tag shows up. The
 * fixture builds a tag description with eleven categories and an exclusive pair, opens a database
 * on it and looks tags up by name. One preset then goes through the pair swap, the category limit
 * and a drop by path in sequence, so each step relies on the tags left by the one before.
 */
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/PresetList_TestRig.h"

#include <cstring>

using namespace PresetListTest;

namespace
{

class PresetTags : public PresetListDB
{
  protected:
    // One category more than a preset can take. The loop gives "C1:s1, C2:s2" and so on up to
    // "C11:s11", with the comma left out before the first.
    static std::string tagsWithElevenCategories()
    {
        std::string categories;
        for (int i = 1; i <= 11; ++i)
            categories += (i > 1 ? ", C" : "C") + std::to_string(i) + ":s" + std::to_string(i);
        return "Favourites:\n5\nCategories:\n'" + categories + "'\nCharacter:\n'Dark, Bright'\n";
    }
    // Whole names are compared with case, and the first match wins. An unknown name gives -1.
    int64_t tagId(HB_Presets::Database& db, const std::string& name)
    {
        const auto ids = db.getTagsDescription().findTagIDs(name, strcmp);
        return ids.empty() ? -1 : ids.front();
    }
    static bool carries(HB_Presets::Database& db, int64_t presetId, int64_t tag)
    {
        for (const auto& [group, ids] : db.getMetaData(presetId).tags)
            if (std::ranges::find(ids, tag) != ids.end()) return true;
        return false;
    }
};

} // namespace

TEST_F(PresetTags, ExclusivePairsAndTheCategoryLimit)
{
    write("User/Lead.vqp");
    auto db = openDatabase(tagsWithElevenCategories());
    auto list = makePatchList(db);
    const int64_t lead = db->getPresetIDForPath(at("User/Lead.vqp").string()).value_or(-1);
    ASSERT_GE(lead, 0);
    const int64_t dark = tagId(*db, "Dark"), bright = tagId(*db, "Bright");
    // The swap below relies on the two being a pair, so the test stops here if the description did
    // not make them one.
    ASSERT_EQ(HB_Tags::TagGroup::getPairedTagID(dark), bright);

    EXPECT_TRUE(list->setTagOnPreset(lead, dark, 1));
    EXPECT_TRUE(list->setTagOnPreset(lead, bright, 1));
    EXPECT_TRUE(carries(*db, lead, bright));
    EXPECT_FALSE(carries(*db, lead, dark));

    // One tag from each of ten categories fills the limit exactly. Bright is on the preset as well
    // and does not use up a place.
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(list->setTagOnPreset(lead, tagId(*db, "s" + std::to_string(i)), 1)) << i;
    EXPECT_FALSE(list->setTagOnPreset(lead, tagId(*db, "s11"), 2));
    EXPECT_FALSE(carries(*db, lead, tagId(*db, "s11")));
    EXPECT_EQ(editor.heard("message Tag could not be set!").size(), 1u);
    // a tag of a group without a parent still goes on; the pair swaps back
    EXPECT_TRUE(list->setTagOnPreset(lead, dark, 1));
    EXPECT_FALSE(carries(*db, lead, bright));

    // the header follows the database
    std::ifstream in(at("User/Lead.vqp"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Dark"), std::string::npos);
    EXPECT_EQ(text.find("Bright"), std::string::npos);

    // At least one of the two messages expected below comes from this call, so the returned 1 does
    // not show that s11 was set.
    EXPECT_EQ(
        list->setTagOnPaths({at("User/Lead.vqp"), at("User/none.vqp"), at("User/x.txt")}, tagId(*db, "s11")),
        1);
    EXPECT_EQ(editor.heard("message Tag could not be set!: Preset exceeded").size(), 2u);
}
