/*
 * Keeps one visible range, mLower to mUpper, in step between the slider, its client views and the
 * bound parameters. A client and its slider point at each other, and connectClient() and
 * attachSlider() call one another to keep both ends of that link in agreement. A range arriving
 * through SetMinMax() is pinned, checked, stored and passed on to the clients other than its
 * originator. Zoom and scroll are a second form of the same range: sendZoomAndScroll() converts to
 * it, setParameterValue() back. positionOf() places bar and handles on the track, and valueAt() is
 * its inverse.
 */
#include "Controls/Sliders/HB_View_RangeSlider.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

const int32_t kFloatKinds[] = {1};
const int32_t kRangeSliderMeterKinds[] = {3};
const HB_PortDescriptor kRangePorts[HB_View_RangeSlider::kNumPorts] = {
    {0, "Min Value", 1, kFloatKinds}, {1, "Max Value", 1, kFloatKinds}, {2, "Zoom", 1, kFloatKinds},
    {3, "Scroll", 1, kFloatKinds},    {4, "Fixed Max", 1, kRangeSliderMeterKinds}, {5, "Fixed Bar", 1, kRangeSliderMeterKinds}};
const HB_Name32 kRangeColourNames[HB_View_RangeSlider::kNumColourSlots] = {"Background", "Border", "Value",
                                                                           "Bar", "Shade"};
const HB_Name32 kRangeGraphicNames[HB_View_RangeSlider::kNumGraphicSlots] = {"SliderBackground", "SliderMin",
                                                                             "SliderMax", "FixedMax"};
constexpr int32_t kNativeCheckedItem = 0x60000;

// Pointers appear in the log as the low 32 bits, as a hex word.
unsigned logWord(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

HB_Rect inset(const HB_Rect& r, float d)
{
    return {r.x + d, r.y + d, r.w - 2.f * d, r.h - 2.f * d};
}

} // namespace

// --- the client side ---

iRangeSliderClient::~iRangeSliderClient()
{
    // With add false, connectClient() returns before it asks the client for its range, so no range
    // function is called on an object whose derived part is already destroyed.
    if (mSlider) mSlider->connectClient(this, false);
}

void iRangeSliderClient::attachSlider(HB_View_RangeSlider* slider, bool attach)
{
    if (!attach)
    {
        HB_STD::debugPrint("disConnect!");
        // A detach from a slider that is no longer the current one is ignored, so a late call
        // cannot cut a newer link.
        if (mSlider == slider)
        {
            HB_STD::debugPrint("RangeSlider %X -> NULL", logWord(slider));
            mSlider = nullptr;
        }
        return;
    }
    HB_STD::debugPrint("inConnect! %X", logWord(slider));
    // A client has one slider at most. The old slider frees its slot and calls back with attach
    // false, which sets mSlider to null before the new pointer is stored.
    if (mSlider && mSlider != slider)
    {
        HB_STD::debugPrint("disconnecting");
        mSlider->connectClient(this, false);
    }
    HB_STD::debugPrint("RangeSlider %X", logWord(mSlider));
    mSlider = slider;
}

void iRangeSliderClient::notifySlider(float lower, float upper)
{
    if (mSlider) mSlider->SetMinMax(this, lower, upper);
}

// --- construction ---

HB_ViewControl* HB_View_RangeSlider::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_RangeSlider(viewMan, bounds);
}

HB_View_RangeSlider::HB_View_RangeSlider(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("RangeSlider");
    setup(0, kNumPorts, kRangePorts, 0, nullptr, kNumColourSlots, kRangeColourNames, kNumGraphicSlots,
          kRangeGraphicNames, true);
    setWheelEnabled(true);
}

HB_View_RangeSlider::~HB_View_RangeSlider()
{
    // Clears mSlider in each client; otherwise a client that outlives the slider would call a dead
    // object from its destructor or from notifySlider().
    for (iRangeSliderClient*& client : mClients)
        if (client) std::exchange(client, nullptr)->attachSlider(this, false);
}

