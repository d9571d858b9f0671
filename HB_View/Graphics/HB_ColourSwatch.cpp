/*
 * Paints a colour square in layers: checker, fill, then outline. The border width is stored scaled
 * and turned back into pixels in draw, and a colour set through setSwatchColour is broadcast to
 * listeners.
 */
#include "Graphics/HB_ColourSwatch.h"

#include "Drawing/HB_Context.h"

HB_ColourSwatch::HB_ColourSwatch(HB_ViewMan* viewMan) : HB_RoundRect(viewMan, 0)
{
    setShapeParameters(1.f, 2.f);
}

void HB_ColourSwatch::setShapeParameters(float borderPixels, float radiusPixels)
{
    border = borderPixels / 25.f;
    radius = radiusPixels / 100.f;
}

void HB_ColourSwatch::setSwatchColour(int i, HB_Colour* colour)
{
    setColour(i, colour);
    broadcastMessage(kGraphicsMask, kMessageGraphicChanged, 0, this);
}

void HB_ColourSwatch::drawChecker(HB_Context* context, const HB_Rect& r, uint32_t base, uint32_t quarters)
{
    context->setRGBA32(base);
    context->fillRect(r);
    context->setRGBA32(quarters);
    const float w = r.w / 2.f, h = r.h / 2.f;
    context->fillRect({r.x, r.y, w, h});
    context->fillRect({r.x + w, r.y + h, w, h});
}

void HB_ColourSwatch::draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float, float, float)
{
    if (!context) return;
    const float side = (rect.w > rect.h ? rect.h : rect.w) * size / 100.f;
    const float left = rect.x + (rect.w - side) / 2.f;
    const float top = rect.y + offset / 100.f * rect.h;
    float b = getBorderPixels();
    // Limits the border to half the side, so the inset can shrink to nothing but not turn inside
    // out: side 6 with border 4 gives b = 3 and an inset 0 wide.
    if (side < 2.f * b) b = side / 2.f;
    if (HB_Colour* fill = mColours[0])
    {
        const HB_Rect inset{left + b, top + b, side - 2.f * b, side - 2.f * b};
        drawChecker(context, inset, 0xFFFFFFFFu, 0x000000FFu);
        context->setColour(fill);
        context->fillRect(inset);
    }
    if (HB_Colour* line = mColours[1])
    {
        context->setColour(line);
        // Pulled in by half the border, so a stroke centred on its path stays inside the square
        // and meets the inset's edge.
        context->strokeRect({left + b / 2.f, top + b / 2.f, side - b, side - b}, b);
    }
}
