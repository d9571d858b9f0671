// HB_View_Pane: background, highlight, edit marks, the off-screen buffer and raised drawing.
#include "Controls/Racks/HB_View_Pane.h"

#include "Controls/Lights/HB_ViewPrimitive.h"
#include "ViewMan/Core/HB_LayerList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Graphics/HB_ShapeRect.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <array>
#include <cmath>
#include <typeinfo>

namespace
{

// This constant sizes the outline array and is also the count handed to makeRoundRectPath, so the
// two cannot drift apart.
constexpr int kHighlightPoints = 256;
// One outline buffer for every pane: drawing never allocates, and only the GUI thread draws.
std::array<vec2, kHighlightPoints> gHighlightOutline;

// Each edge moves inward, so width and height lose twice the amount: {10, 10, 100, 50} inset by 2
// gives {12, 12, 96, 46}. Nothing is clamped, and a side shorter than twice the inset comes out
// negative.
HB_Rect insetBy(HB_Rect r, float by)
{
    return {r.x + by, r.y + by, r.w - 2.f * by, r.h - 2.f * by};
}

// These kinds go through the off-screen buffer even when compositeControls is off.
// drawDirectChildren skips exactly the same set, so a child is not drawn both into the buffer and
// over it.
bool isRenderedKind(HB_ViewControl* child)
{
    return (child->getFlags() &
            (HB_View_Pane::kFlagFilter | HB_View_Pane::kFlagSurface | HB_View_Pane::kFlagLightOrPrimitive)) != 0;
}

// Whether the rectangle meets the bounds of every ancestor of control.
bool meetsEveryAncestor(const HB_ViewControl& control, const HB_Rect& r)
{
    // The walk starts at the parent, so a pane without one passes.
    for (HB_ViewControl* a = HB_ViewControl::controlOf(control.getParent()); a;
         a = HB_ViewControl::controlOf(a->getParent()))
        if (!a->getBounds().touches(r)) return false;
    return true;
}

float pixelScale(HB_ViewMan* viewMan)
{
    // Pixels per view unit: a GUI scale of 1.5 on a backing scale of 2 gives 3.
    return viewMan ? viewMan->getGUIScale() * viewMan->getBackingScale() : 1.f;
}

} // namespace

// A layer without its own graphic borrows that of layer 0. The result can still be null, so
// callers test it.
HB_Graphic* HB_View_Pane::currentGraphic() const
{
    if (HB_Graphic* g = getGraphic(mCurrentPage)) return g;
    return getGraphic(0);
}

void HB_View_Pane::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (mCollapsed) return;
    HB_Rect r = getBounds();
    if (inset > 0.f) r = insetBy(r, inset);
    HB_Colour* back = getColour(kBackground);
    HB_Colour* border = getColour(kBorder);
    // The fill comes from backgroundFill so that addOpaqueCover reasons about the same colour that
    // is painted here.
    if (HB_Colour* fill = backgroundFill())
    {
        context->setColour(fill);
        context->fillRect(r);
    }
    // A graphic takes over both background and border, which is why it receives the two colours;
    // the plain stroke is only for panes without one.
    if (HB_Graphic* graphic = currentGraphic())
        graphic->draw(context, r, back, border, 0.f, 0.f, 1.f);
    else if (border)
    {
        context->setColour(border);
        // The half-unit shift keeps the stroke inside the rectangle: with a left edge at 10, the
        // 0.8 wide line is centred on 10.5 and spans 10.1 to 10.9.
        context->strokeRect({r.x + 0.5f, r.y + 0.5f, r.w - 1.f, r.h - 1.f}, 0.8f);
    }
    // With highlightAbove set, drawOverlay draws the highlight instead.
    if (!highlightAbove) drawHighlight(context);
}

// The colour of the fill that draw starts with; null where it fills nothing.
HB_Colour* HB_View_Pane::backgroundFill() const
{
    if (mCollapsed) return nullptr;
    HB_Colour* highlight = getColour(kBackHighlight);
    // With square corners the highlight replaces the whole background. With a positive radius it
    // is an outline stroked by drawHighlight, so the two cases do not overlap.
    if (highlight && mHighlightIndex < kNotHighlighted && radius == 0.f) return highlight;
    return currentGraphic() ? nullptr : getColour(kBackground);
}

// The exact type is compared because a subclass may override draw and fill something else. A
// subclass therefore answers false even if it changes nothing.
bool HB_View_Pane::mayLeaveCoveredPixels() const
{
    return typeid(*this) == typeid(HB_View_Pane);
}

