/*
 * Shows four rows of eight on/off cells and lets mouse, keys and linked buttons edit them. Edits
 * change mCell first, then sendRow packs the row into one mask and sends it as a parameter, while
 * values from outside come in through setParameterValue, which unpacks them into the same cells.
 * The timer polls the meters and steps the fades that strengthOf hands to drawing. Hit tests,
 * hover and drawing share cellRect, so a change of layout reaches them together. The selected row
 * and the all-rows flag decide which row a mouse hit lands on.
 */
#include "Controls/Envelopes/HB_View_SegmentSelector.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>

namespace
{

const int32_t kSegmentSelectorIntegerKinds[] = {0};
const int32_t kSegmentSelectorMeterKinds[] = {3};
// The index is the port number: entry r is the mask of row r and entry 4 + r its meter, as
// kPortSelect + row and kPortMeter + row expect.
const HB_PortDescriptor kSegmentSelectorPorts[HB_View_SegmentSelector::kNumPorts] = {
    {0, "Select A", 1, kSegmentSelectorIntegerKinds}, {1, "Select B", 1, kSegmentSelectorIntegerKinds}, {2, "Select C", 1, kSegmentSelectorIntegerKinds},
    {3, "Select D", 1, kSegmentSelectorIntegerKinds}, {4, "Meter A", 1, kSegmentSelectorMeterKinds},    {5, "Meter B", 1, kSegmentSelectorMeterKinds},
    {6, "Meter C", 1, kSegmentSelectorMeterKinds},    {7, "Meter D", 1, kSegmentSelectorMeterKinds}};
const HB_PortDescriptor kSegmentSelectorListenPorts[HB_View_SegmentSelector::kRows] = {{0, "Row 1", 1, kSegmentSelectorIntegerKinds},
                                                                        {1, "Row 2", 1, kSegmentSelectorIntegerKinds},
                                                                        {2, "Row 3", 1, kSegmentSelectorIntegerKinds},
                                                                        {3, "Row 4", 1, kSegmentSelectorIntegerKinds}};
const HB_Name32 kSegmentSelectorColourNames[HB_View_SegmentSelector::kNumColourSlots] = {
    "Background", "Border", "SelectFrame", "Row1", "Row2", "Row3", "Row4"};
// The order matters: draw asks for graphic 0 as the background and drawCell for graphic 1 + row.
const HB_Name32 kSegmentSelectorGraphicNames[] = {"Background", "Row1", "Row2", "Row3", "Row4"};
const HB_Name32 kLayoutNames[] = {"rows", "2x2", ""};
const HB_Name32 kShapeNames[] = {"square", "circle", ""};

bool contains(const HB_Rect& r, const vecT<float>& p)
{
    // All four edges count as inside, so a point on the border between two cells belongs to both.
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

} // namespace

HB_ViewControl* HB_View_SegmentSelector::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_SegmentSelector(viewMan, bounds);
}

HB_View_SegmentSelector::HB_View_SegmentSelector(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("SegmentSelector");
    setup(0, kNumPorts, kSegmentSelectorPorts, kRows, kSegmentSelectorListenPorts, kNumColourSlots, kSegmentSelectorColourNames, 5, kSegmentSelectorGraphicNames, true);
}

// Each descriptor points straight at a member of this control, so the table is tied to this
// instance. The caller's array needs room for all twelve entries, as nothing here checks its size.
int HB_View_SegmentSelector::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    const Descriptor own[] = {
        {kInteger, "layout", kLayoutNames, &mLayout, 0.f, 1.f, 1.f, 1.f},
        {kInteger, "handle shape", kShapeNames, &mHandleShape, 0.f, 1.f, 0.f, 1.f},
        {kFloat, "handle width", nullptr, &mHandleWidth, 10.f, 100.f, 80.f, 1.f},
        {kFloat, "handle height", nullptr, &mHandleHeight, 10.f, 100.f, 80.f, 1.f},
        {kFloat, "handle x off", nullptr, &mHandleXOff, -50.f, 50.f, 0.f, 1.f},
        {kFloat, "handle y off", nullptr, &mHandleYOff, -50.f, 50.f, 0.f, 1.f},
        {kFloat, "pinch X", nullptr, &mPinchX, -50.f, 50.f, 0.f, 1.f},
        {kFloat, "pinch Y", nullptr, &mPinchY, -50.f, 50.f, 0.f, 1.f},
        {kFloat, "mouse over inset", nullptr, &mMouseOverInset, -2.f, 2.f, 0.5f, 0.1f},
        {kFloat, "value high", nullptr, &mValueHigh, 0.f, 1.f, 0.7f, 0.01f},
        {kFloat, "value low", nullptr, &mValueLow, 0.f, 1.f, 0.1f, 0.01f},
        {kFloat, "soft fade", nullptr, &mSoftFade, 0.f, 0.3f, 0.1f, 0.01f},
    };
    std::copy(std::begin(own), std::end(own), d);
    return static_cast<int>(std::size(own));
}

