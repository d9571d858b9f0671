/*
 * Turns clicks and wheel turns into steps through a table of parameter values, and draws the
 * current value between its arrows. A table step ends in sendStep, which sets the coordinates and
 * sends them ahead of the value. A Mode value coming in through setParameterValue goes to mValue
 * and then to fixCoords, which brings the coordinates back in line. Hit testing and drawing share
 * mAreas, rebuilt by layoutAreas when the skin has loaded and on drawing in edit mode. The step
 * helpers use mTable unchecked, so mouseDown and mouseWheel test it first.
 */
#include "Controls/Generic/DPad/HB_View_DPad.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

namespace HB_View_DPad
{

namespace
{

const int32_t kModeKinds[] = {0, 5};
const int32_t kComplexKinds[] = {4};
const int32_t kMatrixKinds[] = {4, 5};
const HB_PortDescriptor kDPadPorts[Control::kNumPorts] = {
    {0, "Mode", 2, kModeKinds},       {1, "Coord", 1, kComplexKinds},     {2, "Matrix", 2, kMatrixKinds},
    {3, "MenuPinned", 2, kModeKinds}, {4, "Layer Memory", 2, kModeKinds},
};
// The menu pane's setupValueButton fetches slots 1 to 4 by bare number, as background and frame of
// an unselected and then a selected button, so the order is fixed.
const HB_Name32 kDPadColourNames[Control::kNumColourSlots] = {
    "Text", "UnselectedBackground", "UnselectedFrame", "SelectedBackground", "SelectedFrame"};
// Position is the slot number: the first six follow the GraphicSlot enum, and setupValueButton
// uses 6 and 7 directly. A name inserted earlier would shift them.
const HB_Name32 kDPadGraphicNames[Control::kNumGraphicSlots] = {"Background",
                                                                "Value",
                                                                "Up",
                                                                "Down",
                                                                "Left",
                                                                "Right",
                                                                "MenuButnDesel",
                                                                "MenuButnSel",
                                                                "MenuButn2Desel",
                                                                "MenuButn2Sel",
                                                                "MenuButn4Desel",
                                                                "MenuButn4Sel",
                                                                "MenuButn12Desel",
                                                                "MenuButn12Sel"};
const HB_Name32 kMenuPaneModeNames[] = {"absolut", "topBottom", "leftRight", ""};
const HB_Name32 kMenuModeNames[] = {"Layer", "Window", ""};

// The word must not be empty; splitLabel ensures this by reading words with the stream operator.
bool startsLine2(const std::string& word)
{
    // The cast keeps a character with its high bit set from reaching isdigit as a negative number,
    // which is undefined. rfind from position 0 is a plain prefix test.
    return std::isdigit(static_cast<unsigned char>(word[0])) || word.rfind("LP", 0) == 0 ||
           word.rfind("HP", 0) == 0 || word.rfind("BP", 0) == 0;
}

std::string joined(const std::vector<std::string>& words, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i)
        out += (out.empty() ? "" : " ") + words[i];
    return out;
}

// Both edges count as inside, so a point on an edge shared by two areas matches both and the
// caller's search order decides.
bool inside(const HB_Rect& r, vecT<float> p)
{
    return r.x <= p.x && p.x <= r.x + r.w && r.y <= p.y && p.y <= r.y + r.h;
}

} // namespace

HB_ViewControl* Control::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new Control(viewMan, bounds);
}

