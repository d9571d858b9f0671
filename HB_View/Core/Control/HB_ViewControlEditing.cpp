// HB_ViewControl in the GUI editor: edit mode on a subtree, the selection bits and chain, bounds
// and deletion undo records, the disposal mark and cloning.
#include "Core/Control/HB_ViewControl.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// Shared by every editor window of the process, like the module selector it follows.
int32_t gEditorSelectedModule = -1;

constexpr int kNextModuleOffset = 17; // clone offsets from here on mean "same name, next module"

void copyPropertyValues(HB_ViewControl& from, HB_ViewControl& to)
{
    HB_View_Property::Descriptor source[HB_View_Property::kMaxDescriptors];
    HB_View_Property::Descriptor target[HB_View_Property::kMaxDescriptors];
    const int n = from.getProperties(source);
    const int m = to.getProperties(target);
    for (int i = 0; i < n && i < m; ++i)
    {
        const HB_View_Property::Descriptor &s = source[i], &t = target[i];
        if (!s.value || !t.value || s.type != t.type) continue;
        switch (s.type)
        {
        case HB_View_Property::kFloat: *static_cast<float*>(t.value) = *static_cast<const float*>(s.value); break;
        case HB_View_Property::kInteger:
            *static_cast<int32_t*>(t.value) = *static_cast<const int32_t*>(s.value);
            break;
        case HB_View_Property::kText:
            std::snprintf(static_cast<char*>(t.value), static_cast<size_t>(std::max(t.textCapacity, 1)), "%s",
                          static_cast<const char*>(s.value));
            break;
        case HB_View_Property::kBoolean: *static_cast<bool*>(t.value) = *static_cast<const bool*>(s.value); break;
        default: break;
        }
    }
}

} // namespace

void HB_ViewControl::setEditMode(bool on)
{
    for (HB_ViewControl* c = this; c; c = controlOf(c->getNextSibling()))
    {
        c->mEditFlags = on ? c->mEditFlags | kEditMode : c->mEditFlags & ~kEditMode;
        if (HB_ViewControl* child = controlOf(c->getFirstChild())) child->setEditMode(on);
        c->invalidate();
    }
}

void HB_ViewControl::setSelected(HB_ViewControl**& tail, HB_ViewControl* primary, bool mark, bool clear)
{
    constexpr uint32_t kBoth = kEditSelected | kEditInsideSelected;
    if (clear && (mEditFlags & kBoth))
    {
        invalidate();
        mEditFlags &= ~kBoth;
    }
    if (this == primary)
    {
        mEditFlags |= kEditSelected;
        invalidate();
    }
    if (mark)
    {
        if (!(mEditFlags & kEditInsideSelected)) invalidate();
        mEditFlags |= kEditInsideSelected;
    }
    else if (mEditFlags & kEditInsideSelected)
    {
        mEditFlags &= ~kEditInsideSelected;
        invalidate();
    }
    mNextSelected = nullptr;
    if ((mEditFlags & kBoth) == kEditSelected)
    {
        *tail = this;
        tail = &mNextSelected;
    }
    if (HB_ViewControl* child = controlOf(getFirstChild()))
        child->setSelected(tail, primary, mark || (mEditFlags & kEditSelected), clear);
    if (HB_ViewControl* next = controlOf(getNextSibling())) next->setSelected(tail, primary, mark, clear);
}

void HB_ViewControl::printSelected()
{
    std::printf("selected: %s\n", getName());
    if (mNextSelected) mNextSelected->printSelected();
}

void HB_ViewControl::addEditUndo(const char* name, int kind, bool children, bool siblings)
{
    if (HB_ViewMan* viewMan = getViewMan())
    {
        HB_UndoObject* record = nullptr;
        if (kind == kEditUndoDelete)
            record = new HB_ViewControl_DeleteUndo(this, controlOf(getParent()), controlOf(getPrevSibling()));
        else if (kind == kEditUndoMove || kind == kEditUndoResize)
            record = new HB_ViewControl_BoundsUndo(this, mBounds, kind == kEditUndoResize);
        if (record)
        {
            record->setName(name);
            viewMan->addUndo(record);
        }
    }
    if (HB_ViewControl* child = controlOf(getFirstChild()); children && child)
        child->addEditUndo(name, kind, true, true);
    if (HB_ViewControl* next = controlOf(getNextSibling()); siblings && next)
        next->addEditUndo(name, kind, children, true);
    if (mNextSelected) mNextSelected->addEditUndo(name, kind, false, false);
}

