#pragma once
// The Edit controller's own edit tools, one object each, and the chains that offer them: the
// paint, handle and point-adding tools, the segment shapes and the range processors. The shared
// pointer tools (point move, selection rectangle, point-to-point selection) stay the view's.

#include "Controls/CurveEditor/Controllers/Abstract_UNO_EditController.h"
#include "Controls/CurveEditor/Tools/UNO_ExpoFormTool.h"
#include "Controls/CurveEditor/Tools/UNO_HandleTools.h"
#include "Controls/CurveEditor/Tools/UNO_Paint_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_PointAdd_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_Segment_Tools.h"
#include "Controls/CurveEditor/Tools/UNO_SelectionProcessorTool.h"

#include <map>

struct UNO_SharedTools;

struct UNO_EditTools
{
    // Fills the chains of the Edit controller's chain codes with these tools and the shared ones.
    void installChains(std::map<int32_t, ToolChain>& chains, UNO_SharedTools* shared);

    UNO_Paint_Tool paintTool;
    UNO_PointHandle_Tool pointHandleTool;
    UNO_HandleRotate_Tool handleRotateTool;
    UNO_Segment_L_Tool segmentL;
    UNO_Segment_Lpointy_Tool segmentLpointy;
    UNO_Segment_Lsharp_Tool segmentLsharp;
    UNO_Segment_Ssharp_Tool segmentSsharp;
    UNO_Segment_S_Tool segmentS;
    UNO_Segment_Q_Tool segmentQ; // in no chain: reached by its code alone
    UNO_Segment_Cut_Tool segmentCut;
    UNO_PointAdd_Tool pointAddTool;
    UNO_pointSplitTool pointSplitTool;
    UNO_ScaleTool scaleTool;
    UNO_LinWarpTool linWarpTool;
    UNO_WarpTool warpTool;
    UNO_ExpLogWarpTool expLogWarpTool;
    UNO_MultiplyTool multiplyTool;
    UNO_RotateTool rotateTool;
    UNO_ExpoFormTool expoFormTool;
    UNO_PinchTool pinchTool; // in no chain: reached by its code alone
};
