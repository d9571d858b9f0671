// The assigner's press, drag and drop: the drag feedback over the window (layer overlay), the drop
// on a direct source selector or a matrix target, and the choice of the matrix slot.

#include "Controls/Modulation/HB_OverlayPanes.h"
#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace
{

// The corners may come in any order: (10, 40) and (30, 20) give x 10, y 20, width 20, height 20.
// Equal points give an empty rectangle at that point, which still counts in united.
HB_Rect spanning(vecT<float> a, vecT<float> b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
}

HB_Rect grown(const HB_Rect& r, float by)
{
    return {r.x - by, r.y - by, r.w + 2.f * by, r.h + 2.f * by};
}

HB_Rect united(const HB_Rect& a, const HB_Rect& b)
{
    const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// The point enters as a rectangle of zero size, so a point already inside leaves r as it was.
HB_Rect including(const HB_Rect& r, vecT<float> p)
{
    return united(r, {p.x, p.y, 0.f, 0.f});
}

vecT<float> centreOf(const HB_Rect& r)
{
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

} // namespace

// Announces the source, then either opens the context menu or prepares a drag. The drag state set
// here is what mouseDrag extends and mouseUp takes down, so an early return must come before the
// control joins the layers.
bool HB_View_ModAssigner::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !p) return false;
    broadcastMessage(kControlClassMask, kMessageSourceSelected, getSourceIndex(), nullptr);
    mPointerPosition = *p;
    if (mClickThrough)
    {
        // The search uses the centre of this control, not the press point. While
        // mClickThroughSearch is set, getControlInPoint answers null for this assigner, which lets
        // the search reach what lies beneath; the flag must be cleared straight after, or the
        // assigner could no longer be found by pointer.
        const vecT<float> c = centreOf(getBounds());
        mClickThroughSearch = true;
        HB_ViewControl* under = viewMan->getRootControl() ? viewMan->getRootControl()->getControlInPoint(&c, false, nullptr)
                                                          : nullptr;
        mClickThroughSearch = false;
        if (under && under != this)
            under->mouseDown(p, modifiers);
        else
            HB_STD::debugPrint("HB_View_ModAssigner::mouseDown no click-through-control found or we found ourself. zen!");
    }
    if (modifiers & kModifierContext)
    {
        updateMatrixClients(true);
        displayContextMenu(*p, modifiers);
        if (mTargetsShown) endTargetFinder();
        return false;
    }
    // Leaving the finder has an order: the flag goes first, so that updateOverlayBounds and
    // drawRaised take their drag branches, and the old mOverlayBounds is invalidated before the
    // reset below replaces it, or the finder's frames would stay on screen.
    if (mTargetsShown)
    {
        mTargetsShown = false;
        mTargetRects.clear();
        viewMan->invalidateRect(&mOverlayBounds);
    }
    // Starting with itself under the pointer makes a release without any drag count as a click in
    // mouseUp.
    mControlUnderPointer = this;
    mDragOrigin = centreOf(getBounds());
    viewMan->getLayers().addLayeredControl(this, true, false);
    updateOverlayBounds(true);
    viewMan->invalidateRect(&mOverlayBounds);
    mDropTarget = nullptr;
    mDropOnSelector = mDropOnTarget = false;
    updateMatrixClients(true);
    mHovered = false;
    return true;
}

// Recomputes the drop state from nothing on every move, so leaving a control also drops it as the
// target.
bool HB_View_ModAssigner::mouseDrag(const vecT<float>* p, uint32_t)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !p) return false;
    hideOverlayPanes(mHiddenOverlays, true, viewMan);
    // Called while pointer and drop target still hold the last move's values: this resets the
    // bounds to the area drawn then. The call with false further down unites the new area with it,
    // so one invalidation both erases the old line and paints the new one.
    updateOverlayBounds(true);
    mPointerPosition = *p;
    mDropTarget = nullptr;
    mDropOnSelector = mDropOnTarget = false;
    mControlUnderPointer = viewMan->getRootControl() ? viewMan->getRootControl()->getControlInPoint(p, false, nullptr)
                                                     : nullptr;
    if (mControlUnderPointer && mControlUnderPointer != this)
    {
        const int32_t source = getSourceIndex();
        // Both kinds are asked for, since a control may accept either; when both answer, mouseUp
        // prefers the selector.
        const bool selector = mControlUnderPointer->findModSourceSelectorPort(kDropOnSelector, mSourceName.data(), source);
        const bool target = mControlUnderPointer->findModTargetPort(kDropOnTarget, mSourceName.data(), source);
        if (selector) mDropOnSelector = true;
        if (target) mDropOnTarget = true;
        if (selector || target) mDropTarget = mControlUnderPointer;
    }
    updateOverlayBounds(false);
    viewMan->invalidateRect(&mOverlayBounds);
    return false;
}

