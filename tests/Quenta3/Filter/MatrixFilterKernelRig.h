#pragma once
// One call of an in-place kernel (the families that filter interleaved stereo frames): a test
// signal in the frames, zero modulation rows, a chosen host rate and factor, a side chain the test
// may fill. Header-only.

#include "Filter/Q3MatrixFilterDSP.h"

#include <cmath>
#include <vector>

namespace matrixfiltertest
{

struct InPlaceBlock
{
    explicit InPlaceBlock(const Quenta3_MatrixFilter::Parameter& parameters, int32_t factor,
                          float hostRate = 48000.f, int32_t ticks = 4)
    {
        call.params = &parameters;
        call.count = ticks;
        call.factor = factor;
        call.runRate = hostRate * static_cast<float>(factor);
        call.runRateInv = 1.f / call.runRate;
        call.mod1 = call.mod2 = call.pitch = zeros;
        const size_t n = static_cast<size_t>(call.samples());
        frames.resize(2 * n);
        sideL.assign(n, 0.f);
        sideR.assign(n, 0.f);
        signal();
        call.frames = frames.data();
        call.resetPending = true;
    }
    InPlaceBlock(const InPlaceBlock&) = delete;
    InPlaceBlock& operator=(const InPlaceBlock&) = delete;

    // The test signal: two sines on the left, one on the right.
    void signal()
    {
        for (size_t i = 0; i < samples(); ++i)
        {
            frames[2 * i] = 0.5f * std::sin(0.05f * float(i)) + 0.2f * std::sin(0.31f * float(i));
            frames[2 * i + 1] = 0.4f * std::cos(0.07f * float(i));
        }
    }
    void fill(float left, float right)
    {
        for (size_t i = 0; i < frames.size(); i += 2)
        {
            frames[i] = left;
            frames[i + 1] = right;
        }
    }
    void withSideChain()
    {
        call.fmL = sideL.data();
        call.fmR = sideR.data();
    }
    // The next call: the signal again, no reset.
    void next()
    {
        signal();
        call.resetPending = false;
    }
    size_t samples() const { return frames.size() / 2; }
    float left(size_t i) const { return frames[2 * i]; }
    float right(size_t i) const { return frames[2 * i + 1]; }
    bool finite() const
    {
        for (float x : frames)
            if (!std::isfinite(x)) return false;
        return true;
    }
    double peak() const
    {
        double p = 0.0;
        for (float x : frames)
            p = std::fmax(p, std::fabs(double(x)));
        return p;
    }

    float zeros[16] = {};
    std::vector<float> frames, sideL, sideR;
    MatrixFilterDSP::KernelCall call;
};

} // namespace matrixfiltertest