Control::Control(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_FontControl(viewMan, bounds)
{
    setNumberedName("DPad");
    setup(0, kNumPorts, kDPadPorts, 0, nullptr, kNumColourSlots, kDPadColourNames, kNumGraphicSlots,
          kDPadGraphicNames, false);
}

Control::~Control()
{
    freeRetiredButtons();
}

int Control::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the first entries and returns their count; the D-pad's own continue
    // from there. Their defaults repeat the initialisers in the class, such as 40 for the button
    // size and 5 for the distances, so change both together.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = {kBoolean, "Wrap Table", nullptr, &mWrapTable, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kFloat, "TextVMargin", nullptr, &mTextVMargin, 0.f, 99.f, 0.f, 1.f};
    d[n++] = {kFloat, "Button Offset X", nullptr, &mButtonOffsetX, 0.f, 9999.f, 0.f, 1.f};
    d[n++] = {kFloat, "Button Offset Y", nullptr, &mButtonOffsetY, 0.f, 9999.f, 0.f, 1.f};
    d[n++] = {kFloat, "Button Width", nullptr, &mButtonWidth, 0.f, 999.f, 40.f, 1.f};
    d[n++] = {kFloat, "Button Height", nullptr, &mButtonHeight, 0.f, 999.f, 40.f, 1.f};
    d[n++] = {kFloat, "Button Distance X", nullptr, &mButtonDistanceX, 0.f, 999.f, 5.f, 1.f};
    d[n++] = {kFloat, "Button Distance Y", nullptr, &mButtonDistanceY, 0.f, 999.f, 5.f, 1.f};
    d[n++] = {kInteger, "Menu Pane Mode", kMenuPaneModeNames, &mMenuPaneMode, 0.f, 2.f, 0.f, 1.f};
    d[n++] = {kFloat, "Menu Pane Dist X", nullptr, &mMenuPaneDistX, -999.f, 999.f, 0.f, 1.f};
    d[n++] = {kFloat, "Menu Pane Dist Y", nullptr, &mMenuPaneDistY, -999.f, 999.f, 0.f, 1.f};
    d[n++] = {kInteger, "Menu Pane Layer", nullptr, &mMenuPaneLayer, -1.f, 32.f, -1.f, 1.f};
    d[n++] = {kInteger, "Menu Mode", kMenuModeNames, &mMenuMode, 0.f, 1.f, 0.f, 1.f};
    return n;
}

// Copies the Mode parameter's range and picks the source of its value names: the modulation menu,
// else the menu the parameter names, else texts fetched through the view interface.
bool Control::connectParameterPort(int i, const HB_parameter* p)
{
    if (i == kPortMode && p && (p->type & 0xFF) == k_int)
    {
        mMinimum = p->minValue, mMaximum = p->maxValue, mDefault = p->defaultValue;
        mValueMenu = nullptr;
        HB_ViewMan* viewMan = getViewMan();
        if (viewMan && p->maxValue > 5.f && (p->flags & kParamFlagModSource))
            mValueMenu = viewMan->findValueMenu("ModulationMenu"), mDragMode = 2;
        if (viewMan && !mValueMenu && (p->extraFlags & kParamExtraHasMenuName))
            mValueMenu = viewMan->findValueMenu(p->menuName), mDragMode = 2;
        HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
        if (!mValueMenu && bridge)
        {
            mValueTexts.clear();
            // The loop includes n, so a range of 0 to 3 gives four texts. currentText depends on
            // text k belonging to minimum + k.
            const int32_t n = static_cast<int32_t>(p->maxValue - p->minValue);
            for (int32_t k = 0; k <= n; ++k)
            {
                const float v = p->minValue + static_cast<float>(k);
                mValueTexts.emplace_back(
                    bridge->getValueStringForValue(p->paramNumber, HB_ParamValue::fromFloat(v), 0).value);
            }
        }
    }
    return HB_FontControl::connectParameterPort(i, p);
}

// The Matrix parameter's maximum serves as the blob's size in bytes; without the parameter, or
// with a maximum that is not positive, the size passed is 0.
bool Control::takeTable(const void* blob)
{
    const HB_parameter* matrix = getParamInfo(kPortMatrix);
    // the head is checked against the bytes the parameter really holds
    const size_t bytes = matrix && matrix->maxValue > 0.f ? static_cast<size_t>(matrix->maxValue) : 0;
    std::string error;
    std::optional<Table> table = Table::fromBlob(blob, bytes, &error);
    if (!table)
    {
        HB_STD::debugPrint("HB_View_DPad::Control: %s; the table is kept.", error.c_str());
        return false;
    }
    mTable = std::move(table);
    return true;
}

void Control::setParameterValue(int i, const void* value)
{
    HB_FontControl::setParameterValue(i, value);
    if (!value) return;
    switch (i)
    {
    case kPortMode:
        // Dropping the fraction keeps mValue whole, as fixCoords compares it with integer cells.
        mValue = std::trunc(*static_cast<const float*>(value));
        invalidate();
        if (isMenuShowing()) placeMenuButtons();
        fixCoords();
        break;
    case kPortCoord:
        std::memcpy(&mCoord, value, sizeof mCoord);
        invalidate();
        break;
    case kPortMatrix:
        // Once a table is held, a new blob is not taken here but on the skin-loaded message.
        // fixCoords follows because a Mode value that came before the table could not be matched
        // then.
        if (!mTable && takeTable(value)) fixCoords();
        break;
    case kPortLayerMemory:
        if (static_cast<int32_t>(*static_cast<const float*>(value)) == mMenuPaneLayer && mMenuPane)
            placeMenuButtons();
        break;
    default:
        break;
    }
}

