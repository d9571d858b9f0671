// The step graph's context menu and the step operations behind its items. Value operations take
// a snapshot, change the values, put unselected steps back, record one undo step and send.

#include "Controls/Editors/HB_View_GenericStep.h"

#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Used by the sine and cosine rows of the shape table.
constexpr float kPi = 3.1415927f;

// Limits a value to -1..1. std::fmax drops a NaN in favour of its other argument, so a NaN comes
// out as -1 and never reaches the steps.
float menuClampUnit(float v)
{
    return std::fmin(1.f, std::fmax(-1.f, v));
}

} // namespace

// Each row pairs a curve over x from 0 to 1 with the x increment for n steps. One-way curves use
// 1/(n-1) so the last step reaches the end: a ramp over 5 steps gives -1, -0.5, 0, 0.5, 1.
// Periodic curves use 1/n so the last step does not repeat the first: a triangle over 4 steps
// gives -1, 0, 1, 0. The table is static because menu actions keep references to its rows.
const std::array<HB_View_GenericStep::StepShape, 6>& HB_View_GenericStep::shapeTable()
{
    static const std::array<StepShape, 6> table = {{
        {"Ramp", [](float x) { return 2.f * x - 1.f; }, [](float n) { return 1.f / (n - 1.f); }},
        {"Triangle", [](float x) { return 1.f - 2.f * std::fabs(1.f - 2.f * x); }, [](float n) { return 1.f / n; }},
        {"Sine", [](float x) { return std::sin(2.f * kPi * x); }, [](float n) { return 1.f / n; }},
        {"Cosine", [](float x) { return -std::cos(2.f * kPi * x); }, [](float n) { return 1.f / n; }},
        {"Root", [](float x) { return 2.f * std::sqrt(x) - 1.f; }, [](float n) { return 1.f / (n - 1.f); }},
        {"Quadric", [](float x) { return 2.f * x * x - 1.f; }, [](float n) { return 1.f / (n - 1.f); }},
    }};
    return table;
}

// Copies the whole array, steps past mNumSteps included. restoreUnselected and prepareWorkbench
// both read this copy, so it has to be taken before any value changes.
void HB_View_GenericStep::backup()
{
    std::memcpy(mStepsBackup, mSteps, sizeof mSteps);
}

// Lets an operation compute every step without looking at the selection and then take back what it
// should not have touched. Outside selection mode all steps count as chosen and nothing is
// restored.
void HB_View_GenericStep::restoreUnselected()
{
    if (!mSelectionMode) return;
    for (int i = 0; i < kMaxSteps; ++i)
        if (!mSelected[i]) mSteps[i] = mStepsBackup[i];
}

// Common end of the value operations. Without parameter info or a view manager no undo step is
// recorded, but the values are still sent and the graph redrawn.
void HB_View_GenericStep::finish()
{
    const HB_parameter* p = getParamInfo(kPortSteps);
    HB_ViewMan* viewMan = getViewMan();
    if (p && viewMan) viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
    sendSteps();
    invalidate();
}

