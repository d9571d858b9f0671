#pragma once
/* HB_ColourSwatch: the graphic of a colour cell in the colour editor's palette: a square of the
   fill colour (shape colour 0) over a transparency checker, with an outline (shape colour 1) of
   the border width. Size is the square's side in percent of the cell's shorter side, offset its
   distance from the cell's top in percent of the cell height. */

#include "Graphics/HB_ShapeRect.h"

class HB_ColourSwatch : public HB_RoundRect
{
  public:
    static constexpr HB_AOMessage kMessageGraphicChanged = 55;
    static constexpr uint32_t kGraphicsMask = 2048;

    explicit HB_ColourSwatch(HB_ViewMan* viewMan);

    const char* getTypeName() override { return "colour swatch"; }
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    // Border and corner radius in pixels (kept as the rounded rectangle keeps them).
    void setShapeParameters(float borderPixels, float radiusPixels);
    float getBorderPixels() const { return border * 25.f; }
    // Sets shape colour i and tells the users of the graphic.
    void setSwatchColour(int i, HB_Colour* colour);

    // The transparency checker: base (script word RGBA) with the top-left and bottom-right quarters.
    static void drawChecker(HB_Context* context, const HB_Rect& rect, uint32_t base, uint32_t quarters);

    float size = 70.f;  // percent of the cell
    float offset = 5.f; // percent of the cell height
};
