/*
 * Turns mouse, wheel and animation input into a position of the embedded bar, and that position
 * into a move of the content control. Input handlers change mScrollBar first and then call
 * scrollContent, which reads the position back. Layout runs the other way: bounds and bar
 * thickness give mContentRect and the bar strip, which layoutScrollBar hands to the bar. Messages
 * tie the two together: initialisation records mContentOrigin, from which scrollContent computes,
 * and a changed content size is passed to the bar before the content is placed again.
 */
#include "Controls/Generic/Scroll/HB_View_ScrollView.h"

#include "Core/Layout/HB_Animation.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace
{

// Listed in the order of ColourSlot, because getColour picks a colour by that index.
const HB_Name32 kScrollColourNames[HB_View_ScrollView::kNumColourSlots] = {
    "Content Background", "Content Frame", "Scroll Background", "Scroll Frame", "Scroll Handle"};
const HB_Name32 kScrollGraphicNames[] = {"Content Background"};
// In these lists the index of a name is the number stored in the bar's field, so the order follows
// the enums of HB_ScrollBar: 0 is vertical, 1 horizontal.
const HB_Name32 kDirectionNames[] = {"Vertical", "Horizonal", ""};
const HB_Name32 kVisibleNames[] = {"Always", "IfRequired", "OnScroll", ""};
const HB_Name32 kPlacementNames[] = {"NextToView", "Overlay", ""};
const HB_Name32 kHandleStyleNames[] = {"Square", "Rounded", ""};
constexpr int kWheelFocusOnControlsAndScrollbars = 2;
const HB_PreferenceHandlerRecord kHorizontalPreferences[] = {{"All", "Scroll Horizontal", "invert sliders only", 0, 4}};

// Rounds to the nearest device pixel, halves upwards: 10.3 at scale 2 becomes floor(20.6 + 0.5) /
// 2 = 10.5. The scale must be above 0, which scrollContent sees to.
float roundToScale(float value, float scale)
{
    return std::floor(value * scale + 0.5f) / scale;
}

} // namespace

HB_View_ScrollView::HB_View_ScrollView(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("ScrollView");
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kScrollColourNames, 1, kScrollGraphicNames, true);
    // the wheel reads the direction when it turns: a change only needs the bar redrawn
    registerPrefHandler("Scroll Horizontal", [this](const char*) { invalidate(); });
}

// The span points into a table of static lifetime, so it stays valid after the call. A vertical
// view has no handlers to report.
std::span<const HB_PreferenceHandlerRecord> HB_View_ScrollView::collectPreferenceHandlers() const
{
    if (!isHorizontal()) return {};
    return kHorizontalPreferences;
}

// The result is tested by each caller here, since a view may have no child.
HB_ViewControl* HB_View_ScrollView::content() const
{
    return controlOf(getFirstChild());
}

int HB_View_ScrollView::getPropertyDescriptors(HB_View_Property::Descriptor* buffer)
{
    using namespace HB_View_Property;
    // The descriptors carry the addresses of the live fields. receiveMessage compares the edited
    // address with these fields to tell which one changed.
    const Descriptor own[] = {
        describe("Scroll Direction", kInteger, kDirectionNames, &mScrollBar.orientation, 0.f, 1.f, 0.f, 1.f),
        describe("Scroll Size", kFloat, nullptr, &mBarThickness, 0.f, 99.f, 16.f, 1.f),
        describe("Scroll Visible", kInteger, kVisibleNames, &mScrollBar.showMode, 0.f, 2.f, 1.f, 1.f),
        describe("Scroll Position", kInteger, kPlacementNames, &mScrollBar.placement, 0.f, 1.f, 0.f, 1.f),
        describe("Scroll Handle Style", kInteger, kHandleStyleNames, &mScrollBar.handleStyle, 0.f, 1.f, 1.f, 1.f),
        describe("Hide on Init", kBoolean, nullptr, &mHideOnInit, 0.f, 1.f, 0.f, 1.f),
        describe("Mouse Wheel Scroll Speed", kFloat, nullptr, &mWheelSpeed, 0.2f, 99.f, 1.f, 0.1f),
    };
    return appendProperties(buffer, 0, own, static_cast<int>(std::size(own)));
}