int HB_View_GenericStep::performContextMenu(vecT<float> point, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    addMenuClipboardItems(menu);
    menu.addSeparator();
    HB_Menu::Menu* shapes = menu.addSubMenu("Shapes", true, nullptr);
    // The row is captured by reference, which holds because shapeTable returns a static array.
    for (const StepShape& row : shapeTable()) shapes->addAction(row.title, [this, &row] { applyShape(row); });
    if (hasSteps() && mNumStepsFromTable) shapes->addAction("Spectralize", true, [this] { spectralize(); });
    menu.addSeparator();
    HB_Menu::Menu* draw = menu.addSubMenu("Draw", false, nullptr);
    const char* drawTitles[] = {"Freehand", "Line", "Level", "Halfsine"};
    // The loop index itself becomes the mode, so the order of the titles decides what each item
    // does. The lambda captures no this: the mode is not held per object, and a choice made here
    // applies to every step graph.
    for (int32_t k = 0; k < 4; ++k)
        draw->addAction(drawTitles[k], true, [k] { drawMode = k; })->setChecked(k == drawMode);
    HB_Menu::Menu* modifier = menu.addSubMenu("Modifier-Draw", false, nullptr);
    const char* modifierTitles[] = {"Erase", "Scale", "Shift", "Warp", "Fine"};
    for (int32_t k = 0; k < 5; ++k)
        modifier->addAction(modifierTitles[k], true, [k] { modifierDrawMode = k; })->setChecked(k == modifierDrawMode);
    addMenuSelection(menu);
    menu.addSeparator();
    menu.addAction("Reverse", [this] { reverseSteps(); });
    menu.addAction("Invert", [this] { invertSteps(); });
    menu.addAction("Randomize", [this] { randomizeSteps(); });
    menu.addAction("Soften", [this] { softenSteps(); });
    menu.addAction("Normalize", [this] { normalizeSteps(); });
    menu.addAction("Make Unipolar", [this] { makeUnipolar(); });
    menu.addAction("Straighten", [this] { straightenSteps(); });
    menu.addAction("Reset", [this] { resetSteps(); });
    menu.addSeparator();
    addMenuGrid(menu);
    menu.addSeparator();
    addParameterMenuItems(&menu);
    return viewMan->showMenuAt(point, 0, menu);
}

void HB_View_GenericStep::addMenuSelection(HB_Menu::Menu& menu)
{
    HB_Menu::Menu* selection = menu.addSubMenu("Selection", false, nullptr);
    // These items work on existing marks, so they appear only while a selection is active. The
    // ones added below can start a selection.
    if (mSelectionMode)
    {
        selection->addAction("Deselect", [this] { deselectAll(); });
        selection->addAction("Invert", [this] { invertSelection(); });
        selection->addAction("Shift Left", [this] { shiftSelection(false); });
        selection->addAction("Shift Right", [this] { shiftSelection(true); });
    }
    selection->addAction("Select All", [this] { selectAll(); });
    selection->addAction("Select every 2nd", [this] { selectEvery(2); });
    selection->addAction("Select every 3rd", [this] { selectEvery(3); });
    selection->addAction("Select every 4th", [this] { selectEvery(4); });
}

void HB_View_GenericStep::addMenuGrid(HB_Menu::Menu& menu)
{
    // With a grid line colour the number of lines can be chosen. Without one the menu offers fixed
    // quantise resolutions instead.
    if (getColour(kColourGridLines))
    {
        HB_Menu::Menu* subdivisions = menu.addSubMenu("Subdivisions", false, nullptr);
        const HB_parameter* lines = getParamInfo(kPortGridLines);
        const int32_t lo = lines ? static_cast<int32_t>(lines->minValue) : 2;
        // Caps the list at 256 entries however wide the parameter's range is: a range of 1 to 1000
        // lists 1 to 256. Without parameter info the choice is 2 to 12.
        const int32_t hi = lines ? std::min(static_cast<int32_t>(lines->maxValue), lo + 255) : 12;
        for (int32_t n = lo; n <= hi; ++n)
            subdivisions->addAction(std::to_string(n), true, [this, n] { handleSetNumVerticalLines(n); })
                ->setChecked(n == mGridLines);
    }
    else
        for (int q : {4, 6, 8, 12, 16, 24})
            menu.addAction("Quantise " + std::to_string(q), [this, q] { quantiseSteps(static_cast<float>(q)); });
    menu.addAction("Soft Snap", [this] { toggleGridSnap(1); })->setChecked(mGridSnap == 1);
    menu.addAction("Hard Snap", [this] { toggleGridSnap(2); })->setChecked(mGridSnap == 2);
    menu.addAction(mSelectionMode ? "Snap Selected" : "Snap All",
                   [this] { quantiseSteps(static_cast<float>(mGridLines)); });
    if (!getParamInfo(kPortNumSteps) || !mNumStepsFromTable) return;
    menu.addSeparator();
    HB_Menu::Menu* counts = menu.addSubMenu("Step Count", false, nullptr);
    // The port receives the index into kStepCounts, not the count itself.
    for (int32_t k = 0; k < kNumStepCounts; ++k)
        counts->addAction(std::to_string(kStepCounts[k]), true, [this, k] {
            addParameterUndo(kPortNumSteps);
            const auto index = static_cast<float>(k);
            setAndSendParameterValue(kPortNumSteps, &index);
        });
}

