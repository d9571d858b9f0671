/*
 * Turns colours and gradients into clipboard text and back, and keeps the process-wide colour
 * clipboard of the component riders. The two predicates judge what a text could be, while
 * readFullGradient splits it into entries and leaves the hex parts unparsed. Clipboard traffic
 * goes through a copy or paste session of the view manager. copyColour fills both the shared
 * contents and the system clipboard; pasteColour tries the system text before it falls back on
 * those contents.
 */
#include "Scripts/HB_ColourTexts.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace HB_ColourTexts
{

namespace
{

bool isHexDigit(char c)
{
    // The cast is needed because std::isxdigit is undefined for negative values, which a plain
    // char of a UTF-8 text can have.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isColourRun(int digits)
{
    return digits == 3 || digits == 4 || digits == 6 || digits == 8;
}

// Calls visit with every line, split at "\n" only.
template <class Visit> void forEachTextLine(std::string_view text, Visit visit)
{
    size_t start = 0;
    // With "<=" the rest after a final "\n" is visited too, as an empty line: "a\n" gives "a" and
    // "", and an empty text gives one empty line. When no "\n" is left, end is the text size, so
    // start passes it and the loop stops.
    while (start <= text.size())
    {
        const size_t end = std::min(text.find('\n', start), text.size());
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

int leadingHexRun(std::string_view text)
{
    int digits = 0;
    for (char c : text)
    {
        if (static_cast<unsigned char>(c) < '0' || !isHexDigit(c)) break;
        ++digits;
    }
    return digits;
}

bool isHexColourText(std::string_view text)
{
    if (text.empty() || text.size() > kMaxColourText || text.find('@') != std::string_view::npos) return false;
    // What follows the leading run does not matter, so "FF8800 warm" passes with 6 digits, while
    // "FF880" fails with 5.
    return isColourRun(leadingHexRun(text));
}

bool isFullGradientText(std::string_view text)
{
    if (text.size() > kMaxColourText) return false;
    int lines = 0;
    bool allMarked = true;
    forEachTextLine(text, [&](std::string_view line) {
        if (line.empty()) return;
        ++lines;
        if (line.find('@') == std::string_view::npos) allMarked = false;
    });
    return allMarked && lines >= 2;
}

std::string fullGradientText(const HB_Colour& gradient)
{
    std::string text;
    const int n = gradient.getNumElements();
    for (int i = 0; i < n; ++i)
    {
        const HB_Colour* element = gradient.getElement(i);
        if (!element) break;
        if (i > 0) text += '\n';
        text += fmt::format("{}@{}", element->toHexText(), element->getLocation());
    }
    return text;
}

std::vector<GradientEntry> readFullGradient(std::string_view text)
{
    std::vector<GradientEntry> entries;
    if (text.size() > kMaxColourText) return entries;
    forEachTextLine(text, [&](std::string_view line) {
        const size_t at = line.find('@');
        if (line.empty() || at == std::string_view::npos) return;
        if (entries.size() >= kMaxGradientEntries)
        {
            HB_STD::debugPrint("gradient text: more than %d elements, the rest is dropped",
                               static_cast<int>(kMaxGradientEntries));
            return;
        }
        const std::string number(line.substr(at + 1));
        char* end = nullptr;
        const float location = std::strtof(number.c_str(), &end);
        if (end == number.c_str() || !std::isfinite(location))
        {
            HB_STD::debugPrint("gradient text: no location in line '%s'", std::string(line).c_str());
            return;
        }
        entries.push_back({std::string(line.substr(0, at)), location});
    });
    return entries;
}

void copyTextToClipboard(HB_Clipboard::Clipboard& clipboard, const std::string& text)
{
    HB_Clipboard::Item item;
    item.addValue(text, HB_Clipboard::kText);
    clipboard.addItem(std::move(item));
}

void putTextOnClipboard(HB_ViewMan& viewMan, const std::string& text)
{
    const std::shared_ptr<HB::Copy::Session> session = viewMan.createCopySession();
    copyTextToClipboard(HB::Copy::getClipboard(session), text);
}

std::optional<std::string> readRawClipboardText(HB_ViewMan& viewMan)
{
    const std::shared_ptr<HB::Paste::Session> session = viewMan.createPasteSession();
    session->readFromSystemClipboard();
    return HB::Paste::getClipboard(session).getText(HB_Clipboard::kText);
}

std::optional<std::string> readClipboardText(HB_ViewMan& viewMan)
{
    std::optional<std::string> text = readRawClipboardText(viewMan);
    if (text && text->size() > kMaxColourText)
    {
        HB_STD::debugPrint("clipboard text of %d bytes is too long for a colour", static_cast<int>(text->size()));
        return std::nullopt;
    }
    return text;
}

} // namespace HB_ColourTexts

namespace HB_ColourClipboard
{

Contents& get()
{
    static Contents contents;
    return contents;
}

void copyColour(HB_ViewMan& viewMan, const HB_Colour& colour)
{
    HB_STD::debugPrint("copy");
    Contents& clip = get();
    // These floats keep the precision that the byte-sized hex text loses; pasteColour uses them
    // when a missing or short text, or one without six leading digits, sends it here.
    clip.alpha = colour.getAlpha();
    clip.red = colour.getRed();
    clip.green = colour.getGreen();
    clip.blue = colour.getBlue();
    clip.filled = true;
    HB_ColourTexts::putTextOnClipboard(viewMan, colour.toHexText());
}

bool pasteColour(HB_ViewMan& viewMan, HB_Colour& colour)
{
    HB_STD::debugPrint("paste");
    const std::optional<std::string> text = HB_ColourTexts::readRawClipboardText(viewMan);
    // Missing and empty text both count as length 0 and go on to the colour clipboard. The text
    // "FF0000FF" is read directly, "FFF" takes the colour clipboard, and 2 or 10 characters end
    // here.
    const size_t length = text ? text->size() : 0;
    if (length != 0 && (length < 3 || length > 9)) return false;
    if (length >= 6 && HB_ColourTexts::leadingHexRun(std::string_view(*text).substr(0, 6)) == 6)
    {
        colour.setFromHexText(text->c_str());
        return true;
    }
    const Contents& clip = get();
    if (!clip.filled) return false;
    colour.setRGBA(clip.red, clip.green, clip.blue, clip.alpha);
    colour.updateHSV();
    return true;
}

} // namespace HB_ColourClipboard