// --- clients ---

bool HB_View_RangeSlider::isClient(const iRangeSliderClient* client) const
{
    // The null test matters: free slots hold null, so the search alone would report a null client
    // as connected.
    return client && std::find(mClients.begin(), mClients.end(), client) != mClients.end();
}

int HB_View_RangeSlider::getClientCount() const
{
    return static_cast<int>(
        std::count_if(mClients.begin(), mClients.end(), [](auto* c) { return c != nullptr; }));
}

void HB_View_RangeSlider::connectClient(iRangeSliderClient* client, bool add)
{
    if (!client) return;
    // Removal comes first even when adding, so a client never takes two slots.
    for (iRangeSliderClient*& slot : mClients)
        if (slot == client)
        {
            slot = nullptr;
            client->attachSlider(this, false);
        }
    if (!add) return;
    auto free = std::find(mClients.begin(), mClients.end(), nullptr);
    if (free == mClients.end()) return;
    *free = client;
    client->attachSlider(this, true);
    // The newest client's limits replace the former ones and have to be read before mUpper takes
    // mUpperLimit. Connecting resets the view to the whole range.
    takeRangesFrom(client);
    mLower = 0.f;
    mUpper = mUpperLimit;
    invalidate();
}

void HB_View_RangeSlider::takeRangesFrom(iRangeSliderClient* client)
{
    const float end = client->getRangeEnd();
    mLowerLimit = 0.f;
    mMinimumSpan = client->getMinimumSpan();
    // Both values leave room for the minimum span: an end of 100 with a span of 5 gives 95 as the
    // lower handle's highest value and 5 as the upper handle's lowest.
    mLowerHandleMax = end - mMinimumSpan;
    mUpperHandleMin = mMinimumSpan;
    mUpperLimit = end;
}

void HB_View_RangeSlider::tellClients(const iRangeSliderClient* except)
{
    for (iRangeSliderClient* client : mClients)
        if (client && client != except) client->setVisibleRange(mLower, mUpper);
}

// --- the range ---

void HB_View_RangeSlider::sendOn(int port, float v)
{
    setAndSendParameterValue(port, &v);
}

void HB_View_RangeSlider::SetMinMax(iRangeSliderClient* originator, float lower, float upper)
{
    // -1 stands for no pin. A pin at 80 turns a request for 85 to 120 into 80 to 80.
    if (mPinnedUpper != -1.f)
    {
        upper = mPinnedUpper;
        if (lower > mPinnedUpper)
        {
            HB_STD::debugPrint("inMinValue > rightHandleFixed %.7f %.7f", lower, mPinnedUpper);
            lower = mPinnedUpper;
        }
    }
    // A client's range may have changed since it connected, so its limits are read again before
    // the checks.
    if (isClient(originator)) takeRangesFrom(originator);
    const HB_parameter* lowerInfo = getParamInfo(kPortMin);
    const HB_parameter* upperInfo = getParamInfo(kPortMax);
    // With both parameters bound their limits decide, and a request outside is refused whole
    // instead of being trimmed: for limits 0 to 1, a request of 0.2 to 1.1 sends nothing and keeps
    // the old range.
    if (lowerInfo && upperInfo)
    {
        if (lower < lowerInfo->minValue || upper > upperInfo->maxValue)
        {
            HB_STD::debugPrint("HB_View_RangeSlider::SetMinMax not in Range...");
            return;
        }
        sendOn(kPortMin, lower);
        sendOn(kPortMax, upper);
        mLower = lower;
        mUpper = upper;
        tellClients(originator);
        invalidate();
        return;
    }
    // Without the parameters an overshooting range is pushed back at its present width, not the
    // requested one. With limits 0 to 100 and 20 to 50 shown, -10 to 20 becomes 0 to 30, and 80 to
    // 110 becomes 70 to 100.
    const float width = mUpper - mLower;
    if (lower < mLowerLimit)
    {
        lower = mLowerLimit;
        upper = mLowerLimit + width;
    }
    if (upper > mUpperLimit)
    {
        upper = mUpperLimit;
        lower = mUpperLimit - width;
    }
    // Catches what pushing back cannot solve: a width of 80 after the limit shrank to 50 gives -30
    // to 50 and is refused. NaN makes the comparisons false, hence the finite test.
    if (lower < 0.f || upper > mUpperLimit || !std::isfinite(lower) || !std::isfinite(upper))
    {
        HB_STD::debugPrint(
            "HB_View_RangeSlider::SetMinMax not in Range... !(paramInfoUpper && paramInfoLower)");
        return;
    }
    mLower = lower;
    mUpper = upper;
    tellClients(originator);
    invalidate();
}

