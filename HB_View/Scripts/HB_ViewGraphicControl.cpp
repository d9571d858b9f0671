/*
 * Shows and edits a stack of graphic layers inside one control. draw paints the stack into an
 * offscreen context, composites that, and puts two bars of adjustable values on top: one for the
 * selection and the control, one for the selected element. mouseDown decides what a drag will
 * change, and mouseDrag and mouseWheel then apply steps through the same descriptors the bars
 * display. Menus create, choose and fill stacks, with each command packed into one number that the
 * menu handlers take apart again. The stack and the attached node view are held as plain pointers,
 * and the node view is dropped when it reports that it is gone.
 */
#include "Scripts/HB_ViewGraphicControl.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Graphics/HB_View_StackGraphic.h"
#include "Graphics/HB_View_StackLayers.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const HB_Name32 kGraphicControlColourNames[] = {{"Background"}};
const HB_Name32 kGraphicControlGraphicNames[] = {{"GraphicControlBackground"}, {"EditImage"}};
const char* const kAddNewEntries[] = {"blur", "hsv",      "gamma", "noise", "b+c",
                                      "turbulence", "gradient", "mask", "glow",  "texture"};
constexpr HB_AOMessage kGraphicControlImageChanged = 55, kGraphicControlTypeItems = 50;
constexpr uint32_t kModifierShift = 1, kModifierRightButton = 2, kModifierOption = 4;

// The request every control of a type answers with an item of itself (the editor's type-item message).
struct GraphicControlTypeRequest
{
    char typeName[32];
    HB_ViewControl* current;
    int32_t command;
};

// Number in the upper 16 bits, kind in the lower 16: number 1 gives 65536 + kind. The menu
// handlers split it the same way, so a kind must stay below 65536.
int32_t graphicControlCommand(int32_t number, int32_t kind)
{
    return (number << 16) | kind;
}

// One step of a bar entry: amount units of its step (a drag passes -dy, the wheel its steps).
void stepDescriptor(HB_View_Property::Descriptor& d, float amount)
{
    if (!d.value) return;
    switch (d.type)
    {
    case HB_View_Property::kFloat:
    {
        auto& v = *static_cast<float*>(d.value);
        // With a precision of 0.01, an amount of 5 adds 0.05. The result is clamped to the
        // descriptor's range, and an infinite or NaN result falls back to the minimum, so a bad
        // value can't stick.
        const float next = v + amount * d.precision;
        v = std::isfinite(next) ? std::clamp(next, d.min, d.max) : d.min;
        break;
    }
    case HB_View_Property::kInteger:
    {
        auto& v = *static_cast<int32_t*>(d.value);
        // Computed in double so that a large step can't overflow the integer before it is clamped.
        // The step is cut towards zero: amount 3 at precision 0.5 gives 1.5 and moves by 1, while
        // amount 1 moves by nothing.
        const double next = static_cast<double>(v) + std::trunc(static_cast<double>(amount) * d.precision);
        const double low = std::trunc(d.min), high = std::trunc(d.max);
        v = static_cast<int32_t>(std::isfinite(next) ? std::clamp(next, low, high) : low);
        break;
    }
    // The direction alone decides: a positive amount switches on, zero or a negative one switches
    // off.
    case HB_View_Property::kBoolean:
        *static_cast<bool*>(d.value) = amount > 0.f;
        break;
    default:
        break; // texts are not dragged
    }
}

