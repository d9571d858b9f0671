// HB_View_PresetInspector: the tag buttons of the current preset, the menus of tag buttons and tag
// sections that add and remove its tags, the changed group's tags sent back to the engine, and a
// search of the browser made from the preset's tags.

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Header.h"
#include "Controls/Browser/HB_View_PresetInspector.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>
#include <exception>

namespace
{

constexpr int32_t kUpdateEngineToo = 2; // database, preset file, engine parameters and every list

std::vector<int64_t> tagsOfGroup(const HB_Presets::MetaData& metaData, int64_t groupID)
{
    const auto found = metaData.tags.find(groupID);
    return found == metaData.tags.end() ? std::vector<int64_t>() : found->second;
}

bool holdsTag(const HB_Presets::MetaData* metaData, int64_t groupID, int64_t tagID)
{
    if (!metaData) return false;
    const std::vector<int64_t> tags = tagsOfGroup(*metaData, groupID);
    return std::find(tags.begin(), tags.end(), tagID) != tags.end();
}

// The user data a tag button or section carries; a missing or mistyped entry reads as none.
std::optional<int64_t> idOf(HB_ViewControl* control, const char* key)
{
    if (auto* button = dynamic_cast<HB_StateButton::Control*>(control))
        return button->getUserData<int64_t>(key);
    if (auto* header = dynamic_cast<HB_View_Header*>(control)) return header->getUserData<int64_t>(key);
    return std::nullopt;
}

} // namespace

// --- buttons ---

void HB_View_PresetInspector::fillTagSections()
{
    ModulePresetList* presets = list();
    const HB_Tags::Description* catalogue = presets ? presets->getTagsDescription() : nullptr;
    if (!catalogue) return;
    if (const HB_Tags::TagGroup* categories = catalogue->findGroup("Categories", strcmp);
        categories && mCategoriesSection)
    {
        std::vector<int64_t> ids;
        for (const HB_Tags::TagGroup* child : catalogue->getChildGroups(*categories))
            for (int64_t id : tagsOfGroup(mMetaData, child->tagGroupID))
                ids.push_back(id);
        const std::optional<int64_t> showcase = catalogue->getShowcaseTagID();
        if (showcase && !presets->isFactoryContentCreation()) std::erase(ids, *showcase);
        createButtonsInGroup(mCategoriesSection, ids, *catalogue,
                             catalogue->displaysGroups ? HB_Tags::Description::Qualified
                                                       : HB_Tags::Description::Alternative,
                             categories->tagGroupID);
    }
    const std::pair<const char*, HB_View_Header*> plain[] = {{"Features", mFeaturesSection},
                                                             {"Character", mCharacterSection}};
    for (const auto& [name, section] : plain)
        if (const HB_Tags::TagGroup* group = catalogue->findGroup(name, strcmp); group && section)
            createButtonsInGroup(section, tagsOfGroup(mMetaData, group->tagGroupID), *catalogue,
                                 HB_Tags::Description::Plain, group->tagGroupID);
}

void HB_View_PresetInspector::createButtonsInGroup(HB_View_Header* section,
                                                   const std::vector<int64_t>& tagIDs,
                                                   const HB_Tags::Description& catalogue, int32_t nameMode,
                                                   int64_t groupID)
{
    auto* flow = section ? dynamic_cast<HB_Layout::LineFlow*>(section->getFirstChild()) : nullptr;
    if (!flow) return;
    HB_ViewMan* viewMan = getViewMan();
    for (HB_Tree* node = viewMan ? viewMan->getKeyFocusControl() : nullptr; node; node = node->getParent())
        if (node == flow)
        {
            viewMan->setMouseControl(viewMan->getRootControl(), false);
            break;
        }
    if (viewMan) viewMan->selectControl(nullptr, false);
    while (HB_Tree* child = flow->getFirstChild())
    {
        child->unlink();
        delete child;
    }
    for (int64_t id : tagIDs)
        flow->addChildControl(makeTagButton(
            id, groupID, catalogue.getTagName(id, static_cast<HB_Tags::Description::NameMode>(nameMode))));
    flow->setLayoutDirty();
}

HB_ViewControl* HB_View_PresetInspector::makeTagButton(int64_t tagID, int64_t groupID,
                                                       const std::string& text)
{
    const HB_Rect empty{};
    auto* button =
        static_cast<HB_StateButton::Control*>(HB_StateButton::Control::create(getViewMan(), &empty));
    button->setEditFlags(0);
    button->setUserData("TagID", tagID);
    button->setUserData("TagGroupID", groupID);
    button->text = text;
    button->setStateCount(2);
    button->setStateColour(0, 0, getColour(mNativePreset ? kColourTagBackground : kColourHeaderBackground));
    button->setStateColour(0, 1, getColour(kColourTagFrame));
    button->setStateColour(0, 2, getColour(kColourTagText));
    button->menuDelegate = this;
    button->insetH = mMetrics.tagTextMarginH;
    button->insetV = mMetrics.tagTextMarginV;
    button->setFontVOffset(mMetrics.tagFontVOffset);
    button->setFontSize(mMetrics.tagFontSize);
    button->getBoundsPointer()->h = mMetrics.tagItemHeight;
    if (HB_Context* context = getViewMan() ? getViewMan()->getContext() : nullptr)
        button->measureWidth(context);
    return button;
}

