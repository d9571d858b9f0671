/*
 * Draws and edits a curve of four points that maps an input to an output, either for keys or for
 * velocities. Each curve is a pair of 32-bit words in mBlock, one byte per point, and
 * mVelocityMode picks the pair that is shown and edited. setParameterValue copies incoming data
 * into the block; the mouse handlers turn pointer movement into new bytes, keep the dragged point
 * in order among its neighbours and send the whole block back. Drawing and hit testing both go
 * through pointPosition, so the dots seen are the dots that can be grabbed.
 */
#include "Controls/Editors/HB_View_Scale4.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const HB_Name32 kScale4ColourNames[HB_View_Scale4::kNumColourSlots] = {"Background", "Border",    "Dot",   "Line",
                                                                  "Text",       "SelectDot", "Meter", "Fill"};
const HB_Name32 kScale4GraphicNames[] = {"Background"};
const int32_t kScaleKinds[] = {0x304};
const int32_t kScale4MeterKinds[] = {HB_ViewControl::kKindMeter};
const HB_PortDescriptor kScale4Ports[HB_View_Scale4::kNumPorts] = {{0, "Scale", 1, kScaleKinds},
                                                             {1, "Meter", 1, kScale4MeterKinds}};
const HB_Name32 kScale4DotShapeNames[] = {"square", "circle", ""};
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int32_t kSecondaryItem = 0x10005; // command 1 of the control's own item kind
constexpr int32_t kControlSpecificKind = 5;

// Point 0 lives in the top byte and point 3 in the lowest, so 0x143C5A6E holds 20, 60, 90 and 110.
// The index must be 0 to 3, as 4 would give a negative shift.
int shiftOf(int i)
{
    return 24 - 8 * i;
}

} // namespace

HB_ViewControl* HB_View_Scale4::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Scale4(viewMan, bounds);
}

HB_View_Scale4::HB_View_Scale4(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Scale4");
    setup(0, kNumPorts, kScale4Ports, 0, nullptr, kNumColourSlots, kScale4ColourNames, 1, kScale4GraphicNames, false);
}

// The descriptors point straight at the members, so they are valid only while this control exists.
// The caller's array needs room for three entries, the number returned.
int HB_View_Scale4::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    d[0] = {kFloat, "line width", nullptr, &mLineWidth, 1.f, 10.f, 1.f, 0.1f};
    d[1] = {kFloat, "dot size", nullptr, &mDotSize, 3.f, 10.f, 5.f, 0.1f};
    d[2] = {kInteger, "dot shape", kScale4DotShapeNames, &mDotShape, 0.f, 1.f, 0.f, 1.f};
    return 3;
}

void HB_View_Scale4::setParameterValue(int i, const void* value)
{
    if (i == kPortScale)
    {
        const HB_parameter* p = getParamInfo(kPortScale);
        // The control's own edits pass &mBlock itself, and memcpy must not be given overlapping
        // source and target.
        if (value && value != &mBlock && p)
        {
            // the declared size is untrusted: never more than the 16-byte block
            const size_t bytes = static_cast<size_t>(std::clamp(static_cast<int>(p->maxValue), 0, 16));
            // When the declared size is below 16, the remaining bytes keep their old contents.
            std::memcpy(&mBlock, value, bytes);
        }
    }
    // The base class is told even when nothing was copied; the meter port is handled there alone.
    if (i == kPortScale || i == kPortMeter) HB_ViewControl::setParameterValue(i, value);
}

void HB_View_Scale4::sendParameterValue(int i, const void* value)
{
    const HB_parameter* p = getParamInfo(i);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!p || !viewInterface) return;
    viewInterface->view_setParameter(p->paramNumber, value);
    // The text is taken from the drag fields and not from value, so the mouse handlers fill
    // mDragInput and mDragOutput before they send.
    showPointValue(i, static_cast<int32_t>(mDragInput), static_cast<int32_t>(mDragOutput));
}

