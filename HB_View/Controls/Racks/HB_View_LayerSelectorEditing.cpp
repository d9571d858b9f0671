// HB_View_LayerSelector in skin scripts and the GUI editor: PROPERTY lines in and out, the editor
// menu, and the edit-mode wheel that sets custom cell widths and text offsets.
#include "Controls/Racks/HB_View_LayerSelector.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr uint32_t kLayerSelectorControlsMask = 2048;
// These numbers travel in the upper 16 bits of a menu id, with the item kind in the lower 16.
// kItemScrolling becomes 5 + 3 * 65536 = 196613, which handleMenuPerformed splits back into 5 and
// 3.
enum LayerSelectorSwitchItem : int32_t
{
    kItemSkipSelected = 1,
    kItemVertical = 2,
    kItemScrolling = 3,
    kItemCustomise = 4,
};

// Only these two spellings switch something on; "Yes", "1" and null all count as no.
bool isYes(const char* value)
{
    return value && (std::strcmp(value, "yes") == 0 || std::strcmp(value, "YES") == 0);
}

int32_t switchItemId(int32_t subId)
{
    return HB_View_LayerSelector::kItemKindSwitch + subId * 65536;
}

} // namespace

// Script lines build on each other: clientpane fixes the layer count, CustomSpacing makes the
// cells, and only then do LayerSpacing and TextOffset find an index to write to. Entries with an
// index beyond the present lists are dropped.
void HB_View_LayerSelector::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name) return;
    if (std::strcmp(name, "clientpane") == 0)
    {
        HB_ViewMan* viewMan = getViewMan();
        HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
        if (id < 0 || id >= kMaxPanes || !root) return;
        // The pane is looked up at once, so it must already be in the tree when its line is read.
        HB_ViewControl* pane = value ? HB_ViewControl::controlOf(root->findByName(value)) : nullptr;
        if (pane)
            attachClientPane(pane, id);
        else
            std::printf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), value ? value : "");
        return;
    }
    const std::pair<const char*, bool*> switches[] = {{"skipselected", &mSkipSelected},
                                                      {"vertical", &mVertical},
                                                      {"scrolling", &mScrolling},
                                                      {"throughMidiLearn", &mThroughMidiLearn}};
    for (const auto& [key, field] : switches)
        if (std::strcmp(name, key) == 0)
        {
            *field = isYes(value);
            return;
        }
    if (std::strcmp(name, "CustomSpacing") == 0)
    {
        mCustomSpacing = isYes(value);
        // Lays out now, so that the width and offset lines that follow have cells to change. With
        // mVertical set, the layout switches custom spacing off again.
        layoutCells();
        return;
    }
    if (id < 0) return;
    const auto index = static_cast<size_t>(id);
    float number = 0.f;
    if (std::strcmp(name, "LayerSpacing") == 0 && mCustomSpacing && index < mCellRects.size() && value &&
        parseFloat(value, &number, true))
    {
        // Sets the width and moves the next cell up to it: 40 for a cell at 1.5 puts the next one
        // at 41.5. The next layout scales the whole row to fit, so the numbers act as proportions.
        mCellRects[index].w = number;
        if (index + 1 < mCellRects.size()) mCellRects[index + 1].x = mCellRects[index].x + number;
    }
    else if (std::strcmp(name, "TextOffset") == 0 && mCustomSpacing && index < mTextOffsets.size() && value &&
             parseFloat(value, &number, true))
    {
        mTextOffsets[index] = number;
    }
    else if (std::strcmp(name, "CustomString") == 0)
    {
        // Labels get their count from the layout, so one is needed before the first text. A null
        // value leaves the label empty, and the page name or value text shows again.
        if (mCustomLabels.empty()) layoutCells();
        if (index >= mCustomLabels.size()) return;
        Label& label = mCustomLabels[index];
        label.fill(0);
        if (value) std::strncpy(label.data(), value, label.size() - 1);
    }
}

// Writes the lines in the order setProperty needs: panes, switches, custom spacing, then widths
// and offsets. Switches that are off get no line.
void HB_View_LayerSelector::outputProperties(FILE* file)
{
    HB_FontControl::outputProperties(file);
    if (!file) return;
    const char* name = getName();
    for (int k = 0; k < kMaxPanes; ++k)
        if (HB_ViewControl* pane = mClientPanes[static_cast<size_t>(k)])
            std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='%d' value='%s'", name, k, pane->getName());
    if (mSkipSelected) std::fprintf(file, "\nPROPERTY control='%s' name='skipselected' id='1' value='YES'", name);
    if (mVertical) std::fprintf(file, "\nPROPERTY control='%s' name='vertical' id='1' value='YES'", name);
    if (mScrolling) std::fprintf(file, "\nPROPERTY control='%s' name='scrolling' id='1' value='YES'", name);
    if (mThroughMidiLearn) std::fprintf(file, "\nPROPERTY control='%s' name='throughMidiLearn' id='0' value='YES'", name);
    if (mCustomSpacing)
    {
        std::fprintf(file, "\nPROPERTY control='%s' name='CustomSpacing' id='0' value='YES'", name);
        layoutCells();
        for (size_t k = 0; k < mCellRects.size(); ++k)
            std::fprintf(file, "\nPROPERTY control='%s' name='LayerSpacing' id='%d' value='%f'", name,
                         static_cast<int>(k), mCellRects[k].w);
        for (size_t k = 0; k < mTextOffsets.size(); ++k)
            if (mTextOffsets[k] != 0.f)
                std::fprintf(file, "\nPROPERTY control='%s' name='TextOffset' id='%d' value='%f'", name,
                             static_cast<int>(k), mTextOffsets[k]);
    }
    for (size_t k = 0; k < mCustomLabels.size(); ++k)
        if (mCustomLabels[k][0])
            std::fprintf(file, "\nPROPERTY control='%s' name='CustomString' id='%d' value='%s'", name,
                         static_cast<int>(k), mCustomLabels[k].data());
}

