// The knob, record knob, rotary switch and label as skin scripts build them: every property their
// descriptors offer survives write, read into a fresh control and write again; unreadable numbers
// and parameters of the wrong kind are refused as each control says.

#include "BasicControlsTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>

namespace
{

// Returns the control's script with its name masked, so that the scripts of two controls of one
// type can be compared as text.
std::string scriptOf(HB_ViewControl* control)
{
    // The last byte stays outside the stream and is zero, so the text is terminated even when the
    // script fills the buffer; anything longer than 16383 bytes is cut.
    char buffer[16384] = {};
    FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
    control->outputControl(file);
    control->outputProperties(file);
    // Closing flushes the stream, so the buffer may only be read after this.
    std::fclose(file);
    // the same text for any control name
    return std::regex_replace(std::string(buffer), std::regex("control='[^']*'|name='" + std::string(control->getName()) + "'"),
                              "control='X'");
}

// Feeds each PROPERTY entry back through setProperty() and skips all other text. PROPERTY
// control='X' name='stepSize' id='0' value='2.00' becomes setProperty("stepSize", 0, "2.00"). The
// control name is ignored, so masked text from scriptOf() can be read into any control.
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
    // Three units of precision, but never less than 0.03: a precision of 0.5 steps by 1.5, and
    // 0.001 steps by 0.03. This keeps the change visible in a script with two decimals.
    const float step = d.type == kFloat ? std::max(d.precision, 0.01f) * 3.f : 1.f;
    // Steps down when stepping up would pass the maximum: a default of 10 with a maximum of 10 and
    // a step of 1 gives 9.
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

// The parameter is the type name handed to createControl().
class BasicControlsScript : public testing::TestWithParam<const char*>
{
};

// Edits one control, writes it, reads the text into an untouched control of the same type, then
// compares both the rewritten text and the stored values.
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
    // Writes straight through the descriptors' pointers into the control, without setProperty(),
    // so the writer is tested apart from the reader.
    for (int i = 0; i < n; ++i) setOtherThanDefault(d[i]);
    const std::string written = scriptOf(first);
    for (int i = 0; i < n; ++i)
    {
        if (d[i].type != HB_View_Property::kFloat) continue;
        // two decimals at a precision of at least 0.01, five below it
        const std::string decimals = d[i].precision >= 0.01f ? "[0-9]{2}" : "[0-9]{5}";
        // The closing quote makes the number of decimals exact: 0.03 must appear as '0.03' at
        // precision 0.01 and as '0.03000' at 0.001.
        const std::regex line("name='" + std::string(d[i].name) + "' id='0' value='-?[0-9]+\\." + decimals + "'");
        EXPECT_TRUE(std::regex_search(written, line)) << GetParam() << ": " << d[i].name;
    }
    readScript(fresh, written);
    EXPECT_EQ(scriptOf(fresh), written);
    HB_View_Property::Descriptor again[HB_View_Property::kMaxDescriptors];
    // Fatal on a mismatch, because the loop below indexes both arrays with the same i.
    ASSERT_EQ(fresh->getPropertyDescriptors(again), n);
    for (int i = 0; i < n; ++i)
    {
        // Text is compared over its whole capacity, so the bytes after the terminator have to
        // match as well.
        const size_t size = d[i].type == HB_View_Property::kFloat || d[i].type == HB_View_Property::kInteger ? 4
                            : d[i].type == HB_View_Property::kBoolean                                        ? 1
                                                                                                  : static_cast<size_t>(d[i].textCapacity);
        // Equal text could hide a value that was rounded when written; comparing the bytes demands
        // the exact value back.
        EXPECT_EQ(std::memcmp(d[i].value, again[i].value, size), 0) << GetParam() << ": " << d[i].name;
    }
}

// The value a control's descriptor of that name holds.
float descriptorValue(HB_ViewControl* control, const char* name)
{
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    const int n = control->getPropertyDescriptors(d);
    for (int i = 0; i < n; ++i)
    {
        if (std::strcmp(d[i].name, name) != 0) continue;
        // Read from the control at the time of the call, so ask again after each setProperty().
        if (d[i].type == HB_View_Property::kFloat) return *static_cast<const float*>(d[i].value);
        if (d[i].type == HB_View_Property::kInteger)
            return static_cast<float>(*static_cast<const int32_t*>(d[i].value));
    }
    // Also reached when the name belongs to a boolean or text property. The failure is not fatal,
    // and the caller carries on with -1.
    ADD_FAILURE() << "no property " << name;
    return -1.f;
}

