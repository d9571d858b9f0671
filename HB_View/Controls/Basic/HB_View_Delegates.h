#pragma once
/* The delegate interfaces through which a view that owns basic controls (module selector, tag
   filter, preset browser and inspector, groups, direction pad, stacked rack) takes over part of
   their input. The owner stores a pointer to itself in the control's delegate field; the control
   offers the matching events to it first. The interfaces have no base and no data, and a control
   never owns its delegates: the owner outlives the controls it delegates for.

   Mouse and modifier flags: 1 Shift, 2 context click, 4 Option, 8 Command. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>

class HB_ViewControl;
class HB_View_Header;

class HB_View_MenuDelegate
{
  public:
    static constexpr uint32_t kHandled = 0x1;  // the delegate dealt with the press
    static constexpr uint32_t kResult = 0x100; // what the control's mouseDown then answers
    // Two flags packed in 16 bits: kHandled and kResult.
    virtual uint32_t menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags) = 0;

    // A control's mouseDown asks this first: true when the delegate took the press, with the
    // answer the control's mouseDown gives in result. A null delegate takes nothing.
    static bool offerPress(HB_View_MenuDelegate* delegate, HB_ViewControl* control, vecT<float> point,
                           uint32_t flags, bool& result)
    {
        if (!delegate) return false;
        const uint32_t answer = delegate->menuDelegate_performMenu(control, &point, flags) & 0xFFFFu;
        if (!(answer & kHandled)) return false;
        result = (answer & kResult) != 0;
        return true;
    }

  protected:
    ~HB_View_MenuDelegate() = default; // never deleted through the interface
};

class HB_View_MouseDelegate
{
  public:
    virtual void mouseDelegate_doubleClick(HB_ViewControl* control, const vecT<float>* point, uint32_t flags) = 0;
    virtual bool mouseDelegate_mouseDown(HB_ViewControl* control, const vecT<float>* point, uint32_t flags) = 0;
    // The drag cursor mode the drag wants.
    virtual int mouseDelegate_mouseDrag(HB_ViewControl* control, const vecT<float>* point) = 0;
    virtual void mouseDelegate_mouseUp(HB_ViewControl* control, const vecT<float>* point) = 0;
    virtual void mouseDelegate_mouseWheel(HB_ViewControl* control, int dx, int dy, uint32_t flags,
                                          const vecT<float>* point, int phase) = 0;

  protected:
    ~HB_View_MouseDelegate() = default; // never deleted through the interface
};

class HB_View_KeyDelegate
{
  public:
    virtual bool keyDelegate_handleKey(HB_ViewControl* control, int32_t character, uint32_t modifiers) = 0;

  protected:
    ~HB_View_KeyDelegate() = default; // never deleted through the interface
};

class HB_View_ProgressDelegate
{
  public:
    // 0 nothing done, 1 or more complete.
    virtual float progressDelegate_getProgress(HB_ViewControl* control) = 0;

  protected:
    ~HB_View_ProgressDelegate() = default; // never deleted through the interface
};

class HB_EnflateListener
{
  public:
    virtual void enflateChanged(HB_View_Header* header) = 0;

  protected:
    ~HB_EnflateListener() = default; // never deleted through the interface
};

class HB_TextInputDelegate
{
  public:
    virtual void textInputEnded(HB_ViewControl* control, const char* text, bool cancelled) = 0;

  protected:
    ~HB_TextInputDelegate() = default; // never deleted through the interface
};
