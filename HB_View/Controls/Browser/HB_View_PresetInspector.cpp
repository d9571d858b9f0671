/*
 * Shows the name, path, bank, author, texts and tag groups of the current preset in a scrolling
 * stack of labels and collapsible sections. Messages and port values mostly just set flags and ask
 * for a layout pass; layoutBeforeRepaint then rebuilds the stack or refreshes its values. The path
 * and the stored name come from the preset database, while author, bank, description, usage and
 * tags are read from the engine's text parameters. The label and section pointers point into the
 * stack, so they live and die with it. Geometry has to be placed before the content is built,
 * because the sub views take their width from mContentRect.
 */
#include "Controls/Browser/HB_View_PresetInspector.h"

#include "Controls/Basic/HB_View_Header.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

// The order has to match the colour slot constants. Each label background must also be followed
// directly by its text colour, because makeLabel and makeTextSection take the text colour from the
// next index.
const HB_Name32 kInspectorColourNames[HB_View_PresetInspector::kNumColourSlots] = {
    "Background",        "Frame",
    "Header Background", "Header Text",
    "Header Frame",      "Header Line",
    "Tag Background",    "Tag Frame",
    "Tag Text",          "Name Background",
    "Name Text",         "Path Background",
    "Path Text",         "Author Background",
    "Author Text",       "Scrollbar Background",
    "Scrollbar Frame",   "Scrollbar Handle"};
const HB_Name32 kInspectorGraphicNames[] = {"Background", "Triangle Open", "Triangle Closed"};
const int32_t kInspectorTextKinds[] = {0x604};
const HB_PortDescriptor kInspectorPorts[] = {
    {0, "Name", 1, kInspectorTextKinds},     {1, "Path", 1, kInspectorTextKinds},
    {2, "Author", 1, kInspectorTextKinds},   {3, "Description", 1, kInspectorTextKinds},
    {4, "Usage", 1, kInspectorTextKinds},    {5, "Category", 1, kInspectorTextKinds},
    {6, "Features", 1, kInspectorTextKinds}, {7, "Character", 1, kInspectorTextKinds},
    {8, "Bank", 1, kInspectorTextKinds}};
constexpr const char* kEngineModule = "VAzad";
constexpr const char* kNativeExtension = ".vqp";

// The tag-group sections in stack order, with the engine parameter holding each group's tag names.
struct TagGroupSource
{
    const char* group;
    const char* parameter;
};
// createSubViews pairs these rows by index with its array of section pointers, so a row added or
// moved here needs the same change there.
constexpr TagGroupSource kTagGroupSources[] = {
    {"Categories", "MetaCat"}, {"Features", "MetaF"}, {"Character", "MetaCha"}};

std::string inspectorUpperCase(std::string text)
{
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

HB_View_Label* sectionLabel(HB_View_Header* section)
{
    return section ? dynamic_cast<HB_View_Label*>(section->getFirstChild()) : nullptr;
}

} // namespace

HB_ViewControl* HB_View_PresetInspector::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_PresetInspector(viewMan, bounds);
}

// Builds no content yet. The stack is made once the view is initialized, or in a later layout pass
// if no usable context exists by then.
HB_View_PresetInspector::HB_View_PresetInspector(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds), mScrollBar(HB_ScrollBar::kVertical, HB_ScrollBar::kIfRequired,
                                                  HB_ScrollBar::kNextToView, HB_ScrollBar::kSquare)
{
    setName("PresetInspector");
    setup(0, kNumPorts, kInspectorPorts, 0, nullptr, kNumColourSlots, kInspectorColourNames, kNumGraphicSlots,
          kInspectorGraphicNames, false); // no timer: the inspector polls nothing
    listenFor(kListenedLayerChanged);
    if (viewMan) viewMan->addLayoutClient(this);
}

HB_View_PresetInspector::~HB_View_PresetInspector()
{
    // Undoes the registration made in the constructor, so the view manager does not keep a pointer
    // to a destroyed client.
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->removeLayoutClient(this);
}

int HB_View_PresetInspector::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // One slot more than the metrics fill, for the font size appended below. A further property
    // here needs a further slot.
    Descriptor own[HB_TagSectionMetrics::kNumDescriptors + 1];
    int n = mMetrics.describe(own);
    own[n++] = describe("content font size", kFloat, nullptr, &mContentFontSize, 0.f, 99.f, 10.f, 1.f);
    return appendProperties(d, 0, own, n);
}

