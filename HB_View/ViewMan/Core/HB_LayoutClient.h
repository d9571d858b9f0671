#pragma once
// Something that lays itself out again before a repaint (the module selector, the preset
// inspector, the tag filter); registered with the view manager for its whole life. The tick calls
// the clients only after one of them asked (HB_ViewMan::askForLayoutPass) or came: an idle tick
// reads no client. Each asks when it marks work for its layout, and asks again when that work has
// to wait (no context yet).

class HB_ViewMan;

class HB_LayoutClient
{
  public:
    virtual void layoutBeforeRepaint() = 0;

  protected:
    ~HB_LayoutClient() = default; // never deleted through this interface
    static void askForLayout(HB_ViewMan* viewMan); // of its next pass; none: nothing to ask
};