// --- geometry ---

HB_Rect HB_View_SegmentSelector::cellRect(int row, int segment) const
{
    const HB_Rect& b = getBounds();
    if (mLayout == 0)
    {
        const float cw = b.w / kSegments, ch = b.h / kRows;
        return {b.x + static_cast<float>(segment) * cw, b.y + static_cast<float>(row) * ch, cw, ch};
    }
    // Two by two puts sixteen columns on two lines: rows 0 and 1 share the upper line and rows 2
    // and 3 the lower, with their segments interleaved. Row 1, segment 2 lands in column 2 * 2 + 1
    // = 5 of the upper line; with bounds 320 wide that is 100 from the left edge.
    const float cw = b.w / (2 * kSegments), ch = b.h / 2.f;
    return {b.x + static_cast<float>(2 * segment + row % 2) * cw, b.y + static_cast<float>(row / 2) * ch, cw,
            ch};
}

HB_Rect HB_View_SegmentSelector::handleRect(int row, int segment) const
{
    const HB_Rect& b = getBounds();
    // The vertical pinch takes the same share off top and bottom. With mPinchY at 10 the area
    // starts 5% down and is 90% as high.
    const float pinchedY = b.y + mPinchY * 0.005f * b.h, pinchedH = b.h - mPinchY * 0.01f * b.h;
    // the cell of the pinched bounds, laid out as the plain cells are
    const float scaleY = b.h != 0.f ? pinchedH / b.h : 0.f;
    HB_Rect cell = cellRect(row, segment);
    // Scaling the offset from the top of the bounds, not the absolute y, keeps the cells in
    // proportion wherever the control sits.
    cell.y = pinchedY + (cell.y - b.y) * scaleY;
    cell.h *= scaleY;
    const bool even = mLayout == 0 || row % 2 == 0;
    // The sign flips on odd rows so that a pinch draws interleaved pairs together. With width 80
    // and mPinchX 10, an even handle covers 15% to 85% of its cell and an odd one 5% to 75%. The
    // gap within a pair stays at 20% of a cell, while the gap to the next pair grows from 20% to
    // 40%.
    const float px = even ? mPinchX : -mPinchX;
    return {cell.x + cell.w * ((100.f - mHandleWidth + px) * 0.5f + mHandleXOff) * 0.01f,
            cell.y + cell.h * ((100.f - mHandleHeight) * 0.5f + mHandleYOff) * 0.01f,
            (mHandleWidth - mPinchX) * 0.01f * cell.w, mHandleHeight * 0.01f * cell.h};
}

bool HB_View_SegmentSelector::hitCell(const vecT<float>& p, int& row, int& segment) const
{
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kSegments; ++k)
            if (contains(cellRect(r, k), p))
            {
                // The segment comes from the point, but the row is replaced while a single row is
                // selected. With row 2 selected, a press on row 0, segment 5 edits row 2, segment
                // 5.
                row = mAllRows || mSelectedRow < 0 ? r : mSelectedRow;
                segment = k;
                return true;
            }
    return false;
}

// --- values ---

void HB_View_SegmentSelector::setParameterValue(int i, const void* value)
{
    if (i >= kPortMeter && i < kPortMeter + kRows) return; // the timer reads the meters
    if (value && i >= kPortSelect && i < kPortSelect + kRows)
    {
        // The mask travels as a float, so it is rounded to the nearest integer before its bits are
        // read. A value of 5 switches on segments 0 and 2 and clears the other six.
        const auto mask = static_cast<int32_t>(std::floor(*static_cast<const float*>(value) + 0.5f));
        bool changed = false;
        for (int k = 0; k < kSegments; ++k)
        {
            const auto on = static_cast<uint8_t>((mask >> k) & 1);
            changed |= mCell[i][k] != on;
            mCell[i][k] = on;
        }
        if (changed) invalidate();
    }
    HB_ViewControl::setParameterValue(i, value);
}

// One parameter holds the whole row, so a change to a single cell sends all eight bits. Callers
// must update mCell beforehand.
void HB_View_SegmentSelector::sendRow(int row)
{
    int32_t mask = 0;
    for (int k = 0; k < kSegments; ++k)
        if (mCell[row][k]) mask |= 1 << k;
    const auto value = static_cast<float>(mask);
    setAndSendParameterValue(kPortSelect + row, &value);
}

void HB_View_SegmentSelector::toggle(int row, int segment)
{
    mCell[row][segment] ^= 1;
    sendRow(row);
    invalidate();
}

// --- row buttons ---

