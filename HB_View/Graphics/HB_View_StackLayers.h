#pragma once
/* Adjustment layers of graphic stacks: graphics that, drawn by a stack image, process the pixels
   of the canvas they are drawn into instead of drawing a picture, so that they change everything
   below them in their folder. */

#include "Drawing/HB_Graphic.h"

class HB_View_StackBlur : public HB_Graphic
{
  public:
    HB_View_StackBlur(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "blur"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float blur = 0.f; // 0..100
};

class HB_View_StackHSV : public HB_Graphic
{
  public:
    HB_View_StackHSV(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "hsv"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float hue = 0.f;        // degrees, -180..180
    float saturation = 0.f; // percent, -100..100
    float value = 0.f;      // percent, -100..100
};
