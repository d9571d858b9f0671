/*
 * Shows the listed nodes below one borrowed root as fixed-height rows and turns mouse input into
 * changes of those nodes. Rows are not stored: drawing and mouse handling both ask nodeAtRow,
 * which walks the tree through countRows and also corrects the scroll position when the list has
 * become shorter. A press picks mDragAction, the drag applies it to the rows it crosses, and the
 * release performs a move if one was prepared, then returns to the idle state. Renaming runs
 * beside this: a double click hands a member buffer to the view manager, and a later text message
 * copies it into the node.
 */
#include "Controls/Racks/HB_View_NodeView.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Graphics/HB_View_StackElement.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Indexed by ColourSlot, so the order here must stay that of the enum.
const HB_Name32 kNodeViewColourNames[HB_View_NodeView::kNumColourSlots] = {"BackGround", "Border", "Text",
                                                                          "Cell back", "Cell selected"};

// Null for a null pointer as well as for a tree element that is not a view node, so callers test
// just the result.
HB_ViewNode* nodeOf(HB_Tree* tree)
{
    return dynamic_cast<HB_ViewNode*>(tree);
}

// Counts direct children whether listed or not, so the figure can be larger than the number of
// rows a folder opens into.
int childCount(HB_ViewNode* node)
{
    int n = 0;
    for (HB_Tree* c = node->getFirstChild(); c; c = c->getNextSibling()) ++n;
    return n;
}

} // namespace

HB_ViewControl* HB_View_NodeView::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_NodeView(viewMan, bounds);
}

HB_View_NodeView::HB_View_NodeView(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("NodeView");
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kNodeViewColourNames, 0, nullptr, false);
}

// The scroll position counts rows below the old root and means nothing under the new one, hence
// the return to 0. A null root is allowed: nodeAtRow then finds nothing and the list stays empty.
void HB_View_NodeView::setRootNode(HB_ViewNode* node)
{
    mRoot = node;
    mScrollPosition = 0;
    invalidate();
}

// Walks from the target up to the root; meeting the moved node means it would be hung inside
// itself and the tree would become a loop. The walk can stop at mRoot because grabbed nodes are
// rows below it.
bool HB_View_NodeView::canInsert(HB_ViewNode* target, HB_ViewNode* moved)
{
    for (HB_Tree* t = target; t && t != mRoot; t = t->getParent())
        if (t == moved)
        {
            HB_STD::debugPrint("Collision: on same!");
            return false;
        }
    return true;
}

// The index n is relative to this level's first row, so the recursion passes n minus the rows
// already counted. With an open folder A holding A1 and A2, followed by B, n = 2 goes into A as 1
// and finds A2 at depth 1; the total returned is 4. The walk goes on after the hit because callers
// need the full total; n - count is negative from then on and can't match again.
int HB_View_NodeView::countRows(HB_ViewNode* node, int depth, int limit, HB_ViewNode** found, int n, int* foundDepth)
{
    int count = 0;
    for (HB_Tree* c = node ? node->getFirstChild() : nullptr; c; c = c->getNextSibling())
    {
        HB_ViewNode* child = nodeOf(c);
        // An unlisted node takes no row and hides its whole subtree from the count.
        if (!child || !child->isListed()) continue;
        if (count == n)
        {
            if (found) *found = child;
            if (foundDepth) *foundDepth = depth;
        }
        ++count;
        // The depth test ends the descent: with a limit of 10 the deepest rows have depth 9.
        if (depth < limit - 1 && child->isFolder() && !child->isCollapsed() && child->getFirstChild())
            count += countRows(child, depth + 1, limit, found, n - count, foundDepth);
    }
    return count;
}

// Whole rows only, as the cast cuts the fraction: a height of 350 leaves 326 below the header,
// which is 8 rows.
int HB_View_NodeView::visibleRows() const
{
    return static_cast<int>((getBounds().h - kHeaderHeight) / kRowHeight);
}

