// HB_View_TagFilter: construction, properties, building the sections, drawing, scrolling and the
// events of the filter and of the buttons and headers it made.
#include "Controls/Browser/HB_View_TagFilter.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Header.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/VirtualFolders/PresetFavouriteFolder.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{

// The array size is the slot count, so a forgotten name still compiles and leaves an empty entry
// at the end. A new colour slot and its name have to go in at the same position.
const HB_Name32 kTagFilterColourNames[HB_View_TagFilter::kNumColourSlots] = {
    "Background",
    "Frame",
    "Header Background",
    "Header Text",
    "Header Frame",
    "Header Line",
    "Tag Separator Line",
    "Tag Background Off",
    "Tag Frame Off",
    "Tag Text Off",
    "Tag Background On",
    "Tag Frame On",
    "Tag Text On",
    "Tag Background Delete",
    "Tag Frame Delete",
    "Tag Text Delete",
    "Scrollbar Background",
    "Scrollbar Frame",
    "Scrollbar Handle",
    "Tag Background Off alt",
    "Category Background Off VS",
    "Category Frame VS",
    "Category Text On",
    "Category Background On VS"};
const HB_Name32 kTagFilterGraphicNames[HB_View_TagFilter::kNumGraphicSlots] = {
    "Background", "Tag Background Off", "Tag Background On", "Tag Delete", "Triangle Open", "Triangle Closed"};

constexpr const char* kCategories = "Categories";
constexpr const char* kFeatures = "Features";
constexpr const char* kCharacter = "Character";
constexpr const char* kFavourites = "Favourites";
constexpr int32_t kClientPaneItem = 16;
constexpr int32_t kKeyReturn = 13, kKeyPlus = 43, kKeyMinus = 45;

// Background, frame and text of each state of the five-state buttons.
using Look = std::array<int, 3>;
// The row index is the state number and the place within a row is the colour slot that styleButton
// sets. State 3, for example, takes the tag background "on", the category frame and the tag text
// "on". A sixth state would need a row here and a larger count in styleButton.
const Look kFiveStateLooks[] = {
    {HB_View_TagFilter::kColourTagBackgroundOff, HB_View_TagFilter::kColourTagFrameOff,
     HB_View_TagFilter::kColourTagTextOff},
    {HB_View_TagFilter::kColourTagBackgroundOn, HB_View_TagFilter::kColourTagFrameOff,
     HB_View_TagFilter::kColourTagTextOn},
    {HB_View_TagFilter::kColourTagBackgroundOff, HB_View_TagFilter::kColourTagFrameOff,
     HB_View_TagFilter::kColourTagTextOn},
    {HB_View_TagFilter::kColourTagBackgroundOn, HB_View_TagFilter::kColourCategoryFrameVS,
     HB_View_TagFilter::kColourTagTextOn},
    {HB_View_TagFilter::kColourCategoryBackgroundOffVS, HB_View_TagFilter::kColourCategoryFrameVS,
     HB_View_TagFilter::kColourTagTextOn}};
// State 0 is off and state 1 is on. Unlike state 1 of the five-state looks, the on state here
// changes the frame colour too.
const Look kTwoStateLooks[] = {
    {HB_View_TagFilter::kColourTagBackgroundOff, HB_View_TagFilter::kColourTagFrameOff,
     HB_View_TagFilter::kColourTagTextOff},
    {HB_View_TagFilter::kColourTagBackgroundOn, HB_View_TagFilter::kColourTagFrameOn,
     HB_View_TagFilter::kColourTagTextOn}};

std::string upperCase(std::string text)
{
    // Works byte by byte in the current C locale, so letters of several bytes are not converted as
    // letters. The cast to unsigned char is needed because toupper is undefined for negative
    // values other than EOF.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string groupAltName(const HB_Tags::TagGroup& group)
{
    return group.altNames.empty() ? group.name : group.altNames.front();
}

} // namespace

HB_ViewControl* HB_View_TagFilter::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_TagFilter(viewMan, bounds);
}

HB_View_TagFilter::HB_View_TagFilter(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds),
      mScrollBar(HB_ScrollBar::kVertical, HB_ScrollBar::kIfRequired, HB_ScrollBar::kNextToView, HB_ScrollBar::kSquare)
{
    setName("TagFilter");
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kTagFilterColourNames, kNumGraphicSlots,
          kTagFilterGraphicNames, false);
    listenFor(kListenedLayerChanged);
    // Matched by removeLayoutClient in the destructor, so that the view manager keeps no pointer
    // to a deleted filter. Without a view manager there is nothing to register with, and both
    // sides skip the step.
    if (viewMan) viewMan->addLayoutClient(this);
}

HB_View_TagFilter::~HB_View_TagFilter()
{
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->removeLayoutClient(this);
}

