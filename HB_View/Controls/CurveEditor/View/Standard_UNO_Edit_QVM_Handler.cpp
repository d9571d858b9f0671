/*
 * Turns a paste on the curve editor into curve changes. Script text runs through a short-lived
 * loader and yields either one curve for the target or a set for replaceCurveSet, while a WAV file
 * goes into the loader of the shared import state and on through the import callback. A new set is
 * built in private copies and sent to the module slot by slot, and only then loaded into the
 * view's own ports.
 */
#include "Controls/CurveEditor/View/Standard_UNO_Edit_QVM_Handler.h"

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>
#include <memory>

namespace
{

constexpr int kScriptFrames = 1; // module-preset text runs over one frame
constexpr int kScriptFrameLength = HB_WavLoader::kSamplesPerFrame;

// A name that fills the whole field has no terminator, so the read stops at the field's size.
std::string descriptorFieldText(const char (&field)[ModuleDescriptor::kNameSize])
{
    return std::string(field, strnlen(field, sizeof(field)));
}

// The module's name for curve slot i: the format comes from the module, so only a single %d is
// ever expanded.
std::string curveParameterName(const ModuleDescriptor& d, int slot)
{
    const std::string format = descriptorFieldText(d.curveParameterFormat);
    const size_t at = format.find("%d");
    // Text without %d, or with another % after it, comes back unexpanded. Slots count from 0 and
    // names from 1: "Curve %d" gives "Curve 1" for slot 0.
    if (at == std::string::npos || format.find('%', at + 2) != std::string::npos) return format;
    return format.substr(0, at) + std::to_string(slot + 1) + format.substr(at + 2);
}

} // namespace

bool Standard_UNO_Edit_QVM_Handler::handleModulePresetText(const std::string& text, UnoSpline::Array& target)
{
    // a loader of its own: the editor's keeps its loaded wave
    auto loader = std::make_unique<HB_WavLoader>();
    if (loader->executeScript(kScriptFrames, kScriptFrameLength, text.c_str(), nullptr) !=
        HB_WavLoader::kScriptOK)
        return false;
    const std::vector<UnoSpline::Array>& curves = loader->getCurves();
    if (curves.size() == 1)
    {
        target.pasteCurve(curves.front(), true);
        return true;
    }
    if (curves.size() >= 2)
    {
        replaceCurveSet(mView, curves);
        return true;
    }
    return false;
}

bool Standard_UNO_Edit_QVM_Handler::handleWaveFile(const std::string& path, UnoSpline::Array& target)
{
    // Both flags are cleared on failure, so a wave from an earlier drop no longer counts as loaded
    // either.
    if (!mState.loader.loadWavFile(path.c_str()))
    {
        HB_STD::debugPrint("Can't load wavefile");
        mState.importSwitch = false;
        mState.waveLoaded = false;
        return false;
    }
    mState.waveLoaded = true;
    if (mImport) mImport(target);
    return true;
}

void Standard_UNO_Edit_QVM_Handler::replaceCurveSet(HB_UnorderedSplineEditor& view,
                                                    const std::vector<UnoSpline::Array>& curves)
{
    std::vector<CurveEntry> entries = view.getCurvePositions();
    const size_t n = std::min(curves.size(), entries.size());
    // The positions below divide by n - 1, so a single curve or slot has to stop here.
    if (n < 2) return;
    const ModuleDescriptor& d = view.getDescriptor();
    HB_ViewMan* viewMan = view.getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const std::string module = descriptorFieldText(d.curveModule);
    std::vector<std::unique_ptr<UnoSpline::Array>> sent(n);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Slots past n lose their marks but keep their position.
        entries[i].flags = 0;
        if (i >= n) continue;
        // Spreads the set evenly over 0 to 100: three curves land at 0, 50 and 100.
        entries[i] = {static_cast<float>(i) * 100.f / static_cast<float>(n - 1), CurveEntry::kUsed};
        // The input is const, yet the mode bit and sanitize() change the curve, so each slot works
        // on a copy. The copies live in sent because the port updates after the loop still read
        // them.
        auto& curve = sent[i] = std::make_unique<UnoSpline::Array>(curves[i]);
        if (d.curveKind == ModuleDescriptor::kKindEnvelope)
            curve->modeBits |= UnoSpline::kModeLoopRegion;
        else
            curve->modeBits &= ~UnoSpline::kModeLoopRegion;
        curve->sanitize();
        const std::string name = curveParameterName(d, static_cast<int>(i));
        if (const HB_parameter* p =
                viewInterface ? viewInterface->findParameter(module.c_str(), name.c_str()) : nullptr)
            viewInterface->view_setParameter(p->paramNumber, curve.get());
    }
    // Has to follow the loop, which resets the flags of every slot.
    entries[0].flags |= CurveEntry::kSelected;
    if (view.getParamInfo(HB_UnorderedSplineEditor::kPortPositions))
        view.setAndSendParameterValue(HB_UnorderedSplineEditor::kPortPositions, entries.data());
    view.selectCurve(0, true);
    // the view's working copies become the new curves: its next send must not put the replaced
    // ones back over them
    view.setParameterValue(HB_UnorderedSplineEditor::kPortEditCurve, sent[0].get());
    // A negative partner, or one beyond the new set, leaves the morph target port as it is.
    if (const int partner = view.getMorphPartner(); partner >= 0 && static_cast<size_t>(partner) < n)
        view.setParameterValue(HB_UnorderedSplineEditor::kPortMorphTarget,
                               sent[static_cast<size_t>(partner)].get());
}