// Reports pixels this pane will fill opaquely. The test below has to stay in step with draw and
// drawHierarchy: a cover reported for a pane that then paints less would leave stale pixels on
// screen.
void HB_View_Pane::addOpaqueCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip, HB_PixelCover& cover)
{
    // drawn as drawHierarchy draws it: in the tree (not raised), through no buffer, the blend mode kept
    const bool keepsBlendMode = blendMode < 2 || blendMode > 14;
    // Each condition is a case where the pane's fill may not land directly and in full on the
    // context: a subclass, a raised or buffered pane, a changed blend mode, editing, a hidden
    // pane, or one outside the area.
    if (!mayLeaveCoveredPixels() || mZLayer != 0 || useOffscreen || !keepsBlendMode ||
        getEditFlags() != 0 || !isVisible(true) || !getBounds().touches(area))
        return;
    // The same inset as in draw, or the cover would be larger than the fill.
    const HB_Rect r = inset > 0.f ? insetBy(getBounds(), inset) : getBounds();
    const HB_PixelBox own = context.opaqueFillPixels(r, backgroundFill()).meet(context.clipPixels(clip));
    // The children are asked only when the pane contributes no box of its own.
    if (!own.isEmpty())
        cover.add(own);
    else
        addChildrenCover(context, area, clip, cover);
}

void HB_View_Pane::drawHighlight(HB_Context* context)
{
    HB_Colour* highlight = getColour(kBackHighlight);
    // Written as a negated comparison, the radius test also rejects NaN. A radius of zero is left
    // to backgroundFill.
    if (!highlight || mHighlightIndex >= kNotHighlighted || !(radius > 0.f)) return;
    HB_Rect r = getBounds();
    if (inset > 0.f) r = insetBy(r, inset);
    // A stroke straddles its path, so the path moves in by half the width: a highlight 4 wide runs
    // 2 inside the edge and covers 0 to 4.
    r = insetBy(r, highlightWidth / 2.f);
    // The shared buffer is overwritten here and stroked before returning, so its contents must not
    // be relied on between calls.
    const int n = makeRoundRectPath(gHighlightOutline.data(), r, kHighlightPoints, radius);
    if (n < 2) return;
    context->setColour(highlight);
    context->strokePath(gHighlightOutline.data(), n, true, highlightWidth);
}

void HB_View_Pane::drawOverlay(HB_Context* context)
{
    if (highlightAbove) drawHighlight(context);
    // In edit mode a pane that asks for a buffer is marked with a diagonal cross, red when its
    // image is always cached and green for the other cache settings.
    if ((getEditFlags() & kEditMode) && useOffscreen)
    {
        const HB_Rect& b = getBounds();
        if (keepOffscreenCached == kAlwaysCache)
            context->setRGBA(1.f, 0.f, 0.f, 0.25f);
        else
            context->setRGBA(0.f, 1.f, 0.f, 0.25f);
        context->drawLine({b.x, b.y + b.h}, {b.x + b.w, b.y}, 1.f);
        context->drawLine({b.x + b.w, b.y + b.h}, {b.x, b.y}, 1.f);
    }
    HB_ViewControl::drawOverlay(context);
}

void HB_View_Pane::drawEditFrame(HB_Context* context)
{
    HB_ViewControl::drawEditFrame(context);
    if (!(getEditFlags() & kEditMode)) return;
    char text[64];
    // snprintf cuts a long name to fit the 64 bytes, terminator included. Layers count from zero
    // inside and from one on screen, so page 0 reads "Layer 1".
    std::snprintf(text, sizeof text, "%s - Layer %d", getName(), mCurrentPage + 1);
    context->setFontSize(12.f);
    context->setRGBA(0.f, 0.f, 0.4f, 0.2f);
    context->drawText(text, getBounds(), 1, 0);
}

void HB_View_Pane::addOffScreenContext()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_STD::debugPrintFmt("{} adding OffscreenContext", getName());
    if (mOffscreenContext)
    {
        // the old buffer goes: keeping both would leak it
        HB_STD::debugPrint("ALERT! - There's a context already");
        mOffscreenContext.reset();
    }
    // Without a view manager the pane ends up with no buffer, and drawHierarchy then takes the
    // unbuffered path.
    if (!viewMan) return;
    mOffscreenContext = viewMan->createOffscreenContext(getBounds());
    if (!mOffscreenContext) return;
    // The negated position puts the pane's corner at the buffer's origin, so drawing code keeps
    // using view coordinates: for a pane at x 40, x 40 lands on the buffer's left edge.
    mOffscreenContext->setOrigin(-getBounds().x, -getBounds().y);
    // Gives the new buffer its pixel size and scale. The buffer already exists, so boundsChanged
    // does not call back here.
    boundsChanged();
}

