#pragma once
// The Edit controller's one-step actions on a curve record (selection steps, deletion, envelope
// length and loop commands, sine shaping). Registered as function tools by
// UNO_Curve_EditController::setupEditActions (UNO_EditActions.cpp).

#include "Curves/UnoSpline_Array.h"

namespace UNO_EditActions
{
void selectAll(UnoSpline::Array& k);
void invertSelection(UnoSpline::Array& k);
// The selected region points except the curve's first and last point.
void deleteSelected(UnoSpline::Array& k);
// Envelopes only: the last point (and a loop mark on it) moves right while the extent stays
// within 128.
void lengthen(UnoSpline::Array& k, float by);
// Envelopes only: region X and the loop X times 2 up to an extent of 64, or times 0.5 above 2.
void doubleLength(UnoSpline::Array& k);
void halveLength(UnoSpline::Array& k);
void setLoopToSelection(UnoSpline::Array& k);
// Every monotonic run of selected segments becomes one cosine-like Bezier from extreme to
// extreme with its inner points at equal X steps. Runs end at the last point.
void shapeRunsAsSine(UnoSpline::Array& k);
// Selects every point first when at most one is selected, and clears that selection afterwards.
template <typename Work> void withTemporaryFullSelection(UnoSpline::Array& k, Work work);
void recomputeSegmentMarks(UnoSpline::Array& k);
int countSelected(const UnoSpline::Array& k);

template <typename Work> void withTemporaryFullSelection(UnoSpline::Array& k, Work work)
{
    const bool temporary = countSelected(k) <= 1;
    if (temporary)
    {
        selectAll(k);
        recomputeSegmentMarks(k);
    }
    work(k);
    if (!temporary) return;
    k.clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
    recomputeSegmentMarks(k);
}
} // namespace UNO_EditActions
