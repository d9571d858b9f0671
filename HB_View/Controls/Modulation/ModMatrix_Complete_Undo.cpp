/*
 * Flattens the matrix into a list of floats before and after an edit, and writes one of the lists
 * back to undo or redo it. The lists carry no parameter numbers: a value is known by its place
 * alone, so snapshot and apply must walk slots, targets and fields in the same order.
 */
#include "Controls/Modulation/ModMatrix_Complete_Undo.h"

#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>

namespace
{

// Unlike ==, this treats a NaN as equal to itself when the bits match, and tells 0.0 from -0.0.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

ModMatrix_Complete_Undo::ModMatrix_Complete_Undo(HB_ViewMan* viewMan) : HB_UndoObject(viewMan, "ModMatrix Complete Undo")
{
}

// A slot with two targets adds 3 + 2 * 7 = 17 values. Without a view interface the list is empty.
ModMatrix_Complete_Undo::Snapshot ModMatrix_Complete_Undo::snapshot() const
{
    Snapshot values;
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (!bridge) return values;
    const HB_View_Modulation::Interface* matrix = bridge->getModMatrixLayout();
    for (int32_t k = 0; k < matrix->getNumSlots(); ++k)
    {
        const ModMatrixSlot& slot = matrix->getSlot(k);
        for (int index = 0; index < ModMatrixSlot::kNumSlotParameters; ++index) values.push_back(slot.getValue(index));
        for (uint32_t t = 0; t < slot.getNumTargets(); ++t)
            for (int field = 0; field < ModMatrixSlot::kNumTargetFields; ++field)
                values.push_back(slot.getTargetValue(field, static_cast<int>(t)));
    }
    return values;
}

bool ModMatrix_Complete_Undo::captureFinalState()
{
    mAfter = snapshot();
    if (mAfter.size() != mBefore.size()) return true;
    // NaN differs from itself under !=, so a NaN on both sides has to be counted as unchanged
    // explicitly.
    for (size_t i = 0; i < mAfter.size(); ++i)
        if (mAfter[i] != mBefore[i] && !(std::isnan(mAfter[i]) && std::isnan(mBefore[i]))) return true;
    return false;
}

void ModMatrix_Complete_Undo::apply(const Snapshot& values)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    HB_View_Modulation::Interface* matrix = bridge->getModMatrixLayout();
    const HB_View_Modulation::GestureGroup gestures(bridge); // the whole snapshot: one host gesture group
    size_t i = 0;
    const auto write = [&](const HB_parameter* p)
    {
        if (i >= values.size()) return;
        // The position advances even when the parameter is missing or already right; otherwise
        // every later value would land on the wrong parameter.
        const float value = values[i++];
        // a value the slot already holds is left alone, so the host sees only what the step changes
        if (p && !sameBits(bridge->getParameterValueBits(p->paramNumber), value)) matrix->write(p, value);
    };
    for (int32_t k = 0; k < matrix->getNumSlots(); ++k)
    {
        const ModMatrixSlot slot(bridge, matrix->getSlot(k).getModule());
        for (int index = 0; index < ModMatrixSlot::kNumSlotParameters; ++index) write(slot.getParameter(index));
        for (uint32_t t = 0; t < slot.getNumTargets(); ++t)
            for (int field = 0; field < ModMatrixSlot::kNumTargetFields; ++field)
                write(slot.getTargetParameter(field, static_cast<int>(t)));
    }
    // Clients are refreshed after the last write, while the gesture group is still open; it closes
    // on leaving the scope.
    HB_View_ModAssigner::refreshAllClients(viewMan);
}
