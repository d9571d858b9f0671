#pragma once
/* Vowel formant presets of the generic EQ view's four-band band-pass layouts: per preset four bands of
   frequency (Hz), gain (dB) and Q (port value 0 to 100), and their conversion into port values. The
   frequency port value f stands for 110 * 2^((f - 12) / 12) Hz. GUI thread only.
 */

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

class HB_GenericEQ_FormantPresets
{
  public:
    static constexpr int kBands = 4;
    // Per band: frequency in Hz, gain in dB, Q.
    using Table = std::array<float, 3 * kBands>;
    struct PortValue
    {
        int port;
        float value;
    };

    // Fills the fifteen presets; the map keeps them sorted by name, the menu's order.
    HB_GenericEQ_FormantPresets();

    const std::map<std::string, Table>& presets() const noexcept { return mPresets; }

    // The port values a preset sends, band by band: frequency (ports 0-3), gain (8-11), Q (16-19).
    std::optional<std::vector<PortValue>> portValuesFor(const std::string& name) const;

    // Frequency port value of a frequency in Hz, on the fast logarithm (exact at 440 Hz).
    static float frequencyValueForHz(float hz) noexcept;
    // Base-2 logarithm from the exponent and a quadratic in the mantissa; 0 for x <= 0.
    static float fastLog2(float x) noexcept;

  private:
    std::map<std::string, Table> mPresets;
};
