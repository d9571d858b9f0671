/*
 * Shows a pad of handles, each placed by an X and a Y parameter, and turns mouse input into values
 * for them. Positions, states and focus are read back from the connected parameters when needed;
 * mFocusedIndex stands in where no focus parameter is connected. A press picks a handle, focuses
 * it and records pointer, position and values, and the drag works from that record until release.
 * Drag and double click both write through setHandleValues, which also fills the info display.
 * Painting and hit testing share one order, so the handle on top is tried first.
 */
#include "Controls/Generic/XY/HB_View_MultiXY.h"

#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Graphics/HB_Shape.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// The port descriptors keep pointers to these arrays, so they must live as long as the tables.
const int32_t kMultiXYIntegerKinds[] = {0};
const int32_t kMultiXYFloatKinds[] = {1};
const int32_t kMultiXYComplexKinds[] = {4};

// The slot and port names count handles from 1; made once, as static class data.
struct MultiXYTables
{
    HB_PortDescriptor ports[HB_View_MultiXY::kNumPorts] = {};
    HB_Name32 colours[HB_View_MultiXY::kHandles] = {};
    HB_Name32 graphics[HB_View_MultiXY::kNumGraphics] = {"Background", "Background Focused"};
    MultiXYTables()
    {
        const auto port = [this](int i, const char* name, const int32_t* kinds)
        {
            ports[i].index = i;
            std::snprintf(ports[i].name, sizeof ports[i].name, "%s", name);
            ports[i].numKinds = 1;
            ports[i].kinds = kinds;
        };
        port(0, "FocusedXY", kMultiXYIntegerKinds);
        char name[32];
        for (int n = 1; n <= HB_View_MultiXY::kHandles; ++n)
        {
            // Ports run 0 for the focus, 1..8 for the states, then X and Y in pairs: handle 1 has
            // 9 and 10, handle 8 has 23 and 24. Names count from 1, while the methods below count
            // handles from 0.
            std::snprintf(name, sizeof name, "XY %d State", n);
            port(n, name, kMultiXYIntegerKinds);
            std::snprintf(name, sizeof name, "XY %d X", n);
            port(8 + 2 * n - 1, name, kMultiXYFloatKinds);
            std::snprintf(name, sizeof name, "XY %d Y", n);
            port(8 + 2 * n, name, kMultiXYFloatKinds);
            std::snprintf(colours[n - 1], sizeof colours[n - 1], "XY %d Colour", n);
            // Two backgrounds come first, so the graphic of handle 1 has index 2.
            std::snprintf(graphics[1 + n], sizeof graphics[1 + n], "XY %d Handle", n);
        }
        port(HB_View_MultiXY::kPortContextMenu, "Context Menu", kMultiXYComplexKinds);
        port(HB_View_MultiXY::kPortCommand, "Command", kMultiXYComplexKinds);
    }
};

const MultiXYTables& multiXYTables()
{
    static const MultiXYTables tables;
    return tables;
}

// Rounded half away from zero; a NaN is not 0.
bool roundsToZero(float v)
{
    return !std::isnan(v) && std::round(v) == 0.f;
}

