#pragma once
/* UNO_Shapes_EditController: the controller of the Shapes mode. The user builds a curve from
   twelve ready-made shapes dropped into grid cells, moves grid columns up or down and draws flat
   steps along row lines (UNO_Grid_Based_Tool.h). Points, selection and handles are not drawn in
   this mode. Gestures, hit tests and the copy, paste and flip function tools are the base's. */

#include "Controls/CurveEditor/Controllers/UNO_CurveDrawing.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"
#include "Controls/CurveEditor/Tools/UNO_Grid_Based_Tool.h"

#include <string>
#include <utility>
#include <vector>

class UNO_Shapes_EditController : public UNO_Curve_BaseController
{
  public:
    static constexpr int kNumShapes = 12;

    void prepare(HB_ViewMan* viewMan, const std::vector<HB_Colour*>& colours,
                 const std::vector<HB_Graphic*>& graphics) override;
    void setFrame(const HB_Rect& rect, UnoSpline::Array* curve, UnoSpline::Array* secondCurve,
                  float visibleStart, float visibleEnd) override;
    CurveFrame* getActiveFrame(vecT<float> position, ToolChain* chain) override;
    bool buildContextMenu(vecT<float> position, std::vector<int32_t>& codes,
                          std::map<int32_t, std::string>& titles) override;
    void draw(HB_Context* context) override;
    bool setToolCode(int32_t code, int32_t value) override;
    void updatePaletteItems(std::vector<PaletteItem>& items) override;
    UnoSpline::Array* getActiveCurve() override { return curveFrame.curve; }
    UnoSpline::Array* getCurve() override { return curveFrame.curve; }

    // Appends the curve that the curve text reads as; the reader's status is not consulted.
    void addShape(const std::string& text);

    // The shape library; the view draws the shape codes' palette pictures from it.
    const std::vector<UnoSpline::Array>& getShapes() const { return shapes; }
    const std::vector<UnoSpline::Array>* getShapeLibrary() override { return &shapes; }
    bool takeShapesChanged() override { return std::exchange(shapesChanged, false); }
    // Set when the shapes were flipped or mirrored; cleared when the view takes it to redraw the pictures.
    bool shapesChanged = false;

    bool isInitialised() const { return initialised; }
    const CurveStyle& getCurveStyle() const { return curveStyle; }
    UNO_Place_A_Shape_Tool& getPlaceShapeTool() { return placeShapeTool; }
    UNO_Grid_Move_Y_Tool& getGridMoveYTool() { return gridMoveYTool; }
    UNO_Grid_Step_Tool& getGridStepTool() { return gridStepTool; }
    bool isShapeFlipX() const { return shapeFlipX; }
    bool isShapeFlipY() const { return shapeFlipY; }

  protected:
    void setupShapeToolChains();

    bool initialised = false;
    std::vector<UnoSpline::Array> shapes;
    UNO_Place_A_Shape_Tool placeShapeTool;
    UNO_Grid_Move_Y_Tool gridMoveYTool;
    UNO_Grid_Step_Tool gridStepTool;
    bool shapeFlipX = false, shapeFlipY = false;
    CurveFrame curveFrame;
    CurveStyle curveStyle;
};
