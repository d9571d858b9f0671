#pragma once
/* UNO_Curve_BaseController: what the curve editor's controllers share. Gesture routing (hit test,
   the chain's tool for the hit, snapping and axis lock, repair after each step), hover, info
   texts, cursor hints, the tool-code registries and their commands.

   Files: UNO_Curve_BaseController.cpp (frames, codes, palette, hit tests),
   UNO_Curve_BaseControllerGestures.cpp (mouse, double click, hover, hints),
   UNO_ToolChains.cpp (the function tools every controller offers). */

#include "Controls/CurveEditor/Controllers/Abstract_UNO_EditController.h"
#include "Controls/CurveEditor/View/UNO_DrawingSettings.h"
#include "Controls/CurveEditor/Controllers/UNO_MouseParameters.h"
#include "Curves/UnoSpline_Array.h"

#include <map>
#include <memory>

class UNO_Function_Tool;
struct UNO_SharedTools;
namespace HB_Clipboard
{
class Clipboard;
}

class UNO_Curve_BaseController : public Abstract_UNO_EditController
{
  public:
    static constexpr float kStartMargin = 20.f; // px around the frame where gestures may start
    static constexpr float kSnapPull = 5.f;     // px within which a grid line pulls
    static constexpr size_t kInfoLineSize = 64; // bytes with the terminator

    UNO_Curve_BaseController();
    ~UNO_Curve_BaseController() override;
    UNO_Curve_BaseController(const UNO_Curve_BaseController&) = delete;
    UNO_Curve_BaseController& operator=(const UNO_Curve_BaseController&) = delete;

    bool buildContextMenu(vecT<float> position, std::vector<int32_t>& codes,
                          std::map<int32_t, std::string>& titles) override;
    bool mouseDown(vecT<float> position, bool shift, bool control, bool option) override;
    void mouseDrag(vecT<float> position, float travelX, float travelY) override;
    void mouseUp(vecT<float> position, bool moved) override;
    bool wantsDoubleClick(vecT<float> /*position*/) override { return true; }
    void doubleClick(vecT<float> position) override;
    bool mouseMoved(vecT<float> position, vecT<float>& markerPosition) override;
    bool handleKey(int /*key*/, uint32_t /*modifiers*/) override { return false; }
    bool setToolCode(int32_t code, int32_t value) override;
    void updatePaletteItems(std::vector<PaletteItem>& items) override;
    bool testToolCode(int32_t code, int32_t value) override;
    bool getInfoTexts(std::string& line1, std::string& line2) override;
    const std::vector<CursorHint>& collectCursorHints(vecT<float> position) override;
    UnoSpline::Array* getCurveAt(vecT<float> position) override;
    int getGuideIndex() override { return -1; }
    int32_t getToolCode() override { return toolCode; }
    void setActiveTool(Abstract_UNO_Edit* tool) override { activeTool = tool; }
    Abstract_UNO_Edit* getActiveTool() override { return activeTool; }
    void setGrid(Abstract_UNO_Grid* newGrid) override { grid = newGrid; }
    void prepareCurve(UnoSpline::Array* curve) override;

    // The view lends its pointer tools and its drawing settings; both outlive the controller.
    void setSharedTools(UNO_SharedTools* tools) { sharedTools = tools; }
    void setDrawingSettings(const UNO_DrawingSettings* settings) { drawing = settings; }

    MouseParameters hitTest(const CurveFrame& frame, vecT<float> position) const;
    int32_t findHandle(const CurveFrame& frame, vecT<float> position, int32_t* kind, vecT<float>* at) const;
    bool findSegment(const CurveFrame& frame, vecT<float> position, int32_t* first, int32_t* second, float* t) const;
    int32_t findMorphVector(const CurveFrame& frame, vecT<float> position, vecT<float>* at) const;
    int32_t findRegionPart(const CurveFrame& frame, vecT<float> position) const;
    // The four control points of the segment from point i to point j, in pixels when toPixels.
    void segmentHandlePixels(vecT<float> out[4], const CurveFrame& frame, int i, int j, bool toPixels) const;