// Takes y from the top of the list area, not from the control, so mouse callers subtract the
// header first. It may change mScrollPosition, which makes it more than a lookup.
HB_ViewNode* HB_View_NodeView::nodeAtRow(float y, int* depth)
{
    const int v = visibleRows();
    const int row = static_cast<int>(y / kRowHeight);
    if (row >= v || !mRoot || y < 0.f) return nullptr;
    HB_ViewNode* found = nullptr;
    int foundDepth = 0;
    const int total = countRows(mRoot, 0, kDepthLimit, &found, mScrollPosition + row, &foundDepth);
    // The view reaches past the last row, so the scroll position is pulled back and the lookup
    // repeated with it. With 25 rows, 10 visible and a position of 20, the position becomes 15 and
    // row 3 means node 18. A list shorter than the view gets position 0.
    if (total < v + mScrollPosition)
    {
        mScrollPosition = std::max(total - v, 0);
        invalidate();
        if (total < row)
        {
            HB_STD::debugPrint("nthObject > numNodes %d - %d", row, total);
            return nullptr;
        }
        found = nullptr;
        countRows(mRoot, 0, kDepthLimit, &found, mScrollPosition + row, &foundDepth);
    }
    if (depth) *depth = foundDepth;
    return found;
}

// A positive dy moves towards the top of the list. mouseDrag and mouseUp call this too, to scroll
// by one row when the pointer is over the header or below the last row.
void HB_View_NodeView::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    (void)modifiers;
    (void)p;
    (void)phase;
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->applyWheelDirection(dx, dy);
    mScrollPosition = std::max(mScrollPosition - dy, 0);
    // Called for its side effect alone: 0 is the lower bound set above, and this lookup applies
    // the upper one.
    nodeAtRow(0.f, nullptr);
    invalidate();
}

// Reaches children of collapsed folders and has no depth limit, unlike the row count. Without
// forced, a hidden node keeps its selection state, yet its children are still visited; an unlisted
// node is skipped together with its subtree.
void HB_View_NodeView::setSelectionAll(HB_ViewNode* node, bool selected, bool forced)
{
    for (HB_Tree* c = node ? node->getFirstChild() : nullptr; c; c = c->getNextSibling())
    {
        HB_ViewNode* child = nodeOf(c);
        if (!child || !child->isListed())
        {
            HB_STD::debugPrint("invisible - %s", c->getName());
            continue;
        }
        if (forced || !child->isHidden()) child->setSelected(selected);
        setSelectionAll(child, selected, forced);
    }
}

// --- mouse ---

bool HB_View_NodeView::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    // Ends whatever the previous gesture left behind. A text message arriving after this press
    // finds mRenaming false and renames nothing.
    mGrabbed = nullptr;
    mRenaming = false;
    invalidate();
    if (!p) return false;
    const HB_Rect& b = getBounds();
    const float dy = p->y - b.y;
    // The zones are tested in a fixed order: header, step-in area at the right, eye column at the
    // left, folder triangle, and the rest of the row for selecting. The result is true just where
    // the press has set mDragAction.
    if (dy <= kHeaderHeight)
    {
        // The square at the left of the header is where draw writes "up"; the rest of the header
        // clears the selection.
        if (p->x < b.x + kHeaderHeight)
        {
            if (HB_ViewNode* parent = mRoot ? nodeOf(mRoot->getParent()) : nullptr)
            {
                mRoot = parent;
                mScrollPosition = 0;
            }
        }
        else if (mRoot)
            mRoot->deselectAll();
        return false;
    }
    int depth = 0;
    HB_ViewNode* node = nodeAtRow(dy - kHeaderHeight, &depth);
    if (!node)
    {
        if (mRoot) mRoot->deselectAll();
        return false;
    }
    HB_STD::debugPrint("TOUCH %s", node->getName());
    const float px = p->x - b.x;
    // Any node with children can become the root here, folder or not. This is the end of the row
    // where drawRow puts the child count.
    if (px > b.w - kRowHeight && node->getFirstChild())
    {
        mRoot = node;
        mScrollPosition = 0;
        return false;
    }
    if (px < kRowHeight)
    {
        node->touch();
        // Must be read before the flag is flipped: a hidden node gives kShow, and the drag then
        // shows the rows it crosses instead of toggling each.
        mDragAction = node->isHidden() ? kShow : kHide;
        node->setHidden(!node->isHidden());
        return true;
    }
    // The limit follows the triangle's place in drawRow: at depth 2 it is 64 + 40 + 10 = 114, the
    // triangle's right edge when the eye column is drawn.
    if (node->isFolder() && node->getFirstChild() && px < std::floor(static_cast<float>(depth) * kIndent + kRowHeight + 10.f))
    {
        node->setCollapsed(!node->isCollapsed());
        return false;
    }
    const bool shift = (modifiers & kModifierFine) != 0;
    // On a selected row, shift deselects and lets the drag deselect more; without shift the node
    // is grabbed and the selection stays.
    if (node->isSelected())
    {
        if (shift)
        {
            node->setSelected(false);
            mDragAction = kDeselect;
        }
        else
        {
            mDragAction = kMove;
            mDropPosition = p->y;
            mGrabbed = node;
        }
        return true;
    }
    mDragAction = kSelect;
    // With shift the selection grows and the drag adds rows. Without it, this node replaces the
    // selection and is ready to be moved; forced is true so that hidden nodes lose their selection
    // as well.
    if (!shift)
    {
        setSelectionAll(mRoot, false, true);
        mDragAction = kMove;
        mDropPosition = p->y;
        mGrabbed = node;
    }
    node->setSelected(true);
    return true;
}