TEST(BasicControlsScriptNumbers, UnreadableNumbersReadAsZero)
{
    // The name a script sets can differ from the descriptor that shows it: quantize and modulo
    // both appear under "quantize step".
    const struct
    {
        const char* type;
        const char* property;
        const char* shownAs; // the descriptor that holds it
    } cases[] = {
        {"Knob", "quantize", "quantize step"},
        {"Knob", "modulo", "quantize step"},
        {"Knob", "mouseTravelInPercentageOfUISize", "normedMouseTravel"},
        {"Rotary Switch", "constSteps", "constSteps"},
        {"Rotary Switch", "stepSize", "stepSize"},
        {"Rotary Switch", "angleValue1", "angleValue1"},
        {"Rotary Switch", "angleValueN", "angleValueN"},
    };
    for (const auto& c : cases)
    {
        basiccontrolstest::Rig rig;
        rig.start();
        HB_ViewControl* control = rig.viewMan->createControl(c.type, nullptr);
        ASSERT_NE(control, nullptr) << c.type;
        rig.viewMan->addTopControl(control, false);
        control->setProperty(c.property, 0, "7");
        // Proves that "7" reaches this descriptor as something other than zero; without it, the
        // zeros expected below could come from a property that was never set.
        ASSERT_NE(descriptorValue(control, c.shownAs), 0.f) << c.type << " " << c.property;
        for (const char* junk : {"junk", "", "--", "\xff\xfe"})
        {
            // Set again before each piece of junk, or the zero left by the previous one would
            // satisfy the check.
            control->setProperty(c.property, 0, "7");
            control->setProperty(c.property, 0, junk);
            EXPECT_EQ(descriptorValue(control, c.shownAs), 0.f) << c.type << " " << c.property << " '" << junk << "'";
        }
        // A null value only has to be survived; nothing is expected of the result.
        control->setProperty(c.property, 0, nullptr);
    }
}

TEST(BasicControlsScriptNumbers, PortsRefuseParametersOfTheWrongKind)
{
    // Each row pairs a port with a parameter kind it must refuse. Label turns down both float and
    // int on port 0.
    const struct
    {
        const char* type;
        int port;
        uint32_t kind;
    } cases[] = {
        {"Knob", 0, k_int},      {"Knob", 1, k_float},   {"Knob", 2, k_float}, {"Knob", 3, k_float},
        {"Rec_Knob", 0, k_int},  {"Rec_Knob", 2, k_int}, {"Rec_Knob", 3, k_float},
        {"Rotary Switch", 0, k_float},                   {"Rotary Switch", 1, k_meter},
        {"Label", 0, k_float},   {"Label", 0, k_int},
    };
    for (const auto& c : cases)
    {
        basiccontrolstest::Rig rig;
        // Its long name, "Wrong Kind", is what the refusal message is expected to end with.
        const HB_parameter wrong("Wr", "Wrong Kind", c.kind, kUnitGeneric, 0.f, 10.f, 0.f);
        const int32_t id = rig.bridge.add(wrong, 1, 2.f);
        rig.start();
        HB_ViewControl* control = rig.viewMan->createControl(c.type, nullptr);
        ASSERT_NE(control, nullptr) << c.type;
        rig.viewMan->addTopControl(control, false);
        // Only non-fatal checks stand between here and GetCapturedStdout(), so the capture is
        // ended even when the connection is wrongly accepted.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(control->connectParameterPort(c.port, rig.info(id))) << c.type << " port " << c.port;
        const std::string out = testing::internal::GetCapturedStdout();
        // Searched for and not compared whole, so other output around the message does no harm.
        // The control's own name comes first, then the port, then the parameter's name.
        EXPECT_NE(out.find("trying to connect wrong parameter type! " + std::string(control->getName()) + " " +
                           std::to_string(c.port) + " Wrong Kind"),
                  std::string::npos)
            << c.type << " port " << c.port << ": " << out;
        // Returning false is not enough: the port must also be left without a parameter.
        EXPECT_EQ(control->getParamInfo(c.port), nullptr) << c.type << " port " << c.port;
    }
}

// GoogleTest allows no spaces in test names, so everything but letters is dropped: "Rotary Switch"
// becomes RotarySwitch and "Rec_Knob" becomes RecKnob. A type added here must still have a unique
// name after that.
INSTANTIATE_TEST_SUITE_P(BasicControls, BasicControlsScript,
                         testing::Values("Knob", "Rec_Knob", "Rotary Switch", "Label"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return std::regex_replace(info.param, std::regex("[^A-Za-z]"), ""); });

} // namespace