// --- selection ---

void HB_View_GenericStep::selectAll()
{
    // Marks only the steps in use. The clamp keeps the fill inside the array whatever mNumSteps
    // holds.
    std::fill(mSelected, mSelected + std::clamp(mNumSteps, 0, kMaxSteps), 1);
    mSelectionMode = true;
    invalidate();
}

void HB_View_GenericStep::deselectAll()
{
    std::fill(mSelected, mSelected + std::clamp(mNumSteps, 0, kMaxSteps), 0);
    mSelectionMode = false;
    invalidate();
}

void HB_View_GenericStep::invertSelection()
{
    // The comparison with 0 turns any nonzero mark into 1 before it is flipped, so marks stay 0 or
    // 1.
    for (int i = 0; i < std::clamp(mNumSteps, 0, kMaxSteps); ++i) mSelected[i] = 1 - (mSelected[i] != 0);
    invalidate();
}

void HB_View_GenericStep::selectEvery(int period)
{
    // Counting starts at the first step, so a period of 3 marks steps 0, 3, 6 and so on and clears
    // the rest. The period must not be 0, as it is a divisor.
    for (int i = 0; i < std::clamp(mNumSteps, 0, kMaxSteps); ++i) mSelected[i] = i % period == 0 ? 1 : 0;
    mSelectionMode = true;
    invalidate();
}

void HB_View_GenericStep::shiftSelection(bool right)
{
    const int n = std::clamp(mNumSteps, 0, kMaxSteps);
    if (n < 2) return;
    // Moves the marks, not the values, and wraps them round the steps in use: 1, 0, 0, 1 becomes
    // 1, 1, 0, 0 to the right and 0, 0, 1, 1 to the left.
    if (right)
        std::rotate(mSelected, mSelected + n - 1, mSelected + n);
    else
        std::rotate(mSelected, mSelected + 1, mSelected + n);
    invalidate();
}

// --- value operations ---

void HB_View_GenericStep::applyShape(const StepShape& row)
{
    const int n = std::clamp(mNumSteps, 1, kMaxSteps);
    // one step has no span to spread a ramp over: it takes the shape's start
    const float inc = n > 1 ? row.increment(static_cast<float>(n)) : 0.f;
    float x = 0.f;
    for (int i = 0; i < n; ++i, x += inc) mSteps[i] = menuClampUnit(row.shape(x));
    // Repeats the shape through the rest of the array, so raising the step count later continues
    // the pattern.
    for (int i = n; i < kMaxSteps; ++i) mSteps[i] = mSteps[i % n];
    restoreUnselected();
    finish();
}

// Treats the first 64 steps as amplitudes of harmonics 1 to 64 and replaces the row with their
// sum, one cycle of the lowest harmonic being 128 steps long. The sum is built in a separate array
// because the steps are still being read as amplitudes.
void HB_View_GenericStep::spectralize()
{
    backup();
    mNumSteps = kMaxSteps;
    float a[kMaxSteps] = {};
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int k = 0; k < 64; ++k)
    {
        const int r = std::rand();
        // Picks one of 128 equally spaced phases, 0.0078125 being 1/128 of a cycle. Results
        // therefore differ from run to run even for the same steps.
        const auto phase = static_cast<float>((r % 128) * 2.0 * 3.14159265358979323846 * 0.0078125);
        const float amp = mSteps[k];
        const double w = (static_cast<float>(k) + 1.f) * twoPi;
        for (int j = 0; j < kMaxSteps; ++j) a[j] = static_cast<float>(a[j] + std::sin(j * w / 128.0 + phase) * amp);
    }
    float peak = 0.f;
    for (float v : a) peak = std::max(peak, std::fabs(v));
    // Scales the loudest point to 1 or -1. A nearly silent sum is left as it is, which avoids
    // dividing by zero or blowing up rounding noise.
    if (peak > 0.001f)
        for (float& v : a) v /= peak;
    std::memcpy(mSteps, a, sizeof a);
    restoreUnselected();
    finish();
    // mNumSteps was already raised above for the calculation. This brings the step count parameter
    // to its maximum as well, after the values have been sent.
    if (const HB_parameter* count = getParamInfo(kPortNumSteps))
    {
        const float maximum = count->maxValue;
        setAndSendParameterValue(kPortNumSteps, &maximum);
    }
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->commitPendingUndo();
    invalidate();
}

