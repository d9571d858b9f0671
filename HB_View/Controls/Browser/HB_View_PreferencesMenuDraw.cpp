// HB_View_PreferencesMenu: drawing the groups and rows, the value boxes' click areas, the expand
// buttons, the scroll bar and the wheel. The content is T points high (every group's header and
// gaps, expanded groups' rows); the offset stays in [min(0, inner height - T), 0].

#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Browser/HB_View_PreferencesMenu.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// Compared with each entry's key in drawRow, so the match rests on this exact spelling. A match
// adds the "* " mark to the row's name and makes draw show the note below in the info label.
constexpr const char* kLatencyPreference = "BaseLatencyBuffer16";
constexpr const char* kLatencyNote = "* We recommend leaving the 'Base Latency' setting at '16 samples' "
                                     "unless your host supports regular buffer "
                                     "sizes. Setting 'Base Latency' to 'off' may cause audio distortion.\n";
// Slot numbers handed to getGraphic. They follow from the order here, so an entry inserted in
// front shifts the ones after it to other graphics.
enum : int
{
    kGraphicScrollUp,
    kGraphicScrollDown,
    kGraphicExpand,
};

// Cuts towards zero, not down: 3.7 gives 3 and -3.7 gives -3. The row positions in draw and the
// sums in totalHeight both go through it, which keeps the content on whole points.
float whole(float v)
{
    return std::trunc(v);
}

// Alignment 0 is "left", drawn half the font size in from the box's edge.
HB_Rect textBox(HB_Rect box, int32_t alignment, float fontSize)
{
    // Only x moves and the width stays, so the text box ends the same distance further right: at
    // font size 10 a box from 20 to 120 becomes 25 to 125.
    if (alignment == 0) box.x += fontSize / 2.f;
    return box;
}

} // namespace

// Mirrors the steps by which draw advances y, so a change to the spacing there belongs here too.
// With header height 15, gap 5 and row pitch 11, an expanded group of 3 rows adds 20 + 2 + 33 = 55
// (half the gap, 2.5, is cut to 2), and the closing gap makes 60.
float HB_View_PreferencesMenu::totalHeight() const
{
    float content = 0.f;
    for (const PreferencesMenuGroup& group : mGroups)
    {
        content += whole(sHeaderHeight + sGapYRow) + whole(0.5f * sGapYRow);
        if (group.expanded) content += whole(static_cast<float>(group.rows.size()) * sRowPitch);
    }
    return content + whole(sGapYRow);
}

void HB_View_PreferencesMenu::clampScrollOffset()
{
    // The offset is zero or negative. With an inner height of 200 and a total of 260 it may go
    // down to -60; with a total of 150 the limit is 0, so content that fits cannot be scrolled.
    const float lowest = std::min(0.f, mInnerRect.h - totalHeight());
    mScrollOffset = std::clamp(mScrollOffset, lowest, 0.f);
}

void HB_View_PreferencesMenu::scrollBy(float step)
{
    // A positive step moves the content down, towards its start, and a negative one moves it up.
    // Callers need not check the range, because the sum is clamped before the repaint is
    // requested.
    mScrollOffset += step;
    clampScrollOffset();
    invalidate();
}

void HB_View_PreferencesMenu::showInfoText(const std::string& text)
{
    // The label is looked up by name from the root control on each call. Without a view manager, a
    // root, or a control of that name that is a label, the text is silently dropped.
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    auto* label =
        root ? dynamic_cast<HB_View_Label*>(HB_GuiObject::findByName(root, kInfoLabelName)) : nullptr;
    // only a change: setting the text asks for a paint, and a paint must not ask for another
    if (label && text != label->getText()) label->setText(text.c_str());
}