// --- services ---

ModulePresetList* HB_View_PresetInspector::list() const
{
    // Looked up on each call rather than stored, so callers have to expect null while there is no
    // view manager or interface.
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    return bridge ? bridge->getModulePresetList("Presets") : nullptr;
}

HB_Context* HB_View_PresetInspector::usableContext() const
{
    HB_Context* context = getViewMan() ? getViewMan()->getContext() : nullptr;
    return context && context->isValid() ? context : nullptr;
}

HB_Layout::Stack* HB_View_PresetInspector::stack() const
{
    // The stack is found by its place as first child, so no other control may be put in front of
    // it.
    return dynamic_cast<HB_Layout::Stack*>(controlOf(getFirstChild()));
}

void HB_View_PresetInspector::layoutStack()
{
    HB_Layout::Stack* s = stack();
    HB_Context* context = getViewMan() ? getViewMan()->getContext() : nullptr;
    if (s && context) s->layout(context, &getBounds());
}

// --- building the content ---

void HB_View_PresetInspector::removeContent()
{
    HB_Layout::Stack* old = stack();
    if (!old) return;
    HB_ViewMan* viewMan = getViewMan();
    // Walks up from the control with the key focus. If the stack is among its parents, control is
    // handed to the root first, so the view manager is not left holding a control that is about to
    // be deleted.
    for (HB_Tree* node = viewMan ? viewMan->getKeyFocusControl() : nullptr; node; node = node->getParent())
        if (node == old)
        {
            viewMan->setMouseControl(viewMan->getRootControl(), false);
            break;
        }
    if (viewMan) viewMan->selectControl(nullptr, false);
    // Taken out of the tree before the delete, so that the parent no longer links to it.
    old->unlink();
    delete old;
    // These pointed into the deleted stack. updateValues takes a null mNameLabel as the sign that
    // there is no content.
    mNameLabel = mPathLabel = mAuthorLabel = mBankLabel = nullptr;
    mDescriptionSection = mUsageSection = mCategoriesSection = mFeaturesSection = mCharacterSection = nullptr;
}

void HB_View_PresetInspector::createSubViews()
{
    ModulePresetList* presets = list();
    // Checked before the old content is removed, so without read access the inspector keeps what
    // it shows.
    if (!presets || !presets->getDatabase(ModulePresetList::kReadAccess)) return;
    const HB_Tags::Description* catalogue = presets->getTagsDescription();
    removeContent();
    auto* s = static_cast<HB_Layout::Stack*>(HB_Layout::Stack::create(getViewMan(), &mContentRect));
    s->setEditFlags(0);
    s->setSelectionFlags(false, true, false);
    s->setColour(nullptr, 0);
    s->setColour(nullptr, 1);
    s->setFitToContent(true);
    // Has to come before the first label: append finds the stack through the child list and adds
    // nothing while it is not there.
    addChildControl(s);
    mNameLabel = makeLabel("Name", "name", kColourNameBackground);
    mPathLabel = makeLabel("Path", "path", kColourPathBackground);
    mBankLabel = makeLabel("Bank", "bank", kColourAuthorBackground);
    mAuthorLabel = makeLabel("Author", "by", kColourAuthorBackground);
    addSpacer();
    mDescriptionSection = makeTextSection("Description", kColourAuthorBackground);
    addSpacer();
    mUsageSection = makeTextSection("Usage", kColourAuthorBackground);
    addSpacer();
    HB_View_Header** sections[] = {&mCategoriesSection, &mFeaturesSection, &mCharacterSection};
    for (size_t i = 0; i < std::size(kTagGroupSources); ++i)
    {
        const HB_Tags::TagGroup* group =
            catalogue ? catalogue->findGroup(kTagGroupSources[i].group, strcmp) : nullptr;
        // A group missing from the catalogue leaves its section pointer null, which is why the
        // later code tests each section before using it.
        if (!group) continue;
        *sections[i] = makeTagSection(*group);
        if (sections[i] != &mCharacterSection) addSpacer();
    }
    updateSectionVisibility();
}

void HB_View_PresetInspector::append(HB_ViewControl* control)
{
    control->setEditFlags(0);
    control->setSelectionFlags(false, true, false);
    if (HB_Layout::Stack* s = stack()) s->addChildControl(control);
}

