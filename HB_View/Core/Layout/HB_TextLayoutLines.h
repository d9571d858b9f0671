#pragma once
/* The script lines every text control reads alike: "<prefix>TextAlignment" and
   "<prefix>TextVAlignment" (labels write "label", displays "display"), "displayTextSize" and
   "displayTextVOffset". */

#include "Core/Control/HB_FontControl.h"
#include "Core/Format/HB_STD_Format.h"

#include <string_view>

// Applies one of those lines to the control; false when the key is none of them.
inline bool readTextLayoutLine(HB_FontControl& control, std::string_view key, const char* value,
                               std::string_view alignmentPrefix)
{
    const char* text = value ? value : "";
    if (key.starts_with(alignmentPrefix))
    {
        const std::string_view rest = key.substr(alignmentPrefix.size());
        if (rest != "TextAlignment" && rest != "TextVAlignment") return false;
        int32_t alignment = 0;
        SScanf(text, "%d", &alignment);
        rest == "TextAlignment" ? control.setFontAlignment(alignment) : control.setFontVAlignment(alignment);
        return true;
    }
    if (key != "displayTextSize" && key != "displayTextVOffset") return false;
    float number = 0.f;
    SScanf(text, "%f", &number);
    key == "displayTextSize" ? control.setFontSize(number) : control.setFontVOffset(number);
    return true;
}