int HB_View_TagFilter::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    // describe fills this local array and returns how many entries it wrote. As arguments are
    // evaluated before the call is entered, the array is filled by the time appendProperties reads
    // it.
    HB_View_Property::Descriptor own[HB_TagSectionMetrics::kNumDescriptors];
    return appendProperties(d, 0, own, mMetrics.describe(own));
}

// --- services ---

ModulePresetList* HB_View_TagFilter::list() const
{
    // Looked up anew on each call and not stored, so the answer follows the view manager's current
    // interface. Callers have to expect null.
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    return bridge ? bridge->getModulePresetList(kPatchList) : nullptr;
}

const HB_Tags::Description* HB_View_TagFilter::catalogue() const
{
    // Null as long as there is no patch list or the list has no database. The section builders use
    // the result unchecked because rebuild has tested the same conditions just before it calls
    // them.
    ModulePresetList* presets = list();
    return presets && presets->hasDatabase() ? presets->getTagsDescription() : nullptr;
}

HB_Context* HB_View_TagFilter::usableContext() const
{
    // The gate for a rebuild: a context that exists but is not valid counts as none. Building
    // needs one because styleButton measures the button widths with it.
    HB_Context* context = getViewMan() ? getViewMan()->getContext() : nullptr;
    return context && context->isValid() ? context : nullptr;
}

// The showcase tag stays out of sight unless the list ignores it.
bool HB_View_TagFilter::isHiddenShowcase(int64_t tagID) const
{
    const HB_Tags::Description* tags = catalogue();
    // Without a catalogue, or when the catalogue names no showcase tag, the optional is empty and
    // no tag is held back.
    const std::optional<int64_t> showcase = tags ? tags->getShowcaseTagID() : std::nullopt;
    if (!showcase || *showcase != tagID) return false;
    const ModulePresetList* presets = list();
    return !(presets && presets->isShowcaseHidden());
}

HB_Layout::Stack* HB_View_TagFilter::getContent() const
{
    // The content stack has to be the filter's first child. Another control in that place makes
    // the cast give null, and the callers then behave as if nothing had been built.
    return dynamic_cast<HB_Layout::Stack*>(controlOf(getFirstChild()));
}

HB_Layout::LineFlow* HB_View_TagFilter::getGroupFlow(const std::string& groupName) const
{
    // "Categories" gives null like an unknown name, because that section has several flows of its
    // own. A known name gives null too while its section is not built.
    if (groupName == kFeatures) return mFeaturesFlow;
    if (groupName == kCharacter) return mCharacterFlow;
    if (groupName == kFavourites) return mFavouritesFlow;
    return nullptr;
}

// --- building ---

void HB_View_TagFilter::placeGeometry()
{
    const HB_Rect& b = getBounds();
    // The scroll bar's strip is cut from the right edge. With x = 10, w = 200 and a bar of width
    // W, the content spans 10 to 210 - W and the track 210 - W to 210.
    mContentRect = {b.x, b.y, b.w - kScrollBarWidth, b.h};
    const HB_Rect track{b.x + b.w - kScrollBarWidth, b.y, kScrollBarWidth, b.h};
    mScrollBar.setRects(&mContentRect, &track, kScrollBarWidth);
}

void HB_View_TagFilter::handleViewInitialized()
{
    receiveMessage(this, kMsgPaneVisibility, 0, nullptr);
    // Has to come before rebuild, which takes the position and width of the new controls from
    // mContentRect.
    placeGeometry();
    if (usableContext())
    {
        mRebuildPending = false;
        rebuild();
        if (HB_Layout::Stack* content = getContent()) content->setLayoutDirty();
        invalidate();
    }
    else
    {
        // Without a usable context the build is put off: the flag stays set and
        // layoutBeforeRepaint keeps asking for another pass until a context is there.
        mRebuildPending = true;
        askForLayout(getViewMan());
    }
}

void HB_View_TagFilter::removeContent()
{
    HB_Layout::Stack* old = getContent();
    if (!old) return;
    HB_ViewMan* viewMan = getViewMan();
    // Walks from the control with the key focus up through its parents. If the old content is
    // among them, the view manager is handed the root control before the tree is deleted.
    for (HB_Tree* node = viewMan ? viewMan->getKeyFocusControl() : nullptr; node; node = node->getParent())
        if (node == old)
        {
            viewMan->setMouseControl(viewMan->getRootControl(), false);
            break;
        }
    old->unlink();
    delete old;
    // The flows lived inside the deleted content, so these pointers would dangle. The next build
    // fills either the hierarchical set or the flat one, and the other has to stay null because
    // later code reads null as "not built".
    mCategoryGroupFlow = mSubCategoryFlow = mSelectedCategoryTagsFlow = mFlatCategoryFlow = nullptr;
    mFeaturesFlow = mCharacterFlow = mFavouritesFlow = nullptr;
}

