#pragma once
/* The shapes that fill their bounds: the rounded rectangle (panels and buttons; other code builds
   it directly too; the colour editor's swatch derives from it), the captioned rectangle with its
   caption band and two-tone border, and the hexagon rectangle with 60-degree cut corners. None
   uses the drawn value. Border widths are border x 25 pixels, corner radii radius x 100. */

#include "Graphics/HB_Shape.h"

// The rounded-rectangle outline, clockwise on screen, n points per corner; returns the count.
int makeRoundRectPath(vec2* points, const HB_Rect& rect, int capacity, float radius);

class HB_RoundRect : public HB_Shape
{
  public:
    static constexpr int kOutlineCapacity = 256;

    HB_RoundRect(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "rounded rect"; }
    int getNumColours() override { return 2; }
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int id, const char* value) override;
    int getParameterCount() override { return 2; }
    const char* getParameterName(int i) override;
    void adjustParameter(int i, float delta) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float border = 0.1f; // x 25 pixels
    float radius = 0.1f; // x 100 pixels

  protected:
    // Border and corner radius in pixels, each at most half the height and half the width.
    void borderAndRadius(const HB_Rect& rect, float* b, float* r) const;
};

class HB_CaptionRect : public HB_RoundRect
{
  public:
    HB_CaptionRect(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "captioned rect"; }
    int getNumColours() override { return 4; }
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int id, const char* value) override;
    int getParameterCount() override { return 3; }
    const char* getParameterName(int i) override;
    void adjustParameter(int i, float delta) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float caption = 12.f; // caption band height, pixels
};

class HB_ShapeHexaRect : public HB_Shape
{
  public:
    static constexpr int kOutlinePoints = 10; // the caller's array: 8 points and the repeated first

    HB_ShapeHexaRect(HB_ViewMan* viewMan, int themeNumber) : HB_Shape(viewMan, themeNumber) {}

    const char* getTypeName() override { return "hexarect"; }
    int getNumColours() override { return 1; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    int buildOutline(vec2* points, const HB_Rect& bounds, int capacity, float value) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float hexOut = 0.f; // inset of the top and bottom edges' ends, percent of the width
};