void HB_View_RangeSlider::sendZoomAndScroll()
{
    const HB_parameter* zoomInfo = getParamInfo(kPortZoom);
    const HB_parameter* scrollInfo = getParamInfo(kPortScroll);
    if (!zoomInfo || !scrollInfo) return;
    const double T = static_cast<double>(mUpperLimit) - mLowerLimit;
    if (!(T > 0.01))
        return; // a collapsed total range has no zoom: nothing is sent rather than a division by it
    // Squeezing by k and adding 0.01 keeps visible above zero even when both ends meet, while the
    // full range still gives T and zoom 0. For T = 100 and 25 to 75: a = 24.9975, b = 74.9925,
    // visible = 50.005, zoom just under 1 and position 0.5.
    const double k = (T - 0.01) / T;
    const double a = k * mLower;
    const double b = k * mUpper;
    const double visible = b + 0.01 - a;
    if (!(visible > 0.0)) return;
    const double zoom = std::log2(T / visible);
    const double rest = T - visible;
    // At full view there is nothing to scroll and the quotient would be 0 / 0; the tolerance also
    // catches rounding left over in T - visible.
    const double position = std::fabs(rest) <= T * 1e-9 ? 0.0 : a / rest;
    // The parameter's maximum stands for 20 octaves: with a maximum of 1, one octave is sent as
    // 0.05.
    const float zoomValue = static_cast<float>(zoom * zoomInfo->maxValue * 0.05);
    const float scrollValue =
        static_cast<float>(scrollInfo->minValue + (scrollInfo->maxValue - scrollInfo->minValue) * position);
    // While the flag is up, setParameterValue() derives no range from zoom or scroll; after the
    // first of the two it would mix the new zoom with the old scroll.
    mSending = true;
    sendOn(kPortZoom, zoomValue);
    sendOn(kPortScroll, scrollValue);
    mSending = false;
}

// --- ports ---

bool HB_View_RangeSlider::connectParameterPort(int i, const HB_parameter* parameter)
{
    // The base class binds first, because getValue() below reads the port just connected. A null
    // parameter leaves limits and range alone.
    const bool connected = HB_ViewControl::connectParameterPort(i, parameter);
    if (!parameter) return connected;
    if (i == kPortMin)
    {
        mLowerLimit = parameter->minValue;
        mLowerHandleMax = parameter->maxValue;
        mLower = getValue(kPortMin);
    }
    else if (i == kPortMax)
    {
        mUpperHandleMin = parameter->minValue;
        mUpperLimit = parameter->maxValue;
        mUpper = getValue(kPortMax);
    }
    return connected;
}

void HB_View_RangeSlider::setParameterValue(int i, const void* value)
{
    HB_ViewControl::setParameterValue(i, value);
    if (!value) return;
    const float v = *static_cast<const float*>(value);
    if (i == kPortMin) mLower = v;
    if (i == kPortMax) mUpper = v;
    if (i == kPortMin || i == kPortMax) invalidate();
    if ((i != kPortZoom && i != kPortScroll) || mSending) return;
    const HB_parameter* p = getParamInfo(i);
    if (!p || !std::isfinite(v)) return;
    if (i == kPortZoom)
    {
        const float scale = p->maxValue * 0.05f;
        if (scale == 0.f) return; // a zoom parameter without range carries no octaves
        mZoom = v / scale;
    }
    else
    {
        const float range = p->maxValue - p->minValue;
        if (range == 0.f) return;
        mScroll = (v - p->minValue) / range;
    }
    // Undoes sendZoomAndScroll(), without its 0.01. Zoom and scroll are both kept in members, so a
    // value on either port is enough to rebuild the range. Zoom 1 and scroll 0.5 over a span of
    // 100 give e = 0.5, lower 25 and upper 75.
    const float e = std::exp2(-mZoom);
    const float S = span();
    mLower = (1.f - e) * mScroll * S;
    mUpper = (e + (1.f - e) * mScroll) * S;
    invalidate();
}