void HB_View_Pane::boundsChanged()
{
    if (!useOffscreen) return;
    if (!mOffscreenContext)
    {
        addOffScreenContext(); // runs this again once the buffer exists
        return;
    }
    const float s = pixelScale(getViewMan());
    // The side is cut to whole units before scaling: a width of 100.7 at scale 2 passes 200, not
    // 201.4, to offscreenSide.
    const int w = HB_ViewMan::offscreenSide(std::trunc(getBounds().w) * s);
    const int h = HB_ViewMan::offscreenSide(std::trunc(getBounds().h) * s);
    HB_Context& c = *mOffscreenContext;
    // Both the context's own size and the remembered one are compared, so a change to either
    // triggers the resize and discards the old image.
    if (c.getPixelWidth() != w || c.getPixelHeight() != h || w != mOffscreenPixelWidth || h != mOffscreenPixelHeight)
    {
        c.setSize(w, h);
        c.setScale(s, static_cast<float>(w), static_cast<float>(h));
        mOffscreenPixelWidth = w;
        mOffscreenPixelHeight = h;
        mOffscreenValid = false;
    }
    // a moved pane renders anew: what lies under and around it is no longer what the image holds
    if (getBounds().x != mOffscreenOrigin.x || getBounds().y != mOffscreenOrigin.y) mOffscreenValid = false;
    mOffscreenOrigin = {getBounds().x, getBounds().y};
    c.setOrigin(-getBounds().x, -getBounds().y);
}

// Brings the view manager's layer list in line with mZLayer. It runs at the start of
// drawHierarchy, so a changed layer takes effect at the next drawing pass.
void HB_View_Pane::updateZRegistration()
{
    HB_ViewMan* viewMan = getViewMan();
    // Without a view manager mRegisteredZLayer stays as it was, so a later call tries again.
    if (mZLayer == mRegisteredZLayer || !viewMan) return;
    if (mZLayer > 0)
        viewMan->getLayers().addLayeredControl(this, true, false);
    else
    {
        viewMan->getLayers().removeLayeredControl(this);
        // The pane returns to the tree, so its area must be painted again.
        viewMan->invalidateRect(&getBounds());
    }
    mRegisteredZLayer = mZLayer;
}

// Draws the children that bypass the buffer. renderOffscreen calls this after compositing, so they
// lie on top of the buffer's image.
void HB_View_Pane::drawDirectChildren(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays)
{
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
    {
        HB_ViewControl* child = controlOf(node);
        if (!child || isRenderedKind(child)) continue;
        child->drawHierarchy(context, area, drawSelf, drawOverlays, false);
    }
}

// Lights and primitives meet in the buffer: its lists are filled (which prepares each) before any
// child draws, so every primitive sees the whole scene.
void HB_View_Pane::enterLitScene(HB_Context& buffer)
{
    // Both lists are emptied first, or each new rendering would register the same children again.
    buffer.clearRegistered();
    buffer.clearItems();
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
    {
        HB_ViewControl* child = controlOf(node);
        // The flag is only a quick filter; the casts decide which list a child joins, and a
        // flagged child of neither type joins none.
        if (!child || !(child->getFlags() & kFlagLightOrPrimitive)) continue;
        if (auto* light = dynamic_cast<HB_ViewLight*>(child))
        {
            HB_STD::debugPrint("%s adding light %s", getName(), child->getName());
            buffer.registerObject(light, 0);
        }
        else if (auto* primitive = dynamic_cast<HB_ViewPrimitive*>(child))
        {
            HB_STD::debugPrint("%s adding primitive %s", getName(), child->getName());
            buffer.registerItem(primitive, 0);
        }
    }
}

