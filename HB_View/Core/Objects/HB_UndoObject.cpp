#include "Core/Objects/HB_UndoObject.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManInfoRecords.h"

#include <cmath>
#include <cstring>

HB_UndoObject::HB_UndoObject(HB_ViewMan* viewMan, const char* name) : HB_GuiObject(viewMan)
{
    mClassFlags = kUndoClassFlags;
    setName(name);
}

void HB_UndoObject::captureInitialStates(HB_UndoObject* object, bool alone)
{
    for (; object; object = alone ? nullptr : object->next())
    {
        object->captureInitialState();
        captureInitialStates(object->firstChild(), false);
    }
}

bool HB_UndoObject::captureFinalStates(HB_UndoObject* object, bool alone)
{
    bool changed = false;
    for (; object; object = alone ? nullptr : object->next())
    {
        changed |= object->captureFinalState();
        changed |= object->mChanged;
        changed |= captureFinalStates(object->firstChild(), false);
    }
    return changed;
}

void HB_UndoObject::undoAll(HB_UndoObject* object, bool alone)
{
    for (; object; object = alone ? nullptr : object->next())
    {
        object->undo();
        undoAll(object->firstChild(), false);
        object->mApplied = false;
    }
}

void HB_UndoObject::redoAll(HB_UndoObject* object, bool alone)
{
    for (; object; object = alone ? nullptr : object->next())
    {
        object->redo();
        redoAll(object->firstChild(), false);
        object->mApplied = true;
    }
}

bool HB_UndoObject::refersToAny(const HB_UndoObject* object, const HB_ViewControl* control)
{
    for (; object; object = object->next())
        if (object->refersTo(control) || refersToAny(object->firstChild(), control)) return true;
    return false;
}

HB_UndoObject* HB_UndoObject::findLastApplied(HB_UndoObject* head)
{
    if (!head || !head->mApplied) return nullptr;
    while (head->next() && head->next()->mApplied)
        head = head->next();
    return head;
}

HB_UndoObject* HB_UndoObject::findFirstUnapplied(HB_UndoObject* head)
{
    while (head && head->mApplied)
        head = head->next();
    return head;
}

// --- parameters ---

namespace
{

bool isDataParameter(const HB_parameter* p)
{
    return p && (p->type & 0xFF) == k_complex;
}

bool isValueParameter(const HB_parameter* p)
{
    const uint32_t type = p ? p->type & 0xFF : 0xFF;
    return type == k_int || type == k_float || type == k_continuous || type == k_target;
}

size_t dataSize(const HB_parameter* p)
{
    return p->maxValue > 0.f ? static_cast<size_t>(p->maxValue) : 0;
}

} // namespace

HB_ViewControl_ParameterUndo::HB_ViewControl_ParameterUndo(HB_ViewMan* viewMan, const char* name,
                                                           const HB_parameter* description,
                                                           HB_ViewControl* owner)
    : HB_UndoObject(viewMan, name), mDescription(description), mOwner(owner)
{
    mBefore = readEngine();
}

HB_View_Interface* HB_ViewControl_ParameterUndo::bridge() const
{
    return getViewMan() ? getViewMan()->getViewInterface() : nullptr;
}

HB_ViewControl_ParameterUndo::Snapshot HB_ViewControl_ParameterUndo::readEngine() const
{
    Snapshot s;
    HB_View_Interface* b = bridge();
    const void* current = b && mDescription ? b->getParameterValue(mDescription->paramNumber) : nullptr;
    if (!current) return s;
    if (isValueParameter(mDescription))
    {
        s.present = true;
        s.value = *static_cast<const float*>(current);
    }
    else if (isDataParameter(mDescription) && dataSize(mDescription) > 0)
    {
        s.present = true;
        const auto* bytes = static_cast<const uint8_t*>(current);
        s.data.assign(bytes, bytes + dataSize(mDescription));
    }
    return s;
}

bool HB_ViewControl_ParameterUndo::captureFinalState()
{
    if (!mDescription) return false;
    if (isDataParameter(mDescription))
    {
        if (dataSize(mDescription) == 0) return false;
        Snapshot after = readFinal();
        if (!after.present || after.data == mBefore.data) return false;
        mAfter = std::move(after);
        return true;
    }
    if (!isValueParameter(mDescription)) return (mDescription->type & 0xFF) != k_meter;
    mAfter = readFinal();
    return mAfter.value != mBefore.value || std::isnan(mAfter.value) || std::isnan(mBefore.value);
}

void HB_ViewControl_ParameterUndo::apply(const Snapshot& snapshot)
{
    HB_View_Interface* b = bridge();
    if (b && mDescription && snapshot.present)
    {
        if (isDataParameter(mDescription))
            b->view_setParameter(mDescription->paramNumber, snapshot.data.data());
        else
        {
            // the host takes an undo or redo as an edit of its own: one gesture around the value
            b->setParameterGesture(mDescription->paramNumber, true);
            b->view_setParameter(mDescription->paramNumber, &snapshot.value);
            b->setParameterGesture(mDescription->paramNumber, false);
        }
    }
    if (mOwner) mOwner->showOrAskParent();
}

