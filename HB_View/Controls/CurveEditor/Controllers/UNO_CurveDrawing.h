#pragma once
/* How the curve controllers paint a frame: the loop-region band with its markers, the curve line,
   the grid and the points with their handles. Each operation only reads the frame's curve (it
   sorts a copy where it needs X order) and paints in pixels of the view through the frame's
   mapping (CurveFrame::toPixel), so the edit, shapes and morph controllers share them.

   CurveStyle holds what one frame is painted with; a controller fills one for the edited curve
   and one for the other curve from the editor's colour slots and settings before each draw. */

#include "Controls/CurveEditor/Controllers/Abstract_UNO_EditController.h"

#include <cstdint>
#include <vector>

class HB_Colour;
class HB_Context;
class HB_Graphic;
class HB_ViewMan;
class Abstract_UNO_Grid;
struct UNO_DrawingSettings;

struct CurveStyle
{
    // All colours and graphics are borrowed from the editor's skin; null when not set.
    HB_Colour* curveColour = nullptr;
    HB_Colour* selectedSegmentColour = nullptr; // a segment whose two points are selected
    HB_Colour* hoverSegmentColour = nullptr;
    HB_Colour* backgroundColour = nullptr; // painted by the controller, not here
    float lineWidth = 2.f;                 // px
    HB_Colour* pointColour = nullptr;
    HB_Colour* selectedSegmentColour2 = nullptr; // morph vectors (morph controller)
    HB_Colour* selectedPointColour = nullptr;
    HB_Colour* handleColour = nullptr;
    HB_Colour* gridColour = nullptr;      // minor vertical lines and all horizontal lines
    HB_Colour* majorGridColour = nullptr; // major vertical lines
    HB_Colour* bandColour = nullptr;      // bands above and below the frame
    HB_Colour* labelColour = nullptr;
    HB_Colour* regionColour = nullptr;       // loop band and markers
    HB_Colour* regionActiveColour = nullptr; // while the loop start or end is dragged
    HB_Colour* regionLineColour = nullptr;   // vertical lines at loop start and end
    HB_Graphic* loopStartGraphic = nullptr;
    HB_Graphic* loopEndGraphic = nullptr;
    float pointRadius = 3.f; // px, R
    bool showPoints = true;
    bool showSelection = true;
    bool showHandles = false; // handles of selected points
    float labelFontSize = 8.f;
    float labelOffsetX = 4.f, labelOffsetY = 90.f; // px from the line's top end
    int32_t labelAlignment = 0;                    // 0 left, 1 right in the label box
    float lineOverflow = 0.f;              // px: < 0 shortens the lines at the top, > 0 lengthens them below
    float bandTop = 0.f, bandBottom = 0.f; // px heights of the bands
    float regionSize = 0.f;                // px height of the loop band and markers
    float regionOffset = 0.f;              // px gap between the band and the frame's top
    float regionHandleWidth = 0.f;         // px marker width; 0 draws no markers
    float regionHandleSpread = 0.f;        // px the markers move away from the region
};

// The styles of the edited curve and of the curve drawn behind it, from the editor's colour slots
// (in the editor's slot order), else the view manager's named colours. curveColour is the edited
// curve's colour (the line's, or a guide's while that guide is edited).
struct CurveStyleSources
{
    const std::vector<HB_Colour*>* slots; // borrowed: the editor's colour slots
    HB_ViewMan* viewMan;                  // borrowed: named fallback colours; may be null
    const UNO_DrawingSettings* settings;  // borrowed: the editor's drawing settings; may be null
    HB_Graphic* loopStartGraphic;
    HB_Graphic* loopEndGraphic;
};
void fillEditedCurveStyle(CurveStyle& style, const CurveStyleSources& sources, HB_Colour* curveColour,
                          bool showHandles);
void fillOtherCurveStyle(CurveStyle& style, const CurveStyleSources& sources);

// Only envelopes (mode bit 0x08) have a loop region: band, markers and their lines.
void drawCurveLoopRegion(const CurveStyle& style, HB_Context* context, const CurveFrame& frame);
// highlightStart/End: unsorted indexes of the hovered segment's points, -1 for none.
void drawCurveLine(const CurveStyle& style, HB_Context* context, const CurveFrame& frame, int highlightStart,
                   int highlightEnd);
// The grid must have been prepared for the frame's zoom; null draws only the bands.
void drawCurveGrid(const CurveStyle& style, HB_Context* context, const CurveFrame& frame,
                   Abstract_UNO_Grid* grid);
// hoverKind: 1 point (hoverPoint is its sorted position), 2 in-handle, 3 out-handle (hoverPoint is
// the unsorted index); other kinds highlight nothing.
void drawCurvePoints(const CurveStyle& style, HB_Context* context, const CurveFrame& frame, int hoverPoint,
                     int hoverKind);
