// HB_ViewControl: placement in the window and the tree, hit tests, colour and graphic slots, labels.
#include "Core/Control/HB_ViewControl.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// Places controls in window coordinates and keeps subtrees together: a move passes the same offset
// down through the first child and that child's siblings, while offsetBy turns parent-relative
// positions into window positions. Visibility, extent and hit tests recurse through the same tree
// links, and edits of several controls follow the mNextSelected chain instead. A change of
// visibility also takes a control into or out of the timer chain, where mTimerAsleep records that
// its timer rests in the watch list. Colour and graphic slots are matched by name when a change
// spreads to other controls, since their indices may differ.
constexpr HB_AOMessage kPrototypeBoundsMessage = 43;
constexpr HB_AOMessage kPrototypeGraphicMessage = 44;
constexpr HB_AOMessage kPrototypeColourMessage = 45;
constexpr HB_AOMessage kRevealMessage = 101;
// Lower limit for width and height in setBounds, so an edge dragged past the opposite edge leaves
// a box of 6 units and not a negative size.
constexpr float kMinimumSize = 6.f;

HB_ViewControl* controlOfNode(HB_Tree* node)
{
    return HB_ViewControl::controlOf(node);
}

// The margins a prototype hands to the controls that follow it.
struct BoundsMargins
{
    // The struct travels as an untyped pointer with message 43, so the order and types of these
    // fields are all a receiver can rely on. setBounds fills this one with 0.
    int32_t zero;
    float left, top, right, bottom;
};

// Visits direct children only and skips nodes that are not controls. The next sibling is read
// after the visit, so the callback must not unlink or delete the child it is given.
template <class Visit> void forEachChild(HB_ViewControl* parent, Visit visit)
{
    for (HB_Tree* child = parent->getFirstChild(); child; child = child->getNextSibling())
        if (HB_ViewControl* control = controlOfNode(child)) visit(control);
}

} // namespace

// mBounds holds window coordinates, so the relative position is a difference: a parent at 100 and
// a child at 130 give 30. Without a parent control the window position itself is returned.
float HB_ViewControl::getRelativeX() const
{
    const HB_ViewControl* parent = controlOfNode(getParent());
    return parent ? mBounds.x - parent->mBounds.x : mBounds.x;
}

float HB_ViewControl::getRelativeY() const
{
    const HB_ViewControl* parent = controlOfNode(getParent());
    return parent ? mBounds.y - parent->mBounds.y : mBounds.y;
}

// With relative set, the child arrives with positions measured from this control, and offsetBy
// turns them into window positions for it and its subtree. Pass false if the child already has
// window coordinates, or the origin is added twice.
void HB_ViewControl::addChildControl(HB_ViewControl* child, uint32_t layerMask, bool relative)
{
    if (!child) return;
    add(child);
    if (relative)
    {
        const vecT<float> origin{mBounds.x, mBounds.y};
        child->offsetBy(&origin);
    }
    child->setLayerMask(layerMask);
    if (getViewMan()) getViewMan()->addTopControl(child, true);
    child->setVisible(mVisible, kAllLayers, false);
}

// The mask decides for this control and its whole subtree at once: if it does not match, the
// children are not visited, and if it does, they follow with kAllLayers. Siblings are tested
// against the caller's mask again, even when this control did not match.
void HB_ViewControl::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    if (layerMask & mLayerMask)
    {
        takeVisibility(on);
        if (HB_ViewControl* child = controlOfNode(getFirstChild())) child->setVisible(on, kAllLayers, true);
    }
    if (withSiblings)
        if (HB_ViewControl* next = controlOfNode(getNextSibling())) next->setVisible(on, layerMask, true);
    invalidate();
}

// Leaves children and siblings as they are, unlike setVisible.
void HB_ViewControl::setOwnVisibility(bool on, uint32_t layerMask)
{
    if (layerMask & mLayerMask) takeVisibility(on);
    invalidate();
}

void HB_ViewControl::takeVisibility(bool on)
{
    // The repaint is requested while the control still counts as visible.
    if (mVisible && !on) invalidate();
    // The selection mark is dropped before the early return below, so even a call that does not
    // change the visibility deselects the control.
    mEditFlags &= ~kEditSelected;
    if (mVisible == on) return;
    mVisible = on;
    if (!(getFlags() & kFlagTimer)) return;
    // a timer resting while hidden joins the chain again, one running hidden leaves it; whether it
    // rests may have changed unseen meanwhile (a palette's client changed its list)
    if (on) wakeTimer();                     // its words were not all it showed while hidden
    if (on && mTimerPass != 0) timerWakes(); // it ran before: what it staggers starts afresh
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->requestTimerChainUpdate();
}