void HB_View_PreferencesMenu::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!context || !viewMan) return;
    // The order matters: the clamp reads the inner rectangle and the group heights, so the layout
    // has to be current first. This is also where an offset left too low by a collapsed group is
    // brought back into range.
    placeLayout();
    clampScrollOffset();
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setFontSize(getFontSize());
    // Rebuilt on each paint, since the rectangles depend on the scroll offset and on which groups
    // are expanded. Clicks are therefore tested against the rows as last painted.
    mRowHitRects.clear();
    if (HB_Colour* pane = getColour(kColourBackgroundScrollPane))
    {
        context->setColour(pane);
        context->fillRect({b.x, mInnerRect.y, paneWidth(), mInnerRect.h});
    }
    if (HB_Colour* frame = getColour(kColourBorderScrollPane))
    {
        context->setColour(frame);
        context->strokeRect({b.x, mInnerRect.y, paneWidth(), mInnerRect.h}, 1.f);
    }
    // The clip starts 6 points below the inner top and ends 2 above its bottom (6 + h - 8 = h -
    // 2), so partly scrolled headers and rows do not paint over the pane's frame.
    context->setClipRect({mInnerRect.x, mInnerRect.y + 6.f, mHeaderWidth, mInnerRect.h - 8.f});
    // y is relative to the control's top edge; the drawing helpers add the control's own position.
    // A scrolled panel starts with a smaller or negative y.
    float y = sGapYRow + mScrollOffset;
    bool noteShown = false;
    for (PreferencesMenuGroup& group : mGroups)
    {
        if (group.rows.empty()) continue;
        drawGroupHeader(context, group, y);
        // drawGroupHeader leaves the header font size set in the context, so the rows need their
        // own size again.
        context->setFontSize(getFontSize());
        y = whole(y + sHeaderHeight + sGapYRow);
        if (group.expanded)
            for (Entry* entry : group.rows)
            {
                drawRow(context, entry, y, noteShown);
                y = whole(y + sRowPitch);
            }
        y = whole(y + 0.5f * sGapYRow);
    }
    // Ends the pane's clip before the scroll bar is drawn, as the bar lies outside it.
    context->restoreState();
    // Runs on every paint, also with an empty text, so the note disappears once its row is no
    // longer drawn, for instance after its group was collapsed.
    showInfoText(noteShown ? kLatencyNote : "");
    drawScrollBar(context);
}

void HB_View_PreferencesMenu::drawGroupHeader(HB_Context* context, PreferencesMenuGroup& group, float y)
{
    const HB_Rect& b = getBounds();
    HB_ViewMan* viewMan = getViewMan();
    HB_Colour* border = getColour(kColourBorder) ? getColour(kColourBorder) : viewMan->getColour("black");
    HB_Colour* headerText =
        getColour(kColourHeaderText) ? getColour(kColourHeaderText) : viewMan->getColour("black");
    HB_Colour* header = getColour(kColourHeader) ? getColour(kColourHeader) : viewMan->getColour("white");
    const HB_Rect box{b.x + static_cast<float>(mPadding), b.y + y, mHeaderWidth, sHeaderHeight};
    if (header)
    {
        context->setColour(header);
        context->fillRect({box.x + 1.f, box.y + 1.f, box.w - 2.f, box.h - 2.f});
    }
    if (border)
    {
        context->setColour(border);
        context->strokeRect({box.x + 0.5f, box.y + 0.5f, box.w - 1.f, box.h - 1.f}, 1.f);
    }
    context->setFontSize(mHeaderFontSize);
    if (headerText) context->setColour(headerText);
    const HB_Rect text = textBox({box.x, box.y + static_cast<float>(mHeaderTextVOffset), box.w, box.h},
                                 mHeaderTextAlignment, mHeaderFontSize);
    context->drawText(group.name.c_str(), text, mHeaderTextAlignment, 1);
    if (mHLUnderscoreLength > 0.f)
        context->drawLine({text.x, box.y + box.h + mHLUnderscoreOffsetY},
                          {text.x + mHLUnderscoreLength, box.y + box.h + mHLUnderscoreOffsetY},
                          mHLUnderscoreWidth);
    if (!mShowExpandButton) return;
    // The button is centred in a square as high as the header at the header's right end. With
    // height 20 and factor 0.5, side is 10 and inset is 5.
    const float side = mExpandButtonSizeFactor * sHeaderHeight, inset = (sHeaderHeight - side) / 2.f;
    // Kept in the same coordinates as the control's bounds, unlike the row hit rectangles, which
    // are relative to the control. mouseDown therefore tests it with the unshifted pointer
    // position.
    group.expandButtonRect = {b.x + static_cast<float>(mPadding) + mHeaderWidth - sHeaderHeight + inset,
                              b.y + y + inset, side, side};
    if (headerText)
    {
        context->setColour(headerText);
        context->strokeRect(group.expandButtonRect, 1.f);
    }
    if (HB_Graphic* expand = getGraphic(kGraphicExpand))
        expand->draw(context, group.expandButtonRect, nullptr, nullptr, group.expanded ? 1.f : 0.f, 0.f, 1.f);
}

