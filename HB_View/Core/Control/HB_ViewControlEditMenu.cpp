// HB_ViewControl's menu in the GUI editor (menu source 0x7fffffff): port bindings, layer mask,
// template, stacking order, the editor lock, renaming and child selection. Each item's code is
// the command in the low 16 bits and its argument in the high ones.
#include "Core/Control/HB_ViewControl.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_EditState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{

enum EditCommand : int32_t
{
    kCreateControl = 1,
    kRename = 2,
    kFillWithModuleControls = 3,
    kSetGraphic = 4,
    kConnectPort = 6,
    kSelectModule = 7,
    kSelectChildren = 8,
    kLock = 11,
    kFrontOrBack = 12,
    kSelectPage = 13,
    kAddPage = 14,
    kLayerBit = 15,
    kSetColour = 18,
    kLinkListenPort = 24,
    kMarkTemplate = 19,
    kStyleFromTemplate = 20,
    kSizeFromTemplate = 21,
    kSizeToFit = 25,
    kReassignChildren = 26,
};

constexpr uint32_t kLabelFlags = 0x3f00;        // a type with any of these gets a label on creation
constexpr HB_AOMessage kPortProvidersMessage = 53; // value: the listen port; data: the menu to fill
constexpr HB_AOMessage kMessageControlCreated = 202;

struct CategorySubmenu
{
    const char* title;
    uint32_t category;
};
constexpr CategorySubmenu kCategorySubmenus[] = {{"Curves and Graphs", kMenuCurvesAndGraphs}, {"Browsing", kMenuBrowsing},
                                                 {"Gird and Rack", kMenuGridAndRack},         {"Layout", kMenuLayout},
                                                 {"Other", kMenuOther},                       {"UI Editor", kMenuUIEditor}};

constexpr int kMaxPlainParameterItems = 100; // modules x ports above this: one module at a time
constexpr int kLayerBits = 32;

int32_t code(int32_t command, int32_t argument)
{
    return command + (argument << 16);
}

bool portAccepts(const HB_PortDescriptor* d, const HB_parameter* p)
{
    if (!d || !p || (p->flags & kParamFlagPresetOnly)) return false;
    for (int k = 0; k < d->numKinds; ++k)
        if (d->kinds[k] == static_cast<int32_t>(p->type)) return true;
    return false;
}

bool isListed(const HB_ModuleInfo* module)
{
    return module && (module->group & HB_View_Interface::kModuleInUse);
}

} // namespace

// One submenu (or item list) of a module's parameters that the port accepts; false when none.
static bool addModuleParameterItems(HB_ViewMan& viewMan, HB_View_Interface& bridge, int32_t parent, int port,
                                    const HB_ControlPort& record, int32_t module, bool ownSubmenu)
{
    int32_t menu = parent;
    bool any = false;
    for (int32_t i = 0; i < bridge.getNumParameters(); ++i)
    {
        const HB_parameter* p = bridge.getParamInfo(i, false);
        if (!p || p->moduleNumber != module || !portAccepts(record.descriptor, p)) continue;
        if (!any && ownSubmenu) menu = viewMan.addNativeSubMenu(parent, bridge.getModuleInfo(module)->key, nullptr, true);
        any = true;
        const int32_t flags = kNativeMenuCheckable | (record.parameter == p ? kNativeMenuChecked : 0);
        viewMan.addNativeMenuItem(menu, code(kConnectPort, port), p->longName, nullptr, flags, const_cast<HB_parameter*>(p));
    }
    return any;
}

// One submenu per listen port, filled by the controls whose ports could feed it.
static void addListenerEditItems(HB_ViewControl& control, HB_ViewMan& viewMan, int32_t parent)
{
    const unsigned count = control.getNumListenPorts();
    if (count == 0) return;
    const int32_t listeners = viewMan.addNativeSubMenu(parent, "Listeners", nullptr, false);
    for (unsigned i = 0; i < count; ++i)
    {
        const HB_PortDescriptor* port = control.getListenPortDescriptor(static_cast<int>(i));
        int32_t menu = viewMan.addNativeSubMenu(listeners, port ? port->name : "", nullptr, false);
        if (menu < 0) return; // the table is full
        control.broadcastMessage(0, kPortProvidersMessage, static_cast<int32_t>(i), &menu);
    }
}

