// HB_View_ModuleSelector: ports, properties, reading the display groups, building and refreshing
// the stack of headers and buttons, drawing and messages.
#include "Controls/Grid/HB_View_ModuleSelector.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Header.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{

// One name per colour slot, so the order has to match the slot constants. From "Module Active
// Background" on, the names run in three blocks of background, frame and text;
// configureModuleButton computes its slots from that pattern, and a name inserted in between would
// shift the button colours.
const HB_Name32 kSelectorColourNames[HB_View_ModuleSelector::kNumColourSlots] = {
    "Background",
    "Frame",
    "Header Background",
    "Header Text",
    "Header Frame",
    "Header Line",
    "Module Active Background",
    "Module Active Frame",
    "Module Active Text",
    "Module Inactive Background",
    "Module Inactive Frame",
    "Module Inactive Text",
    "Module DuringDrag Background",
    "Module DuringDrag Frame",
    "Module DuringDrag Text"};
const HB_Name32 kSelectorGraphicNames[HB_View_ModuleSelector::kNumGraphicSlots] = {
    "Background", "Triangle Open", "Triangle Closed", "Empty Module Slot"};
const int32_t kSelectorBlockKinds[] = {0x504};
const int32_t kSelectorTextKinds[] = {0x604};
// The first number of each entry is the port's index, the value setParameterValue and getParamInfo
// are called with. The entries therefore have to stay in step with the kPort constants.
const HB_PortDescriptor kSelectorPorts[HB_View_ModuleSelector::kNumPorts] = {
    {0, "Grid Structure", 1, kSelectorBlockKinds},
    {1, "Module Display Groups", 1, kSelectorTextKinds},
    {2, "Default Grid Structure", 1, kSelectorBlockKinds}};
const HB_Name32 kSelectorAlignNames[] = {"left", "center", "right", ""};
const HB_Name32 kSelectorTriangleNames[] = {"none", "left", "right", ""};

// The cell's name is a fixed array that may be filled to its last byte without a closing zero.
// strnlen stops at the array's size, so such a name is taken in full and nothing behind it is
// read.
std::string selectorCellName(const GridCell& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

std::string upperCase(std::string text)
{
    // std::toupper is undefined for negative values other than EOF, and a plain char above 0x7F
    // can be negative, hence the cast to unsigned char first. The conversion works byte by byte,
    // so multi-byte characters are not treated as units.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

HB_ViewControl* HB_View_ModuleSelector::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_ModuleSelector(viewMan, bounds);
}

HB_View_ModuleSelector::HB_View_ModuleSelector(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("ModuleSelector");
    setup(0, kNumPorts, kSelectorPorts, 0, nullptr, kNumColourSlots, kSelectorColourNames, kNumGraphicSlots,
          kSelectorGraphicNames, false);
    listenFor(kListenedLayerChanged);
    // Registers for the layout passes that call updateLayout. The destructor takes the
    // registration back, so the view manager is not left with a pointer to a destroyed selector.
    if (viewMan) viewMan->addLayoutClient(this);
}

HB_View_ModuleSelector::~HB_View_ModuleSelector()
{
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->removeLayoutClient(this);
}

int HB_View_ModuleSelector::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // Each row ties a property name to the address of the member that holds its value. The three
    // alignment properties and the triangle position run from 0 to 2, an index into their name
    // lists: 0 is "left" for an alignment but "none" for the triangle.
    const Descriptor own[] = {
        describe("layout line height", kFloat, nullptr, &mLayoutLineHeight, 0.f, 99.f, 16.f, 1.f),
        describe("module item spacing", kFloat, nullptr, &mModuleItemSpacing, 0.f, 99.f, 4.f, 1.f),
        describe("module separator line align", kInteger, kSelectorAlignNames, &mModuleSeparatorLineAlign, 0.f, 2.f,
                 0.f, 1.f),
        describe("header alignment", kInteger, kSelectorAlignNames, &mHeaderAlignment, 0.f, 2.f, 0.f, 1.f),
        describe("header triangle position", kInteger, kSelectorTriangleNames, &mHeaderTrianglePosition, 0.f, 2.f,
                 0.f, 1.f),
        describe("header font size", kFloat, nullptr, &mHeaderFontSize, 0.f, 99.f, 10.f, 1.f),
        describe("header font v offset", kFloat, nullptr, &mHeaderFontVOffset, -50.f, 50.f, -2.f, 1.f),
        describe("header line size", kFloat, nullptr, &mHeaderLineSize, 0.f, 99.f, 1.f, 1.f),
        describe("stack spacing", kFloat, nullptr, &mStackSpacing, 0.f, 99.f, 0.f, 1.f),
        describe("content font size", kFloat, nullptr, &mContentFontSize, 0.f, 99.f, 10.f, 1.f),
        describe("layout margin H", kFloat, nullptr, &mLayoutMarginH, 0.f, 99.f, 0.f, 1.f),
        describe("layout margin V", kFloat, nullptr, &mLayoutMarginV, 0.f, 99.f, 0.f, 1.f),
        describe("stack alignment", kInteger, kSelectorAlignNames, &mStackAlignment, 0.f, 2.f, 1.f, 1.f),
        describe("stack margin H", kFloat, nullptr, &mStackMarginH, 0.f, 99.f, 0.f, 1.f),
        describe("stack margin V", kFloat, nullptr, &mStackMarginV, 0.f, 99.f, 0.f, 1.f),
    };
    return appendProperties(d, 0, own, static_cast<int>(std::size(own)));
}

