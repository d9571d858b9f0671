/*
 * Holds what the shapes have in common: creation by type name, colour slots, and parameters
 * reached through descriptors. A shape fills a descriptor list with pointers to its own fields,
 * and counting, naming, adjusting and saving all go through a freshly built list, so a shape has
 * one place to declare a parameter. Colours are saved by name and looked up again in the view
 * manager on loading. HB_ShapeAlpha lends faded copies of colours for the length of a drawing.
 */
#include "Graphics/HB_Shape.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Graphics/HB_CellShape.h"
#include "Graphics/HB_ShapeRect.h"
#include "Graphics/HB_ShapeRound.h"
#include "Graphics/HB_TestShapes.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

HB_Shape::HB_Shape(HB_ViewMan* viewMan, int themeNumber) : HB_Graphic(viewMan, themeNumber)
{
    setFlag(kFlagShape, true);
    mGraphicClass = 2;
}

// Names are compared exactly, case included. An unknown or null name gives null, so the caller
// must check. Nothing here keeps the new shape.
HB_Shape* HB_Shape::create(const char* typeName, HB_ViewMan* viewMan, int themeNumber)
{
    using Maker = std::function<HB_Shape*()>;
    // Makers are stored rather than shapes, so building the table creates nothing and only the
    // matching row runs. They capture the arguments by reference and must not outlive this call.
    struct Row
    {
        const char* type;
        Maker make;
    };
    // "hexarect" and "Cell Shape" are the types those kinds write: a saved skin reads them back
    const Row rows[] = {
        {"circ", [&] { return new HB_ShapeCirc(viewMan, themeNumber); }},
        {"rotate tri", [&] { return new HB_ShapeRotateTri(viewMan, themeNumber); }},
        {"rounded rect", [&] { return new HB_RoundRect(viewMan, themeNumber); }},
        {"captioned rect", [&] { return new HB_CaptionRect(viewMan, themeNumber); }},
        {"star shape", [&] { return new HB_ShapeStar(viewMan, themeNumber); }},
        {"tick ring", [&] { return new HB_ShapeTickRing(viewMan, themeNumber); }},
        {"miter test", [&] { return new HB_MiterTest(viewMan, themeNumber); }},
        {"ring test", [&] { return new HB_RingTest(viewMan, themeNumber); }},
        {"hexarect", [&] { return new HB_ShapeHexaRect(viewMan, themeNumber); }},
        {"Cell Shape", [&] { return new HB_CellShape(viewMan, themeNumber); }},
    };
    if (!typeName) return nullptr;
    for (const Row& row : rows)
        if (std::strcmp(row.type, typeName) == 0) return row.make();
    return nullptr;
}

void HB_Shape::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageColourChanged && data)
    {
        const int n = std::min(getNumColours(), kMaxColours);
        // The message carries the changed colour's address. The loop stops at the first match, so
        // a shape using one colour in two slots announces itself once.
        for (int i = 0; i < n; ++i)
            if (mColours[i] && mColours[i] == data)
            {
                announceChange();
                break;
            }
    }
    HB_Graphic::receiveMessage(sender, message, value, data);
}

// Stores the pointer without taking ownership and without a message; a caller that needs a repaint
// has to announce it, as HB_ColourSwatch::setSwatchColour does. An index outside the slots is
// ignored.
void HB_Shape::setColour(int i, HB_Colour* colour)
{
    if (i >= 0 && i < kMaxColours) mColours[i] = colour;
}

void HB_Shape::getColourLabel(int i, char* buffer, size_t size)
{
    if (buffer && size > 0) HB_STD::sprintvn(buffer, size, "Colour %d", i);
}

void HB_Shape::outputProperties(FILE* file)
{
    if (!file) return;
    HB_Graphic::outputProperties(file);
    if (writesEveryParameter())
    {
        // the graphic's writer left out the values equal to their defaults
        HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
        const int count = std::clamp(getPropertyDescriptors(d), 0, HB_View_Property::kMaxDescriptors);
        for (int i = 0; i < count; ++i)
            if (d[i].type == HB_View_Property::kFloat && d[i].value &&
                *static_cast<const float*>(d[i].value) == d[i].defaultValue)
                writeValueLine(file, d[i].name, 0, d[i].defaultValue);
    }
    // Only the colour's name is written, and setProperty resolves it on loading. An empty slot
    // gets no line.
    const int n = std::min(getNumColours(), kMaxColours);
    for (int i = 0; i < n; ++i)
        if (mColours[i])
            std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='colour' id='%d' value='%s'", getName(), i,
                         mColours[i]->getName());
}

void HB_Shape::setProperty(const char* name, int id, const char* value)
{
    // The base class sees every property first, colours included; below, only a colour whose id
    // the shape uses goes further.
    HB_Graphic::setProperty(name, id, value);
    if (!name || !value || std::strcmp(name, "colour") != 0) return;
    if (id < 0 || id >= std::min(getNumColours(), kMaxColours)) return;
    HB_ViewMan* viewMan = getViewMan();
    // Without a view manager the slot is emptied rather than left with its former colour.
    mColours[id] = viewMan ? viewMan->getColour(value) : nullptr;
}

// The list is rebuilt on every call: a cache keyed by address would answer for a new shape
// made where a freed one lived.
int HB_Shape::getParameterCount()
{
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    return std::clamp(getPropertyDescriptors(d), 0, HB_View_Property::kMaxDescriptors);
}

