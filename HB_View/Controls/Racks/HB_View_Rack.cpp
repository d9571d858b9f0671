/*
 * Stacks its children in one vertical column and scrolls the column when it is taller than the
 * rack. Wheel, bar drag and layer selection don't place panes themselves but change mScrollOffset,
 * mApproachFactor or the child order; arrangePanes(), run from timer() and when a child is added,
 * then moves the panes towards their places over one or more passes. That pass also measures
 * mContentHeight, which the input, clamping and drawing code use until the next one. A child takes
 * part only if its layer mask meets mVisibleLayers, and messages reach layers by name.
 */
#include "Controls/Racks/HB_View_Rack.h"

#include "Controls/Generic/Scroll/HB_ScrollBar.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_DirtyRegions.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const HB_Name32 kRackColourNames[HB_View_Rack::kNumColourSlots] = {"Background", "Border", "Text",
                                                                   "BackgroundInactive"};
const HB_Name32 kRackGraphicNames[] = {"RackBackground"};
constexpr uint32_t kControlsMask = 2048;
constexpr float kSnapDistance = 10.f; // nearer than this, a pane takes the rest in one step
constexpr int32_t kKindRack = 5;
constexpr uint32_t kRackContextFlag = 2;

// Layer 3 gives 8; a number out of range gives 0, a mask that matches no child. The shift needs
// kMaxLayers to stay at 32 or below.
uint32_t rackLayerBit(int layer)
{
    return layer >= 0 && layer < HB_View_Rack::kMaxLayers ? 1u << layer : 0u;
}

} // namespace

HB_View_Rack::HB_View_Rack(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Rack");
    mIsPageContainer = true;
    mNumPages = 0;
    mCurrentPage = 0;
    for (int i = 0; i < kMaxLayers; ++i)
        std::snprintf(mLayerNames[static_cast<size_t>(i)].data(), kLayerNameSize, "RackUnit %d", i + 1);
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kRackColourNames, 1, kRackGraphicNames, true);
    listenFor(kListenedSourceInUse);
}

HB_ViewControl* HB_View_Rack::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Rack(viewMan, bounds);
}

// --- layers ---

const char* HB_View_Rack::getLayerName(int layer) const
{
    return layer >= 0 && layer < kMaxLayers ? mLayerNames[static_cast<size_t>(layer)].data() : "";
}

void HB_View_Rack::setCurrentLayer(int layer)
{
    if (layer < 0 || layer >= kMaxLayers) return;
    mCurrentPage = layer;
    broadcastToListeners(kControlsMask, kListenedLayerChanged, layer, nullptr);
    invalidate();
}

void HB_View_Rack::addLayer()
{
    // A full rack keeps its current layer unchanged; addChildControl() then puts the new child on
    // that layer along with what is already there.
    if (mNumPages >= kMaxLayers) return;
    ++mNumPages;
    setCurrentLayer(mNumPages - 1);
}

// Stored names are cut to kLayerNameSize - 1 characters and only that many are compared, so a
// longer name still finds the layer it was stored under. With duplicates the lowest layer wins;
// null and unknown names give -1.
int HB_View_Rack::findLayer(const char* name) const
{
    if (!name) return -1;
    for (int i = 0; i < kMaxLayers; ++i)
        if (std::strncmp(getLayerName(i), name, kLayerNameSize - 1) == 0) return i;
    return -1;
}

void HB_View_Rack::applyLayerCommand(const char* name, int32_t command)
{
    mApproachFactor = 0.75f;
    const int layer = findLayer(name);
    if (layer < 0) return;
    switch (command)
    {
    case kHideLayer:
    case kShowLayer:
        mVisibleLayers = command == kShowLayer ? (mVisibleLayers | rackLayerBit(layer)) : (mVisibleLayers & ~rackLayerBit(layer));
        invalidate();
        break;
    case kSelectLayer:
    {
        // the name is kept cut to the buffer and compared as kept, so a long name is not "new" every time
        char cut[kSelectedNameSize];
        std::snprintf(cut, sizeof cut, "%s", getLayerName(layer));
        if (std::strcmp(cut, mSelectedLayerName) != 0)
        {
            // The old selection is withdrawn before the new one is announced. Selecting the same
            // layer again sends neither message but still reaches selectedLayerAction(), so a pane
            // that was scrolled away can come back into view.
            if (mSelectedLayerName[0])
                broadcastMessage(kControlsMask, kMessageModuleSelected, 0, mSelectedLayerName);
            std::memcpy(mSelectedLayerName, cut, sizeof cut);
            broadcastMessage(kControlsMask, kMessageModuleSelected, 1, mLayerNames[static_cast<size_t>(layer)].data());
        }
        selectedLayerAction(layer);
        break;
    }
    default: break;
    }
}