// Stores the size without touching existing buttons or asking for a layout. Buttons made later
// take it in configureModuleButton; existing ones take it in the next updateLayout pass that finds
// the layout dirty.
void HB_View_ModuleSelector::setModuleButtonSize(float width, float height)
{
    mButtonWidth = width;
    mButtonHeight = height;
}

// Returns null for a module that has no button, for example one whose attribute matches no display
// group. Callers have to check.
HB_StateButton::Control* HB_View_ModuleSelector::buttonOf(const std::string& key) const
{
    const auto found = mButtons.find(key);
    return found == mButtons.end() ? nullptr : found->second;
}

// --- engine data ---

// A block that does not start with the grid tag is refused. The copy never goes beyond the block,
// whatever maximum the bound parameter declares.
bool HB_View_ModuleSelector::copyBlock(int port, const void* value, GridStructure& into)
{
    // The tag stays 0 when there is no block, so a null value is refused by the same comparison as
    // a block of another kind. memcpy reads the tag without assuming that the block is aligned.
    uint32_t tag = 0;
    if (value) std::memcpy(&tag, value, sizeof tag);
    if (tag != GridStructure::kTag) return false;
    const HB_parameter* parameter = getParamInfo(port);
    // Nothing is copied when the port has no parameter, or when the block is the target itself,
    // since memcpy must not be given overlapping ranges. The result is still true in both cases,
    // as the tag was right.
    if (parameter && value != &into)
    {
        // The parameter's maximum serves as the byte count, limited to 0 up to the size of the
        // structure. A smaller maximum copies just the front part, and the rest of the target
        // keeps its earlier contents.
        const float declared = std::clamp(parameter->maxValue, 0.f, static_cast<float>(sizeof into));
        std::memcpy(&into, value, static_cast<size_t>(declared));
    }
    return true;
}

// Takes in new engine data and leaves the visible work to updateLayout by setting mGridDirty and
// asking for a layout pass. A refused grid block returns early, so neither the dirty flag nor the
// base class sees it.
void HB_View_ModuleSelector::setParameterValue(int i, const void* value)
{
    if (i == kPortGrid)
    {
        if (!copyBlock(i, value, mGrid))
        {
            std::printf("HB_View_Grid::setParameterValue encountered non-Grid parameter structure\n");
            return;
        }
        mGridDirty = true;
    }
    else if (i == kPortDisplayGroups)
    {
        // The value passed in is not used here: readDisplayGroups fetches the text itself through
        // the view interface. That lets the default grid's branch call it too, when no new text
        // has come.
        readDisplayGroups();
        mGridDirty = true;
    }
    else if (i == kPortDefaultGrid && mDefaultGrid.GridChannels == 0)
    {
        if (!copyBlock(i, value, mDefaultGrid))
        {
            std::printf("HB_View_Grid::setParameterValue encountered non-Grid parameter structure for default\n");
            return;
        }
        // The groups are made from the modules in the default grid, so a group text that arrived
        // first could not be used yet. It is read again here, which makes the arrival order of the
        // two ports irrelevant.
        if (getParamInfo(kPortDisplayGroups)) readDisplayGroups();
        mGridDirty = true;
    }
    // mGridDirty may also be left over from an earlier call whose pass has not run yet; asking
    // again then keeps the request alive.
    if (mGridDirty) askForLayout(getViewMan());
    HB_ViewControl::setParameterValue(i, value);
}

