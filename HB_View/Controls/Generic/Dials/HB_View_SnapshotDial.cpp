/*
 * Turns pointer, wheel, script and engine input into two separate states, a continuous dial
 * position and a whole selected snapshot, and draws both. Ring clicks go through snapshotAt to
 * selectSnapshot, which broadcasts the new offsets; drags and wheel steps meet in moveDial, which
 * wraps the position and lets selectNearest follow it while mAutoSelect is on. A snapshot heard on
 * the edit port is parked in mPendingSnapshot by setParameterValue and selected by the next timer
 * call. Lines written by outputControl come back through setProperty and fill the entry list that
 * selectSnapshot walks.
 */
#include "Controls/Generic/Dials/HB_View_SnapshotDial.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace
{

const int32_t kSnapshotFloatKinds[] = {1};
const int32_t kSnapshotMeterKinds[] = {3};
const int32_t kSnapshotIntegerKinds[] = {0};
const HB_PortDescriptor kSnapshotPorts[HB_View_SnapshotDial::kNumPorts] = {
    {0, "SnapshotDial Value", 1, kSnapshotFloatKinds},
    {1, "Snapshot Meter", 1, kSnapshotMeterKinds},
    {2, "Edit Snapshot", 1, kSnapshotIntegerKinds},
};
const HB_Name32 kSnapshotColourNames[HB_View_SnapshotDial::kNumColours] = {"Background", "Border", "Value"};
// Kept in the order of the Graphic enum, whose values draw hands to getGraphic as slots.
const HB_Name32 kSnapshotGraphicNames[HB_View_SnapshotDial::kNumGraphics] = {
    "SnapshotDialBackground", "SnapshotDialValue", "SelectCirc",  "DialCirc",
    "DialHighlite",           "DialDownlite",      "DialMeter"};

constexpr HB_AOMessage kMessageRepointPorts = 69; // value: base parameter id, data: int32 offset
// Longest texts before and after the colon, in characters without the terminator, that
// readEntryProperty accepts.
constexpr size_t kMaxModuleKey = 15, kMaxParameterName = 23;

// Into 0..336 by whole turns (exactly 336 stays); a position that is not finite starts over.
float wrapCircle(float p)
{
    const float circle = HB_View_SnapshotDial::kCirclePixels;
    if (!std::isfinite(p)) return 0.f;
    // fmod keeps the sign of its first argument, so a negative position needs one more turn: -10
    // stays -10 here and becomes 326 below, while 340 becomes 4.
    if (p < 0.f || p > circle) p = std::fmod(p, circle);
    return p < 0.f ? p + circle : p;
}

// A slot without a graphic draws nothing, so any layer may be left out.
void drawGraphic(HB_ViewControl& control, HB_Context* context, int slot, float phase)
{
    if (HB_Graphic* g = control.getGraphic(slot)) g->draw(context, control.getBounds(), nullptr, nullptr, phase, 0.f, 1.f);
}

} // namespace

HB_ViewControl* HB_View_SnapshotDial::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_SnapshotDial(viewMan, bounds);
}

HB_View_SnapshotDial::HB_View_SnapshotDial(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    // The two arrays have no initialiser in the class. -1 marks an empty position, which
    // selectSnapshot skips and walkEntries takes as the end of the list.
    mSnapshotParams.fill(-1);
    mSnapshotOffsets.fill(-1);
    setNumberedName("SnapshotDial");
    setup(0, kNumPorts, kSnapshotPorts, 0, nullptr, kNumColours, kSnapshotColourNames, kNumGraphics,
          kSnapshotGraphicNames, true);
}

