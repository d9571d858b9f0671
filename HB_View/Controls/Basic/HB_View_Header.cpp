/*
 * Keeps a title bar's height in step with its collapse state and its content, and paints the bar.
 * Both layout and draw go through updateHeight, which derives the header's own height and places
 * the content child below the bar. A press on the triangle runs toggle, while owners call
 * setCollapsed; both flip mCollapsed, mark a parent layout dirty and tell the collapse listener,
 * so the new height appears at the next layout or draw. The drawn text comes from mLabelText
 * through the shortened copy in mTruncated, which has to be cleared whenever the text changes.
 */
#include "Controls/Basic/HB_View_Header.h"

#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Layout/HB_TextLayoutLines.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>

namespace
{

const HB_Name32 kHeaderColourNames[HB_View_Header::kNumColourSlots] = {"Background", "Background disabled", "Text",
                                                                 "Text disabled", "Triangle", "Line"};
const HB_Name32 kHeaderGraphicNames[HB_View_Header::kNumGraphicSlots] = {"Background", "Background disabled",
                                                                   "Triangle enflated", "Triangle deflated"};
const HB_Name32 kHeaderTruncationNames[] = {"none", "left", ""};
const HB_Name32 kRenderStyleNames[] = {"none", "undeline", ""};
const HB_Name32 kTriangleNames[] = {"none", "left", "right", ""};


} // namespace

HB_ViewControl* HB_View_Header::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Header(viewMan, bounds);
}

// The text colour falls back to the manager's "black" where the skin defines no "defaultText", so
// the text slot is set explicitly just in that case.
HB_View_Header::HB_View_Header(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_FontControl(viewMan, bounds)
{
    setNumberedName("Header");
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kHeaderColourNames, kNumGraphicSlots, kHeaderGraphicNames, false);
    if (viewMan && !viewMan->getColour("defaultText")) setColour(viewMan->getColour("black"), kColourText);
}

// --- text and state ---

void HB_View_Header::setLabelText(const std::string& text)
{
    // An empty mTruncated makes the next draw shorten the text again; if it kept its old content,
    // draw would go on showing the previous label.
    mTruncated.clear();
    mLabelText = text;
    invalidate();
}

void HB_View_Header::clearText()
{
    mLabelText.clear();
    mTruncated.clear();
    invalidate();
}

// Does nothing when the parent is not a layout container, so a header placed directly in a plain
// control is left where it is.
void HB_View_Header::markParentLayoutDirty()
{
    if (auto* layout = dynamic_cast<HB_Layout::Base*>(getParent())) layout->setLayoutDirty();
}

// Setting the state it already has returns before the listener is called, so a listener that calls
// back with the same state does not loop. Unlike toggle, this does not request a redraw.
void HB_View_Header::setCollapsed(bool collapsed)
{
    if (collapsed == mCollapsed) return;
    mCollapsed = collapsed;
    markParentLayoutDirty();
    if (collapseListener) collapseListener->enflateChanged(this);
}

// --- layout ---

HB_ViewControl* HB_View_Header::content() const
{
    return controlOf(getFirstChild());
}

// Writes the bounds in place through getBoundsPointer. With a bar of 16 and a content height of
// 100, a header at y 40 puts the content at y 56 and becomes 116 high; collapsed, it is 16 high.
// The content keeps its own height and takes the header's x and width.
void HB_View_Header::updateHeight()
{
    HB_Rect& b = *getBoundsPointer();
    HB_ViewControl* section = content();
    // without a content child there is nothing to show under the bar, expanded or not
    if (mCollapsed || !section)
    {
        b.h = mBarHeight;
        return;
    }
    const HB_Rect placed{b.x, b.y + mBarHeight, b.w, section->getBounds().h};
    HB_Rect& current = *section->getBoundsPointer();
    // The content's layout is marked dirty just when its position or width really changed; marking
    // it on each call would request a new layout at every draw.
    if (current.x != placed.x || current.y != placed.y || current.w != placed.w)
    {
        current = placed;
        if (auto* layout = dynamic_cast<HB_Layout::Base*>(section)) layout->setLayoutDirty();
    }
    b.h = mBarHeight + current.h;
}