// Turns the ports into the value words to watch. A port without a parameter adds no word. False
// means the timer was not put to rest and goes on running.
bool HB_ViewControl::sleepTimer(std::initializer_list<int> ports, uint32_t ticks)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (mTimerAsleep || !bridge || viewMan->isClosing()) return false;
    std::vector<HB_WatchedWord> words;
    for (const int port : ports)
        if (const HB_parameter* p = getParamInfo(port)) words.push_back(bridge->valueWord(p->paramNumber));
    return sleepTimerOn(words, ticks);
}

bool HB_ViewControl::sleepTimerOn(std::span<const HB_WatchedWord> words, uint32_t ticks)
{
    HB_ViewMan* viewMan = getViewMan();
    if (mTimerAsleep || !viewMan || viewMan->isClosing()) return false;
    // The flag is set only after the watch list has accepted the control; setting it earlier would
    // leave a refused timer marked asleep with nothing to wake it.
    if (!viewMan->getTickRequests().timerWatches().add(this, words, ticks)) return false;
    mTimerAsleep = true;
    return true;
}

bool HB_ViewControl::sleepTimerUntilWoken(uint32_t ticks)
{
    HB_ViewMan* viewMan = getViewMan();
    if (mTimerAsleep || !viewMan || viewMan->isClosing()) return false;
    // No value word is registered here, so a parameter change does not end this rest the way it
    // can with sleepTimerOn.
    viewMan->getTickRequests().timerWatches().addUntilWoken(this, ticks);
    mTimerAsleep = true;
    return true;
}

void HB_ViewControl::wakeTimer()
{
    if (!mTimerAsleep) return;
    HB_ViewMan* viewMan = getViewMan();
    // Taking the control off the watch list yields the ticks it slept, which timerWoke hands on.
    // Without a view manager there is no list to ask and 0 is reported.
    timerWoke(viewMan ? viewMan->getTickRequests().timerWatches().remove(this) : 0);
}

void HB_ViewControl::timerWoke(uint32_t ticksAsleep)
{
    if (!mTimerAsleep) return;
    // The flag falls before timerSleptFor runs, so that handler may put the timer to rest again;
    // the sleep methods refuse while the flag is set. The check above keeps one sleep from being
    // reported twice.
    mTimerAsleep = false;
    timerSleptFor(ticksAsleep);
}

void HB_ViewControl::timerRestChanged()
{
    if (getFlags() & kFlagTimer)
        if (HB_ViewMan* viewMan = getViewMan()) viewMan->requestTimerChainUpdate();
}

bool HB_ViewControl::isVisible(bool forEditing) const
{
    // The edit flag hides a control only from callers that pass forEditing; mVisible itself stays
    // true.
    return mVisible && !(forEditing && (mEditFlags & kEditHiddenWhileEditing));
}

bool HB_ViewControl::showOrAskParent()
{
    if (isVisible(true)) return true;
    // a container that can bring the child into view does so on message 101
    if (getParent()) getParent()->receiveMessage(this, kRevealMessage, 0, nullptr);
    // Asked a second time because the parent may have changed the visibility while it handled the
    // message.
    return isVisible(true);
}

void HB_ViewControl::bringIntoView()
{
    if (HB_ViewControl* parent = controlOfNode(getParent())) parent->revealChild(this);
}

void HB_ViewControl::revealChild(HB_ViewControl* /*child*/)
{
    // Passes the request up one level, and with it the control named changes: the grandparent is
    // asked to reveal this control, not the child that started it. The climb ends where the parent
    // is not a control.
    bringIntoView();
}

void HB_ViewControl::moveBy(bool withSiblings, bool withSelection, float dx, float dy)
{
    // Kept so the area the control leaves can be repainted after mBounds has changed.
    const HB_Rect old = mBounds;
    mBounds.x += dx;
    mBounds.y += dy;
    // Only the first child is called, with withSiblings set, and the call runs along the other
    // children from there.
    if (HB_ViewControl* child = controlOfNode(getFirstChild())) child->moveBy(true, withSelection, dx, dy);
    if (withSiblings)
        if (HB_ViewControl* next = controlOfNode(getNextSibling())) next->moveBy(true, withSelection, dx, dy);
    // The chain is followed only while this control is marked as selected. The next one is called
    // without siblings, since they are not part of the selection.
    if (withSelection && mNextSelected && (mEditFlags & kEditSelected))
        mNextSelected->moveBy(false, true, dx, dy);
    boundsChanged();
    if (!mVisible) return;
    if (old.w > 0.f && old.h > 0.f && getViewMan()) getViewMan()->invalidateRect(&old);
    invalidate();
}

