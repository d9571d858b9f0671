/*
 * Shows one group of the tag catalogue as a grid of cells and lets the user switch those tags for
 * the current preset. Text arriving at port 0 is parsed into mSetTags, which drawing and clicks
 * share; a click edits that set, writes the change to the preset database if the preset is in it,
 * and sends the joined names back through the port. A group has to be chosen before text can be
 * parsed, so a text that came too early is fetched again once the database is ready. Groups with
 * subgroups can use two columns, where mSelectedRow says which row's specific tags stand on the
 * right.
 */
#include "Controls/Browser/HB_View_PresetTagger.h"

#include "Controls/Browser/HB_View_PresetInspector.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_PathGeometry.h"
#include "Exchange/HB_Dialog.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const HB_Name32 kTaggerColourNames[HB_View_PresetTagger::kNumColourSlots] = {"Background", "Border", "Text",
                                                                             "BackSelect", "TextSelect"};
const int32_t kTaggerTextKinds[] = {1540};
const HB_PortDescriptor kTaggerPorts[] = {{0, "meta text", 1, kTaggerTextKinds}};

// The engine's meta texts and the catalogue groups they show, in the order they are compared.
const std::pair<const char*, const char*> kTaggerGroupsByText[] = {
    {"MetaCat", "Categories"}, {"MetaF", "Features"}, {"MetaCha", "Character"}};

// Update levels of the patch list: 0 the database only, 2 also the listeners.
constexpr int32_t kLevelDatabase = 0;
// Where one click makes several writes, those at kLevelDatabase are followed by one at this level,
// so listeners hear of the change after the earlier writes are done.
constexpr int32_t kLevelListeners = 2;

// Rounds down to a multiple of 0.05: 33.33 becomes 666.6, then 666, then 33.3.
float floorToTwentieth(float v)
{
    return std::floor(v * 20.f) / 20.f;
}

// The key and its aliases, each NUL-terminated, one after another in the short-name field.
bool parameterIsNamed(const HB_parameter& parameter, const char* name)
{
    // An empty name ends the list. For "MetaCat", NUL, "MC", NUL, NUL the steps start at 0, 8 and
    // 11, where the loop stops.
    for (size_t at = 0; at < HB_parameter::kShortNameSize && parameter.shortName[at] != '\0';)
    {
        // The bound keeps the scan inside the field when the last name fills it without a
        // terminator.
        const size_t length = strnlen(parameter.shortName + at, HB_parameter::kShortNameSize - at);
        // The lengths must agree too, or a name would match any longer one that begins with it.
        if (length == std::strlen(name) && std::strncmp(parameter.shortName + at, name, length) == 0)
            return true;
        at += length + 1;
    }
    return false;
}

} // namespace

HB_ViewControl* HB_View_PresetTagger::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_PresetTagger(viewMan, bounds);
}

HB_View_PresetTagger::HB_View_PresetTagger(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setName("PresetTagger");
    setup(0, 1, kTaggerPorts, 0, nullptr, kNumColourSlots, kTaggerColourNames, 0, nullptr, false);
    // A starting choice: connectParameterPort replaces it if the parameter's name belongs to
    // another group. If the database is not ready yet, the name is at least remembered.
    setTagGroup("Categories");
}

HB_View_PresetTagger::~HB_View_PresetTagger()
{
    setTagGroup("");
}

// Appends two entries behind those of the base class and returns the total, so d needs room for
// both.
int HB_View_PresetTagger::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = describe("ArrowWidth", kFloat, nullptr, &mArrowWidth, 5.f, 40.f, 20.f, 1.f);
    d[n++] = describe("Rows", kInteger, nullptr, &mRows, 5.f, 20.f, 10.f, 1.f);
    return n;
}

// --- services ---

ModulePresetList* HB_View_PresetTagger::list() const
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    return bridge ? bridge->getModulePresetList(kPatchList) : nullptr;
}

