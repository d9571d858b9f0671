/*
 * Builds and tears down the plug-in's editor as the host sets and withdraws its view container.
 * CreateViewContainer makes the bridge, the window and the view manager, sets up the skin, embeds
 * the window if there is a parent, and reports the size; DeleteViewContainer undoes this. Between
 * the two calls ParameterUpdated carries host changes to the controls. Outside them the three
 * pointers are null, which the other methods test for.
 */
#include "HB_AAX_EffectGUI_Cocoa.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "HB_AAX_Parameters.h"
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"

HB_AAX_EffectGUI_Cocoa::HB_AAX_EffectGUI_Cocoa() = default;

HB_AAX_EffectGUI_Cocoa::~HB_AAX_EffectGUI_Cocoa()
{
    HB_STD::debugPrint("~HB_AAX_EffectGUI_Cocoa");
}

void HB_AAX_EffectGUI_Cocoa::CreateViewContents()
{
    HB_STD::debugPrint("Hello CreateViewContents");
}

// Virtual, so a derived class can supply its own bridge.
std::unique_ptr<HB_AAX_ViewInterface> HB_AAX_EffectGUI_Cocoa::createViewInterface(HB_AAX_Parameters* parameters)
{
    return std::make_unique<HB_AAX_ViewInterface>(parameters, this);
}

void HB_AAX_EffectGUI_Cocoa::CreateViewContainer()
{
    // a container set twice replaces the editor instead of leaking the first
    if (viewInterface) DeleteViewContainer();
    // The cast gives null when the effect's parameter object is of another type, and the bridge is
    // then built over null.
    viewInterface = createViewInterface(dynamic_cast<HB_AAX_Parameters*>(GetEffectParameters()));
    HB_ProcessDescription description{};
    viewInterface->getProcessDescription(&description);
    window = std::make_unique<HB_X11_EditorWindow>();
    // constructing the view manager runs the bridge's Initialize
    viewMan = std::make_unique<HB_X11_ViewMan>(viewInterface.get(), 0, this, window.get());
    window->setViewMan(viewMan.get(), false);
    HB_openSkin(*viewMan, "Quenta3");
    HB_Rect bounds{0.f, 0.f, kSetUpWidth, kSetUpHeight};
    // the stand-in host offers no run loop: the editor has no timer of its own here
    viewMan->setUpGUI(&description, &bounds, nullptr);
    if (const uint64_t parent = GetViewContainerPtr(); parent != 0 && window->isConnected())
    {
        if (!window->embed(static_cast<x11::WindowId>(parent), bounds))
            HB_STD::debugPrint(
                "HB_AAX_EffectGUI_Cocoa::CreateViewContainer: the host's window refused the editor");
        if (HB_ViewControl* root = viewMan->getRootControl())
            root->setVisible(true, HB_ViewControl::kAllLayers, true);
        viewMan->requestRedraw();
    }
    // Setup received the address of bounds, so this uses the size it left there, not necessarily
    // 1024 by 800.
    viewInterface->resize(bounds.w, bounds.h);
    // AAX_Point takes the height first: 1024 wide by 800 high is passed as {800, 1024}.
    if (AAX_IViewContainer* container = GetViewContainer()) container->SetViewSize({bounds.h, bounds.w});
    viewInterface->presentPresetChanged();
}

void HB_AAX_EffectGUI_Cocoa::DeleteViewContainer()
{
    HB_STD::debugPrint("HB_AAX_EffectGUI_Cocoa::DeleteViewContainer");
    // The window lets go of the view manager first, and beforeDelete runs while the window and the
    // bridge still exist.
    if (window) window->setViewMan(nullptr, false);
    if (viewMan) viewMan->beforeDelete();
    viewMan.reset();
    window.reset();
    viewInterface.reset();
    HB_STD::debugPrint("/HB_AAX_EffectGUI_Cocoa::DeleteViewContainer");
}

AAX_Result HB_AAX_EffectGUI_Cocoa::GetViewSize(AAX_Point* size) const
{
    HB_STD::debugPrint("HB_AAX_EffectGUI_Cocoa::GetViewSize (AAX_Point * oViewSize ) const");
    if (!size) return AAX_SUCCESS;
    const HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    *size = root ? AAX_Point{root->getBounds().h, root->getBounds().w}
                 : AAX_Point{kDefaultViewSize, kDefaultViewSize};
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_EffectGUI_Cocoa::ParameterUpdated(AAX_CParamID id)
{
    if (!viewInterface) return AAX_SUCCESS;
    // The host's identifier leads to the published number, but the value is read and set through
    // paramNumber, the engine's own numbering.
    const HB_parameter* info = viewInterface->getParamInfo(HB_AAX_Parameters::decodeParameterID(id), true);
    if (!info || (info->type & 0xFF) == k_meter || (info->flags & kParamFlagPresetOnly)) return AAX_SUCCESS;
    if (const void* value = viewInterface->getParameterValue(info->paramNumber))
        viewInterface->extern_setParameter(info->paramNumber, value, false);
    return AAX_SUCCESS;
}
