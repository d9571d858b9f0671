/*
 * Gives containers that place their child controls a shared base, with the resize properties
 * children are placed by and a routine that spreads columns over an area. Layout is lazy: adding,
 * moving, resizing or deleting a child only marks the container and its directly nested containers
 * dirty, and the next visible draw runs layout before anything is painted. Layout goes through
 * nested layouters first and then calls performLayout, where the container does its own placing. A
 * container shows only if both its layout flag and the ordinary visibility allow it.
 */
#include "Core/HB_Layout.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <cmath>
#include <cstring>

namespace HB_Layout
{

namespace
{

constexpr int32_t kEditMenuSource = 0x7fffffff;
constexpr int32_t kEditCommandCreateControl = 1;

// The position in the table is the stored value, 0 for Fixed and 1 for Flexible; the empty name
// ends it.
const HB_Name32 kResizeTypeNames[] = {"Fixed", "Flexible", ""};

HB_View_Property::Descriptor resizeDescriptor(const char* name, int32_t type, void* value, float min,
                                              float max, float defaultValue)
{
    HB_View_Property::Descriptor d;
    d.type = type;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.choices = type == HB_View_Property::kInteger ? kResizeTypeNames : nullptr;
    d.value = value;
    d.min = min;
    d.max = max;
    d.defaultValue = defaultValue;
    d.precision = 1.f;
    return d;
}

} // namespace

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float nearest(float v)
{
    return std::round(v);
}

// The descriptors point at the members themselves, so writing through one changes this object at
// once, and they must not be used after it is gone. The buffer needs room for four.
int ResizeSetable::getProperties(HB_View_Property::Descriptor* buffer)
{
    using namespace HB_View_Property;
    buffer[0] = resizeDescriptor("Resize Type H", kInteger, &mResizeTypeH, 0.f, 1.f, 0.f);
    buffer[1] = resizeDescriptor("Resize Type V", kInteger, &mResizeTypeV, 0.f, 1.f, 0.f);
    buffer[2] = resizeDescriptor("Weight H", kFloat, &mWeightH, 1.f, 1000.f, 100.f);
    buffer[3] = resizeDescriptor("Weight V", kFloat, &mWeightV, 1.f, 1000.f, 100.f);
    return kNumResizeProperties;
}

// Puts the control's own descriptors first and returns the index after the last one written. With
// index 3 and two of its own, those go to 3 and 4 and the resize properties start at 5.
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

Base::Base(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    mIsPageContainer = true;
}

void Base::add(HB_Tree* child)
{
    // The child is attached first so that setLayoutDirty reaches it too if it is a container.
    HB_ViewControl::add(child);
    setLayoutDirty();
}

int Base::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // Only the low 16 bits of the id hold the command, so 0x30001 counts as command 1.
    if (source == kEditMenuSource && item && (item->id & 0xFFFF) == kEditCommandCreateControl) setLayoutDirty();
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

void Base::addEditUndo(const char* name, int kind, bool children, bool siblings)
{
    if (kind == kEditUndoMove || kind == kEditUndoResize || kind == kEditUndoDelete) setLayoutDirty();
    HB_ViewControl::addEditUndo(name, kind, children, siblings);
}

void Base::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                         bool withSiblings)
{
    // With any edit flag set the layout runs at every draw, dirty or not. A hidden container is
    // not laid out and stays dirty until it is shown.
    if (isVisible(true) && (mLayoutDirty || getEditFlags() != 0)) layout(context, &area);
    HB_ViewControl::drawHierarchy(context, area, drawSelf, drawOverlays, withSiblings);
}

bool Base::isVisible(bool forEditing) const
{
    return mLayoutVisible && HB_ViewControl::isVisible(forEditing);
}

bool Base::layout(HB_Context* context, const HB_Rect* area)
{
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling())
        if (auto* nested = dynamic_cast<ILayouter*>(child)) nested->layout(context, area);
    performLayout(context, area);
    // Cleared last, so a setLayoutDirty on this container from within performLayout has no effect
    // on it.
    mLayoutDirty = false;
    return true;
}

std::vector<HB_Tree*> Base::getChildren() const
{
    std::vector<HB_Tree*> children;
    children.reserve(static_cast<size_t>(getNumChildren()));
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling()) children.push_back(child);
    return children;
}

// The mark travels down, not up, and only through children that are containers themselves: one
// beneath an ordinary control is not reached.
void Base::setLayoutDirty()
{
    mLayoutDirty = true;
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling())
        if (auto* nested = dynamic_cast<Base*>(child)) nested->setLayoutDirty();
}

int Base::countVisibleChildren() const
{
    int n = 0;
    for (HB_Tree* child = getFirstChild(); child; child = child->getNextSibling())
        if (auto* control = dynamic_cast<HB_ViewControl*>(child); control && control->isVisible(true)) ++n;
    return n;
}

void Base::drawBackground(HB_Context* context, int backgroundColour, int borderColour)
{
    const HB_Rect& bounds = getBounds();
    // The order is the stacking: the fill covers the graphic and the border lies on top. Empty
    // slots are skipped.
    if (HB_Graphic* graphic = getGraphic(0)) graphic->drawDefault(context, bounds, 1.f);
    if (HB_Colour* fill = getColour(backgroundColour))
    {
        context->setColour(fill);
        context->fillRect(bounds);
    }
    if (HB_Colour* border = getColour(borderColour))
    {
        context->setColour(border);
        context->strokeRect(bounds, 2.f);
    }
}

HB_ViewControl* Base::hitChildrenOnly(HB_ViewControl* hit) const
{
    // Outside edit mode the container's own surface does not count as a hit; in edit mode it does,
    // so the container itself can be picked.
    if (hit == this && (getEditFlags() & kEditMode) == 0) return nullptr;
    return hit;
}

void distributeColumns(const float* metrics, const std::vector<ColumnEntry>& columns, const HB_Rect& area)
{
    int32_t total = 0;
    for (const ColumnEntry& entry : columns) total += entry.span;
    // Avoids a division by zero and leaves every container as it was, visibility included.
    if (total == 0) return;
    const float spacing = metrics[1];
    const float marginH = metrics[2];
    const float marginV = metrics[3];
    // One unit is the width of a span of 1; a wider column also takes in the gaps it covers. With
    // width 430, spacing 10, side margins 10 and spans 1, 2, 1, unit is (430 - 50) / 4 = 95, the
    // columns are 95, 200 and 95 wide, and they start at 10, 115 and 325.
    const float unit = (area.w - (static_cast<float>(total - 1) * spacing + 2.f * marginH)) / static_cast<float>(total);
    float x = area.x + marginH;
    for (const ColumnEntry& entry : columns)
    {
        if (!entry.container) continue;
        if (entry.span <= 0)
        {
            entry.container->setLayoutVisible(false);
            continue;
        }
        entry.container->setLayoutVisible(true);
        // The parent's layout visits nested layouters before it places them, so a column is marked
        // again to be laid out in its new bounds when it is drawn.
        entry.container->setLayoutDirty();
        // Rounded down to whole units, so any fraction is left over at the right edge instead of
        // overrunning it.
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
