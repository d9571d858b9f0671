#include "HB_AAX_EffectGUI_Cocoa.h"

#include "Core/HB_STD_Log.h"
#include "HB_AAX_Parameters.h"

HB_AAX_EffectGUI_Cocoa::~HB_AAX_EffectGUI_Cocoa()
{
    HB_STD::debugPrint("~HB_AAX_EffectGUI_Cocoa");
}

void HB_AAX_EffectGUI_Cocoa::CreateViewContents()
{
    HB_STD::debugPrint("Hello CreateViewContents");
}

std::unique_ptr<HB_AAX_ViewInterface> HB_AAX_EffectGUI_Cocoa::createViewInterface(HB_AAX_Parameters* parameters)
{
    return std::make_unique<HB_AAX_ViewInterface>(parameters, this);
}

void HB_AAX_EffectGUI_Cocoa::CreateViewContainer()
{
    // a container set twice replaces the editor instead of leaking the first
    if (viewInterface) DeleteViewContainer();
    viewInterface = createViewInterface(dynamic_cast<HB_AAX_Parameters*>(GetEffectParameters()));
    viewInterface->Initialize(nullptr);
}

void HB_AAX_EffectGUI_Cocoa::DeleteViewContainer()
{
    HB_STD::debugPrint("HB_AAX_EffectGUI_Cocoa::DeleteViewContainer");
    viewInterface.reset();
    HB_STD::debugPrint("/HB_AAX_EffectGUI_Cocoa::DeleteViewContainer");
}

AAX_Result HB_AAX_EffectGUI_Cocoa::GetViewSize(AAX_Point* size) const
{
    HB_STD::debugPrint("HB_AAX_EffectGUI_Cocoa::GetViewSize (AAX_Point * oViewSize ) const");
    if (size) *size = {kDefaultViewSize, kDefaultViewSize};
    return AAX_SUCCESS;
}

AAX_Result HB_AAX_EffectGUI_Cocoa::ParameterUpdated(AAX_CParamID id)
{
    if (!viewInterface) return AAX_SUCCESS;
    const HB_parameter* info = viewInterface->getParamInfo(HB_AAX_Parameters::decodeParameterID(id), true);
    if (!info || (info->type & 0xFF) == k_meter || (info->flags & kParamFlagPresetOnly)) return AAX_SUCCESS;
    if (const void* value = viewInterface->getParameterValue(info->paramNumber))
        viewInterface->extern_setParameter(info->paramNumber, value, false);
    return AAX_SUCCESS;
}
