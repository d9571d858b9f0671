/*
 * Draws a text and keeps it in one of three stores: a fixed field, a heap buffer for long
 * parameter or preset texts, or a string for multi-line text. New text comes in through setText,
 * setMultiLineText, setParameterValue, the edit dialog or the preset reader, and textChanged then
 * drops the shortened text and wrapped lines cached from the old one. draw picks the store
 * (multi-line first, then the long buffer, then the field) and rebuilds the cache it needs.
 * Wrapped drawing also measures the content height, towards which the timer moves the label and
 * its parent. The functions at the end work on any control and reach its name label through the
 * first child.
 */
#include "Controls/Basic/HB_View_Label.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Layout/HB_TextLayoutLines.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>

namespace
{

// Same order as ColourSlot, because draw fetches the colours by those indices.
const HB_Name32 kLabelColourNames[HB_View_Label::kNumColourSlots] = {"LabelBackground", "Text"};
const HB_Name32 kLabelGraphicNames[] = {"LabelBackground"};
const int32_t kLabelTextKinds[] = {0x604};
const int32_t kMenuKinds[] = {0x804};
const HB_PortDescriptor kLabelPorts[HB_View_Label::kNumPorts] = {{0, "Text", 1, kLabelTextKinds},
                                                                 {1, "Menu", 1, kMenuKinds}};
// Indexed by mTextTruncation: 0 is "none", 1 is "left".
const HB_Name32 kLabelTruncationNames[] = {"none", "left", ""};

// performEditMenu adds its items under these ids and handleMenuPerformed switches on them. Each
// must stay distinct, and an id handled here does not reach the base class.
constexpr int32_t kItemParentClickThrough = 0x10005, kItemMetaDisplay = 0x20005, kItemAlignLeft = 0x30005,
                  kItemAlignCentre = 0x40005, kItemAlignRight = 0x50005, kItemHasShadow = 0x60005;
constexpr int32_t kLabelNativeItem = 0x20000, kLabelNativeChecked = 0x40000, kLabelNativeSeparator = 0x80000;

bool isYes(const char* value)
{
    return value && (std::strcmp(value, "yes") == 0 || std::strcmp(value, "YES") == 0);
}

bool isBreakCharacter(char c)
{
    return c == ',' || c == '-' || c == '.' || c == ':' || c == ';';
}

// Where the lines of one paragraph may end: after punctuation (kept) or at a blank (dropped).
struct BreakPoint
{
    // For a blank at index 3, end is 3 and next is 4, so the blank belongs to neither line. For a
    // comma at index 3 both are 4, so the comma stays on the line it closes.
    size_t end;  // the line's text ends here (exclusive)
    size_t next; // the next line starts here
};

// "a-b c" gives {2,2} after the hyphen, {3,4} at the blank and {5,5} for the end. The points come
// in text order, and next of one is at most end of the following one, which lets layoutLines
// subtract them without going below zero.
std::vector<BreakPoint> findBreakPoints(const std::string& paragraph)
{
    std::vector<BreakPoint> points;
    for (size_t i = 0; i < paragraph.size(); ++i)
        if (paragraph[i] == ' ')
            points.push_back({i, i + 1});
        else if (isBreakCharacter(paragraph[i]))
            points.push_back({i + 1, i + 1});
    // The closing point makes the rest after the last break a piece of its own. A paragraph
    // without any break gets no point at all, and layoutLines takes that as "cannot be wrapped".
    if (!points.empty() && points.back().end < paragraph.size())
        points.push_back({paragraph.size(), paragraph.size()});
    return points;
}

// Texts come from skins, presets and hosts and need not be UTF-8: a UTF-8 sequence counts as one
// character, any other byte as one character of its own (the font layer draws it as Latin-1).
bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// True for 0xC0 to 0xFF, the byte range in which multi-byte UTF-8 sequences begin.
bool isLeadByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0xC0;
}

// Where the character that ends at end (exclusive) starts.
size_t characterStartBefore(const std::string& text, size_t end)
{
    if (end == 0) return 0;
    // Steps back over at most three continuation bytes, since a UTF-8 sequence has no more than
    // four bytes. For C3 A9 with end 2 it goes from index 1 to 0, finds the lead byte and returns
    // 0.
    size_t i = end - 1;
    while (i > 0 && end - i < 4 && isContinuationByte(text[i])) --i;
    // Without a lead byte the last byte counts alone: 'a' followed by a stray A9 with end 2 gives
    // 1. The result is below end in either case, so loops built on this function finish.
    return isLeadByte(text[i]) ? i : end - 1;
}

