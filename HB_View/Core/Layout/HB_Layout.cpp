/*
 * Arranges child controls inside containers and provides the helpers that concrete layouts share.
 * Changes only mark a container dirty; the next drawing of a visible container runs layout, which
 * arranges the nested containers, then calls the container's own performLayout and clears the
 * mark. Column distribution works the same way: it sets the containers' bounds at once and marks
 * them, leaving their contents to the next drawing.
 */
#include "Core/Layout/HB_Layout.h"

#include "Core/Objects/HB_KindCast.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

namespace HB_Layout
{

namespace
{

constexpr int32_t kEditMenuSource = 0x7fffffff;
constexpr int32_t kEditCommandCreateControl = 1;

const HB_Name32 kResizeTypeNames[] = {"Fixed", "Flexible", ""};
// The order here gives the indices that draw uses: colour 0 fills, colour 1 is the border, and
// graphic 0 lies behind both.
const HB_Name32 kLayoutColourNames[] = {"Background", "Border"};
const HB_Name32 kLayoutGraphicNames[] = {"Background"};

} // namespace

float nearest(float v)
{
    return std::round(v);
}

// The descriptor keeps the pointers it is given, so value and choices must outlive it. The
// presence of choices sets the type: value must then point to an integer, otherwise to a float.
// Names that do not fit are cut.
HB_View_Property::Descriptor propertyDescriptor(const char* name, const HB_Name32* choices, void* value, float max,
                                                float defaultValue, float min)
{
    HB_View_Property::Descriptor d;
    d.type = choices ? HB_View_Property::kInteger : HB_View_Property::kFloat;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.choices = choices;
    d.value = value;
    d.min = min;
    d.max = max;
    d.defaultValue = defaultValue;
    d.precision = 1.f;
    return d;
}

// Outside edit mode a hit on the container's empty area becomes null; a hit on one of its children
// passes through in both modes.
HB_ViewControl* hitInEditModeOnly(const HB_ViewControl& control, HB_ViewControl* hit)
{
    return hit == &control && (control.getEditFlags() & HB_ViewControl::kEditMode) == 0 ? nullptr : hit;
}

void placeChildAt(HB_ViewControl* child, float x, float y)
{
    HB_Rect* b = child->getBoundsPointer();
    // Taken before the bounds are overwritten, since this difference is what the children have to
    // move by: going from 10, 20 to 15, 18 gives 5, -2.
    const float dx = x - b->x, dy = y - b->y;
    b->x = x;
    b->y = y;
    if ((dx == 0.f && dy == 0.f) || dynamic_cast<ILayouter*>(child)) return;
    if (HB_ViewControl* first = HB_ViewControl::controlOf(child->getFirstChild())) first->moveBy(true, false, dx, dy);
}

// The buffer needs room for kNumResizeProperties entries. Each descriptor points straight at a
// member, so a write through it bypasses the virtual setters.
int ResizeSetable::getProperties(HB_View_Property::Descriptor* buffer)
{
    buffer[0] = propertyDescriptor("Resize Type H", kResizeTypeNames, &mResizeTypeH, 1.f, 0.f);
    buffer[1] = propertyDescriptor("Resize Type V", kResizeTypeNames, &mResizeTypeV, 1.f, 0.f);
    buffer[2] = propertyDescriptor("Weight H", nullptr, &mWeightH, 1000.f, 100.f, 1.f);
    buffer[3] = propertyDescriptor("Weight V", nullptr, &mWeightV, 1000.f, 100.f, 1.f);
    return kNumResizeProperties;
}

// The buffer must hold index + count + 4 entries. With index 2 and three own descriptors, those go
// to 2 to 4, the resize ones to 5 to 8, and the result is 9. With own null, count is ignored and
// the result is 6.
int ResizeSetable::appendProperties(HB_View_Property::Descriptor* buffer, int index,
                                    const HB_View_Property::Descriptor* own, int count)
{
    if (own)
    {
        for (int i = 0; i < count; ++i) buffer[index + i] = own[i];
        index += count;
    }
    return index + getProperties(buffer + index);
}

Base::Base(HB_ViewMan* viewMan, const HB_Rect* bounds, const char* typeName) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName(typeName);
    mIsPageContainer = true;
    setup(0, 0, nullptr, 0, nullptr, 2, kLayoutColourNames, 1, kLayoutGraphicNames, false);
}

void Base::add(HB_Tree* child)
{
    HB_ViewControl::add(child);
    setLayoutDirty();
}

// A dismissed menu is answered with 1 and goes no further. The low 16 bits of the item id hold the
// command; marking before the control is created is enough, because the arrangement waits for the
// next drawing.
int Base::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    if (source == kEditMenuSource && item && (item->id & 0xFFFF) == kEditCommandCreateControl) setLayoutDirty();
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

// Other kinds of edit leave the arrangement as it is.
void Base::addEditUndo(const char* name, int kind, bool children, bool siblings)
{
    if (kind == kEditUndoMove || kind == kEditUndoResize || kind == kEditUndoDelete) setLayoutDirty();
    HB_ViewControl::addEditUndo(name, kind, children, siblings);
}

