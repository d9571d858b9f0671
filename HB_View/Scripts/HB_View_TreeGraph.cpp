/*
 * Shows the visible children of one control as a scrollable list of rows and turns mouse actions
 * on it into scrolling, stepping through the tree, selecting, hiding and reordering. Drawing and
 * the mouse handlers find their rows through getRowAt, which also fills in a missing mRoot and
 * pulls mScroll back into range. mouseDown chooses mMode, mouseDrag carries it on to the rows it
 * passes, and mouseUp completes a move and returns to the hide mode, which doubles as the resting
 * state. mRoot and mDragged are kept between events, so receiveMessage has to clear them when
 * their control goes.
 */
#include "Scripts/HB_View_TreeGraph.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

const HB_Name32 kTreeGraphColourNames[HB_View_TreeGraph::kNumColourSlots] = {"BackGround", "Border", "Text",
                                                                             "Cell back", "Cell selected"};
// surfaces, image filters, lights and primitives draw their names in dark green
constexpr uint32_t kGraphicControlClasses = 0x4000 | 0x8000 | 0x10000;
constexpr float kThumbnailGap = 12.f;

} // namespace

HB_View_TreeGraph::HB_View_TreeGraph(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kTreeGraphColourNames, 0, nullptr, false);
    setName("TreeGraph");
}

