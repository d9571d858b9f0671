#pragma once
// The overlays that may cover what a control needs the user to see ("PresetBrowserOVL", "TagPane",
// "GeneralLinkOVL"): a control hides the open ones while it is shown (or a drag runs) and brings
// back exactly those when it goes. Each caller keeps its own record, so callers do not restore
// what another hid. GUI thread only.

#include <array>

class HB_ViewMan;

// The caller's record: [0] "GeneralLinkOVL", [1] "PresetBrowserOVL", [2] "TagPane"; true while hidden by it.
using HB_OverlayFlags = std::array<bool, 3>;

// show: the caller appears (hide what is open); otherwise it goes (reopen what it hid and is still closed).
void hideOverlayPanes(HB_OverlayFlags& flags, bool show, HB_ViewMan* viewMan);