// The base goes first: propertyChanged lays out from the fields, so a new value has to be in them
// by then.
void HB_View_ScrollView::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (name) propertyChanged(name);
}

void HB_View_ScrollView::propertyChanged(const char* name)
{
    // The thickness moves both the bar strip and the content's window, so it needs a new layout;
    // other names only need a redraw.
    if (name && std::strcmp(name, "Scroll Size") == 0) layoutScrollBar(1);
    invalidate();
}

void HB_View_ScrollView::providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors)
{
    if (isHorizontal()) descriptors.push_back(&getScrollHorizontalDescriptor());
}

// With bounds of 200 by 100 and a thickness of 16, a vertical view beside its bar gets a window of
// 184 by 100 and a horizontal one 200 by 84. Overlay keeps the full 200 by 100, since the bar lies
// on top.
void HB_View_ScrollView::placeContentRect()
{
    const HB_Rect& b = getBounds();
    if (mScrollBar.placement == HB_ScrollBar::kOverlay)
        mContentRect = b;
    else if (mScrollBar.placement == HB_ScrollBar::kNextToView)
        mContentRect = isHorizontal() ? HB_Rect{b.x, b.y, b.w, b.h - mBarThickness}
                                      : HB_Rect{b.x, b.y, b.w - mBarThickness, b.h};
}

// The bar's rectangles are renewed for any `what`. Beyond that, 1 fits the content across the
// scroll axis and keeps its length, and 2 gives it the whole window rectangle; another value
// returns before the content is touched.
void HB_View_ScrollView::layoutScrollBar(int what)
{
    placeContentRect();
    const HB_Rect& b = getBounds();
    const float t = mBarThickness;
    const HB_Rect bar = isHorizontal() ? HB_Rect{b.x, b.y + b.h - t, b.w, t} : HB_Rect{b.x + b.w - t, b.y, t, b.h};
    mScrollBar.setRects(&mContentRect, &bar, mWheelSpeed);
    if (what != 1 && what != 2) return;
    HB_ViewControl* c = content();
    // Only a sole child is resized; a content with siblings keeps its bounds.
    if (c && !c->getNextSibling())
    {
        HB_Rect* cb = c->getBoundsPointer();
        // Used when the direction changes: the length the content had along the old axis no longer
        // applies.
        if (what == 2)
            *cb = mContentRect;
        else if (isHorizontal())
            cb->h = mContentRect.h;
        else
            cb->w = mContentRect.w;
    }
    invalidate();
}

void HB_View_ScrollView::scrollContent()
{
    HB_ViewControl* c = content();
    if (c)
    {
        HB_ViewMan* viewMan = getViewMan();
        // Without a view manager or a positive scale, 1 is used, so roundToScale never divides by
        // zero.
        const float s = viewMan && viewMan->getGUIScale() > 0.f ? viewMan->getGUIScale() : 1.f;
        const float p = roundToScale(mScrollBar.getPosition(), s);
        const HB_Rect& cb = c->getBounds();
        // Starts from the present bounds, so the coordinate across the scroll axis stays as it is.
        // Origin and position are rounded separately: origin 20, position 30.3 and scale 2 give 20
        // - 30.5 = -10.5.
        vecT<float> to{cb.x, cb.y};
        if (isHorizontal())
            to.x = roundToScale(mContentOrigin.x, s) - p;
        else
            to.y = roundToScale(mContentOrigin.y, s) - p;
        // This method also runs on each kMessageBoundsChanged, so a content already in place is
        // left alone.
        if (to.x != cb.x || to.y != cb.y) c->moveTo(&to, false);
    }
    invalidate();
}

void HB_View_ScrollView::sendOrientation()
{
    if (HB_ViewControl* c = content()) c->receiveMessage(this, kMessageOrientation, mScrollBar.orientation, nullptr);
}

