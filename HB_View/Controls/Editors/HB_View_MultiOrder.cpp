/*
 * Draws a strip of boxes, one for each wave slot of an attached HB_View_Multipoint, and lets the
 * mouse select, reorder, copy and blend those waves. The waves stay in the client: mouse and menu
 * actions call it, and the strip keeps only positions, a current slot and small outlines. The
 * timer does the gradual work, moving boxes towards their targets, walking the trailing slot up to
 * the current one and fetching outlines marked stale. Strip and client point at each other, so
 * attach, clientGone and the destructor have to keep both ends in step.
 */
#include "Controls/Editors/HB_View_MultiOrder.h"

#include "Controls/Editors/HB_View_Multipoint.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{

// The order follows the colour slot constants that draw passes to getColour.
const HB_Name32 kMultiOrderColourNames[HB_View_MultiOrder::kNumColourSlots] = {"Background", "Border",       "Dot",        "Line",
                                                                     "Text",       "SelectBorder", "TweenBorder"};
const HB_Name32 kMultiOrderGraphicNames[] = {"Background"};
const int32_t kCurveKinds[] = {516};
const int32_t kClusterKinds[] = {772};
const int32_t kSelectKinds[] = {HB_ViewControl::kKindFloat};
const int32_t kModeKinds[] = {HB_ViewControl::kKindInt};
const HB_PortDescriptor kMultiOrderPorts[] = {{0, "Curve", 1, kCurveKinds},
                                    {1, "Cluster", 1, kClusterKinds},
                                    {2, "Select", 1, kSelectKinds},
                                    {3, "Mode", 1, kModeKinds}};
// A fraction of the strip's width, like all slot positions. Every box starts at this one place, a
// little left of the middle.
constexpr float kStartPosition = 8.f / 17.f;

} // namespace

HB_ViewControl* HB_View_MultiOrder::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_MultiOrder(viewMan, bounds);
}

HB_View_MultiOrder::HB_View_MultiOrder(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("MultiOrder");
    // The literal counts 4 and 1 have to match the lengths of the port and graphic tables.
    setup(0, 4, kMultiOrderPorts, 0, nullptr, kNumColourSlots, kMultiOrderColourNames, 1, kMultiOrderGraphicNames, true);
    listenFor(kListenedLayerChanged);
    for (int i = 0; i < kNumSlots; ++i)
    {
        mSlotPosition[i] = kStartPosition;
        // Position and target differ from the start, so the first timer calls already spread the
        // boxes.
        mSlotTarget[i] = static_cast<float>(i) / kNumSlots;
        mSlotRect[i] = getBounds();
        // Outline values are fractions of the box height, so 0.5 shows a flat line through the
        // middle until the client's wave has been read.
        std::fill(std::begin(mSlotOutline[i]), std::end(mSlotOutline[i]), 0.5f);
    }
}

// The client holds a pointer back to this strip, which must not outlive it.
HB_View_MultiOrder::~HB_View_MultiOrder()
{
    if (mClient) mClient->setMultiOrder(nullptr);
}

// Drops the pointer without calling back into the client. A client that has since been replaced is
// ignored.
void HB_View_MultiOrder::clientGone(HB_View_Multipoint* client)
{
    if (client == mClient) mClient = nullptr;
}

// Marks the slot's outline to be read again by the timer. A slot already marked is skipped, so
// mStaleOutlineCount stays equal to the number of marks; indexes outside the strip are ignored.
void HB_View_MultiOrder::activateSlot(int32_t slot)
{
    if (slot < 0 || slot >= kNumSlots || mOutlineStale[slot]) return;
    mOutlineStale[slot] = 1;
    ++mStaleOutlineCount;
}

// The argument is a slot index and not a count. Trail and current slot are set together, so no
// range is highlighted.
void HB_View_MultiOrder::setSlotCount(int32_t slot)
{
    mCurrentSlot = mTrailSlot = std::clamp(slot, 0, kNumSlots - 1);
    invalidate();
}

void HB_View_MultiOrder::markAllStale()
{
    for (int32_t i = 0; i < kNumSlots; ++i) activateSlot(i);
}

// Spaces the targets evenly in slot order. The boxes do not jump there; the timer moves them.
void HB_View_MultiOrder::resetTargets()
{
    for (int i = 0; i < kNumSlots; ++i) mSlotTarget[i] = static_cast<float>(i) / kNumSlots;
}