void HB_View_TreeGraph::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The test for a null sender keeps an unset mRoot or mDragged from matching. The sender is
    // only compared by address here.
    if (message == kMessageControlGone && sender)
    {
        if (sender == static_cast<HB_Object*>(mRoot))
        {
            mRoot = nullptr; // back to the root view at the next look-up
            mScroll = 0;
        }
        if (sender == static_cast<HB_Object*>(mDragged))
        {
            // Move mode has to end along with the pointer, or draw would go on showing the drop
            // line for a control that is gone.
            mDragged = nullptr;
            mMode = k_TreeViewPaintMode_Hide;
        }
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// Takes y from the lower edge of the header. With a height of 220, a header of 20 and rows of 20,
// ten rows fit; y = 45 lies in row 2, and a scroll of 3 makes that visible child 5, counted from
// 0. The result is null below the last full row, past the last child or without a root view. More
// than a look-up: it may set mRoot, change mScroll and invalidate.
HB_ViewControl* HB_View_TreeGraph::getRowAt(int* depth, float y)
{
    const auto fit = static_cast<int32_t>((getBounds().h - static_cast<float>(mHeaderHeight)) /
                                          static_cast<float>(mRowHeight));
    const auto i = static_cast<int32_t>(y / static_cast<float>(mRowHeight));
    if (i >= fit) return nullptr;
    const int32_t n = i + mScroll;
    if (!mRoot)
    {
        HB_ViewMan* viewMan = getViewMan();
        mRoot = viewMan ? viewMan->getRootView() : nullptr;
        if (!mRoot) return nullptr;
    }
    // The loop runs on after the hit, because the check of the scroll below needs the full count.
    HB_ViewControl* candidate = nullptr;
    int32_t total = 0;
    for (HB_ViewControl* c = controlOf(mRoot->getFirstChild()); c; c = controlOf(c->getNextSibling()))
        if (c->isVisible())
        {
            if (total == n) candidate = c;
            ++total;
        }
    // Rows are direct children of mRoot, so the depth is 0 for each of them.
    if (depth) *depth = 0;
    if (total >= mScroll + fit) return candidate;
    // Pulls the scroll back so that the last page is full: 12 visible children with room for 10
    // and a scroll of 5 give 2. A list shorter than the view gives 0.
    mScroll = std::max(0, total - fit);
    invalidate();
    return total >= i ? candidate : nullptr;
}

// Steps that are positive after applyWheelDirection move towards the first row, negative ones
// towards the last. dx only fills that call's first argument.
void HB_View_TreeGraph::scrollRows(int dy)
{
    int32_t dx = 0, steps = dy;
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->applyWheelDirection(dx, steps);
    mScroll = std::max(0, mScroll - steps);
    getRowAt(nullptr, 0.f); // pulls a scroll past the end back
    invalidate();
}

void HB_View_TreeGraph::mouseWheel(int, int dy, uint32_t, const vecT<float>*, int)
{
    scrollRows(dy);
}

// The header steps up to the parent. In a row, the x position decides: with a width of 200 and
// rows of 20, x below 20 toggles hiding, x above 180 steps into a row that has children, and the
// rest selects or begins a move. True is returned where a mode for dragging has been set.
bool HB_View_TreeGraph::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    HB_ViewMan* viewMan = getViewMan();
    const HB_Rect& b = getBounds();
    // Cleared ahead of the branches, so no press starts with the row of an earlier drag.
    mDragged = nullptr;
    invalidate();
    const float yRel = p->y - b.y;
    const float xRel = p->x - b.x;
    if (yRel <= static_cast<float>(mHeaderHeight))
    {
        // the skin's root view is the top: the root control above it is the window itself
        HB_ViewControl* parent =
            mRoot && mRoot != static_cast<HB_ViewControl*>(viewMan ? viewMan->getRootView() : nullptr)
                ? controlOf(mRoot->getParent())
                : nullptr;
        if (parent)
        {
            mRoot = parent;
            // The old scroll counted rows of another list, so a new mRoot starts at its first
            // child.
            mScroll = 0;
        }
        return false;
    }
    HB_ViewControl* row = getRowAt(nullptr, yRel - static_cast<float>(mHeaderHeight));
    if (!row) return false;
    HB_STD::debugPrint("TOUCH %s", row->getName());
    if (xRel > b.w - static_cast<float>(mRowHeight) && row->getFirstChild())
    {
        mRoot = row;
        mScroll = 0;
        return false;
    }
    if (xRel < static_cast<float>(mRowHeight))
    {
        row->invalidate();
        // The old state is read before the flag flips, and the mode follows the new one: pressing
        // on a shown row hides it and sets hide mode, so a drag hides the rows it passes as well.
        const bool hidden = (row->getEditFlags() & kEditHiddenWhileEditing) != 0;
        row->setEditFlags(row->getEditFlags() ^ kEditHiddenWhileEditing);
        mMode = hidden ? k_TreeViewPaintMode_Show : k_TreeViewPaintMode_Hide;
        return true;
    }
    const bool shift = (modifiers & kModifierFine) != 0;
    if (row->isSelected())
    {
        if (shift)
        {
            if (viewMan) viewMan->selectControl(row, false);
            mMode = k_TreeViewPaintMode_Deselect;
        }
        else
        {
            mMode = k_TreeViewPaintMode_Move;
            mDragY = p->y;
            mDragged = row;
        }
        return true;
    }
    // Shift keeps select mode, in which a drag adds further rows to the selection. A plain press
    // turns to move mode and remembers the row and the y position.
    mMode = k_TreeViewPaintMode_Select;
    if (!shift)
    {
        if (viewMan) viewMan->selectControl(nullptr, false);
        mMode = k_TreeViewPaintMode_Move;
        mDragY = p->y;
        mDragged = row;
    }
    if (viewMan) viewMan->selectControl(row, true);
    row->updatePropertyRiders();
    return true;
}

