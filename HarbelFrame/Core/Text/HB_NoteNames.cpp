/*
 * Turns note numbers and floats into display text; the number formats share one stream writer
 * fixed to the classic locale, and the significant-digit format first works out its decimals and
 * rounds the value itself.
 */
#include "Core/Text/HB_NoteNames.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{

constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string writeFixed(int decimals, double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(std::max(decimals, 0)) << value;
    return text.str();
}

// Decimals for digits significant digits of a finite magnitude.
int significantDecimals(int digits, float magnitude)
{
    if (magnitude < 1.0f) --digits;
    // The lower bound keeps zero away from log10, whose infinite result could not be converted to
    // int.
    const int exponent = static_cast<int>(std::floor(std::log10(std::max(magnitude, 0.000001f))));
    return std::max(std::min(digits - exponent - 1, digits), 0);
}

} // namespace

std::string getNoteName(int note)
{
    // % keeps the sign in C++, so 12 is added: -1 gives 11, "B", and the floor below gives octave
    // -2.
    const int index = (note % 12 + 12) % 12;
    const int octave = static_cast<int>(std::floor(note / 12.0)) - 1;
    return kNoteNames[index] + std::to_string(octave);
}

std::string formatSignificant(int digits, float value)
{
    if (!std::isfinite(value)) return writeFixed(0, value);
    // For (3, 12.345) the exponent is 1, so 3 - 1 - 1 = 1 decimal; 123.45 is rounded to 123 and
    // written as "12.3".
    const int decimals = significantDecimals(digits, std::fabs(value));
    const float scale = static_cast<float>(std::pow(10.0, decimals));
    const float scaled = value * scale;
    // a float cannot hold every scale or scaled value: round only where it can
    if (std::isfinite(scale) && std::isfinite(scaled))
        value = std::trunc(scaled + std::copysign(0.49999997f, scaled)) / scale;
    return writeFixed(decimals, value);
}

std::string formatFixed(int decimals, float value)
{
    return writeFixed(decimals, value);
}