void HB_ViewControl::moveTo(const vecT<float>* point, bool withSelection)
{
    // Turns the target into an offset so that children come along: from x 40 to x 100 everything
    // moves by 60.
    moveBy(false, withSelection, point->x - mBounds.x, point->y - mBounds.y);
}

void HB_ViewControl::offsetBy(const vecT<float>* v)
{
    mBounds.x += v->x;
    mBounds.y += v->y;
    // The child gets this control's new window position, not v, because its own position still
    // counts from this control. With v.x 100, a control at 10 goes to 110 and its child at 5 goes
    // to 115. Run this once per subtree: a second call would add the origins again.
    const vecT<float> origin{mBounds.x, mBounds.y};
    if (HB_ViewControl* child = controlOfNode(getFirstChild())) child->offsetBy(&origin);
    if (HB_ViewControl* next = controlOfNode(getNextSibling())) next->offsetBy(v);
    boundsChanged();
}

// The four values are margins added outwards, not coordinates. A control at x 100 with width 50,
// given left 5 and right 3, ends at x 95 with width 58; negative values shrink it. Children keep
// their bounds.
void HB_ViewControl::setBounds(bool withSelection, float left, float top, float right, float bottom)
{
    // Invalidated here for the old rectangle and again below for the new one, so a shrinking
    // control leaves no remains on screen.
    if (mVisible) invalidate();
    mBounds.x -= left;
    mBounds.y -= top;
    mBounds.w = std::max(mBounds.w + left + right, kMinimumSize);
    mBounds.h = std::max(mBounds.h + top + bottom, kMinimumSize);
    if (withSelection && mNextSelected) mNextSelected->setBounds(true, left, top, right, bottom);
    if (mVisible) invalidate();
    if (getViewMan() && getViewMan()->getEditState().isConstructionHistory())
    {
        // The message carries the margins and not the resulting rectangle, so it describes a
        // change relative to whatever size the receiver has.
        BoundsMargins margins{0, left, top, right, bottom};
        broadcastMessage(kFlagControl, kPrototypeBoundsMessage, 0, &margins);
    }
    boundsChanged();
}

void HB_ViewControl::scaleBy(bool withSiblings, bool withSelection, float sx, float sy)
{
    if (mVisible) invalidate();
    mBounds.w *= sx;
    mBounds.h *= sy;
    if (HB_ViewControl* first = controlOfNode(getFirstChild()))
    {
        // Scales the sizes of all children and everything below them first. This must come before
        // the loop, which shifts each child together with its finished subtree.
        first->scaleBy(true, false, sx, sy);
        forEachChild(this,
                     [&](HB_ViewControl* c)
                     {
                         // Stretches the child's distance from this control's corner: at distance
                         // 20 and sx 1.5 it moves by 10 and ends at 30. Siblings are left out
                         // because the loop reaches each child itself.
                         c->moveBy(false, false, (c->mBounds.x - mBounds.x) * (sx - 1.f),
                                   (c->mBounds.y - mBounds.y) * (sy - 1.f));
                     });
    }
    if (withSiblings)
        if (HB_ViewControl* next = controlOfNode(getNextSibling())) next->scaleBy(true, false, sx, sy);
    if (withSelection && mNextSelected && (mEditFlags & kEditSelected))
        mNextSelected->scaleBy(withSiblings, true, sx, sy);
    boundsChanged();
    if (mVisible) invalidate();
}

void HB_ViewControl::alignTo(const HB_Rect* target, int code, bool withSelection)
{
    const HB_Rect aligned = mBounds.alignTo(*target, code);
    // The selection is not moved along here, since each selected control needs an offset of its
    // own to reach the target; the chain call below computes it.
    moveBy(false, false, aligned.x - mBounds.x, aligned.y - mBounds.y);
    boundsChanged();
    if (withSelection && mNextSelected && (mEditFlags & kEditSelected))
        mNextSelected->alignTo(target, code, true);
}

