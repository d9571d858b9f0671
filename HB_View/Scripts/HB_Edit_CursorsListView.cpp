/*
 * Shows a scrolling list of cursor names with their icons and hot spots, and passes the chosen one
 * to the sibling detail view. The names come either from the control tree or from the skin, and
 * rebuildList gathers them again when controls change, when the view becomes visible or when the
 * source is switched. Cursors are looked up in the skin by name at each use, so no cursor pointers
 * are kept here. Scrolling is counted in pixels, and drawing and hit testing both work out rows
 * from that one offset. Dragging the scroll bar relies on the knob rectangle stored by the last
 * draw.
 */
#include "Scripts/HB_Edit_Cursors.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Input/HB_Cursor.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace HB_Edit_Cursors
{

namespace
{

// Each "selected" entry directly follows its "normal" one, because drawRow adds 1 to the normal
// slot to reach the selected colour. Keep the pairs together.
const HB_Name32 kListColourNames[ListView::kNumColourSlots] = {
    "Background normal", "Background selected", "Border normal",        "Border selected",
    "Text normal",       "Text selected",       "Unset normal",         "Unset selected",
    "Gfx Bkg normal",    "Gfx Bkg selected",    "Scrollbar Background", "Scrollbar Knob"};
constexpr HB_AOMessage kMessageControlCreatedOrRenamed = 202;
constexpr int32_t kSmallRows = 16, kLargeRows = 32;

// The graphic fitted into a box, keeping its proportions and centred along the shorter side.
HB_Rect fitGraphic(const HB_Rect& box, float gw, float gh)
{
    // For example, a 16 by 32 graphic in a 12 by 12 icon box becomes floor(16 * 12 / 32) = 6 wide
    // and moves 3 to the right. A square or empty graphic takes the whole box.
    if (gh > gw && gh > 0.f)
    {
        const float w = std::floor(gw * box.h / gh);
        return {box.x + std::floor((box.w - w) / 2.f), box.y, w, box.h};
    }
    if (gw > gh && gw > 0.f)
    {
        const float h = std::floor(gh * box.w / gw);
        return {box.x, box.y + std::floor((box.h - h) / 2.f), box.w, h};
    }
    return box;
}

// A missing colour means nothing is painted, and the result says whether anything was.
bool fillWith(HB_Context* context, const HB_Colour* colour, const HB_Rect& rect)
{
    if (!colour) return false;
    context->setColour(colour);
    context->fillRect(rect);
    return true;
}

} // namespace

ListView::ListView(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kListColourNames, 0, nullptr, false);
    setNumberedName("CursorsListView");
}

// Pads to three digits without decimals, so that values up to 999 line up between rows: (7, 12)
// reads "x:007 y:012".
std::string ListView::formatHotspot(vecT<float> hotspot)
{
    return fmt::format("x:{:03.0f} y:{:03.0f}", hotspot.x, hotspot.y);
}

// Found by name among the parent's children and cached until receiveMessage sees that control go
// away. The result is null if there is no such sibling, so callers test it.
DetailView* ListView::findDetailView()
{
    if (!mDetailView)
        if (HB_Tree* parent = getParent())
            mDetailView = dynamic_cast<DetailView*>(
                HB_GuiObject::findByName(parent->getFirstChild(), "editCursorDetailView"));
    return mDetailView;
}

void ListView::rebuildList()
{
    HB_ViewMan* viewMan = getViewMan();
    mNames.clear();
    // Source 0 lists the names collected from the controls, which need not have a cursor in the
    // skin; source 1 lists the cursors the skin holds. Without a view manager the list stays
    // empty.
    if (viewMan && mSource == 0)
        mNames = HB_Cursor::collectCursorNames(viewMan->getRootControl());
    else if (viewMan)
        for (const auto& [name, cursor] : viewMan->getSkin().getCursors())
            mNames.push_back(name);
    // A selection that is no longer listed is dropped, and the scroll offset is clamped again
    // because the list may have become shorter.
    if (std::find(mNames.begin(), mNames.end(), mSelectedName) == mNames.end()) mSelectedName.clear();
    setScroll(mScroll);
}

void ListView::selectName(const std::string& name)
{
    mSelectedName = name;
    HB_ViewMan* viewMan = getViewMan();
    // The cursor may be null for a name the skin does not have. The detail view still gets the
    // name, so that a graphic can be chosen for it.
    if (DetailView* detail = findDetailView())
        detail->selectCursor(name, viewMan ? viewMan->getSkin().getCursor(name) : nullptr);
}

void ListView::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageControlCreatedOrRenamed) rebuildList();
    if (message == kMessageControlGone && sender && sender == static_cast<HB_Object*>(mDetailView))
        mDetailView = nullptr;
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void ListView::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    // The state is compared before and after the base call, so the list is rebuilt on a real
    // change from hidden to visible and not on each repeated call.
    const bool before = isVisible(true);
    HB_ViewControl::setVisible(on, layerMask, withSiblings);
    if (!before && isVisible(true)) rebuildList();
}

// --- geometry ---

