/*
 * Arranges visible children along one axis, with the same code serving columns and rows through
 * the Axis helpers. performLayout first lets sizeChildren settle the lengths of the flexible
 * children and then placeChildren walk them in order, because each position depends on the lengths
 * before it. The far edge that placeChildren answers becomes the stack's own length when it fits
 * to its content. Spacer is a separate leaf control that draws an optional fill and one separator
 * line.
 */
#include "Core/Layout/HB_LayoutStack.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"

#include <cmath>

namespace HB_Layout
{

namespace
{

// The positions are the colour indexes that Spacer::draw reads: 0 for the fill, 1 for the line.
const HB_Name32 kSpacerColourNames[] = {"Background", "Line"};
const HB_Name32 kOrientationNames[] = {"vertical", "horizontal", ""};
const HB_Name32 kCrossAlignNames[] = {"min", "center", "max", ""};

// One axis of a rectangle: position and extent along it.
struct Axis
{
    // Both point into the rectangle given to along or across, so writing through them changes it,
    // and it must outlive the Axis.
    float* pos;
    float* size;
};

Axis along(HB_Rect* r, bool vertical)
{
    return vertical ? Axis{&r->y, &r->h} : Axis{&r->x, &r->w};
}

Axis across(HB_Rect* r, bool vertical)
{
    return along(r, !vertical);
}

// A child without a ResizePolicy counts as fixed and keeps its length. The two axes are judged
// separately, so a child can be fixed along the stack and flexible across it.
bool isFlexible(HB_Tree* child, bool vertical)
{
    const auto* policy = dynamic_cast<const ResizePolicy*>(child);
    if (!policy) return false;
    return (vertical ? policy->getResizeTypeV() : policy->getResizeTypeH()) == kFlexible;
}

// Weights below the smallest a property can set would make the shares meaningless (or divide by
// zero), so they count as that smallest weight.
float weightOf(HB_Tree* child, bool vertical)
{
    // There is no null check, so call this only for a child that isFlexible has accepted.
    const auto* policy = dynamic_cast<const ResizePolicy*>(child);
    const float w = vertical ? policy->getWeightV() : policy->getWeightH();
    return w < 1.f ? 1.f : w;
}

template <typename Visit> void forEachVisible(const Base& stack, Visit visit)
{
    for (HB_Tree* node = stack.getFirstChild(); node; node = node->getNextSibling())
        if (HB_ViewControl* child = HB_ViewControl::controlOf(node); child && child->isVisible(true)) visit(child);
}

} // namespace

Stack::Stack(HB_ViewMan* viewMan, const HB_Rect* bounds) : Base(viewMan, bounds, "Layout-Stack") {}

HB_ViewControl* Stack::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new Stack(viewMan, bounds);
}

int Stack::getPropertyDescriptors(HB_View_Property::Descriptor* buffer)
{
    const HB_View_Property::Descriptor own[] = {
        propertyDescriptor("orientation", kOrientationNames, &orientation, 1.f, 0.f),
        propertyDescriptor("align (non orientation)", kCrossAlignNames, &alignCross, 2.f, 1.f),
        propertyDescriptor("spacing", nullptr, &spacing, 99.f, 0.f),
        propertyDescriptor("margin H", nullptr, &marginH, 99.f, 0.f),
        propertyDescriptor("margin V", nullptr, &marginV, 99.f, 0.f),
    };
    return appendProperties(buffer, 0, own, static_cast<int>(std::size(own)));
}

void Stack::performLayout(HB_Context* /*context*/, const HB_Rect* /*area*/)
{
    if (countVisibleChildren() == 0) return;
    sizeChildren();
    const float end = placeChildren();
    // The length runs from the stack's own position. At y 10 with margin 4, spacing 5 and children
    // of 20 and 30, the end is 73 and the height 63.
    if (getFitToContent())
    {
        Axis own = along(getBoundsPointer(), isVertical());
        *own.size = end - *own.pos;
    }
}

void Stack::realignToOrigin()
{
    // Lengths along the stack stay as they are; only positions, and the cross size of children
    // flexible that way, are set again.
    if (countVisibleChildren() > 0) placeChildren();
}