// The maximum of the parameter on the value port sets N, so a maximum of 16 gives 16 ring
// positions. A maximum below 1 or NaN fails the test and the previous count stays; the base class
// connects the port in either case.
bool HB_View_SnapshotDial::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (i == kPortValue && parameter)
    {
        // The ring, the selection and the modulo need at least one snapshot.
        if (parameter->maxValue >= 1.f)
            mSnapshotCount = parameter->maxValue;
        else
            HB_STD::debugPrint("SnapshotDial %s: snapshot count %f is below 1, keeping %f", getName(),
                               static_cast<double>(parameter->maxValue), static_cast<double>(mSnapshotCount));
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

const void* HB_View_SnapshotDial::getPortParameterValue(int i)
{
    return i == kPortValue ? &mDialPosition : &mMeterPosition;
}

void HB_View_SnapshotDial::setParameterValue(int i, const void* value)
{
    if (value)
    {
        const float v = *static_cast<const float*>(value);
        // A value that is not finite is dropped because converting it to int32_t would be
        // undefined. A finite one is truncated, 2.9 giving 2, and waits for timer, which ignores
        // negative numbers.
        if (i == kPortValue) mDialPosition = v;
        else if (i == kPortMeter) mMeterPosition = v;
        else if (i == kPortEditSnapshot && std::isfinite(v)) mPendingSnapshot = static_cast<int32_t>(v);
    }
    HB_ViewControl::setParameterValue(i, value);
    invalidate();
}

int32_t HB_View_SnapshotDial::wholeCount() const
{
    // Truncates, so 7.9 counts as 7. The lower limit of 1 keeps the modulo in snapshotAt and
    // selectNearest from dividing by zero.
    return std::max(1, static_cast<int32_t>(mSnapshotCount));
}

bool HB_View_SnapshotDial::isOnRing(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    // Distances are shares of half the width: with a width of 100 the centre reaches about 27
    // pixels out. There is no outer limit, so the corners of the bounds count as ring too.
    return std::hypot(b.x + b.w * 0.5f - p.x, b.y + b.h * 0.5f - p.y) / (b.w * 0.5f) > kCentreShare;
}

int32_t HB_View_SnapshotDial::snapshotAt(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    const float dx = b.x + b.w * 0.5f - p.x, dy = b.y + b.h * 0.5f - p.y;
    // Both differences run from the point to the centre, and taking dx first with -dy puts the
    // jump of atan2 at the top: just right of it a is almost 0, just left of it almost pi.
    const float a = (std::atan2(dx, -dy) + std::numbers::pi_v<float>) * 0.5f; // 0..pi clockwise from the top
    // Adding half a step centres each sector on its position. With N = 8 a point to the right of
    // the centre gives 0.25 * 8 + 0.5 = 2.5, so 2; a point just left of the top gives nearly 8.5,
    // so 8, which the modulo below turns into 0.
    const auto k = static_cast<int32_t>((a / std::numbers::pi_v<float> + 0.5f / mSnapshotCount) * mSnapshotCount);
    return k % wholeCount();
}

void HB_View_SnapshotDial::selectSnapshot(int32_t k)
{
    // Selecting the same snapshot again sends nothing, so an entry added later is first re-pointed
    // when the selection next changes.
    if (k == mCurrentSnapshot) return;
    mCurrentSnapshot = k;
    for (int32_t i = 0; i < mEntryCount; ++i)
    {
        const int32_t base = mSnapshotParams[static_cast<size_t>(i)];
        if (base < 0) continue;
        // The stride times k: copies 100 and 120 give 60 for snapshot 3. An entry without a second
        // copy (-1) gives a negative product for k above 0 and is left alone, while k = 0 gives
        // offset 0.
        int32_t offset = k * (mSnapshotOffsets[static_cast<size_t>(i)] - base);
        if (offset >= 0) broadcastMessage(kFlagControl, kMessageRepointPorts, base, &offset);
    }
    invalidate();
}

void HB_View_SnapshotDial::setAndSend(int port, float v)
{
    setAndSendParameterValue(port, &v);
}

void HB_View_SnapshotDial::recordPortUndo(int port)
{
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan && getParamInfo(port))
        viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", port, this));
}