std::string upper(const char* text)
{
    std::string s = text ? text : "";
    // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmedStem(std::string s)
{
    while (!s.empty() && (s.back() == '_' || s.back() == ' ')) s.pop_back();
    return s;
}

bool allOf(const std::string& s, int (*test)(int))
{
    // True for an empty string as well; pairTitle calls it with at least one character left.
    return std::all_of(s.begin(), s.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

std::string signedMagnitude(float v)
{
    char text[32];
    // Sign first, then at least two digits before the point: -3.5 becomes "-03.5" and 12 becomes
    // "+12.0".
    std::snprintf(text, sizeof text, "%c%04.1f", v < 0.f ? '-' : '+', static_cast<double>(std::fabs(v)));
    return text;
}

} // namespace

HB_ViewControl* HB_View_MultiXY::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_MultiXY(viewMan, bounds);
}

HB_View_MultiXY::HB_View_MultiXY(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    mAllowHandleDrag.fill(true);
    const MultiXYTables& t = multiXYTables();
    setNumberedName("MultiXY");
    setup(0, kNumPorts, t.ports, 0, nullptr, kHandles, t.colours, kNumGraphics, t.graphics, false);
}

// The descriptors point straight at the members, so they hold for the life of this control. The
// caller's array needs room for three entries plus one per handle.
int HB_View_MultiXY::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = {kFloat, "Handle Radius", nullptr, &mHandleRadius, 2.f, 100.f, 10.f, 1.f};
    d[n++] = {kFloat, "Border Offset", nullptr, &mBorderOffset, 0.f, 100.f, 0.f, 1.f};
    d[n++] = {kBoolean, "Allow Disable", nullptr, &mAllowDisable, 0.f, 1.f, 0.f, 1.f};
    for (int i = 0; i < kHandles; ++i)
    {
        d[n] = {kBoolean, "", nullptr, &mAllowHandleDrag[static_cast<size_t>(i)], 0.f, 1.f, 1.f, 1.f};
        std::snprintf(d[n].name, sizeof d[n].name, "Allow Handle Drag %d", i + 1);
        ++n;
    }
    return n;
}

// Null when no parameter is connected to the port. State and focus are read as float too, although
// their ports are declared with the integer kind.
const float* HB_View_MultiXY::valueOf(int port)
{
    return getParamInfo(port) ? static_cast<const float*>(getPortParameterValue(port)) : nullptr;
}

// The order of the tests decides. Without both X and Y the handle is absent, whatever its state
// says. A state rounding to 0 disables it if mAllowDisable is set and otherwise highlights it; a
// missing state parameter never counts as off.
int32_t HB_View_MultiXY::getHandleState(int handle)
{
    if (!valueOf(xPort(handle)) || !valueOf(yPort(handle))) return kStateAbsent;
    const float* state = valueOf(statePort(handle));
    const bool off = state && roundsToZero(*state);
    if (off && mAllowDisable) return kStateDisabled;
    const float* focused = valueOf(kPortFocused);
    if ((focused && *focused == static_cast<float>(handle)) || off) return kStateHighlighted;
    return kStateNormal;
}

// Centre relative to the pad's top left corner, so callers add the bounds. The margin keeps the
// circle inside: radius 10, no border offset and width 220 put an X share of 0.25 at 10 + 200 *
// 0.25 = 60. Y is flipped, with the maximum at the top. An empty range counts as share 0.
vecT<float> HB_View_MultiXY::getHandlePosition(int handle)
{
    const HB_Rect& b = getBounds();
    const HB_parameter* px = getParamInfo(xPort(handle));
    const HB_parameter* py = getParamInfo(yPort(handle));
    const float* x = valueOf(xPort(handle));
    const float* y = valueOf(yPort(handle));
    if (!px || !py || !x || !y) return {0.f, 0.f};
    const float e = mBorderOffset + mHandleRadius;
    const float u = px->maxValue != px->minValue ? (*x - px->minValue) / (px->maxValue - px->minValue) : 0.f;
    const float v = py->maxValue != py->minValue ? (*y - py->minValue) / (py->maxValue - py->minValue) : 0.f;
    return {e + (b.w - 2.f * e) * u, e + (b.h - 2.f * e) * (1.f - v)};
}

std::vector<int> HB_View_MultiXY::getDrawOrder()
{
    const float* focused = valueOf(kPortFocused);
    std::vector<std::pair<int, int32_t>> list;
    for (int i = 0; i < kHandles; ++i)
    {
        const int32_t state = getHandleState(i);
        if (state == kStateAbsent) continue;
        // The focused handle ranks as highlighted here even when it is disabled.
        list.emplace_back(i, focused && *focused == static_cast<float>(i) ? kStateHighlighted : state);
    }
    // Back to front: higher state values later, and within one state lower handles later. Three
    // normal handles come out as 2, 1, 0, so handle 0 is painted on top. This leans on the numeric
    // order of the state constants.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b)
                     { return a.second != b.second ? a.second < b.second : a.first > b.first; });
    std::vector<int> order;
    for (const auto& entry : list) order.push_back(entry.first);
    return order;
}

