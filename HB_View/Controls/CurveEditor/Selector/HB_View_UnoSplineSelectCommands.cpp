// The curve selector's commands: selecting, dragging (curves in the way jump aside), double clicks,
// hover, keys, the context menu, and adding, deleting, spreading and reversing curves.

#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"

#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Curves/HB_UnorderedSpline_MorphStrategies.h"
#include "Curves/HB_UnorderedSpline_Morphing.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

constexpr float kPreviewDragThreshold = 10.f; // pixels before a drag that starts on a preview moves
constexpr float kCollision = 1.f;             // curves closer than this collide
constexpr int kKeyDelete = 8, kKeyReturn = 13, kKeyLeft = 28, kKeyRight = 29, kKeyPlus = 43, kKeyMinus = 45;
constexpr int32_t kEditMenuItemRedraw = 16;

// Maps the morphType stored in a curve record to its strategy. A value outside 0..4 yields null,
// which the caller must check before use; morphNeighbours then falls back to the left curve.
std::unique_ptr<UnoSpline::UNO_MorphLogic> makeMorphLogic(int32_t type)
{
    switch (type)
    {
    case 0:
        return std::make_unique<UnoSpline::Crossfade_Morph>();
    case 1:
        return std::make_unique<UnoSpline::PointByPoint_Morph>();
    case 2:
        return std::make_unique<UnoSpline::ClosestX_Morph>();
    case 3:
        return std::make_unique<UnoSpline::ClosestXY_Morph>();
    case 4:
        return std::make_unique<UnoSpline::PeaksAndValleys_Morph>();
    default:
        return nullptr;
    }
}

// Writes all four fields of a point at once, so a default curve leaves none of them at an earlier
// value.
void setPoint(UnoSpline::Point& p, UnoSpline::Vec2 xy, UnoSpline::Vec2 iv, UnoSpline::Vec2 ov, uint16_t flags)
{
    p.XY = xy;
    p.IV = iv;
    p.OV = ov;
    p.flags = flags;
}

} // namespace

// Replaces whatever the record held with the start curve for the module's kind. addCurve calls it
// first, so this shape is what remains when a paste or a morph delivers nothing.
void HB_View_UnoSplineSelect::makeDefaultCurve(UnoSpline::Array& curve, int32_t curveKind)
{
    curve = UnoSpline::Array{};
    UnoSpline::Point* p = curve.points;
    if (curveKind == ModuleDescriptor::kKindEnvelope)
    {
        // Four points over x 0..4: a rise to 1, a fall to 0.5 and an end at 0. The loop starts and
        // ends at x = 3, exactly on the third point, so it has no length; moving that point means
        // moving both loop values too.
        curve.numPoints = 4;
        setPoint(p[0], {0.f, 0.f}, {0.5f, 0.5f}, {0.15f, 0.47f}, UnoSpline::kFlagFirst);
        setPoint(p[1], {1.f, 1.f}, {0.53f, 0.85f}, {0.02f, 0.79f}, 0);
        setPoint(p[2], {3.f, 0.5f}, {0.21f, 0.98f}, {0.1f, 0.57f}, 0);
        setPoint(p[3], {4.f, 0.f}, {0.43f, 0.9f}, {0.33f, 0.33f}, UnoSpline::kFlagLast);
        curve.modeBits = UnoSpline::kModeLoopRegion;
        curve.loopStartX = 3.f;
        curve.loopEndX = 3.f;
    }
    else
    {
        // Any other kind gets a single segment falling from 1 to 0 over x 0..1, with no loop bit
        // set.
        curve.numPoints = 2;
        setPoint(p[0], {0.f, 1.f}, {0.1f, 0.7f}, {0.5f, 0.5f}, UnoSpline::kFlagFirst);
        setPoint(p[1], {1.f, 0.f}, {0.5f, 0.5f}, {0.5f, 0.5f}, UnoSpline::kFlagLast);
    }
    curve.renumber();
}

// --- shared steps ---

