#pragma once
// What a clipboard holds that the curve editor can paste; the context menu offers the matching
// paste entry. Tested in this order: a short number, a WAV file, a module script, SVG, curve text.

#include <cstdint>
#include <string>

namespace HB_Clipboard
{
class Clipboard;
}

namespace ClipboardKind
{
enum : int32_t
{
    None = 0,
    Curve = 1, // curve text, module script or approximation settings
    Value = 2, // a single number
    Wave = 3,  // a WAV file
    Svg = 4,   // SVG text
};
} // namespace ClipboardKind

int32_t classifyClipboard(HB_Clipboard::Clipboard& clipboard);

// A clipboard text that counts as one number: at most 19 characters that begin with a float
// (blanks and tabs before it, '.' or ',' as its decimal point).
bool readsAsValue(const std::string& text, float* value);