// colourIndex names the background slot, and the text colour is the slot after it:
// kColourPathBackground also brings "Path Text". The label is already in the stack on return.
HB_View_Label* HB_View_PresetInspector::makeLabel(const char* name, const char* text, int colourIndex)
{
    const HB_Rect r{mContentRect.x, mContentRect.y, mContentRect.w, mMetrics.layoutLineHeight};
    auto* label = static_cast<HB_View_Label*>(HB_View_Label::create(getViewMan(), &r));
    label->setName(name);
    label->setText(text);
    label->setFontAlignment(0);
    label->setFontVAlignment(1);
    label->setFontSize(mContentFontSize);
    label->setColour(getColour(colourIndex), HB_View_Label::kColourBackground);
    label->setColour(getColour(colourIndex + 1), HB_View_Label::kColourText);
    append(label);
    return label;
}

// Only creates the header. The callers fill it and then append it to the stack themselves.
HB_View_Header* HB_View_PresetInspector::makeHeader(const std::string& title)
{
    const HB_Rect r{mContentRect.x, mContentRect.y, mContentRect.w, mMetrics.layoutLineHeight};
    return mMetrics.createHeader(
        *this, r, inspectorUpperCase(title),
        {kColourHeaderBackground, kColourHeaderText, kColourHeaderLine, kGraphicTriangleOpen, kGraphicTriangleClosed},
        this);
}

// The text starts empty and one line high. showText fills it later and sets the height to fit.
HB_View_Header* HB_View_PresetInspector::makeTextSection(const char* title, int colourIndex)
{
    HB_View_Header* header = makeHeader(title);
    const HB_Rect r{mContentRect.x, mContentRect.y, mContentRect.w, mMetrics.layoutLineHeight};
    auto* text = static_cast<HB_View_Label*>(HB_View_Label::create(getViewMan(), &r));
    text->setEditFlags(0);
    text->setMultiLine(true);
    text->setText("");
    text->setFontAlignment(0); // running text reads from the left edge, like the labels above it
    text->setLineHeight(mMetrics.layoutLineHeight);
    text->setFontSize(mContentFontSize);
    text->setColour(getColour(colourIndex), HB_View_Label::kColourBackground);
    text->setColour(getColour(colourIndex + 1), HB_View_Label::kColourText);
    header->addChildControl(text);
    append(header);
    return header;
}

HB_View_Header* HB_View_PresetInspector::makeTagSection(const HB_Tags::TagGroup& group)
{
    // The title uses the group's display name, while the line flow is named after the internal
    // one, such as "Features-LineFlow".
    HB_View_Header* header = makeHeader(group.displayName);
    header->addChildControl(makeLineFlow(group.name));
    header->setUserData("TagGroupID", group.tagGroupID);
    header->menuDelegate = this; // the section's menu adds and removes the group's tags
    append(header);
    return header;
}

HB_Layout::LineFlow* HB_View_PresetInspector::makeLineFlow(const std::string& name)
{
    const HB_Rect& b = getBounds();
    // Starts with no height, since it holds no tags yet.
    const HB_Rect r{b.x, b.y, mContentRect.w, 0.f};
    auto* flow = static_cast<HB_Layout::LineFlow*>(HB_Layout::LineFlow::create(getViewMan(), &r));
    flow->setEditFlags(0);
    flow->setName(name + "-LineFlow");
    flow->itemSpacing = mMetrics.tagItemSpacing;
    flow->alignLine = mMetrics.tagSeparatorLineAlign;
    return flow;
}

void HB_View_PresetInspector::addSpacer()
{
    const HB_Rect r{mContentRect.x, mContentRect.y, mContentRect.w, mMetrics.layoutLineHeight};
    // a fixed gap: a flexible one would shrink below nothing once the content outgrows the view
    append(HB_Layout::Spacer::create(getViewMan(), &r));
}

// Switches the categories section only. Turning the tag inspector off hides it. Turning it on
// shows it only while the author label is visible, which stands for meta data being on display;
// otherwise the section stays as it was.
void HB_View_PresetInspector::updateSectionVisibility()
{
    ModulePresetList* presets = list();
    if (mCategoriesSection && presets)
    {
        if (!presets->getShowTagInspector())
            mCategoriesSection->setVisible(false);
        else if (mAuthorLabel && mAuthorLabel->isVisible())
            mCategoriesSection->setVisible(true);
    }
    if (HB_Layout::Stack* s = stack()) s->setLayoutDirty();
    layoutStack();
}

