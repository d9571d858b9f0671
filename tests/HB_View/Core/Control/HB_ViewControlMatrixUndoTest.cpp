// A user's edit of a modulation-matrix slot is one undo step over the whole matrix: an edit may move
// modulations between slots, so a step of the touched ports alone could not put them back.
#include "Controls/Modulation/ModulationTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Each drag step sends 9 on both of its value ports.
class StepControl : public viewcoretest::TestControl
{
  public:
    // The rect is copied from *bounds, and create passes its pointer on unchecked, so bounds must
    // not be null.
    StepControl(HB_ViewMan* viewMan, const HB_Rect* bounds) : viewcoretest::TestControl(viewMan, *bounds) {}
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new StepControl(viewMan, bounds);
    }
    const char* getTypeName() const override { return "StepControl"; }
    // A press stores and sends nothing; the values leave from mouseDrag alone, so the steps
    // counted below come from dragging.
    bool mouseDown(const vecT<float>*, uint32_t) override { return true; }
    bool mouseDrag(const vecT<float>*, uint32_t) override
    {
        // 9 differs from the values the tests expect before the edit (5, 2, 50 and 0), so a port
        // that was not sent or not put back shows up.
        const float value = 9.f;
        setAndSendParameterValue(kValue, &value);
        setAndSendParameterValue(kSecond, &value);
        return true;
    }
};

// One drag on Slots touches two matrix slots, MM2 and MM3, while both ports of Plain lead to Osc1,
// outside the matrix.
const char* kMatrixEditSkin = "CONTROL type='StepControl' name='Slots' parent='root' bounds='20 20 40 40'\n"
                              "PARAMETER control='Slots' port='Value' module='MM2' parameter='Source'\n"
                              "PARAMETER control='Slots' port='Second' module='MM3' parameter='Via'\n"
                              "CONTROL type='StepControl' name='Plain' parent='root' bounds='100 20 40 40'\n"
                              "PARAMETER control='Plain' port='Value' module='Osc1' parameter='Cutoff'\n"
                              "PARAMETER control='Plain' port='Second' module='Osc1' parameter='Reso'\n";

struct MatrixEditRig
{
    MatrixEditRig()
        : m(kMatrixEditSkin, 4, 400, 300, 1, {HB_ControlTypeInfo{"StepControl", 40, 40, 0, StepControl::create}})
    {
    }
    modtest::ModulationRig m;
};

} // namespace

TEST(HB_ViewControlMatrixUndo, AMatrixEditIsOneWholeMatrixStepThatPutsEverySlotBack)
{
    MatrixEditRig r;
    r.m.bridge.route("MM2", 5.f, static_cast<float>(r.m.cutoff()));
    r.m.bridge.set("MM3", "Via", 2.f);
    // Counted after the seeding, so that only steps added by the drag matter.
    const size_t before = r.m.rig->undoSteps().size();
    r.m.rig->drag("Slots", 0, -20);
    // Must stop the test on failure, since back() needs a non-empty list.
    ASSERT_EQ(r.m.rig->undoSteps().size(), before + 1) << "one step for both slots";
    EXPECT_EQ(r.m.rig->undoSteps().back(), "ModMatrix Complete Undo");
    ASSERT_EQ(r.m.bridge.get("MM2", "Source"), 9.f);
    ASSERT_EQ(r.m.bridge.get("MM3", "Via"), 9.f);
    // One undo has to restore both slots: MM2 from 9 to 5 and MM3 from 9 to 2.
    r.m.rig->viewMan().undo();
    EXPECT_EQ(r.m.bridge.get("MM2", "Source"), 5.f);
    EXPECT_EQ(r.m.bridge.get("MM3", "Via"), 2.f);
    r.m.rig->viewMan().redo();
    EXPECT_EQ(r.m.bridge.get("MM2", "Source"), 9.f);
    EXPECT_EQ(r.m.bridge.get("MM3", "Via"), 9.f);
}

TEST(HB_ViewControlMatrixUndo, AnEditOutsideTheMatrixKeepsItsStepPerPort)
{
    MatrixEditRig r;
    const size_t before = r.m.rig->undoSteps().size();
    r.m.rig->drag("Plain", 0, -20);
    // Two ports make two steps here; the check also guards the indexes before and before + 1.
    ASSERT_EQ(r.m.rig->undoSteps().size(), before + 2);
    EXPECT_EQ(r.m.rig->undoSteps()[before], "Change Parameter");
    EXPECT_EQ(r.m.rig->undoSteps()[before + 1], "Change Parameter");
    // A single undo call is expected to take back both steps of the drag, returning Cutoff to 50
    // and Reso to 0.
    r.m.rig->viewMan().undo();
    EXPECT_EQ(r.m.bridge.get("Osc1", "Cutoff"), 50.f);
    EXPECT_EQ(r.m.bridge.get("Osc1", "Reso"), 0.f);
}