void HB_View_Scale4::showPointValue(int port, int32_t input, int32_t output)
{
    const HB_parameter* p = getParamInfo(port);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    // Needs the parameter, the manager and the interface; if one is missing, record is null and
    // the display is left alone.
    HB_InfoDisplayRecord* record = p && viewInterface ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!record) return;
    const HB_ModuleInfo* module = viewInterface->getModuleInfo(p->moduleNumber);
    // In key mode the input is written as a note name with its octave: 60 gives C and 60 / 12 - 3
    // = 2, so "C2". The doubled modulo keeps the name index in 0..11 for a negative input too.
    char text[64];
    if (mVelocityMode)
        HB_STD::sprintv(text, "Vel%d -> %d", input, output);
    else
        HB_STD::sprintv(text, "%s%d -> %d", kNoteNames[((input % 12) + 12) % 12], input / 12 - 3, output);
    record->setOwner(module ? module->longName : ""); // the info field shows the module's long name
    record->setTitle(mVelocityMode ? "Velocity Scale" : "Key Scale");
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(0, 1);
}

// --- geometry ---

HB_Rect HB_View_Scale4::getGraphRect() const
{
    const HB_Rect& b = getBounds();
    // Bounds narrower than 10 pixels give a negative size, which mouseDrag tests for before it
    // divides.
    return {b.x + 5.f, b.y + 5.f, b.w - 10.f, b.h - 10.f};
}

// Masking with 127 ignores bit 7 of the byte, so the result is 0..127 whatever the block contains.
int32_t HB_View_Scale4::inputOf(int i) const
{
    const uint32_t x = mVelocityMode ? mBlock.velocityPointsX : mBlock.keyPointsX;
    return static_cast<int32_t>((x >> shiftOf(i)) & 127u);
}

int32_t HB_View_Scale4::outputOf(int i) const
{
    const uint32_t y = mVelocityMode ? mBlock.velocityPointsY : mBlock.keyPointsY;
    return static_cast<int32_t>((y >> shiftOf(i)) & 127u);
}

// Maps the point's two bytes into mGraphRect, which must be current. Output 127 lies on the top
// edge because window y grows downwards.
void HB_View_Scale4::velocityPointPosition(uint32_t x, uint32_t y, int i, float& outX, float& outY)
{
    const auto in = static_cast<float>((x >> shiftOf(i)) & 127u);
    const auto out = static_cast<float>((y >> shiftOf(i)) & 127u);
    outX = mGraphRect.x + mGraphRect.w * in / 127.f;
    outY = mGraphRect.y + mGraphRect.h * (1.f - out / 127.f);
}

void HB_View_Scale4::keyPointPosition(uint32_t x, uint32_t y, int i, float& outX, float& outY)
{
    // Inputs outside 20..110 are drawn at the edge, but the stored byte is not changed. Key 65
    // lands in the middle, (65 - 20) / 90 = 0.5.
    const auto in = static_cast<float>(std::clamp(static_cast<int32_t>((x >> shiftOf(i)) & 127u), 20, 110));
    const auto out = static_cast<float>((y >> shiftOf(i)) & 127u);
    outX = mGraphRect.x + mGraphRect.w * (in - 20.f) / 90.f;
    outY = mGraphRect.y + mGraphRect.h * (1.f - out / 127.f);
}

vecT<float> HB_View_Scale4::pointPosition(int i)
{
    // Refreshed here because both position helpers read mGraphRect, so a caller gets correct
    // positions after the bounds change.
    mGraphRect = getGraphRect();
    vecT<float> p{0.f, 0.f};
    if (mVelocityMode)
        velocityPointPosition(mBlock.velocityPointsX, mBlock.velocityPointsY, i, p.x, p.y);
    else
        keyPointPosition(mBlock.keyPointsX, mBlock.keyPointsY, i, p.x, p.y);
    return p;
}