void HB_View_PreferencesMenu::drawRow(HB_Context* context, Entry* entry, float y, bool& noteShown)
{
    const HB_Rect& b = getBounds();
    HB_ViewMan* viewMan = getViewMan();
    const float fontSize = getFontSize(), rowHeight = fontSize * mRowHeightFactor;
    // The mark and the note go together: without a control of the info label's name there is
    // nowhere to show the note, so the row is drawn without the asterisk.
    const bool latency = std::string(entry->key) == kLatencyPreference && viewMan->getRootControl() &&
                         HB_GuiObject::findByName(viewMan->getRootControl(), kInfoLabelName);
    noteShown = noteShown || latency;
    const std::string name = (latency ? "* " : "") + getRowName(*entry);
    const HB_Rect nameCell{b.x + static_cast<float>(mPadding) + mPropertyNameOffsetX, b.y + y,
                           mPropertyNameWidth, rowHeight};
    if (getEditFlags() & kEditMode)
    {
        context->setColour(viewMan->getColour("red"));
        context->strokeRect({nameCell.x + 0.5f, nameCell.y + 0.5f, nameCell.w - 1.f, nameCell.h - 1.f}, 0.5f);
    }
    HB_Colour* nameColour =
        getColour(kColourPropertyName) ? getColour(kColourPropertyName) : viewMan->getColour("white");
    if (nameColour) context->setColour(nameColour);
    context->drawText(name.c_str(),
                      textBox({nameCell.x, b.y + y + getFontVOffset(), mPropertyNameWidth, 1.1f * fontSize},
                              mNameTextAlignment, fontSize),
                      mNameTextAlignment, 1);
    if (entry->descriptionState == -1) return; // a heading row: its name only, nothing to choose
    // Relative to the control, because both the drawn box and the click rectangle start from it;
    // only the drawn box adds b.x.
    const float valueX =
        static_cast<float>(mPadding) + mPropertyNameOffsetX + mPropertyNameWidth + sGapXColumn;
    // The columns may add up to more than the pane: the box then ends, frame and click area included,
    // where the pane's clip ends, which always lies left of the scroll bar.
    const float paneRight = static_cast<float>(mPadding) + mHeaderWidth;
    // With padding 1, name offset 10, name width 100 and a column gap of 5, valueX is 116. In a
    // header width of 200 the pane ends at 201, which leaves 201 - 1 - 116 = 84, so a value width
    // of 100 is cut to 84.
    const float valueWidth = std::min(mValueWidth, paneRight - 1.f - valueX);
    // With less than one point left, the row keeps its name but gets neither a box nor a click
    // area.
    if (valueWidth < 1.f) return;
    const HB_Rect box{b.x + valueX, b.y + y, valueWidth, rowHeight};
    if (HB_Colour* background = getColour(kColourBackground))
    {
        context->setColour(background);
        context->fillRect({box.x + 1.f, box.y + 1.f, box.w - 2.f, box.h - 2.f});
    }
    if (HB_Colour* border = getColour(kColourBorder) ? getColour(kColourBorder) : viewMan->getColour("black"))
    {
        context->setColour(border);
        context->strokeRect(box, 1.f);
    }
    // A stored value that is not among the choices is not shown as it is; the box reads "-select-"
    // until a listed option is stored.
    const auto current = std::find(entry->options.begin(), entry->options.end(), std::string(entry->value));
    const std::string value =
        current == entry->options.end() ? "-select-" : getValueDisplayName(*entry, *current);
    if (HB_Colour* text = getColour(kColourText) ? getColour(kColourText) : viewMan->getColour("red"))
        context->setColour(text);
    context->drawText(value.c_str(),
                      textBox({box.x, box.y + getFontVOffset(), valueWidth, 1.1f * fontSize},
                              mValueTextAlignment, fontSize),
                      mValueTextAlignment, 1);
    // One point larger than the box on each side, so that a click on the frame counts too. The
    // entry is borrowed from the group's rows.
    mRowHitRects.push_back({{valueX - 1.f, y - 1.f, valueWidth + 2.f, rowHeight + 2.f}, entry});
}