// With all false, out is overwritten with this control's bounds. With all true, out is extended
// and must already hold a rectangle, and the siblings that follow are taken in too. Children count
// only in edit mode, and only below a visible control.
void HB_ViewControl::getExtent(HB_Rect* out, bool all)
{
    if (!all)
        *out = mBounds;
    else
    {
        if (isVisible(true)) *out = out->unite(mBounds);
        if (HB_ViewControl* next = controlOfNode(getNextSibling())) next->getExtent(out, true);
    }
    if ((mEditFlags & kEditMode) && isVisible(true))
        if (HB_ViewControl* child = controlOfNode(getFirstChild())) child->getExtent(out, true);
}

// Asks the later siblings first and passes them the best hit among the earlier ones; this control
// and its children are tried only if those calls return null. Take A in layer 3 followed by B in
// layer 2, both under the point and outside edit mode: B is called with A as best, does not beat
// it and returns null, so the call for A goes on and returns A.
HB_ViewControl* HB_ViewControl::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    HB_ViewMan* viewMan = getViewMan();
    // A null control, or a missing view manager, gives -1.
    auto order = [viewMan](const HB_ViewControl* c)
    { return viewMan && c ? viewMan->getControlOrderIndex(c) : -1; };
    const int32_t bestLayer = best ? best->mLayer : 0;
    auto beatsBest = [&](const HB_ViewControl* c)
    { return c->mLayer == 0 || c->mLayer > bestLayer || (c->mLayer == bestLayer && order(c) > order(best)); };

    const bool inside = getBoundsPointer()->contains(*p);
    const bool editing = (mEditFlags & kEditMode) != 0;
    if (HB_ViewControl* next = controlOfNode(getNextSibling()))
    {
        HB_ViewControl* candidate = isVisible(true) && inside && beatsBest(this) ? this : best;
        if (HB_ViewControl* found = next->getControlInPoint(p, relative, candidate)) return found;
    }
    if (!isVisible(true)) return nullptr;
    if (relative) HB_STD::debugPrint("getControlInPoint RELATIVE");
    HB_ViewControl* child = controlOfNode(getFirstChild());
    // In edit mode the children are searched even if the point lies outside this control, because
    // they may stick out of it.
    if (!inside && !(editing && child)) return nullptr;
    if (mLayer != 0 && !beatsBest(this) && !editing) return nullptr;
    if (child)
    {
        // Children start without a best hit: they compete among themselves, and any hit there goes
        // before this control.
        if (HB_ViewControl* found = child->getControlInPoint(p, relative, nullptr)) return found;
        return inside ? this : nullptr;
    }
    const HB_ViewControl* parent = controlOfNode(getParent());
    // A childless control in layer 0 is ranked by its parent: if the parent lies in a lower layer
    // than the best hit, or earlier in the same layer, the best hit is returned.
    if (mLayer == 0 && parent &&
        (parent->mLayer < bestLayer || (parent->mLayer == bestLayer && order(parent) < order(best))))
        return best;
    return inside ? this : nullptr;
}

HB_ViewControl* HB_ViewControl::getSiblingInPoint(const vecT<float>* p)
{
    // Walks backwards, so the nearest earlier sibling under the point wins. Later siblings and
    // this control are not considered.
    for (HB_Tree* node = getPrevSibling(); node; node = node->getPrevSibling())
        if (HB_ViewControl* c = controlOfNode(node); c && c->isVisible(true) && c->getBoundsPointer()->contains(*p)) return c;
    return nullptr;
}

HB_ViewControl* HB_ViewControl::getControlInRect(const HB_Rect* r, bool relative)
{
    if (isVisible(true))
    {
        HB_Rect area = *getBoundsPointer();
        // In edit mode the area grows by the visible children, so a rectangle that touches only a
        // child sticking out still finds its way in.
        if (mEditFlags & kEditMode) getExtent(&area, false);
        if (relative) HB_STD::debugPrint("getControlInRect RELATIVE");
        if (r->touches(area))
        {
            HB_ViewControl* child = controlOfNode(getFirstChild());
            HB_ViewControl* found = child ? child->getControlInRect(r, relative) : nullptr;
            // The deepest match is returned, and an earlier sibling wins over a later one, the
            // reverse of the order in getControlInPoint.
            return found ? found : this;
        }
    }
    HB_ViewControl* next = controlOfNode(getNextSibling());
    return next ? next->getControlInRect(r, relative) : nullptr;
}

