/*
 * Builds the tool chains by tool code from this object's own tools and the shared ones. The chains
 * point at these members, so the object has to outlive them and stay in place, and a tool listed
 * in several slots is one instance with one state.
 */
#include "Controls/CurveEditor/Tools/UNO_EditTools.h"

#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"

void UNO_EditTools::installChains(std::map<int32_t, ToolChain>& chains, UNO_SharedTools* shared)
{
    // Without shared tools the slots for the point mover and the selection rectangle stay null.
    Abstract_UNO_Edit* const mover = shared ? &shared->pointTool : nullptr;
    Abstract_UNO_Edit* const rect = shared ? &shared->selectionRectangle : nullptr;
    const std::pair<int32_t, ToolChain> own[] = {
        {ToolCode::ArrowTool, {mover, &segmentL, rect}},
        {ToolCode::AddPoints, {mover, &segmentCut, &pointAddTool}},
        {ToolCode::Paint, {&paintTool, nullptr, &paintTool}},
        {ToolCode::L, {mover, &segmentL, rect}},
        {ToolCode::S, {mover, &segmentS, rect}},
        {ToolCode::Lsharp, {mover, &segmentLsharp, rect}},
        {ToolCode::Lpointy, {mover, &segmentLpointy, rect}},
        {ToolCode::Ssharp, {mover, &segmentSsharp, rect}},
        {ToolCode::Scale, {&scaleTool, nullptr, rect}},
        {ToolCode::WarpLinear, {&linWarpTool, &linWarpTool, rect}},
        {ToolCode::WarpExpo, {&expLogWarpTool, &expLogWarpTool, rect}},
        {ToolCode::WarpCubic, {&warpTool, &warpTool, rect}},
        {ToolCode::Multiply, {&multiplyTool, &multiplyTool, rect}},
        {ToolCode::Rotate, {&rotateTool, &rotateTool, rect}},
        {ToolCode::ExpoForm, {&expoFormTool, &expoFormTool, rect}},
        {ToolCode::PointSplit, {&pointSplitTool, nullptr, rect}},
        {ToolCode::HandleRotate, {&handleRotateTool, &handleRotateTool, rect}},
    };
    // Replaces the chains under these codes and leaves other codes in the map alone.
    for (const auto& [code, chain] : own) chains[code] = chain;
}
