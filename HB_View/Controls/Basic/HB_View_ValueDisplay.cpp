/*
 * Shows one parameter's value as text or as a film-strip frame. Connecting the port copies the
 * parameter's range and decides whether the timer polls; after that a value reaches mShownValue
 * either from timer through takeValue or from setParameterValue. Drawing uses mShownValue only for
 * the graphic's position, while the text is built afresh from the view interface by
 * getDisplayText. The unit of the alternative format is a pair, mAlternativeUnit with
 * mAlternativeUnitSet, which the script, the edit menu and checkFormat all write.
 */
#include "Controls/Basic/HB_View_ValueDisplay.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Layout/HB_TextLayoutLines.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

const HB_Name32 kValueDisplayColourNames[HB_View_ValueDisplay::kNumColourSlots] = {"Background", "Border", "Text"};
const HB_Name32 kValueDisplayGraphicNames[HB_View_ValueDisplay::kNumGraphicSlots] = {"DisplayBackground", "DisplayValue"};
// 1540 is 0x604, the mask that isTextParameter tests, so the port's third kind and that test have
// to change together.
const int32_t kValueDisplayKinds[] = {3, 1, 1540};
const HB_PortDescriptor kValueDisplayPorts[] = {{0, "meter / parameter", 3, kValueDisplayKinds}};
// The third name is spelt this way in every script written so far.
const HB_Name32 kFormatNames[] = {"None", "Generic", "Alterantive", "Seconds", ""};

// One common bit is enough: 0x604 is 0x400, 0x200 and 0x004 together, so a type of 4 counts as
// text while the kinds 1 and 3 do not.
bool isTextParameter(const HB_parameter& parameter)
{
    return (parameter.type & 0x604) != 0;
}

// Ascending by unit number, whatever order the parameter lists them in: 7, 3 gives 3, 7.
// checkFormat takes the first as its default and the edit menu lists them in this order, so the
// default is also the menu's top entry.
std::vector<int32_t> sortedAlternativeUnits(const HB_parameter& parameter)
{
    // The count is limited to the array's size before it is used as a pointer offset; a negative
    // count becomes 0 and gives an empty list.
    const int32_t count = std::clamp(parameter.numAltUnits, 0, HB_parameter::kMaxAltUnits);
    std::vector<int32_t> units(parameter.altUnits, parameter.altUnits + count);
    std::sort(units.begin(), units.end());
    return units;
}

// The number with that many places after the point (none at 0) and the unit right after it.
std::string fixedText(float value, int32_t places, const char* unit)
{
    char text[96] = {};
    std::snprintf(text, sizeof text, "%.*f%s", static_cast<int>(places), static_cast<double>(value), unit);
    return text;
}

HB_View_Interface* viewInterfaceOf(HB_ViewMan* viewMan)
{
    return viewMan ? viewMan->getViewInterface() : nullptr;
}

} // namespace

HB_ViewControl* HB_View_ValueDisplay::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_ValueDisplay(viewMan, bounds);
}

HB_View_ValueDisplay::HB_View_ValueDisplay(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setNumberedName("ValueDisplay");
    setup(0, 1, kValueDisplayPorts, 0, nullptr, kNumColourSlots, kValueDisplayColourNames, kNumGraphicSlots, kValueDisplayGraphicNames, false);
}

// A null parameter or another port goes straight to the base class and leaves the copied range,
// the shown value and the timer as they were.
bool HB_View_ValueDisplay::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (i != 0 || !parameter) return HB_FontControl::connectParameterPort(i, parameter);
    mMinimum = parameter->minValue;
    mMaximum = parameter->maxValue;
    mDefault = parameter->defaultValue;
    // Until the first value arrives the graphic stands at the parameter's default.
    mShownValue = mDefault;
    setTimerActive(parameter->type == k_meter);
    // Only a reconnection checks the format: a unit read from the script before the first
    // connection must survive it.
    if (const HB_parameter* earlier = getParamInfo(0)) checkFormat(earlier);
    // The base call comes last, so that getParamInfo(0) above still answers the earlier
    // connection, or null on the first one.
    return HB_FontControl::connectParameterPort(i, parameter);
}

