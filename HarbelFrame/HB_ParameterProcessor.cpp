/*
 * Constructs the base of parameter processors, storing the link to its predecessor, and reports no
 * process function.
 */
#include "HB_ParameterProcessor.h"

HB_ParameterProcessor::HB_ParameterProcessor(HB_AudioMan* owner, const char* name,
                                             HB_ParameterProcessor* previous)
    : HB_AudioObject(owner, name), mPrevious(previous)
{
}

HB_ProcessFunction HB_ParameterProcessor::getProcessFunction(globalData*)
{
    return nullptr; // never run as a module
}