void HB_View_ModAssigner::mouseUp(const vecT<float>*, uint32_t)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    hideOverlayPanes(mHiddenOverlays, false, viewMan);
    // Must run before mDropTarget is cleared, so that the repainted area still covers the marker
    // around it.
    updateOverlayBounds(true);
    viewMan->getLayers().removeLayeredControl(this);
    viewMan->invalidateRect(&mOverlayBounds);
    if (mDropTarget)
    {
        const int32_t source = getSourceIndex();
        if (mDropOnSelector)
            mDropTarget->applyModSourceDrop(kDropOnSelector, mSourceName.data(), source);
        else if (mDropOnTarget)
        {
            // A matrix drop needs a parameter that carries the MIDI-learnable flag; for others the
            // drop does nothing.
            const HB_parameter* p = mDropTarget->getModTargetParamInfo(kDropOnTarget, mSourceName.data(), source);
            if (p && (p->flags & kParamFlagMidiLearnable)) connectAMatrix(p);
        }
    }
    mDropOnSelector = mDropOnTarget = false;
    mDropTarget = nullptr;
    // The drop may have added a route, so the clients are brought up to date once more.
    updateMatrixClients(true);
    // Also true when a drag ends back on the assigner. An assigner without a source name selects
    // no page.
    if (mControlUnderPointer == this && mSourceName[0])
    {
        // a click on the source already selected announces it again: its pane may be on a page left since
        if (std::strcmp(viewMan->getPageName(), mSourceName.data()) == 0) viewMan->setPageName("");
        viewMan->setPageName(mSourceName.data());
    }
}

// ------------------------------------------------------------------------------ matrix routing

void HB_View_ModAssigner::connectAMatrix(const HB_parameter* target)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge || !target) return;
    const HB_View_Modulation::GestureGroup gestures(bridge); // the slot's writes: one host gesture group
    // May already claim and rewrite a whole slot, with its own undo entry for the source; the
    // destination is written only afterwards.
    const HB_parameter* dest = findMatrixSlot();
    if (!dest)
    {
        HB_STD::debugPrint("MatrixTarget is nullptr :-(");
        return;
    }
    viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Modulation Dest", dest, this));
    // A matrix destination is stored as the number of the parameter it modulates, as a float.
    bridge->getModMatrixLayout()->write(dest, static_cast<float>(target->paramNumber));
    if (mShowMatrix) revealControlsOf(viewMan, dest->paramNumber);
}

// Answers the destination parameter to write, or null when no slot is left. A slot already
// carrying this source with Via at 0 wins over a free one. With source 3, a first module at source
// 0 becomes the candidate, but a later one with source 3, destinations 40 and 0 is taken instead:
// its second destination is returned and the first module stays untouched.
const HB_parameter* HB_View_ModAssigner::findMatrixSlot()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return nullptr;
    const int32_t source = getSourceIndex();
    const MatrixModule* candidate = nullptr;
    const auto set = [bridge](const HB_parameter* p, float value) { bridge->getModMatrixLayout()->write(p, value); };
    const auto whole = [bridge](const HB_parameter* p)
    { return p ? wholeMatrixValue(bridge->getParameterValueBits(p->paramNumber)) : 0; };
    for (const MatrixModule& m : matrixModules())
    {
        if (!m.via) continue;
        const int32_t d1 = whole(m.dest1), d2 = whole(m.dest2), s = whole(m.source), v = whole(m.via);
        // Free means no source, whatever the destinations say, or no destination above 0. Source 3
        // with destinations 0 and -1 is free; with 40 and 0 it is not. A module without a second
        // destination is judged by the first alone.
        const bool free = s == 0 || (d1 <= 0 && (!m.dest2 || d2 <= 0));
        // Only the first free module is remembered; the loop goes on because a reusable slot may
        // follow.
        if (!candidate)
        {
            if (free)
                candidate = &m;
            else
                HB_STD::debugPrint("not free");
        }
        // A slot with a Via set is not shared, as its routes depend on that second source too.
        if (v != 0 || s != source) continue;
        // this source's own slot with a target left: reused wherever it stands
        if (m.dest1 && d1 <= 0)
        {
            set(m.depth1, 0.f);
            return m.dest1;
        }
        if (m.dest2 && d2 <= 0)
        {
            set(m.depth2, 0.f);
            return m.dest2;
        }
    }
    if (!candidate) return nullptr;
    // Claiming a free slot clears its old routing first and writes the source last, so the new
    // source never meets the old destinations or depths.
    viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Modulation Source", candidate->source, this));
    set(candidate->via, 0.f);
    set(candidate->dest1, -1.f);
    set(candidate->dest2, -1.f);
    set(candidate->depth1, 0.f);
    set(candidate->depth2, 0.f);
    set(candidate->source, static_cast<float>(source));
    return candidate->dest1;
}

