/*
 * Draws a button from a list of states and hands its input to delegates. Owners fill the states'
 * colour and graphic slots and pick one by index; draw() then paints the picked state in layers:
 * graphic, background or progress bar, frame, icon, text. The index setters check their arguments,
 * which lets draw() index the list without a check of its own. measureWidth() and draw() share one
 * layout rule, an icon square as wide as the button is high, and have to change together.
 */
#include "Controls/Basic/HB_StateButton.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <algorithm>
#include <cmath>

namespace HB_StateButton
{

namespace
{

// Rectangles that merely touch count as overlapping: one ending at x = 10 and one starting at x =
// 10 pass, and their intersection then has width 0.
bool overlaps(const HB_Rect& a, const HB_Rect& b)
{
    return !(a.x + a.w < b.x || b.y + b.h < a.y || b.x + b.w < a.x || a.y + a.h < b.y);
}

// For {0, 0, 10, 10} and {4, 6, 10, 10} the result is {4, 6, 6, 4}. Separate rectangles give a
// zero size, never a negative one.
HB_Rect intersection(const HB_Rect& a, const HB_Rect& b)
{
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    if (right < left || bottom < top) return {left, top, 0.f, 0.f};
    return {left, top, right - left, bottom - top};
}

} // namespace

HB_ViewControl* Control::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new Control(viewMan, bounds);
}