void HB_View_TagFilter::rebuild()
{
    ModulePresetList* presets = list();
    // These tests stand before removeContent, so without a database or a catalogue the present
    // content stays as it is.
    if (!presets || !presets->hasDatabase()) return;
    const HB_Tags::Description* tags = presets->getTagsDescription();
    if (!tags) return;
    removeContent();
    auto* root = static_cast<HB_Layout::Stack*>(HB_Layout::Stack::create(getViewMan(), &mContentRect));
    root->setEditFlags(0);
    root->setSelectionFlags(false, true, false);
    root->setColour(nullptr, 0);
    root->setColour(nullptr, 1);
    // The stack's height follows its sections, and scrollContent hands that height to the scroll
    // bar as the length to scroll over.
    root->setFitToContent(true);
    root->alignCross = 0;
    root->spacing = mMetrics.layoutLineHeight;
    addChildControl(root);
    // strcmp makes the match exact, including case. A catalogue without this group simply gets no
    // category section.
    if (const HB_Tags::TagGroup* categories = tags->findGroup(kCategories, std::strcmp))
    {
        if (tags->displaysGroups)
            buildHierarchicalCategories(*categories);
        else
            buildFlatCategories(*categories);
    }
    const std::pair<const char*, int32_t> sections[] = {
        {kFeatures, HB_Tags::Description::Plain},
        {kCharacter, HB_Tags::Description::Plain},
        {kFavourites, HB_Tags::Description::Alternative}};
    // Runs parallel to sections, so the order of the two arrays has to agree: index 2 builds
    // Favourites with alternative names and stores its flow in mFavouritesFlow. A group the
    // catalogue lacks leaves its pointer null from removeContent.
    HB_Layout::LineFlow** flows[] = {&mFeaturesFlow, &mCharacterFlow, &mFavouritesFlow};
    for (size_t i = 0; i < std::size(sections); ++i)
        if (const HB_Tags::TagGroup* group = tags->findGroup(sections[i].first, std::strcmp))
            *flows[i] = buildGroupSection(*group, sections[i].second);
    layoutContent();
    // a new build has an empty sub-category flow: an open group fills it in the next pass
    if (!mSelectedTags.empty() || !mSelectedGroups.empty() || mHasOpenGroup)
    {
        // The selection is kept in the filter's members and outlives the buttons, so freshly made
        // buttons have to be brought in line with it after a rebuild.
        updateButtons();
        mNeedsButtonUpdate = mSubCategoriesDirty = true;
        askForLayout(getViewMan());
    }
}

void HB_View_TagFilter::layoutContent()
{
    HB_Layout::Stack* content = getContent();
    HB_Context* context = getViewMan() ? getViewMan()->getContext() : nullptr;
    if (!content || !context) return;
    content->layout(context, &getBounds());
    // Has to follow layout, which may have moved the containers; the nested ones are then brought
    // to their containers' new positions.
    realignContent();
}

HB_View_Header* HB_View_TagFilter::createHeader(const HB_Tags::TagGroup& group)
{
    // Uses the content width and not the full bounds, so the header stays clear of the scroll bar.
    // The position is only a start; the content stack's layout places the header.
    const HB_Rect r{mContentRect.x, mContentRect.y, mContentRect.w, mMetrics.layoutLineHeight};
    HB_View_Header* header = mMetrics.createHeader(
        *this, r, upperCase(groupAltName(group)),
        {kColourHeaderBackground, kColourHeaderText, kColourHeaderLine, kGraphicTriangleOpen, kGraphicTriangleClosed},
        this);
    header->setEditFlags(0);
    header->setSelectionFlags(false, true, false);
    // Sends the header's keys to keyDelegate_handleKey, whose header branch folds and unfolds the
    // section.
    header->keyDelegate = this;
    header->setResizeTypeH(HB_Layout::kFlexible); // follows the filter's width
    return header;
}

HB_Layout::LineFlow* HB_View_TagFilter::createLineFlow(int32_t mode, const std::string& name)
{
    const HB_Rect& b = getBounds();
    const HB_Rect r{b.x, b.y, mContentRect.w, 0.f};
    auto* flow = static_cast<HB_Layout::LineFlow*>(HB_Layout::LineFlow::create(getViewMan(), &r));
    flow->setEditFlags(0);
    flow->setSelectionFlags(false, true, false);
    flow->setName(name + "-LineFlow");
    flow->setColour(nullptr, 0);
    flow->setColour(nullptr, 1);
    flow->lineHeight = mMetrics.layoutLineHeight;
    flow->itemSpacing = mMetrics.tagItemSpacing;
    flow->alignLine = mMetrics.tagSeparatorLineAlign;
    // Mode 1 is the one in which buildGroupSection pairs tags. Any other group mode becomes flow
    // mode 0, so a group with mode 2 flows like one with mode 0.
    flow->flowMode = mode == 1 ? 1 : 0;
    flow->setResizeTypeH(HB_Layout::kFlexible);
    return flow;
}