    // The paste of the Paste command and of drops: a number sets the selected region points' Y
    // (percent), curve text, SVG, module presets and WAV files go through the curve model.
    static bool pasteFromClipboard(UNO_Curve_BaseController* controller, HB_Clipboard::Clipboard& clipboard,
                                   UnoSpline::Array* target, UNO_Edit_QVM_Handler* handler);

    const std::map<int32_t, ToolChain>& getToolChains() const { return toolChains; }
    const std::map<int32_t, std::unique_ptr<UNO_Function_Tool>>& getFunctionTools() const { return functionTools; }
    bool getMoveX() const { return moveX; }
    bool getMoveY() const { return moveY; }
    int32_t getHoverKind() const { return hoverKind; }
    int32_t getHoverPoint() const { return hoverPoint; }

  protected:
    void setupToolChains();
    // Curve position of a pixel, raw and pulled onto grid lines within kSnapPull.
    vecT<float> snappedPosition(const CurveFrame& frame, vecT<float> raw) const;
    void startTool(Abstract_UNO_Edit* tool, const CurveFrame& frame, bool shift, bool option);
    void setInfoTexts(vecT<float> curvePosition);
    void setInfoLine(char (&line)[kInfoLineSize], const char* format, float a, float b);
    void clearInfoTexts();
    // Selecting or deselecting point i with its linked end on a closed curve.
    static void selectPoint(UnoSpline::Array& curve, int i, bool selected);
    static void deselectAll(UnoSpline::Array& curve);
    void setRegionGrab(int32_t regionPart);
    UNO_Function_Tool* findFunctionTool(int32_t code) const;
    // The function tool prepared with the context-click hit; null when none runs.
    UNO_Function_Tool* prepareFunctionTool(int32_t code, int32_t first, int32_t second, vecT<float>& position);
    bool canPaste(UnoSpline::Array* curve);

    // Written by the view before every draw (borrowed from it); null until the view lends them.
    const UNO_DrawingSettings* drawing = nullptr;
    HB_Graphic* loopStartGraphic = nullptr; // borrowed: the view's graphic slots
    HB_Graphic* loopEndGraphic = nullptr;

    UnoSpline::Array* hoverCurve = nullptr; // borrowed
    int32_t hoverPoint = -1, hoverSegmentStart = -1, hoverSegmentEnd = -1;
    int32_t hoverKind = 0; // 0 none, 1 point, 2/3 in/out handle, 4 morph vector, 5 segment, 8/9/10 region

    char infoLine1[kInfoLineSize] = {};
    char infoLine2[kInfoLineSize] = {};
    std::vector<CursorHint> cursorHints;

    CurveFrame* activeFrame = nullptr;   // borrowed: one of the controller's frames
    Abstract_UNO_Edit* activeTool = nullptr; // borrowed: a chain's tool
    Abstract_UNO_Grid* grid = nullptr;   // borrowed: the view's grid
    MouseParameters gestureHit, menuHit;
    vecT<float> lastPosition{};
    bool draggingSegment = false;
    bool snapX = true, snapY = true;
    bool moveX = true, moveY = true;
    std::unique_ptr<UnoSpline::Array> savedCurve; // 9 kB: the curve at mouse down
    UNO_SharedTools* sharedTools = nullptr;       // borrowed from the view

    std::map<int32_t, ToolChain> toolChains;
    std::map<int32_t, std::unique_ptr<UNO_Function_Tool>> functionTools;
    int32_t toolCode = 0;
    HB_ViewMan* viewMan = nullptr; // borrowed; stored by prepare

  private:
    // The can-paste answer per change of the editor's clipboard and of the system clipboard as the
    // editor last saw it: a paste session reads the X selection.
    uint64_t mPasteCheckedCount = 0, mPasteCheckedSystemCount = 0;
    bool mPasteChecked = false, mCanPaste = false;
};