// Counts backwards with the same step that elideEnd uses to remove characters, so the two agree on
// what a character is, also for malformed text.
size_t countCharacters(const std::string& text)
{
    size_t n = 0;
    for (size_t end = text.size(); end > 0; end = characterStartBefore(text, end)) ++n;
    return n;
}

// Copies at most room bytes of source; a character that the cut would split is left out whole.
void copyWholeCharacters(char* target, const char* source, size_t room)
{
    // target needs room + 1 bytes, as the terminator comes on top of room. The two blocks must not
    // overlap, because memcpy copies them.
    size_t length = strnlen(source, room);
    // A length equal to room means that no terminator was met so far, so source[length] is still
    // part of the string or its terminator and may be read. A continuation byte there shows that
    // the cut falls inside a character.
    if (length == room && isContinuationByte(source[length]))
    {
        while (length > 0 && isContinuationByte(source[length - 1])) --length;
        // Drops the lead byte after its continuation bytes are gone. With room 3 and the bytes 61
        // 61 C3 A9 the length goes from 3 to 2, and "aa" is stored rather than half a character.
        if (length > 0 && isLeadByte(source[length - 1])) --length;
    }
    std::memcpy(target, source, length);
    target[length] = 0;
}

// Looks at the first child alone; a label further down the list is not found. control must not be
// null.
HB_ViewControl* firstChildLabel(HB_ViewControl* control)
{
    if (control->isPageContainer()) return nullptr;
    HB_ViewControl* first = HB_ViewControl::controlOf(control->getFirstChild());
    return first && std::strcmp(first->getTypeName(), "Label") == 0 ? first : nullptr;
}

} // namespace

// The counterpart of trackedMalloc in useLongText: the block has to go back to the allocator it
// came from, so a plain delete would not do.
void HB_View_Label::TrackedBuffer::operator()(char* block) const
{
    HB_STD::trackedFree(block, __FILE__, __LINE__);
}

HB_ViewControl* HB_View_Label::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Label(viewMan, bounds);
}

HB_View_Label::HB_View_Label(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_FontControl(viewMan, bounds)
{
    // The name has to be set before the next line, which copies it as the label's first text.
    setNumberedName("Label");
    HB_STD::sprintv(mText, "%s", getName());
    setup(0, kNumPorts, kLabelPorts, 0, nullptr, kNumColourSlots, kLabelColourNames, 1, kLabelGraphicNames, false);
    // Black is a fallback for a view manager that defines no "defaultText" colour.
    if (viewMan && !viewMan->getColour("defaultText")) setColour(viewMan->getColour("black"), kColourText);
    invalidate();
}

HB_View_Label::~HB_View_Label() = default;

// --- text ---

void HB_View_Label::textChanged()
{
    // Both caches are derived from the text and count as valid while they are not empty. Any code
    // that changes a text store must come through here, or draw goes on showing the old text.
    mTruncated.clear();
    mLines.clear();
    invalidate();
}

// Null counts as an empty text. Longer texts are cut to 254 bytes at a character boundary, and the
// long buffer and the multi-line string are left alone.
void HB_View_Label::setText(const char* text)
{
    std::memset(mText, 0, sizeof mText);
    copyWholeCharacters(mText, text ? text : "", kMaxTextLength);
    textChanged();
}

void HB_View_Label::setMultiLineText(const std::string& text)
{
    mMultiLineText = text;
    textChanged();
}

const char* HB_View_Label::getShownText() const
{
    // The size alone does not decide: mLongTextSize also holds the capacity of a short parameter,
    // for which there is no buffer.
    return mLongTextSize > kShortTextSize && mLongText ? mLongText.get() : mText;
}

void HB_View_Label::useLongText(int32_t size)
{
    size = std::min(size, kMaxLongTextSize);
    // The buffer grows but does not shrink: with 1000 bytes in use, a request for 500 keeps them.
    if (size <= kShortTextSize || (mLongText && size <= mLongTextSize)) return;
    void* block = HB_STD::trackedMalloc(static_cast<size_t>(size), 16, __FILE__, __LINE__);
    // If the allocation fails, the previous buffer and its size stay as they were, so the two
    // still match.
    if (!block) return;
    // The new block starts as an empty string; the text of the old buffer is not carried over.
    std::memset(block, 0, static_cast<size_t>(size));
    mLongText.reset(static_cast<char*>(block));
    mLongTextSize = size;
}

bool HB_View_Label::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (i == kPortText && parameter)
    {
        // Clamped while still a float, because converting a float beyond the range of int32_t is
        // undefined.
        const float maximum = std::clamp(parameter->maxValue, 0.f, static_cast<float>(kMaxLongTextSize));
        const int32_t size = static_cast<int32_t>(maximum);
        // A maximum of 1000 leads to a 1000-byte buffer. A maximum of 32 just records the
        // capacity, and the text stays in mText. Once a buffer exists, a small parameter changes
        // nothing here.
        if (size > kShortTextSize && size > mLongTextSize)
            useLongText(size);
        else if (size <= kShortTextSize && !mLongText)
            mLongTextSize = size;
    }
    return HB_FontControl::connectParameterPort(i, parameter);
}