void Stack::sizeChildren()
{
    const bool vertical = isVertical();
    const int n = countVisibleChildren();
    const float margin = vertical ? marginV : marginH;
    // The room for children excludes both margins and the gaps between them: a length of 200 with
    // three children, spacing 10 and margin 5 leaves 170.
    const float avail = *along(getBoundsPointer(), vertical).size - (static_cast<float>(n - 1) * spacing + 2.f * margin);
    std::vector<HB_ViewControl*> flexible;
    float weightSum = 0.f;
    float fixedSum = 0.f;
    float largest = 0.f;
    HB_ViewControl* holder = nullptr;
    forEachVisible(*this, [&](HB_ViewControl* child) {
        if (!isFlexible(child, vertical))
        {
            fixedSum += *along(child->getBoundsPointer(), vertical).size;
            return;
        }
        flexible.push_back(child);
        const float weight = weightOf(child, vertical);
        weightSum += weight;
        // With equal weights the last child wins, and it later receives the rounding remainder.
        if (weight >= largest)
        {
            largest = weight;
            holder = child;
        }
    });
    // Past this point holder is set and weightSum is at least 1, so the division and the final
    // write are valid.
    if (flexible.empty()) return;
    float remaining = avail - fixedSum;
    // This is the length for 100 units of weight. With 120 remaining and weights 100 and 200 it is
    // 40, which gives shares of 40 and 80.
    const float perUnit = remaining / (weightSum / 100.f);
    for (HB_ViewControl* child : flexible)
    {
        // Rounding down keeps whole lengths, and what is cut off stays in remaining for holder.
        // Three equal weights sharing 100 get 33 each, and the last one ends at 34.
        const float h = std::floor(weightOf(child, vertical) / 100.f * perUnit);
        *along(child->getBoundsPointer(), vertical).size = h;
        remaining -= h;
    }
    *along(holder->getBoundsPointer(), vertical).size += nearest(remaining);
}

// Needs at least one visible child for a meaningful answer, which both callers check first.
float Stack::placeChildren()
{
    const bool vertical = isVertical();
    HB_Rect* own = getBoundsPointer();
    const float crossMargin = vertical ? marginH : marginV;
    const float alongMargin = vertical ? marginV : marginH;
    const float left = *across(own, vertical).pos + crossMargin;
    const float inner = *across(own, vertical).size - 2.f * crossMargin;
    const float right = left + inner;
    float pos = *along(own, vertical).pos + alongMargin;
    float last = 0.f;
    forEachVisible(*this, [&](HB_ViewControl* child) {
        // This is a copy for working out the position; the child itself moves in placeChildAt.
        HB_Rect placed = child->getBounds();
        *along(&placed, vertical).pos = pos;
        Axis cross = across(&placed, vertical);
        // The cross size goes straight into the child's own bounds, since placeChildAt is given
        // only x and y. Otherwise, with 100 of inner width and a child of 40, centre starts 30 in
        // and max 60 in.
        if (isFlexible(child, !vertical))
        {
            *cross.pos = left;
            *across(child->getBoundsPointer(), vertical).size = inner;
        }
        else if (alignCross == 0)
            *cross.pos = left;
        else if (alignCross == 2)
            *cross.pos = right - *cross.size;
        else
            *cross.pos = left + nearest((inner - *cross.size) * 0.5f);
        placeChildAt(child, placed.x, placed.y);
        // A nested layout may just have been given a new size, so its own children have to be
        // arranged again.
        if (auto* nested = dynamic_cast<Base*>(child)) nested->setLayoutDirty();
        // last leaves out the spacing, so no gap follows the final child.
        last = pos + *along(&placed, vertical).size;
        pos = last + spacing;
    });
    return last + alongMargin;
}

Spacer::Spacer(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Layout-Spacer");
    setup(0, 0, nullptr, 0, nullptr, 2, kSpacerColourNames, 0, nullptr, false);
    if (getColour(0)) setColour(nullptr, 0); // no background fill, whatever the default colours say
}

HB_ViewControl* Spacer::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new Spacer(viewMan, bounds);
}

int Spacer::getPropertyDescriptors(HB_View_Property::Descriptor* buffer)
{
    const HB_View_Property::Descriptor own[] = {
        propertyDescriptor("Line Size", nullptr, &lineSize, 999.f, 1.f),
        propertyDescriptor("Line Align", kCrossAlignNames, &lineAlign, 2.f, 1.f),
    };
    return appendProperties(buffer, 0, own, static_cast<int>(std::size(own)));
}

void Spacer::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Colour* fill = getColour(0))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    HB_Colour* line = getColour(1);
    if (!line) return;
    context->setColour(line);
    // The longer side sets the line's direction; a square gets a vertical line.
    const bool wide = b.w > b.h;
    const float start = wide ? b.y : b.x;
    const float extent = wide ? b.h : b.w;
    // Half the thickness keeps the stroke inside the edge: for a height of 10 and a line of 2, min
    // lies at 1, centre at 5 and max at 9.
    const float at = lineAlign == 0 ? start + lineSize * 0.5f
                   : lineAlign == 2 ? start + extent - lineSize * 0.5f
                                    : start + extent * 0.5f;
    if (wide)
        context->drawLine({b.x, at}, {b.x + b.w, at}, lineSize);
    else
        context->drawLine({at, b.y}, {at, b.y + b.h}, lineSize);
}

HB_ViewControl* Spacer::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    return hitInEditModeOnly(*this, HB_ViewControl::getControlInPoint(p, relative, best));
}

} // namespace HB_Layout
