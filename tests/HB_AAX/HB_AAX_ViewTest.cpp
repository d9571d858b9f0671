// The editor's AAX bridge against a product parameter object: tables from custom data, normalised
// values both ways, gestures, selectors read onto allowed values and refused custom data.

#include "AaxTestRig.h"
#include "Core/HB_Types.h"
#include "HB_AAX_ViewInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace
{

// A parameter object whose first private integer is a selector 0..10 allowing {0, 4, 9} with a
// value the test sets, and which refuses the custom-data blocks a test names.
class SelectorParameters : public aaxtest::TestParameters
{
  public:
    AAX_Result GetCustomData(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written) override
    {
        if (refused.count(id)) return AAX_ERROR_INVALID_ARGUMENT;
        if (selector >= 0 && id == uint32_t(selector) && data && size >= sizeof(float))
        {
            std::memcpy(data, &selectorValue, sizeof(float));
            *written = sizeof(float);
            return AAX_SUCCESS;
        }
        const AAX_Result result = aaxtest::TestParameters::GetCustomData(id, size, data, written);
        if (id == k_ParamInfoList && data) patchSelector(static_cast<HB_parameter*>(data), int32_t(*written / sizeof(HB_parameter)));
        return result;
    }
    std::set<AAX_CTypeID> refused;
    int32_t selector = -1;
    float selectorValue = 0.f;

  private:
    void patchSelector(HB_parameter* table, int32_t count)
    {
        for (int32_t i = 0; i < count && selector < 0; ++i)
            if ((table[i].type & 0xFF) == k_int && !(table[i].flags & (kParamFlagAutomatable | kParamFlagModSource)))
            {
                selector = i;
                table[i].minValue = 0.f;
                table[i].maxValue = 10.f;
                table[i].flags |= kParamFlagModSource;
                table[i].hasMask = 1;
                table[i].allowedMask[0] = (1u << 0) | (1u << 4) | (1u << 9);
            }
    }
};

struct ViewRig
{
    ViewRig()
    {
        parameters.Initialize(&controller);
        parameters.ResetFieldData(HB_AAX_ProcessContext::kEngineSlot, &engineSlot, sizeof(engineSlot));
    }
    ~ViewRig() { parameters.Uninitialize(); }
    TempFolder folder;
    ScopedXdgFolders xdg{folder.path()};
    AAX_IController controller;
    SelectorParameters parameters;
    HB_AudioMan* engineSlot = nullptr;
};

HB_parameter rangedFloat(float minimum, float maximum)
{
    return HB_parameter("Freq", "Frequency", k_float, 0, minimum, maximum, minimum);
}

TEST(AaxView, ValuesAreSentAsTheirPlaceInTheRange)
{
    struct Case
    {
        float minimum, maximum, value;
        double normalised;
    };
    for (const Case& c : {Case{20.f, 20000.f, 20000.f, 1.0}, Case{20.f, 20000.f, 20.f, 0.0},
                          Case{20.f, 20000.f, 10010.f, 0.5}, Case{20.f, 20000.f, 30000.f, 1.0},
                          Case{20.f, 20000.f, -5.f, 0.0}, Case{5.f, 5.f, 5.f, 0.0}})
    {
        const HB_parameter info = rangedFloat(c.minimum, c.maximum);
        EXPECT_DOUBLE_EQ(HB_AAX_ViewInterface::normalise(info, c.value), c.normalised) << c.value;
    }
    EXPECT_FLOAT_EQ(HB_AAX_ViewInterface::denormalise(rangedFloat(20.f, 20000.f), 1.0), 20000.f);
    EXPECT_FLOAT_EQ(HB_AAX_ViewInterface::denormalise(rangedFloat(5.f, 5.f), 0.7), 5.f);
}

TEST(AaxView, AutomatableValuesTravelNormalisedWithTouchAndRelease)
{
    ViewRig rig;
    HB_AAX_ViewInterface view(&rig.parameters);
    view.Initialize(nullptr);
    ASSERT_TRUE(view.isInitialised());
    EXPECT_EQ(view.getPresetFileExtension(), "vuv");
    EXPECT_EQ(view.getNumAutomatable(), rig.parameters.getEngine()->getNumParameters(true));
    EXPECT_EQ(view.getAudioMan(), rig.parameters.getEngine()) << "one process: the engine's address is learned";
    const HB_parameter* ranged = nullptr;
    for (int32_t id = 0; id < view.getNumAutomatable() && !ranged; ++id)
        if (const HB_parameter* p = view.getParamInfo(id, true);
            p && (p->type & 0xFF) == k_float && p->maxValue > p->minValue)
            ranged = p;
    ASSERT_NE(ranged, nullptr);
    const std::string id = HB_AAX_Parameters::aaxParameterID(*ranged).data();

    view.setParameterGesture(ranged->paramNumber, true);
    view.view_setParameter(ranged->paramNumber, &ranged->maxValue);
    view.setParameterGesture(ranged->paramNumber, false);
    double normalised = -1.0;
    ASSERT_EQ(rig.parameters.GetParameterNormalizedValue(id.c_str(), &normalised), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ(normalised, 1.0);
    const auto& gestures = rig.parameters.Gestures();
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[0].id, id);
    EXPECT_TRUE(gestures[0].touched);
    EXPECT_FALSE(gestures[1].touched);
    const float* read = static_cast<const float*>(view.getParameterValue(ranged->paramNumber));
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(*read, ranged->maxValue);
    EXPECT_EQ(view.getParameterValue(view.getNumParameters()), nullptr);
}

TEST(AaxView, SelectorsReadOntoAnAllowedValue)
{
    ViewRig rig;
    HB_AAX_ViewInterface view(&rig.parameters);
    view.Initialize(nullptr);
    ASSERT_GE(rig.parameters.selector, 0);
    struct Case
    {
        float sent, read;
    };
    for (const Case& c : {Case{5.f, 9.f}, Case{10.f, 9.f}, Case{3.f, 4.f}, Case{4.f, 4.f}, Case{0.f, 0.f},
                          Case{4.4f, 4.f}, Case{NAN, 0.f}, Case{-3.f, 0.f}, Case{12.f, 9.f}})
    {
        rig.parameters.selectorValue = c.sent;
        const float* read = static_cast<const float*>(view.getParameterValue(rig.parameters.selector));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, c.read) << c.sent;
    }
}

TEST(AaxView, RefusedCustomDataLeavesAnEditorWithoutParameters)
{
    ViewRig rig;
    rig.parameters.refused = {HB_AAX_Parameters::k_PropertySize};
    HB_AAX_ViewInterface view(&rig.parameters);
    testing::internal::CaptureStdout();
    view.Initialize(nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("well... AudioUnitGetProperty( editAU, 100002"), std::string::npos) << printed;
    EXPECT_FALSE(view.isInitialised());
    EXPECT_EQ(view.getParamInfo(0, false), nullptr);
    EXPECT_EQ(view.getParameterValue(0), nullptr);
    const float value = 1.f;
    view.view_setParameter(0, &value);
    view.setParameterGesture(0, true);
    EXPECT_TRUE(rig.parameters.Gestures().empty());

    HB_AAX_ViewInterface unbound(nullptr);
    testing::internal::CaptureStdout();
    unbound.Initialize(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unbound.getNumParameters(), 0);
}

} // namespace