// Leaving sideways changes nothing, while leaving over the header or past the last row scrolls.
// Rows are set to the gesture's state rather than toggled, so crossing one twice does no harm.
bool HB_View_NodeView::mouseDrag(const vecT<float>* p, uint32_t modifiers)
{
    (void)modifiers;
    HB_STD::debugPrint("HB_View_NodeView::mouseDrag");
    const HB_Rect& b = getBounds();
    if (!p || p->x < b.x || p->x > b.x + b.w) return false;
    const float dy = p->y - b.y;
    if (dy <= kHeaderHeight)
    {
        mouseWheel(0, 1, 0, p, 0);
        return false;
    }
    HB_ViewNode* node = nodeAtRow(dy - kHeaderHeight, nullptr);
    if (!node)
    {
        mouseWheel(0, -1, 0, p, 0);
        return false;
    }
    switch (mDragAction)
    {
    case kHide:
    case kShow:
        node->touch();
        node->setHidden(mDragAction == kHide);
        break;
    case kSelect:
        HB_STD::debugPrint("k_TreeViewPaintMode_Select");
        if (!node->isSelected())
        {
            HB_STD::debugPrint("yep");
            node->setSelected(true);
            node->touch();
        }
        break;
    case kDeselect:
        if (node->isSelected())
        {
            node->setSelected(false);
            node->touch();
        }
        break;
    // Just kMove gets here. Only the marker position is kept; the tree stays untouched until the
    // release.
    default: mDropPosition = p->y; break;
    }
    invalidate();
    return false;
}

// kHide doubles as the idle value. Leaving kMove is what makes draw stop painting the drop marker.
void HB_View_NodeView::reset()
{
    mDragAction = kHide;
    mGrabbed = nullptr;
    invalidate();
    if (mRoot) mRoot->touch();
}

// The caller must have passed canInsert and mGrabbed must be set. Which half of the row counts
// comes from mDropPosition, last set by the press or drag: with bounds at y 0 and a position of
// 134, (134 - 24) / 40 = 2.75, so the fraction 0.75 means the lower half of row 2.
void HB_View_NodeView::insertGrabbed(HB_ViewNode* target)
{
    const float position = (mDropPosition - getBounds().y - kHeaderHeight) / kRowHeight;
    const float fraction = position - std::floor(position);
    if (fraction < 0.5f)
    {
        HB_STD::debugPrint("inserting before %s", target->getName());
        mGrabbed->insertBefore(target);
    }
    else if (target->isFolder() && target->getFirstChild())
    {
        HB_STD::debugPrint("inserting into folder before %s", target->getFirstChild()->getName());
        mGrabbed->insertBefore(target->getFirstChild());
    }
    else if (target->isFolder())
    {
        HB_STD::debugPrint("inserting into folder %s", target->getName());
        // An empty folder has no child to insert before, so the node is detached from its old
        // place and added.
        mGrabbed->unlink();
        target->add(mGrabbed);
    }
    else
    {
        HB_STD::debugPrint("inserting after %s", target->getName());
        mGrabbed->insertAfter(target);
    }
    if (auto* element = dynamic_cast<HB_View_StackElement*>(mGrabbed)) element->notifyChanged();
}

