// The curve editor's commands: palette items and context-menu entries arrive here as tool codes.
// The view runs its own codes (controllers, curves, grids, switches) and hands the rest to the
// current controller; it also keeps the palette's item states and takes drops of curves.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/View/Standard_UNO_Edit_QVM_Handler.h"
#include "Controls/CurveEditor/Exchange/UNO_CurvePaste.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"
#include "Controls/CurveEditor/View/UNO_ToolCodeNames.h"
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace
{

// Squeeze/trim/stop choice index to the point tool's move mode and back: the two lists run in
// opposite order in their first three entries.
constexpr int32_t kMoveModeOfChoice[] = {2, 1, 0, 3};

// Codes listed here count as enabled in isPaletteItemEnabled without asking the controller. Select
// and HSelect are among them although performPaletteItem still passes them on, so the controller
// can refuse one that was reported as enabled.
bool isViewCode(int32_t code)
{
    switch (code)
    {
    case ToolCode::Edit:
    case ToolCode::Shapes:
    case ToolCode::Morph:
    case ToolCode::PreviousCurve:
    case ToolCode::NextCurve:
    case ToolCode::GX:
    case ToolCode::GY:
    case ToolCode::SqueezeTrimStop:
    case ToolCode::Help:
    case ToolCode::Listen:
    case ToolCode::Select:
    case ToolCode::HSelect:
    case ToolCode::HarmonicGrid:
        return true;
    default:
        return false;
    }
}

// Sets just these two fields; checked, value and the limits keep what they held, so a caller that
// needs them changed sets them itself.
void show(PaletteItem& item, bool shown, bool enabled)
{
    item.visible = shown;
    item.enabled = enabled;
}

} // namespace

// Steps through the list of used curves, not through raw indices. With used curves 0, 3 and 5,
// curve 3 gives 5 for step 1 and 0 for step -1, while curve 5 with step 1 runs off the end and
// gives -1. A curve that is not in the list has no neighbours either.
int HB_UnorderedSplineEditor::findActiveNeighbour(int curve, int step) const
{
    const std::vector<int> used = listUsedCurves();
    const auto at = std::find(used.begin(), used.end(), curve);
    if (at == used.end()) return -1;
    const auto index = at - used.begin() + step;
    // The index is signed and may be -1 here, so the lower bound is tested before it is cast for
    // the element access.
    return index >= 0 && index < static_cast<long>(used.size()) ? used[static_cast<size_t>(index)] : -1;
}

// The kind changes even when no controller is installed for it; mController is then null and
// callers must test it. An installed controller gets its frame anew, because the bounds, insets
// and view range may have changed while another one was current. With the default insets of 10, a
// view 400 wide leaves a frame 380 wide.
void HB_UnorderedSplineEditor::makeControllerCurrent(ControllerKind kind)
{
    mControllerKind = kind;
    mController = mControllers[static_cast<size_t>(kind)].get();
    if (mController)
    {
        const HB_Rect& b = getBounds();
        const HB_Rect area{b.x + mSettings.leftInset, b.y + mSettings.topInset,
                           b.w - mSettings.leftInset - mSettings.rightInset,
                           b.h - mSettings.topInset - mSettings.bottomInset};
        mController->setFrame(area, &mEditCurve, &mMorphTarget, mViewStart, mViewEnd);
        // the next timer tick makes the controller's own tool current again
        mPendingCode = mController->getToolCode();
        // The pending code is stored first, since a waiting tool is one of the things that keep a
        // hidden view's timer from resting.
        timerHasWork();
    }
    invalidate();
}

// The Morph controller is left out and keeps the grid it has. Controllers that are not installed
// are skipped.
void HB_UnorderedSplineEditor::setHarmonicGrid(bool on)
{
    mHarmonicGrid = on;
    Abstract_UNO_Grid* grid = on ? static_cast<Abstract_UNO_Grid*>(&mLogarithmicGrid) : &mNormalizedGrid;
    for (ControllerKind kind : {kEditController, kShapesController})
        if (Abstract_UNO_EditController* controller = mControllers[static_cast<size_t>(kind)].get())
            controller->setGrid(grid);
    invalidate();
}