float HB_View_RangeSlider::lowerNow()
{
    return getParamInfo(kPortMin) ? getValue(kPortMin) : mLower;
}

float HB_View_RangeSlider::upperNow()
{
    return getParamInfo(kPortMax) ? getValue(kPortMax) : mUpper;
}

// --- geometry ---

float HB_View_RangeSlider::trackLength() const
{
    const HB_Rect& b = getBounds();
    // A handle's depth is left free at each end, so that both handles stay inside the bounds at
    // the limits: 120 with 10 per handle leaves 100.
    return (mVertical ? b.h : b.w) - 2.f * mTriangleHeight;
}

// Values are placed from the lower limit, so a range that does not start at 0 stays on the track.
float HB_View_RangeSlider::positionOf(float v) const
{
    const HB_Rect& b = getBounds();
    const float S = span();
    const float t = S > 0.f ? (v - mLowerLimit) / S : 0.f;
    const float L = trackLength();
    // Upright sliders run upwards while y runs down, hence 1 - t. From y 0 with height 120, handle
    // 10 and limits 0 to 1, the value 0.25 lands at 10 + 75 = 85.
    return mVertical ? b.y + mTriangleHeight + L * (1.f - t) : b.x + mTriangleHeight + L * t;
}

float HB_View_RangeSlider::valueAt(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    const float L = trackLength();
    // A track without length has no positions to tell apart. Otherwise y 85 in the example of
    // positionOf() gives 0.25 back; the result is not clamped, so a point beyond the track yields
    // a value outside the limits.
    if (L <= 0.f) return mLowerLimit;
    const float t = mVertical ? 1.f - (p.y - b.y - mTriangleHeight) / L : (p.x - b.x - mTriangleHeight) / L;
    return mLowerLimit + t * span();
}

HB_Rect HB_View_RangeSlider::getBarRect() const
{
    const HB_Rect& b = getBounds();
    const float lo = positionOf(mLower), hi = positionOf(mUpper);
    if (mVertical) return {b.x, hi, b.w, lo - hi};
    return {lo, b.y, hi - lo, b.h};
}

HB_Rect HB_View_RangeSlider::getMaxHandleRect() const
{
    const HB_Rect& b = getBounds();
    const float at = positionOf(mUpper);
    // The handles lie outside the bar, this one beyond mUpper and the other before mLower, so they
    // do not cover each other even when the range is empty.
    if (mVertical) return {b.x, at - mTriangleHeight, b.w, mTriangleHeight};
    return {at, b.y, mTriangleHeight, b.h};
}

HB_Rect HB_View_RangeSlider::getMinHandleRect() const
{
    const HB_Rect& b = getBounds();
    const float at = positionOf(mLower);
    if (mVertical) return {b.x, at, b.w, mTriangleHeight};
    return {at - mTriangleHeight, b.y, mTriangleHeight, b.h};
}

// --- drawing ---