int HB_View_MultiXY::findHandle(vecT<float> p, bool draggableOnly)
{
    const HB_Rect& b = getBounds();
    const std::vector<int> order = getDrawOrder();
    float best = 1000.f;
    int found = -1;
    // Walks from the top handle down. A pointer within the radius ends the search at once, so a
    // direct hit beats a near miss on a handle above it. Otherwise the closest centre within
    // kNearShare radii is kept.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        // Locked handles are passed over, so one lying beneath can still be grabbed. Disabled ones
        // are returned, and callers must test for them.
        if (draggableOnly && !mAllowHandleDrag[static_cast<size_t>(*it)]) continue;
        const vecT<float> c = getHandlePosition(*it);
        const float d = std::hypot(p.x - (b.x + c.x), p.y - (b.y + c.y));
        if (d <= mHandleRadius) return *it;
        if (d < best && d < kNearShare * mHandleRadius)
        {
            best = d;
            found = *it;
        }
    }
    return found;
}

void HB_View_MultiXY::focusHandle(int handle)
{
    if (handle < 0 || handle >= kHandles || !mAllowHandleDrag[static_cast<size_t>(handle)]) return;
    mFocusedIndex = handle;
    const float v = static_cast<float>(handle);
    if (getParamInfo(kPortFocused)) setAndSendParameterValue(kPortFocused, &v);
}

// With a single handle on the pad, a press that misses it or opens the menu still focuses it. A
// disabled handle counts as present.
void HB_View_MultiXY::focusSingleHandle()
{
    int present = -1, count = 0;
    for (int i = 0; i < kHandles; ++i)
        if (getHandleState(i) != kStateAbsent) present = i, ++count;
    if (count == 1) focusHandle(present);
}

// "PAN 12" gives "PAN" and "12"; a name without final digits comes back whole with an empty
// number.
std::pair<std::string, std::string> HB_View_MultiXY::splitTrailingNumber(const std::string& name)
{
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == name.size()) return {name, ""};
    return {trimmedStem(name.substr(0, digits)), name.substr(digits)};
}

std::string HB_View_MultiXY::pairTitle(const char* xName, const char* yName)
{
    const std::string nx = upper(xName), ny = upper(yName);
    const auto [stemX, numberX] = splitTrailingNumber(nx);
    const auto [stemY, numberY] = splitTrailingNumber(ny);
    // Equal numbers are written once at the end: "Pan 1" and "Width 1" become "PAN/WIDTH 1".
    if (!numberX.empty() && numberX == numberY) return stemX + "/" + stemY + " " + numberX;
    size_t n = 0;
    while (n < nx.size() && n < ny.size() && nx[n] == ny[n]) ++n;
    // A shared beginning is written once if the rests are both letters or both digits: "Pan X" and
    // "Pan Y" become "PAN X/Y", "Osc1" and "Osc2" become "OSC 1/2". When one name is the start of
    // the other, the plain join below is used.
    if (n > 0 && n < nx.size() && n < ny.size())
    {
        const std::string restX = nx.substr(n), restY = ny.substr(n);
        if ((allOf(restX, std::isalpha) && allOf(restY, std::isalpha)) ||
            (allOf(restX, std::isdigit) && allOf(restY, std::isdigit)))
            return trimmedStem(nx.substr(0, n)) + " " + restX + "/" + restY;
    }
    return nx + "/" + ny;
}

std::string HB_View_MultiXY::pairValueText(float x, float y)
{
    return signedMagnitude(x) + "/" + signedMagnitude(y);
}