// The result is false only when a code went to the controller and there was none or it refused.
// The view's own codes return true even if nothing changed, for example PreviousCurve on the first
// used curve, and so do codes outside the tool range.
bool HB_UnorderedSplineEditor::performPaletteItem(int32_t code, int32_t value)
{
    wakeTimer(); // a command may change a guide or a shape, which its timer syncs
    bool handled = true;
    switch (code)
    {
    case ToolCode::Edit:
        makeControllerCurrent(kEditController);
        break;
    case ToolCode::Shapes:
        makeControllerCurrent(kShapesController);
        break;
    case ToolCode::Morph:
    {
        // Morphing pairs the selected curve with a following one, so from the last used curve the
        // selection first steps back. With curves 0, 1 and 2 used and 2 selected, curve 1 becomes
        // selected and is morphed towards 2.
        if (findActiveNeighbour(mSelectedCurve, 1) < 0)
            if (const int previous = findActiveNeighbour(mSelectedCurve, -1); previous >= 0)
                selectCurve(previous, true);
        if (mSelectedCurve < mDescriptor.curveCount - 1) makeControllerCurrent(kMorphController);
        break;
    }
    case ToolCode::PreviousCurve:
    {
        const int previous = findActiveNeighbour(mSelectedCurve, -1);
        HB_STD::debugPrint("ToolCode::PreviousCurve: %d", previous);
        if (previous >= 0) selectCurve(previous, true);
        break;
    }
    case ToolCode::NextCurve:
    {
        const int next = findActiveNeighbour(mSelectedCurve, 1);
        HB_STD::debugPrint("ToolCode::NextCurve: %d", next);
        if (next < 0) break;
        // With curves 0, 1 and 2 used, Morph mode moves from 0 to 1 because 2 remains as partner,
        // but stays on 1 since nothing follows 2.
        if (mControllerKind == kMorphController)
        {
            // the morph pair stays complete: the last used curve has no partner
            const int nextNext = findActiveNeighbour(next, 1);
            HB_STD::debugPrint("ToolCode::NextCurve: NextNext %d", nextNext);
            if (nextNext >= 0) selectCurve(next, true);
        }
        else
            selectCurve(next, true);
        break;
    }
    case ToolCode::GX:
        mNormalizedGrid.columnsPerUnit = value;
        invalidate();
        break;
    case ToolCode::GY:
        // Both grids take the row count, so switching the harmonic grid on or off keeps the same
        // rows. The column count above belongs to the normalized grid alone.
        mNormalizedGrid.rows = value;
        mLogarithmicGrid.rows = value;
        invalidate();
        break;
    case ToolCode::SqueezeTrimStop:
        // The test guards the table access; a value outside 0 to 3 leaves the move mode as it was.
        // Choice 0 stores mode 2, choice 3 stores mode 3.
        if (value >= 0 && value < static_cast<int32_t>(std::size(kMoveModeOfChoice)))
            mSharedTools.pointTool.moveMode = kMoveModeOfChoice[value];
        invalidate();
        break;
    case ToolCode::Help:
        mShowHints = value != 0;
        invalidate();
        break;
    case ToolCode::Listen:
    {
        mPreListen = value != 0;
        // The port takes a float, so the switch is sent as 1 or 0. Without a bound parameter only
        // the view's own flag changes.
        const float on = mPreListen ? 1.f : 0.f;
        if (hasParameter(kPortPreListenSwitch)) setAndSendParameterValue(kPortPreListenSwitch, &on);
        invalidate();
        break;
    }
    case ToolCode::Select:
    case ToolCode::HSelect:
        // The shared rectangle gets its shape before the controller is told, so the tool starts
        // with the right one.
        mSharedTools.selectionRectangle.horizontal = code == ToolCode::Select
                                                         ? UNO_SelectionRectangle::kRectangle
                                                         : UNO_SelectionRectangle::kHorizontal;
        handled = mController != nullptr && mController->setToolCode(code, value);
        if (handled) invalidate();
        break;
    case ToolCode::HarmonicGrid:
        setHarmonicGrid(!mHarmonicGrid);
        break;
    default:
        // Import codes are tried before the range test, so they are served whatever their number
        // is.
        if (runImportCode(code, value)) break;
        if (code < 0 || code >= ToolCode::kNumCodes) break;
        handled = mController != nullptr && mController->setToolCode(code, value);
        if (!handled) break;
        HB_STD::debugPrint("Tool %d %s", code, toolCodeName(code));
        // An accepted tool may have edited the curves at once, so they go out to the module here;
        // a refused one leaves before this point.
        sendCurves();
        invalidate();
        break;
    }
    refreshPalette();
    return handled;
}

// Codes outside the tool range are never put to the controller and count as enabled.
bool HB_UnorderedSplineEditor::isPaletteItemEnabled(int32_t code, int32_t value)
{
    if (code < 0 || code >= ToolCode::kNumCodes || isViewCode(code)) return true;
    return mController != nullptr && mController->testToolCode(code, value);
}

void HB_UnorderedSplineEditor::addPaletteItem(int32_t code, int32_t kind, int32_t group)
{
    PaletteItem item;
    item.id = code;
    item.kind = kind;
    item.group = group;
    // A name too long for the field is cut to fit and still null-terminated.
    std::snprintf(item.name, sizeof(item.name), "%s", toolCodeName(code));
    mPaletteItems.push_back(item);
}