// Reads through d.value without a check, so callers test it for null first. Text longer than size
// is cut by snprintf.
void valueText(const HB_View_Property::Descriptor& d, char* text, size_t size)
{
    switch (d.type)
    {
    case HB_View_Property::kFloat:
        std::snprintf(text, size, "%f", static_cast<double>(*static_cast<const float*>(d.value)));
        break;
    case HB_View_Property::kInteger:
    {
        const int32_t v = *static_cast<const int32_t*>(d.value);
        int count = 0;
        while (d.choices && d.choices[count][0]) ++count;
        // A value without a matching choice is shown as its number, which also keeps the index
        // inside the list.
        if (d.choices && v >= 0 && v < count)
            std::snprintf(text, size, "%s", d.choices[v]);
        else
            std::snprintf(text, size, "%d", v);
        break;
    }
    case HB_View_Property::kText:
        std::snprintf(text, size, "%s", static_cast<const char*>(d.value));
        break;
    case HB_View_Property::kBoolean:
        std::snprintf(text, size, "%s", *static_cast<const bool*>(d.value) ? "On" : "Off");
        break;
    default:
        std::snprintf(text, size, "n/a");
        break;
    }
}

// Visits an element before its children, and those before its next sibling. The links are read
// after visit returns, so a visitor must not delete the element it is given.
void walkStackElements(HB_View_StackElement* element, const std::function<void(HB_View_StackElement&)>& visit)
{
    for (; element; element = element->nextElement())
    {
        visit(*element);
        walkStackElements(element->firstChildElement(), visit);
    }
}

// Whether drawing graphic draws stack (itself, or through the layers of a stack it is): such a
// layer would paint itself without end. Nesting deeper than any skin needs counts as a loop.
bool drawsStack(HB_Graphic* graphic, const HB_View_StackGraphic* stack, int depth = 0)
{
    if (graphic == stack) return true;
    auto* other = dynamic_cast<HB_View_StackGraphic*>(graphic);
    if (!other) return false;
    if (depth > 32) return true;
    // The walk can't be broken off, so once a match is found the flag makes the remaining visits
    // skip the recursive search.
    bool found = false;
    walkStackElements(other->getWorkbench(),
                      [&](HB_View_StackElement& e)
                      {
                          if (auto* image = dynamic_cast<HB_View_StackImage*>(&e); image && !found)
                              found = drawsStack(image->getGraphic(), stack, depth + 1);
                      });
    return found;
}

} // namespace

HB_ViewGraphicControl::HB_ViewGraphicControl(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setName("GraphicControl");
    // The counts 1 and 2 must match the lengths of the two name arrays. draw relies on the order:
    // colour 0 is the background, graphic 0 the backdrop.
    setup(0, 0, nullptr, 0, nullptr, 1, kGraphicControlColourNames, 2, kGraphicControlGraphicNames, false);
    boundsChanged();
}

HB_ViewGraphicControl::~HB_ViewGraphicControl() = default;

void HB_ViewGraphicControl::StackHasChanged()
{
    HB_STD::debugPrint("HB_ViewGraphicControl::StackHasChanged()");
    invalidate();
}

void HB_ViewGraphicControl::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kGraphicControlImageChanged) invalidate();
    // The node view isn't owned here, so its pointer has to be cleared when it goes, or later
    // redraws would use a dead object. The base class still gets the message in every case.
    if (message == kMessageControlGone && mClientNodeView && sender == static_cast<HB_Object*>(mClientNodeView))
        mClientNodeView = nullptr;
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// Keeps the offscreen context and the workbench at the control's size. Before the first draw there
// may be no offscreen context yet; draw then creates it from the current bounds.
void HB_ViewGraphicControl::boundsChanged()
{
    const HB_Rect& b = getBounds();
    if (mOffscreen)
    {
        mOffscreen->setSize(HB_ViewMan::offscreenSide(b.w), HB_ViewMan::offscreenSide(b.h));
        invalidate();
    }
    if (mStack) mStack->setWorkbenchBounds(b);
}

// Accepts null, which leaves the control without a stack.
void HB_ViewGraphicControl::setStack(HB_View_StackGraphic* stack)
{
    mStack = stack;
    // The cached descriptors point into an element of the previous stack. Forgetting their source
    // makes elementBar fetch them anew, even if a new element happens to have the same address.
    mElementSource = nullptr;
    mElementDescriptorCount = 0;
    if (mStack) mStack->setWorkbenchBounds(getBounds());
    handOverRoot();
    invalidate();
}

