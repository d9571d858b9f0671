/*
 * Implements the root control of a view tree: the editing grid, the shortcut strip along the
 * bottom edge and the root's part of the edit menu. performEditMenu packs a command and a tag into
 * each item id, and handleMenuPerformed unpacks them to change the grid here or the edit settings
 * in the view manager. Shortcut clicks are sent on as key events, while shortcut menu items are
 * broadcast as text. Menu items carry pointers to static tables as their data, so those tables
 * must stay at a fixed address.
 */
#include "Core/Layout/HB_RootView.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kRootFloatKinds[] = {1};
const int32_t kRootIntegerKinds[] = {0};
// The first number of each entry is its index in the table. listenerValueChanged treats all six
// ports alike, so a new one needs no code there unless it must do more than redraw.
const HB_PortDescriptor kRootListenPorts[] = {
    {0, "Gamma", 1, kRootFloatKinds},      {1, "FontGamma", 1, kRootFloatKinds},
    {2, "FontWeight", 1, kRootFloatKinds}, {3, "FontRenderer", 1, kRootFloatKinds},
    {4, "FontFace", 1, kRootFloatKinds},   {5, "GridSize", 1, kRootIntegerKinds},
};

struct ShortcutButton
{
    const char* name;
    int32_t key;
};
// The constructor copies this table in order, and the strip is divided evenly by the number of
// entries, so adding one makes each button narrower.
constexpr ShortcutButton kShortcutButtons[] = {
    {"Toggle EditMode", 27}, {"Grid", 'g'},    {"ColourLab", 'c'}, {"ShapeLab", 's'}, {"Inspector", 'i'},
    {"Display", 'd'},        {"XForm", 'x'},   {"TreeView", 't'},  {"Cursors", 'k'},  {"GraphicsLab", 'p'},
};

struct ShortcutItem
{
    const char* label;
    const char* text; // played as a key: '^' adds modifier 1, '@' modifier 8
};
// Label and key text are independent: the label is only shown, while the text travels as the
// item's data.
constexpr ShortcutItem kPaneItems[] = {{"Inspector", "i"}, {"ColurLab", "c"}, {"TreeView", "t"},
                                       {"Transform", "x"}, {"ShapeLab", "s"}, {"Cursors", "k"}};
constexpr ShortcutItem kEditItems[] = {{"Undo", "@u"}, {"Redo", "@r"}, {"Delete Selection", "\b"}, {"+", "+"}, {"-", "-"}};

constexpr uint32_t kRootEditFlags = 0x4B0000;
constexpr int32_t kOwnItemTag = 5; // low 16 bits of every item of the root's own menu
constexpr uint32_t kGridLine = 0xA080FF30, kGridLineBright = 0xA080FF80;
constexpr uint32_t kBackdropFill = 0xE0E0E0FF, kBackdropFrame = 0x0000FF60;
constexpr int32_t kCheckedItem = kNativeMenuCheckable | kNativeMenuChecked;

// These values fill the upper 16 bits of an item id and must differ from each other, as
// handleMenuPerformed switches on them.
enum RootCommand : int32_t
{
    kShowGrid = 1,
    kGridSpacing = 2,
    kSaveChanges = 3,
    kToggleEditMode = 5,
    kCloningMode = 6,
    kConstructionHistory = 7,
    kLiveScale = 8,
    kFirstClick = 9,
    kShortcut = 10,
    kSaveOptimised = 11,
};

// Packs the command above the tag: kGridSpacing gives 0x20005, from which handleMenuPerformed
// reads 5 in the low half and 2 in the high half.
int32_t rootCode(RootCommand command)
{
    return (command << 16) | kOwnItemTag;
}

using CloningNames = std::array<std::array<char, 32>, HB_RootView::kNumCloningModes>;

// An entry's index is the cloning mode it names. The table is built once and never moves, which
// matters because the menu handler recognises a choice by the address of its name.
const CloningNames& cloningNames()
{
    static const CloningNames names = []
    {
        // Zero-filled first, so an entry that gets no name below reads as an empty string.
        CloningNames n{};
        std::snprintf(n[0].data(), 32, "empty instance");
        for (int i = 1; i <= 16; ++i) std::snprintf(n[size_t(i)].data(), 32, "Param +%d", i);
        std::snprintf(n[17].data(), 32, "next Module");
        std::snprintf(n[18].data(), 32, "eek");
        return n;
    }();
    return names;
}

void addSeparator(HB_ViewMan& viewMan, int32_t menu)
{
    viewMan.addNativeMenuItem(menu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
}

} // namespace