void HB_ViewControl::showBoundsInfo()
{
    if (!(mEditFlags & kEditMode) || !getViewMan()) return;
    // handleMouseDrag writes the same record in the same format, so the display carries on when a
    // press becomes a drag.
    HB_InfoDisplayRecord* record = getViewMan()->getInfoDisplayRecord(1);
    if (!record) return;
    char text[96];
    HB_STD::sprintv(text, "x/y %.0f/%.0f w/h %.0fx%.0f", mBounds.x, mBounds.y, mBounds.w, mBounds.h);
    record->setOwner(getName());
    record->setTitle("Bounds");
    record->setValueText(text);
    getViewMan()->commitInfoDisplayRecord(1, 0);
}

void HB_ViewControl::selectionMessage(HB_Object* target, int message, int value, void* data)
{
    HB_STD::debugPrint("HB_ViewControl::selectionMessage %s", getName());
    // Each selected control reports itself as the sender. A null target sends nothing, but the
    // chain is still walked.
    if (target) target->receiveMessage(this, message, value, data);
    if (mNextSelected) mNextSelected->selectionMessage(target, message, value, data);
}

// --- colours and graphics ---

const char* HB_ViewControl::getGraphicSlotName(int i) const
{
    return mGraphicNames && i >= 0 && i < getNumGraphicSlots() ? mGraphicNames[i] : nullptr;
}

HB_Graphic* HB_ViewControl::getGraphic(int i) const
{
    return i >= 0 && i < getNumGraphicSlots() ? mGraphics[static_cast<size_t>(i)] : nullptr;
}

const char* HB_ViewControl::getColourSlotName(int i) const
{
    return mColourNames && i >= 0 && i < getNumColourSlots() ? mColourNames[i] : nullptr;
}

HB_Colour* HB_ViewControl::getColour(int i) const
{
    // Null can mean an empty slot as well as an index out of range.
    return i >= 0 && i < getNumColourSlots() ? mColours[static_cast<size_t>(i)] : nullptr;
}

void HB_ViewControl::setGraphic(HB_Graphic* graphic, int i)
{
    if (i < 0 || i >= getNumGraphicSlots()) return;
    HB_ViewControl* head = getViewMan() ? getViewMan()->getSelectionHead() : nullptr;
    if ((mEditFlags & kEditSelected) && head)
    {
        // For a selected control the slot's name goes through the whole selection, because the
        // same name may sit at another index in each control. Without a selection head the slot is
        // set directly below.
        head->replaceGraphicByName(graphic, getGraphicSlotName(i));
        if (graphic) graphic->attach(this);
        return;
    }
    mGraphics[static_cast<size_t>(i)] = graphic;
    if (graphic) graphic->attach(this);
    invalidate();
    if (getViewMan() && getViewMan()->getEditState().isConstructionHistory())
        broadcastMessage(kFlagControl, kPrototypeGraphicMessage, i, graphic);
}

void HB_ViewControl::setColour(HB_Colour* colour, int i)
{
    if (i < 0 || i >= getNumColourSlots())
    {
        HB_STD::debugPrint(
            "Error! Index out of bounds in HB_ViewControl::setColour(colour*, index). Call will be "
            "ignored. Still, please fix this!");
        return;
    }
    if (mEditFlags & kEditSelected)
    {
        // As with graphics, the change spreads by slot name along the selection and does not use
        // the index.
        if (HB_ViewControl* head = getViewMan() ? getViewMan()->getSelectionHead() : nullptr)
            head->replaceColourByName(colour, getColourSlotName(i));
        return;
    }
    mColours[static_cast<size_t>(i)] = colour;
    invalidate();
    if (getViewMan() && getViewMan()->getEditState().isConstructionHistory())
        broadcastMessage(kFlagControl, kPrototypeColourMessage, i, colour);
}

void HB_ViewControl::replaceGraphicByName(HB_Graphic* graphic, const char* slotName)
{
    for (int i = 0; slotName && i < getNumGraphicSlots(); ++i)
    {
        if (std::strcmp(getGraphicSlotName(i), slotName) != 0) continue;
        // Written directly and not through setGraphic, which for a selected control would call
        // back into this method without end. The loop has no break, so several slots of the same
        // name are all replaced.
        mGraphics[static_cast<size_t>(i)] = graphic;
        if (graphic) graphic->attach(this);
        invalidate();
        if (getViewMan() && getViewMan()->getEditState().isConstructionHistory())
            broadcastMessage(kFlagControl, kPrototypeGraphicMessage, i, graphic);
    }
    if (mNextSelected) mNextSelected->replaceGraphicByName(graphic, slotName);
}