// Only stores the pointer. The layer tree is handed over by setStack, so a view that should
// receive it has to be attached before that call.
void HB_ViewGraphicControl::attachNodeView(HB_ViewControl* nodeView)
{
    mClientNodeView = nodeView;
}

void HB_ViewGraphicControl::handOverRoot()
{
    // a stack can be edited without a node view; there is then nobody to hand the tree to
    auto* client = dynamic_cast<HB_StackNodeClient*>(mClientNodeView);
    if (client && mStack) client->setRootNode(mStack->getWorkbench());
}

void HB_ViewGraphicControl::redrawNodeView()
{
    if (mClientNodeView) mClientNodeView->invalidate();
}

// --- drawing ---

void HB_ViewGraphicControl::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const auto started = std::chrono::steady_clock::now();
    const HB_Rect& b = getBounds();
    HB_ViewMan* viewMan = getViewMan();
    // Created on the first draw, because it needs the view manager, and kept for later ones. If
    // none can be had, nothing is painted.
    if (!mOffscreen && viewMan) mOffscreen = viewMan->createOffscreenContext({0.f, 0.f, b.w, b.h});
    if (!mOffscreen || !context) return;
    // The offscreen context starts at 0,0, so fills and backdrop use local coordinates; only the
    // final composite places the picture at the control's own position.
    const HB_Rect local{0.f, 0.f, b.w, b.h};
    mOffscreen->setBlendMode(1);
    // The context is reused between draws, so the last picture has to be wiped or translucent
    // layers would build up over it.
    mOffscreen->clearPixels();
    if (HB_Colour* background = getColour(0))
    {
        mOffscreen->setColour(background);
        mOffscreen->fillRect(local);
    }
    if (HB_Graphic* backdrop = getGraphic(0)) backdrop->drawDefault(mOffscreen.get(), local, 1.f);
    // mValue runs from 0 to 100 in its bar entry and is passed on as 0 to 1.
    if (mStack) mStack->paintWorkbench(mOffscreen.get(), b, mValue / 100.f);
    mOffscreen->compositeAt(context, b, context->getBlendMode());
    // The bars go straight to the target after the composite, so they lie above the picture and
    // never become part of it.
    drawControlProperties(context);
    drawElementProperties(context);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    HB_STD::debugPrint("GraphicControl::draw took %d Microseconds\n", static_cast<int>(micros));
}

// Visits the selected elements at any depth of the tree. A selected folder and a selected child of
// it are both visited.
void HB_ViewGraphicControl::selectedElements(const std::function<void(HB_View_StackElement&)>& visit) const
{
    if (!mStack) return;
    walkStackElements(mStack->getWorkbench(),
                      [&](HB_View_StackElement& e)
                      {
                          if (e.isSelected()) visit(e);
                      });
}

