// HB_ViewControl's menu in the GUI editor (menu source 0x7fffffff): port bindings, layer mask,
// template, stacking order, the editor lock, renaming and child selection. Each item's code is
// the command in the low 16 bits and its argument in the high ones.
#include "Core/HB_ViewControl.h"

#include "Core/HB_STD_Format.h"
#include "Core/HB_STD_Log.h"
#include "Core/HB_Types.h"
#include "Core/HB_View_Interface.h"
#include "ViewMan/HB_ViewMan.h"

#include <cstdio>
#include <cstring>

namespace
{

// Commands are matched after masking with 0xFFFF, so each value has to fit in 16 bits. Titles,
// separators and disabled entries are added with id 0, so 0 must stay unused here; it falls to the
// default case of handleEditMenuCommand.
enum EditCommand : int32_t
{
    kRename = 2,
    kConnectPort = 6,
    kSelectModule = 7,
    kSelectChildren = 8,
    kLock = 11,
    kFrontOrBack = 12,
    kLayerBit = 15,
    kMarkTemplate = 19,
    kStyleFromTemplate = 20,
};

// The product is compared, not the number of entries: 10 modules with 10 ports (100) still get the
// full tree, 11 modules with 10 ports (110) get the one-module layout.
constexpr int kMaxPlainParameterItems = 100; // modules x ports above this: one module at a time
constexpr int kLayerBits = 32;

// code(kConnectPort, 3) is 6 + (3 << 16) = 196614; handleEditMenuCommand gets 6 back from the low
// half and 3 from the high half.
int32_t code(int32_t command, int32_t argument)
{
    return command + (argument << 16);
}

// Compares the whole type word, whereas the input code looks at its low byte only, so a parameter
// with higher type bits set matches only a port that lists exactly that word. A missing descriptor
// or parameter is refused.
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
    // Each call walks the engine's whole parameter table and filters by module, so building the
    // full tree repeats this walk for each port and listed module.
    for (int32_t i = 0; i < bridge.getNumParameters(); ++i)
    {
        const HB_parameter* p = bridge.getParamInfo(i, false);
        if (!p || p->moduleNumber != module || !portAccepts(record.descriptor, p)) continue;
        // The submenu is created at the first accepted parameter, so a module without a match
        // leaves no empty submenu. This test has to run before any is set.
        if (!any && ownSubmenu) menu = viewMan.addNativeSubMenu(parent, bridge.getModuleInfo(module)->key, nullptr, true);
        any = true;
        const int32_t flags = kNativeMenuCheckable | (record.parameter == p ? kNativeMenuChecked : 0);
        // The id has room for the port index only, so the parameter record itself travels in the
        // entry's data pointer, and the handler casts it back to const.
        viewMan.addNativeMenuItem(menu, code(kConnectPort, port), p->longName, nullptr, flags, const_cast<HB_parameter*>(p));
    }
    return any;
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
            // The |= evaluates its right side even when any is already true; a short-circuiting ||
            // would stop adding submenus after the first module with a match.
            for (int32_t m = 0; m < modules; ++m)
                if (isListed(viewInterface->getModuleInfo(m)))
                    any |= addModuleParameterItems(*viewMan, *viewInterface, portMenu, i, mPorts[size_t(i)], m, true);
            if (!any)
                viewMan->addNativeMenuItem(portMenu, 0, mPorts[size_t(i)].descriptor->name, nullptr, kNativeMenuDisabled,
                                           nullptr);
        }
        return;
    }
    // Module 0 counts as no choice, like a negative number. The module then comes from the
    // connected ports, and the last one wins: ports bound to modules 2 and 5 show module 5.
    int32_t shown = getEditorSelectedModule();
    if (shown < 1)
    {
        shown = 0;
        for (const Port& port : mPorts)
            if (port.parameter) shown = port.parameter->moduleNumber;
    }
    // A remembered number may lie outside the present module table. Index 0 exists here, because
    // with zero modules the product above is 0 and the function has already returned.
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
    // Picking an entry only hands its number to setEditorSelectedModule; the parameters of that
    // module appear when the menu is built again and reads the selection.
    for (int32_t m = 0; m < modules; ++m)
    {
        const HB_ModuleInfo* info = viewInterface->getModuleInfo(m);
        if (!isListed(info)) continue;
        viewMan->addNativeMenuItem(select, code(kSelectModule, m), info->key, nullptr,
                                   kNativeMenuCheckable | (m == shown ? kNativeMenuChecked : 0), nullptr);
    }
}

