// HB_View_Grid: where the cells lie and how they are painted (background, cells in their six
// looks, module names with a separate number, the drag feedback and the focus overlay).
#include "Controls/Grid/HB_View_Grid.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// Turns grid coordinates into rectangles and back, and paints the grid in layers. draw lays down
// background, border and pins, then the cells and wires clipped to the bounds, and last the cell
// being dragged, so that it lies on top. Each cell goes through drawGridObject, which picks a look
// from its flags, selection and drag role, tries graphics in order of preference and falls back to
// plain colours. The drag and focus members are read here but not changed, so a new drag position
// shows at the next repaint.
constexpr uint32_t kDrawActive = 0x1, kDrawNumberSeparate = 0x100000;
// Limits the group number before it is added to kGraphicMG1 or kColourMG1Text. Both slot ranges
// must therefore stay consecutive for groups 0 to 5.
constexpr int kGridNumGroups = 6;

// Keeps the context's font size and clip over a scope.
class GridFontSizeScope
{
  public:
    // Reads the size on entry and the destructor writes it back on every way out. Colour changes
    // made in the scope remain.
    explicit GridFontSizeScope(HB_Context* context) : mContext(context), mSize(context->getFontSize()) {}
    ~GridFontSizeScope() { mContext->setFontSize(mSize); }
    GridFontSizeScope(const GridFontSizeScope&) = delete;
    GridFontSizeScope& operator=(const GridFontSizeScope&) = delete;

  private:
    HB_Context* mContext;
    float mSize;
};

} // namespace

// Columns repeat every mDistanceH + mModuleWidth: with margin 10, distance 4 and width 50, column
// 1 starts 64 to the right of the bounds. Rows -1 and mRows are valid too and give places just
// above and just below the grid.
HB_Rect HB_View_Grid::cellRect(ModuleCoord c) const
{
    const HB_Rect& b = getBounds();
    const float left = b.x + mMarginH + static_cast<float>(c.channel) * (mDistanceH + mModuleWidth);
    float top = b.y + mMarginV + mPinWidth + static_cast<float>(c.row) * rowPitch();
    if (c.row == -1) top = b.y - mModuleHeight;
    if (c.row == mRows) top = b.y + b.h;
    return {left, top, mModuleWidth, mModuleHeight};
}

// Moving the origin back by half a gap splits each gap between its neighbours: with margin 10,
// distance 4 and width 50, the border between columns 0 and 1 lies at x = 62, the middle of the
// gap from 60 to 64. Points outside are clamped to the nearest cell, so the result is always a
// usable index as long as there is at least one row and one channel.
HB_View_Grid::ModuleCoord HB_View_Grid::cellCoordAt(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    const auto channel = static_cast<int32_t>((p.x - b.x - (mMarginH - mDistanceH / 2.f)) / (mModuleWidth + mDistanceH));
    const auto row = static_cast<int32_t>((p.y - b.y - (mMarginV - mDistanceV / 2.f)) / rowPitch());
    return {std::clamp(row, 0, mRows - 1), std::clamp(channel, 0, mChannels - 1)};
}

const HB_Graphic* HB_View_Grid::graphicFor(int slot, const GridObject& cell) const
{
    HB_Graphic* graphic = getGraphic(slot);
    if (!graphic) return nullptr;
    if (auto* child = dynamic_cast<HB_Graphic*>(graphic->getFirstChild()))
    {
        // a graphic with children has one picture per module
        const std::string key(cell.name, strnlen(cell.name, sizeof cell.name));
        // Null when no child bears the module's name, which makes drawFirstGraphic go on to its
        // next slot.
        return child->findGraphic(key.c_str(), 0);
    }
    return graphic;
}

// The order of the slots is the order of preference. A slot of -1 stands for no group graphic and
// is skipped; false tells the caller to paint its colour fallback.
bool HB_View_Grid::drawFirstGraphic(HB_Context* context, const HB_Rect& r, const GridObject& cell,
                                    std::initializer_list<int> slots) const
{
    for (int slot : slots)
        if (slot >= 0)
            if (const HB_Graphic* graphic = graphicFor(slot, cell))
            {
                const_cast<HB_Graphic*>(graphic)->drawDefault(context, r, 1.f);
                return true;
            }
    return false;
}

