/*
 * Shows a text held in the fixed buffer mText and lets the user edit it in place, with an optional
 * text parameter behind it. startEdit saves a copy and hands mText to the view manager; the end
 * comes back as a message, and endEdit then restores the copy or sends the new text. Text set from
 * code, a script, the parameter or a preset goes through setText, which drops the cached shortened
 * text and asks for a redraw. Presses and keys either start an edit or go to the delegates,
 * depending on mDoubleClickToEdit.
 */
#include "Controls/Basic/HB_View_TextInput.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Layout/HB_TextLayoutLines.h"
#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

const HB_Name32 kTextInputColourNames[HB_View_TextInput::kNumColourSlots] = {
    "Background", "Background disabled", "Text", "Text disabled", "Text not set", "Text not set & disabled",
    "Cursor Color"};
// draw takes index 1 for the disabled look and falls back to index 0.
const HB_Name32 kTextInputGraphicNames[] = {"Background", "Background disabled"};
const int32_t kTextInputKinds[] = {0x604};
const HB_PortDescriptor kTextInputPorts[] = {{0, "Text", 1, kTextInputKinds}};
const HB_Name32 kTextInputTruncationNames[] = {"none", "left", ""};

constexpr int kKeyReturn = 13, kKeyBackspace = 8;

// Cuts the text to capacity - 1 bytes, so the field always ends in a zero: a capacity of 8 keeps 7
// bytes of a longer text. Null gives an empty field. The capacity must be at least 1.
void copyIntoField(char* target, size_t capacity, const char* text)
{
    std::memset(target, 0, capacity);
    std::strncpy(target, text ? text : "", capacity - 1);
}

} // namespace

HB_ViewControl* HB_View_TextInput::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_TextInput(viewMan, bounds);
}

HB_View_TextInput::HB_View_TextInput(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_FontControl(viewMan, bounds)
{
    setNumberedName("TextInput");
    setup(0, 1, kTextInputPorts, 0, nullptr, kNumColourSlots, kTextInputColourNames, 2, kTextInputGraphicNames, false);
    // Black stands in for the text colour when the view manager has no "defaultText".
    if (viewMan && !viewMan->getColour("defaultText")) setColour(viewMan->getColour("black"), kColourText);
}

// --- text ---

void HB_View_TextInput::textChanged()
{
    // getDisplayText reuses this string as long as it is not empty, so without the clear the old
    // text would stay on screen.
    mTruncated.clear();
    invalidate();
    HB_ViewMan* viewMan = getViewMan();
    // Takes the control back after an edit begun under key control. It relies on endEdit calling
    // setText before it resets mKeepKeyFocus.
    if (mKeepKeyFocus && viewMan) viewMan->setMouseControl(this, false);
}

void HB_View_TextInput::setText(const std::string& text)
{
    copyIntoField(mText, sizeof mText, text.c_str());
    textChanged();
}

// Unlike setText this does not go through textChanged, so it leaves the mouse control alone. The
// parameter is not written either.
void HB_View_TextInput::clearText()
{
    std::memset(mText, 0, sizeof mText);
    mTruncated.clear();
    invalidate();
}

void HB_View_TextInput::setDimmed(bool on)
{
    if (on == mDimmed) return;
    mDimmed = on;
    invalidate();
}

void HB_View_TextInput::setParameterValue(int i, const void* value)
{
    HB_FontControl::setParameterValue(i, value);
    if (i != 0) return;
    // The text is read through the port after the base class has run, not from the value argument;
    // when the port has none, the present text stays.
    if (const auto* text = static_cast<const char*>(getPortParameterValue(0))) setText(std::string(text));
}

// --- editing ---

void HB_View_TextInput::startEdit()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    if (viewMan->isKeyControlEnabled()) mKeepKeyFocus = true;
    mEditing = true;
    // Must come before the call below, which hands mText itself to the editor; endEdit copies this
    // back on a cancel.
    std::memcpy(mTextBeforeEdit, mText, sizeof mText);
    // A maximumLength of 0 or less means no limit of its own; a larger one than the buffer is cut
    // to kTextCapacity.
    const int32_t limit = maximumLength > 0 ? std::min(maximumLength, kTextCapacity) : kTextCapacity;
    viewMan->startTextInputInplace(this, limit, mText, nullptr);
}