// With popUp the control starts its own menu, shows it and returns the result of popUpMenu.
// Without it the same entries are added under parent 0 for the caller to show, and the result is
// 1. Outside edit mode nothing is added.
int32_t HB_ViewControl::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewMan->isEditMode()) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    addParameterEditItems(0);
    const int32_t layers = viewMan->addNativeSubMenu(0, "LayerMask", nullptr, false);
    HB_ViewControl* parent = controlOf(getParent());
    // A name from the parent's page wins over the number; otherwise bit 4 reads "Layer 5", as
    // titles count from 1 and bits from 0.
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
    // The argument 32 is one past the last bit, and the handler takes any argument from kLayerBits
    // up as a request for the full mask.
    viewMan->addNativeMenuItem(layers, code(kLayerBit, kLayerBits), "all layers", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    viewMan->addNativeMenuItem(0, kMarkTemplate, "mark as template", nullptr, 0, this);
    if (HB_ViewControl* model = viewMan->getTemplateControl())
    {
        char title[64];
        HB_STD::sprintv(title, "style from %s", model->getName());
        viewMan->addNativeMenuItem(0, kStyleFromTemplate, title, nullptr,
                                   kNativeMenuCopyTitle | static_cast<int32_t>(kNativeMenuWholeSelection), model);
    }
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    viewMan->addNativeMenuItem(0, code(kFrontOrBack, 0), "bring to front", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, code(kFrontOrBack, 1), "send to back", nullptr, 0, nullptr);
    // The tick shows kEditFixed, the flag that makes handleMouseDown refuse to start a move or
    // resize.
    if (!(mEditFlags & kEditNotSelectable))
        viewMan->addNativeMenuItem(0, kLock, "locked", nullptr,
                                   kNativeMenuCheckable | ((mEditFlags & kEditFixed) ? kNativeMenuChecked : 0), nullptr);
    viewMan->addNativeMenuItem(0, kRename, "Rename Control", nullptr, 0, nullptr);
    if (getFirstChild()) viewMan->addNativeMenuItem(0, kSelectChildren, "Select Children", nullptr, 0, nullptr);
    addEditMenuItems(0);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

// Returns 1 for a known command, even when it changed nothing, and 0 for an unknown id or when the
// entry or view manager is absent.
int HB_ViewControl::handleEditMenuCommand(const HB_NativeMenuEntry* item)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!item || !viewMan) return 0;
    const int32_t command = item->id & 0xFFFF;
    // The shift is done unsigned so that an argument with its top bit set comes back positive
    // instead of sign-extended.
    const int32_t argument = static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16);
    switch (command)
    {
    case kRename:
        std::printf("HB_EditMenuCmd_RenameControl, ok\n");
        viewMan->beginRename(this);
        return 1;
    case kConnectPort: connectParameterPort(argument, static_cast<const HB_parameter*>(item->data)); return 1;
    case kSelectModule: setEditorSelectedModule(argument); return 1;
    case kSelectChildren:
        for (HB_ViewControl* c = controlOf(getFirstChild()); c; c = controlOf(c->getNextSibling()))
            if (c->isVisible()) viewMan->selectControl(c, true);
        return 1;
    case kLock: mEditFlags ^= kEditFixed; return 1;
    case kFrontOrBack:
        // Siblings are drawn in list order, so the first child lies at the back. The check against
        // the first child also ensures that, after unlink, another child remains to insert before.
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
        // With mask 5 (layers 1 and 3), toggling bit 0 gives 4; toggling bit 2 next would give 0
        // and is ignored, so the control stays on layer 3.
        if (argument >= kLayerBits)
            mLayerMask = kAllLayers;
        else if (const uint32_t mask = mLayerMask ^ (1u << argument); mask != 0)
            mLayerMask = mask; // the last layer is never taken away
        invalidate();
        return 1;
    case kMarkTemplate: viewMan->setTemplateControl(this); return 1;
    case kStyleFromTemplate:
        if (auto* model = static_cast<HB_ViewControl*>(item->data); model && model != this) copyColoursFrom(model);
        return 1;
    default: return 0;
    }
}