void HB_View_NodeView::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    (void)modifiers;
    const HB_Rect& b = getBounds();
    if (!p || p->x < b.x || p->x > b.x + b.w)
    {
        reset();
        return;
    }
    // A release over the header or below the rows scrolls once more and drops nothing. Setting
    // kHide is enough to cancel the move, since both the drop and its marker require kMove.
    const float dy = p->y - b.y;
    if (dy <= kHeaderHeight)
    {
        mouseWheel(0, 1, 0, p, 0);
        mDragAction = kHide;
        return;
    }
    HB_ViewNode* target = nodeAtRow(dy - kHeaderHeight, nullptr);
    if (!target)
    {
        mouseWheel(0, -1, 0, p, 0);
        mDragAction = kHide;
        return;
    }
    // Has to come before reset, which clears the grabbed node and the action.
    if (mDragAction == kMove && mGrabbed && mGrabbed != target && canInsert(target, mGrabbed)) insertGrabbed(target);
    reset();
}

void HB_View_NodeView::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    (void)modifiers;
    if (!p) return;
    // A double click in the header gives a negative y, for which nodeAtRow returns null.
    HB_ViewNode* node = nodeAtRow(p->y - getBounds().y - kHeaderHeight, nullptr);
    HB_ViewMan* viewMan = getViewMan();
    if (!node || !node->isRenamable() || !viewMan) return;
    mGrabbed = node;
    mRenaming = true;
    // The editor works in this member buffer, which has to outlive the call because the text is
    // read back when the message arrives. Filling with zeros and copying at most 31 characters
    // keeps it terminated; longer names are cut.
    mNameBuffer.fill(0);
    std::strncpy(mNameBuffer.data(), node->getName(), mNameBuffer.size() - 1);
    viewMan->startTextInputInplace(this, static_cast<int32_t>(mNameBuffer.size()), mNameBuffer.data(), nullptr);
}

