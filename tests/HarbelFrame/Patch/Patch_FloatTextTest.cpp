// Float values in the patch text: two decimals where they hold the value ("0.50"), else the
// fewest digits that read back to the same float, so a saved state restores every value exactly.

#include "EngineManTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using enginetest::EngagedEngine;

namespace
{

// Finds the saved line by searching for a line end followed by "Cut=", so a longer name that
// merely ends in Cut is not taken for it. Gives an empty string when no such line exists, which
// then fails the comparison in the test.
std::string savedLineOfCut(HB_AudioMan& engine)
{
    int32_t length = 0;
    const char* text = engine.getStateInfo(&length, 0, nullptr);
    const std::string state(text, static_cast<size_t>(length));
    const size_t at = state.find("\nCut=");
    // Skips the leading line end and stops before the next one: in "\nCut=0.50\n" the ends are at
    // 0 and 9, which leaves 8 characters.
    return at == std::string::npos ? "" : state.substr(at + 1, state.find('\n', at + 1) - at - 1);
}

} // namespace

TEST(PatchFloatText, TwoDecimalsWhereTheyHoldTheValueElseExactDigits)
{
    const struct
    {
        float value;
        const char* line;
    } cases[] = {{0.5f, "Cut=0.50"},        {-3.25f, "Cut=-3.25"},
                 {0.1234f, "Cut=0.1234"},   {1.0f / 3.0f, "Cut=0.33333334"},
                 {-11.999f, "Cut=-11.999"}, {0.f, "Cut=0.00"},
                 {7.f, "Cut=7.00"},         {-12.f, "Cut=-12.00"},
                 {11.5f, "Cut=11.50"}};
    for (const auto& c : cases)
    {
        EngagedEngine e;
        e.engine.setParameterValue(e.index(enginetest::ParamModule::kCut), false, c.value);
        const std::string line = savedLineOfCut(e.engine);
        // Compares only as many characters as expected, so text after the value on that line does
        // not matter.
        EXPECT_EQ(line.substr(0, std::strlen(c.line)), c.line) << c.value;

        int32_t length = 0;
        const char* text = e.engine.getStateInfo(&length, 0, nullptr);
        const std::string saved(text, static_cast<size_t>(length));
        EngagedEngine other;
        other.engine.setStateInfo(saved.data(), static_cast<int32_t>(saved.size()));
        const float back = other.engine.getParameterValue(other.index(enginetest::ParamModule::kCut), false);
        // Compares the bits, not the numbers, because == would also accept -0 for 0.
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof(float)), 0) << c.value << " came back as " << back;
    }
}