void HB_View_PreferencesMenu::drawScrollBar(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    HB_ViewMan* viewMan = getViewMan();
    HB_Colour* border = getColour(kColourBorder) ? getColour(kColourBorder) : viewMan->getColour("black");
    const float x0 = b.x + scrollBarX();
    const float side = mScrollbarWidth - 1.f;
    const HB_Rect up{x0 + 0.5f, b.y + 0.5f, side, side};
    // The track keeps a fifth of the bar's width clear of each arrow button. With bar width 15 and
    // pane height 200 it starts at 18 and is 164 long, ending at 182, and the lower button begins
    // at 185. mouseDown uses these stored values to tell the parts apart.
    mTrackTop = 1.2f * mScrollbarWidth;
    mTrackLength = mPaneHeight - 2.f * 1.2f * mScrollbarWidth;
    mDownButtonTop = mPaneHeight - mScrollbarWidth;
    const HB_Rect down{x0 + 0.5f, b.y + mDownButtonTop + 0.5f, side, side};
    const HB_Rect track{x0 + 1.f, b.y + mTrackTop + 1.f, mScrollbarWidth - 2.f, mTrackLength - 2.f};
    if (HB_Colour* trackColour = getColour(kColourScrollbarBG))
    {
        context->setColour(trackColour);
        context->fillRect(track);
    }
    if (border)
    {
        context->setColour(border);
        context->strokeRect(up, 1.f);
        context->strokeRect(track, 1.f);
        context->strokeRect(down, 1.f);
    }
    const float inset = 0.15f * mScrollbarWidth;
    const HB_Rect inner{track.x + inset, track.y + inset, track.w - 2.f * inset, track.h - 2.f * inset};
    const float total = totalHeight();
    // The handle takes the share of the track that the pane takes of the content: pane 200 of
    // total 400 gives half. It is at least two bar widths long so it can be grabbed, but the outer
    // min wins, so it never exceeds the inner track.
    mHandleLength = std::min(inner.h, std::max(2.f * mScrollbarWidth, mInnerRect.h / total * inner.h));
    mHandleTop = inner.y;
    // The test also keeps the divisor above zero. At offset -100 of a possible -200 the handle
    // sits halfway along its free travel.
    if (mScrollOffset < 0.f && total > mInnerRect.h)
        mHandleTop += (inner.h - mHandleLength) * (-mScrollOffset / (total - mInnerRect.h));
    if (HB_Colour* handle = getColour(kColourScrollbarHandle) ? getColour(kColourScrollbarHandle) : border)
    {
        context->setColour(handle);
        context->fillRect({inner.x + 0.5f, mHandleTop + 0.5f, inner.w - 1.f, mHandleLength - 1.f});
    }
    if (HB_Graphic* arrow = getGraphic(kGraphicScrollUp))
        arrow->draw(context, up, nullptr, nullptr, 0.f, 0.f, 1.f);
    if (HB_Graphic* arrow = getGraphic(kGraphicScrollDown))
        arrow->draw(context, down, nullptr, nullptr, 0.f, 0.f, 1.f);
}