// Frame, background and pins do not depend on the grid parameter, so they appear even when
// getParamInfo finds none and the method stops early.
void HB_View_Grid::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Colour* background = getColour(kColourBackground))
    {
        context->setColour(background);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    }
    if (HB_Graphic* background = getGraphic(kGraphicBackground)) background->drawDefault(context, b, 1.f);
    for (int32_t c = 0; c < mChannels; ++c)
    {
        const float centre = cellRect({0, c}).x + mModuleWidth / 2.f;
        if (HB_Graphic* pin = getGraphic(kGraphicPinOutput); pin && mIsEffect)
            pin->drawDefault(context, {centre - mPinHeight / 2.f, b.y, mPinHeight, mPinWidth}, 1.f);
        if (HB_Graphic* pin = getGraphic(kGraphicPinInput))
            pin->drawDefault(context, {centre - mPinHeight / 2.f, b.y + b.h - mPinWidth, mPinHeight, mPinWidth}, 1.f);
    }
    if (!getParamInfo(kPortGrid)) return;
    context->saveState();
    context->setClipRect(b);
    drawCells(context);
    drawWires(context);
    context->restoreState();
    // Comes after restoreState, so the clip no longer applies; drawCarriedCell keeps the cell
    // inside the bounds by its own limits.
    drawCarriedCell(context);
}

void HB_View_Grid::drawCells(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    // In a one-column grid the cells between source and target move aside to preview the reorder.
    // Dragging row 3 to row 1 shows rows 1 and 2 one pitch lower; dragging row 1 to row 3 shows
    // rows 2 and 3 one pitch higher. Only the picture moves: mBlock stays as it is, and the target
    // frame uses the unshifted rectangle.
    const bool shifting = mChannels == 1 && mDropTarget.row >= 0;
    const int32_t s = mDragSource.row, t = mDropTarget.row;
    for (int32_t r = 0; r < mRows; ++r)
        for (int32_t c = 0; c < mChannels; ++c)
        {
            HB_Rect rect = cellRect({r, c});
            if (rect.x > b.x + b.w || rect.y > b.y + b.h) continue;
            if (shifting && s > t && r >= t && r <= s - 1) rect.y += rowPitch();
            if (shifting && s >= 0 && s < t && r >= s + 1 && r <= t) rect.y -= rowPitch();
            const GridObject& cell = mBlock.at(r, c);
            const bool source = mDragSource == ModuleCoord{r, c};
            drawGridObject(context, rect, cell, source ? kLookGhost : kLookNormal, isSelected(cell), cell.flags & 3u);
            if (!source && (cell.flags & kDrawActive)) drawPins(context, {r, c}, cell);
            if (mDropTarget == ModuleCoord{r, c})
                if (HB_Colour* shade = getColour(kColourModuleshade))
                {
                    context->setColour(shade);
                    context->strokeRect(cellRect({r, c}), mTargetFrameSize);
                }
        }
    if (mFocus.row >= 0 && mFocus.channel >= 0)
        if (HB_Graphic* overlay = getGraphic(kGraphicModuleFocusOverlay))
            overlay->drawDefault(context, cellRect(mFocus), 1.f);
}

void HB_View_Grid::drawCarriedCell(HB_Context* context)
{
    if (mDragSource.row < 0) return;
    const HB_Rect& b = getBounds();
    // The carried cell is 4 larger each way and starts 2 further up and left, so it grows evenly
    // around the place where it was grabbed.
    const float w = mModuleWidth + 4.f, h = mModuleHeight + 4.f;
    float x = std::max(mLastMouse.x - mGrabOffset.x - 2.f, b.x);
    x = std::min(x, b.x + b.w - w);
    float y = std::max(mLastMouse.y - mGrabOffset.y - 2.f, b.y);
    y = std::min(y, b.y + b.h - h);
    const GridObject* cell = gridObjectAt(mDragSource);
    if (cell) drawGridObject(context, {x, y, w, h}, *cell, kLookCarried, isSelected(*cell), cell->flags & 3u);
}