HB_Layout::Stack* HB_View_TagFilter::createSectionStack()
{
    // Starts with no height and takes it from its flows through fit-to-content, so hiding a flow
    // together with its separator can shorten the section.
    const HB_Rect r{mContentRect.x, mContentRect.y, mContentRect.w, 0.f};
    auto* stack = static_cast<HB_Layout::Stack*>(HB_Layout::Stack::create(getViewMan(), &r));
    stack->setEditFlags(0);
    stack->setSelectionFlags(false, true, false);
    stack->setColour(nullptr, 0);
    stack->setColour(nullptr, 1);
    stack->setFitToContent(true);
    stack->alignCross = 0;
    stack->setResizeTypeH(HB_Layout::kFlexible);
    return stack;
}

HB_ViewControl* HB_View_TagFilter::createSeparator()
{
    // The height is one layout line, within which the separator line is drawn; the width of 0 is
    // only a start, as the spacer is flexible. It has to be added directly before the flow it
    // belongs to, see showWithSpacer.
    const HB_Rect r{0.f, 0.f, 0.f, mMetrics.layoutLineHeight};
    auto* spacer = static_cast<HB_Layout::Spacer*>(HB_Layout::Spacer::create(getViewMan(), &r));
    spacer->setEditFlags(0);
    spacer->setSelectionFlags(false, true, false);
    spacer->setColour(getColour(kColourTagSeparatorLine), 1);
    spacer->lineSize = mMetrics.tagSeparatorLineSize;
    spacer->lineAlign = 1;
    spacer->setResizeTypeH(HB_Layout::kFlexible);
    return spacer;
}

void HB_View_TagFilter::styleButton(HB_StateButton::Control& button, bool fiveStates, bool takesKeys)
{
    button.setEditFlags(0);
    button.setSelectionFlags(false, true, false);
    const int count = fiveStates ? 5 : 2;
    button.setStateCount(count);
    // The state count and the look table have to agree: with five states the loop reads rows 0 to
    // 4 of the one table, with two states rows 0 and 1 of the other.
    for (int state = 0; state < count; ++state)
        for (int slot = 0; slot < 3; ++slot)
        {
            const Look& look = fiveStates ? kFiveStateLooks[state] : kTwoStateLooks[state];
            button.setStateColour(state, slot, getColour(look[static_cast<size_t>(slot)]));
        }
    button.mouseDelegate = this;
    button.menuDelegate = this;
    button.keyDelegate = takesKeys ? this : nullptr;
    button.insetH = mMetrics.tagTextMarginH;
    button.insetV = mMetrics.tagTextMarginV;
    button.setFontVOffset(mMetrics.tagFontVOffset);
    button.setFontSize(mMetrics.tagFontSize);
    // Read from the button itself, so the caller has to store "TagID" before styling. A category
    // group button carries "SubGroupID" instead and therefore keeps its text.
    const std::optional<int64_t> tagID = button.getUserData<int64_t>("TagID");
    ModulePresetList* presets = list();
    PresetListEditor* editor = presets ? presets->getEditor() : nullptr;
    // IDs from 0 to 9999 show an icon in place of the text, provided the list has an editor. Tag
    // 42 gets one, tag 10000 keeps its text. The range also makes the narrowing to 32 bits
    // lossless.
    if (tagID && *tagID >= 0 && *tagID <= 9999 && editor)
    {
        button.displayMode = HB_StateButton::Control::kIcon;
        HB_Graphic* icon = getFavouriteMarkIcon(static_cast<int32_t>(*tagID), *editor);
        button.setStateGraphic(0, 0, icon);
        // Both states share the icon, so on and off differ by the colours alone.
        button.setStateGraphic(1, 0, icon);
    }
    button.getBoundsPointer()->h = mMetrics.tagItemHeight;
    // Comes last because the width depends on the text, font size, margins and display mode. The
    // text has to be set before styleButton is called; a later change would need a new
    // measurement.
    if (HB_Context* context = getViewMan() ? getViewMan()->getContext() : nullptr) button.measureWidth(context);
}

HB_StateButton::Control* HB_View_TagFilter::createButton(ItemType kind)
{
    const HB_Rect empty{};
    auto* button = static_cast<HB_StateButton::Control*>(HB_StateButton::Control::create(getViewMan(), &empty));
    button->setEditFlags(0);
    // mouseDelegate_mouseDown reads this entry to choose the action and ignores a button without
    // it. It has to be stored and read as the same type, ItemType.
    button->setUserData("Type", kind);
    return button;
}

