#pragma once
/* The picture that follows the pointer while items are dragged out of the editor on Linux. An
   initiator that pictures its entries (HB_Clipboard::DragLabelStyle with a frame) gets its icon
   and text drawn white on a grey rounded band at 80 % opacity, the band filling the frame; any
   other item shows its label on such a band, laid out by HB_X11_Clipboard::dragImageFrame.
   Main thread only. */

#include "Exchange/HB_Clipboard.h"

#include <memory>
#include <string>

class HB_X11_Context;

namespace HB_X11_DragImage
{

inline constexpr float kLabelFontSize = 11.f; // points

// A promised file's "DropName", a file's name, else "Item".
std::string labelOf(const HB_Clipboard::Item& item);
// The label drawn into a new off-screen context of its frame's size; null when it cannot be made.
std::unique_ptr<HB_X11_Context> draw(const std::string& label, float fontSize = kLabelFontSize);
// The initiator's picture of the item when its style has a frame; else the label band, with the
// style's text and font size where it gives them. Null when nothing can be made.
std::unique_ptr<HB_X11_Context> draw(const HB_Clipboard::Item& item, const HB_Clipboard::DragLabelStyle& style);

} // namespace HB_X11_DragImage
