#pragma once
/* The parameter surface shared by the engine and the editor's view interface: descriptions,
   values and display texts by index. The engine answers every operation itself; indexes come
   from hosts and editors and are checked by the implementation. */

#include "Core/Params/HB_ParamValue.h"
#include "Model/HB_ValueToString.h"

#include <cstdint>

struct HB_ModuleInfo;
struct HB_parameter;

class HB_IParameterProvider
{
  public:
    virtual ~HB_IParameterProvider() = default;

    // None for an index the provider does not know; a published index is mapped first.
    virtual const HB_parameter* getParamInfo(int32_t index, bool published) = 0;
    virtual int32_t getNumParameters() = 0; // internal numbering
    virtual int32_t getNumParametersOf(bool published) = 0;
    virtual int32_t getNumModules() = 0;
    virtual HB_ModuleInfo* getModuleInfo(int32_t index) = 0;
    virtual HB_ModuleInfo* findModuleInfo(const char* name, int32_t length) = 0;
    virtual bool hasBypassParameter() = 0;
    virtual float getParameterValue(int32_t, bool) { return 0.f; }
    virtual void setParameterValue(int32_t index, bool published, float value) = 0;
    virtual HB_ValueToString::ValueString getValueString(int32_t internal, int32_t option) = 0;
    virtual HB_ValueToString::ValueString getValueStringForValue(int32_t internal, HB_ParamValue value,
                                                                 int32_t option) = 0;
    virtual HB_ValueToString::ValueString getConvertedValueString(int32_t internal, int32_t unit,
                                                                  int32_t option) = 0;
    virtual HB_ValueToString::ValueString
    getConvertedValueStringForValue(int32_t internal, HB_ParamValue value, int32_t unit, int32_t option) = 0;
};
