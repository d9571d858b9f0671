#include "Exchange/HB_DialogPanel.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace HB_Dialog::Impl
{
namespace
{

// The widgets' own metrics, in view units.
constexpr int32_t kCommandBit = 8; // Ctrl on Linux
constexpr float kFontSize = 12.f;
constexpr float kLineHeight = 16.f;
constexpr float kButtonHeight = 22.f, kButtonInset = 12.f, kButtonMinWidth = 64.f;
constexpr float kBoxSize = 12.f, kBoxGap = 6.f;
constexpr float kFieldHeight = 22.f, kFieldInset = 4.f;

bool inside(const HB_Rect& r, vecT<float> p)
{
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h;
}

void replaceLineSeparators(std::string& text)
{
    static const std::string separator = "\xE2\x80\xA8"; // U+2028
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from))
    {
        out.append(text, from, at - from).push_back('\n');
        from = at + separator.size();
    }
    if (from == 0) return;
    text = out + text.substr(from);
}

std::string utf8Of(uint32_t c)
{
    std::string s;
    if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800)
    {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x110000)
    {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

bool isButtonLike(const PanelDelegate::Item& item)
{
    return item.kind == PanelDelegate::ItemKind::Button || item.kind == PanelDelegate::ItemKind::CheckBox;
}

} // namespace

PanelDelegate::PanelDelegate(HB_ViewMan& viewMan, ResultCallback callback, HB_Rect viewFrame)
    : Delegate(std::move(callback), viewFrame), mViewMan(viewMan)
{
}

PanelDelegate::~PanelDelegate()
{
    // the panel goes with its delegate: whatever replaced or closed it, nothing shows it any more
    if (mShown && !mViewMan.isClosing()) invalidate();
}

float PanelDelegate::textWidth(const std::string& text) const
{
    HB_Context* context = mViewMan.getContext();
    if (context && context->isValid())
    {
        const float size = context->getFontSize();
        context->setFontSize(kFontSize);
        const float width = context->getStringWidth(text);
        context->setFontSize(size);
        if (width > 0.f) return std::ceil(width);
    }
    // no context that measures: an average glyph of the dialog font
    size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    return 7.f * static_cast<float>(characters);
}

HB_Rect PanelDelegate::measureLabel(const std::string& text)
{
    return {0.f, 0.f, textWidth(text) + 2.f, kLineHeight};
}

HB_Rect PanelDelegate::measureButton(const std::string& text)
{
    return {0.f, 0.f, std::max(kButtonMinWidth, textWidth(text) + 2.f * kButtonInset), kButtonHeight};
}

HB_Rect PanelDelegate::measureCheckBox(const std::string& text)
{
    return {0.f, 0.f, kBoxSize + kBoxGap + textWidth(text) + 2.f, kLineHeight + 2.f};
}

HB_Rect PanelDelegate::measureTextInput(const std::string& text)
{
    return {0.f, 0.f, textWidth(text) + 2.f * kFieldInset, kFieldHeight};
}

// Multi-line fields and read-only text take their size from the description or the stack.
HB_Rect PanelDelegate::measureMultilineTextInput(const std::string&)
{
    return {};
}

HB_Rect PanelDelegate::measureScrollableText(const std::string&)
{
    return {};
}

void PanelDelegate::open(const HB_Rect& windowFrame, const std::string&)
{
    mDialogFrame = windowFrame;
}

void PanelDelegate::addLabel(const HB_Rect& rect, const std::string& text)
{
    mStatics.push_back({rect, text, false});
}

void PanelDelegate::addScrollableText(const HB_Rect& rect, const std::string& text)
{
    mStatics.push_back({rect, text, true});
}

size_t PanelDelegate::addItem(Item item, bool isDefault, std::optional<int32_t> tabIndex, const char* defaultMessage)
{
    const size_t index = mItems.size();
    mItems.push_back(std::move(item));
    if (isDefault)
    {
        if (mDefault) HB_STD::debugPrint(defaultMessage);
        mDefault = index; // the last one marked wins
    }
    if (tabIndex) mTabOrder[*tabIndex] = index;
    else
        mUnindexed.push_back(index);
    return index;
}

void PanelDelegate::addButton(const HB_Rect& rect, const std::string& text, const std::string& action, bool isDefault,
                              std::optional<int32_t> tabIndex)
{
    Item item;
    item.kind = ItemKind::Button;
    item.rect = rect;
    item.text = text;
    item.action = action;
    addItem(std::move(item), isDefault, tabIndex, "ERROR: More than one view has default flag.");
}

