/*
 * Keeps the window's raised controls sorted by layer and serves them to painting. overlaysCover
 * answers first whether the tree below can be skipped, then drawOverlays paints in list order, so
 * higher layers land on top. Both filter with overlayTakesPart, so they agree on which controls
 * concern an area.
 */
#include "ViewMan/Core/HB_LayerList.h"

#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>

namespace
{

// Edges that only touch count as meeting: an area ending at x 10 meets one starting at x 10.
bool meets(const HB_Rect& a, const HB_Rect& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

} // namespace

void HB_LayerList::addLayeredControl(HB_ViewControl* control, bool insert, bool passOn)
{
    if (!control) return;
    if (mLayered.capacity() < kMaxLayeredControls)
        mLayered.reserve(kMaxLayeredControls); // painting never grows it
    // Taking it out first keeps a control in the list at most once and frees its place, so raising
    // a listed control again works even when the list is full.
    std::erase(mLayered, control);
    bool inserted = false;
    if (insert && mLayered.size() < kMaxLayeredControls)
    {
        // Strictly higher: a new control of layer 2 among 1, 2, 5 goes before the 5, and so draws
        // above the older 2.
        const auto higher = std::find_if(mLayered.begin(), mLayered.end(), [control](const HB_ViewControl* listed)
                                         { return listed->getLayer() > control->getLayer(); });
        mLayered.insert(higher, control);
        inserted = true;
    }
    control->raisedListChanged(mLayered, mRecentlySwapped, inserted, passOn);
}

bool HB_LayerList::removeLayeredControl(HB_ViewControl* control)
{
    return std::erase(mLayered, control) > 0;
}

int32_t HB_LayerList::findLayeredControl(const HB_ViewControl* control) const
{
    const auto found = std::find(mLayered.begin(), mLayered.end(), control);
    return found == mLayered.end() ? -1 : static_cast<int32_t>(found - mLayered.begin());
}

void HB_LayerList::pushOverlaySuppression(bool on)
{
    const int32_t before = mSuppression;
    // A surplus pop stays at 0 and cannot cancel a later push.
    mSuppression = std::max(0, mSuppression + (on ? 1 : -1));
    // Going from 1 to 2 changes nothing visible, so it paints nothing.
    if ((before > 0) != (mSuppression > 0)) mViewMan.requestRedraw();
}

bool HB_LayerList::overlayTakesPart(const HB_ViewControl& control, const HB_Rect& area)
{
    HB_Rect reach{};
    control.copyBounds(&reach);
    return meets(reach, area) || (control.getEditFlags() & HB_ViewControl::kEditMode);
}

bool HB_LayerList::overlaysCover(const HB_Rect& area) const
{
    if (!overlaysActive()) return false;
    bool covered = false;
    for (const HB_ViewControl* control : mLayered) // every one is asked
        if (overlayTakesPart(*control, area)) covered = control->coversRect(area) || covered;
    return covered;
}

void HB_LayerList::drawOverlays(HB_Context* context, const HB_Rect& area) const
{
    if (!overlaysActive()) return;
    for (HB_ViewControl* control : mLayered)
        if (overlayTakesPart(*control, area)) control->drawRaised(context, area);
}