// --- menus ---

uint32_t HB_View_PresetInspector::menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point,
                                                           uint32_t flags)
{
    const std::optional<int64_t> groupID = idOf(control, "TagGroupID");
    if (!groupID) return 0;
    if (auto* button = dynamic_cast<HB_StateButton::Control*>(control))
    {
        const std::optional<int64_t> tagID = idOf(control, "TagID");
        if (!tagID) return 0;
        menuForTag(point, flags, button->text, tagID, *groupID);
        return kHandled | kResult;
    }
    if (control != mCategoriesSection && control != mFeaturesSection && control != mCharacterSection)
        return 0;
    menuForTag(point, flags, std::string(), std::nullopt, *groupID);
    return kHandled | kResult;
}

int32_t HB_View_PresetInspector::menuForTag(vecT<float>* point, uint32_t flags, const std::string& tagName,
                                            std::optional<int64_t> tagID, int64_t groupID)
{
    ModulePresetList* presets = list();
    HB_ViewMan* viewMan = getViewMan();
    const HB_Tags::Description* catalogue = presets ? presets->getTagsDescription() : nullptr;
    if (!presets || !viewMan || !point || !catalogue || !presets->getCurrentPresetId()) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    const bool writable = presets->getDatabase(ModulePresetList::kWriteAccess) != nullptr;
    if (tagID)
    {
        std::string title = viewMan->translate("Remove Tag '{tagName}'");
        if (const size_t at = title.find("{tagName}"); at != std::string::npos)
            title.replace(at, std::strlen("{tagName}"), tagName);
        const int64_t id = *tagID;
        menu.addAction(title, true, [this, id] { changeTag(id, false); })->setEnabled(writable);
        menu.addSeparator();
    }
    menu.addAction("Create Search from Tags",
                   [this, viewMan]
                   {
                       handleCreateSearchFromTags();
                       viewMan->setMouseControl(nullptr, false);
                   })
        ->setEnabled(writable);
    menu.addSeparator();
    std::optional<HB_Presets::MetaData> metaData;
    if (HB_Presets::Database* database = presets->getDatabase(ModulePresetList::kReadAccess))
        metaData = database->getMetaData(*presets->getCurrentPresetId());
    const HB_Presets::MetaData* shown = metaData ? &*metaData : nullptr;
    if (const HB_Tags::TagGroup* group = catalogue->findGroupByID(groupID))
    {
        const std::vector<const HB_Tags::TagGroup*> children = catalogue->getChildGroups(*group);
        if (children.empty()) addGroupItemsToMenu(&menu, *catalogue, shown, groupID, writable, false);
        for (const HB_Tags::TagGroup* child : children)
        {
            if (!catalogue->displaysGroups)
            {
                addGroupItemsToMenu(&menu, *catalogue, shown, child->tagGroupID, writable, true);
                continue;
            }
            const size_t count = shown ? tagsOfGroup(*shown, child->tagGroupID).size() : 0;
            HB_Menu::Menu* sub =
                menu.addSubMenu(child->name + " (" + std::to_string(count) + ")", true, nullptr);
            addGroupItemsToMenu(sub, *catalogue, shown, child->tagGroupID, writable, false);
        }
    }
    return viewMan->showMenuAt(*point, static_cast<int32_t>(flags), menu);
}

void HB_View_PresetInspector::addGroupItemsToMenu(HB_Menu::Menu* menu, const HB_Tags::Description& catalogue,
                                                  const HB_Presets::MetaData* metaData, int64_t groupID,
                                                  bool enabled, bool useAltName)
{
    ModulePresetList* presets = list();
    const HB_Tags::TagGroup* group = catalogue.findGroupByID(groupID);
    if (!menu || !group || !presets) return;
    const std::optional<int64_t> showcase = catalogue.getShowcaseTagID();
    for (const HB_Tags::Tag& tag : group->tags)
    {
        if (showcase && tag.tagID == *showcase && !presets->isFactoryContentCreation()) continue;
        const bool checked = holdsTag(metaData, groupID, tag.tagID);
        const int64_t id = tag.tagID;
        HB_Menu::Action* entry = menu->addAction(useAltName ? tag.getAltName() : tag.name, true,
                                                 [this, id, checked] { changeTag(id, !checked); });
        entry->setCheckable();
        entry->setChecked(checked);
        entry->setEnabled(metaData && enabled);
    }
}

