// Tag folders, the showcase, "Tags" and "[no Tags]": what they list and how drops tag presets.

#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/VirtualFolders/PresetTagFolder.h"
#include "PresetList/VirtualFolders/PresetUntaggedFolder.h"
#include "PresetList/VirtualFolders/PresetVirtualFolder.h"
#include "PresetList/PresetList_TestRig.h"

#include <cstring>

namespace PresetListTest
{
namespace
{

// The folders hang under one "Tags" folder, which serves the tests as the parent that can hide
// them and as the source of the fallback icon. Which tags a drop removes depends on the groups
// that SetUp() gives to the database.
class TagFolders : public PresetListDB
{
  protected:
    void SetUp() override
    {
        for (const char* name : {"p1", "p2", "p3", "p4"})
            write(std::string("Local/") + name + ".vqp");
        // Sub and Warm are in the child groups Bass and Pad of Categories, Dark and Bright share
        // the group Character, and Calm is in Mood. The drop tests rest on this layout.
        database = openDatabase("Favourites:\n5\nMood:\n'Calm, Wild'\nCategories:\n'Bass:Sub, Pad:Warm'\n"
                                "Character:\n'Dark, Bright'\nExtra:\n'Showcase, Hot'\n");
        list = makePatchList(database);
        list->updateDatabaseFolders();
        tags = list->getRootFolder()->addChild(std::make_unique<TagsParentFolder>());
        // tag() asks the database, so this loop must come after openDatabase(). Dark gets no
        // folder here; the test that needs one adds it.
        for (const char* name : {"Sub", "Warm", "Bright", "Calm"})
            folders[name] = static_cast<PresetTagFolder*>(
                tags->addChild(std::make_unique<PresetTagFolder>(tag(name), name, false)));
        untagged = static_cast<PresetUntaggedFolder*>(tags->addChild(std::make_unique<PresetUntaggedFolder>()));
    }
    // strcmp makes the match exact, including case. The first ID is taken if there are several,
    // and an unknown name gives -1.
    int64_t tag(const std::string& name)
    {
        const auto ids = database->getTagsDescription().findTagIDs(name, strcmp);
        return ids.empty() ? -1 : ids.front();
    }
    // An unknown path is recorded as a failure with the preset's name, and the test goes on with
    // -1 so that the empty optional is not read.
    int64_t id(const std::string& name)
    {
        const std::optional<int64_t> found = database->getPresetIDForPath(at("Local/" + name + ".vqp").string());
        EXPECT_TRUE(found.has_value()) << name;
        return found.value_or(-1);
    }
    // Collects the tags of all groups and sorts their names, so expected lists must be in
    // alphabetical order whatever group a tag comes from.
    std::vector<std::string> tagsOf(const std::string& name)
    {
        std::vector<std::string> found;
        for (const auto& [group, ids] : database->getMetaData(id(name)).tags)
            for (int64_t tagId : ids)
                found.push_back(database->getTagsDescription().getTagName(tagId, HB_Tags::Description::Plain));
        std::sort(found.begin(), found.end());
        return found;
    }
    // Takes bare names: "p1" becomes the dragged file Local/p1.vqp. Modifiers are 0 for a plain
    // drag.
    HB_DragDrop::Session& dragPresets(const std::vector<std::string>& names, int32_t modifiers = 0)
    {
        std::vector<HB_Clipboard::Item> items;
        for (const std::string& name : names)
            items.push_back(draggedFileItem(at("Local/" + name + ".vqp")));
        return rig.drag(std::move(items), modifiers);
    }

    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    PresetFolder* tags = nullptr;
    std::map<std::string, PresetTagFolder*> folders;
    PresetUntaggedFolder* untagged = nullptr;
    DragRig rig;
};

} // namespace

TEST_F(TagFolders, DropLabelsFollowHowManyPresetsAlreadyHaveTheTag)
{
    // p1 and p4 now have the tag while p2 and p3 don't, and each row of the table draws on this
    // split.
    database->addTag(id("p1"), tag("Sub"));
    database->addTag(id("p4"), tag("Sub"));
    struct Case
    {
        std::vector<std::string> presets;
        int32_t modifiers;
        // How many presets would gain the tag, not how many are dragged: p1, p2 and p3 give 2.
        int32_t count;
        // kOperationPrivate1 goes with changing the tag and kOperationPrivate2 with adding it. A
        // plain drag means change, but one dragged preset that already has the tag turns it into
        // add, as the command key does. If all have it, the operation is 0.
        int32_t operation;
        // The label keeps {tagName} unfilled; the evaluation's name and value say what belongs
        // there.
        const char* label;
    } cases[] = {
        {{"p1"}, 0, 0, 0, "Preset has already Tag {tagName}"},
        {{"p1", "p4"}, 0, 0, 0, "Presets have already Tag {tagName}"},
        {{"p1", "p2", "p3"}, 0, 2, HB_DragDrop::kOperationPrivate2, "Add Tag {tagName}"},
        {{"p2", "p3"}, 0, 2, HB_DragDrop::kOperationPrivate1, "Change Tag To {tagName}"},
        {{"p2"}, HB_DragDrop::kModifierCommand, 1, HB_DragDrop::kOperationPrivate2, "Add Tag {tagName}"},
    };
    for (const Case& test : cases)
    {
        const HB_DragDrop::DropEvaluation evaluation =
            folders["Sub"]->evaluateDrop(dragPresets(test.presets, test.modifiers));
        EXPECT_EQ(evaluation.label, test.label) << test.presets.size();
        EXPECT_EQ(evaluation.count, test.count) << test.label;
        EXPECT_EQ(evaluation.operation, test.operation) << test.label;
        EXPECT_EQ(evaluation.name, "tagName");
        EXPECT_EQ(evaluation.value, "Sub");
    }
    EXPECT_EQ(folders["Sub"]->evaluateDrop(rig.drag({})).label, HB_DragDrop::kNotAllowed);
}

TEST_F(TagFolders, ChangingATagFirstRemovesTheOtherTagsOfItsGroups)
{
    for (const char* name : {"p1", "p2"})
    {
        database->addTag(id(name), tag("Warm"));
        database->addTag(id(name), tag("Dark"));
        database->addTag(id(name), tag("Calm"));
    }
    // The rows build on each other. p1 starts with Calm, Dark and Warm, and the first drop swaps
    // Warm for Sub; the second starts from that result and swaps Dark for Bright. p2 still has its
    // first three tags when the last row adds Sub to them.
    struct Case
    {
        const char* preset;
        const char* folder;
        int32_t modifiers;
        std::vector<std::string> tagsAfter;
    } cases[] = {
        // Sub's group has a parent: every child group of Categories gives way
        {"p1", "Sub", 0, {"Calm", "Dark", "Sub"}},
        // Bright's group stands alone: only its own tags give way
        {"p1", "Bright", 0, {"Bright", "Calm", "Sub"}},
        {"p2", "Sub", HB_DragDrop::kModifierCommand, {"Calm", "Dark", "Sub", "Warm"}},
    };
    for (const Case& test : cases)
    {
        HB_DragDrop::Session& session = dragPresets({test.preset}, test.modifiers);
        // The session that is evaluated is also the one dropped, since the evaluation is where
        // change or add is decided.
        folders[test.folder]->evaluateDrop(session);
        EXPECT_EQ(folders[test.folder]->handleDrop(session),
                  std::vector<std::string>{at(std::string("Local/") + test.preset + ".vqp").string()});
        EXPECT_EQ(tagsOf(test.preset), test.tagsAfter) << test.preset << " on " << test.folder;
    }
}

TEST_F(TagFolders, ShowcaseTakesNoDropsAndFollowsItsPreference)
{
    const std::optional<int64_t> showcaseId = database->getTagsDescription().getShowcaseTagID();
    // The ID is dereferenced right below, so the test has to stop here if there is none.
    ASSERT_TRUE(showcaseId.has_value());
    auto* showcase = static_cast<ShowcaseFolder*>(
        list->getRootFolder()->addChild(std::make_unique<ShowcaseFolder>(*showcaseId, "Showcase")));
    database->addTag(id("p1"), *showcaseId);
    HB_DragDrop::Session& session = dragPresets({"p2"});
    EXPECT_EQ(showcase->evaluateDrop(session).label, HB_DragDrop::kNotAllowed);
    // The drop is carried out in spite of the refusal, to show that handleDrop() holds by itself
    // and p2 gets no tag.
    EXPECT_TRUE(showcase->handleDrop(session).empty());
    EXPECT_EQ(tagsOf("p2"), std::vector<std::string>{});
    EXPECT_EQ(showcase->getRemoveText(), "");
    EXPECT_EQ(names(showcase->getPresets()), std::vector<std::string>{"p1"});

    showcase->setHidden(true);
    tags->setHidden(true);
    EXPECT_TRUE(list->isShowcaseHidden());
    EXPECT_TRUE(list->isTagsFolderHidden());
    EXPECT_TRUE(showcase->isHidden());
    EXPECT_FALSE(folders["Sub"]->isVisible()) << "inside the hidden Tags folder";
    showcase->setHidden(false);
    EXPECT_FALSE(showcase->isHidden());
}

TEST_F(TagFolders, UntaggedListsPresetsWithoutGroupTagsAndDropsRemoveUserTags)
{
    database->addTag(id("p1"), tag("Sub"));  // a group tag
    database->addTag(id("p2"), tag("Calm")); // below 20000: still untagged
    database->setFavourite(id("p3"), 2);
    EXPECT_EQ(names(untagged->getPresets()), (std::vector<std::string>{"p2", "p3", "p4"}));
    untagged->updateCount();
    EXPECT_EQ(untagged->getDisplayName(), "[no Tags] (3)");

    struct Case
    {
        std::vector<std::string> presets;
        // How many presets have a tag to lose. Of p1, p2 and p3 these are p1 with Sub and p2 with
        // Calm, although p2 is listed as untagged; the favourite mark of p3 doesn't count.
        int32_t count;
        const char* label;
    } cases[] = {
        {{"p3"}, 0, "Not Allowed"}, // a mark only
        {{"p4"}, 0, "Not Allowed"},
        {{"p1", "p2", "p3"}, 2, "Remove All Tags"},
    };
    for (const Case& test : cases)
    {
        const HB_DragDrop::DropEvaluation evaluation = untagged->evaluateDrop(dragPresets(test.presets));
        EXPECT_EQ(evaluation.label, test.label) << test.presets.size();
        EXPECT_EQ(evaluation.count, test.count) << test.presets.size();
    }
    HB_DragDrop::Session& session = dragPresets({"p1", "p2", "p3"});
    untagged->evaluateDrop(session);
    untagged->handleDrop(session);
    // p2 loses Calm although the folder listed it all along: a drop removes more tags than those
    // that decide the listing.
    for (const char* name : {"p1", "p2"})
        EXPECT_EQ(tagsOf(name), std::vector<std::string>{}) << name;
    EXPECT_EQ(database->getFavourite(id("p3")), std::optional<int32_t>(2)) << "marks stay";
}

TEST_F(TagFolders, RemoveEntryCountsIconsAndChildrenWithContent)
{
    database->addTag(id("p1"), tag("Sub"));
    database->addTag(id("p2"), tag("Sub"));
    PresetTagFolder* sub = folders["Sub"];
    EXPECT_EQ(sub->getRemoveText(), "Remove Tag 'Sub'");
    EXPECT_EQ(sub->getDisplayName(), "Sub (*)");
    sub->updateCount();
    EXPECT_EQ(sub->getDisplayName(), "Sub (2)");
    std::vector<PresetListItem> rows = sub->getPresets();
    // remove() gets pointers into rows, so the vector must stay alive and unchanged during the
    // call. The first row is p1, which leaves p2 with the tag.
    sub->remove({&rows.front()});
    EXPECT_EQ(names(sub->getPresets()), std::vector<std::string>{"p2"});
    EXPECT_EQ(sub->getDisplayName(), "Sub (*)") << "the tag change made the count outdated";

    // Sub has a graphic under its own name. Warm has none and takes that of the "Tags" folder,
    // while the untagged folder doesn't fall back and gives null.
    editor.images = {{"BrowserIcon-Tag-Sub.svg", 0}, {"BrowserIcon-TagsFolder.SVG", 0}};
    EXPECT_NE(sub->getIcon(editor, true), nullptr);
    EXPECT_NE(sub->getIcon(editor, true), folders["Warm"]->getIcon(editor, true));
    EXPECT_EQ(folders["Warm"]->getIcon(editor, true), tags->getIcon(editor, true)) << "the fallback";
    EXPECT_EQ(untagged->getIcon(editor, true), nullptr);

    auto* warm = folders["Warm"];
    // Both children are counted as they are added, so it is known whether they have content. Sub
    // still holds p2 and Dark holds nothing, which leaves Sub as the only child listed.
    warm->addChild(std::make_unique<PresetTagFolder>(tag("Sub"), "Sub", false))->updateCount();
    warm->addChild(std::make_unique<PresetTagFolder>(tag("Dark"), "Dark", false))->updateCount();
    EXPECT_EQ(childNames(warm), std::vector<std::string>{"Sub"});
}

} // namespace PresetListTest
