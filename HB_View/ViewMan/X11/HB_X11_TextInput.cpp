/*
 * Typed or pasted text becomes a whole candidate string that must pass accept() before it replaces
 * mText, so a refused edit leaves the text and selection as they were. Deleting and cutting only
 * shorten the text and change mText directly. handleKey() runs the editing keys itself and reports
 * through its result when the caller has to commit or cancel. commitInto() works on a copy, so the
 * held text outlives a commit.
 */
#include "ViewMan/X11/HB_X11_TextInput.h"

#include <cstdlib>
#include <cstring>
#include <utf8proc.h>

namespace
{

// Empty on failure, such as invalid UTF-8. The library allocates the output with malloc, hence the
// free() below.
std::string normalized(const std::string& utf8, utf8proc_option_t form)
{
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()), static_cast<utf8proc_ssize_t>(utf8.size()),
                     &out, static_cast<utf8proc_option_t>(form | UTF8PROC_STABLE));
    if (n < 0) return {};
    std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    std::free(out);
    return result;
}

// Start of the last whole character of a valid UTF-8 text.
size_t lastCharacterStart(const std::string& utf8)
{
    // Steps back over continuation bytes (10xxxxxx) to just after the lead byte: for "aé" (61 C3
    // A9) i goes from 3 to 2, and 1 is returned.
    size_t i = utf8.size();
    while (i > 0 && (static_cast<unsigned char>(utf8[i - 1]) & 0xc0) == 0x80) --i;
    return i > 0 ? i - 1 : 0;
}

} // namespace

HB_X11_TextInput::HB_X11_TextInput(int64_t maxLengthBytes, bool singleLine, const char* initialUtf8)
    : mMaxLength(maxLengthBytes), mSingleLine(singleLine)
{
    if (initialUtf8) mText = normalized(initialUtf8, UTF8PROC_COMPOSE);
}

int64_t HB_X11_TextInput::decomposedLength(const std::string& utf8)
{
    // Answered first, so that an empty NFD form below can only mean failure.
    if (utf8.empty()) return 0;
    const std::string nfd = normalized(utf8, UTF8PROC_DECOMPOSE);
    return nfd.empty() ? -1 : static_cast<int64_t>(nfd.size());
}

bool HB_X11_TextInput::isAcceptable(const std::string& utf8, bool singleLine)
{
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(utf8.size());
    while (left > 0)
    {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
        if (n <= 0) return false;
        p += n;
        left -= n;
        // Both are in category CC, so they must pass before the switch; a carriage return is still
        // refused.
        if (!singleLine && (c == '\n' || c == '\t')) continue;
        switch (utf8proc_category(c))
        {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN: return false;
        default: break;
        }
    }
    return true;
}

bool HB_X11_TextInput::accept(std::string candidate)
{
    if (!isAcceptable(candidate, mSingleLine)) return false;
    const int64_t length = decomposedLength(candidate);
    // "é" takes 2 bytes composed but 3 decomposed, so a limit of 2 refuses it.
    if (length < 0 || length > mMaxLength) return false;
    mText = normalized(candidate, UTF8PROC_COMPOSE);
    mAllSelected = false;
    return true;
}

bool HB_X11_TextInput::setText(const char* utf8)
{
    return utf8 && accept(utf8);
}

bool HB_X11_TextInput::insert(const char* utf8)
{
    // Checking the joined text lets a combining accent compose with the letter already before it.
    return utf8 && accept(mAllSelected ? std::string(utf8) : mText + utf8);
}

void HB_X11_TextInput::deleteBackward()
{
    if (mAllSelected)
        cutSelection();
    else if (!mText.empty())
        mText.erase(lastCharacterStart(mText));
}

std::string HB_X11_TextInput::cutSelection()
{
    std::string cut;
    if (mAllSelected) cut.swap(mText);
    mAllSelected = false;
    return cut;
}

HB_X11_TextInput::KeyResult HB_X11_TextInput::handleKey(uint32_t key, uint32_t modifiers)
{
    switch (key)
    {
    case 27: return KeyResult::Cancel;
    case 13:
        if (!mSingleLine && (modifiers & 1u))
        {
            insert("\n");
            return KeyResult::None;
        }
        return KeyResult::Accept;
    case 9: return mSingleLine ? KeyResult::Accept : KeyResult::None; // the panel has one field
    case 8: deleteBackward(); return KeyResult::None;
    case 29: mAllSelected = false; return KeyResult::None; // Right: the caret to the end

    default: return KeyResult::None;
    }
}

void HB_X11_TextInput::commitInto(char* buffer, int32_t length) const
{
    if (!buffer || length <= 0) return;
    std::memset(buffer, 0, static_cast<size_t>(length));
    // One byte stays free for the zero: with length 4, "abé" (4 bytes) is cut to "ab".
    std::string text = mText;
    while (!text.empty() && text.size() >= static_cast<size_t>(length)) text.erase(lastCharacterStart(text));
    std::memcpy(buffer, text.data(), text.size());
}