// Builds mGroups by joining two sources: the comma-separated text gives the group names, the
// default grid's cells give the candidate modules. It returns with the old groups untouched while
// the default grid, the view interface or the parameter is not there yet.
void HB_View_ModuleSelector::readDisplayGroups()
{
    if (mDefaultGrid.GridChannels == 0) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_parameter* parameter = getParamInfo(kPortDisplayGroups);
    if (!viewInterface || !parameter) return;
    const auto* text = static_cast<const char*>(viewInterface->getParameterValue(parameter->paramNumber));
    // A null text gives an empty list, so the groups are cleared and no new ones are made.
    const std::vector<std::string> names = text ? HB_STD::splitByRegex(text, "[,]") : std::vector<std::string>{};
    mGroups.clear();
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The header pointer starts as null and is filled in by buildLayout.
        Group group{names[i], nullptr, {}};
        for (const GridCell& cell : mDefaultGrid.cells)
        {
            const HB_ModuleInfo* module = viewInterface->findModule(selectorCellName(cell).c_str());
            // the record's attribute is its display group
            if (module && module->attribute == static_cast<int32_t>(i)) group.modules.push_back(module);
        }
        // A group without modules is dropped, but the numbering still follows the text. With
        // "A,B,C" and no module of attribute 1, mGroups holds A and C, and C still collects the
        // modules of attribute 2. An index into mGroups is therefore not a display group number.
        if (!group.modules.empty()) mGroups.push_back(std::move(group));
    }
}

// --- layout ---

HB_Layout::Stack* HB_View_ModuleSelector::stack() const
{
    // The stack is found by position, as the selector's first child, so no other child may be put
    // in front of it. The result is null until buildLayout has run, or if the first child is of
    // another type.
    return dynamic_cast<HB_Layout::Stack*>(controlOf(getFirstChild()));
}

// Lays out the stack within the selector's bounds. It does nothing while there is no view manager,
// stack or context, so it can be called before the build.
void HB_View_ModuleSelector::layoutStack()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_Layout::Stack* s = stack();
    if (!viewMan || !s || !viewMan->getContext()) return;
    s->layout(viewMan->getContext(), &getBounds());
}

void HB_View_ModuleSelector::updateLayout()
{
    if (!mLayoutDirty && !mGridDirty) return; // a pass another client asked for
    HB_ViewMan* viewMan = getViewMan();
    HB_Context* context = viewMan ? viewMan->getContext() : nullptr;
    // the children are built once: not before the groups are known, or the selector stays empty
    if (mLayoutDirty && context && context->isValid() && !mGroups.empty())
    {
        // The flag is cleared before the build, so a request raised during the build is kept and
        // leads to another pass through the check at the end.
        mLayoutDirty = false;
        buildLayout();
        // Needed even though new buttons already got a size: on later passes buildLayout returns
        // at once, and this loop is what brings a changed button size to the existing buttons.
        for (auto& [key, button] : mButtons)
        {
            button->getBoundsPointer()->w = mButtonWidth;
            button->getBoundsPointer()->h = mButtonHeight;
        }
        updateButtonStates();
        if (HB_Layout::Stack* s = stack()) s->setLayoutDirty();
        invalidate();
    }
    else if (mGridDirty)
    {
        // This branch also runs while the layout is dirty but cannot be built yet. It then clears
        // just the grid flag; mLayoutDirty stays set and keeps asking for passes.
        mGridDirty = false;
        updateButtonStates();
        if (HB_Layout::Stack* s = stack()) s->setLayoutDirty();
        invalidate();
    }
    // waiting for a context or the groups, or the grid's turn after a build: the next pass again
    if (mLayoutDirty || mGridDirty) askForLayout(getViewMan());
}

