// HB_View_Grid: the controls a grid works with (racks and a pane), attached by the skin's
// PROPERTY lines and written back as such.
#include "Controls/Grid/HB_View_Grid.h"

#include "Controls/Racks/HB_View_Rack.h"
#include "Controls/Racks/HB_View_StackedRack.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// Links a grid to the racks, pane, module selector and groups view it works with, by name in the
// skin and by pointer at run time. setProperty looks up a name through findControl, stores the
// pointer and then calls sendBlock or registers the grid with the control; outputProperties turns
// the pointers back into names under the same keys. The edit menu is a second route:
// performEditMenu asks controls to add themselves as items, and handleMenuPerformed stores the one
// picked. The selection methods share mSelection and mGroupSelection and keep the groups view and
// racks in step with them.
constexpr HB_AOMessage kGridPageItems = 48, kGridTypeItems = 50;
// Command numbers carried in the low 16 bits of a menu item's id. The modulation rack needs its
// own, because its candidates have the same type name as those for the main stacked rack.
constexpr int32_t kGridAttachClient = 16, kGridAttachModRack = 28;

// The request every control of a type answers with an item of itself (the editor's type-item message).
struct GridTypeItemRequest
{
    char typeName[32];
    HB_ViewControl* current;
    int32_t command;
};

} // namespace

// Searches from the root control, so a client may sit anywhere in the view tree. Without a view
// manager, root or name the result is null, and an object of that name which is not an
// HB_ViewControl counts as not found too.
HB_ViewControl* HB_View_Grid::findControl(const char* name) const
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root || !name) return nullptr;
    return dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(root, name));
}

// The base class sees each property first, including the client ones. The lookup happens at once,
// so a client must already be in the tree when its PROPERTY line is read; otherwise the link
// becomes null and the log says so.
void HB_View_Grid::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name) return;
    // the skin's complaints go to the log, where a skin designer reads the rest
    if (std::strcmp(name, "clientRack") == 0)
    {
        HB_ViewControl* control = findControl(value);
        if (auto* rack = dynamic_cast<HB_View_Rack*>(control))
            mRackClient = rack;
        else
        {
            // A name that matches neither rack type leaves both pointers null, since the cast of a
            // null or unrelated control gives null.
            mRackClient = nullptr;
            mStackedRackClient = dynamic_cast<HB_View_StackedRack*>(control);
        }
        if (mRackClient || mStackedRackClient) sendBlock();
        if (!dynamic_cast<HB_View_Rack*>(control) && !dynamic_cast<HB_View_StackedRack*>(control))
            HB_STD::debugPrint("WOOOPS... %s wants clientrack %s, but it doesn't exist...\n", getName(), value);
    }
    else if (std::strcmp(name, "clientPane") == 0)
    {
        mPaneClient = findControl(value);
        if (mPaneClient)
            sendBlock();
        else
            HB_STD::debugPrint("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), value);
    }
    else if (std::strcmp(name, "clientModuleSelector") == 0)
    {
        mModuleSelector = dynamic_cast<HB_View_ModuleSelector*>(findControl(value));
        if (mModuleSelector)
            mModuleSelector->setDelegate(this);
        else
            HB_STD::debugPrint("WOOOPS... %s wants module selector %s, but it doesn't exist...\n", getName(), value);
    }
    else if (std::strcmp(name, "clientGroups") == 0)
    {
        mGroupsClient = dynamic_cast<HB_View_Groups::Control*>(findControl(value));
        if (mGroupsClient)
            mGroupsClient->setClient(this);
        else
            HB_STD::debugPrint("WOOOPS... %s wants groups %s, but it doesn't exist...\n", getName(), value);
    }
    else if (std::strcmp(name, "clientModRack") == 0)
    {
        mModRackClient = dynamic_cast<HB_View_StackedRack*>(findControl(value));
        if (mModRackClient)
            sendBlock();
        else
            HB_STD::debugPrint("WOOOPS... %s wants client modulation rack %s, but it doesn't exist...\n", getName(),
                               value);
    }
}

// Null links write nothing. A grid named G with a pane named P gives: PROPERTY control='G'
// name='clientPane' id='1' value='P'. The keys must stay the ones setProperty compares against, or
// the link is lost when the skin is read again.
void HB_View_Grid::outputProperties(FILE* file)
{
    HB_FontControl::outputProperties(file);
    auto line = [&](const char* property, const HB_ViewControl* client) {
        if (client)
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='1' value='%s'", getName(), property,
                         client->getName());
    };
    // Both rack kinds share one key, and setProperty tells them apart by type. If both pointers
    // are set, the plain rack is the one written.
    line("clientRack", mRackClient ? static_cast<HB_ViewControl*>(mRackClient) : mStackedRackClient);
    line("clientPane", mPaneClient);
    line("clientModRack", mModRackClient);
    line("clientModuleSelector", mModuleSelector);
    line("clientGroups", mGroupsClient);
}

