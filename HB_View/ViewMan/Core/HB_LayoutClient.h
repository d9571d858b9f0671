#pragma once
// Something that lays itself out again before every repaint (the module selector, the preset
// inspector, the tag filter); registered with the view manager for its whole life.

class HB_LayoutClient
{
  public:
    virtual void layoutBeforeRepaint() = 0;

  protected:
    ~HB_LayoutClient() = default; // never deleted through this interface
};