// Renders the pane into its buffer when the cached image is stale, then composites the image onto
// the context. A valid image skips straight to compositing.
void HB_View_Pane::renderOffscreen(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays)
{
    HB_Context& buffer = *mOffscreenContext;
    if (buffer.getPixelWidth() != mOffscreenWidth || buffer.getPixelHeight() != mOffscreenHeight)
        mOffscreenValid = false;
    const HB_Rect& b = getBounds();
    if (!isVisible(true) || !b.touches(area) || !meetsEveryAncestor(*this, b)) return;
    // Must come before mOffscreenValid is tested, since a new size or position clears that flag.
    boundsChanged(); // sizes the buffer for the current scales
    // Drawn straight to the context, the background stays out of the buffer and is repainted even
    // when the image is reused.
    if (!filtersOnBackground) draw(context, area);
    if (!mOffscreenValid)
    {
        buffer.clearPixels();
        enterLitScene(buffer);
        // The buffer is rendered for the full bounds rather than the requested area, because a
        // cached image may later serve a different area.
        if (filtersOnBackground) draw(&buffer, b);
        for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
            if (HB_ViewControl* child = controlOf(node); child && (compositeControls || isRenderedKind(child)))
                child->drawHierarchy(&buffer, b, drawSelf, drawOverlays, false);
    }
    // Uses the blend mode that drawHierarchy has just set, so the pane blends as one image.
    buffer.compositeScaled(context, b, context->getBlendMode());
    mOffscreenWidth = buffer.getPixelWidth();
    mOffscreenHeight = buffer.getPixelHeight();
    const bool editorAvailable = getViewMan() && getViewMan()->getSkin().isEditing();
    // Decides whether the next pass may reuse the image. Automatic caching applies only while the
    // skin is not being edited; any other setting than these two renders every time.
    mOffscreenValid = keepOffscreenCached == kAlwaysCache || (keepOffscreenCached == kAutoCache && !editorAvailable);
    if (!compositeControls) drawDirectChildren(context, area, drawSelf, drawOverlays);
    if (drawOverlays) drawOverlay(context);
}

void HB_View_Pane::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                 bool withSiblings)
{
    updateZRegistration();
    // A pane with a nonzero layer is passed over in the normal tree walk and draws only when
    // drawRaised has set the flag.
    if (mZLayer == 0 || mDrawingAsRaised)
    {
        // Saved and restored around the pane so that its blend mode does not leak into the
        // siblings drawn after it.
        const int savedBlend = context->getBlendMode();
        if (blendMode >= 1 && blendMode <= 14) context->setBlendMode(blendMode);
        // The buffer follows useOffscreen here, at draw time, so toggling the setting needs no
        // other call.
        if (!mOffscreenContext && useOffscreen)
        {
            addOffScreenContext();
            mOffscreenValid = false;
        }
        else if (mOffscreenContext && !useOffscreen)
        {
            mOffscreenValid = false;
            mOffscreenContext.reset();
        }
        if (!mOffscreenContext || (getEditFlags() & kEditMode))
        {
            // Direct drawing does not update the image, so it is marked stale for when buffered
            // drawing resumes.
            mOffscreenValid = false;
            HB_ViewControl::drawHierarchy(context, area, drawSelf, drawOverlays, false);
        }
        else
            renderOffscreen(context, area, drawSelf, drawOverlays);
        context->setBlendMode(savedBlend);
    }
    // Outside the layer test on purpose: a raised pane that skips itself must still pass the walk
    // on.
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->drawHierarchy(context, area, drawSelf, drawOverlays, true);
}

void HB_View_Pane::drawRaised(HB_Context* context, const HB_Rect& area)
{
    // Lets drawHierarchy through its layer test. It has to be cleared again at the end, or the
    // tree walk would draw the pane a second time in its normal place.
    mDrawingAsRaised = true;
    if (!(getEditFlags() & kEditMode))
        drawHierarchy(context, area, true, true, false);
    else
    {
        context->saveState();
        context->setClipRect(getBounds());
        drawHierarchy(context, area, true, true, true);
        context->restoreState();
        // The clip is gone by now, so children reaching beyond the pane's bounds can show while
        // editing.
        if (HB_ViewControl* first = controlOf(getFirstChild())) first->drawHierarchy(context, area, true, true, true);
    }
    mDrawingAsRaised = false;
}

// Answers true only for a visible raised pane that contains the whole rectangle and is opaque;
// overlapping it partly is not enough.
bool HB_View_Pane::coversRect(const HB_Rect& rect) const
{
    if (mZLayer == 0 || !isVisible()) return false;
    const HB_Rect& b = getBounds();
    if (rect.x < b.x || rect.y < b.y || rect.x + rect.w > b.x + b.w || rect.y + rect.h > b.y + b.h) return false;
    // When there is a graphic, it alone decides and the background colour is not consulted.
    if (HB_Graphic* graphic = currentGraphic()) return !graphic->hasTransparency();
    const HB_Colour* back = getColour(kBackground);
    return back && back->getAlpha() >= 1.f;
}
