#pragma once
// The caller's side of the wave blend kernels, for their tests and benchmarks: one value per lane in
// each array, padded to whole groups of four (the kernels read and write four lanes at a time), and
// a state pointing at them.

#include "DSP/HB_WaveBlend.h"

#include <vector>

struct WaveBlendLanes
{
    explicit WaveBlendLanes(int lanes, int sizeA = 2048, int sizeB = 2048)
        : padded((lanes + 3) / 4 * 4), phase(padded), increment(padded), gain1Old(padded), gain1New(padded),
          gain2Old(padded), gain2New(padded), lastA(padded), lastB(padded)
    {
        state.sizeA = sizeA;
        state.sizeB = sizeB;
        state.phase = phase.data();
        state.increment = increment.data();
        state.gain1Old = gain1Old.data();
        state.gain1New = gain1New.data();
        state.gain2Old = gain2Old.data();
        state.gain2New = gain2New.data();
        state.lastA = lastA.data();
        state.lastB = lastB.data();
    }
    // A steady pair of gains for one lane.
    void setGains(int lane, float g1, float g2)
    {
        gain1Old[lane] = gain1New[lane] = g1;
        gain2Old[lane] = gain2New[lane] = g2;
    }

    int padded;
    std::vector<float> phase, increment, gain1Old, gain1New, gain2Old, gain2New, lastA, lastB;
    HB_WaveBlend::State state;
};