// Works in two passes: the loop sets the items the view knows and hides the others, then the
// controller shows those it offers. Reversing the order would hide the controller's items again.
void HB_UnorderedSplineEditor::updatePaletteItems()
{
    const bool waveform = mDescriptor.curveKind == ModuleDescriptor::kKindWaveform;
    for (PaletteItem& item : mPaletteItems)
    {
        switch (item.id)
        {
        case ToolCode::Edit:
        case ToolCode::Shapes:
        {
            show(item, true, true);
            item.checked =
                mControllerKind == (item.id == ToolCode::Edit ? kEditController : kShapesController);
            break;
        }
        case ToolCode::Morph:
            item.visible = true;
            // The last curve index has no successor to morph to: with 8 curves, indices 0 to 6
            // enable the item.
            item.enabled = mSelectedCurve < mDescriptor.curveCount - 1;
            item.checked = item.enabled && mControllerKind == kMorphController;
            break;
        case ToolCode::PreviousCurve:
        case ToolCode::NextCurve:
            show(item, true,
                 findActiveNeighbour(mSelectedCurve, item.id == ToolCode::NextCurve ? 1 : -1) >= 0);
            break;
        case ToolCode::GX:
            item.minimum = mDescriptor.gridXMin;
            item.maximum = mDescriptor.gridXMax;
            // The column count has no effect on the logarithmic grid, so its item is disabled
            // while that grid is on.
            item.enabled = !mHarmonicGrid;
            item.value = mNormalizedGrid.columnsPerUnit;
            break;
        case ToolCode::SqueezeTrimStop:
        {
            show(item, mControllerKind == kEditController, mControllerKind == kEditController);
            // Looks the mode up in reverse to get the choice index: mode 0 is found at position 2.
            // A mode missing from the table leaves the item's value alone.
            const int32_t* choice = std::find(std::begin(kMoveModeOfChoice), std::end(kMoveModeOfChoice),
                                              mSharedTools.pointTool.moveMode);
            if (choice != std::end(kMoveModeOfChoice))
                item.value = static_cast<int32_t>(choice - std::begin(kMoveModeOfChoice));
            break;
        }
        case ToolCode::Help:
        case ToolCode::Listen:
            show(item, true, true);
            item.checked = item.id == ToolCode::Help ? mShowHints : mPreListen;
            break;
        case ToolCode::HarmonicGrid:
            show(item, waveform, waveform);
            item.checked = mHarmonicGrid;
            break;
        // GY, Select and HSelect have no case above, so they too end up hidden here until the
        // controller shows them.
        default:
            // Relies on the import codes being numbered in one run; a code added between these two
            // ends is treated as an import item.
            if (item.id >= ToolCode::ImportToggle && item.id <= ToolCode::PitchOrAll)
            {
                updateImportItem(item);
                break;
            }
            if (item.id < 0 || item.id >= ToolCode::kNumCodes)
            {
                HB_STD::debugPrint("NOT recognized: %X", static_cast<unsigned>(item.id));
                break;
            }
            // the controller shows what it offers
            show(item, false, false);
            item.checked = false;
            break;
        }
    }
    if (mController) mController->updatePaletteItems(mPaletteItems);
    if (rotateAwaitsRefresh()) wakeTimer();
}

// --- drops ---

HB_DragDrop::DropEvaluation HB_UnorderedSplineEditor::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation answer;
    // The untouched answer serves as the refusal, both here and when no operation can be agreed
    // on.
    if (!mController) return answer;
    const uint32_t operations = HB_DragDrop::kOperationCopy | HB_DragDrop::kOperationGeneric;
    if (answer.chooseOperation(session, operations, false) == HB_DragDrop::kOperationNone) return answer;
    answer.count = countPasteItemsOnClipboard(session.getClipboard());
    if (answer.count > 0) answer.label = "Load Curve";
    return answer;
}

// The curve under the drop position receives the data. The drop is declined while presets are
// busy, without a controller, where no curve is hit, or when the paste fails; nothing is sent in
// those cases.
bool HB_UnorderedSplineEditor::handleDrop(HB_DragDrop::Session& session)
{
    wakeTimer(); // a dropped curve or wave is synced or imported by its timer
    HB_ViewMan* viewMan = getViewMan();
    if ((viewMan && viewMan->isPresetSystemBusy()) || !mController) return false;
    const vecT<float> position = session.getPosition();
    UnoSpline::Array* target = mController->getCurveAt(position);
    if (!target) return false;
    // module presets of several curves replace the curve set; a WAV file loads and starts its import
    Standard_UNO_Edit_QVM_Handler handler(*this, *mWaveState,
                                          [this](UnoSpline::Array& curve) { importWave(&curve); });
    HB_Clipboard::Clipboard& clipboard = session.getClipboard();
    if (!UNO_Curve_BaseController::pasteFromClipboard(nullptr, clipboard, target, &handler)) return false;
    if (clipboard.getPath(HB_Clipboard::kWav_Audio) && mWaveState->importSwitch)
    {
        mWaveState->dropPosition = position;
        refreshPalette();
    }
    // This sends what was pasted directly. A wave is only starting its conversion at this point;
    // the timer sends the curves again once that result is applied.
    sendCurves();
    invalidate();
    return true;
}
