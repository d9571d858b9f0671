#pragma once
/* HB_CocoaViewInterface: the Audio Unit bridge of an editor that lives in the host's view. It adds
   what only that view can do: resizing it and naming it. The view owns the interface; the
   interface never touches the view in its destructor. */

#include "HB_AU_View_Interface.h"

// What the interface needs of the host's editor view.
class HB_AU_HostView
{
  public:
    struct Frame
    {
        float x, y, width, height;
    };
    virtual ~HB_AU_HostView() = default;
    virtual Frame getFrame() const = 0;
    // A new frame: the view replaces its tracking area and redraws the whole new area.
    virtual void setFrame(const Frame& frame) = 0;
    // The height the view flips its coordinates with.
    virtual void setResized(float height) = 0;
};

class HB_CocoaViewInterface : public HB_AU_View_Interface
{
  public:
    HB_CocoaViewInterface(HB_AU_HostView* view, AudioUnit unit) : HB_AU_View_Interface(unit), hostView(view) {}

    // A new size with the origin kept; the flip height follows.
    void resize(float width, float height) override;
    void* getNativeView() override { return hostView; }

  private:
    HB_AU_HostView* hostView; // borrowed: the view owns this interface
};
