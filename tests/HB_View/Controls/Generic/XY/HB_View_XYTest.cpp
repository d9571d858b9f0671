// The XY pad: the pointer mapped afresh onto both ranges, only changed axes sent, defaults by
// double click, the puck over the whole field, and the wizard that answers only to another
// product's name (a fake process description stands in for it).

#include "Controls/Generic/XY/HB_View_XY.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Support/NativeMenuRig.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using basiccontrolstest::BasicBridge;
using basiccontrolstest::floatRange;
using basiccontrolstest::FrameRecordingGraphic;

namespace
{

// Tests an XY pad by handing it pointer events directly and reading back what reaches a bridge
// that stands in for the engine. ProductBridge gives that bridge a changeable product name, and
// XYRig builds the parameters, the view manager and one pad bound to an X and a Y parameter, so
// the effect of a press can be read from bridge.sent and bridge.values. The parameter set and the
// X name are fixed once the rig is constructed, so a test that needs others builds its own rig.
// The wizard tests add slot and filter parameters and check what runXYWizard writes into the
// slots.
class ProductBridge : public BasicBridge
{
  public:
    void getProcessDescription(HB_ProcessDescription& out) override
    {
        // Copies at most one byte less than the buffer holds and zero-fills the rest of that span,
        // which terminates a short name such as Quenta3; the last byte stays as the caller had it.
        std::strncpy(out.name, productName.c_str(), sizeof out.name - 1);
    }
    // Read anew on each getProcessDescription call, so a test can change it after the rig is
    // built.
    std::string productName = "Quenta3";
};

struct XYRig
{
    // X -10..30 (default 5), Y 0..1 (default 0.25); with wizard, the core's metaparameter slots
    // and the filter modules the first preset set uses.
    explicit XYRig(const char* xName = "PadX", bool wizard = false, HB_Rect bounds = {10.f, 10.f, 167.f, 167.f})
    {
        x = bridge.add(floatRange(xName, -10.f, 30.f, 5.f), 0, 0.f);
        y = bridge.add(floatRange("PadY", 0.f, 1.f, 0.25f), 0, 0.f);
        if (wizard) addWizardParameters();
        // The parameters are all added before this call, and the view manager follows, because the
        // ports are bound below through getParamInfo to entries the bridge must already hold.
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        pad = new HB_View_XY(viewMan.get(), &bounds);
        viewMan->addTopControl(pad, false);
        pad->setEditFlags(0);
        pad->setVisible(true);
        pad->connectParameterPort(HB_View_XY::kPortX, bridge.getParamInfo(x, false));
        pad->connectParameterPort(HB_View_XY::kPortY, bridge.getParamInfo(y, false));
    }
    // The view manager was given a pointer to bridge, so it is torn down while the bridge still
    // exists.
    ~XYRig() { viewMan.reset(); }
    void addWizardParameters()
    {
        for (int meta = 1; meta <= 8; ++meta)
            for (int slot = 1; slot <= 8; ++slot)
                for (const char* prefix : {"MT", "ML", "MR"})
                {
                    // Meta 3, slot 1 gives "MT31", "ML31" and "MR31"; 8 metas of 8 slots with 3
                    // prefixes make 192 parameters.
                    const std::string name = prefix + std::to_string(meta) + std::to_string(slot);
                    const int32_t id = bridge.add(floatRange(name.c_str(), -1000.f, 1000.f), 0, 0.f);
                    slots[std::string(prefix)][meta][slot] = id;
                }
        for (int m = 1; m <= 4; ++m)
        {
            const std::string module = "VCF" + std::to_string(m);
            bridge.addModule(module.c_str());
            // VCF1 gets index 2 and VCF4 index 5. The number is computed, not taken from
            // addModule, so adding another module before these would shift the match.
            const auto moduleIndex = static_cast<int32_t>(2 + m - 1);
            res[m] = bridge.add(floatRange("Res", 0.f, 100.f), moduleIndex, 20.f);
            cut[m] = bridge.add(floatRange("Cut", 0.f, 200.f), moduleIndex, 150.f);
        }
    }
    // Copies the messages sent after a point the caller noted earlier as bridge.sent.size(); a
    // larger from would be out of range.
    std::vector<std::pair<int32_t, float>> sentSince(size_t from) const
    {
        return {bridge.sent.begin() + static_cast<std::ptrdiff_t>(from), bridge.sent.end()};
    }
    float value(int32_t id) const { return bridge.values[static_cast<size_t>(id)]; }

    ProductBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_XY* pad;
    int32_t x, y;
    // Indexed by prefix, meta and slot, the last two from 1. Looking up an absent key inserts id 0
    // instead of failing.
    std::map<std::string, std::map<int, std::map<int, int32_t>>> slots;
    int32_t res[5] = {}, cut[5] = {};
};

} // namespace

TEST(HB_View_XY, PressesMapThePointerOntoBothRangesAndClampOutside)
{
    const struct
    {
        vecT<float> at;
        float x, y;
    } cases[] = {
        {{13.f, 13.f}, -10.f, 1.f},     // the inset top-left corner: X minimum, Y maximum
        {{173.f, 173.f}, 30.f, 0.f},    // the inset bottom-right corner
        {{-50.f, 400.f}, -10.f, 0.f},   // outside: the clamped corner
        {{93.f, 93.f}, 10.f, 0.5f},     // the middle
    };
    for (const auto& c : cases)
    {
        // A fresh rig per case keeps one press from handing its values to the next. The field runs
        // from 13 to 173, 160 pixels: 93 lies 80 in, so X is -10 + 40 * 80 / 160 = 10 and Y, which
        // grows upwards, is 1 - 0.5.
        XYRig rig;
        vecT<float> p = c.at;
        EXPECT_TRUE(rig.pad->handleMouseDown(&p, 0));
        rig.pad->handleMouseUp(&p, 0);
        EXPECT_FLOAT_EQ(rig.value(rig.x), c.x) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(rig.value(rig.y), c.y, 1e-6f) << c.at.x << "," << c.at.y;
    }
}

TEST(HB_View_XY, ADragThatKeepsXSendsOnlyY)
{
    XYRig rig;
    vecT<float> p{93.f, 93.f};
    rig.pad->handleMouseDown(&p, 0);
    const size_t before = rig.bridge.sent.size();
    // 120 of 160 pixels down gives Y = 1 - 0.75 = 0.25, while X keeps its pixel and so its value.
    vecT<float> down{93.f, 133.f};
    rig.pad->handleMouseDrag(&down, 0);
    const auto sent = rig.sentSince(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, rig.y);
    EXPECT_NEAR(sent[0].second, 0.25f, 1e-6f);
    rig.pad->handleMouseUp(&down, 0);
    EXPECT_EQ(rig.bridge.sent.size(), before + 1) << "a release on the same spot sends nothing";
}

TEST(HB_View_XY, ADoubleClickSendsBothDefaults)
{
    XYRig rig;
    // This corner sets X to -10 and Y to 1, away from both defaults, so the values checked at the
    // end must come from the double click.
    vecT<float> p{13.f, 13.f};
    rig.pad->handleMouseDown(&p, 0);
    rig.pad->handleMouseUp(&p, 0);
    rig.pad->doubleClick(&p, 0);
    EXPECT_FLOAT_EQ(rig.value(rig.x), 5.f);
    EXPECT_FLOAT_EQ(rig.value(rig.y), 0.25f);
}