// The right angle sits at the handle's corner on its value position, one leg along that position.
void HB_View_RangeSlider::drawTriangle(HB_Context* context, const HB_Rect& r, bool upper)
{
    HB_Colour* colour = getColour(kColourValue);
    if (!colour) return;
    std::vector<vec2> path;
    if (mVertical)
    {
        const float edge = upper ? r.y + r.h : r.y; // the value position
        const float tip = upper ? r.y : r.y + r.h;
        const float side = mFlipTriangles ? r.x : r.x + r.w;
        const float other = mFlipTriangles ? r.x + r.w : r.x;
        path = {{side, edge}, {other, edge}, {side, tip}};
    }
    else
    {
        const float edge = upper ? r.x : r.x + r.w;
        const float tip = upper ? r.x + r.w : r.x;
        const float side = mFlipTriangles ? r.y + r.h : r.y;
        const float other = mFlipTriangles ? r.y : r.y + r.h;
        path = {{edge, side}, {edge, other}, {tip, side}};
    }
    context->setColour(colour);
    context->fillPath(path);
}

void HB_View_RangeSlider::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        context->strokeRect(inset(b, 0.5f), 1.f);
    }
    const HB_Rect bar = getBarRect();
    if (HB_Colour* c = getColour(kColourShade))
    {
        context->setColour(c);
        // Low values are at the bottom when upright, so before is the area below the bar there.
        // Both areas include the ground under the handles, which are painted later.
        const HB_Rect before = mVertical ? HB_Rect{b.x, bar.y + bar.h, b.w, b.y + b.h - (bar.y + bar.h)}
                                         : HB_Rect{b.x, b.y, bar.x - b.x, b.h};
        const HB_Rect after = mVertical ? HB_Rect{b.x, b.y, b.w, bar.y - b.y}
                                        : HB_Rect{bar.x + bar.w, b.y, b.x + b.w - (bar.x + bar.w), b.h};
        if (before.w > 0.f && before.h > 0.f) context->fillRect(before);
        if (after.w > 0.f && after.h > 0.f) context->fillRect(after);
    }
    if (HB_Colour* c = getColour(kColourBar))
    {
        context->setColour(c);
        context->fillRect(bar);
    }
    HB_ViewMan* viewMan = getViewMan();
    const bool focused = viewMan && viewMan->getKeyFocusControl() == this && viewMan->isKeyControlEnabled();
    const HB_Rect lowerHandle = getMinHandleRect(), upperHandle = getMaxHandleRect();
    if (focused && (mActivePart == kActiveLower || mActivePart == kActiveBar))
    {
        context->setRGBA(1.f, 1.f, 1.f, 0.25f);
        context->strokeRect(lowerHandle, 1.f);
    }
    if (HB_Graphic* g = getGraphic(kGraphicMin))
        g->draw(context, lowerHandle, nullptr, nullptr, 1.f, 0.f, 1.f);
    else
        drawTriangle(context, lowerHandle, false);
    if (focused && (mActivePart == kActiveUpper || mActivePart == kActiveBar))
    {
        context->setRGBA(1.f, 1.f, 1.f, 0.25f);
        context->strokeRect(upperHandle, 1.f);
    }
    // A pinned upper end has a picture of its own; without one the normal picture or the triangle
    // is used.
    HB_Graphic* fixed = mPinnedUpper >= 0.f ? getGraphic(kGraphicFixedMax) : nullptr;
    if (HB_Graphic* g = fixed ? fixed : getGraphic(kGraphicMax))
        g->draw(context, upperHandle, nullptr, nullptr, 1.f, 0.f, 1.f);
    else
        drawTriangle(context, upperHandle, true);
    if (getEditFlags() & kEditMode)
    {
        context->setRGBA(1.f, 0.5f, 0.f, 0.5f);
        context->strokeRect(inset(upperHandle, 1.f), 2.f);
        context->strokeRect(inset(lowerHandle, 1.f), 2.f);
        context->setRGBA(0.f, 1.f, 1.f, 0.5f);
        context->strokeRect(inset(bar, 1.f), 2.f);
    }
}

// --- script ---