// Finishes the edit in a fixed order: end the text with a zero, undo if cancelled, tell the
// delegate, then send. The delegate therefore sees the restored text after a cancel, and is told
// of a new text before the parameter gets it.
void HB_View_TextInput::endEdit(bool cancelled)
{
    mEditing = false;
    mText[kTextCapacity - 1] = 0;
    // a cancelled edit neither changes the text nor sends it: no gesture, no undo step
    if (cancelled) std::memcpy(mText, mTextBeforeEdit, sizeof mText);
    if (textDelegate) textDelegate->textInputEnded(this, mText, cancelled);
    const HB_parameter* parameter = getParamInfo(0);
    // Without a parameter the new text simply stays in mText. Both cases skip setText, so the
    // cache is cleared here.
    if (!parameter || cancelled)
    {
        mKeepKeyFocus = false;
        mTruncated.clear();
        invalidate();
        return;
    }
    // the receiver may read the parameter's whole capacity
    const size_t capacity = static_cast<size_t>(std::max(0.f, std::floor(parameter->maxValue)));
    // Sized for the larger of the two needs and filled with zeros. A maximum of 64 with the text
    // "abc" gives 64 bytes; a maximum of 2 gives 4, the text and its zero.
    std::vector<char> sent(std::max(capacity, std::strlen(mText) + 1), 0);
    std::memcpy(sent.data(), mText, std::strlen(mText));
    setAndSendParameterValue(0, sent.data());
    // Runs while mKeepKeyFocus is still set, so that textChanged can take the control back; the
    // flag is reset only afterwards.
    setText(std::string(sent.data()));
    mKeepKeyFocus = false;
}

void HB_View_TextInput::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageTextInputEnded)
    {
        // A value of 1 means cancelled. The mEditing test makes a second end message, or one
        // without an edit, do nothing.
        if (mEditing) endEdit(value == 1);
        return;
    }
    if (message == kMessagePresetChanged)
    {
        // Without a parameter the text is the control's own and a preset change leaves it alone.
        if (!getParamInfo(0)) return;
        if (const auto* text = static_cast<const char*>(getPortParameterValue(0))) setText(std::string(text));
        return;
    }
    HB_FontControl::receiveMessage(sender, message, value, data);
}

// --- mouse and keys ---

bool HB_View_TextInput::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    bool result = false;
    // Compares for equality, so a context press with a further modifier is not offered to the menu
    // delegate.
    if (modifiers == kModifierContext && p && HB_View_MenuDelegate::offerPress(menuDelegate, this, *p, modifiers, result))
        return result;
    // In double click mode a single press belongs to the mouse delegate, and without one it is
    // reported as not handled.
    if (mDoubleClickToEdit) return mouseDelegate && mouseDelegate->mouseDelegate_mouseDown(this, p, modifiers);
    startEdit();
    return false;
}

bool HB_View_TextInput::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Forwarded only in double click mode, the one in which mouseDown passed the press to the same
    // delegate.
    if (mDoubleClickToEdit && mouseDelegate) mouseDelegate->mouseDelegate_mouseDrag(this, p);
    return false;
}

void HB_View_TextInput::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mDoubleClickToEdit && mouseDelegate) mouseDelegate->mouseDelegate_mouseUp(this, p);
}

void HB_View_TextInput::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    if (mDoubleClickToEdit) startEdit();
}

bool HB_View_TextInput::handleKeyEvent(int charCode, uint32_t modifiers)
{
    // In the GUI editor keys change the font size and cannot start an edit.
    if (getEditFlags() & kEditMode) return stepFontSizeByKey(charCode);
    if (charCode == kKeyReturn)
    {
        const vecT<float> nowhere{0.f, 0.f};
        // Return acts as a plain press: it starts an edit, or in double click mode goes to the
        // mouse delegate. The point is a dummy that is not null.
        mouseDown(&nowhere, 0);
        return true;
    }
    // Command must be the sole modifier, and without a key delegate the key is reported as not
    // handled.
    if (charCode == kKeyBackspace && modifiers == kModifierCommand && keyDelegate)
    {
        keyDelegate->keyDelegate_handleKey(this, charCode, modifiers);
        return true;
    }
    return false;
}

// --- drawing ---

std::string HB_View_TextInput::getDisplayText(HB_Context* context, float widthPx)
{
    // The placeholder is shown only while the text is empty, and has its own cache, which
    // propertyChanged clears.
    if (mText[0] == 0 && mPlaceholder[0] != 0)
    {
        if (mTextTruncation != 0 && mPlaceholderTruncated.empty())
            mPlaceholderTruncated = context->elideTextStart(mPlaceholder, widthPx / context->getScale());
        return mPlaceholderTruncated.empty() ? std::string(mPlaceholder) : mPlaceholderTruncated;
    }
    // The width comes in pixels and is divided by the scale to get drawing units. The shortened
    // text is computed once and reused, so code that changes mText must clear mTruncated.
    if (mTextTruncation != 0 && mTruncated.empty()) mTruncated = context->elideTextStart(mText, widthPx / context->getScale());
    return mTruncated.empty() ? std::string(mText) : mTruncated;
}