int HB_View_Scale4::nearestPoint(vecT<float> p)
{
    int best = -1;
    float bestDistance = 0.f;
    for (int i = 0; i < 4; ++i)
    {
        const vecT<float> q = pointPosition(i);
        const float d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (best < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    // 49 is a squared distance, so a point is hit within 7 pixels. If two are equally near, the
    // lower index wins.
    return bestDistance <= 49.f ? best : -1;
}

// --- drawing ---

void HB_View_Scale4::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    mGraphRect = getGraphRect();
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        // The half-pixel inset keeps the stroke within the bounds.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    }
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    vecT<float> p[4];
    for (int i = 0; i < 4; ++i) p[i] = pointPosition(i);
    const float right = mGraphRect.x + mGraphRect.w, bottom = mGraphRect.y + mGraphRect.h;
    if (HB_Colour* c = getColour(kColourFill))
    {
        context->setColour(c);
        // The first and last outputs are carried level to the graph's sides, and the two bottom
        // corners close the area under the curve.
        const vecT<float> polygon[8] = {{mGraphRect.x, p[0].y}, p[0], p[1], p[2], p[3], {right, p[3].y}, {right, bottom},
                                        {mGraphRect.x, bottom}};
        context->fillPath(polygon, 8, nullptr);
    }
    if (HB_Colour* c = getColour(kColourLine))
    {
        context->setColour(c);
        context->drawLine({mGraphRect.x, p[0].y}, p[0], mLineWidth);
        for (int i = 1; i < 4; ++i) context->drawLine(p[i - 1], p[i], mLineWidth);
        context->drawLine(p[3], {right, p[3].y}, mLineWidth);
    }
    HB_Colour* dot = getColour(kColourDot);
    if (!dot) return;
    context->setColour(dot);
    const float r = mDotSize / 2.f;
    for (int i = 0; i < 4; ++i)
    {
        const HB_Rect square{p[i].x - r, p[i].y - r, mDotSize, mDotSize};
        // Skips dots that lie wholly outside the control.
        if (square.x > b.x + b.w || square.x + square.w < b.x || square.y > b.y + b.h || square.y + square.h < b.y)
            continue;
        const bool hovered = i == mHoverPoint;
        if (mDotShape == 1)
            context->fillCircle(p[i], hovered ? r + 1.25f : r);
        else
        {
            // A hovered square grows by a quarter of its size on each side, so 5 pixels become
            // 7.5.
            const float grow = hovered ? mDotSize / 4.f : 0.f;
            context->fillRect({square.x - grow, square.y - grow, square.w + 2.f * grow, square.h + 2.f * grow});
        }
    }
}

// --- mouse ---

bool HB_View_Scale4::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return false;
    mLastMouse = *p;
    mDragPoint = nearestPoint(*p);
    if (mDragPoint < 0) return false;
    // The drag starts from the dot's own position and not from the pointer, so grabbing it off
    // centre does not make it jump.
    mDragPos = pointPosition(mDragPoint);
    mDragOutput = static_cast<float>(outputOf(mDragPoint));
    mDragInput = static_cast<float>(inputOf(mDragPoint));
    // The block is still unchanged here, so the press alone sends the present values.
    setAndSendParameterValue(kPortScale, &mBlock);
    return true;
}

// Replaces one byte in each active word and leaves the other three points alone. Values are cut to
// 7 bits rather than clamped, so 130 would be stored as 2; mouseDrag clamps before calling.
void HB_View_Scale4::setPoint(int i, int32_t input, int32_t output)
{
    const int s = shiftOf(i);
    uint32_t& x = activeX();
    uint32_t& y = activeY();
    x = (x & ~(0xFFu << s)) | (static_cast<uint32_t>(input & 127) << s);
    y = (y & ~(0xFFu << s)) | (static_cast<uint32_t>(output & 127) << s);
}

