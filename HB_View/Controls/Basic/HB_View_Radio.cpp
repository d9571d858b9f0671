/*
 * Turns the maxima of up to eight integer parameters into a column of switches and maps a click
 * back to one bit of one parameter. Drawing and clicking must agree on the layout: getRows and
 * findPortOfRow both walk the ports upwards, skip unconnected ones and count the set bits of each
 * maximum. draw stores the number of rows in mRowCount, and mouseDown divides the height by that
 * number, so a click finds no row until the control has been drawn. The new value is sent through
 * the port, and the invalidate that follows brings the next drawing.
 */
#include "Controls/Basic/HB_View_Radio.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>

namespace
{

// Indexed by ColourSlot, so the order here must stay that of the enum.
const HB_Name32 kRadioColourNames[HB_View_Radio::kNumColourSlots] = {"Background", "Border", "Text", "BackgroundHilite",
                                                                "TextHilite"};
// draw asks for these by position: 0 is painted behind everything, 1 is given a position made from
// the row states.
const HB_Name32 kRadioGraphicNames[] = {"RadioBackground", "RadioForeGround"};
const int32_t kRadioIntegerKinds[] = {0};
// Entry i describes port i; getRows and findPortOfRow use the same numbers with getParamInfo.
const HB_PortDescriptor kRadioPorts[HB_View_Radio::kNumPorts] = {
    {0, "Radio 1", 1, kRadioIntegerKinds}, {1, "Radio 2", 1, kRadioIntegerKinds}, {2, "Radio 3", 1, kRadioIntegerKinds},
    {3, "Radio 4", 1, kRadioIntegerKinds}, {4, "Radio 5", 1, kRadioIntegerKinds}, {5, "Radio 6", 1, kRadioIntegerKinds},
    {6, "Radio 7", 1, kRadioIntegerKinds}, {7, "Radio 8", 1, kRadioIntegerKinds}};

// The bit position of the n-th set bit of mask; -1 when it has no more than n.
int32_t nthSetBit(int32_t mask, int32_t n)
{
    // The mask is shifted as unsigned so that bit 31 is handled like the others. For mask 6
    // (binary 110), n = 0 gives bit 1, n = 1 gives bit 2 and n = 2 gives -1.
    for (int32_t bit = 0; bit < 32; ++bit)
        if ((static_cast<uint32_t>(mask) >> bit) & 1u)
            if (n-- == 0) return bit;
    return -1;
}

} // namespace

int32_t countSetBits(int32_t v)
{
    // A right shift of a negative number keeps the sign, so the loop below would settle at -1 and
    // never reach 0.
    if (v < 0) return v & 1;
    int32_t count = 0;
    for (; v != 0; v >>= 1) count += v & 1;
    return count;
}

int32_t flipBitForMaxValue(int32_t value, int32_t mask, int32_t n)
{
    // n counts set bits of the mask, not bit positions. With value 5 (101), mask 6 (110) and n = 1
    // the bit is 2, and 5 xor 4 gives 1.
    const int32_t bit = nthSetBit(mask, n);
    if (bit < 0)
    {
        HB_STD::debugPrint("can't flipBitForMaxValue");
        return value;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value) ^ (1u << bit));
}

HB_ViewControl* HB_View_Radio::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Radio(viewMan, bounds);
}

HB_View_Radio::HB_View_Radio(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Radio/Buttongroup");
    // The name tables are static, and their counts and order have to match the slot numbers used
    // in draw.
    setup(0, kNumPorts, kRadioPorts, 0, nullptr, kNumColourSlots, kRadioColourNames, 2, kRadioGraphicNames, false);
}

// Reads the current values afresh on each call. A maximum of 5 (101) has bits 0 and 2, so it gives
// two rows; with a value of 4 the first is off and the second on. A port without a parameter, or
// with a maximum of 0, adds no row.
std::vector<bool> HB_View_Radio::getRows()
{
    std::vector<bool> rows;
    for (int port = 0; port < kNumPorts; ++port)
    {
        const HB_parameter* parameter = getParamInfo(port);
        if (!parameter) continue;
        const auto mask = static_cast<int32_t>(parameter->maxValue);
        const auto value = static_cast<int32_t>(getValue(port));
        // a row shows the very bit a click on it toggles
        for (int32_t n = 0, bit = nthSetBit(mask, 0); bit >= 0; bit = nthSetBit(mask, ++n))
            rows.push_back(((static_cast<uint32_t>(value) >> bit) & 1u) != 0);
    }
    return rows;
}

// Takes the rows of each port off the row number until the rest falls inside a port. With maxima 3
// and 1 on ports 0 and 1, row 2 passes the two rows of port 0 and becomes bit number 0 of port 1.
// bitNumber is left untouched when the result is -1.
int HB_View_Radio::findPortOfRow(int32_t row, int32_t& bitNumber)
{
    for (int port = 0; port < kNumPorts; ++port)
    {
        const HB_parameter* parameter = getParamInfo(port);
        if (!parameter) continue;
        const int32_t bits = countSetBits(static_cast<int32_t>(parameter->maxValue));
        if (bits > row)
        {
            bitNumber = row;
            return port;
        }
        row -= bits;
    }
    return -1;
}

