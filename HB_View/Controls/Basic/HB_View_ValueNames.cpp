/*
 * Lets HB_ValueToString ask the view interface for value texts through a context pointer and a
 * callback.
 */
#include "Controls/Basic/HB_View_ValueNames.h"

#include "Core/Interface/HB_View_Interface.h"

std::vector<HB_ValueToString::ValueName> getValueNames(HB_View_Interface* bridge, const HB_parameter* parameter)
{
    if (!bridge || !parameter) return {};
    HB_ValueToString::ParameterLookup lookup;
    lookup.context = bridge;
    lookup.getValueStringForValue = [](void* self, int32_t index, HB_ParamValue value, uint32_t options)
    {
        // This cast relies on lookup.context holding the bridge with exactly this pointer type.
        return static_cast<HB_View_Interface*>(self)->getValueStringForValue(index, value,
                                                                            static_cast<int32_t>(options));
    };
    return HB_ValueToString::getValueStringList(lookup, parameter, 0);
}