void HB_View_ScrollView::initialiseLayout()
{
    const HB_Rect& b = getBounds();
    // Must be recorded before contentResized below, whose scrollContent measures from this origin.
    mContentOrigin = {b.x, b.y};
    // The view's own length stands in until contentResized reads the content's; without a content
    // it remains.
    mScrollBar.setContentSize(isHorizontal() ? b.w : b.h);
    placeContentRect();
    layoutScrollBar(1);
    if (HB_ViewControl* c = content())
    {
        c->moveTo(&mContentOrigin, false);
        sendOrientation();
        // a content the skin made longer than the window scrolls from the start: it may never
        // announce a size change of its own
        contentResized();
    }
}

void HB_View_ScrollView::contentResized()
{
    HB_ViewControl* c = content();
    if (!c) return;
    mScrollBar.setContentSize(isHorizontal() ? c->getBounds().w : c->getBounds().h);
    scrollContent();
    // A content that has shrunk to fit goes back to its origin; a position left over from the
    // longer content would keep its start out of view.
    if (!mScrollBar.needsScrolling() && mScrollBar.getPosition() != 0.f)
    {
        mScrollBar.setPosition(0.f);
        scrollContent();
    }
}

void HB_View_ScrollView::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    HB_ViewControl::receiveMessage(sender, message, value, data);
    switch (message)
    {
    case kMessagePropertyEdited:
        if (data == &mScrollBar.placement) layoutScrollBar(1);
        if (data == &mScrollBar.orientation)
        {
            // The rectangles are turned to the new axis before the content is told its new
            // stacking direction.
            layoutScrollBar(2);
            sendOrientation();
        }
        break;
    case kMessageBoundsChanged:
        scrollContent();
        // Only the first child's size counts as content length; for other senders the content is
        // just put back in place.
        if (sender && sender == getFirstChild()) contentResized();
        break;
    case kMessageInitialise: initialiseLayout(); break;
    default: break;
    }
}

bool HB_View_ScrollView::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    bool onHandle = false;
    // A page step moves the content at once. A press on the handle only starts the drag, and that
    // is the case answered with true.
    if (mScrollBar.mouseDown(p, &onHandle)) scrollContent();
    return onHandle;
}

bool HB_View_ScrollView::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // After a page step no drag is in progress, so the moves that follow it are ignored.
    if (mScrollBar.isDragging() && mScrollBar.drag(p)) scrollContent();
    return false;
}

void HB_View_ScrollView::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mScrollBar.isDragging() && mScrollBar.endDrag(p)) scrollContent();
}

void HB_View_ScrollView::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // In this mode the wheel counts only over the bar strip. Without a point the test is skipped
    // and the wheel scrolls.
    if (viewMan->getEditorPreferences().getWheelFocusMode() == kWheelFocusOnControlsAndScrollbars && p &&
        !mScrollBar.getBarRect()->contains(*p))
        return;
    int32_t x = dx, y = dy;
    viewMan->applyWheelDirection(x, y);
    const bool horizontalWheel = viewMan->isHorizontalWheelEnabled();
    // The deltas are whole numbers, so this drops exactly 0: with the horizontal wheel enabled, a
    // purely sideways turn does not scroll a vertical view.
    if (horizontalWheel && std::abs(isHorizontal() ? x : y) < 0.01f) return;
    // The speed can be edited without a new layout, so the bar gets its step afresh before each
    // wheel step.
    mScrollBar.setStep(mWheelSpeed);
    if (mScrollBar.mouseWheel(x, y, modifiers, viewMan->isHorizontalScrollInverted(true), horizontalWheel))
    {
        scrollContent();
        timerRestChanged(); // the bar's timeout starts
    }
}

HB_ViewControl* HB_View_ScrollView::getWheelEditTarget()
{
    return mWheelGesture && mScrollBar.needsScrolling() ? this : nullptr;
}

void HB_View_ScrollView::timer()
{
    // Goes before the pending test, because it can change what visibilityPending answers.
    if (mScrollBar.updateVisibility()) invalidate();
    if (!mScrollBar.visibilityPending()) timerRestChanged(); // the bar is hidden again
}