void HB_ViewControl::replaceColourByName(HB_Colour* colour, const char* slotName)
{
    for (int i = 0; slotName && i < getNumColourSlots(); ++i)
        if (std::strcmp(getColourSlotName(i), slotName) == 0)
        {
            mColours[static_cast<size_t>(i)] = colour;
            invalidate();
        }
    if (mNextSelected) mNextSelected->replaceColourByName(colour, slotName);
}

namespace
{

// Index of the first slot with this name, or -1 if none has it or the name is null. The member
// pointer lets one search serve both colour and graphic names.
int findSlot(const HB_ViewControl* c, const char* name, int count,
             const char* (HB_ViewControl::*slotName)(int) const)
{
    for (int k = 0; name && k < count; ++k)
        if (const char* other = (c->*slotName)(k); other && std::strcmp(other, name) == 0) return k;
    return -1;
}

// The casts rely on both descriptors having the same type; copyColoursFrom checks that before
// calling. Types not listed are left alone.
void copyPropertyValue(const HB_View_Property::Descriptor& to, const HB_View_Property::Descriptor& from)
{
    if (!to.value || !from.value) return;
    switch (to.type)
    {
    case HB_View_Property::kFloat:
        *static_cast<float*>(to.value) = *static_cast<const float*>(from.value);
        break;
    case HB_View_Property::kInteger:
        *static_cast<int32_t*>(to.value) = *static_cast<const int32_t*>(from.value);
        break;
    case HB_View_Property::kBoolean:
        *static_cast<bool*>(to.value) = *static_cast<const bool*>(from.value);
        break;
    case HB_View_Property::kText:
    {
        // A capacity of 0 or less counts as 1, so room - 1 cannot wrap around to a huge size.
        const size_t room = static_cast<size_t>(std::max(to.textCapacity, 1));
        auto* text = static_cast<char*>(to.value);
        std::strncpy(text, static_cast<const char*>(from.value), room - 1);
        // strncpy writes no terminator when the source fills the space: with a capacity of 8 it
        // copies up to 7 characters and this line ends the text.
        text[room - 1] = 0;
        break;
    }
    default:
        break;
    }
}

} // namespace

// Slots and properties are paired by name, so the two controls may be of different kinds; whatever
// has no counterpart keeps its value. Colours and graphics go through the setters and so spread to
// the selection if this control is selected, while property values are written to this control
// alone.
void HB_ViewControl::copyColoursFrom(HB_ViewControl* other)
{
    if (!other) return;
    for (int i = 0; i < getNumColourSlots(); ++i)
    {
        const int k = findSlot(other, getColourSlotName(i), other->getNumColourSlots(),
                               &HB_ViewControl::getColourSlotName);
        if (k >= 0) setColour(other->getColour(k), i);
    }
    for (int i = 0; i < getNumGraphicSlots(); ++i)
    {
        const int k = findSlot(other, getGraphicSlotName(i), other->getNumGraphicSlots(),
                               &HB_ViewControl::getGraphicSlotName);
        if (k >= 0) setGraphic(other->getGraphic(k), i);
    }
    HB_View_Property::Descriptor own[HB_View_Property::kMaxDescriptors];
    HB_View_Property::Descriptor theirs[HB_View_Property::kMaxDescriptors];
    // Limits the count to the array size, so the loops below stay inside the arrays whatever
    // number is reported.
    const int numOwn = std::min(getPropertyDescriptors(own), HB_View_Property::kMaxDescriptors);
    const int numTheirs = std::min(other->getPropertyDescriptors(theirs), HB_View_Property::kMaxDescriptors);
    for (int i = 0; i < numOwn; ++i)
        for (int k = 0; k < numTheirs; ++k)
            if (own[i].type == theirs[k].type && std::strcmp(own[i].name, theirs[k].name) == 0)
            {
                copyPropertyValue(own[i], theirs[k]);
                break;
            }
}

void HB_ViewControl::setColourAndSelect(HB_Colour* colour, int i)
{
    setColour(colour, i);
    // Refreshed after setColour, so the riders are updated with the new colour in place.
    updatePropertyRiders();
    if (getViewMan()) getViewMan()->getEditState().setEditorColour(colour);
}

// Covers root, the siblings after it and everything below them, each parent before its children.
// Nodes that are not controls are passed over, but their children are still visited. The links are
// read after the callback, which must therefore not remove the node.
void forEachViewControl(HB_Tree* root, const std::function<void(HB_ViewControl*)>& function)
{
    for (HB_Tree* node = root; node; node = node->getNextSibling())
    {
        if (HB_ViewControl* control = HB_ViewControl::controlOf(node)) function(control);
        forEachViewControl(node->getFirstChild(), function);
    }
}
