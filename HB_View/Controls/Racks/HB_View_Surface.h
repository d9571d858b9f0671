#pragma once
/* HB_View_Surface: the control type "Surface". Placed in a pane, it paints its "SurfaceBackground"
   graphic over the parent's whole area and marks that area as one drawing surface (flag 0x4000),
   so an off-screen pane always renders it into its buffer. It can hold an off-screen context of
   its own that covers the parent in units (no GUI scale) and follows the parent's size and place
   on every move. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <memory>

class HB_View_Surface : public HB_ViewControl
{
  public:
    static constexpr uint32_t kFlagSurface = 0x4000;

    HB_View_Surface(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Surface() override;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Surface"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void draw(HB_Context* context, const HB_Rect& area) override;
    void boundsChanged() override;
    bool canWriteScript() const override { return true; }

    virtual void addOffScreenContext();
    HB_Context* getOffScreenContext() const { return mOffscreenContext.get(); }

    // stored and written back; no drawing step reads them
    int32_t compositing = 0; // "switch blendmode", "offscreen buffer", "live drawing"
    int32_t blendMode = 0;
    bool keepOffscreenCached = true;

  private:
    std::unique_ptr<HB_Context> mOffscreenContext;
};
