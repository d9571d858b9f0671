// The defaults of what the engine offers hosts beside its parameters: no short names, NKS groups
// or filters, no controller layouts, and host modulation that does nothing.

#include "Engine/Manager/HB_HostPages.h"

#include "Engine/Manager/HB_ControllerLayoutPage.h"

HB_HostPages::ShortParameterNames HB_HostPages::getShortParameterNames()
{
    return {};
}

// ---------------------------------------------------------------------------------------------
// Controller layouts for hosts

void HB_HostPages::getControllerLayoutPages(int32_t, int32_t, std::vector<HB_ControllerLayoutPage>&)
{
}

// The list is neither filled nor cleared, so pages a caller already put into it survive the call.
void HB_HostPages::getNKSControllerPages(int32_t, int32_t, std::vector<HB_ControllerLayoutPage>&)
{
}

HB_HostPages::ControllerAssignments HB_HostPages::getControllerAssignments()
{
    return {};
}

HB_HostPages::NKSGroups HB_HostPages::getNKSGroups()
{
    return {};
}

// An empty map restricts nothing, because a module without an entry keeps all its parameters.
HB_HostPages::NKSParameterFilter HB_HostPages::getNKSParameterFilter()
{
    return {};
}

nks::metadata::ParameterInfoMap HB_HostPages::adjustNKSParameterInfo(nks::metadata::ParameterInfoMap info)
{
    // The by-value parameter is moved into the result, so passing the map through costs no second
    // copy.
    return info;
}

HB_HostPages::ControllerExtras HB_HostPages::getControllerExtras()
{
    return {};
}

HB_HostPages::ControllerAssignments HB_HostPages::adjustControllerMap(const ControllerAssignments& map)
{
    // Returns a copy; the caller's map stays untouched even when an override changes the result.
    return map;
}

// ---------------------------------------------------------------------------------------------
// Host modulation

void HB_HostPages::setHostModulation(int32_t parameterIndex, bool published, int16_t channel, int16_t key,
                                     int32_t timeStamp, float value, int32_t noteId)
{
    // The call is virtual and passes all arguments unchanged, so a product that overrides only
    // applyHostModulation still receives what arrives here.
    applyHostModulation(parameterIndex, published, channel, key, timeStamp, value, noteId);
}

void HB_HostPages::applyHostModulation(int32_t, bool, int16_t, int16_t, int32_t, float, int32_t)
{
}

// Not routed through setHostModulation: a product that wants per-note events has to override this
// one as well.
void HB_HostPages::setParameterValuePerNote(int32_t, bool, int16_t, int16_t, int32_t, float, int32_t)
{
}
