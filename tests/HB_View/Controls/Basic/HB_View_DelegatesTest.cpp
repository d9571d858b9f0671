/*
 * Checks who ends up with a press when a control first offers it to a menu delegate.
 * AnsweringMenuDelegate gives a fixed answer and records what it was asked, while
 * DelegatingControl counts the presses that come back to it. For each table row a new rig sends
 * one context press through handleMouseDown, then compares the return value, the control's count
 * and the edit state.
 */
#include "Controls/Basic/HB_View_Delegates.h"

#include "BasicControlsTestRig.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

namespace
{

class AnsweringMenuDelegate : public HB_View_MenuDelegate
{
  public:
    explicit AnsweringMenuDelegate(uint32_t answer) : mAnswer(answer) {}
    uint32_t menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags) override
    {
        // Copies the point, so the record doesn't depend on the caller's point once the call has
        // returned.
        asked.push_back({control, *point, flags});
        return mAnswer;
    }
    struct Asked
    {
        HB_ViewControl* control;
        vecT<float> point;
        uint32_t flags;
    };
    std::vector<Asked> asked;

  private:
    uint32_t mAnswer;
};

// A control that offers its presses to a menu delegate first and otherwise starts a drag.
class DelegatingControl : public viewcoretest::TestControl
{
  public:
    DelegatingControl(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override
    {
        bool result = false;
        // True means the delegate has settled the press, and result is then the answer to return:
        // false for 0x1, true for 0x101. With no delegate, or with an answer of 0 or 0x10000, the
        // control goes on and counts the press as its own.
        if (HB_View_MenuDelegate::offerPress(delegate, this, *p, modifiers, result)) return result;
        ++ownPresses;
        return true;
    }
    HB_View_MenuDelegate* delegate = nullptr; // borrowed: the owning view
    int ownPresses = 0;
};

TEST(HB_View_Delegates, AMenuDelegateTakesThePressOrLeavesIt)
{
    const struct
    {
        const char* what;
        bool withDelegate;
        uint32_t answer;
        bool pressKept;
        int ownPresses;
    } cases[] = {
        {"no delegate", false, 0, true, 1},
        {"0: the control handles the press", true, 0x0, true, 1},
        {"bit 0 without bit 8: the edit closes at once", true, 0x1, false, 0},
        {"bits 0 and 8: taken, the press stays", true, 0x101, true, 0},
        {"bits above 16 are not flags", true, 0x10000, true, 1},
    };
    for (const auto& c : cases)
    {
        basiccontrolstest::Rig rig;
        const int32_t id = rig.bridge.add(basiccontrolstest::floatRange("P", 0.f, 1.f), 1, 0.f);
        auto* control = rig.make<DelegatingControl>({0.f, 0.f, 20.f, 20.f});
        control->connectParameterPort(0, rig.info(id));
        AnsweringMenuDelegate delegate(c.answer);
        if (c.withDelegate) control->delegate = &delegate;
        const vecT<float> p{5.f, 6.f};
        EXPECT_EQ(control->handleMouseDown(&p, HB_ViewControl::kModifierContext), c.pressKept) << c.what;
        EXPECT_EQ(control->ownPresses, c.ownPresses) << c.what;
        EXPECT_EQ(control->isMouseEditActive(), c.pressKept) << c.what;
        if (!c.pressKept)
        {
            // The gesture is already open when the control refuses the press, so it must be closed
            // again at once, and no undo step may stay pending.
            EXPECT_EQ(rig.bridge.gestures, (std::vector<std::pair<int32_t, bool>>{{id, true}, {id, false}})) << c.what;
            EXPECT_EQ(rig.viewMan->getUndo().getPending(), nullptr) << c.what;
        }
        if (!c.withDelegate) continue;
        ASSERT_EQ(delegate.asked.size(), 1u) << c.what;
        EXPECT_EQ(delegate.asked[0].control, control);
        EXPECT_EQ(delegate.asked[0].point.x, 5.f);
        EXPECT_EQ(delegate.asked[0].flags, HB_ViewControl::kModifierContext);
    }
}

} // namespace
