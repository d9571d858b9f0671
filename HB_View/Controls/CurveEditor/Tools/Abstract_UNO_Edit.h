#pragma once
/* The curve editor's edit tools: every gesture on a curve is carried out by one. The controller
   picks the tool of the current tool chain for what lies under the pointer, tells it the hit and
   the modifiers and drives it with curve positions (X in curve units, Y 0 bottom .. 1 top).

   One gesture: curve set; the curve saved when restoresBeforeDrag; setModifiers; setHitPoint,
   setHitSegment or setHitHandle; mouseDown; per step: restore, mouseDrag, dragTravel, repair;
   at release click (no movement) or mouseUp; repair. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>
#include <string>

namespace UnoSpline
{
struct Array;
}

// What a tool is asked about: the kind of hit under the pointer.
namespace HitKind
{
enum : int32_t
{
    Point = 0,
    Segment = 1,
    Handle = 2,
    MorphVector = 3,
    Background = 4,
    Region = 5,
};
} // namespace HitKind

class Abstract_UNO_Edit
{
  public:
    virtual ~Abstract_UNO_Edit() = default;

    // The cursor and hint the tool offers for a hit kind; null when it offers none.
    virtual const char* getCursorAndHint(int32_t hitKind, std::string& cursorName);
    virtual bool isPointEditor() { return false; }
    virtual bool isSegmentEditor() { return false; }
    virtual bool isHandleEditor() { return false; }
    virtual bool isMorphVectorEditor() { return false; }
    virtual bool isPointMover() { return false; }
    virtual bool reservedQueryA() { return false; }
    virtual bool isSelectionEditor() { return false; }
    virtual bool reservedQueryB() { return false; }
    virtual bool reservedQueryC() { return false; }
    virtual bool isDragEditor() { return false; }
    // The controller's X-only / Y-only lock applies to this tool.
    virtual bool followsAxisLock() { return true; }
    // The controller restores the mouse-down curve before each step: the tool recomputes the
    // whole gesture from it.
    virtual bool restoresBeforeDrag() { return true; }
    virtual void setModifiers(bool shift, bool option)
    {
        shiftHeld = shift;
        optionHeld = option;
    }
    virtual bool mouseDown(vecT<float> /*position*/) { return false; }
    virtual bool mouseDrag(vecT<float> /*position*/) { return false; }
    virtual bool mouseUp(vecT<float> /*position*/) { return false; }
    // Pointer travel since mouse down in units of the view's "Mouse Travel", y up positive.
    virtual bool dragTravel(float /*dx*/, float /*dy*/) { return false; }
    // Released without movement; true when the tool handled it.
    virtual bool click() { return false; }
    virtual bool applyAt(vecT<float> /*position*/) { return true; }
    virtual void setHitPoint(int32_t /*pointIndex*/) {}
    virtual void setHitSegment(int32_t /*firstIndex*/, int32_t /*secondIndex*/, float /*t*/) {}
    // handleKind 2 in handle, 3 out handle, 4 morph vector.
    virtual void setHitHandle(int32_t /*pointIndex*/, int32_t /*handleKind*/) {}
    // In curve units {x, y, width, height}; the controller draws it as feedback.
    virtual bool getFeedbackRect(HB_Rect& /*rect*/) { return false; }
    virtual bool snapsOnMouseDown() { return false; }
    virtual bool snapsOnDrag() { return false; }

    UnoSpline::Array* curve = nullptr; // borrowed: set by the controller before every use
    bool shiftHeld = false, optionHeld = false;
};
