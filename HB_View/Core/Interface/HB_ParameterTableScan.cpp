/*
 * Reads a parameter table in two passes, first counting and choosing the modulation base, then
 * mapping published ids to table positions, and prepares values and texts that cross the format's
 * boundary.
 */
#include "Core/Interface/HB_ParameterTableScan.h"

#include <cmath>

bool isAutomatableValue(const HB_parameter& info)
{
    return (info.type & 0xFF) != k_complex && (info.flags & kParamFlagAutomatable) != 0;
}

// The result's modulatorBase points into the table, so the table must outlive the scan.
HB_ParameterTableScan scanParameterTable(const HB_parameter* table, int32_t count)
{
    HB_ParameterTableScan scan;
    for (int32_t index = 0; index < count; ++index)
    {
        const HB_parameter& info = table[index];
        if ((info.type & 0xFF) == k_complex) continue;
        if (isAutomatableValue(info)) ++scan.numAutomatable;
        const HB_parameter* base = scan.modulatorBase;
        // A later range replaces the base when it encloses it: after 0..40, 0..60 takes over, but
        // 10..90 does not.
        if ((info.type & 0xFF) == k_int && (info.flags & kParamFlagModSource) &&
            (!base || (info.minValue <= base->minValue && info.maxValue >= base->maxValue)))
            scan.modulatorBase = &info;
    }
    // The size needs the finished count, hence the second loop.
    scan.automatableTable.assign(static_cast<size_t>(scan.numAutomatable), -1);
    for (int32_t index = 0; index < count; ++index)
    {
        const HB_parameter& info = table[index];
        // a published id outside the table is the sender's fault: skipped, never written past the end
        if (isAutomatableValue(info) && info.publishedNumber >= 0 && info.publishedNumber < scan.numAutomatable)
            scan.automatableTable[static_cast<size_t>(info.publishedNumber)] = index;
    }
    return scan;
}

HB_ParamValue remoteTaggedValue(const HB_parameter& info, float value)
{
    // Halves round away from zero: 2.5 becomes 3, -2.5 becomes -3.
    if ((info.type & 0xFF) == k_int) return HB_ParamValue::fromInt(static_cast<int32_t>(std::lround(value)));
    return HB_ParamValue::fromFloat(value);
}

void terminateRemoteValueString(HB_ValueToString::ValueString& text)
{
    // Each field must have room for kMaxTextLength characters plus this terminator.
    for (char* field : {text.value, text.unit, text.format})
        field[HB_ValueToString::ValueString::kMaxTextLength] = 0;
}