bool HB_View_Scale4::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p || mDragPoint < 0 || mDragPoint > 3) return false;
    // Saved before mLastMouse is overwritten, because the direction of movement decides below
    // which neighbours are checked.
    const float previousX = mLastMouse.x;
    // mDragPos gathers movement without being clamped. After the pointer overshoots the graph, it
    // has to come back by the same distance before the value changes.
    mDragPos.x += p->x - mLastMouse.x;
    mDragPos.y += p->y - mLastMouse.y;
    mLastMouse = *p;
    mGraphRect = getGraphRect();
    if (mGraphRect.w <= 0.f || mGraphRect.h <= 0.f) return false;
    const float across = (mDragPos.x - mGraphRect.x) / mGraphRect.w;
    int32_t input;
    if (mVelocityMode)
        input = std::clamp(static_cast<int32_t>(across * 127.f), 0, 127);
    else
        input = std::clamp(kLowestKey + std::max(0, static_cast<int32_t>(across * 88.f)), kLowestKey, kHighestKey);
    // The fraction is truncated before it is subtracted: a quarter of the way down gives 31.75,
    // then 31, and so an output of 96.
    const int32_t output = std::clamp(127 - static_cast<int32_t>((mDragPos.y - mGraphRect.y) / mGraphRect.h * 127.f), 0, 127);
    // an edit clears bit 7 of every byte of the active words
    activeX() &= 0x7F7F7F7Fu;
    activeY() &= 0x7F7F7F7Fu;
    setPoint(mDragPoint, input, output);
    // Keeps the inputs in ascending order as the point passes its neighbours. With inputs 20, 40,
    // 60, 90 and point 1 dragged to 70, the 60 moves down to slot 1, the dragged point takes slot
    // 2, and the loop stops at 90. mDragPoint follows, so the next move continues with the same
    // dot. Equal inputs are not swapped.
    if (p->x > previousX)
        while (mDragPoint < 3 && inputOf(mDragPoint + 1) < input)
        {
            setPoint(mDragPoint, inputOf(mDragPoint + 1), outputOf(mDragPoint + 1));
            setPoint(++mDragPoint, input, output);
        }
    else if (p->x < previousX)
        while (mDragPoint > 0 && inputOf(mDragPoint - 1) > input)
        {
            // The same exchange towards lower slots: the neighbour is copied up first, then the
            // dragged point is written into the slot it left.
            setPoint(mDragPoint, inputOf(mDragPoint - 1), outputOf(mDragPoint - 1));
            setPoint(--mDragPoint, input, output);
        }
    // Read back after the exchanges, since mDragPoint may now name another slot.
    mDragOutput = static_cast<float>(outputOf(mDragPoint));
    mDragInput = static_cast<float>(inputOf(mDragPoint));
    setAndSendParameterValue(kPortScale, &mBlock);
    invalidate();
    return false;
}

void HB_View_Scale4::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    // Applies the release position as a last drag step. Without sideways movement neither
    // neighbour loop runs, but the block is sent once more if a point is held.
    mouseDrag(p, modifiers);
}

bool HB_View_Scale4::mouseEnter(vecT<float> previous, vecT<float> point)
{
    mouseOver(previous, point);
    return true;
}

void HB_View_Scale4::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    const int hover = nearestPoint(point);
    // Repaints and updates the display only when the pointer reaches a different dot or leaves
    // one. On leaving, the last text stays in the display.
    if (hover == mHoverPoint) return;
    if (hover >= 0) showPointValue(kPortScale, inputOf(hover), outputOf(hover));
    invalidate();
    mHoverPoint = hover;
}

void HB_View_Scale4::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    if (mHoverPoint == -1) return;
    mHoverPoint = -1;
    invalidate();
}

// --- script and the editor's menu ---

void HB_View_Scale4::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    // The line is written only in velocity mode, so a script without it means key mode.
    // setProperty reads it back and can only switch the mode on.
    if (file && mVelocityMode) std::fprintf(file, "\nPROPERTY control='%s' name='scaleVal' id='0' value='YES'", getName());
}

void HB_View_Scale4::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (name && value && std::strcmp(name, "scaleVal") == 0 && std::strcmp(value, "YES") == 0) mVelocityMode = 1;
}

int32_t HB_View_Scale4::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 1;
    // With popUp false the caller has already begun a menu, and this method only appends its
    // entries.
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x100000, nullptr);
    }
    // Passing false makes the base class add its entries without showing the menu, so "secondary"
    // can still be appended after them.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    viewMan->addNativeMenuItem(0, kSecondaryItem, "secondary", nullptr, 0x20000u | (mVelocityMode ? 0x40000u : 0u),
                               nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_Scale4::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // Claims only this control's own kind of item from the edit menu. An unknown command of that
    // kind does nothing but still counts as handled.
    if (source == kEditMenuSource && item && (item->id & 0xFFFF) == kControlSpecificKind)
    {
        if ((item->id >> 16) == 1)
        {
            // The key and velocity curves have separate words in the block, so switching changes
            // only which pair is shown and edited. No point is altered and nothing is sent.
            mVelocityMode = mVelocityMode ? 0 : 1;
            invalidate();
        }
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}
