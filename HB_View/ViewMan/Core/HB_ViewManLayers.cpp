// HB_ViewMan's layer list (controls drawn above the tree, asked first whether they hide an area),
// the overlay suppression that sets the list aside, and the pane behind modal messages.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/HB_ViewControl.h"
#include "ViewMan/Core/HB_ViewManImpl.h"

#include <algorithm>

namespace
{

bool meets(const HB_Rect& a, const HB_Rect& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

} // namespace

void HB_ViewMan::addLayeredControl(HB_ViewControl* control, bool insert, bool passOn)
{
    if (!control) return;
    if (mLayered.capacity() < kMaxLayeredControls) mLayered.reserve(kMaxLayeredControls); // painting never grows it
    std::erase(mLayered, control);
    bool inserted = false;
    if (insert && mLayered.size() < kMaxLayeredControls)
    {
        const auto higher = std::find_if(mLayered.begin(), mLayered.end(), [control](const HB_ViewControl* listed)
                                         { return listed->getLayer() > control->getLayer(); });
        mLayered.insert(higher, control);
        inserted = true;
    }
    control->raisedListChanged(mLayered, mImpl->recentlySwapped, inserted, passOn);
}

bool HB_ViewMan::removeLayeredControl(HB_ViewControl* control)
{
    return std::erase(mLayered, control) > 0;
}

int32_t HB_ViewMan::findLayeredControl(const HB_ViewControl* control) const
{
    const auto found = std::find(mLayered.begin(), mLayered.end(), control);
    return found == mLayered.end() ? -1 : static_cast<int32_t>(found - mLayered.begin());
}

void HB_ViewMan::pushOverlaySuppression(bool on)
{
    const int32_t before = mOverlaySuppression;
    mOverlaySuppression = std::max(0, mOverlaySuppression + (on ? 1 : -1));
    if ((before > 0) != (mOverlaySuppression > 0)) requestRedraw();
}

bool HB_ViewMan::overlayTakesPart(const HB_ViewControl& control, const HB_Rect& area)
{
    HB_Rect reach{};
    control.copyBounds(&reach);
    return meets(reach, area) || (control.getEditFlags() & HB_ViewControl::kEditMode);
}

bool HB_ViewMan::overlaysCover(const HB_Rect& area) const
{
    if (!overlaysActive()) return false;
    bool covered = false;
    for (const HB_ViewControl* control : mLayered) // every one is asked
        if (overlayTakesPart(*control, area)) covered = control->coversRect(area) || covered;
    return covered;
}

void HB_ViewMan::drawOverlays(HB_Context* context, const HB_Rect& area) const
{
    if (!overlaysActive()) return;
    for (HB_ViewControl* control : mLayered)
        if (overlayTakesPart(*control, area)) control->drawRaised(context, area);
}

bool HB_ViewMan::isCoveredByOnTopControl(const HB_Rect& rect)
{
    return overlaysCover(rect);
}

HB_ViewControl* HB_ViewMan::openModalMessageBlocker()
{
    static constexpr const char* kName = "ModalMessageBlockerPane";
    if (!mRootControl) return nullptr;
    if (HB_ViewControl* existing = HB_ViewControl::controlOf(mRootControl->findByName(kName))) return existing;
    const HB_ViewControl* first = HB_ViewControl::controlOf(mRootControl->getFirstChild());
    if (!first) return nullptr;
    const HB_Rect bounds = first->getBounds();
    HB_ViewControl* pane = createControl("Pane", &bounds);
    if (!pane) return nullptr;
    pane->setColour(getColour("trans black"), 0);
    pane->setProperty("hideOnInit", 0, "YES");
    pane->setLayer(40);
    pane->setName(kName);
    mRootControl->addChildControl(pane);
    pane->setVisible(false); // after joining the root, whose visibility it would take
    pane->invalidate();
    return pane;
}
