/*
 * Builds a complete modulation window in one step: the parameter table is filled while the view is
 * constructed, then the modulator list is made from the first slot's Source, and everything is
 * painted once. Tests then reach the matrix, the parameters and the controls through the
 * accessors, with the bridge as the state shared by all of them.
 */
#pragma once
// A window over a small engine: modules "Osc1" with the float "Cutoff" (a matrix target), "Lfo1"
// with the direct selector "LfoSrc", slot modules "MM1".."MM<n>", named sources, the test client,
// the assigner and the pane types; the skin text is the test's.

#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Controls/Modulation/ModMatrixTestBridge.h"
#include "Support/ViewTestRig.h"
#include "Controls/Modulation/ModTestControls.h"

#include <memory>
#include <vector>
#include <string>

namespace modtest
{

struct ModulationRig
{
    explicit ModulationRig(const std::string& skin, int slots = 4, int width = 400, int height = 300, int targets = 1,
                           std::vector<HB_ControlTypeInfo> moreTypes = {})
    {
        // Set again for each rig, so that a mode chosen by an earlier test doesn't carry over.
        HB_View_ModAssigner::setTargetFinderMode(HB_View_ModAssigner::kFinderHighlights); // process-wide
        ViewTestRig::Options options;
        options.bridge = &bridge;
        options.parameters = [&](RigBridge&) {
            // Fixes the indices that follow: Cutoff is 20, Reso 21, the two LfoSrc 22 and 23, and
            // MM1 starts at 24.
            bridge.addPadding(20);
            HB_parameter cutoff = viewcoretest::floatParameter("Cutoff", 0.f, 100.f);
            cutoff.flags |= kParamFlagMidiLearnable | kParamFlagAutomatable;
            cutoff.defaultValue = 50.f;
            cutoff.setMenuName("Cutoff");
            bridge.add(cutoff, 1, 50.f);
            HB_parameter res = viewcoretest::floatParameter("Reso", 0.f, 100.f);
            res.flags |= kParamFlagMidiLearnable;
            bridge.add(res, 1, 0.f);
            // The ids 2 and 3 passed with the LfoSrc parameters are the positions these modules
            // get behind module 1, so the order of the addModule calls must stay as it is.
            bridge.addModule("Lfo1");
            bridge.add(modmatrixtest::intParameter("LfoSrc", 0, 40, 0, kParamFlagModSource), 2, 0.f);
            bridge.addModule("Lfo2");
            bridge.add(modmatrixtest::intParameter("LfoSrc", 0, 40, 0, kParamFlagModSource), 3, 0.f);
            for (int k = 1; k <= slots; ++k) bridge.addSlotModule(("MM" + std::to_string(k)).c_str(), targets);
            // Runs last because it names only the modules that exist by then.
            bridge.nameModules();
        };
        options.controlTypes.push_back(HB_ControlTypeInfo{"TestModClient", 100, 40, 0, TestModClient::create});
        for (const HB_ControlTypeInfo& type : moreTypes) options.controlTypes.push_back(type);
        rig = std::make_unique<ViewTestRig>(skin, width, height, options);
        // Needs at least one slot, as the list is made from MM1's Source. It comes before the
        // first paint so that the controls are drawn with the list in place.
        bridge.createModulatorList(bridge.findParameter("MM1", "Source"));
        rig->paintAll();
    }
    HB_View_Modulation::Interface& matrix() { return *bridge.getModMatrixLayout(); }
    int32_t cutoff() { return bridge.index("Osc1", "Cutoff"); }
    TestModClient* client(const char* name) { return rig->controlAs<TestModClient>(name); }
    HB_View_ModAssigner* assigner(const char* name) { return rig->controlAs<HB_View_ModAssigner>(name); }

    // Must outlive rig, which keeps a pointer to it, and so is declared first.
    modmatrixtest::MatrixBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
};

} // namespace modtest