// Recomputes the box around the selected elements and rebuilds the upper bar's descriptors.
// Without a selection the box is all zeros. Runs on every draw, so the x, y, w and h shown follow
// the elements.
void HB_ViewGraphicControl::updateControlProperties()
{
    mSelectionBounds = {};
    bool first = true;
    selectedElements(
        [&](HB_View_StackElement& e)
        {
            if (!e.hasEditableBounds()) return;
            if (first)
                mSelectionBounds = e.getBounds();
            else
            {
                const HB_Rect& r = e.getBounds();
                // The union is built from edges, not sizes: x 10, w 20 joined with x 25, w 30
                // spans 10 to 55, giving w 45.
                const float left = std::min(mSelectionBounds.x, r.x), top = std::min(mSelectionBounds.y, r.y);
                const float right = std::max(mSelectionBounds.x + mSelectionBounds.w, r.x + r.w);
                const float bottom = std::max(mSelectionBounds.y + mSelectionBounds.h, r.y + r.h);
                mSelectionBounds = {left, top, right - left, bottom - top};
            }
            first = false;
        });
    struct Row
    {
        const char* name;
        float* value;
        float min, max, defaultValue;
    };
    // The order is a contract with dragControlProperty, which handles entries 0 to 3 by index and
    // steps the rest through their descriptor.
    const Row rows[kNumControlProperties] = {
        {"x", &mSelectionBounds.x, -1000.f, 2000.f, 0.f},   {"y", &mSelectionBounds.y, -1000.f, 2000.f, 0.f},
        {"w", &mSelectionBounds.w, 8.f, 2000.f, 100.f},     {"h", &mSelectionBounds.h, 8.f, 2000.f, 100.f},
        {"value", &mValue, 0.f, 100.f, 0.f},
    };
    for (int i = 0; i < kNumControlProperties; ++i)
    {
        Descriptor& d = mControlDescriptors[static_cast<size_t>(i)];
        // Clears fields the rows don't set, such as the choices that valueText looks at.
        d = Descriptor{};
        std::snprintf(d.name, sizeof d.name, "%s", rows[i].name);
        d.value = rows[i].value;
        d.min = rows[i].min;
        d.max = rows[i].max;
        d.defaultValue = rows[i].defaultValue;
        d.precision = 1.f;
    }
    mControlDescriptorCount = kNumControlProperties;
}

HB_ViewGraphicControl::Bar HB_ViewGraphicControl::controlBar() const
{
    return {mControlDescriptors.data(), mControlDescriptorCount, getBounds().y};
}

// Fetches the descriptors only when the selected element changes. Values are read through their
// pointers when drawn, so a cached bar still shows current ones. With no element selected the
// count is 0, which neither draws nor can be hit.
HB_ViewGraphicControl::Bar HB_ViewGraphicControl::elementBar()
{
    const HB_Rect& b = getBounds();
    HB_View_StackElement* element = mStack ? mStack->getSelectedElement() : nullptr;
    if (!element)
        mElementSource = nullptr;
    else if (element != mElementSource)
    {
        mElementDescriptorCount = std::clamp(element->getProperties(mElementDescriptors.data()), 0,
                                             HB_View_Property::kMaxDescriptors);
        // Set after the fetch, so the source always names the element the cached descriptors
        // belong to.
        mElementSource = element;
    }
    return {mElementDescriptors.data(), element ? mElementDescriptorCount : 0, b.y + b.h - kBarHeight};
}

// Returns the column under p, or -1 outside the bar. A control 500 wide with 5 entries has columns
// of 100. Both edges count as inside, so a point exactly 100 from the left belongs to column 0,
// the first match.
int HB_ViewGraphicControl::hitColumn(const Bar& bar, vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    if (bar.count <= 0 || p.y < bar.top || p.y > bar.top + kBarHeight) return -1;
    const float width = b.w / static_cast<float>(bar.count);
    for (int i = 0; i < bar.count; ++i)
    {
        const float left = b.x + static_cast<float>(i) * width;
        if (left <= p.x && p.x <= left + width) return i;
    }
    return -1;
}

// Draws each name with its value below it, in columns as wide as those hitColumn tests; both must
// divide the width alike or clicks would land on the wrong entry.
void HB_ViewGraphicControl::drawBar(HB_Context* context, const Bar& bar)
{
    if (bar.count <= 0) return;
    const HB_Rect& b = getBounds();
    const float width = b.w / static_cast<float>(bar.count);
    context->setFontSize(10.f);
    for (int i = 0; i < bar.count; ++i)
    {
        const Descriptor& d = bar.descriptors[i];
        const float left = b.x + static_cast<float>(i) * width;
        char text[64] = "n/a";
        if (d.value) valueText(d, text, sizeof text);
        context->drawText(d.name, {left, bar.top, width, 20.f}, 1, 1);
        context->drawText(text, {left, bar.top + 20.f, width, 20.f}, 1, 1);
    }
}

