#pragma once
/* HB_SplineWaveEditor ("SplineWave"): the older, self-contained curve editor. It edits and draws
   the first curve of its own SplineContainer: points and handles are selected and dragged, and a
   context menu deletes the selected points. It exchanges nothing with the engine. GUI thread only. */

#include "Controls/CurveEditor/SplineEditor/SplineContainer.h"
#include "Core/Control/HB_ViewControl.h"

#include <memory>

class HB_SplineWaveEditor : public HB_ViewControl
{
  public:
    enum DragMode
    {
        kDragNone,
        kDragFirstPoint,
        kDragPoint,
        kDragHandle1,
        kDragHandle2
    };
    static constexpr float kLineWidth = 3.f, kDotSize = 4.f, kBottomStrip = 20.f, kInset = 10.f;
    static constexpr float kHitDistance = 10.f; // pixels
    static constexpr int kMaxPolylinePoints = 2048;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_SplineWaveEditor(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "SplineWave"; }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    SplineContainer& splines() { return *mSplines; }
    HB_Rect curveArea() const;
    vecT<float> toPixel(vecT<float> point) const;
    vecT<float> toCurve(vecT<float> pixel) const;
    // The mode and segment a mouse down at the pixel would grab.
    DragMode hitTest(vecT<float> pixel, int* segment) const;
    void deleteSelected();
    void moveSelection(float dx, float dy);

  private:
    void drawCurve(HB_Context* context);
    void drawPoints(HB_Context* context);

    // GUI thread only
    std::unique_ptr<SplineContainer> mSplines, mDragCopy; // the drag restores from the copy
    float mViewStart = 0.f, mViewEnd = 1.f;
    int mCurve = 0;
    vecT<float> mDragStartPoint{};
    DragMode mMode = kDragNone;
    int mDragSegment = -1;
};
