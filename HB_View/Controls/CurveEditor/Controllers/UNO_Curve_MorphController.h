#pragma once
/* UNO_Curve_MorphController: the controller of the Morph mode. It shows the current curve (the
   source) in the upper half and the next curve (the target) in the lower half, joins every pair of
   matched points with a line and draws the morphed curve between them at the current amount. The
   user moves points of both curves with the shared point tool, attaches morph vectors to source
   points (UNO_MorphVector_Tool), sets the morph kind and its easing on the source curve and drags
   vertically on empty area to move the amount.

   The morph data is refreshed from the view's live curves at every setFrame and draw, so the
   match table always shows the curves as edited; morphedCurve is only a display and copy source. */

#include "Controls/CurveEditor/Controllers/UNO_CurveDrawing.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"
#include "Controls/CurveEditor/Tools/UNO_MorphVector_Tool.h"
#include "Curves/HB_UnorderedSpline_MorphStrategies.h"

class UNO_Curve_MorphController : public UNO_Curve_BaseController
{
  public:
    void prepare(HB_ViewMan* viewMan, const std::vector<HB_Colour*>& colours,
                 const std::vector<HB_Graphic*>& graphics) override;
    void setFrame(const HB_Rect& rect, UnoSpline::Array* source, UnoSpline::Array* target, float visibleStart,
                  float visibleEnd) override;
    CurveFrame* getActiveFrame(vecT<float> position, ToolChain* chain) override;
    bool buildContextMenu(vecT<float> position, std::vector<int32_t>& codes,
                          std::map<int32_t, std::string>& titles) override;
    bool mouseDown(vecT<float> position, bool shift, bool control, bool option) override;
    void mouseDrag(vecT<float> position, float travelX, float travelY) override;
    void draw(HB_Context* context) override;
    bool setToolCode(int32_t code, int32_t value) override;
    void updatePaletteItems(std::vector<PaletteItem>& items) override;
    UnoSpline::Array* getActiveCurve() override { return &morphedCurve; }
    UnoSpline::Array* getCurve() override { return &morphedCurve; }

    // hs, ht: the source and target point whose rows are drawn wide; -1 for none.
    virtual void drawMatches(HB_Context* context, int highlightedSource, int highlightedTarget);
    virtual void updateMorphedCurve(float amount);

    bool isInitialised() const { return initialised; }
    float getMorphAmount() const { return morphAmount; }
    void setMorphAmount(float amount);
    const CurveFrame& getSourceFrame() const { return sourceFrame; }
    const CurveFrame& getTargetFrame() const { return targetFrame; }
    const CurveFrame& getMorphedFrame() const { return morphedFrame; }
    const CurveStyle& getSourceStyle() const { return sourceStyle; }
    const CurveStyle& getMorphStyle() const { return morphStyle; }
    const UnoSpline::UNO_MorphLogic::morphData& getMorphData() const { return morphData; }
    const UnoSpline::UNO_MorphLogic* getStrategy() const { return strategy; }
    UNO_MorphVector_Tool& getMorphVectorTool() { return morphVectorTool; }

  protected:
    void setupMorphToolChains();
    void drawMorphVectors(const CurveStyle& style, HB_Context* context, const CurveFrame& frame,
                          int hoveredPoint, int hoverKind);
    void chooseStrategy();
    // The morph amount through the source curve's easing.
    float easedAmount(float amount) const;
    void strokeEasedRow(HB_Context* context, vecT<float> from, vecT<float> to, float width);

    bool initialised = false;
    CurveFrame sourceFrame, targetFrame, morphedFrame;
    CurveStyle sourceStyle, morphStyle;
    UnoSpline::UNO_MorphLogic::morphData morphData; // 75 kB: the view owns its controllers on the heap
    UnoSpline::Crossfade_Morph crossfade;
    UnoSpline::PointByPoint_Morph pointByPoint;
    UnoSpline::ClosestXY_Morph closestXY;
    UnoSpline::ClosestX_Morph closestX;
    UnoSpline::PeaksAndValleys_Morph peaksAndValleys;
    UnoSpline::UNO_MorphLogic* strategy = nullptr; // one of the five; chosen by draw
    UNO_MorphVector_Tool morphVectorTool;
    UnoSpline::Array morphedCurve;
    float morphAmount = 0.f; // 0 source .. 1 target
};