// ---------------------------------------------------------------------------- drag feedback

void HB_View_ModAssigner::updateOverlayBounds(bool reset)
{
    // Without reset the bounds only grow; with it they start afresh and include the control
    // itself. In finder mode they are recomputed in full either way, from the frames and arrow
    // boxes.
    HB_Rect r = grown(spanning(mPointerPosition, mDragOrigin), 3.f);
    if (reset) r = united(r, getBounds());
    if (mTargetsShown)
    {
        for (const HB_Rect& t : mTargetRects) r = united(r, t);
        for (const Spot& s : mTargetSpots) r = united(r, {s.x, s.y, s.width, s.height});
        mOverlayBounds = grown(r, 3.f);
        return;
    }
    // Room for the marker at the pointer, whose arms end 15 from its centre.
    r = including(r, {mPointerPosition.x - 16.f, mPointerPosition.y - 16.f});
    r = including(r, {mPointerPosition.x + 16.f, mPointerPosition.y + 16.f});
    if (mDropTarget) r = united(r, grown(mDropTarget->getBounds(), 3.f));
    mOverlayBounds = reset ? r : united(mOverlayBounds, r);
}

void HB_View_ModAssigner::drawDragLine(HB_Context* context, vecT<float> from, vecT<float> to)
{
    // The wide line goes first and the narrow one over it, leaving a border of 1 on each side. A
    // missing colour skips just its own pass.
    if (HB_Colour* a = beamColourA())
    {
        context->setColour(a);
        context->drawLine({from.x, from.y}, {to.x, to.y}, 3.f);
    }
    if (HB_Colour* b = beamColourB())
    {
        context->setColour(b);
        context->drawLine({from.x, from.y}, {to.x, to.y}, 1.f);
    }
}

void HB_View_ModAssigner::drawTargetMarker(HB_Context* context, bool small, vecT<float> centre)
{
    // Inner and outer end of the arms, circle radius and line width. The large marker's arms run
    // from 5 to 15 and cross its circle at 10.
    const float ri = small ? 3.f : 5.f, ro = small ? 7.f : 15.f, rc = small ? 5.f : 10.f, w = small ? 1.5f : 3.f;
    const vec2 c{centre.x, centre.y};
    const vec2 directions[4] = {{0.f, -1.f}, {1.f, 0.f}, {0.f, 1.f}, {-1.f, 0.f}}; // up, right, down, left
    const auto pass = [&](HB_Colour* colour, float width)
    {
        if (!colour) return;
        context->setColour(colour);
        for (const vec2& d : directions)
            context->drawLine({c.x + d.x * ri, c.y + d.y * ri}, {c.x + d.x * ro, c.y + d.y * ro}, width);
        context->strokeCircle(c, rc, width);
    };
    pass(beamColourA(), w);
    pass(beamColourB(), w * 0.5f);
}

// Finder and drag feedback exclude each other; mTargetsShown decides which is drawn.
void HB_View_ModAssigner::drawRaised(HB_Context* context, const HB_Rect& /*area*/)
{
    if (mTargetsShown)
    {
        drawTargetFinder(context);
        return;
    }
    if (mDropTarget)
    {
        if (HB_Colour* a = beamColourA()) context->setColour(a);
        mDropTarget->drawKeyFocusMarker(context, false, nullptr, nullptr);
    }
    drawDragLine(context, mPointerPosition, mDragOrigin);
    drawTargetMarker(context, false, mPointerPosition);
}

HB_ViewControl* HB_View_ModAssigner::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    HB_ViewControl* found = HB_FontControl::getControlInPoint(p, relative, best);
    // Only a hit on this assigner is suppressed, and only during the search in mouseDown; other
    // results pass unchanged.
    return found == this && mClickThroughSearch ? nullptr : found;
}
