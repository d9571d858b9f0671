// HB_VST3_Processor's units (one per engine module under the root), the program list behind the
// program parameter, the MIDI-controller assignment, the view (none until the editor comes), the
// component handler and the gain-reduction meter.

#include "HB_VST3_Processor.h"

#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Programs/HB_MidiProgram.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Model/HB_ModuleInfo.h"

#include <algorithm>
#include <cstdio>

using namespace Steinberg;
using namespace Steinberg::Vst;

// Unit 0 is the root and each engine module adds one, so 5 modules give 6; without an engine only
// the root is left.
int32 HB_VST3_Processor::getUnitCount()
{
    return engine ? engine->getNumModules() + 1 : 1;
}

tresult HB_VST3_Processor::getUnitInfo(int32 index, UnitInfo& info)
{
    if (index == 0)
    {
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        copyAsciiToUtf16(info.name, 128, "Root");
        info.programListId = 0;
        return kResultOk;
    }
    // Host index and unit id are the same number, one above the engine's module index: unit 3
    // describes module 2. The index > 0 test keeps a negative index away from getModuleInfo.
    const HB_ModuleInfo* m = engine && index > 0 ? engine->getModuleInfo(index - 1) : nullptr;
    if (!m) return kInvalidArgument;
    info.id = index;
    info.parentUnitId = kRootUnitId;
    copyAsciiToUtf16(info.name, 128, shortModuleName ? m->key : m->longName);
    info.programListId = kNoProgramListId;
    return kResultOk;
}

int32 HB_VST3_Processor::getProgramListCount()
{
    return noProgramParameter ? 0 : 1;
}

tresult HB_VST3_Processor::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (noProgramParameter) return kNotImplemented;
    if (listIndex != 0) return kInvalidArgument;
    info.id = 0;
    copyAsciiToUtf16(info.name, 128, "program");
    // Matches the program parameter: applyParameterChange maps 0.0..1.0 to 0..127, for example 0.5
    // to 64.
    info.programCount = 128;
    return kResultOk;
}

// Names come from the bank selected in the engine, so one index can read differently after a bank
// change; applyParameterChange raises kParamTitlesChanged on controller 0 for that reason. With no
// record, no program table or no match, the answer is a numbered name, such as "Program 5" for
// index 5.
tresult HB_VST3_Processor::getProgramName(ProgramListID, int32 programIndex, String128 name)
{
    if (noProgramParameter) return kNotImplemented;
    if (!name) return kInvalidArgument;
    const HB_InstanceRec* record = engine ? engine->getInstanceRecord() : nullptr;
    if (record && record->programs)
    {
        const int32_t bank = engine->getPrograms().getBankSelect();
        for (const MidiProgram& program : *record->programs)
            if (program.bank == bank && program.program == programIndex)
            {
                // One zeroed byte beyond the name field keeps the text terminated even when a name
                // fills all kNameSize bytes.
                char text[MidiProgram::kNameSize + 1] = {};
                std::copy_n(program.name, MidiProgram::kNameSize, text);
                copyAsciiToUtf16(name, 128, text);
                return kResultOk;
            }
    }
    char text[32];
    std::snprintf(text, sizeof(text), "Program %d", programIndex);
    copyAsciiToUtf16(name, 128, text);
    return kResultOk;
}

tresult HB_VST3_Processor::getProgramInfo(ProgramListID, int32, const char8*, String128)
{
    return kNotImplemented;
}

tresult HB_VST3_Processor::hasProgramPitchNames(ProgramListID, int32)
{
    return kNotImplemented;
}

tresult HB_VST3_Processor::getProgramPitchName(ProgramListID, int32, int16, String128)
{
    return kNotImplemented;
}

tresult HB_VST3_Processor::selectUnit(UnitID unitId)
{
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult HB_VST3_Processor::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId)
{
    unitId = kRootUnitId;
    return kResultOk;
}

tresult HB_VST3_Processor::setUnitProgramData(int32, int32, IBStream*)
{
    return kNotImplemented;
}

// applyParameterChange takes this id apart again, so both must keep the same layout. Controller 7
// on channel 2 sits at 16 * 7 + 2 = 114, and 114 / 16 and 114 % 16 give 7 and 2 back.
tresult HB_VST3_Processor::getMidiControllerAssignment(int32, int16 channel, CtrlNumber controller, ParamID& id)
{
    id = HB_VST3::kMidiControllerIdBase + 16u * static_cast<uint32_t>(static_cast<uint16_t>(controller)) +
         static_cast<uint32_t>(static_cast<uint16_t>(channel));
    return kResultOk;
}

tresult HB_VST3_Processor::setComponentHandler(IComponentHandler* handler)
{
    // Without this early return, setting the same handler again would release it before the new
    // reference is taken, and that release could be the last one.
    if (handler == componentHandler) return kResultOk;
    if (componentHandler) componentHandler->release();
    componentHandler = handler;
    if (componentHandler) componentHandler->addRef();
    return kResultOk;
}

double HB_VST3_Processor::getGainReductionValueInDb()
{
    if (!engine || !engine->hasGainReduction()) return 0.0;
    return std::clamp(static_cast<double>(engine->getGainReductionInDb(1)), -999.0, 0.0);
}
