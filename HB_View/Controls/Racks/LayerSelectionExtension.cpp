/*
 * Keeps a table of pane slots and one current layer. Scripts (setProperty) and the edit menu
 * (handleMenuItem) change the table through attachPane, which recomputes the layer range with
 * updateLayerRange; the control's value picks a layer through selectNormalised, and applyLayer
 * passes it to the panes. The pane with the fewest pages sets the highest layer, so the range has
 * to be recomputed after each change to the table.
 */
#include "Controls/Racks/LayerSelectionExtension.h"

#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int32_t kMessageAnswerLayered = 48; // layered controls answer with an item of kind 16
constexpr uint32_t kControlsMask = 2048;

} // namespace

bool LayerSelectionExtension::attachPane(HB_ViewControl* control, int index)
{
    // Puts a pane back into a saved slot. Slot 0 must be filled first; index 0 and the menu's -1
    // take the toggling route below.
    if (index >= 1 && index < kMaxPanes && mClientPanes[0])
    {
        mClientPanes[static_cast<size_t>(index)] = control;
        updateLayerRange(false); // a stale range would ask a smaller pane for a layer it lacks
        return false;
    }
    if (!control)
        mClientPanes.fill(nullptr);
    else if (auto it = std::find(mClientPanes.begin(), mClientPanes.end(), control); it != mClientPanes.end())
        *it = nullptr;
    else if (auto freeSlot = std::find(mClientPanes.begin(), mClientPanes.end(), nullptr); freeSlot != mClientPanes.end())
        *freeSlot = control;
    else
        return false;
    updateLayerRange(true);
    return true;
}

void LayerSelectionExtension::updateLayerRange(bool apply)
{
    int smallest = kMaxLayerIndex + 1;
    bool any = false;
    for (HB_ViewControl* pane : mClientPanes)
        if (pane)
        {
            any = true;
            smallest = std::min(smallest, pane->getNumPages());
        }
    // Layers count from 0: panes with 4 and 6 pages give a highest layer of 3. The clamp keeps the
    // result at 0 when a pane reports no pages.
    mMaxLayer = any ? std::clamp(smallest, 1, kMaxLayerIndex + 1) - 1 : 0;
    // A layer still in range is not applied again, so a newly attached pane keeps its page until
    // the next selection.
    if (mCurrentLayer <= mMaxLayer) return;
    mCurrentLayer = mMaxLayer;
    if (apply) applyLayer();
}

void LayerSelectionExtension::selectNormalised(float value)
{
    // With a highest layer of 3, a value of 0.5 gives 1.5 and rounds to layer 2.
    const float layer = std::round(static_cast<float>(mMaxLayer) * std::clamp(value, 0.f, 1.f));
    mCurrentLayer = static_cast<int32_t>(layer);
    applyLayer();
}

void LayerSelectionExtension::applyLayer()
{
    for (HB_ViewControl* pane : mClientPanes)
    {
        if (!pane) continue;
        if (mCurrentLayer < pane->getNumPages())
            pane->selectPage(mCurrentLayer);
        else
            HB_STD::debugPrint("LayerSelectionExtension layer > numLayers,... check your code!");
    }
}

void LayerSelectionExtension::addEditMenuItems(HB_ViewMan* viewMan, uint32_t flags)
{
    if (!viewMan) return;
    if (flags & 2u) viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    const int32_t menu = viewMan->addNativeSubMenu(0, "Attach Pane", nullptr, false);
    if (menu > 0 && viewMan->getRootControl())
        viewMan->getRootControl()->broadcastMessage(kControlsMask, kMessageAnswerLayered, menu, mClientPanes.data());
    if (flags & 1u) viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
}

bool LayerSelectionExtension::handleMenuItem(int32_t owner, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || owner != HB_ViewControl::kEditMenuSource || !item) return false;
    // The low 16 bits hold the item's kind, which must be checked before the cast below: only this
    // kind's data is taken as a control.
    if ((item->id & 0xffff) != kItemKindControl) return false;
    return attachPane(static_cast<HB_ViewControl*>(item->data), -1);
}

void LayerSelectionExtension::writeProperties(FILE* file, const char* controlName) const
{
    if (!file) return;
    // Slots are written in ascending order, so reading them back fills slot 0 before the indices
    // that depend on it.
    for (int k = 0; k < kMaxPanes; ++k)
        if (HB_ViewControl* pane = mClientPanes[static_cast<size_t>(k)])
            std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='%d' value='%s'", controlName, k,
                         pane->getName());
}

void LayerSelectionExtension::setProperty(const char* name, int index, const char* value, HB_ViewMan* viewMan)
{
    if (!name || std::strcmp(name, "clientpane") != 0 || index < 0 || index >= kMaxPanes || !value || !viewMan)
        return;
    HB_ViewControl* root = viewMan->getRootControl();
    if (!root) return;
    if (HB_ViewControl* pane = HB_ViewControl::controlOf(root->findByName(value))) attachPane(pane, index);
}