const HB_Tags::Description* HB_View_PresetTagger::catalogue() const
{
    return getViewMan() ? getViewMan()->getPresetTags() : nullptr;
}

// Empty when there is no list or the current preset is not in the database. The write methods then
// skip the database, and the edit lives on in the port's text alone.
std::optional<int64_t> HB_View_PresetTagger::presetInDatabase() const
{
    ModulePresetList* presets = list();
    return presets ? presets->getCurrentPresetId() : std::nullopt;
}

// --- the group ---

void HB_View_PresetTagger::setTagGroup(const std::string& name)
{
    // Stored before the services are checked, so that receiveMessage can try again with the same
    // name after an early return.
    mWantedGroup = name;
    ModulePresetList* presets = list();
    const HB_Tags::Description* tags = catalogue();
    if (!presets || !presets->hasDatabase() || !tags) return;
    // Row numbers mean nothing in another group; at -1 the next draw can open the first set row.
    mSelectedRow = -1;
    if (name.empty())
    {
        mGroup = nullptr;
        return;
    }
    mDisplayList.clear();
    mGroup = tags->findGroup(name, std::strcmp);
    if (!mGroup) return;
    const int32_t count = tags->getChildCount(*mGroup);
    // Chooses the layout. With no further tags below the children the grid is flat; if the
    // catalogue displays groups it becomes two columns; otherwise the tags of all child groups are
    // lined up in mDisplayList as one flat grid.
    const int32_t further = tags->getMaxChildTagIndex(*mGroup);
    if (further == 0)
        mHierarchical = false;
    else if (tags->displaysGroups)
    {
        mHierarchical = true;
        // Both columns must fit into the same rows: with mRows 10, 12 children and 7 further tags
        // it becomes 12. The value only grows here, so a later group keeps the larger number.
        mRows = std::max({mRows, count, further});
    }
    else
        for (const HB_Tags::TagGroup* child : tags->getChildGroups(*mGroup))
            for (const HB_Tags::Tag& tag : child->tags)
                mDisplayList.push_back(tag.tagID);
    invalidate();
}

std::vector<const HB_Tags::TagGroup*> HB_View_PresetTagger::childGroups() const
{
    const HB_Tags::Description* tags = catalogue();
    return tags && mGroup ? tags->getChildGroups(*mGroup) : std::vector<const HB_Tags::TagGroup*>{};
}

const HB_Tags::TagGroup* HB_View_PresetTagger::rowGroup(int32_t row) const
{
    const std::vector<const HB_Tags::TagGroup*> children = childGroups();
    // Any row outside the children gives null, including the -1 that stands for no open row.
    return row >= 0 && static_cast<size_t>(row) < children.size() ? children[static_cast<size_t>(row)] : nullptr;
}

// A database busy while the skin loads (another instance scanning it) has no catalogue to read: the
// group asked for then comes once the database is ready, lit by the text the port holds.
void HB_View_PresetTagger::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == ModulePresetList::kMsgDatabaseReady && !mGroup && !mWantedGroup.empty())
    {
        setTagGroup(mWantedGroup);
        // Without a group setParameterValue does not parse its text, so the current text is
        // fetched and passed through once more. This has to follow setTagGroup.
        const HB_parameter* bound = getParamInfo(0);
        HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
        if (mGroup && bound && bridge)
            if (const void* text = bridge->getParameterValue(bound->paramNumber)) setParameterValue(0, text);
    }
    HB_FontControl::receiveMessage(sender, message, value, data);
}

// --- ports ---

bool HB_View_PresetTagger::connectParameterPort(int i, const HB_parameter* parameter)
{
    // The group is switched before the base class connects the port, so a value arriving from then
    // on is parsed against the right group.
    if (i == 0 && parameter)
        for (const auto& [text, group] : kTaggerGroupsByText)
            if (parameterIsNamed(*parameter, text)) setTagGroup(group);
    return HB_FontControl::connectParameterPort(i, parameter);
}