HB_StateButton::Control* HB_View_TagFilter::createTagButton(int64_t tagID, const std::string& text, ItemType kind)
{
    HB_StateButton::Control* button = createButton(kind);
    button->setUserData("TagID", tagID);
    button->text = text;
    // A button of kind kSelectedCategory gets no key delegate, in keeping with
    // mouseDelegate_mouseDown, where a click on that kind does nothing.
    styleButton(*button, false, kind != kSelectedCategory);
    return button;
}

HB_StateButton::Control* HB_View_TagFilter::createRemoveButton(int64_t tagID)
{
    HB_StateButton::Control* button = createButton(kRemoveCategory);
    button->setUserData("TagID", tagID);
    button->setSelectionFlags(false, true, false);
    // The button has a single look, so it is set up here by hand and not through styleButton,
    // which knows two or five states. It needs no measuring either: it is a square with the item
    // height as its side.
    button->setStateCount(1);
    HB_Graphic* graphic = getGraphic(kGraphicTagDelete);
    button->setStateGraphic(0, 0, graphic);
    button->setStateColour(0, 0, getColour(kColourTagBackgroundDelete));
    button->setStateColour(0, 1, getColour(kColourTagFrameDelete));
    button->setStateColour(0, 2, getColour(kColourTagTextDelete));
    if (!graphic) button->text.assign(1, 'X'); // assign: a literal here trips a false -Wrestrict in g++ 12
    button->mouseDelegate = this;
    button->menuDelegate = this;
    button->keyDelegate = this;
    button->setFontSize(mMetrics.tagFontSize);
    button->setFontVOffset(mMetrics.tagFontVOffset);
    button->setFontAlignment(1);
    *button->getBoundsPointer() = {0.f, 0.f, mMetrics.tagItemHeight, mMetrics.tagItemHeight};
    return button;
}

void HB_View_TagFilter::buildHierarchicalCategories(const HB_Tags::TagGroup& categories)
{
    const HB_Tags::Description* tags = catalogue();
    HB_View_Header* header = createHeader(categories);
    HB_Layout::Stack* stack = createSectionStack();
    mCategoryGroupFlow = createLineFlow(categories.mode, kCategories);
    mSubCategoryFlow = createLineFlow(0, "SubCategories");
    mSelectedCategoryTagsFlow = createLineFlow(1, "SelectedCategoryTags");
    // The order is what the user sees from top to bottom, and it also ties each separator to the
    // flow after it. showWithSpacer finds the separator as the flow's previous sibling, so nothing
    // may be put between the two.
    stack->addChildControl(mCategoryGroupFlow);
    stack->addChildControl(createSeparator());
    stack->addChildControl(mSubCategoryFlow);
    stack->addChildControl(createSeparator());
    stack->addChildControl(mSelectedCategoryTagsFlow);
    for (const auto& group : tags->groups())
    {
        // groups() is walked as a flat list, and only the groups directly related to the
        // categories group by isChildOf get a button.
        if (!group->isChildOf(categories.tagGroupID)) continue;
        HB_StateButton::Control* button = createButton(kCategoryGroup);
        button->setUserData("SubGroupID", group->tagGroupID);
        button->text = group->name;
        styleButton(*button, true, true);
        mCategoryGroupFlow->addChildControl(button);
    }
    // Both flows are still empty, so they start hidden along with their separators.
    // rebuildSubCategories shows the first one again when a group is open.
    showWithSpacer(mSubCategoryFlow, false);
    showWithSpacer(mSelectedCategoryTagsFlow, false);
    // The section has to be the header's first child, as syncHeaderSections looks for it there
    // when the header is folded or unfolded.
    header->addChildControl(stack);
    getContent()->addChildControl(header);
}

void HB_View_TagFilter::buildFlatCategories(const HB_Tags::TagGroup& categories)
{
    const HB_Tags::Description* tags = catalogue();
    HB_View_Header* header = createHeader(categories);
    HB_Layout::Stack* stack = createSectionStack();
    mFlatCategoryFlow = createLineFlow(categories.mode, kCategories);
    stack->addChildControl(mFlatCategoryFlow);
    // The tags of all child groups run on in one flow, group after group, without the group names
    // being shown.
    for (const HB_Tags::TagGroup* child : tags->getChildGroups(categories))
        for (const HB_Tags::Tag& tag : child->tags)
        {
            if (isHiddenShowcase(tag.tagID)) continue;
            HB_StateButton::Control* button = createButton(kFlatTag);
            button->setUserData("TagID", tag.tagID);
            button->text = tag.getAltName();
            styleButton(*button, true, true);
            mFlatCategoryFlow->addChildControl(button);
        }
    header->addChildControl(stack);
    getContent()->addChildControl(header);
}