// On the ring this moves the dial to the snapshot and selects it, whatever mAutoSelect says. In
// the centre the dial returns to 0, and snapshot 0 is selected only while mAutoSelect is on. Both
// undo entries are added before either port changes.
void HB_View_SnapshotDial::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    recordPortUndo(kPortValue);
    recordPortUndo(kPortEditSnapshot);
    if (isOnRing(*p))
    {
        const int32_t k = snapshotAt(*p);
        selectSnapshot(k);
        setAndSend(kPortValue, static_cast<float>(k));
        setAndSend(kPortEditSnapshot, static_cast<float>(k));
        return;
    }
    setAndSend(kPortValue, 0.f);
    if (!mAutoSelect) return;
    selectSnapshot(0);
    setAndSend(kPortEditSnapshot, 0.f);
}

// The context modifier is tested first, so such a press selects nothing. A ring press selects at
// once, leaves the dial position alone and returns false; a press in the centre stores the start
// of a drag and returns true.
bool HB_View_SnapshotDial::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (modifiers & kModifierContext) return showContextMenu(*p);
    if (isOnRing(*p))
    {
        const int32_t k = snapshotAt(*p);
        selectSnapshot(k);
        setAndSend(kPortEditSnapshot, static_cast<float>(k));
        return false;
    }
    mDragY = p->y;
    sendParameterValue(kPortValue, &mDialPosition);
    return true;
}

void HB_View_SnapshotDial::selectNearest()
{
    if (!mAutoSelect) return;
    // Rounds to the nearest position, which relies on moveDial keeping mDialPosition at 0 or
    // above. With N = 8, 7.4 selects 7, while 7.6 rounds to 8 and the modulo makes it 0.
    const int32_t k = static_cast<int32_t>(mDialPosition + 0.5f) % wholeCount();
    selectSnapshot(k);
    setAndSend(kPortEditSnapshot, static_cast<float>(k));
}

void HB_View_SnapshotDial::moveDial(float pixels)
{
    // The position is converted to pixels, moved, wrapped and converted back. With N = 8 one
    // snapshot is 42 pixels, so 7.5 moved by 42 goes from 315 to 357, wraps to 21 and becomes 0.5.
    const float p = wrapCircle(kCirclePixels / mSnapshotCount * mDialPosition + pixels);
    mDialPosition = p / kCirclePixels * mSnapshotCount;
    selectNearest();
    setAndSend(kPortValue, mDialPosition);
}

bool HB_View_SnapshotDial::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const float dy = mDragY - p->y; // up is positive
    // Without this each event would add the whole distance since the press again instead of just
    // its own movement.
    mDragY = p->y;
    moveDial(dy);
    return true;
}

void HB_View_SnapshotDial::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    // The release point counts as one last drag step, so movement since the previous drag event is
    // kept; a null point adds nothing.
    if (p) mouseDrag(p, modifiers);
}

void HB_View_SnapshotDial::mouseWheel(int /*dx*/, int dy, uint32_t modifiers, const vecT<float>* /*p*/, int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    const HB_parameter* value = getParamInfo(kPortValue);
    // While the flag is set further wheel steps add no undo entry, so a run of steps shares one.
    // This method never clears the flag.
    if (value && viewMan && !viewMan->getWheelEditFlag())
    {
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", value, this));
        viewMan->setWheelEditFlag(true);
    }
    const float n = static_cast<float>(dy);
    // A plain step of 1 moves by one whole snapshot; with the fine modifier it moves by one pixel,
    // 1/42 of a snapshot when N = 8.
    moveDial((modifiers & kModifierFine) ? n : n * kCirclePixels / mSnapshotCount);
}

void HB_View_SnapshotDial::timer()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // The meter is polled, and changes of up to 0.01 are ignored because setParameterValue
    // invalidates the control on each call. A NaN from the engine fails the comparison as well.
    if (const HB_parameter* meter = getParamInfo(kPortMeter); meter && bridge)
        if (const auto* v = static_cast<const float*>(bridge->getParameterValue(meter->paramNumber));
            v && std::fabs(*v - mMeterPosition) > 0.01f)
            setParameterValue(kPortMeter, v);
    if (mPendingSnapshot < 0) return;
    // selectSnapshot sends nothing on the edit port, so a number heard there is not echoed.
    selectSnapshot(mPendingSnapshot);
    mPendingSnapshot = -1;
}

