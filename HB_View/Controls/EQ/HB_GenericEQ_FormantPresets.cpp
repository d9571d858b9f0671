/*
 * Keeps a table of vowel formants and turns a chosen preset into the port values that set four EQ
 * bands. The constructor copies the static table into the sorted map, portValuesFor looks a name
 * up there, and its frequencies pass through frequencyValueForHz, which works on fastLog2.
 */
#include "Controls/EQ/HB_GenericEQ_FormantPresets.h"

#include <cmath>

namespace
{

const std::vector<std::pair<const char*, HB_GenericEQ_FormantPresets::Table>>& formantTables()
{
    // A row runs band by band: frequency, gain, Q, four times over. The static is built on the
    // first call and shared by later instances.
    static const std::vector<std::pair<const char*, HB_GenericEQ_FormantPresets::Table>> tables{
        {"Child A", {825.41f, 0, 62, 1444.51f, -8, 58, 3172.64f, -16, 54, 4450.25f, -24, 52}},
        {"Child E", {589.33f, 0, 62, 2391.57f, -8, 58, 3425.88f, -14, 54, 4394.13f, -24, 52}},
        {"Child I", {359.25f, 0, 62, 2290.25f, -10, 58, 3561.06f, -12, 56, 4439.99f, -24, 38}},
        {"Child O", {529.05f, 0, 60, 948.22f, -6, 58, 3105.53f, -14, 54, 4351.25f, -24, 44}},
        {"Child U", {466.5f, 0, 62, 1075.96f, -12, 58, 2978.93f, -20, 48, 4200.81f, -24, 25}},
        {"Female A", {800.53f, 0, 70, 1154.42f, 0, 64, 2803.46f, -12.5f, 54, 3499.77f, -24, 44}},
        {"Female E", {450.32f, 0, 70, 1782.59f, -12, 64, 2847.56f, -16, 54, 4109.73f, -24, 44}},
        {"Female I", {350.23f, 0, 65, 2077.51f, -15, 64, 3922.06f, -20, 54, 4954.64f, -24, 45}},
        {"Female O", {450.58f, 0, 70, 710.66f, -5, 64, 2829.51f, -14, 54, 3499.77f, -24, 44}},
        {"Female U", {325.44f, 0, 70, 630.52f, -10, 64, 2532.3f, -24, 54, 3499.77f, -24, 44}},
        {"Male A", {600.32f, 0, 70, 1003.41f, -7, 64, 2453.11f, -9, 52, 2755.25f, -20, 47}},
        {"Male E", {400, 0, 70, 1620, -12, 64, 2400, -9, 52, 2800, -12, 47}},
        {"Male I", {250, 0, 70, 1750, -24, 64, 2600, -16, 52, 3050, -22, 47}},
        {"Male O", {400, 0, 70, 750, -11, 64, 2400, -21, 52, 2600, -20, 47}},
        {"Male U", {350, 0, 70, 600, -20, 64, 2400, -24, 52, 2675, -24, 47}},
    };
    return tables;
}

} // namespace

HB_GenericEQ_FormantPresets::HB_GenericEQ_FormantPresets()
{
    for (const auto& [name, table] : formantTables())
        mPresets[name] = table;
}

std::optional<std::vector<HB_GenericEQ_FormantPresets::PortValue>>
HB_GenericEQ_FormantPresets::portValuesFor(const std::string& name) const
{
    const auto found = mPresets.find(name);
    if (found == mPresets.end())
        return std::nullopt;
    const Table& t = found->second;
    std::vector<PortValue> values;
    for (int k = 0; k < kBands; ++k)
    {
        // The first band of "Male A" sends 600.32 Hz, converted, to port 0, gain 0 to port 8 and Q
        // 70 to port 16. The offsets 8 and 16 must match kPortGain and kPortQ in
        // HB_GenericEQ_BandState.
        values.push_back({k, frequencyValueForHz(t[3 * k])});
        values.push_back({8 + k, t[3 * k + 1]});
        values.push_back({16 + k, t[3 * k + 2]});
    }
    return values;
}

float HB_GenericEQ_FormantPresets::fastLog2(float x) noexcept
{
    // Written as a negation so that NaN ends here too; frexp gives no usable exponent for
    // infinity.
    if (!(x > 0.0f) || std::isinf(x))
        return 0.0f;
    int exponent = 0;
    const float m = 2.0f * std::frexp(x, &exponent); // x = m * 2^(exponent - 1), m in [1, 2)
    // The quadratic is 1 at m = 1 and 2 at m = 2, so neighbouring octaves join without a step. For
    // x = 8, m is 1 and exponent is 4, which gives 3 + 1 - 1 = 3.
    return static_cast<float>(exponent - 1) + ((-m / 3.0f + 2.0f) * m - 2.0f / 3.0f) - 1.0f;
}

float HB_GenericEQ_FormantPresets::frequencyValueForHz(float hz) noexcept
{
    static const float kLog440 = fastLog2(440.0f);
    // Twelve steps per octave around 36 at 440 Hz: 880 gives 48 and 220 gives 24. Taking 440
    // through the same approximation cancels the error there.
    return 12.0f * (fastLog2(hz) - kLog440) + 36.0f;
}