HB_Layout::LineFlow* HB_View_TagFilter::buildGroupSection(const HB_Tags::TagGroup& group, int32_t nameMode)
{
    const HB_Tags::Description* tags = catalogue();
    HB_View_Header* header = createHeader(group);
    HB_Layout::LineFlow* flow = createLineFlow(group.mode, group.name);
    for (const HB_Tags::Tag& tag : group.tags)
    {
        // A tag with ID 0 gets no button.
        if (tag.tagID == 0) continue;
        HB_StateButton::Control* button = createTagButton(
            tag.tagID, tags->getTagName(tag.tagID, static_cast<HB_Tags::Description::NameMode>(nameMode)), kFlatTag);
        // In a paired group each button also remembers the ID of its partner, so that code
        // handling the button can reach the other half of the pair.
        if (group.mode == 1) button->setUserData("PairTagID", HB_Tags::TagGroup::getPairedTagID(tag.tagID));
        // Tells the two halves of a pair apart by the lowest bit: tag 7 gets the alternate off
        // background, tag 8 keeps the normal one. It has to follow createTagButton, whose styling
        // sets this same colour.
        if (group.mode == 1 && (tag.tagID & 1))
            button->setStateColour(0, HB_StateButton::State::kBackground, getColour(kColourTagBackgroundOffAlt));
        flow->addChildControl(button);
    }
    header->addChildControl(flow);
    getContent()->addChildControl(header);
    return flow;
}

void HB_View_TagFilter::deleteButtons(HB_Layout::LineFlow* flow)
{
    // Takes the first child until none is left. Unlinking before the delete is what moves the next
    // button to the front; a null flow ends the loop at once.
    while (HB_Tree* child = flow ? flow->getFirstChild() : nullptr)
    {
        child->unlink();
        delete child;
    }
}

// A flow of the category section and the separator before it are shown and hidden together.
void HB_View_TagFilter::showWithSpacer(HB_ViewControl* flow, bool on)
{
    if (!flow) return;
    flow->setVisible(on);
    // For a flow without a previous sibling there is no separator, and only the flow itself
    // changes.
    if (HB_ViewControl* spacer = controlOf(flow->getPrevSibling())) spacer->setVisible(on);
}

void HB_View_TagFilter::rebuildSubCategories()
{
    // Runs before the test for the sub-category flow, so the category buttons are updated in the
    // flat layout as well, where that flow is null.
    updateCategoryButtons();
    if (!mSubCategoryFlow) return;
    // The old buttons go in every case: with no open group the flow is hidden empty, and with one
    // it is filled afresh without duplicates.
    deleteButtons(mSubCategoryFlow);
    if (!mHasOpenGroup)
    {
        showWithSpacer(mSubCategoryFlow, false);
        return;
    }
    showWithSpacer(mSubCategoryFlow, true);
    const HB_Tags::Description* tags = catalogue();
    // If the catalogue is gone or no longer knows the open group, the flow stays shown but without
    // buttons.
    const HB_Tags::TagGroup* group = tags ? tags->findGroupByID(mOpenGroup) : nullptr;
    if (!group) return;
    for (const HB_Tags::Tag& tag : group->tags)
        if (!isHiddenShowcase(tag.tagID))
            mSubCategoryFlow->addChildControl(createTagButton(tag.tagID, tag.name, kSubCategoryTag));
}

// --- sections ---

void HB_View_TagFilter::syncHeaderSections()
{
    HB_Layout::Stack* content = getContent();
    for (HB_Tree* node = content ? content->getFirstChild() : nullptr; node; node = node->getNextSibling())
    {
        auto* header = dynamic_cast<HB_View_Header*>(node);
        // The content holds headers only, so the walk ends at the first child of another kind.
        if (!header) break;
        HB_ViewControl* section = controlOf(header->getFirstChild());
        // Equal values mean a mismatch: visible under a collapsed header, or hidden under an open
        // one. Testing first avoids calling setVisible on sections that are already right, which
        // matters because this runs on every drawing.
        if (section && section->isVisible() == header->isCollapsed()) section->setVisible(!header->isCollapsed());
    }
}

void HB_View_TagFilter::enflateChanged(HB_View_Header* /*header*/)
{
    // The sections' visibility has to be right before the layout, so that the heights and
    // positions are worked out for what is really shown.
    syncHeaderSections();
    layoutContent();
    invalidate();
    updateSectionVisibility();
}

