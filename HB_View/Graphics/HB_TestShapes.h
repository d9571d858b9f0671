#pragma once
/* Two shapes for looking at drawing primitives in the shape lab: the miter test outlines a
   five-point polyline and shows the polygon with its edges; the ring test strokes one circle.
   Their points are percentages of the bounds, so dragging the parameters moves the geometry. */

#include "Graphics/HB_Shape.h"

class HB_PointTestShape : public HB_Shape
{
  public:
    static constexpr int kNumPoints = 5;

    HB_PointTestShape(HB_ViewMan* viewMan, int themeNumber, float lineWidth);

    int getNumColours() override { return 2; }

    float coordinates[2 * kNumPoints]; // x1, y1 .. x5, y5 in percent of the bounds
    float lineWidth;

  protected:
    int describePoints(HB_View_Property::Descriptor* d);
    vec2 pointAt(const HB_Rect& rect, int i) const;
};

class HB_MiterTest : public HB_PointTestShape
{
  public:
    HB_MiterTest(HB_ViewMan* viewMan, int themeNumber) : HB_PointTestShape(viewMan, themeNumber, 10.f) {}

    const char* getTypeName() override { return "miter test"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;
};

class HB_RingTest : public HB_PointTestShape
{
  public:
    HB_RingTest(HB_ViewMan* viewMan, int themeNumber) : HB_PointTestShape(viewMan, themeNumber, 1.4f) {}

    const char* getTypeName() override { return "ring test"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float radius = 1.f;
};