void HB_View_GenericStep::reverseSteps()
{
    backup();
    // Packs the chosen steps together, so a selection of steps 1, 3 and 5 swaps the values of 1
    // and 5 and leaves the steps between alone. commitWorkbench writes only chosen steps, which is
    // why restoreUnselected is not needed.
    prepareWorkbench();
    for (int i = 0; i < mWorkbenchCount; ++i) mWorkbench[i] = mWorkbenchSource[mWorkbenchCount - 1 - i];
    commitWorkbench();
    finish();
}

void HB_View_GenericStep::invertSteps()
{
    backup();
    for (float& v : mSteps) v = -v;
    restoreUnselected();
    finish();
}

void HB_View_GenericStep::randomizeSteps()
{
    backup();
    // Shifts each step from its present value instead of replacing it, so repeated use wanders
    // further from the start. A step at 0.8 with a random value of 0.9 would reach 1.2 and is held
    // at 1.
    for (float& v : mSteps) v = menuClampUnit(stepRandom() - 0.5f + v);
    restoreUnselected();
    finish();
}

void HB_View_GenericStep::softenSteps()
{
    backup();
    // Neighbours come from the snapshot, otherwise each step would blend in a left neighbour
    // already softened. The weights 0.2, 0.6 and 0.2 add up to 1, so a flat row stays flat while a
    // lone 1 among zeros becomes 0.2, 0.6, 0.2. The two ends of the array lack a neighbour and
    // keep their values.
    for (int i = 1; i < kMaxSteps - 1; ++i)
        mSteps[i] = (mStepsBackup[i - 1] + mStepsBackup[i + 1]) * 0.2f + mStepsBackup[i] * 0.6f;
    restoreUnselected();
    finish();
}

namespace
{

// The range of the steps that count; hi starts at -1 and lo at 1, as a flat row must not be scaled.
void rangeOf(const float* steps, const int32_t* selected, bool selectionMode, int n, float& lo, float& hi)
{
    // With no step counted, hi stays -1 and lo stays 1. The callers then see different ends and
    // scale by a negative factor, which their call to restoreUnselected takes back.
    hi = -1.f;
    lo = 1.f;
    for (int i = 0; i < n; ++i)
        if (!selectionMode || selected[i])
        {
            hi = std::max(hi, steps[i]);
            lo = std::min(lo, steps[i]);
        }
}

} // namespace

void HB_View_GenericStep::normalizeSteps()
{
    backup();
    const int n = std::clamp(mNumSteps, 0, kMaxSteps);
    float lo, hi;
    rangeOf(mSteps, mSelected, mSelectionMode, n, lo, hi);
    // Stretches the range about its centre to fill -1..1. A range of -0.2 to 0.6 has centre 0.2
    // and factor 2.5, so its ends land on -1 and 1. A flat row is skipped, as its width of 0 would
    // be the divisor.
    if (hi != lo)
    {
        const float c = (hi + lo) * 0.5f, s = 2.f / (hi - lo);
        for (int i = 0; i < n; ++i) mSteps[i] = menuClampUnit((mSteps[i] - c) * s);
    }
    restoreUnselected();
    finish();
}

