#pragma once
// Where the arrow keys move the keyboard focus. One walk over the control tree keeps, per
// direction, the nearest control that can take the focus, measured from the reference rectangles
// of the search (the anchor keeps a run of moves in its row or column).

#include "Core/Objects/HB_Rect.h"

#include <array>

class HB_ViewControl;

struct HB_FocusSearch
{
    enum FocusDirection
    {
        kFocusLeft,
        kFocusRight,
        kFocusUp,
        kFocusDown,
        kNumFocusDirections
    };

    HB_Rect rowRect;    // left and right: the focused control's columns, the anchor's rows
    HB_Rect columnRect; // up and down: the anchor's columns, the focused control's rows
    HB_ViewControl* focused = nullptr;
    HB_ViewControl* anchor = nullptr;
    std::array<HB_ViewControl*, kNumFocusDirections> best{};
    std::array<float, kNumFocusDirections> bestDistance{100000.f, 100000.f, 100000.f, 100000.f};

    void considerFocusCandidate(HB_ViewControl* control);
    // Each control of the chain, then its children depth first.
    void findKeyNavigationTargets(HB_ViewControl* root);
};