HB_Rect ListView::listArea() const
{
    const HB_Rect& b = getBounds();
    return {b.x, b.y, b.w - mScrollBarWidth, b.h};
}

// The pixels of content that do not fit: 20 rows of 16 in a height of 200 give 320 - 200 = 120.
// The floor of 0 covers short lists, and std::clamp in setScroll needs it, since its upper limit
// must not be below the lower one.
int32_t ListView::maxScroll() const
{
    return std::max(0,
                    static_cast<int32_t>(static_cast<float>(mNames.size()) * static_cast<float>(mRowHeight) -
                                         getBounds().h));
}

void ListView::setScroll(int32_t scroll)
{
    mScroll = std::clamp(scroll, 0, maxScroll());
}

// Here k counts rows from the top of the view, not from the start of the list. At scroll 20 with
// rows of 16, row 0 starts 20 % 16 = 4 pixels above the view, so it is drawn partly cut off.
ListView::RowRects ListView::getRowRects(int k) const
{
    const HB_Rect& b = getBounds();
    const float w = b.w - mScrollBarWidth;
    const auto h = static_cast<float>(mRowHeight);
    const float y0 = b.y - static_cast<float>(mScroll % mRowHeight);
    RowRects r;
    r.row = {b.x, y0 + static_cast<float>(k) * h, w, h};
    // The icon is a square with a margin of 2 on each side, 12 by 12 in a row of 16. The name gets
    // what is left between it and the hot spot column.
    r.icon = {b.x + 2.f, r.row.y + 2.f, h - 4.f, h - 4.f};
    r.name = {b.x + h, r.row.y + 1.f, w - (h - 4.f) - kHotspotColumnWidth - 10.f, h - 4.f};
    r.hotspot = {b.x + w - 72.f, r.row.y + 1.f, kHotspotColumnWidth, h - 4.f};
    return r;
}

// Gives an index into mNames, or -1 below the last row. At scroll 20 with rows of 16, a point 30
// below the top gives (20 + 30) / 16 = 3.
int ListView::rowAt(vecT<float> p) const
{
    const auto index = static_cast<int>((static_cast<float>(mScroll) + (p.y - getBounds().y)) /
                                        static_cast<float>(mRowHeight));
    return index >= 0 && index < static_cast<int>(mNames.size()) ? index : -1;
}

// --- mouse ---

bool ListView::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    const HB_Rect& b = getBounds();
    // The scroll bar strip is tested first, so a press there cannot select a row. A press beside
    // the knob does nothing.
    if (p->x >= b.x + b.w - mScrollBarWidth && p->x <= b.x + b.w && p->y >= b.y && p->y <= b.y + b.h)
    {
        if (!mKnobRect.contains(*p)) return false;
        mPressPoint = *p;
        mKnobDragging = true;
        mScrollAtPress = mScroll;
        return true;
    }
    const int row = rowAt(*p);
    HB_ViewMan* viewMan = getViewMan();
    if (row >= 0)
    {
        // Selecting comes before the menu opens, because the menu's graphic choice acts on
        // whatever the detail view is showing.
        selectName(mNames[static_cast<size_t>(row)]);
        if (viewMan)
        {
            viewMan->drawDirtyRegions(&getBounds());
            if (DetailView* detail = findDetailView()) viewMan->drawDirtyRegions(&detail->getBounds());
        }
    }
    if (modifiers & kModifierContext) return optionsMenu(*p, modifiers, row) != 0;
    invalidate();
    return false;
}

bool ListView::mouseDrag(const vecT<float>* p, uint32_t)
{
    if (!mKnobDragging || !p) return false;
    const float track = getBounds().h - 2.f * mKnobInset;
    // The offset is worked out from the press position, not from the last move, so rounding does
    // not build up. With 40 rows of 16 and a track of 160, moving 10 pixels scrolls 10 * 640 / 160
    // = 40.
    if (track > 0.f)
        setScroll(mScrollAtPress +
                  static_cast<int32_t>((p->y - mPressPoint.y) *
                                       (static_cast<float>(mNames.size()) * mRowHeight) / track));
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->drawDirtyRegions(&getBounds());
    return false;
}

void ListView::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    if (!mKnobDragging) return;
    // Has to run before the flag is cleared, since mouseDrag ignores moves when no drag is on.
    mouseDrag(p, modifiers);
    mKnobDragging = false;
}

void ListView::mouseWheel(int, int dy, uint32_t, const vecT<float>*, int)
{
    // The wheel step counts as pixels, and a positive one moves towards the top of the list.
    setScroll(mScroll - dy);
    invalidate();
}