void HB_ViewGraphicControl::drawControlProperties(HB_Context* context)
{
    context->setFontSize(10.f);
    // Has to come before controlBar, which only hands out the descriptors filled here.
    updateControlProperties();
    drawBar(context, controlBar());
}

void HB_ViewGraphicControl::drawElementProperties(HB_Context* context)
{
    if (!mStack) return;
    drawBar(context, elementBar());
}

// --- mouse ---

bool HB_ViewGraphicControl::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    // Tested first, so a right click on a bar opens the menu instead of starting a drag.
    if (modifiers & kModifierRightButton) return contextMenu(*p);
    mControlPropertyIndex = -1;
    // The upper bar is tried before the lower one, and a press that hits neither acts on the
    // selection: a plain drag moves it, Option resizes it, Option with Shift resizes both sides
    // alike.
    if (const int i = hitColumn(controlBar(), *p); i >= 0)
    {
        HB_STD::debugPrint("DragProperty %d", i);
        mDragMode = k_GraphicControlDrag_ControlProperty;
        mControlPropertyIndex = i;
        mLastPoint = *p;
        return true;
    }
    mElementPropertyIndex = -1;
    if (const int i = hitColumn(elementBar(), *p); i >= 0)
    {
        mDragMode = k_GraphicControlDrag_ElementProperty;
        mElementPropertyIndex = i;
        mLastPoint = *p;
        return true;
    }
    invalidate();
    mLastPoint = *p;
    if (!(modifiers & kModifierOption))
        mDragMode = k_GraphicControlDrag_Move;
    else
        mDragMode = modifiers & kModifierShift ? k_GraphicControlDrag_ResizeUniform : k_GraphicControlDrag_Resize;
    return true;
}

bool HB_ViewGraphicControl::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Movement since the previous event, not since the press, because each step is added to values
    // already changed by the last one.
    const float dx = p->x - mLastPoint.x, dy = p->y - mLastPoint.y;
    mLastPoint = *p;
    switch (mDragMode)
    {
    case k_GraphicControlDrag_ElementProperty:
        // The index dates from the press, and the cached descriptors may have been replaced by a
        // shorter list since then.
        if (mElementPropertyIndex < 0 || mElementPropertyIndex >= mElementDescriptorCount) return false;
        stepDescriptor(mElementDescriptors[static_cast<size_t>(mElementPropertyIndex)], -dy);
        break;
    case k_GraphicControlDrag_Move:
        moveSelection(dx, dy);
        break;
    case k_GraphicControlDrag_Resize:
        // y grows downwards, so dy is negated to make an upward drag enlarge.
        resizeSelection(dx, -dy, true);
        break;
    case k_GraphicControlDrag_ResizeUniform:
        // Vertical movement drives both sides, so width and height change by the same amount.
        resizeSelection(-dy, -dy, true);
        break;
    case k_GraphicControlDrag_ControlProperty:
        if (mControlPropertyIndex < 0) return false;
        dragControlProperty(dy);
        break;
    }
    invalidate();
    return false;
}

// Takes a vertical drag for every entry of the upper bar. With dy -5, an upward drag, x grows by
// 5, y shrinks by 5 so the selection follows the pointer, and w or h grows by 5. These four act on
// the elements, since mSelectionBounds is only a copy computed from them.
void HB_ViewGraphicControl::dragControlProperty(float dy)
{
    switch (mControlPropertyIndex)
    {
    case 0:
        moveSelection(-dy, 0.f);
        break;
    case 1:
        moveSelection(0.f, dy);
        break;
    case 2:
        resizeSelection(-dy, 0.f, false);
        break;
    case 3:
        resizeSelection(0.f, -dy, false);
        break;
    default:
        if (mControlPropertyIndex < mControlDescriptorCount)
            stepDescriptor(mControlDescriptors[static_cast<size_t>(mControlPropertyIndex)], -dy);
        break;
    }
}

void HB_ViewGraphicControl::moveSelection(float dx, float dy)
{
    selectedElements([&](HB_View_StackElement& e) { e.moveBy(dx, dy); });
}