void HB_View_SegmentSelector::listenerValueChanged(int r, const void* value, const HB_PortDescriptor*)
{
    // validateRowSelect writes to the buttons while mValidating is set; a notification caused by
    // those writes stops here instead of being taken for a press.
    if (mValidating || !value || r < 0 || r >= kRows) return;
    const bool on = *static_cast<const float*>(value) != 0.f;
    // The value is ignored when the row is a new one. In all-rows mode the buttons are all on, so
    // pressing one may report 0 and must still select that row. Only switching off the row already
    // selected goes back to all rows.
    if (r != mSelectedRow)
    {
        mSelectedRow = r;
        mAllRows = false;
    }
    else if (on)
        HB_STD::debugPrint("switching on the row that's switched on...");
    else
    {
        mSelectedRow = -1;
        mAllRows = true;
    }
    validateRowSelect();
    invalidate();
}

// Brings the linked buttons into line with the selection: one on in single-row mode, four on in
// all-rows mode. Rows without a linked provider are skipped.
void HB_View_SegmentSelector::validateRowSelect()
{
    HB_STD::debugPrint("validateRowSelect()");
    mValidating = true;
    for (int r = 0; r < kRows; ++r)
    {
        ListenLink* link = getListenPortLink(r);
        if (!link || !link->provider) continue;
        const float on = r == mSelectedRow || mAllRows ? 1.f : 0.f;
        link->provider->setParameterValue(link->providerPort->index, &on);
    }
    mValidating = false;
}

// --- mouse ---

bool HB_View_SegmentSelector::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return true;
    int row = 0, segment = 0;
    // The first cell fixes the value for the whole stroke: starting on a lit cell clears, starting
    // on a dark one sets. The press itself changes nothing until mouseDrag applies that value.
    if (hitCell(*p, row, segment)) mPaintValue = mCell[row][segment] ? 0 : 1;
    mouseDrag(p, modifiers);
    return true;
}

bool HB_View_SegmentSelector::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return false;
    mouseOver(mLastHover, *p);
    int row = 0, segment = 0;
    // Cells that already hold the paint value are skipped, so moving about inside one cell sends
    // its row only once.
    if (hitCell(*p, row, segment) && mCell[row][segment] != mPaintValue)
    {
        mCell[row][segment] = mPaintValue;
        sendRow(row);
        invalidate();
    }
    return false;
}

void HB_View_SegmentSelector::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    mouseDrag(p, modifiers);
}

bool HB_View_SegmentSelector::mouseEnter(vecT<float> previous, vecT<float> point)
{
    mouseOver(previous, point);
    return true;
}

void HB_View_SegmentSelector::mouseOver(vecT<float> previous, vecT<float> point)
{
    // Hover is worked out afresh each time, so a point outside the cells leaves both at -1 and no
    // frame is drawn.
    mHoverRow = mHoverSegment = -1;
    HB_Rect before{}, now{};
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kSegments; ++k)
        {
            const HB_Rect cell = cellRect(r, k);
            if (contains(cell, previous)) before = cell;
            if (!contains(cell, point)) continue;
            mHoverRow = mAllRows || mSelectedRow < 0 ? r : mSelectedRow;
            mHoverSegment = k;
            now = cellRect(mHoverRow, k);
        }
    mLastHover = point;
    // An empty rectangle stands for no cell, so entering or leaving the grid counts as a change
    // too.
    if (before.x != now.x || before.y != now.y || before.w != now.w || before.h != now.h) invalidate();
}

void HB_View_SegmentSelector::mouseExit(vecT<float> previous, vecT<float> point)
{
    mouseOver(previous, point);
}

// --- keys ---