void HB_View_Label::setParameterValue(int i, const void* value)
{
    if (i != kPortText) return;
    HB_FontControl::setParameterValue(i, value);
    const char* text = static_cast<const char*>(value);
    // A pointer to one of the label's own buffers already holds the current text. Going on would
    // clear the source before it is copied.
    if (!text || text == mText || (mLongText && text == mLongText.get())) return;
    if (mLongTextSize > kShortTextSize && mLongText)
    {
        std::memset(mLongText.get(), 0, static_cast<size_t>(mLongTextSize));
        copyWholeCharacters(mLongText.get(), text, static_cast<size_t>(mLongTextSize) - 1);
    }
    else
    {
        std::memset(mText, 0, sizeof mText);
        // One byte of the capacity is kept for the terminator: a size of 32 leaves room for 31
        // bytes. The lower clamp of 1 keeps the subtraction from wrapping around, so size 0 stores
        // an empty text.
        copyWholeCharacters(mText, text, static_cast<size_t>(std::clamp(mLongTextSize, 1, kShortTextSize)) - 1);
    }
    textChanged();
}

// --- drawing ---

std::string HB_View_Label::elideEnd(HB_Context* context, std::string text, float widthPx) const
{
    // Three characters or fewer cannot be shortened by "...": they are drawn as they are.
    if (countCharacters(text) < 4 || context->getTextWidth(text.c_str()) <= widthPx) return text;
    // the last three characters become "...", then the characters before it go while it is too wide
    size_t kept = text.size();
    // "Volume" gives kept = 3 and becomes "Vol...". kept is the number of bytes before the dots.
    for (int i = 0; i < 3; ++i) kept = characterStartBefore(text, kept);
    text.replace(kept, std::string::npos, "...");
    // Takes one whole character from in front of the dots each time: "Vol...", "Vo...", "V...",
    // "...". At kept 0 it stops, even if the dots alone are still too wide.
    while (kept > 0 && context->getTextWidth(text.c_str()) > widthPx)
    {
        const size_t start = characterStartBefore(text, kept);
        text.erase(start, kept - start);
        kept = start;
    }
    return text;
}

void HB_View_Label::drawWrapped(HB_Context* context, const char* text, const HB_Rect& clip, const HB_Rect& box)
{
    context->saveState();
    context->setClipRect(clip);
    const float lineHeight = std::floor(1.5f * getFontSize());
    // Remembers the height the text needed plus a margin of 10. draw compares it with the bounds,
    // and timer uses it as the target height.
    mContentHeight = context->drawTextBox(text, box, getFontAlignment(), lineHeight) + 10.f;
    context->restoreState();
}

void HB_View_Label::drawLines(HB_Context* context, const HB_Rect& clip)
{
    layoutLines(context);
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setClipRect(clip);
    // Each line gets a strip mLineHeight tall. The owner supplies that height through
    // setLineHeight; until then it is 0 and the lines would fall on each other.
    float y = b.y + getFontVOffset();
    for (const std::string& line : mLines)
    {
        context->drawText(line.c_str(), HB_Rect{b.x, y, b.w, mLineHeight}, getFontAlignment(), getFontVAlignment());
        y += mLineHeight;
    }
    context->restoreState();
}

