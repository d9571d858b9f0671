// HB_View_StackedRack: placing the members, animating them in and out, fitting the rack's length
// and scrolling an enclosing scroll view to a member.
#include "Controls/Racks/HB_View_StackedRack.h"

#include "Controls/Generic/Scroll/HB_View_ScrollView.h"
#include "Core/Layout/HB_Animation.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

using namespace HB::Animation;

bool contains(const std::vector<HB_ViewControl*>& list, HB_ViewControl* control)
{
    return std::find(list.begin(), list.end(), control) != list.end();
}

// It is passed to the slide-out animations and also called directly with a null manager, so it
// must not use its second argument.
void hide(HB_ViewControl* control, Manager* /*manager*/)
{
    control->setVisible(false, HB_ViewControl::kAllLayers, false);
}

} // namespace

// Rounds to the nearest device pixel: with a combined scale of 2.5, 8.3 becomes 20.75 pixels, then
// 21, and returns as 8.4. Without a window manager it rounds to whole units, and a scale that is
// not positive leaves the value as it is.
float HB_View_StackedRack::snap(float v) const
{
    HB_ViewMan* viewMan = getViewMan();
    const float k = viewMan ? viewMan->getGUIScale() * viewMan->getBackingScale() : 1.f;
    if (!(k > 0.f)) return v;
    return std::floor(v * k + 0.5f) / k;
}

// Answers where the last layout put the member, relative to the rack. While the member is still
// sliding there, its bounds say something else.
std::optional<vecT<float>> HB_View_StackedRack::getLayoutPosition(HB_ViewControl* member) const
{
    auto it = mLayoutPositions.find(member);
    if (it == mLayoutPositions.end()) return std::nullopt;
    return it->second;
}