void Control::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageSkinLoaded)
    {
        if (const void* blob = getPortParameterValue(kPortMatrix)) takeTable(blob);
        layoutAreas();
    }
    HB_FontControl::receiveMessage(sender, message, value, data);
}

void Control::fixCoords()
{
    if (!mTable || mCoord.row < 0 || mCoord.column < 0) return;
    const int32_t wanted = static_cast<int32_t>(mValue);
    // A cell that already shows the value is kept. Without this, a value found in several cells
    // would pull the coordinates to whichever one find returns, undoing a step just made.
    if (mTable->contains(mCoord) && mTable->valueAt(mCoord) == wanted) return;
    if (const std::optional<Coord> hit = mTable->find(wanted))
    {
        mCoord = *hit;
        sendParameterValue(kPortCoord, &mCoord);
        return;
    }
    HB_STD::debugPrint(
        "HB_View_DPad::Control::fixCoords[ERROR]: Can't match coords to table. Resetting all values.");
    // This reset stays local: neither the coordinates nor the value is sent.
    mCoord = {0, 0};
    mValue = static_cast<float>(mTable->valueAt(mCoord));
}

void Control::sendStep(Coord to)
{
    if (!mTable || !mTable->contains(to)) return;
    // mCoord is set before anything is sent, so if the Mode value comes back through
    // setParameterValue, fixCoords finds the coordinates already matching.
    mCoord = to;
    sendParameterValue(kPortCoord, &mCoord);
    const float v = static_cast<float>(mTable->valueAt(to));
    sendParameterValue(kPortMode, &v);
}

// Sends a value without choosing a cell. An unchanged value returns early, which also leaves the
// menu page alone.
void Control::sendValue(float v)
{
    if (v == mValue) return;
    mValue = v;
    setAndSendParameterValue(kPortMode, &v);
    followLayer();
}

std::optional<HB_Rect> Control::getArea(int32_t area) const
{
    const auto found = mAreas.find(area);
    return found != mAreas.end() ? std::optional<HB_Rect>(found->second) : std::nullopt;
}

// Measures the areas from the graphics, relative to the control's origin. An arrow without a
// graphic gets no entry, so mouseDown cannot hit it.
void Control::layoutAreas()
{
    mAreas.clear();
    HB_Rect b = getBounds();
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
    {
        const float gw = background->getWidth(), gh = background->getHeight();
        if (gw > 0.f && gh > 0.f && (gw != b.w || gh != b.h))
        {
            // Invalidated before and after the resize, so that both the old and the new extent are
            // repainted.
            invalidate();
            getBoundsPointer()->w = gw, getBoundsPointer()->h = gh;
            invalidate();
        }
        b = getBounds();
    }
    const float W = b.w, H = b.h;
    const auto place = [this](int32_t area, HB_Graphic* g, float x, float y)
    {
        if (g) mAreas[area] = {x, y, g->getWidth(), g->getHeight()};
    };
    HB_Graphic* up = getGraphic(kGraphicUp);
    HB_Graphic* down = getGraphic(kGraphicDown);
    HB_Graphic* left = getGraphic(kGraphicLeft);
    HB_Graphic* right = getGraphic(kGraphicRight);
    if (up) place(kAreaUp, up, W / 2 - up->getWidth() / 2, 0.f);
    if (down) place(kAreaDown, down, W / 2 - down->getWidth() / 2, H - down->getHeight());
    if (left) place(kAreaLeft, left, 0.f, H / 2 - left->getHeight() / 2);
    if (right) place(kAreaRight, right, W - right->getWidth(), H / 2 - right->getHeight() / 2);
    if (left && up)
    {
        const HB_Rect l = mAreas[kAreaLeft], u = mAreas[kAreaUp];
        // The middle is what the arrows leave free, taking Right to be as wide as Left and Down as
        // tall as Up. A 120 by 120 control with Left 30 wide and Up 30 tall gives {30, 30, 60,
        // 60}.
        mAreas[kAreaMenu] = {l.x + l.w, u.y + u.h, W - 2 * l.w, H - 2 * u.h};
    }
    if (HB_Graphic* value = getGraphic(kGraphicValue))
        place(kAreaValue, value, W / 2 - value->getWidth() / 2, H / 2 - value->getHeight() / 2);
    else if (left && up)
        mAreas[kAreaValue] = mAreas[kAreaMenu];
}

