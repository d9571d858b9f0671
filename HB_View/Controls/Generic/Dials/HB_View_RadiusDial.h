#pragma once
/* HB_View_RadiusDial: the control type "RadiusDial", two float parameters edited as polar
   coordinates around the centre: an angle (one turn is 0..angleMax, starting north-west and
   running clockwise) and a radius (0..radiusMax, the ring's edge). A press on the ball drags it
   anywhere; a press elsewhere turns the angle by vertical movement like a knob. Two meter ports
   place a second graphic the same way, polled on the timer. The scales assume minima of 0.
   GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

class HB_View_RadiusDial : public HB_ViewControl
{
  public:
    enum Port : int32_t
    {
        kPortAngle,
        kPortRadius,
        kPortAngleMeter,
        kPortRadiusMeter,
        kNumPorts
    };
    enum Graphic : int32_t
    {
        kGraphicBackground,
        kGraphicBall,
        kGraphicMeter,
        kNumGraphics
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_RadiusDial(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "RadiusDial"; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void timer() override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    // Where a graphic of that size sits for an angle and a radius (window units).
    HB_Rect polarPlacement(float gw, float gh, float angle, float radius) const;
    // The angle brought into 0..angleMax by whole turns; 0 while the maximum is not above 0.
    float wrapAngle(float angle) const;
    float getAngle() const { return mAngleValue; }
    float getRadius() const { return mRadiusValue; }
    float getAngleStep() const { return mAngleStep; }
    float getAngleMeter() const { return mAngleMeterValue; }
    float getRadiusMeter() const { return mRadiusMeterValue; }

  private:
    void ballDragStep(vecT<float> p);
    void angleDragStep(vecT<float> p);
    void setAndSend(int port, float v);
    bool pollMeter(int port, float& shown, float threshold);

    // GUI thread only. Ranges follow the connected parameters.
    float mAngleMin = 0.f, mAngleMax = 100.f, mAngleDefault = 50.f;
    float mRadiusMin = 0.f, mRadiusMax = 100.f, mRadiusDefault = 50.f;
    float mAngleValue = 50.f, mRadiusValue = 50.f;
    float mAngleMeterValue = 0.f, mRadiusMeterValue = 0.f;
    bool mBallDrag = false;            // this gesture moves the ball rather than turning the angle
    float mDragStartAngle = 0.f;
    vecT<float> mLastPoint{0.f, 0.f};  // the press, then the previous ball-drag step
    vecT<float> mBallCentre{0.f, 0.f}; // during a ball drag
    float mAngleStep = 1.f;            // angle units per two pixels of drag and per wheel unit
};