const char* HB_ViewControl_ParameterUndo::getTarget()
{
    return mDescription ? mDescription->longName : nullptr;
}

namespace
{

const HB_parameter* portParameter(HB_ViewControl* control, int port)
{
    const HB_ControlPort* p = control ? control->getPort(port) : nullptr;
    return p ? p->parameter : nullptr;
}

} // namespace

HB_ViewControl_ParameterUndoPort::HB_ViewControl_ParameterUndoPort(HB_ViewMan* viewMan, const char* name,
                                                                   int port, HB_ViewControl* control)
    : HB_ViewControl_ParameterUndo(viewMan, name, portParameter(control, port), control), mPort(port)
{
}

HB_ViewControl_ParameterUndoPort::Snapshot HB_ViewControl_ParameterUndoPort::readFinal() const
{
    const HB_ControlPort* port = mOwner ? mOwner->getPort(mPort) : nullptr;
    if (!port || !isValueParameter(mDescription)) return readEngine();
    Snapshot s;
    s.present = true;
    s.value = port->value;
    return s;
}

// --- whole state ---

HB_ViewControl_StateUndo::HB_ViewControl_StateUndo(HB_ViewMan* viewMan, const char* name,
                                                   HB_ViewControl* /*control*/)
    : HB_UndoObject(viewMan, name)
{
    HB_STD::debugPrint("HB_ViewControl_StateUndo %s", getName());
}

std::vector<uint8_t> HB_ViewControl_StateUndo::captureState() const
{
    // the "Presets" list's folder, name and suffix join the state once the preset list model exists
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    return bridge ? bridge->getStateInfo("Presets") : std::vector<uint8_t>{};
}

void HB_ViewControl_StateUndo::captureInitialState()
{
    if (getViewMan()) mBefore = captureState();
}

bool HB_ViewControl_StateUndo::captureFinalState()
{
    mAfter = captureState();
    return !mAfter.empty() && mAfter != mBefore; // a refused load leaves the state as it was
}

void HB_ViewControl_StateUndo::apply(const std::vector<uint8_t>& state)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge || state.empty()) return;
    bridge->setStateInfo(state.data(), static_cast<int32_t>(state.size()), "Presets", 0);
    viewMan->getInfoRecords().raisePresetParameterFlag();
}

// --- bounds ---

HB_ViewControl_BoundsUndo::HB_ViewControl_BoundsUndo(HB_ViewControl* control, const HB_Rect& before,
                                                     bool resize)
    : HB_UndoObject(control ? control->getViewMan() : nullptr, "Bounds"), mControl(control), mBefore(before),
      mAfter(before), mResize(resize)
{
}

bool HB_ViewControl_BoundsUndo::captureFinalState()
{
    if (!mControl) return false;
    mAfter = mControl->getBounds();
    return mAfter.x != mBefore.x || mAfter.y != mBefore.y || mAfter.w != mBefore.w || mAfter.h != mBefore.h;
}

void HB_ViewControl_BoundsUndo::moveBack(const HB_Rect& target)
{
    if (!mControl) return;
    const HB_Rect& current = mControl->getBounds();
    const float dx = target.x - current.x, dy = target.y - current.y;
    if (mResize)
        mControl->setBounds(false, -dx, -dy, target.w - current.w + dx, target.h - current.h + dy);
    else
        mControl->moveBy(false, false, dx, dy);
}

// --- deletion ---

HB_ViewControl_DeleteUndo::HB_ViewControl_DeleteUndo(HB_ViewControl* control, HB_ViewControl* parent,
                                                     HB_ViewControl* previous)
    : HB_UndoObject(control ? control->getViewMan() : nullptr, "Delete"), mControl(control), mParent(parent),
      mPrevious(previous)
{
}

HB_ViewControl_DeleteUndo::~HB_ViewControl_DeleteUndo()
{
    if (mOwnsControl) delete mControl;
}

bool HB_ViewControl_DeleteUndo::captureFinalState()
{
    if (!mControl) return false;
    mControl->unlink();
    mControl->setEditFlags(mControl->getEditFlags() | HB_ViewControl::kEditDisposal);
    mOwnsControl = true;
    if (mParent) mParent->invalidate();
    return true;
}

void HB_ViewControl_DeleteUndo::undo()
{
    if (!mControl || !mOwnsControl) return;
    if (mPrevious)
        mControl->insertAfter(mPrevious);
    else if (mParent && mParent->getFirstChild())
        mControl->insertBefore(mParent->getFirstChild());
    else if (mParent)
        mParent->add(mControl);
    mOwnsControl = false;
    mControl->setEditFlags(mControl->getEditFlags() & ~HB_ViewControl::kEditDisposal);
    mControl->invalidate();
}

bool HB_ViewControl_DeleteUndo::refersTo(const HB_ViewControl* control) const
{
    // the owned control goes with this object; only its old neighbours can go before it
    return control == mParent || control == mPrevious || (control == mControl && !mOwnsControl);
}