void HB_View_GenericStep::makeUnipolar()
{
    backup();
    const int n = std::clamp(mNumSteps, 0, kMaxSteps);
    float lo, hi;
    rangeOf(mSteps, mSelected, mSelectionMode, n, lo, hi);
    if (hi != lo)
    {
        // Half the factor of normalizeSteps plus an offset of 0.5 gives 0..1: for -0.2 to 0.6 the
        // factor is 1.25, and the ends become 0 and 1.
        const float c = (hi + lo) * 0.5f, s = 1.f / (hi - lo);
        for (int i = 0; i < n; ++i) mSteps[i] = menuClampUnit((mSteps[i] - c) * s + 0.5f);
    }
    restoreUnselected();
    finish();
}

void HB_View_GenericStep::straightenSteps()
{
    backup();
    // Fewer than two steps make no line, so nothing is changed, sent or recorded for undo.
    if (mNumSteps < 2) return;
    prepareWorkbench();
    if (mWorkbenchCount > 0)
    {
        // Draws a line from the first chosen value to the last, spaced by place in the workbench
        // and not by step number. Values 0, 0.9, 0.4, 0.6 give a slope of 0.2 and become 0, 0.2,
        // 0.4, 0.6, even when the chosen steps have gaps between them.
        const float first = mWorkbench[0];
        const float slope =
            mWorkbenchCount > 1 ? (mWorkbench[mWorkbenchCount - 1] - first) / static_cast<float>(mWorkbenchCount - 1) : 0.f;
        float u = first;
        for (int j = 0; j < mWorkbenchCount; ++j, u += slope) mWorkbench[j] = u;
    }
    commitWorkbench();
    finish();
}

void HB_View_GenericStep::resetSteps()
{
    backup();
    std::fill(std::begin(mSteps), std::end(mSteps), 0.f);
    restoreUnselected();
    finish();
}

void HB_View_GenericStep::quantiseSteps(float q)
{
    backup();
    // The negated test also catches a NaN, which would pass a plain q < 1.
    if (!(q >= 1.f)) q = 1.f; // fewer than one grid line has no levels to land on
    // Rounds to levels 1/q apart, counted up from -1. With q = 4 a step of 0.3 gives 5.2, plus 0.5
    // is 5.7, cut to 5, and 5/4 - 1 is 0.25. Unselected steps are skipped here, so no restore
    // follows.
    for (int i = 0; i < kMaxSteps; ++i)
        if (!mSelectionMode || mSelected[i])
            mSteps[i] = static_cast<float>(std::trunc((mSteps[i] + 1.f) * q + 0.5f)) / q - 1.f;
    finish();
}

void HB_View_GenericStep::toggleGridSnap(int mode)
{
    addParameterUndo(kPortGridSnap);
    // Choosing the active mode again switches snapping off; choosing the other mode replaces it.
    // The undo step is registered before the field and the port change.
    mGridSnap = mGridSnap == mode ? 0 : mode;
    HB_STD::debugPrint("SnapToGrid %d", mGridSnap);
    const auto value = static_cast<float>(mGridSnap);
    setAndSendParameterValue(kPortGridSnap, &value);
}

void HB_View_GenericStep::handleSetNumVerticalLines(int inNumLines)
{
    HB_STD::debugPrint("handleSetNumVerticalLines(int inNumLines) %d", inNumLines);
    addParameterUndo(kPortGridLines);
    // Field and port both get the limited value, so they agree when a number below 1 comes in.
    mGridLines = std::max(inNumLines, 1);
    const auto value = static_cast<float>(mGridLines);
    setAndSendParameterValue(kPortGridLines, &value);
    invalidate();
}

// --- the framework's menu path ---

int HB_View_GenericStep::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                             const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // Taken before the base class carries out the item, so the snapshot holds the steps as they
    // were before the command.
    backup();
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

int32_t HB_View_GenericStep::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    // The caller only wants the items added here, or there is no view manager to show a menu. The
    // base is called with popUp false on both paths, leaving the opening of the menu to the end of
    // this method.
    if (!viewMan || !popUp)
    {
        HB_ViewControl::performEditMenu(point, false);
        return 1;
    }
    // The main menu comes first, then the control's name as an entry, then the base class's items.
    // Items appear in the order they are added.
    viewMan->getMainMenu(this, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x100000, nullptr);
    HB_ViewControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}