void HB_View_Grid::drawGridObject(HB_Context* context, const HB_Rect& r, const GridObject& cell, int look,
                                  bool selected, uint32_t state)
{
    // State is the low two flag bits: 1 is on, 2 is empty, 0 and 3 are off. A cell without a name
    // counts as empty whatever its flags say.
    if (cell.name[0] == 0) state = 2;
    const int32_t group = displayGroupOf(cell);
    const int groupGraphic = group >= 0 && group < kGridNumGroups ? kGraphicMG1 + group : -1;
    auto fallback = [&](int fill, int stroke) {
        if (HB_Colour* colour = fill >= 0 ? getColour(fill) : nullptr)
        {
            context->setColour(colour);
            context->fillRect(r);
        }
        if (HB_Colour* colour = stroke >= 0 ? getColour(stroke) : nullptr)
        {
            context->setColour(colour);
            context->strokeRect(r, 1.f);
        }
    };
    const bool on = state == 1;
    const bool empty = state == 2;
    const bool off = state == 0 || state == 3;
    bool withName = true;
    // The order of these branches matters. The source of a drag looks empty even if its module is
    // on, and a selected cell that is on is taken by the second branch, so the later on branch
    // meets unselected cells only.
    if (look == kLookGhost || (look == kLookNormal && !selected && empty))
    {
        if (!drawFirstGraphic(context, r, cell, {kGraphicModuleEmpty})) fallback(kColourBackground, kColourModuleborder);
        withName = false;
    }
    else if (look == kLookCarried || (look == kLookNormal && selected && on))
    {
        if (!drawFirstGraphic(context, r, cell, {kGraphicModuleSelected, groupGraphic, kGraphicModule}))
            fallback(getColour(kColourModuleSelect) ? kColourModuleSelect : kColourModuleback, -1);
        // A carried cell is painted as on and selected whatever it was, and its text colour has to
        // follow, so both values are changed before textColourFor reads them.
        state = 1;
        selected = true;
    }
    else if (selected && empty)
    {
        if (!drawFirstGraphic(context, r, cell, {kGraphicModuleEmptySelected})) fallback(kColourBackground, -1);
        withName = false;
    }
    else if (selected && off)
    {
        if (!drawFirstGraphic(context, r, cell, {kGraphicModuleOffSelected, kGraphicModuleOff}))
            fallback(kColourModulebackOff, kColourModuleshade);
    }
    else if (on)
    {
        if (!drawFirstGraphic(context, r, cell, {groupGraphic, kGraphicModule}))
            fallback(kColourModuleback, kColourModuleborder);
    }
    else if (!drawFirstGraphic(context, r, cell, {kGraphicModuleOff}))
        fallback(kColourModulebackOff, kColourModuleback);
    if (withName)
        drawModuleName(context, {r.x, r.y - 1.f, r.w, r.h}, cell, textColourFor(state, selected, group));
}

// Takes the first colour the skin defines, ending with kColourText. That one may be missing too,
// and on null drawModuleName leaves the context's colour alone.
const HB_Colour* HB_View_Grid::textColourFor(uint32_t state, bool selected, int32_t group) const
{
    const int groupText = group >= 0 && group < kGridNumGroups ? kColourMG1Text + group : -1;
    auto first = [&](std::initializer_list<int> slots) -> const HB_Colour* {
        for (int slot : slots)
            if (slot >= 0)
                if (HB_Colour* colour = getColour(slot)) return colour;
        return getColour(kColourText);
    };
    if (state == 1) return selected ? first({kColourTextSelect, groupText}) : first({groupText});
    if (state == 2 && selected) return first({kColourTextOffSelected, kColourTextOff, kColourTextSelect, groupText});
    return first({kColourTextOff, groupText});
}

void HB_View_Grid::drawModuleName(HB_Context* context, const HB_Rect& r, const GridObject& cell,
                                  const HB_Colour* colour)
{
    std::string name(cell.name, strnlen(cell.name, sizeof cell.name));
    std::string number = "1";
    // Only a last digit from 1 to 8 is split off: "Osc2" becomes "Osc" and "2". "Filter" keeps its
    // name and has the number "1", which is drawn if mNumberFontSize is above 1.
    if ((cell.flags & kDrawNumberSeparate) || mNumberFontSize > 1.f)
        if (!name.empty() && name.back() >= '1' && name.back() <= '8')
        {
            number = name.substr(name.size() - 1);
            name.pop_back();
        }
    GridFontSizeScope keep(context);
    if (colour) context->setColour(colour);
    context->setFontSize(mTextFontSize > 1.f ? mTextFontSize : getFontSize());
    context->drawText(name.c_str(), {r.x + 2.f, r.y + 2.f, r.w - mNumberWidth - 4.f, r.h - 4.f}, mTextAlign, 1);
    if (mNumberFontSize > 1.f)
    {
        context->setFontSize(mNumberFontSize);
        context->drawText(number.c_str(), {r.x + r.w - mNumberWidth, r.y, mNumberWidth, r.h}, 1, 1);
    }
}