// 0 shows the top of the column and negative values move it up. With a rack 300 high and content
// of 500 the range is -200 to 0, so -250 becomes -200 and 50 becomes 0. The content must be taller
// than the rack: for content of 200 the result would be 100 and push the column down.
float HB_View_Rack::clampOffset(float offset) const
{
    return std::max(std::min(offset, 0.f), getBounds().h - mContentHeight);
}

void HB_View_Rack::selectedLayerAction(int layer)
{
    if (mRackMode == kModeNone) return;
    const HB_Rect& b = getBounds();
    // Collected before anything is moved, since moveToFirst() below relinks the very list being
    // walked.
    std::vector<HB_ViewControl*> onLayer;
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
        if (HB_ViewControl* c = controlOf(node); c && (c->getLayerMask() & rackLayerBit(layer))) onLayer.push_back(c);
    for (HB_ViewControl* c : onLayer)
    {
        if (mRackMode == kModeSelectedOnTop)
        {
            mScrollOffset = 0.f;
            // Panes are placed in child order, so the first child gets the top place. If several
            // share the layer, the last one moved ends on top.
            c->moveToFirst();
            invalidate();
            continue;
        }
        const HB_Rect& cb = c->getBounds();
        const bool inside = cb.y >= b.y && cb.y + cb.h <= b.y + b.h;
        if (inside || mContentHeight <= b.h) continue;
        // Works out the offset that centres the pane. With the rack at y 0 and 300 high, a pane at
        // y 400 that is 100 high and an offset of 0, it is 100 - 400 = -300, which puts the pane
        // at y 100. The clamp takes over near either end of the column.
        mScrollOffset = clampOffset((b.h - cb.h) / 2.f + (b.y - cb.y) + mScrollOffset);
        invalidate();
    }
}

// --- arranging ---

void HB_View_Rack::moveChildBy(HB_ViewControl* child, float dx, float dy)
{
    HB_ViewMan* viewMan = getViewMan();
    const HB_Rect limit = getBounds();
    if (viewMan) viewMan->getDirtyRegions().setLimit(&limit); // a moving child repaints inside the rack only
    child->moveBy(false, false, dx, dy);
    if (viewMan) viewMan->getDirtyRegions().setLimit(nullptr);
}

void HB_View_Rack::arrangePanes()
{
    const HB_Rect b = getBounds();
    const float previous = mContentHeight;
    // Uses the height from the previous pass, because the new one is known only after the loop. A
    // column that overflows sits at the rack's left edge; one that fits is inset by kBarMargin.
    const float targetX = previous > b.h ? b.x : b.x + kBarMargin;
    float y = b.y + mScrollOffset;
    bool moved = false;
    float content = 0.f;
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
    {
        HB_ViewControl* child = controlOf(node);
        if (!child) continue;
        if (!(child->getLayerMask() & mVisibleLayers))
        {
            if (child->isVisible()) child->setVisible(false, kAllLayers, false);
            continue;
        }
        const HB_Rect& cb = child->getBounds();
        const float dx = targetX - cb.x;
        float dy = y - cb.y;
        if (dx != 0.f || dy != 0.f)
        {
            // Far panes cover only a share of the way: at a factor of 0.35 a distance of 100 gives
            // steps of 35, 22, 15, 9, 6 and 4, and the last 9 are taken at once.
            if (dy > kSnapDistance || dy < -kSnapDistance) dy *= mApproachFactor;
            dy = std::trunc(dy);
            moveChildBy(child, dx, dy);
            moved = true;
        }
        const HB_Rect& now = child->getBounds();
        const bool inView = !(now.y > b.y + b.h) && !(now.y + now.h < b.y);
        if (child->isVisible() != inView) child->setVisible(inView, kAllLayers, false);
        // Advances from the target place, not from where the pane is now, so all panes head for
        // their final places while still moving.
        y += now.h;
        content += now.h;
    }
    // A faster factor set by input or a layer command lasts until a pass moves nothing; then the
    // slower one applies again.
    if (!moved) mApproachFactor = 0.35f;
    mContentHeight = content;
    // When content shrinks, the offset is pulled back: in a rack 300 high at offset -200, content
    // falling from 500 to 400 gives -100, so no empty space stays below the last pane.
    if (mContentHeight <= b.h)
        mScrollOffset = 0.f;
    else
        mScrollOffset = std::max(mScrollOffset, b.h - mContentHeight);
    const bool wasOver = previous > b.h, isOver = mContentHeight > b.h;
    if (wasOver != isOver)
    {
        // The next pass will use the other targetX once the column starts or stops overflowing.
        // Shifting the children by the margin now puts them there already, including those on
        // hidden layers, which the loop above skips.
        for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
            if (HB_ViewControl* child = controlOf(node)) moveChildBy(child, isOver ? -kBarMargin : kBarMargin, 0.f);
        if (mContentFits != !isOver) invalidate();
        mContentFits = !isOver;
    }
}