int HB_View_UnoSplineSelect::pointerPercent(vecT<float> point) const
{
    // Converts a pointer x to a whole percent of the select line, rounding down. With a line
    // starting at 50 and 200 long, x = 173 gives 0.615 and so 61. Points beyond the ends give 0 or
    // 100, and a line without length gives 0 instead of dividing by zero.
    const float span = mLineEnd.x - mLineStart.x;
    const float t = span > 0.f ? (point.x - mLineStart.x) / span : 0.f;
    return static_cast<int>(std::clamp(t, 0.f, 1.f) * 100.f);
}

// Makes c the one selected curve, or clears the selection with -1. It walks every slot, not just
// the used ones, so no second entry keeps the flag. Only the local copy changes; sendEntries
// passes it on.
void HB_View_UnoSplineSelect::selectCurve(int c)
{
    wakeTimer(); // its timer asks for the newly selected curve
    mSelectedCurve = c;
    for (int i = 0; i < kMaxEntries; ++i)
    {
        CurveEntry& e = mCurvePositions[static_cast<size_t>(i)];
        e.flags = i == c ? (e.flags | CurveEntry::kSelected) : (e.flags & ~CurveEntry::kSelected);
    }
}

// Sends the whole entry array as one block, so positions, used flags and selection travel
// together. Finish all changes to the local copy first, or the module receives a half-done state.
void HB_View_UnoSplineSelect::sendEntries()
{
    setAndSendParameterValue(kPortPositions, mCurvePositions.data());
}

void HB_View_UnoSplineSelect::setMorphPosition(float position)
{
    setAndSendParameterValue(kPortCurveMorph, &position);
}

// Writes title and value into info display record 0, and quietly does nothing without a view
// manager or a record. The value is printed with six decimals, so 61 reads "61.000000".
void HB_View_UnoSplineSelect::showInfo(const char* title, float value)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!record) return;
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    record->setTitle(title);
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(0, 1);
}

// Both cascades only ever move in the direction of step and stop at 0 or 100, and a curve already
// moved is never moved again, so even a crowd of curves ends after at most one move each.
void HB_View_UnoSplineSelect::pushCurve(int k, float q, float step)
{
    // Places k at q, then shoves each used curve closer than 1 to it one step beyond, and so on.
    // Dragging left to 50 gives step 1: a curve at 50.4 lands on 51, and one at 51.5, now only 0.5
    // away, goes to 52.
    std::array<bool, kMaxEntries> moved{};
    std::function<void(int, float)> push = [&](int curve, float target)
    {
        // Marked before the recursion below, otherwise two close curves would push each other back
        // and forth without end.
        moved[size_t(curve)] = true;
        positionOf(curve) = std::clamp(target, 0.f, 100.f);
        // A curve that would leave the range is parked at the end and its cascade stops there, so
        // several curves can share position 0 or 100.
        if (target < 0.f || target > 100.f) return;
        for (int j = 0; j < mEntryCount; ++j)
            if (j != curve && isUsed(j) && !moved[size_t(j)] &&
                std::fabs(positionOf(j) - positionOf(curve)) < kCollision)
                push(j, positionOf(curve) + step);
    };
    if (mSelectedCurve >= 0 && mSelectedCurve < kMaxEntries && mSelectedCurve != k)
        moved[size_t(mSelectedCurve)] = true; // the dragged curve is never pushed
    push(k, q);
}

// Unlike pushCurve, this shifts by a distance: a neighbour that comes too close moves by the same
// step and keeps its fraction. With step 1, a curve going from 40 to 41 takes one at 41.5 to 42.5.
void HB_View_UnoSplineSelect::moveCurve(int k, float step)
{
    std::array<bool, kMaxEntries> moved{};
    std::function<void(int)> move = [&](int curve)
    {
        moved[size_t(curve)] = true;
        const float target = positionOf(curve) + step;
        positionOf(curve) = std::clamp(target, 0.f, 100.f);
        if (target >= 0.f && target <= 100.f)
            for (int j = 0; j < mEntryCount; ++j)
                if (j != curve && isUsed(j) && !moved[size_t(j)] &&
                    std::fabs(positionOf(j) - positionOf(curve)) < kCollision)
                    move(j);
        // This runs after the recursion, so the pushed curves report first and the curve the key
        // moved reports last. The final send then holds every move, and the info display ends on
        // that curve's position.
        sendEntries();
        showInfo("Curve", positionOf(curve));
    };
    move(k);
}

