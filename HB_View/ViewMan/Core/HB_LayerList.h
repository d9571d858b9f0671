#pragma once
/* One editor window's layer list: controls drawn after the whole control tree, by ascending layer
   (at most kMaxLayeredControls; a full list takes no more). Painting asks them first whether they
   hide an area (the tree is then not drawn there) and lets them draw last. While the overlay
   suppression count is above 0 the list is neither drawn nor asked. The controls are borrowed:
   the tree owns them and each leaves the list as it goes. GUI thread only. */

#include "Core/Objects/HB_Rect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class HB_Context;
class HB_ViewControl;
class HB_ViewMan;

class HB_LayerList
{
  public:
    static constexpr size_t kMaxLayeredControls = 128;

    explicit HB_LayerList(HB_ViewMan& viewMan) : mViewMan(viewMan) {}

    // Takes the control out of the list, puts it back in before the first of a higher layer when
    // insert is set, then tells it (raisedListChanged, with the list of recently swapped controls).
    void addLayeredControl(HB_ViewControl* control, bool insert, bool passOn);
    bool removeLayeredControl(HB_ViewControl* control);
    // Its index, or -1.
    int32_t findLayeredControl(const HB_ViewControl* control) const;
    const std::vector<HB_ViewControl*>& getLayeredControls() const { return mLayered; }
    // A change of the count between 0 and above redraws the window.
    void pushOverlaySuppression(bool on);
    int32_t getOverlaySuppression() const { return mSuppression; }
    bool overlaysActive() const { return !mLayered.empty() && mSuppression == 0; }
    // The listed controls that take part in painting an area: those meeting it, and those in edit mode.
    static bool overlayTakesPart(const HB_ViewControl& control, const HB_Rect& area);
    bool overlaysCover(const HB_Rect& area) const;
    void drawOverlays(HB_Context* context, const HB_Rect& area) const;
    // The whole control tree goes: the list empties at once.
    void clear() { mLayered.clear(); }

  private:
    HB_ViewMan& mViewMan;
    std::vector<HB_ViewControl*> mLayered; // room for kMaxLayeredControls from the first use
    int32_t mSuppression = 0;
    // controls raised again to lie above another: a chain of raises ends at one already here
    std::vector<HB_ViewControl*> mRecentlySwapped;
};