// Background graphic, colour fill and text are painted in this order, each over the one before.
// The text colour is set after the fill because both use the context's current colour.
void HB_View_Label::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* text = getColour(kColourText))
        context->setColour(text);
    else
        context->setRGBA32(0x000000FFu);
    // The clip is half as tall again as the label, so a label 20 high may draw down to 30. Text
    // moved by the vertical offset or wrapped past the bounds is thus not cut at once.
    const HB_Rect clip{b.x, b.y, b.w, 1.5f * b.h};
    const HB_Rect box{b.x, b.y + getFontVOffset(), b.w, b.h};
    if (mMultiLine) return drawLines(context, clip);
    if (mLongTextSize > kShortTextSize && mLongText)
    {
        drawWrapped(context, mLongText.get(), clip, box);
        // Starts the height animation when the measured text does not match the label's height.
        // timer moves the bounds in metaDisplay mode only.
        if (mContentHeight != b.h) setTimerActive(true);
        return;
    }
    // Nine tenths of the width, multiplied by the context's scale for elideEnd. elideTextStart
    // below gets the same share without the scale.
    const float availablePx = b.w * context->getScale() * 0.9f;
    // Shortened once and kept until textChanged clears it.
    if (mTextTruncation != 0 && mTruncated.empty()) mTruncated = context->elideTextStart(mText, b.w * 0.9f);
    std::string shown = mTruncated.empty() ? std::string(mText) : mTruncated;
    // With a text parameter bound, the end is shortened as well, on a local copy that is worked
    // out at each draw.
    if (getParamInfo(kPortText)) shown = elideEnd(context, shown, availablePx);
    if (mFitTextToRect) return drawWrapped(context, shown.c_str(), clip, box);
    context->saveState();
    context->setClipRect(clip);
    context->drawText(shown.c_str(), box, getFontAlignment(), getFontVAlignment());
    context->restoreState();
}

void HB_View_Label::layoutLines(HB_Context* context)
{
    // Existing lines are kept until textChanged clears them, so calls from an owner and from draw
    // do the work once.
    if (!mMultiLine || !mLines.empty()) return;
    const std::string source = mMultiLineText.empty() ? std::string(mText) : mMultiLineText;
    // An owner may call this outside draw, so the size is set before measuring. The font itself is
    // the one the context already has.
    context->setFontSize(getFontSize());
    const float width = getBounds().w;
    for (const std::string& paragraph : HB_STD::splitByRegex(source, "[\n\r]+"))
    {
        const std::vector<BreakPoint> points = findBreakPoints(paragraph);
        // A paragraph that fits, or that has no place to break, becomes one line as it is.
        if (points.empty() || context->getStringWidth(paragraph) <= width)
        {
            mLines.push_back(paragraph);
            continue;
        }
        size_t start = 0;
        std::string building;
        BreakPoint previous{0, 0};
        for (size_t k = 0; k < points.size(); ++k)
        {
            // Tries the line from start to this break point. With room for "one" but not for "one
            // two", the second try is too wide: "one" is stored, start moves to 4 and "two" begins
            // the next line.
            std::string candidate = paragraph.substr(start, points[k].end - start);
            // The test for an empty line lets a single piece wider than the label stand as its own
            // line, and avoids storing a blank line when the paragraph begins with a space.
            if (context->getStringWidth(candidate) > width && !building.empty())
            {
                mLines.push_back(building);
                start = previous.next;
                candidate = paragraph.substr(start, points[k].end - start);
            }
            building = candidate;
            previous = points[k];
        }
        if (!building.empty()) mLines.push_back(building);
    }
}

// --- editing ---

void HB_View_Label::openEditDialog(const char* dialogName, const HB_Dialog::ResultCallback& callback,
                                   const HB_Dialog::Values& values)
{
    if (HB_ViewMan* viewMan = getViewMan()) HB_Dialog::showDialog(*viewMan, dialogName, callback, values);
}

void HB_View_Label::applyEditedText(bool intoLongText, const std::string& edited)
{
    // the long text may have been replaced while the dialog was open: take it as it is now
    char* target = intoLongText ? mLongText.get() : mText;
    // A text typed into the field is limited to the 32 bytes of a short parameter, not to the 256
    // bytes of mText.
    const int32_t size = intoLongText ? mLongTextSize : kShortTextSize;
    if (!target) return;
    const size_t room = static_cast<size_t>(std::max(size, 1)) - 1;
    std::memset(target, 0, room + 1);
    copyWholeCharacters(target, edited.c_str(), room);
    // The caches go before the value is sent, so whatever the sending sets off finds the label
    // already up to date.
    textChanged();
    setAndSendParameterValue(kPortText, target);
}