// Turns the position fraction into pixels. In a strip 206 wide starting at 0, position 0.5 puts
// the left edge at 3.5 + 0.5 * 200 = 103.5. It has to run after each change of a position, as
// drawing and hit tests use only the rectangle.
void HB_View_MultiOrder::computeSlotRect(int i)
{
    const HB_Rect& b = getBounds();
    mSlotRect[i] = {b.x + 3.5f + mSlotPosition[i] * (b.w - 6.f), b.y + 0.5f, (b.w - 36.f) / kNumSlots, b.h - 1.f};
}

void HB_View_MultiOrder::boundsChanged()
{
    for (int i = 0; i < kNumSlots; ++i) computeSlotRect(i);
}

void HB_View_MultiOrder::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    // the boxes fan out from the middle every time the strip is shown
    for (int i = 0; i < kNumSlots; ++i)
    {
        mSlotPosition[i] = kStartPosition;
        computeSlotRect(i);
    }
    // Needed because a drag may have left targets that are not evenly spaced.
    resetTargets();
    markAllStale();
    HB_ViewControl::setVisible(on, layerMask, withSiblings);
}

// --- timer ---

void HB_View_MultiOrder::timer()
{
    bool moved = false;
    for (int i = 0; i < kNumSlots; ++i)
    {
        const float diff = mSlotTarget[i] - mSlotPosition[i];
        if (diff == 0.f) continue;
        // Covers 40 percent of the remaining way per call, so a box 0.1 away moves 0.04. That
        // alone would only creep closer, so within 0.01 it switches to steps of at most 0.005: a
        // distance of 0.008 leaves 0.003, which the next step closes.
        if (std::fabs(diff) > 0.01f)
            mSlotPosition[i] += 0.4f * diff;
        else
            mSlotPosition[i] += std::copysign(std::min(std::fabs(diff), 0.005f), diff);
        computeSlotRect(i);
        moved = true;
    }
    // After a blend the trailing slot still stands at the other end of the range, and walking it
    // home makes the highlight shrink. It waits while another drag mode is active, as a range drag
    // needs its fixed end.
    if (mDragMode == kDragSelect && mTrailSlot != mCurrentSlot)
    {
        if (mTrailDelay-- <= 1)
        {
            // Integer arithmetic: a gap of 1 gives a delay of 2, gaps of 2 or 3 give 1 and wider
            // gaps give 0, so a long trail moves faster. The gap cannot be 0 here because the two
            // slots differ.
            mTrailDelay = (3 / std::abs(mCurrentSlot - mTrailSlot) + 1) / 2;
            mTrailSlot += mCurrentSlot > mTrailSlot ? 1 : -1;
            invalidate();
        }
    }
    // Reads one outline per call, lowest slot first, which spreads the work when all are stale.
    // Without a client the marks simply wait.
    if (mStaleOutlineCount > 0 && mClient)
    {
        int32_t s = 0;
        while (s < kNumSlots && !mOutlineStale[s]) ++s;
        if (s < kNumSlots)
        {
            const float* v = mClient->getWavePeaks(s, kOutlinePoints);
            // Flips and shrinks the wave, as y grows downwards: a peak of 1 becomes 0.1, near the
            // top, and -1 becomes 0.9.
            for (int j = 0; j < kOutlinePoints; ++j) mSlotOutline[s][j] = 0.5f - 0.4f * v[j];
            mOutlineStale[s] = 0;
            --mStaleOutlineCount;
            invalidate();
            return;
        }
    }
    if (moved) invalidate();
}

// --- mouse ---

int32_t HB_View_MultiOrder::slotAt(vecT<float> p) const
{
    // Edges count as inside, and where boxes overlap the lowest index wins. A point on no box
    // gives -1.
    for (int32_t i = 0; i < kNumSlots; ++i)
    {
        const HB_Rect& r = mSlotRect[i];
        if (p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h) return i;
    }
    return -1;
}

int32_t HB_View_MultiOrder::slotUnder(float x) const
{
    // Looks at x alone, so a drag may leave the strip above or below. Between boxes the answer is
    // the current slot, which the callers take as no change.
    for (int32_t i = 0; i < kNumSlots; ++i)
        if (mSlotRect[i].x < x && x < mSlotRect[i].x + mSlotRect[i].w) return i;
    return mCurrentSlot;
}