bool HB_View_Header::layout(HB_Context* context, const HB_Rect* area)
{
    // The content is arranged first because updateHeight reads the height that this produces.
    if (auto* inner = dynamic_cast<HB_Layout::ILayouter*>(content())) inner->layout(context, area);
    updateHeight();
    return true;
}

// The content is moved under the bar before it realigns its own children, since they are placed
// from its new corner.
void HB_View_Header::realignToOrigin()
{
    HB_ViewControl* section = content();
    if (!section) return;
    const HB_Rect& b = getBounds();
    const vecT<float> corner{b.x, b.y + mBarHeight};
    section->moveTo(&corner, false);
    if (auto* inner = dynamic_cast<HB_Layout::ILayouter*>(section)) inner->realignToOrigin();
}

// --- drawing ---

HB_Rect HB_View_Header::getTextArea() const
{
    // With a bar of 16 and a width of 200, a triangle on the left gives a text box that starts 16
    // further right and is 184 wide; on the right, the box has the same width but keeps the
    // header's x.
    const HB_Rect& b = getBounds();
    if (triangle == kTriangleLeft) return {b.x + mBarHeight, b.y, b.w - mBarHeight, mBarHeight};
    if (triangle == kTriangleRight) return {b.x, b.y, b.w - mBarHeight, mBarHeight};
    return {b.x, b.y, b.w, mBarHeight};
}

void HB_View_Header::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // Comes before the bounds are used, so that the background below covers the height that
    // matches the current collapse state.
    updateHeight();
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    const HB_Rect& b = getBounds();
    const bool enabled = isEnabled();
    // A disabled header prefers its disabled picture and colours, and falls back to the normal
    // ones slot by slot where the skin gives none.
    HB_Graphic* background = enabled ? nullptr : getGraphic(kGraphicBackgroundDisabled);
    if (!background) background = getGraphic(kGraphicBackground);
    if (background) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    HB_Colour* fill = enabled ? nullptr : getColour(kColourBackgroundDisabled);
    if (!fill) fill = getColour(kColourBackground);
    if (fill)
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    HB_Colour* ink = enabled ? nullptr : getColour(kColourTextDisabled);
    if (!ink) ink = getColour(kColourText);
    ink ? context->setColour(ink) : context->setRGBA32(0x000000FFu);

    if (HB_ViewControl* section = content())
    {
        const vecT<float> corner{b.x, b.y + mBarHeight};
        section->moveTo(&corner, false);
        if (auto* flow = dynamic_cast<HB_Layout::LineFlow*>(section)) flow->setLayoutDirty();
    }
    const HB_Rect textArea = getTextArea();
    // Shortening is done once and kept until the text or the alignment changes. The limit is 90%
    // of the text box, so a box 184 wide gives the text about 165.
    if (mTextTruncation != 0 && mTruncated.empty())
        mTruncated = context->elideTextStart(mLabelText.c_str(), textArea.w * 0.9f);
    const std::string& shown = mTruncated.empty() ? mLabelText : mTruncated;
    context->saveState();
    // The clip is half a bar taller than the bar, 24 for a bar of 16, so text shifted down by the
    // font offset is not cut at the bar's lower edge.
    context->setClipRect({textArea.x, textArea.y, textArea.w, 1.5f * mBarHeight});
    context->drawText(shown.c_str(), {textArea.x, textArea.y + getFontVOffset(), textArea.w, textArea.h},
                      getFontAlignment(), getFontVAlignment());
    context->restoreState();

    if (triangle == kTriangleLeft || triangle == kTriangleRight)
        if (HB_Graphic* arrow = getGraphic(mCollapsed ? kGraphicCollapsed : kGraphicExpanded))
        {
            const float x = triangle == kTriangleLeft ? b.x : b.x + b.w - mBarHeight;
            arrow->draw(context, {x, b.y, mBarHeight, mBarHeight}, nullptr, nullptr, 1.f, 0.f, 1.f);
        }
    if (HB_Colour* line = getColour(kColourLine))
    {
        context->setColour(line);
        // The rule lies 3 above the lower edge of the bar, not of the header, so it stays in place
        // when the section expands.
        const float y = b.y + mBarHeight - 3.f;
        context->drawLine({b.x, y}, {b.x + b.w, y}, 1.f);
    }
}