void HB_View_Rack::timer()
{
    if (isVisible()) arrangePanes();
}

void HB_View_Rack::addChildControl(HB_ViewControl* child, uint32_t layerMask, bool relative)
{
    if (!child) return;
    if (layerMask == kAllLayers)
    {
        addLayer();
        // addLayer() makes the new layer current, so the bit is read afterwards. kAllLayers
        // therefore asks for a layer of its own for this child, not for a place on all of them.
        layerMask = rackLayerBit(mCurrentPage);
    }
    HB_ViewControl::addChildControl(child, layerMask, relative);
    if (isVisible() && (layerMask & mVisibleLayers))
        arrangePanes();
    else
        child->setVisible(false, kAllLayers, false);
}

void HB_View_Rack::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    setOwnVisibility(on, layerMask); // the two passes below decide every child
    if (HB_ViewControl* first = controlOf(getFirstChild()))
    {
        // The two masks complement each other: children outside the visible layers are hidden
        // whatever the value of on, and the others follow the rack's own state, which must already
        // be set by then.
        first->setVisible(false, ~mVisibleLayers, true);
        first->setVisible(isVisible(), mVisibleLayers, true);
    }
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->setVisible(on, layerMask, true);
    invalidate();
}

// --- input ---

void HB_View_Rack::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    if (mContentHeight <= getBounds().h)
    {
        HB_ViewControl::mouseWheel(dx, dy, modifiers, p, phase); // nothing to scroll here: an enclosing view may
        return;
    }
    HB_ViewMan* viewMan = getViewMan();
    int32_t x = dx, y = dy;
    if (viewMan) viewMan->applyWheelDirection(x, y);
    mScrollOffset = clampOffset(static_cast<float>(y) * kWheelStep + mScrollOffset);
    mApproachFactor = 1.f;
    invalidate();
}

bool HB_View_Rack::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (modifiers & kRackContextFlag)
    {
        if (!viewMan) return false;
        viewMan->getMainMenu(this, *p, 0);
        viewMan->addNativeMenuItem(0, kKindRack + 65536 * 1, "auto scroll", nullptr,
                                   kNativeMenuCheckable | (mRackMode == kModeAutoScroll ? kNativeMenuChecked : 0), nullptr);
        viewMan->addNativeMenuItem(0, kKindRack + 65536 * 2, "selected on top", nullptr,
                                   kNativeMenuCheckable | (mRackMode == kModeSelectedOnTop ? kNativeMenuChecked : 0),
                                   nullptr);
        return viewMan->popUpMenu(0, 0) != 0;
    }
    mLastMousePoint = *p;
    const HB_Rect& b = getBounds();
    // Only the bar's strip at the right edge takes the press, and only when the content overflows.
    // mouseDrag() relies on this, as it calls clampOffset() without comparing the heights itself.
    if (p->x < b.x + b.w - kBarWidth || mContentHeight <= b.h) return false;
    mApproachFactor = 1.f;
    return true;
}