HB_RootView::HB_RootView(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setup(0, 0, nullptr, static_cast<unsigned>(std::size(kRootListenPorts)), kRootListenPorts, 0, nullptr, 0,
          nullptr, false);
    // Adds to the flags already set rather than replacing them.
    setEditFlags(getEditFlags() | kRootEditFlags);
    mIsPageContainer = true;
    setName("root");
    // The two lists are filled in step; mouseDown uses one index for both, so they must keep the
    // same length and order.
    for (const ShortcutButton& button : kShortcutButtons)
    {
        mShortcutButtonNames.push_back(button.name);
        mShortcutButtonKeys.push_back(button.key);
    }
}

const std::array<HB_RootView::SpacingChoice, HB_RootView::kNumSpacingChoices>& HB_RootView::getSpacingChoices()
{
    // Static storage keeps each entry valid after performEditMenu has returned, since the menu
    // holds pointers to them.
    static const std::array<SpacingChoice, kNumSpacingChoices> choices = []
    {
        std::array<SpacingChoice, kNumSpacingChoices> c{};
        for (int i = 0; i < kNumSpacingChoices; ++i)
        {
            // Index 0 stands for 8 pixels, index 1 for 9 and so on, with the label made from the
            // same number.
            c[size_t(i)].value = static_cast<float>(8 + i);
            std::snprintf(c[size_t(i)].label, sizeof c[size_t(i)].label, "%dpx", 8 + i);
        }
        return c;
    }();
    return choices;
}

const char* HB_RootView::getCloningModeName(int index)
{
    // An index outside the table answers null, so a caller has to check before printing the name.
    return index >= 0 && index < kNumCloningModes ? cloningNames()[size_t(index)].data() : nullptr;
}

// Answers a writable pointer into this object for 0 to 3 (x, y, width per cent, height per cent)
// and null for other values. It is valid only as long as the root view exists.
int32_t* HB_RootView::getTransformField(int which)
{
    int32_t* fields[] = {&mTransformX, &mTransformY, &mTransformWidthPercent, &mTransformHeightPercent};
    return which >= 0 && which < 4 ? fields[which] : nullptr;
}

void HB_RootView::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The properties are written here only outside edit mode. With this message data must be an
    // open FILE, as it is cast without a check.
    if (message == kMessageWriteProperties && !(getEditFlags() & kEditMode))
    {
        outputProperties(static_cast<FILE*>(data));
        HB_STD::debugPrint("RootControl outputs properties anyway :-p");
    }
    else if (message == kMessageToggleGrid)
        toggleGrid();
    // The base class gets every message, including those handled above.
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_RootView::toggleGrid()
{
    HB_ViewMan* viewMan = getViewMan();
    // The record only reports the change. Without a view manager or a record the grid is still
    // toggled and redrawn.
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (record) record->setOwner(getName());
    mGridVisible = !mGridVisible;
    if (record) record->setTitle(mGridVisible ? "Grid ON" : "Grid OFF");
    invalidate();
    if (!record) return;
    char text[32];
    HB_STD::sprintv(text, "pix: %d", mGridSpacing);
    record->setValueText(text);
    // Committed last, once owner, title and value text are all filled in.
    viewMan->commitInfoDisplayRecord(0, 0);
}

void HB_RootView::listenerValueChanged(int, const void*, const HB_PortDescriptor*)
{
    // Which port changed and its new value are ignored; any change just causes a redraw.
    invalidate();
}

bool HB_RootView::mouseDown(const vecT<float>* p, uint32_t)
{
    const HB_Rect& b = getBounds();
    const auto n = static_cast<int>(mShortcutButtonNames.size());
    // Cells are rounded down to whole widths, so a root 805 wide with ten buttons gets cells of
    // 80, and the last 5 belong to no button.
    const float cell = std::floor(b.w / static_cast<float>(n));
    const bool inStrip = b.y + b.h - kShortcutStripHeight <= p->y && p->y <= b.y + b.h;
    for (int i = 0; inStrip && i < n; ++i)
    {
        const float left = b.x + static_cast<float>(i) * cell;
        // Both edges count as inside, so a click exactly on a shared border goes to the left
        // button, which is tested first.
        if (p->x < left || p->x > left + cell) continue;
        HB_STD::debugPrint("Yay: %s", mShortcutButtonNames[size_t(i)]);
        // Sent as a key event with no modifiers, so a button acts through the same handler as a
        // key.
        if (HB_ViewMan* viewMan = getViewMan()) viewMan->handleKeyEvent(static_cast<uint32_t>(mShortcutButtonKeys[size_t(i)]), 0);
        return false;
    }
    // Reached for a click outside the strip as well as for one in it that hits no cell.
    broadcastMessage(0, kMessageMissedShortcut, 0, nullptr);
    return false;
}