// Walks the members once with a running position p, then sends the removed ones away, and last
// fits the rack's length and scrolls to the changed member. Members are moved by animations unless
// the hint is kHintImmediate.
void HB_View_StackedRack::layoutRack(const std::vector<HB_ViewControl*>& members, HB_ViewControl* changed,
                                     AnimHint hint, const std::vector<HB_ViewControl*>& added,
                                     const std::vector<HB_ViewControl*>& removed)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    Manager& animations = viewMan->getAnimationManager();
    // Ends what is still running before any bounds are read; otherwise the new moves would start
    // from positions in mid-flight and compete with the old ones.
    animations.applyEndStates();
    const HB_Rect rack = getBounds();
    const bool vertical = isVertical();
    const float spacing = snap(subviewSpacing);
    // The snapping is done in window coordinates, then made relative. With the rack at 10.3, a
    // margin of 8 and scale 1, 18.3 snaps to 18 and p.x is 7.7, so the member lands on a whole
    // pixel though the rack does not.
    vecT<float> p{snap(rack.x + marginLeft) - rack.x, snap(rack.y + marginTop) - rack.y};
    float changedAt = 0.f;
    bool any = false;
    for (HB_ViewControl* m : members)
    {
        const HB_Rect mb = m->getBounds();
        if (contains(added, m))
        {
            // In a hidden rack the newcomers are not switched on here; one that is hidden is
            // skipped below and takes no room.
            if (isVisible()) m->setVisible(true, kAllLayers, false);
            if (hint != kHintImmediate)
            {
                vecT<float> start{rack.x + p.x, rack.y - mb.h}; // vertical, hints 0, 3, 4
                if (!vertical && hint == kHintFromAbove) start = {rack.x + p.x, rack.y + p.y - rack.h};
                else if (!vertical && hint == kHintFromBelow) start = {rack.x + p.x, rack.y + p.y + rack.h};
                else if (!vertical) start = {rack.x - mb.w, rack.y + p.y};
                else if (hint == kHintFromLeft) start = {rack.x + p.x - rack.w, rack.y + p.y};
                else if (hint == kHintFromRight) start = {rack.x + p.x + rack.w, rack.y + p.y};
                m->moveTo(&start, false);
            }
        }
        if (!m->isVisible()) continue;
        any = true;
        mLayoutPositions[m] = p;
        // The bounds are read again because the move to the start position has just changed them;
        // mb still holds the old place.
        const vecT<float> relative{m->getBounds().x - rack.x, m->getBounds().y - rack.y};
        if (relative.x != p.x || relative.y != p.y)
        {
            if (hint == kHintImmediate)
            {
                const vecT<float> to{rack.x + p.x, rack.y + p.y};
                m->moveTo(&to, false);
            }
            else
                animations.add(Anim(m, AnimFunc::createTranslateToRelative(relative, p), easeOutCubic, nullptr));
        }
        if (m == changed) changedAt = vertical ? p.y : p.x;
        if (vertical)
            p.y += snap(m->getBounds().h) + spacing;
        else
            p.x += m->getBounds().w + spacing;
    }
    // Takes off the spacing added after the last member. Vertical example with margins and spacing
    // of 8 and heights 100 and 50: members at 8 and 116, p.y ends at 174, goes back to 166, and
    // the extent with the bottom margin is 174.
    if (any) (vertical ? p.y : p.x) -= spacing;
    const float contentExtent = vertical ? p.y + marginBottom : p.x + marginRight;

    for (HB_ViewControl* m : removed)
    {
        const vecT<float> r{m->getBounds().x - rack.x, m->getBounds().y - rack.y};
        // In a vertical rack, removed members leave by the side opposite to the one newcomers
        // enter from, both by one rack width, so the lanes move like one strip. With the other
        // hints they vanish at once.
        if (hint == kHintFromLeft || hint == kHintFromRight)
        {
            const vecT<float> to{r.x + (hint == kHintFromLeft ? rack.w : -rack.w), r.y};
            animations.add(Anim(m, AnimFunc::createTranslateToRelative(r, to), easeOutCubic, hide));
        }
        else
            hide(m, nullptr);
    }

    // the rack's length along the stacking direction
    auto* parent = controlOf(getParent());
    auto* contentRect = dynamic_cast<IContentRect*>(getParent());
    float target = contentExtent; // without a parent the members alone decide
    if (contentRect)
    {
        const HB_Rect* cr = contentRect->getContentRect();
        const float available = vertical ? cr->h : cr->w;
        // The members are already placed at this point; only the fitting of the length and the
        // scrolling are left out.
        if (available < 0.1f) return; // the scroll view is not laid out yet
        // The rack never gets shorter than the space it is given: content of 174 in a window of
        // 400 gives 400.
        target = std::max(contentExtent, available);
    }
    else if (parent)
        target = std::max(contentExtent, vertical ? parent->getBounds().h : parent->getBounds().w);
    const float current = vertical ? rack.h : rack.w;
    if (target != current)
    {
        const ApplyFunction resize =
            vertical ? AnimFunc::createSizeVertical(current, target) : AnimFunc::createSizeHorizontal(current, target);
        if (parent)
            animations.add(Anim(this, resize, easeOutCubic, nullptr));
        else
            (vertical ? getBoundsPointer()->h : getBoundsPointer()->w) = target; // nobody to tell
        auto* scroll = dynamic_cast<HB_View_ScrollView*>(getParent());
        // Reached only when the length changes. With the scroll at 0, a window of 300 and a member
        // of 100 placed at 260, the end at 360 lies outside, so it scrolls to 60.
        if (changed && scroll)
        {
            const float s = scroll->getScrollBar().getPosition();
            const float length = vertical ? changed->getBounds().h : changed->getBounds().w;
            const float visible = vertical ? scroll->getBounds().h : scroll->getBounds().w;
            // a member longer than the window shows its top: its end alone would hide its title
            if (s > changedAt || (length > visible && s != changedAt))
                scroll->createScrollAnimator(changedAt);
            else if (changedAt + length > s + visible)
                scroll->createScrollAnimator(changedAt + length - visible);
        }
    }
    // The resize was queued as an animation even for this hint, so it is brought to its end here.
    if (hint == kHintImmediate) animations.applyEndStates();
}