// --- mouse ---

bool HB_View_UnoSplineSelect::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    // mOverBand was set by the last hover and is used up here: a press on an empty spot of the
    // band opens the menu, and another mouseOver is needed before the next press can do so.
    const bool armed = mOverBand;
    mOverBand = false;
    // Snapshot of all positions, taken before the press changes anything; mouseDrag starts again
    // from it on every event.
    for (int i = 0; i < kMaxEntries; ++i) mDragStartPositions[size_t(i)] = mCurvePositions[size_t(i)].position;
    // Previews are tested before dots, and mDownOnPreview remembers which was hit, because a drag
    // begun on a preview has to pass a threshold first.
    int c = hitTestPreview(*p);
    mDownOnPreview = c >= 0;
    if (c < 0) c = hitTest(*p);
    mFrontEnlarged = false;
    if ((modifiers & kModifierContext) || (armed && c == -1))
    {
        performContextMenu(*p, modifiers, c);
        return true;
    }
    if (c >= 0)
    {
        // Selection comes before the send so that the module gets the new selected flag with this
        // press.
        selectCurve(c);
        sendEntries();
        mFrontCurve = c;
        showInfo("Curve", positionOf(c));
    }
    mDownPoint = *p;
    mDraggingCurve = mFrontCurve != -1;
    return true;
}

// Recomputes the whole arrangement from the press-time snapshot each time, so pushes don't add up.
// If a curve dragged from 30 reaches one at 50, that one jumps to 49; once the drag goes on to 60,
// it is back at 50.
bool HB_View_UnoSplineSelect::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    mFrontEnlarged = false;
    if (mSelectedCurve < 0 || mSelectedCurve >= mEntryCount) return true;
    for (int i = 0; i < kMaxEntries; ++i) mCurvePositions[size_t(i)].position = mDragStartPositions[size_t(i)];
    // With the pointer back at its starting x, the restored positions stand as they are.
    if (p->x == mDownPoint.x || !mDraggingCurve)
    {
        invalidate();
        return true;
    }
    if (mDownOnPreview)
    {
        if (std::fabs(mDownPoint.x - p->x) < kPreviewDragThreshold) return true;
        // Clearing this switches the threshold off for the rest of the drag, so the curve can
        // later be brought close to where it started.
        mDownOnPreview = false;
    }
    const float q = static_cast<float>(pointerPercent(*p));
    positionOf(mSelectedCurve) = q;
    // The sign is opposite to the drag direction as measured from the press point, so a curve in
    // the way hops over to the side the dragged one came from, one percent behind it.
    const float step = p->x < mDownPoint.x ? 1.f : -1.f;
    for (int k = 0; k < mEntryCount; ++k)
        if (k != mSelectedCurve && isUsed(k) && std::fabs(positionOf(k) - q) < kCollision) pushCurve(k, q + step, step);
    showInfo("Curve", positionOf(mSelectedCurve));
    invalidate();
    return true;
}

// mouseDrag changes only the local copy; the send here hands the final arrangement to the module.
// It also runs after a plain click, when nothing has moved.
void HB_View_UnoSplineSelect::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mFrontCurve = mSelectedCurve;
    mFrontEnlarged = false;
    sendEntries();
    mDraggingCurve = false;
    invalidate();
}