// Tests x and y separately and answers true if at least one snapped. An axis that does not snap
// leaves its part of correction untouched, so the caller should set both to zero beforehand.
bool HB_RootView::snapToGrid(const vecT<float>& point, vecT<float>& correction)
{
    if (!mGridVisible || mGridSpacing <= 0) return false; // a spacing of 0 would divide by zero
    const auto s = static_cast<float>(mGridSpacing);
    bool snapped = false;
    auto snap = [&](float coordinate, float& out)
    {
        // This is the signed distance from the grid line next towards zero. With spacing 8, 17
        // gives 1 and a correction of -1, while -17 gives -1 and a correction of 1, provided that
        // kSnapDistance is above 1.
        const float r = coordinate - std::trunc(coordinate / s) * s;
        if (std::fabs(r) >= kSnapDistance) return;
        out = -r;
        snapped = true;
    };
    snap(point.x, correction.x);
    snap(point.y, correction.y);
    return snapped;
}

void HB_RootView::drawEditFrame(HB_Context* context)
{
    if (!(getEditFlags() & kEditMode)) return;
    const HB_Rect& b = getBounds();
    // The half pixel inset centres the 1 wide stroke on the outermost pixels, keeping it within
    // the bounds.
    const HB_Rect r{b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f};
    // The fill goes first so that the frame stays visible on top of it.
    context->setRGBA32(kBackdropFill);
    context->fillRect(r);
    context->setRGBA32(kBackdropFrame);
    context->strokeRect(r, 1.f);
}

void HB_RootView::drawOverlay(HB_Context* context)
{
    // The grid shows only in edit mode, and a spacing of 0 or less must stop here because it
    // divides the size below.
    if (!(getEditFlags() & kEditMode) || !mGridVisible || mGridSpacing <= 0) return;
    const HB_Rect& b = getBounds();
    const auto s = static_cast<float>(mGridSpacing);
    const int columns = static_cast<int>(b.w / s), rows = static_cast<int>(b.h / s);
    // Every fourth line uses the bright colour; with spacing 8 the bright lines are 32 apart.
    auto colour = [context](int i) { context->setRGBA32(i % 4 == 0 ? kGridLineBright : kGridLine); };
    // Counting from 1 leaves out a line on the left edge itself; the rows below do the same at the
    // top.
    for (int i = 1; i < columns; ++i)
    {
        const float x = b.x + 0.5f + static_cast<float>(i) * s;
        colour(i);
        context->drawLine({x, b.y + 0.5f}, {x, b.y + b.h + 0.5f}, 1.f);
    }
    for (int i = 1; i < rows; ++i)
    {
        const float y = b.y + 0.5f + static_cast<float>(i) * s;
        colour(i);
        context->drawLine({b.x + 0.5f, y}, {b.x + b.w + 0.5f, y}, 1.f);
    }
}

void HB_RootView::addShortcutItems(int32_t menu)
{
    // Dereferenced without a check: performEditMenu, the caller, has already returned if there is
    // no view manager.
    HB_ViewMan& viewMan = *getViewMan();
    // All these items share one command, and only the text in data tells them apart. It points to
    // string literals, so a receiver must not write through it.
    for (const ShortcutItem& item : kPaneItems)
        viewMan.addNativeMenuItem(menu, rootCode(kShortcut), item.label, nullptr, 0, const_cast<char*>(item.text));
    addSeparator(viewMan, menu);
    for (const ShortcutItem& item : kEditItems)
        viewMan.addNativeMenuItem(menu, rootCode(kShortcut), item.label, nullptr, 0, const_cast<char*>(item.text));
}