bool HB_View_Rack::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const float h = getBounds().h;
    if (h > 0.f)
    {
        // Bar travel is scaled up to content travel: with content of 900 in a height of 300,
        // dragging 10 down moves the column 30 up. mLastMousePoint is renewed on each step, so a
        // step covers only the travel since the last one.
        const float moved = std::trunc(mContentHeight / h * (p->y - mLastMousePoint.y));
        mScrollOffset = clampOffset(mScrollOffset - moved);
        mApproachFactor = 1.f;
        invalidate();
    }
    mLastMousePoint = *p;
    return false;
}

// --- messages ---

void HB_View_Rack::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    auto* control = dynamic_cast<HB_ViewControl*>(sender);
    const char* name = static_cast<const char*>(data);
    switch (message)
    {
    case kMessageLayerCommand:
        if (findLayer(name) >= 0) applyLayerCommand(name, value);
        break;
    case kMessageEmbedToLayerReply:
        HB_STD::debugPrintFmt("HB_Message_PaneEmbedToLayerReply from {}", control ? control->getName() : "");
        // A rack doesn't embed itself, and one that is part of the selection takes in nothing.
        if (control && control != this && !isSelected())
        {
            const float before = control->getBounds().x;
            control->invalidate();
            control->unlink();
            addChildControl(control, static_cast<uint32_t>(value), false);
            HB_STD::debugPrintFmt("HB_Message_PaneEmbedToLayerReply {} - {} {}", control->getName(), before,
                                  control->getBounds().x);
        }
        break;
    case kMessageTextEdited: invalidate(); break;
    case kMessageViewInitialized:
        if (mHideOnInit) HB_ViewControl::setVisible(false, kAllLayers, false);
        break;
    case kMessageModuleSelected:
        if (value >= 1 && mRackMode != kModeNone)
            if (const int layer = findLayer(name); layer >= 0) selectedLayerAction(layer);
        break;
    case kMessageAssignRackLayer:
        if (const int layer = findLayer(name); layer >= 0 && control) control->setLayerMask(rackLayerBit(layer));
        break;
    default: break;
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// --- script lines and menus ---

void HB_View_Rack::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    if (!file) return;
    // Layer lines cover only the layers in use, and each flag below gets a line only in the one
    // state that setProperty() acts on.
    for (int i = 0; i < mNumPages; ++i)
        std::fprintf(file, "\nPROPERTY control='%s' name='layer' id='%d' value='%s'", getName(), i, getLayerName(i));
    if (mMovable) std::fprintf(file, "\nPROPERTY control='%s' name='movable' id='0' value='YES'", getName());
    if (mHideOnInit) std::fprintf(file, "\nPROPERTY control='%s' name='hideOnInit' id='0' value='YES'", getName());
    if (!mAllowSwapping) std::fprintf(file, "\nPROPERTY control='%s' name='allowSwapping' id='0' value='NO'", getName());
}

void HB_View_Rack::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (!name || !value) return;
    if (std::strcmp(name, "layer") == 0)
    {
        if (id < 0 || id >= kMaxLayers)
        {
            HB_STD::debugPrintFmt("ERROR: Rack '{}' has no layer {}", getName(), id);
            return;
        }
        std::snprintf(mLayerNames[static_cast<size_t>(id)].data(), kLayerNameSize, "%s", value);
        // The count grows to cover the highest id seen: id 4 alone gives five layers, and those
        // without a line of their own keep the names they had.
        if (mNumPages < id + 1) mNumPages = id + 1;
        return;
    }
    if (std::strcmp(name, "movable") == 0 && std::strcmp(value, "YES") == 0) mMovable = true;
    if (std::strcmp(name, "hideOnInit") == 0 && std::strcmp(value, "YES") == 0) mHideOnInit = true;
    if (std::strcmp(name, "allowSwapping") == 0 && std::strcmp(value, "NO") == 0) mAllowSwapping = false;
}

