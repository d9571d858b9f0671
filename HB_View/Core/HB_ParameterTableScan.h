#pragma once
// What an editor derives from a copy of its engine's parameter table when it reaches the engine
// only through a plug-in format (the Audio Unit and AAX editors).

#include "Core/HB_Types.h"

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