void HB_View_PresetTagger::setParameterValue(int i, const void* value)
{
    HB_FontControl::setParameterValue(i, value);
    // The base class has stored the value by now; without a group there is nothing to parse it
    // against, and mSetTags stays as it was.
    if (i != 0 || !mGroup) return;
    // A null or empty text therefore leaves no tag set.
    mSetTags.clear();
    const char* text = static_cast<const char*>(value);
    const HB_Tags::Description* tags = catalogue();
    if (text && *text && tags) mSetTags = tags->parseTagNames(text, *mGroup);
    invalidate();
}

// --- the grid ---

int32_t HB_View_PresetTagger::getCellCount() const
{
    if (!mGroup) return 0;
    if (!mDisplayList.empty()) return static_cast<int32_t>(mDisplayList.size());
    const HB_Tags::Description* tags = catalogue();
    return tags ? tags->getChildCount(*mGroup) : 0;
}

// Looks in the flattened list first, then in the group's own tags, then at the first tag of the
// child group in that row, which is the row's main tag. -1 means that the cell has no tag.
int64_t HB_View_PresetTagger::cellTagID(int32_t index) const
{
    if (!mGroup || index < 0) return -1;
    const auto at = static_cast<size_t>(index);
    if (!mDisplayList.empty()) return at < mDisplayList.size() ? mDisplayList[at] : -1;
    if (!mGroup->tags.empty()) return at < mGroup->tags.size() ? mGroup->tags[at].tagID : -1;
    const HB_Tags::TagGroup* child = rowGroup(index);
    return child && !child->tags.empty() ? child->tags.front().tagID : -1;
}

std::string HB_View_PresetTagger::cellText(int32_t index) const
{
    const HB_Tags::Description* tags = catalogue();
    const int64_t tagID = cellTagID(index);
    if (!tags || tagID < 0) return {};
    return tags->getTagName(tagID, mDisplayList.empty() ? HB_Tags::Description::Plain
                                                        : HB_Tags::Description::Alternative);
}

// Two columns with partners side by side, for flat groups of mode 1 that hold tags of their own;
// toggleCell keeps such partners from being set together.
bool HB_View_PresetTagger::usesPairColumns() const
{
    return mGroup && mGroup->mode == 1 && mDisplayList.empty() && !mGroup->tags.empty() && !mHierarchical;
}

// Drawing and hit testing both take their cells from here, so they agree on every edge. The column
// counts only in the two-column layout; the others derive it from the index.
HB_Rect HB_View_PresetTagger::cellRect(int32_t column, int32_t index) const
{
    const HB_Rect& b = getBounds();
    // Guards the divisions below against a row count of zero.
    const int32_t rows = std::max(mRows, 1);
    const float rowHeight = b.h / static_cast<float>(rows);
    HB_Rect cell{};
    if (mHierarchical)
    {
        // The arrow's gap lies between the columns: with a width of 220 and an arrow of 20, both
        // columns are 100 wide and the second starts at 120.
        const float width = (b.w - mArrowWidth) / 2.f;
        cell = {b.x + static_cast<float>(column) * (width + mArrowWidth), b.y + static_cast<float>(index) * rowHeight,
                width, rowHeight};
    }
    else if (usesPairColumns())
    {
        // Fills from left to right: index 5 is the right cell of row 2.
        const float width = b.w / 2.f;
        cell = {b.x + static_cast<float>(index % 2) * width, b.y + static_cast<float>(index / 2) * rowHeight, width,
                rowHeight};
    }
    else
    {
        const HB_Tags::Description* tags = catalogue();
        const int32_t count = tags && mGroup ? tags->getChildCount(*mGroup) : 0;
        // Fills from top to bottom: 23 tags in 10 rows need 23 / 10 + 1 = 3 columns, and index 12
        // lands in column 1, row 2.
        const float width = b.w / static_cast<float>(count / rows + 1);
        cell = {b.x + static_cast<float>(index / rows) * width, b.y + static_cast<float>(index % rows) * rowHeight,
                width, rowHeight};
    }
    return {floorToTwentieth(cell.x), floorToTwentieth(cell.y), floorToTwentieth(cell.w), floorToTwentieth(cell.h)};
}

