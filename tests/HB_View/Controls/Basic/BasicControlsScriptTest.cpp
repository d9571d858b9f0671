// Every property a basic control's descriptors offer survives write, read into a fresh control
// and write again.

#include "BasicControlsTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

namespace
{

std::string scriptOf(HB_ViewControl* control)
{
    char buffer[16384] = {};
    FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
    control->outputControl(file);
    control->outputProperties(file);
    std::fclose(file);
    // the same text for any control name
    return std::regex_replace(std::string(buffer), std::regex("control='[^']*'|name='" + std::string(control->getName()) + "'"),
                              "control='X'");
}

void readScript(HB_ViewControl* control, const std::string& script)
{
    static const std::regex property("PROPERTY control='[^']*' name='([^']*)' id='(-?[0-9]+)' value='([^']*)'");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), property); it != std::sregex_iterator(); ++it)
        control->setProperty((*it)[1].str().c_str(), std::stoi((*it)[2].str()), (*it)[3].str().c_str());
}

// A value other than the default that the writer can write exactly.
void setOtherThanDefault(const HB_View_Property::Descriptor& d)
{
    using namespace HB_View_Property;
    const float step = d.type == kFloat ? std::max(d.precision, 0.01f) * 3.f : 1.f;
    const float up = d.defaultValue + step <= d.max ? d.defaultValue + step : d.defaultValue - step;
    switch (d.type)
    {
    case kFloat: *static_cast<float*>(d.value) = up; break;
    case kInteger: *static_cast<int32_t*>(d.value) = static_cast<int32_t>(up); break;
    case kBoolean: *static_cast<bool*>(d.value) = d.defaultValue == 0.f; break;
    case kText: std::snprintf(static_cast<char*>(d.value), static_cast<size_t>(d.textCapacity), "%s", "Edited"); break;
    default: break;
    }
}

class BasicControlsScript : public testing::TestWithParam<const char*>
{
};

TEST_P(BasicControlsScript, EveryPropertyRoundTrips)
{
    basiccontrolstest::Rig rig;
    rig.start();
    HB_ViewControl* first = rig.viewMan->createControl(GetParam(), nullptr);
    HB_ViewControl* fresh = rig.viewMan->createControl(GetParam(), nullptr);
    ASSERT_NE(first, nullptr) << GetParam() << " is registered";
    ASSERT_NE(fresh, nullptr);
    rig.viewMan->addTopControl(first, false);
    rig.viewMan->addTopControl(fresh, false);
    EXPECT_TRUE(first->canWriteScript());
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    const int n = first->getPropertyDescriptors(d);
    for (int i = 0; i < n; ++i) setOtherThanDefault(d[i]);
    const std::string written = scriptOf(first);
    readScript(fresh, written);
    EXPECT_EQ(scriptOf(fresh), written);
    HB_View_Property::Descriptor again[HB_View_Property::kMaxDescriptors];
    ASSERT_EQ(fresh->getPropertyDescriptors(again), n);
    for (int i = 0; i < n; ++i)
    {
        const size_t size = d[i].type == HB_View_Property::kFloat || d[i].type == HB_View_Property::kInteger ? 4
                            : d[i].type == HB_View_Property::kBoolean                                        ? 1
                                                                                                  : static_cast<size_t>(d[i].textCapacity);
        EXPECT_EQ(std::memcmp(d[i].value, again[i].value, size), 0) << GetParam() << ": " << d[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(BasicControls, BasicControlsScript,
                         testing::Values("Knob", "Rec_Knob", "Rotary Switch", "Label"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return std::regex_replace(info.param, std::regex("[^A-Za-z]"), ""); });

} // namespace