// The target decides the action: a preview sets the morph position to its curve's position, a dot
// deletes its curve, and any other spot adds a default curve at the pointer's percent. Deleting is
// refused by deleteCurve while only two curves are in use.
void HB_View_UnoSplineSelect::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    for (int i = 0; i < kMaxEntries; ++i) mDragStartPositions[size_t(i)] = mCurvePositions[size_t(i)].position;
    if (const int c = hitTestPreview(*p); c >= 0)
    {
        HB_STD::debugPrint("Now set CurveMorph Parameter to %f", static_cast<double>(positionOf(c)));
        setMorphPosition(positionOf(c));
        showInfo("CurveMorph", positionOf(c));
        return;
    }
    if (const int c = hitTest(*p); c >= 0)
        deleteCurve(c);
    else
        addCurve(Empty, static_cast<float>(pointerPercent(*p)));
}

// --- hover ---

bool HB_View_UnoSplineSelect::mouseEnter(vecT<float> previous, vecT<float> point)
{
    mMouseOver = true;
    mouseOver(previous, point);
    return true;
}

void HB_View_UnoSplineSelect::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    // Widens a thin band so that its hover zone is at least four point radii high. With radius 4
    // and a band 10 high, m is 3 and the zone 16; from a height of 16 on, m is 0.
    const float r = mSettings.pointRadius, m = std::max(0.f, 2.f * r - mBandHeight / 2.f);
    mOverBand = point.x >= mLineLeft - r && point.x <= mLineLeft + mLineLength + r && point.y >= mBandTop - m &&
                point.y <= mBandTop + mBandHeight + m;
    mHoverPreview = hitTestPreview(point);
    if (mHoverPreview >= 0)
    {
        // The front curve follows the hover only for display; the selection stays, and leaving the
        // preview brings the selected curve to the front again.
        mFrontCurve = mHoverPreview;
        mFrontEnlarged = true;
        invalidate();
        showInfo("Curve", positionOf(mHoverPreview));
    }
    else
    {
        if (mOverBand) showInfo("Curve Morph", static_cast<float>(pointerPercent(point)));
        // Repaints only if something was actually brought forward, as this runs on every pointer
        // move.
        if (mFrontCurve != mSelectedCurve || mFrontEnlarged)
        {
            mFrontCurve = mSelectedCurve;
            mFrontEnlarged = false;
            invalidate();
        }
    }
    if (const int percent = pointerPercent(point); percent != mHoverPercent)
    {
        mHoverPercent = percent;
        invalidate();
    }
}

void HB_View_UnoSplineSelect::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    if (mFrontCurve != mSelectedCurve || mFrontEnlarged || mOverBand)
    {
        mFrontCurve = mSelectedCurve;
        mFrontEnlarged = false;
        mOverBand = false;
        invalidate();
    }
    mMouseOver = false;
    // -1 matches no percent in 0..100, so the first mouseOver after a return always repaints the
    // hover mark.
    mHoverPercent = -1;
    mHoverPreview = -1;
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->setCursor(nullptr);
}

// --- keys ---

void HB_View_UnoSplineSelect::recordKeyUndo()
{
    // Groups a run of key edits into one undo step: the first records the entries and opens the
    // key edit, and later ones return early while it stays open. Call it before changing the
    // entries, or the step would record the changed state.
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || viewMan->getUndo().isKeyEditOpen()) return;
    addParameterUndo(kPortPositions);
    viewMan->getUndo().setKeyEditOpen(true);
}

// Steps through the used curves in the order of listUsedCurves, without wrapping. With used curves
// 0, 2 and 5 and 2 selected, direction 1 selects 5; another step returns false, as it does when
// the selected curve is no longer in use.
bool HB_View_UnoSplineSelect::selectNeighbour(int direction)
{
    const std::vector<int> used = listUsedCurves();
    const auto at = std::find(used.begin(), used.end(), mSelectedCurve);
    if (at == used.end()) return false;
    const auto index = (at - used.begin()) + direction;
    if (index < 0 || index >= static_cast<long>(used.size())) return false;
    const int c = used[static_cast<size_t>(index)];
    selectCurve(c);
    sendEntries();
    showInfo("Curve", positionOf(c));
    return true;
}