bool HB_View_PresetTagger::isTagSet(int64_t tagID) const
{
    return std::find(mSetTags.begin(), mSetTags.end(), tagID) != mSetTags.end();
}

// The showcase tag is kept out of sight unless the list ignores it; its cell keeps its place.
bool HB_View_PresetTagger::isHiddenShowcase(int64_t tagID) const
{
    const HB_Tags::Description* tags = catalogue();
    const std::optional<int64_t> showcase = tags ? tags->getShowcaseTagID() : std::nullopt;
    if (!showcase || *showcase != tagID) return false;
    // With no list to ask, the tag counts as hidden.
    const ModulePresetList* presets = list();
    return !(presets && presets->isShowcaseHidden());
}

// --- clicks ---

bool HB_View_PresetTagger::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (p && mGroup)
    {
        // A click that just opens a row, or misses the cells, leaves the set equal to this copy,
        // and nothing is sent.
        const std::vector<int64_t> before = mSetTags;
        clickColumn0(*p);
        if (mHierarchical && mSelectedRow >= 0) clickColumn1(*p);
        if (mSetTags != before) sendSetTags();
    }
    invalidate();
    return false;
}

// The engine's text follows each edit: the inspector shows it, the host's state and the next save
// carry it, also for a patch the database does not hold yet.
void HB_View_PresetTagger::sendSetTags()
{
    const HB_Tags::Description* tags = catalogue();
    if (!tags || !getParamInfo(0)) return;
    const std::string text = HB_View_PresetInspector::joinTagNamesWithin(
        *tags, mSetTags, HB_View_PresetInspector::kEngineTextCapacity);
    setAndSendParameterValue(0, text.c_str());
}

// One cell per click: a point on the edge two cells share toggles the first of them.
void HB_View_PresetTagger::clickColumn0(vecT<float> point)
{
    const int32_t count = getCellCount();
    for (int32_t i = 0; i < count; ++i)
    {
        if (!cellRect(0, i).contains(point)) continue;
        // In the two-column layout the first click on a row opens it and changes no tag; a second
        // click on the open row toggles it.
        if (mHierarchical && i != mSelectedRow)
            mSelectedRow = i;
        else
            toggleCell(i);
        return;
    }
}

void HB_View_PresetTagger::toggleCell(int32_t index)
{
    const int64_t tagID = cellTagID(index);
    if (tagID == -1) return;
    if (!isTagSet(tagID))
    {
        // a row with specific tags set first loses those; the main tag waits for the next click
        if (mHierarchical && removeFurtherTags(index, kLevelListeners))
        {
            // This early return skips the sort at the end, so the order by ID is restored here.
            std::sort(mSetTags.begin(), mSetTags.end());
            return;
        }
        // The tag enters mSetTags before the write, because writeAdd may refuse it and take it out
        // again through rejectTag. In reverse order a refused tag would stay set.
        addTag(tagID);
        const int64_t partner = HB_Tags::TagGroup::getPairedTagID(tagID);
        // In a group of mode 1 a tag and its partner exclude each other. The partner leaves the
        // database before the new tag goes in, so the two are not held there together.
        if (mGroup->mode == 1 && isTagSet(partner))
        {
            removeTag(partner);
            writeRemove(partner, kLevelDatabase);
        }
        writeAdd(tagID);
    }
    else
    {
        removeTag(tagID);
        // A text from the port can name the main tag along with specific ones, so clearing the row
        // has to remove both kinds.
        if (mHierarchical) removeFurtherTags(index, kLevelDatabase);
        writeRemove(tagID, kLevelListeners);
    }
    // Sorted by ID, so the names are joined in an order that does not depend on the order of the
    // clicks.
    std::sort(mSetTags.begin(), mSetTags.end());
}

