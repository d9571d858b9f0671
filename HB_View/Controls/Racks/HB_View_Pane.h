#pragma once
/* HB_View_Pane: the editor's general container control. Skins group the controls of a section in
   panes; the view manager's own top control, "editRootControl", is one, and holds the skin's root
   view. So far a pane is a plain container that fills its "Background" colour when it has one;
   its layers, menus, rack membership and off-screen drawing come with the rest of its family. */

#include "Core/HB_ViewControl.h"

class HB_View_Pane : public HB_ViewControl
{
  public:
    enum ColourSlot : int
    {
        kBackground,
        kBorder,
        kBackHighlight,
        kNumColourSlots,
    };

    HB_View_Pane(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Pane"; }
    void draw(HB_Context* context, const HB_Rect& area) override;
};
