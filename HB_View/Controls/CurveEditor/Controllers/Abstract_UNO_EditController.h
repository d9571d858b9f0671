#pragma once
/* The curve editor's controllers: the view (HB_UnorderedSplineEditor) edits no curve itself. It
   hands every gesture, key, hover, draw and command to its current controller, which decides what
   lies under the pointer, which tool runs and how the curve is drawn. The view owns one controller
   per mode (edit, shapes, morph) and sends the curves back to the module after each change.

   Pointer positions are view pixels, y down; curve positions are the record's units (Y 0..1 up,
   X 0..E). CurveFrame maps between the two. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class HB_Colour;
class HB_Context;
class HB_Graphic;
class HB_ViewMan;
class Abstract_UNO_Edit;
class Abstract_UNO_Grid;
struct PaletteItem;
namespace UnoSpline
{
struct Array;
}

// Where one curve is shown. visibleStart/End are fractions of the curve's X extent E.
struct CurveFrame
{
    HB_Rect rect;
    float visibleEnd = 1.f;
    float visibleStart = 0.f;
    UnoSpline::Array* curve = nullptr; // borrowed: the view's curve records
    float regionOffset = 0.f, regionSize = 0.f, regionHandleSpread = 0.f, regionHandleWidth = 0.f; // px

    // E: the largest X less the X of point 0; 0 for an empty or degenerate curve.
    float extent() const noexcept;
    // Both mappings stay finite when E or the window is 0 (a damaged or one-point curve).
    vecT<float> toPixel(vecT<float> curvePoint) const noexcept { return toPixel(curvePoint, extent()); }
    // With E measured once by the caller: loops over many points map each in constant time.
    vecT<float> toPixel(vecT<float> curvePoint, float extentE) const noexcept;
    vecT<float> toCurve(vecT<float> pixel) const noexcept;
};

// The tools a tool code offers, one per kind of hit; borrowed from their owners.
struct ToolChain
{
    Abstract_UNO_Edit* pointTool = nullptr;
    Abstract_UNO_Edit* segmentTool = nullptr;
    Abstract_UNO_Edit* backgroundTool = nullptr;
    Abstract_UNO_Edit* handleTool = nullptr;
    Abstract_UNO_Edit* morphVectorTool = nullptr;
    Abstract_UNO_Edit* regionTool = nullptr;
};

struct CursorHint
{
    const char* hint = nullptr; // borrowed: the tool's hint text
    int64_t hintCode = 0;       // 8 point, 9 segment, 10 handle, 11 morph vector, 14 background, 15 region
    std::string cursorName;
};

// Adds the tool's cursor and hint for the hit kind to the list; nothing for a null tool or a tool
// without a hint for that kind.
void appendCursorHint(std::vector<CursorHint>& hints, Abstract_UNO_Edit* tool, int32_t hitKind, int64_t hintCode);

class Abstract_UNO_EditController
{
  public:
    virtual ~Abstract_UNO_EditController() = default;

    virtual void prepare(HB_ViewMan* viewMan, const std::vector<HB_Colour*>& colours,
                         const std::vector<HB_Graphic*>& graphics) = 0;
    virtual void setFrame(const HB_Rect& rect, UnoSpline::Array* curve, UnoSpline::Array* secondCurve,
                          float visibleStart, float visibleEnd) = 0;
    virtual CurveFrame* getActiveFrame(vecT<float> position, ToolChain* chain) = 0;
    virtual bool buildContextMenu(vecT<float> position, std::vector<int32_t>& codes,
                                  std::map<int32_t, std::string>& titles) = 0;
    virtual bool mouseDown(vecT<float> position, bool shift, bool control, bool option) = 0;
    virtual void mouseDrag(vecT<float> position, float travelX, float travelY) = 0;
    virtual void mouseUp(vecT<float> position, bool moved) = 0;
    virtual bool wantsDoubleClick(vecT<float> position) = 0;
    virtual void doubleClick(vecT<float> position) = 0;
    virtual bool mouseMoved(vecT<float> position, vecT<float>& markerPosition) = 0;
    virtual bool handleKey(int key, uint32_t modifiers) = 0;
    virtual void draw(HB_Context* context) = 0;
    virtual bool setToolCode(int32_t code, int32_t value) = 0;
    virtual void updatePaletteItems(std::vector<PaletteItem>& items) = 0;
    virtual bool testToolCode(int32_t code, int32_t value) = 0;
    virtual bool getInfoTexts(std::string& line1, std::string& line2) = 0;
    virtual const std::vector<CursorHint>& collectCursorHints(vecT<float> position) = 0;
    virtual UnoSpline::Array* getActiveCurve() = 0;
    virtual UnoSpline::Array* getCurve() = 0;
    virtual UnoSpline::Array* getCurveAt(vecT<float> position) = 0;
    virtual int getGuideIndex() = 0;
    virtual int32_t getToolCode() = 0;
    virtual void setActiveTool(Abstract_UNO_Edit* tool) = 0;
    virtual Abstract_UNO_Edit* getActiveTool() = 0;
    virtual void setGrid(Abstract_UNO_Grid* grid) = 0;
    virtual void prepareCurve(UnoSpline::Array* curve) = 0;

    // The shapes a controller places, shown as the icons of the shape codes from Shape01 on; null
    // when it has none. takeShapesChanged answers whether they changed since it was last asked.
    virtual const std::vector<UnoSpline::Array>* getShapeLibrary() { return nullptr; }
    virtual bool takeShapesChanged() { return false; }
};
