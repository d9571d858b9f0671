// The curve editor's edit-mode menu: besides the framework's items it lists the engine modules
// that publish a curve descriptor ("CurveMD"), so a skin designer can bind the view to one.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>

namespace
{

// Lists the engine modules that publish a curve descriptor in the edit menu and connects the view
// to the one chosen. The menu builder takes module numbers from a list scanned once and attaches
// each module's info to its entry; the menu handler reads the ID back from that info and hands it
// on for assignment.
constexpr const char* kDescriptorName = "CurveMD";

HB_View_Interface* viewInterfaceOf(HB_ViewMan* viewMan)
{
    return viewMan ? viewMan->getViewInterface() : nullptr;
}

} // namespace

// The scan runs once, on the first call that finds a view interface. Earlier calls return the
// empty list without setting the flag, so a later call can still fill it.
const std::vector<int32_t>& HB_UnorderedSplineEditor::findCompatibleModules()
{
    HB_View_Interface* viewInterface = viewInterfaceOf(getViewMan());
    if (mCompatibleModulesListed || !viewInterface) return mCompatibleModules;
    mCompatibleModulesListed = true;
    const int32_t count = viewInterface->getNumParameters();
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_parameter* p = viewInterface->getParamInfo(i, false);
        // Only the low byte of type is compared, so flags in the higher bits don't matter.
        if (!p || (p->type & 0xFF) != k_complex || std::strcmp(p->shortName, kDescriptorName) != 0) continue;
        // A module with two matching parameters is listed once.
        if (std::find(mCompatibleModules.begin(), mCompatibleModules.end(), p->moduleNumber) !=
            mCompatibleModules.end())
            continue;
        const HB_ModuleInfo* module = viewInterface->getModuleInfo(p->moduleNumber);
        if (!module) continue;
        HB_STD::debugPrint("CompatibleModule: %s", module->key);
        mCompatibleModules.push_back(p->moduleNumber);
    }
    return mCompatibleModules;
}

// With popUp true this starts the menu, fills it and shows it; with false it only appends entries
// and returns 1. The base call therefore gets false either way.
int32_t HB_UnorderedSplineEditor::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0, nullptr);
    }
    HB_ViewControl::performEditMenu(point, false);
    const std::vector<int32_t>& modules = findCompatibleModules();
    HB_View_Interface* viewInterface = viewInterfaceOf(viewMan);
    if (!modules.empty() && viewInterface)
    {
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
        for (int32_t id : modules)
            if (HB_ModuleInfo* module = viewInterface->getModuleInfo(id))
                viewMan->addNativeMenuItem(0, kCommandAssignModule, module->key, nullptr,
                                           kNativeMenuCopyTitle, module);
    }
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_UnorderedSplineEditor::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                  const HB_NativeMenuEntry* item)
{
    // The cast relies on performEditMenu storing an HB_ModuleInfo under this command; the other
    // conditions send a dismissed menu or another source to the base class.
    if (chosen && item && item->data && source == kEditMenuSource && item->id == kCommandAssignModule)
    {
        assignModule(static_cast<const HB_ModuleInfo*>(item->data)->moduleID);
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

bool HB_UnorderedSplineEditor::assignModule(int32_t moduleId)
{
    HB_View_Interface* viewInterface = viewInterfaceOf(getViewMan());
    const HB_parameter* descriptor =
        viewInterface ? viewInterface->findParameterInModule(moduleId, kDescriptorName) : nullptr;
    // Leaving before the port is touched keeps the present connection when the module has no
    // descriptor.
    if (!descriptor) return false;
    HB_STD::debugPrint("Assigning a compatible Module to SplineEditor");
    HB_ViewControl::connectParameterPort(kPortDescriptor, nullptr);
    HB_ViewControl::connectParameterPort(kPortDescriptor, descriptor);
    // Selected curve 0 binds directly, while curve 3, say, goes back to 0 through selectCurve.
    if (mSelectedCurve < 1)
        bindToModule();
    else
        selectCurve(0, false);
    invalidate();
    return true;
}