// --- values ---

void HB_View_PresetInspector::updateValues()
{
    ModulePresetList* presets = list();
    // Leaves early while the content is not built or updates are suspended.
    if (!presets || !mNameLabel || mUpdatesSuspended) return;
    if (presets->getSelectedPaths().size() >= 2)
    {
        mNameLabel->setText("[Multiple Selection]");
        mPathLabel->setText("");
        mAuthorLabel->setVisible(false);
        mBankLabel->setVisible(false);
    }
    else
    {
        // Set first as a fallback for a preset without a database row; a row found below replaces
        // it with the stored name.
        mNameLabel->setText(presets->getCurrentPresetName().c_str());
        mNativePreset = false;
        HB_Presets::Database* database = presets->getDatabase(ModulePresetList::kReadAccess);
        const std::optional<int64_t> id = presets->getCurrentPresetId();
        bool fromDatabase = false;
        if (id && database)
        {
            const std::optional<HB_Presets::PresetEntry> row = database->getPresetRow(*id);
            if (!row) return; // a preset the database no longer knows leaves the labels as they are
            fromDatabase = true;
            mNameLabel->setText(row->name.c_str());
            mNativePreset = row->extension == kNativeExtension;
            mPathLabel->setText(row->pathText.c_str());
        }
        else
            mPathLabel->setText("[Loaded]");
        // With a database, meta data shows for a preset that is merely loaded and for a row with
        // the native extension. A row with another extension hides author and bank, and so does a
        // missing database.
        const bool showMeta = database && (!fromDatabase || mNativePreset);
        // Has to be set before showMetaData, because updateSectionVisibility reads the author
        // label's visibility to decide about the categories.
        mAuthorLabel->setVisible(showMeta);
        mBankLabel->setVisible(showMeta);
        if (showMeta)
        {
            readMetaDataFromEngine();
            showMetaData();
        }
    }
    if (HB_Layout::Stack* s = stack()) s->setLayoutDirty();
    invalidate();
}

// Gives an empty string when the interface, the parameter or its value is missing. The value is
// read as a C string, so only text parameters may be named here. Returning a copy spares callers
// from holding the engine's pointer.
std::string HB_View_PresetInspector::engineText(const char* parameter) const
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    const HB_parameter* p = bridge ? bridge->findParameter(kEngineModule, parameter) : nullptr;
    const auto* text = p ? static_cast<const char*>(bridge->getParameterValue(p->paramNumber)) : nullptr;
    return text ? std::string(text) : std::string();
}

void HB_View_PresetInspector::readMetaDataFromEngine()
{
    // Starts from an empty record, so nothing of the previous preset survives where the engine has
    // no text.
    mMetaData = HB_Presets::MetaData{};
    mMetaData.author = engineText("MetaA");
    mMetaData.bank = engineText("MetaB");
    mMetaData.description = engineText("MetaD");
    mMetaData.usage = engineText("MetaH");
    ModulePresetList* presets = list();
    const HB_Tags::Description* catalogue = presets ? presets->getTagsDescription() : nullptr;
    // The four texts are kept without a catalogue; only the tags need it to turn names into IDs.
    if (!catalogue) return;
    for (const TagGroupSource& source : kTagGroupSources)
    {
        const std::string names = engineText(source.parameter);
        const HB_Tags::TagGroup* group = catalogue->findGroup(source.group, strcmp);
        if (names.empty() || !group) continue;
        // Each tag is filed under the group that findGroupForTag reports, which need not be the
        // group whose names were parsed. A tag that belongs to no group is dropped.
        for (int64_t tag : catalogue->parseTagNames(names, *group))
            if (const HB_Tags::TagGroup* holder = catalogue->findGroupForTag(tag))
                mMetaData.tags[holder->tagGroupID].push_back(tag);
    }
}

void HB_View_PresetInspector::showText(HB_View_Header* section, const std::string& text)
{
    HB_View_Label* label = sectionLabel(section);
    HB_Context* context = getViewMan() ? getViewMan()->getContext() : nullptr;
    if (!label) return;
    label->setMultiLineText(text);
    // The line count used for the height comes from this step, so it has to follow the new text
    // and precede the calculation: 3 lines at a line height of 16 make the label 48 high.
    if (context) label->layoutLines(context);
    label->getBoundsPointer()->h = static_cast<float>(label->getLines().size()) * mMetrics.layoutLineHeight;
}

