// HB_ViewControl: the draw walk over a dirty rectangle, the editor frame and handles, the focus,
// lock and MIDI-assignment markers, and the redraw request with its clipped screen rectangle.
#include "Core/Control/HB_ViewControl.h"

#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_PixelCover.h"
#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include <algorithm>

namespace
{

// Paints a tree of controls into a context and works out which screen rectangle to repaint when a
// control changes. The draw walk goes depth first: a control paints itself and its edit frame or
// focus marker, then its children, then its lock overlay, and after that its next sibling, so
// later siblings land on top. Edit mode, held in mEditFlags, changes several steps: it shows
// frames and handles, lifts page clipping and sends redraw requests without the coverage test. The
// drawing helpers share the context's current colour, so a colour set in one call carries into the
// next until it is replaced.
constexpr uint32_t kEditInsideSelection = 0x200000;
constexpr uint32_t kEditNoHandlesAny = 0x20000 | 0x40000 | 0x80000;
constexpr uint32_t kObjectFlagCyan = 0x4000 | 0x8000;
constexpr uint32_t kObjectFlagGreen = 0x10000;
constexpr uint32_t kLockTextColour = 0xFF8800FFu;
constexpr uint32_t kFocusMarkerColour = 0xFF800080u;
constexpr float kMarkerFontSize = 10.f;
constexpr float kHandleSize = 5.f;

HB_ViewControl* asControl(HB_Tree* node)
{
    return HB_ViewControl::controlOf(node);
}

// Frame colour words by selection state (rows) and object flag family (columns).
uint32_t frameColour(uint32_t editFlags, uint32_t objectFlags)
{
    // The green flag wins when both families are set, since it is tested first.
    const int family = (objectFlags & kObjectFlagGreen) ? 2 : (objectFlags & kObjectFlagCyan) ? 1 : 0;
    static constexpr uint32_t kTable[4][3] = {
        {0x8080FF40u, 0x80FFFF40u, 0x80FF8040u}, // not selected
        {0xFF0000FFu, 0x00FFFFFFu, 0x00FF00FFu}, // selected
        {0x8080FFA0u, 0x8080FFA0u, 0x80FF80A0u}, // inside a selection
        {0xFF0000A0u, 0x00FFFFA0u, 0x00FF00A0u}, // both
    };
    // The two bits add up to a row index from 0 to 3: selected gives 1, inside a selection gives
    // 2, both give 3. The table rows must keep this order.
    const int row =
        ((editFlags & HB_ViewControl::kEditSelected) ? 1 : 0) + ((editFlags & kEditInsideSelection) ? 2 : 0);
    return kTable[row][family];
}

} // namespace

// Pass withSiblings as false to draw one subtree; the recursion into children always passes true
// so that the whole child chain is walked. Siblings are visited even when this control is hidden
// or outside the area, because the chain continues only through this call.
void HB_ViewControl::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                   bool withSiblings)
{
    if (isVisible(true))
    {
        context->setFont(nullptr);
        HB_ViewControl* child = asControl(getFirstChild());
        if (mBounds.touches(area))
        {
            context->setFont(nullptr);
            if (drawSelf) drawBeneathChildren(context, area);
            if (drawOverlays) drawEditFrame(context);
            if (child) child->drawHierarchy(context, area, drawSelf, drawOverlays, true);
            context->setFont(nullptr);
            if (drawOverlays) drawOverlay(context);
        }
        else if (child && ((mEditFlags & kEditMode) || !isPageContainer())) // a page clips its children
            child->drawHierarchy(context, area, drawSelf, drawOverlays, true);
    }
    if (withSiblings)
        if (HB_ViewControl* next = asControl(getNextSibling()))
            next->drawHierarchy(context, area, drawSelf, drawOverlays, true);
}

// Gives draw() the pixels that opaque children will paint over, so it can leave them out. A
// control that may not leave pixels out gets a null cover and paints everything.
void HB_ViewControl::drawBeneathChildren(HB_Context* context, const HB_Rect& area)
{
    const HB_PixelCover* outer = context->getCoveredPixels();
    if (!mayLeaveCoveredPixels())
    {
        context->setCoveredPixels(nullptr);
        draw(context, area);
        context->setCoveredPixels(outer);
        return;
    }
    HB_PixelCover cover;
    addChildrenCover(*context, area, *context->getClipRect(), cover);
    context->setCoveredPixels(cover.count() > 0 ? &cover : nullptr);
    draw(context, area);
    // The context holds a pointer to the local cover, so the outer one must be put back before
    // this function returns.
    context->setCoveredPixels(outer);
}

void HB_ViewControl::addChildrenCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip,
                                      HB_PixelCover& cover)
{
    // the walk of drawHierarchy: it ends at the first node that is no control
    for (HB_ViewControl* child = controlOf(getFirstChild()); child; child = controlOf(child->getNextSibling()))
        child->addOpaqueCover(context, area, clip, cover);
}

