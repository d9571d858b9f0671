#pragma once
/* The shapes drawn about the centre of their bounds that turn or grow with the value: the arc of
   a knob in five styles, a knob scale of ticks, a pointer triangle and a rounded star. Angles in
   degrees, 0 up and clockwise on screen: the point at angle a and distance d from (cx, cy) is
   (cx + d sin a, cy - d cos a). */

#include "Graphics/HB_Shape.h"

class HB_ShapeCirc : public HB_Shape
{
  public:
    enum Style
    {
        kArc,
        kRoundedUni,
        kRoundedBi,
        kArcKnob,
        kUnused,
    };

    HB_ShapeCirc(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "circ"; }
    int getNumColours() override { return 4; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int id, const char* value) override;
    void getColourLabel(int i, char* buffer, size_t size) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float rotateMin = -135.f, angleMin = 1.f, innerMin = 0.4f, outerMin = 0.4f; // radii: fractions of the smaller side
    float rotateMax = -135.f, angleMax = 270.f, innerMax = 0.45f, outerMax = 0.45f;
    float optionSize = 50.f; // inner band width in percent of the outer (rounded styles)
    int32_t shapeOption = kArc;
    float centreX = 0.5f, centreY = 0.5f; // fractions of the bounds

  private:
    void drawArc(HB_Context* context, const HB_Rect& rect, float value, float alpha);
    void drawRounded(HB_Context* context, const HB_Rect& rect, float value);
    float* angleOrRadius(const char* name, int id);
};

class HB_ShapeTickRing : public HB_Shape
{
  public:
    static constexpr int kMaxTickPoints = 50;

    HB_ShapeTickRing(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "tick ring"; }
    int getNumColours() override { return 1; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float minAngle = -150.f, maxAngle = 150.f;
    float numTicks = 5.f, numDivs = 0.f; // whole parts used
    float innerRadius = 50.f, outerRadius = 70.f, tickWidth = 2.f; // percent of half the width
    float divWidth = 1.f, divLen = 0.f; // percent of the main tick's width and outer radius
    float shape = 0.f;                  // 0 quadrilaterals, 1 round dots

  protected:
    bool writesEveryParameter() override { return true; }

  private:
    int makeTickPolygon(vec2* points, vec2 centre, float degrees, float inner, float outer, float width) const;
};

class HB_ShapeRotateTri : public HB_Shape
{
  public:
    HB_ShapeRotateTri(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "rotate tri"; }
    int getNumColours() override { return 1; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    int buildOutline(vec2* points, const HB_Rect& bounds, int capacity, float value) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float minAngle = -150.f, maxAngle = 150.f;
    float innerRadius = 50.f, outerRadius = 70.f; // percent of half the width
    float arrowAngle = 60.f;                      // opening at the tip, degrees

  protected:
    bool writesEveryParameter() override { return true; }
};

class HB_ShapeStar : public HB_Shape
{
  public:
    enum Parameter
    {
        kMinAngle,
        kMaxAngle,
        kNumEdges,
        kCornerRadius,
        kEdgeBow,
        kOutline,
        kNumParameters
    };
    static constexpr int kMaxEdges = 23;

    HB_ShapeStar(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "star shape"; }
    int getNumColours() override { return 2; }
    int getPropertyDescriptors(HB_View_Property::Descriptor*) override { return 0; }
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int id, const char* value) override;
    int getParameterCount() override { return kNumParameters; }
    const char* getParameterName(int i) override;
    void adjustParameter(int i, float delta) override;
    int buildOutline(vec2* points, const HB_Rect& bounds, int capacity, float value) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    float values[kNumParameters] = {0.f, 0.f, 5.f, 0.f, 0.f, 0.f};

  private:
    void makeOutline(std::vector<vec2>& out, const HB_Rect& bounds, float value) const;
};

// The star's outline about (cx, cy): n vertices on radius R, corners of radius corner, edges bowed
// inwards when bow > 1; rotation in radians from the x axis.
void makeStarOutline(std::vector<vec2>& out, int n, float cx, float cy, float R, float corner, float bow,
                     float rotation);