void HB_View_ModuleSelector::buildLayout()
{
    HB_ViewMan* viewMan = getViewMan();
    // The first child doubles as the mark that the build is done. Without this check a later dirty
    // layout, such as after a preset list change, would add a second stack.
    if (getFirstChild() || !viewMan) return;
    const HB_Rect& b = getBounds();
    auto* s = static_cast<HB_Layout::Stack*>(HB_Layout::Stack::create(viewMan, &b));
    s->setEditFlags(0);
    s->setSelectionFlags(false, true, false);
    s->spacing = mStackSpacing;
    s->alignCross = mStackAlignment;
    s->marginH = mStackMarginH;
    s->marginV = mStackMarginV;
    // The stack has to be a child, and its bounds set, before the groups are created: createHeader
    // and createGroup reach it through stack() and take the header's position and width from its
    // bounds.
    addChildControl(s);
    *s->getBoundsPointer() = {b.x + mLayoutMarginH, b.y + mLayoutMarginV, b.w - 2.f * mLayoutMarginH,
                              b.h - 2.f * mLayoutMarginV};
    s->setColour(nullptr, 0);
    s->setColour(nullptr, 1);
    // The loop goes by reference because the header made for a group is stored back in mGroups.
    for (Group& group : mGroups) group.header = createGroup(group);
    layoutStack();
}

HB_View_Header* HB_View_ModuleSelector::createGroup(const Group& group)
{
    HB_View_Header* header = createHeader(group.name);
    HB_Layout::LineFlow* flow = createLineFlow(group.name);
    // The flow has to be the header's first child. groupExpansionChanged hides and shows it, and
    // applyStyle restyles it, by looking at exactly that position.
    header->addChildControl(flow);
    for (const HB_ModuleInfo* module : group.modules)
    {
        HB_StateButton::Control* button = createModuleButton(module->key, module->moduleID);
        // The map is keyed by the module's key, and updateButtonStates looks buttons up by the
        // grid cell's name. The two strings have to be equal for a button to follow the grid.
        mButtons[module->key] = button;
        flow->addChildControl(button);
    }
    stack()->addChildControl(header);
    return header;
}

// Shared by createHeader and applyStyle, so a property or colour added here takes effect both at
// the build and while editing.
void HB_View_ModuleSelector::styleHeader(HB_View_Header& header)
{
    header.setColour(getColour(kColourHeaderBackground), HB_View_Header::kColourBackground);
    header.setColour(getColour(kColourHeaderText), HB_View_Header::kColourText);
    header.setColour(getColour(kColourHeaderLine), HB_View_Header::kColourLine);
    header.setGraphic(getGraphic(kGraphicTriangleOpen), HB_View_Header::kGraphicExpanded);
    header.setGraphic(getGraphic(kGraphicTriangleClosed), HB_View_Header::kGraphicCollapsed);
    header.setFontAlignment(mHeaderAlignment);
    header.setCollapsed(false);
    header.triangle = mHeaderTrianglePosition;
    header.setFontSize(mHeaderFontSize);
    header.setFontVOffset(mHeaderFontVOffset);
}

HB_View_Header* HB_View_ModuleSelector::createHeader(const std::string& name)
{
    const HB_Rect& s = stack()->getBounds();
    // The margins add up. With a selector 200 wide, a layout margin of 10 and a stack margin of 5,
    // the stack is 180 wide and the header 180 - 2 * 5 = 170.
    const HB_Rect r{s.x, s.y, s.w - 2.f * mStackMarginH, mLayoutLineHeight};
    auto* header = static_cast<HB_View_Header*>(HB_View_Header::create(getViewMan(), &r));
    header->setEditFlags(0);
    header->setSelectionFlags(false, true, false);
    header->setLabelText(upperCase(name));
    styleHeader(*header);
    // Makes the header report to groupExpansionChanged, which then hides or shows the flow; the
    // header's own collapsed state does not do that here.
    header->collapseListener = this;
    return header;
}

void HB_View_ModuleSelector::styleLineFlow(HB_Layout::LineFlow& flow)
{
    flow.itemSpacing = mModuleItemSpacing;
    flow.marginH = mLayoutMarginH;
    flow.marginV = mLayoutMarginV;
    flow.alignLine = mModuleSeparatorLineAlign;
    flow.lineHeight = mLayoutLineHeight;
}

HB_Layout::LineFlow* HB_View_ModuleSelector::createLineFlow(const std::string& name)
{
    const HB_Rect& b = getBounds();
    const HB_Rect r{b.x, b.y, b.w, 0.f};
    auto* flow = static_cast<HB_Layout::LineFlow*>(HB_Layout::LineFlow::create(getViewMan(), &r));
    flow->setEditFlags(0);
    flow->setSelectionFlags(false, true, false);
    // The name is derived from the group's name as it stands in the text, while the header's label
    // shows it in upper case.
    flow->setName(name + "-LineFlow");
    styleLineFlow(*flow);
    return flow;
}

