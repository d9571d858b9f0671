/*
 * Looks up three panes by name under the root control and switches their visibility, using the
 * caller's flags as the memory between the hiding call and the restoring one.
 */
#include "Controls/Modulation/HB_OverlayPanes.h"

#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Core/HB_ViewMan.h"

void hideOverlayPanes(HB_OverlayFlags& flags, bool show, HB_ViewMan* viewMan)
{
    if (!viewMan || !viewMan->getRootControl()) return;
    const struct
    {
        const char* name;
        size_t flag;
    } overlays[] = {{"PresetBrowserOVL", 1}, {"TagPane", 2}, {"GeneralLinkOVL", 0}};
    for (const auto& overlay : overlays)
    {
        auto* control = HB_ViewControl::controlOf(HB_GuiObject::findByName(viewMan->getRootControl(), overlay.name));
        if (!control) continue; // a skin without this overlay
        // A pane that is already closed gets no flag here, so the restoring call does not open it
        // on this call's account.
        if (show && control->isVisible(true))
        {
            control->setVisible(false);
            flags[overlay.flag] = true;
        }
        else if (!show && !control->isVisible(true) && flags[overlay.flag])
        {
            control->setVisible(true);
            flags[overlay.flag] = false;
        }
    }
}