// Keeps either the main tag or specific ones. With tags 10, 11 and 12 and the main tag 10 set, a
// click on 11 sets 11 and drops 10; another click on 11 removes it and brings 10 back.
void HB_View_PresetTagger::clickColumn1(vecT<float> point)
{
    const HB_Tags::TagGroup* child = rowGroup(mSelectedRow);
    if (!child || child->tags.empty()) return;
    const int64_t mainTag = child->tags.front().tagID;
    for (size_t k = 1; k < child->tags.size(); ++k)
    {
        // The main tag has no cell in this column, so tag k sits in row k - 1, as in draw.
        if (!cellRect(1, static_cast<int32_t>(k) - 1).contains(point)) continue;
        const int64_t tagID = child->tags[k].tagID;
        if (isTagSet(tagID))
        {
            removeTag(tagID);
            writeRemove(tagID, kLevelListeners);
            const bool anyFurther = std::any_of(child->tags.begin() + 1, child->tags.end(),
                                                [this](const HB_Tags::Tag& tag) { return isTagSet(tag.tagID); });
            // deselecting the last specific tag falls back to the group's main tag
            if (!anyFurther)
            {
                addTag(mainTag);
                writeAdd(mainTag);
            }
        }
        else
        {
            addTag(tagID);
            if (isTagSet(mainTag))
            {
                removeTag(mainTag);
                writeRemove(mainTag, kLevelDatabase);
            }
            writeAdd(tagID);
        }
        std::sort(mSetTags.begin(), mSetTags.end());
        return;
    }
}

void HB_View_PresetTagger::addTag(int64_t tagID)
{
    if (!isTagSet(tagID)) mSetTags.push_back(tagID);
}

void HB_View_PresetTagger::removeTag(int64_t tagID)
{
    std::erase(mSetTags, tagID);
}

// Clears the row's tags except the main one. The result tells toggleCell whether this used up the
// click; a row without a child group gives false.
bool HB_View_PresetTagger::removeFurtherTags(int32_t row, int32_t level)
{
    const HB_Tags::TagGroup* child = rowGroup(row);
    if (!child) return false;
    bool removed = false;
    for (size_t k = 1; k < child->tags.size(); ++k)
    {
        const int64_t tagID = child->tags[k].tagID;
        if (!isTagSet(tagID)) continue;
        removeTag(tagID);
        writeRemove(tagID, level);
        removed = true;
    }
    return removed;
}

// Only a refusal by the database takes the tag back. When there is no stored preset or no list,
// nothing is written and the tag stays set.
void HB_View_PresetTagger::writeAdd(int64_t tagID)
{
    const std::optional<int64_t> preset = presetInDatabase();
    ModulePresetList* presets = list();
    if (preset && presets && !presets->addTagToPreset(*preset, tagID, kLevelListeners)) rejectTag(tagID);
}

void HB_View_PresetTagger::writeRemove(int64_t tagID, int32_t level)
{
    const std::optional<int64_t> preset = presetInDatabase();
    ModulePresetList* presets = list();
    if (preset && presets) presets->removeTagFromPreset(*preset, tagID, level);
}

void HB_View_PresetTagger::rejectTag(int64_t tagID)
{
    // Done before the message is shown, so the refused tag is also missing from the text that
    // mouseDown sends afterwards.
    removeTag(tagID);
    if (getViewMan())
        HB_Dialog::showMessage(*getViewMan(), {"Tag could not be set!"},
                               {"Preset exceeded maximum number of category tags."}, 1, 4);
}

// --- visibility ---

void HB_View_PresetTagger::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    HB_FontControl::setVisible(on, layerMask, withSiblings);
    // Other controls are told only about the two-column layout; a flat grid shows and hides
    // without a broadcast.
    if (!mHierarchical) return;
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    HB_ObjectHost* host = root ? root->getHost() : nullptr;
    if (host) host->broadcast(root, 0, kMsgTaggerVisibility, on ? 1 : 0, this);
}

