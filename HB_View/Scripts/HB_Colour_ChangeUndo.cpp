/*
 * Records one colour's state before and after a change and writes either back on undo or redo. The
 * state before is taken in the constructor, so the record must exist before the colour is changed,
 * and captureFinalState belongs after the change. Later access to the colour goes through
 * getLiveTarget, which turns a destroyed colour into null.
 */
#include "Scripts/HB_Colour_ChangeUndo.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_ColourLife.h"

namespace
{
constexpr HB_AOMessage kColourChangedMessage = 57;
}

HB_Colour_ChangeUndo::HB_Colour_ChangeUndo(HB_Colour* target, const char* title)
    : HB_UndoObject(target ? target->getViewMan() : nullptr, title), mTarget(target)
{
    // With a null target the life token stays empty, which counts as expired, so captureFinalState
    // returns false and restore merely logs.
    if (!target) return;
    mTargetLife = HB_ColourLife::getToken(*target);
    mBefore = take(*target);
    mAfter = mBefore;
}

HB_Colour* HB_Colour_ChangeUndo::getLiveTarget() const
{
    return mTargetLife.expired() ? nullptr : mTarget;
}

void HB_Colour_ChangeUndo::captureInitialState()
{
    // the state before is taken at construction: the caller changes the colour only afterwards
}

HB_Colour_ChangeUndo::Snapshot HB_Colour_ChangeUndo::take(const HB_Colour& colour)
{
    Snapshot s;
    colour.getRGBA(&s.red, &s.green, &s.blue, &s.alpha);
    s.rotation = colour.getGradientType();
    s.name = colour.getName();
    s.listed = colour.getSelectionFlag();
    s.saved = colour.isOutputEnabled();
    s.hue = colour.getHue();
    s.saturation = colour.getSaturation();
    s.value = colour.getValue();
    s.location = colour.getLocation();
    return s;
}

bool HB_Colour_ChangeUndo::captureFinalState()
{
    const HB_Colour* target = getLiveTarget();
    if (!target) return false;
    mAfter = take(*target);
    const Snapshot& b = mBefore;
    const Snapshot& a = mAfter;
    return b.red != a.red || b.green != a.green || b.blue != a.blue || b.alpha != a.alpha || b.name != a.name ||
           b.listed != a.listed || b.saved != a.saved;
}

void HB_Colour_ChangeUndo::restore(const Snapshot& s)
{
    HB_Colour* target = getLiveTarget();
    if (!target)
    {
        HB_STD::debugPrint("colour undo '%s': the colour is gone", getName());
        return;
    }
    target->setRGBA(s.red, s.green, s.blue, s.alpha);
    target->setGradientType(s.rotation);
    target->setName(s.name);
    target->setSelectionFlags(s.listed, !s.saved, false);
    // The stored values are written after the channels and not derived from them, because a grey
    // has no hue to derive.
    HB_ColourLife::setStoredHSV(*target, s.hue, s.saturation, s.value);
    target->setLocation(s.location);
    // Sent last so that listeners find the whole state restored.
    target->broadcastMessage(0, kColourChangedMessage, 0, target);
}