// Fits the format to a parameter. The unit is dropped first, so a unit picked by hand does not
// outlast this call: the alternative format starts again at the lowest unit number, and the other
// formats end with no unit set.
void HB_View_ValueDisplay::checkFormat(const HB_parameter* parameter)
{
    mAlternativeUnitSet = false;
    if (isTextParameter(*parameter))
    {
        // Text has no number to format, so the chosen format is overwritten, not just bypassed.
        mTextFormat = kFormatGeneric;
        return;
    }
    if (mTextFormat != kFormatAlternative) return;
    const std::vector<int32_t> units = sortedAlternativeUnits(*parameter);
    // The format stays alternative without a unit; getDisplayText then falls back to the
    // parameter's own text.
    if (units.empty())
    {
        HB_STD::debugPrint("HB_ValueDisplay uses alternative value representation but parameter does not provide any");
        return;
    }
    mAlternativeUnit = units.front();
    mAlternativeUnitSet = true;
}

// --- text ---

std::string HB_View_ValueDisplay::valueText(const HB_parameter& parameter)
{
    HB_View_Interface* viewInterface = viewInterfaceOf(getViewMan());
    return viewInterface ? viewInterface->getValueString(parameter.paramNumber, 0).toString() : std::string();
}

// Empty without a connected parameter or a view interface. The value is read from the interface at
// each call and not taken from mShownValue.
std::string HB_View_ValueDisplay::getDisplayText()
{
    const HB_parameter* parameter = getParamInfo(0);
    HB_View_Interface* viewInterface = viewInterfaceOf(getViewMan());
    if (!parameter || !viewInterface) return {};
    // Tested before the format, so a text parameter shows its own text even when the script has
    // set another format.
    if (isTextParameter(*parameter)) return valueText(*parameter);
    float v = viewInterface->getParameterValueBits(parameter->paramNumber);
    switch (mTextFormat)
    {
    case kFormatNone: return fixedText(v, mDecimalPlaces, "");
    case kFormatGeneric: return valueText(*parameter);
    case kFormatAlternative:
        if (!mAlternativeUnitSet) return valueText(*parameter);
        return viewInterface->getConvertedValueString(parameter->paramNumber, mAlternativeUnit, 0).toString();
    case kFormatSeconds:
    {
        const char* unit = "s";
        // With one decimal place 0.25 becomes 250.0ms and 1.5 stays 1.5s. Negative values are
        // below 1 too and are shown in ms.
        if (v < 1.f)
        {
            unit = "ms";
            v *= 1000.f;
        }
        return fixedText(v, mDecimalPlaces, unit);
    }
    default: return {};
    }
}

// --- polling and drawing ---

void HB_View_ValueDisplay::timer()
{
    const HB_parameter* parameter = getParamInfo(0);
    // A hidden display skips the read; the next tick after it is shown catches up with the value.
    if (parameter && isVisible(true)) takeValue(*parameter);
}

void HB_View_ValueDisplay::setParameterValue(int i, const void* value)
{
    // The value itself is read back from the interface below, not taken from the pointer, so
    // mShownValue has the same source here as when polling.
    HB_FontControl::setParameterValue(i, value); // redraws
    const HB_parameter* parameter = i == 0 ? getParamInfo(0) : nullptr;
    if (HB_View_Interface* viewInterface = parameter ? viewInterfaceOf(getViewMan()) : nullptr)
        mShownValue = viewInterface->getParameterValueBits(parameter->paramNumber);
}

void HB_View_ValueDisplay::takeValue(const HB_parameter& parameter)
{
    HB_View_Interface* viewInterface = viewInterfaceOf(getViewMan());
    if (!viewInterface) return;
    const float v = viewInterface->getParameterValueBits(parameter.paramNumber);
    // a NaN never equals anything, itself included: it repaints on every tick
    if (v == mShownValue) return;
    mShownValue = v;
    invalidate();
}

// Maps the copied range to 0 to 1: with a range of -60 to 0, a value of -15 gives 45 / 60 = 0.75.
// The result is not clamped, so a value outside the range gives a position outside 0 to 1.
float HB_View_ValueDisplay::getGraphicPosition() const
{
    const float range = mMaximum - mMinimum;
    // an empty range (an unconnected display has 0 to 0) shows the first frame
    if (range == 0.f || !std::isfinite(range)) return 0.f;
    return (mShownValue - mMinimum) / range;
}