void PanelDelegate::addCheckBox(const HB_Rect& rect, const std::string& value, const std::string& tag,
                                const std::string& text, std::optional<int32_t> tabIndex)
{
    Item item;
    item.kind = ItemKind::CheckBox;
    item.rect = rect;
    item.text = text;
    item.key = tag + "Value";
    item.checked = value == "true";
    addItem(std::move(item), false, tabIndex, "");
}

void PanelDelegate::addTextInput(const HB_Rect& rect, const std::string& text, const std::string& tag,
                                 int32_t maxTextSize, std::optional<std::string> action, bool isDefault,
                                 std::optional<int32_t> tabIndex)
{
    Item item;
    item.kind = ItemKind::TextInput;
    item.rect = rect;
    item.key = tag + "Text";
    item.action = std::move(action);
    // a description without a size would otherwise make a field that accepts nothing
    const int32_t size = maxTextSize > 0 ? maxTextSize : kDefaultMaxTextSize;
    item.input = std::make_unique<HB_X11_TextInput>(size - 1, true, "");
    item.input->setText(text.c_str());
    addItem(std::move(item), isDefault, tabIndex, "ERROR(Dialog): More than one view has default flag.");
}

void PanelDelegate::addMultilineTextInput(const HB_Rect& rect, const std::string& text, const std::string& tag,
                                          int32_t maxTextSize, std::optional<std::string> action, bool isDefault,
                                          std::optional<int32_t> tabIndex)
{
    addTextInput(rect, "", tag, maxTextSize, std::move(action), isDefault, tabIndex);
    Item& item = mItems.back();
    item.kind = ItemKind::MultilineTextInput;
    item.input = std::make_unique<HB_X11_TextInput>((maxTextSize > 0 ? maxTextSize : kDefaultMaxTextSize) - 1, false, "");
    std::string lines = text;
    replaceLineSeparators(lines); // the field holds line breaks as line feeds
    item.input->setText(lines.c_str());
}

void PanelDelegate::run()
{
    mKeyChain.clear();
    if (!mTabOrder.empty())
    {
        // indexes 0, 1, 2, ... up to the first gap; without index 0 nothing is chained
        for (int32_t i = 0; mTabOrder.count(i) != 0; ++i) mKeyChain.push_back(mTabOrder[i]);
    }
    else
        mKeyChain = mUnindexed;
    if (!mKeyChain.empty()) focus(mKeyChain.front());
    mShown = true;
    invalidate();
}

void PanelDelegate::focus(size_t itemIndex)
{
    mFocus = itemIndex;
    // a field that takes the focus has its whole text selected, so typing replaces a suggested name
    if (mItems[itemIndex].input) mItems[itemIndex].input->selectAll();
}

void PanelDelegate::moveFocus(bool backwards)
{
    if (!mFocus || mKeyChain.empty()) return;
    const auto at = std::find(mKeyChain.begin(), mKeyChain.end(), *mFocus);
    if (at == mKeyChain.end()) return;
    const size_t position = static_cast<size_t>(at - mKeyChain.begin());
    const size_t n = mKeyChain.size();
    focus(mKeyChain[backwards ? (position + n - 1) % n : (position + 1) % n]);
    invalidate();
}

bool PanelDelegate::handleKey(int32_t character, int32_t modifiers)
{
    if (!mShown) return false;
    if (character == 27)
    {
        cancel();
        return false;
    }
    if (!mFocus) return false;
    Item& item = mItems[*mFocus];
    if (isButtonLike(item))
    {
        switch (character)
        {
        case 9:
            if (modifiers & 4) return false;
            moveFocus((modifiers & 1) != 0);
            return true;
        case 25:
            if (!(modifiers & 1)) return false;
            moveFocus(true);
            return true;
        case 13:
            if (mDefault) performAction(*mDefault);
            return false;
        case 32:
            if (item.action) performAction(*mFocus);
            else if (item.kind == ItemKind::CheckBox)
            {
                item.checked = !item.checked;
                invalidate();
            }
            return true;
        default: return false;
        }
    }
    // a text field edits the text; Tab moves on as it does from a button
    if (character == 9 || character == 25)
    {
        moveFocus(character == 25 || (modifiers & 1) != 0);
        return true;
    }
    // Ctrl+A selects the whole text; X delivers it as the control character 1 or as the letter
    if (modifiers == kCommandBit && (character == 1 || character == 'a' || character == 'A'))
    {
        item.input->selectAll();
        invalidate();
        return true;
    }
    switch (item.input->handleKey(static_cast<uint32_t>(character), static_cast<uint32_t>(modifiers)))
    {
    case HB_X11_TextInput::KeyResult::Accept: performAction(*mFocus); return true;
    case HB_X11_TextInput::KeyResult::Cancel: cancel(); return true;
    case HB_X11_TextInput::KeyResult::None: break;
    }
    if (character >= 32 && character != 127 && !(modifiers & 8)) item.input->insert(utf8Of(static_cast<uint32_t>(character)).c_str());
    invalidate();
    return true;
}