int32_t ListView::optionsMenu(vecT<float> point, uint32_t modifiers, int row)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    HB_Menu::Action* large = menu.addAction("Large Icons",
                                            [this]
                                            {
                                                mLargeIcons = !mLargeIcons;
                                                mRowHeight = mLargeIcons ? kLargeRows : kSmallRows;
                                                // The limit depends on the row height, so the offset
                                                // has to be clamped again. It stays a pixel offset:
                                                // 64 is the start of row 4 with small rows and of
                                                // row 2 with large ones.
                                                setScroll(mScroll);
                                                invalidate();
                                            });
    large->setCheckable();
    large->setChecked(mLargeIcons);
    HB_Menu::Action* defined = menu.addAction("Show Defined",
                                              [this]
                                              {
                                                  mSource = mSource == 0 ? 1 : 0;
                                                  rebuildList();
                                                  invalidate();
                                              });
    defined->setCheckable();
    defined->setChecked(mSource == 1);
    menu.addSeparator();
    if (DetailView* detail = findDetailView())
    {
        const auto choose = [detail](HB_Graphic* graphic) { detail->setCursorGraphic(graphic); };
        addGraphicsMenu(&menu, choose, choose, row >= 0);
    }
    return viewMan->showMenuAt(point, static_cast<int32_t>(modifiers), menu);
}

// --- drawing ---

void ListView::drawScrollBar(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    const HB_Rect track{b.x + b.w - mScrollBarWidth, b.y, mScrollBarWidth, b.h};
    context->saveState();
    context->setClipRect(track);
    fillWith(context, getColour(kScrollbarBackground), track);
    if (const HB_Colour* knobColour = getColour(kScrollbarKnob))
    {
        HB_Rect knob{track.x + mKnobInset, track.y + mKnobInset, track.w - 2.f * mKnobInset,
                     track.h - 2.f * mKnobInset};
        const float visible = knob.h / static_cast<float>(mRowHeight);
        const auto n = static_cast<float>(mNames.size());
        // The knob keeps its full length while all rows fit. This test also keeps an empty list
        // out of the divisions by n.
        if (n > visible)
        {
            // The position is worked out first because it needs the full knob height, which the
            // next line shortens. With a height of 160, 40 rows of 16 and scroll 320, the knob
            // moves down 320 * 160 / 640 = 80 and becomes 10 * 160 / 40 = 40 high.
            knob.y += static_cast<float>(mScroll) * knob.h / (n * static_cast<float>(mRowHeight));
            knob.h = visible * knob.h / n;
        }
        // Kept for mouseDown, so that a press is tested against the knob as it was last drawn.
        mKnobRect = knob;
        fillWith(context, knobColour, knob);
    }
    context->restoreState();
}

void ListView::drawRow(HB_Context* context, int index, const RowRects& rects)
{
    const std::string& name = mNames[static_cast<size_t>(index)];
    HB_ViewMan* viewMan = getViewMan();
    const HB_Cursor* cursor = viewMan ? viewMan->getSkin().getCursor(name) : nullptr;
    const bool selected = name == mSelectedName;
    if (selected)
    {
        // Other rows need no fill of their own, as draw() has already painted the normal
        // background behind them.
        fillWith(context, getColour(kBackgroundSelected), rects.row);
        if (const HB_Colour* border = getColour(kBorderSelected))
        {
            context->setColour(border);
            context->strokeRect(rects.row, 1.f);
        }
    }
    const int v = selected ? 1 : 0;
    if (HB_Graphic* graphic = cursor ? cursor->getGraphic() : nullptr)
    {
        fillWith(context, getColour(kGfxBkgNormal + v), rects.icon);
        graphic->draw(context, fitGraphic(rects.icon, graphic->getWidth(), graphic->getHeight()), nullptr,
                      nullptr, 1.f, 0.f, 1.f);
    }
    else
        fillWith(context, getColour(kUnsetNormal + v), rects.icon);
    if (const HB_Colour* text = getColour(kTextNormal + v))
    {
        context->setColour(text);
        context->drawText(name.c_str(), rects.name, 0, 1);
        // A name without a cursor in the skin has no hot spot to show, so that column stays blank.
        if (cursor) context->drawText(formatHotspot(cursor->getHotspot()).c_str(), rects.hotspot, 0, 1);
    }
}

void ListView::draw(HB_Context* context, const HB_Rect&)
{
    if (!context) return;
    drawScrollBar(context);
    const HB_Rect area = listArea();
    context->saveState();
    // Rows at either end may reach past the list area, so clipping keeps them off the neighbouring
    // views.
    context->setClipRect(area);
    fillWith(context, getColour(kBackgroundNormal), area);
    context->setFontSize(mFontSize);
    const int first = firstDrawnRow();
    // A partly scrolled first row adds one more: a height of 160 with rows of 16 takes 10 rows at
    // scroll 0 but 11 at scroll 20, where the first and the last are both cut.
    const int rows =
        static_cast<int>(area.h / static_cast<float>(mRowHeight)) + (mScroll % mRowHeight ? 1 : 0);
    for (int k = 0; k < rows && first + k < static_cast<int>(mNames.size()); ++k)
        drawRow(context, first + k, getRowRects(k));
    // Drawn after the rows so that their fills do not cover it.
    if (const HB_Colour* border = getColour(kBorderNormal))
    {
        context->setColour(border);
        context->strokeRect(area, 1.f);
    }
    context->restoreState();
}

} // namespace HB_Edit_Cursors