// Paints from back to front: background graphic, fill, border, then the value. A fill colour
// therefore covers the background graphic as far as it is opaque.
void HB_View_ValueDisplay::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        // Inset by half the line width, so that a line centred on it stays within the bounds: x 10
        // and width 40 give edges at 10.5 and 49.5.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    if (HB_Graphic* valueGraphic = getGraphic(kGraphicValue))
    {
        valueGraphic->draw(context, b, nullptr, nullptr, getGraphicPosition(), 0.f, 1.f);
        // A value graphic replaces the text; the two are not drawn together.
        return;
    }
    if (HB_Colour* text = getColour(kColourText))
        context->setColour(text);
    else
        context->setRGBA32(0x000000FFu);
    if (getParamInfo(0)) context->drawText(getDisplayText().c_str(), b, getFontAlignment(), getFontVAlignment());
}

// --- preferences and menus ---

void HB_View_ValueDisplay::preferenceChanged(const char* key, const char* /*value*/)
{
    if (!key || std::strcmp(key, "Text Format") != 0) return;
    // The descriptor gives out mTextFormat's address, so the format can change without
    // setProperty; this brings the unit back in line with it.
    if (const HB_parameter* parameter = getParamInfo(0)) checkFormat(parameter);
}

// With popUp the menu is built and shown here; without it only the base class adds its entries and
// the answer is 1.
int32_t HB_View_ValueDisplay::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0, nullptr);
        const HB_parameter* parameter = getParamInfo(0);
        if (parameter && (parameter->type & 0xFF) != 4 && mTextFormat == kFormatAlternative &&
            parameter->numAltUnits > 0)
        {
            menu.addSeparator();
            HB_Menu::Menu* units = menu.addSubMenu("Alt. Format", true, nullptr);
            for (const int32_t unit : sortedAlternativeUnits(*parameter))
            {
                // The unit is captured by value because the loop variable is gone by the time an
                // entry is chosen. Format and unit flag change together, so getDisplayText uses
                // the unit from its next call on.
                HB_Menu::Action* action = units->addAction(getUnitName(unit), true, [this, unit] {
                    mAlternativeUnit = unit;
                    mAlternativeUnitSet = true;
                });
                action->setCheckable();
                action->setChecked(mAlternativeUnitSet && mAlternativeUnit == unit);
            }
        }
    }
    HB_FontControl::performEditMenu(point, false);
    if (!popUp) return 1;
    return viewMan->showMenu(menu, 0);
}

// --- script ---

int HB_View_ValueDisplay::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = {kInteger, "Decimal Places", nullptr, &mDecimalPlaces, 0.f, 10.f, 0.f, 1.f};
    d[n++] = {kInteger, "Text Format", kFormatNames, &mTextFormat, 0.f, 3.f, 0.f, 1.f};
    return n;
}

void HB_View_ValueDisplay::outputProperties(FILE* file)
{
    if (!file) return;
    // The unit is written only when it is in use. Its value is the unit's name, which setProperty
    // turns back into the number.
    if (mTextFormat == kFormatAlternative && mAlternativeUnitSet)
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='1' value='%s'", getName(), "Alt Format",
                     getUnitName(mAlternativeUnit));
    HB_FontControl::outputProperties(file);
}

void HB_View_ValueDisplay::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name) return;
    const std::string key = name;
    const char* text = value ? value : "";
    if (readTextLayoutLine(*this, key, value, "display")) return;
    if (key == "Decimal Places")
    {
        int32_t places = 0;
        // Text without a number keeps the old setting; 12 becomes 10 and -3 becomes 0, the same
        // limits as in the descriptor.
        if (SScanf(text, "%d", &places) == 1) mDecimalPlaces = std::clamp(places, 0, 10);
    }
    else if (key == "Alt Format")
    {
        // An unknown unit name leaves the earlier unit in place. The text format is not switched
        // by this line.
        if (const auto unit = getUnitFromName(text))
        {
            mAlternativeUnit = static_cast<int32_t>(*unit);
            mAlternativeUnitSet = true;
        }
    }
    else if (key == "Text Format")
    {
        // An unknown name ends as None. The loop variable is both index and enum value, so
        // kFormatNames must keep the order of TextFormat.
        mTextFormat = kFormatNone;
        for (int32_t format = kFormatNone; format <= kFormatSeconds; ++format)
            if (std::strcmp(text, kFormatNames[format]) == 0) mTextFormat = format;
    }
}