void HB_View_TagFilter::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    const bool before = isVisible();
    HB_ViewControl::setVisible(on, layerMask, withSiblings);
    if (!on) return;
    // Compares the state before and after the base call and not the argument, because a call with
    // on = true can leave the visibility unchanged. In that case the buttons and the layout are
    // left alone.
    if (before == isVisible())
    {
        syncHeaderSections();
        return;
    }
    updateSubCategoryButtons();
    updateCategoryActiveTagsButtons();
    invalidate();
    enflateChanged(nullptr);
}

// --- layout pass ---

void HB_View_TagFilter::layoutBeforeRepaint()
{
    layOutWhatWaits();
    // a rebuild that waits for a context, or comes after the buttons: the next pass again
    if (mNeedsButtonUpdate || mRebuildPending) askForLayout(getViewMan());
}

void HB_View_TagFilter::layOutWhatWaits()
{
    if (mNeedsButtonUpdate)
    {
        // Cleared before the work, so that a request raised during it is not lost. Button updates
        // go first, and a pending rebuild waits for the next pass.
        mNeedsButtonUpdate = false;
        if (mSubCategoriesDirty)
        {
            mSubCategoriesDirty = false;
            rebuildSubCategories();
        }
        updateCategoryButtons();
        updateSubCategoryButtons();
        updateCategoryActiveTagsButtons();
        invalidate();
    }
    else if (mRebuildPending && usableContext())
    {
        // rebuild may itself set mNeedsButtonUpdate when there is a selection or an open group;
        // layoutBeforeRepaint sees that on return and asks for one more pass.
        mRebuildPending = false;
        rebuild();
    }
    else
        return;
    // Only marks the content; drawHierarchy does the layout before it next draws.
    if (HB_Layout::Stack* content = getContent()) content->setLayoutDirty();
    invalidate();
}

// --- drawing and scrolling ---

// Every layout container of the content follows its container's position, outer ones first.
void HB_View_TagFilter::realignContent()
{
    // A walk without recursion that handles a parent before its children, since a child's place
    // depends on its container being settled first.
    HB_Tree* content = getContent();
    for (HB_Tree* node = content; node;)
    {
        if (auto* layouter = dynamic_cast<HB_Layout::ILayouter*>(node)) layouter->realignToOrigin();
        if (node->getFirstChild())
        {
            node = node->getFirstChild();
            continue;
        }
        // At the end of a branch, climbs to the nearest ancestor with a next sibling. Stopping at
        // the content keeps the walk from straying to the content's own siblings.
        while (node && node != content && !node->getNextSibling())
            node = node->getParent();
        node = node && node != content ? node->getNextSibling() : nullptr;
    }
}

void HB_View_TagFilter::scrollContent()
{
    HB_Layout::Stack* content = getContent();
    if (!content) return;
    // Set before the position is read, so that the bar works with the current content height after
    // sections have opened or closed.
    mScrollBar.setContentSize(content->getBounds().h);
    // Scrolling moves the content up: with the area at y = 10 and a scroll position of 30 the
    // content starts at -20. If it is there already, nothing is moved or realigned.
    const float top = mContentRect.y - mScrollBar.getPosition();
    if (content->getBounds().y == top) return;
    const vecT<float> corner{mContentRect.x, top};
    content->moveTo(&corner, false);
    realignContent();
}

void HB_View_TagFilter::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    // Notices a moved or resized filter by comparing the bounds with the rectangle last derived
    // from them. The width is compared after taking off the scroll bar, just as placeGeometry
    // computes it.
    if (b.x != mContentRect.x || b.y != mContentRect.y || b.w - kScrollBarWidth != mContentRect.w ||
        b.h != mContentRect.h)
    {
        placeGeometry();
        if (HB_Layout::Stack* content = getContent())
        {
            // Only x and width are set here: the height comes from fit-to-content and y from
            // scrollContent below.
            content->getBoundsPointer()->x = mContentRect.x;
            content->getBoundsPointer()->w = mContentRect.w;
            content->setLayoutDirty();
        }
    }
    scrollContent();
    context->saveState();
    context->setClipRect(mContentRect);
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(mContentRect);
    }
    context->restoreState();
    // Drawn after restoreState because the bar lies outside mContentRect and the clip would cut it
    // off.
    mScrollBar.draw(context, getColour(kColourScrollbarBackground), getColour(kColourScrollbarFrame),
                    getColour(kColourScrollbarHandle));
}

