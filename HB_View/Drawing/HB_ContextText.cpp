// HB_Context's text fitting: shortening a text in the middle or at its start, and wrapping it
// into a box. Widths come from getTextWidth (device pixels; 0 in a context without a font).
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Drawing/HB_Context.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int kMaxLineCharacters = 127;
constexpr int kMaxTextBoxLines = 2000;

bool isTextBreak(char c)
{
    // The terminating zero counts as a break so that the last word is measured too.
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

} // namespace

const char* HB_Context::fitText(const char* text, float width)
{
    if (!text) text = "";
    const float w = getTextWidth(text) - 8.f;
    const size_t length = std::strlen(text);
    // the result lives in the 256-byte text buffer: a longer text is cut, never written past it
    const int room = static_cast<int>(sizeof mTextBuffer) - 1;
    int n = room;
    if (!(width >= w))
    {
        // The cut assumes characters of equal width: 40 characters with w = 200 and width = 100
        // leave 20. The share is limited before the cast, so a huge value cannot overflow.
        const double share = static_cast<double>(width) / w * static_cast<double>(length);
        n = share > 0.0 ? static_cast<int>(std::min(share, double(room))) : 0;
    }
    // The buffer is cleared before text is read, so text must not be an earlier result of this
    // method; each call also overwrites that result.
    std::memset(mTextBuffer, 0, sizeof mTextBuffer);
    HB_STD::shortenMiddle(mTextBuffer, text, std::min(n, room));
    return mTextBuffer;
}

std::string HB_Context::elideTextStart(const char* text, float width)
{
    std::string result = text ? text : "";
    const char* rest = text ? text : "";
    // Drops one byte from the front per pass and measures again with the dots: "abcdef" becomes
    // "...bcdef", then "...cdef". If nothing fits, "..." alone is returned.
    while (getTextWidth(result.c_str()) - 8.f * mScale > mScale * width && *rest)
    {
        ++rest;
        result = std::string("...") + rest;
    }
    return result;
}

float HB_Context::drawTextBox(const char* text, const HB_Rect& box, int hAlign, float lineHeight)
{
    saveState();
    setClipRect(box);
    HB_Rect line{box.x, box.y, box.w, lineHeight};
    // A line may overhang the box by up to half its height, and the clip cuts it. With height 55
    // and lineHeight 20 the limit is 45, so lines at 0, 20 and 40 are drawn and 60 is returned.
    const float lowerLimit = box.y + box.h - 0.5f * lineHeight;
    float used = 0.f;
    const char* p = text ? text : "";
    for (int lines = 0; *p; ++lines)
    {
        if (lines >= kMaxTextBoxLines)
        {
            HB_STD::debugPrint("lots of iterations...");
            break;
        }
        char collected[kMaxLineCharacters + 1];
        int length = 0, lastSpace = -1;
        const char* q = p;
        const char* afterSpace = nullptr;
        for (;;)
        {
            const char c = *q;
            if (isTextBreak(c))
            {
                collected[length] = 0;
                if (getTextWidth(collected) / mScale > box.w)
                {
                    // Goes back to the last space, which stays on this line: if "one two three" is
                    // too wide, "one two " is kept and the next line starts at "three". A first
                    // word that is too wide alone is kept whole.
                    if (lastSpace >= 0)
                    {
                        length = lastSpace + 1;
                        q = afterSpace;
                    }
                    break;
                }
            }
            if (c == 0) break;
            if (c == '\n' || c == '\r')
            {
                const char next = q[1];
                // A mixed pair such as "\r\n" is one line end, while "\n\n" is two and leaves an
                // empty line.
                q += (next == '\n' || next == '\r') && next != c ? 2 : 1;
                break;
            }
            if (c == ' ')
            {
                lastSpace = length;
                afterSpace = q + 1;
            }
            collected[length++] = c;
            ++q;
            if (length == kMaxLineCharacters) break;
        }
        collected[length] = 0;
        // Without progress the same line would repeat until the line limit.
        if (q == p) break; // nothing consumed
        if (line.y < lowerLimit) drawTextNative(collected, line, hAlign, 0);
        line.y += lineHeight;
        used += lineHeight;
        p = q;
        if (line.y > lowerLimit) break;
    }
    restoreState();
    return used;
}
