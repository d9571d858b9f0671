/*
 * Turns clicks, wheel steps, port values and stored layer names into a layer number, or into a
 * parameter value when no pane is attached. Clicks and wheel steps reach the panes through
 * switchPanes, which also sends the value; a value arriving at the port takes the same path
 * without sending. Hit tests and drawing share the cells, labels and offsets that layoutCells
 * brings up to date, so it has to run before hitCell. With mSkipSelected the current layer has no
 * cell, and mouseDown, mouseEnter and drawCells convert between cell and layer numbers.
 */
#include "Controls/Racks/HB_View_LayerSelector.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const int32_t kLayerSelectorIntegerKinds[] = {0};
const HB_PortDescriptor kLayerSelectorPorts[HB_View_LayerSelector::kNumPorts] = {
    {0, "integer", 1, kLayerSelectorIntegerKinds},
};
// Names stand in ColourSlot order, since drawing fetches colours by those enum values. A new slot
// needs its name at the same position here.
const HB_Name32 kLayerSelectorColourNames[HB_View_LayerSelector::kNumColourSlots] = {
    "Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const HB_Name32 kLayerSelectorGraphicNames[HB_View_LayerSelector::kNumGraphicSlots] = {"SelectorBackground",
                                                                                        "SelectorForeGround"};
constexpr const char* kDefaultViewKey = "default";

// Copies at most 31 characters into the 32-byte label. The fill comes first, so the last byte
// stays zero even when the text is cut; null gives an empty label.
void copyLabel(HB_View_LayerSelector::Label& label, const char* text)
{
    label.fill(0);
    if (text) std::memcpy(label.data(), text, strnlen(text, label.size() - 1));
}

} // namespace

HB_ViewControl* HB_View_LayerSelector::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_LayerSelector(viewMan, bounds);
}

HB_View_LayerSelector::HB_View_LayerSelector(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setNumberedName("LayerSelector");
    setup(0, kNumPorts, kLayerSelectorPorts, 0, nullptr, kNumColourSlots, kLayerSelectorColourNames,
          kNumGraphicSlots, kLayerSelectorGraphicNames, false);
    listenFor(kListenedLayerChanged);
}

HB_View_LayerSelector::~HB_View_LayerSelector() = default;

int HB_View_LayerSelector::getPropertyDescriptors(HB_View_Property::Descriptor* descriptors)
{
    using namespace HB_View_Property;
    int n = HB_FontControl::getPropertyDescriptors(descriptors);
    const std::pair<const char*, bool*> switches[] = {{"throughMidiLearn", &mThroughMidiLearn},
                                                      {"alwaysSyncToPrefs", &mAlwaysSyncToPrefs},
                                                      {"GroupUp", &mGroupUp},
                                                      {"CustomSpacing", &mCustomSpacing},
                                                      {"mouseOverDisplay", &mMouseOverDisplay}};
    for (const auto& [name, field] : switches)
        if (n < kMaxDescriptors) descriptors[n++] = describe(name, kBoolean, nullptr, field, 0.f, 1.f, 0.f, 1.f);
    return n;
}

// --- values and panes ---

bool HB_View_LayerSelector::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (i == kPortInteger && parameter)
    {
        // Emptied before the refill, as a second connection would otherwise append its texts to
        // the old ones.
        mValueTexts.clear();
        if ((parameter->type & 0xFF) == k_int)
        {
            mParamMin = parameter->minValue;
            mParamMax = parameter->maxValue;
            mParamDefault = parameter->defaultValue;
            // Minimum and default both at -1 mark a parameter that may hold no choice. The range
            // then starts at 0, so for -1 to 3 the texts are made for 0, 1, 2 and 3, and an
            // incoming -1 makes setParameterValue look for the stored view.
            if (mParamMin == -1.f && mParamDefault == -1.f)
            {
                mNoDefaultValue = true;
                mParamMin = 0.f;
            }
            HB_ViewMan* viewMan = getViewMan();
            HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
            // a range from damaged data must not make a huge list
            const int first = static_cast<int>(mParamMin);
            const int last = std::min(static_cast<int>(mParamMax), first + 255);
            // Index 0 belongs to mParamMin, so with a minimum of 3 the text of value 5 is at index
            // 2. Without a bridge the list stays empty, and drawCells then shows cells only if a
            // pane is attached.
            for (int v = first; bridge && v <= last; ++v)
            {
                const HB_ValueToString::ValueString text =
                    bridge->getValueStringForValue(parameter->paramNumber, HB_ParamValue::fromInt(v), 0);
                Label label;
                copyLabel(label, text.value);
                mValueTexts.push_back(label);
            }
        }
    }
    return HB_FontControl::connectParameterPort(i, parameter);
}