// Applies the mode from mouseDown to the row under the pointer. Over the header the list scrolls
// by one step per event, and where getRowAt finds no row it scrolls the other way. Positions left
// or right of the control are ignored.
bool HB_View_TreeGraph::mouseDrag(const vecT<float>* p, uint32_t)
{
    HB_STD::debugPrint("HB_View_TreeGraph::mouseDrag");
    if (!p) return false;
    HB_ViewMan* viewMan = getViewMan();
    const HB_Rect& b = getBounds();
    const float yRel = p->y - b.y;
    const float xRel = p->x - b.x;
    if (xRel < 0.f || xRel > b.w) return false;
    if (yRel <= static_cast<float>(mHeaderHeight))
    {
        scrollRows(1);
        return false;
    }
    HB_ViewControl* row = getRowAt(nullptr, yRel - static_cast<float>(mHeaderHeight));
    if (!row)
    {
        scrollRows(-1);
        return false;
    }
    switch (mMode)
    {
    case k_TreeViewPaintMode_Hide:
        row->invalidate();
        // The flag is set here, not toggled as in mouseDown, so crossing the same row several
        // times leaves it hidden.
        row->setEditFlags(row->getEditFlags() | kEditHiddenWhileEditing);
        break;
    case k_TreeViewPaintMode_Show:
        row->invalidate();
        row->setEditFlags(row->getEditFlags() & ~kEditHiddenWhileEditing);
        break;
    case k_TreeViewPaintMode_Select:
        HB_STD::debugPrint("k_TreeViewPaintMode_Select");
        if (row->isSelected()) return false;
        HB_STD::debugPrint("yep");
        if (viewMan) viewMan->selectControl(row, true);
        row->invalidate();
        row->updatePropertyRiders();
        break;
    case k_TreeViewPaintMode_Deselect:
        if (!row->isSelected()) return false;
        if (viewMan) viewMan->selectControl(row, false);
        row->invalidate();
        break;
    case k_TreeViewPaintMode_Move:
        // The children keep their order during the drag. Only y is recorded, for the bar in draw
        // and for the choice of side in mouseUp.
        mDragY = p->y;
        break;
    }
    invalidate();
    return false;
}

void HB_View_TreeGraph::reset()
{
    mMode = k_TreeViewPaintMode_Hide;
    mDragged = nullptr;
    invalidate();
    // The container is redrawn too, as the order of its children may have changed.
    if (mRoot) mRoot->invalidate();
}

void HB_View_TreeGraph::mouseUp(const vecT<float>* p, uint32_t)
{
    if (!p) return;
    const HB_Rect& b = getBounds();
    const float yRel = p->y - b.y;
    const float xRel = p->x - b.x;
    if (xRel < 0.f || xRel > b.w) return reset();
    if (yRel <= static_cast<float>(mHeaderHeight))
    {
        scrollRows(1);
        // Ends the move without reordering. mDragged stays set until the next mouseDown clears it.
        mMode = k_TreeViewPaintMode_Hide;
        return;
    }
    HB_ViewControl* target = getRowAt(nullptr, yRel - static_cast<float>(mHeaderHeight));
    if (!target)
    {
        scrollRows(-1);
        mMode = k_TreeViewPaintMode_Hide;
        return;
    }
    if (mMode != k_TreeViewPaintMode_Move || !mDragged) return reset();
    if (target == mDragged)
    {
        HB_STD::debugPrint("on same!");
        return reset();
    }
    if (target->getParent() != mDragged->getParent()) return reset(); // only siblings trade places
    // Finds which half of a row the last recorded y lies in. With the rows starting at 120, a row
    // height of 20 and mDragY = 155, the position is 1.75 and the fraction 0.75, so the control
    // goes after the target. mDragY holds that fraction from here on; the reset at the end leaves
    // move mode, so draw does not take it for a coordinate.
    const float position =
        (mDragY - (b.y + static_cast<float>(mHeaderHeight))) / static_cast<float>(mRowHeight);
    mDragY = position - std::floor(position);
    if (mDragY < 0.5f)
    {
        HB_STD::debugPrint("inserting before %s", target->getName());
        mDragged->insertBefore(target);
    }
    else
    {
        HB_STD::debugPrint("inserting after %s", target->getName());
        mDragged->insertAfter(target);
    }
    reset();
}

// --- drawing ---

float HB_View_TreeGraph::drawRowGraphic(HB_Context* context, HB_Graphic* graphic, const HB_Rect& inner)
{
    graphic->attach(this);
    const float gw = graphic->getWidth();
    const float gh = graphic->getHeight();
    // The margin that centres the graphic vertically also serves as its left margin: a height of
    // 12 in 18 gives 3 on both sides.
    const float offset = (inner.h - gh) / 2.f;
    graphic->draw(context, {inner.x + offset, inner.y + offset, gw, gh}, nullptr, nullptr, 1.f, 0.f, 1.f);
    return gw;
}