// Changes all selected elements by the same amounts, so the smallest one limits how far they can
// shrink. That takes two passes: one to find the smallest sides, one to resize.
void HB_ViewGraphicControl::resizeSelection(float rx, float ry, bool centred)
{
    float minW = 1000.f, minH = 1000.f;
    selectedElements(
        [&](HB_View_StackElement& e)
        {
            minW = std::min(minW, e.getBounds().w);
            minH = std::min(minH, e.getBounds().h);
        });
    // If the narrowest element is 30 wide, rx is raised to kMinElementSide - 30, which brings that
    // element exactly to the minimum. Growing is not limited here.
    if (rx < 0.f && rx + minW < kMinElementSide) rx = kMinElementSide - minW;
    if (ry < 0.f && ry + minH < kMinElementSide) ry = kMinElementSide - minH;
    selectedElements(
        [&](HB_View_StackElement& e)
        {
            e.sizeBy(rx, ry);
            // Moving back by half the change spreads it over both sides: rx 10 moves the element
            // by -5.
            if (centred) e.moveBy(-0.5f * rx, -0.5f * ry);
        });
}

void HB_ViewGraphicControl::mouseWheel(int /*dx*/, int dy, uint32_t /*modifiers*/, const vecT<float>* p, int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    // Without a point from the event, the view manager's mouse position is used, and 0,0 if there
    // is no view manager.
    const vecT<float> point = p ? *p : viewMan ? viewMan->getMousePosition() : vecT<float>{};
    if (const int i = hitColumn(controlBar(), point); i >= 0)
        stepDescriptor(mControlDescriptors[static_cast<size_t>(i)], static_cast<float>(dy));
    else
    {
        // elementBar may refill mElementDescriptors, so it is called before they are indexed.
        const Bar bar = elementBar();
        if (const int j = hitColumn(bar, point); j >= 0)
            stepDescriptor(mElementDescriptors[static_cast<size_t>(j)], static_cast<float>(dy));
    }
    invalidate();
}

// --- menus ---

bool HB_ViewGraphicControl::contextMenu(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    // The source 0 given here comes back in handleMenuPerformed and leads to handleContextCommand;
    // the edit menu uses kEditMenuSource to stay apart from it.
    viewMan->getMainMenu(this, point, 0);
    if (mStack)
    {
        const int32_t addNew = viewMan->addNativeSubMenu(0, "Add New...", nullptr, false);
        // All entries share one command number; handleContextCommand passes on the title to tell
        // them apart, so the title is part of the command.
        for (const char* entry : kAddNewEntries)
            viewMan->addNativeMenuItem(addNew, graphicControlCommand(kAddNew, kKindStack), entry, nullptr, 0,
                                       nullptr);
        viewMan->addNativeMenuItem(0, graphicControlCommand(kNewFolder, kKindStack), "New Folder", nullptr, 0,
                                   nullptr);
        const int32_t graphics = viewMan->addNativeSubMenu(0, "Add Graphic", nullptr, false);
        viewMan->addGraphicMenu(graphics, graphicControlCommand(1, kKindGraphic));
    }
    viewMan->addNativeMenuItem(0, graphicControlCommand(kNewStack, kKindStack), "New Stack", nullptr, 0, nullptr);
    // A std::function because the lambda has to call itself to reach stacks nested below other
    // graphics.
    std::function<void(HB_Tree*)> listStacks = [&](HB_Tree* node)
    {
        for (; node; node = node->getNextSibling())
        {
            // The stack is converted to HB_Graphic* before it is stored as untyped data.
            // handleContextCommand casts back to exactly that type; another pointer type here
            // could yield a wrong address.
            if (auto* stack = dynamic_cast<HB_View_StackGraphic*>(node))
                viewMan->addNativeMenuItem(0, graphicControlCommand(kChooseStack, kKindStack), stack->getName(),
                                           nullptr, kNativeMenuCheckable | (stack == mStack ? kNativeMenuChecked : 0),
                                           static_cast<HB_Graphic*>(stack));
            listStacks(node->getFirstChild());
        }
    };
    listStacks(viewMan->getGraphicList());
    return viewMan->popUpMenu(0, 0) != 0;
}

