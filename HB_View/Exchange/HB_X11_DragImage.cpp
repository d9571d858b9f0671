/*
 * Draws the off-screen picture of a dragged item: a rounded band first, then an optional icon and
 * the text over it. The draw overload that takes an item chooses the path: a style with a usable
 * frame goes to drawPicture, which follows the style's own layout, and anything else goes to the
 * label overload, which measures its text to find the size. The caller owns the returned context
 * and must expect null.
 */
#include "Exchange/HB_X11_DragImage.h"

#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_X11_Context.h"
#include "Exchange/HB_X11_Clipboard.h"
#include "Graphics/HB_ShapeRect.h"

#include <cmath>
#include <filesystem>

namespace HB_X11_DragImage
{

namespace
{

constexpr float kCornerRadius = 4.f;
// dragImageFrame makes the label 4 wider than its text, which is this inset on both sides; the two
// values must change together.
constexpr float kTextInset = 2.f;
constexpr uint32_t kBandRGBA = 0x808080ccu; // grey 0.5 at 0.8 opacity
constexpr uint32_t kTextRGBA = 0xffffffffu;

// Leaves the band's colour set in the context, so callers set the text colour afterwards.
void fillBand(HB_X11_Context& context, const HB_Rect& band)
{
    vec2 outline[HB_RoundRect::kOutlineCapacity];
    const int points = makeRoundRectPath(outline, band, HB_RoundRect::kOutlineCapacity, kCornerRadius);
    context.setRGBA32(kBandRGBA);
    context.fillPath(outline, points, nullptr);
}

// The style's icon and text on a band over its whole frame.
std::unique_ptr<HB_X11_Context> drawPicture(const HB_Clipboard::DragLabelStyle& style)
{
    // Rounded up so that a fractional frame still fits: a width of 80.5 gives 81 pixels, while the
    // band keeps 80.5.
    const int width = static_cast<int>(std::ceil(style.frame.w)), height = static_cast<int>(std::ceil(style.frame.h));
    auto context = std::make_unique<HB_X11_Context>(width, height);
    if (!context->isValid()) return nullptr;
    fillBand(*context, {0.f, 0.f, style.frame.w, style.frame.h});
    float textLeft = style.textFrame.x;
    if (style.icon)
    {
        style.icon->draw(context.get(), style.iconFrame, nullptr, nullptr, 1.f, 0.f, 1.f);
        // With an icon, the text frame's x counts from the icon's right edge. Text x 4 and an icon
        // at x 2, 16 wide, put the text at 22; with no text width given, a frame of 100 leaves it
        // 78.
        textLeft += style.iconFrame.x + style.iconFrame.w;
    }
    context->setFontSize(style.fontSize > 0.f ? style.fontSize : kLabelFontSize);
    context->setRGBA32(kTextRGBA);
    const float textWidth = style.textFrame.w > 0.f ? style.textFrame.w : style.frame.w - textLeft;
    context->drawTextNative(style.text.c_str(), {textLeft, style.textFrame.y, textWidth, style.textFrame.h}, 0, 1);
    return context;
}

} // namespace

// A promised file has no path to take a name from, so its drop name is used, and without one the
// label is empty.
std::string labelOf(const HB_Clipboard::Item& item)
{
    const auto& entries = item.getEntries();
    if (entries.empty() || entries.front().kind != HB_Clipboard::DataKind::File) return "Item";
    const HB_Clipboard::DataEntry& first = entries.front();
    if (first.promised) return item.getString(HB_Clipboard::kDropName).value_or("");
    const auto* file = std::get_if<HB_Clipboard::Path>(&first.value);
    if (!file) return "Item";
    std::filesystem::path path(file->path);
    if (!path.has_filename()) path = path.parent_path(); // a folder written with its last '/'
    return path.filename().string();
}

std::unique_ptr<HB_X11_Context> draw(const std::string& label, float fontSize)
{
    // The text must be measured before the real context can be sized, so this one serves only for
    // its font. At size 11 the height is 14.3 rounded up to 15.
    HB_X11_Context measure(1, 1);
    measure.setFontSize(fontSize);
    const vecT<float> textSize{std::ceil(measure.getTextWidth(label.c_str())), std::ceil(fontSize * 1.3f)};
    const HB_X11_Clipboard::DragImageFrame frame =
        HB_X11_Clipboard::dragImageFrame({0.f, 0.f}, textSize, {0.f, 0.f});
    const int width = static_cast<int>(frame.frame.w), height = static_cast<int>(frame.frame.h);
    if (width <= 0 || height <= 0) return nullptr;
    auto context = std::make_unique<HB_X11_Context>(width, height);
    if (!context->isValid()) return nullptr;
    fillBand(*context, frame.label);
    context->setFontSize(fontSize);
    context->setRGBA32(kTextRGBA);
    const HB_Rect text{frame.label.x + kTextInset, frame.label.y, textSize.x, frame.label.h};
    context->drawTextNative(label.c_str(), text, 0, 1);
    return context;
}

std::unique_ptr<HB_X11_Context> draw(const HB_Clipboard::Item& item, const HB_Clipboard::DragLabelStyle& style)
{
    // At least 1 in both directions, so drawPicture never asks for a context without pixels. The
    // fallback to the item's own label applies only to the plain band below.
    if (style.frame.w >= 1.f && style.frame.h >= 1.f) return drawPicture(style);
    return draw(style.text.empty() ? labelOf(item) : style.text,
                style.fontSize > 0.f ? style.fontSize : kLabelFontSize);
}

} // namespace HB_X11_DragImage
