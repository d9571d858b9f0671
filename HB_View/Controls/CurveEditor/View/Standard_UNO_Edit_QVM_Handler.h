#pragma once
/* The curve editor's side of a paste that needs more than the target curve: module-preset text
   that makes several curves replaces the editor's whole curve set, and a WAV file is loaded into
   the editor's wave import state and handed to its import. Built on the stack by a drop on the
   editor and alive for that one paste; the paste of the controllers passes no handler. GUI thread
   only. */

#include "Core/Objects/HB_Rect.h"
#include "Curves/UnoSpline_Text.h"
#include "Wavetable/HB_WavLoader.h"

#include <functional>
#include <string>
#include <vector>

class HB_UnorderedSplineEditor;

// What the editor keeps of a wave import between drops: the loaded wave stays for later imports
// with other options.
struct UNO_WaveImportState
{
    HB_WavLoader loader;
    bool importSwitch = false; // the palette shows the import items
    bool waveLoaded = false;   // the loader holds a wave
    bool multiFrame = false;   // the last import took the multi-frame road
    vecT<float> dropPosition{};
};

class Standard_UNO_Edit_QVM_Handler : public UNO_Edit_QVM_Handler
{
  public:
    // Converts the loaded wave into the target; the editor's import.
    using WaveImport = std::function<void(UnoSpline::Array& target)>;

    // Both borrowed for the one paste: the editor and its wave import state.
    Standard_UNO_Edit_QVM_Handler(HB_UnorderedSplineEditor& view, UNO_WaveImportState& state, WaveImport import)
        : mView(view), mState(state), mImport(std::move(import))
    {
    }

    // Runs the text as a module-preset script: one curve is pasted into the target, two or more
    // replace the editor's curve set; a script error or no curve answers false.
    bool handleModulePresetText(const std::string& text, UnoSpline::Array& target) override;
    // Loads the file into the import state's loader and imports it into the target; a file that
    // is no readable WAV logs "Can't load wavefile" and closes the import mode.
    bool handleWaveFile(const std::string& path, UnoSpline::Array& target) override;

    // Curve slot i of n gets position i × 100 / (n - 1) and the used mark, the other slots lose it,
    // each curve goes to the module, and slot 0 becomes the edited curve.
    static void replaceCurveSet(HB_UnorderedSplineEditor& view, const std::vector<UnoSpline::Array>& curves);

  private:
    HB_UnorderedSplineEditor& mView;
    UNO_WaveImportState& mState;
    WaveImport mImport;
};
