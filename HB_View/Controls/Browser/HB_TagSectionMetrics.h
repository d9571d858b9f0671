/* HB_TagSectionMetrics: the metrics of tag sections (a header over line flows of tag buttons) that
   the tag filter and the preset inspector share, each a script property of both, and the section
   header that both build from them. */
#pragma once

#include "Core/Objects/HB_GuiObject.h"
#include "Core/Objects/HB_Rect.h"

#include <cstdint>
#include <string>

class HB_EnflateListener;
class HB_View_Header;
class HB_ViewControl;

struct HB_TagSectionMetrics
{
    float layoutLineHeight = 16.f;
    float tagItemSpacing = 4.f;
    float tagItemHeight = 14.f;
    float tagTextMarginH = 2.f;
    float tagTextMarginV = 2.f;
    float tagFontSize = 9.f;
    float tagFontVOffset = -2.f;
    float tagSeparatorLineSize = 1.f;
    int32_t tagSeparatorLineAlign = 0;
    int32_t headerAlignment = 0;
    int32_t headerTrianglePosition = 0;
    float headerFontSize = 10.f;
    float headerFontVOffset = -2.f;
    float headerLineSize = 1.f;

    static constexpr int kNumDescriptors = 14;
    // Writes the descriptors of these metrics, in the scripts' order; answers their count.
    int describe(HB_View_Property::Descriptor* out);

    // The owner's colour and graphic slots that its section headers take.
    struct HeaderSlots
    {
        int background, text, line;       // colours
        int triangleOpen, triangleClosed; // graphics
    };
    // An open section header at r in these metrics and the owner's colours and triangles; it tells
    // the listener when it opens or closes. The caller owns it.
    HB_View_Header* createHeader(const HB_ViewControl& owner, const HB_Rect& r, const std::string& title,
                                 const HeaderSlots& slots, HB_EnflateListener* listener) const;
};
