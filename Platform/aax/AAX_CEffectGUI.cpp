/*
 * Ties the editor's view to the host's container: Initialize stores the parameter object that
 * UpdateAllParameters needs, setting a container builds the view before the parameters are
 * announced to it, and clearing it removes the view.
 */
#include "Platform/aax/AAX_CEffectGUI.h"

AAX_Result AAX_CEffectGUI::Initialize(AAX_CEffectParameters* effectParameters)
{
    mEffectParameters = effectParameters;
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize()
{
    return mContainer ? SetViewContainer(nullptr) : AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container)
{
    if (!container)
    {
        // Runs before mContainer is cleared, so the override can still reach the container.
        DeleteViewContainer();
        mContainer = nullptr;
        return AAX_SUCCESS;
    }
    mContainer = container;
    CreateViewContainer();
    return UpdateAllParameters();
}

AAX_Result AAX_CEffectGUI::UpdateAllParameters()
{
    if (!mEffectParameters) return AAX_ERROR_NULL_OBJECT;
    AAX_CParameterManager& parameters = mEffectParameters->Parameters();
    for (int32_t i = 0; i < parameters.NumParameters(); ++i)
        ParameterUpdated(parameters.GetParameter(i)->Identifier().Get());
    return AAX_SUCCESS;
}