Control::Control(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_FontControl(viewMan, bounds)
{
    setNumberedName("StateButton");
    // No ports, colours or graphics are registered with the base class, because the look comes
    // from mStates.
    setup(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

// --- states ---

bool Control::validState(int index, const char* operation) const
{
    if (index >= 0 && index < getStateCount()) return true;
    HB_STD::debugPrint("%s: state %d outside the %d states of %s", operation, index, getStateCount(), getName());
    return false;
}

// A negative count is treated as 0. States below the new count keep their slots and added ones
// start with null slots. If the current state falls off the end, state 0 takes over: with state 3
// current, shrinking to 2 states selects 0.
void Control::setStateCount(int count)
{
    mStates.resize(static_cast<size_t>(std::max(count, 0)));
    if (mCurrentState >= count) mCurrentState = 0;
}

void Control::setState(int index)
{
    // A rejected index leaves the current state as it was. Only the index changes here; no repaint
    // is requested.
    if (validState(index, "setState")) mCurrentState = index;
}

void Control::setStateColour(int state, int slot, HB_Colour* colour)
{
    if (!validState(state, "setStateColour")) return;
    if (slot < 0 || slot >= State::kNumColours) return HB_STD::debugPrint("setStateColour: no colour slot %d", slot);
    // The pointer is stored as it is, without taking ownership, so the colour has to outlive its
    // use in draw(). Null clears the slot.
    mStates[static_cast<size_t>(state)].colours[static_cast<size_t>(slot)] = colour;
}

void Control::setStateGraphic(int state, int slot, HB_Graphic* graphic)
{
    if (!validState(state, "setStateGraphic")) return;
    if (slot != 0) return HB_STD::debugPrint("setStateGraphic: no graphic slot %d", slot);
    mStates[static_cast<size_t>(state)].graphics[0] = graphic;
}

// Sets only the width of the bounds. A text 40.3 wide with insetH 4 gives 41 + 8 = 49, and in icon
// mode a button 20 high adds 20 for the icon square. The font size is set first because the
// measured width depends on it.
void Control::measureWidth(HB_Context* context)
{
    context->setFontSize(getFontSize());
    float width = std::ceil(context->getStringWidth(text)) + 2.f * insetH;
    if (displayMode == kIcon) width += getBounds().h;
    getBoundsPointer()->w = width;
}

// --- drawing ---

void Control::drawBackground(HB_Context* context, const State& state, const HB_Rect& visible)
{
    HB_Colour* background = state.colours[State::kBackground];
    HB_Colour* progress = state.colours[State::kProgress];
    // The bar needs both a progress colour and a delegate; otherwise the plain background is
    // drawn.
    if (progress && progressDelegate)
    {
        if (progressDelegate->progressDelegate_getProgress(this) >= 1.f)
        {
            context->setColour(progress);
            context->fillRect(visible);
            return;
        }
        // Rounding down to a whole pixel makes the two fills meet without gap or overlap: progress
        // 0.4 over a width of 101 splits into 40 and 61.
        const float split = std::floor(progressDelegate->progressDelegate_getProgress(this) * visible.w);
        if (background)
        {
            context->setColour(background);
            context->fillRect({visible.x + split, visible.y, visible.w - split, visible.h});
        }
        context->setColour(progress);
        context->fillRect({visible.x, visible.y, split, visible.h});
        return;
    }
    if (!background) return;
    context->setColour(background);
    context->fillRect(visible);
}

void Control::drawText(HB_Context* context, const State& state, const HB_Rect& area, const HB_Rect& clip)
{
    if (text.empty()) return;
    if (HB_Colour* ink = state.colours[State::kText])
        context->setColour(ink);
    else
        context->setRGBA32(0x000000FFu);
    const HB_Rect& b = getBounds();
    // The horizontal extent comes from the area, which may exclude the icon, while the vertical
    // extent comes from the whole button.
    const HB_Rect box{area.x + insetH, b.y + insetV + getFontVOffset(), area.w - 2.f * insetH, b.h - 2.f * insetV};
    // Text may run below its box by half the box height, so a box 20 high is clipped at 30, but
    // never beyond the caller's clip.
    const HB_Rect textClip = intersection({box.x, box.y, box.w, box.h * 1.5f}, clip);
    context->setFontSize(getFontSize());
    // Saving and restoring the state keeps this narrower clip from affecting whatever is drawn
    // next.
    context->saveState();
    context->setClipRect(textClip);
    context->drawText(text.c_str(), box, getFontAlignment(), getFontVAlignment());
    context->restoreState();
}

void Control::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // Copied, not kept as a pointer, because drawText() sets another clip on the same context.
    const HB_Rect clip = *context->getClipRect();
    const HB_Rect& b = getBounds();
    if (!overlaps(b, clip)) return;
    // Custom drawing replaces every layer below, the text included.
    if (customDrawing) return customDrawing(this, context);
    context->setFont(getFont());
    const HB_Rect visible = intersection(b, clip);
    // With no states at all, an empty state stands in, so its null slots paint nothing and only
    // the text remains. Otherwise setState() and setStateCount() have kept the index in range.
    const State& state = mStates.empty() ? State{} : mStates[static_cast<size_t>(mCurrentState)];
    HB_Graphic* graphic = state.graphics[0];
    if (displayMode == kBackgroundGraphic && graphic) graphic->draw(context, visible, nullptr, nullptr, 1.f, 0.f, 1.f);
    drawBackground(context, state, visible);
    if (HB_Colour* frame = state.colours[State::kFrame])
    {
        context->setColour(frame);
        context->strokeRect({b.x + 1.f, b.y + 1.f, b.w - 2.f, b.h - 2.f}, 1.f);
    }
    HB_Rect textArea = b;
    if (displayMode == kIcon && graphic)
    {
        // On a button 24 high the icon is 20 by 20, set in by 2 pixels, and the text area begins
        // 24 pixels from the left.
        graphic->draw(context, {b.x + 2.f, b.y + 2.f, b.h - 4.f, b.h - 4.f}, nullptr, nullptr, 1.f, 0.f, 1.f);
        textArea = {b.x + b.h, b.y, b.w - b.h, b.h};
    }
    drawText(context, state, textArea, clip);
}

// --- input: all of it belongs to the owner ---

void Control::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    if (mouseDelegate) mouseDelegate->mouseDelegate_doubleClick(this, p, modifiers);
}

bool Control::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    bool result = false;
    // A context press is offered to the menu delegate first, provided there is a position. If it
    // is taken, result carries the answer; if not, the press goes on to the mouse delegate like
    // any other.
    if ((modifiers & kModifierContext) && p && HB_View_MenuDelegate::offerPress(menuDelegate, this, *p, modifiers, result))
        return result;
    return mouseDelegate && mouseDelegate->mouseDelegate_mouseDown(this, p, modifiers);
}

bool Control::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mouseDelegate) mouseDelegate->mouseDelegate_mouseDrag(this, p);
    return false;
}

void Control::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mouseDelegate) mouseDelegate->mouseDelegate_mouseUp(this, p);
}

void Control::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    // without a delegate the wheel stops here: a scrolling parent must not move under the button
    if (mouseDelegate) mouseDelegate->mouseDelegate_mouseWheel(this, dx, dy, modifiers, p, phase);
}

bool Control::handleKeyEvent(int charCode, uint32_t modifiers)
{
    // Without a key delegate the answer is false, so the key counts as not handled.
    return keyDelegate && keyDelegate->keyDelegate_handleKey(this, charCode, modifiers);
}

// --- texts for the info display ---

std::string Control::getString()
{
    // The owner supplies this text as user data under this key; without it the string is empty.
    return getUserData<std::string>("InfoDisplay").value_or(std::string());
}

std::string Control::getString2()
{
    return getUserData<std::string>("Info2Display").value_or(std::string());
}

int Control::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    const int n = HB_FontControl::getPropertyDescriptors(d);
    // The base class's descriptors come first and n is their count, the position where this
    // class's own would start; it adds none.
    return appendProperties(d, n, nullptr, 0);
}

} // namespace HB_StateButton