int32_t HB_View_Rack::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewMan->isEditMode()) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    HB_ViewControl::performEditMenu(point, false);
    const int32_t separator = static_cast<int32_t>(kNativeMenuSeparator);
    if (viewMan->getSelectionHead())
    {
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
        const int32_t selection = viewMan->addNativeSubMenu(0, "Selection", nullptr, false);
        viewMan->addNativeMenuItem(selection, kKindRack + 65536 * 2, "embed to Layer", nullptr, 0, nullptr);
    }
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
    char rename[64];
    std::snprintf(rename, sizeof rename, "rename %s", getLayerName(mCurrentPage));
    viewMan->addNativeMenuItem(0, kKindRack + 65536 * 4, rename, nullptr, kNativeMenuCopyTitle, nullptr);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
    viewMan->addNativeMenuItem(0, kKindRack + 65536 * 1, "movable", nullptr,
                               kNativeMenuCheckable | (mMovable ? kNativeMenuChecked : 0), nullptr);
    viewMan->addNativeMenuItem(0, kKindRack + 65536 * 3, "hideOnInit", nullptr,
                               kNativeMenuCheckable | (mHideOnInit ? kNativeMenuChecked : 0), nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_Rack::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    const int kind = item->id & 0xffff, sub = item->id >> 16;
    if (kind != kKindRack) return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    HB_ViewMan* viewMan = getViewMan();
    // Sub numbers mean different things in the two menus: 1 is auto scroll in the context menu and
    // movable in the edit menu, 2 is selected on top or embedding. The source therefore has to be
    // tested first.
    if (source == 0)
    {
        // Both modes share one field, so turning one on ends the other, and choosing the active
        // one again goes back to kModeNone.
        if (sub == 1) mRackMode = mRackMode == kModeAutoScroll ? kModeNone : kModeAutoScroll;
        if (sub == 2) mRackMode = mRackMode == kModeSelectedOnTop ? kModeNone : kModeSelectedOnTop;
        return 1;
    }
    switch (sub)
    {
    case 1: mMovable = !mMovable; break;
    case 2:
        if (viewMan && viewMan->getSelectionHead())
            selectionMessage(this, kMessageEmbedToLayerReply, static_cast<int32_t>(rackLayerBit(mCurrentPage)), nullptr);
        break;
    case 3: mHideOnInit = !mHideOnInit; break;
    case 4:
        if (viewMan)
            viewMan->startTextInputInplace(this, kLayerNameSize, mLayerNames[static_cast<size_t>(mCurrentPage)].data(),
                                           nullptr);
        break;
    default: break;
    }
    return 1;
}

// --- drawing ---

void HB_View_Rack::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* graphic = getGraphic(0)) graphic->draw(context, b, nullptr, nullptr, 0.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kBorder))
    {
        context->setColour(border);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    }
    if (HB_Colour* track = getColour(kText))
    {
        context->setColour(track);
        context->strokeRect({b.x + b.w - kBarWidth + 0.5f, b.y + 0.5f, kBarWidth, b.h - 1.f}, 0.8f);
    }
    HB_Colour* handle = getColour(kBackgroundInactive);
    if (handle && mContentHeight > b.h)
    {
        // r is the share of the column in view. With a rack 300 high, content of 600 and offset
        // -100, r is 0.5, and the handle starts 51.5 below the top and is 148.5 long; at the last
        // offset, -300, it ends exactly at the bottom edge.
        const float r = b.h / mContentHeight;
        const HB_Rect bar{b.x + b.w - kBarWidth + 1.5f, b.y + 1.5f - r * mScrollOffset, 10.f, (b.h - 3.f) * r};
        HB_ScrollBar::drawHandle(context, handle, &bar, 1, 0);
    }
}

// As the base draws, with the rack and its children clipped to the rack's bounds.
void HB_View_Rack::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                 bool withSiblings)
{
    if (isVisible(true) && getBounds().touches(area))
    {
        context->saveState();
        context->setClipRect(getBounds());
        if (drawSelf) draw(context, area);
        if (drawOverlays) drawEditFrame(context);
        if (HB_ViewControl* child = controlOf(getFirstChild()))
            child->drawHierarchy(context, area, drawSelf, drawOverlays, true);
        context->restoreState();
        // Drawn after restoreState(), so the overlay isn't held to the rack's clip as the children
        // are.
        if (drawOverlays) drawOverlay(context);
    }
    // Siblings get their turn even if this rack is hidden or lies outside area.
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->drawHierarchy(context, area, drawSelf, drawOverlays, true);
}

void HB_View_Rack::drawEditFrame(HB_Context* context)
{
    HB_ViewControl::drawEditFrame(context);
    if (!(getEditFlags() & kEditMode)) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s - Layer %d", getName(), mCurrentPage + 1);
    context->setFontSize(12.f);
    context->setRGBA(0.f, 0.f, 0.4f, 0.2f);
    context->drawText(text, getBounds(), 1, 0);
}