HB_ViewControl* HB_ViewControl::clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_ControlsRegistrar* registry = viewMan ? viewMan->getRegistry() : nullptr;
    const HB_ControlTypeInfo* type = registry && getTypeName() ? registry->findControlTypeInfo(getTypeName()) : nullptr;
    HB_ViewControl* parent = newParent ? newParent : controlOf(getParent());
    if (!type || !type->factory || !parent) return nullptr;
    const HB_Rect rect{getRelativeX() + dx, getRelativeY() + dy, mBounds.w, mBounds.h};
    HB_ViewControl* copy = type->factory(viewMan, &rect);
    if (!copy) return nullptr;
    copy->setVisible(isVisible(), kAllLayers, true);
    for (int i = 0; i < getNumColourSlots() && i < copy->getNumColourSlots(); ++i) copy->setColour(mColours[size_t(i)], i);
    for (int i = 0; i < getNumGraphicSlots() && i < copy->getNumGraphicSlots(); ++i)
        copy->setGraphic(mGraphics[size_t(i)], i);
    parent->addChildControl(copy, mLayerMask, true);
    copy->mEditFlags = mEditFlags;
    copy->mPrototype = this;
    copy->setFlag(kFlagSelectionA, (getFlags() & kFlagSelectionA) != 0);
    copy->setFlag(kFlagNotSaved, (getFlags() & kFlagNotSaved) != 0);
    mEditFlags &= ~kEditSelected; // the copy is the selected one now
    copyPropertyValues(*this, *copy);
    cloneConnections(*copy);
    if (HB_ViewControl* child = controlOf(getFirstChild()); child && !child->clone(true, copy, 0.f, 0.f))
        std::printf("ERROR: couldn't clone child of %s\n", getName());
    copyPropertiesTo(copy);
    if (HB_ViewControl* next = controlOf(getNextSibling()); withSiblings && next) next->clone(true, newParent, 0.f, 0.f);
    if (mNextSelected) mNextSelected->clone(false, nullptr, dx, dy);
    return copy;
}

void HB_ViewControl::cloneConnections(HB_ViewControl& copy)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = bridge();
    if (!viewMan || !viewInterface) return;
    const int32_t offset = viewMan->getEditState().getCloningMode();
    for (int i = 0; i < getNumPorts() && i < copy.getNumPorts(); ++i)
    {
        const HB_parameter* p = mPorts[size_t(i)].parameter;
        if (!p) continue;
        const HB_parameter* target = nullptr;
        if (viewMan->getEditState().isCloneDrag())
            target = p;
        else if (offset > 0 && offset < kNextModuleOffset)
            target = viewInterface->getParamInfo(p->paramNumber + offset, false);
        else if (offset >= kNextModuleOffset && viewInterface->getModuleInfo(p->moduleNumber + 1))
            target = viewInterface->findParameterInModule(p->moduleNumber + 1, p->shortName);
        if (target) copy.connectParameterPort(i, target);
    }
}

void HB_ViewControl::setDisposeFlag(bool on, bool withSiblings)
{
    mEditFlags = on ? mEditFlags | kEditDisposal : mEditFlags & ~kEditDisposal;
    if (HB_ViewControl* child = controlOf(getFirstChild())) child->setDisposeFlag(on, true);
    if (HB_ViewControl* next = controlOf(getNextSibling()); withSiblings && next) next->setDisposeFlag(on, true);
}

void HB_ViewControl::collectControlsOfType(const char* typeName, std::vector<HB_ViewControl*>& list)
{
    for (HB_ViewControl* c = this; c; c = controlOf(c->getNextSibling()))
    {
        if (typeName && c->getTypeName() && std::strcmp(c->getTypeName(), typeName) == 0) list.push_back(c);
        if (HB_ViewControl* child = controlOf(c->getFirstChild())) child->collectControlsOfType(typeName, list);
    }
}

int32_t HB_ViewControl::getEditorSelectedModule()
{
    return gEditorSelectedModule;
}

void HB_ViewControl::setEditorSelectedModule(int32_t module)
{
    gEditorSelectedModule = module;
    if (module > 100)
    {
        std::printf("setEditor_SelectedModule %d\n", module);
        HB_STD::debugPrint("setEditor_SelectedModule %d", module);
        HB_STD::printBacktrace();
    }
}

bool HB_ViewControl::addParameterUndo(int port)
{
    const HB_parameter* p = port >= 0 && port < getNumPorts() ? mPorts[size_t(port)].parameter : nullptr;
    HB_ViewMan* viewMan = getViewMan();
    if (!p || !viewMan) return false;
    const uint32_t kind = p->type & 0xFF;
    const bool undoable = kind == k_int || kind == k_float || kind == k_continuous || kind == k_complex || kind == k_target;
    if (!undoable || (p->flags & (kParamFlagNoUndo | kParamFlagNoKeyboardUndo))) return false;
    viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", port, this));
    return true;
}

HB_ViewControl* HB_ViewControl::findParentRack()
{
    for (HB_ViewControl* c = controlOf(getParent()); c; c = controlOf(c->getParent()))
    {
        const char* type = c->getTypeName();
        if (!type) return nullptr;
        if (std::strcmp(type, "Rack") == 0 || std::strcmp(type, "StackedRack") == 0) return c;
    }
    return nullptr;
}