// Expects the author and bank labels to exist. updateValues makes sure of it by testing
// mNameLabel, which is created together with them.
void HB_View_PresetInspector::showMetaData()
{
    mAuthorLabel->setText(("by " + (mMetaData.author.empty() ? "[no Author]" : mMetaData.author)).c_str());
    mBankLabel->setText(("in " + (mMetaData.bank.empty() ? "[no Bank]" : mMetaData.bank)).c_str());
    showText(mDescriptionSection, mMetaData.description);
    showText(mUsageSection, mMetaData.usage);
    fillTagSections();
    if (mCategoriesSection) updateSectionVisibility();
}

void HB_View_PresetInspector::setParameterValue(int i, const void* value)
{
    // a tag the user just changed stays pending: the engine's texts learn it only when it is sent
    if (i >= kPortName && i < kNumPorts)
    {
        // Only noted here, so several ports that change before the next layout pass lead to a
        // single update.
        mValuesChanged = true;
        askForLayout(getViewMan());
    }
    HB_ViewControl::setParameterValue(i, value);
}

// --- layout pass, messages ---

void HB_View_PresetInspector::rebuildNow()
{
    // May return without building anything. updateValues then refreshes the old content, or does
    // nothing if there is none.
    createSubViews();
    updateValues();
    if (HB_Layout::Stack* s = stack()) s->setLayoutDirty();
    invalidate();
}

// A rebuild goes first and brings fresh values with it. If values were marked as well, their flag
// stays up and they are handled in the next pass, along with a tag change that still has to be
// sent.
void HB_View_PresetInspector::layoutBeforeRepaint()
{
    if (mRebuildPending && usableContext())
    {
        // Lowered before the work starts, so a rebuild requested while this one runs is not lost.
        mRebuildPending = false;
        rebuildNow();
    }
    else if (mValuesChanged)
    {
        mValuesChanged = false;
        // a changed tag goes to the engine first; the sections then show what the engine holds
        if (mChangedTagId != -1) sendGroupTagsToEngine(std::exchange(mChangedTagId, -1));
        updateValues();
        if (HB_Layout::Stack* s = stack()) s->setLayoutDirty();
        invalidate();
    }
    // a rebuild that waits for a context, or values that come after it: the next pass again
    if (mRebuildPending || mValuesChanged) askForLayout(getViewMan());
}

void HB_View_PresetInspector::placeGeometry()
{
    const HB_Rect& b = getBounds();
    // The scroll bar takes its width off the right edge: bounds at x 10 and 300 wide with a bar of
    // 12 give a content width of 288 and a track at x 298.
    mContentRect = {b.x, b.y, b.w - mScrollbarWidth, b.h};
    const HB_Rect track{b.x + b.w - mScrollbarWidth, b.y, mScrollbarWidth, b.h};
    mScrollBar.setRects(&mContentRect, &track, mScrollbarWidth);
}

void HB_View_PresetInspector::handleTextInput(int32_t type)
{
    // no in-place text input hands the inspector a name yet: a rename has nothing to apply
    if (type == kMetaTypeName)
        HB_STD::debugPrint("no new name given - current preset rename discarded");
    else
        HB_STD::debugPrint("unsupported meta data type for text input.");
}

