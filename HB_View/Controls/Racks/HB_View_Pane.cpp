#include "Controls/Racks/HB_View_Pane.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"

namespace
{

const HB_Name32 kPaneColourNames[HB_View_Pane::kNumColourSlots] = {"Background", "Border", "BackHighlight"};

} // namespace

HB_View_Pane::HB_View_Pane(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Pane");
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kPaneColourNames, 0, nullptr, false);
}

void HB_View_Pane::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (HB_Colour* fill = getColour(kBackground))
    {
        context->setColour(fill);
        context->fillRect(getBounds());
    }
}
