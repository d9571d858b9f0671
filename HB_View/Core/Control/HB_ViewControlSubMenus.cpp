// HB_ViewControl: the standard submenus that controls add to their menus: the pane a control
// attaches to, the value-to-string converter of port 0 and the choice of a graphic from the skin's
// graphic groups.
#include "Core/Control/HB_ViewControl.h"

#include "Drawing/HB_Graphic.h"
#include "Model/HB_ValueToString.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_GraphicPaths.h"

#include <array>

namespace
{

constexpr int32_t kConverterItemCode = 0x10010;
// The two differ by the bit 0x40000, which is what marks an item as checked.
constexpr int32_t kItemCopiedChecked = 0x160000, kItemCopied = 0x120000; // titles are copied

// Without a view manager or registry the list is empty, so the menus are still built, just without
// converters.
std::vector<HB_ValueToString::Converter*> registeredConverters(HB_ViewMan* viewMan)
{
    HB_View_ControlsRegistrar* registry = viewMan ? viewMan->getRegistry() : nullptr;
    return registry ? registry->getValueToStringObjects() : std::vector<HB_ValueToString::Converter*>{};
}

// Compares names, not objects, so two converters of the same name would both be checked. A null
// converter matches no name.
bool isNamed(const HB_ValueToString::Converter* converter, const std::string& name)
{
    return converter && converter->getName() == name;
}

} // namespace

// Offers every control under the root that is a page container with at least two pages, except
// this one and those marked for disposal.
void HB_ViewControl::addAttachPaneMenu(HB_Menu::Menu* menu, const HB_ViewControl* current,
                                       const std::function<void(HB_ViewControl*)>& attach)
{
    HB_Menu::Menu* sub = menu ? menu->addSubMenu("Attach Pane", false, nullptr) : nullptr;
    HB_ViewMan* viewMan = getViewMan();
    if (!sub || !viewMan) return;
    forEachViewControl(viewMan->getRootControl(), [&](HB_ViewControl* pane) {
        if (pane == this || (pane->getEditFlags() & kEditDisposal) || !pane->isPageContainer() ||
            pane->getNumPages() < 2)
            return;
        // attach is captured by copy because the action runs later, when the caller's function
        // object may be gone. The pane and this control are held as plain pointers, so both must
        // outlive the menu.
        HB_Menu::Action* action = sub->addAction(pane->getName() ? pane->getName() : "", true, [this, attach, pane] {
            attach(pane);
            invalidate();
        });
        action->setChecked(pane == current);
    });
}

void HB_ViewControl::addValueToStringEditMenu(HB_Menu::Menu* menu)
{
    HB_Menu::Menu* sub = menu ? menu->addSubMenu("Value To String", false, nullptr) : nullptr;
    if (!sub || getNumPorts() == 0) return;
    Port& port = mPorts[0];
    // Building the menu already changes the control: a port 0 without a converter gets "generic",
    // so that an entry can show as checked.
    if (!port.converter && getViewMan()) port.converter = getViewMan()->findValueToString("generic");
    for (HB_ValueToString::Converter* converter : registeredConverters(getViewMan()))
    {
        HB_Menu::Action* action = sub->addAction(converter->getName(), true,
                                                 [this, converter]
                                                 {
                                                     // Looks the port up again when the item is chosen,
                                                     // rather than keeping the reference from building
                                                     // time, which would dangle if mPorts were
                                                     // reallocated meanwhile.
                                                     mPorts[0].converter = converter;
                                                     invalidate();
                                                 });
        action->setChecked(port.converter && isNamed(converter, port.converter->getName()));
    }
}

// Returns the native submenu's index, or a negative number when there is no view manager, no such
// port or no submenu. "None" carries the caller's code; the converters share kConverterItemCode
// and are told apart by the pointer given with each item.
int32_t HB_ViewControl::buildValueToStringMenu(int portIndex, const char* title, int32_t code)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || portIndex < 0 || portIndex >= getNumPorts()) return -1;
    const HB_ValueToString::Converter* current = mPorts[static_cast<size_t>(portIndex)].converter;
    const int32_t sub = viewMan->addNativeSubMenu(0, title, nullptr, true);
    if (sub < 0) return sub;
    viewMan->addNativeMenuItem(sub, code, "None", nullptr, current ? kItemCopied : kItemCopiedChecked, nullptr);
    for (HB_ValueToString::Converter* converter : registeredConverters(viewMan))
    {
        // This string ends with the loop pass, so the items need the flags that have the menu copy
        // its title.
        const std::string name = converter->getName();
        const bool checked = current && isNamed(current, name);
        viewMan->addNativeMenuItem(sub, kConverterItemCode, name.c_str(), nullptr,
                                   checked ? kItemCopiedChecked : kItemCopied, converter);
    }
    return sub;
}

void HB_ViewControl::addGraphicsMenu(HB_Menu::Menu* menu, const GraphicChoice& onNone, const GraphicChoice& onGraphic,
                                     bool enabled)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!menu || !viewMan) return;
    HB_Graphic* current = getNumGraphicSlots() > 0 ? getGraphic(0) : nullptr;
    HB_Menu::Action* none = menu->addAction("none", [onNone] { onNone(nullptr); });
    none->setEnabled(enabled);
    none->setChecked(current == nullptr);
    // The groups are built in a menu of their own, so that sorting them leaves "none" and whatever
    // else the caller's menu holds out of the order.
    HB_Menu::Menu groups(viewMan, 0);
    std::array<HB_Menu::Menu*, HB_GraphicPaths::kCount> groupMenus{};
    for (int path = 1; path < HB_GraphicPaths::kCount; ++path)
        groupMenus[static_cast<size_t>(path)] = groups.addSubMenu(HB_GraphicPaths::getName(path), false, nullptr);
    for (HB_Tree* node = viewMan->getGraphicList(); node; node = node->getNextSibling())
    {
        auto* graphic = dynamic_cast<HB_Graphic*>(node);
        // Path 0 serves as "not offered": it takes nodes that are no graphic and graphics without
        // the selection flag. Its entry in groupMenus stays null, so the test below drops them
        // before graphic is used.
        const int path = graphic && graphic->getSelectionFlag() ? graphic->getPathIndex() : 0;
        HB_Menu::Menu* group = path > 0 && path < HB_GraphicPaths::kCount ? groupMenus[static_cast<size_t>(path)]
                                                                               : nullptr;
        if (!group) continue; // group 0 has no items
        // A graphic's first child, when that is a graphic too, serves as its icon; otherwise the
        // graphic is its own.
        auto* icon = dynamic_cast<HB_Graphic*>(graphic->getFirstChild());
        HB_Menu::Action* action =
            group->addAction(graphic->getName(), true, icon ? icon : graphic, [onGraphic, graphic] { onGraphic(graphic); });
        action->setEnabled(enabled);
        action->setChecked(graphic == current);
    }
    groups.sort(true);
    // groups is destroyed on return, so the merge has to come last, once every item is in and
    // sorted.
    menu->mergeItems(groups, 1);
}