void HB_View_SegmentSelector::recordKeyUndoForRows()
{
    HB_ViewMan* viewMan = getViewMan();
    // While a key edit is open, its undo entries exist already. This keeps a run of keys from
    // adding a new set for each press.
    if (!viewMan || viewMan->getUndo().isKeyEditOpen()) return;
    for (int r = 0; r < kRows; ++r)
        if (getParamInfo(kPortSelect + r))
            viewMan->addUndo(
                new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", kPortSelect + r, this));
    viewMan->getUndo().setKeyEditOpen(true);
}

bool HB_View_SegmentSelector::handleKeyEvent(int charCode, uint32_t modifiers)
{
    if (charCode == 8 || charCode == '+' || charCode == '-')
    {
        recordKeyUndoForRows();
        if (charCode != 8) invalidate();
        return true;
    }
    if (charCode >= '1' && charCode <= '8')
    {
        // All-rows mode can leave mSelectedRow at -1, which must not index mCell, so digits then
        // fall back to row 0.
        if (mSelectedRow < 0 || mSelectedRow >= kRows) mSelectedRow = 0;
        toggle(mSelectedRow, charCode - '1');
        return HB_ViewControl::handleKeyEvent(charCode, modifiers);
    }
    if (charCode >= 'a' && charCode <= 'd')
    {
        // Moves only the row that the digit keys and the focus frame use; mAllRows and the linked
        // buttons stay as they are.
        mSelectedRow = charCode - 'a';
        invalidate();
        return true;
    }
    return HB_ViewControl::handleKeyEvent(charCode, modifiers);
}

// --- timer ---

void HB_View_SegmentSelector::timer()
{
    bool due = false;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    for (int r = 0; r < kRows && viewInterface; ++r)
    {
        const HB_parameter* meter = getParamInfo(kPortMeter + r);
        if (!meter) continue;
        // Meter values are rounded to the nearest segment, so 2.6 becomes 3. A result outside 0 to
        // 7 matches no cell.
        const auto p =
            static_cast<int32_t>(std::floor(viewInterface->getParameterValueBits(meter->paramNumber) + 0.5f));
        due |= p != mPosition[r];
        mPosition[r] = p;
    }
    if (mSoftFade > 0.f)
        for (int r = 0; r < kRows; ++r)
            for (int k = 0; k < kSegments; ++k)
            {
                const float target = k == mPosition[r] ? 1.f : mCell[r][k] ? mValueHigh : mValueLow;
                float& fade = mFade[r][k];
                const float before = fade;
                // Rises are immediate and falls take mSoftFade per tick, stopping at the target.
                // With the default settings, a lit cell the meter has just left goes 1.0, 0.9,
                // 0.8, 0.7.
                fade = fade > target ? std::max(fade - mSoftFade, target) : target;
                due |= fade != before;
            }
    if (due) invalidate();
}

// --- drawing ---

float HB_View_SegmentSelector::strengthOf(int row, int segment) const
{
    // With a soft fade, drawing shows what the last tick left, so a toggled cell changes its look
    // only once the timer has run.
    if (mSoftFade > 0.f) return mFade[row][segment];
    if (segment == mPosition[row]) return 1.f;
    return mCell[row][segment] ? mValueHigh : mValueLow;
}

void HB_View_SegmentSelector::drawCell(HB_Context* context, int row, int segment)
{
    const float v = strengthOf(row, segment);
    const HB_Rect handle = handleRect(row, segment);
    // A row graphic replaces the whole painted cell, hover frame included, and receives the
    // strength as its last argument.
    if (HB_Graphic* graphic = getGraphic(1 + row))
    {
        graphic->draw(context, handle, nullptr, nullptr, 1.f, 0.f, v);
        return;
    }
    HB_Colour* slot = getColour(kColourRow1 + row);
    // A plain colour at zero strength would be invisible, so the cell is left out along with its
    // hover frame. A gradient still has a colour to show at zero.
    if (!(slot && slot->isGradient()) && v == 0.f) return;
    HB_Colour paint;
    if (slot && slot->isGradient())
        paint.setFromGradient(slot, 1.f - v, 1.f);
    else if (slot)
    {
        paint.copyFrom(slot, false);
        paint.multiplyAlpha(v);
    }
    else
        paint.setRGBA(1.f, 1.f, 1.f, v); // white at alpha v
    context->setColour(&paint);
    const bool circle = mHandleShape == 1;
    const vec2 centre{handle.x + handle.w / 2.f, handle.y + handle.h / 2.f};
    if (circle)
        context->fillCircle(centre, std::min(handle.w, handle.h) / 2.f);
    else
        context->fillRect(handle);
    if (row != mHoverRow || segment != mHoverSegment) return;
    HB_Colour* frame = getColour(kColourSelectFrame);
    context->setColour(frame ? frame : slot ? slot : &paint);
    const HB_Rect grown{handle.x - 0.5f, handle.y - 0.5f, handle.w + 1.f, handle.h + 1.f};
    if (circle)
        context->strokeCircle(centre, std::min(grown.w, grown.h) / 2.f, 1.f);
    else
        context->strokeRect(grown, 1.f);
}

void HB_View_SegmentSelector::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Colour* colour = getColour(kColourBackground))
    {
        context->setColour(colour);
        context->fillRect(b);
    }
    if (HB_Colour* colour = getColour(kColourBorder))
    {
        context->setColour(colour);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    }
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan && viewMan->getKeyFocusControl() == this && viewMan->isKeyControlEnabled() &&
        mSelectedRow >= 0 && mSelectedRow < kRows)
    {
        // The frame runs from the row's first cell to its last. In the two by two layout it
        // therefore also spans the partner row's cells in between.
        const HB_Rect first = cellRect(mSelectedRow, 0), last = cellRect(mSelectedRow, kSegments - 1);
        HB_Colour focus;
        focus.setRGBA(1.f, 1.f, 1.f, 0.25f);
        context->setColour(&focus);
        context->strokeRect({first.x, first.y, last.x + last.w - first.x, first.h}, 1.f);
    }
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kSegments; ++k)
            drawCell(context, r, k);
}
