// HB_View_TagFilter: the selection (selected tags, whole category groups, the open group), the
// click handlers of the buttons, the button states and the label flow of selected category tags.
#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Browser/HB_View_TagFilter.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace
{

using ButtonVisit = std::function<bool(HB_StateButton::Control&)>; // false stops the walk

// Depth first over the subtree below root (root itself excluded).
bool forEachButtonBelow(HB_Tree* root, const ButtonVisit& visit)
{
    for (HB_Tree* node = root ? root->getFirstChild() : nullptr; node; node = node->getNextSibling())
    {
        if (auto* button = dynamic_cast<HB_StateButton::Control*>(node); button && !visit(*button)) return false;
        if (!forEachButtonBelow(node, visit)) return false;
    }
    return true;
}

void insertSorted(std::vector<int64_t>& ids, int64_t id)
{
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
    ids.push_back(id);
    std::sort(ids.begin(), ids.end());
}

void erase(std::vector<int64_t>& ids, int64_t id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

// The button's kind; -1 when it has none.
int32_t typeOf(const HB_StateButton::Control& button)
{
    const std::optional<HB_View_TagFilter::ItemType> type = button.getUserData<HB_View_TagFilter::ItemType>("Type");
    return type ? static_cast<int32_t>(*type) : -1;
}

std::optional<int64_t> idOf(const HB_StateButton::Control& button, int32_t type)
{
    return button.getUserData<int64_t>(type == HB_View_TagFilter::kCategoryGroup ? "SubGroupID" : "TagID");
}

} // namespace

// --- the selection ---

bool HB_View_TagFilter::isTagSelected(int64_t tagID) const
{
    return std::find(mSelectedTags.begin(), mSelectedTags.end(), tagID) != mSelectedTags.end();
}

bool HB_View_TagFilter::isGroupSelected(int64_t groupID) const
{
    return std::find(mSelectedGroups.begin(), mSelectedGroups.end(), groupID) != mSelectedGroups.end();
}

bool HB_View_TagFilter::hasSelectedTagIn(const HB_Tags::TagGroup& group) const
{
    return std::any_of(mSelectedTags.begin(), mSelectedTags.end(),
                       [&group](int64_t tagID) { return group.holdsInRange(tagID); });
}

std::vector<int64_t> HB_View_TagFilter::getSelectedCategoryTags() const
{
    const HB_Tags::Description* tags = catalogue();
    const HB_Tags::TagGroup* categories = tags ? tags->findGroup("Categories", std::strcmp) : nullptr;
    const std::vector<const HB_Tags::TagGroup*> children =
        categories ? tags->getChildGroups(*categories) : std::vector<const HB_Tags::TagGroup*>{};
    if (children.empty()) return {};
    const int64_t first = children.front()->firstTagID, last = children.back()->lastTagID;
    std::vector<int64_t> inside;
    for (int64_t tagID : mSelectedTags)
        if (first <= tagID && tagID <= last) inside.push_back(tagID);
    return inside;
}

void HB_View_TagFilter::setSelection(const std::vector<int64_t>& tagIDs, const std::vector<int64_t>& groupIDs)
{
    mSelectedTags = tagIDs;
    mSelectedGroups = groupIDs;
    updateButtons();
    if (HB_Layout::Stack* content = getContent()) content->setLayoutDirty();
    invalidate();
}

void HB_View_TagFilter::clearSelection()
{
    mSelectedTags.clear();
    mSelectedGroups.clear();
    mHasOpenGroup = false;
    updateButtons();
    if (HB_Layout::Stack* content = getContent()) content->setLayoutDirty();
    invalidate();
}

void HB_View_TagFilter::tellDelegate()
{
    if (delegate) delegate->tagFilterChanged(mSelectedTags, mSelectedGroups);
}

void HB_View_TagFilter::openGroup(int64_t groupID)
{
    if (mHasOpenGroup && mOpenGroup == groupID) return;
    mOpenGroup = groupID;
    mHasOpenGroup = true;
    if (mCategoryGroupFlow) mSubCategoriesDirty = mNeedsButtonUpdate = true;
    askForLayout(getViewMan());
    invalidate();
}

// --- click handlers ---

void HB_View_TagFilter::toggleTag(HB_StateButton::Control& button)
{
    const std::optional<int64_t> tagID = button.getUserData<int64_t>("TagID");
    if (!tagID) return;
    if (isTagSelected(*tagID))
    {
        erase(mSelectedTags, *tagID);
        button.setState(0);
    }
    else
    {
        insertSorted(mSelectedTags, *tagID);
        button.setState(1);
        const std::optional<int64_t> partner = button.getUserData<int64_t>("PairTagID");
        if (partner && isTagSelected(*partner))
        {
            erase(mSelectedTags, *partner);
            HB_Tree* sibling = *partner < *tagID ? button.getPrevSibling() : button.getNextSibling();
            if (auto* other = dynamic_cast<HB_StateButton::Control*>(sibling)) other->setState(0);
        }
    }
    tellDelegate();
    invalidate();
}

void HB_View_TagFilter::toggleCategoryGroup(HB_StateButton::Control& button, uint32_t modifiers)
{
    const std::optional<int64_t> groupID = button.getUserData<int64_t>("SubGroupID");
    if (!groupID) return;
    if (mHasOpenGroup && mOpenGroup == *groupID)
    {
        mHasOpenGroup = false;
        if (isGroupSelected(*groupID))
        {
            erase(mSelectedGroups, *groupID);
            tellDelegate();
        }
    }
    else
    {
        mOpenGroup = *groupID;
        mHasOpenGroup = true;
        if (modifiers != kModifierCommand) mSelectedGroups.clear();
        const HB_Tags::Description* tags = catalogue();
        const HB_Tags::TagGroup* group = tags ? tags->findGroupByID(*groupID) : nullptr;
        if (!group || !hasSelectedTagIn(*group)) insertSorted(mSelectedGroups, *groupID);
        tellDelegate();
    }
    mSubCategoriesDirty = mNeedsButtonUpdate = true;
    askForLayout(getViewMan());
    invalidate();
}

// While its group is open, a group left without selected tags stands selected as a whole again.
void HB_View_TagFilter::restoreGroupWhenEmpty(int64_t tagID)
{
    const HB_Tags::Description* tags = catalogue();
    const HB_Tags::TagGroup* group = tags ? tags->findGroupForTag(tagID) : nullptr;
    if (!group || !mHasOpenGroup || group->tagGroupID != mOpenGroup || hasSelectedTagIn(*group)) return;
    insertSorted(mSelectedGroups, group->tagGroupID);
}

void HB_View_TagFilter::toggleSubCategoryTag(HB_StateButton::Control& button)
{
    const std::optional<int64_t> tagID = button.getUserData<int64_t>("TagID");
    if (!tagID) return;
    if (!isTagSelected(*tagID))
    {
        insertSorted(mSelectedTags, *tagID);
        const HB_Tags::Description* tags = catalogue();
        if (const HB_Tags::TagGroup* group = tags ? tags->findGroupForTag(*tagID) : nullptr)
            erase(mSelectedGroups, group->tagGroupID);
    }
    else
    {
        erase(mSelectedTags, *tagID);
        restoreGroupWhenEmpty(*tagID);
    }
    tellDelegate();
    mNeedsButtonUpdate = true;
    askForLayout(getViewMan());
    if (HB_Layout::Stack* content = getContent()) content->setLayoutDirty();
    invalidate();
}

void HB_View_TagFilter::removeCategoryTag(HB_StateButton::Control& button)
{
    const std::optional<int64_t> tagID = button.getUserData<int64_t>("TagID");
    if (!tagID) return;
    erase(mSelectedTags, *tagID);
    restoreGroupWhenEmpty(*tagID);
    tellDelegate();
    mNeedsButtonUpdate = true;
    askForLayout(getViewMan());
    invalidate();
}

// --- button states ---

void HB_View_TagFilter::updateButtons()
{
    for (HB_Layout::LineFlow* flow : {mFlatCategoryFlow, mFeaturesFlow, mCharacterFlow, mFavouritesFlow})
        forEachButtonBelow(flow,
                           [this](HB_StateButton::Control& button)
                           {
                               const std::optional<int64_t> tagID = button.getUserData<int64_t>("TagID");
                               button.setState(tagID && isTagSelected(*tagID) ? 1 : 0);
                               return true;
                           });
    updateCategoryButtons();
    updateSubCategoryButtons();
    updateCategoryActiveTagsButtons();
    invalidate();
}

void HB_View_TagFilter::updateCategoryButtons()
{
    const HB_Tags::Description* tags = catalogue();
    for (HB_Tree* node = mCategoryGroupFlow ? mCategoryGroupFlow->getFirstChild() : nullptr; node;
         node = node->getNextSibling())
    {
        auto* button = dynamic_cast<HB_StateButton::Control*>(node);
        if (!button) break;
        const int64_t groupID = button->getUserData<int64_t>("SubGroupID").value_or(-1);
        const HB_Tags::TagGroup* group = tags ? tags->findGroupByID(groupID) : nullptr;
        const int c = (isGroupSelected(groupID) ? 1 : 0) + (group && hasSelectedTagIn(*group) ? 2 : 0) +
                      (mHasOpenGroup && mOpenGroup == groupID ? 4 : 0);
        // open, selected whole and with selected tags (only setSelection gives it) shows as open
        // with some of its tags selected
        button->setState(c <= 3 ? c : std::min(c - 2, 4));
    }
}

void HB_View_TagFilter::updateSubCategoryButtons()
{
    if (!mSubCategoryFlow || !mSubCategoryFlow->isVisible()) return;
    for (HB_Tree* node = mSubCategoryFlow->getFirstChild(); node; node = node->getNextSibling())
    {
        auto* button = dynamic_cast<HB_StateButton::Control*>(node);
        if (!button) break;
        if (typeOf(*button) != kSubCategoryTag) continue;
        const std::optional<int64_t> tagID = button->getUserData<int64_t>("TagID");
        button->setState(tagID && isTagSelected(*tagID) ? 1 : 0);
    }
}

void HB_View_TagFilter::updateCategoryActiveTagsButtons()
{
    if (!mSelectedCategoryTagsFlow) return;
    // the focused button may be one about to go: remember what it stood for
    std::optional<std::pair<int32_t, int64_t>> focus;
    HB_ViewMan* viewMan = getViewMan();
    if (auto* focused = dynamic_cast<HB_StateButton::Control*>(viewMan ? viewMan->getKeyFocusControl() : nullptr))
        for (HB_Tree* node = focused->getParent(); node; node = node->getParent())
            if (node == this)
            {
                const int32_t type = typeOf(*focused);
                focus = std::make_pair(type, idOf(*focused, type).value_or(-1));
                viewMan->setMouseControl(viewMan->getRootControl(), false);
                break;
            }
    deleteButtons(mSelectedCategoryTagsFlow);
    const std::vector<int64_t> selected = getSelectedCategoryTags();
    showWithSpacer(mSelectedCategoryTagsFlow, !selected.empty());
    const HB_Tags::Description* tags = catalogue();
    const HB_Tags::TagGroup* categories = tags ? tags->findGroup("Categories", std::strcmp) : nullptr;
    if (!selected.empty() && categories)
        for (const HB_Tags::TagGroup* group : tags->getChildGroups(*categories))
            for (int64_t tagID : selected)
            {
                if (!group->holdsInRange(tagID) || !tags->findTagByID(tagID)) continue;
                HB_StateButton::Control* label =
                    createTagButton(tagID, tags->getTagName(tagID, HB_Tags::Description::Qualified), kSelectedCategory);
                label->setState(1);
                mSelectedCategoryTagsFlow->addChildControl(label);
                mSelectedCategoryTagsFlow->addChildControl(createRemoveButton(tagID));
            }
    if (focus) moveFocusTo(focus->first, focus->second);
}

void HB_View_TagFilter::moveFocusTo(int32_t type, int64_t id)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    HB_StateButton::Control* target = nullptr;
    HB_StateButton::Control* firstGroup = nullptr;
    forEachButtonBelow(getContent(),
                       [&](HB_StateButton::Control& button)
                       {
                           const int32_t kind = typeOf(button);
                           if (kind == kCategoryGroup && !firstGroup) firstGroup = &button;
                           if (kind == type && idOf(button, kind) == id) target = &button;
                           return target == nullptr;
                       });
    if (!target && type == kRemoveCategory) target = firstGroup;
    if (target) viewMan->setMouseControl(target, false);
}

void HB_View_TagFilter::updateSectionVisibility()
{
    if (!mCategoryGroupFlow) return;
    showWithSpacer(mSubCategoryFlow, mHasOpenGroup);
    showWithSpacer(mSelectedCategoryTagsFlow, !getSelectedCategoryTags().empty() || !mSelectedGroups.empty());
}