void HB_View_Label::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    std::string title = "Label Name";
    char* target = mText;
    int32_t size = kShortTextSize;
    // In edit mode the label's own field is edited whether or not a parameter is bound. Outside
    // it, a bound text parameter and mUserEdit are both needed.
    if (!(getEditFlags() & kEditMode))
    {
        if (mEditDialogName[0]) title = mEditDialogName;
        if (!getParamInfo(kPortText) || !mUserEdit) return;
        if (mLongTextSize > kShortTextSize && mLongText)
        {
            target = mLongText.get();
            size = mLongTextSize;
        }
    }
    const HB_Dialog::Values values{{"TitleText", title}, {"NameText", target}, {"NameSize", std::to_string(size)}};
    // The callback keeps which store was meant rather than its address, because useLongText may
    // replace the buffer while the dialog is open.
    const bool intoLongText = target != mText;
    const std::weak_ptr<char> alive = mAlive;
    const auto callback = [this, alive, intoLongText](const std::string& action, const HB_Dialog::Values& edited)
    {
        const auto found = edited.find("NameText");
        // alive is tested first: once the label is gone, this must not be used. Any action other
        // than "Edit" leaves the text unchanged.
        if (alive.expired() || action != "Edit" || found == edited.end()) return;
        applyEditedText(intoLongText, found->second);
    };
    openEditDialog(size > kShortTextSize ? "HB_View_Label.editLong" : "HB_View_Label.edit", callback, values);
}

void HB_View_Label::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageTextInputEnded)
    {
        // In edit mode a redraw is enough; otherwise the shown text goes out to the bound
        // parameter. The message ends here and is not passed to the base class.
        if (getEditFlags() & kEditMode)
            invalidate();
        else if (getParamInfo(kPortText))
            setAndSendParameterValue(kPortText, getShownText());
        return;
    }
    if (message == kMessagePresetChanged && mMetaDisplay) updateMetaDisplay();
    HB_FontControl::receiveMessage(sender, message, value, data);
}

void HB_View_Label::updateMetaDisplay()
{
    // A smaller buffer is dropped first and its size set to 0, so a failed allocation leaves the
    // consistent state "no long text".
    if (mLongTextSize < kMetaTextSize || !mLongText)
    {
        mLongText.reset();
        mLongTextSize = 0;
        useLongText(kMetaTextSize);
    }
    if (!mLongText) return;
    std::memset(mLongText.get(), 0, static_cast<size_t>(mLongTextSize));
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_parameter* author = bridge ? bridge->findParameter("VAzad", "MetaA") : nullptr;
    const HB_parameter* category = bridge ? bridge->findParameter("VAzad", "MetaCat") : nullptr;
    if (!author || !category) return;
    struct Part
    {
        int32_t index;
        size_t limit;
        const char* missing;
    };
    // The order here is the order on screen. The description and usage are found by counting on
    // from the author's parameter number, the features and character from the category's, so these
    // parameters must keep their consecutive numbers.
    const Part parts[] = {
        {author->paramNumber + 1, 510, "Description Param is not available"},
        {author->paramNumber + 2, 510, "Usage Param is not available"},
        {author->paramNumber, 126, "Author Param is not available"},
        {category->paramNumber, 510, "Category Param is not available"},
        {category->paramNumber + 1, 510, "Features Param is not available"},
        {category->paramNumber + 2, 510, "Character Param is not available"},
    };
    std::string composed;
    for (const Part& part : parts)
    {
        const auto* raw = static_cast<const char*>(bridge->getParameterValue(part.index));
        if (!raw)
        {
            HB_STD::debugPrint("%s", part.missing);
            continue;
        }
        // strnlen bounds the read if a value has no terminator within its limit. The limits add up
        // to 2676 bytes, and five separators of two bytes make 2686 before unescaping.
        std::string text(raw, strnlen(raw, part.limit));
        if (text.empty()) continue;
        // unescapeString works in place on a C string, hence the explicit terminator. The resize
        // afterwards removes it together with whatever the unescaping left over.
        text.push_back(0);
        HB_STD::unescapeString(text.data());
        text.resize(std::strlen(text.c_str()));
        if (!composed.empty()) composed += "\n\n";
        composed += text;
    }
    if (composed.empty()) composed = "- no information available -";
    // The count leaves out the terminator; it comes from the memset above, and the cap of 4094
    // keeps zero bytes at the end of the buffer.
    std::strncpy(mLongText.get(), composed.c_str(), std::min<size_t>(composed.size(), kMetaTextSize - 2));
    textChanged();
}

