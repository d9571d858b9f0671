/*
 * Computes the frame of each control in a dialog and centres the dialog's window in the view.
 * layoutDialog first runs prepare over the tree to settle padding, alignment and natural sizes
 * bottom-up, then hands out rectangles top-down through layoutControl, layoutStack and
 * layoutFixed. Between these phases the sizes travel in each control's frame, so layout must not
 * run on an unprepared tree. Stacks share their spare space among flexible children by weight,
 * while Fixed containers place children at explicit positions. Text sizes and default metrics come
 * from the Delegate.
 */
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Exchange/HB_Dialog.h"

#include <algorithm>
#include <cmath>

namespace HB_Dialog
{
namespace
{

// Halves away from zero, in float32: the largest float below 0.5 keeps 0.49999997 from rounding up.
float roundAway(float v)
{
    // 2.5 becomes 3 and -2.5 becomes -3, so both signs round symmetrically.
    const float half = 0.49999997f;
    return std::trunc(v + (v < 0.f ? -half : half));
}

bool isStack(const Control& c)
{
    return c.type == ControlType::VStack || c.type == ControlType::HStack;
}

// One axis of a stack: horizontal for an HStack, vertical for a VStack.
struct DialogAxis
{
    bool horizontal;
    // The non-const accessors return references into the rectangle, so layoutStack and placeChild
    // can assign through them and serve both directions with one piece of code.
    float& pos(HB_Rect& r) const { return horizontal ? r.x : r.y; }
    float& cross(HB_Rect& r) const { return horizontal ? r.y : r.x; }
    float& size(HB_Rect& r) const { return horizontal ? r.w : r.h; }
    float& crossSize(HB_Rect& r) const { return horizontal ? r.h : r.w; }
    float size(const HB_Rect& r) const { return horizontal ? r.w : r.h; }
    bool flexible(const Control& c) const { return horizontal ? isHorizontallyFlexible(c) : isVerticallyFlexible(c); }
    bool crossFlexible(const Control& c) const
    {
        return horizontal ? isVerticallyFlexible(c) : isHorizontallyFlexible(c);
    }
    int32_t weight(const Control& c) const
    {
        // A flexible child has a weight of at least 1, since weights of 0 or below already make it
        // inflexible. One without a weight counts as 1.
        if (!flexible(c)) return 0;
        return (horizontal ? c.hWeight : c.vWeight).value_or(1);
    }
};

// A weight set to 0 or below takes the control out of sharing: a negative share would shrink it
// below what its content needs.
bool weightAllows(const std::optional<int32_t>& weight)
{
    return !weight || *weight > 0;
}

bool anyChild(const Control& c, bool (*test)(const Control&))
{
    return std::any_of(c.children.begin(), c.children.end(), [test](const Control& child) { return test(child); });
}

HB_Rect measure(const Control& c, Delegate& delegate)
{
    const std::string text = c.text.value_or("");
    switch (c.type)
    {
    case ControlType::Label: return delegate.measureLabel(text);
    case ControlType::Button: return delegate.measureButton(text);
    case ControlType::CheckBox: return delegate.measureCheckBox(text);
    case ControlType::TextInput:
    {
        // Three spaces stand in for a missing text, so the field is still measured with some
        // content. A text that is present but empty is measured as empty.
        std::string t = c.text ? text : "   ";
        removeNonPrintable(t);
        return delegate.measureTextInput(t);
    }
    case ControlType::MultilineTextInput: return delegate.measureMultilineTextInput(c.text ? text : "   ");
    case ControlType::ScrollableText: return delegate.measureScrollableText(c.text ? text : "   ");
    default: return {};
    }
}

HB_Rect naturalSize(const Control& c, Delegate& delegate);

// A child's size inside its stack: a leaf's stored frame, a container measured afresh.
HB_Rect childSize(const Control& child, Delegate& delegate)
{
    // Relies on prepare having stored the frame already. A container's natural size uses its own
    // resolvedPadding, so that must be settled too.
    if (child.children.empty()) return child.frame;
    return naturalSize(child, delegate);
}

HB_Rect naturalSize(const Control& c, Delegate& delegate)
{
    const Padding& p = c.resolvedPadding;
    const float padW = p.leading + p.trailing, padH = p.top + p.bottom;
    switch (c.type)
    {
    case ControlType::Label:
    case ControlType::Button:
    case ControlType::CheckBox:
    case ControlType::TextInput:
    case ControlType::MultilineTextInput:
    case ControlType::ScrollableText:
    {
        const HB_Rect m = measure(c, delegate);
        return {m.x, m.y, m.w + padW, m.h + padH};
    }
    case ControlType::HStack:
    case ControlType::VStack:
    {
        // Sizes add up along the stack and the largest one counts across it. In an HStack,
        // children of 50x20 and 30x24 give 80x24, and padding of 8 on each side makes that 96x40.
        const bool horizontal = c.type == ControlType::HStack;
        float along = 0.f, across = 0.f;
        for (const Control& child : c.children)
        {
            const HB_Rect s = childSize(child, delegate);
            along += horizontal ? s.w : s.h;
            across = std::max(across, horizontal ? s.h : s.w);
        }
        float w = horizontal ? along : across, h = horizontal ? across : along;
        // An explicit size replaces the sum of the children, and the padding is added on top of
        // it.
        if (c.width) w = static_cast<float>(*c.width);
        if (c.height) h = static_cast<float>(*c.height);
        return {0.f, 0.f, w + padW, h + padH};
    }
    case ControlType::Spacer:
        return {0.f, 0.f, static_cast<float>(c.width.value_or(0)), static_cast<float>(c.height.value_or(0))};
    case ControlType::Fixed:
        if (!c.width || !c.height)
        {
            HB_STD::debugPrintFmt("ERROR[HB_Dialog_Layoue]: {} requires width and height.", describeControl(c));
            // Without both sizes only the padding is left as the natural size, and layout goes on.
            return {0.f, 0.f, padW, padH};
        }
        return {0.f, 0.f, static_cast<float>(*c.width) + padW, static_cast<float>(*c.height) + padH};
    default: return {};
    }
}

// Runs twice over the tree: first with stacks false for all other controls, then with true for the
// stacks, which add up the frames stored by the first pass. Children come before their parent, so
// an inner stack has its padding settled before an outer one measures it.
void prepare(Control& c, Delegate& delegate, bool stacks)
{
    for (Control& child : c.children) prepare(child, delegate, stacks);
    if (isStack(c) != stacks) return;
    const Metrics& m = delegate.getMetrics();
    c.resolvedPadding = c.padding.value_or(m.defaultPadding);
    c.resolvedHAlign = c.hAlign.value_or(m.defaultHAlign);
    c.resolvedVAlign = c.vAlign.value_or(m.defaultVAlign);
    c.frame = naturalSize(c, delegate);
    // Here an explicit size becomes the frame size as it is, without padding: a Button with Width
    // 80 gets a frame 80 wide.
    if (c.width) c.frame.w = static_cast<float>(*c.width);
    if (c.height) c.frame.h = static_cast<float>(*c.height);
}

// Aligns one axis of a control of fixed size inside a slot; false when it does not fit.
bool alignAxis(float& pos, float size, float slotPos, float slotSize, Alignment align)
{
    // The position is set before the size check, so a control that is too large starts at the
    // slot's edge and sticks out at the far end. Leading and None also keep this start.
    pos = slotPos;
    if (size > slotSize) return false;
    if (size < slotSize)
    {
        // A size of 60 in a slot of 101 leaves 41: Center moves it by 21, as 20.5 rounds up, and
        // Trailing by 41.
        if (align == Alignment::Center) pos = slotPos + roundAway((slotSize - size) * 0.5f);
        else if (align == Alignment::Trailing) pos = slotPos + slotSize - size;
    }
    return true;
}

void placeInRect(Control& c, const HB_Rect& rect, Alignment hAlign, Alignment vAlign)
{
    // A misfit is only logged; the frame keeps its size and isn't clipped to the slot.
    if (!alignAxis(c.frame.x, c.frame.w, rect.x, rect.w, hAlign))
        HB_STD::debugPrintFmt("ERROR(dialog): control with {} doesn't fit in rect", describeControl(c));
    if (!alignAxis(c.frame.y, c.frame.h, rect.y, rect.h, vAlign))
        HB_STD::debugPrintFmt("ERROR(dialog): control height {} doesn't fit in rect", describeControl(c));
}

void layoutStack(Control& stack, Delegate& delegate, const HB_Rect& rect);

void layoutFixed(Control& container, Delegate& delegate, const HB_Rect& rect)
{
    container.frame = rect;
    // Only reports children with missing values; the loop below still places them, with 0 for
    // whatever is absent.
    for (const Control& child : container.children)
        if (!child.posX || !child.posY || !child.width || !child.height)
            HB_STD::debugPrintFmt("ERROR: control {} in container {} required PosX, PosY, Width and Height.",
                                  describeControl(child), describeControl(container));
    for (Control& child : container.children)
    {
        // Positions are relative to the container's corner, so PosX 5 and PosY 8 in a container at
        // (20, 30) give (25, 38). The frame stored by prepare is overwritten.
        child.frame = {rect.x + static_cast<float>(child.posX.value_or(0)),
                       rect.y + static_cast<float>(child.posY.value_or(0)),
                       static_cast<float>(child.width.value_or(0)), static_cast<float>(child.height.value_or(0))};
        // The child's frame is already final here, and it becomes the rectangle for the child's
        // own content.
        if (child.type == ControlType::Fixed) layoutFixed(child, delegate, child.frame);
        else if (isStack(child))
            layoutStack(child, delegate, child.frame);
    }
}

// Places one child in its slot along the stack's axis and lays out what it holds.
void placeChild(Control& stack, Control& child, Delegate& delegate, const DialogAxis& axis, HB_Rect slot)
{
    // A child that is flexible across the stack fills the slot in that direction. Others keep
    // their size and are aligned by the stack's setting, not their own; along the stack the slot
    // already has the child's size, so no alignment is needed there.
    if (axis.crossFlexible(child))
    {
        axis.pos(child.frame) = axis.pos(slot);
        axis.cross(child.frame) = axis.cross(slot);
        axis.crossSize(child.frame) = axis.crossSize(slot);
    }
    else if (axis.horizontal)
        placeInRect(child, slot, Alignment::None, stack.resolvedVAlign);
    else
        placeInRect(child, slot, stack.resolvedHAlign, Alignment::None);
    // The nested stack keeps the frame it just got, but its children are not laid out.
    if (child.type == stack.type)
    {
        HB_STD::debugPrintFmt("ERROR(dialog): {} inside of another {} is not allowed. Layout will fail.",
                              controlTypeName(child.type), controlTypeName(stack.type));
    }
    else if (isStack(child))
    {
        // A nested stack takes the full slot, replacing any alignment across the stack done above.
        child.frame = slot;
        layoutStack(child, delegate, slot);
    }
    else if (child.type == ControlType::Fixed)
        layoutFixed(child, delegate, slot);
}

void layoutStack(Control& stack, Delegate& delegate, const HB_Rect& rect)
{
    const DialogAxis axis{stack.type == ControlType::HStack};
    stack.frame = rect;
    const Padding& p = stack.resolvedPadding;
    const HB_Rect inner{rect.x + p.leading, rect.y + p.top, rect.w - (p.leading + p.trailing),
                        rect.h - (p.top + p.bottom)};
    float used = 0.f;
    // Summed in 64 bits, so many large int32 weights can't overflow the total.
    int64_t weights = 0;
    for (const Control& child : stack.children)
    {
        // Reads the sizes left by prepare. They are overwritten further down, so the sum has to be
        // complete before the first child is placed.
        used += axis.size(child.frame);
        weights += axis.weight(child);
    }
    const float spare = axis.size(inner) - used;
    float at = axis.horizontal ? inner.x : inner.y;
    float unit = 0.f, remainder = 0.f;
    if (weights > 0)
    {
        // Rounding down keeps the shares whole, and the remainder is handed out in single steps.
        // With a spare of 11 and three children of weight 1, unit is 3 and remainder 2, so they
        // grow by 4, 4 and 3.
        unit = std::floor(spare / static_cast<float>(weights));
        remainder = spare - static_cast<float>(weights) * unit;
    }
    else
    {
        // With no flexible child the spare space isn't shared out; it only shifts where the first
        // child starts.
        const Alignment start = axis.horizontal ? stack.resolvedHAlign : stack.resolvedVAlign;
        if (start == Alignment::Center) at += roundAway(spare * 0.5f);
        else if (start == Alignment::Trailing) at += spare;
    }
    for (Control& child : stack.children)
    {
        HB_Rect slot = inner;
        axis.pos(slot) = at;
        axis.size(slot) = axis.size(child.frame);
        if (const int32_t w = weights > 0 ? axis.weight(child) : 0; w > 0)
        {
            float grown = axis.size(child.frame) + unit * static_cast<float>(w);
            if (remainder > 0.5f)
            {
                grown += 1.f;
                remainder -= static_cast<float>(w);
            }
            // Both the frame and the slot need the grown size: placeChild aligns within the slot,
            // and the next child's start is taken from the frame.
            axis.size(child.frame) = grown;
            axis.size(slot) = grown;
        }
        placeChild(stack, child, delegate, axis, slot);
        // The next child starts right where this one ends, with no gap added between them.
        at += axis.size(child.frame);
    }
}

} // namespace

bool isHorizontallyFlexible(const Control& c)
{
    // A weight of 0 or below settles the matter before type or children are looked at.
    if (!weightAllows(c.hWeight)) return false;
    switch (c.type)
    {
    case ControlType::TextInput:
    case ControlType::MultilineTextInput:
    case ControlType::ScrollableText:
    case ControlType::Spacer:
    case ControlType::HStack: return !c.width;
    // A VStack widens only if something inside it can, so the question goes down the tree. An
    // HStack without a width is always flexible here, whatever it holds; the vertical version
    // below swaps these two roles.
    case ControlType::VStack: return anyChild(c, isHorizontallyFlexible);
    default: return false;
    }
}

bool isVerticallyFlexible(const Control& c)
{
    if (!weightAllows(c.vWeight)) return false;
    switch (c.type)
    {
    case ControlType::MultilineTextInput:
    case ControlType::ScrollableText:
    case ControlType::Spacer:
    case ControlType::VStack: return !c.height;
    case ControlType::HStack: return anyChild(c, isVerticallyFlexible);
    default: return false;
    }
}

// Resolves only the padding. Alignments and leaf sizes must already be in the control, as prepare
// leaves them.
void layoutControl(Control& c, Delegate& delegate, const HB_Rect& rect)
{
    c.resolvedPadding = c.padding.value_or(delegate.getMetrics().defaultPadding);
    switch (c.type)
    {
    case ControlType::Label:
    case ControlType::Button:
    case ControlType::CheckBox:
    case ControlType::TextInput:
    case ControlType::MultilineTextInput:
    case ControlType::ScrollableText: placeInRect(c, rect, c.resolvedHAlign, c.resolvedVAlign); break;
    case ControlType::VStack:
    case ControlType::HStack: layoutStack(c, delegate, rect); break;
    case ControlType::Fixed: layoutFixed(c, delegate, rect); break;
    case ControlType::Spacer: c.frame = rect; break;
    default: HB_STD::debugPrint("ERROR(dialog): layout for unknown type called"); break;
    }
}

vecT<float> layoutDialog(Description& description, Delegate& delegate)
{
    const HB_Rect view = delegate.viewFrame;
    const float unit = delegate.getMetrics().unit;
    float w = description.width ? static_cast<float>(*description.width) * unit : 0.f;
    float h = description.height ? static_cast<float>(*description.height) * unit : 0.f;
    Control& root = description.root;
    if (!isStack(root))
        HB_STD::debugPrint("ERROR(dialog): dialog needs exactly one root element of type VStack or HStack");
    else
    {
        // Has to come before prepare, which would otherwise give the root the default padding of
        // ordinary controls. It is written into the description itself, so it is still set
        // afterwards.
        if (!root.padding) root.padding = delegate.getMetrics().rootPadding;
        prepare(root, delegate, false);
        prepare(root, delegate, true);
        // When one dimension is missing it comes from the root's natural size.
        if (description.width && !description.height) h = root.frame.h;
        else if (!description.width && description.height)
            w = root.frame.w;
        else if (!description.width && !description.height)
        {
            // With neither dimension given the dialog takes 80 percent of the view: 800x640 in a
            // view of 1000x800.
            w = static_cast<float>(static_cast<double>(view.w) - static_cast<double>(view.w) * 0.2);
            h = static_cast<float>(static_cast<double>(view.h) - static_cast<double>(view.h) * 0.2);
        }
        layoutControl(root, delegate, {0.f, 0.f, w, h});
    }
    // Centres the window with a rounded offset: a width of 801 in a view 1000 wide gives 99.5, so
    // 100 plus view.x. This also runs for a root that is no stack, with 0 for a size not given.
    description.windowFrame = {roundAway((view.w - w) * 0.5f) + view.x, roundAway((view.h - h) * 0.5f) + view.y, w, h};
    return {description.windowFrame.x, description.windowFrame.y};
}

} // namespace HB_Dialog