// Draws each control over its full bounds, with no visibility test, no dirty area and no frames,
// markers or overlays.
void HB_ViewControl::drawWithoutClip(HB_Context* context, bool withSiblings)
{
    draw(context, mBounds);
    if (HB_ViewControl* child = asControl(getFirstChild())) child->drawWithoutClip(context, true);
    if (withSiblings)
        if (HB_ViewControl* next = asControl(getNextSibling())) next->drawWithoutClip(context, true);
}

void HB_ViewControl::drawEditFrame(HB_Context* context)
{
    if (!(mEditFlags & kEditMode))
    {
        drawFocusMarkerIfFocused(context);
        return;
    }
    const HB_Rect& b = *getBoundsPointer();
    // The half-pixel inset keeps a stroke of width 1 inside the bounds: with x 10 and w 100 the
    // path runs from 10.5 to 109.5, so the line covers 10 to 11 and 109 to 110.
    const HB_Rect frame{b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f};
    context->setRGBA32(frameColour(mEditFlags, getFlags()));
    context->strokeRect(frame, 1.f);
    // Handles need the selected bit alone; a control that is also inside a selection gets a frame
    // but no handles.
    const bool selectedOnly = (mEditFlags & (kEditSelected | kEditInsideSelection)) == kEditSelected;
    HB_ViewMan* viewMan = getViewMan();
    if (selectedOnly && !(mEditFlags & kEditNoHandlesAny) && viewMan && viewMan->getEditState().isLiveScale())
    {
        const float x = b.x, y = b.y, w = b.w, h = b.h;
        const vecT<float> corners[8] = {{x, y},
                                        {x + w / 2.f - 2.f, y},
                                        {x + w - kHandleSize, y},
                                        {x, y + h / 2.f - 2.f},
                                        {x + w - kHandleSize, y + h / 2.f - 2.f},
                                        {x, y + h - kHandleSize},
                                        {x + w / 2.f - 2.f, y + h - kHandleSize},
                                        {x + w - kHandleSize, y + h - kHandleSize}};
        for (const auto& c : corners)
            context->fillRect({c.x, c.y, kHandleSize, kHandleSize});
    }
    if (getFlags() & (kObjectFlagCyan | kObjectFlagGreen))
    {
        context->setFontSize(kMarkerFontSize);
        context->drawText(getName(), frame, 1, 0);
    }
}

void HB_ViewControl::drawFocusMarkerIfFocused(HB_Context* context)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewMan->isKeyControlEnabled() || viewMan->getKeyFocusControl() != this ||
        !canTakeKeyFocus() || !viewMan->drawsKeyFocusMarker())
        return;
    context->setRGBA32(kFocusMarkerColour);
    // Null colours keep the marker colour set just above for the stroke.
    drawKeyFocusMarker(context, false, nullptr, nullptr);
    mHasKeyFocusMarker = true;
}

void HB_ViewControl::drawMidiAssignMarker(HB_Context* context, const HB_Rect& /*rect*/)
{
    HB_ViewMan* viewMan = getViewMan();
    std::vector<const HB_parameter*> learnable;
    getMidiLearnableParams(learnable);
    if (learnable.empty() || !viewMan) return;
    MidiAssignMap* map = HB_AudioManMidiLearn::getProductMap(viewMan->getProcessDescription().sub);
    bool assigned = false, selected = false;
    // One matching parameter is enough for either state. Without a map nothing counts as assigned,
    // but the selected state is still found.
    for (const HB_parameter* p : learnable)
    {
        assigned = assigned || (map && map->findAssignForParameter(p->paramNumber));
        selected = selected || viewMan->getMidiLearn().isMidiLearnSelected(p->paramNumber);
    }
    drawKeyFocusMarker(context, assigned, viewMan->getColour(selected ? "CC select" : "CC unset"),
                       viewMan->getColour("CC set"));
}

void HB_ViewControl::drawOverlay(HB_Context* context)
{
    if (mVisible) drawLockMarker(context, mBounds);
}

// A null colour leaves the context's current one in use. With filled set, a fill colour given and
// no frame colour, the outline therefore takes the fill colour.
void HB_ViewControl::drawKeyFocusMarker(HB_Context* context, bool filled, const HB_Colour* frame,
                                        const HB_Colour* fill)
{
    const HB_Rect r{mBounds.x + 1.f, mBounds.y + 1.f, mBounds.w - 2.f, mBounds.h - 2.f};
    if (hasRoundKeyFocusMarker())
    {
        const vec2 centre{r.x + r.w / 2.f, r.y + r.h / 2.f};
        // The extra 1 leaves room for half of the 2-wide outline: bounds of 22 by 22 give r a size
        // of 20 and a radius of 9, so the stroke reaches 10.
        const float radius = std::min(r.w, r.h) / 2.f - 1.f;
        if (filled)
        {
            if (fill) context->setColour(fill);
            context->fillArc(centre, 0.f, radius, 0.f, 360.f);
        }
        if (frame) context->setColour(frame);
        context->strokeCircle(centre, radius, 2.f);
        return;
    }
    if (filled)
    {
        if (fill) context->setColour(fill);
        context->fillRect(r);
    }
    if (frame) context->setColour(frame);
    context->strokeRect(r, 2.f);
}