bool PanelDelegate::mouseDown(vecT<float> point)
{
    if (!mShown) return true;
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        Item& item = mItems[i];
        if (!inside(toView(item.rect), point)) continue;
        switch (item.kind)
        {
        case ItemKind::Button: performAction(i); return true;
        case ItemKind::CheckBox: item.checked = !item.checked; break;
        default: break;
        }
        if (mFocus != i) focus(i);
        invalidate();
        return true;
    }
    return true;
}

void PanelDelegate::performAction(size_t itemIndex)
{
    if (itemIndex >= mItems.size()) return;
    const Item& item = mItems[itemIndex];
    std::string action;
    if (item.action) action = *item.action;
    else if ((item.kind == ItemKind::TextInput || item.kind == ItemKind::MultilineTextInput) && mDefault &&
             mItems[*mDefault].action)
        action = *mItems[*mDefault].action;
    else
        return;
    const Values values = collectValues();
    ResultCallback callback = std::move(resultCallback);
    HB_ViewMan& viewMan = mViewMan;
    invalidate();
    mShown = false;
    viewMan.closeDialogDelegate(); // deletes this
    if (callback) callback(action, values);
}

Values PanelDelegate::collectValues() const
{
    Values values;
    for (const Item& item : mItems)
    {
        if (!item.key) continue;
        if (values.count(*item.key) != 0)
            HB_STD::debugPrintFmt("ERROR(Dialog): tag '{}' is given in more than one control.", *item.key);
        std::string value = item.input ? item.input->text() : (item.checked ? "true" : "false");
        replaceLineSeparators(value);
        values[*item.key] = std::move(value);
    }
    return values;
}

void PanelDelegate::cancel()
{
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        const Item& item = mItems[i];
        if (item.action && (*item.action == "Cancel" || *item.action == "No") && mDefault != i)
        {
            performAction(i);
            return;
        }
    }
}

HB_Rect PanelDelegate::toView(const HB_Rect& rect) const
{
    return {rect.x + mDialogFrame.x, rect.y + mDialogFrame.y, rect.w, rect.h};
}

void PanelDelegate::invalidate() const
{
    // a pixel around the panel catches the antialiased border
    const HB_Rect r{mDialogFrame.x - 1.f, mDialogFrame.y - 1.f, mDialogFrame.w + 2.f, mDialogFrame.h + 2.f};
    mViewMan.addDirtyRect(&r);
}

PanelDelegate::Marker PanelDelegate::markerOfStyle(int32_t style)
{
    if (style == 3) return Marker::Warning;
    return style == 4 ? Marker::Critical : Marker::None;
}

void PanelDelegate::setMarker(Marker marker)
{
    mMarker = marker;
    if (mShown) invalidate();
}

HB_Rect PanelDelegate::markerFrame() const
{
    if (mMarker == Marker::None || mStatics.empty()) return {};
    const HB_Rect title = toView(mStatics.front().rect);
    // the label's own padding (2) lies between the kept room and the text
    return {title.x - 2.f - kMarkerRoom + (kMarkerRoom - kMarkerSize) * 0.5f,
            title.y + (title.h - kMarkerSize) * 0.5f, kMarkerSize, kMarkerSize};
}

void PanelDelegate::drawMarker(HB_Context& context) const
{
    const HB_Rect m = markerFrame();
    if (m.w <= 0.f) return;
    const float unit = m.w / 20.f; // the shapes are laid out on a 20-unit square
    if (mMarker == Marker::Warning)
    {
        std::vector<vec2> triangle{{m.x + 10.f * unit, m.y + 1.f * unit},
                                   {m.x + 19.5f * unit, m.y + 18.5f * unit},
                                   {m.x + 0.5f * unit, m.y + 18.5f * unit}};
        context.setRGBA(0.96f, 0.72f, 0.1f, 1.f);
        context.fillPath(triangle);
        context.setRGBA(0.15f, 0.12f, 0.05f, 1.f);
    }
    else
    {
        context.setRGBA(0.84f, 0.14f, 0.14f, 1.f);
        context.fillCircle({m.x + 10.f * unit, m.y + 10.f * unit}, 9.5f * unit);
        context.setRGBA(1.f, 1.f, 1.f, 1.f);
    }
    // the exclamation mark: a bar and a dot
    const float top = mMarker == Marker::Warning ? 6.5f : 4.5f;
    context.fillRect({m.x + 9.f * unit, m.y + top * unit, 2.f * unit, (12.f - top + 1.5f) * unit});
    context.fillRect({m.x + 9.f * unit, m.y + 14.5f * unit, 2.f * unit, 2.f * unit});
}