void HB_View_SnapshotDial::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    drawGraphic(*this, context, kGraphicBackground, 1.f);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    const float n = mSnapshotCount;
    const int32_t count = wholeCount();
    for (int32_t k = 0; k < count; ++k) drawGraphic(*this, context, kGraphicSelectCirc, static_cast<float>(k) / n);
    for (int32_t k = 0; k < count; ++k)
        if (k != mCurrentSnapshot) drawGraphic(*this, context, kGraphicDialHighlite, static_cast<float>(k) / n);
    drawGraphic(*this, context, kGraphicDialMeter, mMeterPosition / n);
    // This phase spans 0 to 1 from the first to the last snapshot, unlike the k / n of the ring
    // layers: with N = 8, snapshot 7 gives 1. The test avoids a division by zero when N is 1.
    drawGraphic(*this, context, kGraphicDialDownlite, n > 1.f ? static_cast<float>(mCurrentSnapshot) / (n - 1.f) : 0.f);
    drawGraphic(*this, context, kGraphicDialCirc, mDialPosition / n);
}

// --- script lines ---

void HB_View_SnapshotDial::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    const auto line = [&](const char* property, int32_t j, int32_t id)
    {
        // Names are written in place of ids, and readEntryProperty looks them up again. An id
        // without a parameter or module writes no line.
        const HB_parameter* p = bridge->getParamInfo(id, false);
        const HB_ModuleInfo* module = p ? bridge->getModuleInfo(p->moduleNumber) : nullptr;
        if (!module) return;
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='%d' value='%s:%s'", getName(), property, j,
                     module->key, p->shortName);
    };
    for (int32_t j = 0; j < mEntryCount; ++j)
    {
        line("s_parameter", j, mSnapshotParams[static_cast<size_t>(j)]);
        if (mSnapshotOffsets[static_cast<size_t>(j)] > 0) line("s_offset", j, mSnapshotOffsets[static_cast<size_t>(j)]);
    }
}

bool HB_View_SnapshotDial::readEntryProperty(const char* name, int32_t id, const char* value)
{
    const bool isParameter = std::strcmp(name, "s_parameter") == 0;
    if (!isParameter && std::strcmp(name, "s_offset") != 0) return false;
    const char* colon = value ? std::strchr(value, ':') : nullptr;
    // The id is checked before it indexes the arrays, and the value is split at its first colon.
    if (id < 0 || id >= kMaxEntries || !colon || static_cast<size_t>(colon - value) > kMaxModuleKey ||
        std::strlen(colon + 1) > kMaxParameterName)
    {
        HB_STD::debugPrint("SnapshotDial %s: %s id %d value '%s' refused (ids 0 to %d, 'module:parameter')",
                           getName(), name, id, value ? value : "", kMaxEntries - 1);
        return true;
    }
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const std::string module(value, colon);
    const HB_parameter* p = bridge ? bridge->findParameter(module.c_str(), colon + 1) : nullptr;
    const int32_t found = p ? p->paramNumber : -1;
    if (isParameter)
    {
        mSnapshotParams[static_cast<size_t>(id)] = found;
        // The highest id seen sets the count, so lines may come in any order: id 5 alone makes it
        // 6, with -1 in the positions not yet read. A name that is not found is stored as -1 and
        // still counts.
        mEntryCount = std::max(mEntryCount, id + 1);
    }
    else
        mSnapshotOffsets[static_cast<size_t>(id)] = found;
    return true;
}

void HB_View_SnapshotDial::setProperty(const char* name, int32_t id, const char* value)
{
    // The result is ignored, so the base class receives the two entry properties as well.
    if (name) readEntryProperty(name, id, value);
    HB_ViewControl::setProperty(name, id, value);
}
