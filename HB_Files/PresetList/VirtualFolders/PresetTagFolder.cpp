/*
 * Counts, lists and edits the presets of one tag, with each query and each tag change made through
 * the module preset list the folder belongs to; without a list, queries give zero or nothing and
 * edits are skipped. A drop takes two steps: evaluateDrop chooses an operation and label for the
 * drag session, and handleDrop later reads that operation from the session and writes the tags.
 * Both collect the dragged files with the same call, so they judge the same kind of files.
 */
#include "PresetList/VirtualFolders/PresetTagFolder.h"

#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"

#include <algorithm>

PresetTagFolder::PresetTagFolder(const HB_Tags::Tag& tag, bool useAltName, bool locked_)
    : PresetTagFolder(tag.tagID, useAltName ? tag.getAltName() : tag.name, locked_)
{
}

PresetTagFolder::PresetTagFolder(int64_t tagID_, const std::string& name, bool locked_)
    : PresetFolderWithCountInName(name), tagID(tagID_), locked(locked_)
{
}

std::vector<PresetFolder*> PresetTagFolder::getChildren() const
{
    // The filter works on a local copy, so a child without content is only left out of this answer
    // and appears again on a later call once it has content.
    std::vector<PresetFolder*> children = PresetFolder::getChildren();
    std::erase_if(children, [](const PresetFolder* child) { return !child->hasContent(); });
    return children;
}

uint32_t PresetTagFolder::getPresetCount()
{
    // Uses the same tag, junk setting and display root filter as getPresets; change them together,
    // or the number in the folder's name no longer matches its listing.
    ModulePresetList* list = getModulePresetList();
    return list ? countQuery(HB_Presets::buildTagPresetCountQuery(tagID, list->getShowJunk(), displayRootFilter()))
                : 0;
}

std::vector<PresetListItem> PresetTagFolder::getPresets()
{
    ModulePresetList* list = getModulePresetList();
    return list ? listQuery(HB_Presets::buildTagPresetListQuery(tagID, list->getShowJunk(), displayRootFilter(), false))
                : std::vector<PresetListItem>();
}

void PresetTagFolder::updatePath()
{
    PresetFolder::updatePath();
    markCountOutdated();
}

HB_Graphic* PresetTagFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    // A tag named Bass asks for "BrowserIcon-Tag-Bass" first and takes the general tags icon when
    // that graphic is not found.
    if (HB_Graphic* own = lookUpIcon(editor, wanted, "BrowserIcon-Tag-" + getName())) return own;
    return lookUpIcon(editor, wanted, "BrowserIcon-TagsFolder");
}

std::string PresetTagFolder::getRemoveText()
{
    if (locked) return {};
    return fillPlaceholders(translateForFolder(*this, "Remove Tag '{tagName}'"), {{"tagName", getName()}});
}

void PresetTagFolder::remove(const std::vector<PresetListItem*>& items)
{
    if (ModulePresetList* list = getModulePresetList()) list->removeTagFromItems(items, tagID, 2);
}

HB_DragDrop::DropEvaluation PresetTagFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    ModulePresetList* list = getModulePresetList();
    if (locked || !list) return evaluation;
    const std::vector<std::string> paths = collectDroppedPresetFiles(session, *list, false);
    if (paths.empty()) return evaluation;
    const auto n = static_cast<int32_t>(paths.size());
    const int32_t has = list->countPresetsWithTag(paths, tagID);
    // Name and value fill the {tagName} placeholder of the labels below, so they are set before
    // the branches part.
    evaluation.name = "tagName";
    evaluation.value = getTitle();
    // When every dragged preset has the tag there is nothing to write: the operation is none, but
    // the label still tells the user why.
    if (has == n)
    {
        evaluation.chooseOperation(session, HB_DragDrop::kOperationNone, false);
        evaluation.label = translateForFolder(*this, n == 1 ? "Preset has already Tag {tagName}"
                                                            : "Presets have already Tag {tagName}");
        return evaluation;
    }
    // With 5 presets dragged and 2 already tagged, the count grows by 3 and only adding is
    // allowed; with none tagged, both changing and adding are open to the session's choice.
    evaluation.count += n - has;
    const uint32_t allowed = has > 0 ? HB_DragDrop::kOperationPrivate2
                                     : HB_DragDrop::kOperationPrivate1 | HB_DragDrop::kOperationPrivate2;
    const int32_t chosen = evaluation.chooseOperation(session, allowed, false);
    if (chosen == HB_DragDrop::kOperationPrivate2)
        evaluation.label = translateForFolder(*this, "Add Tag {tagName}");
    else if (chosen == HB_DragDrop::kOperationPrivate1)
        evaluation.label = translateForFolder(*this, "Change Tag To {tagName}");
    return evaluation;
}

std::optional<std::pair<int64_t, int64_t>> PresetTagFolder::getChangeRange(const HB_Tags::Description& tags) const
{
    const HB_Tags::TagGroup* group = tags.findGroupForTag(tagID);
    if (!group) return std::nullopt;
    // A group without a parent gives its own id span, and that span includes this folder's tag.
    if (!group->parentID) return std::make_pair(group->firstTagID, group->lastTagID);
    const HB_Tags::TagGroup* parent = tags.findGroupByID(*group->parentID);
    // If the parent id leads to no group, the tag's own group stands in as the only sibling.
    const std::vector<const HB_Tags::TagGroup*> siblings =
        parent ? tags.getChildGroups(*parent) : std::vector<const HB_Tags::TagGroup*>{group};
    if (siblings.empty()) return std::nullopt;
    // One span from the first sibling's first id to the last sibling's last id, which relies on
    // the siblings coming in ascending id order. Child groups of, say, 20000 to 20099 and 20100 to
    // 20199 give 20000 to 20199, including ids lying between groups.
    return std::make_pair(siblings.front()->firstTagID, siblings.back()->lastTagID);
}

std::vector<std::string> PresetTagFolder::handleDrop(HB_DragDrop::Session& session)
{
    ModulePresetList* list = getModulePresetList();
    if (locked || !list) return {};
    const std::vector<std::string> paths = collectDroppedPresetFiles(session, *list, false);
    if (paths.empty()) return paths;
    const HB_Tags::Description* tags = list->getTagsDescription();
    // The removal has to come before setTagOnPaths, because the range contains tagID itself and
    // would take the new tag away again. Without a description or a range nothing is removed and
    // the drop only adds the tag.
    if (session.getOperation() == HB_DragDrop::kOperationPrivate1 && tags)
        if (const auto range = getChangeRange(*tags))
            list->removeTagRangeFromPaths(paths, range->first, range->second, 0);
    std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    list->setTagOnPaths(files, tagID);
    return paths;
}

ShowcaseFolder::ShowcaseFolder(int64_t tagID, const std::string& name) : PresetTagFolder(tagID, name, true)
{
}

void ShowcaseFolder::setHidden(bool hidden)
{
    // The hidden state is kept by the list and not in the folder, so without a list this does
    // nothing and isHidden reports false.
    if (ModulePresetList* list = getModulePresetList()) list->setShowcaseHidden(hidden);
}

bool ShowcaseFolder::isHidden() const
{
    ModulePresetList* list = getModulePresetList();
    return list && list->isShowcaseHidden();
}