void HB_View_ScrollView::createScrollAnimator(float target)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // Start and target are captured by value, so each frame interpolates between fixed ends: from
    // 40 to 100, progress 0.5 gives 70, which setPosition then brings to a whole step.
    const float start = mScrollBar.getPosition();
    auto apply = [start, target](HB_ViewControl* control, float progress) {
        auto* view = static_cast<HB_View_ScrollView*>(control);
        view->mScrollBar.setPosition(start + (target - start) * progress);
        view->scrollContent();
    };
    // Cubic ease-out: 0.5 gives 1 - 0.125 = 0.875, so the scroll starts fast and settles slowly.
    auto easeOut = [](float t) { return 1.f - (1.f - t) * (1.f - t) * (1.f - t); };
    viewMan->getAnimationManager().add(HB::Animation::Anim(this, apply, easeOut, nullptr));
}

void HB_View_ScrollView::drawBar(HB_Context* context)
{
    mScrollBar.draw(context, getColour(kScrollBackground), getColour(kScrollFrame), getColour(kScrollHandle));
}

void HB_View_ScrollView::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    HB_ViewControl* c = content();
    // Without a visible content nothing is painted here, not even the background; addOpaqueCover
    // tests the same condition.
    if (!c || !c->isVisible(true)) return;
    context->saveState();
    if (HB_Graphic* graphic = getGraphic(0)) graphic->draw(context, mContentRect, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kContentBackground))
    {
        context->setColour(fill);
        context->fillRect(mContentRect);
    }
    if (HB_Colour* frame = getColour(kContentFrame))
    {
        context->setColour(frame);
        context->strokeRect(mContentRect, 0.8f);
    }
    // The bar beside the content is drawn with the background. An overlay bar waits for
    // drawOverlay, which runs after the content, or the content would paint over it.
    if (mScrollBar.placement == HB_ScrollBar::kNextToView) drawBar(context);
    context->restoreState();
}

void HB_View_ScrollView::drawOverlay(HB_Context* context)
{
    if (mScrollBar.placement != HB_ScrollBar::kOverlay) return;
    context->saveState();
    drawBar(context);
    context->restoreState();
}

bool HB_View_ScrollView::mayLeaveCoveredPixels() const
{
    // Compares the exact dynamic type: a derived class, which may paint differently, answers false
    // and so reports no cover in addOpaqueCover.
    return typeid(*this) == typeid(HB_View_ScrollView);
}

void HB_View_ScrollView::addOpaqueCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip,
                                        HB_PixelCover& cover)
{
    HB_ViewControl* c = content();
    if (!mayLeaveCoveredPixels() || getEditFlags() != 0 || !isVisible(true) || !getBounds().touches(area) || !c ||
        !c->isVisible(true))
        return;
    // Only the part of the fill that lies inside the clip is counted.
    const HB_PixelBox own =
        context.opaqueFillPixels(mContentRect, getColour(kContentBackground)).meet(context.clipPixels(clip));
    if (!own.isEmpty())
        cover.add(own);
    addChildrenCover(context, area, clip, cover);
}

void HB_View_ScrollView::addChildrenCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip,
                                          HB_PixelCover& cover)
{
    // Narrowed to the view's bounds just as drawHierarchy clips the content; otherwise the
    // scrolled-out part would count as covering pixels it never paints.
    HB_ViewControl::addChildrenCover(context, area, HB_Context::meetClip(clip, getBounds()), cover);
}

// As the base draws, with the content clipped to the view's bounds.
void HB_View_ScrollView::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                       bool withSiblings)
{
    if (isVisible(true) && getBounds().touches(area))
    {
        if (drawSelf)
        {
            context->saveState();
            drawBeneathChildren(context, area);
            context->restoreState();
        }
        if (drawOverlays) drawEditFrame(context);
        if (HB_ViewControl* c = content())
        {
            // The clip is undone before drawOverlay, so it holds for the content and its siblings
            // only.
            context->saveState();
            context->setClipRect(getBounds());
            c->drawHierarchy(context, area, drawSelf, drawOverlays, true);
            context->restoreState();
        }
        if (drawOverlays) drawOverlay(context);
    }
    // Stands outside the visibility test: a hidden view must still pass the drawing on to its
    // siblings.
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->drawHierarchy(context, area, drawSelf, drawOverlays, true);
}
