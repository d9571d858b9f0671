// The view manager's side of a control's edit menu: what the menu asks of the editor as a whole.

#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Core/Control/HB_ViewControl.h"
#include "Scripts/HB_View_ControlsRegistrar.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{

// Indexes both kGenericTypes and the last-made controls in buildModuleParameterControls, so the
// order must match the type names; kGenericKinds is the count and stays last.
enum GenericKind
{
    kGenericKnob,
    kGenericButton,
    kGenericDisplay,
    kGenericKinds
};
constexpr const char* kGenericTypes[kGenericKinds] = {"Knob", "Button On-Off", "Display"};
constexpr uint32_t kNotShownFlags = kParamFlagPresetOnly | kParamFlagHidden;
constexpr float kGenericMargin = 12.f;

// Which generic control shows a parameter; none for meters, data blocks and targets.
std::optional<GenericKind> genericKindOf(HB_View_Interface& bridge, const HB_parameter& p)
{
    // The low byte holds the parameter's type; higher bits are masked off before comparing.
    const uint32_t type = p.type & 0xFF;
    if (type == k_float || type == k_continuous) return kGenericKnob;
    if (type != k_int) return std::nullopt;
    // An integer from 0 to 1 is a button only if its value 1 reads "On". A 0 to 1 choice with
    // other texts becomes a display, so its texts can be seen.
    if (p.minValue == 0.f && p.maxValue == 1.f &&
        std::strcmp(bridge.getValueStringForValue(p.paramNumber, HB_ParamValue::fromInt(1), 0).value, "On") == 0)
        return kGenericButton;
    return kGenericDisplay;
}

// Left to right from the margin; a control that would pass the right margin opens a new row
// below the tallest control placed so far.
struct GenericLayout
{
    float width;
    float x = kGenericMargin, y = kGenericMargin, tallest = 0.f;

    // With width 200 and controls of 60 by 40, the first two go to x 12 and 84. The third would
    // end at 156 + 60 = 216, past 188, so it goes to x 12, y 12 + 40 + 24 = 76. The test on x
    // keeps a control wider than the container from opening another row when it is already first
    // in one.
    HB_Rect place(float w, float h)
    {
        if (x > kGenericMargin && x + w > width - kGenericMargin)
        {
            x = kGenericMargin;
            y += tallest + 24.f;
        }
        const HB_Rect rect{x, y, w, h};
        x += w + kGenericMargin;
        tallest = std::max(tallest, h);
        return rect;
    }
};

} // namespace

// Fills the container with a generic control for each showable parameter of the module. The first
// of a kind comes from the registered factory; later ones are cloned from the latest of that kind.
void HB_ViewMan::buildModuleParameterControls(HB_ViewControl* container, int32_t module)
{
    if (!container || !mViewInterface || !mRegistry) return;
    GenericLayout layout{container->getBounds().w};
    HB_ViewControl* last[kGenericKinds] = {};
    const int32_t count = mViewInterface->getNumParameters();
    for (int32_t i = 0; i < count; ++i)
    {
        HB_STD::debugPrint("ParamID %d", i);
        const HB_parameter* p = mViewInterface->getParamInfo(i, false);
        if (!p || (p->flags & kNotShownFlags) != 0 || p->moduleNumber != module) continue;
        HB_STD::debugPrint("Parameter %s", p->shortName);
        const std::optional<GenericKind> kind = genericKindOf(*mViewInterface, *p);
        const HB_ControlTypeInfo* type = kind ? mRegistry->findControlTypeInfo(kGenericTypes[*kind]) : nullptr;
        if (!type || !type->factory) continue;
        const HB_Rect rect = layout.place(type->defaultWidth, type->defaultHeight);
        HB_ViewControl* control = nullptr;
        // clone takes an offset, not a position, so the model's own place is subtracted from the
        // target rectangle.
        if (HB_ViewControl* model = last[*kind])
            control = model->clone(false, container, rect.x - model->getRelativeX(), rect.y - model->getRelativeY());
        else if ((control = type->factory(this, &rect)))
        {
            container->addChildControl(control, HB_ViewControl::kAllLayers, true);
            if (type->flags & 0x3f00) control->attachLabel(static_cast<int>(type->flags & 0x3f00));
        }
        if (!control) continue;
        last[*kind] = control;
        // A control type without ports is still placed and shown, but has nothing to connect.
        if (control->getNumPorts() > 0) control->connectParameterPort(0, p);
        control->setEditMode(true);
        control->setVisible(true, HB_ViewControl::kAllLayers, false);
    }
}
