// The palette's input: presses, value drags, item drags out of the palette, the wheel, stack
// and choice pop-ups, hover feedback and keys. Every change goes to the first client.

#include "Controls/Generic/Palette/HB_View_Palette.h"

#include "Core/Log/HB_STD_Log.h"
#include "Scripts/iInternalPaletteDrag.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_LayerList.h"

#include <algorithm>

namespace
{

// Edges are inclusive, so a point on the shared edge of two cells lies in both, and hitTest
// returns the one earlier in the display list.
bool contains(const PaletteItem& e, vecT<float> p)
{
    return e.x <= p.x && p.x <= e.x + e.width && e.y <= p.y && p.y <= e.y + e.height;
}

bool inStack(const PaletteItem& e)
{
    return e.stackHead || e.stackMember;
}

constexpr float kValueDragStep = 10.f; // view units per value step

} // namespace

// Going through getDisplayList rebuilds a stale list first, which is why callers may use the
// returned index on mDisplayList directly. Headings are hit as well, and callers sort them out by
// kind.
int HB_View_Palette::hitTest(vecT<float> point)
{
    const std::vector<PaletteItem*>& list = getDisplayList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const PaletteItem& e = *list[i];
        if (e.visible && (!inStack(e) || e.stackFront) && contains(e, point)) return static_cast<int>(i);
    }
    return -1;
}

// The single way value changes leave the palette; without a client in slot 0 the change is
// dropped.
void HB_View_Palette::sendChange(int32_t id, int32_t value)
{
    if (iPaletteClient* client = firstClient()) client->itemValueChanged(id, value);
}

// Decides in a fixed order: disabled items refuse the press, then the item's own handler may take
// it, then a stack may open its pop-up, and only then does the item's kind count.
bool HB_View_Palette::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!firstClient() || !p) return false;
    // Cleared before the hit test, so a press that hits nothing leaves no earlier index for
    // mouseDrag or mouseUp to act on.
    mPressedIndex = -1;
    const int index = hitTest(*p);
    mPressPoint = *p;
    if (index < 0) return false;
    PaletteItem& e = *mDisplayList[static_cast<size_t>(index)];
    if (!e.enabled)
    {
        HB_STD::debugPrint("Click, but item not available: %s", e.name);
        return false;
    }
    if (e.mouseHandler && e.mouseHandler->acceptsMouseDown(modifiers, e))
    {
        // A nonzero answer keeps the handler in charge: mouseDrag and mouseUp are passed on to it
        // until the release. With zero the press ends here and no index is kept.
        mHandlerTracking = e.mouseHandler->handleMouseDown(*p, modifiers, e) != 0;
        if (!mHandlerTracking) return false;
        mPressedIndex = index;
        return true;
    }
    // Testing the left and top limits is enough, since hitTest has already placed the point inside
    // the cell. For a cell from 0 to 40 with an arrow of 10, the arrow begins at 30.
    const bool inArrow = p->x >= e.x + e.width - arrowSize && p->y >= e.y + e.height - arrowSize;
    // Must come before the switch, or a press on the arrow would also toggle or trigger the front
    // item.
    if (inStack(e) && ((modifiers & kModifierContext) || inArrow))
        return openStackPopUp(index, p, modifiers, true) != 0;
    switch (e.kind)
    {
    case PaletteItem::kKindHeading:
        return false;
    case PaletteItem::kKindSwitch:
    case PaletteItem::kKindToggle:
        // Only the wanted state is sent; checked is not changed here, as that is up to the client.
        sendChange(e.id, e.checked ? 0 : 1);
        break;
    case PaletteItem::kKindChoice:
        if (e.choiceNames) return openItemMenu(index, p, modifiers) != 0;
        break;
    case PaletteItem::kKindPush:
        // The id makes drawCell highlight the cell and keeps mouseDrag from acting until mouseUp
        // resets it to -1.
        mPressedMomentaryId = e.id;
        sendChange(e.id, 1);
        invalidate();
        break;
    case PaletteItem::kKindNumber:
        // Nothing is sent yet; keeping the index lets mouseDrag turn vertical movement into value
        // steps.
        mPressedIndex = index;
        break;
    default:
        break;
    }
    mDragPending = false;
    // Applies to every kind that gets this far. mouseDrag checks mDragPending before its value
    // steps, so a draggable number is dragged out rather than turned. The overlay appears with the
    // first movement.
    if (e.draggable) mPressedIndex = index, mDragPending = true, mDragOverlay = false;
    return true;
}