void HB_View_PresetInspector::changeTag(int64_t tagID, bool set)
{
    ModulePresetList* presets = list();
    const std::optional<int64_t> presetID = presets ? presets->getCurrentPresetId() : std::nullopt;
    if (!presetID) return;
    mUpdatesSuspended = true;
    if (set)
        presets->setTagOnPreset(*presetID, tagID, kUpdateEngineToo);
    else
        presets->removeTagFromPreset(*presetID, tagID, kUpdateEngineToo);
    mUpdatesSuspended = false;
    mValuesChanged = true;
    mChangedTagId = tagID;
    askForLayout(getViewMan());
    invalidate(); // the layout pass before the next drawing sends the group and shows it
}

// --- engine and searches ---

std::string HB_View_PresetInspector::joinTagNamesWithin(const HB_Tags::Description& catalogue,
                                                        const std::vector<int64_t>& tagIDs, size_t capacity)
{
    std::string text;
    for (int64_t id : tagIDs)
    {
        const std::string name = catalogue.getTagName(id, HB_Tags::Description::Qualified);
        const std::string longer = text.empty() ? name : text + ", " + name;
        // a cut inside a name (or a UTF-8 sequence) would hand the engine a tag that does not exist
        if (longer.size() > capacity)
        {
            HB_STD::debugPrint("Warning: Tags after '%s' do not fit the engine's metadata text.",
                               text.c_str());
            break;
        }
        text = longer;
    }
    return text;
}

void HB_View_PresetInspector::sendGroupTagsToEngine(int64_t tagID)
{
    ModulePresetList* presets = list();
    const HB_Tags::Description* catalogue = presets ? presets->getTagsDescription() : nullptr;
    HB_Presets::Database* database = presets ? presets->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    const HB_Tags::TagGroup* group = catalogue ? catalogue->findGroupForTag(tagID) : nullptr;
    const std::optional<int64_t> presetID = presets ? presets->getCurrentPresetId() : std::nullopt;
    if (!database || !group || !presetID) return;
    const HB_Presets::MetaData metaData = database->getMetaData(*presetID);
    std::vector<int64_t> ids;
    if (group->parentID)
    {
        for (const auto& sibling : catalogue->groups())
            if (sibling->parentID == group->parentID)
                for (int64_t id : tagsOfGroup(metaData, sibling->tagGroupID))
                    ids.push_back(id);
    }
    else
        ids = tagsOfGroup(metaData, group->tagGroupID);
    const std::string text = joinTagNamesWithin(*catalogue, ids, kEngineTextCapacity);
    const int port = group->parentID             ? kPortCategory
                     : group->name == "Features" ? kPortFeatures
                                                 : kPortCharacter;
    setAndSendParameterValue(port, text.c_str());
}

void HB_View_PresetInspector::handleCreateSearchFromTags()
{
    ModulePresetList* presets = list();
    HB_Presets::Database* database = presets ? presets->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    const std::optional<int64_t> presetID = presets ? presets->getCurrentPresetId() : std::nullopt;
    if (!database || !presetID) return;
    const HB_Presets::MetaData metaData = database->getMetaData(*presetID);
    std::vector<int64_t> ids;
    for (const auto& [groupID, tags] : metaData.tags) // ascending group ids
        ids.insert(ids.end(), tags.begin(), tags.end());
    const HB_Tags::Description* catalogue = presets->getTagsDescription();
    if (!metaData.tags.empty() && catalogue)
        if (const HB_Tags::TagGroup* first = catalogue->findGroupByID(metaData.tags.begin()->first);
            first && first->parentID)
        {
            HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
            if (HB_ObjectHost* host = root ? root->getHost() : nullptr)
                host->broadcast(root, 0, kMsgShowTagGroup, static_cast<int32_t>(first->tagGroupID),
                                const_cast<char*>(presets->getModuleType().c_str()));
        }
    const bool belowRoot = presets->getDisplayRootFolder() != presets->getRootFolder();
    const std::string searchPath = belowRoot ? presets->getDisplayRootFolderPath() + "*" : std::string();
    HB_Presets::SearchList::Item search;
    try
    {
        search = database->getSearchHistory()->addSearch("", ids, {}, std::nullopt, searchPath);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("ERROR: Could not add the search from tags: %s", e.what());
        return;
    }
    if (!search || !presets->getRootFolder()) return;
    PresetFolder* folder = presets->getRootFolder()->findFolderIf(
        [&](PresetFolder* f)
        {
            auto* item = dynamic_cast<PresetSearchItemFolder*>(f);
            return item && item->getSearchItem() == search;
        });
    presets->setSelectedFolder(folder, true);
}