static void addSeparatorItem(HB_ViewMan& viewMan, int32_t menu)
{
    viewMan.addNativeMenuItem(menu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
}

// The listed colours of the window, by name without regard to case.
static std::vector<HB_Colour*> listedColours(HB_ViewMan& viewMan)
{
    std::vector<HB_Colour*> colours;
    for (HB_Tree* node = viewMan.getColour(nullptr); node; node = node->getNextSibling())
        if (auto* colour = dynamic_cast<HB_Colour*>(node); colour && colour->getSelectionFlag()) colours.push_back(colour);
    std::stable_sort(colours.begin(), colours.end(),
                     [](const HB_Colour* a, const HB_Colour* b) { return strcasecmp(a->getName(), b->getName()) < 0; });
    return colours;
}

// Per colour slot: "None", the last chosen colour, "Standard" (built in), "Default", the others.
static void addColourEditItems(HB_ViewControl& control, HB_ViewMan& viewMan, int32_t parent)
{
    if (control.getNumColourSlots() == 0) return;
    const std::vector<HB_Colour*> colours = listedColours(viewMan);
    const int32_t menu = viewMan.addNativeSubMenu(parent, "Colours", nullptr, false);
    for (int slot = 0; slot < control.getNumColourSlots(); ++slot)
    {
        const int32_t slotMenu = viewMan.addNativeSubMenu(menu, control.getColourSlotName(slot), nullptr, false);
        viewMan.addNativeMenuItem(slotMenu, code(kSetColour, slot), "None", nullptr, 0, nullptr);
        addSeparatorItem(viewMan, slotMenu);
        if (HB_Colour* recent = viewMan.getEditState().getRecentColour())
        {
            viewMan.addNativeMenuItem(slotMenu, code(kSetColour, slot), recent->getName(), nullptr, 0, recent);
            addSeparatorItem(viewMan, slotMenu);
        }
        const int32_t standard = viewMan.addNativeSubMenu(slotMenu, "Standard", nullptr, false);
        const int32_t defaults = viewMan.addNativeSubMenu(slotMenu, "Default", nullptr, false);
        for (HB_Colour* colour : colours)
        {
            const char* name = colour->getName();
            const bool isDefault = std::strncmp(name, "default", 7) == 0 || std::strncmp(name, "WireC", 5) == 0;
            const int32_t into = isDefault ? defaults : !colour->isOutputEnabled() ? standard : slotMenu;
            const int32_t checked = control.getColour(slot) == colour ? kNativeMenuChecked : 0;
            viewMan.addNativeMenuItem(into, code(kSetColour, slot), name, nullptr, kNativeMenuCheckable | checked, colour);
        }
    }
}

// "Layers": a new page, then one item per page.
static void addPageEditItems(HB_ViewControl& control, HB_ViewMan& viewMan, int32_t parent)
{
    if (control.getNumPages() <= 0) return;
    addSeparatorItem(viewMan, parent);
    const int32_t menu = viewMan.addNativeSubMenu(parent, "Layers", nullptr, false);
    viewMan.addNativeMenuItem(menu, kAddPage, "Create New", nullptr, 0, nullptr);
    addSeparatorItem(viewMan, menu);
    for (int page = 0; page < control.getNumPages(); ++page)
    {
        const char* name = control.getPageName(page);
        viewMan.addNativeMenuItem(menu, code(kSelectPage, page), name ? name : "", nullptr, kNativeMenuCopyTitle, nullptr);
    }
}

// "size to fit" (a graphic's size) or "size from" (the template's), as one undo step.
static int sizeFromMenuItem(HB_ViewControl& control, HB_ViewMan& viewMan, bool toGraphic, void* data)
{
    if (!data || (!toGraphic && data == &control)) return 1;
    auto* graphic = static_cast<HB_Graphic*>(data);
    const auto* model = static_cast<const HB_ViewControl*>(data);
    const float width = toGraphic ? graphic->getWidth() : model->getBounds().w;
    const float height = toGraphic ? graphic->getHeight() : model->getBounds().h;
    const HB_Rect before = control.getBounds();
    auto* record = new HB_ViewControl_BoundsUndo(&control, before, true); // restores size and place
    record->setName(toGraphic ? "size to fit" : "size from template");
    viewMan.addUndo(record);
    control.setBounds(false, 0.f, 0.f, width - before.w, height - before.h);
    viewMan.commitPendingUndo();
    return 1;
}

// "size to fit": one item per graphic the control holds.
static void addSizeToFitItems(HB_ViewControl& control, HB_ViewMan& viewMan, int32_t parent)
{
    int32_t menu = -1;
    for (int slot = 0; slot < control.getNumGraphicSlots(); ++slot)
        if (HB_Graphic* graphic = control.getGraphic(slot))
        {
            if (menu < 0) menu = viewMan.addNativeSubMenu(parent, "size to fit", nullptr, false);
            viewMan.addNativeMenuItem(menu, kSizeToFit, graphic->getName(), nullptr, 0, graphic);
        }
}

void HB_ViewControl::addParameterEditItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = bridge();
    if (!viewMan || !viewInterface || getNumPorts() == 0) return;
    const int32_t menu = viewMan->addNativeSubMenu(parent, "Parameters", nullptr, false);
    const int32_t modules = viewInterface->getNumModules();
    if (modules * getNumPorts() <= kMaxPlainParameterItems)
    {
        for (int i = 0; i < getNumPorts(); ++i)
        {
            const int32_t portMenu = viewMan->addNativeSubMenu(menu, mPorts[size_t(i)].descriptor->name, nullptr, false);
            bool any = false;
            for (int32_t m = 0; m < modules; ++m)
                if (isListed(viewInterface->getModuleInfo(m)))
                    any |= addModuleParameterItems(*viewMan, *viewInterface, portMenu, i, mPorts[size_t(i)], m, true);
            if (!any)
                viewMan->addNativeMenuItem(portMenu, 0, mPorts[size_t(i)].descriptor->name, nullptr, kNativeMenuDisabled,
                                           nullptr);
        }
        return;
    }
    int32_t shown = getEditorSelectedModule();
    if (shown < 1)
    {
        shown = 0;
        for (const Port& port : mPorts)
            if (port.parameter) shown = port.parameter->moduleNumber;
    }
    if (shown < 0 || shown >= modules) shown = 0;
    char title[96];
    HB_STD::sprintv(title, "Module: %s", viewInterface->getModuleInfo(shown)->key);
    viewMan->addNativeMenuItem(menu, 0, title, nullptr, kNativeMenuCopyTitle, nullptr);
    for (int i = 0; i < getNumPorts(); ++i)
    {
        const int32_t portMenu = viewMan->addNativeSubMenu(menu, mPorts[size_t(i)].descriptor->name, nullptr, false);
        if (!addModuleParameterItems(*viewMan, *viewInterface, portMenu, i, mPorts[size_t(i)], shown, false))
            viewMan->addNativeMenuItem(portMenu, 0, mPorts[size_t(i)].descriptor->name, nullptr, kNativeMenuDisabled,
                                       nullptr);
    }
    viewMan->addNativeMenuItem(menu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    const int32_t select = viewMan->addNativeSubMenu(menu, "Select Module", nullptr, false);
    for (int32_t m = 0; m < modules; ++m)
    {
        const HB_ModuleInfo* info = viewInterface->getModuleInfo(m);
        if (!isListed(info)) continue;
        viewMan->addNativeMenuItem(select, code(kSelectModule, m), info->key, nullptr,
                                   kNativeMenuCheckable | (m == shown ? kNativeMenuChecked : 0), nullptr);
    }
}

void HB_ViewControl::addCreateControlItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_ControlsRegistrar* registry = viewMan->getRegistry();
    if (!registry) return;
    const int32_t menu = viewMan->addNativeSubMenu(parent, "create control", nullptr, false);
    auto addTypes = [&](int32_t into, uint32_t category)
    {
        for (const HB_ControlTypeInfo* type = registry->getFirstTypeInfo(); type; type = type->next)
            if (type->menuCategory == category)
                viewMan->addNativeMenuItem(into, kCreateControl, type->name, nullptr, 0, const_cast<HB_ControlTypeInfo*>(type));
    };
    addTypes(menu, kMenuFirstGroup);
    viewMan->addNativeMenuItem(menu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    addTypes(menu, kMenuSecondGroup);
    for (const CategorySubmenu& sub : kCategorySubmenus) addTypes(viewMan->addNativeSubMenu(menu, sub.title, nullptr, false), sub.category);
    HB_View_Interface* viewInterface = bridge();
    if (!viewInterface) return;
    viewMan->addNativeMenuItem(menu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    const auto addModuleItems = [&](const char* title, EditCommand command)
    {
        const int32_t submenu = viewMan->addNativeSubMenu(menu, title, nullptr, false);
        for (int32_t m = 0; m < viewInterface->getNumModules(); ++m)
            if (const HB_ModuleInfo* module = viewInterface->getModuleInfo(m))
                viewMan->addNativeMenuItem(submenu, code(command, m), module->key, nullptr, 0, nullptr);
    };
    addModuleItems("module", kFillWithModuleControls);
    viewMan->addNativeMenuItem(menu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    addModuleItems("reassign children", kReassignChildren);
}

void HB_ViewControl::addGraphicEditItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    if (getNumGraphicSlots() == 0) return;
    const int32_t menu = viewMan->addNativeSubMenu(parent, "Graphics", nullptr, false);
    for (int slot = 0; slot < getNumGraphicSlots(); ++slot)
    {
        const int32_t slotMenu = viewMan->addNativeSubMenu(menu, getGraphicSlotName(slot), nullptr, false);
        viewMan->addNativeMenuItem(slotMenu, code(kSetGraphic, slot), "None", nullptr, 0, nullptr);
        viewMan->addNativeMenuItem(slotMenu, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
        if (HB_Graphic* recent = viewMan->getEditState().getRecentGraphic())
        {
            viewMan->addNativeMenuItem(slotMenu, code(kSetGraphic, slot), recent->getName(), nullptr, 0, recent);
            addSeparatorItem(*viewMan, slotMenu);
        }
        viewMan->addGraphicMenu(slotMenu, code(kSetGraphic, slot));
    }
}

HB_ViewControl* HB_ViewControl::createChildControl(vecT<float> point, const HB_ControlTypeInfo* type)
{
    if (!type || !type->factory) return nullptr;
    const HB_Rect bounds{point.x - mBounds.x, point.y - mBounds.y, type->defaultWidth, type->defaultHeight};
    HB_ViewControl* created = type->factory(getViewMan(), &bounds);
    if (!created) return nullptr;
    addChildControl(created, kAllLayers, true);
    created->setEditMode(true);
    created->setVisible(true, kAllLayers, true);
    created->invalidate();
    if (type->flags & kLabelFlags) created->attachLabel(static_cast<int>(type->flags & kLabelFlags));
    broadcastMessage(kFlagControl, kMessageControlCreated, 0, created);
    return created;
}

int32_t HB_ViewControl::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewMan->isEditMode()) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    if (isPageContainer()) addCreateControlItems(0);
    addParameterEditItems(0);
    addListenerEditItems(*this, *viewMan, 0);
    addGraphicEditItems(0);
    addColourEditItems(*this, *viewMan, 0);
    const int32_t layers = viewMan->addNativeSubMenu(0, "LayerMask", nullptr, false);
    HB_ViewControl* parent = controlOf(getParent());
    for (int bit = 0; bit < kLayerBits; ++bit)
    {
        char title[32];
        const char* pageName = parent ? parent->getPageName(bit) : nullptr;
        if (pageName && pageName[0])
            HB_STD::sprintv(title, "%s", pageName);
        else
            HB_STD::sprintv(title, "Layer %d", bit + 1);
        const int32_t checked = (mLayerMask >> bit) & 1u ? kNativeMenuChecked : 0;
        viewMan->addNativeMenuItem(layers, code(kLayerBit, bit), title, nullptr,
                                   kNativeMenuCheckable | checked | kNativeMenuCopyTitle, nullptr);
    }
    viewMan->addNativeMenuItem(layers, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    viewMan->addNativeMenuItem(layers, code(kLayerBit, kLayerBits), "all layers", nullptr, 0, nullptr);
    addPageEditItems(*this, *viewMan, 0);
    addSizeToFitItems(*this, *viewMan, 0);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    viewMan->addNativeMenuItem(0, kMarkTemplate, "mark as template", nullptr, 0, this);
    if (HB_ViewControl* model = viewMan->getEditState().getTemplateControl())
    {
        char title[64];
        HB_STD::sprintv(title, "style from %s", model->getName());
        viewMan->addNativeMenuItem(0, kStyleFromTemplate, title, nullptr,
                                   kNativeMenuCopyTitle | static_cast<int32_t>(kNativeMenuWholeSelection), model);
        HB_STD::sprintv(title, "size from %s", model->getName());
        viewMan->addNativeMenuItem(0, kSizeFromTemplate, title, nullptr,
                                   kNativeMenuCopyTitle | static_cast<int32_t>(kNativeMenuWholeSelection), model);
    }
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    viewMan->addNativeMenuItem(0, code(kFrontOrBack, 0), "bring to front", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, code(kFrontOrBack, 1), "send to back", nullptr, 0, nullptr);
    if (!(mEditFlags & kEditNotSelectable))
        viewMan->addNativeMenuItem(0, kLock, "locked", nullptr,
                                   kNativeMenuCheckable | ((mEditFlags & kEditFixed) ? kNativeMenuChecked : 0), nullptr);
    viewMan->addNativeMenuItem(0, kRename, "Rename Control", nullptr, 0, nullptr);
    if (getFirstChild()) viewMan->addNativeMenuItem(0, kSelectChildren, "Select Children", nullptr, 0, nullptr);
    addEditMenuItems(0);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_ViewControl::handleEditMenuCommand(vecT<float> point, const HB_NativeMenuEntry* item)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!item || !viewMan) return 0;
    const int32_t command = item->id & 0xFFFF;
    const int32_t argument = static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16);
    switch (command)
    {
    case kCreateControl: createChildControl(point, static_cast<const HB_ControlTypeInfo*>(item->data)); return 1;
    case kSetGraphic:
        setGraphic(static_cast<HB_Graphic*>(item->data), argument);
        viewMan->getEditState().setRecentGraphic(static_cast<HB_Graphic*>(item->data));
        return 1;
    case kSetColour:
        setColourAndSelect(static_cast<HB_Colour*>(item->data), argument);
        viewMan->getEditState().setRecentColour(static_cast<HB_Colour*>(item->data));
        return 1;
    case kSelectPage: selectPage(argument); return 1;
    case kAddPage: addPage(); return 1;
    case kSizeFromTemplate:
    case kSizeToFit: return sizeFromMenuItem(*this, *viewMan, command == kSizeToFit, item->data);
    case kFillWithModuleControls: viewMan->buildModuleParameterControls(this, argument); return 1;
    case kReassignChildren:
        if (HB_ViewControl* child = controlOf(getFirstChild())) child->reassignPorts(argument, true);
        return 1;
    case kRename:
        std::printf("HB_EditMenuCmd_RenameControl, ok\n");
        viewMan->getEditState().beginRename(this, getName());
        return 1;
    case kConnectPort: connectParameterPort(argument, static_cast<const HB_parameter*>(item->data)); return 1;
    case kLinkListenPort:
        // the view manager keeps the link, as it keeps those a script made
        if (const auto* port = static_cast<const Port*>(item->data); port && port->owner)
            viewMan->getSkin().keepListenLink(this, argument, ListenLink{port->descriptor, port->owner});
        return 1;
    case kSelectModule: setEditorSelectedModule(argument); return 1;
    case kSelectChildren:
        for (HB_ViewControl* c = controlOf(getFirstChild()); c; c = controlOf(c->getNextSibling()))
            if (c->isVisible()) viewMan->selectControl(c, true);
        return 1;
    case kLock: mEditFlags ^= kEditFixed; return 1;
    case kFrontOrBack:
        if (HB_Tree* parent = getParent(); parent && argument == 1 && parent->getFirstChild() != this)
        {
            unlink();
            insertBefore(parent->getFirstChild());
        }
        else if (parent && argument != 1 && getNextSibling())
        {
            unlink();
            parent->add(this);
        }
        invalidate();
        return 1;
    case kLayerBit:
        if (argument >= kLayerBits)
            mLayerMask = kAllLayers;
        else if (const uint32_t mask = mLayerMask ^ (1u << argument); mask != 0)
            mLayerMask = mask; // the last layer is never taken away
        invalidate();
        return 1;
    case kMarkTemplate: viewMan->getEditState().setTemplateControl(this); return 1;
    case kStyleFromTemplate:
        if (auto* model = static_cast<HB_ViewControl*>(item->data); model && model != this) copyColoursFrom(model);
        return 1;
    default: return 0;
    }
}