// After a selection the groups view hears the selection as it was made; after a removal the selected
// modules whose cells are active, in the grid's sort order.
void HB_View_Grid::tellGroups(bool sorted)
{
    if (!mGroupsClient) return;
    if (!sorted)
    {
        mGroupsClient->selectionChanged(mSelection);
        return;
    }
    // With mSelection holding B, A, X and the active keys sorted as A, C, B, the groups view
    // receives A, B: X is dropped for not being active, and the order comes from the grid.
    std::vector<std::string> selected;
    for (const std::string& key : activeKeysInSortOrder())
        if (std::find(mSelection.begin(), mSelection.end(), key) != mSelection.end()) selected.push_back(key);
    mGroupsClient->selectionChanged(selected);
}

void HB_View_Grid::selectElements(const std::vector<std::string>& names)
{
    // Raised before deselectAll, so that anything this call or the broadcasts below set off
    // already finds the flag on. selectionCleared lowers it again.
    mGroupSelection = true;
    deselectAll();
    // Names without a cell, or whose cell has flag 0x2, are skipped silently, so mSelection can
    // end up shorter than the list passed in.
    for (const std::string& name : names)
        if (const GridObject* cell = findGridObjectForModule(name.c_str()); cell && !(cell->flags & 0x2))
            mSelection.push_back(name);
    // The loop runs over a copy, because a receiver of the broadcast may change mSelection and so
    // invalidate its iterators. The const_cast just fits the message's untyped argument; receivers
    // must not write to the name.
    const std::vector<std::string> selected = mSelection;
    for (const std::string& name : selected)
        broadcastMessage(kFlagControl, kMessageModuleSelected, 1, const_cast<char*>(name.c_str()));
    updateRacks(mCurrentLane);
    invalidate();
}

void HB_View_Grid::selectionCleared()
{
    tellGroups(false);
    mGroupSelection = false;
    updateRacks(mCurrentLane);
}

// --- the GUI editor's menu ---

int32_t HB_View_Grid::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    HB_FontControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    auto typeItems = [&](const char* title, const char* type, HB_ViewControl* current, int32_t command) {
        const int32_t menu = viewMan->addNativeSubMenu(0, title, nullptr, false);
        // The request lives on the stack and is gone after the broadcast, so receivers must take
        // what they need from it during the call.
        GridTypeItemRequest request{};
        std::snprintf(request.typeName, sizeof request.typeName, "%s", type);
        request.current = current;
        request.command = command;
        broadcastMessage(kFlagControl, kGridTypeItems, menu, &request);
    };
    typeItems("Attach Rack", "Rack", mRackClient, kGridAttachClient);
    typeItems("Attach StackedRack", "StackedRack", mStackedRackClient, kGridAttachClient);
    const int32_t panes = viewMan->addNativeSubMenu(0, "Attach Pane", nullptr, false);
    // Pane candidates are asked for with a different message, which carries the current pane
    // directly instead of a request.
    broadcastMessage(kFlagControl, kGridPageItems, panes, mPaneClient);
    typeItems("Attach Modulation StackedRack", "StackedRack", mModRackClient, kGridAttachModRack);
    typeItems("Attach Module Selector", "ModuleSelector", mModuleSelector, kGridAttachClient);
    typeItems("Attach Groups View", "Groups", mGroupsClient, kGridAttachClient);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_Grid::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    if (source != kEditMenuSource) return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    // The upper half of the id is masked off: an id of 0x00020010 gives 0x10, which is 16,
    // kGridAttachClient.
    const int32_t command = item->id & 0xFFFF;
    auto* control = static_cast<HB_ViewControl*>(item->data);
    if (command == kGridAttachModRack)
    {
        // The cast alone would also accept a class derived from HB_View_StackedRack; the name
        // comparison limits the choice to controls reporting exactly that type.
        if (auto* rack = dynamic_cast<HB_View_StackedRack*>(control);
            rack && std::strcmp(rack->getTypeName(), "StackedRack") == 0)
        {
            mModRackClient = rack;
            rebuildModulatorNames();
        }
        invalidate();
        return 1;
    }
    if (command != kGridAttachClient) return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    // attaching only stores the link: the script read again makes the rest
    if (!control)
    {
        mRackClient = nullptr;
        mStackedRackClient = nullptr;
        mPaneClient = nullptr;
        mGroupsClient = nullptr;
    }
    else if (std::strcmp(control->getTypeName(), "Rack") == 0)
    {
        mRackClient = dynamic_cast<HB_View_Rack*>(control);
        mStackedRackClient = nullptr;
    }
    else if (std::strcmp(control->getTypeName(), "StackedRack") == 0)
    {
        mStackedRackClient = dynamic_cast<HB_View_StackedRack*>(control);
        // The two rack links replace each other here. Were mRackClient left set, outputProperties
        // would write it in place of the stacked rack just chosen.
        mRackClient = nullptr;
    }
    else if (std::strcmp(control->getTypeName(), "Pane") == 0)
        mPaneClient = control;
    else if (std::strcmp(control->getTypeName(), "ModuleSelector") == 0)
        mModuleSelector = dynamic_cast<HB_View_ModuleSelector*>(control);
    else if (std::strcmp(control->getTypeName(), "Groups") == 0)
        mGroupsClient = dynamic_cast<HB_View_Groups::Control*>(control);
    invalidate();
    return 1;
}