// --- input ---

bool HB_View_PreferencesMenu::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Forgets the entry of an earlier value menu before anything else, so a press that opens no
    // menu leaves none selected.
    mCurrentEditPref = nullptr;
    if (!p) return false;
    const HB_Rect& b = getBounds();
    const vecT<float> local{p->x - b.x, p->y - b.y};
    // Value boxes are tested first, and a hit ends the search. The result is true only if
    // openValueMenu returned something other than 0.
    for (const RowHitRect& hit : mRowHitRects)
        if (hit.rect.contains(local))
            return hit.entry && hit.entry->descriptionState != -1 && openValueMenu(hit.entry, local) != 0;
    if (local.x < scrollBarX())
    {
        for (PreferencesMenuGroup& group : mGroups)
        {
            const HB_Rect& r = group.expandButtonRect;
            // A width of 0 marks a button that has not been drawn yet, which must not react to
            // clicks.
            if (r.w > 0.f && p->x >= r.x && p->x <= r.x + r.w && p->y >= r.y && p->y <= r.y + r.h)
                group.expanded = !group.expanded;
        }
        invalidate();
        return false;
    }
    const float handle =
        std::min(mTrackLength, std::max(2.f * mScrollbarWidth, mInnerRect.h / totalHeight() * mTrackLength));
    // One press moves a fifth of the handle's free travel, but at least 10 points: track 164 with
    // handle 82 gives 16.4.
    const float page = std::max(10.f, (mTrackLength - handle) / 5.f);
    // Covers the upper arrow button and the gap beneath it; the positive step scrolls towards the
    // start.
    if (local.y <= mTrackTop)
    {
        scrollBy(page);
        return false;
    }
    if (local.y < mDownButtonTop)
    {
        // held where pressed, in the handle or beside it: the first drag step moves only by the pointer
        mDraggingScrollbar = true;
        // mHandleTop includes the control's position, so b.y is taken off to match local.y. A
        // press above the handle gives a negative offset, which still makes the first step zero.
        mDragGrabOffset = local.y - (mHandleTop - b.y);
        return true;
    }
    scrollBy(-page);
    return false;
}

bool HB_View_PreferencesMenu::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!mDraggingScrollbar || !p) return false;
    const HB_Rect& b = getBounds();
    const float d = whole(p->y - b.y);
    // Outside the track the move is ignored but the drag stays active, so it resumes when the
    // pointer returns, until mouseUp ends it.
    if (d < mTrackTop || d > mTrackTop + mTrackLength) return false;
    // the drawing places the handle again from the clamped offset
    const float step = (b.y + d) - (mHandleTop + mDragGrabOffset);
    // The sign flips because pulling the handle down has to move the content up.
    scrollBy(-step);
    return false;
}

void HB_View_PreferencesMenu::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mDraggingScrollbar = false;
}

void HB_View_PreferencesMenu::mouseWheel(int dx, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/,
                                         int /*phase*/)
{
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->applyWheelDirection(dx, dy);
    // The cast drops fractions: dy 1 at speed 10 gives 10, while dy 1 at speed 0.5 gives 0.
    const int step = static_cast<int>(static_cast<float>(dy) * mScrollSpeed);
    // Content shorter than the pane has nothing to scroll, so the wheel just puts it back at the
    // top.
    if (mInnerRect.h > totalHeight())
    {
        mScrollOffset = 0.f;
        invalidate();
        return;
    }
    // steps of -1, 0 and 1 keep the content where it is (a slow wheel at speed 1 does not scroll)
    if (step > 1 || step < -1) scrollBy(static_cast<float>(step));
}