void HB_ViewControl::drawLockMarker(HB_Context* context, const HB_Rect& rect)
{
    bool locked = false;
    // One locked parameter marks the whole control; ports without a parameter are skipped.
    for (int i = 0; i < getNumPorts() && !locked; ++i)
        if (const HB_parameter* p = mPorts[static_cast<size_t>(i)].parameter)
            locked = (p->flags & kParamFlagLocked) != 0;
    if (!locked || isPageContainer()) return;
    HB_Graphic* lock = getViewMan() ? getViewMan()->getGraphic("Lock") : nullptr;
    if (!lock)
    {
        context->setRGBA32(kLockTextColour);
        context->setFontSize(kMarkerFontSize);
        context->drawText("locked", mBounds, 1, 1);
        return;
    }
    lock->attach(this);
    float gw = lock->getWidth(), gh = lock->getHeight();
    // Shrinks the graphic in proportion and never enlarges it. The width step starts from the
    // result of the height step and can only reduce it further, so both limits hold. A 60 by 20
    // graphic in a 24 by 10 rect becomes 30 by 10, then 24 by 8, and is drawn centred at the
    // bottom edge.
    if (gh > rect.h && gh > 0.f)
    {
        gw = gw * rect.h / gh;
        gh = rect.h;
    }
    if (gw > rect.w && gw > 0.f)
    {
        gh = gh * rect.w / gw;
        gw = rect.w;
    }
    lock->drawDefault(context, {rect.x + (rect.w - gw) / 2.f, rect.y + rect.h - gh, gw, gh}, 1.f);
}

// Outside edit mode the bounds are clipped to the direct parent if that is a page container;
// higher ancestors are not consulted.
HB_Rect HB_ViewControl::getScreenBounds()
{
    HB_Rect r = *getBoundsPointer();
    if (mEditFlags & kEditMode)
    {
        getExtent(&r, false);
        return r;
    }
    const HB_ViewControl* parent = asControl(getParent());
    if (!parent || !parent->isPageContainer()) return r;
    const HB_Rect& p = parent->mBounds;
    const HB_Rect empty{mBounds.x, mBounds.y, 0.f, 0.f};
    // Left and top go first and move the origin while keeping the far edge, which the later right
    // and bottom tests rely on. A child at x 90, w 80 in a page at x 100, w 50 becomes x 100, w
    // 70, then w 50.
    if (r.x < p.x)
    {
        r.w -= p.x - r.x;
        r.x = p.x;
    }
    if (r.y < p.y)
    {
        r.h -= p.y - r.y;
        r.y = p.y;
    }
    if (r.x + r.w > p.x + p.w) r.w = p.x + p.w - r.x;
    if (r.y + r.h > p.y + p.h) r.h = p.y + p.h - r.y;
    // A negative size means the child lies wholly outside the page, so a zero-sized rectangle is
    // returned, which invalidate() drops.
    return r.w < 0.f || r.h < 0.f ? empty : r;
}

void HB_ViewControl::invalidate()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!mVisible || !viewMan) return;
    const HB_Rect r = getScreenBounds();
    if (mEditFlags & kEditMode)
    {
        viewMan->invalidateRect(&r);
        return;
    }
    if (r.w <= 0.f || r.h <= 0.f) return;
    if (viewMan->isCoveredByTopControl(r))
    {
        int32_t layer = 0;
        // The highest layer on the path to the root decides, starting from 0. A layer 0 control
        // inside a layer 2 parent counts as 2 and is still redrawn; with 0 or less throughout, the
        // covered control is skipped and mRedrawCount stays as it was.
        for (const HB_ViewControl* c = this; c; c = asControl(c->getParent()))
            layer = std::max(layer, c->getLayer());
        if (layer <= 0) return;
    }
    ++mRedrawCount;
    viewMan->invalidateRect(&r);
}

// Appends to the list without clearing it, parents before their children. A hidden control ends
// the walk for its whole subtree, while one that fails the layer or hit test still has its
// children examined.
void HB_ViewControl::collectVisibleTopControls(std::vector<HB_ViewControl*>& list, int32_t highestLayer)
{
    if (!mVisible) return;
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    if (mLayer <= highestLayer && root)
    {
        const vecT<float> centre{mBounds.x + mBounds.w / 2.f, mBounds.y + mBounds.h / 2.f};
        // Only the centre point is tested, so a control covered just there is left out even if its
        // edges show.
        if (root->getControlInPoint(&centre, false, nullptr) == this) list.push_back(this);
    }
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling())
        if (HB_ViewControl* c = asControl(child)) c->collectVisibleTopControls(list, highestLayer);
}