void HB_View_MultiXY::setHandleValues(int handle, std::pair<float, float> xy)
{
    const HB_parameter* px = getParamInfo(xPort(handle));
    const HB_parameter* py = getParamInfo(yPort(handle));
    if (!px || !py) return;
    // Whole numbers normally, hundredths in a fine drag. mFineDrag keeps its value after release,
    // so mDragging is tested with it; a double click thus gets whole numbers.
    const float w = mDragging && mFineDrag ? 100.f : 1.f;
    const auto fit = [w](float v, const HB_parameter* p)
    {
        // clamp would let a NaN through. One can arise in a drag when the margins use up the whole
        // pad and the share becomes 0 / 0.
        v = std::isnan(v) ? p->minValue : std::clamp(v, p->minValue, p->maxValue);
        return std::round(v * w) / w;
    };
    const float x = fit(xy.first, px), y = fit(xy.second, py);
    setAndSendParameterValue(xPort(handle), &x);
    setAndSendParameterValue(yPort(handle), &y);
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!record) return;
    record->setTitle(pairTitle(px->shortName, py->shortName).c_str());
    record->setValueText(pairValueText(x, y).c_str());
    viewMan->commitInfoDisplayRecord(0, 1);
}

bool HB_View_MultiXY::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (modifiers & kModifierContext)
    {
        focusSingleHandle();
        return createAndExecContextMenu(p, modifiers);
    }
    const int handle = findHandle(*p, true);
    if (handle < 0)
    {
        focusSingleHandle();
        invalidate();
        return true;
    }
    // A press on a disabled handle is consumed without moving the focus or starting a drag.
    if (getHandleState(handle) == kStateDisabled)
    {
        invalidate();
        return true;
    }
    focusHandle(handle);
    mFineDrag = (modifiers & kModifierFine) != 0;
    mDragHandle = handle;
    // Together with the pointer and the values this is the fixed reference for the whole drag;
    // applyDrag never updates it, so rounding errors do not add up.
    mHandleAtPress = getHandlePosition(handle);
    mPointerAtPress = *p;
    const float* x = valueOf(xPort(handle));
    const float* y = valueOf(yPort(handle));
    mValuesAtPress = {x ? *x : 0.f, y ? *y : 0.f};
    mDragging = true;
    invalidate();
    return true;
}

// False just when no drag is running. If a parameter was disconnected meanwhile, nothing is sent.
bool HB_View_MultiXY::applyDrag(vecT<float> p)
{
    if (!mDragging) return false;
    const HB_parameter* px = getParamInfo(xPort(mDragHandle));
    const HB_parameter* py = getParamInfo(yPort(mDragHandle));
    if (!px || !py) return true;
    std::pair<float, float> xy;
    // A fine drag moves 0.01 units per pixel whatever the range: 50 px to the right add 0.5. Y is
    // subtracted because screen Y grows downwards.
    if (mFineDrag)
        xy = {mValuesAtPress.first + (p.x - mPointerAtPress.x) * 0.01f,
              mValuesAtPress.second - (p.y - mPointerAtPress.y) * 0.01f};
    else
    {
        // Keep the grab offset between the pointer and the handle's centre.
        const HB_Rect& b = getBounds();
        const float e = mBorderOffset + mHandleRadius;
        const float hx = p.x - (mPointerAtPress.x - mHandleAtPress.x);
        const float hy = p.y - (mPointerAtPress.y - mHandleAtPress.y);
        // The inverse of getHandlePosition. With margin 10 and width 220, a handle centre dragged
        // to 60 gives (60 - 10) / 200 = 0.25, which is 25 in a range of 0..100. Shares outside
        // 0..1 are left to the clamp in setHandleValues.
        const float u = (hx - e) / (b.w - 2.f * e), v = (hy - e) / (b.h - 2.f * e);
        xy = {px->minValue + (px->maxValue - px->minValue) * u, py->minValue + (py->maxValue - py->minValue) * (1.f - v)};
    }
    setHandleValues(mDragHandle, xy);
    invalidate();
    return true;
}