void HB_View_TagFilter::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                      bool withSiblings)
{
    HB_Layout::Stack* content = getContent();
    // A waiting layout is done before anything is drawn, so that the scroll bar and the buttons
    // use the new heights.
    if (isVisible() && content && content->isLayoutDirty()) layoutContent();
    if (isVisible() && getBounds().touches(area))
    {
        if (drawSelf) draw(context, area);
        syncHeaderSections();
        if (content)
        {
            context->saveState();
            // The content can be taller than the filter and start above it, so without this clip
            // scrolled-out parts would paint over neighbouring controls.
            context->setClipRect(getBounds());
            content->drawHierarchy(context, area, true, drawOverlays, false);
            context->restoreState();
        }
    }
    // Stands outside the visibility test and after the clip is restored, so a hidden filter does
    // not stop its siblings from being drawn. The content is drawn without siblings for its part.
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling()))
            next->drawHierarchy(context, area, drawSelf, drawOverlays, true);
}

// --- events ---

bool HB_View_TagFilter::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return false;
    const float before = mScrollBar.getPosition();
    bool onHandle = false;
    const bool taken = mScrollBar.mouseDown(p, &onHandle);
    // The position is compared because a press can move the bar at once, before any drag; a press
    // that moves nothing costs no repaint.
    if (mScrollBar.getPosition() != before) invalidate();
    return taken;
}

bool HB_View_TagFilter::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mScrollBar.isDragging() && mScrollBar.drag(p)) invalidate();
    return false;
}

void HB_View_TagFilter::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mScrollBar.isDragging() && mScrollBar.endDrag(p)) invalidate();
}

void HB_View_TagFilter::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* /*p*/, int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // Has to come before the scroll bar gets the deltas, so that the user's wheel direction is
    // taken into account.
    viewMan->applyWheelDirection(dx, dy);
    if (!mScrollBar.mouseWheel(dx, dy, modifiers, viewMan->isHorizontalScrollInverted(true),
                               viewMan->isHorizontalWheelEnabled()))
        return;
    // Moves the content at once, so the controls already have their new positions before the next
    // repaint.
    scrollContent();
    invalidate();
}

bool HB_View_TagFilter::mouseDelegate_mouseDown(HB_ViewControl* control, const vecT<float>* /*point*/,
                                                uint32_t flags)
{
    auto* button = dynamic_cast<HB_StateButton::Control*>(control);
    if (!button) return false;
    // A control without a stored kind is none of the filter's buttons and is left alone. The
    // result is false on every path, also after a tag was toggled.
    const std::optional<ItemType> kind = button->getUserData<ItemType>("Type");
    if (!kind) return false;
    switch (*kind)
    {
    case kFlatTag: toggleTag(*button); break;
    case kCategoryGroup: toggleCategoryGroup(*button, flags); break;
    case kSubCategoryTag: toggleSubCategoryTag(*button); break;
    case kRemoveCategory: removeCategoryTag(*button); break;
    case kSelectedCategory: break;
    }
    return false;
}

bool HB_View_TagFilter::keyDelegate_handleKey(HB_ViewControl* control, int32_t character, uint32_t modifiers)
{
    if (auto* header = dynamic_cast<HB_View_Header*>(control))
    {
        // Minus closes, plus opens and Return switches; repeating minus or plus asks for the same
        // state again. Other keys are reported as not handled.
        if (character == kKeyMinus)
            header->setCollapsed(true);
        else if (character == kKeyPlus)
            header->setCollapsed(false);
        else if (character == kKeyReturn)
            header->setCollapsed(!header->isCollapsed());
        else
            return false;
        return true;
    }
    if (character != kKeyReturn) return false;
    // Return on a button takes the same path as a click. The null point is allowed because the
    // callee does not read it.
    return mouseDelegate_mouseDown(control, nullptr, modifiers);
}

// --- messages and the GUI editor ---

void HB_View_TagFilter::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    switch (message)
    {
    case kMsgPaneVisibility:
        updateCategoryButtons();
        updateSectionVisibility();
        if (HB_Layout::Stack* content = getContent()) content->setLayoutDirty();
        invalidate();
        break;
    case kMsgViewInitialized: handleViewInitialized(); break;
    // The message carries the group ID in its 32-bit value, which is widened to the type of the
    // tag IDs.
    case kMsgOpenCategoryGroup: openGroup(static_cast<int64_t>(value)); break;
    default: break;
    }
    // Reached for each message, including those handled above, so the base class sees them too.
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

int32_t HB_View_TagFilter::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return popUp ? 0 : 1;
    if (popUp)
    {
        // The source given here comes back in handleMenuPerformed and marks the choice as coming
        // from this menu.
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Called with false, as the single popUpMenu at the end shows the finished menu. When popUp is
    // false, the entries are only added to a menu that the caller puts up.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_TagFilter::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                           const HB_NativeMenuEntry* item)
{
    if (chosen && source == kEditMenuSource && item && item->id == kClientPaneItem)
    {
        std::printf("adding clientPane to %s\n", getName());
        std::printf("done adding clientPane to %s\n", getName());
        invalidate();
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}