// --- input ---

bool HB_View_Header::pressOnTriangle(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    float left = 0.f;
    if (triangle == kTriangleLeft)
        left = b.x;
    else if (triangle == kTriangleRight)
        left = b.x + b.w - mBarHeight;
    else
        return false;
    return p.x >= left && p.x <= left + mBarHeight && p.y >= b.y && p.y <= b.y + mBarHeight;
}

void HB_View_Header::toggle()
{
    mCollapsed = !mCollapsed;
    markParentLayoutDirty();
    if (collapseListener) collapseListener->enflateChanged(this);
    invalidate();
    if (auto* layout = dynamic_cast<HB_Layout::Base*>(getParent()))
    {
        layout->setLayoutDirty();
        layout->invalidate();
    }
}

// A context press goes to the menu delegate first, and if it takes the press, its answer is the
// result. A press that toggles the section still returns false.
bool HB_View_Header::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    bool result = false;
    if ((modifiers & kModifierContext) && HB_View_MenuDelegate::offerPress(menuDelegate, this, *p, modifiers, result))
        return result;
    if (pressOnTriangle(*p)) toggle();
    return false;
}

HB_ViewControl* HB_View_Header::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    HB_ViewControl* found = HB_FontControl::getControlInPoint(p, relative, best);
    // The base search may return a child or nothing, and that answer stands. In the GUI editor the
    // whole header stays selectable, content area included.
    if (found != this || (getEditFlags() & kEditMode)) return found;
    return p->y < getBounds().y + mBarHeight ? found : nullptr;
}

// Outside the GUI editor the key delegate sees the key, but the header still reports it as not
// handled; in the editor the key may step the font size.
bool HB_View_Header::handleKeyEvent(int charCode, uint32_t modifiers)
{
    if (!(getEditFlags() & kEditMode))
    {
        if (keyDelegate) keyDelegate->keyDelegate_handleKey(this, charCode, modifiers);
        return false;
    }
    return stepFontSizeByKey(charCode);
}

// --- GUI editor ---

int32_t HB_View_Header::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x100000, nullptr);
    }
    HB_FontControl::performEditMenu(point, false);
    addAlignmentMenuItems();
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_Header::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // The low 16 bits of the id hold the command, and 5 is the alignment command here. A changed
    // alignment drops the shortened text so that the next draw computes it again.
    if (source == kEditMenuSource && item && (item->id & 0xFFFF) == 5)
    {
        if (applyAlignmentMenuItem(item->id)) mTruncated.clear();
        return 1;
    }
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}

// --- script ---

int HB_View_Header::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // Each descriptor points straight at the member it edits, and its upper limit is the last
    // index of its name list: 1 for two names, 2 for three.
    const Descriptor own[] = {
        {kInteger, "text truncation", kHeaderTruncationNames, &mTextTruncation, 0.f, 1.f, 0.f, 1.f},
        {kInteger, "render style", kRenderStyleNames, &mRenderStyle, 0.f, 1.f, 0.f, 1.f},
        {kInteger, "triangle position", kTriangleNames, &triangle, 0.f, 2.f, 0.f, 1.f},
    };
    return appendProperties(d, 0, own, 3);
}

// The base class sees each property first. A null value for "labeltext" gives an empty label;
// other keys are tried as text layout settings with the "label" prefix.
void HB_View_Header::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name) return;
    const std::string key = name;
    const char* text = value ? value : "";
    if (key == "labeltext")
        setLabelText(text);
    else
        readTextLayoutLine(*this, key, value, "label");
}
