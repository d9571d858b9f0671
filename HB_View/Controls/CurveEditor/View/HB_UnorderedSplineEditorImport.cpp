// The curve editor's wave import and wavetable export commands. A WAV drop loads the wave and
// starts its conversion (UNO_WaveImport), which works off the GUI thread; the view's timer polls
// it, and a finished curve or curve set is sent to the module from there. The palette's import
// items set the conversion's options and convert the loaded wave again.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/Exchange/UNO_WaveImport.h"
#include "Controls/CurveEditor/Exchange/UNO_WavetableExport.h"
#include "Core/Log/HB_STD_Log.h"

bool HB_UnorderedSplineEditor::isImportRunning() const
{
    return mWaveImport->isRunning();
}

void HB_UnorderedSplineEditor::importWave(UnoSpline::Array* target)
{
    if (mWaveImport->isRunning())
    {
        // its result has a target already: this wave stays loaded for "ImportDo"
        HB_STD::debugPrint("Wave import still running: the new wave waits");
        return;
    }
    mImportTarget = target ? target : &mEditCurve;
    if (mWaveImport->start() != UNO_WaveImport::Step::Running) mImportTarget = nullptr;
    timerHasWork(); // hidden too, the timer polls the import to its end
}

void HB_UnorderedSplineEditor::pollWaveImport()
{
    if (!mWaveImport->isRunning()) return;
    const UNO_WaveImport::Step step = mWaveImport->poll(mImportTarget ? *mImportTarget : mEditCurve);
    if (step == UNO_WaveImport::Step::Running) return;
    mImportTarget = nullptr;
    // a new curve set went to the module curve by curve: sending the edited copy now would put
    // the curve it replaced back into slot 0
    if (step == UNO_WaveImport::Step::Applied && !mWaveState->multiFrame) sendCurves();
    refreshPalette();
    invalidate();
}

void HB_UnorderedSplineEditor::exportWavetable()
{
    UNO_WavetableExport::exportWavetable(*this);
}

// The import items' codes and the export; false for any other code.
bool HB_UnorderedSplineEditor::runImportCode(int32_t code, int32_t value)
{
    UNO_WaveImport::Options& o = mWaveImport->options;
    switch (code)
    {
    case ToolCode::ImportToggle:
        mWaveState->importSwitch = !mWaveState->importSwitch;
        return true;
    case ToolCode::ImportTolerance:
        o.tolerance = value;
        return true;
    case ToolCode::ImportMaxNumPoints:
        o.maxNumPoints = value;
        return true;
    case ToolCode::ImportReticulator:
        o.reticulator = value;
        return true;
    case ToolCode::ImportMaxNumFrames:
        o.maxNumFrames = value;
        return true;
    case ToolCode::AnalysisPrecision:
        o.analysisPrecision = value;
        return true;
    case ToolCode::Dissimilarity:
        o.dissimilarity = value;
        return true;
    case ToolCode::ImportOptimizeEnds:
        o.optimizeEnds = value != 0;
        return true;
    case ToolCode::ImportOptimizePhase:
        o.optimizePhase = value != 0;
        return true;
    case ToolCode::PitchOrAll:
        o.pitchOrAll = !o.pitchOrAll;
        return true;
    case ToolCode::ImportDo:
        if (!mWaveState->waveLoaded)
        {
            HB_STD::debugPrint("Import Do without loaded wav file!");
            return true;
        }
        importWave(mController ? mController->getCurveAt(mWaveState->dropPosition) : nullptr);
        invalidate();
        return true;
    case ToolCode::ExportWav:
        HB_STD::debugPrint("ToolCode::ExportWav");
        exportWavetable();
        return true;
    default:
        return false;
    }
}

// Shown exactly while the import switch is on; the analysis options only after a wave took the
// multi-frame road.
void HB_UnorderedSplineEditor::updateImportItem(PaletteItem& item)
{
    const UNO_WaveImport::Options& o = mWaveImport->options;
    const bool on = mWaveState->importSwitch, multiFrame = mWaveState->multiFrame;
    item.visible = on;
    item.enabled = on;
    switch (item.id)
    {
    case ToolCode::ImportTolerance:
        item.value = o.tolerance;
        break;
    case ToolCode::ImportMaxNumPoints:
        item.value = o.maxNumPoints;
        break;
    case ToolCode::ImportReticulator:
        item.value = o.reticulator;
        break;
    case ToolCode::ImportOptimizeEnds:
    case ToolCode::ImportOptimizePhase:
    {
        const bool option = item.id == ToolCode::ImportOptimizeEnds ? o.optimizeEnds : o.optimizePhase;
        item.value = option ? 1 : 0;
        item.checked = option;
        break;
    }
    case ToolCode::ImportMaxNumFrames:
    case ToolCode::AnalysisPrecision:
    case ToolCode::Dissimilarity:
    case ToolCode::PitchOrAll:
        item.visible = item.visible && multiFrame;
        item.enabled = item.enabled && multiFrame;
        if (!multiFrame) break;
        item.value = item.id == ToolCode::ImportMaxNumFrames  ? o.maxNumFrames
                     : item.id == ToolCode::AnalysisPrecision ? o.analysisPrecision
                     : item.id == ToolCode::Dissimilarity     ? o.dissimilarity
                                                              : (o.pitchOrAll ? 1 : 0);
        if (item.id == ToolCode::PitchOrAll) item.checked = o.pitchOrAll;
        break;
    default:
        break;
    }
}