// Moves the height by at most 16 per tick. From 60 to a content height of 100 it goes 76, 92, 100;
// the last step of 8 is within the limit and stops the timer.
void HB_View_Label::timer()
{
    if (!mMetaDisplay) return;
    HB_Rect* bounds = getBoundsPointer();
    const float difference = mContentHeight - bounds->h;
    if (difference == 0.f) return;
    float step = difference;
    if (difference > kHeightStep)
        step = kHeightStep;
    else if (difference < -kHeightStep)
        step = -kHeightStep;
    else
        setTimerActive(false);
    HB_ViewControl* parent = controlOf(getParent());
    // The parent is invalidated before and after the change, so that both the old and the new area
    // are redrawn. It grows by the same step, which keeps the space around the label.
    if (parent) parent->invalidate();
    bounds->h += step;
    if (parent) parent->getBoundsPointer()->h += step;
    if (parent) parent->invalidate();
}

// --- mouse and keys ---

HB_ViewControl* HB_View_Label::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    HB_ViewControl* hit = HB_FontControl::getControlInPoint(p, relative, best);
    // Returning best, the candidate passed in, makes the label transparent to the mouse. In edit
    // mode it can still be hit, or it could not be selected there.
    if (hit == this && mClickThrough && !(getEditFlags() & kEditMode)) return best;
    return hit;
}

bool HB_View_Label::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    // The parent gets the click, and its answer decides whether the following drag and release are
    // passed on to it too.
    if (HB_ViewControl* parent = controlOf(getParent())) mParentTookClick = parent->mouseDown(p, modifiers);
    return mParentTookClick;
}

bool HB_View_Label::mouseDrag(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewControl* parent = controlOf(getParent());
    return mParentTookClick && parent ? parent->mouseDrag(p, modifiers) : false;
}

void HB_View_Label::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewControl* parent = controlOf(getParent());
    if (!mParentTookClick || !parent) return;
    parent->mouseUp(p, modifiers);
    // Ends the gesture; later drags are ignored until the parent takes another click.
    mParentTookClick = false;
}

bool HB_View_Label::handleKeyEvent(int charCode, uint32_t /*modifiers*/)
{
    if (!(getEditFlags() & kEditMode)) return false;
    return stepFontSizeByKey(charCode);
}

// --- GUI editor ---

int32_t HB_View_Label::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    // With popUp the menu is started here and shown at the end. Without it the items are added to
    // a menu the caller is building, and 1 is returned.
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x100000, nullptr);
    }
    // Called with false so that the base class adds its items to this same menu without opening
    // it.
    HB_FontControl::performEditMenu(point, false);
    const auto item = [viewMan](int32_t code, const char* title, bool checked)
    { viewMan->addNativeMenuItem(0, code, title, nullptr, kLabelNativeItem | (checked ? kLabelNativeChecked : 0), nullptr); };
    item(kItemParentClickThrough, "parentClickThrough", mParentTookClick);
    item(kItemMetaDisplay, "metaDisplay", mMetaDisplay);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kLabelNativeSeparator, nullptr);
    item(kItemAlignLeft, "align left", getFontAlignment() == 0);
    item(kItemAlignCentre, "align center", getFontAlignment() == 1);
    item(kItemAlignRight, "align right", getFontAlignment() == 2);
    item(kItemHasShadow, "hasShadow", mHasShadow);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_Label::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    if (source == kEditMenuSource && item)
    {
        switch (item->id)
        {
        case kItemParentClickThrough: mParentTookClick = !mParentTookClick; return 1;
        case kItemMetaDisplay: mMetaDisplay = !mMetaDisplay; return 1;
        case kItemAlignLeft: setFontAlignment(0); invalidate(); return 1;
        case kItemAlignCentre: setFontAlignment(1); invalidate(); return 1;
        case kItemAlignRight: setFontAlignment(2); invalidate(); return 1;
        case kItemHasShadow: mHasShadow = !mHasShadow; return 1;
        // Ids not listed here go on to the base class below.
        default: break;
        }
    }
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}