void Base::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                         bool withSiblings)
{
    // A hidden container is not arranged; it stays dirty until a drawing finds it visible.
    if (isVisible(true) && (mLayoutDirty || getEditFlags() != 0)) layout(context, &area);
    HB_ViewControl::drawHierarchy(context, area, drawSelf, drawOverlays, withSiblings);
}

// Two independent switches: an arrangement can hide a container through mLayoutVisible without
// touching the control's own visibility.
bool Base::isVisible(bool forEditing) const
{
    return mLayoutVisible && HB_ViewControl::isVisible(forEditing);
}

bool Base::layout(HB_Context* context, const HB_Rect* area)
{
    // Nested containers come first, dirty or not, so performLayout works with children that are
    // already arranged.
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling())
        if (auto* nested = kindCast<ILayouter>(child)) nested->layout(context, area);
    performLayout(context, area);
    // Cleared last, so a mark set on this container during its own performLayout does not cause
    // another run.
    mLayoutDirty = false;
    return true;
}

// A snapshot in sibling order, hidden children included, that stays valid as a list if the tree is
// reordered while it is walked.
std::vector<HB_Tree*> Base::getChildren() const
{
    std::vector<HB_Tree*> children;
    children.reserve(static_cast<size_t>(getNumChildren()));
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling()) children.push_back(child);
    return children;
}

// Recurses through children that are layout containers themselves; a container below a plain
// control is not reached from here.
void Base::setLayoutDirty()
{
    mLayoutDirty = true;
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling())
        if (auto* nested = kindCast<Base>(child)) nested->setLayoutDirty();
}

int Base::countVisibleChildren() const
{
    int n = 0;
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling())
        if (HB_ViewControl* control = controlOf(child); control && control->isVisible(true)) ++n;
    return n;
}

void Base::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& bounds = getBounds();
    // Painted from back to front, each part only if it is set, so an opaque fill hides the
    // graphic.
    if (HB_Graphic* graphic = getGraphic(0)) graphic->drawDefault(context, bounds, 1.f);
    if (HB_Colour* fill = getColour(0))
    {
        context->setColour(fill);
        context->fillRect(bounds);
    }
    if (HB_Colour* border = getColour(1))
    {
        context->setColour(border);
        context->strokeRect(bounds, 2.f);
    }
}

// Compares exact types, so a class derived from either one answers false until it overrides this,
// as its drawing may differ.
bool Base::mayLeaveCoveredPixels() const
{
    return typeid(*this) == typeid(Stack) || typeid(*this) == typeid(LineFlow);
}

void Base::addOpaqueCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip, HB_PixelCover& cover)
{
    // drawn as drawHierarchy draws it: an arrangement still to come would move the children
    if (!mayLeaveCoveredPixels() || mLayoutDirty || getEditFlags() != 0 || !isVisible(true) ||
        !getBounds().touches(area))
        return;
    // The opaque part of the fill, cut to the clip, is enough on its own; the children are asked
    // only when it is empty.
    const HB_PixelBox own = context.opaqueFillPixels(getBounds(), getColour(0)).meet(context.clipPixels(clip));
    if (!own.isEmpty())
        cover.add(own);
    else
        addChildrenCover(context, area, clip, cover);
}

HB_ViewControl* Base::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    return hitInEditModeOnly(*this, HB_ViewControl::getControlInPoint(p, relative, best));
}

// Shares the width among columns by span. With a width of 430, spacing 10, marginH 20 and spans 1
// and 3, the unit is (430 - (30 + 40)) / 4 = 90. The containers get 90 and 2 * 10 + 3 * 90 = 290,
// at x offsets 20 and 120, ending at 410, one margin before the right edge.
void distributeColumns(const float* metrics, const std::vector<ColumnEntry>& columns, const HB_Rect& area)
{
    int32_t total = 0;
    for (const ColumnEntry& entry : columns) total += entry.span;
    // Avoids a division by zero; the containers keep their bounds and visibility.
    if (total == 0) return;
    const float spacing = metrics[1];
    const float marginH = metrics[2];
    const float marginV = metrics[3];
    const float unit = (area.w - (static_cast<float>(total - 1) * spacing + 2.f * marginH)) / static_cast<float>(total);
    float x = area.x + marginH;
    for (const ColumnEntry& entry : columns)
    {
        if (!entry.container) continue;
        if (entry.span <= 0)
        {
            entry.container->setLayoutVisible(false);
            // Leaves x alone, so a hidden container takes up neither width nor spacing.
            continue;
        }
        entry.container->setLayoutVisible(true);
        // The new bounds make the positions of the container's children stale, so it must be
        // arranged again before it is drawn.
        entry.container->setLayoutDirty();
        // A span also covers the gaps between its own units. Rounding down keeps widths whole, and
        // the lost fractions stay free at the right.
        const float width = std::floor(static_cast<float>(entry.span - 1) * spacing + static_cast<float>(entry.span) * unit);
        HB_Rect* bounds = entry.container->getBoundsPointer();
        bounds->x = x;
        bounds->y = area.y + marginV;
        bounds->w = width;
        bounds->h = static_cast<float>(static_cast<double>(area.h) - 2.0 * marginV);
        x += width + spacing;
    }
}

} // namespace HB_Layout