void PanelDelegate::draw(HB_Context& context) const
{
    if (!mShown) return;
    context.saveState();
    context.setFontSize(kFontSize);
    context.setRGBA(0.93f, 0.93f, 0.93f, 1.f);
    context.fillRect(mDialogFrame);
    context.setRGBA(0.55f, 0.55f, 0.55f, 1.f);
    context.strokeRect(mDialogFrame, 2.f);
    context.setClipRect(mDialogFrame);
    for (const StaticText& s : mStatics)
    {
        context.setRGBA(0.1f, 0.1f, 0.1f, 1.f);
        if (s.scrollable)
        {
            context.setRGBA(1.f, 1.f, 1.f, 1.f);
            context.fillRect(toView(s.rect));
            context.setRGBA(0.1f, 0.1f, 0.1f, 1.f);
            const HB_Rect box = toView(s.rect);
            context.drawTextBox(s.text.c_str(), {box.x + 4.f, box.y + 2.f, box.w - 8.f, box.h - 4.f}, 0, kLineHeight);
        }
        else
            context.drawText(s.text.c_str(), toView(s.rect), 0, 1);
    }
    drawMarker(context);
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        const Item& item = mItems[i];
        const HB_Rect r = toView(item.rect);
        const bool focused = mFocus == i;
        switch (item.kind)
        {
        case ItemKind::Button:
            if (mDefault == i) context.setRGBA(0.25f, 0.45f, 0.85f, 1.f);
            else
                context.setRGBA(1.f, 1.f, 1.f, 1.f);
            context.fillRect(r);
            context.setRGBA(0.4f, 0.4f, 0.4f, 1.f);
            context.strokeRect(r, focused ? 2.f : 1.f);
            if (mDefault == i) context.setRGBA(1.f, 1.f, 1.f, 1.f);
            else
                context.setRGBA(0.1f, 0.1f, 0.1f, 1.f);
            context.drawText(item.text.c_str(), r, 1, 1);
            break;
        case ItemKind::CheckBox:
        {
            const HB_Rect box{r.x, r.y + (r.h - kBoxSize) * 0.5f, kBoxSize, kBoxSize};
            context.setRGBA(1.f, 1.f, 1.f, 1.f);
            context.fillRect(box);
            context.setRGBA(0.3f, 0.3f, 0.3f, 1.f);
            context.strokeRect(box, focused ? 2.f : 1.f);
            if (item.checked)
            {
                context.setRGBA(0.25f, 0.45f, 0.85f, 1.f);
                context.fillRect({box.x + 3.f, box.y + 3.f, box.w - 6.f, box.h - 6.f});
            }
            context.setRGBA(0.1f, 0.1f, 0.1f, 1.f);
            context.drawText(item.text.c_str(), {box.x + kBoxSize + kBoxGap, r.y, r.w - kBoxSize - kBoxGap, r.h}, 0, 1);
            break;
        }
        case ItemKind::TextInput:
        case ItemKind::MultilineTextInput:
        {
            context.setRGBA(1.f, 1.f, 1.f, 1.f);
            context.fillRect(r);
            context.setRGBA(focused ? 0.25f : 0.5f, focused ? 0.45f : 0.5f, focused ? 0.85f : 0.5f, 1.f);
            context.strokeRect(r, focused ? 2.f : 1.f);
            context.setRGBA(0.1f, 0.1f, 0.1f, 1.f);
            const HB_Rect inner{r.x + kFieldInset, r.y, r.w - 2.f * kFieldInset, r.h};
            if (item.kind == ItemKind::TextInput) context.drawText(item.input->text().c_str(), inner, 0, 1);
            else
                context.drawTextBox(item.input->text().c_str(), {inner.x, inner.y + 2.f, inner.w, inner.h - 4.f}, 0,
                                    kLineHeight);
            break;
        }
        }
    }
    context.restoreState();
}

} // namespace HB_Dialog::Impl

namespace HB_Dialog::Impl
{

std::unique_ptr<Delegate> createPanelDelegate(HB_ViewMan& viewMan, const ResultCallback& callback)
{
    // the editor view in view units: the root control's bounds, else what the context shows
    HB_Rect view{0.f, 0.f, 1200.f, 600.f};
    if (const HB_ViewControl* root = viewMan.getRootControl()) view = root->getBounds();
    else if (HB_Context* context = viewMan.getContext(); context && context->isValid())
        view = {0.f, 0.f, static_cast<float>(context->getWidth()) / viewMan.getGUIScale(),
                static_cast<float>(context->getHeight()) / viewMan.getGUIScale()};
    return std::make_unique<PanelDelegate>(viewMan, callback, view);
}

} // namespace HB_Dialog::Impl