int HB_View_RangeSlider::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the front of the array and the seven entries here follow, so the
    // caller's array needs room for both.
    int n = HB_ViewControl::getPropertyDescriptors(d);
    d[n++] = describe("triangle Height", kFloat, nullptr, &mTriangleHeight, 3.f, 16.f, 6.f, 1.f);
    d[n++] = describe("Glue Distance", kFloat, nullptr, &mGlueDistance, 3.f, 24.f, 6.f, 1.f);
    d[n++] = describe("Vertical", kBoolean, nullptr, &mVertical, 0.f, 1.f, 1.f, 1.f);
    d[n++] = describe("Flip Triangles", kBoolean, nullptr, &mFlipTriangles, 0.f, 1.f, 0.f, 0.f);
    d[n++] = describe("Drag Middle", kBoolean, nullptr, &mDragMiddle, 0.f, 1.f, 0.f, 0.f);
    d[n++] = describe("Slidable", kBoolean, nullptr, &mSlidable, 0.f, 1.f, 0.f, 0.f);
    d[n++] = describe("Is Scrollbar", kBoolean, nullptr, &mIsScrollbar, 0.f, 1.f, 0.f, 0.f);
    return n;
}

void HB_View_RangeSlider::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    if (!file) return;
    for (int i = 0; i < kMaxClients; ++i)
    {
        // Clients are saved by name, so one that is not a view control is left out. The id is the
        // slot number; for clients setProperty() ignores it and fills the first free slot.
        auto* control = dynamic_cast<HB_ViewControl*>(mClients[static_cast<size_t>(i)]);
        if (!control) continue;
        HB_STD::debugPrint("Name %d %s", i, control->getName());
        std::fprintf(file, "\nPROPERTY control='%s' name='client' id='%d' value='%s'", getName(), i,
                     control->getName());
    }
}

void HB_View_RangeSlider::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    // The name is looked up in the present tree. A control that is found but is no client ends the
    // matter here; a name not found goes on to the base class.
    if (name && value && root && std::strcmp(name, "client") == 0)
        if (auto* control = dynamic_cast<HB_ViewControl*>(root->findByName(value)))
        {
            if (auto* client = dynamic_cast<iRangeSliderClient*>(control))
                connectClient(client, true);
            else
                HB_STD::debugPrint(
                    "NULL -> iRangeSliderClient* client = dynamic_cast<iRangeSliderClient*>( inClient );");
            return;
        }
    HB_ViewControl::setProperty(name, id, value);
}

// --- the GUI editor's menu ---

void HB_View_RangeSlider::addEditMenuItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return;
    const int32_t menu = viewMan->addNativeSubMenu(parent, "Range Slider Clients", nullptr, false);
    int visited = 0, found = 0;
    // Walks the tree without recursion: the inner loop follows a chain of siblings and puts each
    // first child on the stack. That happens before the control test, so the children of a node
    // that is no control are still reached.
    std::vector<HB_Tree*> stack{root};
    while (!stack.empty())
    {
        HB_Tree* node = stack.back();
        stack.pop_back();
        for (; node; node = node->getNextSibling())
        {
            if (HB_Tree* child = node->getFirstChild()) stack.push_back(child);
            auto* control = controlOf(node);
            if (!control) continue;
            ++visited;
            auto* client = dynamic_cast<iRangeSliderClient*>(control);
            if (!client || (control->getEditFlags() & kEditDisposal)) continue;
            ++found;
            // The control is passed as HB_ViewControl*, the type handleMenuPerformed() casts back
            // to before it asks for the client interface; a pointer of the client type here would
            // make that cast wrong.
            viewMan->addNativeMenuItem(menu, kClientItem, control->getName(), nullptr,
                                       isClient(client) ? kNativeCheckedItem : 0, control);
        }
    }
    HB_STD::debugPrint("RangeSlider_MenuMaker visitied %d controls, found %d sliders", visited, found);
}

int HB_View_RangeSlider::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                             const HB_NativeMenuEntry* item)
{
    if (source != kEditMenuSource || !chosen || !item || item->id != kClientItem)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    auto* client = dynamic_cast<iRangeSliderClient*>(static_cast<HB_ViewControl*>(item->data));
    if (client) connectClient(client, !isClient(client));
    return 1;
}
