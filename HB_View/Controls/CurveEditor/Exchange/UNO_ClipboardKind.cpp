#include "Controls/CurveEditor/Exchange/UNO_ClipboardKind.h"

#include "Core/Format/HB_STD_Format.h"
#include "Exchange/HB_Clipboard.h"

#include <algorithm>
#include <string>

namespace
{

constexpr size_t kMaxValueLength = 19; // characters of a number text

bool containsBoth(const std::string& text, const char* a, const char* b)
{
    return text.find(a) != std::string::npos && text.find(b) != std::string::npos;
}

bool isSvg(const std::string& text)
{
    return containsBoth(text, "xml version", "svg version");
}

} // namespace

bool readsAsValue(const std::string& text, float* value)
{
    if (text.size() > kMaxValueLength) return false;
    // Read as SScanf's "%f" reads (blanks and tabs, then parseFloat: no locale, a decimal comma
    // allowed), but only where a digit stood before any exponent: SScanf counts its conversion
    // even for a word, as its other callers expect.
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t')
        ++start;
    float number = 0.f;
    const char* end = start + parseFloat(start, &number, true);
    const char* mantissaEnd = std::find_if(start, end, [](char c) { return c == 'e' || c == 'E'; });
    if (std::none_of(start, mantissaEnd, [](char c) { return c >= '0' && c <= '9'; })) return false;
    *value = number;
    return true;
}

int32_t classifyClipboard(HB_Clipboard::Clipboard& clipboard)
{
    const std::optional<std::string> text = clipboard.getText(HB_Clipboard::kText);
    float value = 0.f;
    if (text && readsAsValue(*text, &value)) return ClipboardKind::Value;
    if (clipboard.getPath(HB_Clipboard::kWav_Audio)) return ClipboardKind::Wave;
    if (clipboard.getText(HB_Clipboard::kQVM_Script)) return ClipboardKind::Curve;
    if (const auto svg = clipboard.getText(HB_Clipboard::kSVG_Image); svg && isSvg(*svg)) return ClipboardKind::Svg;
    if (!text) return ClipboardKind::None;
    if (isSvg(*text)) return ClipboardKind::Svg;
    if (containsBoth(*text, "// ostrel Bezier Curve", "// Version 1.0")) return ClipboardKind::Curve;
    if (containsBoth(*text, "FitCurve ", "MaxPoints")) return ClipboardKind::Curve;
    return ClipboardKind::None;
}
