#pragma once
/* Segment tools: six shape tools that set the two inner handles of the hit segment (or of every
   selected segment) to a one-parameter family of shapes and change the parameter with vertical
   pointer travel, and the cut tool that splits a segment with a new point without changing its
   course. A shape is the pair (OV of the first point, IV of the second) in the unit square of
   the segment's box; each tool's derivation inverts its own formula, so a mouse down on a
   segment that already has the tool's shape leaves it as it is. */

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

#include "Curves/UnoSpline_Bezier.h"

class UNO_Segment_Standard_Tool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isSegmentEditor() override { return true; }
    bool isDragEditor() override { return true; }
    bool followsAxisLock() override { return false; }
    void setHitSegment(int32_t firstIndex, int32_t secondIndex, float t) override;
    bool mouseDown(vecT<float> position) override;
    // Upward travel lowers the value on a rising segment and raises it otherwise.
    bool dragTravel(float dx, float dy) override;
    // Released without movement: the segment (or every selected one) becomes straight.
    bool click() override;

    int32_t segmentFirst = -1, segmentSecond = -1;
    float shapeValue = 0.f;

  protected:
    virtual const char* cursor() const = 0;
    virtual const char* hint() const = 0;
    virtual float derive(UnoSpline::Vec2 ov, UnoSpline::Vec2 iv) const = 0;
    virtual float clampValue(float v) const = 0;
    virtual void shape(float v, UnoSpline::Vec2& ov, UnoSpline::Vec2& iv) const = 0;
    // Whether mouse down stores the clamped value and applies the raw one (S and Q).
    virtual bool storesClamped() const { return true; }
    virtual bool appliesRawAtMouseDown() const { return false; }

    bool hitSegmentValid() const;
    bool isRising() const;
    // Sets the shape on every selected segment when both hit ends are selected, else on the hit one.
    void applyShape(UnoSpline::Vec2 ov, UnoSpline::Vec2 iv);
};

class UNO_Segment_L_Tool : public UNO_Segment_Standard_Tool
{
  protected:
    const char* cursor() const override { return "UnoSplineWave.Curve_L"; }
    const char* hint() const override { return "Click & drag: Change curvature in L-shape."; }
    float derive(UnoSpline::Vec2 ov, UnoSpline::Vec2 iv) const override;
    float clampValue(float v) const override;
    void shape(float v, UnoSpline::Vec2& ov, UnoSpline::Vec2& iv) const override;
    bool storesClamped() const override { return false; }
};

class UNO_Segment_Lpointy_Tool : public UNO_Segment_Standard_Tool
{
  protected:
    const char* cursor() const override { return "UnoSplineWave.Curve_Lpointy"; }
    const char* hint() const override { return "Click & drag: Change curvature in pointy L-shape."; }
    float derive(UnoSpline::Vec2 ov, UnoSpline::Vec2 iv) const override;
    float clampValue(float v) const override;
    void shape(float v, UnoSpline::Vec2& ov, UnoSpline::Vec2& iv) const override;
};

class UNO_Segment_Lsharp_Tool : public UNO_Segment_Lpointy_Tool
{
  protected:
    const char* cursor() const override { return "UnoSplineWave.Curve_Lsharp"; }
    const char* hint() const override { return "Click & drag: Change curvature in sharp L-shape."; }
    void shape(float v, UnoSpline::Vec2& ov, UnoSpline::Vec2& iv) const override;
};

class UNO_Segment_Ssharp_Tool : public UNO_Segment_Lpointy_Tool
{
  protected:
    const char* cursor() const override { return "UnoSplineWave.Curve_Ssharp"; }
    const char* hint() const override { return "Click & drag: Change curvature in sharp S-shape."; }
    float derive(UnoSpline::Vec2 ov, UnoSpline::Vec2 iv) const override;
    void shape(float v, UnoSpline::Vec2& ov, UnoSpline::Vec2& iv) const override;
};

class UNO_Segment_S_Tool : public UNO_Segment_Standard_Tool
{
  protected:
    const char* cursor() const override { return "UnoSplineWave.Curve_S"; }
    const char* hint() const override { return "Click & drag: Change curvature in S-shape."; }
    float derive(UnoSpline::Vec2 ov, UnoSpline::Vec2 iv) const override;
    float clampValue(float v) const override;
    void shape(float v, UnoSpline::Vec2& ov, UnoSpline::Vec2& iv) const override;
    bool storesClamped() const override { return false; }
    bool appliesRawAtMouseDown() const override { return true; }
};

// One common control point (OV = IV) that follows the pointer in both directions.
class UNO_Segment_Q_Tool : public UNO_Segment_Standard_Tool
{
  public:
    bool mouseDown(vecT<float> position) override;
    bool dragTravel(float dx, float dy) override;

    float shapeValueY = 0.f;

  protected:
    const char* cursor() const override { return "System.PointingHand"; }
    const char* hint() const override { return "Click & drag: Change curvature in quadric shape."; }
    float derive(UnoSpline::Vec2 ov, UnoSpline::Vec2 iv) const override;
    float clampValue(float v) const override;
    void shape(float v, UnoSpline::Vec2& ov, UnoSpline::Vec2& iv) const override;
};

class UNO_Segment_Cut_Tool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isSegmentEditor() override { return true; }
    bool followsAxisLock() override { return false; }
    bool restoresBeforeDrag() override { return false; }
    bool snapsOnMouseDown() override { return true; }
    void setHitSegment(int32_t firstIndex, int32_t secondIndex, float t) override;
    // Splits the segment at cutT; a full curve is left exactly as it was.
    bool mouseDown(vecT<float> position) override;

    int32_t segmentFirst = -1, segmentSecond = -1;
    float cutT = 0.f;
};