iInternalPaletteDrag* HB_View_Palette::dropTargetAt(vecT<float> point)
{
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    HB_ViewControl* under = root ? root->getControlInPoint(&point, false, nullptr) : nullptr;
    // The cast gives null both for no control and for one that takes no palette drags, so callers
    // need a single test.
    return dynamic_cast<iInternalPaletteDrag*>(under);
}

void HB_View_Palette::trackItemDrag(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    const PaletteItem& e = *mDisplayList[static_cast<size_t>(mPressedIndex)];
    iInternalPaletteDrag* target = dropTargetAt(point);
    // The old rectangle must be repainted before mDragRect moves on, and the new one afterwards,
    // or traces of the drag image would remain. Before the overlay is up there is nothing to
    // erase.
    if (mDragOverlay && viewMan) viewMan->invalidateRect(&mDragRect);
    // The image is centred on the pointer and grows over a target that accepts the item: at point
    // 100 it spans 84 to 116, and 80 to 120 when accepted.
    mDragRect = {point.x - 16.f, point.y - 16.f, 32.f, 32.f};
    if (!target)
        HB_STD::debugPrint("Nope...");
    else if (target->acceptsPaletteDrag(e.dragKind))
    {
        HB_STD::debugPrint("Yo...");
        mDragRect = {point.x - 20.f, point.y - 20.f, 40.f, 40.f};
    }
    else
        HB_STD::debugPrint("Nay...");
    if (!mDragOverlay && viewMan)
    {
        // Done once per drag, guarded by mDragOverlay; dropItem takes the palette out of the
        // layers again.
        viewMan->getLayers().addLayeredControl(this, true, false);
        mDragOverlay = true;
    }
    if (viewMan) viewMan->invalidateRect(&mDragRect);
}

bool HB_View_Palette::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // getDisplayList also renews a stale list here, so the index is checked against the current
    // entries before mDisplayList is used below.
    if (mPressedMomentaryId >= 0 || !p || mPressedIndex < 0 ||
        static_cast<size_t>(mPressedIndex) >= getDisplayList().size())
        return false;
    PaletteItem& e = *mDisplayList[static_cast<size_t>(mPressedIndex)];
    if (mHandlerTracking)
    {
        if (e.mouseHandler) e.mouseHandler->handleMouseDrag(*p, 0, e);
        return false;
    }
    if (mDragPending)
    {
        trackItemDrag(*p);
        return false;
    }
    float y0 = mPressPoint.y;
    int32_t value = e.value;
    // Moving down lowers the value and moving up raises it. Pressed at y 100 and dragged to 75, y0
    // goes to 90 and then 80 and the value rises by 2. The remaining 5 units do not exceed a step
    // and stay in mPressPoint for the next move.
    while (y0 - p->y < -kValueDragStep)
        y0 += kValueDragStep, --value;
    while (y0 - p->y > kValueDragStep)
        y0 -= kValueDragStep, ++value;
    mPressPoint.y = y0;
    if (value != e.value)
    {
        // The limits apply after the steps are counted, and mPressPoint has moved on even at a
        // limit, so reversing the drag responds after one step. At a limit the same value is sent
        // again.
        e.value = std::max(std::min(value, e.maximum), e.minimum);
        sendChange(e.id, e.value);
    }
    return false;
}

void HB_View_Palette::dropItem(vecT<float> point)
{
    const PaletteItem& e = *mDisplayList[static_cast<size_t>(mPressedIndex)];
    iInternalPaletteDrag* target = dropTargetAt(point);
    if (!target)
        HB_STD::debugPrint("Nope...");
    else if (target->acceptsPaletteDrag(e.dragKind))
        target->performPaletteDrop(e.object, e.dragKind);
    else
        HB_STD::debugPrint("Nay...");
    // The overlay comes down whether or not a target took the item, and the last image rectangle
    // is repainted.
    if (mDragOverlay)
    {
        if (HB_ViewMan* viewMan = getViewMan())
        {
            viewMan->getLayers().removeLayeredControl(this);
            viewMan->invalidateRect(&mDragRect);
        }
        mDragOverlay = false;
    }
}