// --- drawing ---

HB_View_PresetTagger::Colours HB_View_PresetTagger::resolveColours() const
{
    HB_ViewMan* viewMan = getViewMan();
    Colours c{getColour(kColourBackground), getColour(kColourBorder), getColour(kColourText),
              getColour(kColourBackSelect), getColour(kColourTextSelect)};
    // The basic colours get their defaults first, because the two selection colours fall back on
    // them: with no background and no selection background given, both are grey.
    if (!c.background) c.background = viewMan->getColour("grey");
    if (!c.border) c.border = viewMan->getColour("black");
    if (!c.text) c.text = viewMan->getColour("white");
    if (!c.backSelect) c.backSelect = c.background;
    if (!c.textSelect) c.textSelect = c.text;
    return c;
}

void HB_View_PresetTagger::drawCell(HB_Context* context, const Colours& colours, const HB_Rect& cell,
                                    const std::string& text, bool set)
{
    if (HB_Colour* fill = set ? colours.backSelect : colours.background)
    {
        context->setColour(fill);
        context->fillRect(cell);
    }
    if (colours.border)
    {
        context->setColour(colours.border);
        context->strokeRect({cell.x + 0.5f, cell.y + 0.5f, cell.w - 1.f, cell.h - 1.f}, 1.f);
    }
    if (HB_Colour* ink = set ? colours.textSelect : colours.text)
    {
        context->setColour(ink);
        const HB_Rect box{cell.x, cell.y + getFontVOffset(), cell.w, cell.h};
        context->drawText(text.c_str(), box, getFontAlignment(), getFontVAlignment());
    }
}

void HB_View_PresetTagger::drawArrow(HB_Context* context, const HB_Rect& cell, HB_Colour* colour)
{
    if (!colour) return;
    const float right = cell.x + cell.w;
    // Points from the row's right edge into the gap that cellRect leaves: a cell 100 by 20 at the
    // origin with an arrow of 20 gives (100, 0), (100, 20) and (120, 10).
    std::vector<vec2> triangle{{right, cell.y}, {right, cell.y + cell.h}, {right + mArrowWidth, cell.y + cell.h / 2.f}};
    context->setColour(colour);
    context->fillPath(triangle);
}

void HB_View_PresetTagger::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    const Colours colours = resolveColours();
    if (!mGroup) return;
    const int32_t count = getCellCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const int64_t tagID = cellTagID(i);
        bool set = isTagSet(tagID);
        // cellTagID gives the main tag alone, yet a row must also light up when just one of its
        // specific tags is set, so the whole child group is searched.
        if (mHierarchical)
            if (const HB_Tags::TagGroup* child = rowGroup(i))
                set = std::any_of(child->tags.begin(), child->tags.end(),
                                  [this](const HB_Tags::Tag& tag) { return isTagSet(tag.tagID); });
        if (set && mSelectedRow < 0) mSelectedRow = i; // the first set row opens by itself
        if (!mHierarchical && isHiddenShowcase(tagID)) continue;
        drawCell(context, colours, cellRect(0, i), cellText(i), set);
    }
    if (!mHierarchical || mSelectedRow < 0) return;
    drawArrow(context, cellRect(0, mSelectedRow), colours.border);
    const HB_Tags::TagGroup* child = rowGroup(mSelectedRow);
    if (!child) return;
    for (size_t k = 1; k < child->tags.size(); ++k)
    {
        const HB_Tags::Tag& tag = child->tags[k];
        // Skipped without moving the tags after it up, since clickColumn1 computes its rows from
        // the same k.
        if (isHiddenShowcase(tag.tagID)) continue;
        drawCell(context, colours, cellRect(1, static_cast<int32_t>(k) - 1), tag.name, isTagSet(tag.tagID));
    }
}