TEST(HB_View_XY, ThePuckCoversTheWholeHeightOfAWidePad)
{
    // Width and height differ so that travel measured along the wrong side shows up: 167 - 12
    // would put the puck at 155.
    XYRig rig("PadX", false, {0.f, 0.f, 167.f, 100.f});
    FrameRecordingGraphic puck(rig.viewMan.get());
    puck.setWidth(10.f);
    puck.setHeight(12.f);
    rig.pad->setGraphic(&puck, HB_View_XY::kGraphicPuck);
    PixelTestContext context(167, 100);
    for (float y : {1.f, 0.f})
    {
        rig.pad->setParameterValue(HB_View_XY::kPortY, &y);
        rig.pad->draw(&context, rig.pad->getBounds());
    }
    ASSERT_EQ(puck.calls.size(), 2u);
    EXPECT_FLOAT_EQ(puck.calls[0].first.y, 0.f) << "Y maximum at the top";
    EXPECT_FLOAT_EQ(puck.calls[1].first.y, 88.f) << "Y minimum at the bottom: 100 - 12";
}

TEST(HB_View_XY, TheWizardAppearsOnlyForItsOwnProduct)
{
    for (const char* product : {"Quenta3", "Quenta2"})
    {
        XYRig rig("X_2", true);
        // Set after construction, which works because the pad asks for the product when the menu
        // opens and when the wizard runs.
        rig.bridge.productName = product;
        vecT<float> p{50.f, 50.f};
        rig.pad->handleMouseDown(&p, HB_ViewControl::kModifierContext);
        const bool offered = nativemenurig::findEntry(*rig.viewMan, "Filters") != 0;
        EXPECT_EQ(offered, std::string(product) == "Quenta2") << product;
        rig.viewMan->releaseMenu();
        testing::internal::CaptureStdout();
        // Called directly, past the menu, so the refusal is shown to sit in the wizard itself and
        // not just in the hidden entry.
        rig.pad->runXYWizard(0);
        const std::string out = testing::internal::GetCapturedStdout();
        if (std::string(product) == "Quenta3") { EXPECT_EQ(out, "NO WIZARD SELECTED\n"); }
    }
}

TEST(HB_View_XY, TheWizardFillsThePadsTwoMetaparameters)
{
    XYRig rig("X_2", true);
    rig.bridge.productName = "Quenta2";
    ASSERT_EQ(rig.pad->getPadIndex(), 2);
    testing::internal::CaptureStdout();
    rig.pad->runXYWizard(0);
    testing::internal::GetCapturedStdout();
    for (int m = 1; m <= 4; ++m)
    {
        // An MT slot stores the target's parameter id as a float. Pad 2 fills metas 3 and 4, X
        // driving the four Res and Y the four Cut parameters.
        EXPECT_EQ(rig.value(rig.slots["MT"][3][m]), static_cast<float>(rig.res[m])) << m;
        EXPECT_EQ(rig.value(rig.slots["MT"][4][m]), static_cast<float>(rig.cut[m])) << m;
        // Res at 20 in 0..100: +50 % stays inside, -100 % stops at 0. Cut at 150 in 0..200.
        EXPECT_FLOAT_EQ(rig.value(rig.slots["ML"][3][m]), 50.f);
        EXPECT_FLOAT_EQ(rig.value(rig.slots["MR"][3][m]), -20.f);
        // 150 + 50 lands exactly on the maximum of 200, and 150 - 100 = 50 stays inside the range.
        EXPECT_FLOAT_EQ(rig.value(rig.slots["ML"][4][m]), 50.f);
        EXPECT_FLOAT_EQ(rig.value(rig.slots["MR"][4][m]), -100.f);
    }
    for (int s = 5; s <= 8; ++s)
    {
        // The slots start at 0, so -1 proves that the wizard wrote to the four it does not use.
        EXPECT_EQ(rig.value(rig.slots["MT"][3][s]), -1.f) << s;
        EXPECT_EQ(rig.value(rig.slots["MT"][4][s]), -1.f) << s;
    }
}

TEST(HB_View_XY, TheWizardWithoutAPadNumberStopsAtItsFirstRow)
{
    XYRig rig("PadX", true);
    rig.bridge.productName = "Quenta2";
    testing::internal::CaptureStdout();
    rig.pad->runXYWizard(0);
    // Comparing the whole output also shows that the message appears once, not once per row.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "XY Wizard: Meta out of range...\n");
    EXPECT_EQ(rig.value(rig.slots["MT"][1][1]), 0.f);
}