HB_ViewControl* HB_View_Label::clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy)
{
    HB_ViewControl* copy = HB_FontControl::clone(withSiblings, newParent, dx, dy);
    auto* label = dynamic_cast<HB_View_Label*>(copy);
    if (!label) return copy;
    // The mark as a name label is passed on only to a copy that gets a parent, since it names that
    // parent.
    if (newParent && mParentLabel) label->setParentLabel(true);
    label->setText(mText);
    return copy;
}

// --- script ---

int HB_View_Label::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the first n entries and the label's follow. They point straight at
    // members of this label, so they must not be used after it is gone, and d must have room for
    // them all.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = {kBoolean, "clickThrough", nullptr, &mClickThrough, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kInteger, "text truncation", kLabelTruncationNames, &mTextTruncation, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kBoolean, "user edit", nullptr, &mUserEdit, 0.f, 1.f, 1.f, 1.f};
    d[n++] = {kText, "edit dialog name", nullptr, mEditDialogName, 0.f, 64.f, 64.f, 1.f, 64};
    return appendProperties(d, n, nullptr, 0);
}

void HB_View_Label::outputControl(FILE* file)
{
    HB_FontControl::outputControl(file);
    if (!file) return;
    // A bound parameter supplies the text itself, so the fixed text is written only without one.
    if (!getParamInfo(kPortText))
        std::fprintf(file, "\nPROPERTY control='%s' name='labeltext' id='%d' value='%s'", getName(), 0, mText);
    // The names must match those setProperty reads. Only flags that are on are written, because
    // setProperty can turn them on but not off.
    const std::pair<bool, const char*> flags[] = {{mParentLabel, "parentLabel"},   {mMetaDisplay, "metaDisplay"},
                                                  {mHasShadow, "hasShadow"},       {mClickThrough, "clickThrough"},
                                                  {mFitTextToRect, "fitTextToRect"}};
    for (const auto& [on, name] : flags)
        if (on) std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='yes'", getName(), name);
}

void HB_View_Label::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name) return;
    const std::string key = name;
    if (key == "labeltext")
    {
        // A locked label ignores the stored text. The lock acts here alone; setText called
        // directly still works.
        if (!mTextLocked) setText(value);
    }
    else if (readTextLayoutLine(*this, key, value, "label"))
        return;
    else if (isYes(value))
    {
        if (key == "fitTextToRect") mFitTextToRect = true;
        if (key == "parentLabel") mParentLabel = true;
        if (key == "hasShadow") mHasShadow = true;
        if (key == "clickThrough") mClickThrough = true;
        if (key == "metaDisplay")
        {
            mMetaDisplay = true;
            // Fills the text at once instead of waiting for the next preset message.
            updateMetaDisplay();
        }
    }
}

// --- name labels of every control ---

void HB_ViewControl::attachLabel(int code)
{
    HB_ViewMan* viewMan = getViewMan();
    // The cast gives null when there is no view manager or the control created is not a label;
    // nothing is attached then.
    auto* label = dynamic_cast<HB_View_Label*>(viewMan ? viewMan->createControl("Label", nullptr) : nullptr);
    if (!label) return;
    label->setText(getName());
    label->setParentLabel(true);
    addChildControl(label, kAllLayers, true);
    // The alignment is in the bits above the low byte: a code of 0x0300 gives 3.
    label->alignTo(&mBounds, code >> 8, false);
    // Edit mode lets a double click change the name text although no parameter is bound.
    label->setEditFlags(label->getEditFlags() | kEditMode);
    label->setVisible(true);
    label->invalidate();
}

void HB_ViewControl::setLabelText(const char* text)
{
    HB_ViewControl* label = firstChildLabel(this);
    if (!label) return;
    label->setText(text ? text : "");
    label->invalidate();
}

void HB_ViewControl::updateLabel()
{
    // A label child comes before the control itself, so a label that carries its own name label
    // refreshes that child.
    if (HB_ViewControl* label = firstChildLabel(this))
        label->refreshLabel();
    else if (std::strcmp(getTypeName(), "Label") == 0)
        refreshLabel();
}

// Returns a pointer into the label's text field: it holds while the label lives, and its content
// changes with the next setText. A long text is not reported here.
const char* getNameLabelText(HB_ViewControl* control)
{
    if (!control || control->isPageContainer()) return nullptr;
    if (auto* label = dynamic_cast<HB_View_Label*>(firstChildLabel(control))) return label->getText();
    if (auto* self = dynamic_cast<HB_View_Label*>(control)) return self->getText();
    return nullptr;
}