int32_t HB_View_LayerSelector::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Called with false so that the base class only adds its items; the finished menu is popped up
    // once, below.
    HB_FontControl::performEditMenu(point, false);
    addEditMenuItems(point);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

void HB_View_LayerSelector::addEditMenuItems(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    const auto separator = static_cast<int32_t>(kNativeMenuSeparator);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
    const int32_t panes = viewMan->addNativeSubMenu(0, "Attach Pane", nullptr, false);
    // The controls that answer the broadcast fill the submenu, for which they get its handle and
    // the attached panes. handleMenuPerformed expects their entries to have kind kItemKindControl
    // and the control as data.
    if (panes > 0 && viewMan->getRootControl())
        viewMan->getRootControl()->broadcastMessage(kLayerSelectorControlsMask, kMessageAttachMenu, panes,
                                                    mClientPanes.data());
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
    const std::pair<int32_t, bool> switches[] = {
        {kItemScrolling, mScrolling}, {kItemVertical, mVertical}, {kItemSkipSelected, mSkipSelected}};
    const char* titles[] = {"scrolling", "vertical", "skip selected"};
    // titles and switches are matched by index, so both must keep the same order.
    for (size_t k = 0; k < 3; ++k)
        viewMan->addNativeMenuItem(0, switchItemId(switches[k].first), titles[k], nullptr,
                                   kNativeMenuCheckable | (switches[k].second ? kNativeMenuChecked : 0), nullptr);
    layoutCells();
    const int cell = hitCell(point);
    if (cell < 0 || cell >= static_cast<int>(mCustomLabels.size())) return;
    char title[80];
    // title is a local buffer that ends with this method, so the menu must not keep its address.
    // snprintf cuts a long page name to fit.
    std::snprintf(title, sizeof title, "Customise %s", layerLabel(cell));
    viewMan->addNativeMenuItem(0, switchItemId(kItemCustomise), title, nullptr, kNativeMenuCopyTitle,
                               mCustomLabels[static_cast<size_t>(cell)].data());
}

int HB_View_LayerSelector::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                               const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 0;
    if (source != kEditMenuSource) return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    if ((item->id & 0xffff) == kItemKindControl && item->data)
    {
        // Index -1 takes the toggling path, so choosing a pane that is already attached detaches
        // it.
        attachClientPane(static_cast<HB_ViewControl*>(item->data), -1);
        invalidate();
        return 1;
    }
    if ((item->id & 0xffff) != kItemKindSwitch) return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    switch (item->id >> 16)
    {
    case kItemSkipSelected: mSkipSelected = !mSkipSelected; break;
    case kItemVertical: mVertical = !mVertical; break;
    case kItemScrolling: mScrolling = !mScrolling; break;
    case kItemCustomise:
        if (HB_ViewMan* viewMan = getViewMan(); viewMan && item->data)
            viewMan->startTextInputInplace(this, kLabelSize, static_cast<char*>(item->data), nullptr);
        break;
    default: return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    }
    invalidate();
    return 1;
}

// Edit mode with custom spacing: shift moves the hit cell's text, otherwise the boundary to the
// next cell moves, neither cell narrower than kMinCellWidth. True when the wheel ends here;
// otherwise direction is the delta that goes on to the layer switching.
bool HB_View_LayerSelector::wheelAdjustsCells(int delta, uint32_t modifiers, int& direction)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewMan->isEditMode() || !mCustomSpacing) return false;
    layoutCells();
    const int i = hitCell(viewMan->getMousePosition());
    if (i < 0) return true;
    const auto k = static_cast<size_t>(i);
    if (modifiers & 1u) // shift
    {
        if (k < mTextOffsets.size()) mTextOffsets[k] += static_cast<float>(delta);
        invalidate();
        return true;
    }
    // The last cell has no right neighbour to trade width with, so the wheel goes on with
    // direction unchanged.
    if (k + 1 >= mCellRects.size()) return false;
    HB_Rect& left = mCellRects[k];
    HB_Rect& right = mCellRects[k + 1];
    // With widths 50 and 60 the move is limited to -18 and 28, so a delta of 40 gives 78 and 32. A
    // cell already below the minimum gets a limit of 0: it cannot shrink but may still grow.
    const float lowest = std::min(kMinCellWidth - left.w, 0.f);
    const float highest = std::max(right.w - kMinCellWidth, 0.f);
    const float move = std::clamp(static_cast<float>(delta), lowest, highest);
    if (move == 0.f) return true;
    left.w += move;
    right.w -= move;
    right.x = left.x + left.w;
    // left and right refer into mCellRects, which a layout may replace, so they must not be used
    // after this call.
    layoutCells();
    invalidate();
    direction = move > 0.f ? 1 : -1;
    return false;
}
