/*
 * Decides what a paste would find on the clipboard by testing for a number first, then for typed
 * formats, and last for marker strings in the plain text.
 */
#include "Controls/CurveEditor/UNO_ClipboardKind.h"

#include "Exchange/HB_Clipboard.h"

#include <cstdio>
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

// Trailing text is accepted as long as a number leads, so "12 dB" reads as 12.
bool readsAsValue(const std::string& text, float* value)
{
    // the C scanner, not the framework's: that one counts a conversion even where no digit stood
    return text.size() <= kMaxValueLength && std::sscanf(text.c_str(), "%f", value) == 1;
}

int32_t classifyClipboard(HB_Clipboard::Clipboard& clipboard)
{
    const std::optional<std::string> text = clipboard.getText(HB_Clipboard::kText);
    float value = 0.f;
    // A short number wins even when a wave or curve lies beside it.
    if (text && readsAsValue(*text, &value)) return ClipboardKind::Value;
    if (clipboard.getPath(HB_Clipboard::kWav_Audio)) return ClipboardKind::Wave;
    if (clipboard.getText(HB_Clipboard::kQVM_Script)) return ClipboardKind::Curve;
    if (const auto svg = clipboard.getText(HB_Clipboard::kSVG_Image); svg && isSvg(*svg)) return ClipboardKind::Svg;
    if (!text) return ClipboardKind::None;
    // Reached only with plain text present, so the dereference is valid.
    if (isSvg(*text)) return ClipboardKind::Svg;
    if (containsBoth(*text, "// ostrel Bezier Curve", "// Version 1.0")) return ClipboardKind::Curve;
    if (containsBoth(*text, "FitCurve ", "MaxPoints")) return ClipboardKind::Curve;
    return ClipboardKind::None;
}