void HB_View_Palette::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Releasing a push item only ends the highlight; the client hears of the press, not of the
    // release.
    if (mPressedMomentaryId >= 0)
    {
        mPressedMomentaryId = -1;
        invalidate();
        return;
    }
    // The list may have been rebuilt during the press, so the index is checked again before the
    // entry is touched. The state below is reset even when this fails.
    const bool pressed =
        p && mPressedIndex >= 0 && static_cast<size_t>(mPressedIndex) < getDisplayList().size();
    if (mHandlerTracking && pressed)
        if (PaletteItem& e = *mDisplayList[static_cast<size_t>(mPressedIndex)]; e.mouseHandler)
            e.mouseHandler->handleMouseUp(*p, 0, e);
    mHandlerTracking = false;
    if (mDragPending && pressed) dropItem(*p);
    mDragPending = false;
    mPressedIndex = -1;
}

void HB_View_Palette::mouseWheel(int /*dx*/, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/,
                                 int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    // The hit test uses the view manager's mouse position, not the point passed in.
    const int index = viewMan ? hitTest(viewMan->getMousePosition()) : -1;
    if (index < 0) return;
    PaletteItem& e = *mDisplayList[static_cast<size_t>(index)];
    if (!e.enabled)
    {
        HB_STD::debugPrint("MouseWheel, but item not available: %s", e.name);
        return;
    }
    if (e.kind != PaletteItem::kKindChoice && e.kind != PaletteItem::kKindNumber) return;
    // The sum is held within the item's limits: value 9, dy 3 and maximum 10 give 10. The result
    // is sent even if it equals the old value.
    e.value = std::max(std::min(e.value + dy, e.maximum), e.minimum);
    sendChange(e.id, e.value);
}

// --- stacks and pop-ups ---

std::vector<int> HB_View_Palette::getStackIndices(int index)
{
    const std::vector<PaletteItem*>& list = mDisplayList;
    std::vector<int> out;
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return out;
    // A stack is a head followed directly by its members, so only an entry that is a member and no
    // head continues the one before it.
    const auto memberOnly = [&list](int i)
    { return list[size_t(i)]->stackMember && !list[size_t(i)]->stackHead; };
    // Walks back to the head, then forward over the members. With a head at 5 and members at 6 and
    // 7, index 6 gives 5, 6, 7; a single item gives only itself.
    int start = index;
    while (start > 0 && memberOnly(start))
        --start;
    int end = index;
    while (static_cast<size_t>(end + 1) < list.size() && memberOnly(end + 1))
        ++end;
    for (int i = start; i <= end; ++i)
        if (list[static_cast<size_t>(i)]->visible) out.push_back(i);
    return out;
}

// Makes the entry the visible one of its stack and tells the client whether it is selected.
void HB_View_Palette::bringToFrontInStack(PaletteItem* entry, bool select)
{
    // The pointer may come from a menu opened earlier. It is only compared with the current list,
    // never followed, until it is found there.
    const auto at = std::find(mDisplayList.begin(), mDisplayList.end(), entry);
    if (!entry || at == mDisplayList.end()) return;
    for (int i : getStackIndices(static_cast<int>(at - mDisplayList.begin())))
    {
        PaletteItem* member = mDisplayList[static_cast<size_t>(i)];
        HB_STD::debugPrint("%s", member->name);
        // Selection passes to the new front: if any listed member was checked, the entry is sent 1
        // even when the caller asked for no selection.
        if (member->checked) select = true;
        member->stackFront = false;
    }
    entry->stackFront = true;
    sendChange(entry->id, select ? 1 : 0);
    invalidate();
}

