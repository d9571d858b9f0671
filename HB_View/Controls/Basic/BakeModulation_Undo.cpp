/*
 * Works out which parameters a macro modulates, remembers their values and puts them back around
 * the base class's matrix undo. The constructor fixes the parameter list once through
 * collectTargets(), and later reads and writes walk that same list, so the before and after values
 * cover the same parameters in the same order. A target name leads to its modulation source either
 * directly or through the macro table, whose row number doubles as the macro letter.
 */
#include "Controls/Basic/BakeModulation_Undo.h"

#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

struct MacroRow
{
    std::array<const char*, 3> longNames;
    const char* midiParameter;
    const char* sourceName;
};
// The row order is part of the contract: the row number is what macroLetterOf() returns, so
// reordering the rows changes the letters.
const std::array<MacroRow, 4> kMacroRows = {{
    {{"Control A", "ControlA", "Internal Control A"}, "rCA", "CtrlA"},
    {{"Control B", "ControlB", "Internal Control B"}, "rCB", "CtrlB"},
    {{"Control C", "ControlC", "Internal Control C"}, "rCC", "CtrlC"},
    {{"Control D", "ControlD", "Internal Control D"}, "rCD", "CtrlD"},
}};

int rowOfLongName(const std::string& name)
{
    for (size_t row = 0; row < kMacroRows.size(); ++row)
        for (const char* longName : kMacroRows[row].longNames)
            if (name == longName) return static_cast<int>(row);
    return -1;
}

} // namespace

// Tries the MIDI names first and the long names after them, so "rCB" and "ControlB" both give 1.
// The match is exact, including case and spaces.
int BakeModulation_Undo::macroLetterOf(const char* name)
{
    if (!name) return -1;
    for (size_t row = 0; row < kMacroRows.size(); ++row)
        if (std::strcmp(name, kMacroRows[row].midiParameter) == 0) return static_cast<int>(row);
    return rowOfLongName(name);
}

BakeModulation_Undo::BakeModulation_Undo(HB_ViewMan* viewMan, const char* targetLongName)
    : ModMatrix_Complete_Undo(viewMan), mTarget(targetLongName ? targetLongName : "")
{
    // The order matters: collectTargets() needs mTarget and fills mParameters, and readValues()
    // reads just the parameters listed there.
    collectTargets();
    mBefore = readValues();
}

HB_View_Interface* BakeModulation_Undo::bridge() const
{
    HB_ViewMan* viewMan = getViewMan();
    return viewMan ? viewMan->getViewInterface() : nullptr;
}

// The name is looked up as given first; if that fails and it is a macro's long name, the row's
// source name is tried, so "Control B" falls back to "CtrlB". The result is -1 when neither is
// found.
int32_t BakeModulation_Undo::findSourceIndex() const
{
    HB_View_Interface* viewInterface = bridge();
    if (!viewInterface) return -1;
    const int32_t found = viewInterface->findModulatorIndex(mTarget.c_str());
    if (found >= 0) return found;
    const int row = rowOfLongName(mTarget);
    return row < 0 ? -1 : viewInterface->findModulatorIndex(kMacroRows[static_cast<size_t>(row)].sourceName);
}

// One target can be reached through a matrix route and a selector alike; the search keeps it from
// being saved and written twice.
void BakeModulation_Undo::addParameter(int32_t index)
{
    if (index >= 0 && std::find(mParameters.begin(), mParameters.end(), index) == mParameters.end())
        mParameters.push_back(index);
}