// With popUp it starts a menu, fills it and shows it. Without, it only adds its entries to the
// menu being built and returns 1.
int32_t HB_ViewGraphicControl::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Called with false so that the base class adds its entries without showing a menu of its own.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    const int32_t attach = viewMan->addNativeSubMenu(0, "Attach NodeView", nullptr, false);
    // Lives on the stack, so a receiver may use it only during the broadcast. It carries the
    // current node view and the command that handleMenuPerformed recognises by kind and number 0.
    GraphicControlTypeRequest request{"NodeView", mClientNodeView, graphicControlCommand(0, kKindNodeView)};
    broadcastMessage(kFlagControl, kGraphicControlTypeItems, attach, &request);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_ViewGraphicControl::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                               const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    // Unsigned, so the shift fills with zeros and a number with its top bit set doesn't turn
    // negative.
    const auto code = static_cast<uint32_t>(item->id);
    const auto kind = static_cast<int32_t>(code & 0xFFFFu), number = static_cast<int32_t>(code >> 16);
    HB_STD::debugPrint("command %d %d", kind, number);
    if (source == 0) return handleContextCommand(point, item);
    if (source != kEditMenuSource) return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    if (kind == kKindStack) return 1;
    if (kind == kKindNodeView)
    {
        if (number == 0)
        {
            HB_STD::debugPrint("Yay! clientNodeView = (HB_View_NodeView*) inHB_MenuItem->data;");
            mClientNodeView = static_cast<HB_ViewControl*>(item->data);
        }
        invalidate();
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

int HB_ViewGraphicControl::handleContextCommand(vecT<float> point, const HB_NativeMenuEntry* item)
{
    const auto code = static_cast<uint32_t>(item->id);
    const auto kind = static_cast<int32_t>(code & 0xFFFFu), number = static_cast<int32_t>(code >> 16);
    // For these commands the number is a graphic slot. It matters only when no stack is set and
    // the graphic goes to the control itself.
    if (kind == kKindGraphic || (kind == kKindStack && number < 50))
    {
        addGraphicLayer(static_cast<HB_Graphic*>(item->data), number);
        return 1;
    }
    if (kind != kKindStack || number > kAddNew) return HB_ViewControl::handleMenuPerformed(point, 0, true, item);
    if (number == kNewStack)
        createStack();
    else if (number == kNewFolder)
        createFolder();
    else if (number == kChooseStack)
        setStack(dynamic_cast<HB_View_StackGraphic*>(static_cast<HB_Graphic*>(item->data)));
    else if (number == kAddNew)
        addFilterLayer(item->title);
    else
    {
        if (number > 100 && number < 200) mBlendMode = number - 100;
        invalidate();
    }
    return 1;
}

void HB_ViewGraphicControl::createStack()
{
    HB_STD::debugPrint("creating new StackGraphic");
    HB_ViewMan* viewMan = getViewMan();
    // A negative theme index is raised to 0 before it is used.
    auto* stack = new HB_View_StackGraphic(viewMan, std::max(0, viewMan->getSkin().getThemeIndex()));
    // The root folder must be in place before setStack, which sizes the workbench and hands its
    // root to the node view.
    stack->setWorkbench(new HB_View_StackFolder());
    // Adds the stack to the view manager's graphics, the list the context menu searches for stacks
    // to choose from.
    viewMan->addGraphic(stack);
    setStack(stack);
}

void HB_ViewGraphicControl::createFolder()
{
    HB_STD::debugPrint("creating new Folder");
    // addLayer uses mStack unchecked, so its callers have to make sure there is one.
    if (!mStack) return;
    auto* folder = new HB_View_StackFolder();
    folder->prepareCanvas(getViewMan(), getBounds());
    addLayer(folder);
}

void HB_ViewGraphicControl::addFilterLayer(const char* entry)
{
    HB_ViewMan* viewMan = getViewMan();
    const int theme = std::max(0, viewMan->getSkin().getThemeIndex());
    HB_Graphic* filter = nullptr;
    if (entry && std::strcmp(entry, "blur") == 0)
        filter = new HB_View_StackBlur(viewMan, theme);
    else if (entry && std::strcmp(entry, "hsv") == 0)
        filter = new HB_View_StackHSV(viewMan, theme);
    if (!filter) return;
    // Checked before the filter is registered with the view manager; up to then it belongs to this
    // method, which may delete it.
    if (!mStack)
    {
        delete filter; // nothing to put it in
        return;
    }
    viewMan->addGraphic(filter);
    addGraphicLayer(filter, 1);
}

// Puts the graphic into a new layer of the stack, or into the control's own graphic slot when
// there is no stack. A null graphic is ignored.
void HB_ViewGraphicControl::addGraphicLayer(HB_Graphic* graphic, int32_t slot)
{
    if (!graphic) return;
    HB_STD::debugPrint("setting EditGraphic: %s", graphic->getName());
    if (!mStack)
    {
        setGraphic(graphic, slot);
        return;
    }
    // Also covers adding the stack to itself and adding another stack that contains it at some
    // depth; both would draw in an endless loop.
    if (drawsStack(graphic, mStack))
    {
        HB_STD::debugPrint("refused: %s would draw the stack it is added to", graphic->getName());
        return;
    }
    auto* layer = new HB_View_StackImage();
    const HB_Rect frame = getBounds();
    layer->setGraphic(graphic, &frame);
    addLayer(layer);
}

// Needs a stack. Afterwards the new layer is the only one selected, so the next drag or bar entry
// acts on it; the others must be deselected before it is selected.
void HB_ViewGraphicControl::addLayer(HB_View_StackElement* layer)
{
    mStack->addElement(layer);
    redrawNodeView();
    layer->setStackController(this);
    if (HB_View_StackElement* root = mStack->getWorkbench()) root->deselectAll();
    layer->setSelected(true);
    invalidate();
}

// --- script ---

void HB_ViewGraphicControl::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    // Mode 0 writes no line, so a script without a blendMode property stands for it.
    if (!file || mBlendMode == 0) return;
    const char* name = mBlendMode > 0 && mBlendMode <= kMaxBlendMode ? kBlendModeNames[mBlendMode] : nullptr;
    // Declared outside the block because name may point to it until the line is written.
    char number[16];
    if (!name)
    {
        std::snprintf(number, sizeof number, "%d", mBlendMode); // read back as the same number
        name = number;
    }
    std::fprintf(file, "\nPROPERTY control='%s' name='blendMode' id='0' value='%s'", getName(), name);
}

void HB_ViewGraphicControl::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    if (file && mClientNodeView)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientNodeView' id='1' value='%s'", getName(),
                     mClientNodeView->getName());
}

// The base class sees every property first, then the two names written by outputControl and
// outputProperties are picked out. The id is not looked at for them.
void HB_ViewGraphicControl::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (!name || !value) return;
    if (std::strcmp(name, "blendMode") == 0)
        mBlendMode = findNameIndex(kBlendModeNames, value);
    else if (std::strcmp(name, "clientNodeView") == 0)
    {
        HB_ViewMan* viewMan = getViewMan();
        HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
        // Found by name in the tree below the root control, so the node view must already exist
        // when its line is read. If it isn't found, the pointer becomes null and an earlier
        // attachment is lost.
        mClientNodeView = controlOf(root ? HB_GuiObject::findByName(root, value) : nullptr);
        if (!mClientNodeView)
            std::printf("WOOOPS... %s wants clientNodeView %s, but it doesn't exist...\n", getName(), value);
    }
}