// Offers the visible entries of the stack, leaving out disabled ones. The result is 0 without a
// view manager or point, which mouseDown reports as a press not taken.
int32_t HB_View_Palette::openStackPopUp(int index, const vecT<float>* point, unsigned int /*modifiers*/,
                                        bool select)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !point) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    for (int i : getStackIndices(index))
    {
        PaletteItem* e = mDisplayList[static_cast<size_t>(i)];
        if (e->kind == PaletteItem::kKindSeparator)
            menu.addSeparator();
        else if (e->enabled)
            menu.addAction(e->name, true, [this, e, select] { bringToFrontInStack(e, select); });
    }
    return viewMan->showMenuAt(*point, 0, menu);
}

int32_t HB_View_Palette::openItemMenu(int index, const vecT<float>* point, unsigned int /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !point || index < 0 || static_cast<size_t>(index) >= mDisplayList.size()) return 0;
    PaletteItem* e = mDisplayList[static_cast<size_t>(index)];
    if (!e->choiceNames) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    // The id is copied for the action below, because the entry itself may be gone by the time a
    // choice is made.
    const int32_t id = e->id;
    for (int32_t i = 0; e->choiceNames[i][0] != 0; ++i)
        menu.addAction(e->choiceNames[i], true,
                       [this, id, i]
                       {
                           // the list may have been rebuilt while the menu was open: find the item again
                           for (PaletteItem* item : getDisplayList())
                               if (item->id == id && item->kind != PaletteItem::kKindHeading) item->value = i;
                           sendChange(id, i);
                           invalidate();
                       })
            ->setChecked(i == e->value);
    return viewMan->showMenuAt(*point, 0, menu);
}

// --- hover and keys ---

bool HB_View_Palette::mouseEnter(vecT<float> /*previous*/, vecT<float> point)
{
    hover(point);
    return true;
}

void HB_View_Palette::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    hover(point);
}

void HB_View_Palette::hover(vecT<float> point)
{
    PaletteItem* found = nullptr;
    for (PaletteItem* e : getDisplayList())
    {
        // The entry already hovered is passed over, so moving about inside it neither calls its
        // handler again nor restarts its fade.
        if (!e->visible || !contains(*e, point) || e == mHovered) continue;
        if (mHovered && mHovered->mouseHandler)
        {
            mHovered->mouseHandler->mouseExited(*mHovered);
            invalidate();
        }
        if (inStack(*e) && !e->stackFront) continue;
        found = e;
        break;
    }
    // Over a gap nothing is found and mHovered stays on the last entry until another one is
    // entered or the mouse leaves the palette.
    if (!found) return;
    mHovered = found;
    if (found->mouseHandler)
    {
        found->mouseHandler->mouseEntered(*found);
        invalidate();
    }
    if (found->kind == PaletteItem::kKindHeading || found->kind == PaletteItem::kKindPlain ||
        found->kind == PaletteItem::kKindSeparator)
        return;
    // Starts the fade over; drawCell hands this value to the icon as its phase, except for
    // choices, which use their own value.
    found->graphicValue = 0.f;
    setAtRest(false); // the hovered cell's picture fades in again
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!record) return;
    // A negative group turns into a very large size_t, so the one comparison below keeps it from
    // indexing mHeadings.
    const size_t g = static_cast<size_t>(found->group);
    record->setTitle(viewMan->translate(g < mHeadings.size() ? mHeadings[g].name : "").c_str());
    record->setValueText(viewMan->translate(found->name).c_str());
    viewMan->commitInfoDisplayRecord(0, 1);
}

void HB_View_Palette::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    if (mHovered && mHovered->mouseHandler)
    {
        mHovered->mouseHandler->mouseExited(*mHovered);
        invalidate();
    }
    // Cleared after the handler has been told, so that coming back to the same entry counts as a
    // new hover.
    mHovered = nullptr;
}

bool HB_View_Palette::handleKeyEvent(int charCode, uint32_t modifiers)
{
    HB_STD::debugPrint("HB_View_Palette::handleKeyEvent ( UInt32 inCharCode, UInt32 inModifiers )");
    // The palette handles no keys itself; the first client's answer is returned, or false without
    // a client.
    return firstClient() && firstClient()->handlePaletteKeyEvent(charCode, modifiers);
}
