#pragma once
/* The picture that follows the pointer while items are dragged out of the editor on Linux. No
   initiator draws a picture of its own here, so an item shows its label: white text on a grey
   rounded band at 80 % opacity, laid out by HB_X11_Clipboard::dragImageFrame. Main thread only. */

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

} // namespace HB_X11_DragImage