void HB_View_Radio::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    const std::vector<bool> rows = getRows();
    const auto n = static_cast<int32_t>(rows.size());
    // Kept for mouseDown, which must divide the height by the same count that is painted here.
    mRowCount = n;
    double combined = 0.0;
    // Packs the rows into one number, the top row as the lowest bit. It is a double built with
    // ldexp because the ports together can give more rows than an integer has bits.
    for (int32_t i = 0; i < n; ++i)
        if (rows[static_cast<size_t>(i)]) combined += std::ldexp(1.0, i);
    if (HB_Graphic* foreground = getGraphic(1))
    {
        // Scales the packed number to 0..1: three rows on, off, on give 5 / 7, about 0.71. Without
        // rows the divisor would be 0, hence the separate case.
        const float position = n > 0 ? static_cast<float>(combined / (std::ldexp(1.0, n) - 1.0)) : 0.f;
        foreground->draw(context, b, nullptr, nullptr, position, 0.f, 1.f);
    }
    const float rowHeight = n > 0 ? b.h / static_cast<float>(n) : b.h;
    HB_Colour* hilite = getColour(kColourBackgroundHilite);
    HB_Colour* background = getColour(kColourBackground);
    // Row by row filling needs the hilite colour; without it, or without rows, the background
    // colour fills the whole control once.
    if (hilite && n >= 1)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            HB_Colour* fill = rows[static_cast<size_t>(i)] ? hilite : background;
            if (!fill) continue;
            context->setColour(fill);
            context->fillRect({b.x, b.y + static_cast<float>(i) * rowHeight, b.w, rowHeight});
        }
    }
    else if (background)
    {
        context->setColour(background);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
        // Starts at 1 because the frame already draws the top edge; n rows need n - 1 dividers.
        for (int32_t i = 1; i < n; ++i)
        {
            const float y = b.y + 0.5f + static_cast<float>(i) * rowHeight;
            context->drawLine({b.x + 1.f, y}, {b.x + b.w - 1.f, y}, 1.f);
        }
    }
    HB_Colour* text = getColour(kColourText);
    if (!text) return;
    HB_Colour* textOn = getColour(kColourTextHilite);
    context->setFontSize(mFontSize);
    for (int32_t i = 0; i < n; ++i)
    {
        const bool on = rows[static_cast<size_t>(i)];
        // Without a TextHilite colour, rows that are on use the ordinary text colour.
        context->setColour(on && textOn ? textOn : text);
        const HB_Rect row{b.x, b.y + mTextOffset + static_cast<float>(i) * rowHeight, b.w, rowHeight};
        context->drawText(on ? "On" : "Off", row, mAlignment[0], mAlignment[1]);
    }
}

bool HB_View_Radio::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    const HB_Rect& b = getBounds();
    // The last two tests also protect the division below from a zero count or height.
    if (!p || mRowCount <= 0 || b.h <= 0.f) return false;
    // the rows clicked are the rows drawn
    const auto row = static_cast<int32_t>((p->y - b.y) / (b.h / static_cast<float>(mRowCount)));
    if (row < 0 || row >= mRowCount) return false;
    int32_t bitNumber = 0;
    const int port = findPortOfRow(row, bitNumber);
    if (port < 0) return false;
    HB_ViewMan* viewMan = getViewMan();
    if (modifiers & kModifierContext)
    {
        if (!viewMan) return false;
        HB_Menu::Menu menu(viewMan, 0);
        addParameterMenuItems(&menu);
        return viewMan->showMenuAt(*p, 0, menu) != 0;
    }
    // Not null here, since findPortOfRow returns only ports that have a parameter.
    const HB_parameter* parameter = getParamInfo(port);
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!viewInterface) return false;
    // Only one bit may change, so the value is fetched from the interface just before the flip and
    // the other bits are carried over.
    const auto current = static_cast<int32_t>(viewInterface->getParameterValueBits(parameter->paramNumber));
    const auto next = static_cast<float>(flipBitForMaxValue(current, static_cast<int32_t>(parameter->maxValue), bitNumber));
    setAndSendParameterValue(port, &next);
    invalidate();
    return false;
}

void HB_View_Radio::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    // The second press of a double click toggles the row as a single press does.
    mouseDown(p, modifiers);
}

int32_t HB_View_Radio::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !popUp) return HB_ViewControl::performEditMenu(point, false);
    viewMan->getMainMenu(this, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x100000, nullptr);
    // Called with popUp false so that the menu is shown once, by the popUpMenu call below, after
    // the title and the base class have had their turn.
    HB_ViewControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}
