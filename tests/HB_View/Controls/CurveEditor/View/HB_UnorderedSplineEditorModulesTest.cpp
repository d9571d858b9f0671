// The curve editor's edit-mode menu lists the modules that publish a curve descriptor; choosing
// one binds the view to that module's curves.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Support/NativeMenuRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unosplineeditormodulestest
{

using UnoSpline::Array;
using View = HB_UnorderedSplineEditor;

// "Osc1" as the shared rig has it, and an envelope module "MSEG1" with a descriptor, positions
// and two curves of its own; "VAzad" has parameters but no descriptor.
struct TwoModuleBridge : curveeditortest::CurveModuleBridge
{
    // The base provides the two curves of "Osc1"; the body adds the second module and then
    // publishes once everything is in place.
    TwoModuleBridge() : CurveModuleBridge(2, 16.f)
    {
        descriptor.curveCount = 2;
        // Gives module 0 a parameter of its own, so that it is left out of the menu for want of a
        // descriptor and not because it is empty.
        add(HB_parameter("Vol", "Volume", k_float, kUnitGeneric, 0.f, 1.f, 0.5f), 0, 0.5f);
        // The new module must get index 2, because the parameters below are added under the
        // constant kMseg. A module added before this line would shift it.
        addModule("MSEG1");
        putName(envelope.curveModule, "MSEG1");
        putName(envelope.curveParameterFormat, "Curve%d");
        putName(envelope.positionsParameter, "CrvPos");
        envelope.curveCount = 2;
        envelope.curveKind = ModuleDescriptor::kKindEnvelope;
        envelopeIndex =
            add(HB_parameter("CurveMD", "Module Descriptor", k_complex, kUnitGeneric, 0.f, 188.f, 1.f), kMseg,
                0.f);
        add(HB_parameter("CrvPos", "Curve Positions", curveeditortest::kPositionsType, kUnitGeneric, 0.f,
                         16.f, 1.f),
            kMseg, 0.f);
        for (const char* name : {"Curve1", "Curve2"})
        {
            msegCurves.push_back(
                add(HB_parameter(name, name, curveeditortest::kCurveType, kUnitGeneric, 0.f, 9328.f, 1.f),
                    kMseg, 0.f));
            // The slot is noted before the curve is appended, while size() is still the index that
            // push_back will fill: after the base's two curves, "Curve1" of MSEG1 gets slot 2 and
            // "Curve2" slot 3.
            curveSlot[msegCurves.back()] = curves.size();
            // A first Y of 0.25 marks the curves of this module; the test recognises them by it
            // after the rebinding.
            curves.push_back(curveeditortest::straightCurve(0.25f, 0.75f));
        }
        publish();
    }
    // Only the second descriptor is answered here. The positions and curves of MSEG1 go through
    // the base, which finds the curves by their slots.
    const void* getParameterValue(int32_t i) override
    {
        if (i == envelopeIndex) return &envelope;
        return CurveModuleBridge::getParameterValue(i);
    }
    static constexpr int32_t kMseg = 2;
    ModuleDescriptor envelope;
    int32_t envelopeIndex = -1;
    std::vector<int32_t> msegCurves;
};

// The name is a fixed array, so strnlen limits the read to its size even when no terminating zero
// fits in.
std::string curveModuleOf(const View& view)
{
    const ModuleDescriptor& d = view.getDescriptor();
    return std::string(d.curveModule, strnlen(d.curveModule, sizeof(d.curveModule)));
}

TEST(UnoSplineEditorModules, TheEditMenuListsCompatibleModulesAndBindsTheChosenOne)
{
    // Declared before the rig, so the counts at the end cover the binding and both openings of the
    // menu.
    LogCapture log;
    curveeditortest::BoundEditorRig<TwoModuleBridge> r;
    ASSERT_NE(r.view, nullptr);
    ASSERT_EQ(curveModuleOf(*r.view), "Osc1");
    HB_ViewMan& viewMan = r.rig->viewMan();

    r.view->performEditMenu({20.f, 20.f}, true);
    const std::vector<std::string> titles = nativemenurig::itemsOf(viewMan, nullptr);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Curves") << "the control's name heads the menu";
    EXPECT_EQ(std::vector<std::string>(titles.end() - 2, titles.end()),
              (std::vector<std::string>{"Osc1", "MSEG1"}));
    const int32_t mseg = nativemenurig::findEntry(viewMan, "MSEG1", "");
    // Checked before the entry is fetched, as the next line dereferences the result without a
    // test.
    ASSERT_GT(mseg, 0);
    EXPECT_EQ(viewMan.getNativeMenuEntry(mseg)->id, View::kCommandAssignModule);

    ASSERT_TRUE(nativemenurig::choose(viewMan, "MSEG1", ""));
    EXPECT_EQ(curveeditortest::countLines(log, "Assigning a compatible Module to SplineEditor"), 1);
    EXPECT_EQ(curveModuleOf(*r.view), "MSEG1");
    const HB_parameter* edited = r.view->getParamInfo(View::kPortEditCurve);
    ASSERT_NE(edited, nullptr);
    // The port now carries the parameter number of MSEG1's first curve, although both modules name
    // theirs "Curve1".
    EXPECT_EQ(edited->paramNumber, r.bridge.msegCurves[0]);
    EXPECT_FLOAT_EQ(r.view->getEditCurve().points[0].XY.y, 0.25f) << "the module's curve arrived";

    // the list is made once
    r.view->performEditMenu({20.f, 20.f}, true);
    // The capture spans two openings of the menu, so one line per module means that the second
    // opening did not search again.
    EXPECT_EQ(curveeditortest::countLines(log, "CompatibleModule: Osc1"), 1);
    EXPECT_EQ(curveeditortest::countLines(log, "CompatibleModule: MSEG1"), 1);
    EXPECT_EQ(curveeditortest::countLines(log, "CompatibleModule: VAzad"), 0);
    EXPECT_FALSE(r.view->assignModule(0)) << "a module without descriptor";
}

} // namespace unosplineeditormodulestest