bool HB_View_MultiOrder::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    mLastMousePoint = *p;
    const int32_t slot = slotAt(*p);
    HB_ViewMan* viewMan = getViewMan();
    // Menu actions combine the clicked slot with the current one, so the current slot itself
    // offers no menu.
    if ((modifiers & kModifierContext) && slot >= 0 && slot != mCurrentSlot && viewMan)
    {
        mMenuSlot = slot;
        HB_Menu::Menu menu(viewMan, 0);
        menu.addAction("Morph", [this] { morph(mMenuSlot); });
        menu.addAction("Duplicate", [this] { duplicate(mMenuSlot); });
        menu.addAction("Exchange", [this] { exchange(mMenuSlot); });
        return viewMan->showMenuAt(*p, 0, menu) != 0;
    }
    // Tested before either modifier alone, since both would match here. The current wave is copied
    // onto the pressed slot and the selection stays where it is.
    if ((modifiers & kModifierCoarse) && (modifiers & kModifierCommand))
    {
        if (slot >= 0 && mClient)
        {
            mClient->copyWave(mCurrentSlot, slot);
            activateSlot(slot);
        }
        return false;
    }
    mDragMode = kDragSelect;
    const int32_t old = mCurrentSlot;
    mTrailSlot = old;
    if (slot >= 0)
    {
        mCurrentSlot = slot;
        if (mClient) mClient->selectWave(slot);
        invalidate();
    }
    if (modifiers & kModifierCommand)
    {
        mDragMode = kDragRange;
        // The former slot remains as the fixed end of the range and the pressed one becomes the
        // moving end. mouseUp blends between them.
        mTrailSlot = old;
        return true;
    }
    mTrailSlot = mCurrentSlot;
    if (modifiers & kModifierCoarse)
    {
        mDragMode = kDragMove;
        // Makes target and position equal so the timer leaves this box alone; otherwise it would
        // recompute the rectangle and pull the box from under the pointer.
        mSlotTarget[mCurrentSlot] = mSlotPosition[mCurrentSlot];
    }
    return true;
}

bool HB_View_MultiOrder::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return false;
    const HB_Rect& b = getBounds();
    const int32_t under = slotUnder(p->x);
    if (mDragMode == kDragMove && b.w > 0.f)
    {
        HB_Rect& box = mSlotRect[mCurrentSlot];
        // Moves the rectangle directly, without touching mSlotPosition. The inner std::max keeps
        // the upper limit from falling below the lower one, which std::clamp does not allow, when
        // the box is wider than the strip.
        box.x = std::clamp(box.x + p->x - mLastMousePoint.x, b.x, std::max(b.x, b.x + b.w - box.w));
        // The centre of the box decides the new place: at half the strip's width it is half of
        // kNumSlots, rounded down.
        mInsertIndex = std::clamp(static_cast<int32_t>(std::floor((box.w / 2.f + box.x - b.x) * kNumSlots / b.w)), 0,
                                  kNumSlots - 1);
        // Lets the other boxes close up and leave a gap at the insert place. Moving slot 1 to
        // place 3 sends slots 0, 2, 3 and 4 to places 0, 1, 2 and 4.
        int32_t place = 0;
        for (int32_t i = 0; i < kNumSlots; ++i)
        {
            if (i == mCurrentSlot) continue;
            if (place == mInsertIndex) ++place;
            mSlotTarget[i] = static_cast<float>(place++) / kNumSlots;
        }
        invalidate();
    }
    else if (mDragMode == kDragRange && under != mCurrentSlot)
    {
        // Only the current slot moves; the trailing slot stays as the other end of the range.
        mCurrentSlot = under;
        if (mClient) mClient->selectWave(under);
        invalidate();
    }
    else if (mDragMode == kDragSelect && under != mCurrentSlot)
    {
        // Moving both together keeps a plain selection from showing a range.
        mCurrentSlot = mTrailSlot = under;
        invalidate();
        if (mClient) mClient->selectWave(under);
    }
    mLastMousePoint = *p;
    return false;
}