// Does nothing while the scroll view is being animated, so a scroll already under way keeps its
// target; showMemberNow ends it instead.
void HB_View_StackedRack::scrollToMember(const char* itemName)
{
    auto* scroll = dynamic_cast<HB_View_ScrollView*>(getParent());
    HB_ViewMan* viewMan = getViewMan();
    if (!scroll || !viewMan || !itemName || viewMan->getAnimationManager().isAnimating(scroll)) return;
    if (HB_ViewControl* child = findItem(itemName)) scrollIntoView(scroll, child);
}

void HB_View_StackedRack::showMemberNow(const char* itemName)
{
    auto* scroll = dynamic_cast<HB_View_ScrollView*>(getParent());
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* child = itemName ? findItem(itemName) : nullptr;
    if (!scroll || !viewMan || !child) return;
    viewMan->getAnimationManager().applyEndStates(); // the rack at its new length, so the scroll can reach
    scrollIntoView(scroll, child);
}

// Scrolls only as far as needed. With spacing 8, a member at 116 and the scroll at 200 gives 108,
// one spacing above it. With the scroll at 100, a window of 300 and a member of 100 at 350, it
// gives 167, which leaves 17 units below the member.
void HB_View_StackedRack::scrollIntoView(HB_View_ScrollView* scroll, HB_ViewControl* child)
{
    const bool vertical = isVertical();
    const float s = scroll->getScrollBar().getPosition();
    const float v = vertical ? scroll->getContentRect()->h : scroll->getContentRect()->w;
    const float length = vertical ? child->getBounds().h : child->getBounds().w;
    float rel = 0.f, before = 0.f;
    // The layout position is preferred since the bounds may still be on their way there; a child
    // never laid out is measured by its bounds against the scroll view.
    if (const std::optional<vecT<float>> at = getLayoutPosition(child))
    {
        const float q = vertical ? at->y : at->x;
        rel = q - s;
        before = q - snap(subviewSpacing);
    }
    else
    {
        rel = vertical ? child->getBounds().y - scroll->getBounds().y : child->getBounds().x - scroll->getBounds().x;
        before = s + rel;
    }
    if (rel < 0.f || (length > v && rel > 0.f))
        scroll->createScrollAnimator(std::trunc(before));
    else if (rel + length > v)
        scroll->createScrollAnimator(s + rel + length + 2.f * snap(subviewSpacing) + 1.f - v);
}

// Relayouts when the members no longer follow each other; the last check compares the far edge
// in the rack's own coordinates, with the far margin.
void HB_View_StackedRack::verifyLayout()
{
    if (mMembers.empty()) return;
    const bool vertical = isVertical();
    for (size_t i = 1; i < mMembers.size(); ++i)
    {
        const HB_Rect& prev = mMembers[i - 1]->getBounds();
        const HB_Rect& cur = mMembers[i]->getBounds();
        const float expected = vertical ? prev.y + prev.h + subviewSpacing : prev.x + prev.w + subviewSpacing;
        const float actual = vertical ? cur.y : cur.x;
        if (actual == expected) continue;
        // An overlap means the member before has grown, so that one is passed as changed and may
        // be scrolled to; a gap passes none. One call places all members, so the search stops
        // here.
        layoutRack(mMembers, expected > actual ? mMembers[i - 1] : nullptr, kHintNormal, {}, {});
        return;
    }
    const HB_Rect& last = mMembers.back()->getBounds();
    const HB_Rect& rack = getBounds();
    const float farEdge = vertical ? last.y + last.h - rack.y + marginBottom : last.x + last.w - rack.x + marginRight;
    // Only a rack too short for its content is laid out again. A last member at 116 with height 50
    // and margin 8 needs 174, so a rack of 170 is refitted and one of 400 is left alone.
    if (farEdge > (vertical ? rack.h : rack.w)) layoutRack(mMembers, mMembers.back(), kHintNormal, {}, {});
}
