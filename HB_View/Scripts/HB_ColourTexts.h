#pragma once
/* The colour editor's clipboard texts and the process-wide colour clipboard of the component
   riders.

   Hex colour text: eight upper-case digits RRGGBBAA of the premultiplied bytes (HB_Colour::
   toHexText); read back by HB_Colour::setFromHexText from a leading run of 3, 4, 6 or 8 digits.
   Full-gradient text: one line "hex@location" per element, joined by "\n", the location in {fmt}'s
   shortest form. Clipboard texts are of type Text (24); a copy goes through a copy session, a
   paste reads a paste session made from the system clipboard. GUI thread only. */

#include "Exchange/HB_Clipboard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HB_Colour;
class HB_ViewMan;

namespace HB_ColourTexts
{

// A clipboard text longer than this is not read as a colour or gradient text at all.
inline constexpr size_t kMaxColourText = 64 * 1024;
// A pasted full-gradient text gives at most this many elements; later lines are dropped.
inline constexpr size_t kMaxGradientEntries = 256;

// Digits of the leading hexadecimal run as HB_Colour::setFromHexText counts them.
int leadingHexRun(std::string_view text);
// Whether pasting offers the text as one colour: no "@", and a leading run of 3, 4, 6 or 8 digits.
bool isHexColourText(std::string_view text);
// Whether pasting offers the text as a whole gradient: at least two non-empty lines, all with "@".
bool isFullGradientText(std::string_view text);

// Elements 0..n-1 of the gradient, one line each.
std::string fullGradientText(const HB_Colour& gradient);

struct GradientEntry
{
    std::string hex;
    float location = 0.f;
};
// Empty lines, lines without "@" and lines whose location is not a finite number are skipped.
std::vector<GradientEntry> readFullGradient(std::string_view text);

// One item holding the text as a Text value (also used by other controls for their texts).
void copyTextToClipboard(HB_Clipboard::Clipboard& clipboard, const std::string& text);
// Through a copy session of the view manager, so the text reaches the system clipboard.
void putTextOnClipboard(HB_ViewMan& viewMan, const std::string& text);
// The first Text value of a fresh paste session, whatever its length.
std::optional<std::string> readRawClipboardText(HB_ViewMan& viewMan);
// The same; none when the clipboard holds no text or one
// longer than kMaxColourText (logged).
std::optional<std::string> readClipboardText(HB_ViewMan& viewMan);

} // namespace HB_ColourTexts

// The component riders' colour clipboard: one for the whole process, filled by the first copy and
// never cleared.
namespace HB_ColourClipboard
{

struct Contents
{
    float red = 0.f, green = 0.f, blue = 0.f, alpha = 0.f;
    bool filled = false;
};

Contents& get();
// Fills the colour clipboard and puts the colour's hex text on the system clipboard.
void copyColour(HB_ViewMan& viewMan, const HB_Colour& colour);
// A text of 6 to 9 characters opening with six hex digits is read into the colour; no text, or 3
// to 5 characters, or 6 to 9 with a non-digit among the first six take the colour clipboard
// (when it is filled); any other length changes nothing. True when the colour was written.
bool pasteColour(HB_ViewMan& viewMan, HB_Colour& colour);

} // namespace HB_ColourClipboard
