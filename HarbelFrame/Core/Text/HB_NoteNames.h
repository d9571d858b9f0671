#pragma once
// Texts for value displays: MIDI note names and floats with a chosen precision. Decimal points
// are always '.', whatever the process locale.

#include <string>

// "C4" for 60; octaves count from -1, so 0 is "C-1" and -1 is "B-2".
std::string getNoteName(int note);

// About digits significant digits: never fewer than 0 nor more than digits decimals, one digit
// fewer for magnitudes below 1; rounded half away from zero. (3, 12.345) gives "12.3".
std::string formatSignificant(int digits, float value);

// Exactly decimals digits after the point (negative counts as 0), rounded by the stream.
std::string formatFixed(int decimals, float value);