void HB_View_ModuleSelector::configureModuleButton(HB_StateButton::Control& button)
{
    button.setEditFlags(0);
    button.setStateCount(3);
    // Fills three colours for each of three states from nine consecutive slots. State 1 with slot
    // 2 gives offset 3 * 1 + 2 = 5 from "Module Active Background", which is "Module Inactive
    // Text" in the name table.
    for (int state = 0; state < 3; ++state)
        for (int slot = 0; slot < 3; ++slot)
            button.setStateColour(state, slot, getColour(kColourModuleActiveBackground + 3 * state + slot));
    button.mouseDelegate = this;
    button.getBoundsPointer()->w = mButtonWidth;
    button.getBoundsPointer()->h = mButtonHeight;
    // Measuring needs a context. updateLayout starts the build only with a valid one, so it is
    // there for buttons made on that path.
    if (HB_ViewMan* viewMan = getViewMan(); viewMan && viewMan->getContext()) button.measureWidth(viewMan->getContext());
}

HB_StateButton::Control* HB_View_ModuleSelector::createModuleButton(const std::string& key, int32_t moduleId)
{
    const HB_Rect empty{};
    auto* button = static_cast<HB_StateButton::Control*>(HB_StateButton::Control::create(getViewMan(), &empty));
    button->setEditFlags(0);
    button->setSelectionFlags(false, true, false);
    button->setName("StBtn_ModSel_" + key);
    configureModuleButton(*button);
    button->setUserData("ModuleID", moduleId);
    button->text = key;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_ModuleInfo* module = viewInterface ? viewInterface->getModuleInfo(moduleId) : nullptr;
    // The hint ends after "Install Module " when the interface or the module's record is not
    // found.
    button->setUserData("InfoDisplay", std::string("Install Module ") + (module ? module->longName : ""));
    // The callback keeps the module's id instead of its record and asks for the graphic at each
    // drawing, so a changed graphic shows without rebuilding. It also holds a plain pointer to the
    // selector, so the button must not be drawn after the selector is gone.
    button->customDrawing = [this, moduleId](HB_StateButton::Control* b, HB_Context* context) {
        HB_Graphic* empty = getGraphic(kGraphicEmptyModuleSlot);
        if (b->getState() == kStatePlaced && empty)
        {
            empty->draw(context, b->getBounds(), nullptr, nullptr, 1.f, 0.f, 1.f);
            drawPlacedName(*b, context);
        }
        else if (mDelegate)
            mDelegate->drawModule(context, b->getBounds(), moduleId);
    };
    return button;
}

// A placed module's button keeps its name over the in-use picture, in the placed state's text
// colour; a skin without that colour shows the picture alone.
void HB_View_ModuleSelector::drawPlacedName(HB_StateButton::Control& button, HB_Context* context)
{
    HB_Colour* ink =
        getColour(kColourModuleActiveBackground + static_cast<int>(HB_StateButton::State::kText));
    if (!ink || button.text.empty()) return;
    context->setColour(ink);
    context->setFont(button.getFont());
    context->setFontSize(button.getFontSize());
    // the button was measured to hold its name
    context->drawText(button.text.c_str(), button.getBounds(), button.getFontAlignment(),
                      button.getFontVAlignment());
}

// Goes through the full capacity of the grid, not just its used rows and columns, because cells
// outside the used area still name modules, and those count as free. A button whose module is in
// no cell keeps its previous state.
void HB_View_ModuleSelector::updateButtonStates()
{
    for (int32_t r = 0; r < GridStructure::kMaxRows; ++r)
        for (int32_t c = 0; c < GridStructure::kMaxColumns; ++c)
        {
            const GridCell& cell = mGrid.at(r, c);
            // Skips cells without a name and names whose first byte is 0x80 or above. The cast
            // matters: where char is signed, such a byte would be negative and pass the
            // comparison.
            if (cell.name[0] == 0 || static_cast<unsigned char>(cell.name[0]) >= 0x80) continue;
            HB_StateButton::Control* button = buttonOf(selectorCellName(cell));
            if (!button) continue;
            // Rows and columns count from 0, so the sizes themselves are already outside. With
            // GridRows 3, a module in row 2 can be placed, while one in row 3 is free. The flag
            // bit makes a cell free wherever it lies.
            const bool free = (cell.flags & 0x2) || r >= mGrid.GridRows || c >= mGrid.GridChannels;
            button->setState(free ? kStateFree : kStatePlaced);
        }
}

