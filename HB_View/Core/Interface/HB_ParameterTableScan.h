#pragma once
// What an editor derives from a copy of its engine's parameter table when it reaches the engine
// only through a plug-in format (the Audio Unit and AAX editors), and how their value-text
// requests cross the format's boundary.

#include "Core/Params/HB_ParamValue.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_ValueToString.h"

#include <cstdint>
#include <vector>

struct HB_ParameterTableScan
{
    int32_t numAutomatable = 0;               // automatable and not complex
    const HB_parameter* modulatorBase = nullptr; // the widest modulation-source selector; on equal ranges the later
    std::vector<int32_t> automatableTable;    // published id -> internal index; -1 where no record claims it
};

bool isAutomatableValue(const HB_parameter& info); // automatable and not complex
HB_ParameterTableScan scanParameterTable(const HB_parameter* table, int32_t count);

// The tagged value a value-text request carries: whole (rounded) for integer parameters.
HB_ParamValue remoteTaggedValue(const HB_parameter& info, float value);
// A value text handed back by the unit: each field cut at its end, since the unit may fill it whole.
void terminateRemoteValueString(HB_ValueToString::ValueString& text);