// Offers the key to a control that is connected to the same descriptor parameter and has the same
// parent. The first match decides: its answer is returned and no further control is asked.
bool HB_View_UnoSplineSelect::passKeyToSibling(int charCode, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_parameter* descriptor = getParamInfo(kPortDescriptor);
    if (!viewInterface || !descriptor) return false;
    for (const HB_View_Interface::ConnectedControl& other :
         viewInterface->getConnectedControls(descriptor->paramNumber, false))
        if (other.control && other.control != this && other.control->getParent() == getParent())
            return other.control->handleKeyEvent(charCode, modifiers);
    return false;
}

// Edits the selected curve. Without a selection, or for a key it has no use for, the key goes to
// the sibling control; plain arrow keys go to the base class.
bool HB_View_UnoSplineSelect::handleKeyEvent(int charCode, uint32_t modifiers)
{
    const bool selected = mSelectedCurve >= 0 && mSelectedCurve < mEntryCount;
    const float step = (modifiers & kModifierFine) ? 0.01f : 1.f;
    if (!selected) return passKeyToSibling(charCode, modifiers);
    switch (charCode)
    {
    case kKeyDelete:
    {
        // Two curves must remain. deleteCurve checks this too, but testing it here first keeps a
        // refused key from recording an undo step; the key still counts as handled.
        if (listUsedCurves().size() < 3) return true;
        recordKeyUndo();
        deleteCurve(mSelectedCurve);
        bool anySelected = false;
        for (int i = 0; i < mEntryCount; ++i)
            anySelected |= isUsed(i) && (entry(i).flags & CurveEntry::kSelected);
        // Deleting the selected curve leaves no selection, so the first used curve takes over and
        // the next key has a target. front() is valid because the check above guarantees that at
        // least two curves remain.
        if (!anySelected) selectCurve(listUsedCurves().front());
        invalidate();
        return true;
    }
    case kKeyReturn:
        recordKeyUndo();
        setMorphPosition(positionOf(mSelectedCurve));
        showInfo("CurveMorph", positionOf(mSelectedCurve));
        return true;
    case kKeyLeft:
    case kKeyRight:
        // At the first or last curve selectNeighbour returns false, and the key then reaches the
        // base class like an arrow without the modifier.
        if ((modifiers & kModifierCoarse) && selectNeighbour(charCode == kKeyLeft ? -1 : 1)) return true;
        return HB_ViewControl::handleKeyEvent(charCode, modifiers);
    case kKeyPlus:
    case kKeyMinus:
        recordKeyUndo();
        moveCurve(mSelectedCurve, charCode == kKeyPlus ? step : -step);
        invalidate();
        return true;
    default:
        return passKeyToSibling(charCode, modifiers);
    }
}

// --- menus ---

int HB_View_UnoSplineSelect::performContextMenu(vecT<float> point, uint32_t flags, int hit)
{
    // Builds the menu for hit, a curve found by its preview or its dot, or -1 for none. Spreading
    // and reversing are always offered; the other items depend on the place and on the number of
    // used curves.
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    const int used = static_cast<int>(listUsedCurves().size());
    const bool onDot = hit >= 0 && std::hypot(point.x - dotPosition(hit).x, point.y - dotPosition(hit).y) <=
                                       mSettings.pointRadius;
    if (!onDot)
    {
        // Adding needs a free slot and a point less than two radii below the line: with radius 4,
        // an offset of 7 passes and 8 does not.
        if (mEntryCount > 0 && point.y - mLineStart.y < 2.f * mSettings.pointRadius && used < mEntryCount)
        {
            // The position is fixed when the menu is built and captured by value, so the new curve
            // goes where the menu was opened, not where the item was clicked.
            const float q = static_cast<float>(pointerPercent(point));
            menu.addAction("Add Empty Curve", [this, q] { addCurve(Empty, q); });
            menu.addAction("Add Morphed Curve", [this, q] { addCurve(Morphed, q); });
            menu.addAction("Duplicate Selected", [this, q] { addCurve(Duplicate, q); });
            menu.addAction("Paste From Clipboard", [this, q] { addCurve(Paste, q); });
            menu.addSeparator();
        }
    }
    // The same limit as in deleteCurve, so the item appears only when it would have an effect.
    if (hit >= 0 && used > 2) menu.addAction("Delete Curve", [this, hit] { deleteCurve(hit); });
    menu.addAction("Distribute Evenly", [this] { distributeEvenly(); });
    menu.addAction("Reverse Order", [this] { reverseOrder(); });
    return viewMan->showMenuAt(point, static_cast<int32_t>(flags), menu);
}

