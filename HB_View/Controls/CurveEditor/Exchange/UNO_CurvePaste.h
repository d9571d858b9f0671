#pragma once
// What the curve editor can paste from a clipboard: the count its Paste command and drops ask for.

namespace HB_Clipboard
{
class Clipboard;
}

// Items carrying an entry (promised or not) of a type the curve editor pastes: module script (20),
// SVG image (21), WAV audio (23) or text (24).
int countPasteItemsOnClipboard(const HB_Clipboard::Clipboard& clipboard);