// True when the port has a parameter without the -1 marker. Its value then decides the layer, so
// the stored view is neither offered by mouseDown nor applied by receiveMessage.
bool HB_View_LayerSelector::boundToRegularParameter() const
{
    return const_cast<HB_View_LayerSelector*>(this)->getParamInfo(kPortInteger) && !mNoDefaultValue;
}

void HB_View_LayerSelector::setParameterValue(int i, const void* value)
{
    if (!value) return;
    mCurrentValue = *static_cast<const float*>(value);
    HB_FontControl::setParameterValue(i, value);
    if (i != kPortInteger) return;
    HB_ViewMan* viewMan = getViewMan();
    // -1 from a marked parameter means that nothing is chosen, so the stored name is tried first.
    // If that fails, the code below computes layer -1 from the minimum of 0, and the range check
    // rejects it.
    if (getParamInfo(kPortInteger) && mNoDefaultValue && mCurrentValue == -1.f && viewMan)
    {
        if (const char* stored = viewMan->getPreference(getName(), kDefaultViewKey, 0))
        {
            HB_STD::debugPrint("HB_View_LayerSelector %s set to %s", getName(), stored);
            if (selectLayerByName(stored) && mainPane()) return;
        }
    }
    HB_ViewControl* pane = mainPane();
    if (!pane) return;
    // Rounds to the nearest layer counted from mParamMin: value 5 with minimum 3 gives floor(2.5),
    // layer 2. floor keeps -0.5 at -1, where a plain cast would make it layer 0.
    const int layer = static_cast<int>(std::floor(mCurrentValue - mParamMin + 0.5f));
    if (layer == pane->getCurrentPage() || layer < 0 || layer >= pane->getNumPages()) return;
    HB_STD::debugPrint("%s sets pane to layer %d", getName(), layer);
    switchPanes(layer, false);
}

bool HB_View_LayerSelector::selectLayerByName(const char* name)
{
    HB_ViewControl* pane = mainPane();
    if (!pane || !name) return false;
    for (int i = 0; i < pane->getNumPages(); ++i)
    {
        const char* layerName = pane->getPageName(i);
        if (!layerName || std::strcmp(layerName, name) != 0) continue;
        // Turns the layer back into a parameter value: layer 2 with minimum 1 becomes 3. For a
        // marked parameter the layer number is itself the value.
        mCurrentValue = static_cast<float>(i) + (mNoDefaultValue ? 0.f : mParamMin);
        HB_STD::debugPrint("%s set by name to %s", getName(), name);
        setAndSendParameterValue(kPortInteger, &mCurrentValue);
        return true;
    }
    return false;
}

void HB_View_LayerSelector::attachClientPane(HB_ViewControl* control, int index)
{
    if (index >= 1 && index < kMaxPanes && mClientPanes[0])
    {
        mClientPanes[static_cast<size_t>(index)] = control;
        return;
    }
    if (!control)
    {
        mClientPanes.fill(nullptr);
        invalidate();
        return;
    }
    if (auto it = std::find(mClientPanes.begin(), mClientPanes.end(), control); it != mClientPanes.end())
    {
        *it = nullptr;
        invalidate();
        return;
    }
    auto freeSlot = std::find(mClientPanes.begin(), mClientPanes.end(), nullptr);
    if (freeSlot == mClientPanes.end())
    {
        invalidate();
        return;
    }
    *freeSlot = control;
    // Brings a newly attached pane to the layer of the current value. mainPane() cannot be null
    // below: the search takes the first free slot, so slot 0 was either filled before or now holds
    // control.
    if (!getParamInfo(kPortInteger)) return;
    const int layer = static_cast<int>(mCurrentValue - mParamMin + 0.5f);
    if (layer != control->getCurrentPage() && layer >= 0 && layer < mainPane()->getNumPages())
        control->selectPage(layer);
}