// Keeps the column and uses -1 for no step: with four rows, going up from row 0 gives 3 when
// wrapping and -1 otherwise. In a table of one row, wrapping leads back to the same row and
// nothing is sent.
void Control::stepRow(int32_t direction)
{
    const int32_t rows = mTable->getRows();
    int32_t row = mCoord.row + direction;
    if (row < 0)
        row = mWrapTable ? rows - 1 : -1;
    else if (row >= rows)
        row = mWrapTable ? 0 : -1;
    if (row >= 0 && row != mCoord.row) sendStep({row, mCoord.column});
}

void Control::stepInRow(bool right, int32_t mode)
{
    const std::optional<Coord> to = right ? mTable->stepRight(mCoord, mode) : mTable->stepLeft(mCoord, mode);
    if (to) sendStep(*to);
}

bool Control::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!mTable)
    {
        HB_STD::debugPrint(kNoTableError);
        return false;
    }
    const HB_Rect& b = getBounds();
    // Areas are relative to the control, so its origin is subtracted; a missing point becomes (-1,
    // -1), outside the control.
    const vecT<float> local{p ? p->x - b.x : -1.f, p ? p->y - b.y : -1.f};
    mPressedArea = kAreaNone;
    for (const auto& [number, rect] : mAreas) // ascending: the menu wins over the value graphic
        if (inside(rect, local))
        {
            mPressedArea = number;
            break;
        }
    try
    {
        switch (mPressedArea)
        {
        case kAreaMenu:
            toggleMenuPane();
            break;
        case kAreaUp:
            stepRow(-1);
            break;
        case kAreaDown:
            stepRow(1);
            break;
        case kAreaLeft:
            stepInRow(false, mWrapTable ? Table::kWrapRow : Table::kStop);
            break;
        case kAreaRight:
            stepInRow(true, mWrapTable ? Table::kWrapRow : Table::kStop);
            break;
        default:
            break;
        }
    }
    catch (const std::exception& e) // never out of a GUI event
    {
        HB_STD::debugPrint("HB_View_DPad::Control: %s", e.what());
    }
    // Arrow areas are numbered from kAreaUp on, so this leaves out misses, the value area and the
    // menu, which has toggled the pane itself.
    if (mPressedArea >= kAreaUp) followLayer();
    invalidate();
    return true;
}

void Control::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mPressedArea = kAreaNone;
    invalidate();
}

// Walks the value menu until an entry is mapped by the parameter and lies within lo to hi.
// mouseWheel has checked both the menu and the parameter. Running out of entries sends nothing.
void Control::wheelThroughMenu(int dy, int32_t lo, int32_t hi)
{
    const HB_parameter* p = getParamInfo(kPortMode);
    const int32_t cur = static_cast<int32_t>(std::floor(mValue + 0.5f));
    int32_t at = cur;
    for (int32_t i = 0;; ++i)
    {
        const HB_ValueMenuEntry* e = dy >= 1 ? mValueMenu->next(at) : mValueMenu->previous(at);
        if (!e) return;
        at = e->value;
        // After hi - lo entries the range test is dropped, so the walk may stop on a mapped value
        // outside the range, which the clamp then pulls back. For 0 to 10 that begins with the
        // eleventh entry.
        if ((at >= lo && at <= hi) || i >= hi - lo)
            if (p->hasMappedValue(at)) break;
    }
    sendValue(static_cast<float>(std::clamp(at, lo, hi)));
}

// Neither axis wraps. When one event turns both ways, the row step starts from the column just
// reached, since sendStep has updated mCoord.
void Control::wheelHorizontally(int dx, int dy)
{
    if (dx != 0)
    {
        const std::optional<Coord> to =
            dx >= 1 ? mTable->stepLeft(mCoord, Table::kStop) : mTable->stepRight(mCoord, Table::kStop);
        if (to)
        {
            sendStep(*to);
            followLayer();
        }
    }
    if (dy == 0) return;
    const int32_t row = mCoord.row + (dy >= 1 ? -1 : 1);
    if (row < 0 || row >= mTable->getRows()) return;
    sendStep({row, mCoord.column});
    followLayer();
}

