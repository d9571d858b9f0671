/*
 * Places children line by line and derives the layout's own height from the number of lines.
 * performLayout hands the first child of a line and its y to layoutLine or layoutLinePairs and
 * gets back the child that starts the next line, until that is null. Both measure in a first walk
 * and place in a second, since the starting x depends on the width used. realignToOrigin does no
 * wrapping; it shifts the arrangement as it stands.
 */
#include "Core/Layout/HB_LayoutLineFlow.h"

namespace HB_Layout
{

namespace
{

// The order follows the Align values 0, 1 and 2 that lineStartX and itemY compare against.
const HB_Name32 kFlowAlignNames[] = {"min", "center", "max", ""};
const HB_Name32 kFlowModeNames[] = {"none", "pairs", ""};

// A sibling that is not an HB_ViewControl gives null and so ends a walk just as the end of the
// list does.
HB_ViewControl* nextItem(const HB_ViewControl* item)
{
    return dynamic_cast<HB_ViewControl*>(item->getNextSibling());
}

} // namespace

LineFlow::LineFlow(HB_ViewMan* viewMan, const HB_Rect* bounds) : Base(viewMan, bounds, "Layout-LineFlow") {}

HB_ViewControl* LineFlow::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new LineFlow(viewMan, bounds);
}

int LineFlow::getPropertyDescriptors(HB_View_Property::Descriptor* buffer)
{
    // The last number of each entry equals the member's initial value in the class, so change both
    // together.
    const HB_View_Property::Descriptor own[] = {
        propertyDescriptor("line height", nullptr, &lineHeight, 999.f, 16.f),
        propertyDescriptor("align line", kFlowAlignNames, &alignLine, 2.f, 1.f),
        propertyDescriptor("align item (V)", kFlowAlignNames, &alignItemV, 2.f, 1.f),
        propertyDescriptor("item spacing", nullptr, &itemSpacing, 99.f, 0.f),
        propertyDescriptor("margin H", nullptr, &marginH, 99.f, 0.f),
        propertyDescriptor("margin V", nullptr, &marginV, 99.f, 0.f),
        propertyDescriptor("line flow mode", kFlowModeNames, &flowMode, 1.f, 0.f),
    };
    return appendProperties(buffer, 0, own, static_cast<int>(std::size(own)));
}

void LineFlow::performLayout(HB_Context* /*context*/, const HB_Rect* /*area*/)
{
    HB_Rect* bounds = getBoundsPointer();
    float height = 0.f;
    // With no visible child or a width below 1 nothing is placed and the height becomes 0.
    if (countVisibleChildren() > 0 && bounds->w >= 1.f)
    {
        float y = bounds->y;
        HB_ViewControl* item = dynamic_cast<HB_ViewControl*>(getFirstChild());
        while (item)
        {
            // Each call either returns null or a child further on, which is what ends this loop.
            item = flowMode == 1 ? layoutLinePairs(item, y) : layoutLine(item, y);
            y += lineHeight;
        }
        height = y - bounds->y;
    }
    bounds->h = height;
}

// used excludes the gap after the last item. With a width of 100 and 60 used, centre starts 20 in
// and max 40 in; with 120 used, centre starts 10 before the left edge.
float LineFlow::lineStartX(float used) const
{
    const HB_Rect& b = getBounds();
    if (alignLine == kMin) return b.x;
    if (alignLine == kCenter) return b.x + nearest((b.w - used) * 0.5f);
    return b.x + b.w - used;
}

float LineFlow::itemY(const HB_ViewControl* item, float lineY) const
{
    const float h = item->getBounds().h;
    if (alignItemV == kMin) return lineY;
    if (alignItemV == kCenter) return lineY + nearest((lineHeight - h) * 0.5f);
    return lineY + lineHeight - h;
}

// An item wider than the flow on its own still takes the line; otherwise it would start every
// following line too and the pass would never end.
HB_ViewControl* LineFlow::layoutLine(HB_ViewControl* first, float lineY)
{
    const float width = getBounds().w;
    float used = 0.f;
    int taken = 0;
    HB_ViewControl* next = nullptr;
    for (HB_ViewControl* item = first; item; item = nextItem(item))
    {
        if (!item->isVisible(true)) continue;
        const float w = item->getBounds().w;
        // The gap counts only between items. With width 100, spacing 5 and items of 40, 40 and 30,
        // the candidates are 40, 85 and 120, so the third item starts the next line.
        const float candidate = used == 0.f ? w : used + itemSpacing + w;
        if (candidate > width && taken > 0)
        {
            next = item;
            break;
        }
        used = candidate;
        ++taken;
    }
    float x = lineStartX(used);
    // When next is null this walk runs to the last child; hidden children are skipped here as they
    // were in the measuring, so x agrees with used.
    for (HB_ViewControl* item = first; item != next; item = nextItem(item))
    {
        if (!item->isVisible(true)) continue;
        placeChildAt(item, x, itemY(item, lineY));
        x += item->getBounds().w + itemSpacing;
    }
    return next;
}

HB_ViewControl* LineFlow::layoutLinePairs(HB_ViewControl* first, float lineY)
{
    const float width = getBounds().w;
    float used = 0.f;
    int taken = 0;
    HB_ViewControl* next = nullptr;
    HB_ViewControl* end = nullptr; // the first A not placed on this line
    for (HB_ViewControl* a = first; a;)
    {
        HB_ViewControl* b = nextItem(a);
        // A last child without a partner is not placed; next stays null, so the pass ends here.
        if (!b)
        {
            end = a;
            break;
        }
        // Only the first of a pair decides visibility: if it is hidden, both are passed over and
        // take no width.
        if (a->isVisible(true))
        {
            const float w = a->getBounds().w + b->getBounds().w;
            const float candidate = used == 0.f ? w : used + itemSpacing + w;
            if (candidate > width && taken > 0)
            {
                next = end = a;
                break;
            }
            used = candidate;
            ++taken;
        }
        a = nextItem(b);
    }
    float x = lineStartX(used);
    for (HB_ViewControl* a = first; a && a != end;)
    {
        // b cannot be null, because the first walk made an unpartnered a the end.
        HB_ViewControl* b = nextItem(a);
        if (a->isVisible(true))
        {
            placeChildAt(a, x, itemY(a, lineY));
            x += a->getBounds().w;
            placeChildAt(b, x, itemY(b, lineY));
            x += b->getBounds().w + itemSpacing;
        }
        a = nextItem(b);
    }
    return next;
}

void LineFlow::realignToOrigin()
{
    HB_ViewControl* first = dynamic_cast<HB_ViewControl*>(getFirstChild());
    if (!first) return;
    // Both offsets are taken before the loop, as the first child moves in it too; one common shift
    // keeps the children's relative positions.
    const float dx = getBounds().x + marginH - first->getBounds().x;
    const float dy = getBounds().y + marginV - first->getBounds().y;
    for (HB_ViewControl* item = first; item; item = nextItem(item))
    {
        placeChildAt(item, item->getBounds().x + dx, item->getBounds().y + dy);
        if (auto* nested = dynamic_cast<ILayouter*>(item)) nested->realignToOrigin();
    }
}

} // namespace HB_Layout