bool HB_View_MultiXY::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    applyDrag(*p);
    return false;
}

void HB_View_MultiXY::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // The last move must come before mDragging is cleared, since applyDrag and the fine rounding
    // both depend on it.
    if (p) applyDrag(*p);
    mDragging = false;
}

void HB_View_MultiXY::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const int handle = findHandle(*p, true);
    if (handle < 0 || getHandleState(handle) == kStateDisabled) return;
    // Undo is recorded before the values change. Both parameters exist here, as findHandle does
    // not return absent handles.
    addParameterUndo(xPort(handle));
    addParameterUndo(yPort(handle));
    focusHandle(handle);
    setHandleValues(handle, {getParamInfo(xPort(handle))->defaultValue, getParamInfo(yPort(handle))->defaultValue});
}

// A connected focus parameter overrides the stored index, so outside changes are picked up. The
// result can lie outside 0..7, and callers have to allow for that.
int HB_View_MultiXY::currentFocus()
{
    if (const float* focused = valueOf(kPortFocused))
        mFocusedIndex = static_cast<int>(std::round(*focused));
    return mFocusedIndex;
}

void HB_View_MultiXY::mouseWheel(int /*dx*/, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/, int /*phase*/)
{
    const int step = dy > 0 ? 1 : -1;
    const int focus = currentFocus();
    // A focus outside 0..7 is never met again: visit each handle once.
    int candidate = ((focus % kHandles) + kHandles) % kHandles;
    for (int visited = 0; visited < kHandles; ++visited)
    {
        // Adding kHandles before the second remainder wraps backwards too: from 0, a step of -1
        // gives 7.
        candidate = ((candidate + step) % kHandles + kHandles) % kHandles;
        if (candidate == focus) break;
        // Absent, disabled and already highlighted handles are stepped over.
        if (getHandleState(candidate) != kStateNormal) continue;
        focusHandle(candidate);
        break;
    }
    invalidate();
}

void HB_View_MultiXY::drawHandle(HB_Context* context, int handle)
{
    const HB_Rect& b = getBounds();
    const vecT<float> c = getHandlePosition(handle);
    const float r = mHandleRadius;
    if (HB_Graphic* g = getGraphic(kGraphicFirstHandle + handle))
    {
        const int32_t state = getHandleState(handle);
        float phase = 1.f;
        auto* shape = dynamic_cast<HB_Shape*>(g);
        // Graphics other than a "circ" shape show the state through their phase: 1 highlighted,
        // 0.5 normal, 0 disabled. A "circ" shape stays at phase 1.
        if (!shape || std::strcmp(shape->getTypeName(), "circ") != 0)
        {
            if (state == kStateHighlighted) phase = 1.f;
            else if (state == kStateNormal) phase = 0.5f;
            else if (state == kStateDisabled) phase = 0.f;
            else return;
        }
        g->draw(context, {b.x + c.x - r, b.y + c.y - r, 2.f * r, 2.f * r}, nullptr, nullptr, phase, 0.f, 1.f);
        return;
    }
    HB_Colour fallback;
    fallback.setRGBA(254.f / 255.f, 127.f / 255.f, 156.f / 255.f, 1.f);
    HB_Colour* colour = getColour(handle);
    context->setColour(colour ? colour : &fallback);
    context->fillCircle({b.x + c.x, b.y + c.y}, r);
}

void HB_View_MultiXY::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const int focus = currentFocus();
    HB_Graphic* background = getGraphic(kGraphicBackground);
    // The range test must come first, because getHandleState derives port numbers from the index.
    // A focused but disabled handle keeps the plain background.
    if (focus >= 0 && focus < kHandles && getHandleState(focus) == kStateHighlighted && getGraphic(kGraphicBackgroundFocused))
        background = getGraphic(kGraphicBackgroundFocused);
    if (background) background->draw(context, getBounds(), nullptr, nullptr, 1.f, 0.f, 1.f);
    for (int handle : getDrawOrder()) drawHandle(context, handle);
}