void Control::mouseWheel(int dx, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/, int /*phase*/)
{
    const HB_parameter* p = getParamInfo(kPortMode);
    if (!p || (p->flags & 0x80000000u) || (p->type & 0xFF) != k_int) return;
    const int32_t lo = static_cast<int32_t>(p->minValue), hi = static_cast<int32_t>(p->maxValue);
    HB_ViewMan* viewMan = getViewMan();
    try
    {
        if (mValueMenu) return wheelThroughMenu(dy, lo, hi);
        if (!mTable) return;
        if (viewMan && viewMan->isHorizontalWheelEnabled()) return wheelHorizontally(dx, dy);
        if (dy == 0)
        {
            // Without vertical movement a value outside the limits is brought back to them; one
            // inside is unchanged, so sendValue returns at once.
            sendValue(std::clamp(mValue, static_cast<float>(lo), static_cast<float>(hi)));
            return;
        }
        stepInRow(dy >= 1, Table::kReadOn);
        followLayer();
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("HB_View_DPad::Control: %s", e.what());
    }
}

// Splits at the first word startsLine2 accepts: "Ladder LP 24" becomes "Ladder" and "LP 24". With
// no such word the second line is empty; if it is the first word, the first line is. Runs of
// whitespace shrink to one space.
std::pair<std::string, std::string> Control::splitLabel(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    size_t split = words.size();
    for (size_t i = 0; i < words.size(); ++i)
        if (startsLine2(words[i]))
        {
            split = i;
            break;
        }
    return {joined(words, 0, split), joined(words, split, words.size())};
}

// The index counts from the minimum: with a minimum of 1, value 3 reads text 2. An index outside
// the list gives an empty string.
std::string Control::currentText()
{
    const float v = HB_FontControl::getValue(kPortMode);
    const long index = std::lround(std::trunc(v - mMinimum));
    return index >= 0 && static_cast<size_t>(index) < mValueTexts.size()
               ? mValueTexts[static_cast<size_t>(index)]
               : std::string();
}

void Control::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (getEditFlags() & kEditMode) layoutAreas();
    // Returns before any drawing, so the background and arrows stay blank too.
    if (mInvisibleDefault && std::floor(mValue + 0.5f) == mDefault) return;
    const HB_Rect& b = getBounds();
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, b, nullptr, nullptr, 0.f, 0.f, 1.f);
    const auto moved = [&b](const HB_Rect& r) { return HB_Rect{b.x + r.x, b.y + r.y, r.w, r.h}; };
    const HB_Rect menu = getArea(kAreaMenu).value_or(HB_Rect{});
    if (HB_Graphic* g = getGraphic(kGraphicValue))
    {
        const float range = mMaximum - mMinimum;
        // The value's place in its range is passed to the graphic: 3 in 0 to 12 gives 0.25. A zero
        // range gives 0 instead of a division by zero.
        g->draw(context, moved(getArea(kAreaValue).value_or(HB_Rect{})), nullptr, nullptr,
                range != 0.f ? (mValue - mMinimum) / range : 0.f, 0.f, 1.f);
    }
    if (HB_Colour* text = getColour(kColourText))
    {
        context->setColour(text);
        const auto [line1, line2] = splitLabel(currentText());
        const float S = getFontSize(), V = getFontVOffset();
        // Both lines get a box two font sizes tall. At size 12, before margin and offset, the
        // first starts 6 above the menu area's top and the second 12 above its bottom.
        context->drawText(line1.c_str(),
                          {b.x + menu.x, b.y + menu.y + mTextVMargin + V - S / 2, menu.w, 2 * S}, 1, 1);
        context->drawText(line2.c_str(),
                          {b.x + menu.x, b.y + menu.y + menu.h - S - mTextVMargin + V, menu.w, 2 * S}, 1, 1);
    }
    // Areas and graphic slots list the arrows in the same order, so an offset converts one to the
    // other: Left is area 5 and slot 2 + (5 - 3) = 4. Reordering one enum alone breaks the
    // pairing.
    for (int32_t area = kAreaUp; area <= kAreaRight; ++area)
        if (HB_Graphic* g = getGraphic(kGraphicUp + (area - kAreaUp)))
            g->draw(context, moved(getArea(area).value_or(HB_Rect{})), nullptr, nullptr,
                    mPressedArea == area ? 1.f : 0.f, 0.f, 1.f);
}

} // namespace HB_View_DPad