// Draws the parent's outline in black and the row's own in white, to scale, and moves inner past
// them for the texts. Without a parent inner stays as it is; with an empty area only the first gap
// is taken off.
void HB_View_TreeGraph::drawThumbnail(HB_Context* context, HB_ViewControl& row, HB_Rect& inner)
{
    const auto* parent = controlOf(row.getParent());
    if (!parent) return;
    inner.x += kThumbnailGap;
    inner.w -= kThumbnailGap;
    const HB_Rect& P = parent->getBounds();
    const HB_Rect& r = row.getBounds();
    // The area spans both rectangles, so a control that reaches outside its parent still fits the
    // scale.
    const float ux = std::min(P.x, r.x), uy = std::min(P.y, r.y);
    const float uw = std::max(P.x + P.w, r.x + r.w) - ux, uh = std::max(P.y + P.h, r.y + r.h) - uy;
    if (uw <= 0.f || uh <= 0.f) return;
    // Height sets the scale unless the picture gets wider than twice the row. With inner.h = 18,
    // an area 140 high gives 0.1; if it is 1000 wide, that would make 100, more than 36, so the
    // scale drops to 0.036.
    float s = (inner.h - 4.f) / uh;
    if (uw * s > 2.f * inner.h) s = 2.f * inner.h / uw;
    const HB_Rect frame{std::floor((P.x - ux) * s + inner.x) - 0.5f,
                        std::floor((inner.h - uh * s) * 0.5f + (P.y - uy) * s + inner.y) - 0.5f,
                        std::floor(P.w * s), std::floor(P.h * s)};
    context->setRGBA32(0x000000FF);
    context->strokeRect(frame, 1.f);
    // Placed relative to the frame already drawn, and at least 2 wide and high, so that a tiny
    // control does not shrink to nothing.
    const HB_Rect own{frame.x + std::floor((r.x - P.x) * s), frame.y + std::floor((r.y - P.y) * s),
                      std::max(2.f, std::floor(r.w * s)), std::max(2.f, std::floor(r.h * s))};
    context->setRGBA32(0xFFFFFFFF);
    context->strokeRect(own, 1.f);
    inner.x += kThumbnailGap + frame.w;
    inner.w -= kThumbnailGap + frame.w;
}

void HB_View_TreeGraph::drawRowTexts(HB_Context* context, HB_ViewControl& row, HB_Rect& inner,
                                     HB_Colour* textColour)
{
    // Keeps a square at the right end free for the child count, about where mouseDown steps into
    // the row.
    HB_Rect text{inner.x, inner.y, inner.w - inner.h, inner.h};
    if (row.getFlags() & kGraphicControlClasses)
        context->setRGBA32(0x004000FF);
    else if (textColour)
        context->setColour(textColour);
    const char* label = nullptr;
    // The loop ends at the first port with a parameter, whose name then becomes the main label
    // above the control's own name.
    for (int i = 0; i < row.getNumPorts() && !label; ++i)
        if (const HB_ControlPort* port = row.getPort(i); port && port->parameter)
            label = port->parameter->longName;
    if (!label)
        context->drawText(row.getName(), text, 0, 1);
    else
    {
        text.y += 3.f;
        context->drawText(label, text, 0, 0);
        context->setFontSize(10.f);
        context->drawText(row.getName(), text, 0, 2);
        // draw sets the size once for all rows, so it has to be put back for the next one.
        context->setFontSize(12.f);
    }
    inner.x += text.w;
    inner.w -= text.w;
    if (const int32_t children = row.getNumChildren(); children > 0)
    {
        // The longest text, "> 2147483647", takes 13 characters with its terminator.
        char count[16];
        HB_STD::sprintv(count, "> %d", children);
        context->drawText(count, inner, 0, 1);
    }
}

