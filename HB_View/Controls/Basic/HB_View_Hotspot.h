#pragma once
/* HB_View_Hotspot: the control type "Hotspot", an invisible rectangle of the skin (unless the skin
   gives it a graphic). A click on any hot spot writes, to the debug output, a web page that shows
   the skin's picture as an image map with a marker and a tip box per hot spot; every hot spot
   writes its own parts when the parent broadcasts the image-map pass. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

class HB_View_Hotspot : public HB_ViewControl
{
  public:
    static constexpr HB_AOMessage kMessageImageMap = 105;
    enum ImageMapPart : int32_t
    {
        kPartStyle,
        kPartMarker,
        kPartTip,
    };
    // Where the page's pictures live; empty until a web address is configured.
    static constexpr const char* kImageFolder = "";

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Hotspot(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Hotspot"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;

  private:
    void writePart(int32_t part);
};