void HB_View_MultiOrder::rotateSlots(int32_t from, int32_t to)
{
    // the row at from lands at to; the rows between move one place towards from
    auto rotate = [&](auto& rows) {
        // memcpy serves both the plain floats and the outline rows, which are arrays and cannot be
        // assigned. Any row type added here must be trivially copyable.
        std::remove_cvref_t<decltype(rows[0])> row;
        std::memcpy(&row, &rows[from], sizeof row);
        const int32_t step = from < to ? 1 : -1;
        // Rotating slot 1 to 3 turns A B C D E into A C D B E. With from equal to to the loop does
        // not run and the row is copied back onto itself.
        for (int32_t k = from; k != to; k += step) std::memcpy(&rows[k], &rows[k + step], sizeof row);
        std::memcpy(&rows[to], &row, sizeof row);
    };
    rotate(mSlotPosition);
    rotate(mSlotTarget);
    rotate(mSlotOutline);
}

void HB_View_MultiOrder::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    if (mDragMode == kDragMove)
    {
        const int32_t from = mCurrentSlot, to = mInsertIndex;
        // Read before the positions are recomputed, because only the rectangle knows where the box
        // was dropped.
        const float left = mSlotRect[from].x;
        rotateSlots(from, to);
        if (mClient)
        {
            // The client reorders its waves with the same from and to, so slot and wave numbers
            // still agree. The moved wave is then selected at its new index.
            mClient->moveWave(from, to);
            mClient->selectWave(to);
        }
        mCurrentSlot = mTrailSlot = to;
        const HB_Rect& b = getBounds();
        // Starts the box close to where it was released, and the timer lets it glide from there to
        // its even place.
        if (b.w > 0.f) mSlotPosition[to] = (left - b.x) / b.w;
        resetTargets();
        boundsChanged();
        invalidate();
    }
    else if (mDragMode == kDragRange)
    {
        mTrailDelay = 2;
        if (mClient)
        {
            mClient->interpolateWaves(mTrailSlot, mCurrentSlot);
            // Only the slots strictly between the two ends are marked, as the ends are the inputs
            // of the blend.
            for (int32_t k = std::min(mTrailSlot, mCurrentSlot) + 1; k < std::max(mTrailSlot, mCurrentSlot); ++k)
                markStale(k);
        }
    }
    // Back in select mode, the timer may walk the trailing slot to the current one.
    mDragMode = kDragSelect;
}

// --- menu actions ---

void HB_View_MultiOrder::morph(int32_t slot)
{
    // Blends from the clicked slot to the current one, like the release of a range drag. Placing
    // the trailing slot on the clicked one highlights the range until the timer has closed it.
    mTrailDelay = 2;
    mTrailSlot = slot;
    if (mClient)
    {
        mClient->interpolateWaves(slot, mCurrentSlot);
        for (int32_t k = std::min(slot, mCurrentSlot) + 1; k < std::max(slot, mCurrentSlot); ++k) markStale(k);
    }
    invalidate();
}

void HB_View_MultiOrder::duplicate(int32_t slot)
{
    if (mClient)
    {
        // The current wave is the source and the clicked slot is overwritten.
        mClient->copyWave(mCurrentSlot, slot);
        markStale(slot);
    }
    invalidate();
}

void HB_View_MultiOrder::exchange(int32_t slot)
{
    if (mClient)
    {
        mClient->moveWave(mCurrentSlot, slot);
        markStale(mCurrentSlot);
        markStale(slot);
    }
    invalidate();
}

// --- attaching ---

namespace
{

// What every control of a type answers with an item of itself (the framework's type-item message).
struct MultiOrderTypeItemRequest
{
    char typeName[32];
    HB_ViewControl* current;
    int32_t command;
};
constexpr HB_AOMessage kMessageTypeItem = 50;
constexpr uint32_t kFlagControl = 2048;

} // namespace

