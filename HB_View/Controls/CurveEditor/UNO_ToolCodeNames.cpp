/*
 * Translates a numeric tool code into its text name through one fixed table, with a range check in
 * front.
 */
#include "Controls/CurveEditor/UNO_ToolCodeNames.h"

#include "Controls/CurveEditor/UNO_ToolCode.h"

namespace
{

// The position in the list is the code, so 0 gives "Nothing" and 1 gives "Edit". A new code needs
// its name at the same place, or every later name shifts by one. Too many names fail to compile,
// but too few leave null pointers at the end.
const char* const kToolCodeNames[ToolCode::kNumCodes] = {
    "Nothing", "Edit", "Shapes", "Morph", "PreviousCurve", "NextCurve", "GridSnapXY", "GridSnapX", "GridSnapY",
    "GX", "GY", "SqueezeTrimStop", "Help", "Settings", "Spacer", "Listen", "EaseIn", "EaseOut",
    "MorphStrategy", "EditGuide", "Guide1", "Guide2", "Guide3", "Select", "HSelect", "MoveXY", "MoveX",
    "MoveY", "MorphVector", "AddPoints", "Mold", "L", "S", "Q", "Handles", "Scale", "Multiply", "WarpLinear",
    "WarpExpo", "WarpCubic", "Rotate", "Pinch", "Paint", "PointSplit", "ExpoForm", "Simplify", "Tension",
    "StepEdit", "Copy", "CopySVG", "Paste", "FlipX", "FlipY", "Delete", "SelectSimilar", "SelectAll",
    "InvertSelection", "ExpandSelectionL", "ExpandSelectionR", "MoveSelectionL", "MoveSelectionR", "SinOMatic",
    "LineUp", "DistributeX", "ForceGrid", "CleanUp", "MaxTo", "MinTo", "ScaleBelow", "ScaleAbove", "CutAbove",
    "CutBelow", "PrintTo", "CurveToGuide", "GuideToCurve", "AddFitting", "Shape01", "Shape02", "Shape03",
    "Shape04", "Shape05", "Shape06", "Shape07", "Shape08", "Shape09", "Shape10", "Shape11", "Shape12",
    "ShapeAutoFlip", "GridMoveY", "GridStep", "MorphType", "MorphEaseOut", "MorphEaseIn", "Lsharp", "Lpointy",
    "Ssharp", "Beautify", "ArrowTool", "CurvatureSelect", "ConstraintXY", "ShapeFlipX", "ShapeFlipY",
    "CloseShapeLeft", "CloseShapeRight", "HandleRotate", "ImportToggle", "ImportTolerance",
    "ImportOptimizeEnds", "ImportOptimizePhase", "ImportMaxNumPoints", "ImportReticulator",
    "ImportMaxNumFrames", "ImportFrameSelector", "ImportMetaData", "ImportDo", "AnalysisPrecision",
    "Dissimilarity", "PitchOrAll", "HarmonicGrid", "Add1", "Add4", "Double", "Half", "SetLoopStart",
    "SetLoopEnd", "SetLoopToSelection", "ExportWav",
};

} // namespace

// Codes outside the table, such as -1 or kNumCodes itself, give an empty string instead of null.
// The returned text is a literal, so the caller must not free it.
const char* toolCodeName(int32_t code)
{
    return code >= 0 && code < ToolCode::kNumCodes ? kToolCodeNames[code] : "";
}