void HB_View_NodeView::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    HB_ViewMan* viewMan = getViewMan();
    // Outside edit mode text messages end here, even when no rename is running. In edit mode they
    // go to the base class.
    if (message == kMessageTextEdited && !(viewMan && viewMan->isEditMode()))
    {
        if (mRenaming && mGrabbed)
        {
            mGrabbed->setName(mNameBuffer.data());
            invalidate();
        }
        return;
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// --- drawing ---

void HB_View_NodeView::drawRow(HB_Context* context, HB_ViewNode* node, int depth, const HB_Rect& row, HB_Colour* text)
{
    HB_ViewMan* viewMan = getViewMan();
    if (HB_Colour* back = getColour(node->isSelected() ? kColourCellSelected : kColourCellBack))
    {
        context->setColour(back);
        context->fillRect(row);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        context->drawLine({row.x, row.y}, {row.x + row.w, row.y}, 1.f);
        context->setRGBA(0.f, 0.f, 0.f, 1.f);
        context->drawLine({row.x, row.y + kRowHeight - 1.f}, {row.x + row.w, row.y + kRowHeight - 1.f}, 1.f);
    }
    // The space left in the row. Each element drawn from the left moves c.x and narrows c.w by the
    // same amount, so the right edge stays put and the child counts line up at every depth.
    HB_Rect c{row.x + 1.f, row.y + 1.f, row.w - 2.f, kRowHeight - 2.f};
    // Centres the graphic vertically and uses the same margin at the left: 22 high in a row of 38
    // gives 8 on both. Returns the width, or 0 without a graphic, so the caller reserves no space
    // for it.
    const auto drawIcon = [&](HB_Graphic* graphic, const char* missing)
    {
        if (!graphic)
        {
            HB_STD::debugPrint("%s", missing);
            return 0.f;
        }
        const float gw = static_cast<float>(graphic->getWidth()), gh = static_cast<float>(graphic->getHeight());
        const float m = (c.h - gh) / 2.f;
        graphic->draw(context, {c.x + m, c.y + m, gw, gh}, nullptr, nullptr, 1.f, 0.f, 1.f);
        return gw;
    };
    if (drawIcon(viewMan ? viewMan->getGraphic(node->isHidden() ? "empty" : "eye") : nullptr, "no eye") > 0.f)
    {
        // The eye takes a full square of the row height whatever its own width, which keeps the
        // names aligned.
        c.x += c.h;
        c.w -= c.h;
    }
    c.x += static_cast<float>(depth) * kIndent;
    c.w -= static_cast<float>(depth) * kIndent;
    if (node->isFolder() && node->getFirstChild())
    {
        context->setRGBA(0.f, 0.f, 0.f, 1.f);
        const float t = c.y + (kRowHeight - 8.f) / 2.f;
        const vec2 closed[] = {{c.x + 1.f, t}, {c.x + 1.f, t + 10.f}, {c.x + 9.f, t + 5.f}};
        const vec2 open[] = {{c.x, t + 1.f}, {c.x + 5.f, t + 9.f}, {c.x + 10.f, t + 1.f}};
        context->fillPath(node->isCollapsed() ? closed : open, 3, nullptr);
        c.x += 12.f;
        c.w -= 12.f;
    }
    HB_Graphic* icon = node->getIcon();
    if (!icon && viewMan) icon = viewMan->getGraphic("GUI_ItemIcon");
    const float iconWidth = drawIcon(icon, "no icon");
    c.x += iconWidth;
    c.w -= iconWidth;
    context->setColour(text);
    context->drawText(node->getName(), {c.x + 10.f, c.y, c.w - c.h - 10.f, c.h}, 0, 1);
    // The last 48 units of the row, c.h + 10, hold the child count.
    c = {c.x + c.w - c.h - 10.f, c.y, c.h + 10.f, c.h};
    if (const int children = childCount(node); children > 0)
    {
        char count[24];
        std::snprintf(count, sizeof count, "> %d", children);
        context->drawText(count, c, 0, 1);
    }
}

void HB_View_NodeView::draw(HB_Context* context, const HB_Rect& area)
{
    (void)area;
    if (!context) return;
    const HB_Rect& b = getBounds();
    if (HB_Colour* back = getColour(kColourBackground))
    {
        context->setColour(back);
        context->fillRect(b);
    }
    HB_ViewMan* viewMan = getViewMan();
    HB_Colour* text = getColour(kColourText);
    // Without a text colour of its own the control uses the view manager's black; if that is
    // missing too, the header text is left out below.
    if (!text && viewMan) text = viewMan->getColour("black");
    context->setFontSize(12.f);
    const int rows = static_cast<int>((b.h - kHeaderHeight - 1.f) / kRowHeight);
    for (int i = 0; i < rows; ++i)
    {
        int depth = 0;
        // Each row is looked up by its offset in the list area, so scrolling and clamping are the
        // same as for the mouse. The first empty row ends the list.
        HB_ViewNode* node = nodeAtRow(static_cast<float>(i) * kRowHeight, &depth);
        if (!node) break;
        drawRow(context, node, depth, {b.x + 1.f, b.y + kHeaderHeight + static_cast<float>(i) * kRowHeight, b.w - 2.f, kRowHeight},
                text);
    }
    if (mDragAction == kMove)
    {
        context->setRGBA32(0xffffff40u);
        context->fillRect({b.x + 1.f, mDropPosition - std::floor(kRowHeight / 2.f), b.w - 2.f, kRowHeight});
        // Rounds to the nearest row border, matching the halves in insertGrabbed: 2.75 rows gives
        // border 3, below row 2, and 2.25 gives border 2, above it.
        const float k = std::floor((mDropPosition - b.y - kHeaderHeight) / kRowHeight + 0.5f);
        const float ys = b.y + kHeaderHeight + kRowHeight * k;
        context->setRGBA(0.f, 0.f, 0.f, 1.f);
        context->drawLine({b.x + 1.f, ys}, {b.x + b.w - 1.f, ys}, 2.f);
    }
    if (!mRoot || !text) return;
    context->setColour(text);
    HB_Rect bar{b.x, b.y, b.w, kHeaderHeight};
    // The title gives up the square that mouseDown treats as the way to the parent.
    if (mRoot->getParent())
    {
        context->drawText("up", {b.x, b.y, kHeaderHeight, kHeaderHeight}, 1, 1);
        bar.x += kHeaderHeight;
        bar.w -= kHeaderHeight;
    }
    context->drawText(mRoot->getName(), bar, 1, 1);
}