void HB_View_TreeGraph::drawRow(HB_Context* context, HB_ViewControl& row, HB_Rect rowRect,
                                HB_Colour* textColour)
{
    if (HB_Colour* back = getColour(row.isSelected() ? kSlotCellSelected : kSlotCellBack))
    {
        context->setColour(back);
        context->fillRect(rowRect);
    }
    if (HB_Colour* border = getColour(kSlotBorder))
    {
        context->setColour(border);
        context->drawLine({rowRect.x, rowRect.y}, {rowRect.x + rowRect.w, rowRect.y}, 1.f);
        context->setRGBA32(0x000000FF);
        const float bottom = rowRect.y + static_cast<float>(mRowHeight) - 1.f;
        context->drawLine({rowRect.x, bottom}, {rowRect.x + rowRect.w, bottom}, 1.f);
    }
    // One unit is left free on each side, so the contents stay clear of the lines at the row's
    // edges.
    HB_Rect inner{rowRect.x + 1.f, rowRect.y + 1.f, rowRect.w - 2.f, rowRect.h - 2.f};
    HB_ViewMan* viewMan = getViewMan();
    const bool hidden = (row.getEditFlags() & kEditHiddenWhileEditing) != 0;
    if (HB_Graphic* eye = viewMan ? viewMan->getGraphic(hidden ? "empty" : "eye") : nullptr)
    {
        drawRowGraphic(context, eye, inner);
        inner.x += inner.h;
        inner.w -= inner.h;
    }
    else
        HB_STD::debugPrint("no eye");
    char iconName[64];
    // An icon for the control's type is tried first, then the general one. The prefix and
    // terminator leave 51 characters for the type name.
    HB_STD::sprintv(iconName, "GUI_ItemIcon%s", row.getTypeName());
    HB_Graphic* icon = viewMan ? viewMan->getGraphic(iconName) : nullptr;
    if (!icon && viewMan) icon = viewMan->getGraphic("GUI_ItemIcon");
    if (icon)
    {
        const float width = drawRowGraphic(context, icon, inner);
        inner.x += width;
        inner.w -= width;
    }
    else
        HB_STD::debugPrint("no icon");
    // Eye, icon, thumbnail and texts each use up the left part of inner, so their order here is
    // their order on screen.
    drawThumbnail(context, row, inner);
    drawRowTexts(context, row, inner, textColour);
}

void HB_View_TreeGraph::draw(HB_Context* context, const HB_Rect&)
{
    if (!context) return;
    const HB_Rect& b = getBounds();
    if (HB_Colour* background = getColour(kSlotBackGround))
    {
        context->setColour(background);
        context->fillRect(b);
    }
    HB_ViewMan* viewMan = getViewMan();
    HB_Colour* textColour = getColour(kSlotText);
    if (!textColour && viewMan) textColour = viewMan->getColour("black");
    HB_Rect rowRect{b.x + 1.f, b.y + static_cast<float>(mHeaderHeight), b.w - 2.f,
                    static_cast<float>(mRowHeight)};
    // Only whole rows are drawn: a height of 235 with a header of 20 and rows of 20 gives 214 /
    // 20, so 10.
    const auto rows = static_cast<int32_t>((b.h - static_cast<float>(mHeaderHeight) - 1.f) /
                                           static_cast<float>(mRowHeight));
    context->setFontSize(12.f);
    for (int32_t i = 0; i < rows; ++i)
    {
        int depth = 0;
        HB_ViewControl* row = getRowAt(&depth, static_cast<float>(mRowHeight * i));
        if (!row) break;
        drawRow(context, *row, rowRect, textColour);
        rowRect.y += static_cast<float>(mRowHeight);
    }
    if (mMode == k_TreeViewPaintMode_Move)
    {
        context->setRGBA32(0xFFFFFF40);
        context->fillRect({rowRect.x, mDragY - static_cast<float>(mRowHeight / 2), rowRect.w,
                           static_cast<float>(mRowHeight)});
        const float top = b.y + static_cast<float>(mHeaderHeight);
        // Rounds to the nearest row edge, which agrees with mouseUp. With top = 120, rows of 20
        // and mDragY = 155, 1.75 + 0.5 is cut to 2 and the line lies at 160, below the row the
        // control would follow.
        const float line = static_cast<float>(mRowHeight) *
                               std::trunc((mDragY - top) / static_cast<float>(mRowHeight) + 0.5f) +
                           top;
        context->setRGBA32(0x000000FF);
        context->drawLine({rowRect.x, line}, {rowRect.x + rowRect.w, line}, 2.f);
    }
}
