#pragma once

/* Two small piecewise-linear curves of four breakpoints each, packed into 32-bit words, evaluated
   at one input each; the product of the two results scales a voice (the noise module's voices
   keep it as a factor). Stateless; safe on any thread.

   Each word packs breakpoints 0..3 from the top byte down: breakpoint 0 takes bits 24..31,
   breakpoints 1..3 the 7 bits at 16, 8 and 0 (bits 23, 15 and 7 are ignored). An x field is an
   input position, a y field an index into the level table (entry k = k / 127, k = 0..129). */

#include <cstdint>

struct BreakpointCurvePair
{
    uint32_t xA; // curve A positions
    uint32_t yA; // curve A level indexes
    uint32_t xB;
    uint32_t yB;
};

inline constexpr int kBreakpointLevelCount = 130;

// Level-table entry; indexes beyond the table are clamped to its last entry.
float breakpointLevel(uint32_t index);

// One curve at input v (unsigned comparison). Segments are chosen by the first test that holds,
// so every used segment has x(i-1) < v <= x(i) and a non-zero width.
float evalBreakpointCurve(uint32_t xWord, uint32_t yWord, uint32_t v);

// Curve A at *inputA times curve B at *inputB; a missing input reads as 0.
float evalBreakpointCurvePair(const BreakpointCurvePair& pair, const uint32_t* inputA,
                              const uint32_t* inputB);