void HB_View_LayerSelector::switchPanes(int layer, bool send)
{
    for (HB_ViewControl* pane : mClientPanes)
    {
        if (!pane) continue;
        pane->selectPage(layer);
        if (send && getParamInfo(kPortInteger)) sendValue(static_cast<float>(layer));
    }
    invalidate();
}

void HB_View_LayerSelector::sendValue(float value)
{
    mCurrentValue = value;
    setAndSendParameterValue(kPortInteger, &value);
}

// Stores the page name and not its number, so the choice survives a reordering of the pages but
// not a renaming. It reads the current page, so the pane must have switched before.
void HB_View_LayerSelector::storeDefaultView()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* pane = mainPane();
    if (!viewMan || !pane) return;
    const char* name = pane->getPageName(pane->getCurrentPage());
    viewMan->setPreferenceAndNotify(getName(), kDefaultViewKey, name ? name : "", 0, 0, true);
}

void HB_View_LayerSelector::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageViewInitialized && mainPane() && !boundToRegularParameter())
    {
        // Null data counts as 0. The stored view is applied at count 0, and with
        // mAlwaysSyncToPrefs at any count; otherwise the panes keep the layer they show.
        const int32_t openings = data ? *static_cast<const int32_t*>(data) : 0;
        HB_ViewMan* viewMan = getViewMan();
        if (viewMan && (openings == 0 || mAlwaysSyncToPrefs))
            if (const char* stored = viewMan->getPreference(getName(), kDefaultViewKey, 0)) selectLayerByName(stored);
    }
    if (message == kMessageTextEdited || (message == kMessageLayerChanged && sender == mainPane())) invalidate();
    HB_FontControl::receiveMessage(sender, message, value, data);
}

// --- layout ---

int HB_View_LayerSelector::layerCount() const
{
    // The main pane decides the count, and the parameter is asked only without one. A range of 0
    // to 16 gives 17 layers; the clamp keeps an inverted range at one.
    if (HB_ViewControl* pane = mainPane()) return pane->getNumPages();
    if (const HB_parameter* p = const_cast<HB_View_LayerSelector*>(this)->getParamInfo(kPortInteger))
        return std::clamp(static_cast<int>(p->maxValue - p->minValue) + 1, 1, 256);
    return 1;
}

// Insets the bounds by 1.5 on each side: 103 by 23 at 0, 0 becomes 100 by 20 at 1.5, 1.5. Cells
// and frame both use it, so their outer edges meet.
HB_Rect HB_View_LayerSelector::innerRect() const
{
    const HB_Rect& b = getBounds();
    return {b.x + 1.5f, b.y + 1.5f, b.w - 3.f, b.h - 3.f};
}

// Splits the inner rectangle into strips. A width of 100 at x 1.5 with four cells gives starts at
// 1.5, 26.5, 51.5 and 76.5. A count of 0 returns an empty list before any division.
std::vector<HB_Rect> HB_View_LayerSelector::equalCells(int count) const
{
    std::vector<HB_Rect> cells;
    const HB_Rect inner = innerRect();
    const float m = static_cast<float>(count);
    for (int i = 0; i < count; ++i)
    {
        const float k = static_cast<float>(i);
        if (mVertical)
            cells.push_back({inner.x, inner.y + k * inner.h / m, inner.w, inner.h / m});
        else
            cells.push_back({inner.x + k * inner.w / m, inner.y, inner.w / m, inner.h});
    }
    return cells;
}

