/*
 * Walks a preset's meta header once, byte by byte, and pulls the module and product names out of
 * marker lines. parseMetaHeader skips the engine's mark line, picks the text encoding from the
 * spelling of the marker and runs a HeaderWalk, a state machine whose state follows from the key
 * last read. The walk keeps the current word as positions in the text and hands finished keys,
 * categories and values to the delegate, a key before its values. readMetaData is the same walk
 * with a MetaDelegate; the name readers search for line prefixes instead.
 */
#include "PresetDB/Scan/HB_Parser.h"

#include "PresetDB/Manager/HB_PresetTypes.h"

#include <boost/iostreams/device/mapped_file.hpp>
#include <limits>

namespace HB_Parser
{

namespace
{

// Equals size_t 0 - 1, so a test of a stored position against i - 1 needs i > 0 first: at i = 0 an
// unset mark would match.
constexpr size_t kUnset = std::string_view::npos;
constexpr size_t kMarkerLength = 7;

enum class State
{
    Key,
    Text,
    List,
    CategoryList,
    Number,
};

bool isWordByte(char c)
{
    // char may be signed; a byte such as 0xC3 would then be negative and fail the test against
    // 128.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 128 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z');
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Decides how the bytes after a key are read. A key not named here is a comma-separated list, so a
// new text key has to be added here or its commas would split it.
State stateForKey(std::string_view key)
{
    if (key == "Bank" || key == "Usage" || key == "Author" || key == "Description") return State::Text;
    if (key == "Categories") return State::CategoryList;
    if (key == "Favourites") return State::Number;
    return State::List;
}

// One pass over a header; the working values of the walk.
class HeaderWalk
{
  public:
    HeaderWalk(std::string_view text, Delegate& delegate, bool hasHeader, HB_TextEncoding encoding)
        : mText(text), mDelegate(delegate), mHasHeader(hasHeader), mEncoding(encoding)
    {
    }

    bool run(size_t start);

  private:
    void resetWord() { mWordStart = mWordEnd = mSlash = kUnset; }
    bool hasWord() const { return mWordStart != kUnset; }
    // The word, cut before the slash mark when one is set inside it.
    std::string_view word() const;
    std::optional<std::string_view> subValue() const;
    void report(std::string_view value, std::optional<std::string_view> sub);
    size_t readNumber(size_t i);
    void takeKey();
    void takeCategory();
    bool isDelimiter(size_t i) const;
    void quote(size_t i);

    std::string_view mText;
    Delegate& mDelegate;
    bool mHasHeader;
    HB_TextEncoding mEncoding;
    State mState = State::Key;
    size_t mWordStart = kUnset;
    // Inclusive: the last word byte seen. Blanks and punctuation between two word bytes therefore
    // stay in the word, while those around it are left out.
    size_t mWordEnd = kUnset;
    size_t mSlash = kUnset;
    // The last backslash that escapes the byte after it; the second of a pair is not recorded.
    size_t mLastEscape = kUnset;
    bool mQuoteOpen = false;
    bool mComment = false;
    std::string_view mKey;
    std::string_view mCategory;
};

// Callers test hasWord first, since substr throws for an unset start. With "Bass/Sub" at position
// 10 the slash is at 14 and the end at 17: the word is the 4 bytes from 10, "Bass".
std::string_view HeaderWalk::word() const
{
    if (!hasWord() || mWordEnd == kUnset || mWordEnd < mWordStart) return mText.substr(mWordStart, 0);
    const size_t end =
        (mSlash != kUnset && mSlash >= mWordStart && mSlash <= mWordEnd) ? mSlash : mWordEnd + 1;
    return mText.substr(mWordStart, end - mWordStart);
}

// The part behind the slash, in the example above the 3 bytes from 15, "Sub". A slash before the
// first or after the last word byte splits nothing, so "Bass/" has no sub value.
std::optional<std::string_view> HeaderWalk::subValue() const
{
    if (mSlash == kUnset || mWordEnd == kUnset || mSlash < mWordStart || mSlash > mWordEnd)
        return std::nullopt;
    return mText.substr(mSlash + 1, mWordEnd - mSlash);
}

void HeaderWalk::report(std::string_view value, std::optional<std::string_view> sub)
{
    // Without an open category the value becomes its own category, announced before the value
    // itself; run clears it again at the next comma.
    if (mState == State::CategoryList && mCategory.empty() && mDelegate.categoryPerValue())
    {
        mCategory = value;
        mDelegate.beginCategory(mKey, mCategory, sub);
    }
    mDelegate.setValue(mKey, mCategory, value, sub, mEncoding);
}

// Blanks and line feeds, then decimal digits; the byte after them goes with them. Returns the
// position of the last byte consumed.
size_t HeaderWalk::readNumber(size_t i)
{
    while (i < mText.size() && (mText[i] == ' ' || mText[i] == '\n'))
        ++i;
    // The cap is applied at each digit, so value * 10 never leaves the 64-bit range however many
    // digits follow. No digit at all reports 0.
    int64_t value = 0;
    for (; i < mText.size() && mText[i] >= '0' && mText[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (mText[i] - '0'),
                                  std::numeric_limits<int32_t>::max()); // saturates
    mDelegate.setFavourite(static_cast<int32_t>(value));
    mKey = {};
    mState = State::Key;
    return i;
}

void HeaderWalk::takeKey()
{
    mKey = word();
    if (mKey == "CategoriesHidden")
    {
        // The suffix only carries the display setting. The first 10 letters, "Categories", go on
        // as the key, so both spellings reach the delegate and stateForKey alike.
        mDelegate.setShowsCategoryGroups(false);
        mKey = mKey.substr(0, 10);
    }
    mDelegate.beginKey(mKey);
    mCategory = {};
    resetWord();
    mState = stateForKey(mKey);
}

void HeaderWalk::takeCategory()
{
    const std::string_view category = word();
    // A group opened twice in a row is announced once; its values simply continue.
    if (category != mCategory)
    {
        mCategory = category;
        mDelegate.beginCategory(mKey, mCategory, subValue());
    }
    resetWord();
}

// An apostrophe inside a line, as in "it's", stays part of the value; a quote next to a line break
// or at the very end of the text opens or closes one.
bool HeaderWalk::isDelimiter(size_t i) const
{
    if (mState != State::Text && mState != State::List && mState != State::CategoryList) return false;
    if (i > 0 && mLastEscape == i - 1) return false;
    const bool afterBreak = i > 0 && isLineBreak(mText[i - 1]);
    const bool beforeBreak = i + 1 < mText.size() && isLineBreak(mText[i + 1]);
    return afterBreak || beforeBreak || i + 1 == mText.size();
}

void HeaderWalk::quote(size_t i)
{
    if (!mQuoteOpen)
    {
        // A text value is taken whole from behind this quote, so its start is fixed here and word
        // bytes cannot move it.
        if (mState == State::Text)
        {
            mWordStart = i + 1;
            mWordEnd = kUnset;
        }
        mQuoteOpen = true;
        return;
    }
    // The closing quote ends a list without a trailing comma, so the last item is reported here.
    // An empty text is reported as an empty value, an empty list not at all.
    if (mState == State::Text)
        report(mText.substr(mWordStart, i - mWordStart), std::nullopt);
    else if (hasWord())
        report(word(), subValue());
    resetWord();
    mQuoteOpen = false;
    mState = State::Key;
}

bool HeaderWalk::run(size_t start)
{
    for (size_t i = start; i < mText.size(); ++i)
    {
        const char c = mText[i];
        if (mComment)
        {
            mComment = c != '\n';
            continue;
        }
        if (c == '*' && i + 1 < mText.size() && mText[i + 1] == '/')
        {
            // Values found before this point have already gone to the delegate, but finish is not
            // called.
            if (!mHasHeader) return false;
            mDelegate.finish();
            return true;
        }
        if (mState == State::Number)
        {
            i = readNumber(i);
            continue;
        }
        const bool inList = mState == State::List || mState == State::CategoryList;
        if (c == ':' && mState == State::Key)
        {
            if (hasWord()) takeKey();
            continue;
        }
        if (c == ':' && mState == State::CategoryList)
        {
            if (hasWord()) takeCategory();
            continue;
        }
        if (c == ',' && inList)
        {
            if (!hasWord()) continue;
            report(word(), subValue());
            // The next item must open its own category instead of joining this one.
            if (mDelegate.categoryPerValue()) mCategory = {};
            resetWord();
            continue;
        }
        if (c == '\\' && mState == State::Text)
        {
            // In a pair of backslashes only the first counts as an escape, so a quote after the
            // pair can still close the value, while a quote after a single one cannot.
            if (!(i > 0 && mLastEscape == i - 1)) mLastEscape = i;
            continue;
        }
        if (c == '\'' && isDelimiter(i))
        {
            quote(i);
            continue;
        }
        if (c == '/' && mState != State::Text)
        {
            // The first slash may split a value from its sub value. A second one right behind it
            // makes both a comment start, and the mark is dropped so that the word is not cut
            // there.
            if (mSlash == kUnset)
                mSlash = i;
            else if (mSlash + 1 == i)
            {
                mSlash = kUnset;
                mComment = true;
            }
            continue;
        }
        if (isWordByte(c))
        {
            if (mWordStart == kUnset) mWordStart = i;
            mWordEnd = i;
        }
    }
    mDelegate.finish();
    return true;
}

// A preset the browser saved starts with the engine's state mark ("#Check=" line, which lets a load
// refuse a damaged file); its header begins on the next line.
std::string_view afterStateMark(std::string_view text)
{
    // A mark line without a line feed leaves the text as it is, and no header marker is then found
    // at its start.
    if (!text.starts_with("#Check=")) return text;
    const size_t end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(end + 1);
}

} // namespace

void MetaDelegate::setValue(std::string_view key, std::string_view, std::string_view value,
                            std::optional<std::string_view>, HB_TextEncoding)
{
    if (key == "Author")
        mMetaData.author = value;
    else if (key == "Usage")
        mMetaData.usage = value;
    else if (key == "Description")
        mMetaData.description = value;
    else if (key == "Bank")
        mMetaData.bank = value;
}

bool parseMetaHeader(std::string_view text, Delegate& delegate)
{
    text = afterStateMark(text);
    // The two spellings differ in one letter and are both kMarkerLength bytes long; the lower-case
    // one marks Mac Roman text. Without a marker the walk starts at the first byte.
    const bool oldMarker = text.starts_with("/*@meta");
    const bool hasHeader = oldMarker || text.starts_with("/*@Meta");
    const HB_TextEncoding encoding =
        hasHeader ? (oldMarker ? HB_TextEncodingMacRoman : static_cast<HB_TextEncoding>(3))
                  : static_cast<HB_TextEncoding>(0);
    if (delegate.requiresHeader() && !hasHeader) return false;
    return HeaderWalk(text, delegate, hasHeader, encoding).run(hasHeader ? kMarkerLength : 0);
}

HB_Presets::MetaData readMetaData(std::string_view text)
{
    HB_Presets::MetaData metaData;
    MetaDelegate delegate(metaData);
    // The result is not needed: a text without marker calls nothing, and the record stays as
    // constructed.
    parseMetaHeader(text, delegate);
    return metaData;
}

// In "#cm=Lead\n" the key ends at 4 and the line at 8, which gives "Lead". The key is matched
// anywhere, not just at a line start, and value is left untouched on failure.
bool findLineValue(std::string_view text, std::string_view key, std::string& value)
{
    const size_t found = text.find(key);
    if (found == std::string_view::npos) return false;
    const size_t start = found + key.size();
    const size_t end = text.find_first_of("\n\r", start);
    if (start >= text.size() || end == std::string_view::npos) return false;
    value.assign(text.substr(start, end - start));
    return true;
}

bool readModuleAndProductName(std::string_view text, std::string& module, std::string& product)
{
    std::string value;
    module.clear();
    // The module is optional: it stays empty when its line is missing, and it can be set even
    // though the function returns false for want of a product.
    if (findLineValue(text, "#cm=", value))
    {
        module = presetTypeFromModuleName(value);
        if (module == "VAzad") module = "main";
    }
    // The old form carries its own line feed, because a bare "M=" could match in the middle of a
    // line.
    if (!findLineValue(text, "#HB=", product) && !findLineValue(text, "\nM=", product))
    {
        product.clear();
        return false;
    }
    if (product == "Copper Lantern") product = "CopperLantern"; // the one renamed product
    return true;
}

bool readModuleAndProductNameFromFile(const std::string& path, std::string& module, std::string& product)
{
    boost::iostreams::mapped_file_source file(path);
    // The view is valid only while the mapping lives; both results are strings of their own, so
    // nothing points into the file after the return.
    return readModuleAndProductName(std::string_view(file.data(), file.size()), module, product);
}

} // namespace HB_Parser