// Most cases only raise mRebuildPending, and the request after the switch brings on the layout
// pass that does the work. The base class gets the message afterwards whatever its kind.
void HB_View_PresetInspector::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                             void* data)
{
    switch (message)
    {
    case kMsgVisibility:
        // Acts only on a real change, so repeated visibility messages cost no rebuild. Hiding asks
        // for one just as showing does.
        if (isVisible(true) != mLastVisible)
        {
            mRebuildPending = true;
            mLastVisible = !mLastVisible;
        }
        break;
    case kMsgTextInputEnded:
        handleTextInput(value);
        break;
    case kMsgCurrentPreset:
        mRebuildPending = true;
        break;
    case kMsgViewInitialized:
        // Brings mLastVisible in line with the actual state before the first content is built.
        receiveMessage(this, kMsgVisibility, 0, nullptr);
        placeGeometry();
        if (usableContext())
            rebuildNow();
        else
            mRebuildPending = true;
        break;
    case kMsgTagInspector:
        updateSectionVisibility();
        break;
    case kMsgSelection:
        // A selection in some other preset list is ignored. The test of data comes first, because
        // a null data would otherwise match a list that does not exist.
        if (data && data == list()) mRebuildPending = true;
        break;
    default:
        break;
    }
    if (mRebuildPending) askForLayout(getViewMan());
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_View_PresetInspector::enflateChanged(HB_View_Header* /*header*/)
{
    // Laid out right away, so the sections already have their new places when the repaint comes.
    layoutStack();
    invalidate();
}

// --- drawing and scrolling ---

void HB_View_PresetInspector::scrollContent()
{
    // Expects a stack; draw checks for one before it calls this.
    HB_Layout::Stack* s = stack();
    // Set before the position is read, so that the bar works with the current content height.
    mScrollBar.setContentSize(s->getBounds().h);
    // Scrolling down moves the stack up: content at y 20 with a scroll position of 50 puts its top
    // at -30.
    const float top = mContentRect.y - mScrollBar.getPosition();
    if (s->getBounds().y == top) return;
    const vecT<float> corner{mContentRect.x, top};
    s->moveTo(&corner, false);
    // Follows the move, for the stack first and then for each section that exists.
    s->realignToOrigin();
    for (HB_View_Header* section :
         {mDescriptionSection, mUsageSection, mCategoriesSection, mFeaturesSection, mCharacterSection})
        if (section) section->realignToOrigin();
}

void HB_View_PresetInspector::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    HB_Layout::Stack* s = stack();
    if (!s) return;
    const HB_Rect& b = getBounds();
    // A moved or resized view is noticed here at drawing time. The width is compared through the
    // same subtraction that placeGeometry uses, so unchanged bounds compare equal.
    if (b.x != mContentRect.x || b.y != mContentRect.y || b.w - mScrollbarWidth != mContentRect.w ||
        b.h != mContentRect.h)
    {
        placeGeometry();
        *s->getBoundsPointer() = mContentRect;
        // The stack was just given the new rectangle. drawHierarchy sees the mark and lays it out
        // again before drawing it.
        s->setLayoutDirty();
    }
    scrollContent();
    context->saveState();
    context->setClipRect(mContentRect);
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    // Painted after the graphic, so an opaque colour covers it.
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(mContentRect);
    }
    context->restoreState();
    // Drawn after the clip is lifted, because the track lies outside mContentRect.
    mScrollBar.draw(context, getColour(kColourScrollbarBackground), getColour(kColourScrollbarFrame),
                    getColour(kColourScrollbarHandle));
}

// Draws the inspector itself first, since that step scrolls the stack and may mark its layout as
// dirty. The stack is then laid out if needed and drawn on top, clipped to the full bounds.
void HB_View_PresetInspector::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf,
                                            bool /*drawOverlays*/, bool /*withSiblings*/)
{
    if (drawSelf) draw(context, area);
    HB_Layout::Stack* s = stack();
    if (!s) return;
    if (s->isLayoutDirty()) s->layout(context, &getBounds());
    context->saveState();
    context->setClipRect(getBounds());
    s->drawHierarchy(context, area, true, false, false);
    context->restoreState();
}

bool HB_View_PresetInspector::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const float before = mScrollBar.getPosition();
    bool onHandle = false;
    const bool taken = mScrollBar.mouseDown(p, &onHandle);
    // A press can move the position without a drag following, so the position is compared instead
    // of waiting for mouseDrag.
    if (mScrollBar.getPosition() != before) invalidate();
    return taken;
}

bool HB_View_PresetInspector::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Drags that did not begin on the scroll bar are ignored, and a repaint is asked for only when
    // drag reports a change.
    if (mScrollBar.isDragging() && mScrollBar.drag(p)) invalidate();
    return false;
}

void HB_View_PresetInspector::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // The release can still move the content, in which case one last repaint is needed.
    if (mScrollBar.isDragging() && mScrollBar.endDrag(p)) invalidate();
}

void HB_View_PresetInspector::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* /*p*/,
                                         int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // Has to come before the scroll bar reads dx and dy, so that it scrolls by the adjusted
    // values.
    viewMan->applyWheelDirection(dx, dy);
    if (mScrollBar.mouseWheel(dx, dy, modifiers, viewMan->isHorizontalScrollInverted(true),
                              viewMan->isHorizontalWheelEnabled()))
        invalidate();
}