// With mSkipSelected five layers need four cells, while a single layer still gets one. Text
// offsets belong to custom spacing, so they go back to zero here.
void HB_View_LayerSelector::layoutEqualCells(int count)
{
    const int m = mSkipSelected && count > 1 ? count - 1 : count;
    // This also covers a count of 0, where the next line returns before new cells are made.
    if (static_cast<int>(mCellRects.size()) > m) mCellRects.clear();
    if (m <= 0) return;
    mCellRects = equalCells(m);
    std::fill(mTextOffsets.begin(), mTextOffsets.end(), 0.f);
}

// Treats the present widths as proportions: positions are rebuilt from them, the row is scaled to
// the inner width, and the edges are snapped last. Equal cells are made only when the number of
// cells differs from count.
void HB_View_LayerSelector::layoutCustomCells(int count)
{
    if (static_cast<int>(mCellRects.size()) != count) layoutEqualCells(count);
    if (count < 2 || static_cast<int>(mCellRects.size()) < 2) return;
    const HB_Rect inner = innerRect();
    std::vector<HB_Rect>& cells = mCellRects;
    cells[0].x = inner.x;
    for (size_t k = 1; k < cells.size(); ++k)
        cells[k].x = cells[k - 1].x + cells[k - 1].w;
    if (const float dy = inner.y - cells[0].y; dy != 0.f)
        for (HB_Rect& cell : cells) cell.y += dy;
    if (cells[0].h != inner.h)
        for (HB_Rect& cell : cells) cell.h = inner.h;
    const float right = cells.back().x + cells.back().w;
    // Widths 30 and 50 in an inner width of 100 give a factor of 1.25, so 37.5 and 62.5. The
    // second test keeps a row without width from causing a division by zero.
    if (std::fabs(right - (inner.x + inner.w)) > 0.001f && right - inner.x > 0.f)
    {
        const float factor = inner.w / (right - inner.x);
        for (HB_Rect& cell : cells)
        {
            cell.x = inner.x + (cell.x - inner.x) * factor;
            cell.w *= factor;
        }
    }
    // Snaps left edges to half positions, so in that example the second cell moves from 39 to
    // 39.5. The loop after it derives the widths again, 38 for the first cell, so that neighbours
    // still touch; the last cell keeps its width.
    for (HB_Rect& cell : cells)
        cell.x = std::floor(cell.x) + 0.5f;
    for (size_t k = 0; k + 1 < cells.size(); ++k)
        cells[k].w = cells[k + 1].x - cells[k].x;
}

// Existing custom labels survive a growing layer count. A shrinking count cuts labels off the end
// and sets all text offsets back to zero.
void HB_View_LayerSelector::layoutCells()
{
    const int n = layerCount();
    mCustomLabels.resize(static_cast<size_t>(n), Label{});
    if (static_cast<int>(mTextOffsets.size()) > n) mTextOffsets.clear();
    mTextOffsets.resize(static_cast<size_t>(n), 0.f);
    // Custom widths exist only for a horizontal row. The switch itself is cleared, so returning to
    // horizontal does not bring custom spacing back.
    if (mVertical) mCustomSpacing = false;
    if (mCustomSpacing)
        layoutCustomCells(n);
    else
        layoutEqualCells(n);
}

// Edges count as inside, so a point on the line between two cells belongs to the lower index. It
// reads mCellRects as they stand and makes no layout itself.
int HB_View_LayerSelector::hitCell(vecT<float> p) const
{
    for (size_t i = 0; i < mCellRects.size(); ++i)
    {
        const HB_Rect& c = mCellRects[i];
        if (c.x <= p.x && p.x <= c.x + c.w && c.y <= p.y && p.y <= c.y + c.h) return static_cast<int>(i);
    }
    return -1;
}

// --- mouse ---

