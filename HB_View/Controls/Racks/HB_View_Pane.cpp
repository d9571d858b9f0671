#include "Controls/Racks/HB_View_Pane.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"

#include <cstring>

namespace
{

const HB_Name32 kPaneColourNames[HB_View_Pane::kNumColourSlots] = {"Background", "Border", "BackHighlight",
                                                                   "Tint"};
// the layer's background picture; one slot until the pane has layers
const HB_Name32 kPaneGraphicNames[] = {"PaneBackground"};
const int32_t kLayerMemoryKinds[] = {0, 3}; // an integer, or a meter the pane follows
const HB_PortDescriptor kPanePorts[HB_View_Pane::kNumPorts] = {{0, "LayerMem", 2, kLayerMemoryKinds}};

bool isYesValue(const char* value)
{
    return value != nullptr && std::strcmp(value, "YES") == 0;
}

} // namespace

HB_View_Pane::HB_View_Pane(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Pane");
    setup(0, kNumPorts, kPanePorts, 0, nullptr, kNumColourSlots, kPaneColourNames, 1, kPaneGraphicNames,
          false);
}

void HB_View_Pane::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (HB_Colour* fill = getColour(kBackground))
    {
        context->setColour(fill);
        context->fillRect(getBounds());
    }
}

void HB_View_Pane::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    if (mHideOnInit && withSiblings)
    {
        HB_ViewControl::setVisible(false, layerMask, false);
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->setVisible(on, layerMask, true);
        return;
    }
    HB_ViewControl::setVisible(on, layerMask, withSiblings);
}

void HB_View_Pane::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageViewInitialized && mHideOnInit)
        HB_ViewControl::setVisible(false, kAllLayers, false);
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_View_Pane::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (name == nullptr || !isYesValue(value)) return;
    if (std::strcmp(name, "movable") == 0) mMovable = true;
    if (std::strcmp(name, "hideOnInit") == 0) mHideOnInit = true;
}

void HB_View_Pane::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    if (file == nullptr) return;
    for (const auto& [on, property] : {std::pair{mMovable, "movable"}, std::pair{mHideOnInit, "hideOnInit"}})
        if (on)
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='YES'", getName(), property);
}