void BakeModulation_Undo::collectTargets()
{
    HB_View_Interface* viewInterface = bridge();
    if (!viewInterface) return;
    const int32_t source = findSourceIndex();
    // the matrix routes of the source (every routed source when it has none): their destinations
    if (HB_View_Modulation::Interface* matrix = viewInterface->getModMatrixLayout())
        for (int32_t k = 0; k < matrix->getNumSlots(); ++k)
        {
            const ModMatrixSlot& slot = matrix->getSlot(k);
            const auto routed = static_cast<int32_t>(slot.getValue(ModMatrixSlot::kSource));
            // A slot whose source is 0 or less is passed over. With source at -1 the second test
            // is off, so every routed slot counts.
            if (routed <= 0 || (source >= 0 && routed != source)) continue;
            for (uint32_t t = 0; t < slot.getNumTargets(); ++t)
            {
                const auto dest = static_cast<int32_t>(slot.getTargetValue(ModMatrixSlot::kDest, static_cast<int>(t)));
                if (dest > 0 && viewInterface->getParamInfo(dest, false)) addParameter(dest);
            }
        }
    // selectors of the source: their depth parameter names the modulated target
    for (int32_t i = 0; source >= 0 && i < viewInterface->getNumParameters(); ++i)
    {
        // A selector counts only if it is an integer or target parameter flagged as a modulation
        // source, has a linked name and belongs to a module.
        const HB_parameter* p = viewInterface->getParamInfo(i, false);
        const uint32_t type = p ? p->type & 0xFF : k_complex;
        if (!p || (type != k_int && type != k_target) || !(p->flags & kParamFlagModSource) || !p->linkedName[0] ||
            p->moduleNumber < 0)
            continue;
        const auto* current = static_cast<const float*>(viewInterface->getParameterValue(i));
        if (!current || static_cast<int32_t>(*current) != source) continue;
        // The name is cut at the field's size, so a name that fills the whole array without a
        // terminator is still read within bounds.
        const std::string depthName(p->linkedName, strnlen(p->linkedName, sizeof p->linkedName));
        // Two links are followed inside one module: the selector names its depth parameter, and
        // the depth parameter names the target that is saved.
        const HB_parameter* depth = viewInterface->findParameterInModule(p->moduleNumber, depthName.c_str());
        if (!depth || !depth->linkedName[0]) continue;
        const std::string targetName(depth->linkedName, strnlen(depth->linkedName, sizeof depth->linkedName));
        const HB_parameter* target = viewInterface->findParameterInModule(p->moduleNumber, targetName.c_str());
        if (target && (target->type & 0xFF) != k_complex) addParameter(target->paramNumber);
    }
    if (const int row = rowOfLongName(mTarget); row >= 0)
        if (const HB_parameter* midi = viewInterface->findParameter("MIDI", kMacroRows[static_cast<size_t>(row)].midiParameter))
            addParameter(midi->paramNumber);
}

std::vector<BakeModulation_Undo::ValuePair> BakeModulation_Undo::readValues() const
{
    std::vector<ValuePair> values;
    HB_View_Interface* viewInterface = bridge();
    for (int32_t index : mParameters)
    {
        const auto* current = viewInterface ? static_cast<const float*>(viewInterface->getParameterValue(index)) : nullptr;
        // A parameter whose value cannot be read is recorded as 0, which keeps one pair for each
        // listed index.
        values.emplace_back(index, current ? *current : 0.f);
    }
    return values;
}

void BakeModulation_Undo::writeValues(const std::vector<ValuePair>& values) const
{
    HB_View_Interface* viewInterface = bridge();
    if (!viewInterface) return;
    for (const auto& [index, value] : values) viewInterface->view_setParameter(index, &value);
}

// The base class's answer is dropped on purpose: the bake runs after the commit, so at this point
// nothing need differ yet.
bool BakeModulation_Undo::captureFinalState()
{
    ModMatrix_Complete_Undo::captureFinalState();
    return true;
}

void BakeModulation_Undo::undo()
{
    // the engine bakes after the step was committed: the baked state is what stands now
    ModMatrix_Complete_Undo::captureFinalState();
    mAfter = readValues();
    // The current state has to be captured before this call, which replaces it. The saved values
    // are written last, so they stand over whatever the matrix restore leaves in those parameters.
    ModMatrix_Complete_Undo::undo();
    writeValues(mBefore);
}

// Relies on an earlier undo() having filled mAfter; while it is empty, only the matrix part has an
// effect.
void BakeModulation_Undo::redo()
{
    ModMatrix_Complete_Undo::redo();
    writeValues(mAfter);
}