bool HB_View_LayerSelector::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* pane = mainPane();
    layoutCells();
    // The menu is left out for a regular parameter, whose value decides the layer, and with
    // mAlwaysSyncToPrefs, where a click that switches the layer stores it anyway.
    if (pane && (modifiers & kModifierContext) && !boundToRegularParameter() && !mAlwaysSyncToPrefs && viewMan)
    {
        HB_Menu::Menu menu(viewMan, 0);
        menu.addAction("Set as Default View", [this] { storeDefaultView(); });
        viewMan->showMenuAt(*p, 0, menu);
        return false;
    }
    if (pane)
    {
        const int count = pane->getNumPages();
        const int current = pane->getCurrentPage();
        if (count == current) return false;
        int i = hitCell(*p);
        // Steps over the current layer, which has no cell. With layer 2 of 4 current, cells 0, 1
        // and 2 stand for layers 0, 1 and 3. A miss is -1, below the current page, and the check
        // below drops it.
        if (mSkipSelected && i >= current) ++i;
        if (i >= 0 && i < count)
        {
            switchPanes(i, true);
            // Must follow switchPanes, because the name stored is that of the page now shown.
            if (mAlwaysSyncToPrefs) storeDefaultView();
        }
        return false;
    }
    if (getParamInfo(kPortInteger))
    {
        const float e = static_cast<float>(hitCell(*p));
        // Cells count from the minimum, so cell 2 with minimum 3 sends 5.
        sendValue(std::clamp(std::floor(e + mParamMin + 0.5f), mParamMin, mParamMax));
    }
    return false;
}

void HB_View_LayerSelector::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    (void)dx;
    (void)p;
    (void)phase;
    int delta = dy;
    // The edit-mode adjustment comes first. It either uses up the wheel or lets it go on, with
    // delta replaced by 1 or -1 if a boundary moved.
    if (wheelAdjustsCells(dy, modifiers, delta)) return;
    HB_ViewControl* pane = mainPane();
    if (!mScrolling || !pane) return;
    const int count = pane->getNumPages();
    const int current = pane->getCurrentPage();
    if (count == current || count <= 0) return;
    int layer = delta > 0 ? current + 1 : current - 1;
    // Wraps at both ends: with four layers, a step up from 3 gives 0 and a step down from 0 gives
    // 3.
    if (layer >= count) layer = 0;
    if (layer < 0) layer = count - 1;
    switchPanes(layer, true);
}

bool HB_View_LayerSelector::mouseEnter(vecT<float> previous, vecT<float> point)
{
    (void)previous;
    if (!mMouseOverDisplay) return false;
    layoutCells();
    int cell = hitCell(point);
    HB_ViewControl* pane = mainPane();
    if (cell < 0) return false;
    if (mSkipSelected && pane && cell >= pane->getCurrentPage()) ++cell;
    const char* text = nullptr;
    if (cell < static_cast<int>(mCustomLabels.size()) && mCustomLabels[static_cast<size_t>(cell)][0])
        text = mCustomLabels[static_cast<size_t>(cell)].data();
    else if (pane)
        text = pane->getPageName(cell);
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan && text ? viewMan->getInfoDisplayRecord(1) : nullptr;
    if (!record) return false;
    // The owner name lets mouseExit recognise its own hint and leave one that another control has
    // written since.
    record->setOwner(getName());
    record->setTitle("open");
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(1, 1);
    return true;
}

void HB_View_LayerSelector::mouseExit(vecT<float> previous, vecT<float> point)
{
    (void)previous;
    (void)point;
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr;
    if (!mMouseOverDisplay || !record || std::strcmp(record->getOwner(), getName()) != 0) return;
    record->setOwner("");
    record->setTitle("");
    record->setValueText("");
    viewMan->commitInfoDisplayRecord(1, 0);
}

// --- drawing ---

const char* HB_View_LayerSelector::layerLabel(int layer)
{
    // A custom label wins over the page name, and value texts serve only without a pane. The page
    // name is returned as the pane gives it, so drawCell also accepts null.
    if (layer >= 0 && layer < static_cast<int>(mCustomLabels.size()) && mCustomLabels[static_cast<size_t>(layer)][0])
        return mCustomLabels[static_cast<size_t>(layer)].data();
    if (HB_ViewControl* pane = mainPane()) return pane->getPageName(layer);
    if (layer >= 0 && layer < static_cast<int>(mValueTexts.size())) return mValueTexts[static_cast<size_t>(layer)].data();
    return "";
}