// Goes from the most specific colour to the most general. A disabled control showing its
// placeholder tries the disabled placeholder colour, then the placeholder colour, then the text
// colour. The result can be null, and draw then uses a fixed colour.
HB_Colour* HB_View_TextInput::textColour() const
{
    const bool placeholderShown = mText[0] == 0 && mPlaceholder[0] != 0;
    HB_Colour* colour = nullptr;
    if (!looksEnabled())
        colour = placeholderShown ? getColour(kColourNotSetDisabled) : getColour(kColourTextDisabled);
    if (!colour && placeholderShown) colour = getColour(kColourNotSet);
    if (!colour) colour = getColour(kColourText);
    return colour;
}

void HB_View_TextInput::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    const HB_Rect& b = getBounds();
    const bool enabled = looksEnabled();
    HB_Graphic* background = enabled ? nullptr : getGraphic(1);
    if (!background) background = getGraphic(0);
    if (background) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    HB_Colour* fill = enabled ? nullptr : getColour(kColourBackgroundDisabled);
    if (!fill) fill = getColour(kColourBackground);
    if (fill)
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* ink = textColour())
        context->setColour(ink);
    else
        context->setRGBA32(0x000000FFu);
    // During an edit only the background is painted; the text is left to the in-place editor.
    if (mEditing) return;
    // The text may use nine tenths of the width: at a width of 100 and a scale of 2 that is 180
    // pixels, which getDisplayText turns back into 90 units.
    const std::string shown = getDisplayText(context, std::floor(b.w * context->getScale() * 0.9f));
    const HB_Rect box{b.x, b.y + getFontVOffset(), b.w, b.h};
    context->saveState();
    // The clip is half a height taller than the control, so text may reach below the bottom edge:
    // a height of 20 clips at 30. The saved state keeps this clip from affecting later drawing.
    context->setClipRect({b.x, b.y, b.w, 1.5f * b.h});
    if (mFitTextToRect)
        context->drawTextBox(shown.c_str(), box, getFontAlignment(), std::floor(1.5f * getFontSize()));
    else
        context->drawText(shown.c_str(), box, getFontAlignment(), getFontVAlignment());
    context->restoreState();
}

// --- GUI editor ---

int32_t HB_View_TextInput::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x100000, nullptr);
    }
    // Called with popUp false, so the alignment items can still be added before the menu is shown
    // once at the end.
    HB_FontControl::performEditMenu(point, false);
    addAlignmentMenuItems();
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_TextInput::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                           const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // Only the low 16 bits mark an alignment item; the whole id is passed on to
    // applyAlignmentMenuItem.
    if (source == kEditMenuSource && item && (item->id & 0xFFFF) == 5)
    {
        applyAlignmentMenuItem(item->id);
        return 1;
    }
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}

// --- script ---

int HB_View_TextInput::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the first entries and returns their count, so d needs room for three
    // more. The entries point at this object's members and must not be used after it is gone.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = {kInteger, "text truncation", kTextInputTruncationNames, &mTextTruncation, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kText, "empty string replace", nullptr, mPlaceholder, 0.f, static_cast<float>(kPlaceholderCapacity),
              static_cast<float>(kPlaceholderCapacity), 1.f, kPlaceholderCapacity};
    d[n++] = {kBoolean, "double click to edit", nullptr, &mDoubleClickToEdit, 0.f, 1.f, 0.f, 1.f};
    return appendProperties(d, n, nullptr, 0);
}

void HB_View_TextInput::propertyChanged(const char* name)
{
    if (name && std::strcmp(name, "empty string replace") == 0)
    {
        // The descriptor gives out mPlaceholder itself, so its content may have been written
        // without passing through this class; the last byte is set to zero before the text is
        // used.
        mPlaceholder[kPlaceholderCapacity - 1] = 0;
        mPlaceholderTruncated.clear();
    }
    invalidate();
}

void HB_View_TextInput::outputControl(FILE* file)
{
    HB_FontControl::outputControl(file);
    // Written only when on, which suits setProperty: it can switch the flag on but not off.
    if (file && mFitTextToRect)
        std::fprintf(file, "\nPROPERTY control='%s' name='fitTextToRect' id='0' value='yes'", getName());
}

void HB_View_TextInput::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name) return;
    const std::string key = name;
    const char* text = value ? value : "";
    // Goes through setText, so a script sets the shown text without sending it to the parameter.
    if (key == "labeltext")
        setText(std::string(text));
    else if (readTextLayoutLine(*this, key, value, "label"))
        return;
    else if (key == "fitTextToRect" && (std::strcmp(text, "yes") == 0 || std::strcmp(text, "YES") == 0))
        mFitTextToRect = true;
    else if (key == "empty string replace")
        propertyChanged(name);
}
