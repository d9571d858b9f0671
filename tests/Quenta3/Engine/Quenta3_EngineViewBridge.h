#pragma once
// A view interface straight over a product engine, for editor views tested on the real engine:
// complex values travel as whole records of the parameter's size, the others as floats.

#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Manager/HB_AudioManager.h"

namespace q3enginetest
{

class EngineViewBridge : public HB_View_Interface
{
  public:
    explicit EngineViewBridge(HB_AudioMan& engine) : mEngine(engine) { copyEngineModules(engine); }
    HB_AudioMan* getAudioMan() override { return &mEngine; }
    const void* getParameterValue(int32_t index) override
    {
        const HB_parameter* info = getParamInfo(index, false);
        if (info && (info->type & 0xFF) == k_complex) return mEngine.getParameterValueComplex(index);
        mValue = mEngine.getParameterValue(index, false);
        return &mValue;
    }
    using HB_View_Interface::getParameterValue;
    void view_setParameter(int32_t index, const void* value) override
    {
        const HB_parameter* info = getParamInfo(index, false);
        if (info && (info->type & 0xFF) == k_complex)
            mEngine.setParameterValueComplex(index, value, static_cast<int32_t>(info->maxValue));
        else
            mEngine.setParameterValue(index, false, *static_cast<const float*>(value));
    }

  private:
    HB_AudioMan& mEngine;
    float mValue = 0.f; // the last float value asked for, which getParameterValue points at
};

} // namespace q3enginetest