void HB_View_LayerSelector::drawCell(HB_Context* context, const HB_Rect& cell, const char* label, bool current,
                                     float textOffset)
{
    if (current)
        if (HB_Colour* hilite = getColour(kColourBackgroundHilite))
        {
            context->setColour(hilite);
            context->fillRect(cell);
        }
    if (HB_Colour* text = getColour(kColourText))
    {
        HB_Colour* textHilite = getColour(kColourTextHilite);
        context->setColour(current && textHilite ? textHilite : text);
        HB_Rect box = cell;
        box.y += getFontVOffset();
        box.x += textOffset;
        context->drawText(label ? label : "", box, getFontAlignment(), getFontVAlignment());
    }
    // A cell draws only its top or left edge. The far edge of the last one comes from the frame
    // that draw strokes around innerRect.
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        if (mVertical)
            context->drawLine({cell.x, cell.y}, {cell.x + cell.w, cell.y}, 1.f);
        else
            context->drawLine({cell.x, cell.y}, {cell.x, cell.y + cell.h}, 1.f);
    }
}

void HB_View_LayerSelector::drawCells(HB_Context* context)
{
    HB_ViewControl* pane = mainPane();
    const int count = pane ? pane->getNumPages()
                           : (mValueTexts.empty() ? 0 : static_cast<int>(mParamMax - mParamMin + 1.f));
    const int current = pane ? pane->getCurrentPage() : static_cast<int>(mCurrentValue - mParamMin);
    const bool custom = mCustomSpacing && pane;
    const std::vector<HB_Rect> cells =
        custom ? mCellRects : equalCells(mSkipSelected && count > 1 ? count - 1 : count);
    // next counts cells while i counts layers; they part once the current layer is skipped.
    size_t next = 0;
    for (int i = 0; i < count && next < cells.size(); ++i)
    {
        if (mSkipSelected && i == current) continue;
        const float offset = custom && next < mTextOffsets.size() ? mTextOffsets[next] : 0.f;
        drawCell(context, cells[next], layerLabel(i), i == current, offset);
        ++next;
    }
}

// Gives the current layer as a fraction for the foreground graphic: page index 2 of 5 pages is 2 /
// 4, so 0.5. The max with 2 keeps the divisor at 1 for a single page.
float HB_View_LayerSelector::foregroundValue() const
{
    if (HB_ViewControl* pane = mainPane())
        return static_cast<float>(pane->getCurrentPage()) / static_cast<float>(std::max(pane->getNumPages(), 2) - 1);
    if (const_cast<HB_View_LayerSelector*>(this)->getParamInfo(kPortInteger))
    {
        const int range = static_cast<int>(mParamMax - mParamMin + 1.f);
        return static_cast<float>(static_cast<int>(mCurrentValue - mParamMin)) / static_cast<float>(std::max(range, 2) - 1);
    }
    return 0.5f;
}

// Paints from back to front, so the foreground graphic lies over the cells and the edit-mode
// outlines over everything else drawn here.
void HB_View_LayerSelector::draw(HB_Context* context, const HB_Rect& area)
{
    (void)area;
    if (!context) return;
    layoutCells();
    const HB_Rect& b = getBounds();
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
        context->strokeRect(innerRect(), 1.f);
    }
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    drawCells(context);
    if (HB_Graphic* foreground = getGraphic(kGraphicForeground))
        foreground->draw(context, b, nullptr, nullptr, foregroundValue(), 0.f, 1.f);
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewMan->isEditMode()) return;
    layoutCells();
    context->setRGBA(0.5f, 1.f, 0.f, 1.f);
    for (const HB_Rect& cell : mCellRects)
        context->strokeRect({cell.x + 0.5f, cell.y + 0.5f, cell.w - 1.f, cell.h - 1.f}, 1.f);
}
