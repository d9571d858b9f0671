// HB_ViewControl as the target of a modulation source dragged from a source handle: a source
// selector port takes the source's index (one undo step), a modulation target port only names
// its parameter, since the dragging control creates the assignment itself.
#include "Core/Control/HB_ViewControl.h"

#include "Controls/Modulation/HB_View_Modulation.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

namespace
{

constexpr uint32_t kSelectorFlag = kParamFlagModSource;
constexpr uint32_t kTargetFlag = 0x8;
constexpr uint32_t kNoDropExtraFlag = 0x1000; // in the second flag word: never a drop target

bool isSelectorFor(const HB_parameter* p, int32_t index)
{
    return p && (p->flags & kSelectorFlag) && p->hasMappedValue(index);
}

bool isTargetFor(const HB_parameter* p, int32_t index)
{
    return p && (p->flags & kTargetFlag) && p->hasMappedValue(index);
}

// The modulator a drop of the expected kind names; -1 for another kind, no bridge or no such source.
int32_t droppedSource(HB_View_Interface* viewInterface, int kind, int expectedKind, const char* sourceName,
                      int32_t index)
{
    if (kind != expectedKind || !viewInterface) return -1;
    return viewInterface->findModulatorIndex(sourceName, index);
}

} // namespace

bool HB_ViewControl::findModSourceSelectorPort(int kind, const char* sourceName, int32_t index)
{
    const int32_t source = droppedSource(bridge(), kind, kDropOnSelector, sourceName, index);
    if (source < 0) return false;
    for (const Port& port : mPorts)
        if (isSelectorFor(port.parameter, source)) return true;
    return false;
}

bool HB_ViewControl::findModTargetPort(int kind, const char* sourceName, int32_t index)
{
    const int32_t source = droppedSource(bridge(), kind, kDropOnTarget, sourceName, index);
    if (source < 0) return false;
    for (const Port& port : mPorts)
        if (isTargetFor(port.parameter, source) && !(port.parameter->extraFlags & kNoDropExtraFlag)) return true;
    return false;
}

void HB_ViewControl::applyModSourceDrop(int kind, const char* sourceName, int32_t index)
{
    HB_View_Interface* viewInterface = bridge();
    HB_ViewMan* viewMan = getViewMan();
    const int32_t source = droppedSource(viewInterface, kind, kDropOnSelector, sourceName, index);
    if (source < 0 || !viewMan) return;
    for (const Port& port : mPorts)
    {
        const HB_parameter* p = port.parameter;
        if (isSelectorFor(p, source))
        {
            viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Modulation Source", p, this));
            viewInterface->getModMatrixLayout()->write(p, static_cast<float>(source)); // inside a gesture
            return;
        }
        if (isTargetFor(p, source))
        {
            HB_STD::debugPrint("%s doesn't know how to actually handle %s", getName(), sourceName ? sourceName : "");
            return;
        }
    }
}

const HB_parameter* HB_ViewControl::getModTargetParamInfo(int kind, const char* sourceName, int32_t index)
{
    HB_View_Interface* viewInterface = bridge();
    if (kind != kDropOnTarget || !viewInterface) return nullptr;
    const int32_t source = viewInterface->findModulatorIndex(sourceName, index);
    for (const Port& port : mPorts)
    {
        const HB_parameter* p = port.parameter;
        if (p && (p->flags & kTargetFlag) && (source < 0 || p->hasMappedValue(source))) return p;
    }
    return nullptr;
}
