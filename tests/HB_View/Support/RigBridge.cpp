/*
 * Logs parameter gestures as text and finds parameter numbers by short name in the inherited
 * table.
 */
#include "Support/RigBridge.h"

#include <cstring>

void RigBridge::setParameterGesture(int32_t index, bool begin)
{
    const HB_parameter* info = getParamInfo(index, false);
    // An index outside the table is logged as its number, as in "begin 99".
    gestures.push_back(std::string(begin ? "begin " : "end ") + (info ? info->shortName : std::to_string(index)));
}

int32_t RigBridge::indexOf(const char* parameterName) const
{
    for (const HB_parameter& p : parameters)
        if (std::strcmp(p.shortName, parameterName) == 0) return p.paramNumber;
    return -1;
}