// With popUp true this starts the main menu, fills it, shows it and answers the result. With false
// it only appends to the menu being built and answers 1.
int32_t HB_RootView::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, "root", nullptr, 0, nullptr);
    }
    // Passes false because showing the menu is left to the popUpMenu call at the end, after the
    // root's items have been added.
    HB_ViewControl::performEditMenu(point, false);
    addSeparator(*viewMan, 0);
    viewMan->addNativeMenuItem(0, rootCode(kShowGrid), "show Grid", nullptr,
                               mGridVisible ? kCheckedItem : kNativeMenuCheckable, nullptr);
    const int32_t spacing = viewMan->addNativeSubMenu(0, "Grid Spacing", nullptr, false);
    // choice refers to the static table, so its address can serve as the item's data. The choice
    // equal to the current spacing gets the check mark; the values are small whole numbers, so
    // comparing floats is exact.
    for (const SpacingChoice& choice : getSpacingChoices())
        viewMan->addNativeMenuItem(spacing, rootCode(kGridSpacing), choice.label, nullptr,
                                   choice.value == static_cast<float>(mGridSpacing) ? kCheckedItem : 0,
                                   const_cast<SpacingChoice*>(&choice));
    const HB_EditState& edit = viewMan->getEditState();
    // The on values are read while the menu is built, so the check marks show the state at that
    // moment.
    const struct
    {
        const char* title;
        RootCommand command;
        bool on;
    } options[] = {{"Construction History", kConstructionHistory, edit.isConstructionHistory()},
                   {"Live Scale", kLiveScale, edit.isLiveScale()},
                   {"First Click", kFirstClick, viewMan->isFirstClickEnabled()}};
    for (const auto& option : options)
        viewMan->addNativeMenuItem(0, rootCode(option.command), option.title, nullptr,
                                   option.on ? kCheckedItem : kNativeMenuCheckable, nullptr);
    addSeparator(*viewMan, 0);
    const int32_t cloning = viewMan->addNativeSubMenu(0, "Cloning", nullptr, false);
    // The handler searches with the same limit, so each mode offered here can also be recognised
    // there.
    for (int i = 0; i < kNumOfferedCloningModes; ++i)
        viewMan->addNativeMenuItem(cloning, rootCode(kCloningMode), cloningNames()[size_t(i)].data(), nullptr,
                                   i == viewMan->getEditState().getCloningMode() ? kCheckedItem : 0,
                                   const_cast<char*>(cloningNames()[size_t(i)].data()));
    addSeparator(*viewMan, 0);
    // Both branches use kToggleEditMode under a different label, because the handler simply
    // reverses the current mode. The two save items are offered only in edit mode.
    if (viewMan->isEditMode())
    {
        viewMan->addNativeMenuItem(0, rootCode(kSaveChanges), "save changes", nullptr, 0, nullptr);
        viewMan->addNativeMenuItem(0, rootCode(kSaveOptimised), "save optimised", nullptr, 0, nullptr);
        addSeparator(*viewMan, 0);
        viewMan->addNativeMenuItem(0, rootCode(kToggleEditMode), "check out", nullptr, 0, nullptr);
    }
    else
        viewMan->addNativeMenuItem(0, rootCode(kToggleEditMode), "back to edit", nullptr, 0, nullptr);
    addSeparator(*viewMan, 0);
    addShortcutItems(0);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_RootView::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    // A menu closed without a choice changes nothing and is not passed to the base class.
    if (!chosen) return 1;
    // The tag in the low 16 bits marks the root's own items; anything else, a null item included,
    // belongs to the base class.
    if (source != kEditMenuSource || !item || (item->id & 0xFFFF) != kOwnItemTag)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 1;
    HB_EditState& edit = viewMan->getEditState();
    switch (item->id >> 16)
    {
    case kShowGrid:
        // Unlike toggleGrid, this leaves the info display record alone.
        mGridVisible = !mGridVisible;
        invalidate();
        break;
    case kGridSpacing:
        // An item without data keeps the present spacing. Otherwise data must be a SpacingChoice
        // from getSpacingChoices, as performEditMenu sets it.
        if (item->data) mGridSpacing = static_cast<int32_t>(static_cast<const SpacingChoice*>(item->data)->value);
        // A hidden grid looks the same at any spacing, so no redraw is needed.
        if (mGridVisible) invalidate();
        break;
    case kSaveChanges: viewMan->saveSetup(false); break;
    case kSaveOptimised: viewMan->saveSetup(true); break;
    case kToggleEditMode: viewMan->setEditMode(!viewMan->isEditMode()); break;
    case kCloningMode:
        for (int i = 0; i < kNumOfferedCloningModes; ++i)
        {
            // Compares addresses, not text, so only a pointer taken from cloningNames can match;
            // the index found is the mode to set.
            if (item->data != cloningNames()[size_t(i)].data()) continue;
            HB_STD::debugPrint("cloning mode %s", cloningNames()[size_t(i)].data());
            viewMan->getEditState().setCloningMode(i);
            invalidate();
        }
        break;
    case kConstructionHistory: edit.setConstructionHistory(!edit.isConstructionHistory()); break;
    case kLiveScale: edit.setLiveScale(!edit.isLiveScale()); break;
    case kFirstClick: viewMan->setFirstClickEnabled(!viewMan->isFirstClickEnabled()); break;
    case kShortcut:
        // Only announces the text; acting on it is up to whoever receives the broadcast.
        broadcastMessage(0, kMessageShortcutText, 0, item->data);
        // This comparison affects only the log, and the null test must come first because strcmp
        // needs a valid string.
        if (item->data && std::strcmp(static_cast<const char*>(item->data), "i") == 0)
            HB_STD::debugPrint("fake inspector i pressed");
        break;
    default: break;
    }
    return 1;
}