void HB_View_MultiOrder::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // Follows selections made in the client. Messages from other senders do not move the slot, but
    // all are passed on to the base class.
    if (message == kMessageSlotChanged && sender && sender == mClient)
    {
        mCurrentSlot = value;
        mTrailSlot = value;
        invalidate();
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

int32_t HB_View_MultiOrder::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    // Without a view manager there is no menu to build, and the result depends on whether the
    // caller wanted one opened.
    if (!viewMan) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    // The submenu starts empty and is filled by the broadcast, whose receivers get its handle and
    // the request. The request lives on the stack, so it is valid only during that call.
    const int32_t attach = viewMan->addNativeSubMenu(0, "Attach MultiPoint", nullptr, false);
    MultiOrderTypeItemRequest request{"MultiPoint", mClient, kCommandAttach};
    broadcastMessage(kFlagControl, kMessageTypeItem, attach, &request);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_MultiOrder::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                            const HB_NativeMenuEntry* item)
{
    // the framework tags its page items 16 as well: only an editor as the item's data is an attachment
    auto* chosenClient = chosen && item && source == kEditMenuSource && (item->id & 0xFFFF) == kCommandAttach
                             ? dynamic_cast<HB_View_Multipoint*>(static_cast<HB_ViewControl*>(item->data))
                             : nullptr;
    // Covers a cancelled menu, another source, another command and an item whose data is no such
    // editor; all of these belong to the base class.
    if (!chosenClient) return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    attach(chosenClient);
    return 1;
}

void HB_View_MultiOrder::attach(HB_View_Multipoint* client)
{
    // The old client is released before the new one is stored, so it no longer refers to this
    // strip. A null client only detaches.
    if (mClient) mClient->setMultiOrder(nullptr);
    mClient = client;
    // The outlines still show the previous client's waves, so all of them have to be read again.
    markAllStale();
    if (mClient) mClient->setMultiOrder(this);
    invalidate();
}

void HB_View_MultiOrder::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    // Saves the link by the client's name, which setProperty looks up again. With no client
    // nothing is written.
    if (file && mClient)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientmultipoint' id='1' value='%s'", getName(),
                     mClient->getName());
}

void HB_View_MultiOrder::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (!name || std::strcmp(name, "clientmultipoint") != 0) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    // Searches from the root by name, so the named control must already exist when the property is
    // applied. An unknown name, or a control of another type, gives null and leaves the strip
    // detached.
    auto* found = dynamic_cast<HB_View_Multipoint*>(root && value ? HB_GuiObject::findByName(root, value) : nullptr);
    attach(found);
    if (!found) std::printf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), value ? value : "");
}

// --- drawing ---

void HB_View_MultiOrder::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    HB_ViewMan* viewMan = getViewMan();
    // Prefers the control's own colour, then the view manager's named one. The result can be null,
    // in which case drawBox leaves the context's colour as it was.
    auto colour = [&](int slot, const char* fallback) {
        HB_Colour* c = getColour(slot);
        return c ? c : viewMan ? viewMan->getColour(fallback) : nullptr;
    };
    HB_Colour* fill = colour(kColourBackground, "trans black");
    HB_Colour* normal = colour(kColourBorder, "grey");
    HB_Colour* current = colour(kColourSelectBorder, "orange");
    HB_Colour* range = colour(kColourTweenBorder, "yellow");
    // The highlighted range runs between trail and current slot in either direction. When they are
    // equal only the current box stands out.
    const int32_t lo = std::min(mTrailSlot, mCurrentSlot), hi = std::max(mTrailSlot, mCurrentSlot);
    auto drawBox = [&](int32_t i) {
        const HB_Rect& r = mSlotRect[i];
        if (fill) context->setColour(fill);
        context->fillRect(r);
        HB_Colour* frame = i == mCurrentSlot ? current : (i >= lo && i <= hi) ? range : normal;
        if (frame) context->setColour(frame);
        context->strokeRect(r, 1.f);
        for (int j = 1; j < kOutlinePoints; ++j)
        {
            // Spreads 19 line pieces over the box, one pixel inside its border. The stored outline
            // fractions scale with the height in the same way.
            const float step = (r.w - 2.f) / 19.f;
            context->drawLine({r.x + 1.f + static_cast<float>(j - 1) * step, r.y + 1.f + mSlotOutline[i][j - 1] * (r.h - 2.f)},
                              {r.x + 1.f + static_cast<float>(j) * step, r.y + 1.f + mSlotOutline[i][j] * (r.h - 2.f)}, 0.5f);
        }
    };
    for (int32_t i = 0; i < kNumSlots; ++i)
        if (i != mCurrentSlot) drawBox(i);
    // Drawn last so that the current box lies on top while it is dragged across the others.
    drawBox(mCurrentSlot);
}