int32_t HB_View_UnoSplineSelect::performEditMenu(vecT<float> point, bool ownMenu)
{
    HB_ViewMan* viewMan = getViewMan();
    // When the menu belongs to someone else, only the base class entries are added and nothing is
    // popped up here.
    if (!ownMenu || !viewMan) return HB_ViewControl::performEditMenu(point, false);
    // The order matters: fetch the main menu, head it with this control's name, let the base class
    // add its entries, and only then show it.
    viewMan->getMainMenu(this, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0, nullptr);
    HB_ViewControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}

int HB_View_UnoSplineSelect::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                 const HB_NativeMenuEntry* item)
{
    // A menu closed without a choice counts as handled and doesn't reach the base class.
    if (!chosen) return 1;
    if (source == kEditMenuSource && item && item->id == kEditMenuItemRedraw)
    {
        invalidate();
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

// --- curve commands ---

UnoSpline::Array HB_View_UnoSplineSelect::fetchCurve(int index)
{
    // The caller gets its own copy and may change it freely; the module sees a change only once
    // the record is stored through its parameter, as addCurve does.
    UnoSpline::Array record; // empty: no points, morph type 4, region 0 to the end
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_parameter* found = findCurveParameter(index);
    if (!viewInterface || !found) return record;
    // only a block that is as large as a curve record is copied whole
    const void* value = viewInterface->getParameterValue(found->paramNumber);
    if (value && found->maxValue >= static_cast<float>(sizeof(UnoSpline::Array)))
        std::memcpy(static_cast<void*>(&record), value, sizeof(record));
    return record;
}

// Fills out with the blend of the nearest used curves on either side of q. Curves exactly at q are
// ignored, and among several at the same nearest position the highest index wins. False means that
// out was left untouched.
bool HB_View_UnoSplineSelect::morphNeighbours(float q, UnoSpline::Array& out)
{
    int left = -1, right = -1;
    for (int i = 0; i < mEntryCount; ++i)
    {
        if (!isUsed(i)) continue;
        const float p = entry(i).position;
        if (p < q && (left < 0 || p >= entry(left).position)) left = i;
        if (p > q && (right < 0 || p <= entry(right).position)) right = i;
    }
    if (left < 0 && right < 0) return false; // every curve sits at q: the default curve stays
    // With curves on one side only there is nothing to blend, so the nearest one is copied
    // unchanged.
    if (left < 0 || right < 0)
    {
        out = fetchCurve(left < 0 ? right : left);
        return true;
    }
    const UnoSpline::Array source = fetchCurve(left), target = fetchCurve(right);
    // The left curve's morph type decides the strategy; the right curve's is not consulted.
    std::unique_ptr<UnoSpline::UNO_MorphLogic> logic = makeMorphLogic(source.morphType);
    if (!logic)
    {
        // no strategy exists for such a type: the left curve stands in for the morph
        HB_STD::debugPrint("unknown MorphLogic %d", source.morphType);
        out = source;
        return true;
    }
    auto data = std::make_unique<UnoSpline::UNO_MorphLogic::morphData>();
    // Both curves must be set and the data handed over before the match table is built, and the
    // table must exist before morphing. The strategy gets a raw pointer, so data has to live until
    // the last call below.
    data->setCurves(source, target);
    logic->setMorphData(data.get());
    logic->createMatchTable();
    // The divisor can't be zero, since left lies strictly below q and right strictly above. With
    // neighbours at 20 and 60 and q at 30, the amount is 10 / 40 = 0.25.
    const float amount = (q - entry(left).position) / (entry(right).position - entry(left).position);
    // Starting from the left curve gives out its settings before the points and loop region are
    // morphed.
    out = source;
    logic->morphShaped(out, amount);
    logic->morphLoopRegion(out.loopStartX, out.loopEndX, amount);
    return true;
}

// Builds the record from the chosen source, stores it in the lowest free slot, then marks that
// slot used, places it at q and selects it. If every slot is taken, nothing is stored or sent.
void HB_View_UnoSplineSelect::addCurve(NewCurveSource source, float q)
{
    auto record = std::make_unique<UnoSpline::Array>();
    makeDefaultCurve(*record, mDescriptor.curveKind);
    HB_ViewMan* viewMan = getViewMan();
    switch (source)
    {
    case Paste:
        if (viewMan)
        {
            const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
            session->readFromSystemClipboard();
            UNO_Curve_BaseController::pasteFromClipboard(nullptr, HB::Paste::getClipboard(session), record.get(),
                                                         nullptr);
        }
        break;
    case Duplicate:
        if (mSelectedCurve >= 0 && mSelectedCurve < mEntryCount) *record = fetchCurve(mSelectedCurve);
        break;
    case Morphed:
        morphNeighbours(q, *record);
        break;
    case Empty:
        break;
    }
    // The loop bit follows the module's curve kind whatever the source was, since a pasted curve
    // may carry the other setting.
    if (mDescriptor.curveKind == ModuleDescriptor::kKindEnvelope)
        record->modeBits |= UnoSpline::kModeLoopRegion;
    else
        record->modeBits &= ~UnoSpline::kModeLoopRegion;
    record->sanitize();
    int free = -1;
    for (int i = 0; i < mEntryCount && free < 0; ++i)
        if (!isUsed(i)) free = i;
    if (free < 0) return;
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (const HB_parameter* found = findCurveParameter(free); found && viewInterface)
    {
        HB_STD::debugPrint("Storing curve %s with so many points: %d", found->longName, record->pointCount());
        // The curve data goes out before sendEntries announces the slot as used, so the module
        // doesn't learn of the slot ahead of its new contents.
        viewInterface->view_setParameter(found->paramNumber, record.get());
    }
    mCurvePositions[size_t(free)].flags |= CurveEntry::kUsed;
    positionOf(free) = q;
    selectCurve(free);
    sendEntries();
    invalidate();
}

// Frees the slot by clearing its used flag; the position and the stored curve stay until the slot
// is filled again. Bad indices are ignored, as is any request that would leave fewer than two
// curves.
void HB_View_UnoSplineSelect::deleteCurve(int c)
{
    if (c < 0 || c >= mEntryCount || listUsedCurves().size() < 3) return;
    mCurvePositions[size_t(c)].flags &= ~CurveEntry::kUsed;
    // Done before the send, so the cleared selection and the cleared used flag reach the module
    // together.
    if (c == mSelectedCurve) selectCurve(-1);
    sendEntries();
    invalidate();
}

// Spaces the used curves equally in the order of listUsedCurves, starting at 0. Five curves get a
// step of 25 and land on 0, 25, 50, 75 and 100. The check for two curves also keeps the divisor
// above zero.
void HB_View_UnoSplineSelect::distributeEvenly()
{
    const std::vector<int> used = listUsedCurves();
    if (used.size() < 2) return;
    const float step = 100.f / static_cast<float>(used.size() - 1);
    float position = 0.f;
    for (size_t k = 0; k < used.size(); ++k)
    {
        if (k > 0) position += step;
        positionOf(used[k]) = position;
    }
    sendEntries();
    invalidate();
}

// Mirrors each used curve around 50, so 10 becomes 90 and 50 stays. The distances between curves
// are kept, and unused slots are not touched.
void HB_View_UnoSplineSelect::reverseOrder()
{
    for (int c : listUsedCurves()) positionOf(c) = 100.f - positionOf(c);
    sendEntries();
    invalidate();
}