// The GUI editor restyles the children from the properties on every drawing.
void HB_View_ModuleSelector::applyStyle()
{
    HB_Layout::Stack* s = stack();
    if (!s) return;
    s->spacing = mStackSpacing;
    s->alignCross = mStackAlignment;
    s->marginH = mStackMarginH;
    s->marginV = mStackMarginV;
    for (HB_Tree* node = s->getFirstChild(); node; node = node->getNextSibling())
    {
        auto* header = dynamic_cast<HB_View_Header*>(node);
        if (!header) break;
        styleHeader(*header);
        // The same width formula as in createHeader, repeated because the stack margin may have
        // been edited since the header was made.
        header->getBoundsPointer()->w = s->getBounds().w - 2.f * mStackMarginH;
        if (auto* flow = dynamic_cast<HB_Layout::LineFlow*>(header->getFirstChild())) styleLineFlow(*flow);
    }
}

// Brings all flows in line with their headers instead of just the one that reported, so the
// argument is not needed. setVisible is called only where the state differs.
void HB_View_ModuleSelector::groupExpansionChanged(HB_View_Header* /*header*/)
{
    HB_Layout::Stack* s = stack();
    if (!s) return;
    for (HB_Tree* node = s->getFirstChild(); node; node = node->getNextSibling())
    {
        auto* header = dynamic_cast<HB_View_Header*>(node);
        if (!header) break;
        HB_ViewControl* flow = controlOf(header->getFirstChild());
        if (!flow) continue;
        if (header->isCollapsed() && flow->isVisible())
            flow->setVisible(false);
        else if (!header->isCollapsed() && !flow->isVisible())
            flow->setVisible(true);
    }
    // The stack has to be laid out again at once, since a hidden or shown flow changes the room
    // the headers below it have.
    layoutStack();
    invalidate();
}

// --- drawing ---

void HB_View_ModuleSelector::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    context->saveState();
    context->setClipRect(getBounds());
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, getBounds(), nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(getBounds());
    }
    context->restoreState();
}

// Settles the layout before anything is drawn, so the children are drawn at their final places. A
// selector being edited is restyled and laid out on each drawing, otherwise just when the stack is
// marked dirty.
void HB_View_ModuleSelector::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                           bool withSiblings)
{
    if (isVisible() && stack())
    {
        if (getEditFlags() != 0)
        {
            applyStyle();
            layoutStack();
        }
        else if (stack()->isLayoutDirty())
            layoutStack();
    }
    context->saveState();
    context->setClipRect(getBounds());
    // The siblings are held back from the base call because the clip to this selector's bounds is
    // still set and would cut them off. They are drawn below, once the saved state is restored.
    HB_ViewControl::drawHierarchy(context, area, drawSelf, drawOverlays, false);
    context->restoreState();
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling()))
            next->drawHierarchy(context, area, drawSelf, drawOverlays, true);
}

// With popUp it starts a new menu and returns the result of showing it. Without, it adds its
// entries to the menu a caller is already building and returns 1.
int32_t HB_View_ModuleSelector::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Called with popUp false even when this menu will pop up, so the base class adds its entries
    // to the same menu instead of opening its own.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

// --- messages ---

void HB_View_ModuleSelector::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    HB_ViewMan* viewMan = getViewMan();
    switch (message)
    {
    case kMessageVisibilityChanged:
        // The remembered state filters out messages that do not change whether the selector is
        // really visible, which would otherwise each cost a layout pass.
        if (isVisible(true) != mLastVisible)
        {
            mLastVisible = isVisible(true);
            mLayoutDirty = true;
        }
        break;
    case kMessagePresetListChanged:
        mLayoutDirty = true;
        break;
    case kMessageViewInitialized:
        // The hide comes first so that its animation is among those finished on the next line.
        hideAnimated();
        if (viewMan) viewMan->getAnimationManager().finishAnimationsOf(this);
        mLayoutDirty = true;
        break;
    case kMessagePresetSelectionChanged:
        if (HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
            data && data == viewInterface->getModulePresetList("Presets"))
            mLayoutDirty = true;
        break;
    default:
        break;
    }
    // Also asks when the flag was set by an earlier message and is still waiting, whatever the
    // present message is. The base class gets each message afterwards, including the ones handled
    // here.
    if (mLayoutDirty) askForLayout(getViewMan());
    HB_ViewControl::receiveMessage(sender, message, value, data);
}