// The returned text lasts until the next call on the same thread, even one for another shape, so
// copy it to keep it. An index out of range gives "none", which a caller can't tell from a
// parameter of that name.
const char* HB_Shape::getParameterName(int i)
{
    // only the name outlives the call: the plug-in's thread-local storage is static and small
    thread_local char name[sizeof(HB_View_Property::Descriptor::name)];
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    const int count = std::clamp(getPropertyDescriptors(d), 0, HB_View_Property::kMaxDescriptors);
    if (i < 0 || i >= count) return "none";
    std::memcpy(name, d[i].name, sizeof name);
    name[sizeof name - 1] = 0;
    return name;
}

// Moves parameter i by delta steps of its precision, writing straight into the shape's field
// through the descriptor, then shows the new value in info record 0. The field changes even when
// there is no record to show it in. Types other than float and integer are left alone.
void HB_Shape::adjustParameter(int i, float delta)
{
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    const int count = std::clamp(getPropertyDescriptors(d), 0, HB_View_Property::kMaxDescriptors);
    if (i < 0 || i >= count || !d[i].value) return;
    const HB_View_Property::Descriptor& p = d[i];
    char text[32] = {};
    if (p.type == HB_View_Property::kFloat)
    {
        auto* value = static_cast<float*>(p.value);
        // With value 10, delta 3, precision 0.5 and a range of 0 to 11, v is 11.5 and the field
        // gets 11. An inverted range yields min, because std::clamp requires min <= max.
        const float v = *value + delta * p.precision;
        *value = p.min > p.max ? p.min : std::clamp(v, p.min, p.max);
        std::snprintf(text, sizeof text, "%f", static_cast<double>(*value)); // printf's six decimals
    }
    else if (p.type == HB_View_Property::kInteger)
    {
        auto* value = static_cast<int32_t*>(p.value);
        // The step is cut to a whole number and so is the sum, towards zero: 4 with delta 1.6 and
        // precision 1 gives 5, and with delta -0.5 gives 3. A precision below 1 gives a step of 0.
        const float v = std::trunc(static_cast<float>(*value) + delta * std::trunc(p.precision));
        const auto lo = static_cast<float>(static_cast<int>(p.min));
        const auto hi = static_cast<float>(static_cast<int>(p.max));
        // A v that is not finite falls back to lo, since converting NaN or infinity to an integer
        // is undefined.
        const float clamped = lo > hi ? lo : std::clamp(std::isfinite(v) ? v : lo, lo, hi);
        *value = static_cast<int32_t>(clamped);
        std::snprintf(text, sizeof text, "%d", *value);
    }
    else
        return;
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!record) return;
    record->setOwner("");
    record->setTitle(p.name);
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(0, 1);
}

// Don't pass a pointer obtained from getParameterName on this thread: the loop reuses that buffer,
// so the text would be compared with itself and match at 0. The result is -1 when nothing matches.
int HB_Shape::findParameter(const char* name)
{
    if (!name) return -1;
    const int count = getParameterCount();
    for (int i = 0; i < count; ++i)
        if (std::strcmp(getParameterName(i), name) == 0) return i;
    return -1;
}

void HB_Shape::describe(HB_View_Property::Descriptor& d, const char* name, float* value, float min, float max,
                        float defaultValue, float step)
{
    // Clears fields left from an earlier use before filling in the rest. The descriptor then
    // points into the shape, so it is usable only while the shape lives.
    d = {};
    d.type = HB_View_Property::kFloat;
    HB_STD::copyString32(d.name, name);
    d.value = value;
    d.min = min;
    d.max = max;
    d.defaultValue = defaultValue;
    d.precision = step;
}

void HB_Shape::announceChange()
{
    broadcastMessage(kFlagControl, kMessageImageRebuilt, 0, this);
}

// Uses record 1, apart from the record 0 of adjustParameter, and puts the name into the value text
// under a constant title. The change is announced even when there is no view manager or record.
void HB_Shape::showFixedParameter(const char* name, float value)
{
    if (HB_ViewMan* viewMan = getViewMan())
        if (HB_InfoDisplayRecord* record = viewMan->getInfoDisplayRecord(1))
        {
            char text[32];
            HB_STD::sprintv(text, "%s: %.2f", name, static_cast<double>(value));
            record->setOwner(getName());
            record->setTitle("RRParam");
            record->setValueText(text);
            viewMan->commitInfoDisplayRecord(1, 0);
        }
    announceChange();
}

// Two decimals are kept, so 0.126 is saved as 0.13.
void HB_Shape::writeValueLine(FILE* file, const char* key, int id, float value)
{
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='%s' id='%d' value='%.2f'", getName(), key, id,
                 static_cast<double>(value));
}

// Frees the copies made by use. If there were any, the context is left without a colour, so set
// one before drawing on; if there were none, its colour is untouched.
HB_ShapeAlpha::~HB_ShapeAlpha()
{
    if (mCopies.empty()) return;
    if (mContext) mContext->setColour(nullptr); // the context may point at a copy
    for (HB_Colour* copy : mCopies)
        delete copy;
}

// At full alpha, or for null, the argument itself comes back and nothing is allocated. Otherwise
// the fading is done on a copy, because the original may be shared by other graphics. The copy
// belongs to this object: don't delete it or keep it beyond this object's life.
HB_Colour* HB_ShapeAlpha::use(HB_Colour* colour)
{
    if (!colour || mAlpha >= 1.f) return colour;
    auto* copy = new HB_Colour(*colour, nullptr);
    copy->multiplyAlpha(mAlpha);
    mCopies.push_back(copy);
    return copy;
}
